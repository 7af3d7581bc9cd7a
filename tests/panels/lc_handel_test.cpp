// The goods cells: the level tables, the shelves and cells a storage level gives, the
// keep-back click as a value packet, the limits of what may be taken, the trading post's
// goods filter and the progress value.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "tests/panels/trade_fixture.h"
#include "units/d2.v1/d2_obj.h"

namespace trade {
namespace {

template <size_t R, size_t C>
std::vector<int> sums(const uint8_t (&table)[R][C]) {
  std::vector<int> out;
  for (const auto& row : table) {
    int s = 0;
    for (uint8_t v : row) s += v;
    out.push_back(s);
  }
  return out;
}

TEST(LevelTables, PlacesGrowWithTheLevelAsTranscribed) {
  EXPECT_EQ(sums(lc_RegalStufen), (std::vector<int>{2, 2, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(sums(lc_RegalStufenSide), (std::vector<int>{2, 2, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(sums(lc_RegalStufenTransport),
            (std::vector<int>{2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  for (int l = 0; l < LC_REGAL_STUFEN; ++l)
    for (int i = 0; i < LC_MAIN_REGALE; ++i) EXPECT_EQ(lc_RegalStufenTransport[l][i], lc_RegalStufen[l][i]) << l;
  // Rows whose sums agree but whose shelves differ.
  EXPECT_EQ(lc_RegalStufen[5][0], 3);
  EXPECT_EQ(lc_RegalStufen[5][1], 2);
  EXPECT_EQ(lc_RegalStufenSide[5][0], 2);
  EXPECT_EQ(lc_RegalStufenSide[5][1], 3);
  EXPECT_EQ(lc_RegalStufenTransport[13][3], 2);
}

struct Cells : TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    werk = Building(kWerk, me);
    lager = StoreOf(werk);
    ASSERT_NE(lager, nullptr);
  }
  // Shelves shown as wanted, laid out in a 400-wide window with shelves 68 per place wide and
  // 100 apart, cells placed.
  void layout() {
    int32_t main_w[LC_MAIN_REGALE], side_w[LC_SIDE_REGALE];
    for (int i = 0; i < LC_MAIN_REGALE; ++i) {
      lc_MainRegale[i].shown = lc_MainRegale[i].wanted;
      main_w[i] = lc_MainRegale[i].wanted * LC_PLACE_STEP;
    }
    for (int i = 0; i < LC_SIDE_REGALE; ++i) {
      lc_SideRegale[i].shown = lc_SideRegale[i].wanted;
      side_w[i] = lc_SideRegale[i].wanted * LC_PLACE_STEP;
    }
    lc_LayoutRegale(lc_MainRegale, LC_MAIN_REGALE, 400, main_w, 0, 100);
    lc_LayoutRegale(lc_SideRegale, LC_SIDE_REGALE, 400, side_w, LC_SIDE_Y, 100);
    lc_PlaceSlots(lc_MainSlots, LC_MAIN_SLOTS, lc_MainRegale, LC_MAIN_REGALE);
    lc_PlaceSlots(lc_SideSlots, LC_SIDE_SLOTS, lc_SideRegale, LC_SIDE_REGALE);
  }
  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* lager = nullptr;
};

TEST_F(Cells, StorageLevelsGiveShelvesAndCellsSitOnTheirPlaces) {
  Put(lager->id, kProdukt, 5);
  Put(lager->id, kProdukt2, 5);
  Put(lager->id, kProdukt3, 5);
  Put(lager->id, kHolz, 5);
  struct Pos {
    int32_t x, y;
  };
  struct Case {
    uint8_t main_level, side_level;
    Pos cell[3]; // main cells 0 to 2
    Pos side0;   // side cell 0
  } cases[] = {
      // One two-place shelf: the third good finds no place and keeps its reset position.
      {0, 0, {{132, 0}, {200, 0}, {2 * 64 + 16, 16}}, {132, LC_SIDE_Y + 100}},
      // 3 and 2 places: the fourth place is the second shelf's first.
      {5, 5, {{98, 0}, {166, 0}, {234, 0}}, {132, LC_SIDE_Y}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.main_level));
    lc_ResetHandelSlots();
    lager->class_data[0] = c.main_level;
    lager->class_data[1] = c.side_level;
    lc_FillHandelSlots(werk, lager);
    for (int i = 0; i < LC_MAIN_REGALE; ++i) EXPECT_EQ(lc_MainRegale[i].wanted, lc_RegalStufen[c.main_level][i]);
    for (int i = 0; i < LC_SIDE_REGALE; ++i) EXPECT_EQ(lc_SideRegale[i].wanted, lc_RegalStufenSide[c.side_level][i]);
    EXPECT_EQ(lc_MainSlots[0].ware, kProdukt);
    EXPECT_EQ(lc_MainSlots[2].ware, kProdukt3);
    EXPECT_EQ(lc_SideSlots[0].ware, kHolz); // a good of another class is a side good
    EXPECT_EQ(lc_MainSlots[0].bestand, 4);   // the store keeps one piece
    layout();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(lc_MainSlots[k].x, c.cell[k].x) << k;
      EXPECT_EQ(lc_MainSlots[k].y, c.cell[k].y) << k;
    }
    EXPECT_EQ(lc_SideSlots[0].x, c.side0.x);
    EXPECT_EQ(lc_SideSlots[0].y, c.side0.y);
  }
  // A good gone from the storage empties its cell.
  gm_RemoveObjektByProt(gm_ObjListe(lager), kProdukt2);
  lc_FillHandelSlots(werk, lager);
  EXPECT_EQ(lc_MainSlots[1].ware, 0);
}

TEST_F(Cells, GaugeClicksStepTheKeepBackByPacketsOnlyWithTheProductionRight) {
  gm_ObjektInst* ware = Put(lager->id, kProdukt, 9);
  lager->amount = 2; // capacity 40
  lc_FillHandelSlots(werk, lager);
  ASSERT_EQ(lc_MainSlots[0].ware, kProdukt);
  lc_MainSlots[0].gauge = 77; // the gauge's handle, as the draw would have made it
  ASSERT_NE(gm_GetGebRechte(me->slot, werk, nullptr, me) & 0x200, 0);

  // Quick clicks: each one packet, the shown setting steps while the object waits.
  const int32_t before = cm_RequestCount;
  for (int32_t want : {1, 2, 3, 4, 0}) {
    ASSERT_TRUE(lc_KeepBackClick(werk, lager, 77));
    EXPECT_EQ(lc_KeepBackSetting(ware), want);
    EXPECT_EQ(gm_GetInt32(ware->class_data, 0), 0) << "written before its packet came back";
  }
  EXPECT_EQ(cm_RequestCount, before + 5);
  Pump();
  EXPECT_EQ(gm_GetInt32(ware->class_data, 0), 0);
  // One click, executed: the object and the shown setting agree, the keep-back is a quarter.
  ASSERT_TRUE(lc_KeepBackClick(werk, lager, 77));
  Pump();
  EXPECT_EQ(gm_GetInt32(ware->class_data, 0), 1);
  EXPECT_EQ(lc_KeepBackSetting(ware), 1);
  lc_FillHandelSlots(werk, lager);
  EXPECT_EQ(lc_MainSlots[0].reserve, 10);
  EXPECT_FALSE(lc_KeepBackClick(werk, lager, 78)); // not a gauge of a cell

  // Another's building: no right, no packet.
  gm_GebaeudeInst* fremd = Building(kWerk, stranger);
  gm_ObjektInst* fremd_lager = StoreOf(fremd);
  Put(fremd_lager->id, kProdukt, 9);
  lc_ResetHandelSlots();
  lc_FillHandelSlots(fremd, fremd_lager);
  lc_MainSlots[0].gauge = 77;
  const int32_t count = cm_RequestCount;
  EXPECT_FALSE(lc_KeepBackClick(fremd, fremd_lager, 77));
  EXPECT_EQ(cm_RequestCount, count);
}

TEST_F(Cells, WithoutTheRightOnlyTheStockAboveTheKeepBackMayBeTaken) {
  struct Case {
    int32_t bestand, reserve;
    bool rights;
    int32_t maximum;
  } cases[] = {{10, 4, true, 10}, {10, 4, false, 6}, {3, 5, false, 0}, {0, 0, true, 0}};
  for (const Case& c : cases) {
    lc_WarenSlot s{};
    s.bestand = c.bestand;
    s.reserve = c.reserve;
    EXPECT_EQ(lc_SlotMaximum(s, c.rights), c.maximum) << c.bestand << " " << c.reserve << " " << c.rights;
  }
}

TEST_F(Cells, ACellShowsItsGoodDisabledAtStockZeroAndClampsTheEnteredAmount) {
  const int32_t form = d2_LoadForm(0, 0, kTradeForm);
  ASSERT_GE(form, 0);
  lc_WarenSlot& s = lc_MainSlots[0];
  s.ware = kProdukt;
  s.kapazitaet = 40;
  s.bestand = 0;
  lc_DrawWarenSlot(form, 2, &s, LC_INPUT_AMOUNTS, LC_PREIS_GEB, nullptr);
  ASSERT_GE(s.icon, 0);
  ASSERT_GE(s.gauge, 0);
  EXPECT_NE(d2_GetObj(s.icon)->disabled, 0);
  s.bestand = 6;
  d2_SetObjValue(s.icon, 0, 100, 50);
  lc_DrawWarenSlot(form, 2, &s, LC_INPUT_AMOUNTS, LC_PREIS_GEB, nullptr);
  EXPECT_EQ(d2_GetObj(s.icon)->disabled, 0);
  EXPECT_EQ(d2_GetObjValue(s.icon), 6);
  s.ware = 0; // emptied: its objects go
  const int32_t icon = s.icon;
  lc_DrawWarenSlot(form, 2, &s, LC_INPUT_AMOUNTS, LC_PREIS_GEB, nullptr);
  EXPECT_EQ(s.icon, -1);
  EXPECT_EQ(s.gauge, -1);
  EXPECT_EQ(d2_GetObj(icon), nullptr);
  d2_CloseForm(form);
}

TEST_F(Cells, TheTradingPostShowsOnlyGoodsItsTownTrades) {
  gm_GebaeudeInst* kontor = Building(kKontor, stadt);
  gm_ObjektInst* verkauf = StoreOf(kontor, kFremdA);
  ASSERT_NE(verkauf, nullptr);
  gm_Maerkte[0].waren[0].ware = kWare;  // listed, not traded
  gm_Maerkte[0].waren[0].vorraetig = 0;
  gm_Maerkte[0].waren[1].ware = kWare2; // traded
  gm_Maerkte[0].waren[1].vorraetig = 1;
  Put(verkauf->id, kWare, 5);
  Put(verkauf->id, kWare2, 5);
  Put(verkauf->id, kHolz, 5); // no record at all
  lc_FillTransportSlots(kontor, verkauf);
  EXPECT_EQ(lc_MainSlots[0].ware, kWare2);
  EXPECT_EQ(lc_MainSlots[0].bestand, 4);
  EXPECT_EQ(lc_MainSlots[1].ware, kHolz);
  EXPECT_EQ(lc_MainSlots[1].bestand, 0);
  EXPECT_EQ(lc_MainSlots[2].ware, 0);
  lc_FillTransportSlots(kontor, verkauf);
  EXPECT_EQ(lc_MainSlots[1].bestand, 0);
}

// Level bytes and keep-back settings come from saved games and value packets of other
// machines: out of range, they stay within the tables and give no negative amounts.
TEST_F(Cells, LevelBytesAndKeepBackSettingsOutOfRangeStayWithinTheTables) {
  gm_ObjektInst* ware = Put(lager->id, kProdukt, 9);
  lager->amount = 2;
  for (uint8_t level : {uint8_t(9), uint8_t(200), uint8_t(255)}) {
    lager->class_data[0] = lager->class_data[1] = level;
    for (int32_t setting : {5, 99, -3, INT32_MAX}) {
      SCOPED_TRACE(int(level));
      gm_SetInt32(ware->class_data, 0, setting);
      lc_ResetHandelSlots();
      lc_FillHandelSlots(werk, lager);
      for (int i = 0; i < LC_MAIN_REGALE; ++i) EXPECT_EQ(lc_MainRegale[i].wanted, lc_RegalStufen[8][i]);
      EXPECT_GE(lc_SlotMaximum(lc_MainSlots[0], false), 0);
      lc_MainSlots[0].gauge = 77;
      ASSERT_TRUE(lc_KeepBackClick(werk, lager, 77));
      const int32_t next = lc_KeepBackSetting(ware);
      EXPECT_TRUE(next >= 0 && next <= LC_KEEPBACK_STEPS) << setting << " -> " << next;
      Pump();
    }
    lc_FillTransportSlots(werk, lager);
    const int row = std::min(int(level), LC_REGAL_STUFEN_TRANSPORT - 1);
    for (int i = 0; i < LC_MAIN_REGALE; ++i) EXPECT_EQ(lc_MainRegale[i].wanted, lc_RegalStufenTransport[row][i]);
  }
}

TEST(Progress, IsKeptWithinZeroAndOne) {
  struct Case {
    float done, total, progress;
  } cases[] = {{2, 10, 0.8f}, {0, 0, 0}, {5, -1, 0}, {-5, 10, 1}, {20, 10, 0}, {NAN, 10, 0}, {1, NAN, 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(lc_Fortschritt(c.done, c.total), c.progress) << c.done << " " << c.total;
}

} // namespace
} // namespace trade
