// The tech tree dialog: the price by difficulty, what a click on a node does (a jump to what
// exists, nothing in the main area), the action-point and money questions and checks, the
// upgrade group executed whole or not at all, the town's treasury for a building it runs;
// the weapon stand's spots by the production right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_regal.h"
#include "panels/lc_techtree.h"
#include "panels/ob_frame.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/panels/trade_fixture.h"

namespace trade {
namespace {

// Clicks on nodes of the tech tree and watches what reaches the player, the purse and the action
// table. Boxes, money checks and jumps are replaced by functions that write to the globals below,
// while the requests themselves run for real. SetUp shapes the prototypes first and only then
// creates the works building, whose room and hall serve as the places to click in. The dialog's
// operations, the action type and the difficulty are global, so TearDown puts them back.
constexpr int kHalle = 253, kMoebel = kProdukt, kApMoebel = kProdukt2, kKasse = 277, kRat = 38;

std::vector<int32_t> g_asked;
// The button every box reports: 1 accepts, and the decline test sets 2.
int32_t g_answer = 1;
const gm_ObjektInst* g_lager = nullptr;
int g_geld_checks = 0;
std::vector<int32_t> g_jumps;

int32_t box(io_TextRef text, int32_t, std::span<const io_Arg>) {
  g_asked.push_back(text.id);
  return g_answer;
}
// Counts the call and passes every time. A lack of money therefore shows only when the payment
// request runs.
bool geld_ok(gm_Character*, int32_t, int32_t) { return ++g_geld_checks, true; }
// Passes as well, and remembers which container was asked, so a test can tell the treasury from
// the purse.
bool lager_ok(const gm_ObjektInst* container, gm_ListHead, int32_t, int32_t) { return g_lager = container, true; }

struct TechTreeDialog : TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    g_asked.clear(), g_jumps.clear();
    g_answer = 1, g_lager = nullptr, g_geld_checks = 0;
    for (int f : {kMoebel, kApMoebel}) gm_ObjProt(f)->klasse = 1; // furnishings, priced by their word
    // Four action points are the price of this furnishing, so 3 are too few and 4 just suffice.
    gm_ObjProt(kApMoebel)->extra = 4;
    gm_ObjektProt* halle = gm_ObjProt(kHalle);
    halle->klasse = 2;
    gm_GebaeudeProt* w = gm_GebProt(kWerk);
    // Drops the slots set up before, so the building has exactly the five below. Slots added with
    // true come with the building; the two furnishings are only allowed and have to be built.
    w->slot_count = 0;
    fx_AddSlot(w, kHalle, true);
    fx_AddSlot(w, kRaum, true);
    fx_AddSlot(w, kMoebel, false);
    fx_AddSlot(w, kApMoebel, false);
    fx_AddSlot(w, kLager, true);
    gm_ObjektProt* kasse = gm_ObjProt(kKasse);
    kasse->klasse = 12;
    gm_GebaeudeProt* rat = gm_GebProt(kRat);
    rat->klasse = 15;
    rat->slot_count = 0;
    fx_AddSlot(rat, kKasse, true);
    // The works stay in the table so that the test sees them.
    kept = he_Types[LC_HE_OBJEKT_BAUEN];
    he_Types[LC_HE_OBJEKT_BAUEN] = {he_AllocNone, he_AllocNone};
    lc_ResetTechOps();
    lc_TechOp.box = box;
    lc_TechOp.check_geld = geld_ok;
    lc_TechOp.check_geld_lager = lager_ok;
    // The real wait carries out the queued requests before the click returns, so the tests can
    // read money and works without a Pump of their own.
    lc_TechOp.wait = ob_WaitRequest;
    gm_Hook.sv_QuickJump = [](gm_GebaeudeInst*, int32_t room, const char*) { g_jumps.push_back(room); };
    // Created only now, because a building takes its first objects from the slots of its
    // prototype.
    werk = Building(kWerk, me);
    ASSERT_NE(werk, nullptr);
    raum = gm_FindInListe(gm_FirstObjekt(werk), kRaum);
    halle_obj = gm_FindInListe(gm_FirstObjekt(werk), kHalle);
    ASSERT_NE(raum, nullptr);
    ASSERT_NE(halle_obj, nullptr);
  }
  void TearDown() override {
    lc_ResetTechOps();
    // Clears the works while the test's entry is still in he_Types, before the kept entry returns.
    he_ResetTable();
    he_Types[LC_HE_OBJEKT_BAUEN] = kept;
    main_Difficulty = 2;
    TradeTest::TearDown();
  }
  int Works(uint8_t type) {
    int n = 0;
    // he_fn_Handlung takes no arguments and continues the search he_FindFirst began, so no other
    // search may start inside this loop.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) ++n;
    return n;
  }
  he_TypeEntry kept{};
  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* raum = nullptr;
  gm_ObjektInst* halle_obj = nullptr;
};

TEST_F(TechTreeDialog, ThePriceFollowsTheDifficulty) {
  const double credits = eval_ObjektPreis2Credits(kMoebel, 100);
  ASSERT_GT(credits, 0.0);
  const struct {
    uint8_t difficulty;
    double factor;
  } cases[] = {{0, 0.5}, {2, 1.0}, {4, 1.5}};
  for (const auto& c : cases) {
    main_Difficulty = c.difficulty;
    // The factor is applied before the cut to whole money. A price of 5.5 at 1.5 would give 8,
    // where cutting first would give 7.
    EXPECT_EQ(lc_TechPreis(kMoebel), int32_t(credits * c.factor)) << int(c.difficulty);
  }
}

TEST_F(TechTreeDialog, WhatExistsIsJumpedToExceptInTheMainArea) {
  Put(halle_obj->id, kMoebel, 1);
  // False with no box and no jump: a piece standing in the hall makes the click do nothing.
  EXPECT_FALSE(lc_TechKlick(werk, halle_obj, kMoebel));
  EXPECT_TRUE(g_asked.empty());
  EXPECT_TRUE(g_jumps.empty());
  Put(raum->id, kMoebel, 1);
  // True is returned for a jump. The clicks that start a work return false as well, so success has
  // to be read from the works and the money.
  EXPECT_TRUE(lc_TechKlick(werk, raum, kMoebel));
  ASSERT_EQ(g_jumps.size(), 1u);
  EXPECT_EQ(g_jumps[0], int32_t(raum->id));
  EXPECT_EQ(Works(LC_HE_OBJEKT_BAUEN), 0);
}

TEST_F(TechTreeDialog, TooFewActionPointsSendNothing) {
  me->aktion[1] = 3;
  EXPECT_FALSE(lc_TechKlick(werk, raum, kApMoebel));
  // The question comes first and the refusal second, so the points are checked only after the
  // player has agreed.
  ASSERT_EQ(g_asked.size(), 2u);
  EXPECT_EQ(g_asked[0], LC_TXT_TECH_AP);
  EXPECT_EQ(g_asked[1], LC_TXT_TECH_ZU_WENIG_AP);
  Pump();
  EXPECT_EQ(me->aktion[1], 3);
  EXPECT_EQ(Works(LC_HE_OBJEKT_BAUEN), 0);

  me->aktion[1] = 4;
  g_asked.clear();
  EXPECT_FALSE(lc_TechKlick(werk, raum, kApMoebel));
  EXPECT_EQ(g_asked, std::vector<int32_t>{LC_TXT_TECH_AP});
  EXPECT_EQ(me->aktion[1], 0);
  EXPECT_EQ(Works(LC_HE_OBJEKT_BAUEN), 1);
}

TEST_F(TechTreeDialog, ADeclinedQuestionSendsNothing) {
  g_answer = 2;
  const int32_t money = MoneyOf(me);
  EXPECT_FALSE(lc_TechKlick(werk, raum, kMoebel));
  Pump();
  EXPECT_EQ(MoneyOf(me), money);
  EXPECT_EQ(Works(LC_HE_OBJEKT_BAUEN), 0);
}

TEST_F(TechTreeDialog, TheMoneyGroupIsExecutedWholeOrNotAtAll) {
  const int32_t price = lc_TechPreis(kMoebel);
  ASSERT_GT(price, 0);
  const int32_t money = MoneyOf(me);
  EXPECT_FALSE(lc_TechKlick(werk, raum, kMoebel));
  // Furnishings without a price in action points ask the money question instead.
  EXPECT_EQ(g_asked, std::vector<int32_t>{LC_TXT_TECH_GELD});
  EXPECT_EQ(g_geld_checks, 1);
  EXPECT_EQ(MoneyOf(me), money - price);
  ASSERT_EQ(Works(LC_HE_OBJEKT_BAUEN), 1);
  HE* work = he_FindFirst(1, HE_KEY_TYPE, int32_t(LC_HE_OBJEKT_BAUEN));
  // The work carries the furnishing in bytes 0 and 1 and the id of the room in bytes 4 to 7; its
  // owner is the building.
  EXPECT_EQ(he_GetData16(work, 0), kMoebel);
  EXPECT_EQ(he_GetData32(work, 4), int32_t(raum->id));
  EXPECT_EQ(int32_t(work->owner), int32_t(werk->id));

  // Too little money when it runs: the payment is refused and the work goes with it.
  he_ResetTable();
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  // One coin short. The check passes all the same, so the refusal comes from the request group
  // itself, and the money must stay whole.
  Put(me->id, kGeld, price - 1);
  EXPECT_FALSE(lc_TechKlick(werk, raum, kMoebel));
  EXPECT_EQ(MoneyOf(me), price - 1);
  EXPECT_EQ(Works(LC_HE_OBJEKT_BAUEN), 0);
}

TEST_F(TechTreeDialog, TheTownsBuildingPaysFromTheTreasury) {
  // The building counts as the town's because its owner is this person, so the pointer must be set
  // before the click.
  gm_StadtCharacter = stadt;
  gm_GebaeudeInst* rat = Building(kRat, stadt);
  ASSERT_NE(rat, nullptr);
  gm_ObjektInst* kasse = gm_FindInTree(gm_FirstObjekt(rat), kKasse);
  ASSERT_NE(kasse, nullptr);
  Put(kasse->id, kGeld, 50000);
  gm_GebaeudeInst* town_werk = Building(kWerk, stadt);
  gm_ObjektInst* town_raum = gm_FindInListe(gm_FirstObjekt(town_werk), kRaum);
  const int32_t money = MoneyOf(me);
  EXPECT_FALSE(lc_TechKlick(town_werk, town_raum, kMoebel));
  EXPECT_EQ(g_lager, kasse);
  // The purse is never asked: the treasury is checked through the other function, and the player's
  // own money stays as it was.
  EXPECT_EQ(g_geld_checks, 0);
  EXPECT_EQ(g_asked, std::vector<int32_t>{LC_TXT_TECH_STADTGELD});
  EXPECT_EQ(AmountIn(kasse->id, kGeld), 50000 - lc_TechPreis(kMoebel));
  EXPECT_EQ(MoneyOf(me), money);
  EXPECT_EQ(Works(LC_HE_OBJEKT_BAUEN), 1);
  gm_StadtCharacter = nullptr;
}

TEST(WeaponStand, OffersNothingWithoutTheProductionRight) {
  // Both start as true, so the first check proves that the function writes false and does not
  // merely leave the array alone.
  bool allowed[2] = {true, true};
  EXPECT_EQ(lc_RegalSpots(lc_WaffenSpots, 2, 0x02 | 0x400, allowed), 0);
  EXPECT_FALSE(allowed[0] || allowed[1]);
  EXPECT_EQ(lc_RegalSpots(lc_WaffenSpots, 2, LC_RECHT_WAFFEN, allowed), 2);
  // The book spots need no right, so an empty mask still opens both.
  EXPECT_EQ(lc_RegalSpots(lc_BuecherSpots, 2, 0, allowed), 2);
}

} // namespace
} // namespace trade
