// The carts of the trade panel: the rows listed with their condition and counted in the spin
// control, the buttons by mode, prices of repairs, sales and option levels, and the named
// groups that buy, sell and repair them all or nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_date.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_handel.h"
#include "shell/ingame/sv_aids.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "tests/panels/trade_fixture.h"

namespace trade {
namespace {

struct Carts : TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    werk = Building(kWerk, me);
    ASSERT_NE(werk, nullptr);
  }
  // Puts the cart straight into the workshop without a purchase, so no money moves. The condition
  // counts from 100 for a whole cart, and what is missing from 100 is what a repair has to
  // restore.
  gm_ObjektInst* Cart(int prototype, uint8_t zustand) {
    gm_ObjektInst* c = Put(werk->id, prototype, 1);
    if (c) c->condition = zustand;
    return c;
  }
  gm_GebaeudeInst* werk = nullptr;
};

TEST_F(Carts, RepairSaleAndOptionLevelCosts) {
  gm_ObjektInst* a = Cart(kKarrenKlein, 60);
  gm_ObjektInst* b = Cart(kKarrenGross, 90);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const int32_t pa = ob_KarrenPreis(kKarrenKlein, 100), pb = ob_KarrenPreis(kKarrenGross, 100);
  ASSERT_GT(pa, 0);
  gm_ObjektInst* both[] = {a, b};
  const ob_Reparatur r = ob_CalcReparatur(2, both);
  // The carts lack 40 and 10 points, each weighted by the price of a whole cart of its kind. The
  // factor is a float widened to double, as double(0.008f) differs slightly from 0.008 and could
  // change the truncated result.
  EXPECT_EQ(r.kosten, int32_t((40.0 * pa + 10.0 * pb) * double(0.008f)));
  EXPECT_EQ(r.minuten, 40 * 4); // the worst cart's missing points
  // Unlike the repair, the sale uses the price at the cart's present condition, so a worn cart
  // brings less.
  EXPECT_EQ(ob_KarrenVerkaufswert(2, both),
            int32_t(double(ob_KarrenPreis(kKarrenKlein, 60) + ob_KarrenPreis(kKarrenGross, 90)) * double(0.4f)));

  // Option levels: nothing for level 0 or an empty load; a small load is clamped to 32000.
  gm_ObjektInst* load = gm_FindInListe(gm_Children(a), kZugtier);
  ASSERT_NE(load, nullptr);
  struct Case {
    int level;
    bool loaded;
    int32_t cost;
  } cases[] = {{0, true, 0}, {1, false, 0}, {1, true, 1600}, {2, true, 3200}};
  // The rows build on each other: goods are added or removed only where the load differs from what
  // the row wants. With the value clamped to 32000, level 1 costs 1600, a twentieth, and level 2
  // twice that.
  for (const Case& c : cases) {
    if (c.loaded && !gm_FindInListe(gm_Children(load), kWare)) Put(load->id, kWare, 2);
    if (!c.loaded) gm_RemoveObjektByProt(gm_ObjListe(load), kWare);
    EXPECT_EQ(ob_StufenKosten(a, c.level), c.cost) << c.level << " " << c.loaded;
  }
}

TEST_F(Carts, TheOptionLevelStepsByValuePackets) {
  gm_ObjektInst* a = Cart(kKarrenKlein, 100);
  // A new cart starts at level 0, so three calls go to 1, 2 and back to 0. The formula gives the
  // level before: for 1 it is (1 + 2) % 3 = 0, for 0 it is 2. The call returns the wanted level
  // while the cart keeps the old one until Pump.
  for (int want : {1, 2, 0}) {
    EXPECT_EQ(ob_KarrenStufe(a), want);
    EXPECT_EQ(a->class_data[12], (want + 2) % 3) << "written before its packet came back";
    Pump();
    EXPECT_EQ(a->class_data[12], want);
  }
}

TEST_F(Carts, ANewCartIsPaidInOneGroupAndAFailedPaymentCreatesNone) {
  gm_Dynastie* d = gm_GetDynastie(me);
  ASSERT_NE(d, nullptr);
  const int32_t price = ob_KarrenPreis(kKarrenMittel, 100);
  const int32_t money = MoneyOf(me);
  EXPECT_EQ(ob_KarrenKaufen(werk, kKarrenMittel, 0), CM_STATE_DONE);
  EXPECT_EQ(eval_CountKarren(werk, nullptr), 1);
  EXPECT_EQ(MoneyOf(me), money - price);
  EXPECT_EQ(d->worte[GM_DYN_INVESTITIONEN], price);

  // Replaces the purse by one coin less than the price. The purchase must then fail as a whole: no
  // second cart, the money untouched and the dynasty's investment total still at the first price.
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  Put(me->id, kGeld, price - 1);
  EXPECT_NE(ob_KarrenKaufen(werk, kKarrenMittel, 0), CM_STATE_DONE);
  EXPECT_EQ(eval_CountKarren(werk, nullptr), 1);
  EXPECT_EQ(MoneyOf(me), price - 1);
  EXPECT_EQ(d->worte[GM_DYN_INVESTITIONEN], price);
}

TEST_F(Carts, AFourthCartIsRefused) {
  for (int i = 0; i < 3; ++i) Cart(kKarrenKlein, 100);
  // The count shows that the refusal comes before a request is made, not from a request that
  // failed.
  const int32_t requests = cm_RequestCount;
  boxt::g_script = [](int32_t frame) {
    // Clicks on every fourth frame rather than once, so the box is closed whichever frame it
    // appears on; the call would otherwise not return.
    if (frame % 4 == 2) BoxTest::right_click(); // closes the refusal
  };
  ob_NeuerKarren(werk);
  boxt::g_script = nullptr;
  EXPECT_EQ(cm_RequestCount, requests);
  EXPECT_EQ(forms_open(), 0);
}

TEST_F(Carts, SoldCartsGoWithTheirPaymentAndACartGoneMeanwhileIsNotPaid) {
  gm_ObjektInst* a = Cart(kKarrenKlein, 100);
  gm_ObjektInst* b = Cart(kKarrenGross, 50);
  const int32_t id_b = b->id;
  // The sale takes pointers, so a local copy with an unknown id can stand for a cart that vanished
  // between the selection and the request.
  gm_ObjektInst gone = *a;
  gone.id = 987654; // a cart that no machine has any more
  // The existing cart comes first in the group, so the test would notice if it were removed before
  // the missing one stops the sale.
  gm_ObjektInst* with_gone[] = {b, &gone};
  const int32_t money = MoneyOf(me);
  EXPECT_NE(ob_KarrenVerkaufen(2, with_gone, 0), CM_STATE_DONE);
  EXPECT_NE(gm_FindObjekt(id_b), nullptr);
  EXPECT_EQ(MoneyOf(me), money);

  gm_ObjektInst* both[] = {a, b};
  // Worked out before the sale, because the cart objects are gone afterwards.
  const int32_t value = ob_KarrenVerkaufswert(2, both);
  EXPECT_EQ(ob_KarrenVerkaufen(2, both, 0), CM_STATE_DONE);
  EXPECT_EQ(eval_CountKarren(werk, nullptr), 0);
  EXPECT_EQ(MoneyOf(me), money + value);
}

// A sale pays only for carts of the payee's own buildings: anything else in the group, and
// the group is refused whole.
TEST_F(Carts, ASaleOfWhatIsNotACartOfThePayeesBuildingIsRefused) {
  gm_Character* other = Person(5);
  ASSERT_NE(other, nullptr);
  gm_GebaeudeInst* theirs = Building(kWerk, other);
  ASSERT_NE(theirs, nullptr);
  struct Case {
    const char* what;
    int holder; // 0 the player's workshop, 1 the other's
    int prototype;
  } cases[] = {
      {"wood in the player's workshop", 0, kHolz},
      {"a draught animal", 0, kZugtier},
      {"a cart of another's workshop", 1, kKarrenGross},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_ObjektInst* own = Cart(kKarrenKlein, 100);
    gm_ObjektInst* bad = Put(c.holder ? theirs->id : werk->id, c.prototype, 1);
    ASSERT_TRUE(own && bad);
    const int32_t own_id = own->id, bad_id = bad->id, money = MoneyOf(me);
    // The valid cart stands first, so a group carried out step by step would already have removed
    // it when the bad object is reached.
    gm_ObjektInst* sold[] = {own, bad};
    EXPECT_NE(ob_KarrenVerkaufen(2, sold, 0), CM_STATE_DONE);
    EXPECT_NE(gm_FindObjekt(own_id), nullptr);
    EXPECT_NE(gm_FindObjekt(bad_id), nullptr);
    EXPECT_EQ(MoneyOf(me), money);
    // The bad object is refused alone too, so the refusal does not depend on the mixture. The
    // pointers are fetched again by id after each request.
    gm_ObjektInst* alone[] = {gm_FindObjekt(bad_id)};
    EXPECT_NE(ob_KarrenVerkaufen(1, alone, 0), CM_STATE_DONE);
    EXPECT_NE(gm_FindObjekt(bad_id), nullptr);
    EXPECT_EQ(MoneyOf(me), money);
    // Shows that the refusals came from the bad object and not from the setup. It also removes the
    // own cart before the next round adds another.
    gm_ObjektInst* mine[] = {gm_FindObjekt(own_id)};
    EXPECT_EQ(ob_KarrenVerkaufen(1, mine, 0), CM_STATE_DONE); // the own cart alone still sells
    EXPECT_EQ(gm_FindObjekt(own_id), nullptr);
  }
}

TEST_F(Carts, RepairsArePaidWithTheirActionsOrNotAtAll) {
  gm_ObjektInst* a = Cart(kKarrenKlein, 70);
  gm_ObjektInst* one[] = {a};
  const ob_Reparatur r = ob_CalcReparatur(1, one);
  ASSERT_GT(r.kosten, 0);
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  // One coin short of the repair cost, so the payment is the part of the group that fails.
  Put(me->id, kGeld, r.kosten - 1);
  const int32_t actions = cm_RequestCount;
  EXPECT_NE(ob_KarrenReparieren(werk, 1, one, 0), CM_STATE_DONE);
  EXPECT_EQ(MoneyOf(me), r.kosten - 1);
  // Requests were really sent, so the refusal came from running the group and not from a check of
  // the purse beforehand.
  EXPECT_GT(cm_RequestCount, actions);
}

TEST_F(Carts, OnlyThePlayersCartsAtTheBuildingAreListedAndAtTheMarketNoMovingOne) {
  gm_ObjektInst* mine = Cart(kKarrenKlein, 100);
  gm_ObjektInst* foreign = Cart(kKarrenMittel, 100);
  // Standing in the workshop is not enough: the holder decides whose cart it is, and changing it
  // drops the cart from the player's list.
  foreign->holder_id = stranger->id; // a stranger's cart standing in the workshop
  gm_GebaeudeInst* elsewhere = Building(kWerk, me);
  gm_ObjektInst* away = Put(elsewhere->id, kKarrenGross, 1);
  gm_GebaeudeInst* markt = Building(kMarkt, stadt);
  gm_ObjektInst* standing = Put(markt->id, kKarrenKlein, 1);
  gm_ObjektInst* moving = Put(markt->id, kKarrenKlein, 1);
  ASSERT_TRUE(mine && foreign && away && standing && moving);
  // The market belongs to the town, so both carts need the player as holder to be candidates. They
  // then differ only in the travelling flag set below.
  standing->holder_id = moving->holder_id = me->id;
  moving->flag |= OB_KARREN_UNTERWEGS;
  gm_ObjektInst* rows[OB_KARREN_ZEILEN] = {};
  ASSERT_EQ(ob_ListKarren(werk, rows), 1);
  EXPECT_EQ(rows[0], mine);
  ASSERT_EQ(ob_ListKarren(markt, rows), 1);
  EXPECT_EQ(rows[0], standing);
  // Four buttons only in mode 1 at his own building, else the send button alone.
  struct Case {
    int32_t mode;
    bool own;
    int buttons;
  } cases[] = {{OB_HT_LAGER, true, 4}, {OB_HT_LAGER, false, 1}, {OB_HT_VERKAUF, true, 1},
               {OB_HT_FERNEINKAUF, false, 1}, {OB_HT_MARKTSTAND, true, 1}};
  for (const Case& c : cases) EXPECT_EQ(ob_KarrenKnoepfe(c.mode, c.own), c.buttons) << c.mode << " " << c.own;
}

TEST_F(Carts, TheSpinControlsArrowsScrollTheStateWindowAndFollowItsContent) {
  // The text fixture's archive with the two arrows.
  std::vector<gfxw_Entry> e = iot_ArchiveEntries();
  while (int32_t(e.size()) < SV_GFX_SPIN_UP) e.push_back(gfxw_Entry{});
  // The archive was padded with empty entries so that the two arrow banks land at SV_GFX_SPIN_UP
  // and the place after it. The display is closed before the file is rewritten and opened again to
  // load them.
  for (int k = 0; k < 2; ++k) gfxw_AddBank(e, "ENTRY", D2_KIND_SINGLE, d2t_Bank(0, {shpw_Solid(12, 22, D2T_GREEN)}));
  d2_Close();
  ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), gfxw_Build(e)));
  ASSERT_EQ(open(800, 600), 1);
  const int32_t frame = d2_OpenWin(0, 0, 640, 480, 0);
  const int32_t carts = d2_OpenWin(370, 100, 254, 100, 0);
  int32_t second = -1, first = -1, text = -1;
  // The arrows and the number are placed relative to the given point: at 624, 348 the second arrow
  // lies at y 390 and the text at 605, 373. The last argument before the outputs is the scroll
  // step, stored in the carts' window.
  ASSERT_EQ(sv_AddSpinControl(624, 348, frame, carts, 68, &second, &first, &text), 1);
  ASSERT_TRUE(d2_GetObj(first) && d2_GetObj(second) && d2_GetObj(text));
  EXPECT_EQ(d2_GetObj(first)->x, 624);
  EXPECT_EQ(d2_GetObj(first)->y, 348);
  EXPECT_EQ(d2_GetObj(second)->y, 348 + 42);
  EXPECT_EQ(d2_GetObj(text)->x, 624 - 19);
  EXPECT_EQ(d2_GetObj(text)->y, 348 + 25);
  EXPECT_EQ(d2_GetObj(text)->width, 48);
  EXPECT_EQ(d2_GetWin(carts)->scroll_amount, 68);
  EXPECT_EQ(sv_AddSpinControl(0, 0, -1, carts, 68, nullptr, nullptr, nullptr), 0);
  // Short content: neither arrow works; taller content at the top: only the second.
  d2_DrawWin(frame, nullptr);
  EXPECT_TRUE(d2_GetObj(second)->disabled);
  EXPECT_TRUE(d2_GetObj(first)->disabled);
  d2_AddObj(0, 300, kKarrenKlein, carts);
  // The window is 100 high, so a content bottom of 400 leaves something to scroll to. The arrows'
  // state is brought up to date by drawing the frame, hence the second draw before the checks.
  d2_GetWin(carts)->content_bottom = 400;
  d2_DrawWin(frame, nullptr);
  EXPECT_FALSE(d2_GetObj(second)->disabled);
  EXPECT_TRUE(d2_GetObj(first)->disabled);
  d2_ScrollWin(0, 68, carts);
  EXPECT_EQ(d2_GetWin(carts)->scroll_req_y, 68);
  d2_CloseWin(carts);
  d2_CloseWin(frame);
}

TEST_F(Carts, ThePanelShowsEachCartsConditionAndTheirNumber) {
  Cart(kKarrenKlein, 60);
  gm_ObjektInst* repaired = Cart(kKarrenGross, 35);
  // A cart under repair must still be listed and counted, with its present condition on the gauge.
  repaired->flag |= OB_KARREN_REPARATUR;
  std::vector<int32_t> gauges;
  std::string count;
  boxt::g_script = [&](int32_t frame) {
    // Reads the panel once, on a frame when it is already built; the other calls do nothing, so
    // the gauges are not collected twice.
    if (frame != 4) return;
    int32_t form = -1; // the trade panel's form: the one with the carts' window
    for (const d2_Form& f : d2_Forms)
      if (f.in_use && f.window_count == 5) form = f.index;
    const d2_Win* w = d2_GetWin(d2_GetFormWin(form, 4));
    for (int32_t i = 0; w && i < w->object_count; ++i)
      if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind == D2_OBJ_SLIDER)
        gauges.push_back(int32_t(d2_GetObjValue(w->objects[i])));
    const d2_Win* f = d2_GetWin(d2_GetFormWin(form, 0));
    // The number is recognised by its width of 48, the width sv_AddSpinControl gives its text.
    for (int32_t i = 0; f && i < f->object_count; ++i)
      if (const d2_Obj* o = d2_GetObj(f->objects[i]); o && o->kind == D2_OBJ_TEXT && o->text && o->width == 48)
        count = o->text;
    BoxTest::right_click();
  };
  EXPECT_EQ(ob_HandelTransport(werk, OB_HT_LAGER), 0);
  boxt::g_script = nullptr;
  EXPECT_EQ(gauges, (std::vector<int32_t>{60, 35}));
  EXPECT_EQ(count, "2");
  EXPECT_EQ(forms_open(), 0);
}

} // namespace
} // namespace trade

namespace trade {
namespace {

struct Transports : Carts {
  // The transport's type entry is swapped for two empty functions, so the tests see actions being
  // created without a journey being carried out. The old entry is kept for TearDown, because the
  // type table is global.
  void SetUp() override {
    Carts::SetUp();
    if (HasFatalFailure()) return;
    he_ResetTable();
    saved = he_Types[OB_HE_TRANSPORT];
    he_Types[OB_HE_TRANSPORT] = he_TypeEntry{[](HE*) {}, [](HE*) {}};
    ziel = Building(kWerk, me);
    kontor = Building(kKontor, stadt);
  }
  void TearDown() override {
    he_Types[OB_HE_TRANSPORT] = saved;
    he_ResetTable();
    Carts::TearDown();
  }
  int transports() {
    int n = 0;
    // The first call starts the search and he_fn_Handlung continues it, so no other search may be
    // started inside this loop.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_TRANSPORT)); a; a = he_fn_Handlung()) ++n;
    return n;
  }
  he_TypeEntry saved{};
  gm_GebaeudeInst* ziel = nullptr;
  gm_GebaeudeInst* kontor = nullptr;
};

TEST_F(Transports, ATravellingCartsOldTransportEndsBeforeTheNewOneStarts) {
  gm_ObjektInst* cart = Cart(kKarrenKlein, 100);
  HE_request old{};
  old.type = OB_HE_TRANSPORT;
  old.person_id = me->id;
  old.owner = -1;
  old.flags = 2;
  old.start_date = gm_CurrentDate;
  for (int32_t& p : old.participant) p = -1;
  // The cart's id in the first four data bytes ties this action to the cart; it is how the new
  // transport can recognise the one to end.
  std::memcpy(old.data, &cart->id, 4);
  HE* running = he_Create(&old);
  ASSERT_NE(running, nullptr);
  running->next_run = gm_CurrentDate;
  gm_AddTime(&running->next_run, 5, 0, 0); // due in five hours
  // The action is looked up again by its serial after Pump instead of through the old pointer.
  const int32_t serial = running->serial;
  const gm_Date asked = gm_CurrentDate;
  EXPECT_EQ(ob_StartTransport(me->slot, cart, werk, ziel), 0);
  Pump();
  HE* ended = he_FindSerial(serial);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(gm_CompareDate(&ended->next_run, &asked), 0); // due at once, no more in five hours
  // The old action is made due at once but has not run yet, so it still counts beside the new one.
  EXPECT_EQ(transports(), 2);
}

TEST_F(Transports, OnlyLargeCartsGoToATradingPost) {
  gm_ObjektInst* klein = Cart(kKarrenKlein, 100);
  gm_ObjektInst* gross = Cart(kKarrenGross, 100);
  boxt::g_script = [](int32_t frame) {
    if (frame % 4 == 2) BoxTest::right_click(); // closes text 230
  };
  // The small cart is turned down with -1, and the Pump afterwards shows that no transport was
  // left in the queue. The large cart on the same route then succeeds, so the destination itself
  // is valid.
  EXPECT_EQ(ob_StartTransport(me->slot, klein, werk, kontor), -1);
  boxt::g_script = nullptr;
  Pump();
  EXPECT_EQ(transports(), 0);
  EXPECT_EQ(ob_StartTransport(me->slot, gross, werk, kontor), 0);
  Pump();
  EXPECT_EQ(transports(), 1);
}

} // namespace
} // namespace trade
