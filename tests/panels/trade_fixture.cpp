/*
 * Builds the small trading town on which the panel tests run and takes it down again. The set-up
 * writes a set of prototypes to the test's directory, opens the model on it, fills in the town,
 * its prices and three persons with money, and last writes the forms and restarts the file system.
 * That order matters, since the model is opened on files that must already exist. The other
 * methods give tests short ways to place people, buildings and goods, to read amounts back and to
 * let requests take effect.
 */
#include "tests/panels/trade_fixture.h"

#include <memory>

#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "panels/ob_frame.h"
#include "tests/fixtures/model_records.h"
#include "tests/fixtures/proto_writer.h"

namespace trade {

// A failed ASSERT leaves only this function, so a derived set-up must ask HasFatalFailure before
// it uses the town or its persons.
void TradeTest::SetUp() {
  BoxTest::SetUp();
  if (HasFatalFailure()) return;
  auto set = std::make_unique<fx_ProtoSet>();
  fx_ProtoSet* s = set.get();
  fx_ClearProtos(s);
  fx_SetObjekt(s, kGeld, 9, "Gulden");
  fx_SetObjekt(s, kRaum, 2, "Werkstatt");
  fx_SetObjekt(s, kStall, 2, "Stand");
  fx_SetObjekt(s, kLager, 5, "Warenlager");
  fx_SetObjekt(s, kStand, 5, "Lagerflaeche");
  fx_SetObjekt(s, kFremdA, 17, "Verkauf");
  fx_SetObjekt(s, kFremdB, 17, "Ferneinkauf");
  fx_SetObjekt(s, kListe, 12, "Warenliste");
  // The three products differ only in their number and share name, kind and base price; their
  // market prices are set apart further down.
  for (int p : {kProdukt, kProdukt2, kProdukt3}) fx_SetObjekt(s, p, 23, "Moebel")->preis = 40;
  fx_SetObjekt(s, kHolz, 1, "Holz")->preis = 4;
  fx_SetObjekt(s, kWare, 8, "Tuch")->preis = 10;
  fx_SetObjekt(s, kWare2, 8, "Seide")->preis = 1;
  fx_SetObjekt(s, kKarrenKlein, 29, "Karren")->preis = 40;
  fx_SetObjekt(s, kKarrenMittel, 29, "Karren")->preis = 80;
  fx_SetObjekt(s, kKarrenGross, 29, "Karren")->preis = 150;
  fx_SetObjekt(s, kZugtier, 30, "Zugtier");
  // The slots name the rooms a building of this prototype has: the workshop gets a room and a
  // store, the market a stall, a stand area and a goods list, and the trading post two outside
  // trade places.
  gm_GebaeudeProt* w = fx_SetGebaeude(s, kWerk, 11, "Werkstatt");
  fx_AddSlot(w, kRaum, true);
  fx_AddSlot(w, kLager, true);
  w->lager1 = 8;
  w->lager2 = 8;
  gm_GebaeudeProt* m = fx_SetGebaeude(s, kMarkt, 10, "Markt");
  fx_AddSlot(m, kStall, true);
  fx_AddSlot(m, kStand, true);
  fx_AddSlot(m, kListe, true);
  m->lager3 = 8;
  gm_GebaeudeProt* k = fx_SetGebaeude(s, kKontor, 16, "Kontor");
  fx_AddSlot(k, kFremdA, true);
  fx_AddSlot(k, kFremdB, true);
  // The prototypes must be on disk before gm_Open, which is given the same directory.
  ASSERT_TRUE(fx_WriteProtos(s, (dir + "/").c_str()));
  ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
  snprintf(gm_Staedte[0].name, sizeof gm_Staedte[0].name, "Augsburg");
  // Money is an object like any other, and this names the one that counts as the town's currency,
  // the same one handed out below.
  gm_Staedte[0].waehrung = kGeld;
  sv_CurrentStadt = 0;
  gm_CurrentDate.hour = 12;
  // Market prices of the town (the trading post's test lists goods of its own before these).
  const struct {
    int ware;
    float preis;
  } prices[] = {{kWare, 350.0f}, {kWare2, 40.0f}, {kProdukt, 500.0f}, {kProdukt2, 520.0f}, {kProdukt3, 540.0f}};
  // The five goods take rows 10 to 14 of the market.
  int row = 10;
  for (const auto& p : prices) {
    gm_Maerkte[0].waren[row].ware = int16_t(p.ware);
    gm_Maerkte[0].waren[row].vorraetig = 1;
    gm_Maerkte[0].waren[row++].preis = p.preis;
  }

  stadt = Person(0, 10);
  me = Person(1);
  stranger = Person(2);
  gm_CurrentPlayer = me;
  me->dynastie = 0x8000 | 1; // a dynasty head of dynasty 1
  // The record holds the same value as the person's own field, 0x8001, so the player and dynasty 1
  // agree with each other.
  gm_Dynastien[1].in_use = me->dynastie;
  // Player, town and stranger each start with 100000, so a purchase does not fail for want of
  // money unless a test arranges it.
  Put(me->id, kGeld, 100000);
  Put(stadt->id, kGeld, 100000);
  Put(stranger->id, kGeld, 100000);
  // The trade slots, the amounts kept back and the frame are state outside the model, so they are
  // reset separately for each test.
  lc_ResetHandelSlots();
  lc_ResetKeepBack();
  ob_ResetFrame();
  // The directories come first, as writing a file does not create the folder it lies in.
  ASSERT_TRUE(ftree_MakeDirs(dir + "/forms/Handel"));
  ASSERT_TRUE(ftree_MakeDirs(dir + "/forms/panel"));
  ASSERT_TRUE(formw_WriteFile((dir + "/forms/Handel/Handel_Transport.form").c_str(),
                              formw_Build({boxt::text_window(700, 500), boxt::sub_window(10, 10, 680, 30),
                                           boxt::sub_window(10, 50, 340, 400), boxt::sub_window(10, 460, 680, 30), boxt::sub_window(360, 50, 330, 300)},
                                          2)));
  ASSERT_TRUE(formw_WriteFile((dir + "/forms/Handel/Handel_Transport_neuer_Karren.form").c_str(),
                              formw_Build({boxt::text_window(300, 200), boxt::sub_window(10, 10, 280, 180)}, 2)));
  ASSERT_TRUE(formw_WriteFile((dir + "/forms/Handel/Handel_PRODUKTION.form").c_str(),
                              formw_Build({boxt::text_window(700, 500), boxt::sub_window(10, 50, 340, 400),
                                           boxt::sub_window(360, 50, 330, 440), boxt::sub_window(10, 10, 680, 30)},
                                          2)));
  ASSERT_TRUE(formw_WriteFile((dir + "/forms/panel/infopanel_marktstand.form").c_str(),
                              formw_Build({boxt::text_window(100, 200)}, 2)));
  // Restarted once all the forms are written, so the file system opens on the complete directory.
  vfs_exit(0);
  ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
}

// The pointer to the current player and the hooks are dropped before the model is reset, so that
// neither refers to a town that is gone. The base class comes last, as it did the first steps of
// the set-up.
void TradeTest::TearDown() {
  gm_CurrentPlayer = nullptr;
  gm_ResetHooks();
  gm_Reset();
  BoxTest::TearDown();
}

gm_Character* TradeTest::Person(uint16_t slot, uint8_t kind) { return fx_Person(slot, kind); }

gm_GebaeudeInst* TradeTest::Building(int prototype, gm_Character* op) { return fx_Building(prototype, op); }

gm_ObjektInst* TradeTest::StoreOf(gm_GebaeudeInst* geb, int prototype) { return fx_Store(geb, prototype); }

gm_ObjektInst* TradeTest::Put(int32_t holder_id, int prototype, int32_t amount) { return fx_Put(holder_id, prototype, amount); }

int32_t TradeTest::MoneyOf(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), 0); }

// Reads the one object found in the holder's list and does not add up several. A holder without a
// list and a list without the object both give 0.
int32_t TradeTest::AmountIn(int32_t holder_id, int prototype) {
  gm_ListHead head = gm_FindParentListe(holder_id);
  gm_ObjektInst* o = head ? gm_FindInListe(gm_ListFirst(head), prototype) : nullptr;
  return o ? o->amount : 0;
}

// Requests are carried out when the commands are polled, so a test calls this between a request
// and the check of its effect. With n of 0 or less nothing is polled.
void TradeTest::Pump(int n) {
  for (int i = 0; i < n; ++i) sv_PollCommands();
}

} // namespace trade
