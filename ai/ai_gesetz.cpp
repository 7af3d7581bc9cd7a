// The law choices of computer-controlled office holders, one function per law; the yes/no
// laws share the standard decision, with one row of the table below each.
#include "ai/ai_gesetz.h"

#include <algorithm>

#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_markt.h"
#include "gamestate/eval_gunst.h"
#include "town/amt.h"
#include "town/stadt.h"
#include "town/stadt_abrechnung.h"

namespace {

// Decides for one law at a time whether its holder wants another value. A decision starts with
// lage, which turns down bad arguments and copies the law's value and bounds beside the holder's
// profession group; formulas over desires, talents, penalty points, treasury and town growth then
// give a target. Laws 3, 4 and 15 to 25 run through ja_nein, which scores the holder with a table
// row and hands the result to ai_GesetzJaNein. Callers reach the functions by law number through
// ai_GesetzWahlTabelle, once ai_InstallGesetzWahl has registered them.
enum : int { kRecht = 9, kGemein = 10, kSicher = 11, kAnsehen = 6, kAmt = 7 };
constexpr int kRichterAmt = 17; // the office whose holder's favour law 1 asks

struct Lage {
  int32_t v, min, max;
  uint8_t g; // profession group
};

// Fills out only when it returns true, so a caller must leave before reading its Lage otherwise.
// The test of law against own makes a function that is called for another law's number answer no
// change.
bool lage(const gm_Character* p, int law, int own, int32_t* value, Lage* out) {
  if (!p || !value || law != own) return false;
  int32_t w[TOWN_GESETZ_WORTE];
  if (!gs_GetGesetz(law, w)) return false;
  *out = {w[TOWN_GESETZ_WERT], w[1], w[2], gm_GetBerufGruppe(p->beruf)};
  return true;
}

float rate(const gm_Character* p, int k) { return ai_GetDesire(p, k).rate; }
float wert(const gm_Character* p, int k) {
  const ai_Desire d = ai_GetDesire(p, k);
  return (d.rate - 2.0f) * d.value;
}
bool in(uint8_t g, std::initializer_list<int> groups) {
  return std::find(groups.begin(), groups.end(), int(g)) != groups.end();
}
int32_t runde() { return gm_CurrentDate.round; }

// Returns 1 so that a decision can set its value and answer in one expression; on the paths that
// return 0 the caller's value stays untouched.
int want(int32_t v, int32_t* out) {
  *out = v;
  return 1;
}

// The five-step wish of laws 5 to 7: above 3 it is 4.
int32_t stufe(float x) {
  // The cast cuts toward zero, so 3.9 gives 3 and -0.5 gives 0. There is no lower bound here: -2.3
  // comes out as -2.
  const int32_t c = int32_t(x);
  return c > 3 ? 4 : c;
}

// Laws 8 and 9: the target rate by the town's growth, lowered for some groups.
int32_t steuer_ziel(const Lage& l) {
  const float b = stadt_CalcAusbauGrad();
  // Three growth bands pick a share of the law's span. With bounds 0 and 20 and a growth of 0.5
  // the share is 0.44, and 8.8 is cut to 8.
  const float k = b < 0.33f ? 0.22f : b < 0.66f ? 0.44f : 0.66f;
  return int32_t(float(l.min) + float(l.max - l.min) * k);
}
// The value at share k of the way from min to max, cut to a whole number: bounds 5 and 15 with k
// 0.33 give 8.
int32_t anteil(const Lage& l, float k) { return int32_t(float(l.min) + float(l.max - l.min) * k); }

// ---- the yes/no laws ----

enum Basis : uint8_t { kLuecke2, kLuecke3, kLuecke4, kRang, kGemeinheit };
// Strict comparisons of the holder's R, M and S terms, so two equal terms fail the test.
enum Test : uint8_t { kRKleinerS, kMGroesserR, kSKleinerR, kSGroesserR, kRGroesserS };
struct Faktor {
  uint8_t g1, g2; // groups (0: none)
  float f;
};
// One row gives the score as basis x faktor x group factor, the last being sonst when no group
// entry matches. verbieten is consulted while the law allows (0), erlauben while it forbids (1).
struct JaNein {
  uint8_t law;
  Basis basis;
  float faktor;    // applied to every holder
  Faktor gruppe[2]; // the first that names the holder's group
  float sonst;     // for any other group
  float grenze;    // lo = hi
  Test verbieten, erlauben;
};
// Rows are found by their law field, so their order is free. An empty group list leaves g1 at 0,
// which ja_nein skips, and sonst applies. Law 18 turns the usual tests round: it forbids on R
// above S and allows on R below S.
constexpr JaNein kJaNein[] = {
    {3, kLuecke4, 1.0f, {{7, 0, 1.1f}, {11, 12, 0.9f}}, 1.0f, 1.0f, kRKleinerS, kMGroesserR},
    {4, kLuecke3, 1.1f, {}, 1.0f, 1.0f, kRKleinerS, kMGroesserR},
    {15, kRang, 1.1f, {{7, 0, 0.8f}, {11, 12, 1.2f}}, 1.0f, 0.5f, kSKleinerR, kSGroesserR},
    {16, kGemeinheit, 1.0f, {{5, 6, 1.5f}, {7, 0, 0.9f}}, 1.0f, 0.5f, kSKleinerR, kSGroesserR},
    {17, kGemeinheit, 1.0f, {{5, 6, 1.5f}, {7, 0, 0.9f}}, 1.0f, 0.5f, kSKleinerR, kSGroesserR},
    {18, kLuecke4, 0.8f, {}, 1.0f, 1.0f, kRGroesserS, kRKleinerS},
    {19, kLuecke3, 1.1f, {}, 1.0f, 1.0f, kRKleinerS, kMGroesserR},
    {20, kLuecke3, 1.1f, {}, 1.0f, 1.0f, kRKleinerS, kMGroesserR},
    {21, kLuecke4, 1.0f, {{11, 12, 1.1f}}, 0.9f, 1.0f, kRKleinerS, kMGroesserR},
    {22, kLuecke2, 1.0f, {{11, 0, 1.3f}}, 0.9f, 1.0f, kRKleinerS, kMGroesserR},
    {23, kLuecke2, 1.0f, {{11, 12, 1.1f}}, 1.0f, 1.0f, kRKleinerS, kMGroesserR},
    {24, kLuecke3, 1.0f, {{12, 0, 1.3f}}, 0.9f, 1.0f, kRKleinerS, kMGroesserR},
    {25, kLuecke2, 1.0f, {{11, 0, 1.3f}}, 0.9f, 1.0f, kRKleinerS, kMGroesserR},
};

bool test(Test t, float r, float m, float s) {
  switch (t) {
  case kRKleinerS: return r < s;
  case kMGroesserR: return m > r;
  case kSKleinerR: return s < r;
  case kSGroesserR: return s > r;
  case kRGroesserS: return r > s;
  }
  return false;
}

int ja_nein(gm_Character* p, int law, int own, int32_t* value) {
  Lage l;
  if (!lage(p, law, own, value, &l)) return 0;
  const JaNein* row = nullptr;
  for (const JaNein& j : kJaNein)
    if (j.law == own) row = &j;
  // A law without a row keeps its value.
  if (!row) return 0;
  float x = 0.0f;
  switch (row->basis) {
  case kLuecke2: x = ai_GesetzTalentLuecke(p, 2); break;
  case kLuecke3: x = ai_GesetzTalentLuecke(p, 3); break;
  case kLuecke4: x = ai_GesetzTalentLuecke(p, 4); break;
  // The stronger of the two desires counts, measured from the neutral rate 2.
  case kRang: x = std::max(rate(p, kAnsehen), rate(p, kAmt)) - 2.0f; break;
  case kGemeinheit: x = rate(p, kGemein) - 2.0f; break;
  }
  x *= row->faktor;
  float f = row->sonst;
  // g1 of 0 marks an unused entry. The extra check of g2 keeps a holder of group 0 from matching
  // an empty second slot.
  for (const Faktor& g : row->gruppe)
    if (g.g1 && (l.g == g.g1 || (g.g2 && l.g == g.g2))) {
      f = g.f;
      break;
    }
  x *= f;
  const float r = ai_GesetzR(p), m = ai_GesetzM(p), s = ai_GesetzS(p);
  // Both bounds are the same number, so a score exactly on it changes nothing. Law 15, group 11,
  // better rate 2.4: 0.4 x 1.1 x 1.2 = 0.528, above 0.5, so a forbidding law is lifted if S
  // exceeds R. For group 7 the score is 0.352, and an allowing law is forbidden if S is below R.
  return ai_GesetzJaNein(x, row->grenze, row->grenze, l.v, test(row->verbieten, r, m, s), test(row->erlauben, r, m, s),
                         value);
}

} // namespace

float ai_GesetzTalentLuecke(const gm_Character* p, int k) {
  // The town average is scaled down before it is compared. An average of 125 becomes about 0.5,
  // and a talent of 42.5 then gives a gap of about 1.0, the limit in many rows of the table.
  const float average = (float(stadt_GetDurchschnittTalent(k)) + 1.0f) * 0.003968f;
  return (gm_GetTalent(p, k) - average) * 0.02381f;
}
float ai_GesetzR(const gm_Character* p) { return wert(p, kRecht); }
float ai_GesetzM(const gm_Character* p) { return wert(p, kGemein); }
float ai_GesetzS(const gm_Character* p) { return wert(p, kSicher); }

int32_t ai_GesetzSchatz() {
  gm_ObjektInst* schatz = stadt_GetSchatz();
  // Without a treasury object the town counts as having no money.
  return schatz ? gm_GetGeldSumme(gm_ObjListe(schatz)) : 0;
}

int ai_GesetzJaNein(float x, float lo, float hi, int32_t v, bool forbid, bool allow, int32_t* value) {
  // Current values other than 0 and 1 match neither branch and stay as they are.
  if (x < lo && v == 0) return forbid ? want(1, value) : 0;
  if (x > hi && v == 1 && allow) return want(0, value);
  return 0;
}

// 0: the court's harshness, by the holder's penalty points against his law talent.
int ai_GesetzWahl0(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 0, value, &l)) return 0;
  // The base is the tolerance of the holder's group: a larger divisor makes the same points weigh
  // less. With 6 points and no talent gap, groups 7 and 9 reach 3.0, groups 11 and 12 reach 1.0
  // and the rest 1.5.
  const float u = ai_GesetzTalentLuecke(p, 4) + (in(l.g, {7, 9}) ? 2.0f : in(l.g, {11, 12}) ? 6.0f : 4.0f);
  const float v = float(gs_SumStrafpunkte(p)) / u;
  const float r = ai_GesetzR(p);
  // Up to 1.0 the holder can only soften the law, and only from a value above 2.
  if (v <= 1.0f) return r > ai_GesetzM(p) && l.v > 2 ? want(l.v - 1 - ai_Rnd(3), value) : 0;
  // Tested before the 1.4 limit, so a mild law under a cautious holder rises by a drawn step even
  // when the quotient is high enough for 4.
  if (r < ai_GesetzS(p) && l.v < 2) return want(l.v + 1 + ai_Rnd(2), value);
  return v > 1.4f ? want(4, value) : 0;
}

// 1: yes/no, by the points against age and talent and the torturer's favour.
int ai_GesetzWahl1(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 1, value, &l)) return 0;
  const float u = ai_GesetzTalentLuecke(p, 4) + (in(l.g, {1, 2, 3, 9}) ? 3.0f : in(l.g, {11, 12}) ? 7.0f : 5.0f);
  // From about 90 years on the divisor reaches 0: an old holder wants nothing.
  const float divisor = float(40 - int32_t(p->age)) * 0.1f + u;
  // A negative divisor would turn many points into a low quotient, so it is turned away together
  // with 0.
  if (!(divisor > 0.0f)) return 0;
  // At age 20, with base 5 and no talent gap, the divisor is 7, so 14 points give 2.0.
  const float w = float(gs_SumStrafpunkte(p)) / divisor;
  const float r = ai_GesetzR(p), m = ai_GesetzM(p);
  // Covers a low quotient and also a law already in force; high points against a law at 0 skip to
  // the last line.
  if (w <= 1.0f || l.v != 0) {
    // Below 0.5 a holder lifts the law without asking if M exceeds R or if he holds that office
    // himself.
    if (w < 0.5f && l.v == 1 && (m > r || p->amt == kRichterAmt)) return want(0, value);
    gm_Character* h = amt_GetInhaberByTyp(kRichterAmt);
    // A vacant office means no change.
    if (!h) return 0;
    const float c = eval_CalcGunst(h, p, 1);
    if (l.v == 1 && c > 0.75f) return want(0, value);
    // Past this line the law is not in force and the favour is below 0.25, which brings it in.
    if (l.v == 1 || c >= 0.25f) return 0;
    return want(1, value);
  }
  return w > 1.4f || r < ai_GesetzS(p) ? want(1, value) : 0;
}

// 2: faith, three steps, by the holder's faith and its strength.
int ai_GesetzWahl2(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 2, value, &l)) return 0;
  const int f = p->klasse;
  const float s = p->arbeit_float;
  // A holder of faith 0 facing the law of faith 1 goes straight to his own with a strength of 0.4
  // or more, else to the middle step 2. The next line mirrors this for faith 1.
  if (f == 0 && l.v == 1) return want(s >= 0.4f ? 0 : 2, value);
  if (f == 1 && l.v == 0) return want(s < 0.4f ? 2 : 1, value);
  // From the middle step it takes a strength of about 0.8 to move on to the holder's own faith.
  if (l.v == 2 && s >= 0.8000001f) return want(f, value);
  return 0;
}

// The fixed number picks the table row and also has to match the law asked for.
int ai_GesetzWahl3(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 3, value); }
int ai_GesetzWahl4(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 4, value); }

// 5: poor relief, by the money desire's rate.
int ai_GesetzWahl5(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 5, value, &l)) return 0;
  // The wish falls as the money desire grows: a rate of 2.1 gives 4.5 and so 4, a rate of 2.5
  // gives 2. Laws 6 and 7 run the other way.
  int32_t c = stufe((3.0f - rate(p, AI_GELD)) * 5.0f);
  if (in(l.g, {8, 9})) c = std::min(c, 1);
  return c != l.v ? want(c, value) : 0;
}

// 6: building costs.
int ai_GesetzWahl6(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 6, value, &l)) return 0;
  const int32_t c = stufe((rate(p, AI_GELD) - 2.0f) * 5.0f);
  return c != l.v ? want(c, value) : 0;
}

// 7: leases.
int ai_GesetzWahl7(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 7, value, &l)) return 0;
  int32_t c = stufe((rate(p, AI_GELD) - 2.0f) * 5.0f);
  // Unlike laws 5 and 6, this wish starts at 1.
  if (c <= 0) c = 1;
  return c != l.v ? want(c, value) : 0;
}

// 8: a tax by the town's growth, from round 4.
int ai_GesetzWahl8(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 8, value, &l) || runde() < 4) return 0;
  int32_t g = steuer_ziel(l);
  if (!in(l.g, {1, 2, 3, 5})) g -= 1;
  // The treasury counts as low below three times a quarter of the salaries: with salaries of 1000
  // the mark is 750. The 64-bit product cannot overflow.
  if (int64_t(ai_GesetzSchatz()) < 3 * int64_t(int32_t(float(amt_CalcGehaelter()) * 0.25f))) g += 1 + ai_Rnd(3);
  // A gap of up to 3 is left alone. At value 10 a target of 6 starts a cut, to 9 less a draw and
  // not below min; the target itself sets only the direction.
  if (g < l.v - 3) return want(std::max(l.v - 1 - ai_Rnd(3), l.min), value);
  if (l.v + 3 < g) return want(std::min(l.v + 1 + ai_Rnd(3), l.max), value);
  return 0;
}

// 9: a tax, from round 10 and only while a corporation house stands.
int ai_GesetzWahl9(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 9, value, &l) || runde() < 10) return 0;
  bool haus = false;
  // One of the buildings 2 to 5 is enough.
  for (int n = 2; n <= 5; ++n) haus = haus || eval_FindSonderGeb(n) != nullptr;
  if (!haus) return 0;
  int32_t g = steuer_ziel(l);
  // The groups that are spared the reduction in law 8 are the ones that get it here, and the
  // treasury mark below uses the full salaries.
  if (in(l.g, {1, 2, 3, 5})) g -= 1;
  if (int64_t(ai_GesetzSchatz()) < 3 * int64_t(amt_CalcGehaelter())) g += 1 + ai_Rnd(3);
  if (g < l.v - 3) return want(std::max(l.v - 1 - ai_Rnd(2), l.min), value);
  if (l.v + 3 < g) return want(std::min(l.v + 1 + ai_Rnd(2), l.max), value);
  return 0;
}

// 10: a tax by the money desire; group 7 raises it, the others lower it.
int ai_GesetzWahl10(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 10, value, &l)) return 0;
  const float span = float(l.max - l.min), r3 = rate(p, AI_GELD);
  if (l.g == 7) {
    // With bounds 10 and 30 and a rate of 2.75, group 7 aims at 25 and raises anything lower; the
    // other groups aim at 15 and cut anything higher.
    const int32_t e = std::clamp(int32_t((r3 - 2.0f) * span + float(l.min)), l.min, l.max);
    return l.v < e ? want(e, value) : 0;
  }
  const int32_t e = std::clamp(int32_t((3.0f - r3) * span + float(l.min)), l.min, l.max);
  return e < l.v ? want(e, value) : 0;
}

// 11: a tax, from round 4: group 8 lowers it, the others raise it.
int ai_GesetzWahl11(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 11, value, &l) || runde() < 4) return 0;
  // The share decides whether to act; the new value then lies a draw away from the bound, not at
  // the share.
  if (l.g == 8) return anteil(l, 0.33f) < l.v ? want(l.min + ai_Rnd(3), value) : 0;
  return l.v < anteil(l, 0.66f) ? want(l.max - ai_Rnd(3), value) : 0;
}

// 12: a tax by the money desire and the holder's strength; a step of 4 or more.
int ai_GesetzWahl12(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 12, value, &l)) return 0;
  // A rate of 2 and a strength of 350 give 0.5, the middle of the law's span; the clamp keeps the
  // target within the bounds.
  const float f = std::clamp((3.0f - rate(p, AI_GELD)) * p->vitalitaet[3] * 0.0014285714f, 0.0f, 1.0f);
  const int32_t c = anteil(l, f);
  return std::abs(c - l.v) >= 4 ? want(c, value) : 0;
}

// 13: credit interest, from round 4: group 9 raises it, the others lower it.
int ai_GesetzWahl13(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 13, value, &l) || runde() < 4) return 0;
  if (l.g == 9) return l.v < anteil(l, 0.55f) ? want(l.max - ai_Rnd(6), value) : 0;
  return anteil(l, 0.45f) < l.v ? want(l.min + ai_Rnd(6), value) : 0;
}

// 14: office income by the treasury against the salaries, from round 4, one step at a time.
int ai_GesetzWahl14(gm_Character* p, int law, int32_t* value) {
  Lage l;
  if (!lage(p, law, 14, value, &l) || runde() < 4) return 0;
  const int64_t t = ai_GesetzSchatz(), sal = amt_CalcGehaelter();
  // With salaries of 1000, a treasury of 2999 gives 4, 6000 gives 3, 8000 gives 2, 12000 gives 1
  // and 12001 gives 0. The test for 12 must come before the one for 8, which would also catch it.
  const int32_t f = t < 3 * sal ? 4 : t > 12 * sal ? 0 : t > 8 * sal ? 1 : t <= 6 * sal ? 3 : 2;
  // A difference of 1 is tolerated, so small swings of the treasury do not move the law.
  if (std::abs(f - l.v) < 2) return 0;
  return want(std::clamp(l.v < f ? l.v + 1 : l.v - 1, l.min, l.max), value);
}

int ai_GesetzWahl15(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 15, value); }
int ai_GesetzWahl16(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 16, value); }
int ai_GesetzWahl17(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 17, value); }
int ai_GesetzWahl18(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 18, value); }
int ai_GesetzWahl19(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 19, value); }
int ai_GesetzWahl20(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 20, value); }
int ai_GesetzWahl21(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 21, value); }
int ai_GesetzWahl22(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 22, value); }
int ai_GesetzWahl23(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 23, value); }
int ai_GesetzWahl24(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 24, value); }
int ai_GesetzWahl25(gm_Character* p, int law, int32_t* value) { return ja_nein(p, law, 25, value); }

// The index is the law number. An entry in the wrong place would answer no change, since its own
// number would not match.
const gs_GesetzWahl ai_GesetzWahlTabelle[TOWN_GESETZE] = {
    ai_GesetzWahl0,  ai_GesetzWahl1,  ai_GesetzWahl2,  ai_GesetzWahl3,  ai_GesetzWahl4,  ai_GesetzWahl5,
    ai_GesetzWahl6,  ai_GesetzWahl7,  ai_GesetzWahl8,  ai_GesetzWahl9,  ai_GesetzWahl10, ai_GesetzWahl11,
    ai_GesetzWahl12, ai_GesetzWahl13, ai_GesetzWahl14, ai_GesetzWahl15, ai_GesetzWahl16, ai_GesetzWahl17,
    ai_GesetzWahl18, ai_GesetzWahl19, ai_GesetzWahl20, ai_GesetzWahl21, ai_GesetzWahl22, ai_GesetzWahl23,
    ai_GesetzWahl24, ai_GesetzWahl25,
};

void ai_InstallGesetzWahl() {
  for (int n = 0; n < TOWN_GESETZE; ++n) gs_SetGesetzWahl(n, ai_GesetzWahlTabelle[n]);
}
