// A small game model for the goods and field executors: a prototype set in a temporary
// directory, one town with its currency, persons put into slots by hand, and requests run
// through the single-player layer.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "gamestate/gm.h"

namespace cmx {

constexpr int kGulden = 1, kRaum = 2, kWerkstatt = 84, kLager = 42, kStand = 278, kStandRaum = 146;
constexpr int kHolz = 468, kKraut = 461, kStuhl = 341, kTisch = 342, kProdukt = 500, kKiste = 12;
constexpr int kRoute = 202, kSonder = 437, kFeld = 255, kEcke = 300, kStammtisch = 301;
constexpr int kHalle = 253; // a building's public room
constexpr int kRatsRaum = 272, kSchatz = 277; // the town hall's room and its treasury
constexpr int kKarren = 308, kZugtier = 477; // a small cart (class 29) and its draught animal
constexpr int kGebWerkstatt = 41, kGebMarkt = 10, kGebGarten = 30;
constexpr int kGebHuette = 1; // a lodging (class 1)
// Buildings of the classes that never collapse: prototypes kGebSonder + i.
constexpr int kGebSonder = 60, kSonderKlassen = 7;
constexpr uint8_t kSonderKlasse[kSonderKlassen] = {6, 15, 16, 23, 27, 28, 30};

class Model : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A person put into a slot by hand (id = 1000 + slot).
  gm_Character* Person(uint16_t slot, uint8_t kind = 3);
  // A building whose owner and operator is the person (null: none).
  gm_GebaeudeInst* Building(int prototype, gm_Character* op);
  // The store 42 (or 278) below a building.
  gm_ObjektInst* Store(gm_GebaeudeInst* geb, int prototype = kLager);
  gm_ObjektInst* Put(int32_t holder_id, int prototype, int32_t amount);
  void Money(gm_Character* p, int32_t amount);
  int32_t MoneyOf(const gm_Character* p);
  int32_t AmountIn(int32_t holder_id, int prototype); // -1 when none
  // Pumps the layer until the request ran; its slot state.
  int Run(int32_t request);

  std::string dir;
};

} // namespace cmx
