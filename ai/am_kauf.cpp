// NPC methods: buying goods and rooms, repairs, homes, workshops and credits. Run in a
// person's turn on the machine that decides for it; every effect is a requested command or
// action, every draw comes from the local stream. A prepare that would pay for an action
// whose handlers are not built yet refuses, so its method lights up once they come.
#include "ai/am_kauf.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/am_plan.h"
#include "ai/amt_bauen.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "town/prv.h"
#include "town/town_services.h"

namespace {

// The kind says how a need's words are read. For goods, w[0] is an object prototype and w[1] a
// count; for a building, w[0] is its id; for a prototype, w[0] is a building prototype number; for
// money, w[1] is the missing amount.
enum : uint8_t { kNeedNone = 0, kNeedGoods = 2, kNeedBuilding = 4, kNeedPrototype = 5, kNeedMoney = 18 };
enum : uint8_t { kTargetObject = 1, kTargetBuilding = 4, kTargetPerson = 7, kTargetSale = 8, kTargetSite = 12,
                 kTargetCredit = 20 };

constexpr uint8_t kHeBauen = 13, kHeVerkaufen = 27, kHeRenovieren = 28, kHeUpgraden = 30, kHeRaumUpgraden = 31,
                  kHeKredit = 35;
constexpr uint8_t kKlasseWohn = 2, kKlasseBank = 5;
constexpr int kEingangshalle = 253;
// Set by am_ExecuteBetriebBauen after it requests a new building; while it stands,
// am_PrepareBetriebBauen plans no further new or bought workshop.
constexpr uint32_t kFlagNeuBau = 0x1000000;
// Any one of these status bits keeps a building out of the owner's own repair search.
constexpr uint16_t kUnberuehrbar = 0x01 | 0x04 | 0x40;
// Bit k stands for building class k: class 2, a home, is in the set, class 16 is not. Class
// numbers of 32 and more have no bit, so the reader checks the range before shifting.
constexpr uint32_t kReparaturKlassen = 0x807c43b4u;
// With this parent, am_PrepareObjektKaufen takes its budget from the target words instead of the
// buyer's money, and another payer is charged.
constexpr int kParentZunft = 57;
constexpr int kLawKredit = 13;
// The missing share of the price at which a credit is refused; exactly a quarter is already too
// much.
constexpr double kCreditLimit = 0.25;

// The classes that let a person count as running a workshop for the two home methods.
// am_PrepareBetriebBauen does not use this list; it asks group_of_class.
constexpr int kWerkstattKlassen[] = {4, 5, 7, 8, 9, 14, 16, 18, 19, 20, 21, 22};

bool is_workshop_class(int k) {
  for (int w : kWerkstattKlassen)
    if (w == k) return true;
  return false;
}

// Zeroes the whole block before setting the kind, so words the caller does not fill read as 0 and
// nothing of the earlier need or target survives.
void clear(am_PlanBlock* b, uint8_t kind) {
  std::memset(b, 0, sizeof *b);
  b->kind = kind;
}

// Plans spend at most 66 percent of the person's money, cut to a whole number: 1000 gives 660.
int32_t budget_of(const gm_Character* p) { return int32_t(double(eval_GetCharGeld(p)) * 0.66); }

int32_t market_price(int prototype) { return int32_t(eval_GetMarktPreis(prototype, sv_CurrentStadt)); }

// Passes a null building through as a null prototype, so a lookup can be chained and tested once.
const gm_GebaeudeProt* prot_of(const gm_GebaeudeInst* b) { return b ? gm_GebProt(b->prototype) : nullptr; }

// Actions are keyed by the person's slot here, not by the id that commands use.
bool pending(uint8_t type, const gm_Character* p) {
  return he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_PERSON, int32_t(p->slot)) != nullptr;
}

template <typename F>
void for_buildings(F f) {
  // Prototype 0 marks a free slot and is skipped; a table that is not there counts as empty. The
  // callback cannot stop the walk, so searches that end early use their own loop.
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) f(lpGebaeudeINST[i]);
}

// Goes by who operates the building (betreiber), not by who owns it (besitzer).
bool operates_workshop(const gm_Character* p) {
  bool any = false;
  for_buildings([&](gm_GebaeudeInst& b) { any = any || (b.betreiber == p->slot && is_workshop_class(gm_GebKlasse(&b))); });
  return any;
}

// The sale action of a building offered (type 27, its first word the building), or null.
HE* sale_of(const gm_GebaeudeInst* b) {
  // The search goes on through he_fn_Handlung, which takes no arguments, so its position is kept
  // outside this loop; keep other searches out of the body.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeVerkaufen)); a; a = he_fn_Handlung())
    if (he_GetData32(a, 0) == b->id) return a;
  return nullptr;
}

// Takes a credit for the missing amount: the answer of method 51 with the caller as parent.
uint8_t take_credit(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target,
                    int32_t missing) {
  // Works on copies, so a refused credit leaves the caller's need and target as they were and the
  // caller can go on to another plan.
  am_PlanNeed n{};
  n.kind = kNeedMoney;
  n.w[1] = missing;
  am_PlanTarget t{};
  const uint8_t step = am_PrepareKreditNehmen(parent, p, nested, &n, &t);
  if (step) {
    *need = n;
    *target = t;
  }
  // The step returned is the credit's own number, 51, not the caller's; need and target then
  // describe the credit and no longer the purchase.
  return step;
}

// The credit rule for building and upgrading: the missing share must stay below a quarter.
uint8_t credit_rule(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target,
                    int32_t price, int32_t money) {
  // At a price of 1000, money of 800 leaves a share of 0.2 and a credit for 200 is asked; money of
  // 750 leaves exactly 0.25 and is refused. The price test also keeps the division from 0.
  if (price <= 0 || double(price - money) / double(price) >= kCreditLimit) return 0;
  return take_credit(parent, p, nested, need, target, price - money);
}

// The buying share a building's asking price leaves: 0.25 less half the overprice share of its
// value; a building worth nothing is never bought on credit (the share would divide by 0).
bool buying_limit(int32_t price, int32_t value, double* limit) {
  // With a value of 1000, a price of 1200 gives 0.25 - 0.1 = 0.15 and a price of 1500 gives 0. A
  // price below the value raises the limit: 800 gives 0.35.
  if (value <= 0) return false;
  *limit = 0.25 - 0.5 * double(price - value) / double(value);
  return true;
}

uint8_t credit_rule_buying(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target,
                           const gm_GebaeudeInst* b, int32_t price, int32_t money) {
  // The value is taken at the building's present condition, so a worn building leaves less room
  // for credit at the same price. At price 1200 and value 1000 the limit is 0.15, so the missing
  // part must stay below 180.
  double limit = 0.0;
  if (price <= 0 || !buying_limit(price, eval_CalcGebWert(b, b->zustand), &limit)) return 0;
  if (double(price - money) / double(price) >= limit) return 0;
  return take_credit(parent, p, nested, need, target, price - money);
}

// Home prototypes 4 to 7 need the title privileges 1, 5, 9 and 12.
bool may_own(gm_Character* p, int prototype) {
  static constexpr int kPrivileg[4] = {1, 5, 9, 12};
  // Keeps the index into kPrivileg within 0 to 3; a prototype outside 4 to 7 is never allowed.
  if (prototype < 4 || prototype > 7) return false;
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  const uint8_t answer = prv_Dispatch(kPrivileg[prototype - 4], p, &e);
  return answer == PRV_GEHALTEN || answer == PRV_UEBERHOLT;
}

// The prototype one level above a building's, of the same class; 0 none.
int next_level(const gm_GebaeudeInst* b) {
  const gm_GebaeudeProt* bp = prot_of(b);
  if (!bp) return 0;
  // Starts at 1 because 0 means no prototype; if several fit, the lowest number wins.
  for (int i = 1; i < 256; ++i) {
    const gm_GebaeudeProt* q = gm_GebProt(i);
    if (q && q->klasse == bp->klasse && q->level == bp->level + 1) return i;
  }
  return 0;
}

// The profession group (1 to 12) whose building class is k; 0 none.
int group_of_class(int k) {
  for (int g = 1; g <= 12; ++g)
    if (gm_BerufGruppe2GebKlasse(uint8_t(g)) == k) return g;
  return 0;
}

// The upgrade of a building by action type 30 and its payment, in one group.
bool request_upgrade(gm_Character* p, const gm_GebaeudeInst* b, int prototype) {
  if (!b) return false;
  // The action and its payment go out inside one command group so that they belong together.
  cm_RequestGroupBegin("building_upgrade");
  HE_request r = he_NewRequest(kHeUpgraden, p->id, 1);
  r.owner = b->id;
  std::memcpy(r.data, &b->id, 4);
  cm_RequestAllocHE(&r);
  // The person stands in the payer's place, where the lender stands in am_ExecuteKreditNehmen; -1
  // names no receiver. The 0.3 share is repeated in the price checks of am_PrepareWohnsitzBauen
  // and am_PrepareBetriebBauen, so change them together.
  cm_RequestTransferGeld(-1, p->id, sv_CurrentStadt, int32_t(double(eval_GetProtWert(prototype)) * 0.3));
  cm_RequestGroupEnd("building_upgrade");
  return true;
}

// The price is read from the sale at this moment, not from the plan. A sale that is gone, or that
// belongs to another building, makes the purchase fail without a request.
bool buy_offered(gm_Character* p, int32_t building_id, HE* sale) {
  if (!sale || he_GetData32(sale, 0) != building_id) return false;
  gm_BuyGebaeude(building_id, p->id, he_GetData32(sale, 4), sale, 1);
  return true;
}

// A new building of the prototype on a free site within the budget, or on credit; *sited
// tells whether a site was found at all.
uint8_t try_new(uint8_t id, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target, int prototype,
                int32_t budget, bool* sited = nullptr) {
  // Cleared before the first return, so the caller reads false whenever the search for a site was
  // not reached.
  if (sited) *sited = false;
  if (!he_TypeBuilt(kHeBauen)) return 0;
  am_PlanNeed n{};
  n.kind = kNeedPrototype;
  n.w[0] = prototype;
  n.w[1] = 1;
  am_PlanTarget t{};
  // t goes in empty and is handed on as the plan's target, so the site has to come from this call.
  if (!amt_CanBauen(p, &n, &t, true)) return 0;
  // Set before the money is looked at: this lets am_PrepareBetriebBauen tell a missing site, where
  // it looks for a workshop on sale, from missing money, where it gives up.
  if (sited) *sited = true;
  const int32_t cost = eval_GetBaukosten(p, prototype);
  if (cost <= budget) {
    *need = n;
    *target = t;
    return id;
  }
  // The caller's method number becomes the credit's parent, and am_PrepareKreditNehmen accepts
  // only 16, 17 and 19.
  return credit_rule(id, p, nested, need, target, cost, budget);
}

} // namespace

// ---- 11: goods for a building, an object or a person ----

uint8_t am_PrepareObjektKaufen(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                               am_PlanTarget* target) {
  // Runs only nested inside another plan, which has already filled need and target; this method
  // checks them and answers 11 if the purchase can go ahead.
  if (!p || nested != 1 || need->kind != kNeedGoods) return 0;
  const int wanted = need->w[0];
  const gm_ObjektProt* op = wanted > 0 ? gm_ObjProt(wanted) : nullptr;
  // Rooms are refused here, as am_PrepareRaumKaufen handles them with its limit on the number of
  // rooms.
  if (!op || op->extra != 0 || op->klasse == kKlasseWohn) return 0;
  const gm_Character* buyer = nullptr;
  // The slot of the wanted prototype after `after` (0: anywhere) with its prerequisites in list.
  auto slot_ready = [&](const gm_GebaeudeProt* bp, int after, gm_ObjektInst* list) {
    if (!bp) return false;
    bool seen = after == 0;
    // The stated slot count is capped at the array's size, so a larger count cannot read past it.
    const int n = bp->slot_count < GM_PROT_SLOTS ? bp->slot_count : GM_PROT_SLOTS;
    for (int i = 0; i < n; ++i) {
      // The top bit is masked off before comparing: 0x8005 matches object 5.
      const int s = bp->slots[i] & 0x7fff;
      // Skips every slot up to and including the one for `after`. With slots 10, 20, 30 and after
      // 20, object 30 can be found but object 10 cannot.
      if (!seen) {
        seen = s == after;
        continue;
      }
      if (s != wanted) continue;
      // Each non-zero prerequisite must already be in the list. The first slot that matches
      // decides: if one is missing, no later slot for the same object is tried.
      for (int k = 0; k < 2; ++k)
        if (const int16_t pre = bp->slot_werte[i][k]; pre != 0 && !gm_FindInListe(list, pre)) return false;
      return true;
    }
    return false;
  };
  if (target->kind == kTargetObject) {
    gm_ObjektInst* o = gm_FindObjekt(target->w[0]);
    if (!o) return 0;
    const uint8_t k = gm_ObjKlasse(o->prototype);
    // Objects of classes 2 and 6 take the same good only once; other classes may hold it again.
    if ((k == 2 || k == 6) && gm_FindInListe(gm_Children(o), wanted)) return 0;
    // The search starts behind the object's own slot, and prerequisites are looked for among its
    // children, not in the whole building.
    if (!slot_ready(prot_of(gm_FindObjektGebaeude(o)), o->prototype, gm_Children(o))) return 0;
    buyer = eval_GetObjektBesitzer(o);
  } else if (target->kind == kTargetBuilding) {
    // A building takes the same good only once. Its operator is the buyer, while for an object it
    // is the object's owner.
    gm_GebaeudeInst* b = gm_FindGebaeude(target->w[0]);
    if (!b || gm_FindInListe(gm_FirstObjekt(b), wanted)) return 0;
    if (!slot_ready(prot_of(b), 0, gm_FirstObjekt(b))) return 0;
    buyer = gm_CharacterAt(b->betreiber);
  } else if (target->kind == kTargetPerson) {
    // A person needs no slot, and a good already carried does not stop the purchase.
    buyer = gm_FindCharacter(target->w[0]);
    if (!buyer) return 0;
  } else {
    return 0;
  }
  double budget;
  // The execute function is not told the parent, so it is stamped into need w[3], which later
  // picks who pays. The other branch writes 0 so that no old value is taken for the stamp.
  if (parent == kParentZunft) {
    budget = double(target->w[3]);
    need->w[3] = kParentZunft;
  } else {
    if (!buyer) return 0;
    budget = double(eval_GetCharGeld(buyer));
    need->w[3] = 0;
  }
  // Word 4 holds the bits of a float, the share of the money that may be spent. With 0.44 and 1000
  // at hand, about 440 is the limit; 0, or 1 and more, leaves the budget whole.
  const float share = am_WordFloat(need->w[4]);
  if (share > 0.0f && share < 1.0f) budget *= double(share);
  return budget >= double(market_price(wanted)) ? 11 : 0;
}

bool am_ExecuteObjektKaufen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedGoods) return false;
  gm_GebaeudeInst* b = nullptr;
  gm_ObjektInst* o = nullptr;
  gm_Character* c = nullptr;
  // Looks up the target only to be sure it still exists, whichever of the three kinds it is.
  if (!gm_FindById(&b, &o, &c, target->w[0])) return false;
  // The price is asked again at execution, so it can differ from the one the prepare compared with
  // the budget.
  const int32_t price = market_price(need->w[0]);
  if (need->w[3] != kParentZunft)
    return cm_RequestSellObjekt(target->w[0], -1, int16_t(need->w[0]), need->w[1], sv_CurrentStadt, price) >= 0;
  gm_GebaeudeInst* pb = nullptr;
  gm_ObjektInst* po = nullptr;
  gm_Character* pc = nullptr;
  if (!gm_FindById(&pb, &po, &pc, need->w[2])) return false;
  // Here need w[2] names the payer. The price moves in its own transfer, so the sale itself is
  // requested at price 0; otherwise it would be charged twice.
  cm_RequestTransferGeld(-1, need->w[2], sv_CurrentStadt, price);
  cm_RequestSellObjekt(target->w[0], -1, int16_t(need->w[0]), need->w[1], sv_CurrentStadt, 0);
  return true;
}

// ---- 14: a room ----

uint8_t am_PrepareRaumKaufen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || p->kind == 3 || nested != 1 || need->kind != kNeedGoods || target->kind != kTargetBuilding) return 0;
  const int room = need->w[0];
  if (room <= 0 || gm_ObjKlasse(room) != kKlasseWohn) return 0;
  gm_GebaeudeInst* b = gm_FindGebaeude(target->w[0]);
  const gm_GebaeudeProt* bp = prot_of(b);
  const gm_Character* op = b ? gm_CharacterAt(b->betreiber) : nullptr;
  if (!bp || !op) return 0;
  // The operator's money counts, not that of the person planning; the share in word 4 limits it as
  // in am_PrepareObjektKaufen.
  double money = double(eval_GetCharGeld(op));
  const float share = am_WordFloat(need->w[4]);
  if (share > 0.0f && share < 1.0f) money *= double(share);
  if (money < double(market_price(room))) return 0;
  // The entrance hall has the class of a room but takes none of the building's places.
  int rooms = 0;
  for (gm_ObjektInst* o = gm_FirstObjekt(b); o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == kKlasseWohn && o->prototype != kEingangshalle) ++rooms;
  // Room actions still running for this building count as rooms, so several plans cannot overfill
  // it: with 4 places, 3 rooms and 1 running action, the answer is 0.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(kHeRaumUpgraden), HE_KEY_OWNER, b->id); a; a = he_fn_Handlung())
    ++rooms;
  return rooms < bp->raeume ? 14 : 0;
}

bool am_ExecuteRaumKaufen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedGoods || !gm_FindGebaeude(target->w[0])) return false;
  return cm_RequestSellObjekt(target->w[0], -1, int16_t(need->w[0]), need->w[1], sv_CurrentStadt,
                              market_price(need->w[0])) >= 0;
}

// ---- 15: repairs ----

uint8_t am_PrepareRepairBuilding(uint8_t, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !he_TypeBuilt(kHeRenovieren)) return 0;
  if (need->kind == kNeedNone) {
    // A fresh threshold of 35 to 70 each time, so the same wear does not always lead to a repair.
    // It is drawn before the search, even if no building qualifies.
    const int32_t threshold = ai_Rnd(36) + 35;
    gm_GebaeudeInst* worst = nullptr;
    for_buildings([&](gm_GebaeudeInst& b) {
      const uint8_t k = gm_GebKlasse(&b);
      // This goes by ownership. The test for k below 32 must come before the shift, which is
      // undefined for larger values.
      if (b.besitzer != p->slot || k >= 32 || !(kReparaturKlassen & (1u << k)) || (b.status & kUnberuehrbar)) return;
      // The strict comparison keeps the first building in the table when two are equally worn.
      if (int32_t(b.zustand) < threshold && (!worst || b.zustand < worst->zustand)) worst = &b;
    });
    if (!worst) return 0;
    // Candidates lie below 70, so condition and points add up to 99 at most: 49 takes 50 points,
    // 69 takes 30.
    const int32_t points = worst->zustand > 49 ? 30 : 50;
    const double money = double(eval_GetCharGeld(p)) * 0.95;
    const int32_t cost = amt_CalcReparaturKosten(worst, points);
    // A cost of 0 is treated as nothing to repair, not as a free repair.
    if (cost == 0 || double(cost) > money) return 0;
    clear(need, kNeedBuilding);
    need->w[0] = worst->id;
    need->w[1] = 1;
    need->w[3] = points;
    // The cost travels as float bits and is turned back in am_ExecuteRepairBuilding, which
    // requests exactly this planned amount.
    need->w[4] = am_FloatWord(float(cost));
    clear(target, kTargetPerson);
    target->w[0] = p->id;
    // The money limit is kept in the target because the branch for a given building compares the
    // cost with this word instead of asking for the person's money.
    target->w[1] = int32_t(money);
    target->w[3] = 1;
    return 15;
  }
  // The caller has chosen the building, the points in need w[3] and the limit in target w[1]. Only
  // status bits 0x01 and 0x04 refuse here, and condition plays no part; the cost is worked out
  // anew.
  if (need->kind == kNeedBuilding) {
    gm_GebaeudeInst* b = gm_FindGebaeude(need->w[0]);
    if (!b || (b->status & 0x05)) return 0;
    const int32_t cost = amt_CalcReparaturKosten(b, need->w[3]);
    if (target->w[1] < cost) return 0;
    need->w[4] = am_FloatWord(float(cost));
    return 15;
  }
  return 0;
}

bool am_ExecuteRepairBuilding(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedBuilding || !gm_FindGebaeude(need->w[0])) return false;
  const int32_t cost = int32_t(am_WordFloat(need->w[4]));
  cm_RequestGroupBegin("renovieren");
  HE_request r = he_NewRequest(kHeRenovieren, p->id, 1);
  // The building is named in word 0 of the action instead of as its owner.
  r.owner = -1;
  // Word 2 carries the cost: the action's start adds it to the dynasty's renovation total on
  // the machine whose player the dynasty is.
  const int32_t words[3] = {need->w[0], need->w[3], cost};
  std::memcpy(r.data, words, sizeof words);
  cm_RequestAllocHE(&r);
  // Charges the person in the target with the same cost that word 2 carries, so payment and
  // recorded total agree.
  cm_RequestTransferGeld(-1, target->w[0], sv_CurrentStadt, cost);
  cm_RequestGroupEnd("renovieren");
  return true;
}

// ---- 16: buying a home ----

uint8_t am_PrepareWohnsitzKaufen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || p->kind == 3 || !he_TypeBuilt(kHeVerkaufen)) return 0;
  if (nested == 0 ? need->kind != kNeedNone : (need->kind != kNeedBuilding && need->kind != kNeedPrototype)) return 0;
  // No home is bought while a building action of this person is running, and none by someone who
  // runs no workshop.
  if (pending(kHeBauen, p) || !operates_workshop(p)) return 0;
  const int32_t budget = budget_of(p);
  // Remembered because a found home changes the need's kind, and the last line reads that change
  // as success. A need that already names a building must therefore be refused before the loop.
  const uint8_t kind = need->kind;
  int only = 0;
  if (kind == kNeedPrototype) {
    only = need->w[0];
    if (!may_own(p, only)) return 0;
  } else if (kind != kNeedNone) {
    return 0;
  }
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.prototype == 0 || gm_GebKlasse(&b) != kKlasseWohn || !(b.status & 0x02)) continue;
    // With a given prototype, only that one counts; without one, any home the person's title
    // allows.
    if (only ? b.prototype != only : !may_own(p, b.prototype)) continue;
    HE* sale = sale_of(&b);
    if (!sale) continue;
    const int32_t price = he_GetData32(sale, 4);
    // The first fitting offer decides: if it is too dear, the answer depends on a credit for this
    // home, and no cheaper offer is looked for.
    if (price > budget) return credit_rule_buying(16, p, nested, need, target, &b, price, budget);
    clear(need, kNeedBuilding);
    need->w[0] = b.id;
    need->w[1] = 1;
    break;
  }
  return need->kind != kind ? 16 : 0;
}

bool am_ExecuteWohnsitzKaufen(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || !need || need->kind != kNeedBuilding) return false;
  gm_GebaeudeInst* b = gm_FindGebaeude(need->w[0]);
  // The sale is looked up again, so an offer withdrawn since the plan was made yields false.
  return b && buy_offered(p, b->id, sale_of(b));
}

// ---- 17: building or enlarging a home ----

uint8_t am_PrepareWohnsitzBauen(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || p->kind == 3) return 0;
  if (nested == 0 ? need->kind != kNeedNone : (need->kind != kNeedBuilding && need->kind != kNeedPrototype)) return 0;
  if (pending(kHeBauen, p) || !operates_workshop(p)) return 0;
  const int32_t budget = budget_of(p);
  gm_GebaeudeInst* home = gm_GetWohnsitz(p);
  const gm_GebaeudeProt* hp = prot_of(home);
  const bool residence = hp && hp->klasse == kKlasseWohn;
  if (need->kind == kNeedNone) {
    // Only a home free of status bits 0x01 and 0x40 is enlarged; with either bit set, the plan
    // goes on to a new building.
    if (residence && !(home->status & (0x01 | 0x40))) {
      if (hp->level < 2 || hp->level == 3) {
        // The last home prototype has none above it: such a home is not upgraded, and a new
        // home would be smaller.
        if (home->prototype < 4 || home->prototype > 6 || !he_TypeBuilt(kHeUpgraden)) return 0;
        const int next = home->prototype + 1;
        am_PlanNeed n{};
        n.kind = kNeedPrototype;
        n.w[0] = next;
        n.w[1] = 1;
        am_PlanTarget t{};
        t.kind = kTargetBuilding;
        t.w[0] = home->id;
        t.w[1] = 1;
        // No site is needed because the target is the present home, so no target is passed in.
        if (!amt_CanBauen(p, &n, nullptr, false)) return 0;
        const int32_t cost = eval_GetBaukosten(p, next);
        if (cost <= budget) {
          *need = n;
          *target = t;
          return 17;
        }
        return credit_rule(17, p, nested, need, target, cost, budget);
      }
      if (hp->level == 5) return 0;
    }
    // Prototype 6 is tried first. A refusal leaves need and target unchanged, so the attempt with
    // 4 starts from the same state.
    if (uint8_t step = try_new(17, p, nested, need, target, 6, budget)) return step;
    return try_new(17, p, nested, need, target, 4, budget);
  }
  if (need->kind != kNeedPrototype) return 0;
  const int wanted = need->w[0];
  if (residence) {
    // The wanted prototype must be the next number, and 5 and 7 are never enlarged: 4 can become 5
    // and 6 can become 7, but 5 cannot become 6.
    if (home->prototype != wanted - 1 || home->prototype == 5 || home->prototype == 7 || !he_TypeBuilt(kHeUpgraden))
      return 0;
    const int32_t price = int32_t(double(eval_GetProtWert(wanted)) * 0.3);
    clear(target, kTargetBuilding);
    target->w[0] = home->id;
    target->w[1] = wanted - home->prototype;
    if (price <= budget) return 17;
    return credit_rule(17, p, nested, need, target, price, budget);
  }
  const gm_GebaeudeProt* wp = gm_GebProt(wanted);
  // Without a residence, a given prototype is built only for a person of kind 5 who has no home at
  // all.
  if (home || !wp || wp->klasse != kKlasseWohn || p->kind != 5) return 0;
  return try_new(17, p, nested, need, target, wanted, budget);
}

bool am_ExecuteWohnsitzBauen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target) return false;
  // The kind of target tells the two plans apart: a building means an upgrade of it, anything else
  // a new building.
  if (target->kind == kTargetBuilding) return request_upgrade(p, gm_FindGebaeude(target->w[0]), need->w[0]);
  return amt_ExecGebaeudeBauen(p, need, target) != 0;
}

// ---- 18, 21: extensions ----

namespace {
uint8_t plan_extension(gm_Character* p, gm_GebaeudeInst* b, am_PlanNeed* need, am_PlanTarget* target) {
  int prototype = 0;
  // Stays -1 when the extension belongs to the building itself; otherwise it is the object that
  // receives it, and the target kind follows from this.
  int32_t room = -1;
  if (!b || !amt_FindNextAusbau(&prototype, &room, b)) return 0;
  am_PlanNeed n{};
  n.kind = kNeedGoods;
  n.w[0] = prototype;
  n.w[1] = 1;
  // Lets the extension cost at most 44 percent of the buyer's money; the buying methods read this
  // word as their share.
  n.w[4] = am_FloatWord(0.44f);
  am_PlanTarget t{};
  t.kind = room >= 0 ? kTargetObject : kTargetBuilding;
  t.w[0] = room >= 0 ? room : b->id;
  t.w[1] = 1;
  // Nesting 1 is what am_PrepareObjektKaufen and am_PrepareRaumKaufen demand. Planning runs on
  // copies, so need and target change only if a step is found.
  const uint8_t step = am_PlanMethod(21, p->slot, 1, &n, &t);
  if (step) {
    *need = n;
    *target = t;
  }
  return step;
}
} // namespace

uint8_t am_PrepareWohnsitzUpgradenCredits(uint8_t, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || p->kind == 3 || need->kind != kNeedNone) return 0;
  return plan_extension(p, gm_GetWohnsitz(p), need, target);
}

uint8_t am_PrepareBetriebUpgradenCredits(uint8_t parent, gm_Character* p, int32_t, am_PlanNeed* need,
                                         am_PlanTarget* target) {
  if (!p || parent != 0 || p->kind == 3 || need->kind != kNeedNone) return 0;
  int32_t id = -1;
  if (!amt_FindTargetGebaeude(p, 4, 0x7d7bb0, 0.0f, 100.0f, &id)) return 0;
  return plan_extension(p, gm_FindGebaeude(id), need, target);
}

// ---- 19: workshops ----

uint8_t am_PrepareBetriebBauen(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                               am_PlanTarget* target) {
  if (!p || p->kind == 3 || parent != 0) return 0;
  if (nested == 0 ? need->kind != kNeedNone : need->kind != kNeedPrototype) return 0;
  const int32_t budget = budget_of(p);
  // Counts the workshops the person operates, the sum of their levels and how many are at level 1;
  // the home rule uses the sum, the rule for new workshops the other two.
  int count = 0, sum = 0, at_one = 0;
  for_buildings([&](gm_GebaeudeInst& b) {
    const gm_GebaeudeProt* bp = prot_of(&b);
    if (b.betreiber != p->slot || !bp || !group_of_class(bp->klasse)) return;
    ++count;
    sum += bp->level;
    if (bp->level == 1) ++at_one;
  });
  gm_GebaeudeInst* home = gm_GetWohnsitz(p);
  const gm_GebaeudeProt* hp = prot_of(home);
  const gm_GebaeudeProt* p4 = gm_GebProt(4);
  // The home comes first when it lags behind the workshops. A home at the level of prototype 4
  // counts as 1: with a level sum of 4, 1/4 is below 0.33 and a home is planned; with 3 it is not.
  if (sum > 0 && (!home || (home->prototype != 7 && hp && p4 &&
                            double(int(hp->level) - int(p4->level) + 1) / double(sum) < 0.33))) {
    am_PlanNeed n{};
    am_PlanTarget t{};
    // Called as if at top level with an empty need, so it chooses the home itself. Its answer, 17
    // or a credit's 51, is returned; on 0 the workshop plans go on.
    if (uint8_t step = am_PrepareWohnsitzBauen(19, p, 0, &n, &t)) {
      *need = n;
      *target = t;
      return step;
    }
  }
  // A given prototype gets no further than the home step above.
  if (need->kind != kNeedNone) return 0;
  int remembered = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& b = lpGebaeudeINST[i];
    const gm_GebaeudeProt* bp = prot_of(&b);
    if (b.prototype == 0 || b.betreiber != p->slot || !bp || (b.status & (0x01 | 0x40)) || bp->level >= bp->max_level)
      continue;
    const int l = group_of_class(bp->klasse);
    if (!l) continue;
    const int g = gm_GetBerufGrad(gm_GetCharBeruf(p->slot, uint8_t(l)));
    // The grade halved and rounded up caps the level: grades 1 and 2 allow level 1, 3 and 4 allow
    // 2. A level 1 workshop can thus grow from grade 3 on.
    if (bp->level >= g / 2 + g % 2) continue;
    const int next = next_level(&b);
    if (!next) continue;
    // Group 7 is not upgraded in place: the next prototype is kept and put up as a new building
    // below. With several, the last one found counts.
    if (l == 7) {
      remembered = next;
      continue;
    }
    if (!he_TypeBuilt(kHeUpgraden)) continue;
    const int32_t price = int32_t(double(eval_GetProtWert(next)) * 0.3);
    // The first workshop that can grow decides: if neither money nor credit covers it, the method
    // ends without trying others or a new building.
    if (price > budget) {
      if (double(price - budget) / double(price) >= kCreditLimit) return 0;
      return take_credit(19, p, nested, need, target, price - budget);
    }
    clear(need, kNeedPrototype);
    need->w[0] = next;
    need->w[1] = 1;
    clear(target, kTargetBuilding);
    target->w[0] = b.id;
    target->w[1] = 1;
    return 19;
  }
  if ((p->flags & kFlagNeuBau) || count > 3) return 0;
  if (at_one > 0 && !remembered) {
    // Too many level 1 workshops block a new one, and otherwise only every eighth round is open,
    // chosen by the id's low three bits: id 13 gives 5, so rounds 5, 13, 21. A remembered
    // prototype skips this.
    if (at_one > (p->kind == 5 ? 3 : 2) || gm_CurrentDate.round % 8 != (p->id & 7)) return 0;
  }
  const int prototype = remembered ? remembered : gm_GetBerufGruppeWert(p->beruf);
  if (prototype <= 0) return 0;
  bool sited = false;
  if (uint8_t step = try_new(19, p, nested, need, target, prototype, budget, &sited)) return step;
  if (sited) return 0; // a site, but neither the money nor a credit
  // No site or no permission: a workshop of the profession's group offered for sale.
  if (!he_TypeBuilt(kHeVerkaufen)) return 0;
  const int group = gm_GetBerufGruppe(p->beruf);
  const int klasse = group ? gm_BerufGruppe2GebKlasse(uint8_t(group)) : 0;
  const int g = gm_GetBerufGrad(p->beruf);
  // Caps the level of a bought workshop by the same halved grade, except for class 16, which is
  // open up to level 3.
  const int top = klasse == 16 ? 3 : g / 2 + g % 2;
  for (int i = 0; klasse && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& b = lpGebaeudeINST[i];
    const gm_GebaeudeProt* bp = prot_of(&b);
    if (b.prototype == 0 || !bp || bp->klasse != klasse || bp->level > top || !(b.status & 0x02)) continue;
    HE* sale = sale_of(&b);
    if (!sale) continue;
    const int32_t price = he_GetData32(sale, 4);
    if (price > budget) return credit_rule_buying(19, p, nested, need, target, &b, price, budget);
    clear(need, kNeedBuilding);
    need->w[0] = b.id;
    need->w[1] = 1;
    clear(target, kTargetSale);
    // Keeps the sale's serial so that execution buys through this very sale; buy_offered still
    // checks that it belongs to the building.
    target->w[0] = sale->serial;
    return 19;
  }
  return 0;
}

bool am_ExecuteBetriebBauen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target) return false;
  if (need->kind == kNeedBuilding && target->kind == kTargetSale)
    return buy_offered(p, need->w[0], he_FindSerial(target->w[0]));
  if (target->kind == kTargetBuilding) return request_upgrade(p, gm_FindGebaeude(target->w[0]), need->w[0]);
  if (!amt_ExecGebaeudeBauen(p, need, target)) return false;
  // Reached only after a new building; buying and upgrading return earlier and do not set the
  // flag.
  cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, int32_t(kFlagNeuBau), int32_t(kFlagNeuBau));
  return true;
}

// ---- 51: credits ----

namespace {
// An offer's rating: -1 when it does not cover the missing amount or its third word is not
// positive (the rating divides by it).
double rate_offer(const eval_KreditAngebot& o, int32_t missing, int32_t law) {
  // The amount must exceed what is missing; an equal amount is refused.
  if (o.betrag <= missing || o.zins <= 0) return -1.0;
  // A larger amount and a longer dauer raise the rating, a higher zins lowers it. For 1000, dauer
  // 7, zins 10 and a law value of 12 it is 1000 * 1 * 0.999999, about 1000. A law value of 2 or
  // less gives no positive rating, so no offer is taken.
  return double(o.betrag) * (double(law - 2) / double(o.zins)) * (double(o.dauer) * 0.142857);
}
} // namespace

double am_RateKreditAngebot(int32_t amount, int32_t second, int32_t third, int32_t missing, int32_t law) {
  return rate_offer(eval_KreditAngebot{amount, second, third}, missing, law);
}

// The same test as credit_rule_buying, for given numbers and without taking a credit; keep both in
// step.
bool am_KreditRegelKauf(int32_t price, int32_t value, int32_t money) {
  double limit = 0.0;
  return price > 0 && buying_limit(price, value, &limit) && double(price - money) / double(price) < limit;
}

uint8_t am_PrepareKreditNehmen(uint8_t parent, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || (parent != 16 && parent != 17 && parent != 19) || p->kind == 3 || !he_TypeBuilt(kHeKredit)) return 0;
  int n = 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(kHeKredit), HE_KEY_PERSON, int32_t(p->slot)); a; a = he_fn_Handlung())
    ++n;
  // Each running credit makes a refusal likelier: one draw in ten refuses with none, four in ten
  // with three, and from nine on every draw does.
  if (ai_Rnd(10) < n + 1) return 0;
  if (need->kind != kNeedMoney) return 0;
  const int32_t missing = need->w[1];
  int32_t at = ai_Rnd(256);
  const int32_t stride = amt_Strides256[ai_Rnd(16)];
  gm_GebaeudeInst* lender = nullptr;
  // The first bank the person does not operate becomes the lender, so the drawn start and stride
  // vary who is asked.
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && !lender; ++i, at = (at + stride) % GM_MAX_GEBAEUDE) {
    gm_GebaeudeInst& b = lpGebaeudeINST[at];
    if (b.prototype != 0 && b.betreiber != p->slot && gm_GebKlasse(&b) == kKlasseBank) lender = &b;
  }
  if (!lender) return 0;
  eval_KreditAngebot offers[3] = {};
  const int count = eval_CalcKreditAngebote(lender, p, 3, offers);
  int32_t law[TOWN_GESETZ_WORTE] = {};
  gs_GetGesetz(kLawKredit, law);
  int best = -1;
  double best_r = 0.0;
  for (int i = 0; i < count && i < 3; ++i) {
    const double r = rate_offer(offers[i], missing, law[6]);
    // Unusable offers rate -1 and fall out here; of equal ratings the earlier offer stays.
    if (r > 0.0 && (best < 0 || r > best_r)) {
      best = i;
      best_r = r;
    }
  }
  if (best < 0) return 0;
  // From here the need names the lender instead of the missing amount, which was read out before.
  clear(need, kNeedBuilding);
  need->w[0] = lender->id;
  need->w[1] = -1;
  clear(target, kTargetCredit);
  // Amount in w[0], dauer in w[1], zins in w[3]; am_ExecuteKreditNehmen reads them from the same
  // places.
  target->w[0] = offers[best].betrag;
  target->w[1] = offers[best].dauer;
  target->w[3] = offers[best].zins;
  return 51;
}

bool am_ExecuteKreditNehmen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedBuilding || target->kind != kTargetCredit) return false;
  gm_GebaeudeInst* lender = gm_FindGebaeude(need->w[0]);
  // The credit action is requested in the name of the lender's operator, so a bank without one
  // cannot lend.
  const gm_Character* op = lender ? gm_CharacterAt(lender->betreiber) : nullptr;
  if (!lender || !op) return false;
  cm_RequestGroupBegin("AI Kredit");
  // The receiver comes first: the money goes from the lending building to the person.
  cm_RequestTransferGeld(p->id, lender->id, sv_CurrentStadt, target->w[0]);
  HE_request r = he_NewRequest(kHeKredit, op->id, 18);
  r.owner = lender->id;
  const int32_t words[6] = {lender->id, p->id, target->w[0], target->w[1], 0, target->w[3]};
  std::memcpy(r.data, words, sizeof words);
  std::memset(r.data + 16, 0, 4); // word 4 stays free
  cm_RequestAllocHE(&r);
  // A building named by need w2 gets the amount into its budget; this method's own prepare
  // leaves w2 at -1, so none is named yet.
  gm_GebaeudeInst* budget = need->w[1] >= 0 ? gm_FindGebaeude(need->w[1]) : nullptr;
  // The packet is sent only if it could be opened and the amount was added to it.
  if (budget && cm_BeginDeltaPacket(budget, budget->id) &&
      cm_AddValue(4, 1, int(offsetof(gm_GebaeudeInst, budget_wert)), target->w[0]) == 0)
    cm_SendDeltaPacket();
  cm_RequestGroupEnd("AI Kredit");
  return false; // a credit reports no desire changes
}
