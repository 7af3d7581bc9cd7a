// The computer's trial answers. The ids come from the cutscene record, which peers send:
// each is looked up, and a missing person gives the answer of nobody (no torturer sides with
// the accused; a missing judge, accuser or accused answers 0). The coins are the deciding
// machine's own draws; the torture draws only the cutscene's generator.
#include "ai/aip_prozess.h"

#include <algorithm>
#include <cmath>

#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "scripts/cut.h"
#include "scripts/cut_prozess.h"
#include "town/gs.h"

const ai_Folter ai_FolterTabelle[CUT_WERKZEUGE] = {
    {20, 40, 10}, {40, 60, 13}, {60, 80, 16}, {80, 100, 19}, {100, 120, 23}, {120, 140, 27}, {140, 160, 32},
};

namespace {

const gm_Character* rolle(const cut_ProzessKontext* k, int slot) {
  return k ? gm_FindCharacter(k->teilnehmer[slot]) : nullptr;
}

float gunst(const gm_Character* a, const gm_Character* b) { return eval_CalcGunst(a, b, 1); }

// W of the two amounts: both persons' wealth in the current currency, at least 10000.
float kosten_basis(const gm_Character* a, const gm_Character* b) {
  // Negative wealth counts as zero, and the sum is formed in 64 bits and capped so that two large
  // fortunes cannot overflow.
  const int64_t sum = int64_t(std::max(eval_GetVermoegen(a), 0)) + std::max(eval_GetVermoegen(b), 0);
  const int32_t w = std::max(gm_Geld2Waehrung(int32_t(std::min<int64_t>(sum, INT32_MAX)), sv_CurrentStadt), 10000);
  // Dividing by the logarithm makes costs grow more slowly than wealth. At the floor of 10000 this
  // is 10000 / 5 = 2000, so the full cost is 6400 and the half 3200.
  return float(w) / (1.0f + std::log10(float(w)));
}

} // namespace

int32_t ai_ProzessKosten(const gm_Character* accuser, const gm_Character* accused) {
  return int32_t(32.0f * 0.1f * kosten_basis(accuser, accused));
}
int32_t ai_ProzessKostenHalb(const gm_Character* accuser, const gm_Character* accused) {
  return int32_t(32.0f * 0.05f * kosten_basis(accuser, accused));
}

int32_t ai_ProzessAngeklagter(const cut_ProzessKontext* k) {
  const gm_Character* a = rolle(k, CUT_ANGEKLAGTER);
  if (!a || !std::isfinite(k->schwere)) return 0;
  const float s = k->schwere;
  if (s <= 3.0f) return 0;
  if (s >= 18.0f) return 1;
  const float e = float(int32_t(std::clamp(s * 0.25f, 2.0f, 6.0f)));
  const float m = float(ai_VitalityModifier(a)) + a->vitalitaet[3];
  const float c = ai_GetDesire(a, AI_SICHERHEIT).rate - 2.0f;
  // The threshold is the expected torture rounds times a pain per round that rises with the wish
  // for security. At a severity of 12 there are 3 rounds, giving 210, 270 or 570; an accused with
  // less endurance confesses at once.
  const float schwelle = e * (c > 0.66f ? 190.0f : c > 0.33f ? 90.0f : 70.0f);
  if (schwelle > m) return 1;
  const gm_Character* r = rolle(k, CUT_RICHTER);
  const float ga = gunst(a, r) * 0.01f, gk = gunst(rolle(k, CUT_KLAEGER), r) * 0.01f;
  // Only an accuser slightly ahead with the judge makes the denial certain: favours of 0.50 and
  // 0.55 deny, 0.50 and 0.70 toss the coin.
  if (gk * 0.9f >= ga * 1.1f || ga >= gk) return ai_Rnd(2);
  return 0;
}

int32_t ai_ProzessKlaegerMuenze(const cut_ProzessKontext* k) { return rolle(k, CUT_KLAEGER) ? ai_Rnd(2) : 0; }
int32_t ai_ProzessKlaegerWahl(const cut_ProzessKontext* k) {
  return rolle(k, CUT_KLAEGER) ? ai_Rnd(CUT_WERKZEUGE) : 0;
}
int32_t ai_ProzessAngeklagterMuenze(const cut_ProzessKontext* k) {
  return rolle(k, CUT_ANGEKLAGTER) ? ai_Rnd(2) : 0;
}

int32_t ai_ProzessFolterknecht(const cut_ProzessKontext* k) {
  const gm_Character* t = rolle(k, CUT_FOLTERKNECHT);
  if (!t) return 1;
  const float a = gunst(rolle(k, CUT_ANGEKLAGTER), t), b = gunst(rolle(k, CUT_KLAEGER), t);
  // A gap of exactly 20 still goes to the coin.
  if (a - b > 20.0f) return 1;
  if (b - a > 20.0f) return 0;
  return ai_Rnd(2);
}

int32_t ai_ProzessRichterStimme(const gm_Character* judge, const cut_ProzessKontext* k) {
  // Either confession settles the vote as guilty before any favour is read.
  if (!judge || !k || k->gestanden_folter == 1 || k->gestanden == 1) return 0;
  const gm_Character* a = rolle(k, CUT_ANGEKLAGTER);
  const gm_Character* kl = rolle(k, CUT_KLAEGER);
  float m = gunst(a, judge) * 0.01f, l = gunst(kl, judge) * 0.01f;
  if (k->gefordert) {
    m *= 1.1f;
    l *= 0.9f;
  }
  const float e = gm_CompareTalent(a, judge, 4), f = gm_CompareTalent(kl, judge, 4);
  const float s = k->schwere;
  // Severity weighs by its square: 10 adds 0.25 to the accuser's side and 20 adds 1.0, as much as
  // 100 points of unscaled favour.
  return m + e > l + s * s * 0.0025f + f ? 1 : 0;
}

int32_t ai_ProzessStrafklasse(const cut_ProzessKontext* k) {
  if (!k || !std::isfinite(k->schwere)) return 0;
  const float s = std::clamp(k->schwere, -1000.0f, 1000.0f);
  // From 1 upwards this rounds half up and subtracts one. A severity of 7.5 gives 6 + 1 = 7 and so
  // class (7 - 2) / 2 = 2. The clamp above keeps the integer conversion in range.
  const int32_t f = int32_t(s - 1.0f) + (s - std::floor(s) >= 0.5f ? 1 : 0);
  if (f <= 3) return 0;
  if (f <= 13) return (f - 2) / 2;
  return f <= 16 ? 6 : 7;
}

int32_t ai_ProzessStrafe(const gm_Character* judge, const cut_ProzessKontext* k) {
  const gm_Character* a = rolle(k, CUT_ANGEKLAGTER);
  if (!judge || !a) return -1;
  int32_t h = ai_ProzessStrafklasse(k);
  // A law value of 2 gives a factor of 1.0: favour of 66.666 or less then raises the punishment
  // one step, and 33.333 or less two. Higher law values lower both marks.
  const float g = float(5 - gs_GesetzWert(0)) * 0.1f + 0.7f;
  const float gu = gunst(a, judge);
  if (gu <= g * 66.666f) ++h;
  if (gu <= g * 33.333f) ++h;
  if (h == 5 && a->amt == 0) h = 4; // the loss of office needs an office
  if (h == 7 && a->titel < 2) h = 6;
  return std::clamp(h, 0, 9);
}

int32_t ai_ProzessFolterRunden(const cut_ProzessKontext* k) {
  if (!k || !std::isfinite(k->schwere)) return 2;
  // The same bounds and truncation as the estimate in ai_ProzessAngeklagter, so plea and torture
  // count the same rounds.
  return int32_t(std::clamp(k->schwere * 0.25f, 2.0f, 6.0f));
}

int32_t ai_ProzessFolter(cut_ProzessKontext* k) {
  if (!k) return 0;
  const ai_Folter& row = ai_FolterTabelle[std::min<int>(k->werkzeug, CUT_WERKZEUGE - 1)];
  const float b = k->widerstand;
  // c is the pain a single round may reach before the victim breaks; it starts at 0.33 of the
  // resistance and shrinks by a fifth after each round survived. With resistance 150 it is 49.5,
  // then 39.6: pains of 45 and 42 break him in round two, with a total of 45 + 39.6 = 84.6.
  float c = b * 0.33f, total = 0.0f;
  const float spanne = k->halber_schmerz ? float(row.spanne) * 0.5f : float(row.spanne);
  int32_t result = 0;
  for (int32_t i = 0; i < k->runden; ++i) {
    const float p = float(row.basis) + cut_rndfloat() * spanne;
    const float vorher = total;
    total += p;
    if (total >= b) {
      // This extra draw happens only when the total reaches the resistance. Moving it would shift
      // the shared generator for everything drawn afterwards.
      if (cut_rnd(4) != 0) total *= 0.75f;
      result = 1;
      break;
    }
    if (p > c) {
      total = vorher + c;
      result = 1;
      break;
    }
    c *= 0.8f;
  }
  k->gestanden_folter = result;
  k->schmerz = -total;
  return result;
}
