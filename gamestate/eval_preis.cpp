// Prices and values. A price is always read from the prototype's price word, so it never
// depends on which call came first; the words are filled in one pass right after the
// prototype file is read. The recursion over a good's inputs marks each prototype while its
// price is worked out, so an input cycle ends: an input already in progress counts as
// missing, and the fixed fill order gives every machine the same words.
#include "gamestate/eval_preis.h"

#include "platform/clamp.h"
#include "gamestate/eval_geld.h"

#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "town/town_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kLohnProPunkt = 28.0f * 32.0f / 12.0f / 60.0f; // per wage point and minute
constexpr float kLohnOhneGeb = 4.0f;
constexpr float kLohnAnteil = 0.5f;
constexpr double kAufschlag = 2.2;
constexpr double kWortEinheit = 0.03125; // one price word unit is 32 base money
constexpr int32_t kGebWertEinheit = 3840;
constexpr int32_t kBeuteMax = 2560000;
constexpr int32_t kKaufMin = 32000;
constexpr int32_t kKaufMax = 256000;
constexpr int kTalentSchwelle = 42;
constexpr uint8_t kProduzentAufschlag = 3;
constexpr int kKlasseWohnhaus = 2;

// One flag per prototype, set while its price is being worked out further up the recursion.
struct InArbeit {
  bool busy[GM_MAX_OBJ_PROT];
};

// The result is used as a divisor, so an output of 0 or less counts as one piece.
int32_t run_amount(const gm_ObjektProt& p) { return p.ausstoss > 0 ? p.ausstoss : 1; }

// Labour cost of one piece: half the wage rate times the minutes per piece. A run of 60 minutes
// for 2 pieces without a building gives 4 x 0.5 x 30 = 60; with a building the rate comes from its
// two wage slots.
float labour(int prototype, const gm_ObjektProt& p) {
  float t = float(p.zeit) / float(run_amount(p));
  float rate = kLohnOhneGeb;
  int b = gm_ObjektLevel[prototype];
  if (const gm_GebaeudeProt* g = b > 0 ? gm_GebProt(b) : nullptr)
    rate = float(g->lohn_slot[0] + g->lohn_slot[1]) * kLohnProPunkt;
  return rate * kLohnAnteil * t;
}

float price_of(int prototype, int zustand, InArbeit& work);

// The word a prototype's inputs and labour give (not stored).
int32_t fresh_word(int prototype, InArbeit& work) {
  const gm_ObjektProt& p = lpObjektePROT[prototype];
  work.busy[prototype] = true;
  float n = float(run_amount(p));
  float total = labour(prototype, p);
  for (int i = 0; i < 4; ++i) {
    int in = p.inputs[i];
    // The first zero ends the input list, so an input behind a gap would not be priced.
    if (in == 0) break;
    if (in < 0 || in >= GM_MAX_OBJ_PROT || work.busy[in]) continue; // missing or in progress
    // The amounts are per run, so they are divided by the run's output: 2 units of an input at 96
    // for 4 pieces add 48 to each.
    total += price_of(in, 100, work) * float(p.mengen[i]) / n;
  }
  // Cleared again so that a good needed by two different inputs is priced in both places; the flag
  // is meant to stop cycles, not repeats.
  work.busy[prototype] = false;
  // Truncation makes prices move in steps of 32: a total of 100 gives 6.875, stored as 6, which
  // price_of turns back into 192.
  return trunc32(double(total) * kAufschlag * kWortEinheit);
}

float price_of(int prototype, int zustand, InArbeit& work) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  if (!p) return 0;
  // Services are priced from labour and markup directly, without the price word, and the condition
  // has no effect on them.
  if (p->klasse == EVAL_KLASSE_DIENST) return float(double(labour(prototype, *p)) * kAufschlag);
  // A word of 0 means not filled in yet; it is worked out for this call and not stored, so reading
  // a price leaves the prototypes unchanged.
  int32_t v = p->preis != 0 ? p->preis : fresh_word(prototype, work);
  double price = double(v) * 32 * zustand * 0.01;
  if (p->produzent == kProduzentAufschlag) price *= 1.5;
  return float(price);
}

bool is_room(int prototype) {
  uint8_t k = gm_ObjKlasse(prototype);
  return k == 2 || k == 6;
}

int32_t stadt_faktor(int town) {
  return gm_GetWaehrungFaktor(town >= 0 && town < GM_MAX_STAEDTE ? gm_Staedte[town].waehrung : 0);
}

} // namespace

void eval_FillPreise() {
  if (!lpObjektePROT) return;
  static InArbeit work; // 731 flags, all clear between prototypes
  for (int p = 0; p < GM_MAX_OBJ_PROT; ++p) {
    gm_ObjektProt& op = lpObjektePROT[p];
    // Words that are already set are kept. Services keep 0 because price_of does not read their
    // word.
    if (op.preis != 0 || op.klasse == EVAL_KLASSE_DIENST) continue;
    // Each prototype starts with no good marked as in progress, so its result does not depend on
    // flags from the one before.
    std::memset(&work, 0, sizeof(work));
    op.preis = fresh_word(p, work);
  }
}

float eval_ObjektPreis2Credits(int prototype, int zustand) {
  InArbeit work{};
  return price_of(prototype, zustand, work);
}

float eval_GetMarktPreis(int prototype, int town) {
  const gm_MarktWare* w = gm_GetMarktWare(town, prototype);
  return w ? w->preis : eval_ObjektPreis2Credits(prototype, 100);
}

int32_t eval_GetProtWert(int prototype) {
  const gm_GebaeudeProt* g = gm_GebProt(prototype);
  if (!g) return 0;
  int64_t v = int64_t(g->basis_wert) * kGebWertEinheit;
  for (int s = 0; s < GM_PROT_SLOTS; ++s) {
    int16_t slot = g->slots[s];
    if (slot == 0) break;
    // The high bit marks the slots that count towards the value, and the low 15 bits are the
    // prototype: 0x802A is prototype 42. An empty slot of -1 has the high bit set too, so it needs
    // its own test.
    if (slot == -1 || (uint16_t(slot) & 0x8000) == 0) continue; // -1 is an empty slot
    v += trunc32(eval_ObjektPreis2Credits(slot & 0x7fff, 100));
  }
  return clamp32(v);
}

int32_t eval_GetBaukosten(const gm_Character* person, int prototype) {
  double v = eval_GetProtWert(prototype);
  double f = person && person->amt == EVAL_AMT_BAUMEISTER ? 0.85 : 1.0;
  int32_t law[TOWN_GESETZ_WORTE] = {};
  gs_GetGesetz(EVAL_GESETZ_BAU, law);
  // Each step of the law's value lowers the cost by a tenth, from 1.2 at 0 to 0.8 at 4. A value of
  // 10000 under law 2 costs 10000, or 8500 for the holder of the office.
  return trunc32((0.8 + 0.1 * (4 - law[TOWN_GESETZ_WERT])) * v * f);
}

int32_t eval_CalcGebWert(const gm_GebaeudeInst* geb, int32_t zustand) {
  const gm_GebaeudeProt* g = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!g) return 0;
  double d = double(g->basis_wert) * kGebWertEinheit;
  // The slot list names a room followed by its objects. While inside is false the walk looks for a
  // room; while it is true, slots are looked up among the children of that room. The next slot is
  // examined ahead to switch between the two.
  bool inside = false;
  gm_ObjektInst* room = nullptr;
  for (int s = 0; s < GM_PROT_SLOTS; ++s) {
    int16_t slot = g->slots[s];
    if (slot == 0) break;
    int sp = slot & 0x7fff;
    int16_t next = s + 1 < GM_PROT_SLOTS ? g->slots[s + 1] : 0;
    if (!inside) {
      if (!is_room(sp)) continue;
      gm_ObjektInst* o = gm_FindInListe(gm_FirstObjekt(geb), sp);
      // A room that was not built leaves inside false, so the object slots behind it are passed
      // over until the next room.
      if (!o) continue;
      room = o;
      d += trunc32(eval_ObjektPreis2Credits(sp, o->condition));
      if (next != 0 && !is_room(next & 0x7fff)) inside = true;
    } else if (room) {
      if (gm_ObjektInst* o = gm_FindInListe(gm_Children(room), sp))
        d += trunc32(eval_ObjektPreis2Credits(sp, o->condition));
      if (next != 0 && is_room(next & 0x7fff)) inside = false;
    }
  }
  // The objects were priced at their own condition already; the building's condition then scales
  // the whole sum, including the base value.
  return trunc32(zustand * 0.01 * d);
}

void eval_Geld2Text(int32_t amount, int town, char* out, size_t size) {
  if (!out || size == 0) return;
  int32_t f = stadt_faktor(town);
  // Rounds half up in the town's currency unit. The sign is taken off in double, so the lowest
  // 32-bit amount does not overflow.
  int64_t d = int64_t(std::fabs(double(amount)) / f + 0.5);
  const char* minus = amount < 0 ? "-" : "";
  // Amounts that round to nothing are written without a sign, so no minus appears before a zero.
  if (d == 0) {
    std::snprintf(out, size, "0%c", EVAL_GELD_ZEICHEN);
    return;
  }
  char digits[24];
  int n = std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(d));
  char grouped[32];
  int g = 0;
  for (int i = 0; i < n; ++i) {
    // Sets a point wherever the digits still to come are a multiple of three: 1234567 becomes
    // 1.234.567.
    if (i > 0 && (n - i) % 3 == 0) grouped[g++] = '.';
    grouped[g++] = digits[i];
  }
  grouped[g] = 0;
  std::snprintf(out, size, "%s%s%c", minus, grouped, EVAL_GELD_ZEICHEN);
}

float eval_GetTalentFaktor(uint16_t slot) {
  const gm_Character* c = gm_CharacterAt(slot);
  if (!c) return 1.0f;
  int t = c->talente[0];
  // The bonus starts with a jump: 42 gives 1, 43 already about 1.043, and 252 gives 1.25.
  return t > kTalentSchwelle ? float(1 + t * 0.25 / 252) : 1.0f;
}

int32_t eval_ClampKaufpreis(int32_t amount, int kind) {
  double a = amount;
  // Amounts of 0 or less skip the limits. 10000 is raised to 32000 and gives 3200 for kind 2;
  // 300000 is lowered to 256000 and gives 12800 for kind 1.
  if (amount > 0) a = amount < kKaufMin ? kKaufMin : (amount > kKaufMax ? kKaufMax : amount);
  switch (kind) {
  case 1: return trunc32(a * 0.05);
  case 2: return trunc32(a * 0.10);
  case 3: return trunc32(a * 0.15);
  default: return 0;
  }
}

float eval_CalcSlotWert(const gm_Character* person, int prototype, int beruf_slot, int grad_slot) {
  const gm_GebaeudeProt* g = gm_GebProt(prototype);
  uint8_t group = g ? gm_GetGebKlasseBeruf(g->klasse) : 0;
  // A missing building prototype falls into group 0 and takes the lower factor.
  float f = group >= 10 && group <= 12 ? 9.0f : 3.0f;
  return gm_GetSlotWert(person, prototype, beruf_slot, grad_slot) * f;
}

int eval_CalcBeute(const gm_GebaeudeInst* geb, int32_t out[2]) {
  if (!out) return 0;
  out[0] = out[1] = 0;
  if (!geb) return 0;
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  int32_t w = op ? eval_GetVermoegen(op) : 0;
  // The cap on the operator's wealth limits the money to 230400 in a class-2 building and to
  // 102400 in others.
  if (w > kBeuteMax) w = kBeuteMax;
  int32_t money = trunc32(w * (gm_GebKlasse(geb) == kKlasseWohnhaus ? 0.09 : 0.04));
  out[0] = money < 0 ? 0 : money;
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(geb), GM_GOODS_STORE);
  double sum = 0;
  for (gm_ObjektInst* o = gm_Children(store); o; o = gm_Next(o)) {
    // About three tenths of each good, and at least one piece: 21 pieces give 6, and 7 or fewer
    // give 1.
    int32_t k = trunc32((double(o->amount) - 1) * 0.3);
    if (k < 1) k = 1;
    sum += double(k) * eval_ObjektPreis2Credits(o->prototype, 100);
  }
  out[1] = trunc32(sum);
  // The return value is 0 in every case; the money is in out[0] and the value of the goods in
  // out[1].
  return 0;
}
