// The item methods: what a person buys (never with six objects carried, never a workshop's
// good, never an item without a row of the item-use table, from the office's start for
// standing) and what it uses, directly or through the perfume and potion channels; the use's
// two ids and the rescaling of the reported effects by the outcome and the item's strength.
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_tick.h"
#include "ai/am_items.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_items.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "scripts/cmb.h"
#include "tests/ai/am_fixture.h"

namespace {

using amt_test::Methods;

// Command ids the tests record: 17 is the purchase a buying execute issues, 24 the report of the
// desire changes after a method has run.
constexpr uint8_t kSell = 17, kDesire = 24;
constexpr int kFiller = 30;      // an object with no row of the item-use table
constexpr int kMarktProt = 60;   // the market building
constexpr int kWorkshopProt = 61; // a workshop the military item is used on
constexpr int32_t kPrice = 320;  // every item's base price (10 x 32): the cash is twenty times it
// Strength written into the rows of the listed prototypes. A successful use multiplies the effect
// by it, so a change of 30 is reported as 75.
constexpr float kStrength = 2.5f;

// The prototypes the eight methods list.
constexpr int kListed[] = {341, 343, 345, 346, 347, 348, 349, 351, 353, 354, 355, 356, 357, 358, 359, 360, 361,
                           362, 363, 364, 365, 367, 368, 369, 371, 373, 375, 376, 379, 380, 381, 382};

// Filled anew by SetUp, one row per listed prototype in the same order. The extra last element is
// a zeroed row.
ob_ItemUse g_rows[std::size(kListed) + 1];
// Prototypes that find_row denies although g_rows holds them. This lets a test take an item out of
// the table without rebuilding it.
std::vector<int> g_no_row;

// The ids one call of the use hook received: the item, or -1 without one, and the two targets.
struct Use {
  int32_t object, target, target2;
};
// Log of the calls to use_item. Like the settings around it, it is a global that outlives a test,
// so SetUp resets it.
std::vector<Use> g_uses;
// What use_item returns; 0 makes the use itself fail. It is separate from g_outcome, the result
// written into the record of a use that took place.
int32_t g_use_answer = 1;
// Its sign picks the rescaling: positive multiplies by the strength, negative also turns the sign
// and for some methods halves, 0 keeps the plain change.
int32_t g_outcome = 1;

// Stands in for the table lookup. The exclusion list is searched first, so a prototype in g_no_row
// gets nullptr even though its row exists.
const ob_ItemUse* find_row(int prototype) {
  for (int p : g_no_row)
    if (p == prototype) return nullptr;
  for (const ob_ItemUse& r : g_rows)
    if (r.prototype == prototype) return &r;
  return nullptr;
}

// Logs the call before it answers, so a use refused through g_use_answer still counts in g_uses. A
// failing execute that leaves no entry therefore stopped before it reached the hook.
int32_t use_item(gm_Character*, ob_UseRecord* r) {
  g_uses.push_back({r->item ? r->item->id : -1, r->target, r->target2});
  r->success = g_outcome;
  return g_use_answer;
}

// Accepts just buildings of the workshop prototype and ignores the filter, so the market building
// made in SetUp cannot become a target by accident.
int match_all_buildings(const gm_Character*, const ob_TargetFilter*, const gm_GebaeudeInst* g) {
  return g && g->prototype == kWorkshopProt ? 1 : 0;
}
int match_all_persons(uint16_t, uint16_t, const ob_TargetFilter*, const gm_GebaeudeInst*) { return 1; }

// Shared world of the item tests: one person with cash, a market with a stocked store, a row for
// each listed item, and the item methods registered with their real callbacks. Only the item hooks
// are replaced, so results depend on the methods' own choices.
class ItemMethods : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();
    // Copied before the item hooks are overwritten below; TearDown puts this copy back so the
    // replacements do not leak into other tests.
    saved = gm_Hook;
    g_no_row.clear();
    g_uses.clear();
    g_use_answer = 1;
    g_outcome = 1;
    // A listed prototype needs both halves: a row so that it can be used, and a class and base
    // price so that it can be bought.
    for (size_t k = 0; k < std::size(kListed); ++k) {
      g_rows[k] = ob_ItemUse{int16_t(kListed[k]), 0, -1, kStrength, 0, nullptr};
      gm_ObjektProt* op = gm_ObjProt(kListed[k]);
      op->klasse = 32;
      op->preis = 10;
    }
    g_rows[std::size(kListed)] = ob_ItemUse{};
    // The holy picture's and the book's once bits, for the blocked case.
    for (ob_ItemUse& r : g_rows) r.once = r.prototype == 360 ? 0x2 : r.prototype == 364 ? 0x4 : 0;
    gm_ObjProt(kFiller)->klasse = 1;
    // Sets the price where the first market already has an entry for a listed ware; no entries are
    // added here.
    for (gm_MarktWare& w : gm_Maerkte[0].waren)
      for (int k : kListed)
        if (w.ware == k) w.preis = float(kPrice);
    gm_Hook.ob_FindItemUse = find_row;
    // Reports no item as active for anyone, so an earlier use cannot influence what a method
    // picks.
    gm_Hook.ob_HasActiveItem = [](const gm_Character*, int) { return 0; };
    gm_Hook.ob_UseItem = use_item;
    gm_Hook.ob_MatchGebaeudeFilter = match_all_buildings;
    gm_Hook.ob_MatchCharacterFilter = match_all_persons;
    gm_GebProt(kMarktProt)->klasse = GM_MARKT_KLASSE;
    gm_GebProt(kWorkshopProt)->klasse = 4;
    markt = Building(kMarktProt, nullptr);
    gm_SetMarktGebaeude(markt);
    // The stock hangs on a chain of owners: the market building owns the stand, the stand owns the
    // general store, and Stock puts goods into the store.
    gm_ObjektInst* stand = gm_CreateObjekt(markt->id, GM_STAND_FIRST, 1);
    ASSERT_NE(stand, nullptr);
    store = gm_CreateObjekt(stand->id, GM_GENERAL_STORE, 1);
    ASSERT_NE(store, nullptr);
    p = Person(1, 500, 3);
    ai_SetAiClass(p, 0xff);
    // 6400 in cash. The item methods spend a share of 0.05 on a purchase, and 6400 x 0.05 is
    // exactly the 320 of one item.
    Money(p, kPrice * 20);
    // 12 is the purchase the using methods 27 to 34 may lead to, and 35 and 36 are the channels
    // through which some items are used.
    for (uint8_t id : {uint8_t(12), uint8_t(27), uint8_t(28), uint8_t(29), uint8_t(30), uint8_t(31), uint8_t(32),
                       uint8_t(33), uint8_t(34), uint8_t(35), uint8_t(36)})
      Register(id);
  }
  void TearDown() override {
    // The market pointer is global, so it is cleared before the base fixture takes its world down.
    gm_SetMarktGebaeude(nullptr);
    gm_Hook = saved;
    Methods::TearDown();
  }
  // The method with its real callbacks: short effects {desire id mod 13, change id} and, for
  // the channels and method 33, four of them.
  static void Register(uint8_t id) {
    // The struct and the function are declared further down; a member function's body may use them
    // because it is compiled with the whole class known.
    const am_MethodCallbacks cb = Callbacks(id);
    NpcMethod m{};
    m.id = id;
    m.userMask = 0xff;
    m.evaluate = cb.evaluate;
    m.prepare = cb.prepare;
    m.execute = cb.execute;
    // Methods 33, 35 and 36 fill all the effect entries, the others one. Method 30 gets desire 4
    // (30 mod 13) with change 30; method 33 gets desires 7 to 10 with changes 33 to 36.
    const int entries = id == 33 || id >= 35 ? AM_EFFECTS : 1;
    for (int k = 0; k < AM_EFFECTS; ++k) {
      m.shortEffects[k] = m.longEffects[k] = {AI_DESIRE_NONE, 0.0f};
      if (k < entries) m.shortEffects[k] = {uint8_t((id + k) % 13), float(id + k)};
      // The pending effects start as a copy of the short ones. The execute tests compare against
      // this state to see what a use has changed.
      m.pendingEffects[k] = m.shortEffects[k];
    }
    ASSERT_EQ(am_RegisterMethod(&m, false), 1);
  }
  struct am_MethodCallbacks {
    am_EvaluateFn evaluate;
    am_PrepareFn prepare;
    am_ExecuteFn execute;
  };
  // Maps a method id to its three callbacks. The default branch serves 36, the one registered id
  // without a case of its own.
  static am_MethodCallbacks Callbacks(uint8_t id) {
    switch (id) {
      case 12: return {amt_EvalDefault, am_PrepareObjektKaufenMarkt, am_ExecuteObjektKaufenMarkt};
      case 27: return {amt_EvalDefault, am_PrepareUseObjectMilitary, am_ExecuteUseObjectMilitary};
      case 28: return {amt_EvalDefault, am_PrepareUseObjectAnsehen, am_ExecuteUseObjectAnsehen};
      case 29: return {amt_EvalDefault, am_PrepareUseObjectAPS, am_ExecuteUseObjectAPS};
      case 30: return {amt_EvalDefault, am_PrepareUseObjectBildung, am_ExecuteUseObjectBildung};
      case 31: return {amt_EvalDefault, am_PrepareUseObjectUnversehrtheit, am_ExecuteUseObjectUnversehrtheit};
      case 32: return {amt_EvalDefault, am_PrepareUseObjectDynastie, am_ExecuteUseObjectDynastie};
      case 33: return {amt_EvalDefault, am_PrepareUseObjectGemeinheit, am_ExecuteUseObjectGemeinheit};
      case 34: return {amt_EvalDefault, am_PrepareUseObjectSicherheit, am_ExecuteUseObjectSicherheit};
      case 35: return {am_EvalUseParfuem, am_PrepareUseParfuem, am_ExecuteUseParfuem};
      default: return {am_EvalUseTrank, am_PrepareUseTrank, am_ExecuteUseTrank};
    }
  }
  // Calls the prepare through the method table instead of by name, so the method must be
  // registered. The result is the id of the method to run, which can differ from the one asked, or
  // 0 for a refusal.
  static uint8_t Prep(uint8_t method, uint8_t parent, gm_Character* who, int32_t nested, am_PlanNeed* n,
                         am_PlanTarget* t) {
    return am_Methods[method].prepare(parent, who, nested, n, t);
  }
  // Puts one piece directly into the person's possession. Objects made this way count towards the
  // six that stop a purchase.
  gm_ObjektInst* Carry(int prototype) { return gm_CreateObjekt(p->id, prototype, 1); }
  // The default of three pieces is plenty for the single piece a method buys.
  void Stock(std::initializer_list<int> prototypes, int32_t amount = 3) {
    for (int k : prototypes) ASSERT_NE(gm_CreateObjekt(store->id, k, amount), nullptr);
  }
  gm_Hooks saved;
  gm_GebaeudeInst* markt = nullptr;
  gm_ObjektInst* store = nullptr;
  gm_Character* p = nullptr;
};

// ---- the prepare: buying or using ----

struct Case {
  // Printed with a failing check, since the generated test names carry only an index.
  const char* what;
  // The method whose prepare is called; the answer below may name another one, such as 12 for a
  // purchase or 36 for a potion.
  uint8_t method;
  std::vector<int> carried; // kFiller: an object without row
  std::vector<int> no_row;
  std::vector<int> stocked;
  uint8_t amt = 0;
  uint32_t once = 0;   // the person's once bits
  uint8_t parent = 0;
  int32_t nested = 0;
  uint8_t answer;      // 0: refused
  int bought = 0;      // the prototype method 12 buys
  int used = 0;        // the prototype used (its object's id in need w1)
};

// Runs the prepare once per row of kCases, with a fresh world from SetUp for each row.
class ItemPrepare : public ItemMethods, public ::testing::WithParamInterface<Case> {};

TEST_P(ItemPrepare, BuysOrUses) {
  const Case& c = GetParam();
  g_no_row = c.no_row;
  for (int k : c.stocked) Stock({k});
  int32_t used_id = -1;
  for (int k : c.carried) {
    gm_ObjektInst* o = Carry(k);
    ASSERT_NE(o, nullptr);
    // The object's id exists only once it has been created, so the row names a prototype and the
    // id is noted here for the check of the need.
    if (k == c.used) used_id = o->id;
  }
  p->amt = c.amt;
  // Bits here block items whose row has the same once bit: 0x2 blocks 360, 0x4 blocks 364, and 0x6
  // both.
  p->werte4[1] = int32_t(c.once);
  am_PlanNeed n = Block(0);
  am_PlanTarget t = Block(0);
  const uint8_t answer = Prep(c.method, c.parent, p, c.nested, &n, &t);
  // Stops the row on a wrong answer, because the blocks checked below have no agreed content then.
  ASSERT_EQ(answer, c.answer) << c.what;
  // A purchase is a need of kind 2 (prototype, amount, share of the cash) and a target of kind 1
  // naming the store.
  if (c.bought) {
    EXPECT_EQ(n.kind, 2) << c.what;
    EXPECT_EQ(+n.w[0], c.bought) << c.what;
    EXPECT_EQ(+n.w[1], 1) << c.what;
    EXPECT_FLOAT_EQ(am_WordFloat(n.w[4]), 0.05f) << c.what;
    EXPECT_EQ(t.kind, 1) << c.what;
    EXPECT_EQ(+t.w[0], +store->id) << c.what;
  }
  // A use is a need of kind 1 holding the object's id, not its prototype.
  if (c.used) {
    EXPECT_EQ(n.kind, 1) << c.what;
    EXPECT_EQ(+n.w[0], used_id) << c.what;
    // The target keeps the using method even when a channel answers. Draught 371 asked through
    // method 29 answers 36 but leaves 29 here, and the channel later takes its effects from that
    // id.
    EXPECT_EQ(+t.w[3], c.method) << c.what;
  }
}

// The numbers after the three lists are office, once bits, parent, nesting, answer, bought and
// used. The second row ends in 0, 0, 0, 0, 12, 364: no office, nothing blocked, top level, method
// 12 buys prototype 364.
const Case kCases[] = {
    {"six carried and no usable listed item: never buys", 30, {kFiller, kFiller, kFiller, kFiller, kFiller, kFiller},
     {}, {364}, 0, 0, 0, 0, 0},
    {"five carried: buys the book, the holy picture is the chapel's good", 30,
     {kFiller, kFiller, kFiller, kFiller, kFiller}, {}, {360, 364}, 0, 0, 0, 0, 12, 364},
    {"six carried with a usable item: uses it", 30, {kFiller, kFiller, kFiller, kFiller, kFiller, 364}, {}, {}, 0, 0,
     0, 0, 30, 0, 364},
    {"an item without a row is neither bought", 30, {}, {364}, {364}, 0, 0, 0, 0, 0},
    {"nor used", 30, {364}, {364}, {364}, 0, 0, 0, 0, 0},
    {"out of stock", 30, {}, {}, {}, 0, 0, 0, 0, 0},
    {"every listed item blocked refuses", 30, {364}, {}, {360, 364}, 0, 0x6, 0, 0, 0},
    {"one of them blocked: the other is used", 30, {364}, {}, {360}, 0, 0x2, 0, 0, 30, 0, 364},
    {"the workshops' goods are never bought", 29, {}, {}, {371, 347}, 0, 0, 0, 0, 0},
    {"but used when held, the draught through the potion", 29, {371}, {}, {}, 0, 0, 0, 0, 36, 0, 371},
    {"the dagger directly", 29, {347}, {}, {}, 0, 0, 0, 0, 29, 0, 347},
    {"standing, no office: from the start of the list", 28, {}, {}, {349, 351, 357, 363}, 0, 0, 0, 0, 12, 349},
    {"standing, level 2", 28, {}, {}, {349, 351, 357, 363}, 2, 0, 0, 0, 12, 349},
    {"standing, level 4", 28, {}, {}, {349, 351, 357, 363}, 10, 0, 0, 0, 12, 351},
    {"standing, level 7", 28, {}, {}, {349, 351, 357, 363}, 22, 0, 0, 0, 12, 357},
    {"standing, a type above 34", 28, {}, {}, {349, 351, 357, 363}, 40, 0, 0, 0, 12, 363},
    {"standing refuses with a parent", 28, {349}, {}, {}, 0, 0, 5, 0, 0},
    {"education goes on with a parent", 30, {364}, {}, {}, 0, 0, 5, 0, 30, 0, 364},
    {"nested refuses", 30, {364}, {}, {}, 0, 0, 0, 1, 0},
    {"the admirers' perfume for the unmarried", 32, {368}, {}, {}, 0, 0, 0, 0, 35, 0, 368},
    {"safety: the padlock through the perfume", 34, {348}, {}, {}, 0, 0, 0, 0, 35, 0, 348},
    {"safety: the strongbox directly", 34, {346}, {}, {}, 0, 0, 0, 0, 34, 0, 346},
};

INSTANTIATE_TEST_SUITE_P(ItemMethods, ItemPrepare, ::testing::ValuesIn(kCases));

TEST_F(ItemMethods, ABuyNeedsTwentyTimesThePriceInCash) {
  Stock({364});
  // The need as an item method leaves it: one piece of 364 for at most 0.05 of the cash.
  am_PlanNeed n = Block(2, {364, 1, 0, 0, am_FloatWord(0.05f)});
  am_PlanTarget t = Block(7, {p->id, 1});
  EXPECT_EQ(am_PrepareObjektKaufenMarkt(0, p, 1, &n, &t), 0); // a sub-step of the item methods only
  EXPECT_EQ(am_PrepareObjektKaufenMarkt(0, p, 2, &n, &t), 12);
  const float price = eval_GetMarktPreis(364, 0);
  ASSERT_GT(price, 0.0f);
  // At a price of 320 the share is 0.0495 and allows 316.8 of the 6400, so the purchase must be
  // refused.
  n.w[4] = am_FloatWord(0.99f * price / float(kPrice * 20)); // just below the price
  EXPECT_EQ(am_PrepareObjektKaufenMarkt(0, p, 2, &n, &t), 0);
  n.w[4] = 0; // all the cash
  EXPECT_EQ(am_PrepareObjektKaufenMarkt(0, p, 2, &n, &t), 12);
  // Recording has to be on before the execute, and Pump must run before the recorded command is
  // read.
  Record(kSell, false);
  ASSERT_TRUE(am_ExecuteObjektKaufenMarkt(p, &n, &t));
  Pump();
  const auto sold = Of(kSell);
  ASSERT_EQ(sold.size(), 1u);
  const cm_Command& c = sold[0].cmd;
  // Layout of the purchase: buyer id at 16, selling store's id at 20, prototype as 16 bits at 24.
  EXPECT_EQ(cm_Get32(&c, 16), +p->id);
  EXPECT_EQ(cm_Get32(&c, 20), +store->id);
  EXPECT_EQ(cm_Get16(&c, 24), 364);
}

TEST_F(ItemMethods, TheMilitaryItemNeedsWornWeaponsAtAWorkshop) {
  Carry(353);
  gm_GebaeudeInst* w = Building(kWorkshopProt, nullptr);
  am_PlanNeed n{};
  am_PlanTarget t{};
  // The workshop matches the filter, but without workers there is no wear to average.
  EXPECT_EQ(Prep(27, 0, p, 0, &n, &t), 0) << "nobody works there";
  gm_Character* a = Person(2, 600, 1);
  gm_Character* b = Person(3, 601, 1);
  gm_SetArbeitsplatz(a, w);
  gm_SetArbeitsplatz(b, w);
  // Writes the wear byte at its raw offset inside the character.
  auto wear = [](gm_Character* c, uint8_t v) { reinterpret_cast<uint8_t*>(c)[CMB_VERSCHLEISS_OFFSET] = v; };
  wear(a, 1);
  wear(b, 2); // a mean of 1.5: the draw of at most 3 never reaches 6
  // The decision draws a random number, so the refusal is checked over several seeds rather than
  // for one lucky draw.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    ai_SeedRnd(seed);
    EXPECT_EQ(Prep(27, 0, p, 0, &n, &t), 0);
  }
  wear(a, 6);
  wear(b, 6);
  // No new seed is set, so this draw continues the stream left by the loop above. Changing the
  // loop may change the draw.
  ASSERT_EQ(Prep(27, 0, p, 0, &n, &t), 27);
  EXPECT_EQ(t.kind, 4);
  EXPECT_EQ(+t.w[0], +w->id);
  EXPECT_EQ(+t.w[3], 27);
  EXPECT_EQ(Prep(27, 3, p, 0, &n, &t), 0) << "never with a parent";
}

TEST_F(ItemMethods, HealthWithoutAilmentsGoesOnOneTimeInThree) {
  Carry(373);
  int on = 0, off = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    ai_SeedRnd(seed);
    // Looks at the draw in advance, then seeds again so that the prepare gets the same number.
    // This works only while ai_Rnd(3) is the first draw the prepare makes.
    const bool drawn_zero = ai_Rnd(3) == 0;
    ai_SeedRnd(seed);
    am_PlanNeed n{};
    am_PlanTarget t{};
    const uint8_t answer = Prep(31, 0, p, 0, &n, &t);
    EXPECT_EQ(answer, drawn_zero ? 36 : 0) << seed;
    (drawn_zero ? on : off) += 1;
  }
  // Both results must occur among the 30 seeds, otherwise the loop would have tested just one
  // branch.
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
  // An ailment takes the cure, without a draw.
  p->zustand = 0x1;
  // Item 373 is still carried, so the check on 382 shows that the ailment decides the choice and
  // not what happens to be at hand.
  Carry(382);
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    ai_SeedRnd(seed);
    am_PlanNeed n{};
    am_PlanTarget t{};
    ASSERT_EQ(Prep(31, 0, p, 0, &n, &t), 36);
    EXPECT_EQ(gm_FindObjekt(n.w[0])->prototype, 382);
  }
}

TEST_F(ItemMethods, TheChannelsRunOnlyNestedForAUsingMethod) {
  // A use of some object asked by method 30. The nesting depth then decides: the perfume runs at
  // 3, the potion at 4.
  am_PlanNeed n = Block(1, {77, 1});
  am_PlanTarget t = Block(0, {-1, -1, 0, 30});
  for (int32_t nested : {0, 1, 2, 3, 4}) {
    EXPECT_EQ(am_PrepareUseParfuem(0, p, nested, &n, &t), nested == 3 ? 35 : 0);
    EXPECT_EQ(am_PrepareUseTrank(0, p, nested, &n, &t), nested == 4 ? 36 : 0);
  }
  // Kind 2 is a purchase, and a channel accepts only the use of an object, even at its own depth.
  n.kind = 2;
  EXPECT_EQ(am_PrepareUseParfuem(0, p, 3, &n, &t), 0);
  // Values on both sides of the accepted range 28 to 34. Method 27 lies outside it although it
  // uses an item too.
  for (int32_t w4 : {0, 12, 27, 28, 31, 34, 35, 36}) {
    t.w[3] = w4;
    // Both weights start at 1 so that a rejected evaluation is seen to set the first to 0.
    float s = 1.0f, l = 1.0f;
    const bool asked = w4 >= 28 && w4 <= 34;
    EXPECT_EQ(am_EvalUseParfuem(&s, &l, 35, p, 3, &n, &t), asked) << w4;
    EXPECT_EQ(am_EvalUseTrank(&s, &l, 36, p, 4, &n, &t), asked) << w4;
    if (!asked) {
      EXPECT_EQ(s, 0.0f);
    }
  }
  // At the top level the channel is never chosen: its prepare refuses there.
  ai_PutPlan(p, &(n = Block(0)), &(t = Block(0)));
  // With the other methods gone, the choice can only fall on a channel or on nothing, so 0 proves
  // that both refuse.
  am_ClearMethods();
  Register(35);
  Register(36);
  EXPECT_EQ(am_ChooseMethod(p->slot), 0);
}

TEST_F(ItemMethods, TheMaliceItemsFindTheirTargets) {
  gm_Character* x = Person(4, 700, 3);
  gm_Character* y = Person(5, 701, 3);
  // Filled by hand so that the two targets and their order are known: the cursor's 0 and 1 point
  // at x and y.
  amt_TargetList[0] = {x, 0.0f, 0};
  amt_TargetList[1] = {y, 0.0f, 0};
  amt_TargetCount = 2;
  amt_TargetCursor = {0, 1};
  gm_ObjektInst* quarrel = Carry(361);
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(Prep(33, 0, p, 0, &n, &t), 33);
  EXPECT_EQ(+n.w[0], +quarrel->id);
  EXPECT_EQ(t.kind, 7);
  EXPECT_EQ(+t.w[0], +x->id);
  EXPECT_EQ(+t.w[1], +y->id);
  // The item is still carried, so the refusal comes from the empty list alone.
  amt_TargetCount = 0;
  EXPECT_EQ(Prep(33, 0, p, 0, &n, &t), 0) << "nobody to target";
}

TEST_F(ItemMethods, AYoungChildGetsTheTalentItems) {
  gm_Character* child = Person(6, 800, 3);
  child->age = 12;
  // Links the child to the person; age 12 makes it young enough for item 355, age 40 below does
  // not.
  p->verwandte[3] = child->id;
  gm_ObjektInst* o = Carry(355);
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(Prep(32, 0, p, 0, &n, &t), 32);
  EXPECT_EQ(+n.w[0], +o->id);
  EXPECT_EQ(t.kind, 7);
  EXPECT_EQ(+t.w[0], +child->id);
  child->age = 40;
  // Closes the other way to an answer: an unmarried person could still be led to the perfume, and
  // the refusal would no longer depend on the child's age.
  p->verwandte[0] = 900; // married: no admirers' perfume
  EXPECT_EQ(Prep(32, 0, p, 0, &n, &t), 0);
}

// ---- the execute: the use and the rescaled effects ----

struct Exec {
  uint8_t method;
  int32_t outcome;
  std::vector<float> pending; // the entries' changes afterwards
  Use ids;                    // the ids the use gets (the object is the carried item)
};

// Runs one execute per row of kExecs and checks both the ids passed to the use and the effects
// left pending.
class ItemExecute : public ItemMethods, public ::testing::WithParamInterface<Exec> {};

TEST_P(ItemExecute, RescalesByTheOutcome) {
  const Exec& e = GetParam();
  // One item serves all rows, because the execute takes only the strength from the item's row and
  // does not ask whether the method lists it.
  gm_ObjektInst* o = Carry(364);
  g_outcome = e.outcome;
  am_PlanNeed n = Block(1, {o->id, 1});
  // A channel takes the effects of the using method its target names.
  const int32_t user = e.method >= 35 ? 33 : e.method;
  // The same two targets go to each method, so the ids that reach the hook show which of them a
  // method passes on: none for 30 and 34, the first for 27 and 32, both for 33 and the channels.
  am_PlanTarget t = Block(7, {600, 601, 0, user});
  ASSERT_TRUE(am_Methods[e.method].execute(p, &n, &t));
  ASSERT_EQ(g_uses.size(), 1u);
  EXPECT_EQ(g_uses[0].object, +o->id);
  EXPECT_EQ(g_uses[0].target, e.ids.target);
  EXPECT_EQ(g_uses[0].target2, e.ids.target2);
  for (size_t k = 0; k < e.pending.size(); ++k)
    EXPECT_FLOAT_EQ(am_Methods[e.method].pendingEffects[k].change, e.pending[k]) << int(e.method) << " " << k;
  // Rescaling may touch the change only; the desire an entry belongs to has to stay.
  for (size_t k = 0; k < e.pending.size(); ++k)
    EXPECT_EQ(am_Methods[e.method].pendingEffects[k].desire, am_Methods[e.method].shortEffects[k].desire);
}

constexpr float S = kStrength;
// Method 30 turns a failure into -75 without halving, method 34 into -42.5 (34 x 2.5 x 0.5).
// Channel 35 reports 82.5 from method 33's 33, but with outcome 0 a channel keeps its own changes.
// The -2 is a filler: the object is compared with the carried item instead.
const Exec kExecs[] = {
    {30, 1, {30 * S}, {-2, -1, -1}},
    {30, -1, {-30 * S}, {-2, -1, -1}},
    {30, 0, {30}, {-2, -1, -1}},
    {34, 1, {34 * S}, {-2, -1, -1}},
    {34, -1, {-34 * S * 0.5f}, {-2, -1, -1}},
    {27, -1, {-27 * S * 0.5f}, {-2, 600, -1}},
    {32, 1, {32 * S}, {-2, 600, -1}},
    {33, 1, {33 * S, 34 * S, 35 * S, 36 * S}, {-2, 600, 601}},
    {33, -1, {-33 * S * 0.5f, -34 * S * 0.5f, -35 * S * 0.5f, -36 * S * 0.5f}, {-2, 600, 601}},
    {33, 0, {33, 34, 35, 36}, {-2, 600, 601}},
    // The channels take the using method's (target w4) effects, their desires stay.
    {35, 1, {33 * S, 34 * S, 35 * S, 36 * S}, {-2, 600, 601}},
    {36, -1, {-33 * S * 0.5f, -34 * S * 0.5f, -35 * S * 0.5f, -36 * S * 0.5f}, {-2, 600, 601}},
    {36, 0, {36, 37, 38, 39}, {-2, 600, 601}},
};

INSTANTIATE_TEST_SUITE_P(ItemMethods, ItemExecute, ::testing::ValuesIn(kExecs));

TEST_F(ItemMethods, ChannelsScaleTheUsingMethodsEffects) {
  gm_ObjektInst* o = Carry(373);
  am_PlanNeed n = Block(1, {o->id, 1});
  am_PlanTarget t = Block(0, {-1, -1, 0, 31});
  ASSERT_TRUE(am_ExecuteUseTrank(p, &n, &t));
  // 77.5 from method 31's change, not 90 from the channel's own 36, while the desire stays 10 (36
  // mod 13).
  EXPECT_FLOAT_EQ(am_Methods[36].pendingEffects[0].change, 31 * S);
  EXPECT_EQ(am_Methods[36].pendingEffects[0].desire, am_Methods[36].shortEffects[0].desire);
  t.w[3] = 35; // no using method
  EXPECT_FALSE(am_ExecuteUseTrank(p, &n, &t));
}

TEST_F(ItemMethods, AFailedUseChangesNothing) {
  gm_ObjektInst* o = Carry(364);
  am_PlanNeed n = Block(1, {o->id, 1});
  am_PlanTarget t = Block(0, {-1, -1, 0, 30});
  // The hook is reached but answers 0, so the pending change must stay at the plain 30.
  g_use_answer = 0;
  EXPECT_FALSE(am_ExecuteUseObjectBildung(p, &n, &t));
  EXPECT_FLOAT_EQ(am_Methods[30].pendingEffects[0].change, 30.0f);
  g_use_answer = 1;
  n.w[0] = o->id + 1000; // not carried
  EXPECT_FALSE(am_ExecuteUseObjectBildung(p, &n, &t));
  // The item is carried again but has no row, so there is no strength to scale by.
  g_no_row = {364};
  n.w[0] = o->id;
  EXPECT_FALSE(am_ExecuteUseObjectBildung(p, &n, &t));
  // The single entry is from the first call; the other two failed before the use.
  EXPECT_EQ(g_uses.size(), 1u);
}

TEST_F(ItemMethods, AfterTheChannelTheNextExecuteReportsThePlainEffects) {
  gm_ObjektInst* o = Carry(373);
  Record(kDesire, false);
  // Runs one whole step as the tick does: goal 31, current step 36. It returns the changes of the
  // one report sent, and the log is cleared first so that a second run does not see the first
  // one's command.
  auto run = [&](int32_t outcome) {
    ait::g_seen.clear();
    g_outcome = outcome;
    am_PlanNeed n = Block(1, {o->id, 1});
    am_PlanTarget t = Block(0, {-1, -1, 0, 31});
    ai_PutPlan(p, &n, &t);
    p->ki_ziel = 31;
    p->ki_schritt = 36;
    EXPECT_EQ(am_ExecuteMethod(p->slot), 1);
    Pump();
    std::vector<float> out;
    auto seen = Of(kDesire);
    EXPECT_EQ(seen.size(), 1u);
    if (seen.empty()) return out;
    const cm_Command& c = seen[0].cmd;
    // The count is at 20, followed by entries of five bytes whose last four are the change as a
    // float: the first at 22, the next at 27.
    for (int i = 0; i < cm_Get8(&c, 20); ++i) {
      int32_t bits = cm_Get32(&c, 22 + 5 * i);
      float f;
      std::memcpy(&f, &bits, 4);
      out.push_back(f);
    }
    return out;
  };
  // The goal's own effect, then the channel's four, then the inertia.
  // Method 31 has one effect: the channel's other three take its empty entries.
  const std::vector<float> scaled = {-15.5f, -31 * S * 0.5f, 0.0f, 0.0f, 0.0f, 250.0f};
  // Reported changes are negated and halved: 31 gives -15.5, and the scaled 77.5 gives -38.75.
  // These values are exact in binary, so comparing with equality is sound.
  EXPECT_EQ(run(1), scaled);
  const std::vector<float> plain = {-15.5f, -18.0f, -18.5f, -19.0f, -19.5f, 250.0f};
  // Must follow the scaled run, as it shows that nothing of it remains: the channel's own 36 to 39
  // are reported as -18 to -19.5.
  EXPECT_EQ(run(0), plain);
  for (int k = 0; k < AM_EFFECTS; ++k)
    EXPECT_EQ(am_Methods[36].pendingEffects[k].change, am_Methods[36].shortEffects[k].change);
}

} // namespace
