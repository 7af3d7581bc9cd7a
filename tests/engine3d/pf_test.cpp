// Grid path search on grids drawn in text: the tables, the cases of a search (same cell,
// neighbours, impassable goals, no way through, costs, diagonals), the buffer's capacity, the
// stamp over many searches, the cost set range, and the nearest walkable cell.
#include <string>

#include "engine3d/pf.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/grid_writer.h"

namespace {

struct PathSearch : D3Test {
  void TearDown() override {
    d3sm_Free(map);
    map = nullptr;
    D3Test::TearDown();
  }
  // A walk grid with the drawn terrain.
  d3sm_SuperMap* grid(const std::string& text) {
    GridText g;
    std::string why;
    EXPECT_TRUE(gw_ParseGrid(text, &g, &why)) << why;
    d3sm_Free(map);
    map = d3sm_Create(nullptr, g.side, D3SM_WALK_GRID);
    for (size_t k = 0; k < g.terrain.size(); ++k) map->cells[k].terrain = g.terrain[k];
    return map;
  }
  std::string find(int sx, int sy, int gx, int gy, int set, int capacity = 512) {
    buffer.assign(size_t(capacity) * 2, 0);
    pf_Path p{-7, capacity, buffer.data()};
    const uint32_t r = pf_FindPath(&p, map, sx, sy, gx, gy, set);
    length = p.length;
    if (r == PF_NONE) return "none";
    EXPECT_EQ(r, uint32_t(sx + sy * map->n));
    std::string s;
    for (int i = 0; i < p.length; ++i)
      s += (i ? " " : "") + std::to_string(buffer[i * 2]) + "," + std::to_string(buffer[i * 2 + 1]);
    return s;
  }
  // The path's cost: step length times the cost of every cell entered.
  float cost(int set) const {
    float c = 0.0f;
    for (int i = 1; i < length; ++i) {
      const int dx = buffer[i * 2] - buffer[i * 2 - 2], dy = buffer[i * 2 + 1] - buffer[i * 2 - 1];
      const float step = dx && dy ? 1.41421f : 1.0f;
      c += step * pf_CostSets[set][map->cells[buffer[i * 2 + 1] * map->n + buffer[i * 2]].terrain];
    }
    return c;
  }
  d3sm_SuperMap* map = nullptr;
  std::vector<uint8_t> buffer;
  int length = 0;
};

TEST(PathTables, CostSetsAndNeighbours) {
  // Every set: 13 impassable, 12 cheapest passable (or tied), 0 passable but dear.
  for (int s = 0; s < PF_COST_SETS; ++s) {
    EXPECT_LT(pf_CostSets[s][13], 0.0f);
    EXPECT_GE(pf_CostSets[s][0], 99.0f);
    for (int t = 0; t < D3SM_TERRAIN_CLASSES; ++t)
      if (pf_CostSets[s][t] >= 0.0f) {
        EXPECT_LE(pf_CostSets[s][12], pf_CostSets[s][t]) << s << " " << t;
      }
  }
  const float row11[5] = {10, 1.25f, 10, 1, 1}, row10[5] = {-1, 1, -1, -1, 99}, row8[5] = {40, 1, 60, 50, 1};
  for (int s = 0; s < PF_COST_SETS; ++s) {
    EXPECT_EQ(pf_CostSets[s][11], row11[s]);
    EXPECT_EQ(pf_CostSets[s][10], row10[s]);
    EXPECT_EQ(pf_CostSets[s][8], row8[s]);
  }
  EXPECT_EQ(pf_CostSets[0][1], 20.0f);
  EXPECT_EQ(pf_CostSets[4][14], 1.0f);
  const int order[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pf_Neighbours[i].dx, order[i][0]);
    EXPECT_EQ(pf_Neighbours[i].dy, order[i][1]);
    EXPECT_EQ(pf_Neighbours[i].length, i < 4 ? 1.0f : 1.41421f);
  }
}

// Six by six inside an added border.
const char* kOpen = "444444\n444444\n444444\n444444\n444444\n444444\n";
// A corridor through water (10): down, along row 4, down again.
const char* kCorridor =
    "4AAAAA\n"
    "4AAAAA\n"
    "4AAAAA\n"
    "444444\n"
    "AAAAA4\n"
    "AAAAA4\n";

struct Case {
  const char* name;
  const char* text;
  int sx, sy, gx, gy, set;
  const char* path;
};

const Case kCases[] = {
    {"same cell", kOpen, 3, 3, 3, 3, 0, "3,3"},
    {"straight neighbour", kOpen, 3, 3, 4, 3, 0, "3,3 4,3"},
    {"diagonal neighbour", kOpen, 3, 3, 4, 4, 0, "3,3 4,4"},
    {"open diagonal", kOpen, 1, 1, 5, 5, 0, "1,1 2,2 3,3 4,4 5,5"},
    {"goal on the border", kOpen, 3, 3, 0, 3, 0, "none"},
    {"goal on water, set 0", kCorridor, 1, 1, 3, 1, 0, "none"},
    {"start on water, set 2", kCorridor, 3, 1, 1, 1, 2, "none"},
    // Water is a lake to set 4 (cost 99) and plain ground to set 1.
    {"across water, set 1", kCorridor, 1, 1, 6, 6, 1, "1,1 2,2 3,3 4,4 5,5 6,6"},
    // Checked by hand: the corners are cut diagonally (42.4 against 60 for two straight
    // steps), the rest is forced.
    {"corridor, set 0", kCorridor, 1, 1, 6, 6, 0, "1,1 1,2 1,3 2,4 3,4 4,4 5,4 6,5 6,6"},
    {"cost set 5", kOpen, 1, 1, 2, 2, 5, "none"},
    {"cost set -1", kOpen, 1, 1, 2, 2, -1, "none"},
    {"goal outside", kOpen, 1, 1, 8, 2, 0, "none"},
    {"start outside", kOpen, -1, 1, 2, 2, 0, "none"},
};

TEST_F(PathSearch, Cases) {
  for (const Case& c : kCases) {
    grid(c.text);
    EXPECT_EQ(find(c.sx, c.sy, c.gx, c.gy, c.set), c.path) << c.name;
    if (std::string(c.path) == "none") {
      EXPECT_EQ(length, 0) << c.name;
    }
  }
}

TEST_F(PathSearch, ImpassableGoalFailsWithoutSearching) {
  grid(kCorridor);
  EXPECT_EQ(find(1, 1, 3, 2, 0), "none");
  EXPECT_EQ(pf_LastExpanded(), 0);
}

TEST_F(PathSearch, NoWayThrough) {
  grid("444A44\n444A44\n444A44\n444A44\n444A44\n444A44\n");
  EXPECT_EQ(find(1, 3, 6, 3, 0), "none");
  EXPECT_EQ(length, 0);
  // Set 1 walks on water.
  EXPECT_NE(find(1, 3, 6, 3, 1), "none");
}

TEST_F(PathSearch, RoadsAreDearerThanMeadowButCheaperInside) {
  // Meadow (30 in set 0) against a detour over the inside of a road (12: 0.5).
  grid("444444\n4CCCC4\n4C44C4\n4C44C4\n4C44C4\n444444\n");
  find(2, 1, 2, 5, 0);
  EXPECT_LT(cost(0), 4 * 30.0f);
  for (int i = 1; i < length - 1; ++i) EXPECT_EQ(map->cells[buffer[i * 2 + 1] * map->n + buffer[i * 2]].terrain, 12);
}

TEST_F(PathSearch, NoGroundIsCrossedButNeverChosenAsFree) {
  // The only way through the water wall is a cell of no ground.
  grid("444A44\n444A44\n444044\n444A44\n444A44\n444A44\n");
  EXPECT_EQ(find(2, 3, 5, 3, 0), "2,3 3,3 4,3 5,3");
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ch_FindFreeCell(map, nullptr, nullptr, 4, 3, &x, &y, 8, 0));
  EXPECT_NE(map->cells[y * map->n + x].terrain, 0);
  EXPECT_EQ(std::abs(x - 4) + std::abs(y - 3), 1);
}

TEST_F(PathSearch, LongPathIsCutAtCapacity) {
  grid(kOpen);
  const std::string full = find(1, 1, 6, 6, 0);
  ASSERT_GT(length, 3);
  const std::string cut = find(1, 1, 6, 6, 0, 3);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(cut, full.substr(0, cut.size()));
  EXPECT_EQ(full[cut.size()], ' ');
}

TEST_F(PathSearch, TheLastCellOfTheWidestGridIsACellLikeAnyOther) {
  d3sm_Free(map);
  map = d3sm_Create(nullptr, D3SM_MAX_SIDE, D3SM_WALK_GRID);
  ASSERT_NE(map, nullptr);
  for (int32_t k = 0; k < D3SM_MAX_SIDE * D3SM_MAX_SIDE; ++k) map->cells[k].terrain = D3SM_DEFAULT;
  struct Case {
    int sx, sy, gx, gy;
    const char* path;
  };
  const Case cases[] = {
      {255, 255, 253, 255, "255,255 254,255 253,255"},
      {253, 255, 255, 255, "253,255 254,255 255,255"},
      {254, 254, 255, 255, "254,254 255,255"},
      {255, 255, 255, 255, "255,255"},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.sx, c.sy, c.gx, c.gy, 0), c.path) << c.sx << "," << c.sy;
}

TEST_F(PathSearch, ManySearchesLaterTheSamePath) {
  grid(kCorridor);
  const std::string fresh = find(1, 1, 6, 6, 0);
  // Other searches in between leave stamps all over the grid.
  const int goals[4][2] = {{6, 4}, {1, 4}, {3, 4}, {6, 5}};
  pf_Path p{0, 64, nullptr};
  std::vector<uint8_t> b(128);
  p.cells = b.data();
  for (int i = 0; i < 70000; ++i) pf_FindPath(&p, map, 1, 1 + i % 3, goals[i % 4][0], goals[i % 4][1], 0);
  EXPECT_EQ(find(1, 1, 6, 6, 0), fresh);
  EXPECT_EQ(find(6, 6, 1, 1, 0), "6,6 6,5 5,4 4,4 3,4 2,4 1,3 1,2 1,1");
}

TEST_F(PathSearch, FreeCellModes) {
  grid("000000\n000000\n005000\n000000\n000007\n000000\n");
  int32_t x = 0, y = 0;
  // Limit 0 finds nothing.
  EXPECT_FALSE(ch_FindFreeCell(map, nullptr, nullptr, 1, 1, &x, &y, 0, 0));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  // First found by ring.
  EXPECT_TRUE(ch_FindFreeCell(map, nullptr, nullptr, 2, 2, &x, &y, 8, 0));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 3);
  // Exact: a walkable cell at once.
  EXPECT_TRUE(ch_FindFreeCell(map, nullptr, nullptr, 3, 3, &x, &y, 1, CH_FREE_EXACT));
  EXPECT_EQ(x, 3);
  // Best: the one nearer the sum of both distances (the from point by cell 6,5).
  d3_Vec3 from;
  ASSERT_TRUE(d3sm_SuperMap2_3D(map, 6, 5, &from));
  EXPECT_TRUE(ch_FindFreeCell(map, &from, nullptr, 4, 4, &x, &y, 8, CH_FREE_BEST));
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 5);
  // No walkable cell within the limit.
  EXPECT_FALSE(ch_FindFreeCell(map, nullptr, nullptr, 1, 6, &x, &y, 2, CH_FREE_BEST));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 6);
  EXPECT_FALSE(ch_FindFreeCell(nullptr, nullptr, nullptr, 1, 6, &x, &y, 2, 0));
}

TEST(GridText, HostileTexts) {
  GridText g;
  std::string why;
  const char* bad[] = {
      "",                                   // empty
      "44444\n4444\n44444\n44444\n44444\n", // ragged
      "4444444\n4444444\n",                 // not square
      "44444\n44444\n44444\n44444\n44444\n", // 7 is no power of two
      "44444444\n44444444\n44444444\n44444444\n44444444\n44444444\n44444444\n44444444\n", // drawn border of 4
      "444444\n444444\n44x444\n444444\n444444\n444444\n", // bad character
  };
  for (const char* t : bad) EXPECT_FALSE(gw_ParseGrid(t, &g, &why)) << t;
  ASSERT_TRUE(gw_ParseGrid("########\r\n#4aBcDe#\n#444444#\n#444444#\n#444444#\n#444444#\n#444444#\n########\n", &g, &why))
      << why;
  EXPECT_EQ(g.side, 8);
  EXPECT_EQ(g.terrain[9], 4);
  EXPECT_EQ(g.terrain[10], 10);
  EXPECT_EQ(g.terrain[14], 14);
  EXPECT_EQ(gw_FormatGrid(g).substr(9, 8), "#4ABC#E#");
  // 256 with the border added is too large.
  std::string big;
  for (int i = 0; i < 256; ++i) big += std::string(256, '4') + "\n";
  EXPECT_FALSE(gw_ParseGrid(big, &g, &why));
}

} // namespace
