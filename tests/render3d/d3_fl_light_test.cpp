// The floor's light map on small fixture floors: lamps by height and reach, the sun by slope,
// the split override of the lit corners, an unlit floor; and the demo town's floor.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine3d/d3_fl.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "platform/vfs.h"
#include "render3d/d3_fl_light.h"
#include "render3d/d3_light.h"
#include "tests/engine3d/d3_scene_fixture.h"

namespace {

constexpr float kCell = 100.0f, kScale = 4.0f;

// Each test builds a floor, adds lights, runs the light map pass and reads the floor's bytes back.
// The height and texture buffers are members, so the pointers handed to the floor description stay
// valid until TearDown has freed the floor.
struct FloorLight : SceneTest {
  d3_fl_Floor* floor = nullptr;
  std::vector<uint8_t> heights, texinfo;

  void SetUp() override {
    SceneTest::SetUp();
    // The falloff table has to exist before any light map is computed; the sun test also reads its
    // expected value from it.
    d3_InitLightFalloff(512, 1);
    d3_Hook.d3_fl_CalcLight = d3_fl_CalcLightMap;
  }
  void TearDown() override {
    if (floor) {
      // Cleared before the floor is freed, so that the global never points at released memory
      // while the base fixture tears down.
      d3_CurrentFloor = nullptr;
      d3_fl_FreeFloor(floor);
    }
    SceneTest::TearDown();
  }
  // An n × n floor of height 64 (world y 0) unless a height function is given.
  void make_floor(int32_t n, int32_t (*h)(int32_t, int32_t) = nullptr) {
    heights.assign(size_t(n) * size_t(n), 64);
    if (h)
      for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) heights[size_t(y * n + x)] = uint8_t(h(x, y));
    texinfo.assign(size_t(n) * size_t(n), 0);
    d3_fl_FloorDesc d = {};
    d.size = n;
    d.heights = heights.data();
    d.texinfo = texinfo.data();
    d.cell = kCell;
    d.heightScale = kScale;
    floor = d3_fl_CreateFloor(&d);
    ASSERT_NE(floor, nullptr);
    d3_CurrentFloor = floor;
  }
  // World point over vertex (column, row) at the height above the flat floor.
  d3_Vec3 over(int32_t column, int32_t row, float y) const {
    // Columns run along +x but rows along -z: vertex (5, 6) lies 500 right of the origin and 600
    // towards negative z.
    return {floor->origin.x + float(column) * kCell, y, floor->origin.z - float(row) * kCell};
  }
  d3_Object* lamp(int32_t column, int32_t row, float y, float range, uint8_t type = D3_TYPE_LIGHT) {
    d3_Object* l = make(type, "rLicht");
    const d3_Vec3 p = over(column, row, y);
    d3_SetObjectPos(l, &p);
    l->colour = {255.0f, 200.0f, 100.0f};
    l->light = {range, 1.0f, 1.0f};
    return l;
  }
  // A flagged directed light turned about x by the angle (0: along the floor).
  d3_Object* sun(float angle, float intensity = 200.0f) {
    d3_Object* s = make(D3_TYPE_DIRECTED, "pSonne");
    s->flags_b |= D3_B_DIRECTED;
    d3_SetObjectAngles3f(s, angle, 0.0f, 0.0f);
    s->colour = {255.0f, 128.0f, 0.0f};
    s->light = {0.0f, intensity, 1.0f};
    return s;
  }
  // One byte per vertex, row by row: bit 7 says that a lamp reaches the vertex, the low seven bits
  // hold the sun's strength from 0 to 127.
  uint8_t at(int32_t column, int32_t row) const { return floor->light[row * floor->size + column]; }
  int32_t lit_count() const {
    int32_t k = 0;
    for (int32_t i = 0; i < floor->size * floor->size; ++i) k += (floor->light[i] & 0x80) != 0;
    return k;
  }
};

// The 21 vertices are those with dx² + dy² <= 6.25 in cells: 1 at the centre, 4 at distance 1, 4
// at √2, 4 at 2 and 8 at √5. The lamp stands far enough from the border that none is cut off.
TEST_F(FloorLight, LampsLightTheVerticesWithinTheirReach) {
  struct Case {
    const char* what;
    float y, range;
    int32_t lit;
  } cases[] = {
      {"higher above the floor than its range", 300.0f, 250.0f, 0},
      {"a reach of one cell or less", 10.0f, 80.0f, 1},
      {"a reach of two and a half cells", 0.0f, 250.0f, 21},
      {"off by its range's sign", 10.0f, -250.0f, 0},
  };
  make_floor(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* l = lamp(5, 6, c.y, c.range);
    d3_fl_CalcLightMap(floor);
    EXPECT_EQ(lit_count(), c.lit);
    if (c.lit) {
      EXPECT_TRUE(at(5, 6) & 0x80);
    }
    // Each case must be lit by its own lamp alone. The last one expects 0 right after a case with
    // 21, so old lamp bits must not survive a new pass.
    d3_KillObject(l);
  }
  // No sun: the sun colour is white and no sun bits are set.
  EXPECT_EQ(floor->lightColour.x, 255.0f);
  EXPECT_EQ(floor->light[0] & 0x7F, 0);
}

TEST_F(FloorLight, AnEndlessRangeLightsTheWholeFloor) {
  make_floor(16);
  lamp(3, 3, 10.0f, INFINITY);
  d3_fl_CalcLightMap(floor);
  EXPECT_EQ(lit_count(), 16 * 16);
}

TEST_F(FloorLight, TheSunLightsBySlope) {
  make_floor(16);
  d3_Object* s = sun(0.0f);
  d3_fl_CalcLightMap(floor);
  EXPECT_EQ(at(4, 4) & 0x7F, 0) << "along the floor";
  EXPECT_FLOAT_EQ(floor->lightColour.y, 128.0f / 255.0f);

  // Opposite turns tilt the sun to opposite sides of the horizon; the one that shines upwards is
  // skipped.
  for (float angle : {0.8f, -0.8f}) {
    d3_SetObjectAngles3f(s, angle, 0.0f, 0.0f);
    d3_Vec3 l, z = {0.0f, 0.0f, 1.0f};
    d3_ObjectDirToWorld(s, &z, &l);
    if (l.y >= 0.0f) continue;
    d3_fl_CalcLightMap(floor);
    // On a flat floor the cosine between the normal and the reversed sun direction is just -l.y.
    // It is scaled to a table index and truncated, so l.y = -0.5 reads entry 511.
    const int32_t expect = std::min(127, int32_t(std::rint(100.0f * d3_LightFalloffAt(int32_t(-l.y * 1023.0f)))));
    std::set<int32_t> values;
    for (int32_t i = 0; i < 16 * 16; ++i) values.insert(floor->light[i] & 0x7F);
    EXPECT_EQ(values, std::set<int32_t>{expect}) << "one value on a flat floor";
    EXPECT_GT(expect, 0);
  }
}

TEST_F(FloorLight, TheFirstFlaggedSunIsTheOne) {
  make_floor(8, [](int32_t x, int32_t) { return 40 + 6 * x; });
  sun(0.6f, 60.0f);
  sun(-0.6f, 250.0f);
  make(D3_TYPE_DIRECTED, "unflagged")->light = {0.0f, 500.0f, 1.0f};
  d3_fl_CalcLightMap(floor);
  // Copied, because the next pass writes into the same buffer.
  const std::vector<uint8_t> both(floor->light, floor->light + 64);
  // Both suns are made under this name. Were the second one removed here, the first would go on
  // lighting the floor and the maps would be equal.
  d3_KillObject(find("pSonne"));
  d3_fl_CalcLightMap(floor);
  const std::vector<uint8_t> second(floor->light, floor->light + 64);
  EXPECT_NE(both, second);
}

// Lamps of one vertex each at the corners of cell (2, 2) of the finest level.
TEST_F(FloorLight, LitCornersDecideTheSplit) {
  // Corners a b c d as bits 3 to 0: 1 set, 0 clear, -1 as the heights chose.
  const int8_t expect[16] = {-1, 1, 0, -1, 0, -1, 1, 1, 1, 0, -1, 0, -1, 0, 1, -1};
  make_floor(16);
  // In the table, a corner that differs alone from the other three sets the split if it is a or d
  // and clears it if it is b or c. Of the diagonal pairs, b with c sets it and a with d clears it.
  // Equal corners, or two lit along one side, leave it alone.
  const int32_t corner[4][2] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}};
  for (int32_t k = 0; k < 16; ++k)
    for (uint8_t before : {uint8_t(0), uint8_t(D3_FL_SPLIT)}) {
      SCOPED_TRACE(testing::Message() << "corners " << k << " split before " << int(before));
      std::vector<d3_Object*> lamps;
      // Corner i matches bit 8 >> i, so k = 9 puts lamps at a (2, 2) and d (3, 3). Range 80 is
      // under one cell, which keeps each lamp to its own vertex.
      for (int32_t i = 0; i < 4; ++i)
        if (k & (8 >> i)) lamps.push_back(lamp(corner[i][0], corner[i][1], 10.0f, 80.0f));
      uint8_t& cell = floor->divide[0][2 * 16 + 2];
      // The pass may overwrite the bit, so it is set anew for every run while the cell's other
      // bits stay. Trying both start values tells a kept split from a forced one.
      cell = uint8_t((cell & ~D3_FL_SPLIT) | before);
      d3_fl_CalcLightMap(floor);
      const uint8_t want = expect[k] < 0 ? before : expect[k] ? D3_FL_SPLIT : 0;
      EXPECT_EQ(cell & D3_FL_SPLIT, want);
      for (d3_Object* l : lamps) d3_KillObject(l);
    }
}

TEST_F(FloorLight, AnUnlitFloorKeepsItsMap) {
  make_floor(8);
  lamp(1, 1, 10.0f, 80.0f);
  floor->flags |= D3_FL_UNLIT;
  // A marker without bit 7, so it does not count as lit. A pass that ran would clear its low bits,
  // as there is no sun.
  floor->light[5] = 0x33;
  d3_fl_CalcLightMap(floor);
  EXPECT_EQ(floor->light[5], 0x33);
  EXPECT_EQ(lit_count(), 0);
}

#ifdef VOBRA_GAMEDATA_BASE
TEST_F(FloorLight, TheDemoTownHasSunlitSlopesAndLampPatches) {
  ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_BASE, VFS_MODE_KEEPCASE), 1);
  ASSERT_EQ(d3_LoadScene("scenes/stadt_Augsburg.ed3", nullptr, nullptr, "Augsburg"), 1);
  // This floor comes with the scene; the fixture's own pointer stays null, so TearDown does not
  // free it.
  d3_fl_Floor* f = d3_CurrentFloor;
  ASSERT_NE(f, nullptr);
  d3_fl_CalcLight(f);
  for (const char* name : {"rLicht_1", "rLicht_2"}) {
    d3_Object* l = find(name);
    ASSERT_NE(l, nullptr) << name;
    d3_Vec3 p;
    d3_GetWorldPos(l, &l->pos, &p);
    int32_t c = 0, w = 0;
    // Besides testing that the lamp is over the floor, this yields the column and row used to
    // index the light map.
    ASSERT_TRUE(d3_fl_GetHeight(f, &p, false, &c, &w, nullptr)) << name;
    EXPECT_TRUE(f->light[w * f->size + c] & 0x80) << name;
  }
  std::set<int32_t> sun;
  for (int32_t i = 0; i < f->size * f->size; ++i) sun.insert(f->light[i] & 0x7F);
  // A flat floor would give a single sun value, so several values show that the slopes count.
  EXPECT_GT(sun.size(), 2u);
  vfs_exit(0);
}
#endif

} // namespace
