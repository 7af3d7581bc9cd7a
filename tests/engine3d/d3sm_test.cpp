// Walk grid: the tables, the conversions, the nearest free cell, terrain classes of a floor,
// heights from a floor above and below its side, the header of degenerate universes, the side
// rule, and the build from mesh footprints (through a recording footprint entry and through
// the real fill, which the render3d tests cover on its own).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_scene.h"
#include "engine3d/d3sm.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/scene3d/mesh_box.h"

namespace {

using MeshBox = fx_MeshBox;

struct Grid : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    d3_Busy = 0;
    ASSERT_TRUE(d3_AllocPolyLists(4096));
  }
  void TearDown() override {
    for (d3sm_SuperMap* m : maps) d3sm_Free(m);
    if (floor) d3_fl_FreeFloor(floor);
    d3_FreePolyLists();
    D3Test::TearDown();
  }
  d3sm_SuperMap* keep(d3sm_SuperMap* m) {
    maps.push_back(m);
    return m;
  }
  d3_Object* box_mesh(d3_Vec3 lo, d3_Vec3 hi, uint8_t flags_c, bool top_only = false) {
    MeshBox& b = stocks.emplace_back(lo, hi, top_only);
    d3_Object* o = make(D3_TYPE_MESH, "box");
    AddObjectDrawData(o);
    o->draw->lods[0].geometry = &b.stock;
    o->draw->lod_count = 1;
    InflateObject(o);
    o->flags_c = flags_c;
    return o;
  }
  // A floor of side n (cell 10, height scale 1) with the heights and texture bytes given.
  d3_fl_Floor* make_floor(int32_t n, std::vector<uint8_t> heights, std::vector<uint8_t> tex,
                          std::vector<const char*> names) {
    d3_fl_FloorDesc d{};
    d.size = n;
    d.heights = heights.data();
    d.texinfo = tex.data();
    d.cell = 10.0f;
    d.heightScale = 1.0f;
    for (size_t k = 0; k < names.size(); ++k) std::snprintf(d.textureNames[k], D3_NAME_SIZE, "%s", names[k]);
    if (floor) d3_fl_FreeFloor(floor);
    floor = d3_fl_CreateFloor(&d);
    return floor;
  }
  uint8_t terrain(const d3sm_SuperMap* m, int x, int z) const { return m->cells[z * m->n + x].terrain; }
  uint8_t height(const d3sm_SuperMap* m, int x, int z) const { return m->heights[z * m->n + x]; }

  std::vector<d3sm_SuperMap*> maps;
  std::deque<MeshBox> stocks;
  d3_fl_Floor* floor = nullptr;
};

TEST(GridTables, KeywordsAndFlags) {
  const char* want[15] = {"_ill*", "_unk*", "SAND", "ERDE",   "WIESE", "MOOR", "PFLASTER", "KIESEL",
                          "FELS",  "EIS",   "WASSER", "WEG", "WEG", "_ill*", ""};
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(d3sm_TerrainKeywords[i], want[i]) << i;
  EXPECT_EQ(D3SM_FP_CLEAR, 1);
  EXPECT_EQ(D3SM_FP_HEIGHTS, 2);
  EXPECT_EQ(D3SM_FP_BLOCK, 4);
  const uint8_t bits[5] = {D3_C_NOGRID1, D3_C_NOGRID2, D3_C_CLEARING, D3_C_BLOCKING, D3_C_FLAT};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bits[i], 1u << (i + 2));
}

// A walk grid of side 8 at the origin, 10 units a cell, 2 units a height step.
d3sm_SuperMap* plain_map(Grid& t) {
  d3sm_SuperMap* m = t.keep(d3sm_Create(nullptr, 8, D3SM_WALK_GRID));
  m->origin_x = m->origin_y = m->origin_z = 0.0f;
  m->cell_x = 10.0f;
  m->cell_z = -10.0f;
  m->height_scale = 2.0f;
  return m;
}

TEST_F(Grid, WorldToCell) {
  d3sm_SuperMap* m = plain_map(*this);
  m->heights[2 * 8 + 7] = 10; // last column of row 2
  m->heights[2 * 8 + 0] = 20; // its wrapped neighbour
  m->heights[3 * 8 + 7] = 30; // the row below
  struct Case {
    d3_Vec3 pos;
    bool inside;
    int x, z;
  } cases[] = {
      {{80.0f, 0, -5.0f}, false, 0, 0},  // x = N: outside
      {{79.9f, 0, -5.0f}, true, 7, 0},
      {{-5.0f, 0, -5.0f}, true, 0, 0},   // within one cell before the origin
      {{-10.0f, 0, -5.0f}, false, 0, 0},
      {{5.0f, 0, 5.0f}, true, 0, 0},     // z just before the origin
      {{5.0f, 0, -80.0f}, false, 0, 0},
      {{1e30f, 0, 0}, false, 0, 0},
      {{NAN, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x = -9, z = -9;
    EXPECT_EQ(d3sm_3D2SuperMap(m, &c.pos, &x, &z, nullptr), c.inside) << c.pos.x << " " << c.pos.z;
    if (c.inside) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(z, c.z);
    } else {
      EXPECT_EQ(x, -9); // untouched
    }
  }
  // The height between the last column and the first, and the next row.
  int32_t x, z;
  float h = 0;
  const d3_Vec3 p = {75.0f, 0.0f, -22.5f};
  ASSERT_TRUE(d3sm_3D2SuperMap(m, &p, &x, &z, &h));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(z, 2);
  const float h00 = 10.5f * 2, h10 = 20.5f * 2, h01 = 30.5f * 2;
  EXPECT_NEAR(h, h00 + 0.5f * (h10 - h00) + 0.25f * (h01 - h00), 1e-4f);
  EXPECT_FALSE(d3sm_3D2SuperMap(m, &p, nullptr, &z, &h));
  // Cell to world.
  d3_Vec3 w;
  ASSERT_TRUE(d3sm_SuperMap2_3D(m, 7, 2, &w));
  expect_vec(w, {70.0f, 20.0f, -20.0f});
  EXPECT_FALSE(d3sm_SuperMap2_3D(m, 8, 2, &w));
  EXPECT_FALSE(d3sm_SuperMap2_3D(m, 0, -1, &w));
}

TEST_F(Grid, ScreenToCell) {
  d3sm_SuperMap* m = plain_map(*this);
  for (int k = 0; k < 64; ++k) m->heights[k] = 5;
  d3_View.cx = 100.0f;
  d3_View.cy = 50.0f;
  d3_View.fx = 100.0f;
  d3_View.fy = -100.0f;
  d3_Object* cam = d3_CurrentCamera;
  ASSERT_NE(cam, nullptr);
  d3_Matrix down{}; // camera forward (z) is world down, camera y is world z
  down.m[0][0] = 1.0f;
  down.m[1][2] = -1.0f;
  down.m[2][1] = 1.0f;
  down.m[3][3] = 1.0f;
  cam->matrix = down;
  cam->pos = {35.0f, 40.0f, -45.0f}; // cell (3, 4), height 20 units above byte 0
  int32_t x = -1, z = -1;
  ASSERT_TRUE(d3sm_Screen2SuperMapEngine(m, 100.0f, 50.0f, &x, &z));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 4);
  // Looking up from below the ground's height bytes: found; from above them: nothing.
  d3_Matrix up = down;
  up.m[1][2] = 1.0f;
  cam->matrix = up;
  EXPECT_FALSE(d3sm_Screen2SuperMapEngine(m, 100.0f, 50.0f, &x, &z));
  cam->pos.y = 6.0f; // 3 height units, below the bytes of 5
  x = z = -1;
  EXPECT_TRUE(d3sm_Screen2SuperMapEngine(m, 100.0f, 50.0f, &x, &z));
  EXPECT_EQ(x, 3);
  // A ray pointing along +z runs off the grid's top edge.
  d3_Matrix along{};
  along.m[0][0] = along.m[1][1] = along.m[2][2] = along.m[3][3] = 1.0f;
  cam->matrix = along;
  cam->pos.y = 40.0f;
  EXPECT_FALSE(d3sm_Screen2SuperMapEngine(m, 100.0f, 50.0f, &x, &z));
  // A ray down and along +x meets the ground a few cells on.
  d3_Matrix slant{};
  slant.m[0][0] = 1.0f;
  slant.m[0][2] = 1.0f;  // forward: +x ...
  slant.m[1][2] = -1.0f; // ... and down
  slant.m[2][1] = 1.0f;
  slant.m[3][3] = 1.0f;
  cam->matrix = slant;
  cam->pos = {5.0f, 40.0f, -45.0f};
  ASSERT_TRUE(d3sm_Screen2SuperMapEngine(m, 100.0f, 50.0f, &x, &z));
  EXPECT_EQ(z, 4);
  EXPECT_GT(x, 0);
}

TEST_F(Grid, FreeCellRings) {
  d3sm_SuperMap* m = plain_map(*this);
  for (int k = 0; k < 64; ++k) m->cells[k].terrain = 0;
  m->cells[3 * 8 + 3].terrain = 5;
  int32_t x = -1, z = -1;
  ASSERT_TRUE(d3sm_FindFreeCell(m, 3, 3, &x, &z));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 3);
  // Ring 1 of (4, 4): row 3 first; then ring 2 starts in row 2.
  m->cells[4 * 8 + 5].terrain = 4;
  ASSERT_TRUE(d3sm_FindFreeCell(m, 4, 4, &x, &z));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(z, 4);
  m->cells[4 * 8 + 5].terrain = 13;
  ASSERT_TRUE(d3sm_FindFreeCell(m, 4, 4, &x, &z));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 3);
  m->cells[3 * 8 + 3].terrain = 0;
  EXPECT_FALSE(d3sm_FindFreeCell(m, 4, 4, &x, &z));
  EXPECT_FALSE(d3sm_FindFreeCell(m, 4, 4, nullptr, &z));
}

TEST_F(Grid, TerrainClassesOfAFloor) {
  std::vector<uint8_t> h(64, 64), tex(64, 0);
  tex[1] = 1;
  tex[2] = 2;
  tex[3] = 3;
  tex[4] = 0x80 | 1; // no ground
  tex[5] = 9;        // outside the slots: slot 0
  ASSERT_NE(make_floor(8, h, tex, {"Wiese_hell", "Stein", "", "sandweg"}), nullptr);
  EXPECT_EQ(d3sm_TerrainAt(0, 0, floor), 4);
  EXPECT_EQ(d3sm_TerrainAt(1, 0, floor), 14);
  // Named slots fill the free slots in order: the empty one ends up last.
  EXPECT_EQ(d3sm_TerrainAt(2, 0, floor), 2); // SAND comes before WEG
  EXPECT_EQ(d3sm_TerrainAt(3, 0, floor), 1);
  EXPECT_EQ(d3sm_TerrainAt(4, 0, floor), 0);
  EXPECT_EQ(d3sm_TerrainAt(5, 0, floor), 4);
  EXPECT_EQ(d3sm_TerrainAt(8 + 1, 8, floor), 14); // wrapped
  EXPECT_STREQ(floor->textureNames[0], "WIESE_HELL");
}

TEST_F(Grid, BlockedAreaAndBorder) {
  d3sm_SuperMap* m = plain_map(*this);
  for (int z = 2; z <= 4; ++z)
    for (int x = 2; x <= 4; ++x) m->cells[z * 8 + x].terrain = 11;
  d3sm_FlagInnerBlocked(m);
  for (int z = 2; z <= 4; ++z)
    for (int x = 2; x <= 4; ++x) EXPECT_EQ(terrain(m, x, z), x == 3 && z == 3 ? 12 : 11) << x << "," << z;
  // A fresh build: default ground inside a border of 13.
  d3sm_Build(m, nullptr);
  for (int z = 0; z < 8; ++z)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(terrain(m, x, z), (x == 0 || z == 0 || x == 7 || z == 7) ? 13 : 1) << x << "," << z;
}

TEST_F(Grid, EmptyUniverseGivesTheUnitHeader) {
  d3sm_SuperMap* m = keep(d3sm_Create(nullptr, 16, D3SM_WALK_GRID));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cell_x, 1.0f);
  EXPECT_EQ(m->cell_z, -1.0f);
  EXPECT_EQ(m->height_scale, 1.0f);
  EXPECT_EQ(terrain(m, 5, 5), 1);
  EXPECT_EQ(terrain(m, 0, 5), 13);
  // One flat quad: no extent in y alone keeps the build going with height scale 1.
  d3_Object* quad = box_mesh({-50, 0, -50}, {50, 0, 50}, 0, true);
  d3sm_Build(m, nullptr);
  EXPECT_EQ(m->height_scale, 1.0f);
  EXPECT_NEAR(m->cell_x, 100.0f / 14.25f, 1e-4f);
  // A mesh with no extent in x gives the unit header again.
  d3_KillObject(quad);
  box_mesh({5, 0, -50}, {5, 10, 50}, 0);
  d3sm_Build(m, nullptr);
  EXPECT_EQ(m->cell_x, 1.0f);
  EXPECT_EQ(terrain(m, 5, 5), 1);
}

TEST_F(Grid, SideRule) {
  struct Case {
    int32_t side, n;
    bool cells;
  } cases[] = {{64, 64, true}, {8, 8, true}, {256, 256, true}, {-32, 32, false},
               {100, 64, true}, {512, 64, true}, {4, 64, true}, {-300, 64, false}, {1 << 30, 64, true}};
  for (const Case& c : cases) {
    d3sm_SuperMap* m = keep(d3sm_Create(nullptr, c.side, D3SM_WALK_GRID));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->n, c.n) << c.side;
    EXPECT_EQ(m->cells != nullptr, c.cells) << c.side;
  }
  EXPECT_EQ(d3sm_Create(nullptr, 0, D3SM_WALK_GRID), nullptr);
}

TEST_F(Grid, HeightsFromALargerAndASmallerFloor) {
  // Floor of side 8, heights i + 8·l, texture slot 1 in its left half.
  std::vector<uint8_t> h(64), tex(64);
  for (int l = 0; l < 8; ++l)
    for (int i = 0; i < 8; ++i) {
      h[l * 8 + i] = uint8_t(100 + i * 4 + l * 8);
      tex[l * 8 + i] = i < 4 ? 1 : 0;
    }
  tex[0] = 0; // a vertex of slot 0 in the left half
  ASSERT_NE(make_floor(8, h, tex, {"Wiese", "Erde"}), nullptr);
  // A map of 16 cells: every second cell a floor vertex, the others interpolated.
  d3sm_SuperMap* big = keep(d3sm_Create(floor, 16, D3SM_WALK_GRID));
  ASSERT_NE(big, nullptr);
  auto hb = [&](const d3sm_SuperMap* m, int i, int l) {
    return int((float(h[(l & 7) * 8 + (i & 7)]) * floor->axisY.y + floor->origin.y - m->origin_y) / m->height_scale);
  };
  EXPECT_EQ(height(big, 2, 4), hb(big, 1, 2));
  {
    const int a = hb(big, 1, 2), b = hb(big, 2, 2), c = hb(big, 1, 3), e = hb(big, 2, 3);
    const int v = (a + b + c + e) / 4;
    EXPECT_EQ(height(big, 3, 5), v);
    EXPECT_EQ(height(big, 3, 4), (2 * (a + b) + v) / 5);
    EXPECT_EQ(height(big, 2, 5), (2 * (a + c) + v) / 5);
    EXPECT_EQ(terrain(big, 3, 5), 3); // corner a's terrain (ERDE)
  }
}

TEST_F(Grid, HeightsFromASmallerMapThanItsFloor) {
  // Floor of side 16 under a map of 8: each cell averages 2 × 2 vertices and takes the class
  // found most often among them, the lowest on a tie.
  std::vector<uint8_t> h(256), tex(256, 0);
  for (int l = 0; l < 16; ++l)
    for (int i = 0; i < 16; ++i) h[l * 16 + i] = uint8_t(60 + i + 2 * l);
  tex[0 * 16 + 0] = tex[0 * 16 + 1] = 1; // cell (0, 0): two of ERDE (3), two of WIESE (4)
  tex[0 * 16 + 2] = 1;                   // cell (1, 0): one of ERDE, three of WIESE
  ASSERT_NE(make_floor(16, h, tex, {"Wiese", "Erde"}), nullptr);
  d3sm_SuperMap* m = keep(d3sm_Create(floor, 8, D3SM_WALK_GRID));
  ASSERT_NE(m, nullptr);
  auto hb = [&](int i, int l) {
    const float v = (float(h[l * 16 + i]) * floor->axisY.y + floor->origin.y - m->origin_y) / m->height_scale;
    return v > 0.0f ? int(v) : 0;
  };
  EXPECT_EQ(height(m, 3, 2), (hb(6, 4) + hb(7, 4) + hb(6, 5) + hb(7, 5)) / 4);
  EXPECT_EQ(terrain(m, 1, 1), 4);
  EXPECT_EQ(terrain(m, 1, 0), 13);
}

TEST_F(Grid, TiesTakeTheLowestClass) {
  std::vector<uint8_t> h(256, 80), tex(256, 0);
  tex[2 * 16 + 2] = tex[2 * 16 + 3] = 1; // cell (1, 1): two of ERDE, two of WIESE
  tex[2 * 16 + 4] = 1;                   // cell (2, 1): one of ERDE, three of WIESE
  ASSERT_NE(make_floor(16, h, tex, {"Wiese", "Erde"}), nullptr);
  d3sm_SuperMap* m = keep(d3sm_Create(nullptr, 8, D3SM_WALK_GRID));
  d3sm_HeightsFromFloor(floor, m);
  EXPECT_EQ(terrain(m, 1, 1), 3);
  EXPECT_EQ(terrain(m, 2, 1), 4);
}

TEST_F(Grid, FlatAndLowFloorsGiveZeroAtTheBottom) {
  std::vector<uint8_t> flat(64, 90), tex(64, 0);
  ASSERT_NE(make_floor(8, flat, tex, {"Wiese"}), nullptr);
  d3sm_SuperMap* m = keep(d3sm_Create(floor, 16, D3SM_WALK_GRID));
  EXPECT_EQ(m->height_scale, 1.0f);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(m->heights[k], 0) << k;
  // Heights 0 to 100 with scale 1: under 253 units of extent.
  std::vector<uint8_t> low(64, 50);
  low[3 * 8 + 3] = 0;
  low[5 * 8 + 5] = 100;
  ASSERT_NE(make_floor(8, low, tex, {"Wiese"}), nullptr);
  d3sm_Build(m, floor);
  EXPECT_NEAR(m->height_scale, 100.0f / 253.0f, 1e-6f);
  EXPECT_EQ(height(m, 6, 6), 0);
  EXPECT_EQ(height(m, 10, 10), 250);
}

TEST_F(Grid, HeightsOnlyMapWritesHeightsOnly) {
  std::vector<uint8_t> h(64), tex(64, 0);
  for (int k = 0; k < 64; ++k) h[k] = uint8_t(k * 3);
  ASSERT_NE(make_floor(8, h, tex, {"Wiese"}), nullptr);
  d3sm_SuperMap* full = keep(d3sm_Create(floor, 8, D3SM_WALK_GRID));
  d3sm_SuperMap* heights = keep(d3sm_Create(floor, -8, D3SM_HEIGHT_GRID));
  ASSERT_EQ(heights->cells, nullptr);
  EXPECT_EQ(std::memcmp(full->heights, heights->heights, 64), 0);
}

// Footprints as the build hands them over.
struct Footprint {
  float xy[6];
  uint8_t h[3];
  uint8_t flags;
  int32_t margin;
};
std::vector<Footprint>& footprints() {
  static std::vector<Footprint> v;
  return v;
}

TEST_F(Grid, BuildListsFootprintsAndLeavesTheCamera) {
  footprints().clear();
  d3_Hook.d3sm_FillFootprint = [](const float* xy, const uint8_t* h, uint8_t*, int32_t, uint8_t flags, d3sm_Cell*,
                                  int32_t margin) {
    Footprint f;
    std::memcpy(f.xy, xy, sizeof f.xy);
    std::memcpy(f.h, h, 3);
    f.flags = flags;
    f.margin = margin;
    footprints().push_back(f);
  };
  box_mesh({-320, 0, -320}, {320, 0, 320}, 0, true);   // ground: heights only
  box_mesh({-40, 0, -40}, {40, 100, 40}, D3_C_BLOCKING); // a blocking box
  box_mesh({100, 0, 100}, {150, 50, 150}, D3_C_NOGRID2); // left out of walk grids
  box_mesh({150, 0, -200}, {200, 50, -150}, D3_C_NOGRID2 | D3_C_CLEARING);
  d3_Object* cam = d3_CurrentCamera;
  const d3_Vec3 pos = {1, 2, 3}, angles = {0.1f, 0.2f, 0.3f};
  d3_SetObjectPos(cam, &pos);
  d3_SetObjectAngles(cam, &angles);
  d3sm_SuperMap* m = keep(d3sm_Create(nullptr, 64, D3SM_WALK_GRID));
  expect_vec(cam->pos, pos);
  expect_vec(cam->angles, angles);
  EXPECT_EQ(d3_Busy, 0);
  EXPECT_EQ(d3_PolyCount, 0);
  EXPECT_NEAR(m->cell_x, 640.0f / 62.25f, 1e-3f);
  EXPECT_NEAR(m->origin_y, 1.0f, 1e-6f);
  // Ground 2 (up-facing), blocking box 2 top + 8 walls, clearing box 2 + 8; the left-out box
  // and the bottoms give none. Sorted by their highest height byte.
  ASSERT_EQ(footprints().size(), 22u);
  int ground = 0, block = 0, clear = 0;
  uint32_t last = 0;
  for (const Footprint& f : footprints()) {
    EXPECT_EQ(f.margin, 1);
    const uint32_t top = std::max({f.h[0], f.h[1], f.h[2]});
    EXPECT_GE(top, last);
    last = top;
    ground += f.flags == D3SM_FP_HEIGHTS;
    block += f.flags == (D3SM_FP_HEIGHTS | D3SM_FP_BLOCK);
    clear += f.flags == D3SM_FP_CLEAR;
    for (float v : f.xy) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 63.0f);
    }
  }
  EXPECT_EQ(ground, 2);
  EXPECT_EQ(block, 10);
  EXPECT_EQ(clear, 10);
  // Heights of draw points: 1 on the ground (below the origin's height), 250 at the top.
  EXPECT_EQ(footprints().front().h[0], 1);
  const Footprint& b = footprints().back();
  EXPECT_EQ(std::max({b.h[0], b.h[1], b.h[2]}), 250);
}

} // namespace

namespace {

// The engine core's reset frees the town's walk grid, so that no pointer outlives the memory
// of a test (the allocator restarts behind it).
TEST_F(Grid, ResetFreesTheTownGrid) {
  d3sm_TownGrid = d3sm_Create(nullptr, 32, D3SM_WALK_GRID);
  ASSERT_NE(d3sm_TownGrid, nullptr);
  d3_StartCore();
  EXPECT_EQ(d3sm_TownGrid, nullptr);
}

} // namespace
