// Feuds: a person with an office, a craft-corporation office or of kind 5 picks an opponent
// who likes him little, raises the feud turn by turn until it is hot, cools it down and ends
// it. The feud bytes live in the person record and change only by field-change packets.
#include <cstdlib>

#include "ai/ai.h"
#include "actions/he_news.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"

namespace {

bool holds_office(const gm_Character* c) { return c->amt != 0 || ai_ZunftAmt(c) != 0; }
bool feud_capable(const gm_Character* c) { return holds_office(c) || c->kind == 5; }
bool is_head(const gm_Character* c) { return c->kind == 6 || c->kind == 7; }

// One field-change packet of the person; each entry sets a field to a new value.
struct Packet {
  gm_Character* p;
  bool open;
  // If the packet cannot be begun, open stays false and the setters and send do nothing, so
  // callers need no test of their own.
  explicit Packet(gm_Character* person) : p(person), open(cm_BeginDeltaPacket(person, person->id) != 0) {}
  void set8(size_t offset, int32_t value) {
    // Only the low byte travels: a value of -20 goes out as 236.
    uint8_t v = uint8_t(value);
    if (open) cm_AddDelta(1, 1, int(offset), &v);
  }
  void set32(size_t offset, int32_t value) {
    if (open) cm_AddDelta(4, 1, int(offset), &value);
  }
  void send() {
    if (open) cm_SendDeltaPacket();
  }
};

// Picks the opponent with the lowest weighted memory of the person and records the feud. It
// returns null even on success, because a new feud starts at level 0 and is not yet hot.
gm_Character* begin_feud(gm_Character* p) {
  gm_Character* best = nullptr;
  float best_score = 128.0f;
  const int own = gm_GetAmtLevel(p->slot, 0);
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || &c == p) continue;
    if (!is_head(&c) && !(c.kind >= 2 && c.kind <= 5 && holds_office(&c))) continue;
    int d = std::abs(gm_GetAmtLevel(c.slot, 0) - own);
    // Weight 1.0 at equal office level, less 0.05 for each level apart: a memory of -60 four
    // levels away scores -48.
    float w = float((10.0 - 0.5 * d) * 0.1);
    float score = float(gm_GunstGedaechtnis[c.slot][p->slot]) * w;
    // The stored score is compared first, so the favour is calculated only for a candidate who
    // would become the best.
    if (score < best_score && eval_CalcGunst(&c, p, 1) < 34.0f) {
      best_score = score;
      best = &c;
    }
  }
  if (!best) return nullptr;
  int32_t f = gm_GunstMatrix[best->slot][p->slot] / 2;
  int32_t g = gm_GunstGedaechtnis[best->slot][p->slot];
  // The dislike must reach below a drawn bar of -50 to -81. A matrix value of -80 and a memory of
  // -30 make -70, which starts a feud for draws 0 to 19 of 32.
  if (f + g >= -(ai_Rnd(32) + 50)) return nullptr;
  int32_t diff = main_Difficulty;
  int32_t limit = std::abs(int32_t(best_score)) / 3 + 1;
  int32_t lo = 2 * diff + 15, hi = 2 * diff + 35;
  // Kept within a band that rises with the difficulty. A score of -48 gives 48 / 3 + 1 = 17; at
  // difficulty 2 the band is 19 to 39, so the limit becomes 19.
  limit = limit < lo ? lo : limit > hi ? hi : limit;
  Packet pk(p);
  pk.set8(GM_CHR_FEUD_LEVEL, 0);
  pk.set8(GM_CHR_FEUD_LIMIT, limit);
  pk.set32(offsetof(gm_Character, rivale), best->id);
  pk.set8(GM_CHR_RIVAL_BASIS, g);
  pk.send();
  cm_RequestChangeGunst(best->id, p->id, 0, 2);
  if (is_head(best)) main_NachrichtRivale2(p, best);
  return nullptr;
}

gm_Character* end_feud(gm_Character* p, gm_Character* r) {
  Packet pk(p);
  pk.set8(GM_CHR_FEUD_LEVEL, 0);
  pk.set8(GM_CHR_FEUD_LIMIT, 0);
  pk.set32(offsetof(gm_Character, rivale), -1);
  pk.set8(GM_CHR_RIVAL_BASIS, 0);
  pk.set8(GM_CHR_AI_CLASS, 1);
  pk.send();
  // The opponent may no longer exist; then only the person's own feud fields are reset.
  if (r) {
    cm_RequestChangeGunst(r->id, p->id, 60, 2);
    if (is_head(r)) main_NachrichtRivale1(p, r);
  }
  return nullptr;
}

} // namespace

// One step of the feud per call. Levels up to 3 build up, those above 3 and below the limit are
// hot, and from the limit on it cools. The opponent is returned only while the feud is hot,
// otherwise null.
gm_Character* ai_ChooseRival(gm_Character* p) {
  if (!p) return nullptr;
  if (p->rivale == -1) return feud_capable(p) ? begin_feud(p) : nullptr;
  gm_Character* r = gm_FindCharacter(p->rivale);
  if (!feud_capable(p) || !r || !(holds_office(r) || (r->kind >= 5 && r->kind <= 7))) return end_feud(p, r);
  const int32_t level = ai_FeudLevel(p), limit = ai_FeudLimit(p);
  // Must come before the next test, which would catch these levels too and never let the feud end.
  // With limit 20, levels 20 to 25 each rise by one, and 26 ends it.
  if (level > limit + 5) return end_feud(p, r);
  if (level >= limit) {
    Packet pk(p);
    pk.set8(GM_CHR_FEUD_LEVEL, level + 1);
    pk.set8(GM_CHR_AI_CLASS, 1);
    pk.send();
    return nullptr;
  }
  if (gm_GunstGedaechtnis[r->slot][p->slot] + ai_RivalBasis(p) > 0) {
    Packet pk(p);
    // Jumps past the limit, so that the next call finds the feud already cooling.
    pk.set8(GM_CHR_FEUD_LEVEL, limit + 1);
    pk.set8(GM_CHR_AI_CLASS, 1);
    pk.send();
    return nullptr;
  }
  // A hot feud is returned as it stands; its level is not raised here.
  if (level > 3) return r;
  // Steps of 1 or 2 take a new feud from 0 past 3 in two to four calls.
  int32_t k = ai_Rnd(2) + 1;
  Packet pk(p);
  pk.set8(GM_CHR_FEUD_LEVEL, level + k);
  if (level + k > 3) pk.set8(GM_CHR_AI_CLASS, ai_FeudClass(p));
  pk.send();
  if (level + k <= 3) return nullptr;
  // Reached only in the call that crosses from 3 or less to above 3, so the opponent is told once
  // as the feud turns hot.
  if (is_head(r)) main_NachrichtRivale3(p, r);
  return r;
}
