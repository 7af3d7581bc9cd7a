// The corporation methods: the price manipulation's group and direction, the council groups'
// order and their three held offices, the house's repair, extension, upgrade and donation
// with the treasury's money and the head's cash.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai.h"
#include "ai/am_kauf.h"
#include "ai/am_methods.h"
#include "ai/am_zunft.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_objekt.h"
#include "tests/ai/am_fixture.h"
#include "town/amt.h"

namespace {

using amt_test::Methods;

// ---- 54: the choice over the trade groups ----

struct PreisCase {
  const char* name;
  am_ZunftGruppe groups[8]; // entry 0 unused
  int group;                // 0: refused
  int direction;
};

class PreisWahl : public ::testing::TestWithParam<PreisCase> {};

TEST_P(PreisWahl, TheLowestRatedGroupNeverTheHighest) {
  const PreisCase& c = GetParam();
  int group = -1, direction = 0;
  ai_SeedRnd(3);
  const int ok = am_ZunftPreisWahl(c.groups, &group, &direction);
  EXPECT_EQ(ok != 0, c.group != 0);
  if (!ok) return;
  EXPECT_EQ(group, c.group);
  EXPECT_EQ(direction, c.direction);
}

// Rating (1 + total - own) / total x price x (16 - own) / 15.
INSTANTIATE_TEST_SUITE_P(
    Zunft, PreisWahl,
    ::testing::Values(
        // Group 2 rates lowest; group 3 highest with room: lowered.
        PreisCase{"LowestLowered", {{}, {4, 0, 1.0f, true}, {4, 0, 0.5f, true}, {4, 0, 2.0f, true}}, 2, -1},
        // Equal lowest ratings: the first group holding the value wins.
        PreisCase{"TieFirst", {{}, {4, 0, 0.5f, true}, {4, 0, 0.5f, true}, {4, 0, 2.0f, true}}, 1, -1},
        // A group without a price situation or buildings takes no part.
        PreisCase{"Unrated", {{}, {4, 0, 0.1f, false}, {4, 0, 0.5f, true}, {0, 0, 0.0f, true}, {4, 0, 2.0f, true}},
                  2, -1},
        // Only one rated group: lowest and highest are the same.
        PreisCase{"OneGroup", {{}, {4, 0, 1.0f, true}}, 0, 0},
        // The highest is the person's own for the most part: no room to lower.
        PreisCase{"HighMostlyOwn", {{}, {4, 0, 0.5f, true}, {4, 2, 3.0f, true}}, 0, 0},
        // The highest's price below 1: refused.
        PreisCase{"HighCheap", {{}, {4, 0, 0.2f, true}, {4, 0, 0.9f, true}}, 0, 0},
        // The lowest is partly the person's, the highest has no room: raised.
        PreisCase{"OwnLowRaised", {{}, {4, 2, 0.5f, true}, {4, 2, 3.0f, true}}, 1, 1}),
    [](const ::testing::TestParamInfo<PreisCase>& i) { return std::string(i.param.name); });

TEST(PreisWahlDraw, AnOwnLowGroupWithAnOpenHighOneFollowsTheDraw) {
  const am_ZunftGruppe groups[8] = {{}, {4, 2, 0.5f, true}, {4, 0, 3.0f, true}};
  int seen[3] = {}; // refused, lowered, raised
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    ai_SeedRnd(seed);
    int group = 0, direction = 0;
    if (!am_ZunftPreisWahl(groups, &group, &direction)) {
      ++seen[0];
      continue;
    }
    EXPECT_EQ(group, 1);
    ++seen[direction < 0 ? 1 : 2];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

// ---- 56: the council groups ----

class Zunft : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();
    amt_InitAemter();
    p = Person(1, 500, 3);
  }
  void TearDown() override {
    amt_InitAemter();
    Methods::TearDown();
  }
  // The group's first n town seats held by new persons.
  void Hold(int group, int n) {
    amt_Slot slots[6] = {};
    const int m = amt_ListGruppe(group, 6, slots);
    for (int i = 0; i < n && i < m; ++i) {
      gm_Character* c = Person(uint16_t(next_slot), 1000 + next_slot, 3);
      ++next_slot;
      uint8_t r[15] = {};
      r[0] = slots[i].index;
      std::memcpy(r + 1, &c->id, 4);
      r[5] = AMT_BESETZT;
      r[6] = 255;
      const int32_t none = -1;
      std::memcpy(r + 7, &none, 4);
      ASSERT_EQ(amt_ExAmtChange(r), 1);
    }
  }
  gm_Character* p = nullptr;
  int next_slot = 10;
};

TEST_F(Zunft, TheGroupOrderIsAShuffleOfItsStartByTheOfficeLevel) {
  struct Case {
    uint8_t amt;
    int first_three[3];
  };
  std::vector<Case> cases = {{0, {1, 2, 3}}};
  // An office of level 4 to 6 starts with 5, 6, 1; one of 7 to 9 with 6, 5, 4.
  for (uint8_t t = 1; t < AMT_TOWN_TYPES; ++t) {
    const int l = amt_GetLevel(t);
    if (l >= 4 && l <= 6 && cases.size() == 1) cases.push_back({t, {5, 6, 1}});
    if (l >= 7 && l <= 9 && cases.size() == 2) cases.push_back({t, {6, 5, 4}});
  }
  ASSERT_EQ(cases.size(), 3u);
  for (const Case& c : cases) {
    p->amt = c.amt;
    int a[6], b[6];
    ai_SeedRnd(11);
    am_ZunftGruppenFolge(p, a);
    ai_SeedRnd(11);
    am_ZunftGruppenFolge(p, b);
    EXPECT_TRUE(std::equal(a, a + 6, b)) << int(c.amt); // a fixed seed, one order
    std::vector<int> head(a, a + 3), want(c.first_three, c.first_three + 3);
    std::sort(head.begin(), head.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(head, want) << int(c.amt); // the first three stay among themselves
  }
}

TEST_F(Zunft, ALevelThreeGroupNeedsThreeHeldOffices) {
  for (int g = 1; g <= 6; ++g) Hold(g, 2);
  EXPECT_EQ(am_ZunftGruppeUneinig(p), 0);
  EXPECT_EQ(am_ZunftGruppeEinig(p), 0);
  int order[6];
  ai_SeedRnd(5);
  am_ZunftGruppenFolge(p, order);
  Hold(order[0], 3); // the third seat of the first group tried
  ai_SeedRnd(5);
  EXPECT_EQ(am_ZunftGruppeUneinig(p), order[0]); // nobody likes him much
}

// ---- 57: the house ----

constexpr int kHaus = 40, kHaus2 = 41, kKasse = 322, kWare = 30;

class ZunftHaus : public Zunft {
 protected:
  void SetUp() override {
    Zunft::SetUp();
    for (int i = 0; i < 2; ++i) {
      gm_GebaeudeProt* g = gm_GebProt(kHaus + i);
      std::memset(g, 0, sizeof *g);
      g->klasse = 23;
      g->level = uint8_t(i + 1);
      g->max_level = 2;
      g->basis_wert = 100;
    }
    gm_ObjektProt* ware = gm_ObjProt(kWare);
    ware->klasse = 1;
    ware->preis = 10;
    gm_ObjProt(kKasse)->klasse = 1;
    haus = Building(kHaus, nullptr);
    haus->zustand = 100;
    kasse = gm_CreateObjekt(haus->id, kKasse, 1);
    ASSERT_NE(kasse, nullptr);
    p->amt_extra[2] = 30;
    Built({28, 30});
    NpcMethod m{};
    m.id = 11;
    std::strcpy(m.name, "goods");
    m.evaluate = amt_EvalDefault;
    m.prepare = am_PrepareObjektKaufen;
    m.execute = am_ExecuteObjektKaufen;
    for (int k = 0; k < AM_EFFECTS; ++k) m.shortEffects[k] = m.longEffects[k] = {AI_DESIRE_NONE, 0.0f};
    ASSERT_EQ(am_RegisterMethod(&m, false), 1);
    Record(15, false);
    Record(amt_test::kAllocHe, false);
  }
  void Treasury(int32_t amount) {
    gm_DeleteObjektListe(gm_ObjListe(kasse));
    if (amount) {
      ASSERT_NE(gm_CreateObjekt(kasse->id, amt_test::kGeld, amount), nullptr);
    }
  }
  uint8_t Prepare(am_PlanNeed* n, am_PlanTarget* t) {
    *n = {};
    *t = {};
    return am_PrepareUpgradeZunft(0, p, 0, n, t);
  }
  gm_GebaeudeInst* haus = nullptr;
  gm_ObjektInst* kasse = nullptr;
};

TEST_F(ZunftHaus, OnlyTheFourHouseChairsScoreOrPrepareIt) {
  Money(p, 1000000);
  Treasury(1000000);
  for (uint8_t office : {uint8_t(0), uint8_t(28), uint8_t(29), uint8_t(34), uint8_t(31)}) {
    p->amt_extra[2] = office; // 31's house (class 24) does not stand
    float s = 0, l = 0;
    am_PlanNeed n{};
    am_PlanTarget t{};
    EXPECT_FALSE(am_EvalUpgradeZunft(&s, &l, 57, p, 0, &n, &t)) << int(office);
    EXPECT_FLOAT_EQ(s, -100.0f);
    EXPECT_EQ(Prepare(&n, &t), 0) << int(office);
  }
  p->amt_extra[2] = 30;
  float s = 0, l = 0;
  am_PlanNeed n{};
  am_PlanTarget t{};
  EXPECT_TRUE(am_EvalUpgradeZunft(&s, &l, 57, p, 0, &n, &t));
  EXPECT_EQ(Prepare(&n, &t), 57);
}

TEST_F(ZunftHaus, TheExtensionIsBoughtWhenTheTreasuryExceedsItsPriceElseDonated) {
  gm_GebaeudeProt* g = gm_GebProt(kHaus);
  g->slot_count = 1;
  g->slots[0] = kWare;
  const int32_t price = int32_t(eval_GetMarktPreis(kWare, 0));
  ASSERT_GT(price, 0);
  Money(p, 200000);
  am_PlanNeed n;
  am_PlanTarget t;
  Treasury(price + 1);
  ASSERT_EQ(Prepare(&n, &t), 11); // the treasury pays through the goods method
  EXPECT_EQ(n.kind, 2);
  EXPECT_EQ(+n.w[0], kWare);
  EXPECT_EQ(+n.w[2], +kasse->id);
  EXPECT_EQ(+n.w[3], 57);
  Treasury(price);
  ASSERT_EQ(Prepare(&n, &t), 57); // not above the price: the head's donation
  EXPECT_EQ(n.kind, 1);
  EXPECT_EQ(+n.w[0], +kasse->id);
  EXPECT_EQ(t.kind, 18);
  EXPECT_EQ(+t.w[1], price + 32);
  ASSERT_TRUE(am_ExecuteUpgradeZunft(p, &n, &t));
  Pump();
  ASSERT_EQ(Of(15).size(), 1u);
  EXPECT_EQ(cm_Get32(&Of(15)[0].cmd, 16), +kasse->id);
  EXPECT_EQ(cm_Get32(&Of(15)[0].cmd, 20), +p->id);
  EXPECT_EQ(cm_Get32(&Of(15)[0].cmd, 29), price + 32);
}

TEST_F(ZunftHaus, DonationsOnlyAboveEightyThousandInCash) {
  const int32_t upgrade = int32_t(double(eval_GetProtWert(kHaus2)) * 0.4);
  Treasury(upgrade); // not above the price: a donation with half the spare cash
  struct Case {
    int32_t cash;
    bool donates;
  };
  // (cash - 80000) x 0.5 must reach the price and 32.
  const Case cases[] = {{79999, false},
                        {80000, false},
                        {80000 + 2 * (upgrade + 32) - 2, false},
                        {80000 + 2 * (upgrade + 32), true}};
  for (const Case& c : cases) {
    gm_DeleteObjektListe(gm_CharListe(p));
    Money(p, c.cash);
    am_PlanNeed n;
    am_PlanTarget t;
    EXPECT_EQ(Prepare(&n, &t), c.donates ? 57 : 0) << c.cash;
  }
  // With the treasury above the price the house goes up a level, paid from it.
  Treasury(upgrade + 1);
  am_PlanNeed n;
  am_PlanTarget t;
  ASSERT_EQ(Prepare(&n, &t), 57);
  EXPECT_EQ(n.kind, 4);
  EXPECT_EQ(+n.w[0], kHaus2);
  EXPECT_EQ(+n.w[2], +haus->id);
  EXPECT_EQ(t.kind, 1);
  ASSERT_TRUE(am_ExecuteUpgradeZunft(p, &n, &t));
  Pump();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].type, 30);
  EXPECT_EQ(Word(Requests()[0], 0), +haus->id);
  ASSERT_EQ(Of(15).size(), 1u);
  EXPECT_EQ(cm_Get32(&Of(15)[0].cmd, 20), +kasse->id);
  EXPECT_EQ(cm_Get32(&Of(15)[0].cmd, 29), int32_t(double(eval_GetProtWert(kHaus2)) * 0.3));
}

} // namespace
