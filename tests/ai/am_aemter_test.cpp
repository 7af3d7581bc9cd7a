// The office methods: the application's hour, age and title rules and its tenfold score for
// a former holder, the mayor's two branches over the homeless share, the town hall's and the
// prison's levels by inhabitants, the master builder's round and treasury floor; every town
// building paid from the treasury object in its named group.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai.h"
#include "ai/am_aemter.h"
#include "ai/am_kauf.h"
#include "ai/am_methods.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "tests/ai/am_fixture.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/stadt.h"
#include "town/town_services.h"

namespace {

using amt_test::Methods;

constexpr uint8_t kGroupOk = 1, kTransfer = 15, kBewerbung = 68;
constexpr int kSchatz = 277;
constexpr int kZensusObdachlos = 3; // the homeless share's word in the census record

// The building filter of the target search by its class bits alone.
int match_class(const gm_Character*, const ob_TargetFilter* f, const gm_GebaeudeInst* g) {
  // The mask has 32 bits, so classes that are 32 apart share one; the remainder also keeps the
  // shift within the width of the word.
  return (f->class_mask & (1u << (gm_GebKlasse(g) % 32))) != 0;
}

int g_titel_parent = -1;
// Takes the place of the title plan. It answers only a nested call for a need of kind 13 and keeps
// the parent's number, so a test can see who asked; -1 means nobody did.
uint8_t titel_prepare(uint8_t parent, gm_Character*, int32_t nested, am_PlanNeed* need, am_PlanTarget*) {
  if (need->kind != 13 || nested != 1) return 0;
  g_titel_parent = parent;
  return 25;
}

// Registers a method with a single effect on one desire, the same for the short and the long term.
// Without a desire the method has no effect at all.
void register_method(uint8_t id, am_EvaluateFn eval, am_PrepareFn prepare, am_ExecuteFn execute,
                     uint8_t desire = AI_DESIRE_NONE) {
  NpcMethod m{};
  m.id = id;
  std::strcpy(m.name, "m");
  m.evaluate = eval;
  m.prepare = prepare;
  m.execute = execute;
  // The effects are set to no desire one by one, since zeroed entries would hold desire number 0
  // instead.
  for (int k = 0; k < AM_EFFECTS; ++k) m.shortEffects[k] = m.longEffects[k] = m.pendingEffects[k] = {AI_DESIRE_NONE, 0};
  m.shortEffects[0] = m.longEffects[0] = {desire, desire == AI_DESIRE_NONE ? 0.0f : 1.0f};
  ASSERT_EQ(am_RegisterMethod(&m, false), 1);
}

// A town with building prototypes of known classes and levels, a treasury inside the town hall and
// one person to hold the offices. Hooks, census and inhabitants are global; they are saved before
// they are changed and put back at the end.
class Aemter : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();
    saved = gm_Hook;
    gm_Hook.ob_MatchGebaeudeFilter = match_class;
    std::memcpy(zensus, StadtZensus, sizeof zensus);
    einwohner = stadt_Einwohner;
    // Lodgings 1..3 (class 1), wells 8..10 (class 3), the prison 17..19 (class 6), the town
    // hall 36..38 (class 15): three levels each.
    for (auto [first, klasse] : {std::pair{1, 1}, std::pair{8, 3}, std::pair{17, 6}, std::pair{36, 15}})
      for (int i = 0; i < 3; ++i) {
        // Each group of three forms one ladder in which the next number is the next level, so 36
        // grows to 37 and 37 to 38, where level 3 of 3 ends it.
        gm_GebaeudeProt* g = gm_GebProt(first + i);
        std::memset(g, 0, sizeof *g);
        g->klasse = uint8_t(klasse);
        g->level = uint8_t(i + 1);
        g->max_level = 3;
        g->basis_wert = 10 * (i + 1);
      }
    gm_ObjProt(kSchatz)->klasse = 1;
    // At condition 100 the town hall needs no repair, so a plan for it can only be an upgrade
    // until a test lowers the condition.
    rathaus = Building(36, nullptr);
    rathaus->zustand = 100;
    schatz = gm_CreateObjekt(rathaus->id, kSchatz, 1);
    ASSERT_NE(schatz, nullptr);
    p = Person(1, 500, 3);
    p->titel = 4;
    for (uint8_t t : {uint8_t(kGroupOk), kTransfer, amt_test::kAllocHe}) Record(t, false);
    // The office plans hand a repair on to method 15, so it must be registered before they can
    // answer with that step.
    register_method(15, amt_EvalDefault, am_PrepareRepairBuilding, am_ExecuteRepairBuilding);
    // Round 5 and hour 14 satisfy the master builder's round and the application's hour, so a test
    // has to change the date to see either rule refuse.
    gm_CurrentDate = {5, 14, 0, 0};
  }
  void TearDown() override {
    gm_Hook = saved;
    std::memcpy(StadtZensus, zensus, sizeof zensus);
    stadt_Einwohner = einwohner;
    gm_CurrentDate = {};
    Methods::TearDown();
  }
  // The money is an object inside the treasury object, not inside the town hall itself. A second
  // call adds to what is already there.
  void Treasury(int32_t amount) { ASSERT_NE(gm_CreateObjekt(schatz->id, amt_test::kGeld, amount), nullptr); }
  // The census is an array of integers, but this word holds the bits of a float; assigning the
  // share would convert 0.4 to 0.
  static void Homeless(float share) { std::memcpy(&StadtZensus[kZensusObdachlos], &share, 4); }
  // Reads the desire, changes its rate and writes it back, so a value set before is kept.
  static void Gemeinheit(gm_Character* c, float rate) {
    ai_Desire d = ai_GetDesire(c, 10);
    d.rate = rate;
    ai_PutDesire(c, 10, d);
  }
  // Collects the names of the command groups in the order sent. One execution is expected to give
  // the same name twice.
  std::vector<std::string> Groups() const {
    std::vector<std::string> out;
    for (const ait::Seen& s : Of(kGroupOk)) out.emplace_back(reinterpret_cast<const char*>(s.cmd.payload));
    return out;
  }
  // The one transfer requested: payee and payer ids, amount.
  void ExpectTransfer(int32_t payer, int32_t amount) const {
    ASSERT_EQ(Of(kTransfer).size(), 1u);
    EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 16), -1);
    EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 20), payer);
    EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 29), amount);
  }
  gm_Hooks saved;
  int32_t zensus[TOWN_ZENSUS];
  float einwohner = 0.0f;
  gm_GebaeudeInst* rathaus = nullptr;
  gm_ObjektInst* schatz = nullptr;
  gm_Character* p = nullptr;
};

// ---- 10: applying ----

class Bewerbung : public Aemter {
 protected:
  void SetUp() override {
    Aemter::SetUp();
    amt_InitAemter();
    // A level-1 town office open for applications.
    for (int s = 0; s < AMT_TOWN_SLOTS && open_type == 0; ++s) {
      amt_Slot x{};
      amt_GetSlot(s, &x);
      // Taking the first office of level 1 keeps the test free of fixed office numbers; the loop
      // stops once one has been opened.
      if (amt_GetLevel(x.typ) != 1) continue;
      // The record is packed: the slot in byte 0, a number at 1, the state at 5, another number at
      // 7. The numbers sit at odd offsets, so they are copied in bytewise.
      uint8_t r[15] = {};
      r[0] = uint8_t(s);
      const int32_t none = -1;
      std::memcpy(r + 1, &none, 4);
      r[5] = AMT_OFFEN;
      r[6] = 255;
      std::memcpy(r + 7, &none, 4);
      ASSERT_EQ(amt_ExAmtChange(r), 1);
      open_type = x.typ;
    }
    ASSERT_NE(open_type, 0);
    // A young man with years to spare, so the refusals in the tests come from the rule being
    // tried. 12 divided by 3 gives the four years.
    p->age = 30;
    p->vitalitaet[3] = 12.0f; // the top, declining by 3 a year: four years ahead
    p->vitalitaet[1] = 3.0f;
  }
  void TearDown() override {
    // The office opened above lives in a global table, so the table is built anew for the tests
    // that follow.
    amt_InitAemter();
    Aemter::TearDown();
  }
  int open_type = 0;
};

// Applying is possible from 13 o'clock on, without an application already running, with more than
// two years left and not as a step of another plan. The answer is the method's own number, 10, or
// 0 when it is refused.
TEST_F(Bewerbung, TheHourTheApplicationAndTheYearsLeftGateIt) {
  struct Case {
    uint16_t hour;
    uint8_t applied;
    uint8_t answer;
  };
  const Case cases[] = {{12, 0, 0}, {13, 0, 10}, {23, 0, 10}, {14, 3, 0}};
  for (const Case& c : cases) {
    gm_CurrentDate.hour = c.hour;
    p->amt_extra[1] = c.applied;
    am_PlanNeed n{};
    am_PlanTarget t{};
    EXPECT_EQ(am_PrepareAmtsbewerbung(0, p, 0, &n, &t), c.answer) << c.hour << " " << int(c.applied);
    if (c.answer) {
      EXPECT_EQ(n.kind, 10);
      // The unary plus hands over a copy of the number; without it the check would bind a
      // reference to the field itself.
      EXPECT_EQ(+n.w[0], open_type);
    }
  }
  p->amt_extra[1] = 0;
  gm_CurrentDate.hour = 14;
  // Nobody applies with two years or less left; the margin is the decline's years.
  bool short_seen = false, long_seen = false;
  // With a decline of 3 these tops stand for about 0.7, 2, 4 and 10 years, on both sides of the
  // limit. The expected answer comes from the life expectancy itself, so the two flags make sure
  // that both outcomes were seen.
  for (float top : {2.0f, 6.0f, 12.0f, 30.0f}) {
    p->vitalitaet[3] = top;
    const int32_t left = ew_GetLebenserwartung(p) - int32_t(p->age);
    short_seen = short_seen || left <= 2;
    long_seen = long_seen || left > 2;
    am_PlanNeed n{};
    am_PlanTarget t{};
    EXPECT_EQ(am_PrepareAmtsbewerbung(0, p, 0, &n, &t), left > 2 ? 10 : 0) << top << " " << left;
  }
  EXPECT_TRUE(short_seen && long_seen);
  // Nested, never.
  am_PlanNeed n{};
  am_PlanTarget t{};
  EXPECT_EQ(am_PrepareAmtsbewerbung(0, p, 1, &n, &t), 0);
}

// The application asks for title 2 as a nested need and returns that plan's step instead of its
// own. The parent number 10 tells the title plan on whose behalf it works.
TEST_F(Bewerbung, BelowTitleTwoTheTitleComesFirstAndTheRequestCarriesTheType) {
  register_method(25, amt_EvalDefault, titel_prepare, am_ExecuteDone);
  p->titel = 1;
  gm_CurrentDate.hour = 8; // the title plan comes before the hour's rule
  am_PlanNeed n{};
  am_PlanTarget t{};
  g_titel_parent = -1;
  EXPECT_EQ(am_PrepareAmtsbewerbung(0, p, 0, &n, &t), 25);
  EXPECT_EQ(g_titel_parent, 10);
  EXPECT_EQ(n.kind, 13);
  EXPECT_EQ(+n.w[0], 2);
  // The execute sends the application of the planned type only.
  Record(kBewerbung, false);
  // Type 40 is not open to him, so the execution refuses it. Both requests are pumped together,
  // and the single packet found shows that the refused one sent nothing.
  am_PlanNeed bad = Block(10, {40});
  EXPECT_FALSE(am_ExecuteAmtsbewerbung(p, &bad, &t));
  am_PlanNeed good = Block(10, {open_type});
  EXPECT_TRUE(am_ExecuteAmtsbewerbung(p, &good, &t));
  Pump();
  ASSERT_EQ(Of(kBewerbung).size(), 1u);
}

TEST_F(Bewerbung, AFormerHolderWithoutOfficeScoresTenTimesHigher) {
  register_method(10, am_EvalAmtsbewerbung, am_PrepareAmtsbewerbung, am_ExecuteAmtsbewerbung, 7);
  ai_Desire d = ai_GetDesire(p, 7);
  // The desire needs a value above 0 for the method to score, since a score of 0 would equal ten
  // times itself and prove nothing.
  d.value = 50.0f;
  ai_PutDesire(p, 7, d);
  float s0 = 0, l0 = 0, s1 = 0, l1 = 0;
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_TRUE(am_EvalAmtsbewerbung(&s0, &l0, 10, p, 0, &n, &t));
  p->amt_extra[0] = 3;
  ASSERT_TRUE(am_EvalAmtsbewerbung(&s1, &l1, 10, p, 0, &n, &t));
  // The tenfold score needs both conditions: amt_extra[0] names an earlier office and amt is 0. It
  // applies to the short and the long score alike.
  ASSERT_GT(s0, 0.0f);
  EXPECT_FLOAT_EQ(s1, 10.0f * s0);
  EXPECT_FLOAT_EQ(l1, 10.0f * l0);
  p->amt = 3; // holding one again: the plain score
  ASSERT_TRUE(am_EvalAmtsbewerbung(&s1, &l1, 10, p, 0, &n, &t));
  EXPECT_FLOAT_EQ(s1, s0);
  // A refusal also pushes the score far below any real one, so a caller that compares scores alone
  // will not pick the method.
  EXPECT_FALSE(am_EvalAmtsbewerbung(&s1, &l1, 10, p, 1, &n, &t));
  EXPECT_LT(s1, -1.0e29f);
}

// ---- 46: the mayor ----

TEST_F(Aemter, TheTolerantMayorOnlyRepairsTheWorstLodgingTheOtherScoresThreeTimes) {
  Built({28, 30, 13});
  p->amt = 15;
  p->ki_wunsch = 10;
  register_method(46, am_EvalBuergermeister, am_PrepareBuergermeister, am_ExecuteBuergermeister, 10);
  ai_Desire d = ai_GetDesire(p, 10);
  d.value = 40.0f;
  ai_PutDesire(p, 10, d);
  Treasury(100000);
  gm_GebaeudeInst* a = Building(1, nullptr);
  a->zustand = 40;
  gm_GebaeudeInst* b = Building(1, nullptr);
  b->zustand = 20; // the worst
  gm_GebaeudeInst* c = Building(2, nullptr);
  c->zustand = 10;
  // Its condition of 10 would make it the worst of the three, so the repair passing it over shows
  // that the status is looked at.
  c->status = 0x04; // a ruin is left alone
  Gemeinheit(p, 3.0f); // (3 - 2) x 0.4 = 0.4
  struct Case {
    float homeless;
    bool tolerant;
  };
  // 0.4 lies exactly on the limit and still counts as tolerated; 0.41 is just above it.
  for (const Case& k : {Case{0.4f, true}, Case{0.41f, false}}) {
    Homeless(k.homeless);
    float s = 0, l = 0, s2 = 0, l2 = 0;
    am_PlanNeed n{};
    am_PlanTarget t{};
    ASSERT_TRUE(am_EvalBuergermeister(&s, &l, 46, p, 0, &n, &t));
    // s2 is filled twice, so the comparison with the first default must come before the second
    // call overwrites it.
    amt_EvalDefault(&s2, &l2, 46, p, 0, &n, &t);
    if (k.tolerant) {
      EXPECT_FLOAT_EQ(s, s2);
    }
    amt_EvalDefault2(&s2, &l2, 46, p, 0, &n, &t);
    if (!k.tolerant) {
      EXPECT_FLOAT_EQ(s, 3.0f * s2);
    }
    const uint8_t step = am_PrepareBuergermeister(0, p, 0, &n, &t);
    if (k.tolerant) {
      ASSERT_EQ(step, 15) << k.homeless; // the worst is condition 20 - draw < 65 always
      // The need names the building, with 50 as the repair's amount, and the target names the
      // treasury that pays, not the mayor's own purse.
      EXPECT_EQ(+n.w[0], +b->id);
      EXPECT_EQ(+n.w[3], 50);
      EXPECT_EQ(t.kind, 1);
      EXPECT_EQ(+t.w[0], +schatz->id);
    } else {
      ASSERT_EQ(step, 46);
      EXPECT_EQ(n.kind, 4);
      // Prototype 1 becomes 2, and the lodging created last among the two intact ones is taken,
      // here b again.
      EXPECT_EQ(+n.w[0], 2); // the last plain lodging becomes the second level
      EXPECT_EQ(t.kind, 4);
      EXPECT_EQ(+t.w[0], +b->id);
      ASSERT_TRUE(am_ExecuteBuergermeister(p, &n, &t));
      Pump();
      EXPECT_EQ(Groups(), (std::vector<std::string>{"upgr_arbeiter_unterk", "upgr_arbeiter_unterk"}));
      ASSERT_EQ(Requests().size(), 1u);
      EXPECT_EQ(Requests()[0].type, 30);
      EXPECT_EQ(+Requests()[0].owner, +b->id);
      EXPECT_EQ(Word(Requests()[0], 0), +b->id);
      // An upgrade costs 30 percent of the new level's value, cut to whole money, and the treasury
      // is the payer.
      ExpectTransfer(schatz->id, int32_t(double(eval_GetProtWert(2)) * 0.3));
    }
  }
  // A mayor no longer: never.
  p->amt = 14;
  float s = 0, l = 0;
  am_PlanNeed n{};
  am_PlanTarget t{};
  EXPECT_FALSE(am_EvalBuergermeister(&s, &l, 46, p, 0, &n, &t));
  EXPECT_EQ(am_PrepareBuergermeister(0, p, 0, &n, &t), 0);
}

// A share of 0 homeless with a rate of 10 keeps the mayor on the repair branch. The same call is
// then refused without 28 built, accepted with it, and refused again once the treasury is gone.
TEST_F(Aemter, TheTolerantRepairWaitsForTheRenovationAndNeedsATreasury) {
  p->amt = 15;
  Treasury(100000);
  Gemeinheit(p, 10.0f);
  Homeless(0.0f);
  gm_GebaeudeInst* a = Building(1, nullptr);
  a->zustand = 20;
  am_PlanNeed n{};
  am_PlanTarget t{};
  FreedAtOnce({28});
  EXPECT_EQ(am_PrepareBuergermeister(0, p, 0, &n, &t), 0);
  Built({28});
  // Need and target are emptied within the call, so nothing from the plan before can leak into
  // this one.
  EXPECT_EQ(am_PrepareBuergermeister(0, p, 0, &(n = {}), &(t = {})), 15);
  gm_RemoveObjekt(schatz);
  EXPECT_EQ(am_PrepareBuergermeister(0, p, 0, &(n = {}), &(t = {})), 0);
}

// ---- 49, 60: town hall and prison ----

TEST_F(Aemter, TheTownHallAndThePrisonGrowWithTheInhabitants) {
  Built({28, 30});
  p->amt = 15;
  Treasury(1000000);
  gm_GebaeudeInst* kerker = Building(17, nullptr);
  kerker->zustand = 100;
  struct Case {
    int method;
    int prototype;
    float inhabitants;
    int next; // 0: refused for every draw
  };
  const Case cases[] = {
      {49, 36, 1250.0f, 37}, // no allowance needed
      {49, 36, 738.0f, 0},   // 511 short of 1249
      {49, 37, 5000.0f, 38},
      {49, 37, 3976.0f, 0},  // 1023 short of 4999
      {49, 38, 100000.0f, 0}, // the last level
      {60, 17, 1250.0f, 18},
      {60, 18, 5000.0f, 19},
      {60, 18, 3976.0f, 0},
  };
  for (const Case& c : cases) {
    gm_GebaeudeInst* b = c.method == 49 ? rathaus : kerker;
    // The level is changed on the existing building. Both stand at condition 100, so no repair
    // gets in ahead of the upgrade.
    b->prototype = uint8_t(c.prototype);
    stadt_Einwohner = c.inhabitants;
    // The answer must be the same for all 24 seeds, which is what makes a refusal more than an
    // unlucky draw.
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      ai_SeedRnd(seed);
      am_PlanNeed n{};
      am_PlanTarget t{};
      const uint8_t step = c.method == 49 ? am_PrepareBuergermeisterRathaus(0, p, 0, &n, &t)
                                          : am_PrepareBuergermeisterKerker(0, p, 0, &n, &t);
      ASSERT_EQ(step, c.next ? c.method : 0) << c.method << " " << c.prototype << " " << c.inhabitants;
      if (!c.next) continue;
      EXPECT_EQ(+n.w[0], c.next);
      EXPECT_EQ(+t.w[0], +b->id);
    }
  }
  // The upgrade's group and payment from the treasury.
  rathaus->prototype = 36;
  stadt_Einwohner = 2000.0f;
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(am_PrepareBuergermeisterRathaus(0, p, 0, &n, &t), 49);
  ASSERT_TRUE(am_ExecuteBuergermeisterRathaus(p, &n, &t));
  Pump();
  EXPECT_EQ(Groups(), (std::vector<std::string>{"upgr_rathaus", "upgr_rathaus"}));
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(+Requests()[0].owner, +rathaus->id);
  ExpectTransfer(schatz->id, int32_t(double(eval_GetProtWert(37)) * 0.3));
}

TEST_F(Aemter, TheTownHallRanAtThirtyIsRepairedFromTheTreasury) {
  Built({28});
  p->amt = 15;
  Treasury(100000);
  rathaus->zustand = 30; // below any draw's 37
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(am_PrepareBuergermeisterRathaus(0, p, 0, &n, &t), 15);
  EXPECT_EQ(+n.w[0], +rathaus->id);
  EXPECT_EQ(+n.w[3], 50);
  ASSERT_TRUE(am_ExecuteRepairBuilding(p, &n, &t));
  Pump();
  EXPECT_EQ(Groups(), (std::vector<std::string>{"renovieren", "renovieren"}));
  ExpectTransfer(schatz->id, amt_CalcReparaturKosten(rathaus, 50));
  // Only the mayor, only at the top level or for his office's and name's desires.
  p->ki_wunsch = 3;
  EXPECT_EQ(am_PrepareBuergermeisterRathaus(4, p, 0, &(n = {}), &(t = {})), 0);
  p->ki_wunsch = 7;
  EXPECT_EQ(am_PrepareBuergermeisterRathaus(4, p, 0, &(n = {}), &(t = {})), 15);
  p->amt = 10;
  EXPECT_EQ(am_PrepareBuergermeisterRathaus(0, p, 0, &(n = {}), &(t = {})), 0);
}

// ---- 47: the master builder ----

TEST_F(Aemter, TheMasterBuilderWaitsForRoundFourAndThirtyTwoThousand) {
  Built({28, 30});
  p->amt = 10;
  gm_GebaeudeInst* well = Building(8, nullptr);
  well->zustand = 100;
  struct Case {
    int32_t round;
    int32_t money;
    bool ever;
  };
  // Each refused row breaks one rule: round 3 with ample money, and round 4 with one short of
  // 32000.
  const Case cases[] = {{3, 200000000, false}, {4, 31999, false}, {4, 200000000, true}};
  for (const Case& c : cases) {
    // Emptied before each case, since the money would otherwise add up and the 200000000 of the
    // first row would carry the second over its floor.
    gm_DeleteObjektListe(gm_ObjListe(schatz));
    Treasury(c.money);
    gm_CurrentDate.round = c.round;
    int planned = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
      ai_SeedRnd(seed);
      am_PlanNeed n{};
      am_PlanTarget t{};
      const uint8_t step = am_PrepareBaumeister(0, p, 0, &n, &t);
      if (!step) continue;
      ++planned;
      EXPECT_EQ(step, 47);
      EXPECT_EQ(+n.w[0], 9); // the free first-level well goes up one
      EXPECT_EQ(+t.w[0], +well->id);
    }
    EXPECT_EQ(planned > 0, c.ever) << c.round << " " << c.money;
  }
  // The plan is built by hand, so the execution does not depend on which seed planned last.
  am_PlanNeed n = Block(4, {9, 1});
  am_PlanTarget t = Block(4, {well->id, 1});
  ASSERT_TRUE(am_ExecuteBaumeister(p, &n, &t));
  Pump();
  EXPECT_EQ(Groups(), (std::vector<std::string>{"upgr_brunnen", "upgr_brunnen"}));
  ExpectTransfer(schatz->id, int32_t(double(eval_GetProtWert(9)) * 0.3));
}

} // namespace
