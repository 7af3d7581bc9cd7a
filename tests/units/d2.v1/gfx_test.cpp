// Graphics surfaces: the clipped copy in its three ways (row copy, driver blit, refused
// blit), colour key, lock states, clip rectangles, clears, pixels and rectangles.
#include "units/d2.v1/gfx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/io_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

void exit_proc() {}
void crash_proc(int) {}

constexpr int32_t S = 32; // side of the test surfaces

// Gives each test a fullscreen display of 800 by 600 in 16 bits on the headless host, so that
// surfaces can be made both in memory and through the driver. The helpers read and write two bytes
// per pixel and so fit 15- and 16-bit surfaces only.
struct Gfx : testing::Test {
  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
    m_init(1024);
    host_DDReset();
    dd_Reset();
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
  }
  void TearDown() override {
    dd_Reset();
    host_DDReset();
    // The display is reset first, so the blocks still counted here are those a test forgot to
    // free.
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
  }
  // Returns null when the surface is refused, which some tests expect. The caller frees the
  // result.
  static gfx_Surface* make(uint32_t flags, int32_t w = S, int32_t h = S, uint8_t bpp = 16) {
    gfx_Surface t = {};
    t.width = w;
    t.height = h;
    t.bpp = bpp;
    return gfx_CreateSurface(&t, flags);
  }
  // Locks the surface only for the read if it was not locked already, so it can be used in the
  // middle of a test without changing the lock state under test.
  static uint16_t get(gfx_Surface* s, int32_t x, int32_t y) {
    int32_t was = s->locked;
    gfx_LockSurface(s);
    uint16_t v;
    memcpy(&v, s->pixels + y * s->pitch + x * 2, 2);
    if (!was) gfx_UnlockSurface(s);
    return v;
  }
  // The value is x + 1 plus 64 times y + 1. As x + 1 is at most 32, no two pixels share a value
  // and none is 0, so a colour names its source pixel. With black asked for, the pixels whose x +
  // y divides by 3 become 0, starting at the corner.
  static void fill_pattern(gfx_Surface* s, bool with_black) {
    gfx_LockSurface(s);
    for (int32_t y = 0; y < S; y++)
      for (int32_t x = 0; x < S; x++) {
        uint16_t v = uint16_t((x + 1) + (y + 1) * 64);
        if (with_black && (x + y) % 3 == 0) v = 0;
        memcpy(s->pixels + y * s->pitch + x * 2, &v, 2);
      }
    gfx_UnlockSurface(s);
  }
  static void fill(gfx_Surface* s, uint16_t v) {
    gfx_LockSurface(s);
    for (int32_t y = 0; y < s->height; y++)
      for (int32_t x = 0; x < s->width; x++) memcpy(s->pixels + y * s->pitch + x * 2, &v, 2);
    gfx_UnlockSurface(s);
  }
};

// One copy with both clips, its expected result, and one destination pixel to look at together
// with the source pixel it should hold.
struct BlitCase {
  const char* what;
  int32_t sx, sy, w, h, dx, dy;
  int32_t dst_clip[4]; // x, y, width, height
  int32_t src_clip[4];
  int32_t result;
  int32_t probe_x, probe_y; // a destination pixel
  int32_t from_x, from_y;   // the source pixel it holds, -1: untouched
};

// When the destination starts left of its clip, the source start moves along: placed at 5 with the
// clip at 10, column 10 shows source column 5. A source clip works differently: starting at 5, it
// takes five columns off the width and the destination stays put, so column 0 shows source column
// 5 and column 5 is untouched. Clips larger than the surface are cut to it.
const BlitCase kBlits[] = {
    {"plain", 0, 0, 8, 8, 4, 4, {0, 0, S, S}, {0, 0, S, S}, 1, 4, 4, 0, 0},
    {"dest left of clip", 0, 0, 10, 4, 5, 0, {10, 0, 20, S}, {0, 0, S, S}, 1, 10, 0, 5, 0},
    {"src left of clip", 0, 0, 10, 4, 0, 0, {0, 0, S, S}, {5, 0, 20, S}, 1, 0, 0, 5, 0},
    {"src clip narrows", 0, 0, 10, 4, 0, 0, {0, 0, S, S}, {5, 0, 20, S}, 1, 5, 0, -1, -1},
    {"width 0", 0, 0, 0, 4, 0, 0, {0, 0, S, S}, {0, 0, S, S}, 0, 0, 0, -1, -1},
    {"outside", 0, 0, 4, 4, 40, 40, {0, 0, S, S}, {0, 0, S, S}, 0, 0, 0, -1, -1},
    {"clip beyond surface", 0, 0, 64, 64, -8, -8, {-100, -100, 1000, 1000}, {0, 0, S, S}, 1, 0, 0, 8, 8},
    {"bottom right", 30, 30, 8, 8, 30, 30, {0, 0, S, S}, {0, 0, S, S}, 1, 31, 31, 31, 31},
};

TEST_F(Gfx, BlitClipTableAlikeInEveryWay) {
  enum Way { ROWS, DRIVER, REFUSED };
  for (const BlitCase& c : kBlits) {
    for (Way way : {ROWS, DRIVER, REFUSED}) {
      // Surfaces without the driver flag are copied row by row. The other two ways use driver
      // surfaces, and the refused one differs only by the failure queued before the blit.
      uint32_t flags = way == ROWS ? 0u : uint32_t(GFX_DIRECTDRAW);
      gfx_Surface* src = make(flags);
      gfx_Surface* dst = make(flags);
      ASSERT_TRUE(src && dst);
      fill_pattern(src, false);
      fill(dst, 0xFFFF);
      gfx_SetClip(c.dst_clip[0], c.dst_clip[1], c.dst_clip[2], c.dst_clip[3], dst);
      gfx_SetClip(c.src_clip[0], c.src_clip[1], c.src_clip[2], c.src_clip[3], src);
      if (way == REFUSED) host_DDFailNext(HOST_DD_OP_BLT, HOST_DD_ERR_UNSUPPORTED, 1);
      EXPECT_EQ(gfx_BlitEx(c.sx, c.sy, c.w, c.h, src, c.dx, c.dy, dst, 0), c.result) << c.what << " " << way;
      // The same formula as in fill_pattern, worked out for the expected source pixel. A source of
      // -1 means the white fill must still be there.
      uint16_t want = c.from_x < 0 ? 0xFFFF : uint16_t((c.from_x + 1) + (c.from_y + 1) * 64);
      EXPECT_EQ(get(dst, c.probe_x, c.probe_y), want) << c.what << " " << way;
      // Unsupported is answered by copying the rows, so the result is still 1, and both surfaces
      // are marked so as not to try the driver again. A copy clipped to nothing never gets to that
      // point.
      if (way == REFUSED && c.result) {
        EXPECT_EQ(src->no_hw_blit, 1);
        EXPECT_EQ(dst->no_hw_blit, 1);
      }
      gfx_FreeSurface(src);
      gfx_FreeSurface(dst);
    }
  }
}

// The row copy ignores the key flag and writes the black pixel at 0, 0 over the white. The driver
// leaves the white there. The pixel at 1, 0 is not black and arrives as 2 + 64 either way.
TEST_F(Gfx, KeyedCopySkipsBlackOnlyThroughTheDriver) {
  for (uint32_t flags : {uint32_t(GFX_DIRECTDRAW), 0u}) {
    gfx_Surface* src = make(flags);
    gfx_Surface* dst = make(flags);
    fill_pattern(src, true);
    fill(dst, 0xFFFF);
    EXPECT_EQ(gfx_BlitEx(0, 0, S, S, src, 0, 0, dst, GFX_BLIT_KEYED), 1);
    EXPECT_EQ(get(dst, 0, 0), flags ? 0xFFFF : 0); // (0, 0) is black in the source
    EXPECT_EQ(get(dst, 1, 0), 2 + 64);
    gfx_FreeSurface(src);
    gfx_FreeSurface(dst);
  }
}

TEST_F(Gfx, LockStateSurvivesTheCopy) {
  gfx_Surface* src = make(GFX_DIRECTDRAW);
  gfx_Surface* dst = make(GFX_DIRECTDRAW);
  // One surface is locked and the other is not, so the copy has to bring each back to its own
  // state. An unlocked driver surface has a null pixel pointer.
  gfx_LockSurface(src);
  EXPECT_EQ(gfx_Blit(0, 0, 4, 4, src, 0, 0, dst), 1);
  EXPECT_EQ(src->locked, 1);
  EXPECT_NE(src->pixels, nullptr);
  EXPECT_EQ(dst->locked, 0);
  EXPECT_EQ(dst->pixels, nullptr);
  // A general driver error is not answered with a row copy, unlike an unsupported blit: the result
  // is 0. The lock states have to be restored on this path too.
  host_DDFailNext(HOST_DD_OP_BLT, HOST_DD_ERR_GENERIC, 1);
  EXPECT_EQ(gfx_Blit(0, 0, 4, 4, src, 0, 0, dst), 0);
  EXPECT_EQ(src->locked, 1);
  EXPECT_EQ(dst->locked, 0);
  EXPECT_EQ(gfx_UnlockSurface(dst), 0);
  gfx_FreeSurface(src);
  gfx_FreeSurface(dst);
}

// gfx_SetClip takes a width and height but stores the end edges, which lie just outside: 10 and 30
// give 40. The clip of 8 from 4 therefore lets 4 to 11 through and stops 12.
TEST_F(Gfx, ClipAndPixelsAtItsEdges) {
  gfx_Surface* s = make(0);
  gfx_SetClip(10, 20, 30, 40, s);
  EXPECT_EQ(s->clip_x0, 10);
  EXPECT_EQ(s->clip_y0, 20);
  EXPECT_EQ(s->clip_x1, 40);
  EXPECT_EQ(s->clip_y1, 60);
  gfx_SetClip(4, 4, 8, 8, s);
  gfx_LockSurface(s);
  struct Case {
    int32_t x, y, result;
  };
  const Case cases[] = {{4, 4, 1}, {11, 11, 1}, {12, 4, 0}, {3, 4, 0}, {4, 12, 0}, {4, 3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(gfx_PutPixelRGB(c.x, c.y, 255, 255, 255, s), c.result) << c.x << "," << c.y;
    EXPECT_EQ(get(s, c.x, c.y), c.result ? 0xFFFF : 0);
  }
  // A clip that reaches beyond the surface is accepted as given, and the limit is applied at each
  // put, so 32 and -1 are refused while the corner 31, 31 is written.
  gfx_SetClip(-50, -50, 500, 500, s); // cut to the surface when used
  EXPECT_EQ(gfx_PutPixelRGB(S, 0, 255, 255, 255, s), 0);
  EXPECT_EQ(gfx_PutPixelClipped(-1, 0, 1, s), 0);
  EXPECT_EQ(gfx_PutPixelClipped(S - 1, S - 1, 7, s), 1);
  int32_t rgb[3];
  EXPECT_EQ(gfx_GetPixelRGB(S, 0, s, rgb), 0);
  EXPECT_EQ(gfx_GetPixelRGB(4, 4, s, rgb), 1);
  // In 16 bits red has five bits. Its top value 31 is moved up by three to 248 and not stretched
  // to 255.
  EXPECT_EQ(rgb[0], 248);
  gfx_FreeSurface(s);
}

// The row put leaves every byte as the pixel puts of the same row do, cut by the clip alike.
TEST_F(Gfx, TheRowPutEqualsThePixelPutsOfItsRow) {
  // The last number is how many pixels the row put should report. From -8 with 14 pixels the row
  // reaches column 5, so only 4 and 5 are inside; from 25 with 10 only 25 to 27 are; and 200
  // pixels from -100 fill the whole width of 24.
  struct Case {
    int32_t x, y, n, put;
  };
  // Clip 4..27 across, 6..25 down.
  const Case cases[] = {{0, 10, S, 24},  {6, 6, 5, 5},     {-8, 7, 14, 2},   {25, 8, 10, 3},
                        {4, 25, 24, 24}, {4, 26, 24, 0},   {4, 5, 24, 0},    {28, 9, 4, 0},
                        {-10, 9, 6, 0},  {10, 12, 0, 0},   {-100, 11, 200, 24}};
  // Room for the longest row, 200 pixels. The values wrap within a byte and differ between the
  // channels.
  uint8_t rgb[3 * 200];
  for (int i = 0; i < 200; ++i)
    rgb[3 * i] = uint8_t(i * 37), rgb[3 * i + 1] = uint8_t(255 - i * 11), rgb[3 * i + 2] = uint8_t(i * 5 + 3);
  for (uint8_t bpp : {uint8_t(8), uint8_t(16), uint8_t(24), uint8_t(32)}) {
    gfx_Surface* row = make(0, S, S, bpp);
    gfx_Surface* pixels = make(0, S, S, bpp);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(pixels, nullptr);
    for (gfx_Surface* s : {row, pixels}) {
      gfx_SetClip(4, 6, 24, 20, s);
      gfx_LockSurface(s);
    }
    // The cases add up on the same two surfaces, and the whole picture is compared after each one.
    // A stray write stays visible in this way, even outside the row being tested.
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << int(bpp) << " bpp, row " << c.x << "," << c.y << " n " << c.n);
      EXPECT_EQ(gfx_PutRowRGBDd(c.x, c.y, c.n, rgb, row), c.put);
      for (int32_t i = 0; i < c.n; ++i)
        gfx_PutPixelRGBDd(c.x + i, c.y, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], pixels);
      // Compares only the bytes of the width and not the rest of the pitch. The depth is rounded
      // up to whole bytes.
      for (int32_t y = 0; y < S; ++y)
        ASSERT_EQ(memcmp(row->pixels + y * row->pitch, pixels->pixels + y * pixels->pitch, size_t(S * ((bpp + 7) / 8))), 0)
            << "row " << y;
    }
    EXPECT_EQ(gfx_PutRowRGBDd(0, 10, 4, nullptr, row), 0);
    EXPECT_EQ(gfx_PutRowRGBDd(0, 10, 4, rgb, nullptr), 0);
    gfx_FreeSurface(row);
    gfx_FreeSurface(pixels);
  }
  // A 16-bit row after the screen's format changed packs as the pixel put does in the new one.
  for (const uint32_t* masks : {(const uint32_t[]){0x7C00, 0x03E0, 0x001F}, (const uint32_t[]){0xF800, 0x07E0, 0x001F}}) {
    // The format is changed before the surfaces are made and filled. The masks with 0xF800 come
    // second, so the loop ends on the layout the fixture's screen has.
    dd_SetPixelFormat(masks[0], masks[1], masks[2]);
    gfx_Surface* row = make(0);
    gfx_Surface* pixels = make(0);
    for (gfx_Surface* s : {row, pixels}) gfx_LockSurface(s);
    EXPECT_EQ(gfx_PutRowRGBDd(0, 3, S, rgb, row), S);
    for (int32_t i = 0; i < S; ++i) gfx_PutPixelRGBDd(i, 3, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], pixels);
    EXPECT_EQ(memcmp(row->pixels + 3 * row->pitch, pixels->pixels + 3 * pixels->pitch, size_t(S * 2)), 0) << masks[0];
    gfx_FreeSurface(row);
    gfx_FreeSurface(pixels);
  }
}

// The part outside is cut off and not moved inside: 10 pixels from -5 clear only 0 to 4, and 100
// from 28 clear 28 to 31. A block wholly outside still counts as done with 1, while a null surface
// gives 0.
TEST_F(Gfx, ClearRectStaysInsideTheBlock) {
  for (uint32_t flags : {0u, uint32_t(GFX_DIRECTDRAW)}) {
    gfx_Surface* s = make(flags);
    fill(s, 0xFFFF);
    EXPECT_EQ(gfx_ClearRect(-5, -5, 10, 10, s), 1);
    EXPECT_EQ(get(s, 4, 4), 0);
    EXPECT_EQ(get(s, 5, 5), 0xFFFF);
    EXPECT_EQ(gfx_ClearRect(28, 28, 100, 100, s), 1);
    EXPECT_EQ(get(s, 31, 31), 0);
    EXPECT_EQ(get(s, 27, 31), 0xFFFF);
    EXPECT_EQ(gfx_ClearRect(40, 0, 4, 4, s), 1);
    EXPECT_EQ(gfx_ClearRect(0, 0, 1, 1, nullptr), 0);
    EXPECT_EQ(gfx_ClearSurface(s), 1);
    EXPECT_EQ(get(s, 5, 5), 0);
    gfx_FreeSurface(s);
  }
}

// Width and height count pixels, so a height of 5 from row 2 covers 2 to 6, and a height of 0
// draws nothing. The 5 by 4 rectangle ends at 14, 13 and is only an outline, as its inside at 12,
// 11 stays empty.
TEST_F(Gfx, DrawRect) {
  gfx_Surface* s = make(0);
  gfx_LockSurface(s);
  gfx_DrawRect(3, 2, 1, 5, 255, 255, 255, s);
  for (int32_t y = 0; y < 9; y++) EXPECT_EQ(get(s, 3, y) != 0, y >= 2 && y < 7) << y;
  EXPECT_EQ(get(s, 4, 2), 0);
  gfx_DrawRect(10, 10, 5, 0, 255, 255, 255, s);
  EXPECT_EQ(get(s, 10, 10), 0);
  gfx_DrawRect(10, 10, 5, 4, 255, 255, 255, s);
  EXPECT_NE(get(s, 14, 13), 0);
  EXPECT_EQ(get(s, 12, 11), 0);
  gfx_FreeSurface(s);
}

TEST_F(Gfx, KindsOfSurface) {
  gfx_Surface t = {};
  t.width = 800;
  t.height = 600;
  t.dds = dd_BackBuffer;
  // A wrapped surface borrows the back buffer and takes depth and pitch from it: 800 pixels of two
  // bytes are 1600. Freeing the wrapper must leave the buffer alive, as the unchanged surface
  // count shows.
  gfx_Surface* wrap = gfx_CreateSurface(&t, GFX_WRAP);
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->bpp, 16);
  EXPECT_EQ(wrap->pitch, 1600);
  int32_t before = host_DDLiveSurfaces();
  gfx_FreeSurface(wrap);
  EXPECT_EQ(host_DDLiveSurfaces(), before);
  EXPECT_EQ(host_DDSurfaceIsLost(dd_BackBuffer), HOST_DD_OK);

  // 15 bits take two bytes per pixel, so a width of 7 gives a pitch of 14. A depth of 12 and a
  // width of 0 are refused.
  gfx_Surface* s15 = make(0, 7, 3, 15);
  ASSERT_NE(s15, nullptr);
  EXPECT_EQ(s15->pitch, 14);
  EXPECT_EQ(s15->pitch_pixels, 7);
  gfx_FreeSurface(s15);
  EXPECT_EQ(make(0, 4, 4, 12), nullptr);
  EXPECT_EQ(make(0, 0, 4, 16), nullptr);
  // The depth is passed as 0 here, because with GFX_SCREEN_FORMAT it comes from the screen.
  gfx_Surface* screen = make(GFX_DIRECTDRAW | GFX_SCREEN_FORMAT | GFX_SYSTEM_MEMORY, 16, 16, 0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->bpp, 16);
  host_DDSurfaceDesc desc;
  EXPECT_EQ(gfx_GetSurfaceDesc(screen, &desc), 1);
  EXPECT_EQ(desc.format.r_mask, 0xF800u);
  gfx_FreeSurface(screen);
  // Only the next creation fails. The surface comes back as null, and the driver's reason can be
  // read as text.
  host_DDFailNext(HOST_DD_OP_CREATESURFACE, HOST_DD_ERR_OUTOFMEMORY, 1);
  EXPECT_EQ(make(GFX_DIRECTDRAW), nullptr);
  EXPECT_STREQ(dd_ErrorText(), "DDERR_OUTOFMEMORY: There is not enough memory left for the operation.");
}

TEST_F(Gfx, TextureCopiesClipAtZero) {
  gfx_Surface* src = make(GFX_DIRECTDRAW);
  fill_pattern(src, false);
  host_DDSurface* tex = nullptr;
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
  d.caps = HOST_DDSCAPS_TEXTURE;
  d.width = d.height = S;
  ASSERT_EQ(host_DDCreateSurface(dd_DD, &d, &tex), HOST_DD_OK);
  // The two columns left of the source are cut from the width, and the destination does not shift:
  // source columns 0 to 5 land in texture columns 0 to 5.
  EXPECT_EQ(gfx_BlitToTexture(-2, 0, 8, 8, src, 0, 0, tex), 1);
  gfx_Surface* back = make(GFX_DIRECTDRAW);
  EXPECT_EQ(gfx_BlitTexture(0, 0, 8, 8, tex, -3, 0, back), 1);
  EXPECT_EQ(get(back, 0, 0), 4 + 64); // source column 0 went to texture column 0; 3 columns skipped back
  // Two columns placed at -3 leave nothing to copy, and that is reported as 0.
  EXPECT_EQ(gfx_BlitTexture(0, 0, 2, 2, tex, -3, 0, back), 0);
  host_DDSurfaceRelease(tex);
  gfx_FreeSurface(src);
  gfx_FreeSurface(back);
}

// A memory surface (a texture form's pages are one) reaches a texture and comes back row by row:
// no driver blit between them, so the copy is the surface's own, and a depth the texture does
// not share is refused, not reported as done.
TEST_F(Gfx, MemorySurfacesCopyIntoAndOutOfATexture) {
  host_DDSurface* tex = nullptr;
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
  d.caps = HOST_DDSCAPS_TEXTURE;
  d.width = d.height = S;
  ASSERT_EQ(host_DDCreateSurface(dd_DD, &d, &tex), HOST_DD_OK);
  struct Case {
    const char* name;
    uint32_t flags;
    bool refused_blit;
  } cases[] = {{"memory", 0, false}, {"screen-format memory", GFX_SCREEN_FORMAT, false},
               {"driver surface the driver refused", GFX_DIRECTDRAW, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_Surface* src = make(c.flags);
    gfx_Surface* back = make(c.flags);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(back, nullptr);
    // Set by hand to stand for a driver surface whose blit was refused earlier, which then has to
    // take the same row path as the memory surfaces.
    src->no_hw_blit = back->no_hw_blit = c.refused_blit ? 1 : 0;
    fill_pattern(src, false);
    // A filler that the pattern does not contain, as its highest value is 2080. It tells untouched
    // pixels from copied empty ones.
    fill(back, 0x1234);
    EXPECT_EQ(gfx_BlitToTexture(-2, 1, 8, 8, src, 4, 0, tex), 1);
    EXPECT_EQ(gfx_BlitTexture(0, 0, 16, 16, tex, 0, 0, back), 1);
    EXPECT_EQ(get(back, 4, 0), 1 + 2 * 64); // source (0, 1) at texture (4, 0)
    EXPECT_EQ(get(back, 9, 7), 6 + 9 * 64); // the copy's last pixel: source (5, 8)
    EXPECT_EQ(get(back, 10, 0), 0);         // clipped at zero: six columns went
    EXPECT_EQ(get(back, 20, 20), 0x1234);   // outside the 16 × 16 asked back
    EXPECT_FALSE(src->locked);
    EXPECT_FALSE(back->locked);
    gfx_FreeSurface(src);
    gfx_FreeSurface(back);
    // Wipes the shared texture, so that pixels left by one case cannot pass for the result of the
    // next, nor fill the columns that should read 0.
    gfx_Surface* clear = make(0);
    fill(clear, 0);
    EXPECT_EQ(gfx_BlitToTexture(0, 0, S, S, clear, 0, 0, tex), 1);
    gfx_FreeSurface(clear);
  }
  // The texture has 16 bits per pixel. Copying rows of another depth would misplace the pixels, so
  // both directions must answer 0.
  gfx_Surface* eight = make(0, S, S, 8);
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(gfx_BlitToTexture(0, 0, 4, 4, eight, 0, 0, tex), 0);
  EXPECT_EQ(gfx_BlitTexture(0, 0, 4, 4, tex, 0, 0, eight), 0);
  gfx_FreeSurface(eight);
  host_DDSurfaceRelease(tex);
}

} // namespace
