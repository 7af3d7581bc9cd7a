// Favour rules. The raw favour changes only through the favour command; everything here
// reads it. The local stream follows the game's generator on a state of its own, so the
// shared stream that every machine draws alike is never touched by these draws.
#include "gamestate/eval_gunst.h"

#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"
#include "town/town_services.h"

namespace {

constexpr int32_t kItemBetrieb = 363; // a gift for the person one works for
constexpr float kSelbst = 100.0f;


// Answers 1 or 0 so that the favour rules can multiply it directly by the points an item gives.
float item(const gm_Character* a, int prototype) { return gm_Hook.ob_HasActiveItem(a, prototype) ? 1.0f : 0.0f; }

bool amt_typ(uint8_t type, amt_AmtTyp* out) { return type != 0 && amt_GetAmtTyp(type, out) != 0; }

// Adds up the capacity of the home, of the town hall for holders of an office in the council
// group, and of the guild's building. Each is scaled by the building's condition, so neglect
// lowers the standing.
float standing(const gm_Character* a) {
  float h = 0.0f;
  if (const gm_GebaeudeInst* home = gm_GetWohnsitz(a))
    h = float(eval_CalcKapazitaet(home, EVAL_GUNST_SLOTART, 1));
  amt_AmtTyp t{};
  if (amt_typ(a->amt, &t) && t.gruppe == EVAL_AMT_GRUPPE_RAT)
    if (const gm_GebaeudeInst* rat = eval_FindSonderGeb(EVAL_SONDER_RATHAUS))
      h += float(eval_CalcKapazitaet(rat, EVAL_GUNST_SLOTART, 1));
  uint8_t zunft = a->amt_extra[2];
  if (zunft >= 30 && zunft <= 33)
    if (const gm_GebaeudeInst* z = eval_FindSonderGeb(2 + zunft - 30); z && (z->status & 1) == 0)
      h += float(eval_CalcKapazitaet(z, EVAL_GUNST_SLOTART, 1));
  return h;
}

} // namespace

int32_t eval_GetGunst(const gm_Character* a, const gm_Character* b) {
  if (!a || !b || a->slot >= GM_MAX_CHARACTERS || b->slot >= GM_MAX_CHARACTERS) return 0;
  // Answered before the matrix is read, so the diagonal entry is not used.
  if (a == b) return 127;
  return gm_GunstMatrix[a->slot][b->slot];
}

float eval_GunstAmtAnteil(float gewicht, int32_t gesetz_wert, int same_religion) {
  // A weight of 20 becomes 15 under law value 2, and counts as -15 when the religions differ.
  float w = gesetz_wert == 2 ? gewicht * 0.75f : gewicht;
  return same_religion ? w : -w;
}

float eval_CalcGunst(const gm_Character* a, const gm_Character* b, int32_t laws) {
  if (!a || !b) return 0.0f;
  if (a == b) return kSelbst;
  // Shifts the raw favour from -127 to 127 onto 0 to 99.6, so a raw 0 is about 49.8; the standing
  // of a comes on top.
  float r = float(eval_GetGunst(a, b) + 127) * (1.0f / 255.0f) * 100.0f + standing(a);
  amt_AmtTyp amt{};
  bool has_amt = amt_typ(b->amt, &amt);
  if (laws) {
    int32_t law[TOWN_GESETZ_WORTE] = {};
    gs_GetGesetz(EVAL_GESETZ_AMT, law);
    r += eval_GunstAmtAnteil(has_amt ? amt.gewicht : 0.0f, law[TOWN_GESETZ_WERT], a->klasse == b->klasse);
    // Cutting here, before items and deductions, changes the result: 130 with 6 points taken off
    // ends at 94 with laws, but at 100 without them.
    r = r < 0.0f ? 0.0f : r > 100.0f ? 100.0f : r;
  }
  if (has_amt) {
    int k = amt.level;
    // Items count according to the level of b's office: up to 20 points for levels 1 to 3, 18 for
    // 4 to 7, and 29 for 8 and 9.
    if (k >= 1 && k <= 3) r += 10.0f * item(a, 341) + 10.0f * item(a, 349);
    else if (k >= 4 && k <= 7) r += 10.0f * item(a, 343) + 8.0f * item(a, 351);
    else if (k == 8 || k == 9) r += 7.0f * item(a, 345) + 7.0f * item(a, 357) + 15.0f * item(a, 358);
  }
  if (const gm_GebaeudeInst* work = gm_GetArbeitsplatz(b); work && work->betreiber == a->slot)
    r += 7.0f * item(a, kItemBetrieb);
  // Bits 14 to 16 hold a count of 0 to 7, costing up to 21 points towards the other sex; bits 23
  // and 24 below cost up to 9 towards anyone.
  if (a->sex != b->sex) r -= 3.0f * float((a->zustand >> 14) & 7u);
  r -= 3.0f * float((a->zustand >> 23) & 3u);
  if (r >= 100.0f) return 100.0f;
  if (r <= 0.0f) return 0.0f;
  return r;
}

float eval_CalcGunstMittel(const gm_Character* a, int count, const int32_t* ids) {
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; a && ids && i < count; ++i) {
    if (ids[i] == -1) continue;
    const gm_Character* c = gm_FindCharacter(ids[i]);
    if (!c) continue;
    sum += eval_CalcGunst(a, c, 0);
    ++n;
  }
  // Ids that were skipped do not enter the divisor: favours of 40 and 80 give 0.6 whatever else
  // the list holds.
  return n == 0 ? 0.5f : 0.01f * sum / float(n);
}

int eval_CheckGunstChance(const gm_Character* a, const gm_Character* b, int32_t amount, int32_t divisor) {
  if (divisor <= 0) return 0;
  double x = double(eval_CalcGunst(a, b, 1)) * 0.01 * amount / divisor;
  double r = double(eval_LocalRand()) / 32767.0;
  // Favour 60 with amount 100 and divisor 200 gives 0.3, which wins on a draw below 0.15. At 0.15
  // or less it cannot win, and above 1.15 it cannot lose.
  return x > 0.15 + r ? 1 : 0;
}

int eval_ChangeGunstAlle(const gm_Character* person, int32_t change) {
  if (!person) return 0;
  int n = 0;
  for (const gm_Character& c : gm_Characters) {
    // The person is recognised by address, so the caller must pass the table's own record to be
    // left out.
    if (c.slot == GM_SLOT_NONE || c.amt == 0 || &c == person) continue;
    // A negative answer means the request was not queued, so it is not counted.
    if (cm_RequestChangeGunst(person->id, c.id, change, 1) >= 0) ++n;
  }
  return n;
}

int32_t eval_LocalRand() { return rnd_LocalRand(); }

void eval_SeedLocalRand(uint32_t seed) { rnd_LocalSeed(seed); }

void eval_ResetGunst() { rnd_LocalSeed(1); }
