// A new game on the demo town: the set-up's workshops get their roads painted into the town
// floor, and the first round's beginning finds the carpenters' trade large enough and their
// corporation house missing, so the town asks for it on the free corporation site.
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_math.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/gm_character.h"
#include "tests/shell/round_fixture.h"
#include "town/rd.h"

namespace {

using roundt::RoundGame;

constexpr int kCarpentersHouse = 65;

struct HouseAsked {
  int32_t payer, prototype, cost;
  float x, z;
};
std::vector<HouseAsked> g_asked;

void record_construction(HE* a) {
  const uint8_t* d = he_GetTypeData(a);
  HouseAsked h{};
  std::memcpy(&h.payer, d, 4);
  std::memcpy(&h.prototype, d + 4, 4);
  std::memcpy(&h.cost, d + 8, 4);
  std::memcpy(&h.x, d + 40, 4);
  std::memcpy(&h.z, d + 48, 4);
  g_asked.push_back(h);
  he_Free(a);
}

TEST_F(RoundGame, TheSetUpsWorkshopsGetRoadsAndTheCarpentersHouseIsAskedFor) {
  static bool recording = false;
  static int32_t road_cells = -1, town_id = -2;
  recording = false;
  road_cells = town_id = -1;
  g_asked.clear();
  roundt::g_observer = [] {
    if (main_InGame && !recording) {
      recording = true;
      he_Register(13, record_construction, he_RunNone);
    }
    if (!InGameScreen()) return;
    if (road_cells < 0) road_cells = rd_CountWegCells(d3_TownFloor);
    if (gm_StadtCharacter) town_id = gm_StadtCharacter->id;
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
  };
  // A game in which the set-up builds a workshop on a free site, and with it lays its road.
  cm_SetSeedClock([] { return 1u; });
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_GT(road_cells, 0);
  // The computer persons build homes and workshops of their own from the first day: the
  // corporation house is one of the constructions asked for.
  const HouseAsked* found = nullptr;
  for (const HouseAsked& a : g_asked)
    if (a.prototype == kCarpentersHouse && !found) found = &a;
  ASSERT_NE(found, nullptr) << "no corporation house was asked for";
  const HouseAsked& h = *found;
  EXPECT_EQ(h.payer, town_id);
  EXPECT_EQ(h.cost, 0);
  EXPECT_FLOAT_EQ(h.x, -600.0f); // the demo town's one corporation site
  EXPECT_FLOAT_EQ(h.z, -1100.0f);
}

} // namespace
