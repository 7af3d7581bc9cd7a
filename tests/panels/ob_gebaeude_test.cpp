// The building options and works in a small model with the single-player command layer: the
// money rules (condition words, renovation levels, room prices by difficulty, the upgrade's
// refusals, the give-back), debt collection over cash and goods, and the options panel driven
// by clicks through the real frame: its buttons by the flag word, a buy that does nothing
// without the money and a refused group that changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_bauwerk.h"
#include "panels/ob_frame.h"
#include "panels/ob_gebaeude.h"
#include "platform/txt.h"
#include "tests/fixtures/model_records.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/shell/box_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Prototype ids in two separate number spaces: fx_SetObjekt fills objects and fx_SetGebaeude fills
// buildings. So kLager and kWerk2 can both be 42 without meeting.
constexpr int kGeld = IOTW_CURRENCY, kRaum = 133, kRaum2 = 134, kHalle = 253, kLager = 42;
constexpr int kWare = 341, kRoh = 460;
constexpr int kWerk = 41, kWerk2 = 42, kWerkTop = 44, kPacht = 30;
constexpr uint8_t kTischler = 64;

// Handler that does nothing, so an action of a type registered with it stays in the table and a
// test can read back the data its command wrote.
void keep(HE*) {}

// Fixture for every test that needs the model: one town, two players with 100000 each and a level
// 1 workshop of the first player. SetUp replaces global handlers, texts and hooks, so whatever it
// swaps must be noted first and put back in TearDown.
struct Buildings : boxt::BoxTest {
  void SetUp() override {
    BoxTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before going on.
    if (HasFatalFailure()) return;
    auto set = std::make_unique<fx_ProtoSet>();
    fx_ProtoSet* s = set.get();
    fx_ClearProtos(s);
    fx_SetObjekt(s, kGeld, 9, "Gulden");
    fx_SetObjekt(s, kRaum, 2, "ob_TISCHLEREI")->preis = 8;
    fx_SetObjekt(s, kRaum2, 2, "ob_HOLZLAGER")->preis = 8;
    fx_SetObjekt(s, kHalle, 2, "ob_EINGANGSHALLE");
    fx_SetObjekt(s, kLager, 5, "Warenlager");
    fx_SetObjekt(s, kWare, 1, "Stuhl")->preis = 40;
    fx_SetObjekt(s, kRoh, 23, "Holz")->preis = 4;
    // The same workshop at three levels. Each has one room and one store made with it, and one
    // more room that can be added.
    for (int p : {kWerk, kWerk2, kWerkTop}) {
      gm_GebaeudeProt* g = fx_SetGebaeude(s, p, 21, "Schreinerei");
      fx_AddSlot(g, kRaum, true);
      fx_AddSlot(g, kLager, true);
      fx_AddSlot(g, kWare, false);
      fx_AddSlot(g, kRaum2, false);
      g->lager1 = 8;
      g->raeume = 1; // a second place beside the room made with it
      // Gives 41 level 1, 42 level 2 and 44 level 3. With max_level 3 only kWerkTop has no further
      // step, which the upgrade test relies on.
      g->level = uint8_t(p == kWerk ? 1 : p == kWerk2 ? 2 : 3);
      g->max_level = 3;
      g->basis_wert = 2;
      // Fills the trades 64 to 69. The player's kTischler is among them, while trade 0, used for
      // the refused upgrade, is not.
      for (int i = 0; i < 6; ++i) g->berufe[i] = int8_t(kTischler + i);
    }
    fx_SetGebaeude(s, kWerkTop + 1, 21, "Schreinerei");
    gm_GebaeudeProt* pacht = fx_SetGebaeude(s, kPacht, 11, "Garten");
    fx_AddSlot(pacht, kLager, true);
    // The prototypes have to be on disk before gm_Open reads the same folder, and the persons and
    // buildings below are made from the opened model.
    ASSERT_TRUE(fx_WriteProtos(s, (dir + "/").c_str()));
    ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
    snprintf(gm_Staedte[0].name, sizeof gm_Staedte[0].name, "Augsburg");
    gm_Staedte[0].waehrung = kGeld;
    sv_CurrentStadt = 0;
    gm_CurrentDate.hour = 12;
    gm_MarktWare* ware = gm_GetMarktWare(0, kWare);
    if (!ware) {
      // When the town's market has no entry for the good, a fixed slot is cleared and taken over,
      // so the price below is set either way.
      ware = &gm_Maerkte[0].waren[3];
      *ware = {};
      ware->ware = kWare;
    }
    ware->vorraetig = 1;
    // The debt tests build on this price: half of 100 makes 50 for a seized piece.
    ware->preis = 100.0f;
    stadt = fx_Person(0, 10);
    me = fx_Person(1, 6);
    other = fx_Person(2, 6);
    gm_StadtCharacter = stadt;
    gm_CurrentPlayer = me;
    me->beruf = kTischler;
    fx_Put(me->id, kGeld, 100000);
    fx_Put(other->id, kGeld, 100000);
    he_ResetTable();
    for (uint8_t t : {uint8_t(HE_GEB_VERKAUFEN), uint8_t(HE_GEB_RENOVIEREN), uint8_t(HE_GEB_RAUM_UPGRADEN),
                      uint8_t(HE_GEB_UPGRADEN), uint8_t(HE_EVT_BRAND)}) {
      // The old entry is saved before he_Register overwrites it; TearDown reads it back from the
      // same index.
      saved[t] = he_Types[t];
      he_Register(t, keep, keep); // kept to be looked at
    }
    ob_ResetFrame();
    ob_InstallGebaeudeHooks();
    write_panel_forms();
    for (const auto& [id, text] : texts()) {
      // Only the pointer is swapped. The new texts are string literals, which live as long as the
      // program, so nothing has to be freed.
      old_texts.push_back({id, txt_Texts[id]});
      txt_Texts[id] = text;
    }
    werk = fx_Building(kWerk, me);
    ASSERT_NE(werk, nullptr);
  }
  // gtest runs this even when SetUp stopped early. Then old_texts may be empty and saved still
  // zeroed, and the loops simply have nothing to put back.
  void TearDown() override {
    for (const auto& [id, text] : old_texts) txt_Texts[id] = text;
    // An entry counts as saved when its run handler is set; the types SetUp did not touch are
    // still zero here and are left alone.
    for (int t = 0; t < HE_TYPES; ++t)
      if (saved[t].run) he_Types[t] = saved[t];
    he_ResetTable();
    gm_StadtCharacter = nullptr;
    gm_CurrentPlayer = nullptr;
    // Difficulty is a global that the room price test changes, so it goes back to 1 for the tests
    // that follow.
    main_Difficulty = 1;
    main_GameMode = 0;
    gm_ResetHooks();
    gm_Reset();
    BoxTest::TearDown();
  }
  // The word in brackets becomes the button's label, so "%ia[Sell]$A" is found as "Sell" by
  // shown(). Changing a word here means changing it in the panel tests too. The last text takes
  // the worth of the seized goods.
  static std::vector<std::pair<int32_t, const char*>> texts() {
    return {{OB_TXT_GEB_VERKAUFEN, "%ia[Sell]$A"},      {OB_TXT_GEB_RENOVIEREN, "%ia[Renovate]$A"},
            {OB_TXT_GEB_ABREISSEN, "%ia[Tear down]$A"}, {OB_TXT_GEB_TECHTREE, "%ia[Tech tree]$A"},
            {OB_TXT_GEB_RAEUME, "%ia[Rooms]$A"},        {OB_TXT_GEB_UPGRADE, "%ia[Upgrade]$A"},
            {OB_TXT_GEB_KAUFEN, "%ia[Buy]$A"},          {OB_TXT_GEB_ANGEBOT, "%ia[Offer]$A"},
            {OB_TXT_GEB_ZURUECKZIEHEN, "%ia[Withdraw]$A"}, {OB_TXT_GEB_RUECKGABE, "%ia[Give back]$A"},
            {OB_TXT_GEPFAENDET, "Goods worth %i were seized."}};
  }
  void write_panel_forms() {
    ASSERT_TRUE(ftree_MakeDirs(dir + "/forms/panel"));
    // The order of the windows matters: read_buttons takes the buttons from index 1, the larger
    // sub window.
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/panel/gebaeude_optionen_pergament.form").c_str(),
                                formw_Build({boxt::text_window(440, 420), boxt::sub_window(20, 16, 400, 340),
                                             boxt::sub_window(20, 364, 400, 40)},
                                            2)));
    // The file system is closed and opened again on the folder after the form is written, so the
    // form is already there when vfs_init runs.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  }
  // The send functions only queue requests. Their effect on money and works is looked at after
  // these polls, so a test that checks a result must pump first.
  static void Pump(int n = 8) {
    for (int i = 0; i < n; ++i) sv_PollCommands();
  }
  static int32_t MoneyOf(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), 0); }
  // Collects the works of one type. he_fn_Handlung takes no argument and goes on with the search
  // he_FindFirst began, so no other search may start inside the loop.
  static std::vector<HE*> Of(uint8_t type) {
    std::vector<HE*> out;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) out.push_back(a);
    return out;
  }
  // Puts a building up for sale directly, without a command, so cm_RequestCount does not move.
  // Both halves are needed for a consistent sale: the action with building id and price, and the
  // flag in the building's status.
  HE* Sale(gm_GebaeudeInst* geb, int32_t price) {
    HE_request r = he_NewRequest(HE_GEB_VERKAUFEN, -1, HE_FLAG_DECIDING);
    std::memcpy(r.data + he_verk::BUILDING, &geb->id, 4);
    std::memcpy(r.data + he_verk::PRICE, &price, 4);
    geb->status |= OB_GEB_ZU_VERKAUFEN;
    return he_Create(&r);
  }

  he_TypeEntry saved[HE_TYPES] = {};
  std::vector<std::pair<int32_t, const char*>> old_texts;
  gm_Character* me = nullptr;
  gm_Character* other = nullptr;
  gm_Character* stadt = nullptr;
  gm_GebaeudeInst* werk = nullptr;
};

// The two panels use different scales for the same condition: 59 gives word 3 in the options and 4
// in the reduced panel, 89 gives 0 and 1. Both end at word 9 for a ruin.
TEST(BuildingMoney, TheConditionWordsAndTheRenovationLevels) {
  struct Word {
    int32_t zustand, options, reduced;
  } words[] = {{100, 0, 0}, {59, 3, 4}, {0, 9, 9}, {95, 0, 0}, {89, 0, 1}};
  for (const Word& w : words) {
    EXPECT_EQ(ob_ZustandIndex(w.zustand, false), w.options) << w.zustand;
    EXPECT_EQ(ob_ZustandIndex(w.zustand, true), w.reduced) << w.zustand;
  }
  // The three levels repair a quarter, half and all of the missing points. At 60 of 100 that is
  // 10, 20 and 40 points, at 128 each 1280, 2560 and 5120. The costs are shares of the full cost,
  // not of the rounded points: at 90 the first level gives 2 points but costs 1250, a quarter of
  // 5000.
  struct Reno {
    int32_t zustand, voll, c;
    int32_t punkte[3], kosten[3];
  } renos[] = {
      {60, 10000, 128, {10, 20, 40}, {1280, 2560, 5120}},   // 50 a point is below the least
      {90, 100000, 500, {2, 5, 10}, {1250, 2500, 5000}},    // the share of a large value
      {100, 10000, 0, {0, 0, 0}, {0, 0, 0}},                // nothing to do
  };
  for (const Reno& r : renos) {
    SCOPED_TRACE(r.zustand);
    const ob_Renovierung got = ob_RenovierungFuer(r.zustand, r.voll);
    EXPECT_EQ(got.je_punkt, r.c);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got.punkte[i], r.punkte[i]) << i;
      EXPECT_EQ(got.kosten[i], r.kosten[i]) << i;
    }
  }
}

// A typed price is held between value times lo and value times hi. With a value of 1000 and limits
// 0.5 and 1.5, 50 becomes 500, 5000 becomes 1500 and 1200 stays; a negative entry ends at the
// lower limit. The expected figure goes through ob_ReadGeld as well, so only the limits are fixed
// here, not the conversion.
TEST(BuildingMoney, TypedPricesStayInTheirRange) {
  struct Case {
    int32_t typed, value;
    float lo, hi;
    int32_t base;
  } cases[] = {{50, 1000, 0.5f, 1.5f, 500},   {5000, 1000, 0.5f, 1.5f, 1500}, {1200, 1000, 0.5f, 1.5f, 1200},
               {-7, 1000, 0.5f, 10.0f, 500}, {99999, 1000, 0.5f, 10.0f, 10000}};
  for (const Case& c : cases) EXPECT_EQ(ob_PreisInBasis(c.typed, c.value, c.lo, c.hi), ob_ReadGeld(c.base)) << c.typed;
}

// Sending joins the payment and the work in one group. The first part shows both happening with
// the middle level, the second shows neither happening when the money is one short.
TEST_F(Buildings, TheRenovationIsOneGroupAndARefusedOneChangesNothing) {
  werk->zustand = 60;
  const ob_Renovierung reno = ob_CalcRenovierung(werk);
  ASSERT_GT(reno.kosten[1], 0);
  const ob_Zahler z = ob_RenovierungZahler(werk, me);
  EXPECT_EQ(z.id, +me->id);
  const int32_t money = MoneyOf(me);
  ASSERT_GE(ob_SendRenovierung(werk, z, reno.punkte[1], reno.kosten[1]), 0);
  Pump();
  std::vector<HE*> works = Of(HE_GEB_RENOVIEREN);
  ASSERT_EQ(works.size(), 1u);
  EXPECT_EQ(he_GetData32(works[0], he_reno::BUILDING), +werk->id);
  EXPECT_EQ(he_GetData32(works[0], he_reno::POINTS), reno.punkte[1]);
  EXPECT_EQ(he_GetData32(works[0], he_reno::COST), reno.kosten[1]);
  EXPECT_EQ(MoneyOf(me), money - reno.kosten[1]);
  // Money spent meanwhile: the group is refused whole.
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  // One less than the dearest level costs, the closest amount that must still be refused.
  fx_Put(me->id, kGeld, reno.kosten[2] - 1);
  ob_SendRenovierung(werk, z, reno.punkte[2], reno.kosten[2]);
  Pump();
  // The one work left is the accepted one from above; the refused group added none.
  EXPECT_EQ(Of(HE_GEB_RENOVIEREN).size(), 1u);
  EXPECT_EQ(MoneyOf(me), reno.kosten[2] - 1);
  // A building the town runs pays from its treasury; without one nothing is done.
  werk->betreiber = stadt->slot;
  EXPECT_EQ(ob_RenovierungZahler(werk, me).id, -1);
  EXPECT_EQ(ob_SendRenovierung(werk, ob_RenovierungZahler(werk, me), 1, 1), -1);
}

TEST_F(Buildings, RoomsCostByDifficultyAndAFullBuildingTakesNoMore) {
  const float credits = eval_ObjektPreis2Credits(kRaum2, 100);
  ASSERT_GT(credits, 0.0f);
  main_Difficulty = 0;
  // Difficulty 0 halves the price and 2 charges it in full. The product is cut to a whole number,
  // not rounded.
  EXPECT_EQ(ob_RaumPreis(kRaum2), int32_t(credits * 0.5f));
  main_Difficulty = 2;
  EXPECT_EQ(ob_RaumPreis(kRaum2), int32_t(credits));
  int16_t rooms[OB_RAUM_MAX];
  // Of the four slots only the two rooms are listed; the store and the good are passed over.
  ASSERT_EQ(ob_ListRaeume(werk, rooms), 2);
  EXPECT_EQ(rooms[0], kRaum);
  EXPECT_EQ(rooms[1], kRaum2);
  // Two places in all, the one made with the building and the one from raeume, less the room
  // already standing.
  EXPECT_EQ(ob_FreiePlaetze(werk), 1);
  const int32_t money = MoneyOf(me);
  // The return is 0 when the request was sent, otherwise the id of the text that tells the player
  // why not.
  EXPECT_EQ(ob_SendRaum(werk, me, kRaum2), 0);
  Pump();
  std::vector<HE*> works = Of(HE_GEB_RAUM_UPGRADEN);
  ASSERT_EQ(works.size(), 1u);
  EXPECT_EQ(works[0]->owner, +werk->id);
  EXPECT_EQ(he_GetData16(works[0], he_gakt::ROOM_PROT), kRaum2);
  EXPECT_EQ(MoneyOf(me), money - ob_RaumPreis(kRaum2));
  // A room under construction already takes its place. The work is kept by the empty handler, so
  // nothing has been built yet and the count still drops to 0.
  EXPECT_EQ(ob_FreiePlaetze(werk), 0);
  // Two places, one room built and one being built: full.
  EXPECT_EQ(ob_SendRaum(werk, me, kRaum2), OB_TXT_RAUM_VOLL);
  Pump();
  EXPECT_EQ(Of(HE_GEB_RAUM_UPGRADEN).size(), 1u);
}

// Progress is the time passed since the start divided by the span to the next run, held between 0
// and 1. A span of zero or less gives 0, so there is no division by it.
TEST_F(Buildings, TheRoomProgressStaysWithinNoneAndAll) {
  HE a{};
  a.start_date = a.next_run = gm_CurrentDate;
  EXPECT_EQ(ob_RaumFortschritt(&a), 0.0f); // no span
  gm_AddTime(&a.next_run, 2, 0, 0);
  EXPECT_EQ(ob_RaumFortschritt(&a), 0.0f);
  // Despite its name this keeps the date from before the clock is moved, to set it back further
  // down.
  gm_Date later = gm_CurrentDate;
  gm_AddTime(&gm_CurrentDate, 1, 0, 0);
  EXPECT_FLOAT_EQ(ob_RaumFortschritt(&a), 0.5f);
  // Now 6 units into a span of 2, which must stop at 1 instead of giving 3.
  gm_AddTime(&gm_CurrentDate, 5, 0, 0);
  EXPECT_EQ(ob_RaumFortschritt(&a), 1.0f);
  gm_CurrentDate = later;
  gm_AddTime(&a.start_date, 5, 0, 0); // starts after its next run
  EXPECT_EQ(ob_RaumFortschritt(&a), 0.0f);
}

// Each case passes the checks of the other two rows as far as it can, so the text returned tells
// which rule refused. The workshop is below its top level, so first the trade and then, with the
// right trade, the site decides.
TEST_F(Buildings, TheUpgradeIsRefusedAtTheTopForAnotherTradeAndOffItsSite) {
  gm_GebaeudeInst* top = fx_Building(kWerkTop, me);
  struct Case {
    const char* what;
    gm_GebaeudeInst* geb;
    uint8_t beruf;
    int32_t text;
  } cases[] = {
      {"at its top level", top, kTischler, OB_TXT_UPGRADE_SPITZE},
      {"another trade", werk, 0, OB_TXT_UPGRADE_BERUF_A},
      {"no site found for it", werk, kTischler, OB_TXT_UPGRADE_BAUPLATZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    me->beruf = c.beruf;
    EXPECT_EQ(ob_UpgradeVerboten(c.geb, me), c.text);
  }
  // The price is 0.3 of the value of the next level's prototype, not of the building as it stands.
  EXPECT_EQ(ob_UpgradeKosten(werk), int32_t(0.3 * double(eval_GetProtWert(kWerk2))));
}

// The price is half the sum of two class values, cut to a whole number: 1000 and 3001 make 4001,
// and half of that is 2000. For such a building giving back takes the place of selling, tearing
// down and upgrading.
TEST_F(Buildings, TheGiveBackPaysHalfTheClassValuesAndTheTownTakesTheBuilding) {
  gm_GebaeudeInst* garten = fx_Building(kPacht, me);
  ASSERT_NE(garten, nullptr);
  gm_SetInt32(garten->klassen_daten, 0, 1000);
  gm_SetInt32(garten->klassen_daten, 4, 3001);
  EXPECT_EQ(ob_RueckgabePreis(garten), 2000);
  const ob_GebInhalt c = ob_GebaeudeInhalt(garten, me, false, false, false);
  EXPECT_TRUE(c.da[OB_KNOPF_RUECKGABE]);
  EXPECT_FALSE(c.da[OB_KNOPF_VERKAUFEN] || c.da[OB_KNOPF_ABREISSEN] || c.da[OB_KNOPF_UPGRADE]);
  const int32_t money = MoneyOf(me);
  ASSERT_GE(ob_SendRueckgabe(garten), 0);
  Pump();
  EXPECT_EQ(MoneyOf(me), money + 2000);
  EXPECT_EQ(garten->besitzer, +stadt->slot);
  EXPECT_EQ(garten->betreiber, +stadt->slot);
  // The first class value now holds the price paid in place of the 1000 set above.
  EXPECT_EQ(gm_GetInt32(garten->klassen_daten, 0), 2000);
}

// ---- debt collection ----

struct Debts : Buildings {
  // Takes all cash from the debtor, so that each test decides what there is to collect, and notes
  // the creditor's money to compare against.
  void SetUp() override {
    Buildings::SetUp();
    if (HasFatalFailure()) return;
    gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
    creditor_money = MoneyOf(other);
    store = fx_Store(werk, kLager);
    ASSERT_NE(store, nullptr);
    unit = int32_t(eval_GetMarktPreis(kWare, 0) * 0.5f);
  }
  int32_t Stock() {
    gm_ObjektInst* w = gm_FindInListe(gm_Children(store), kWare);
    return w ? w->amount : 0;
  }
  gm_ObjektInst* store = nullptr;
  int32_t creditor_money = 0, unit = 0;
};

// The debt of 1000 takes the 300 in cash first. The remaining 700 at 50 a piece need 14 pieces,
// which leaves 16 of 30. The creditor gets the full 1000 in money, not the goods, and the report
// is added behind the text already in the buffer.
TEST_F(Debts, CashFirstThenGoodsAtHalfThePriceAndTheGamePaysTheirWorth) {
  ASSERT_EQ(unit, 50);
  fx_Put(me->id, kGeld, 300);
  fx_Put(store->id, kWare, 30);
  char report[256] = "Debt: ";
  EXPECT_EQ(ob_Pfaenden(me, other->id, 1000, 0, report, sizeof report), 1000);
  Pump();
  EXPECT_EQ(MoneyOf(me), 0);
  EXPECT_EQ(Stock(), 16); // 14 pieces for 700
  EXPECT_EQ(MoneyOf(other), creditor_money + 1000);
  EXPECT_STREQ(report, "Debt: Goods worth 700 were seized.");
}

// With neither cash nor goods the full amount is still transferred and the debtor ends at -800.
// The return value is 0 all the same, so callers can't read it as the sum that moved.
TEST_F(Debts, WithNothingToTakeTheWholeAmountGoesUnchecked) {
  char report[64] = {};
  EXPECT_EQ(ob_Pfaenden(me, other->id, 800, 0, report, sizeof report), 0);
  Pump();
  EXPECT_EQ(MoneyOf(me), -800);
  EXPECT_EQ(MoneyOf(other), creditor_money + 800);
  EXPECT_STREQ(report, "");
}

// Four pieces at 50 cover 200 of the 1000. Once something was found the rest is dropped and the
// debtor stays at 0, unlike the case with nothing at all, which goes below zero.
TEST_F(Debts, GoodsCoveringAPartLeaveTheRestUncollectedAndTheReportInItsBuffer) {
  fx_Put(store->id, kWare, 5); // a stock of 4: the store's entry keeps one piece
  fx_Put(store->id, kRoh, 3); // the second kind of pass: priced 0 by the market, skipped
  struct Guarded {
    char report[12];
    char canary[8];
  } g{};
  // The canary lies right behind the report, so a write past the 12 bytes would show. Eleven
  // characters and the end mark fit, which is exactly "Goods worth".
  std::memset(g.canary, 'x', sizeof g.canary);
  EXPECT_EQ(ob_Pfaenden(me, other->id, 1000, 0, g.report, sizeof g.report), 200);
  Pump();
  EXPECT_EQ(Stock(), 1); // never more than the store holds
  EXPECT_EQ(MoneyOf(me), 0);
  EXPECT_EQ(MoneyOf(other), creditor_money + 200);
  EXPECT_EQ(std::string(g.report), std::string("Goods worth").substr(0, sizeof g.report - 1));
  for (char c : g.canary) EXPECT_EQ(c, 'x');
}

// ---- the options panel through the frame ----

struct Shown {
  // A copy of what a button showed. The panel's objects are gone once it closes, and the tests
  // compare only after that.
  std::string label;
  bool enabled;
};
std::vector<Shown> g_shown;
bool g_box = false;

// Has to run from a frame script while the panel is open. It clears the last snapshot first, so a
// panel that did not open leaves an empty list and not the buttons of the case before.
void read_buttons() {
  g_shown.clear();
  for (const d2_Form& f : d2_Forms) {
    if (!f.in_use || std::string(f.name) != std::string(OB_FORM_GEB_OPTIONEN) || f.window_count < 2) continue;
    const d2_Win* w = d2_GetWin(f.windows[1]);
    for (int32_t i = 0; w && i < w->object_count; ++i)
      if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->button && o->label[0])
        g_shown.push_back({o->label, o->disabled == 0});
  }
}

// Null means there was no such button, which differs from one that is there but disabled. The
// pointer goes into g_shown and holds until the next read_buttons.
const Shown* shown(const char* label) {
  for (const Shown& s : g_shown)
    if (s.label == label) return &s;
  return nullptr;
}

// Flags act in two ways: "off" lists buttons that are there but disabled, "gone" those that are
// missing. A busy building keeps Rooms and Upgrade usable and disables the other four.
TEST_F(Buildings, TheOwnersButtonsFollowTheFlagWord) {
  struct Case {
    uint16_t status;
    std::vector<const char*> off, gone;
  } cases[] = {
      {0, {}, {}},
      {OB_GEB_BESCHAEFTIGT, {"Sell", "Renovate", "Tear down", "Tech tree"}, {}},
      {OB_GEB_KEIN_UPGRADE, {"Upgrade"}, {}},
      {OB_GEB_KEIN_ABRISS_A, {}, {"Tear down"}},
      {OB_GEB_KEIN_ABRISS_B, {}, {"Tear down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    werk->status = c.status;
    // The script goes by frame numbers, so the count has to start again for each panel.
    boxt::g_frames = 0;
    boxt::g_script = [](int32_t frame) {
      if (frame == 2) read_buttons();
      if (frame == 3) BoxTest::right_click();
    };
    // Returns only after the panel has closed, so the script must close it itself, and the
    // snapshot from frame 2 is complete by the next line.
    ob_GebaeudeOptionen(werk);
    boxt::g_script = nullptr;
    EXPECT_EQ(forms_open(), 0);
    for (const char* b : {"Sell", "Renovate", "Tear down", "Tech tree", "Rooms", "Upgrade"}) {
      // The string_view makes the search compare the text; two plain char pointers would be
      // compared by address.
      const bool gone = std::find(c.gone.begin(), c.gone.end(), std::string_view(b)) != c.gone.end();
      const bool off = std::find(c.off.begin(), c.off.end(), std::string_view(b)) != c.off.end();
      const Shown* s = shown(b);
      ASSERT_EQ(s != nullptr, !gone) << b;
      if (s) EXPECT_EQ(s->enabled, !off) << b;
    }
    EXPECT_EQ(shown("Buy"), nullptr);
  }
}

// The price equals the player's money exactly, the edge where the button is shown but the click
// must lead nowhere: no question, no request, no new owner.
TEST_F(Buildings, TheBuyButtonDoesNothingWithoutMoreMoneyThanThePrice) {
  gm_GebaeudeInst* theirs = fx_Building(kWerk, other);
  ASSERT_NE(Sale(theirs, MoneyOf(me)), nullptr); // exactly what the player holds
  const int32_t requests = cm_RequestCount;
  g_box = false;
  boxt::g_frames = 0;
  boxt::g_script = [](int32_t frame) {
    if (frame == 2) {
      read_buttons();
      for (const d2_Form& f : d2_Forms)
        if (f.in_use && std::string(f.name) == std::string(OB_FORM_GEB_OPTIONEN))
          if (const d2_Win* w = d2_GetWin(f.windows[1]))
            for (int32_t i = 0; i < w->object_count; ++i)
              if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->button && std::string(o->label) == "Buy")
                BoxTest::click(o);
    }
    // The options panel is one open form; a second one in the frames after the click would be the
    // question before buying.
    if (frame > 3 && frame < 8 && forms_open() > 1) g_box = true;
    if (frame == 8) BoxTest::right_click();
  };
  ob_GebaeudeOptionen(theirs);
  boxt::g_script = nullptr;
  ASSERT_NE(shown("Buy"), nullptr);
  EXPECT_FALSE(g_box) << "a question opened";
  EXPECT_EQ(cm_RequestCount, requests);
  EXPECT_EQ(theirs->besitzer, +other->slot);
}

// The three switches after the player stand for a building on sale, a burning one and the reduced
// panel. A pending offer leaves the offer button inactive, while a sale replaces it with the buy
// button.
TEST_F(Buildings, AStrangersBuildingOffersAnOfferUnlessOnePends) {
  gm_GebaeudeInst* theirs = fx_Building(kWerk, other);
  ob_GebInhalt c = ob_GebaeudeInhalt(theirs, me, false, false, false);
  EXPECT_TRUE(c.fremd);
  EXPECT_TRUE(c.da[OB_KNOPF_ANGEBOT] && c.aktiv[OB_KNOPF_ANGEBOT]);
  EXPECT_FALSE(c.da[OB_KNOPF_VERKAUFEN] || c.da[OB_KNOPF_KAUFEN]);
  theirs->status |= OB_GEB_ANGEBOT;
  c = ob_GebaeudeInhalt(theirs, me, false, false, false);
  EXPECT_FALSE(c.aktiv[OB_KNOPF_ANGEBOT]);
  c = ob_GebaeudeInhalt(theirs, me, true, false, false);
  EXPECT_TRUE(c.da[OB_KNOPF_KAUFEN]);
  EXPECT_FALSE(c.da[OB_KNOPF_ANGEBOT]);
  // The owner sees the fire button while a fire burns, the reduced panel only the works.
  EXPECT_TRUE(ob_GebaeudeInhalt(werk, me, false, true, false).da[OB_KNOPF_BRAND]);
  c = ob_GebaeudeInhalt(werk, me, false, false, true);
  EXPECT_TRUE(c.da[OB_KNOPF_RENOVIEREN] && c.da[OB_KNOPF_TECHTREE] && c.da[OB_KNOPF_RAEUME] && c.da[OB_KNOPF_UPGRADE]);
  EXPECT_FALSE(c.da[OB_KNOPF_VERKAUFEN] || c.da[OB_KNOPF_ABREISSEN]);
}

TEST_F(Buildings, TheFireIsFoughtWithPointsAndTheDrawDecidesWhatIsSent) {
  HE_request r = he_NewRequest(HE_EVT_BRAND, -1, HE_FLAG_DECIDING);
  // The fire carries the building's id at the start of its data, which is how ob_FindBrand matches
  // it to the workshop.
  std::memcpy(r.data, &werk->id, 4);
  HE* fire = he_Create(&r);
  ASSERT_NE(fire, nullptr);
  ASSERT_EQ(ob_FindBrand(werk), fire);
  me->aktion[GM_AKTION_PUNKTE] = 10;
  EXPECT_EQ(ob_BrandVersuch(fire, me, 1, 0.6f), 0); // 0.5 is the chance of two points
  Pump();
  EXPECT_EQ(me->aktion[GM_AKTION_PUNKTE], 8);
  EXPECT_NE(ob_FindBrand(werk), nullptr);
  EXPECT_EQ(ob_BrandVersuch(fire, me, 2, 0.79f), 1);
  Pump();
  EXPECT_EQ(me->aktion[GM_AKTION_PUNKTE], 4);
  // Only the successful try removes the fire's action; after the failed one it was still found.
  EXPECT_EQ(ob_FindBrand(werk), nullptr);
}

} // namespace
