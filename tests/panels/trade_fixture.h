// A small trading town for the goods cells, the trade panel and the inventory window: the
// box fixture's headless window and single-player command layer, a prototype set written to
// its folder (a workshop of class 11 whose operator holds the production right, the town
// market of class 10 with one stall, a trading post), the local player with money, a
// stranger, and forms of the trade panel and the stall list.
#pragma once
#include "tests/shell/box_fixture.h"

#include "gamestate/gm.h"

namespace trade {

// Object prototypes: money, the stores, a stall and its goods list, goods of the main and the
// side group, a good persons may carry (class 8).
constexpr int kGeld = IOTW_CURRENCY, kLager = 42, kStand = 278, kFremdA = 475, kFremdB = 476;
constexpr int kStall = 146, kListe = 255, kRaum = 84;
constexpr int kProdukt = 341, kProdukt2 = 342, kProdukt3 = 343, kHolz = 468, kWare = 360, kWare2 = 361;
constexpr int kKarrenKlein = 308, kKarrenMittel = 309, kKarrenGross = 310, kZugtier = 477;
// Building prototypes.
constexpr int kWerk = 41, kMarkt = 10, kKontor = 71;
constexpr char kTradeForm[] = "Handel\\Handel_Transport";

struct TradeTest : boxt::BoxTest {
  void SetUp() override;
  void TearDown() override;
  // A person put into a slot by hand (id 1000 + slot).
  gm_Character* Person(uint16_t slot, uint8_t kind = 6);
  gm_GebaeudeInst* Building(int prototype, gm_Character* op);
  gm_ObjektInst* StoreOf(gm_GebaeudeInst* geb, int prototype = kLager);
  gm_ObjektInst* Put(int32_t holder_id, int prototype, int32_t amount);
  int32_t MoneyOf(gm_Character* p);
  int32_t AmountIn(int32_t holder_id, int prototype); // 0 when none
  static void Pump(int n = 8);

  gm_Character* me = nullptr;
  gm_Character* stranger = nullptr;
  gm_Character* stadt = nullptr;
};

} // namespace trade
