// Pixel formats: packing on 5-6-5 and 5-5-5 screens, mask tables, resampling and conversion.
#include "units/dd_vesa/dd_pixel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Pixels together with a surface descriptor that points into them, so an Image is built in place
// and not copied: a copy's descriptor would still point at the first one's pixels. The bits
// argument changes only the descriptor; storage stays 16 bits a pixel.
struct Image {
  std::vector<uint16_t> px;
  host_DDSurfaceDesc desc = {};
  Image(int32_t w, int32_t h, uint32_t bits = 16) : px(size_t(w) * size_t(h)) {
    desc.width = w;
    desc.height = h;
    // The pitch counts bytes, not pixels.
    desc.pitch = w * 2;
    desc.surface = px.data();
    desc.format = {HOST_DDPF_RGB, bits, 0xF800, 0x07E0, 0x001F, 0, 0};
  }
  uint16_t& at(int32_t x, int32_t y) { return px[size_t(y) * size_t(desc.width) + size_t(x)]; }
};

// Takes components already cut to 5, 6 and 5 bits; larger values would run into the neighbouring
// field.
uint16_t rgb565(int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); }

// Packing drops the low bits of each 8-bit component. On 5-6-5 the colour 8, 4, 8 becomes 1, 1, 1,
// which is 0x0800 + 0x0020 + 0x0001 = 0x0821. The code reads as the bits per channel.
TEST(DdPixel, PackAndUnpack) {
  struct Case {
    uint32_t r, g, b;       // masks
    int32_t red, green, blue;
    uint32_t packed;
    int32_t code;
  };
  const Case cases[] = {
      {0xF800, 0x07E0, 0x001F, 255, 255, 255, 0xFFFF, 565},
      {0xF800, 0x07E0, 0x001F, 8, 4, 8, 0x0821, 565},
      {0x7C00, 0x03E0, 0x001F, 255, 0, 0, 0x7C00, 555},
      {0xFF0000, 0x00FF00, 0x0000FF, 1, 2, 3, 0x010203, 888},
  };
  for (const Case& c : cases) {
    dd_SetPixelFormat(c.r, c.g, c.b);
    EXPECT_EQ(dd_Format.code, c.code);
    EXPECT_EQ(dd_PackRGB(c.red, c.green, c.blue), c.packed);
  }
  dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
  int32_t r, g, b;
  // Unpacking shifts back without filling the low bits, so full white comes out as 31 * 8 = 248
  // and 63 * 4 = 252, not 255.
  dd_UnpackRGB(0xFFFF, &r, &g, &b);
  EXPECT_EQ(r, 248);
  EXPECT_EQ(g, 252);
  EXPECT_EQ(b, 248);
  // An empty mask packs nothing instead of shifting by 32.
  dd_SetPixelFormat(0, 0x07E0, 0x001F);
  EXPECT_EQ(dd_PackRGB(255, 0, 0), 0u);
  // The pixel format is global, so it is put back for whatever runs next.
  dd_ResetPixelFormat();
}

// One array holds three tables of 256 entries: red, green, then blue. Green 8 at index 256 + 8
// loses three bits and gives 1 << 5, while blue 7 at 512 + 7 is lost entirely. A 6-bit green mask
// has a loss of 2.
TEST(DdPixel, MaskTables) {
  std::vector<uint32_t> t(DD_MASK_TABLE_SIZE);
  dd_MakeMaskTables(0x7C00, 0x03E0, 0x001F, t.data());
  EXPECT_EQ(t[255], 0x7C00u);
  EXPECT_EQ(t[256 + 8], 1u << 5);
  EXPECT_EQ(t[512 + 7], 0u);
  int32_t loss[3], shift[3];
  dd_AnalyseMasks(0xF800, 0x07E0, 0x001F, loss, shift);
  EXPECT_EQ(loss[1], 2);
  EXPECT_EQ(shift[0], 11);
}

// Each target pixel is the mean of a 2 by 2 block, taken per channel and rounded down. For target
// 0,0 the reds 0, 1, 1, 2 give 1 and the blues 0, 0, 1, 1 give 0.
TEST(DdPixel, ShrinkAveragesBlocks) {
  Image src(64, 64), dst(32, 32);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) src.at(x, y) = rgb565((x + y) & 31, (x * 2) & 63, y & 31);
  dd_ResampleImage(&dst.desc, &src.desc);
  for (int y : {0, 7, 31})
    for (int x : {0, 13, 31}) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
          uint16_t p = src.at(2 * x + dx, 2 * y + dy);
          r += p >> 11, g += p >> 5 & 63, b += p & 31;
        }
      EXPECT_EQ(dst.at(x, y), rgb565(r / 4, g / 4, b / 4)) << x << "," << y;
    }
}

TEST(DdPixel, EnlargeDoubles) {
  Image src(64, 64), dst(128, 128);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) src.at(x, y) = rgb565((x * 7) & 31, (y * 5) & 63, (x ^ y) & 31);
  dd_ResampleImage(&dst.desc, &src.desc);
  // Rounds towards the left pixel, not down: from 5 to 2 it gives 5 - 1 = 4, where (5 + 2) / 2
  // would give 3.
  auto mid = [](int a, int b) { return a + (b - a) / 2; };
  const int y = 10; // an even destination row carries the source row
  // Column 62 is the last one that still has a right neighbour to blend with.
  for (int x : {0, 20, 62}) {
    uint16_t a = src.at(x, y / 2), b = src.at(x + 1, y / 2);
    EXPECT_EQ(dst.at(2 * x, y), a);
    EXPECT_EQ(dst.at(2 * x + 1, y), rgb565(mid(a >> 11, b >> 11), mid(a >> 5 & 63, b >> 5 & 63), mid(a & 31, b & 31)));
  }
  EXPECT_EQ(dst.at(127, 10), src.at(63, 5)); // the last column's two copies
  EXPECT_EQ(dst.at(126, 10), src.at(63, 5));
}

TEST(DdPixel, MismatchesChangeNothing) {
  Image src(8, 8), dst(4, 4, 32);
  // The source is non-zero everywhere, so a single pixel written by mistake would show in the
  // zeroed target.
  std::memset(src.px.data(), 0x5A, src.px.size() * 2);
  dd_ResampleImage(&dst.desc, &src.desc); // bit counts differ
  for (uint16_t p : dst.px) EXPECT_EQ(p, 0);
  Image same(4, 4);
  dd_ConvertImage(&same.desc, nullptr, &src.desc, nullptr); // sizes differ
  for (uint16_t p : same.px) EXPECT_EQ(p, 0);
}

// Palette entries take four bytes, red first. Index 1 is red and index 2 is blue, so row 0 (0, 1)
// puts 0xF800 at 1,0 and row 1 (2, 1) puts 0x001F at 0,1.
TEST(DdPixel, ConvertPalettised) {
  std::vector<uint8_t> idx = {0, 1, 2, 1};
  host_DDSurfaceDesc src = {};
  src.width = 2, src.height = 2, src.pitch = 2, src.surface = idx.data();
  src.format = {HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0};
  Image dst(2, 2);
  uint8_t palette[256 * 4] = {};
  const uint8_t entries[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0};
  std::memcpy(palette, entries, sizeof entries);
  dd_ConvertImage(&dst.desc, nullptr, &src, palette);
  EXPECT_EQ(dst.at(1, 0), 0xF800);
  EXPECT_EQ(dst.at(0, 1), 0x001F);
}

} // namespace
