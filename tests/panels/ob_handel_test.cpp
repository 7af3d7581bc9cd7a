// The trade and transport panel: prices by kind of building, moves out of a storage into the
// inventory with the trade factor's saving, the moves it skips, the pending cost of goods
// picked, the inventory sold into the market, the right click that first returns the goods,
// the inventory window's slots and the market stall loop.
#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_contacts.h"
#include "locations/lc_handel.h"
#include "locations/lc_location.h"
#include "locations/lc_markt.h"
#include "panels/ob_handel.h"
#include "panels/ob_inventar.h"
#include "shell/ingame/sv_status.h"
#include "tests/panels/trade_fixture.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_obj.h"

namespace trade {
namespace {

// Builds on the shared trade town: one market with its stall, stock and list of traded goods, plus
// an open trade form to draw cells in. Tests that run the whole panel close that form first,
// because the panel opens its own.
struct Market : TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // asked for here before the town is used.
    if (HasFatalFailure()) return;
    markt = Building(kMarkt, stadt);
    stall = StoreOf(markt, kStall);
    stand = StoreOf(markt, kStand);
    liste = StoreOf(markt, kListe);
    ASSERT_NE(stand, nullptr);
    ASSERT_NE(liste, nullptr);
    stand->amount = 2; // capacity 40
    form = d2_LoadForm(0, 0, kTradeForm);
    ASSERT_GE(form, 0);
  }
  void TearDown() override {
    // A test that closed the form itself has set the handle to -1, which keeps it from being
    // closed twice.
    if (form >= 0) d2_CloseForm(form);
    TradeTest::TearDown();
  }
  // The market's cells filled and drawn with amounts, the good's cell set to the amount.
  lc_WarenSlot* pick(int ware, int32_t amount) {
    // Filling comes first and drawing second: the loop below finds the good by what filling put
    // into the cells and then writes through the icon that drawing gave the cell.
    lc_FillMarktSlots(stand, liste);
    lc_DrawMarktSlots(form, 2, LC_INPUT_AMOUNTS, markt);
    for (lc_WarenSlot& s : lc_MainSlots)
      if (s.ware == ware) {
        // The three numbers are the lower bound, the upper bound and the value, so the pick lies
        // between 0 and the stock of the cell.
        d2_SetObjValue(s.icon, 0, s.bestand, amount);
        return &s;
      }
    // Null means the market shows no cell for the good. Callers assert on it, since without a
    // picked amount the move under test would do nothing.
    return nullptr;
  }
  gm_GebaeudeInst* markt = nullptr;
  gm_ObjektInst* stall = nullptr;
  gm_ObjektInst* stand = nullptr;
  gm_ObjektInst* liste = nullptr;
  int32_t form = -1;
};

TEST_F(Market, PricesFollowTheKindOfBuilding) {
  gm_GebaeudeInst* werk = Building(kWerk, stranger);
  werk->faktor = 1.5f;
  gm_GebaeudeInst* kontor = Building(kKontor, stadt);
  snprintf(gm_Staedte[1].name, sizeof gm_Staedte[1].name, "Lübeck");
  gm_Staedte[1].waehrung = kGeld;
  // The first number in the trading post's class data is the town it trades with. Setting it to 1
  // leads the price lookup to gm_Maerkte[1] and its 777, while the other cases use the price in
  // town 0.
  gm_SetInt32(kontor->klassen_daten, 0, 1);
  gm_Maerkte[1].waren[0].ware = kWare;
  gm_Maerkte[1].waren[0].vorraetig = 1;
  gm_Maerkte[1].waren[0].preis = 777.0f;
  // The expectations are multiples of this base price, so it has to be above zero; otherwise a
  // wrong factor would still compare equal.
  const float p = eval_GetMarktPreis(kWare, 0);
  ASSERT_GT(p, 0.0f);
  ob_HandelZugang priced_market, priced_other, unpriced;
  priced_market.priced = priced_market.market = true;
  priced_other.priced = true;
  // The prices are computed while the table is being filled, before any comparison. The market
  // adds a tenth when it sells and takes off a tenth when it buys, the workshop applies its own
  // factor of 1.5 both ways, and the trading post's 777 stays as it is.
  struct Case {
    const char* what;
    float got, want;
  } cases[] = {
      {"buy at the market", ob_KaufPreis(markt, kWare, OB_HT_MARKTSTAND), p * 1.1f},
      {"buy at a foreign workshop", ob_KaufPreis(werk, kWare, OB_HT_LAGER), p * 1.5f},
      {"buy at a trading post", ob_KaufPreis(kontor, kWare, OB_HT_FERNEINKAUF), 777.0f},
      {"sell at the market", ob_VerkaufPreis(markt, kWare, priced_market), p * 0.9f},
      {"sell at a priced workshop", ob_VerkaufPreis(werk, kWare, priced_other), p * 1.5f},
      {"hand over unpriced", ob_VerkaufPreis(werk, kWare, unpriced), 0.0f},
      {"cell: building price at the market", lc_GebPreis(markt, kWare), p * 1.1f},
      {"cell: lower price", lc_NiedrigPreis(markt, kWare), p * 0.9f},
      {"cell: trading post", lc_GebPreis(kontor, kWare), 777.0f},
  };
  // The comparison allows for float rounding, because products such as p * 1.1f need not come out
  // bit for bit the same along two paths.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
}

TEST_F(Market, AccessFlagsFollowOwnerMarketAndMode) {
  gm_GebaeudeInst* werk = Building(kWerk, me);
  ob_HandelZugang z = ob_GetHandelZugang(werk, OB_HT_LAGER);
  EXPECT_TRUE(z.own);
  EXPECT_FALSE(z.foreign || z.priced || z.market);
  z = ob_GetHandelZugang(markt, OB_HT_MARKTSTAND);
  EXPECT_TRUE(z.market && z.priced && z.foreign);
  EXPECT_FALSE(z.own);
  // The mode outweighs the owner here: the player's own workshop is own in storage mode but
  // foreign when buying from afar.
  EXPECT_TRUE(ob_GetHandelZugang(werk, OB_HT_FERNEINKAUF).foreign);
  // The lookup is given the stall but has to answer with the stand, the store that holds the goods
  // for sale.
  EXPECT_EQ(ob_FindHandelLager(markt, OB_HT_MARKTSTAND, stall, nullptr), stand);
}

TEST_F(Market, BuyingIntoTheInventoryPaysTheMarketPriceAndTheSavingOnlyFromOneUnitUp) {
  // An entry in the list makes the stall trade a good, and the stand holds the stock. A good needs
  // both before it can be bought.
  Put(liste->id, kWare, 1);
  Put(liste->id, kWare2, 1);
  Put(stand->id, kWare, 11);
  Put(stand->id, kWare2, 11);
  // The trade factor lowers the price only if the whole purchase saves at least this one unit of
  // currency.
  const int32_t unit = gm_Waehrung2Geld(1, 0);
  struct Case {
    const char* what;
    int ware;
    int32_t amount;
    float factor;
    bool saving; // the factor applies
  } cases[] = {
      {"at factor 1", kWare, 2, 1.0f, false},
      {"a saving of a unit or more", kWare, 1, 1.5f, true},
      {"a saving below one unit", kWare2, 1, 1.001f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float price = eval_GetMarktPreis(c.ware, 0) * 1.1f;
    // Ties the table's flag to the rule, so a change in base prices shows up here and not as a
    // puzzling sum below. One piece at factor 1.5 saves a third of its price, at 1.001 about a
    // thousandth, and at factor 1 nothing.
    ASSERT_EQ(c.saving, double(c.amount) * price * (1.0 - 1.0 / c.factor) >= unit);
    // Read anew for each case, because the purchases before it have already moved money from the
    // player to the town.
    const int32_t money = MoneyOf(me), held = AmountIn(me->id, c.ware), town = MoneyOf(stadt);
    ASSERT_NE(pick(c.ware, c.amount), nullptr);
    EXPECT_EQ(ob_TransportFromLager(me->id, stand, markt, true, me, c.factor, 0, OB_HT_MARKTSTAND), 1);
    // The price of a single piece is cut to a whole number before it is multiplied. At 10.6 two
    // pieces would cost 20, not the 21 that cutting the total would give.
    const int32_t each = int32_t(price / (c.saving ? c.factor : 1.0f));
    EXPECT_EQ(AmountIn(me->id, c.ware), held + c.amount);
    EXPECT_EQ(MoneyOf(me), money - c.amount * each);
    EXPECT_EQ(MoneyOf(stadt), town + c.amount * each);
    // Empties the inventory of the good, so that the next case starts without leftovers of the
    // same kind.
    gm_RemoveObjektByProt(gm_CharListe(me), c.ware);
  }
}

TEST_F(Market, MovesAreSkippedWithoutRoomOrMoney) {
  Put(liste->id, kWare, 1);
  Put(stand->id, kWare, 11);
  // No room: the person carries six other kinds already.
  for (int p : {kProdukt, kProdukt2, kProdukt3, kHolz, kWare2, kRaum}) Put(me->id, p, 1);
  ASSERT_NE(pick(kWare, 2), nullptr);
  // The count of requests shows whether a move was dropped before anything was asked of the game,
  // which the unchanged amounts alone would not prove.
  const int32_t requests = cm_RequestCount;
  // The result is 1 although nothing moves: a skipped good does not make the transport as a whole
  // fail. Compare the 0 for a missing target at the end of this test.
  EXPECT_EQ(ob_TransportFromLager(me->id, stand, markt, true, me, 1.0f, 0, OB_HT_MARKTSTAND), 1);
  EXPECT_EQ(cm_RequestCount, requests + 0);
  EXPECT_EQ(AmountIn(me->id, kWare), 0);

  // No money: the check's box answers, nothing is requested.
  for (int p : {kProdukt, kProdukt2, kProdukt3, kHolz, kWare2, kRaum}) gm_RemoveObjektByProt(gm_CharListe(me), p);
  // Money is an object in the person's list like any other good, so removing it leaves him with
  // none. The six kinds were taken out just before, which leaves the lack of money as the one
  // obstacle.
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  ASSERT_NE(pick(kWare, 2), nullptr);
  // The box about the missing money waits for input, and the right click closes it so that the
  // call can return.
  boxt::g_script = [](int32_t) { BoxTest::right_click(); };
  const int32_t before = cm_RequestCount;
  EXPECT_EQ(ob_TransportFromLager(me->id, stand, markt, true, me, 1.0f, 0, OB_HT_MARKTSTAND), 1);
  boxt::g_script = nullptr;
  EXPECT_EQ(cm_RequestCount, before);
  EXPECT_EQ(AmountIn(me->id, kWare), 0);

  // A target storage that does not exist.
  EXPECT_EQ(ob_TransportFromLager(424242, stand, markt, true, nullptr, 1.0f, 0, OB_HT_MARKTSTAND), 0);
}

TEST_F(Market, TheInventorySellsIntoTheStallAtTheLowerPriceOnlyWhatItTrades) {
  Put(liste->id, kWare, 1);
  Put(me->id, kWare, 3);
  Put(me->id, kWare2, 3);
  const int32_t win = d2_GetFormWin(form, 0);
  ob_OpenInventarFenster(win, 370, 100, me->slot, OB_TXT_INVENTAR);
  // The first update puts goods into the slots. It has to run before amounts are set, as the
  // inputs belong to the slots' objects.
  ob_UpdateInventarFenster();
  // Picks 2 of the 3 pieces in both slots, so the traded and the untraded good are offered alike.
  for (int n = 0; n < 2; ++n) d2_SetObjValue(ob_InventarSlots[n].handle, 0, 3, 2);
  // The update answers true once an amount is picked; with nothing picked it answers false, as the
  // next test shows.
  EXPECT_TRUE(ob_UpdateInventarFenster());
  const ob_HandelZugang z = ob_GetHandelZugang(markt, OB_HT_MARKTSTAND);
  const int32_t money = MoneyOf(me);
  EXPECT_EQ(ob_InventarToLager(stand, markt, z, liste, 0), 1); // the stall does not trade kWare2
  // The selling price is cut to a whole number per piece as well, after the tenth is taken off.
  // Two of three pieces go, so one stays with the player.
  const int32_t each = int32_t(eval_GetMarktPreis(kWare, 0) * 0.9f);
  EXPECT_EQ(AmountIn(me->id, kWare), 1);
  EXPECT_EQ(AmountIn(me->id, kWare2), 3);
  EXPECT_EQ(MoneyOf(me), money + 2 * each);
  ob_CloseInventarFenster();
}

TEST_F(Market, TheInventoryWindowShowsSixSlotsAndNeverMoney) {
  // Seven kinds for six slots, so that one has to wait. They are put in order, which is why
  // kProdukt2 ends up in slot 1.
  const int goods[] = {kProdukt, kProdukt2, kProdukt3, kHolz, kWare, kWare2, kRaum};
  for (int p : goods) Put(me->id, p, 2);
  const int32_t win = d2_GetFormWin(form, 0);
  ob_OpenInventarFenster(win, 370, 100, me->slot, OB_TXT_INVENTAR);
  ASSERT_GE(ob_InventarWin, 0);
  EXPECT_FALSE(ob_UpdateInventarFenster());
  for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
    const gm_ObjektInst* o = ob_InventarObjekt(n, nullptr);
    ASSERT_NE(o, nullptr) << n;
    // Money sits in the same list as the goods and would take up a slot if the window did not pass
    // over it.
    EXPECT_NE(int(o->prototype), kGeld);
    EXPECT_NE(int(o->prototype), kRaum); // the seventh waits
    // Objects keep screen positions while ob_InventarSlotX counts from the window's left edge, so
    // the window's x is taken off first.
    EXPECT_EQ(d2_GetObj(ob_InventarSlots[n].handle)->x - d2_GetWin(ob_InventarWin)->x, ob_InventarSlotX(n));
  }
  gm_RemoveObjektByProt(gm_CharListe(me), kProdukt2);
  ob_UpdateInventarFenster(); // the slot frees
  ob_UpdateInventarFenster(); // and the seventh takes it
  // The good that waited moves into the freed slot 1 and the others keep their places. It takes
  // two updates, one to free the slot and one to fill it.
  ASSERT_NE(ob_InventarObjekt(1, nullptr), nullptr);
  EXPECT_EQ(int(ob_InventarObjekt(1, nullptr)->prototype), kRaum);
  ob_CloseInventarFenster();
  EXPECT_EQ(ob_InventarWin, -1);
}

TEST_F(Market, ARightClickReturnsTheGoodsFirstAndASecondClosesThePanel) {
  // The panel under test opens a form of its own, and the count of open forms must be zero at the
  // end. The -1 tells TearDown that there is nothing left to close.
  d2_CloseForm(form);
  form = -1;
  gm_GebaeudeInst* werk = Building(kWerk, me);
  gm_ObjektInst* lager = StoreOf(werk);
  Put(lager->id, kProdukt, 9);
  // Starting values that differ from the expected 0, so a script that never gets as far as frame 9
  // fails the test.
  int32_t picked_after_first = -1;
  int items_after_first = -1;
  int frames = 0;
  // ob_HandelTransport does not return until the panel closes, so the player's input has to come
  // from this script, which runs once a frame. The gaps between the steps give the panel frames in
  // which to act on a click.
  boxt::g_script = [&](int32_t frame) {
    frames = frame;
    if (frame == 3) d2_SetObjValue(lc_MainSlots[0].icon, 0, 8, 2);
    if (frame == 5) BoxTest::right_click();
    if (frame == 9) {
      // Looked at before the second click, so the two values show what the first one alone has
      // done.
      picked_after_first = int32_t(d2_GetObjValue(lc_MainSlots[0].icon));
      items_after_first = d2_CountMouseItems() > 0 && d2_MouseItem[0].amount > 0;
      BoxTest::right_click();
    }
  };
  EXPECT_EQ(ob_HandelTransport(werk, OB_HT_LAGER), 0);
  // The script refers to local variables of this test and must not outlive them.
  boxt::g_script = nullptr;
  EXPECT_EQ(picked_after_first, 0);
  EXPECT_EQ(items_after_first, 0);
  // More than 9 frames proves that the first right click left the panel open; fewer than 20 proves
  // that the second one closed it.
  EXPECT_GT(frames, 9);
  EXPECT_LT(frames, 20);
  EXPECT_EQ(ob_InventarWin, -1);
  EXPECT_EQ(forms_open(), 0);
}

// A purchase as the player makes it in the stall's panel: a click on the good's cell picks a
// piece, a click into the inventory window buys it, also when it follows the first so soon
// that it counts as a double click; the goods go into the inventory and their price
// from the player to the town.
TEST_F(Market, APurchaseThroughTheStallsPanelMovesTheGoodsAndTheMoney) {
  d2_CloseForm(form);
  form = -1;
  Put(liste->id, kWare, 1);
  Put(stand->id, kWare, 11);
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "a click after a pause" : "a click that makes a double click");
    const int32_t money = MoneyOf(me), town = MoneyOf(stadt), held = AmountIn(me->id, kWare);
    const int32_t stock = AmountIn(stand->id, kWare);
    int32_t picked = -1, frames = 0;
    // The script goes by frame numbers, so the counter starts again for the second pass; otherwise
    // its steps at 3, 9 and 14 would already be over.
    boxt::g_frames = 0;
    boxt::g_script = [&](int32_t frame) {
      frames = frame;
      const lc_WarenSlot* cell = nullptr;
      // Searched for in every frame, because the panel fills the cells itself after it opens.
      // Until then the cell stays null and the steps below have to allow for that.
      for (const lc_WarenSlot& c : lc_MainSlots)
        if (c.ware == kWare) cell = &c;
      // The fixture's archive has no goods pictures: the cell's field gets the size of one.
      if (d2_Obj* o = cell ? d2_GetObj(cell->icon) : nullptr; o && o->width == 0) {
        o->width = o->height = 40;
        // The input field keeps a size of its own beside the object's, so both are set before the
        // click at frame 3.
        if (d2_InputIcon* f = d2_GetInputIcon(o->kind_value)) f->width = f->height = 40;
      }
      if (frame == 3 && cell) BoxTest::click(d2_GetObj(cell->icon));
      if (frame == 9) {
        picked = cell ? int32_t(d2_GetObjValue(cell->icon)) : -1;
        const d2_Win* inv = d2_GetWin(ob_InventarWin);
        // Inside the script a failed ASSERT leaves only the script for this frame. The panel runs
        // on and still gets its closing click at frame 14.
        ASSERT_NE(inv, nullptr);
        // Lets enough time pass that the click below no longer counts as the second half of a
        // double click with the one at frame 3.
        if (pause) BoxTest::ticks(60);
        inp_SetCursorPos(inv->x + inv->width / 2, inv->y + inv->height / 2);
        // A press and its release in the same frame make one full click at the middle of the
        // inventory window.
        host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
        host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
      }
      // A single right click is enough here, since the purchase has used up the picked goods. With
      // goods still picked it would merely return them, as in the test before.
      if (frame == 14) BoxTest::right_click();
    };
    // The call passes the building and the mode but not the stall, which the panel takes from this
    // global. It is cleared afterwards so that later tests do not inherit it.
    lc_CurrentRaum = stall;
    EXPECT_EQ(ob_HandelTransport(markt, OB_HT_MARKTSTAND), 0);
    boxt::g_script = nullptr;
    lc_CurrentRaum = nullptr;
    EXPECT_LT(frames, 40);
    ASSERT_EQ(picked, 1);
    EXPECT_EQ(AmountIn(me->id, kWare), held + picked);
    EXPECT_LT(MoneyOf(me), money);
    // The exact price is left to the tests above. What counts here is that the town gains just
    // what the player loses.
    EXPECT_EQ(MoneyOf(stadt) - town, money - MoneyOf(me));
    EXPECT_EQ(AmountIn(stand->id, kWare), stock - picked);
  }
}

TEST_F(Market, GoodsPickedInAForeignStorageShowTheirCostAsThePendingAmountUntilReturned) {
  d2_CloseForm(form);
  form = -1;
  struct Case {
    gm_Character* op;
    bool foreign;
  } cases[] = {{stranger, true}, {me, false}};
  for (const Case& c : cases) {
    gm_GebaeudeInst* werk = Building(kWerk, c.op);
    werk->faktor = 1.5f;
    Put(StoreOf(werk)->id, kProdukt, 9);
    // The cells are global, so the second case must not start with those the first one left
    // behind.
    lc_ResetHandelSlots();
    // Neither case expects 1, so a script step that never ran is noticed.
    int32_t picked = 1, returned = 1;
    boxt::g_script = [&](int32_t frame) {
      if (frame == 3) d2_SetObjValue(lc_MainSlots[0].icon, 0, 8, 2);
      // The amount is read before the click that returns the goods, as it has to fall back to 0
      // after that.
      if (frame == 6) picked = sv_GeldVorschau, BoxTest::right_click();
      if (frame == 10) returned = sv_GeldVorschau, BoxTest::right_click();
    };
    // A leftover from earlier that the panel has to overwrite. In the player's own building
    // nothing costs anything, so the 7 must have become 0 by frame 6.
    sv_GeldVorschau = 7;
    boxt::g_frames = 0;
    EXPECT_EQ(ob_HandelTransport(werk, OB_HT_LAGER), 0);
    boxt::g_script = nullptr;
    // The pending amount is negative and is cut once, on the total. With a base price of 10.4 two
    // pieces come to 31.2 and show as -31, whereas cutting per piece would give 30.
    const int32_t cost = -int32_t(2.0 * double(eval_GetMarktPreis(kProdukt, 0) * 1.5f));
    EXPECT_EQ(picked, c.foreign ? cost : 0) << c.foreign;
    EXPECT_EQ(returned, 0) << c.foreign;
    EXPECT_EQ(sv_GeldVorschau, 0) << c.foreign;
    EXPECT_EQ(forms_open(), 0);
  }
}

TEST_F(Market, TheStallPanelOpensAgainForEveryNewStallUntilACloseWithoutAChoice) {
  gm_ObjektInst* other = Put(markt->id, 147, 1);
  // The hook is a lambda without captures, so what it shares with the test has to be static.
  // Statics outlast a run, hence the clearing below.
  static std::vector<gm_ObjektInst*> shown;
  static gm_ObjektInst* next[2];
  shown.clear();
  next[0] = other;
  next[1] = nullptr;
  gm_Hook.ob_HandelTransport = [](gm_GebaeudeInst*, int32_t mode) -> int32_t {
    EXPECT_EQ(mode, 9);
    shown.push_back(lc_CurrentRaum);
    // The first call sets the other stall, so the panel opens again; the second sets null, which
    // ends the loop. The size check keeps a surplus call from reading past the two entries.
    lc_CurrentRaum = shown.size() <= 2 ? next[shown.size() - 1] : nullptr;
    return 0;
  };
  lc_OpenMarktstand(markt, kStall);
  // An ASSERT, because the two lines below index into the list.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], stall);
  EXPECT_EQ(shown[1], other);
  EXPECT_EQ(lc_CurrentRaum, nullptr);
  // A panel that changes nothing (the least body) ends the loop too.
  gm_ResetHooks();
  lc_OpenMarktstand(markt, kStall);
  EXPECT_EQ(lc_CurrentRaum, nullptr);
}

// Every button of the stall list is labelled with the name its own stall shows in the town.
TEST(StallList, EachButtonNamesTheStallItOpens) {
  for (int i = 0; i < OB_STAENDE; ++i) {
    SCOPED_TRACE(i);
    const lc_Marktstand* own = nullptr;
    for (const lc_Marktstand& s : lc_Marktstaende)
      if (s.prototype == OB_STAND_PROTOTYPEN[i]) own = &s;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ob_StandButtonText(i), own->text) << own->name;
  }
  // An index just outside either end has to give -1 and must not read beyond the table.
  EXPECT_EQ(ob_StandButtonText(-1), -1);
  EXPECT_EQ(ob_StandButtonText(OB_STAENDE), -1);
}

// The stall's panel returns the camera to the base view when it closes: outdoors that is the
// town view the player had when he opened the stall, not a view left from an earlier room; the
// earlier base view is kept for the building it belongs to.
TEST_F(Market, ClosingAStallReturnsTheCameraToTheViewBeforeIt) {
  // The camera is a local object that the global points to for the length of this test, so the old
  // pointer is put back before the function ends.
  d3_Object cam{};
  d3_Object* const before = d3_MainCamera;
  d3_MainCamera = &cam;
  cam.pos = {300.0f, 500.0f, -200.0f};
  cam.angles = {0.5f, 1.0f, 0.0f};
  lc_BaseViewPos = {5.0f, 5.0f, 5.0f}; // an earlier room's
  lc_BaseViewAngles = {};
  gm_Hook.ob_HandelTransport = [](gm_GebaeudeInst*, int32_t) -> int32_t {
    d3_MainCamera->pos = {1.0f, 2.0f, 3.0f}; // the panel's view of the stall
    lc_DialogClosed();                     // what the panel's close does
    lc_CurrentRaum = nullptr;
    return 0;
  };
  // For the camera to come back, the call has to make the present view the base view before the
  // panel opens. For the 5 to survive, it has to put the earlier base view back after the panel
  // closes.
  lc_OpenMarktstand(markt, kStall);
  EXPECT_FLOAT_EQ(cam.pos.x, 300.0f);
  EXPECT_FLOAT_EQ(cam.pos.y, 500.0f);
  EXPECT_FLOAT_EQ(cam.pos.z, -200.0f);
  EXPECT_FLOAT_EQ(cam.angles.y, 1.0f);
  EXPECT_FLOAT_EQ(lc_BaseViewPos.x, 5.0f);
  d3_MainCamera = before;
  gm_ResetHooks();
}

TEST_F(Market, TheNoticeBoardOpensByItsContactAndItsObjectName) {
  static d3_Object clicked;
  static int boards = 0, bards = 0;
  // The counters are static so that the hooks can reach them without captures, and they are set to
  // zero in case the test runs more than once.
  boards = bards = 0;
  gm_Hook.sv_ClickedObject = []() -> d3_Object* { return &clicked; };
  gm_Hook.ob_OpenPamphletBrett = [](gm_GebaeudeInst*) { ++boards; };
  gm_Hook.ob_OpenBarde = [](gm_GebaeudeInst*) { ++bards; };
  // The board opens under its name with and without the contact prefix, which makes two. The
  // tribune opens the bard once, and the last name matches nothing.
  for (const char* name : {"contact_ob_SCHWARZES_BRETT", "ob_SCHWARZES_BRETT", "ob_TRIBUENE", "ob_ANDERES"}) {
    std::snprintf(clicked.name, sizeof clicked.name, "%s", name);
    lc_HandleMarktplatz(markt);
  }
  EXPECT_EQ(boards, 2);
  EXPECT_EQ(bards, 1);
}

} // namespace
} // namespace trade

namespace trade {
namespace {

TEST_F(Market, ACartsLoadSellsIntoTheStallAtTheLowerPriceAndGoesFreeIntoTheInventory) {
  Put(liste->id, kWare, 1);
  gm_GebaeudeInst* werk = Building(kWerk, me);
  gm_ObjektInst* cart = Put(werk->id, kKarrenGross, 1);
  ASSERT_NE(cart, nullptr);
  // The cart comes with children of its own, and its goods lie in this one rather than directly in
  // the cart.
  gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), kZugtier);
  ASSERT_NE(load, nullptr);
  Put(load->id, kWare, 5);
  Put(load->id, kWare2, 5);
  const int32_t money = MoneyOf(me);
  const ob_HandelZugang z = ob_GetHandelZugang(markt, OB_HT_MARKTSTAND);
  ASSERT_TRUE(z.priced);
  // The stall trades kWare only; a box refuses kWare2 (closed by a right click).
  boxt::g_script = [](int32_t frame) {
    // It is not known in which frame the box opens, so a right click comes at frames 2, 6, 10 and
    // so on until one meets it.
    if (frame % 4 == 2) BoxTest::right_click();
  };
  const ob_KarrenPick picks[] = {{load, int16_t(kWare), 2}, {load, int16_t(kWare2), 2}};
  // Two picks go in and the result is 1: the refused good does not stop the traded one, whichever
  // comes first.
  EXPECT_EQ(ob_KarrenToLager(2, picks, stand, markt, z, liste, OB_HT_MARKTSTAND, 0), 1);
  boxt::g_script = nullptr;
  const int32_t each = int32_t(eval_GetMarktPreis(kWare, 0) * 0.9f);
  EXPECT_EQ(AmountIn(load->id, kWare), 3);
  EXPECT_EQ(AmountIn(load->id, kWare2), 5);
  EXPECT_EQ(MoneyOf(me), money + 2 * each);
  // Into the inventory nothing is paid.
  const ob_KarrenPick mine[] = {{load, int16_t(kWare2), 1}};
  // The good that the stall refused can still be taken out of the cart, because the list of traded
  // goods plays no part in a move to the inventory.
  EXPECT_EQ(ob_KarrenToInventar(1, mine, me, 0), 1);
  EXPECT_EQ(AmountIn(me->id, kWare2), 1);
  EXPECT_EQ(AmountIn(load->id, kWare2), 4);
  EXPECT_EQ(MoneyOf(me), money + 2 * each);
}

TEST_F(Market, DiscardGivesAwayWhatIsPickedInTheCellsAndTheCartsButNothingPriced) {
  gm_GebaeudeInst* werk = Building(kWerk, me);
  gm_ObjektInst* lager = StoreOf(werk);
  Put(lager->id, kProdukt, 6);
  gm_ObjektInst* cart = Put(werk->id, kKarrenKlein, 1);
  ASSERT_NE(cart, nullptr);
  gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), kZugtier);
  ASSERT_NE(load, nullptr);
  Put(load->id, kWare, 4);
  lc_FillHandelSlots(werk, lager);
  // Drawn with amounts, since the cell's icon must be able to hold the 2 that is picked below.
  lc_DrawHandelSlots(form, 2, LC_INPUT_AMOUNTS, werk);
  lc_WarenSlot* cell = nullptr;
  for (lc_WarenSlot& s : lc_MainSlots)
    if (s.ware == kProdukt) cell = &s;
  ASSERT_NE(cell, nullptr);
  d2_SetObjValue(cell->icon, 0, cell->bestand, 2);
  const int32_t before = AmountIn(lager->id, kProdukt);
  const ob_KarrenPick picks[] = {{load, int16_t(kWare), 3}};
  const ob_HandelZugang own = ob_GetHandelZugang(werk, OB_HT_LAGER);
  // The test rests on the player's own storage being unpriced; with prices the cells would be left
  // alone.
  ASSERT_FALSE(own.priced);
  // The result counts the picks and not the pieces: one cell and one cart give 2, although 2 + 3 =
  // 5 pieces go.
  EXPECT_EQ(ob_Wegwerfen(lager, own, 1, picks, 0), 2);
  EXPECT_EQ(AmountIn(lager->id, kProdukt), before - 2);
  EXPECT_EQ(AmountIn(load->id, kWare), 1);
  // At the market the cells are priced: only the carts' picks go.
  ob_HandelZugang priced = own;
  // A copy of the same access with just this flag changed, so the price alone decides that the
  // storage keeps its goods.
  priced.priced = true;
  EXPECT_EQ(ob_Wegwerfen(lager, priced, 0, nullptr, 0), 0);
  EXPECT_EQ(AmountIn(lager->id, kProdukt), before - 2);
}

} // namespace
} // namespace trade
