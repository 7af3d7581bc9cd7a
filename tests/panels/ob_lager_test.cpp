// The storage options: what may still be ordered, a second place raising the running action
// instead of a second action, no upgrade from level 3, nothing created after a failed payment.
#include <gtest/gtest.h>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_lager.h"
#include "tests/panels/trade_fixture.h"

namespace trade {
namespace {

TEST(StorageChoices, WithEveryPlaceBuiltOrPendingOnlyCancelIsOffered) {
  struct Case {
    bool stall;
    int32_t haupt, haupt_bau, haupt_max, neben, neben_bau, neben_max;
    bool main_ok, side_ok;
  } cases[] = {
      {false, 2, 0, 4, 2, 0, 4, true, true},
      {false, 3, 1, 4, 2, 0, 4, false, true},
      {false, 3, 1, 4, 3, 1, 4, false, false}, // full counting the pending ones
      {true, 2, 1, 4, 0, 0, 0, true, false},   // a stall store has one kind
      {true, 3, 1, 4, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    ob_LagerStand s;
    s.stall = c.stall;
    s.haupt = c.haupt, s.haupt_bau = c.haupt_bau, s.haupt_max = c.haupt_max;
    s.neben = c.neben, s.neben_bau = c.neben_bau, s.neben_max = c.neben_max;
    EXPECT_EQ(ob_PlatzMoeglich(s, OB_PLATZ_HAUPT), c.main_ok) << c.haupt << " " << c.stall;
    EXPECT_EQ(ob_PlatzMoeglich(s, OB_PLATZ_NEBEN), c.side_ok) << c.neben << " " << c.stall;
  }
}

TEST(StorageChoices, ALevelAboveTwoOrARunningUpgradeOffersNoUpgrade) {
  HE running{};
  struct Case {
    int32_t stufe;
    HE* action;
    bool ok;
  } cases[] = {{0, nullptr, true}, {2, nullptr, true}, {3, nullptr, false}, {1, &running, false}};
  for (const Case& c : cases) {
    ob_LagerStand s;
    s.stufe = c.stufe;
    s.stufe_action = c.action;
    EXPECT_EQ(ob_AusbauMoeglich(s), c.ok) << c.stufe;
  }
}

struct StorageOptions : TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    he_ResetTable();
    // The actions that build places and levels stay until their own handlers come.
    saved18 = he_Types[OB_HE_LAGERSLOTS];
    saved19 = he_Types[OB_HE_LAGER_AUSBAU];
    he_Types[OB_HE_LAGERSLOTS] = he_TypeEntry{[](HE*) {}, [](HE*) {}};
    he_Types[OB_HE_LAGER_AUSBAU] = he_TypeEntry{[](HE*) {}, [](HE*) {}};
    werk = Building(kWerk, me);
    lager = StoreOf(werk);
    ASSERT_NE(lager, nullptr);
  }
  void TearDown() override {
    he_Types[OB_HE_LAGERSLOTS] = saved18;
    he_Types[OB_HE_LAGER_AUSBAU] = saved19;
    he_ResetTable();
    TradeTest::TearDown();
  }
  int actions(int type) {
    int n = 0;
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_OWNER, werk->id); a; a = he_fn_Handlung()) ++n;
    return n;
  }
  he_TypeEntry saved18{}, saved19{};
  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* lager = nullptr;
};

TEST_F(StorageOptions, ASecondPlaceRaisesTheRunningActionsCount) {
  const int32_t money = MoneyOf(me);
  ASSERT_EQ(ob_KaufePlatz(werk, lager, OB_PLATZ_HAUPT), 1);
  Pump();
  ASSERT_EQ(actions(OB_HE_LAGERSLOTS), 1);
  const int32_t requests = cm_RequestCount;
  ASSERT_EQ(ob_KaufePlatz(werk, lager, OB_PLATZ_HAUPT), 1);
  Pump();
  EXPECT_EQ(cm_RequestCount, requests + 1); // the payment only
  EXPECT_EQ(actions(OB_HE_LAGERSLOTS), 1);
  const ob_LagerStand s = ob_GetLagerStand(werk, lager);
  EXPECT_EQ(s.haupt_bau, 2);
  EXPECT_EQ(s.neben_bau, 0);
  EXPECT_EQ(MoneyOf(me), money - 2 * OB_PREIS_PLATZ);
  EXPECT_EQ(gm_GetDynastie(me)->worte[GM_DYN_INVESTITIONEN], 2 * OB_PREIS_PLATZ);
  // This machine's own total: the state every machine compares leaves it out.
  const uint32_t crc = gm_StateCrc();
  gm_GetDynastie(me)->worte[GM_DYN_INVESTITIONEN] += 12345;
  gm_GetDynastie(me)->worte[GM_DYN_BESTECHUNGEN] += 678;
  EXPECT_EQ(gm_StateCrc(), crc);
  gm_GetDynastie(me)->worte[GM_DYN_INVESTITIONEN] -= 12345;
  // A side place is a second action, an upgrade a third of its own type.
  ASSERT_EQ(ob_KaufePlatz(werk, lager, OB_PLATZ_NEBEN), 1);
  ASSERT_EQ(ob_KaufeAusbau(werk, lager), 1);
  Pump();
  EXPECT_EQ(actions(OB_HE_LAGERSLOTS), 2);
  EXPECT_EQ(ob_GetLagerStand(werk, lager).neben_bau, 1);
  EXPECT_EQ(ob_GetLagerStand(werk, lager).stufe_bau, 1);
}

TEST_F(StorageOptions, AFailedPaymentCreatesNothing) {
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  Put(me->id, kGeld, OB_PREIS_PLATZ - 1);
  EXPECT_NE(ob_KaufePlatz(werk, lager, OB_PLATZ_HAUPT), 1);
  EXPECT_NE(ob_KaufeAusbau(werk, lager), 1);
  Pump();
  EXPECT_EQ(actions(OB_HE_LAGERSLOTS), 0);
  EXPECT_EQ(actions(OB_HE_LAGER_AUSBAU), 0);
  EXPECT_EQ(MoneyOf(me), OB_PREIS_PLATZ - 1);
  EXPECT_EQ(gm_GetDynastie(me)->worte[GM_DYN_INVESTITIONEN], 0);
}

TEST_F(StorageOptions, TheStorageIsFoundInTheWorkRoom) {
  EXPECT_EQ(ob_FindOptionenLager(werk, nullptr), lager);
  EXPECT_EQ(ob_FindOptionenLager(nullptr, nullptr), nullptr);
}

} // namespace
} // namespace trade
