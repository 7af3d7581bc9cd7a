// BMP pictures through the virtual file system: 24-bit bottom-up with padding and top-down,
// 8-bit palettes of 256 and 16 entries, RLE8 moves and clipping, the flag combinations,
// refused files, a zip member, and pictures written by ImageMagick's convert.
#include "display/bmp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/oct.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Handed to err_Start as its first argument. It has an empty body, so a call to it simply returns
// to the test.
void no_exit() {}

// Every test runs on a fresh temporary directory, message-box count and memory pool, and TearDown
// turns two side effects into failures: a message box raised and a memory block still held. The
// tests of refused files rely on this: a refusal has to show in the return value alone and must
// free whatever was allocated on the way.
struct Bmp : testing::Test {
  std::string root;
  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(4096);
    oct_Reset();
    root = ftree_MakeTemp("bmp.");
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    // The file tree is closed before the blocks are counted, and the count is read before
    // m_shutdown ends the pool. A skipped test comes through here too, and then vfs_exit runs with
    // no vfs_init before it.
    vfs_exit(0);
    EXPECT_EQ(host_MessageBoxCount(), 0);
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
    ftree_Remove(root);
  }
  std::string at(const std::string& name) const { return root + "/" + name; }
  // Writes the file and builds the tree again so that it is seen.
  void put(const std::string& name, const std::string& bytes) {
    // ASSERT_ macros need a function that returns void. A failure here leaves put only; the
    // calling test goes on with its next line.
    ASSERT_TRUE(ftree_WriteFile(at(name), bytes));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  }
};

// 3 × 2 pixels, top row first.
const uint8_t kRgb3x2[18] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 21, 31, 41, 51, 61, 71, 81, 91};

// A 4 × 2 8-bit picture using entries 0 ... 7 of a 16- or 256-entry palette.
const uint8_t kIdx4x2[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// Entry i is i, 255 - i, 3i modulo 256: entry 7 is 7, 248, 21 and entry 100 is 100, 155, 44. The
// first byte is the index itself, so no two entries are alike and a wrong index always shows as a
// wrong colour.
std::vector<uint8_t> ramp_palette(int entries) {
  std::vector<uint8_t> p;
  for (int i = 0; i < entries; i++) p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  return p;
}

TEST_F(Bmp, Rgb24BottomUpWithPaddingAndTopDown) {
  // Both row orders must deliver the same bytes, top row first. A row of 3 pixels is 9 bytes,
  // padded to 12 in the file, while the output is packed to 2 × 9 = 18 bytes.
  for (bool top_down : {false, true}) {
    put("pic.bmp", bmpw_Encode24(3, 2, kRgb3x2, top_down));
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_EQ(GetBMPInfo("pic.bmp", &w, &h, &bits), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 24);
    uint8_t out[18];
    // Written as pic.bmp and opened in capitals: the lookup must not depend on case.
    ASSERT_EQ(LoadBMPBuffer("PIC.BMP", out, sizeof out, nullptr, BMP_PIXELS | BMP_RGB), 1);
    EXPECT_EQ(memcmp(out, kRgb3x2, sizeof out), 0) << top_down;
  }
}

TEST_F(Bmp, Palettes256And16) {
  struct Case {
    int entries;
    uint32_t colours_used; // header field
  };
  // In an 8-bit BMP a colour count of 0 means the full 256, so the first case checks that 0 is not
  // taken for an empty palette.
  const Case cases[] = {{256, 0}, {16, 16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pal = ramp_palette(c.entries);
    put("p8.bmp", bmpw_Encode8(4, 2, kIdx4x2, pal.data(), c.entries, c.colours_used, false));
    uint8_t idx[8], got[BMP_PALETTE_BYTES];
    // The filler shows how far the loader writes: with 16 entries bytes 0 to 47 are the palette,
    // and from byte 48 on 0xEE must survive.
    memset(got, 0xEE, sizeof got);
    ASSERT_EQ(LoadBMPBuffer("p8.bmp", idx, sizeof idx, got, BMP_PIXELS | BMP_PALETTE | BMP_UNUSED), 1);
    EXPECT_EQ(memcmp(idx, kIdx4x2, 8), 0);
    EXPECT_EQ(memcmp(got, pal.data(), size_t(3 * c.entries)), 0);
    for (int i = 3 * c.entries; i < BMP_PALETTE_BYTES; i++) ASSERT_EQ(got[i], 0xEE) << c.entries;
  }
}

// 4 × 3, bottom-up: file row 0 is the picture's last row.
const uint8_t kRleMove[] = {
    2, 7,          // file row 0, columns 0-1
    0, 2, 1, 1,    // move to column 3 of file row 1
    1, 9,          //
    0, 0,          // end of row: file row 2
    0, 3, 4, 5, 6, 0, // three literal bytes and their pad
    0, 1,          // end of picture
};

TEST_F(Bmp, Rle8MoveLeavesSkippedPixels) {
  bmpw_Header h;
  h.width = 4, h.height = 3, h.bit_count = 8, h.compression = 1, h.colours_used = 16;
  std::vector<uint8_t> pal = ramp_palette(16);
  put("rle.bmp", bmpw_Make(h, pal.data(), 16, kRleMove, sizeof kRleMove));
  // 0x55 is 85, a value that neither the stream nor the 16-entry palette uses, so a pixel still
  // holding it was skipped.
  uint8_t idx[12];
  memset(idx, 0x55, sizeof idx);
  ASSERT_EQ(LoadBMPBuffer("rle.bmp", idx, sizeof idx, nullptr, BMP_PIXELS | BMP_UNUSED), 1);
  // File row 2 comes out on top: 4, 5, 6 and one skipped pixel. The middle row has only the 9 at
  // column 3, reached from column 2 by the move of 1 right and 1 up. The bottom row starts with
  // the run of two 7s.
  const uint8_t want[12] = {4, 5, 6, 0x55, 0x55, 0x55, 0x55, 9, 7, 7, 0x55, 0x55};
  EXPECT_EQ(memcmp(idx, want, 12), 0);

  // Through a fresh block (32-bit delivery) the skipped pixels are entry 0.
  uint8_t rgb0[48];
  ASSERT_EQ(LoadBMPBuffer("rle.bmp", rgb0, sizeof rgb0, nullptr, BMP_PIXELS | BMP_RGB0), 1);
  for (int i = 0; i < 12; i++) {
    // Entry 0 of the ramp is 0, 255, 0 and not black, so a pixel that was merely left zero in the
    // output would fail at its second byte.
    const int e = (want[i] == 0x55) ? 0 : want[i];
    EXPECT_EQ(rgb0[4 * i], pal[3 * e]) << i;
    EXPECT_EQ(rgb0[4 * i + 1], pal[3 * e + 1]) << i;
    EXPECT_EQ(rgb0[4 * i + 2], pal[3 * e + 2]) << i;
    EXPECT_EQ(rgb0[4 * i + 3], 0) << i;
  }
}

TEST_F(Bmp, Rle8WritesStayInsideThePicture) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    uint8_t want[8]; // 4 × 2, top row first; 0x55 untouched
  };
  // File row 0 is the bottom row, the second half of want. A run of 200 fills its 4 columns and
  // the rest is dropped, not wrapped. The literal of 5 starts at column 2, so only 1 and 2 land.
  // Three row ends lead to row 3, where the run of 8s draws nothing. After a move outside the
  // picture the following run 4, 7 is not drawn at all. A stream that stops early keeps what it
  // has drawn so far.
  const Case cases[] = {
      {"run past the row", {200, 3, 0, 1}, {0x55, 0x55, 0x55, 0x55, 3, 3, 3, 3}},
      {"literal past the row", {0, 2, 2, 0, 0, 5, 1, 2, 3, 4, 5, 0}, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 1, 2}},
      {"rows past the picture", {0, 0, 0, 0, 0, 0, 4, 8, 0, 1}, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
      {"move past the picture ends it", {1, 6, 0, 2, 0, 9, 4, 7}, {0x55, 0x55, 0x55, 0x55, 6, 0x55, 0x55, 0x55}},
      {"move past the row ends it", {1, 6, 0, 2, 200, 0, 4, 7}, {0x55, 0x55, 0x55, 0x55, 6, 0x55, 0x55, 0x55}},
      {"no end marker", {0, 0, 2, 8}, {8, 8, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
      {"data ends inside a literal", {0, 0, 0, 4, 9, 9}, {9, 9, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
  };
  for (const Case& c : cases) {
    bmpw_Header h;
    // The palette has two entries, yet the streams write indices up to 9. With BMP_PIXELS alone
    // the indices are delivered as they stand, without a look into the palette.
    h.width = 4, h.height = 2, h.bit_count = 8, h.compression = 1, h.colours_used = 2;
    const uint8_t pal[6] = {};
    put("clip.bmp", bmpw_Make(h, pal, 2, c.stream.data(), c.stream.size()));
    std::vector<uint8_t> idx(8, 0x55); // exactly the picture: the sanitizer sees any stray write
    // Each of these streams counts as loaded: faults in the RLE data cut the drawing short but do
    // not make the call fail.
    ASSERT_EQ(LoadBMPBuffer("clip.bmp", idx.data(), uint32_t(idx.size()), nullptr, BMP_PIXELS), 1) << c.name;
    EXPECT_EQ(memcmp(idx.data(), c.want, 8), 0) << c.name;
  }
}

// The layout expected in the data buffer: untouched, one byte a pixel, three bytes a pixel, or
// four bytes with a zero last, in either colour order.
enum Out { NONE, INDICES, RGB, RGB0, BGR0 };

TEST_F(Bmp, FlagCombinations) {
  std::vector<uint8_t> pal = ramp_palette(16);
  // The 24-bit picture uses four colours, each the centre of its cell, so that the quantiser
  // gives them back exactly.
  const uint8_t rgb[24] = {4, 4, 4, 252, 4, 4, 4, 252, 4, 4, 4, 252, 4, 4, 4, 252, 4, 4, 4, 252, 4, 4, 4, 252};
  struct Case {
    bool eight;
    uint32_t flags;
    Out out;
    bool palette;
  };
  // Without bit 0x01 no pixels are delivered, whatever format bits are set (0x20, 0x18), and the
  // call still succeeds. Bit 0x02 asks for the palette, but together with RGB output (0x0B) the
  // palette buffer stays untouched. 0x20 swaps red and blue of the four-byte form: 0x11 gives
  // RGB0, 0x31 gives BGR0.
  const Case cases[] = {
      {true, 0x05, INDICES, false}, {true, 0x07, INDICES, true}, {true, 0x11, RGB0, false},
      {true, 0x31, BGR0, false},    {true, 0x09, RGB, false},    {true, 0x0B, RGB, false},
      {true, 0x02, NONE, true},     {true, 0x20, NONE, false},   {false, 0x09, RGB, false},
      {false, 0x11, RGB0, false},   {false, 0x31, BGR0, false},  {false, 0x07, INDICES, true},
      {false, 0x05, INDICES, false}, {false, 0x02, NONE, true},  {false, 0x18, NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.eight ? "8-bit" : "24-bit") << " flags " << c.flags);
    put("f.bmp", c.eight ? bmpw_Encode8(4, 2, kIdx4x2, pal.data(), 16, 16, false) : bmpw_Encode24(4, 2, rgb, false));
    uint8_t data[32], got[BMP_PALETTE_BYTES];
    memset(data, 0xEE, sizeof data);
    memset(got, 0xEE, sizeof got);
    ASSERT_EQ(LoadBMPBuffer("f.bmp", data, sizeof data, got, c.flags), 1);
    // The colour of pixel i as the file holds it.
    auto colour = [&](int i, int ch) { return c.eight ? pal[3 * kIdx4x2[i] + ch] : rgb[3 * i + ch]; };
    for (int i = 0; i < 8; i++) {
      switch (c.out) {
      case NONE:
        break;
      case INDICES:
        // An 8-bit file's indices must come through unchanged. Those of a 24-bit file are numbered
        // by the quantiser, so they are checked by the colour they lead to in the returned
        // palette; without that palette only the extent of the writes is checked.
        if (c.eight) {
          EXPECT_EQ(data[i], kIdx4x2[i]);
        } else if (c.palette) {
          for (int ch = 0; ch < 3; ch++) EXPECT_EQ(got[3 * data[i] + ch], colour(i, ch)) << i;
        }
        break;
      case RGB:
        for (int ch = 0; ch < 3; ch++) EXPECT_EQ(data[3 * i + ch], colour(i, ch)) << i;
        break;
      case RGB0:
      case BGR0:
        // For BGR0 channel ch sits at byte 2 - ch: red at 2, green at 1, blue at 0.
        for (int ch = 0; ch < 3; ch++) EXPECT_EQ(data[4 * i + (c.out == BGR0 ? 2 - ch : ch)], colour(i, ch)) << i;
        EXPECT_EQ(data[4 * i + 3], 0);
        break;
      }
    }
    // Bytes that 8 pixels take in each layout; from there to the end of the buffer the filler must
    // be intact.
    const int used = c.out == NONE ? 0 : c.out == INDICES ? 8 : c.out == RGB ? 24 : 32;
    for (int i = used; i < 32; i++) ASSERT_EQ(data[i], 0xEE) << i;
    if (!c.palette) {
      for (int i = 0; i < BMP_PALETTE_BYTES; i++) ASSERT_EQ(got[i], 0xEE) << i;
    } else if (c.eight) {
      EXPECT_EQ(memcmp(got, pal.data(), 48), 0);
    } else {
      EXPECT_EQ(oct_PaletteUsed, 4); // the quantiser's palette, all 256 entries written
      // oct_Palette is stored channel by channel and got entry by entry, so the last entry is at
      // got[765] to got[767].
      for (int ch = 0; ch < 3; ch++) EXPECT_EQ(got[3 * 255 + ch], oct_Palette[ch][255]);
    }
  }
}

// Refusal comes at two stages. With info 0 the header itself is rejected, by GetBMPInfo as well as
// by the load. With info 1 the header is accepted and only the load fails, for lack of pixel data
// or buffer space.
TEST_F(Bmp, RefusedFiles) {
  struct Case {
    const char* name;
    bmpw_Header h;
    int32_t pixel_bytes;  // -1: the full 4 × 2 8-bit picture
    int32_t info;         // GetBMPInfo's answer
    uint32_t buffer_size; // 0: exactly the picture
  };
  // The defaults describe a picture that would load: 8-bit, uncompressed, one plane, two colours,
  // 40-byte header. A case overrides only what it needs to be refused.
  auto hdr = [](int32_t w, int32_t h, uint16_t bits = 8, uint32_t comp = 0, uint16_t planes = 1, uint32_t used = 2,
                uint32_t info = 40) {
    bmpw_Header x;
    x.width = w, x.height = h, x.bit_count = bits, x.compression = comp, x.planes = planes, x.colours_used = used,
    x.info_size = info;
    return x;
  };
  // The size limit is 16384: 16385 fails in the header, while 16384 rows pass it. INT32_MIN has no
  // positive counterpart in 32 bits, so it cannot simply be negated as a top-down height. In the
  // last case the buffer fits the picture exactly, but 16384 rows padded to 4 bytes need 65536
  // bytes and the file holds 8.
  const Case cases[] = {
      {"4-bit", hdr(4, 2, 4), -1, 0, 0},
      {"16-bit", hdr(4, 2, 16), -1, 0, 0},
      {"RLE4", hdr(4, 2, 8, 2), -1, 0, 0},
      {"24-bit RLE", hdr(4, 2, 24, 1, 1, 0), -1, 0, 0},
      {"two planes", hdr(4, 2, 8, 0, 2), -1, 0, 0},
      {"width 0", hdr(0, 2), -1, 0, 0},
      {"negative width", hdr(-4, 2), -1, 0, 0},
      {"height 0", hdr(4, 0), -1, 0, 0},
      {"too wide", hdr(16385, 2), -1, 0, 0},
      {"too tall top-down", hdr(4, -16385), -1, 0, 0},
      {"height INT32_MIN", hdr(4, INT32_MIN), -1, 0, 0},
      {"257 colours", hdr(4, 2, 8, 0, 1, 257), -1, 0, 0},
      {"108-byte header", hdr(4, 2, 8, 0, 1, 2, 108), -1, 0, 0},
      {"pixels cut short", hdr(4, 2), 7, 1, 0},
      {"buffer too small", hdr(4, 2), -1, 1, 7},
      {"16384 rows in a small file", hdr(1, 16384), -1, 1, 16384},
  };
  const uint8_t pal[6] = {1, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    put("bad.bmp", bmpw_Make(c.h, pal, 2, kIdx4x2, c.pixel_bytes < 0 ? 8 : size_t(c.pixel_bytes)));
    EXPECT_EQ(GetBMPInfo("bad.bmp", nullptr, nullptr, nullptr), c.info) << c.name;
    const uint32_t size = c.buffer_size ? c.buffer_size : 8;
    std::vector<uint8_t> data(size);
    EXPECT_EQ(LoadBMPBuffer("bad.bmp", data.data(), size, nullptr, BMP_PIXELS), 0) << c.name;
  }
  // A header cut short, and no file at all.
  put("short.bmp", std::string("BM\0\0\0\0", 6));
  uint8_t data[8];
  EXPECT_EQ(GetBMPInfo("short.bmp", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(LoadBMPBuffer("short.bmp", data, 8, nullptr, BMP_PIXELS), 0);
  EXPECT_EQ(GetBMPInfo("missing.bmp", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(LoadBMPBuffer("missing.bmp", data, 8, nullptr, BMP_PIXELS), 0);
}

TEST_F(Bmp, ReadsAZipMember) {
  std::vector<uint8_t> pal = ramp_palette(16);
  std::string file = bmpw_Encode8(4, 2, kIdx4x2, pal.data(), 16, 16, true);
  zipw_Member m = {"z.bmp", file}; // an archive TEX.BIN is the directory tex
  ASSERT_TRUE(zipw_Write(at("TEX.BIN").c_str(), {&m, 1}));
  // The archive was not written through put, so the tree has to be built here before the member
  // can be found.
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  uint8_t rgb[24];
  // The path uses a backslash and lower case for an archive named in capitals. The load also
  // expands indices to colours: pixel 5 becomes 5, 250, 15.
  ASSERT_EQ(LoadBMPBuffer("tex\\z.bmp", rgb, sizeof rgb, nullptr, BMP_PIXELS | BMP_RGB), 1);
  for (int i = 0; i < 8; i++) EXPECT_EQ(memcmp(rgb + 3 * i, pal.data() + 3 * kIdx4x2[i], 3), 0) << i;
}

// Pictures written by ImageMagick: a 24-bit one, 8-bit ones plain and RLE8, and a 4-bit one.
TEST_F(Bmp, PicturesWrittenByConvert) {
  if (!bmpw_HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    const char* options;
    int32_t w, h;
    int32_t bits; // 0: refused
    uint32_t compression;
  };
  // A row of 8 pixels is 24 bytes and needs no padding; one of 6 is 18 bytes and is padded to 20.
  const Case cases[] = {
      {"-type TrueColor", 8, 3, 24, 0},
      {"-type TrueColor", 6, 3, 24, 0}, // rows padded in the file
      {"-type Palette -compress None", 8, 4, 8, 0},
      {"-type Palette -compress RLE", 8, 4, 8, 1},
      {"-type Palette -compress None", 4, 2, 0, 0}, // three colours: written as 4 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.w << "x" << c.h);
    // 32 distinct colours for the 8-bit cases; the last case has three.
    std::vector<uint8_t> src;
    for (int i = 0; i < c.w * c.h; i++) {
      // With k below 32 the first byte k * 8 stays at or below 248 and differs for each k; k = 7
      // gives 56, 199, 3. The refused case repeats three colours so that convert chooses 4 bits.
      const int k = c.bits ? i : i % 3;
      src.insert(src.end(), {uint8_t(k * 8), uint8_t(255 - k * 8), uint8_t((k * 37) & 0xFF)});
    }
    // The BMP3: prefix makes convert write the 40-byte header; longer ones, such as the 108-byte
    // one, are refused.
    ASSERT_TRUE(bmpw_Convert(at("in.rgb"), c.w, c.h, src.data(), c.options, "BMP3:" + at("im.bmp")));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    std::string bytes = ftree_ReadFile(at("im.bmp"));
    // 54 bytes are the 14-byte file header and the 40-byte info header. The compression field is
    // at 14 + 16 = 30.
    ASSERT_GE(bytes.size(), 54u);
    uint32_t comp;
    memcpy(&comp, bytes.data() + 30, 4);
    int32_t w = 0, h = 0, bits = 0;
    if (!c.bits) {
      EXPECT_EQ(GetBMPInfo("im.bmp", &w, &h, &bits), 0);
      uint8_t data[8];
      EXPECT_EQ(LoadBMPBuffer("im.bmp", data, 8, nullptr, BMP_PIXELS), 0);
      continue;
    }
    // Confirms that convert really wrote the wanted form; otherwise the RLE case could pass on a
    // plain file.
    EXPECT_EQ(comp, c.compression);
    ASSERT_EQ(GetBMPInfo("im.bmp", &w, &h, &bits), 1);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(bits, c.bits);
    const size_t n = size_t(c.w * c.h);
    std::vector<uint8_t> rgb(3 * n);
    ASSERT_EQ(LoadBMPBuffer("im.bmp", rgb.data(), uint32_t(rgb.size()), nullptr, BMP_PIXELS | BMP_RGB), 1);
    EXPECT_EQ(rgb, src);
    if (c.bits == 8) {
      std::vector<uint8_t> idx(n);
      uint8_t pal[BMP_PALETTE_BYTES];
      ASSERT_EQ(LoadBMPBuffer("im.bmp", idx.data(), uint32_t(n), pal, BMP_PIXELS | BMP_PALETTE | BMP_UNUSED), 1);
      // The order of the palette is convert's choice, so an index is checked by the colour it
      // leads to, not by its value.
      for (size_t i = 0; i < n; i++) ASSERT_EQ(memcmp(pal + 3 * idx[i], src.data() + 3 * i, 3), 0) << i;
    }
  }
}

} // namespace
