// NPC methods: actions towards other persons. Run in a person's turn on the machine that
// decides for it; every effect is a requested command or action, every draw comes from the
// local stream. A prepare whose action is not built yet refuses, so its method stays
// unchosen until the action's handlers come.
#include "ai/am_others.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_wache.h"
#include "ai/ai.h"
#include "ai/ai_tick.h"
#include "ai/aip.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "town/amt.h"
#include "town/gs.h"
#include "town/prv.h"
#include "town/stadt.h"
#include "town/town_services.h"

namespace {

// Decides and carries out what a computer-controlled person does to or with others, from bribes
// and sabotage to a seat at a tavern table. An evaluate scores the method, a prepare chooses
// victim, price and place, and an execute requests the commands. The stages share the need and
// target blocks, so the words a prepare writes must be the ones its execute reads. A prepare
// answers with its own id when ready, with the step it planned instead when something such as a
// tool or talent is lacking, or with 0 to refuse. Blocks carry ids, not pointers, so targets are
// looked up again.
const float kLowest = std::bit_cast<float>(0xf149f2cau); // -1.0e30

// The kind says how the words of a need block are to be read. Executes test it first, because the
// same word w[0] holds a person's id under one kind and a building's id under another.
enum : uint8_t {
  kNeedNone = 0,
  kNeedGoods = 2,
  kNeedBuilding = 4,
  kNeedPrototype = 5,
  kNeedPerson = 7,
  kNeedTalent = 14,
};
enum : uint8_t { kTargetObject = 1, kTargetBuilding = 4, kTargetPayment = 18 };

// Action types. The prepares pass them to he_TypeBuilt and refuse while the type is not built; the
// trial and spying types also serve as search keys.
constexpr uint8_t kHeProzess = 44, kHeSpionage = 24, kHeSabotage = 25, kHePruegel = 26, kHeDrohen = 46,
                  kHeAnschwaerzen = 47, kHePamphlet = 53, kHeInformation = 116;
// These bits stand in the person's round-permit word and replace the home and tool check for a
// person of kind 3.
constexpr int32_t kPermitLeute = 0x02, kPermitWorte = 0x04;
// Marks that a method was already carried out. They are set in the same word as the permits above,
// so the bits must not overlap. A mark makes a repeat unlikely but does not forbid it.
constexpr int32_t kMarkPamphlet = 0x100, kMarkAnschwaerzen = 0x200, kMarkBestechung = 0x400;
constexpr uint32_t kFlagStammtisch = 0x2000000;
constexpr int kProtTavern = 55;
constexpr int kTxtBestechung = 4964, kIconBestechung = 1420;
constexpr const char* kSpeechBestechung = "_NACHRICHTEN_HS_22";
constexpr int kRabattPrivileg = 27;
// Law numbers as gs_GetGesetz takes them. Each links a method to the law that changes its
// evaluation.
constexpr int kLawBestechung = 15, kLawSabotage = 23, kLawPruegel = 20, kLawDrohen = 18, kLawPamphlet = 3,
              kLawBeleidigung = 4, kLawErpressung = 21;

void clear(am_PlanBlock* b, uint8_t kind) {
  std::memset(b, 0, sizeof *b);
  b->kind = kind;
}

// Builds a block from its leading words; the words not listed are 0. Floats go in through
// am_FloatWord and must come out through am_WordFloat. The list must not be longer than the
// block's word array.
am_PlanBlock block(uint8_t kind, std::initializer_list<int32_t> words) {
  am_PlanBlock b{};
  b.kind = kind;
  int i = 0;
  for (int32_t w : words) b.w[i++] = w;
  return b;
}

// Resolves an id to a person who can still be dealt with. It gives null for -1, for an unknown id,
// for a person without a slot and for kind 15, so callers need a single null test.
gm_Character* living(int32_t id) {
  gm_Character* c = id == -1 ? nullptr : gm_FindCharacter(id);
  return c && c->slot != GM_SLOT_NONE && c->kind != 15 ? c : nullptr;
}

// Planning a sub-step: the winner's blocks become the caller's, its step the answer.
uint8_t plan(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target,
             const am_PlanNeed& n, const am_PlanTarget& t) {
  // The planner works on copies, so the caller's need and target stay unchanged when no step is
  // found.
  am_PlanNeed wn = n;
  am_PlanTarget wt = t;
  const uint8_t step = am_PlanMethod(parent, p->slot, nested, &wn, &wt);
  if (step) {
    *need = wn;
    *target = wt;
  }
  return step;
}

// Used when the comparison of talents fails: instead of giving up, the person plans a step that
// raises the talent by the need {talent, 1}. It is planned with nested 0, unlike the steps of
// home_check.
uint8_t plan_study(uint8_t id, gm_Character* p, int talent, am_PlanNeed* need, am_PlanTarget* target) {
  return plan(id, p, 0, need, target, block(kNeedTalent, {talent, 1}), am_PlanTarget{});
}

int32_t cash(const gm_Character* p) { return eval_GetCharGeld(p); }
int32_t wealth(const gm_Character* p) { return eval_GetVermoegen(p); }
int32_t home_id(const gm_Character* p) {
  const gm_GebaeudeInst* h = gm_GetWohnsitz(p);
  return h ? h->id : -1;
}

// Asks the privilege to describe itself for this person and reads the "held" bit from the answer.
bool holds_privilege(int number, gm_Character* p) {
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return (prv_Dispatch(number, p, &e) & PRV_GEHALTEN) != 0;
}

// A law that exists with value 0 counts as not in force. The points are written only when the
// result is true, so the caller has to preset them.
bool law_in_force(int n, int32_t* points = nullptr) {
  int32_t law[TOWN_GESETZ_WORTE] = {};
  if (!gs_GetGesetz(n, law) || law[TOWN_GESETZ_WERT] == 0) return false;
  if (points) *points = law[3];
  return true;
}

// Gives 0 for an unknown law. The callers use 2 * value + 1 as a weight, so without a law the
// weight is 1 and the effects stay as they are.
int32_t law_value(int n) {
  int32_t law[TOWN_GESETZ_WORTE] = {};
  return gs_GetGesetz(n, law) ? law[TOWN_GESETZ_WERT] : 0;
}

// The evaluation of a method that is a crime under the law.
bool eval_law(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
              am_PlanTarget* target, int law) {
  *s = *l = 0.0f;
  int32_t points = 0;
  // With the law in force its points go into the score; otherwise the method is judged like any
  // other.
  if (law_in_force(law, &points)) return amt_EvalDefault3(s, l, method, p, points);
  return amt_EvalDefault(s, l, method, p, nested, need, target);
}

// The scores of the method's effects that serve a desire, the main desire counting double.
void positive_scores(float* s, float* l, uint8_t method, const gm_Character* p) {
  *s = *l = 0.0f;
  // A method number outside the table falls back to slot 0 instead of reading past the end.
  const NpcMethod& m = am_Methods[method < AM_METHODS ? method : 0];
  const uint8_t main = ai_MainDesire(p);
  // Example: a change of 10 on a desire of value 50 adds 10 * 50 * 0.01 = 5, or 10 if it is the
  // person's main desire.
  auto add = [&](const am_DesireEffect* effects, float* score) {
    for (int k = 0; k < AM_EFFECTS; ++k) {
      const am_DesireEffect& e = effects[k];
      // Effects that work against a desire are left out, so these scores show only the gain and
      // not the cost.
      if (e.desire >= AI_DESIRES || e.change <= 0.0f) continue;
      *score += e.change * ai_DesireValue(p, e.desire) * (e.desire == main ? 0.02f : 0.01f);
    }
  };
  add(m.shortEffects, s);
  add(m.longEffects, l);
}

// The home check of 9, 23, 24 (tool 20) and 40, 41, 42 (tool 21): true when the caller goes
// on; false with the answer (a planned step or 0) in *answer. With first_only only a person
// without home is stopped.
bool home_check(uint8_t id, gm_Character* p, am_PlanNeed* need, am_PlanTarget* target, uint8_t* answer,
                bool first_only = false) {
  // The three methods of words need tool 21 and their own permit bit; the others need tool 20.
  const bool worte = id == 40 || id == 41 || id == 42;
  *answer = 0;
  // For kind 3 neither home nor tool matters, only the permit bit. When it is missing, the answer
  // stays 0 and the caller refuses.
  if (p->kind == 3) return first_only || (ai_RoundPermits(p) & (worte ? kPermitWorte : kPermitLeute)) != 0;
  gm_GebaeudeInst* home = gm_GetWohnsitz(p);
  if (!home) {
    // Methods 9 and 23 plan with an open need that carries only the share 0.66 in w[4]; the others
    // ask for a building of prototype 4. Planning is nested, and since the prepares here refuse
    // when nested, none of them can be chosen as its own sub-step.
    const am_PlanNeed n = id == 9 || id == 23 ? block(kNeedNone, {0, 0, 0, 0, am_FloatWord(0.66f)})
                                              : block(kNeedPrototype, {4, 1});
    *answer = plan(id, p, 1, need, target, n, am_PlanTarget{});
    return false;
  }
  if (first_only) return true;
  const int tool = worte ? 21 : 20;
  // The whole object tree of the home is searched, so the tool may lie inside another object.
  if (gm_FindInTree(gm_FirstObjekt(home), tool)) return true;
  // The tool is planned as goods to be brought to the home, with this share passed along in w[4].
  const float share = worte ? 0.44f : 0.22f;
  *answer = plan(id, p, 1, need, target, block(kNeedGoods, {tool, 1, 0, 0, am_FloatWord(share)}),
                 block(kTargetBuilding, {home->id, 1}));
  return false;
}

// The reported desire changes of the method scaled by the law's weight.
void scale_pending(uint8_t method, float factor) {
  // Works from the short effects and not from the pending ones, so repeated calls do not multiply
  // up. With a law value of 3 the factor is 7, and a change of 4 is reported as 28.
  NpcMethod& m = am_Methods[method];
  for (int k = 0; k < AM_EFFECTS; ++k) m.pendingEffects[k].change = m.shortEffects[k].change * factor;
}

// Used for the marks of methods 9, 41 and 42. The bit is requested as a command and not written to
// the person directly.
void set_permit(const gm_Character* p, int32_t bit) {
  cm_RequestSetBits(p->id, int32_t(GM_CHR_ROUND_PERMITS), 4, bit, bit);
}

// The lowest favour below 100 of the person towards the candidates (null or the rival: 100).
gm_Character* least_liked(gm_Character* p, gm_Character* const* list, int n) {
  gm_Character* best = nullptr;
  float lowest = 100.0f;
  for (int i = 0; i < n; ++i) {
    gm_Character* c = list[i];
    // Null entries, the current rival and the person himself count as 100. Since only values below
    // 100 win, they can never be chosen, and the result is null when nobody else qualifies. On a
    // tie the earlier candidate stays.
    const float f = c && c != ai_CurrentRival && c != p ? eval_CalcGunst(p, c, 1) : 100.0f;
    if (f < lowest) {
      lowest = f;
      best = c;
    }
  }
  return best;
}

// The pending trial against the person whose judge is none of the town's two, null else.
const HE* trial_against(const gm_Character* p) {
  // Returns the first trial in which the person is the accused. The judge is not looked at here;
  // am_EvalBestechung makes that test itself.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeProzess)); a; a = he_fn_Handlung())
    if (he_GetData32(a, he_proz::ACCUSED) == p->id) return a;
  return nullptr;
}

} // namespace

// ---- 9: the bribe ----

bool am_EvalBestechung(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                       am_PlanTarget* target) {
  // A bribe is never a sub-step: the lowest score and false keep it out of nested planning.
  if (nested) {
    *s = *l = kLowest;
    return false;
  }
  // Somebody applying for an office is scored by the gains alone, without the law. The need is not
  // filled here, so the prepare picks the voter.
  if (ai_Bewerbung(p)) {
    positive_scores(s, l, method, p);
    return true;
  }
  if (p->amt != 13) {
    if (const HE* trial = trial_against(p)) {
      gm_Character* judges[3] = {living(he_GetData32(trial, he_proz::JUDGE)),
                                 living(he_GetData32(trial, he_proz::JUROR1)),
                                 living(he_GetData32(trial, he_proz::JUROR2))};
      // With one of the town's two judges presiding, the trial gives no reason for a bribe, and
      // the evaluation goes on to the general case.
      const bool town_judge = judges[0] && (judges[0] == gm_RichterKatholisch || judges[0] == gm_RichterEvangelisch);
      if (!town_judge) {
        // The least friendly of judge and jurors becomes the need. am_PrepareBestechung recognises
        // this case by the person kind and does not search for a target again.
        if (gm_Character* j = least_liked(p, judges, 3)) {
          *need = block(kNeedPerson, {j->id, 1});
          positive_scores(s, l, method, p);
          return true;
        }
      }
    }
  }
  return eval_law(s, l, method, p, nested, need, target, kLawBestechung);
}

uint8_t am_PrepareBestechung(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested) return 0;
  uint8_t answer = 0;
  // The home comes before the mark: a person without one plans it even if a bribe was already
  // paid. The full check with the tool follows only after the mark has let him pass.
  if (!home_check(9, p, need, target, &answer, true)) return answer;
  // Once the mark is set, only one draw in eight goes on. Without the mark no number is drawn from
  // the stream.
  if ((ai_RoundPermits(p) & kMarkBestechung) && ai_Rnd(8) != 0) return 0;
  if (!home_check(9, p, need, target, &answer)) return answer;
  // A bribe may draw on at most a third of the cash, except where the judge's floor below is
  // higher.
  const int32_t budget = int32_t(float(cash(p)) * 0.33f);
  gm_Character* t = nullptr;
  float lo = 0, hi = 0;
  if (need->kind == kNeedPerson) {
    t = living(need->w[0]);
    if (!t || t == ai_CurrentRival || t == p) return 0;
    // Bribing a judge or juror: a budget of 1,000,000 gives a range of 10,000 to 150,000. A budget
    // of 10,000 gives a floor of 3,200 but a ceiling of only 1,500, so the ceiling is raised to
    // the floor.
    lo = std::max(float(budget) * 0.01f, 3200.0f);
    hi = std::min(float(budget) * 0.15f, 160000.0f);
    if (hi < lo) hi = lo; // a small budget pays the floor, never less
  } else if (need->kind == kNeedNone) {
    if (const uint8_t office = ai_Bewerbung(p)) {
      gm_Character* voters[6] = {};
      const int n = amt_ListWaehler(office, 6, voters);
      // The count is capped at the array's six places, in case the list reports more voters than
      // it could store.
      t = least_liked(p, voters, n < 6 ? n : 6);
    } else {
      const int32_t filter = 0x10000500;
      uint16_t slot = GM_SLOT_NONE;
      // The upper bound of the search is drawn anew each time, from 10 to 34.
      if (amt_PickTargetsFromList(p, 1, &filter, 0.0f, float(ai_Rnd(25) + 10), &slot)) t = gm_CharacterAt(slot);
    }
    if (!t || t == p) return 0;
    *need = block(kNeedPerson, {t->id, 1});
    // The floor grows with the wealth of both. With 5,000,000 each it is about 7,843, and the
    // ceiling lies 320,000 above it unless the budget is smaller. Here a budget below the floor
    // refuses, unlike in the case of the judge.
    lo = std::max(std::fabs(float(wealth(p)) + float(wealth(t))) * 0.000784314f, 1600.0f);
    if (float(budget) < lo) return 0;
    hi = std::min(float(budget), lo + 320000.0f);
  } else {
    return 0;
  }
  const int32_t amount = int32_t(ai_RndFloat() * (hi - lo) + lo);
  const float sum = float(wealth(p)) + float(wealth(t));
  // The payment in relation to the joint wealth, which later decides the favour gained. 100,000
  // against 10,000,000 gives 5. The cap keeps the value within the range of an integer, and a
  // joint wealth of 0 or less gives 0 instead of a division.
  const int32_t share = sum > 0.0f ? int32_t(std::min(float(amount) * 500.0f / sum, 1.0e9f)) : 0;
  *target = block(kTargetPayment, {0, amount, 0, share});
  return 9;
}

bool am_ExecuteBestechung(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || need->kind != kNeedPerson || target->kind != kTargetPayment) return false;
  // The person is looked up again, because he may be gone since the prepare stored his id.
  gm_Character* t = living(need->w[0]);
  if (!t || t == p) return false;
  const int32_t amount = target->w[1];
  cm_RequestTransferGeld(t->id, p->id, sv_CurrentStadt, amount);
  // A share of 5 gives (5 + 1) * 2.55, cut to 15. The added 1 means that even a share of 0 brings
  // 2 points.
  cm_RequestChangeGunst(p->id, t->id, int32_t((float(target->w[3]) + 1.0f) * 2.55f), 1);
  set_permit(p, kMarkBestechung);
  // Only persons of kind 6 or 7 are told of the payment by a message.
  if (t->kind == 6 || t->kind == 7)
    he_MessageBox(t->id, -1, io_TextRef(kTxtBestechung), 0, kIconBestechung, kSpeechBestechung,
                  {io_Int(p->slot), io_Int(amount)});
  return true;
}

// ---- 23: sabotage, 24: the beating ----

bool am_EvalSabotieren(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                       am_PlanTarget* target) {
  // For a person of kind 5 with this flag the law plays no part in the score.
  if (p->kind == 5 && (p->flags & 0x02)) return amt_EvalDefault(s, l, method, p, nested, need, target);
  return eval_law(s, l, method, p, nested, need, target, kLawSabotage);
}

uint8_t am_PrepareSabotieren(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested || !he_TypeBuilt(kHeSabotage)) return 0;
  uint8_t answer = 0;
  if (!home_check(23, p, need, target, &answer)) return answer;
  // Where the law is in force, one draw in four gives up, but not while a rival is being pursued.
  if (law_in_force(kLawSabotage) && ai_Rnd(4) == 0 && !ai_CurrentRival) return 0;
  if (need->kind != kNeedNone) return 0;
  int32_t id = -1;
  // A building of the rival comes first, searched over the full range up to 100. If none is found,
  // the general search follows with an upper bound of 19 to 50.
  if (ai_CurrentRival) amt_FindTargetGebaeude(ai_CurrentRival, 4, 0x7c43b4, 0.0f, 100.0f, &id);
  if (id == -1) amt_FindTargetGebaeude(p, 6, 0x7c43b4, 0.0f, float(ai_Rnd(32) + 19), &id);
  gm_GebaeudeInst* b = id == -1 ? nullptr : gm_FindGebaeude(id);
  if (!b) return 0;
  // Example: a building worth 200,000 and a wealth of 1,000,000 cost 10,000 + 20,000 = 30,000, or
  // 15,000 with the privilege. At 30,000 the person needs about 68,200 in cash, since the cost may
  // take at most 44 percent of it.
  int32_t cost = int32_t(float(eval_CalcGebWert(b, 100)) * 0.05f + float(wealth(p)) * 0.02f);
  if (holds_privilege(kRabattPrivileg, p)) cost /= 2;
  if (float(cost) > float(cash(p)) * 0.44f) return 0;
  gm_Character* op = gm_CharacterAt(b->betreiber);
  // The lead in talent 2 over the operator is added to a draw: a lead of 0.3 needs at least 0.7. A
  // building without an operator gives no lead. When the sum stays below 1, the person studies the
  // talent instead.
  if (ai_RndFloat() + (op ? gm_CompareTalent(p, op, 2) : 0.0f) >= 1.0f) {
    if (op && (!he_CheckFurcht(op, p) || !he_CheckDrohen(op, p))) return 0;
    // The words stored next are fixed by am_ExecuteSabotieren: the cost in w[3] and the weight of
    // the law in w[4], for example 2 * 2 + 1 = 5 for a law value of 2.
    if (!he_CheckSchutzgeld(b)) return 0;
    *need = block(kNeedBuilding, {b->id, 1, 0, cost, am_FloatWord(float(2 * law_value(kLawSabotage) + 1))});
    return 23;
  }
  return plan_study(23, p, 2, need, target);
}

bool am_ExecuteSabotieren(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  // The building may have vanished since it was chosen, so it is looked up before any request is
  // made.
  if (!p || need->kind != kNeedBuilding || !gm_FindGebaeude(need->w[0])) return false;
  const char* group = "sabotage";
  cm_RequestGroupBegin(group);
  he_RequestSabotage(p->id, need->w[0], home_id(p), need->w[3]);
  cm_RequestGroupEnd(group);
  // Scales what this execution will report, so the effects weigh more where the law is strict. It
  // has to happen before the execute returns success.
  scale_pending(23, am_WordFloat(need->w[4]));
  return true;
}

bool am_EvalVerpruegeln(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                        am_PlanTarget* target) {
  if (p->kind == 5 && (p->flags & 0x02)) return amt_EvalDefault(s, l, method, p, nested, need, target);
  return eval_law(s, l, method, p, nested, need, target, kLawPruegel);
}

uint8_t am_PrepareVerpruegeln(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested || !he_TypeBuilt(kHePruegel)) return 0;
  // The price is 0.85 percent of the person's wealth: 8,500 for 1,000,000, or 4,250 with the
  // privilege. It is tested before the home check, so nobody plans the tool for a beating he
  // cannot pay.
  int32_t cost = int32_t(float(wealth(p)) * 0.0085f);
  if (holds_privilege(kRabattPrivileg, p)) cost /= 2;
  if (float(cash(p)) * 0.22f < float(cost)) return 0;
  uint8_t answer = 0;
  if (!home_check(24, p, need, target, &answer)) return answer;
  if (law_in_force(kLawPruegel) && ai_Rnd(3) == 0 && !ai_CurrentRival) return 0;
  // A need that is already filled is accepted without drawing a victim; the execute still demands
  // a living person in it.
  if (need->kind != kNeedNone) return 24;
  const int32_t filter = aip_PersonFilter(p, 2);
  uint16_t slot = GM_SLOT_NONE;
  if (!amt_PickTargetsFromList(p, 1, &filter, 0.0f, float(ai_Rnd(32) + 32), &slot)) return 0;
  gm_Character* v = gm_CharacterAt(slot);
  // A victim without action points is passed over, and no second one is drawn in this call.
  if (!v || v == p || ai_ActionPoints(v) == 0) return 0;
  // The same test as for sabotage, with talent 3. Failing it leads to study, before fear and
  // threats are looked at.
  if (ai_RndFloat() + gm_CompareTalent(p, v, 3) < 1.0f) return plan_study(24, p, 3, need, target);
  if (!he_CheckFurcht(v, p) || !he_CheckDrohen(v, p)) return 0;
  *need = block(kNeedPerson, {v->id, 1, 0, cost, am_FloatWord(float(2 * law_value(kLawPruegel) + 1))});
  return 24;
}

bool am_ExecuteVerpruegeln(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || need->kind != kNeedPerson) return false;
  gm_Character* v = living(need->w[0]);
  if (!v || v == p) return false;
  const char* group = "pruegel";
  cm_RequestGroupBegin(group);
  // The place is one of the victim's buildings, drawn at random. The attacker's home may be -1, as
  // a person of kind 3 gets this far without one.
  he_RequestPruegel(p->id, v->id, stadt_GetRandomGebaeude(v), home_id(p), need->w[3]);
  cm_RequestGroupEnd(group);
  scale_pending(24, am_WordFloat(need->w[4]));
  return true;
}

// ---- 37: spying ----

uint8_t am_PrepareSpionage(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  // Spying needs neither home nor tool, so there is no home check, and no study is planned either.
  if (!p || nested || !he_TypeBuilt(kHeSpionage)) return 0;
  const int32_t filter = aip_PersonFilter(p, 4);
  uint16_t slot = GM_SLOT_NONE;
  if (!amt_PickTargetsFromList(p, 1, &filter, 0.0f, float(ai_Rnd(25) + 10), &slot)) return 0;
  gm_Character* t = gm_CharacterAt(slot);
  if (!t || t == p) return 0;
  // Half a percent of the wealth of both: 1,000,000 and 600,000 give 8,000, which requires about
  // 36,400 in cash.
  const int32_t cost = int32_t(float(wealth(p)) * 0.005f + float(wealth(t)) * 0.005f);
  if (float(cash(p)) * 0.22f < float(cost)) return 0;
  // A person runs one spying action at a time. The search key is his slot, not his id.
  if (he_FindFirst(2, HE_KEY_TYPE, int32_t(kHeSpionage), HE_KEY_PERSON, int32_t(p->slot))) return 0;
  if (!he_CheckSpionage(p->slot, t)) return 0; // the action refuses a second spy on him
  *need = block(kNeedPerson, {t->id, 1, 0, cost});
  clear(target, 0);
  return 37;
}

bool am_ExecuteSpionage(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || need->kind != kNeedPerson) return false;
  gm_Character* t = living(need->w[0]);
  if (!t || t == p) return false;
  const char* group = "spionage";
  cm_RequestGroupBegin(group);
  // The action's building is the spied person's: his home, else his workplace.
  const gm_GebaeudeInst* at = gm_GetWohnsitz(t);
  // When the spied person has neither home nor workplace, the request goes out with -1 as its
  // building.
  if (!at) at = gm_GetArbeitsplatz(t);
  const int32_t slot = he_RequestSpionage(p->id, t->id, at ? at->id : -1, need->w[3]);
  cm_RequestGroupEnd(group);
  // Success depends on the slot the request returns, so a refused action is reported as failed.
  // The group is closed first in either case.
  return slot >= 0;
}

// ---- 40: the threat, 41: pamphlets, 42: the denunciation ----

bool am_EvalDrohen(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                   am_PlanTarget* target) {
  return eval_law(s, l, method, p, nested, need, target, kLawDrohen);
}

uint8_t am_PrepareDrohen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested || !he_TypeBuilt(kHeDrohen)) return 0;
  uint8_t answer = 0;
  if (!home_check(40, p, need, target, &answer)) return answer;
  // The target is worked out on copies. If it fails, or if study is planned instead, the caller's
  // blocks do not keep a half-chosen threat.
  am_PlanNeed n = *need;
  am_PlanTarget t = *target;
  if (!aip_PrepDrohen(p, &n, &t)) return 0;
  // aip_PrepDrohen puts the victim into the target block and not into the need, unlike the beating
  // and spying above.
  gm_Character* victim = living(t.w[0]);
  if (!victim) return 0;
  // A lead of 0.4 in talent 4 succeeds from a draw of 0.6 upwards; otherwise the talent is
  // studied.
  if (ai_RndFloat() + gm_CompareTalent(p, victim, 4) >= 1.0f) {
    *need = n;
    *target = t;
    return 40;
  }
  return plan_study(40, p, 4, need, target);
}

bool am_ExecuteDrohen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return p && aip_ExecDrohen(p, need, target) != 0;
}

bool am_EvalPamphlete(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                      am_PlanTarget* target) {
  // Pamphlets are only chosen at the top level, so a nested plan gets the lowest score.
  if (nested) {
    *s = *l = kLowest;
    return false;
  }
  return eval_law(s, l, method, p, nested, need, target, kLawPamphlet);
}

// 41 and 42: the once-mark, the home check and the target.
template <uint8_t Id>
uint8_t prepare_words(gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target, uint8_t type,
                      int32_t mark, uint32_t again, int (*prep)(gm_Character*, am_PlanNeed*, am_PlanTarget*)) {
  if (!p || nested || !he_TypeBuilt(type)) return 0;
  // With the mark set, one draw in "again" still goes on: one in 4 for pamphlets, one in 8 for the
  // denunciation. No draw is made while the mark is missing.
  if ((ai_RoundPermits(p) & mark) && ai_Rnd(again) != 0) return 0;
  uint8_t answer = 0;
  if (!home_check(Id, p, need, target, &answer)) return answer;
  am_PlanNeed n = *need;
  am_PlanTarget t = *target;
  // Only a successful choice of target is copied back, so a refusal leaves need and target as they
  // came in.
  if (!prep(p, &n, &t)) return 0;
  *need = n;
  *target = t;
  return Id;
}

uint8_t am_PreparePamphlete(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  return prepare_words<41>(p, nested, need, target, kHePamphlet, kMarkPamphlet, 4, aip_PrepPamphlet);
}

bool am_ExecutePamphlete(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  // The mark is set only after the action went through; a failed attempt does not make the next
  // one less likely.
  if (!p || !aip_ExecPamphlet(p, need, target)) return false;
  set_permit(p, kMarkPamphlet);
  return true;
}

uint8_t am_PrepareAnschwaerzen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  return prepare_words<42>(p, nested, need, target, kHeAnschwaerzen, kMarkAnschwaerzen, 8, aip_PrepAnschwaerzen);
}

bool am_ExecuteAnschwaerzen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !aip_ExecAnschwaerzen(p, need, target)) return false;
  set_permit(p, kMarkAnschwaerzen);
  return true;
}

// ---- 43: the insult, 44: blackmail ----

bool am_EvalBeleidigen(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                       am_PlanTarget* target) {
  if (nested) {
    *s = *l = kLowest;
    return false;
  }
  return eval_law(s, l, method, p, nested, need, target, kLawBeleidigung);
}

// Shared by the insult (privilege 8) and blackmail (privilege 4). The need is built afresh from
// the privilege number, so whatever need the caller passed in is ignored, and it is replaced only
// on success.
uint8_t prepare_privilege(uint8_t id, int privilege, gm_Character* p, int32_t nested, am_PlanNeed* need,
                          am_PlanTarget* target) {
  if (!p || nested) return 0;
  am_PlanNeed n = block(AIP_NEED_PRIVILEG, {privilege, 0});
  am_PlanTarget t{};
  if (!aip_PrepPrivAction(id, p, nested, &n, &t)) return 0;
  *need = n;
  *target = t;
  return id;
}

uint8_t am_PrepareBeleidigen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  return prepare_privilege(43, 8, p, nested, need, target);
}

bool am_ExecuteBeleidigen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  // Insult and blackmail use the same call, because the prepared blocks already say which
  // privilege is meant.
  return p && aip_ExecPrivAction(p, need, target) != 0;
}

bool am_EvalErpressen(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                      am_PlanTarget* target) {
  if (nested) {
    *s = *l = kLowest;
    return false;
  }
  return eval_law(s, l, method, p, nested, need, target, kLawErpressung);
}

uint8_t am_PrepareErpressen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  return prepare_privilege(44, 4, p, nested, need, target);
}

bool am_ExecuteErpressen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return p && aip_ExecPrivAction(p, need, target) != 0;
}

// ---- 50: the dark corner ----

namespace {
// True for a profession of group 4 above grade 2. The test for no profession comes first, so the
// lookups are never asked about 0.
bool thief_master(const gm_Character* p) {
  return p->beruf && gm_GetBerufGruppe(p->beruf) == 4 && gm_GetBerufGrad(p->beruf) > 2;
}
} // namespace

bool am_EvalDunkleEcke(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                       am_PlanTarget* target) {
  *s = *l = kLowest;
  // The scores were set to the lowest value beforehand, so each early return of false leaves the
  // method unattractive.
  if (nested) return false;
  if (thief_master(p)) {
    am_PlanNeed n{};
    am_PlanTarget t{};
    // The place is searched for during the evaluation, since without one the method is worth
    // nothing to this person. It is handed on in need and target for the prepare to use.
    if (!aip_FindDunkleEcke(p, &n, &t)) return false;
    // The plain score is then raised sixfold for the short and twofold for the long term: 0.5 and
    // 0.5 become 3.0 and 1.0.
    amt_EvalDefault2(s, l, method, p, nested, need, target);
    *s *= 6.0f;
    *l *= 2.0f;
    *need = n;
    *target = t;
    return true;
  }
  // For everyone else the evaluation offers the dark corner only from hour 20 on.
  if (gm_CurrentDate.hour < 20) return false;
  return amt_EvalDefault(s, l, method, p, nested, need, target);
}

uint8_t am_PrepareDunkleEcke(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                             am_PlanTarget* target) {
  // Besides the top level, only a plan started by 37 or by 50 itself may lead here.
  if (!p || nested || (parent != 0 && parent != 37 && parent != 50)) return 0;
  if (thief_master(p)) {
    // Blocks already filled by the evaluation are taken over as they are; otherwise the search is
    // made again.
    if (need->kind == kNeedBuilding && target->kind == kTargetObject && he_TypeBuilt(kHeInformation)) return 50;
    return aip_FindDunkleEcke(p, need, target) ? 50 : 0;
  }
  return aip_PrepDunkleEcke(p, need, target) ? 50 : 0;
}

bool am_ExecuteDunkleEcke(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p) return false;
  // The pair of kinds tells the two roles apart: building and object for the one who works the
  // corner, corner and building for the one who buys there.
  if (need->kind == kNeedBuilding && target->kind == kTargetObject) return aip_ExecDunkleEcke(p, need, target) != 0;
  if (need->kind == AIP_NEED_ECKE && target->kind == kTargetBuilding) return aip_BuyDunkleEcke(p, need, target) != 0;
  return false;
}

// ---- 53: the regulars' table ----

namespace {

// The order travels in w[1] of the need. Join and leave are also passed on as the first word of
// the request, while noop stays local and only sets the flag.
constexpr int32_t kJoin = int32_t(cm_FourCC("join")), kLeave = int32_t(cm_FourCC("leav")),
                  kNoop = int32_t(cm_FourCC("noop"));

// Pointers to live instances, used only within one prepare. What outlasts it is the tavern's id in
// the need.
struct Table {
  gm_GebaeudeInst* tavern;
  gm_ObjektInst* table;
};

// The person of a member word, null for a free place (-1 or nobody found).
gm_Character* member(const gm_ObjektInst* t, int i) {
  // The member ids lie one after another, 4 bytes each. A member who is no longer living reads as
  // null, so his place counts as free.
  return living(gm_GetInt32(t->class_data, GM_STAMMTISCH_ID + 4 * i));
}
// The person must not be null, since a free place is null as well and would match.
bool is_member(const gm_ObjektInst* t, const gm_Character* p) {
  for (int i = 0; i < GM_STAMMTISCH_IDS; ++i)
    if (member(t, i) == p) return true;
  return false;
}
bool has_free_place(const gm_ObjektInst* t) {
  for (int i = 0; i < GM_STAMMTISCH_IDS; ++i)
    if (!member(t, i)) return true;
  return false;
}

} // namespace

uint8_t am_PrepareStammtisch(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                             am_PlanTarget* target) {
  // The flag is set by each successful execution below, so the person does not deal with the table
  // again until it is cleared.
  if (!p || (p->flags & kFlagStammtisch) || parent || nested || !lpGebaeudeINST) return 0;
  Table tables[4] = {};
  int count = 0;
  // A random start and stride vary which taverns come first. The walk makes GM_MAX_GEBAEUDE steps
  // at most and visits each slot once if the stride has no common factor with that number.
  int at = ai_Rnd(GM_MAX_GEBAEUDE);
  const int stride = amt_Strides256[ai_Rnd(16)];
  for (int k = 0; k < GM_MAX_GEBAEUDE && count < 4; ++k, at = (at + stride) % GM_MAX_GEBAEUDE) {
    gm_GebaeudeInst* b = &lpGebaeudeINST[at];
    if (b->prototype != kProtTavern) continue;
    const gm_Character* op = gm_CharacterAt(b->betreiber);
    // The person's own tavern and those without an operator are left out. The join branch below
    // relies on this when it reads the operator's id without a test.
    if (!op || op == p) continue;
    if (gm_ObjektInst* t = gm_FindInTree(gm_FirstObjekt(b), GM_STAMMTISCH)) tables[count++] = {b, t};
  }
  if (count == 0) return 0;
  const Table* mine = nullptr;
  for (int i = 0; i < count && !mine; ++i)
    if (is_member(tables[i].table, p)) mine = &tables[i];
  if (!mine) {
    // The tables are tried in a circle from a random one, so not everybody joins the same table.
    // If all are full, the method refuses.
    const int start = ai_Rnd(uint32_t(count));
    for (int k = 0; k < count; ++k) {
      const Table& t = tables[(start + k) % count];
      if (!has_free_place(t.table)) continue;
      *need = block(kNeedBuilding, {t.tavern->id, kJoin});
      *target = block(kTargetPayment, {gm_CharacterAt(t.tavern->betreiber)->id, 0});
      return 53;
    }
    return 0;
  }
  float sum = 0.0f;
  int others = 0;
  for (int i = 0; i < GM_STAMMTISCH_IDS; ++i) {
    gm_Character* m = member(mine->table, i);
    if (!m || m == p) continue;
    // Only the other living members count, each with the favour between him and the person.
    sum += eval_CalcGunst(p, m, 1);
    ++others;
  }
  bool leave = false;
  if (others == 0) {
    // Alone at the table, the person leaves in one draw out of four and otherwise does nothing
    // this time.
    if (ai_Rnd(4) != 0) return 0;
    leave = true;
  } else {
    // Two others with 80 and 90 give 170 / 200 = 0.85. An average of 0.666 or less ends here with
    // no step.
    const float average = sum / (float(others) * 100.0f);
    if (!(average > 0.666f)) return 0;
    // With an average of 0.85, a draw of about 0.683 or more keeps the seat and a lower one leads
    // to leaving. Keeping it is still a step: the noop lets the execute set the flag.
    if (ai_RndFloat() + 0.166667f >= average) {
      *need = block(kNeedNone, {-1, kNoop});
      return 53;
    }
    leave = true;
  }
  if (leave) *need = block(kNeedBuilding, {mine->tavern->id, kLeave});
  return 53;
}

bool am_ExecuteStammtisch(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p) return false;
  const int32_t code = need->w[1];
  // Noop changes no table; it only requests the flag.
  if (code == kNoop) {
    cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, int32_t(kFlagStammtisch), int32_t(kFlagStammtisch));
    return true;
  }
  if (code != kJoin && code != kLeave) return false;
  // Both joining and leaving need the tavern to exist still; if it is gone, nothing is requested
  // and the flag stays unset.
  const gm_GebaeudeInst* tavern = gm_FindGebaeude(need->w[0]);
  if (!tavern) return false;
  const int32_t rec[3] = {code, p->id, tavern->id};
  const char* group = code == kJoin ? "stammtisch join AI-Plr" : "stammtisch leave AI-Plr";
  cm_RequestGroupBegin(group);
  cm_RequestStammtisch(rec);
  // The flag is requested in the same group as the change of seat, so the two belong together.
  cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, int32_t(kFlagStammtisch), int32_t(kFlagStammtisch));
  cm_RequestGroupEnd(group);
  return true;
}

