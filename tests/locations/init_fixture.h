// Prototypes of a joinery and a town hall, and a fake scene loader that fills the universe
// it is asked to load from a fixture scene and counts the loads, for the binding and slot
// tests.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/proto_writer.h"

#include <gtest/gtest.h>

struct d3_Object;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

namespace ift {

constexpr int kRaum = 84, kLager = 42, kStuhl = 341, kTisch = 342, kStuhlX = 343, kHalle = 253, kStube = 19;
constexpr int kKarren = 308, kKasse = 277;
constexpr int kSchreinerei = 41, kRathaus = 12, kKontor = 71, kPark = 30;

// The paths the fake loader was asked for, in order.
extern std::vector<std::string> loads;

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The joinery of the local player with its work room (storage, chair, table).
  gm_GebaeudeInst* Schreinerei();
  gm_ObjektInst* Room(gm_GebaeudeInst* geb, int prototype);
  std::unique_ptr<fx_ProtoSet> set;
  std::string dir;
};

// The fake scene loader: the joinery's work room and the town hall's main area.
int32_t FakeLoad(const char* path, void (*progress)(int32_t, int32_t, int32_t));

} // namespace ift
