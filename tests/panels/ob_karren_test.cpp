// The carts of the trade panel: prices of repairs, sales and option levels, and the named
// groups that buy, sell and repair them all or nothing.
#include <gtest/gtest.h>

#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_handel.h"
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
  EXPECT_EQ(r.kosten, int32_t((40.0 * pa + 10.0 * pb) * double(0.008f)));
  EXPECT_EQ(r.minuten, 40 * 4); // the worst cart's missing points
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
  for (const Case& c : cases) {
    if (c.loaded && !gm_FindInListe(gm_Children(load), kWare)) Put(load->id, kWare, 2);
    if (!c.loaded) gm_RemoveObjektByProt(gm_ObjListe(load), kWare);
    EXPECT_EQ(ob_StufenKosten(a, c.level), c.cost) << c.level << " " << c.loaded;
  }
}

TEST_F(Carts, TheOptionLevelStepsByValuePackets) {
  gm_ObjektInst* a = Cart(kKarrenKlein, 100);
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

  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  Put(me->id, kGeld, price - 1);
  EXPECT_NE(ob_KarrenKaufen(werk, kKarrenMittel, 0), CM_STATE_DONE);
  EXPECT_EQ(eval_CountKarren(werk, nullptr), 1);
  EXPECT_EQ(MoneyOf(me), price - 1);
  EXPECT_EQ(d->worte[GM_DYN_INVESTITIONEN], price);
}

TEST_F(Carts, AFourthCartIsRefused) {
  for (int i = 0; i < 3; ++i) Cart(kKarrenKlein, 100);
  const int32_t requests = cm_RequestCount;
  boxt::g_script = [](int32_t frame) {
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
  gm_ObjektInst gone = *a;
  gone.id = 987654; // a cart that no machine has any more
  gm_ObjektInst* with_gone[] = {b, &gone};
  const int32_t money = MoneyOf(me);
  EXPECT_NE(ob_KarrenVerkaufen(2, with_gone, 0), CM_STATE_DONE);
  EXPECT_NE(gm_FindObjekt(id_b), nullptr);
  EXPECT_EQ(MoneyOf(me), money);

  gm_ObjektInst* both[] = {a, b};
  const int32_t value = ob_KarrenVerkaufswert(2, both);
  EXPECT_EQ(ob_KarrenVerkaufen(2, both, 0), CM_STATE_DONE);
  EXPECT_EQ(eval_CountKarren(werk, nullptr), 0);
  EXPECT_EQ(MoneyOf(me), money + value);
}

TEST_F(Carts, RepairsArePaidWithTheirActionsOrNotAtAll) {
  gm_ObjektInst* a = Cart(kKarrenKlein, 70);
  gm_ObjektInst* one[] = {a};
  const ob_Reparatur r = ob_CalcReparatur(1, one);
  ASSERT_GT(r.kosten, 0);
  gm_RemoveObjektByProt(gm_CharListe(me), kGeld);
  Put(me->id, kGeld, r.kosten - 1);
  const int32_t actions = cm_RequestCount;
  EXPECT_NE(ob_KarrenReparieren(werk, 1, one, 0), CM_STATE_DONE);
  EXPECT_EQ(MoneyOf(me), r.kosten - 1);
  EXPECT_GT(cm_RequestCount, actions);
}

} // namespace
} // namespace trade
