// NPC methods: offices, privileges and town buildings. Run in an office holder's turn on the
// machine that decides for him; every draw comes from the local stream, every effect is a
// requested command, action or office operation. The town's buildings are paid from the
// treasury in the town hall and new ones are built in the name of the town's own person.
#include "ai/am_aemter.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "actions/he.h"
#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/aip.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_bauen.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/stadt.h"
#include "town/town_services.h"

namespace {

const float kLowest = std::bit_cast<float>(0xf149f2cau); // -1.0e30

enum : uint8_t { kNeedNone = 0, kNeedGoods = 2, kNeedBuilding = 4, kNeedPrototype = 5, kNeedAmt = 10,
                 kNeedTitel = 13 };
enum : uint8_t { kTargetObject = 1, kTargetBuilding = 4 };

constexpr uint8_t kHeBauen = 13, kHeRenovieren = 28, kHeUpgraden = 30;
constexpr uint8_t kAmtBaumeister = 10, kAmtBuergermeister = 15;
constexpr int kDesireAnsehen = 6, kDesireAmt = 7, kDesireRecht = 9, kDesireGemein = 10;
constexpr uint8_t kKlasseUnterkunft = 1, kKlasseBrunnen = 3;
constexpr int kProtUnterkunft = 1, kProtBrunnen = 8;
constexpr int kProtRathaus = 36, kProtKerker = 17;
constexpr uint32_t kMaskRathaus = 0x8000, kMaskKerker = 64, kMaskUnterkunft = 2;
// These are the ruin and occupied bits together; the lodging search skips a building with any of
// them.
constexpr uint16_t kUnberuehrbar = 0x01 | 0x04 | 0x40;
constexpr uint16_t kStatusRuine = 0x04;
constexpr uint16_t kStatusBelegt = 0x01 | 0x40;
constexpr int kPrivAbsetzung = 18;

void clear(am_PlanBlock* b, uint8_t kind) {
  std::memset(b, 0, sizeof *b);
  b->kind = kind;
}

// Words left out stay zero, so a short list still gives a fully defined block.
am_PlanBlock block(uint8_t kind, std::initializer_list<int32_t> words) {
  am_PlanBlock b{};
  b.kind = kind;
  int i = 0;
  for (int32_t w : words) b.w[i++] = w;
  return b;
}

// Planning a sub-step: the winner's blocks become the caller's, its step the answer.
uint8_t plan(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target,
             const am_PlanNeed& n, const am_PlanTarget& t) {
  // The planner works on copies, so a failed attempt leaves the caller's blocks as they were and
  // the next alternative can start from them.
  am_PlanNeed wn = n;
  am_PlanTarget wt = t;
  const uint8_t step = am_PlanMethod(parent, p->slot, nested, &wn, &wt);
  if (step) {
    *need = wn;
    *target = wt;
  }
  return step;
}

// The town treasury (the object in the town hall) and the money under it.
struct Kasse {
  gm_ObjektInst* obj = nullptr;
  int32_t geld = 0;
};
// The sum is a reading taken at the moment of the call and reserves nothing, which is why the
// executes look the treasury up again.
bool town_kasse(Kasse* k) {
  k->obj = gm_FindSonderGebObjekt(1);
  k->geld = k->obj ? gm_GetGeldSumme(gm_ObjListe(k->obj)) : 0;
  return k->obj != nullptr;
}

// Worse condition asks for a larger repair: 20 gives 50 points, 65 gives 30 and 66 gives 10.
int32_t repair_points(int zustand) { return zustand < 33 ? 50 : zustand <= 65 ? 30 : 10; }

// The repair of a town building paid by the treasury (method 15 with the treasury as payer).
uint8_t plan_repair(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target, const gm_GebaeudeInst* b,
                    const Kasse& k) {
  // The target names the treasury object and its money instead of the mayor's or builder's own
  // purse; the need carries the building and the repair points.
  return plan(15, p, 0, need, target, block(kNeedBuilding, {b->id, 1, 0, repair_points(b->zustand)}),
              block(kTargetObject, {k.obj->id, k.geld, 0, 1}));
}

// The next extension of a building, bought through method 11 for it or its receiving room.
uint8_t plan_extension(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target, gm_GebaeudeInst* b) {
  int prototype = 0;
  int32_t room = -1;
  if (!amt_FindNextAusbau(&prototype, &room, b)) return 0;
  // A room of -1 means the extension belongs to the building itself; otherwise the room object
  // receives it, and the target kind changes accordingly.
  const am_PlanTarget t = room == -1 ? block(kTargetBuilding, {b->id, 1}) : block(kTargetObject, {room, 1});
  return plan(21, p, 1, need, target, block(kNeedGoods, {prototype, 1, 0, 0, am_FloatWord(0.44f)}), t);
}

// The share is a margin over what is booked later. An upgrade worth 10000 needs 4000 in the
// treasury and pays 3000; a new lodging worth 10000 needs 12000 and pays the full 10000.
bool money_reaches(const Kasse& k, int prototype, double share) {
  return double(k.geld) >= double(eval_GetProtWert(prototype)) * share;
}

template <typename F>
void for_class(uint8_t klasse, F f) {
  // The walk cannot be stopped from inside the callback, so a caller that is finished has to
  // ignore the remaining buildings itself. Entries with prototype 0 are empty and are skipped.
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0 && gm_GebKlasse(&lpGebaeudeINST[i]) == klasse) f(lpGebaeudeINST[i]);
}

// The upgrade of a town building (action type 30) and its share from the treasury, in one group.
bool request_upgrade(const char* group, gm_Character* p, int32_t building_id, int prototype, const Kasse& k) {
  // The group ties the action to its payment. The action carries only the building id; the
  // prototype serves solely to price the treasury's share.
  cm_RequestGroupBegin(group);
  HE_request r = he_NewRequest(kHeUpgraden, p->id, 1);
  r.owner = building_id;
  std::memcpy(r.data, &building_id, 4);
  cm_RequestAllocHE(&r);
  cm_RequestTransferGeld(-1, k.obj->id, sv_CurrentStadt, int32_t(double(eval_GetProtWert(prototype)) * 0.3));
  cm_RequestGroupEnd(group);
  return true;
}

// A new town building in the town's own person's name, paid from the treasury.
bool request_new(const char* group, const am_PlanNeed* need, const am_PlanTarget* target, const Kasse& k) {
  if (!gm_StadtCharacter) return false;
  cm_RequestGroupBegin(group);
  const int ok = amt_ExecGebaeudeBauen(gm_StadtCharacter, need, target);
  // The payment is requested only when the building request succeeded, but the group is closed in
  // both cases so that it never stays open.
  if (ok) cm_RequestTransferGeld(-1, k.obj->id, sv_CurrentStadt, eval_GetProtWert(need->w[0]));
  cm_RequestGroupEnd(group);
  return ok != 0;
}

// The new building of the prototype when the actions and a site allow it: its blocks.
bool plan_new(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target, int prototype) {
  // Without the building action there is nothing to plan. The caller's blocks are written only
  // after amt_CanBauen has accepted the local ones.
  if (!he_TypeBuilt(kHeBauen)) return false;
  am_PlanNeed n = block(kNeedPrototype, {prototype, 1});
  am_PlanTarget t{};
  if (!amt_CanBauen(p, &n, &t, true)) return false;
  *need = n;
  *target = t;
  return true;
}

bool plan_upgrade(am_PlanNeed* need, am_PlanTarget* target, int32_t building_id, int next) {
  if (!he_TypeBuilt(kHeUpgraden)) return false;
  *need = block(kNeedBuilding, {next, 1});
  *target = block(kTargetBuilding, {building_id, 1});
  return true;
}

float homeless_share() {
  stadt_Zensus z{};
  stadt_GetZensus(&z);
  return z.obdachlosenQuote;
}

float inhabitants() {
  stadt_Zensus z{};
  stadt_GetZensus(&z);
  return z.einwohner;
}

bool tolerant(const gm_Character* p) {
  // A rate of 2.5 tolerates a homeless quota up to 0.2. At a rate below 2 the limit is negative,
  // so even a quota of zero is not tolerated.
  return (ai_GetDesire(p, kDesireGemein).rate - 2.0f) * 0.4f >= homeless_share();
}

// The town hall (49) or the prison (60) the mayor looks after.
struct TownBuilding {
  // The method number, which is also the step returned when an upgrade is planned.
  uint8_t id;
  uint32_t mask;
  int base; // the first level's prototype
  const char* group;
};
constexpr TownBuilding kRathaus{49, kMaskRathaus, kProtRathaus, "upgr_rathaus"};
constexpr TownBuilding kKerker{60, kMaskKerker, kProtKerker, "upgr_kerker"};

// Tries the cheapest remedy first: repair, then an extension, then the next building level. A
// repair or extension returns the planner's own step, and only the upgrade returns tb.id, which
// leads back to execute_town_building.
uint8_t prepare_town_building(const TownBuilding& tb, uint8_t parent, gm_Character* p, int32_t nested,
                              am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || nested != 0 || p->amt != kAmtBuergermeister || need->kind != kNeedNone) return 0;
  if (parent != 0) {
    // As a sub-step of another method this serves only a mayor whose main desire is office or
    // standing; called at the top level it is open to every mayor.
    const uint8_t main = ai_MainDesire(p);
    if (main != kDesireAmt && main != kDesireAnsehen) return 0;
  }
  Kasse k;
  int32_t id = -1;
  if (!town_kasse(&k) || !amt_FindTargetGebaeude(p, 2, tb.mask, 0.0f, 100.0f, &id)) return 0;
  gm_GebaeudeInst* b = gm_FindGebaeude(id);
  if (!b) return 0;
  // The mark is drawn between 37 and 100, so a building below 37 is always considered for repair,
  // one at 68 half the time and one at 100 never. When the repair cannot be planned, the extension
  // is still tried.
  if (!(b->status & kStatusRuine) && int32_t(b->zustand) < ai_Rnd(64) + 37)
    if (const uint8_t step = plan_repair(p, need, target, b, k)) return step;
  if (const uint8_t step = plan_extension(p, need, target, b)) return step;
  if (b->status & kStatusBelegt) return 0;
  const float einwohner = inhabitants();
  int next = 0;
  // The draw blurs the population marks. The second level becomes possible from 739 inhabitants
  // and certain from 1250, the third possible from 3977 and certain from 5000. A building already
  // at the third level leaves next at 0.
  if (b->prototype == tb.base && float(ai_Rnd(512)) + einwohner >= 1250.0f) next = tb.base + 1;
  else if (b->prototype == tb.base + 1 && float(ai_Rnd(1024)) + einwohner >= 5000.0f) next = tb.base + 2;
  if (!next || !money_reaches(k, next, 0.4)) return 0;
  return plan_upgrade(need, target, b->id, next) ? tb.id : 0;
}

bool execute_town_building(const TownBuilding& tb, gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  Kasse k;
  // Office and treasury are tested again here, since the plan blocks do not record either of them.
  if (!p || !need || !target || !town_kasse(&k) || p->amt != kAmtBuergermeister) return false;
  if (target->kind != kTargetBuilding && need->w[3] != 0) return false;
  return request_upgrade(tb.group, p, target->w[0], need->w[0], k);
}

} // namespace

// ---- 10: applying for an office ----

bool am_EvalAmtsbewerbung(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                          am_PlanTarget* target) {
  if (nested || !p) {
    *s = *l = kLowest;
    return false;
  }
  *s = *l = 0.0f;
  amt_EvalDefault(s, l, method, p, nested, need, target);
  // Someone with a highest office on record but none at present gets both ratings tenfold, so
  // regaining an office outweighs most of his other wishes.
  if (ai_HoechstesAmt(p) != 0 && p->amt == 0) {
    *s *= 10.0f;
    *l *= 10.0f;
  }
  return true;
}

uint8_t am_PrepareAmtsbewerbung(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                am_PlanTarget* target) {
  if (!p || nested) return 0;
  // A title below 2 comes first: the step answered is then one towards that title, and the
  // application waits for a later plan.
  if (p->titel < 2)
    return plan(10, p, 1, need, target, block(kNeedTitel, {2, 1, 0, 0, am_FloatWord(0.44f)}), am_PlanTarget{});
  // Applications are prepared only from hour 13 on, and not while one is already running.
  if (gm_CurrentDate.hour < 13 || ai_Bewerbung(p) != 0) return 0;
  // More than two years of life expectancy must remain: at an expectancy of 60, age 57 passes and
  // 58 does not.
  if (ew_GetLebenserwartung(p) - int32_t(p->age) <= 2) return 0;
  amt_BewerbEintrag list[2] = {};
  const int n = amt_ListBewerbbar(p, 2, list);
  if (n > 0) {
    // The list holds two entries, so the draw is limited to two even if the count returned is
    // larger.
    const int type = list[ai_Rnd(uint32_t(n > 2 ? 2 : n))].typ;
    if (type < 1 || type > AMT_TOWN_TYPES) return 0;
    clear(need, kNeedAmt);
    need->w[0] = type;
    clear(target, 0);
    return 10;
  }
  // With no office open to him, he turns in one case out of four to the dismissal power. That plan
  // is answered as step 39, so am_ExecuteUseAmt carries it out and not the application's execute.
  if (ai_Rnd(4) != 0) return 0;
  am_PlanNeed wn = block(AIP_NEED_PRIVILEG, {kPrivAbsetzung, 0});
  am_PlanTarget wt = *target;
  if (!aip_ChoosePrivilege(parent, p, nested, &wn, &wt)) return 0;
  *need = wn;
  *target = wt;
  return 39;
}

bool am_ExecuteAmtsbewerbung(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  // Rejects blocks of another kind, such as a title or privilege need, before the word is used as
  // an office type.
  if (!p || !need || need->kind != kNeedAmt || need->w[0] < 1 || need->w[0] > AMT_TOWN_TYPES) return false;
  return amt_RequestBewerbung(p, need->w[0]) >= 0;
}

// ---- 39, 45: office powers and privileges ----

uint8_t am_PrepareUseAmt(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || parent != 0 || nested != 0) return 0;
  // The need starts empty, leaving the choice of power to aip_ChoosePrivilege, whereas the
  // application above names the dismissal. The local copies keep the caller's blocks intact when
  // nothing is found.
  am_PlanNeed wn = block(kNeedNone, {});
  am_PlanTarget wt = *target;
  if (!aip_ChoosePrivilege(0, p, 0, &wn, &wt)) return 0;
  *need = wn;
  *target = wt;
  return 39;
}

bool am_ExecuteUseAmt(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return p && need && target && aip_ExecUseAmt(p, need, target) != 0;
}

uint8_t am_PrepareUsePrivs(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                           am_PlanTarget* target) {
  if (!p || parent != 0 || nested != 0) return 0;
  // Again an empty need, so the choice of action is left open to aip_PrepPrivAction.
  am_PlanNeed wn = block(kNeedNone, {});
  am_PlanTarget wt = *target;
  if (!aip_PrepPrivAction(0, p, 0, &wn, &wt)) return 0;
  *need = wn;
  *target = wt;
  return 45;
}

bool am_ExecuteUsePrivs(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return p && need && target && aip_ExecPrivAction(p, need, target) != 0;
}

// ---- 46: the mayor's lodgings ----

bool am_EvalBuergermeister(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                           am_PlanTarget* target) {
  if (!p || p->amt != kAmtBuergermeister) {
    *s = *l = kLowest;
    return false;
  }
  *s = *l = 0.0f;
  // While the homeless quota is tolerable the method is rated like an ordinary one; above that the
  // second rating is used and tripled. The prepare repeats the same test to choose between
  // repairing and building.
  if (tolerant(p)) {
    amt_EvalDefault(s, l, method, p, nested, need, target);
    return true;
  }
  amt_EvalDefault2(s, l, method, p, nested, need, target);
  *s *= 3.0f;
  *l *= 3.0f;
  return true;
}

uint8_t am_PrepareBuergermeister(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                 am_PlanTarget* target) {
  if (!p || parent != 0 || nested != 0 || p->amt != kAmtBuergermeister) return 0;
  Kasse k;
  if (!town_kasse(&k)) return 0;
  gm_GebaeudeInst* worst = nullptr;
  gm_GebaeudeInst* last[4] = {};
  for_class(kKlasseUnterkunft, [&](gm_GebaeudeInst& b) {
    if (b.status & kUnberuehrbar) return;
    // Keeps the lodging in the worst condition below 80; on equal values the first one found
    // stays.
    if (b.zustand < 80 && (!worst || b.zustand < worst->zustand)) worst = &b;
    // Indexed by level from 1 to 3, each entry keeping the last lodging found. Level 3 has no
    // successor, and the upgrade loop stops at 2.
    if (b.prototype >= kProtUnterkunft && b.prototype < kProtUnterkunft + 3) last[b.prototype - kProtUnterkunft + 1] = &b;
  });
  if (tolerant(p)) {
    // A condition of 65 or less always goes to repair. At 79 the draw must be 14 or more, which
    // holds for 18 of 32 values.
    if (!worst || int32_t(worst->zustand) - ai_Rnd(32) > 65) return 0;
    return plan_repair(p, need, target, worst, k);
  }
  // With too many homeless, raising an existing lodging comes before a new one, lowest level
  // first. The first affordable level decides: if its upgrade cannot be planned, the method ends
  // without trying a new building.
  for (int level = 1; level <= 2; ++level) {
    const int next = kProtUnterkunft + level;
    if (last[level] && money_reaches(k, next, 0.4)) return plan_upgrade(need, target, last[level]->id, next) ? 46 : 0;
  }
  if (!money_reaches(k, kProtUnterkunft, 1.2)) return 0;
  return plan_new(p, need, target, kProtUnterkunft) ? 46 : 0;
}

bool am_ExecuteBuergermeister(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  Kasse k;
  if (!p || !need || !target || p->amt != kAmtBuergermeister || !town_kasse(&k)) return false;
  // The target kind tells the two plans apart: plan_upgrade sets a building target, while anything
  // else is treated as a new lodging.
  if (target->kind == kTargetBuilding) return request_upgrade("upgr_arbeiter_unterk", p, target->w[0], need->w[0], k);
  return request_new("bau_arbeiter_unterk", need, target, k);
}

// ---- 47: the master builder's wells ----

uint8_t am_PrepareBaumeister(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                             am_PlanTarget* target) {
  if (!p || gm_CurrentDate.round < 4 || parent != 0 || nested != 0 || p->amt != kAmtBaumeister) return 0;
  Kasse k;
  // The required reserve is drawn anew on each call, from 32000 up to 127968, so a fuller treasury
  // makes work on the wells more likely without a fixed mark.
  if (!town_kasse(&k) || k.geld < ai_Rnd(3000) * 32 + 32000) return 0;
  gm_GebaeudeInst* frei[3] = {};
  uint8_t step = 0;
  for_class(kKlasseBrunnen, [&](gm_GebaeudeInst& b) {
    // Once a repair is planned, the remaining wells are passed over and draw nothing more, so the
    // planned blocks are not overwritten.
    if (step || (b.status & kStatusRuine)) return;
    if (int32_t(b.zustand) < ai_Rnd(64) + 37) step = plan_repair(p, need, target, &b, k);
    const int level = b.prototype - kProtBrunnen;
    // An occupied well may still be repaired above, but it is not offered for an upgrade.
    if (level >= 0 && level <= 2 && !(b.status & kStatusBelegt)) frei[level] = &b;
  });
  if (step) return step;
  // When no repair was planned, only one call in eight goes on to an upgrade or a new well.
  if (ai_Rnd(8) != 0) return 0;
  // Level 0 is prototype 8 and becomes 9, level 1 becomes 10. A new well is considered only when
  // no free well of these two levels exists.
  for (int level = 0; level <= 1; ++level)
    if (frei[level]) return plan_upgrade(need, target, frei[level]->id, kProtBrunnen + level + 1) ? 47 : 0;
  return plan_new(p, need, target, kProtBrunnen) ? 47 : 0;
}

bool am_ExecuteBaumeister(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  Kasse k;
  if (!p || !need || !target || p->amt != kAmtBaumeister || !town_kasse(&k)) return false;
  const bool ok = target->kind == kTargetBuilding ? request_upgrade("upgr_brunnen", p, target->w[0], need->w[0], k)
                                                   : request_new("bau_brunnen", need, target, k);
  // Kept as the method always had it: its prepare never sets w4, so this never runs today.
  if (need->w[3] >= 1 && need->w[3] <= 3) {
    NpcMethod& m = am_Methods[47];
    m.pendingEffects[need->w[3]].change = 2.0f * m.shortEffects[0].change;
  }
  return ok;
}

// ---- 48: extending a lodging ----

uint8_t am_PrepareBuergermeisterUpgrade(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                        am_PlanTarget* target) {
  if (!p || nested != 0 || p->amt != kAmtBuergermeister || need->kind != kNeedNone) return 0;
  if (parent != 0) {
    const uint8_t main = ai_MainDesire(p);
    if (main != kDesireAnsehen && main != kDesireRecht) return 0;
  }
  // Makes up to four searches, because a lodging may turn out to have no extension that can be
  // planned. The answer is the step the planner picked for the purchase, so that step's method
  // carries it out.
  for (int i = 0; i < 4; ++i) {
    int32_t id = -1;
    if (!amt_FindTargetGebaeude(p, 2, kMaskUnterkunft, 0.0f, 100.0f, &id)) continue;
    gm_GebaeudeInst* b = gm_FindGebaeude(id);
    if (!b) continue;
    if (const uint8_t step = plan_extension(p, need, target, b)) return step;
  }
  return 0;
}

// ---- 49, 60: the town hall and the prison ----

uint8_t am_PrepareBuergermeisterRathaus(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                        am_PlanTarget* target) {
  return prepare_town_building(kRathaus, parent, p, nested, need, target);
}

bool am_ExecuteBuergermeisterRathaus(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_town_building(kRathaus, p, need, target);
}

uint8_t am_PrepareBuergermeisterKerker(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                       am_PlanTarget* target) {
  // The prison runs through prototypes 17 to 19 and shares the town hall's order of work,
  // population marks and treasury share.
  return prepare_town_building(kKerker, parent, p, nested, need, target);
}

bool am_ExecuteBuergermeisterKerker(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_town_building(kKerker, p, need, target);
}
