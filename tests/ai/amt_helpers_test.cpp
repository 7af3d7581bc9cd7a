// Method helpers: the target list and its walk, the stride tables, the favour range, the
// desire names, the default evaluations by hand and the repair cost.
#include <cstring>
#include <numeric>
#include <set>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "ai/am_methods.h"
#include "ai/amt_helpers.h"
#include "ai/ai_tick.h"
#include "gamestate/gm_character.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_filter.h"
#include "tests/ai/ai_fixture.h"
#include "town/gs.h"

namespace {

class Targets : public ait::Ai {
 protected:
  // An actor of kind 5 lists every other person (dynasty persons and those without
  // application alike); n of them.
  gm_Character* Crowd(int n, uint8_t kind = 3) {
    gm_Character* actor = Person(0, 100, 5);
    for (int i = 1; i <= n; ++i) Person(uint16_t(i), 100 + i, kind);
    return actor;
  }
  std::vector<uint16_t> Walk(int steps) {
    std::vector<uint16_t> out;
    for (int i = 0; i < steps; ++i) {
      amt_TargetEntry e = amt_NextTarget();
      out.push_back(e.person ? e.person->slot : GM_SLOT_NONE);
    }
    return out;
  }
};

TEST_F(Targets, UpToThreeEntriesAreWalkedInOrder) {
  amt_BuildTargetList(Crowd(3));
  ASSERT_EQ(amt_TargetCount, 3);
  EXPECT_EQ(Walk(5), (std::vector<uint16_t>{1, 2, 3, 1, 2}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(amt_TargetList[i].bits, AMT_REL_APPLICANT);
}

TEST_F(Targets, AnEmptyListHandsOutAClearedEntryAndThePickersFail) {
  gm_Character* actor = Person(0, 100, 3);
  Person(1, 101, 3);
  amt_BuildTargetList(actor);
  EXPECT_EQ(amt_TargetCount, 0);
  EXPECT_EQ(amt_NextTarget().person, nullptr);
  uint16_t slot = 0;
  EXPECT_EQ(amt_PickTargetFromList(actor, 0, nullptr, 0, 100, &slot), 0);
}

TEST_F(Targets, EightEntriesUseSteps1357) {
  std::set<int32_t> strides;
  for (uint32_t seed = 1; seed < 200; ++seed) {
    ai_SeedRnd(seed);
    amt_BuildTargetList(Crowd(8));
    ASSERT_EQ(amt_TargetCount, 8);
    strides.insert(amt_TargetCursor.stride);
    // Every stride is coprime with 8, so the walk visits every entry once.
    std::vector<uint16_t> w = Walk(8);
    EXPECT_EQ(std::set<uint16_t>(w.begin(), w.end()).size(), 8u);
  }
  EXPECT_EQ(strides, (std::set<int32_t>{1, 3, 5, 7}));
}

TEST_F(Targets, ADividingStrideIsMovedByOne) {
  std::set<int32_t> strides;
  for (uint32_t seed = 1; seed < 300; ++seed) {
    ai_SeedRnd(seed);
    amt_BuildTargetList(Crowd(9));
    strides.insert(amt_TargetCursor.stride);
  }
  EXPECT_EQ(strides, (std::set<int32_t>{1, 2, 4, 5, 7})); // 3 divides 9
}

TEST_F(Targets, HeadsGetTheDifficultyBonus) {
  main_Difficulty = 2;
  gm_Character* actor = Crowd(2, 6);
  amt_BuildTargetList(actor);
  ASSERT_EQ(amt_TargetCount, 2);
  EXPECT_EQ(amt_TargetList[0].bits, AMT_REL_NEIGHBOUR | AMT_REL_APPLICANT);
  EXPECT_EQ(amt_TargetList[0].favour, eval_CalcGunst(amt_TargetList[0].person, actor, 1) + 10.0f);
}

TEST_F(Targets, TheListPickerTakesTheRivalFirstThenTheFavourRange) {
  gm_Hook.ob_MatchCharacterFilter = [](uint16_t, uint16_t, const ob_TargetFilter* f, const gm_GebaeudeInst*) {
    return f && f->options == OB_FO_EXCLUDE_PERSONS ? 1 : 0;
  };
  gm_Character* actor = Crowd(4);
  gm_GunstMatrix[2][0] = 127; // person 2 likes the actor
  amt_BuildTargetList(actor);
  uint16_t slots[2] = {};
  const int32_t filters[2] = {0x10000500, 0x10000500};
  EXPECT_EQ(amt_PickTargetsFromList(actor, 1, filters, 90, 100, slots), 1);
  EXPECT_EQ(slots[0], 2);
  gm_Character* rival = Person(9, 900, 6);
  ai_CurrentRival = rival;
  EXPECT_EQ(amt_PickTargetsFromList(actor, 2, filters, 90, 100, slots), 1);
  EXPECT_EQ(slots[0], 9);
  EXPECT_EQ(slots[1], 2);
  ai_CurrentRival = nullptr;
  EXPECT_EQ(amt_PickTargetsFromList(actor, 2, filters, 90, 100, slots), 0); // only one likes him
  gm_ResetHooks();
  EXPECT_EQ(amt_PickTargetsFromList(actor, 1, filters, 0, 100, slots), 0); // the filter's default: no match
}

// The searches through the panels' real person filter: the actor never finds himself, the
// town or a busy person; a rival's search for a citizen of the office group finds one.
TEST_F(Targets, ARivalsSearchFindsAPersonThroughTheRealFilter) {
  gm_Hook.ob_MatchCharacterFilter = ob_MatchCharacterFilter;
  gm_Character* rival = Person(0, 100, 7);
  gm_Character* busy = Person(1, 101, 3);
  busy->arbeit_byte = 1;
  gm_Character* stadt = Person(2, 102, 10);
  gm_StadtCharacter = stadt;
  gm_Character* citizen = Person(3, 103, 3);
  gm_Character* worker = Person(4, 104, 1);
  // Kind groups: a computer townsperson (not kind 5); within two office levels of the actor.
  const int32_t filter = int32_t(OB_CF_GRUPPE_NPC | ob_MakeCharacterFilter(rival, 0, 2));
  for (uint32_t seed = 1; seed < 40; ++seed) {
    ai_SeedRnd(seed);
    uint16_t slot = GM_SLOT_NONE;
    ASSERT_EQ(amt_FindTargetCharacter(rival, filter, nullptr, 0, 100, &slot), 1);
    EXPECT_EQ(slot, citizen->slot);
  }
  // The worker is found by his kind; the excluded slots leave him out.
  const uint16_t excluded[4] = {worker->slot, GM_SLOT_NONE, GM_SLOT_NONE, GM_SLOT_NONE};
  uint16_t slot = GM_SLOT_NONE;
  EXPECT_EQ(amt_FindTargetCharacter(rival, int32_t(OB_CF_ARBEITER), nullptr, 0, 100, &slot), 1);
  EXPECT_EQ(slot, worker->slot);
  EXPECT_EQ(amt_FindTargetCharacter(rival, int32_t(OB_CF_ARBEITER), reinterpret_cast<const uint8_t*>(excluded), 0,
                                    100, &slot),
            0);
  gm_StadtCharacter = nullptr;
  gm_ResetHooks();
}

TEST(Strides, BothTablesVisitEverySlotOnce) {
  struct Table {
    const int16_t* strides;
    int n;
  };
  for (Table t : {Table{amt_Strides768, 768}, Table{amt_Strides256, 256}}) {
    for (int k = 0; k < 16; ++k) {
      std::vector<int> seen(size_t(t.n), 0);
      for (int i = 0, at = 5; i < t.n; ++i, at = (at + t.strides[k]) % t.n) ++seen[size_t(at)];
      for (int v : seen) ASSERT_EQ(v, 1) << "stride " << t.strides[k] << " over " << t.n;
    }
  }
}

TEST(FavourRange, ZeroToHundredIsNoRange) {
  struct Case {
    float low, high;
    bool active;
  };
  const Case cases[] = {{0, 100, false}, {10, 100, true}, {0, 99, true}, {50, 50, false}, {60, 40, false},
                        {-5, 120, false}, {-5, 50, true}};
  for (const Case& c : cases) EXPECT_EQ(amt_FavourRangeActive(c.low, c.high), c.active) << c.low << " " << c.high;
}

TEST(DesireNames, MatchWithoutAsciiCase) {
  struct Case {
    const char* text;
    uint8_t want;
  };
  const Case cases[] = {{"sicherheit", 11}, {"APS", 0},       {"Traegheit", 13}, {"fortpflanzung", 12},
                        {"SICHERHEITX", 0xff}, {"sicher", 0xff}, {"", 0xff},        {nullptr, 0xff},
                        {"GELD ", 0xff}};
  for (const Case& c : cases) EXPECT_EQ(amt_GetDesireByName(c.text), c.want) << (c.text ? c.text : "null");
}

class Eval : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    p = Person(3, 300, 3);
    p->ki_wunsch = 4; // BERUF
    ai_PutDesire(p, 4, {1, 0, 400});
    ai_PutDesire(p, 8, {1, 0, 300});
    ai_PutDesire(p, 11, {5, 0, 0});
    NpcMethod m{};
    m.id = 20;
    m.userMask = 0x002;
    for (auto& e : m.shortEffects) e = {AI_DESIRE_NONE, 99};
    for (auto& e : m.longEffects) e = {AI_DESIRE_NONE, 99};
    m.shortEffects[0] = {4, 10};
    m.shortEffects[2] = {8, 20};
    m.longEffects[1] = {8, -30};
    ASSERT_EQ(am_RegisterMethod(&m, false), 1);
  }
  gm_Character* p;
};

TEST_F(Eval, DefaultByHand) {
  struct Case {
    uint8_t ai_class;
    float main_change;
    bool usable;
    float want_short, want_long;
  };
  const Case cases[] = {
      {2, 10, true, 10.0f * 400 / 40 + 20.0f * 300 / 50, -30.0f * 300 / 50},       // the mask matches
      {1, 10, true, 10.0f * 400 / 50 + 20.0f * 300 / 100, -30.0f * 300 / 100},     // serves the main desire
      {1, -10, false, -10.0f * 400 / 50 + 20.0f * 300 / 100, -30.0f * 300 / 100},  // it does not
  };
  for (const Case& c : cases) {
    ai_SetAiClass(p, c.ai_class);
    am_Methods[20].shortEffects[0].change = c.main_change;
    float s = 0, l = 0;
    EXPECT_EQ(amt_EvalDefault(&s, &l, 20, p, 0, nullptr, nullptr), c.usable);
    EXPECT_FLOAT_EQ(s, c.want_short);
    EXPECT_FLOAT_EQ(l, c.want_long);
  }
}

TEST_F(Eval, TheSecondCountsTheMainDesireOnly) {
  ai_SetAiClass(p, 2);
  float s = 0, l = 0;
  EXPECT_TRUE(amt_EvalDefault2(&s, &l, 20, p, 0, nullptr, nullptr));
  EXPECT_FLOAT_EQ(s, 10.0f * 400 / 40);
  EXPECT_FLOAT_EQ(l, 0.0f);
}

TEST_F(Eval, TheThirdAddsTheRiskToPositiveChanges) {
  ai_SetAiClass(p, 2);
  float s = 0, l = 0;
  // No open crimes; without a law 1 point, times SICHERHEIT's rate 5 less 2.
  EXPECT_TRUE(amt_EvalDefault3(&s, &l, 20, p, -1));
  EXPECT_FLOAT_EQ(s, 10.0f * 400 / (40 + 3) + 20.0f * 300 / (50 + 3));
  EXPECT_FLOAT_EQ(l, -30.0f * 300 / 50);
  EXPECT_TRUE(amt_EvalDefault3(&s, &l, 20, p, 4));
  EXPECT_FLOAT_EQ(s, 10.0f * 400 / (40 + 12) + 20.0f * 300 / (50 + 12));
}

// Within one choice of a person's method his penalty points are read once: his scores are the
// ones read outside a choice, and another person's come from his own offences.
TEST_F(Eval, TheThirdScoresAlikeWithinAChoiceOfTheSamePersonOrAnother) {
  ai_SetAiClass(p, 2);
  gm_Character* q = Person(4, 301, 3);
  q->ki_wunsch = p->ki_wunsch;
  std::memcpy(q->wuensche, p->wuensche, sizeof q->wuensche);
  ai_SetAiClass(q, 2);
  ait::OpenCrimes(p, 3);
  ASSERT_GT(gs_SumStrafpunkte(p), 0);
  float ps = 0, pl = 0, qs = 0, ql = 0;
  EXPECT_TRUE(amt_EvalDefault3(&ps, &pl, 20, p, 4));
  EXPECT_TRUE(amt_EvalDefault3(&qs, &ql, 20, q, 4));
  EXPECT_NE(ps, qs); // the offences weigh
  for (gm_Character* chooser : {p, q}) {
    amt_BeginChoice(chooser);
    float s = 0, l = 0;
    EXPECT_TRUE(amt_EvalDefault3(&s, &l, 20, p, 4));
    EXPECT_EQ(s, ps);
    EXPECT_EQ(l, pl);
    EXPECT_TRUE(amt_EvalDefault3(&s, &l, 20, q, 4));
    EXPECT_EQ(s, qs);
    EXPECT_EQ(l, ql);
    amt_BeginChoice(nullptr);
  }
  gs_ResetStraftaten();
}

TEST_F(Eval, RepairCostsStepWithThePoints) {
  gm_GebProt(cms::kWerk1)->basis_wert = 3; // worth 11520 at condition 100
  gm_GebaeudeInst* geb = Building(cms::kWerk1, p);
  struct Case {
    int32_t points, cost;
  };
  const Case cases[] = {{10, 57}, {30, 114}, {50, 228}, {20, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(amt_CalcReparaturKosten(geb, c.points), c.cost) << c.points;
  EXPECT_EQ(amt_CalcReparaturKosten(nullptr, 10), 0);
}

} // namespace
