// NPC methods: placeholders, education and personal matters. Run in a person's turn on the
// machine that decides for it; every effect is a requested command or action, every draw
// comes from the local stream. A prepare whose action is not built yet refuses, so its
// method stays unchosen until the action's handlers come.
#include "ai/am_personal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_news.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/ai_antworten.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_bauen.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "town/gs.h"
#include "town/prv.h"

namespace {

// Score for nested calls, far below the -100 that am_EvalChangeProfession starts from.
const float kLowest = std::bit_cast<float>(0xf149f2cau); // -1.0e30

// Tags for am_PlanNeed::kind. They decide how the w words are read, so the execute methods compare
// the tag before using a word. A need built with {} has kind 0, the same as kNeedNone.
enum : uint8_t {
  kNeedNone = 0,
  kNeedGoods = 2,
  kNeedBuilding = 4,
  kNeedPrototype = 5,
  kNeedPerson = 7,
  kNeedTitle = 13,
  kNeedTalent = 14,
  kNeedCourse = 15,
};
// Tags for am_PlanTarget::kind, numbered apart from the needs: 14 and 15 occur in both lists with
// different meanings.
enum : uint8_t { kTargetBuilding = 4, kTargetTalents = 14, kTargetConfession = 15, kTargetPayment = 18, kTargetCourse = 23 };

constexpr uint8_t kHeBauen = 13, kHeMeisterPruefung = 36, kHeAusbildung = 94, kHeUni = 95, kHeTalent = 96,
                  kHeTitel = 105;
// Talents from 252 up are not studied further; 252 is also where the sixth 42-wide band of
// study_cost ends.
constexpr int kTalentMax = 252;
// Must be set for am_PrepareBuergerrecht to agree, and is cleared when the purchase is executed.
constexpr uint32_t kFlagBuergerrecht = 0x4000;
constexpr uint32_t kFlagStudiert = 0x10000;
constexpr uint32_t kFlagNeuBau = 0x1000000;
constexpr int32_t kBuergerrechtPreis = 16000;
constexpr int kKlasseRathaus = 15, kKlasseKirche = 7;
constexpr int kProtSchatz = 277, kProtBeichtstuhl = 242;
constexpr int32_t kAblassMin = 3200;

// The teaching object of talents 2 to 4 and each talent's discount privilege (46: none).
constexpr int kLehrObjekt[GM_TALENTE] = {0, 0, 20, 23, 21};
constexpr int kRabattPrivileg[GM_TALENTE] = {46, 26, 23, 24, 25};

// Asks a privilege about the person without granting anything here. The answer is a bit set:
// study_cost tests the PRV_GEHALTEN bit, whereas the doctor methods want exactly that value and
// refuse if another bit is set too.
uint8_t describe(int privilege, gm_Character* p) {
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return prv_Dispatch(privilege, p, &e);
}

// Zeroes the whole block first, so that no word of an earlier plan survives under the new kind.
void clear(am_PlanBlock* b, uint8_t kind) {
  std::memset(b, 0, sizeof *b);
  b->kind = kind;
}

// Planning a sub-step: the winner's blocks become the caller's, its step the answer.
uint8_t plan(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target,
             const am_PlanNeed& n, const am_PlanTarget& t) {
  // The planner works on copies, so a failed search leaves the caller's need and target as they
  // were.
  am_PlanNeed wn = n;
  am_PlanTarget wt = t;
  const uint8_t step = am_PlanMethod(parent, p->slot, nested, &wn, &wt);
  if (step) {
    *need = wn;
    *target = wt;
  }
  return step;
}

// The search goes by slot, although the requests in this file are made with the person's id;
// passing the id here would look for the wrong person.
bool pending(uint8_t type, const gm_Character* p) {
  return he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_PERSON, int32_t(p->slot)) != nullptr;
}

int32_t cash(const gm_Character* p) { return eval_GetCharGeld(p); }

int32_t study_cost(gm_Character* p, int t) {
  const int v = p->talente[t];
  // The price in action points rises in bands of 42. A talent of 130 costs 6, or 5 with the
  // discount; one of 40 costs 1, which the discount brings down to 0.
  int32_t c = v < 42 ? 1 : v < 84 ? 2 : v < 126 ? 4 : v < 168 ? 6 : v < 210 ? 9 : 12;
  if (describe(kRabattPrivileg[t], p) & PRV_GEHALTEN) --c;
  return c;
}

// The range test comes first because am_PrepareBildung passes an index straight from the need
// block, and study_cost would index its arrays with it.
bool available(gm_Character* p, int t) {
  return t >= 0 && t < GM_TALENTE && p->talente[t] < kTalentMax && study_cost(p, t) <= int32_t(ai_ActionPoints(p));
}

// The home request of the study methods: a person without home (not of kind 3) first gets one.
bool needs_home(const gm_Character* p) { return p->kind != 3 && !gm_GetWohnsitz(p); }
uint8_t plan_home(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  am_PlanNeed n{};
  // A float travels as its bits in an integer word; am_WordFloat turns it back.
  n.w[4] = am_FloatWord(0.66f);
  return plan(4, p, 1, need, target, n, am_PlanTarget{});
}

// The kind-3 permits, the teaching object, then the talent itself: the study's last steps.
uint8_t study_talent(uint8_t id, gm_Character* p, int t, am_PlanNeed* need, am_PlanTarget* target) {
  // A person of kind 3 needs a permit bit for talents 2, 3 and 4, while talents 0 and 1 are free.
  // Everyone else needs the teaching object at home for 2 to 4 instead.
  const int32_t permits = ai_RoundPermits(p);
  if (p->kind == 3) {
    if ((t == 4 && !(permits & 0x04)) || (t == 3 && !(permits & 0x08)) || (t == 2 && !(permits & 0x02))) return 0;
  } else if (kLehrObjekt[t]) {
    gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    // If the object is missing, the answer is the step that obtains one piece for the home, not
    // the study. The talent is therefore not noted in the need, and a later call has to choose
    // again.
    if (home && !gm_FindInTree(gm_FirstObjekt(home), kLehrObjekt[t])) {
      am_PlanNeed n{};
      n.kind = kNeedGoods;
      n.w[0] = kLehrObjekt[t];
      n.w[1] = 1;
      n.w[4] = am_FloatWord(0.44f);
      am_PlanTarget tg{};
      tg.kind = kTargetBuilding;
      tg.w[0] = home->id;
      tg.w[1] = 1;
      return plan(id, p, 1, need, target, n, tg);
    }
  }
  // request_study reads exactly these two words: the talent in w[0] and its price in w[3].
  clear(need, kNeedTalent);
  need->w[0] = t;
  need->w[3] = study_cost(p, t);
  return id;
}

// Shared end of both study methods. It rejects a foreign need kind or a talent out of range before
// anything is charged, then requests the point deduction and the action together, at the price
// fixed during prepare.
bool request_study(gm_Character* p, const am_PlanNeed* need, int32_t owner) {
  if (need->kind != kNeedTalent || need->w[0] < 0 || need->w[0] >= GM_TALENTE) return false;
  cm_RequestChangeAP(p->id, -need->w[3]);
  HE_request r = he_NewRequest(kHeTalent, p->id, 1);
  r.owner = owner;
  r.data[2] = uint8_t(need->w[0]);
  cm_RequestAllocHE(&r);
  return true;
}

// Mask selects the flag bits to touch and bits gives their new values: (0, kFlagBuergerrecht)
// clears that flag, (kFlagNeuBau, kFlagNeuBau) sets it.
void set_flag(int32_t id, uint32_t bits, uint32_t mask) {
  cm_RequestSetBits(id, int32_t(GM_CHR_FLAGS), 4, int32_t(bits), int32_t(mask));
}

// ---- the children ----

// The partner that keeps a person (not of kind 5) from the children's methods: a computer-run
// husband, or one of the kinds given.
bool partner_blocks(const gm_Character* p, bool heads_too) {
  // A person of kind 5 is not held back by a partner, whatever the partner is.
  if (p->kind == 5) return false;
  const gm_Character* partner = gm_FindCharacter(p->verwandte[0]);
  if (!partner) return false;
  if (ai_IsNpc(partner) && partner->sex == 0) return true;
  // The evaluator passes heads_too as false and the prepares pass true, so training can be rated
  // well and still be refused at prepare because the partner is of kind 6 or 7.
  return partner->kind == 5 || (heads_too && (partner->kind == 6 || partner->kind == 7));
}

// The field is reached by byte offset, and memcpy reads it without alignment or aliasing trouble.
float peak_age(const gm_Character* c) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(c) + GM_CHR_PEAK_AGE, 4);
  return v;
}

// The oldest child for training (58) or university (59).
gm_Character* child_for(const gm_Character* p, bool university) {
  gm_Character* best = nullptr;
  // Entries 3 to 7 of verwandte are searched as children; entry 0 is the partner.
  for (int i = 3; i < 8; ++i) {
    gm_Character* c = gm_FindCharacter(p->verwandte[i]);
    if (!c || !c->active) continue;
    if (university) {
      // University wants a child that already has a profession and has not studied. Training wants
      // the opposite: no profession, no training pending, and an age at most four years short of
      // the peak age, so from 16 on if the peak is 20.
      if (c->beruf == 0 || (c->flags & kFlagStudiert)) continue;
    } else if (float(c->age) + 4.0f < peak_age(c) || c->beruf != 0 || pending(kHeAusbildung, c)) {
      continue;
    }
    // The strict comparison keeps the earlier entry when two children are equally old.
    if (!best || c->age > best->age) best = c;
  }
  return best;
}

// The first profession group 1..12 from a random start that the dynasty has no grade in.
int open_group(const gm_Dynastie* d) {
  // The draw covers 0 to 12 and the scan wraps round, skipping group 0. A start of 11 tries 11,
  // 12, 1, 2 and so on. Without a dynasty, or with a grade in every group, the answer is -1 and
  // the caller must choose otherwise.
  const int start = ai_Rnd(13);
  for (int i = 0; i < 13; ++i) {
    const int g = (start + i) % 13;
    if (g != 0 && d && d->beste_berufe[g] == 0) return g;
  }
  return -1;
}

} // namespace

// ---- 4, 5: study ----

uint8_t am_PrepareBildung(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  // The order matters: a missing home is planned before anything else, and a study still under way
  // blocks a second one. The returned number can thus belong to a different method than 4.
  if (!p || nested || !he_TypeBuilt(kHeTalent)) return 0;
  if (needs_home(p)) return plan_home(p, need, target);
  if (pending(kHeTalent, p)) return 0;
  // A talent named by the caller is taken or refused, never swapped for another; only its price is
  // filled in.
  if (need->kind == kNeedTalent) {
    if (!available(p, need->w[0])) return 0;
    need->w[3] = study_cost(p, need->w[0]);
    return 4;
  }
  // The scan begins at a random talent and wraps, so low indices are not favoured when several are
  // available.
  const int start = ai_Rnd(5);
  int t = -1;
  for (int i = 0; i < GM_TALENTE && t < 0; ++i)
    if (available(p, (start + i) % GM_TALENTE)) t = (start + i) % GM_TALENTE;
  if (t < 0) return 0;
  return study_talent(4, p, t, need, target);
}

// Owner -1 marks this study apart from am_ExecuteBildungBeruf, which passes the person's own id.
bool am_ExecuteBildung(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  return p && need && request_study(p, need, -1);
}

uint8_t am_PrepareBildungBeruf(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested || !he_TypeBuilt(kHeTalent)) return 0;
  // Without a profession there are no requirements to study towards, so the planner is asked for
  // some talent step instead.
  if (p->beruf == 0) {
    am_PlanNeed n{};
    n.kind = kNeedTalent;
    return plan(5, p, 0, need, target, n, am_PlanTarget{});
  }
  if (needs_home(p)) return plan_home(p, need, target);
  if (pending(kHeTalent, p)) return 0;
  uint8_t req[6];
  gm_GetColorEntry(p->beruf, req);
  // One pass finds the two highest requirements; talents with 0 do not count, and a tie keeps the
  // lower index first. Requirements 3, 7, 0, 7, 5 give hi = 1 and second = 3.
  int hi = -1, second = -1;
  for (int t = 0; t < GM_TALENTE; ++t) {
    if (req[t] == 0) continue;
    if (hi < 0 || req[t] > req[hi]) {
      second = hi;
      hi = t;
    } else if (second < 0 || req[t] > req[second]) {
      second = t;
    }
  }
  // A profession without requirements gets two random talents, which may coincide. With a single
  // requirement, second falls back to hi so that it is a valid index below.
  if (hi < 0) {
    hi = ai_Rnd(5);
    second = ai_Rnd(5);
  }
  if (second < 0) second = hi;
  const bool a = available(p, hi), b = available(p, second);
  int t;
  // When neither talent can be raised, being at the limit or too dear in points, a course is
  // planned instead.
  if (!a && !b) {
    am_PlanNeed n{};
    n.kind = kNeedCourse;
    return plan(5, p, 0, need, target, n, am_PlanTarget{});
  }
  if (a && b) t = ai_Rnd(2) != 0 ? hi : second;
  else t = a ? hi : second;
  return study_talent(5, p, t, need, target);
}

bool am_ExecuteBildungBeruf(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  return p && need && request_study(p, need, p->id);
}

// ---- 22: the doctor ----

uint8_t am_PrepareMedicusAusfsuchen(uint8_t parent, gm_Character* p, int32_t, am_PlanNeed*, am_PlanTarget*) {
  return p && parent == 0 && describe(2, p) == PRV_GEHALTEN ? 22 : 0;
}

// Repeats the privilege test, since the answer may have changed after prepare. It requests nothing
// itself.
bool am_ExecuteMedicusAusfsuchen(gm_Character* p, am_PlanNeed*, am_PlanTarget*) {
  return p && describe(2, p) == PRV_GEHALTEN;
}

// ---- 25: citizenship ----

uint8_t am_PrepareBuergerrecht(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget*) {
  // As a sub-step it serves only a need for title 2; called directly, it ignores the incoming need
  // and writes its own.
  if (!p || (nested != 0 && nested != 1)) return 0;
  if (nested == 1 && (need->kind != kNeedTitle || need->w[0] != 2)) return 0;
  if (p->titel >= 2 || !(p->flags & kFlagBuergerrecht)) return 0;
  // The price may take at most 44 percent of the cash, so 36364 is the least that suffices for
  // 16000.
  if (double(cash(p)) * 0.44 < double(kBuergerrechtPreis)) return 0;
  clear(need, kNeedTitle);
  need->w[0] = 2;
  need->w[1] = 1;
  return 25;
}

bool am_ExecuteBuergerrecht(gm_Character* p, am_PlanNeed*, am_PlanTarget*) {
  if (!p || !lpGebaeudeINST) return false;
  gm_ObjektInst* schatz = nullptr;
  // Only the first town hall found is looked at. If it has no treasury the method fails here,
  // before money, title or flag are touched.
  for (int i = 0; i < GM_MAX_GEBAEUDE && !schatz; ++i) {
    const gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype != 0 && gm_GebKlasse(&g) == kKlasseRathaus) {
      schatz = gm_FindInTree(gm_FirstObjekt(&g), kProtSchatz);
      break;
    }
  }
  if (!schatz) return false;
  cm_RequestTransferGeldUnchecked(schatz->id, p->id, sv_CurrentStadt, kBuergerrechtPreis);
  const uint8_t titel = 2;
  // The packet is sent only if the title field was accepted into it.
  if (cm_BeginDeltaPacket(p, p->id) && cm_AddDelta(1, 1, int(offsetof(gm_Character, titel)), &titel) == 0)
    cm_SendDeltaPacket();
  set_flag(p->id, 0, kFlagBuergerrecht);
  // For a person of kind 5 the news goes to characters of kind 6 and 7, at most one for each human
  // player and at least one. All notices share one start time, 1 to 4 hours plus 0 to 49 minutes
  // ahead, in steps of 7 minutes.
  if (p->kind == 5) {
    gm_Date when = gm_CurrentDate;
    const int32_t hours = ai_Rnd(4) + 1;
    const int32_t minutes = ai_Rnd(8) * 7;
    gm_AddTime(&when, hours, minutes, 0);
    int told = 0;
    const int players = sv_HumanPlayers > 0 ? sv_HumanPlayers : 1;
    for (const gm_Character& c : gm_Characters) {
      if (told >= players) break;
      if (c.slot == GM_SLOT_NONE || (c.kind != 6 && c.kind != 7)) continue;
      HE_request r = he_NewRequest(kHeTitel, c.id, 9);
      r.owner = -1;
      r.start_date = when;
      r.data[0] = 2;
      std::memcpy(r.data + 4, &p->id, 4);
      cm_RequestAllocHE(&r);
      ++told;
    }
  }
  return true;
}

// ---- 26: saving action points ----

uint8_t am_PrepareApsSparen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested) return 0;
  am_PlanNeed n{};
  n.w[1] = 1;
  am_PlanTarget t{};
  t.w[1] = 1;
  // Asks the planner what would be done with an open need. The result is adopted only if it costs
  // no action points; otherwise 26 is returned and the caller's blocks stay unchanged. At nesting
  // level 0 an existing person never gets a refusal.
  const uint8_t step = am_PlanMethod(26, p->slot, 0, &n, &t);
  if (!step) return 26;
  const NpcMethod& m = am_Methods[step];
  // Only negative changes of AI_APS count as spending, and both effect lists must be free of them.
  for (const am_DesireEffect& e : m.shortEffects)
    if (e.desire == AI_APS && e.change < 0.0f) return 26;
  for (const am_DesireEffect& e : m.longEffects)
    if (e.desire == AI_APS && e.change < 0.0f) return 26;
  *need = n;
  *target = t;
  return step;
}

// ---- 38: indulgence and confession ----

uint8_t am_PrepareAblassKaufen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested) return 0;
  // Spreads the checks over rounds and hours by id. A person with id 13 gets through in rounds 1,
  // 5, 9 and so on, at hours 5, 13 and 21.
  if ((p->id & 3) != gm_CurrentDate.round % 4 || (p->id & 7) != (gm_CurrentDate.hour & 7)) return 0;
  const int32_t points = gs_SumStrafpunkte(p);
  // The threshold is drawn anew on each call, between 8 and 15 penalty points.
  if (points < ai_Rnd(8) + 8) return 0;
  const int32_t n = gs_CountOffeneStraftaten(p->id);
  gm_GebaeudeInst* churches[GM_MAX_GEBAEUDE];
  int count = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    // Leaves out churches with status bit 0x01, without an operator, or run by the person, who
    // cannot be their own priest.
    if (g.prototype == 0 || gm_GebKlasse(&g) != kKlasseKirche || (g.status & 0x01)) continue;
    const gm_Character* op = gm_CharacterAt(g.betreiber);
    if (op && op != p) churches[count++] = &g;
  }
  if (count == 0) return 0;
  gm_GebaeudeInst* church = churches[ai_Rnd(uint32_t(count))];
  const int32_t ap = ai_ActionPoints(p);
  clear(need, kNeedBuilding);
  need->w[0] = church->id;
  if (ap > 3) {
    // Confession costs two points per crime. Half the points, rounded up to an even number, is the
    // ceiling: with 6 points e is 4 and l is 2, so one open crime costs 2 points, and five cost 4
    // with only two of them covered.
    const int32_t e = ap / 2 + ((ap / 2) & 1), l = e / 2;
    need->w[3] = n < l ? 2 * n : e;
    need->w[4] = am_FloatWord(float(std::min(n, l)));
    clear(target, kTargetConfession);
  } else {
    const gm_Character* op = gm_CharacterAt(church->betreiber);
    const double favour = eval_CalcGunst(p, op, 1);
    // The payment grows with penalty points and wealth and falls with the priest's favour. Favour
    // 100, 10 points and a fortune of 100000 give 10000, halved to 5000. The minimum is applied
    // before the cash test, so poor persons are refused, not given a lower price.
    int32_t amount = int32_t((200.0 - favour) * 0.01 * double(points) * double(eval_GetVermoegen(p)) * 0.01);
    amount /= 2;
    if (amount <= kAblassMin) amount = kAblassMin;
    if (double(amount) > double(cash(p)) * 0.44) return 0;
    // Here w[3] is money, in the confession branch it is action points; the target kind tells
    // execute which. w[4] is the number of crimes in both.
    need->w[3] = amount;
    need->w[4] = am_FloatWord(float(std::max(n, int32_t(1))));
    clear(target, kTargetPayment);
  }
  return 38;
}

// Church and priest are looked up again because the building may have changed hands since prepare.
// The target kind then selects payment or confession, and other kinds fail.
bool am_ExecuteAblassKaufen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedBuilding) return false;
  gm_GebaeudeInst* church = gm_FindGebaeude(need->w[0]);
  gm_Character* priest = church ? gm_CharacterAt(church->betreiber) : nullptr;
  if (!priest) return false;
  const float w5 = am_WordFloat(need->w[4]);
  const int crimes = int(w5);
  if (target->kind == kTargetPayment) {
    const int32_t amount = need->w[3];
    if (amount <= 1) return false; // the priest's share divides by its logarithm
    // The sum of the person's indulgence payments, which the churches rank by.
    const int32_t total = int32_t(int64_t(gm_GetInt32(reinterpret_cast<const uint8_t*>(p), int(GM_CHR_ABLASS))) + amount);
    if (cm_BeginDeltaPacket(p, p->id) && cm_AddDelta(4, 1, int(GM_CHR_ABLASS), &total) == 0)
      cm_SendDeltaPacket();
    cm_RequestTransferGeld(-1, p->id, sv_CurrentStadt, amount);
    // The share is a second transfer from the person on top of the amount: 10000 divided by its
    // logarithm 4 gives 2500, so 12500 leave the purse.
    const int32_t share = int32_t(double(amount) / std::log10(double(amount)));
    cm_RequestTransferGeld(priest->id, p->id, sv_CurrentStadt, share);
    gs_Ablass(p->id, crimes);
    main_NachrichtAblass(p, priest, church, share, amount);
    NpcMethod& m = am_Methods[38];
    // Scales the three short effects by the number of crimes. The result is written into the
    // shared method table, not into this person's plan; the confession branch leaves it alone.
    for (int k = 0; k < 3; ++k) m.pendingEffects[k].change = m.shortEffects[k].change * w5;
    return true;
  }
  if (target->kind == kTargetConfession) {
    // Prepare does not look for the confessional, so a church without one fails only here, before
    // points are spent.
    if (!gm_FindInTree(gm_FirstObjekt(church), kProtBeichtstuhl)) return false;
    gs_Ablass(p->id, crimes);
    eval_ChangeAP(p, -need->w[3]);
    eval_ChangeAP(priest, 1);
    main_NachrichtBeichte(p, priest, church);
    return true;
  }
  return false;
}

// ---- 52: a new profession ----

bool am_EvalChangeProfession(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                             am_PlanTarget* target) {
  *s = *l = -100.0f;
  if (nested) {
    *s = *l = kLowest;
    return false;
  }
  if (!p || p->kind != 5 || ai_ZunftAmt(p) != 0) return false;
  const int g = gm_GetBerufGrad(p->beruf);
  // Grades up to 2 are refused. Grade 3 passes in one of two draws and grade 5 in three of four;
  // from grade 6 on no draw is made, and the scores are raised below.
  if (g <= 2 || !(g > 5 || ai_Rnd(uint32_t(g - 1)) != 0)) return false;
  if (g < 6) {
    amt_EvalDefault(s, l, method, p, nested, need, target);
  } else {
    amt_EvalDefault2(s, l, method, p, nested, need, target);
    *s *= 2.0f;
    *l *= 3.0f;
  }
  return true;
}

uint8_t am_PrepareChangeProfession(uint8_t, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !he_TypeBuilt(kHeBauen) || p->kind != 5 || ai_ActionPoints(p) <= 3) return 0;
  const gm_Dynastie* d = gm_GetDynastie(p);
  // The integer division means at least 160000 in cash.
  if (!d || cash(p) / 32 <= 4999 || pending(kHeMeisterPruefung, p)) return 0;
  // Counts the buildings of each group's class across the whole town, whoever runs them.
  int count[13] = {};
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.prototype == 0) continue;
    for (int g = 1; g <= 12; ++g)
      if (gm_GebKlasse(&b) == gm_BerufGruppe2GebKlasse(uint8_t(g))) ++count[g];
  }
  const int start = ai_Rnd(13);
  // Drawn once for the whole scan: a group is open only if fewer than 1 to 4 of its buildings
  // stand already and the dynasty has no grade in it.
  const int limit = ai_Rnd(4) + 1;
  int group = -1;
  for (int i = 0; i < 13 && group < 0; ++i) {
    const int g = (start + i) % 13;
    if (g != 0 && d->beste_berufe[g] == 0 && count[g] < limit) group = g;
  }
  if (group < 0) return 0;
  const uint8_t beruf = gm_GetBerufId(uint8_t(group), 1);
  const int32_t prototype = gm_GetBerufGruppeWert(beruf);
  am_PlanNeed n{};
  n.kind = kNeedPrototype;
  n.w[0] = prototype;
  n.w[1] = 1;
  am_PlanTarget t{};
  if (!amt_CanBauen(p, &n, &t, true)) return 0;
  if (cash(p) < eval_GetProtWert(prototype)) return 0;
  // Set after amt_CanBauen, which gets the block by writable pointer; execute reads this word as
  // the new profession.
  n.w[3] = beruf;
  *need = n;
  *target = t;
  return 52;
}

// Building comes first, and if it fails neither flag, profession nor points change. On success the
// person gains 8 action points.
bool am_ExecuteChangeProfession(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || !amt_ExecGebaeudeBauen(p, need, target)) return false;
  set_flag(p->id, kFlagNeuBau, kFlagNeuBau);
  cm_RequestSetBeruf(p->id, uint8_t(need->w[3]));
  eval_ChangeAP(p, 8);
  return true;
}

// ---- 58, 59: the children's schooling ----

bool am_EvalBerufsausbildung(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                             am_PlanTarget* target) {
  if (nested) {
    *s = *l = kLowest;
    return false;
  }
  // Returns without writing the scores, unlike the nested case above.
  if (!p || partner_blocks(p, false) || !child_for(p, false)) return false;
  amt_EvalDefault(s, l, method, p, nested, need, target);
  return true;
}

uint8_t am_PrepareBerufsausbildung(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                   am_PlanTarget* target) {
  if (!p || parent || nested || !he_TypeBuilt(kHeAusbildung) || partner_blocks(p, true)) return 0;
  gm_Character* child = child_for(p, false);
  if (!child) return 0;
  // The fee is 1.5 percent of the fortune and the cash must cover it six times: a fortune of
  // 200000 means 3000, so 18000 in hand. The product is formed in 64 bits to avoid overflow.
  const int32_t cost = int32_t(double(eval_GetVermoegen(p)) * 0.015);
  if (int64_t(cash(p)) < 6 * int64_t(cost)) return 0;
  int group;
  // Kind 5 looks for a group new to the dynasty, and draws any of the 12 if none is open. Others
  // pass on their own group, or a random one if they have no profession.
  if (p->kind == 5) {
    group = open_group(gm_GetDynastie(p));
    if (group < 0) group = ai_Rnd(12) + 1;
  } else {
    group = p->beruf ? gm_GetBerufGruppe(p->beruf) : ai_Rnd(12) + 1;
  }
  clear(need, kNeedPerson);
  need->w[0] = child->id;
  clear(target, kTargetCourse);
  target->w[0] = gm_GetBerufId(uint8_t(group), 1);
  target->w[3] = cost;
  return 58;
}

// The action runs on the child; the parent's id, the profession and the fee travel in its first 12
// data bytes. No money is moved here.
bool am_ExecuteBerufsausbildung(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedPerson || target->kind != kTargetCourse) return false;
  gm_Character* child = gm_FindCharacter(need->w[0]);
  if (!child) return false;
  HE_request r = he_NewRequest(kHeAusbildung, child->id, 18);
  r.owner = -1;
  const int32_t words[3] = {p->id, target->w[0], target->w[3]};
  std::memcpy(r.data, words, sizeof words);
  cm_RequestAllocHE(&r);
  return true;
}

uint8_t am_PrepareStudium(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || parent || nested || !he_TypeBuilt(kHeUni) || partner_blocks(p, true)) return 0;
  gm_Character* child = child_for(p, true);
  if (!child) return 0;
  ai_StudienAngebot offers[AI_STUDIEN_ANGEBOTE] = {};
  ai_CalcStudium(p, offers);
  uint8_t req[6];
  gm_GetColorEntry(child->beruf, req);
  // One coin toss decides for all offers whether the best or the worst match wins.
  const bool highest = ai_Rnd(2) != 0;
  int best = -1;
  float best_v = 0.0f;
  for (int i = 0; i < AI_STUDIEN_ANGEBOTE; ++i) {
    // An index outside the talents is read as 0 for the rating only; the target below keeps the
    // offer's own value.
    const int a = offers[i].fach < GM_TALENTE ? offers[i].fach : 0;
    const int b = offers[i].variante < GM_TALENTE ? offers[i].variante : 0;
    // Each talent is measured against the profession's requirement: 60 of 30 and 45 of 90 rate 2.0
    // + 0.5 = 2.5. A requirement of 0 counts as 1 to avoid dividing by zero. On a tie the later
    // offer wins.
    const float v = float(child->talente[a]) / float(std::max<int>(1, req[a])) +
                    float(child->talente[b]) / float(std::max<int>(1, req[b]));
    if (best < 0 || (highest ? v >= best_v : v <= best_v)) {
      best = i;
      best_v = v;
    }
  }
  const ai_StudienAngebot& o = offers[best];
  if (int64_t(cash(p)) < 10 * int64_t(o.kosten)) return 0;
  clear(need, kNeedPerson);
  need->w[0] = child->id;
  need->w[3] = o.kosten;
  clear(target, kTargetTalents);
  target->w[0] = o.fach;
  target->w[3] = o.variante;
  return 59;
}

// Data bytes 0 to 3 hold the parent's id, 8 to 11 the cost, 12 and 13 the two subjects. The flag
// is requested along with the action, since child_for goes by it to pass over a child already
// sent.
bool am_ExecuteStudium(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedPerson || target->kind != kTargetTalents) return false;
  gm_Character* child = gm_FindCharacter(need->w[0]);
  if (!child) return false;
  HE_request r = he_NewRequest(kHeUni, child->id, 18);
  r.owner = -1;
  std::memcpy(r.data, &p->id, 4);
  std::memcpy(r.data + 8, &need->w[3], 4);
  r.data[12] = uint8_t(target->w[0]);
  r.data[13] = uint8_t(target->w[3]);
  cm_RequestAllocHE(&r);
  set_flag(child->id, kFlagStudiert, kFlagStudiert);
  return true;
}
