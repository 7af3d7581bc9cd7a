// The software fills: footprint triangles drawn into exact-size grids (drawn expectations, the
// margins at the borders, the heights' late carry, a nearly flat edge), silhouettes into locked
// 8- and 16-bit surfaces with a padded pitch, and the tile compositor's SSE2 path against the
// scalar formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine3d/d3sm.h"
#include "host/ddraw.h"
#include "render3d/d3_raster.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

struct Cells {
  int32_t n;
  std::vector<d3sm_Cell> cells;
  std::vector<uint8_t> heights;
  explicit Cells(int32_t side) : n(side), cells(size_t(side * side)), heights(size_t(side * side), 0) {
    for (d3sm_Cell& c : cells) c.terrain = 1;
  }
  void fill(std::initializer_list<float> xy, uint8_t flags, int32_t margin, std::initializer_list<uint8_t> h = {9, 9, 9}) {
    d3sm_FillFootprint(std::data(xy), std::data(h), heights.data(), n, flags, cells.data(), margin);
  }
  // Rows as text: '#' blocked, '0' cleared, '.' untouched.
  std::string text() const {
    std::string s;
    for (int32_t z = 0; z < n; ++z) {
      for (int32_t x = 0; x < n; ++x) {
        const uint8_t t = cells[size_t(z * n + x)].terrain;
        s += t == 11 ? '#' : t == 0 ? '0' : t == 1 ? '.' : '?';
      }
      s += '\n';
    }
    return s;
  }
  int32_t written() const {
    int32_t k = 0;
    for (const d3sm_Cell& c : cells) k += c.terrain != 1;
    return k;
  }
};

TEST(Footprint, FlatTopRunsBothEdgesToTheThirdCorner) {
  Cells g(8);
  g.fill({1, 1, 5, 1, 3, 5}, D3SM_FP_BLOCK, 0);
  EXPECT_EQ(g.text(),
            "........\n"
            ".####...\n"
            "..###...\n"
            "..##....\n"
            "...#....\n"
            "........\n"
            "........\n"
            "........\n");
}

TEST(Footprint, FlatBottomEndsAfterPartOneWithItsMargin) {
  Cells g(8);
  g.fill({3, 1, 5, 5, 1, 5}, D3SM_FP_BLOCK, 1);
  EXPECT_EQ(g.text(),
            "........\n"
            "...#....\n"
            "..###...\n"
            ".####...\n"
            ".#####..\n"
            "..###...\n"
            "........\n"
            "........\n");
  // The reversed corner order fills the same cells; clearing wins over blocking.
  Cells r(8);
  r.fill({1, 5, 5, 5, 3, 1}, D3SM_FP_BLOCK | D3SM_FP_CLEAR, 1);
  std::string want = g.text();
  for (char& c : want) c = c == '#' ? '0' : c;
  EXPECT_EQ(r.text(), want);
}

TEST(Footprint, DegenerateAndCollinearWriteNothing) {
  Cells g(8);
  g.fill({1, 3, 5, 3, 3, 3}, D3SM_FP_BLOCK | D3SM_FP_HEIGHTS, 0);
  EXPECT_EQ(g.written(), 0);
  g.fill({1, 1, 3, 3, 5, 5}, D3SM_FP_BLOCK | D3SM_FP_HEIGHTS, 0);
  EXPECT_EQ(g.written(), 0);
  for (uint8_t h : g.heights) EXPECT_EQ(h, 0);
}

TEST(Footprint, LeftBorderKeepsItsCountAndTopRowsStayFree) {
  Cells g(8);
  g.fill({0, 2, 3, 2, 0, 5}, D3SM_FP_BLOCK, 2);
  // Row 2 widened from 0 with count 3 + 4 (it reaches cell 6, not 4); row 1 from the row
  // above; row 0 never.
  EXPECT_EQ(g.text(),
            "........\n"
            "#####...\n"
            "#######.\n"
            "######..\n"
            "#####...\n"
            "###.....\n"
            "#.......\n"
            "........\n");
}

TEST(Footprint, MarginsStopAtTheLastRow) {
  Cells g(8);
  g.fill({1, 5, 5, 5, 3, 7}, D3SM_FP_BLOCK, 2);
  for (int32_t x = 0; x < 8; ++x) EXPECT_NE(g.cells[size_t(x)].terrain, 11);
  EXPECT_EQ(g.cells[size_t(7 * 8 + 3)].terrain, 11); // one margin row fits below
}

TEST(Footprint, HeightsCarryOneCellLate) {
  Cells g(16);
  g.fill({0, 0, 8, 0, 0, 8}, D3SM_FP_HEIGHTS, 0, {10, 14, 10});
  const uint8_t want[8] = {10, 10, 10, 11, 11, 12, 12, 13};
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(g.heights[size_t(x)], want[x]) << x;
  EXPECT_EQ(g.heights[8], 0);
  EXPECT_EQ(g.written(), 0); // heights only
  // Without a height array only the cells remain; without either nothing.
  d3sm_FillFootprint(std::data({0.0f, 0.0f, 8.0f, 0.0f, 0.0f, 8.0f}), std::data({uint8_t(1), uint8_t(1), uint8_t(1)}),
                     nullptr, 16, D3SM_FP_HEIGHTS, g.cells.data(), 0);
  EXPECT_EQ(g.written(), 0);
}

TEST(Footprint, NearlyFlatShortEdgeStaysInTheGrid) {
  // An edge of under 1/65536 of a row: its step does not fit 32 bits.
  for (float dy : {0.00001f, 0.00002f, 0.00004f}) {
    Cells g(8);
    g.fill({0.3f, 3.0f - dy, 6.7f, 3.0f, 3, 6}, D3SM_FP_BLOCK | D3SM_FP_HEIGHTS, 4, {10, 200, 100});
    Cells w(8);
    w.fill({6.7f, 3.0f, 0.3f, 3.0f - dy, 3, 6}, D3SM_FP_BLOCK, 1);
    EXPECT_GT(g.written(), 0);
    EXPECT_GT(w.written(), 0);
    EXPECT_EQ(g.cells[size_t(4 * 8 + 3)].terrain, 11);
  }
}

// Silhouettes into a surface of the host layer, locked as the display layer locks.
struct Silhouette : testing::Test {
  void SetUp() override {
    host_DDReset();
    ASSERT_EQ(host_DDCreate(nullptr, &dd), HOST_DD_OK);
  }
  void TearDown() override {
    if (surf) {
      dd_UnlockSurface(surf);
      host_DDSurfaceRelease(surf);
    }
    host_DDRelease(dd);
    host_DDSetPitchPadding(0);
    dd_Pixels = nullptr;
  }
  void lock(int32_t size, int32_t bits, int32_t padding) {
    host_DDSetPitchPadding(padding);
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
    d.caps = HOST_DDSCAPS_OFFSCREENPLAIN | HOST_DDSCAPS_SYSTEMMEMORY;
    d.width = d.height = size;
    d.format.flags = bits == 8 ? HOST_DDPF_PALETTEINDEXED8 : HOST_DDPF_RGB;
    d.format.bit_count = uint32_t(bits);
    if (bits == 16) {
      d.format.r_mask = 0xF800;
      d.format.g_mask = 0x07E0;
      d.format.b_mask = 0x001F;
    }
    ASSERT_EQ(host_DDCreateSurface(dd, &d, &surf), HOST_DD_OK);
    dd_BytesPerPixel = bits / 8;
    dd_Pixels = dd_LockSurface(surf, 0);
    ASSERT_NE(dd_Pixels, nullptr);
    ASSERT_EQ(dd_Pitch, size * bits / 8 + padding);
    for (int32_t y = 0; y < size; ++y) std::memset(dd_Pixels + y * dd_Pitch, 0, size_t(dd_Pitch));
  }
  d3_DrawPoly poly(std::initializer_list<float> xy, uint8_t flags = 0) {
    const float* p = std::data(xy);
    for (int i = 0; i < 3; ++i) {
      pts[i] = d3_DrawPoint{};
      pts[i].sx = p[i * 2];
      pts[i].sy = p[i * 2 + 1];
    }
    d3_DrawPoly q{};
    for (int i = 0; i < 3; ++i) q.p[i] = &pts[i];
    q.flags = flags;
    return q;
  }
  int32_t count(int32_t size, int32_t bits) const {
    int32_t k = 0;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x)
        k += bits == 8 ? dd_Pixels[y * dd_Pitch + x] == 1
                       : reinterpret_cast<const uint16_t*>(dd_Pixels + y * dd_Pitch)[x] == 0xFFFF;
    // Nothing lands in the padding.
    for (int32_t y = 0; y < size; ++y)
      for (int32_t b = size * bits / 8; b < dd_Pitch; ++b) k += dd_Pixels[y * dd_Pitch + b] != 0 ? 1000 : 0;
    return k;
  }
  host_DD* dd = nullptr;
  host_DDSurface* surf = nullptr;
  d3_DrawPoint pts[3];
};

TEST_F(Silhouette, EightBitCornerOnTheLastRow) {
  lock(16, 8, 12);
  const float last = 16.0f - 1.0f / 65536.0f;
  d3_DrawPoly p = poly({2, 2, 14, 2, 8, last});
  d3s_FillSilhouette(&p, 8, 16);
  const int32_t drawn = count(16, 8);
  EXPECT_GT(drawn, 50);
  EXPECT_LT(drawn, 1000);
  EXPECT_EQ(dd_Pixels[15 * dd_Pitch + 8], 1); // the corner's row is drawn
  EXPECT_EQ(dd_Pixels[15 * dd_Pitch + 6], 0);
  // One 1/65536 beyond: the whole polygon is skipped.
  for (int32_t y = 0; y < 16; ++y) std::memset(dd_Pixels + y * dd_Pitch, 0, size_t(dd_Pitch));
  d3_DrawPoly q = poly({2, 2, 14, 2, 8, 16.0f});
  d3s_FillSilhouette(&q, 8, 16);
  EXPECT_EQ(count(16, 8), 0);
}

TEST_F(Silhouette, SixteenBitPaddedPitchAndFacing) {
  lock(32, 16, 6);
  EXPECT_EQ(dd_PitchPixels, (32 * 2 + 6) / 2);
  // Back-facing without the two-sided flag: nothing; with it, the same cells as facing.
  d3_DrawPoly back = poly({4, 4, 10, 28, 28, 4});
  d3s_FillSilhouette(&back, 16, 32);
  EXPECT_EQ(count(32, 16), 0);
  d3_DrawPoly two = poly({4, 4, 10, 28, 28, 4}, D3_POLY_TWOSIDED);
  d3s_FillSilhouette(&two, 16, 32);
  const int32_t both = count(32, 16);
  for (int32_t y = 0; y < 32; ++y) std::memset(dd_Pixels + y * dd_Pitch, 0, size_t(dd_Pitch));
  d3_DrawPoly front = poly({28, 4, 10, 28, 4, 4});
  d3s_FillSilhouette(&front, 16, 32);
  EXPECT_EQ(count(32, 16), both);
  EXPECT_GT(both, 200);
  // A corner left of the texture skips the polygon; a far one (beyond 32 bits) too.
  d3_DrawPoly left = poly({-0.5f, 4, 10, 28, 28, 4});
  d3_DrawPoly far = poly({1e20f, 4, 10, 28, 28, 4}, D3_POLY_TWOSIDED);
  for (int32_t y = 0; y < 32; ++y) std::memset(dd_Pixels + y * dd_Pitch, 0, size_t(dd_Pitch));
  d3s_FillSilhouette(&far, 16, 32);
  EXPECT_EQ(count(32, 16), 0);
  d3s_FillSilhouette(&left, 16, 32);
  EXPECT_EQ(count(32, 16), 0);
}

// Compositor: tables of seeded random words, random tiles within the rules.
struct Compose : testing::Test {
  void SetUp() override {
    std::mt19937 r(1234);
    for (auto& t : d3_fl_ChannelTable)
      for (uint32_t& e : t) e = r();
    d3_fl_TexelStep = 4;
    d3_fl_TexelsPerRow = 16;
    d3_fl_SourceStride = 16 * 4 + 8;
    d3_fl_WeightStride = 16 * 4 + 4;
    d3_fl_DestStride = 16 * 2 + 6;
  }
  static constexpr int32_t kRows = 16;
  std::vector<uint16_t> run(bool vector, const uint8_t* w, const uint8_t* const* s) {
    std::vector<uint16_t> d(size_t(kRows * d3_fl_DestStride / 2), 0x5A5A);
    (vector ? d3_fl_ComposeTileMMX : d3_fl_ComposeTileScalar)(d.data(), w, s, kRows);
    return d;
  }
};

TEST_F(Compose, SseMatchesTheScalarFormula) {
  std::mt19937 r(99);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<uint8_t> src[4], weights(size_t(kRows * d3_fl_WeightStride));
    for (auto& s : src) {
      s.resize(size_t(kRows * d3_fl_SourceStride));
      for (size_t k = 0; k < s.size(); ++k) s[k] = (k % 4 == 3) ? 0 : uint8_t(r());
    }
    for (size_t k = 0; k + 3 < weights.size(); k += 4) {
      // Four weights summing to at most 255 (the last trial: exactly 256).
      int32_t left = trial == 19 ? 256 : 255;
      for (int j = 0; j < 3; ++j) {
        const int32_t w = int32_t(r() % uint32_t(left + 1));
        weights[k + size_t(j)] = uint8_t(w > 255 ? 255 : w);
        left -= weights[k + size_t(j)];
      }
      weights[k + 3] = uint8_t(trial == 19 ? (left > 255 ? 255 : left) : r() % uint32_t(left + 1));
    }
    const uint8_t* s[4] = {src[0].data(), src[1].data(), src[2].data(), src[3].data()};
    const std::vector<uint16_t> a = run(true, weights.data(), s), b = run(false, weights.data(), s);
    ASSERT_EQ(a, b) << trial;
    // Spot check the formula on one texel: row 3, texel 5.
    const size_t off = size_t(3 * d3_fl_SourceStride + 5 * 4), wo = size_t(3 * d3_fl_WeightStride + 5 * 4);
    uint32_t idx[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t sum = 0;
      for (int j = 0; j < 4; ++j) sum += uint32_t(weights[wo + size_t(j)]) * src[j][off + size_t(k)];
      idx[k] = std::min(sum >> 8, 255u);
    }
    const uint16_t want = uint16_t(d3_fl_ChannelTable[0][idx[0]] + d3_fl_ChannelTable[1][idx[1]] + d3_fl_ChannelTable[2][idx[2]]);
    EXPECT_EQ(a[size_t(3 * d3_fl_DestStride / 2 + 5)], want);
    // The padding between destination rows is left alone.
    EXPECT_EQ(a[16], 0x5A5A);
  }
}

TEST_F(Compose, OneSourceIgnoresTheWeights) {
  std::vector<uint8_t> src(size_t(kRows * d3_fl_SourceStride)), weights(size_t(kRows * d3_fl_WeightStride), 7);
  std::mt19937 r(5);
  for (uint8_t& b : src) b = uint8_t(r()); // byte 3 too: channel 2 is byte 2 alone
  const uint8_t* s[4] = {src.data(), src.data(), src.data(), src.data()};
  const std::vector<uint16_t> a = run(true, weights.data(), s), b = run(false, nullptr, s);
  EXPECT_EQ(a, b);
  const uint8_t* t = src.data() + 2 * d3_fl_SourceStride + 7 * 4;
  EXPECT_EQ(a[size_t(2 * d3_fl_DestStride / 2 + 7)],
            uint16_t(d3_fl_ChannelTable[0][t[0]] + d3_fl_ChannelTable[1][t[1]] + d3_fl_ChannelTable[2][t[2]]));
}

} // namespace
