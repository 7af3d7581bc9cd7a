// The gfx reader of 24-bit BMP files: the packed size, rows padded and flipped, top-down
// files, the colour table before the pixels, refused and short files, surfaces, the
// conversion into screen pixels, and a picture written by ImageMagick's convert.
#include "units/d2.v1/gfx_bmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "units/dd_vesa/dd_pixel.h"

namespace {

void no_exit() {}

// Starts the error layer before the memory layer and takes them down in reverse. Each test works
// in a temporary directory of its own that is removed at the end.
struct GfxBmp : testing::Test {
  std::string root;
  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(1024);
    root = ftree_MakeTemp("gfxbmp.");
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    // The surface test sets a pixel format, which is global and would otherwise carry over into
    // later tests.
    dd_ResetPixelFormat();
    // Has to come before m_shutdown, while the block statistics still stand for what the test left
    // allocated.
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
    ftree_Remove(root);
  }
  // Writing under a name used before replaces the file, which the refusal cases rely on. A failed
  // write is reported, but the path is returned all the same.
  std::string put(const std::string& name, const std::string& bytes) {
    std::string path = root + "/" + name;
    EXPECT_TRUE(ftree_WriteFile(path, bytes));
    return path;
  }
};

// 3 × 2, top row first: rows of 9 bytes, padded to 12 in the file.
const uint8_t kRgb[18] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 21, 31, 41, 51, 61, 71, 81, 91};

// The expected size is 54 bytes of headers plus 2 rows of 12. The byte at 54 is 31 because the
// file stores blue first and starts with the bottom row, whose first pixel is 11, 21, 31.
TEST_F(GfxBmp, BottomUpRowsArePaddedAndFlipped) {
  std::string file = bmpw_Encode24(3, 2, kRgb, false);
  ASSERT_EQ(file.size(), 54u + 24u);
  // The file's first row is the picture's last.
  EXPECT_EQ(uint8_t(file[54]), 31);
  std::string path = put("plan.bmp", file);
  // Height sits in the upper 16 bits and width in the lower: 2 and 3 give 131075.
  EXPECT_EQ(gfx_GetBMP24Size(path.c_str()), (2 << 16) | 3);
  uint8_t out[18];
  ASSERT_EQ(gfx_ReadBMP24(path.c_str(), out, sizeof out), 1);
  EXPECT_EQ(memcmp(out, kRgb, 18), 0);
}

// A top-down file has a negative height, and the packed size keeps the sign, so the height comes
// back as -2. The rows need no flipping then, but the surface loader refuses the file.
TEST_F(GfxBmp, TopDownIsReadButGivesNoSurface) {
  std::string path = put("td.bmp", bmpw_Encode24(3, 2, kRgb, true));
  int32_t size = gfx_GetBMP24Size(path.c_str());
  EXPECT_EQ(gfx_BMP24Width(size), 3);
  EXPECT_EQ(gfx_BMP24Height(size), -2);
  uint8_t out[18];
  ASSERT_EQ(gfx_ReadBMP24(path.c_str(), out, sizeof out), 1);
  EXPECT_EQ(memcmp(out, kRgb, 18), 0);
  EXPECT_EQ(gfx_LoadBMPSurface(path.c_str()), nullptr);
}

TEST_F(GfxBmp, ColourTableComesBeforeThePixels) {
  // Cutting off the 54 header bytes leaves the rows already flipped and padded, ready to go behind
  // a header made by hand.
  std::string rows = bmpw_Encode24(3, 2, kRgb, false).substr(54);
  bmpw_Header h;
  h.width = 3, h.height = 2, h.colours_used = 2;
  const uint8_t table[6] = {1, 2, 3, 4, 5, 6};
  std::string path = put("t.bmp", bmpw_Make(h, table, 2, rows.data(), rows.size()));
  // A reader that expected the pixels right after the headers would take the table's bytes for the
  // first pixels, and the comparison would fail.
  uint8_t out[18];
  ASSERT_EQ(gfx_ReadBMP24(path.c_str(), out, sizeof out), 1);
  EXPECT_EQ(memcmp(out, kRgb, 18), 0);
}

TEST_F(GfxBmp, RefusedAndShortFiles) {
  auto hdr = [](int32_t w, int32_t h, uint16_t bits, uint32_t comp, uint16_t planes, uint32_t info) {
    bmpw_Header x;
    x.width = w, x.height = h, x.bit_count = bits, x.compression = comp, x.planes = planes, x.info_size = info;
    return x;
  };
  struct Case {
    const char* name;
    bmpw_Header h;
  };
  // Each row departs in one field from a header that would be accepted: 3 by 2, 24 bits, no
  // compression, one plane, 40 bytes long. A refusal can thus be put down to that field.
  const Case cases[] = {
      {"8-bit", hdr(3, 2, 8, 0, 1, 40)},        {"RLE", hdr(3, 2, 24, 1, 1, 40)},
      {"two planes", hdr(3, 2, 24, 0, 2, 40)},  {"width 0", hdr(0, 2, 24, 0, 1, 40)},
      {"height 0", hdr(3, 0, 24, 0, 1, 40)},    {"too wide", hdr(16385, 2, 24, 0, 1, 40)},
      {"too tall", hdr(3, -16385, 24, 0, 1, 40)}, {"V5 header", hdr(3, 2, 24, 0, 1, 124)},
  };
  const std::string rows = bmpw_Encode24(3, 2, kRgb, false).substr(54);
  for (const Case& c : cases) {
    std::string path = put("bad.bmp", bmpw_Make(c.h, nullptr, 0, rows.data(), rows.size()));
    EXPECT_EQ(gfx_GetBMP24Size(path.c_str()), GFX_BMP_REFUSED) << c.name;
    uint8_t out[18];
    // The filler shows that a refused file leaves the caller's buffer as it was.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(gfx_ReadBMP24(path.c_str(), out, sizeof out), 0) << c.name;
    for (uint8_t b : out) ASSERT_EQ(b, 0xEE) << c.name; // left alone
    EXPECT_EQ(gfx_LoadBMPSurface(path.c_str()), nullptr) << c.name;
  }
  // A missing file has its own result, apart from a file that opens but is not usable, such as one
  // of only two bytes.
  EXPECT_EQ(gfx_GetBMP24Size((root + "/missing.bmp").c_str()), GFX_BMP_CANNOT_OPEN);
  EXPECT_EQ(gfx_GetBMP24Size(put("head.bmp", "BM").c_str()), GFX_BMP_REFUSED);

  std::string good = bmpw_Encode24(3, 2, kRgb, false);
  // The byte cut off is padding of the last row, since 9 of its 12 bytes are pixels. The file is
  // refused all the same.
  std::string path = put("cut.bmp", good.substr(0, good.size() - 1));
  uint8_t out[18];
  EXPECT_EQ(gfx_ReadBMP24(path.c_str(), out, sizeof out), 0);
  EXPECT_EQ(gfx_LoadBMPSurface(path.c_str()), nullptr);
  path = put("ok.bmp", good);
  EXPECT_EQ(gfx_ReadBMP24(path.c_str(), out, sizeof out - 1), 0); // buffer too small
  EXPECT_EQ(gfx_ReadBMP24(path.c_str(), nullptr, 0), 0);
}

TEST_F(GfxBmp, SurfaceAndScreenPixels) {
  std::string path = put("s.bmp", bmpw_Encode24(3, 2, kRgb, false));
  gfx_Surface* s = gfx_LoadBMPSurface(path.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 3);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->bpp, 24);
  EXPECT_EQ(memcmp(s->pixels, kRgb, 18), 0);

  // Into a 565 surface smaller than the picture: what lies outside is left out.
  dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
  std::vector<uint16_t> px(4 * 1, 0xBEEF); // pitch of 4 pixels, one row
  // These surfaces are filled in by hand around vectors that own the pixels, so they are not
  // passed to gfx_FreeSurface. The width of 2 against a pitch of 4 leaves two pixels in the row
  // that must stay 0xBEEF.
  gfx_Surface screen = {};
  screen.width = 2, screen.height = 1, screen.bpp = 16, screen.pitch = 8, screen.pitch_pixels = 4;
  screen.pixels = reinterpret_cast<uint8_t*>(px.data());
  gfx_RGBToSurface(0, 0, 3, 2, s->pixels, 0, 0, &screen);
  EXPECT_EQ(px[0], uint16_t(dd_PackRGB(10, 20, 30)));
  EXPECT_EQ(px[1], uint16_t(dd_PackRGB(40, 50, 60)));
  EXPECT_EQ(px[2], 0xBEEF);
  EXPECT_EQ(px[3], 0xBEEF);
  // A 32-bit surface (game-d3d8's textures) takes bytes B, G, R, 255, cut to its width.
  std::vector<uint8_t> wide(4 * 3, 0x77);
  gfx_Surface texture = {};
  texture.width = 2, texture.height = 1, texture.bpp = 32, texture.pitch = 12, texture.pitch_pixels = 3;
  texture.pixels = wide.data();
  gfx_RGBToSurface(0, 0, 3, 2, s->pixels, 0, 0, &texture);
  // The first pixel 10, 20, 30 becomes 30, 20, 10, 255. The last four bytes lie past the width but
  // inside the pitch, and they keep their filler.
  EXPECT_EQ(wide, (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 255, 0x77, 0x77, 0x77, 0x77}));
  gfx_FreeSurface(s);

  uint8_t a[3], b[3] = {1, 2, 3};
  gfx_SetRGB(a, 1, 2, 3);
  // The result is 0 for equal colours and 1 for different ones, the reverse of a yes-or-no test.
  EXPECT_EQ(gfx_CompareRGB(a, b), 0);
  b[2] = 4;
  EXPECT_EQ(gfx_CompareRGB(a, b), 1);
}

TEST_F(GfxBmp, PictureWrittenByConvert) {
  if (!bmpw_HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const int32_t w = 5, h = 3; // rows of 15 bytes, padded to 16
  std::vector<uint8_t> src;
  // The three channels follow different formulas that stay within a byte up to the last pixel,
  // 238, 74, 196. Swapped channels or rows would show in the comparison.
  for (int i = 0; i < w * h; i++) src.insert(src.end(), {uint8_t(i * 17), uint8_t(200 - i * 9), uint8_t(i * i)});
  const std::string out = root + "/im.bmp";
  // The BMP3 prefix asks for the plain 40-byte header, since longer ones are refused, and
  // TrueColor keeps convert from writing a palette image.
  ASSERT_TRUE(bmpw_Convert(root + "/in.rgb", w, h, src.data(), "-type TrueColor", "BMP3:" + out));
  EXPECT_EQ(gfx_GetBMP24Size(out.c_str()), (h << 16) | w);
  gfx_Surface* s = gfx_LoadBMPSurface(out.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(memcmp(s->pixels, src.data(), src.size()), 0);
  gfx_FreeSurface(s);
}

} // namespace
