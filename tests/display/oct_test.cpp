// Octree colour quantiser: one colour, fewer cells than colours, the folding order and the
// folded colour, error diffusion (a pattern between two entries, the clamped error), and
// refused calls.
#include "display/oct.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

void no_exit() {}

struct Rgb {
  uint8_t r, g, b;
};

struct Oct : testing::Test {
  void SetUp() override {
    host_SetHeadless(true);
    err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(1024);
    oct_Reset();
  }
  void TearDown() override {
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
  }
  // A picture of the given colours, each repeated its count of times, row after row.
  static std::vector<uint8_t> picture(std::initializer_list<std::pair<Rgb, int>> runs) {
    std::vector<uint8_t> p;
    for (auto [c, n] : runs)
      for (int i = 0; i < n; i++) p.insert(p.end(), {c.r, c.g, c.b});
    return p;
  }
  static Rgb entry(const uint8_t* palette, int i) { return {palette[i], palette[256 + i], palette[512 + i]}; }
};

void expect_rgb(Rgb got, Rgb want) {
  EXPECT_EQ(got.r, want.r);
  EXPECT_EQ(got.g, want.g);
  EXPECT_EQ(got.b, want.b);
}

TEST_F(Oct, OneColourIsItsCellCentre) {
  for (int diffuse = 0; diffuse < 2; diffuse++) {
    std::vector<uint8_t> p = picture({{{200, 100, 50}, 12}});
    std::vector<uint8_t> idx(12, 0xEE);
    uint8_t pal[OCT_PALETTE_BYTES];
    ASSERT_EQ(oct_Quantise(p.data(), idx.data(), 4, 3, 256, diffuse, pal), 1);
    EXPECT_EQ(oct_PaletteUsed, 1);
    expect_rgb(entry(pal, 0), {204, 100, 52});
    for (uint8_t i : idx) EXPECT_EQ(i, 0);
  }
}

TEST_F(Oct, FewerCellsThanColoursNumberedHighestChildFirst) {
  const Rgb black{0, 0, 0}, grey{128, 128, 128}, blue{0, 0, 255}, red{255, 0, 0}, white{255, 255, 255};
  std::vector<uint8_t> p = picture({{black, 1}, {grey, 1}, {blue, 1}, {red, 1}, {white, 1}});
  uint8_t idx[5];
  uint8_t pal[OCT_PALETTE_BYTES];
  ASSERT_EQ(oct_Quantise(p.data(), idx, 5, 1, 256, 0, pal), 1);
  ASSERT_EQ(oct_PaletteUsed, 5);
  // White and grey share the top octant; white's branch is the higher one.
  const Rgb want[5] = {{252, 252, 252}, {132, 132, 132}, {252, 4, 4}, {4, 4, 252}, {4, 4, 4}};
  for (int i = 0; i < 5; i++) expect_rgb(entry(pal, i), want[i]);
  const uint8_t want_idx[5] = {4, 1, 3, 2, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(idx[i], want_idx[i]) << i;

  // A later call with fewer colours leaves the entries above its count as they were.
  std::vector<uint8_t> one = picture({{{200, 100, 50}, 1}});
  ASSERT_EQ(oct_Quantise(one.data(), idx, 1, 1, 256, 0, pal), 1);
  expect_rgb(entry(pal, 0), {204, 100, 52});
  for (int i = 1; i < 5; i++) expect_rgb(entry(pal, i), want[i]);
}

TEST_F(Oct, FewestFoldFirstIntoTheirParentsMean) {
  // b and c share their level-4 parent (they differ in bit 3 of the blue channel only);
  // e folds all the way into the octant it shares with a.
  const Rgb a{40, 40, 40}, b{200, 200, 200}, c{200, 200, 192}, e{100, 100, 100};
  std::vector<uint8_t> p = picture({{a, 10}, {b, 3}, {c, 1}, {e, 2}});
  std::vector<uint8_t> idx(16);
  uint8_t pal[OCT_PALETTE_BYTES];
  ASSERT_EQ(oct_Quantise(p.data(), idx.data(), 16, 1, 3, 0, pal), 1);
  ASSERT_EQ(oct_PaletteUsed, 3);
  // b holds three pixels, c one: blue (3 × 204 + 196 + 2) / 4 = 202.
  expect_rgb(entry(pal, 0), {204, 204, 202});
  expect_rgb(entry(pal, 1), {44, 44, 44});
  expect_rgb(entry(pal, 2), {100, 100, 100});
  for (int i = 0; i < 16; i++) EXPECT_EQ(idx[i], i < 10 ? 1 : i < 14 ? 0 : 2) << i;
}

// 32 columns: 16 rows of x, 16 rows of y, 8 rows of the flat colour f, two entries asked.
struct Diffusion {
  Rgb x, y, f;
  Rgb entry_of_f; // the entry the flat colour folds towards
  Rgb other;
};

std::vector<uint8_t> three_bands(const Diffusion& d) {
  std::vector<uint8_t> p;
  for (int i = 0; i < 32 * 40; i++) {
    Rgb c = i < 512 ? d.x : i < 1024 ? d.y : d.f;
    p.insert(p.end(), {c.r, c.g, c.b});
  }
  return p;
}

TEST_F(Oct, DiffusionMixesTwoEntriesOnAFlatColour) {
  // f (centre 132) folds with y (140) into 137; x gives 124; 128 lies between them.
  Diffusion d = {{120, 120, 120}, {140, 140, 140}, {128, 128, 128}, {137, 137, 137}, {124, 124, 124}};
  std::vector<uint8_t> p = three_bands(d);
  std::vector<uint8_t> idx(p.size() / 3);
  uint8_t pal[OCT_PALETTE_BYTES];
  ASSERT_EQ(oct_Quantise(p.data(), idx.data(), 32, 40, 2, 1, pal), 1);
  ASSERT_EQ(oct_PaletteUsed, 2);
  expect_rgb(entry(pal, 0), d.entry_of_f);
  expect_rgb(entry(pal, 1), d.other);
  int seen[2] = {};
  int64_t sum = 0;
  for (size_t i = 1024; i < idx.size(); i++) {
    seen[idx[i]]++;
    sum += pal[idx[i]];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_NEAR(double(sum) / 256.0, 128.0, 2.0); // the mix keeps the flat colour on average

  // Without diffusion every pixel of the flat colour takes its nearest entry.
  ASSERT_EQ(oct_Quantise(p.data(), idx.data(), 32, 40, 2, 0, pal), 1);
  for (size_t i = 1024; i < idx.size(); i++) ASSERT_EQ(idx[i], 0) << i;
}

TEST_F(Oct, DiffusedErrorIsClampedPerStep) {
  // f = 100 folds with x into 63; 220 is far. Its error of 37 per pixel is cut to 20, so the
  // accumulated value never gets near enough to 220 to switch: one entry only.
  Diffusion d = {{40, 40, 40}, {220, 220, 220}, {100, 100, 100}, {63, 63, 63}, {220, 220, 220}};
  std::vector<uint8_t> p = three_bands(d);
  std::vector<uint8_t> idx(p.size() / 3);
  uint8_t pal[OCT_PALETTE_BYTES];
  ASSERT_EQ(oct_Quantise(p.data(), idx.data(), 32, 40, 2, 1, pal), 1);
  ASSERT_EQ(oct_PaletteUsed, 2);
  int f_entry = pal[0] == 63 ? 0 : 1;
  expect_rgb(entry(pal, f_entry), d.entry_of_f);
  expect_rgb(entry(pal, 1 - f_entry), d.other);
  for (size_t i = 1024; i < idx.size(); i++) ASSERT_EQ(idx[i], f_entry) << i;
}

TEST_F(Oct, RefusedCalls) {
  uint8_t px[3] = {1, 2, 3}, idx[1], pal[OCT_PALETTE_BYTES];
  EXPECT_EQ(oct_Quantise(nullptr, idx, 1, 1, 256, 1, pal), 0);
  EXPECT_EQ(oct_Quantise(px, nullptr, 1, 1, 256, 1, pal), 0);
  EXPECT_EQ(oct_Quantise(px, idx, 0, 1, 256, 1, pal), 0);
  EXPECT_EQ(oct_Quantise(px, idx, 1, -1, 256, 1, pal), 0);
  EXPECT_EQ(oct_Quantise(px, idx, 65536, 65536, 256, 1, pal), 0);
  // Without memory the call fails and frees what it had.
  m_shutdown();
  EXPECT_EQ(oct_Quantise(px, idx, 1, 1, 256, 1, pal), 0);
  m_init(1024);
}

} // namespace
