// Floors and water: the height query at and between vertices and at the edges, the coarse
// triangle of a block drawn at step 4, texture-information normalisation, splits of a flat
// floor, slot names with a gap, deflate and inflate; wet vertices, block flags, regions and
// their removal, ramps of new water heights, 255 wet areas and one animation step.
#include <cmath>
#include <limits>
#include <vector>

#include "tests/engine3d/d3_scene_fixture.h"

namespace {

using Floor = SceneTest;

// The defaults describe a flat, dry floor of 16 by 16 vertices. Empty heights and texinfo are
// filled in by create(), while an empty water vector means that no water map is handed over at
// all.
struct FloorSpec {
  int32_t n = 16;
  std::vector<uint8_t> heights, texinfo, water;
  std::vector<std::string> slots = {"demo_WIESE", "demo_WEG", "demo_WASSER"};
  float cell = 100.0f, scale = 1.0f;
  int32_t regions = 0;
};

// Takes the spec by value because it pads the vectors. The description only borrows pointers into
// s and regions, and both end with this call.
d3_fl_Floor* create(FloorSpec s) {
  const size_t nn = size_t(s.n) * size_t(s.n);
  // resize() fills only what is missing: an empty vector becomes all 64, one that a test has
  // filled to size stays as it is.
  s.heights.resize(nn, 64);
  s.texinfo.resize(nn, 0);
  d3_fl_FloorDesc d{};
  std::snprintf(d.name, sizeof d.name, "boden");
  std::snprintf(d.texinfoName, sizeof d.texinfoName, "boden_t");
  d.size = s.n;
  d.heights = s.heights.data();
  d.texinfo = s.texinfo.data();
  d.cell = s.cell;
  d.heightScale = s.scale;
  std::vector<d3_fl_WaterRegion> regions(size_t(s.regions));
  for (auto& r : regions) d3_fl_InitRegion(&r, nullptr);
  // Padding without this check would give every floor a water map, and the tests of floors without
  // one would no longer test that.
  if (!s.water.empty()) {
    s.water.resize(nn, 0);
    d.water = s.water.data();
  }
  d.waterRegionCount = s.regions;
  d.waterRegions = regions.empty() ? nullptr : regions.data();
  for (size_t k = 0; k < s.slots.size() && k < 8; ++k)
    std::snprintf(d.textureNames[k], D3_NAME_SIZE, "%s", s.slots[k].c_str());
  return d3_fl_CreateFloor(&d);
}

// The world point of a fractional vertex position.
d3_Vec3 at(const d3_fl_Floor* f, float col, float row) {
  // Uses only the x part of the column axis and the z part of the row axis, so it holds for floors
  // that are not rotated.
  return {f->origin.x + col * f->axisX.x, 0.0f, f->origin.z + row * f->axisZ.z};
}

TEST_F(Floor, HeightsOnAndBetweenVertices) {
  FloorSpec s;
  s.heights.resize(256);
  // The largest height is 2 * 15 + 3 * 15 = 75, so nothing wraps in a byte and the surface is a
  // true plane whichever way a cell is split.
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i) s.heights[size_t(j * 16 + i)] = uint8_t(2 * i + 3 * j);
  s.scale = 4.0f;
  d3_fl_Floor* f = create(s);
  ASSERT_NE(f, nullptr);
  // A plane: every triangle answers it exactly, also for points just before a cell.
  struct Case {
    float col, row;
    bool answers;
    int32_t vc, vr; // the nearest vertex
  } cases[] = {
      {5.0f, 7.0f, true, 5, 7},   {5.6f, 7.0f, true, 6, 7},   {5.3f, 7.45f, true, 5, 7},
      {2.5f, 9.49f, true, 3, 9},  {15.6f, 3.0f, false, 0, 0}, {13.0f, 3.0f, true, 13, 3},
      {15.0f, 3.0f, true, 15, 3}, {-1.4f, 3.0f, true, 0, 3},  {-1.6f, 3.0f, false, 0, 0},
      {3.0f, -1.6f, false, 0, 0}, {3.0f, 15.55f, false, 0, 0},
  };
  for (const Case& c : cases) {
    const d3_Vec3 p = at(f, c.col, c.row);
    // No case expects -9, so an output that the query leaves unwritten shows up as a failure.
    int32_t col = -9, row = -9;
    float y = -1.0f;
    ASSERT_EQ(d3_fl_GetHeight(f, &p, false, &col, &row, &y), c.answers) << c.col << "," << c.row;
    if (!c.answers) continue;
    EXPECT_EQ(col, c.vc);
    EXPECT_EQ(row, c.vr);
    // The height is compared only inside the grid; for a point just outside, such as column -1.4,
    // only the nearest vertex, clamped to 0, is checked. At column 5.3, row 7.45 the plane gives
    // (10.6 + 22.35) * 4 = 131.8 above the origin.
    if (c.col >= 0.0f && c.col <= 13.0f && c.row >= 0.0f) {
      EXPECT_NEAR(y, (2.0f * c.col + 3.0f * c.row) * 4.0f + f->origin.y, 1e-3f) << c.col << "," << c.row;
    }
  }
  // Far away and not a number: false, and nothing undefined.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN fails every comparison, so a test that only looks for values out of range would let it
  // through. 1e30 does not fit an int32_t, and converting it without a check is undefined. The
  // null outputs show that a caller may leave them out.
  for (d3_Vec3 p : {d3_Vec3{nan, 0, 0}, d3_Vec3{0, 0, nan}, d3_Vec3{1e30f, 0, 0}, d3_Vec3{-1e30f, 0, -1e30f}})
    EXPECT_FALSE(d3_fl_GetHeight(f, &p, false, nullptr, nullptr, nullptr));
  EXPECT_FALSE(d3_fl_GetHeight(nullptr, &f->origin, false, nullptr, nullptr, nullptr));
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, ABlockDrawnAtStepFourAnswersItsCoarseTriangle) {
  FloorSpec s;
  s.heights.assign(256, 0);
  // A single peak at column 5, row 5. At step 4 only vertices at multiples of 4 are used, all of
  // height 0, so the coarse triangle passes under the peak.
  s.heights[5 * 16 + 5] = 100;
  d3_fl_Floor* f = create(s);
  ASSERT_NE(f, nullptr);
  const d3_Vec3 p = at(f, 5.0f, 5.0f);
  float fine = 0.0f, coarse = 0.0f;
  ASSERT_TRUE(d3_fl_GetHeight(f, &p, true, nullptr, nullptr, &fine));
  EXPECT_FLOAT_EQ(fine, 100.0f + f->origin.y);
  // Block row times blocks per row plus block column. With blocks of 2 cells, 5 / 2 = 2 gives
  // index 2 * 8 + 2 = 18.
  f->blocks[(5 / f->blockSize) * D3_FL_BLOCKS + 5 / f->blockSize].lod = 4;
  ASSERT_TRUE(d3_fl_GetHeight(f, &p, true, nullptr, nullptr, &coarse));
  EXPECT_FLOAT_EQ(coarse, f->origin.y);
  // With the third argument false the block's step is ignored, and the same point gives the full
  // height of 100 again.
  ASSERT_TRUE(d3_fl_GetHeight(f, &p, false, nullptr, nullptr, &fine));
  EXPECT_FLOAT_EQ(fine, 100.0f + f->origin.y);
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, TextureInformationBecomesSlots) {
  struct Case {
    uint8_t in, out;
  } cases[] = {{3, 0}, {4, 1}, {7, 4}, {131, 128}, {20, 0}, {139, 128}, {10, 7}};
  FloorSpec s;
  // The filler 3 is the lowest value in the map and becomes slot 0.
  s.texinfo.assign(256, 3);
  for (size_t k = 0; k < std::size(cases); ++k) s.texinfo[k] = cases[k].in;
  d3_fl_Floor* f = create(s);
  ASSERT_NE(f, nullptr);
  // The expected value is the low seven bits less 3, with the top bit kept and anything past slot
  // 7 turned into 0. So 10 gives 7, the last slot, while 139 is 128 + 11, and 11 - 3 = 8 is too
  // high, which leaves 128.
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(f->texinfo[k], cases[k].out) << int(cases[k].in);
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, AFlatFloorSplitsOneWayEverywhere) {
  d3_fl_Floor* f = create(FloorSpec{});
  ASSERT_NE(f, nullptr);
  for (int32_t level = 0; level < 3; ++level) {
    // Each level halves the cells per side: 16, 8 and 4, so 256, 64 and 16 entries are checked.
    const int32_t cells = 16 >> level;
    for (int32_t k = 0; k < cells * cells; ++k) {
      ASSERT_TRUE(f->divide[level][k] & D3_FL_SPLIT) << level << " " << k;
      ASSERT_TRUE(f->divide[level][k] & D3_FL_UNIFORM);
    }
  }
  for (const d3_fl_Block& b : f->blocks) {
    EXPECT_EQ(b.minHeight, 64);
    EXPECT_EQ(b.maxHeight, 64);
  }
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, SlotNamesFillTheFirstFreeSlotAndMapsAreNeeded) {
  FloorSpec s;
  // The names close up over the gaps, so C moves from index 2 to slot 1 and F from 5 to 2.
  s.slots = {"A", "", "C", "", "", "F"};
  d3_fl_Floor* f = create(s);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->textureNames[0], "A");
  EXPECT_STREQ(f->textureNames[1], "C");
  EXPECT_STREQ(f->textureNames[2], "F");
  EXPECT_STREQ(f->textureNames[3], "");
  d3_fl_FreeFloor(f);
  d3_fl_FloorDesc d{};
  std::vector<uint8_t> h(256, 1);
  d.size = 16;
  d.heights = h.data(); // no texture information
  EXPECT_EQ(d3_fl_CreateFloor(&d), nullptr);
  // Supplies the map that was missing before, so that the size is now the only reason for a
  // refusal.
  d.texinfo = h.data();
  d.size = 12; // not a power of two
  EXPECT_EQ(d3_fl_CreateFloor(&d), nullptr);
  // 4 and 2048 are powers of two as well, so the size also has a lower and an upper limit; 1024 is
  // still allowed.
  EXPECT_FALSE(d3_fl_SizeValid(4));
  EXPECT_FALSE(d3_fl_SizeValid(2048));
  EXPECT_TRUE(d3_fl_SizeValid(1024));
}

// Pairs are column, row. The value 2 is the index of demo_WASSER in the default slots, so column
// 5, row 5 on a floor of 16 sets entry 85.
FloorSpec wet(int32_t n, std::vector<std::pair<int32_t, int32_t>> vertices) {
  FloorSpec s;
  s.n = n;
  s.texinfo.assign(size_t(n * n), 0);
  for (auto [c, r] : vertices) s.texinfo[size_t(r * n + c)] = 2;
  return s;
}

TEST_F(Floor, OneWaterVertexWetsItsNeighboursAndFourCells) {
  d3_fl_Floor* f = create(wet(16, {{5, 5}}));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->waterSlot, 2);
  ASSERT_NE(f->water, nullptr);
  // A water height of 0 means dry. The one water vertex also wets its eight neighbours, columns
  // and rows 4 to 6.
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i)
      EXPECT_EQ(f->water[j * 16 + i] != 0, i >= 4 && i <= 6 && j >= 4 && j <= 6) << i << "," << j;
  EXPECT_EQ(f->waterRegionCount, 1);
  ASSERT_NE(f->waterRegions, nullptr);
  ASSERT_NE(f->waterRegions[0].texture, nullptr);
  EXPECT_EQ(f->waterRegions[0].alpha, 172);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 5, 5), 0);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 0, 5), -1);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 5, 0), -1);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 9, 9), -1);
  // Column 16 is one past the grid and must give -1; as a plain index it would land on the first
  // vertex of the next row.
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 16, 5), -1);
  int32_t polys = 0;
  for (const d3_fl_Block& b : f->blocks) polys += b.waterPolyCount;
  // The four cells around the vertex, two triangles each.
  EXPECT_EQ(polys, 8);
  d3_fl_FreeFloor(f);
  // Freeing the floor must also release the texture that its water region holds.
  EXPECT_EQ(texture_refs(), 0);
}

TEST_F(Floor, AWaterVertexOnABlockBorderFlagsItsNeighbours) {
  d3_fl_Floor* f = create(wet(16, {{4, 6}})); // blocks of 2 cells: row 6 and column 4 are borders
  ASSERT_NE(f, nullptr);
  std::vector<int32_t> flagged;
  for (int32_t k = 0; k < 64; ++k)
    if (f->blocks[k].hasWater) flagged.push_back(k);
  // The cells around column 4, row 6 are columns 3 and 4 in rows 5 and 6. Divided by 2 that is
  // block columns 1 and 2 in block rows 2 and 3, so blocks 17, 18, 25 and 26.
  EXPECT_EQ(flagged, (std::vector<int32_t>{2 * 8 + 1, 2 * 8 + 2, 3 * 8 + 1, 3 * 8 + 2}));
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, WaterGoesWithItsLastVertexAndComesBackWithDeflateAndInflate) {
  d3_fl_Floor* f = create(wet(16, {{5, 5}, {10, 10}}));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->waterRegionCount, 2);
  // Copied before the buffers go, because the floor's own pointers cannot be relied on across the
  // free and the inflate.
  std::vector<uint8_t> heights(f->heights, f->heights + 256), water(f->water, f->water + 256);
  d3_fl_FreeFloorBuffers(f);
  EXPECT_EQ(f->divide[0], nullptr);
  d3_fl_Inflate(f);
  EXPECT_EQ(std::vector<uint8_t>(f->heights, f->heights + 256), heights);
  ASSERT_NE(f->water, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(f->water, f->water + 256), water);
  EXPECT_EQ(f->waterRegionCount, 2);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 10, 10), 1);
  // Without a water vertex in the texture information, preparing the floor again must drop
  // everything built for water: map, regions, their textures and the strips of the blocks.
  std::memset(f->texinfo, 0, 256);
  PrepareFloor(f);
  EXPECT_EQ(f->waterRegionCount, 0);
  EXPECT_EQ(f->waterRegions, nullptr);
  EXPECT_EQ(f->water, nullptr);
  EXPECT_EQ(texture_refs(), 0);
  for (const d3_fl_Block& b : f->blocks) EXPECT_EQ(b.waterStrips, nullptr);
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, ANewDivideShiftRebuildsTheBuffersAndTheSameOneNothing) {
  d3_fl_Floor* f = create({});
  ASSERT_NE(f, nullptr);
  f->divideMode = uint8_t(0x50 | d3_fl_DefaultDivideShift); // the high nibble is not the shift's
  const uint8_t* divide = f->divide[0];
  const d3_DrawPoint* tiles = f->blocks[0].tilePoints;
  struct Case {
    int32_t mode;
    uint8_t want;
    bool rebuilt;
  } cases[] = {
      {d3_fl_DefaultDivideShift, uint8_t(0x50 | d3_fl_DefaultDivideShift), false},
      {-1, uint8_t(0x50 | d3_fl_DefaultDivideShift), false},
      {3, uint8_t(0x50 | d3_fl_DefaultDivideShift), false},
      {16 + d3_fl_DefaultDivideShift, uint8_t(0x50 | d3_fl_DefaultDivideShift), false},
      {2, 0x52, true},
      {0, 0x50, true},
  };
  // The cases build on each other: each starts from the mode and the buffers that the one before
  // it left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Cleared before each call, so that a set flag can only come from this one.
    f->flags = uint8_t(f->flags & ~D3_FL_DIRTY);
    d3_fl_SetDivide(f, c.mode, 1);
    // The unary plus turns the bytes into ints, so a failure prints numbers and not characters.
    EXPECT_EQ(+f->divideMode, +c.want);
    EXPECT_EQ((f->flags & D3_FL_DIRTY) != 0, c.rebuilt);
    ASSERT_NE(f->divide[0], nullptr);
    ASSERT_NE(f->blocks[0].tilePoints, nullptr);
    // Pointers are compared only when nothing may be rebuilt. After a rebuild the allocator could
    // hand out the same address again, so the dirty flag is the evidence there.
    if (!c.rebuilt) {
      EXPECT_EQ(f->divide[0], divide);
      EXPECT_EQ(f->blocks[0].tilePoints, tiles);
    }
    divide = f->divide[0];
    tiles = f->blocks[0].tilePoints;
  }
  d3_fl_SetDivide(nullptr, 1, 1);
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, NewWaterHeightsRampBetweenOldOnes) {
  FloorSpec s = wet(16, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}});
  s.heights.assign(256, 70);
  s.water.assign(256, 0);
  // Only columns 2 and 8 of row 5 have heights already; columns 3 to 7 are new water that lies
  // between them.
  s.water[5 * 16 + 2] = 50;
  s.water[5 * 16 + 8] = 80;
  s.regions = 1;
  d3_fl_Floor* f = create(s);
  ASSERT_NE(f, nullptr);
  const uint8_t* row = f->water + 5 * 16;
  EXPECT_EQ(row[1], 68); // a run of one next to dry land: terrain - 2
  // The ramp covers the five new columns and takes both end values: 30 over 4 steps is 7.5, so 50,
  // 57.5, 65, 72.5 and 80, with halves rounded up.
  EXPECT_EQ(std::vector<uint8_t>(row + 2, row + 9), (std::vector<uint8_t>{50, 50, 58, 65, 73, 80, 80}));
  EXPECT_EQ(row[9], 80); // a run of one after water takes the water's height
  EXPECT_EQ(row[10], 0);
  EXPECT_EQ(f->waterRegionCount, 1); // the region record of the description stays
  d3_fl_FreeFloor(f);
  uint8_t bytes[4] = {9, 9, 9, 9};
  // A run of one entry takes the first value; it has no steps to divide by. The next call has its
  // start after its end and must write nothing.
  d3_fl_RampBytes(bytes, 1, 1, 7, 100);
  d3_fl_RampBytes(bytes, 3, 2, 7, 100);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{9, 7, 9, 9}));
}

TEST_F(Floor, AtMost254RegionsAreNumbered) {
  // Lakes four vertices apart: each wets one vertex to either side, so a dry column or row stays
  // between them and they do not merge. 31 by 31 gives 961, far more than can be numbered.
  std::vector<std::pair<int32_t, int32_t>> lakes;
  for (int32_t r = 2; r < 124; r += 4)
    for (int32_t c = 2; c < 124; c += 4) lakes.push_back({c, r});
  ASSERT_GT(lakes.size(), 255u);
  d3_fl_Floor* f = create(wet(128, lakes));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->waterRegionCount, 254);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 2, 2), 0);
  EXPECT_EQ(d3_fl_GetWaterRegion(f, 122, 122), -1); // past the 254th: no region, no strip
  // One texture reference for each numbered region; the lakes beyond the limit hold none.
  EXPECT_EQ(texture_refs(), 254);
  d3_fl_FreeFloor(f);
}

TEST_F(Floor, FloodFillDoesNotWrap) {
  std::vector<uint8_t> map = {1, 1, 0, 1, 0, 1, 0, 0, 1};
  // Filling from the top left reaches index 1 and, one row down, index 3. If edges wrapped, index
  // 3 would reach index 5 at the other end of its row; if diagonals counted, index 1 would. Both
  // 1s in the last column must stay.
  d3_fl_FloodFill(map.data(), 3, 0, 0, 1, 5);
  EXPECT_EQ(map, (std::vector<uint8_t>{5, 5, 0, 5, 0, 1, 0, 0, 1}));
}

TEST_F(Floor, OneAnimationStep) {
  d3_fl_WaterRegion r;
  d3_fl_InitRegion(&r, nullptr);
  r.lastTime = 100;
  // Ten time units at 0.15 give 1.5, past the end of the 0 to 1 range, so the expected 0.5 tests
  // the wrap too.
  r.scrollSpeedU = 0.15f;
  d3_fl_AnimateWater(110, 1, &r);
  EXPECT_EQ(r.lastTime, 110u);
  EXPECT_FLOAT_EQ(r.scrollU, std::fmod(1.5f, 1.0f));
  const float two_pi = 6.28318530718f;
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.phase[k], std::fmod(r.phaseSpeed[k] * 10.0f, two_pi));
  const float j = 3.0f, pi = 3.14159265359f;
  // The waves are computed from the phases after this step, so the expected values read r.phase
  // after the call.
  EXPECT_FLOAT_EQ(r.waves[3][0], 1.0f * std::sin(j + two_pi * std::cos(2.7f * j) + r.phase[0]));
  EXPECT_FLOAT_EQ(r.waves[3][1], 1.0f * std::cos(j + two_pi * std::sin(pi - 2.4f * j) + r.phase[1]));
  EXPECT_FLOAT_EQ(r.waves[3][2], 1.0f * std::sin(2.2f + j - two_pi * std::cos(2.5f * j) + r.phase[2]));
  EXPECT_FLOAT_EQ(r.waves[3][3], 31.0f * std::cos(4.0f + j - two_pi * std::sin(pi + 2.6f * j) + r.phase[3]));
  d3_fl_AnimateWater(110, 1, &r); // no time passed: nothing moves
  EXPECT_EQ(r.lastTime, 110u);
}

} // namespace
