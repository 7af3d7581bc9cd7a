#include "gamestate/gm_markt.h"

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_hooks.h"
#include "tests/gamestate/gm_fixture.h"
#include "platform/rnd.h"
#include "units/net/net.h"

#include <cstring>

namespace {

// The model fixture with a second currency (2, three base money a unit), priced goods and
// towns 0 and 1.
class Markt : public GmModel {
protected:
  void SetUp() override {
    GmModel::SetUp();
    gm_ResetMarkt();
    fx_SetObjekt(set.get(), 2, 9, "Taler");
    fx_SetObjekt(set.get(), 600, 1, "Tuch")->preis = 10;  // base price 320
    fx_SetObjekt(set.get(), 601, 1, "Samt")->preis = 20;  // base price 640
    fx_SetObjekt(set.get(), 152, GM_SCHILD_KLASSE, "Schild");
    set->obj[341].inputs[0] = 468; // a chair is made of wood
    set->obj[341].mengen[0] = 2;
    ASSERT_EQ(Open(), 0);
    const gm_KurvenPunkt a[] = {{1400, 2000}, {1410, 3000}, {1420, 4000}, {1430, 5000}};
    fx_MakeStadt(&gm_Staedte[0], "Augsburg", 1, a, 4, a, 4);
    fx_MakeStadt(&gm_Staedte[1], "Ulm", 2, a, 4, a, 4);
    gm_InitMaerkte();
    sv_CurrentStadt = 0;
    gm_IdCounter = 5000;
  }
  void TearDown() override {
    gm_ResetMarkt();
    GmModel::TearDown();
  }
  // The object of a prototype directly below a holder, made when missing.
  static gm_ObjektInst* Child(int32_t parent, int prototype, int32_t amount = 1) {
    gm_ListHead head = gm_FindParentListe(parent);
    if (gm_ObjektInst* o = gm_FindInListe(gm_ListFirst(head), prototype)) return o;
    return gm_CreateObjekt(parent, prototype, amount);
  }
  gm_GebaeudeInst* MarktGeb() {
    gm_GebaeudeInst* m = gm_CreateGebaeude(10, GM_SLOT_NONE);
    gm_SetMarktGebaeude(m);
    return m;
  }
};

TEST(MarktDefaults, TableAsTransscribed) {
  // Each line: its first good, then six refined goods with the line's falling demand.
  struct Line {
    int row;
    int16_t head, first_refined, stand;
    float head_factor;
    float f0, f1; // the first two refined factors (the line of row 35 starts at 12)
  };
  const Line lines[] = {{0, 468, 341, 146, 5, 6, 3},   {7, 469, 347, 146, 20, 6, 3},
                        {14, 470, 353, 147, 10, 6, 3}, {21, 471, 365, 148, 20, 6, 3},
                        {28, 472, 371, 148, 10, 6, 3}, {35, 473, 377, 147, 10, 12, 6},
                        {52, 474, 359, 151, 50, 6, 3}};
  const float rest[] = {2, 1.5f, 1.2f, 1};
  const int32_t level[] = {0, 0, 40, 40, 80, 80};
  for (const Line& l : lines) {
    const gm_MarktWare* h = gm_GetDefaultWare(l.row);
    EXPECT_EQ(+h->ware, l.head);
    EXPECT_EQ(+h->nachfrage, l.head_factor);
    EXPECT_EQ(+h->bestand_fremd, 15);
    EXPECT_EQ(+h->stand, l.stand);
    for (int i = 0; i < 6; ++i) {
      const gm_MarktWare* w = gm_GetDefaultWare(l.row + 1 + i);
      EXPECT_EQ(+w->ware, l.first_refined + i) << l.row;
      EXPECT_EQ(+w->nachfrage, i == 0 ? l.f0 : i == 1 ? l.f1 : rest[i - 2]) << l.row;
      EXPECT_EQ(+w->level, level[i]);
      EXPECT_EQ(+w->stand, l.stand);
      EXPECT_EQ(+w->bedarf[0].klasse, 0);
      EXPECT_EQ(+w->bestand_fremd, 0);
    }
  }
  struct Single {
    int row;
    int16_t ware;
    float factor;
    int32_t level, fremd;
    int16_t stand;
    uint8_t k[4];
    float g[4];
  };
  const Single singles[] = {
      {0, 468, 5, 0, 15, 146, {18, 21, 7}, {12, 12, 6}},
      {7, 469, 20, 0, 15, 146, {21, 14, 8, 22}, {0, 6, 12, 6}},
      {14, 470, 10, 0, 15, 147, {18, 21, 20, 7}, {6, 6, 6, 6}},
      {21, 471, 20, 0, 15, 148, {18, 21, 20, 7}, {6, 6, 6, 6}},
      {28, 472, 10, 0, 15, 148, {18, 20, 7, 14}, {7, 6, 5, 6}},
      {35, 473, 10, 0, 15, 147, {14, 8, 22}, {7, 7, 7}},
      {42, 464, 50, -1, 15, 149, {18, 21, 14, 8}, {26, 8, 4, 6}},
      {43, 465, 30, 0, 10, 149, {18, 21}, {10, 10}},
      {44, 466, 20, 0, 10, 149, {18, 21, 20, 7}, {2, 2, 8, 4}},
      {45, 467, 20, 0, 10, 149, {18, 20}, {2, 2}},
      {46, 458, 20, 0, 20, 149, {21, 7}, {26, 38}},
      {47, 459, 15, 0, 20, 149, {21, 7}, {28, 26}},
      {48, 460, 20, 0, 20, 149, {18, 21, 20}, {8, 20, 4}},
      {49, 461, 50, 0, 20, 149, {20}, {18}},
      {50, 462, 40, 0, 20, 149, {20, 8}, {28, 2}},
      {51, 463, 25, 0, 20, 149, {20}, {8}},
      {52, 474, 50, 0, 15, 151, {7}, {12}},
      {59, 455, 50, 0, 40, 150, {14, 8}, {13, 13}},
      {60, 456, 10, 0, 30, 150, {22}, {46}},
      {61, 457, 10, 0, 30, 150, {22}, {50}},
  };
  for (const Single& s : singles) {
    const gm_MarktWare* w = gm_GetDefaultWare(s.row);
    EXPECT_EQ(+w->ware, s.ware) << s.row;
    EXPECT_EQ(+w->nachfrage, s.factor) << s.row;
    EXPECT_EQ(+w->level, s.level) << s.row;
    EXPECT_EQ(+w->bestand_fremd, s.fremd) << s.row;
    EXPECT_EQ(+w->stand, s.stand) << s.row;
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(+w->bedarf[b].klasse, s.k[b]) << s.row << " " << b;
      EXPECT_EQ(+w->bedarf[b].gewicht, s.g[b]) << s.row << " " << b;
    }
    EXPECT_EQ(+w->vorraetig, 0);
    EXPECT_EQ(+w->preis, 0);
  }
  EXPECT_EQ(gm_GetDefaultWare(62), nullptr);
}

TEST(MarktKurve, ValuesBetweenPoints) {
  gm_KurvenPunkt k[GM_CURVE_POINTS] = {{1400, 1000}, {1410, 2000}, {1420, 4000}, {1430, 5000}};
  struct Case {
    int32_t year, month, want;
  };
  const Case cases[] = {{1405, 7, 1558}, {1400, 4, 1033}, {1411, 1, 4000}, {1425, 10, 4000},
                        {1440, 1, 4000}, {1399, 1, 1000}};
  for (const Case& c : cases) EXPECT_EQ(gm_GetKurvenWert(k, c.year, c.month), c.want) << c.year;
  // A curve without a rising run keeps its first value instead of reading before the table.
  gm_KurvenPunkt one[GM_CURVE_POINTS] = {{1400, 777}};
  EXPECT_EQ(gm_GetKurvenWert(one, 1450, 1), 777);
}

TEST_F(Markt, PriceFollowsStockWithinClamps) {
  gm_GebaeudeInst* m = MarktGeb();
  gm_ObjektInst* stand = Child(m->id, 146);
  gm_ObjektInst* store = Child(stand->id, GM_GENERAL_STORE);
  gm_MarktWare& w = gm_Maerkte[0].waren[1];
  w.ware = 600;
  gm_ObjektInst* goods = Child(store->id, 600);
  struct Case {
    float referenz, normal;
    int32_t stock;
    float preis, want;
  };
  const Case cases[] = {
      {10, 10, 20, 100, 124},   // twice the reference: r 0.5, 40 % of the way to 160
      {10, 100, 5, 100, 700},   // r 10 is held at 5
      {10, 1, 5, 100, 92},      // r 0.1 is held at 0.25
      {10, 10, 5, 0, 512},      // no price yet: the base, but at least 512
  };
  for (const Case& c : cases) {
    w.referenz = c.referenz;
    w.normal = c.normal;
    w.preis = c.preis;
    goods->amount = c.stock;
    EXPECT_FLOAT_EQ(gm_CalcMarktPreis(0, 1), c.want) << c.normal;
  }
  w.ware = 601;  // base 640 is above 512; and not in any stall: the base itself
  w.preis = 0;
  EXPECT_FLOAT_EQ(gm_CalcMarktPreis(0, 1), 640);
  w.preis = 100;
  EXPECT_FLOAT_EQ(gm_CalcMarktPreis(0, 1), 640);
  EXPECT_FLOAT_EQ(gm_GetMarktPreisByProt(0, 601), 100);
  EXPECT_FLOAT_EQ(gm_GetMarktPreisByProt(0, 9999), -1);
  EXPECT_FLOAT_EQ(eval_GetMarktPreis(601, 0), 100);
  EXPECT_FLOAT_EQ(eval_GetMarktPreis(600, 0), 320); // not traded: the price at 100
}

TEST_F(Markt, TargetsAndBuildingDemand) {
  gm_Maerkte[0].einwohner = 2000;
  gm_Maerkte[1].einwohner = 2000;
  EXPECT_EQ(gm_CalcMarktZiel(0, 0), 25); // 2000 x 5 x 0.0025 + 0.5
  EXPECT_EQ(gm_CalcMarktZiel(1, 0), 5);  // 2000 x 5 x 0.0005
  for (int i = 0; i < 3; ++i) ASSERT_NE(gm_CreateGebaeude(30, GM_SLOT_NONE), nullptr); // class 7
  gm_MarktWare& w = gm_Maerkte[0].waren[0]; // 18: 12, 21: 12, 7: 6
  EXPECT_EQ(gm_CalcMarktBedarf(0, 0), 9);    // 3 x 6, halved
  w.normal = 20;
  w.referenz = 10;
  EXPECT_EQ(gm_CalcMarktBedarf(0, 0), 18);
  w.referenz = 0; // nothing to scale by
  EXPECT_EQ(gm_CalcMarktBedarf(0, 0), 9);
  EXPECT_EQ(gm_CalcMarktBedarf(0, 1), 0);    // no building demand
}

TEST_F(Markt, RoundUpdateOfAnotherTown) {
  gm_Maerkte[1].promille1 = 500;
  gm_MarktWare& w = gm_Maerkte[1].waren[1]; // 341, no building demand
  w.referenz = 10;
  w.produziert = w.verbraucht = w.gekauft = w.verkauft = 7;
  gm_Date date = {8, 6, 0, 0}; // day 1 of month 1 of 1408
  int saved = nt_Socket;
  nt_Socket = 1000; // with a connection the update does not stock
  gm_UpdateMarkt(1, &date);
  nt_Socket = saved;
  EXPECT_EQ(+gm_Maerkte[1].einwohner, (2000 + 1000 * 97 / 120) / 2); // curve A at 1408, month 1
  const int32_t target = gm_CalcMarktZiel(1, 1);
  EXPECT_FLOAT_EQ(+w.referenz, 10 + (target - 10) * 0.5f);
  EXPECT_EQ(+w.bestand, 0); // other towns take the figure of the defaults
  EXPECT_EQ(+gm_Maerkte[1].waren[0].bestand, 15);
  EXPECT_FLOAT_EQ(+gm_Maerkte[1].waren[0].referenz, 15); // building demand: the stock figure
  EXPECT_EQ(w.produziert + w.verbraucht + w.gekauft + w.verkauft, 0);
  EXPECT_FLOAT_EQ(+w.preis, 0); // no store of that town: the base price
}

TEST_F(Markt, InitialPrices) {
  gm_Maerkte[1].einwohner = 10000;
  gm_Maerkte[1].waren[1].level = 99;
  gm_Maerkte[1].waren[1].ware = 600;
  gm_InitMarktPreise(1);
  const gm_MarktWare& w = gm_Maerkte[1].waren[1];
  EXPECT_EQ(+w.level, 0);
  EXPECT_FLOAT_EQ(+w.referenz, 30); // 10000 x 6 x 0.0005
  EXPECT_FLOAT_EQ(+w.normal, 30);
  EXPECT_FLOAT_EQ(+w.preis, 320);
}

TEST_F(Markt, Currencies) {
  EXPECT_EQ(gm_Geld2Waehrung(1000, 1), 333);
  EXPECT_EQ(gm_Geld2Waehrung(1000, 0), 1000);
  EXPECT_EQ(gm_Waehrung2Geld(333, 1), 999);
  EXPECT_EQ(gm_ObjektWaehrung2Geld(5, 2), 15);
  EXPECT_EQ(gm_Geld2WaehrungIndex(1000, 2), 333);
  EXPECT_EQ(gm_Waehrung2Geld(INT32_MAX, 1), INT32_MAX); // held, not wrapped
  gm_Character* p = Person(4, 9000);
  Child(p->id, 1, 100);
  Child(p->id, 2, 7);
  Child(p->id, 600, 50); // goods are no money
  EXPECT_EQ(gm_GetGeld(gm_CharListe(p), 0), 100);
  EXPECT_EQ(gm_GetGeld(gm_CharListe(p), 1), 7);
  EXPECT_EQ(gm_GetGeldSumme(gm_CharListe(p)), 107);
  EXPECT_FLOAT_EQ(gm_CalcDistanz(0, 0, 3, 4), 5 * 2.9081632653f);
}

// Executors that apply goods and market commands the way the executors of the command
// layer will, so the round update can be watched through the loop-back.
int g_sell_count = 0;
int g_set_count = 0;
int g_delta_count = 0;
int32_t g_delta_id = 0;
int32_t g_delta_value = 0;
int g_change_town = -1;
int g_change_ware = 0;
float g_change_preis = 0;

int32_t fake_delta(cm_Command* cmd, cm_RequestSlot* slot) {
  ++g_delta_count;
  g_delta_id = cm_Get32(cmd, 16);
  g_delta_value = int8_t(cm_Get8(cmd, 25));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t fake_change(cm_Command* cmd, cm_RequestSlot* slot) {
  g_change_town = cm_Get8(cmd, 16);
  g_change_ware = int16_t(cm_Get16(cmd, 17));
  g_change_preis = cm_GetFloat(cmd, 43);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t fake_sell(cm_Command* cmd, cm_RequestSlot* slot) {
  ++g_sell_count;
  int32_t to = cm_Get32(cmd, 16), from = cm_Get32(cmd, 20), amount = cm_Get32(cmd, 31);
  int prot = int16_t(cm_Get16(cmd, 24));
  if (to != CM_ID_NONE) {
    cm_SlotDone(slot, CM_RESULT_OBJEKT, gm_ObjektHandle(gm_AddObjekt(to, prot, amount)));
  } else if (gm_SubObjekt(from, prot, amount) == 1) {
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
  }
  return 0;
}

int32_t fake_set_ware(cm_Command* cmd, cm_RequestSlot* slot) {
  ++g_set_count;
  gm_MarktWare rec;
  std::memcpy(&rec, cmd->payload + 1, sizeof(rec));
  if (gm_MarktWare* w = gm_GetMarktWare(cm_Get8(cmd, 16), rec.ware)) {
    *w = rec;
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
  }
  return 0;
}

class MarktRunde : public Markt {
protected:
  void SetUp() override {
    Markt::SetUp();
    cm_Start();
    ASSERT_EQ(cm_Init(), 1);
    cm_RegisterExecutor(17, fake_sell);
    cm_RegisterExecutor(63, fake_set_ware);
    cm_RegisterExecutor(22, fake_delta);
    cm_RegisterExecutor(64, fake_change);
    g_sell_count = g_set_count = g_delta_count = 0;
    gm_GebaeudeInst* shop = gm_CreateGebaeude(12, GM_SLOT_NONE); // any building but the market
    Child(Child(shop->id, GM_PRODUCTION_STORE)->id, 341, 2); // a chair made of wood (468)
    markt = MarktGeb();
    stand = Child(markt->id, 146);
    Child(Child(stand->id, GM_PRODUCTION_STORE)->id, 342); // no longer made
    schild = Child(stand->id, 152);
    gm_SetMarktGebaeude(nullptr);
  }
  void TearDown() override {
    cm_Close();
    Markt::TearDown();
  }
  gm_ObjektInst* StandStore() { return gm_FindInListe(gm_Children(stand), GM_PRODUCTION_STORE); }
  gm_GebaeudeInst* markt = nullptr;
  gm_ObjektInst* stand = nullptr;
  gm_ObjektInst* schild = nullptr;
};

TEST_F(MarktRunde, SinglePlayerRoundStocksTheMarket) {
  gm_UpdateAllMaerkte();
  EXPECT_EQ(gm_GetMarktGebaeude(), markt);
  gm_ObjektInst* store = StandStore();
  ASSERT_NE(store, nullptr);
  EXPECT_NE(gm_FindInListe(gm_Children(store), 341), nullptr);
  EXPECT_NE(gm_FindInListe(gm_Children(store), 468), nullptr); // the chair's input
  EXPECT_EQ(gm_FindInListe(gm_Children(store), 342), nullptr); // no longer made: taken out
  EXPECT_EQ(g_sell_count, 3);
  EXPECT_EQ(g_set_count, GM_MARKT_WAREN);
  EXPECT_EQ(+gm_GetMarktWare(0, 341)->vorraetig, 1);
  EXPECT_EQ(+gm_GetMarktWare(0, 468)->vorraetig, 1);
  EXPECT_EQ(+gm_GetMarktWare(0, 342)->vorraetig, 0);
  EXPECT_EQ(cm_ReceivedCount(), 0);
  // The stall's sign learns the count of its goods through a field change.
  EXPECT_EQ(g_delta_count, 1);
  EXPECT_EQ(g_delta_id, +schild->id);
  EXPECT_EQ(g_delta_value, 2);
}

TEST_F(MarktRunde, DirectStockingWithoutCommands) {
  gm_FillMarktDirekt(0);
  gm_ObjektInst* store = StandStore();
  EXPECT_NE(gm_FindInListe(gm_Children(store), 341), nullptr);
  EXPECT_NE(gm_FindInListe(gm_Children(store), 468), nullptr);
  EXPECT_NE(gm_FindInListe(gm_Children(store), 342), nullptr); // nothing is taken out
  EXPECT_EQ(+schild->class_data[0], 3);
  EXPECT_EQ(cm_SendListCount(), 0);
  gm_FillMarktDirekt(1); // only for the current town
  EXPECT_EQ(cm_SendListCount(), 0);
}

TEST_F(MarktRunde, RandomDropActsOnTheCurrentTown) {
  for (gm_MarktWare& w : gm_Maerkte[0].waren) {
    w.vorraetig = 1;
    w.referenz = 10;
  }
  // A seed whose draws give one drop: replay the draws the drop makes.
  uint32_t seed = 1;
  int k = -1;
  float f = 0;
  for (; seed < 1000 && k < 0; ++seed) {
    rnd_Seed(seed);
    if (rnd_Get(2) == 0 || rnd_Get(2) != 1) continue;
    k = rnd_Get(GM_MARKT_SCHWANKUNG_WAREN);
    f = rnd_Get(2) == 0 ? 0.5f : 1.5f;
    rnd_Seed(seed);
  }
  ASSERT_GE(k, 0);
  gm_Maerkte[0].waren[k].preis = 100;
  gm_RandomMarktSchwankung(3); // the argument is not looked at
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand();
  const gm_MarktWare& w = gm_Maerkte[0].waren[k];
  EXPECT_EQ(g_change_town, 0);
  EXPECT_EQ(g_change_ware, +w.ware);
  EXPECT_FLOAT_EQ(g_change_preis, eval_ObjektPreis2Credits(w.ware, 100) * f - 100);
}

TEST_F(MarktRunde, NetworkRoundLeavesStockingToCommands) {
  int saved = nt_Socket;
  nt_Socket = 1000; // a connection: the stocking comes from the machine that requests it
  gm_UpdateAllMaerkte();
  nt_Socket = saved;
  EXPECT_EQ(g_sell_count + g_set_count, 0);
  EXPECT_EQ(cm_SendListCount(), 0);
  EXPECT_NE(gm_FindInListe(gm_Children(StandStore()), 342), nullptr);
  EXPECT_EQ(+gm_GetMarktWare(0, 341)->vorraetig, 0);
}

TEST_F(Markt, SupplierListByPriceHighestFirst) {
  gm_GebaeudeInst* m = MarktGeb();
  gm_ObjektInst* general = Child(Child(m->id, 146)->id, GM_GENERAL_STORE);
  Child(general->id, 600, 5);
  gm_GebaeudeInst* a = gm_CreateGebaeude(12, GM_SLOT_NONE);
  a->faktor = 0.8f;
  gm_ObjektInst* goods = Child(Child(a->id, GM_GOODS_STORE, 2)->id, 600, 30);
  gm_SetInt32(goods->class_data, 0, 1); // one part in four of 2 x 20 held back
  gm_GebaeudeInst* b = gm_CreateGebaeude(12, GM_SLOT_NONE);
  b->faktor = 1.5f;
  Child(Child(b->id, GM_PRODUCTION_STORE)->id, 600, 1); // makes it, holds none in store
  gm_CreateGebaeude(12, GM_SLOT_NONE);                   // neither: not listed
  EXPECT_EQ(gm_ListWarenAnbieter(600), 0);
  ASSERT_EQ(gm_WarenAnbieterCount, 3);
  const gm_WarenAnbieter* l = gm_WarenAnbieterListe;
  EXPECT_EQ(l[0].geb, b);
  EXPECT_EQ(l[0].objekt, nullptr);
  EXPECT_EQ(l[0].produziert, 1);
  EXPECT_FLOAT_EQ(l[0].preis, 480);
  EXPECT_EQ(l[1].geb, m);
  EXPECT_EQ(l[1].lager, general);
  EXPECT_EQ(l[1].menge, 4);
  EXPECT_EQ(l[2].geb, a);
  EXPECT_EQ(l[2].menge, 30 - 10 - 1);
  EXPECT_FLOAT_EQ(l[2].preis, 256);
}

} // namespace
