// The 2D layer of game-d3d8 through the stand-in: surface sizing and clearing, the compression
// list, the archive's count limit, texture banks (atlases, pieces, decoders, hostile banks),
// the quad batch and its flush, the animated shapes, and a frame of tinted shapes probed in
// the back buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_d2.h"
#include "d3d8/d8_d3d.h"
#include "d3d8/d8_gfx.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_shp.h"
#include "d3d8/d8_vesa.h"
#include "display/d2_archive.h"
#include "display/io_hooks.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "tests/d3d8/d8_support.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

using namespace d8test;
using namespace d8;

namespace {

constexpr uint32_t CLEAR = SHPW_CLEAR;

class TwoD : public ::testing::Test {
protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, [](int) {}, nullptr, ERR_FLAG_MSGBOX);
    ASSERT_TRUE(OpenDevice());
    gfx_ReadCaps();
    gfx_NeedsPow2 = gfx_NeedsSquare = false;
    gfx_Compression = false;
    shp_QuadCount = shp_QuadNumber = 0;
    shp_ResetAnimSlots();
    shp_SetClipWindow(0, 0, int32_t(W), int32_t(H));
    host_ClearMessageBoxes();
  }
  void TearDown() override {
    for (shp_TexBank* b : banks) shp_FreeTexBank(b);
    shp_ForgetTexBanks();
    shp_ReleaseQuadBuffer();
    d8::gfx_FreeSurface(gfx_WhiteTexture);
    gfx_WhiteTexture = nullptr;
    gfx_MaxTextureSide = 2048;
    CloseDevice();
    err_Stop();
  }
  shp_TexBank* convert(const std::vector<uint8_t>& image) {
    shp_TexBank* b = shp_ConvertBank(reinterpret_cast<const shp_Bank*>(image.data()), uint32_t(image.size()));
    if (b) banks.push_back(b);
    return b;
  }
  static bool shown(const char* text) {
    for (int i = 0; i < host_MessageBoxCount(); i++)
      if (strcmp(host_MessageBoxText(i), text) == 0) return true;
    return false;
  }
  std::vector<shp_TexBank*> banks;
};

shpw_Bank solid_bank(int32_t n, int32_t w, int32_t h, uint32_t rgb = 0xFFFFFF) {
  shpw_Bank b;
  b.format = 2;
  for (int32_t i = 0; i < n; i++) b.shapes.push_back(shpw_Solid(w, h, rgb, 2));
  return b;
}

TEST_F(TwoD, SurfacesAreSizedByTheCaps) {
  struct Case {
    bool pow2, square;
    uint32_t w, h, flags, want_w, want_h;
  } cases[] = {
      {true, false, 300, 100, 0, 512, 128},  {true, false, 256, 64, 0, 256, 64},
      {false, true, 300, 100, 0, 300, 300},  {true, true, 300, 100, 0, 512, 512},
      {false, false, 300, 100, 0, 300, 100}, {false, false, 300, 100, GFX_D8_RENDER_TARGET, 300, 300},
  };
  for (const Case& c : cases) {
    gfx_NeedsPow2 = c.pow2, gfx_NeedsSquare = c.square;
    uint32_t w = 0, h = 0;
    gfx_AllocSize(c.w, c.h, c.flags, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h << " pow2 " << c.pow2 << " square " << c.square;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h << " pow2 " << c.pow2 << " square " << c.square;
  }
  gfx_NeedsPow2 = true;
  gfx_Surface t = {};
  t.width = 300, t.height = 100, t.bpp = 32;
  gfx_Surface* s = d8::gfx_CreateSurface(&t, 0);
  ASSERT_NE(s, nullptr);
  gfx_LevelDesc d = {};
  ASSERT_EQ(d8::gfx_GetLevelDesc(s, &d), 1);
  EXPECT_EQ(d.width, 512u);
  EXPECT_EQ(d.height, 128u);
  EXPECT_EQ(s->clip_x1, 300);
  EXPECT_EQ(s->memory, 512 * 128 * 4 + 92);
  d8::gfx_FreeSurface(s);
}

TEST_F(TwoD, ClearingAnUnlockedTextureLeavesItUnlocked) {
  gfx_Surface t = {};
  t.width = t.height = 16, t.bpp = 32;
  gfx_Surface* s = d8::gfx_CreateSurface(&t, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(d8::gfx_LockSurface(s), 1);
  EXPECT_EQ(d8::gfx_PutPixelRGB(3, 4, 10, 20, 30, s), 1);
  int32_t rgb[3];
  EXPECT_EQ(d8::gfx_GetPixelRGB(3, 4, s, rgb), 1);
  EXPECT_EQ(rgb[0], 10);
  EXPECT_EQ(rgb[2], 30);
  d8::gfx_UnlockSurface(s);
  EXPECT_EQ(d8::gfx_ClearSurface(s), 1);
  EXPECT_EQ(s->locked, 0);
  ASSERT_EQ(d8::gfx_LockSurface(s), 1);
  d8::gfx_GetPixelRGB(3, 4, s, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  d8::gfx_FreeSurface(s);
  // A wrapped back buffer is never lockable.
  gfx_Surface b = {};
  ASSERT_GE(host_D8GetBackBuffer(dd_Device, &b.surface), 0);
  gfx_Surface* screen = d8::gfx_CreateSurface(&b, GFX_D8_WRAP);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->width, int32_t(W));
  EXPECT_EQ(d8::gfx_LockSurface(screen), 0);
  d8::gfx_FreeSurface(screen);
  host_D8SurfaceRelease(b.surface);
}

// A texture form's page copied through the shared call into an engine texture's device texture
// (the page on the book's model): the rectangle lands at its place; no texture, a rectangle off
// the surface or an empty one copy nothing.
TEST_F(TwoD, ASurfaceRectangleReachesAnEngineTexturesDeviceTexture) {
  d8_Install2DHooks();
  d3_ts_Texture page = {};
  std::snprintf(page.name, sizeof page.name, "%s", "page");
  page.size = 64;
  page.refs = 1;
  page.flags = D3_TEX_NOMIP;
  d3_ts_RecreateTexture(&page, HOST_D8FMT_A8R8G8B8, 0);
  host_D8Texture* device = d8_DeviceTexture(&page);
  ASSERT_NE(device, nullptr);
  gfx_Surface t = {};
  t.width = t.height = 16, t.bpp = 32;
  gfx_Surface* s = d8::gfx_CreateSurface(&t, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(d8::gfx_LockSurface(s), 1);
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) d8::gfx_PutPixelRGB(x, y, 200, 100 + x, 50 + y, s);
  d8::gfx_UnlockSurface(s);
  struct Case {
    const char* what;
    int32_t sx, sy, w, h, dx, dy;
    d3_ts_Texture* dst;
    int32_t result;
  } cases[] = {
      {"no texture", 0, 0, 16, 16, 0, 0, nullptr, 0},
      {"off the surface", 20, 0, 16, 16, 0, 0, &page, 0},
      {"empty", 0, 0, 0, 16, 0, 0, &page, 0},
      {"past the texture's end", 0, 0, 16, 16, 60, 60, &page, 1},
      {"the rectangle", 4, 2, 8, 6, 10, 20, &page, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(::gfx_BlitToEngineTexture(c.sx, c.sy, c.w, c.h, s, c.dx, c.dy, c.dst), c.result);
  }
  host_D8LockedRect rect = {};
  ASSERT_GE(host_D8TextureLock(device, 0, &rect, 0), 0);
  const auto texel = [&](int32_t x, int32_t y) {
    return static_cast<const uint32_t*>(rect.bits)[size_t(y) * size_t(rect.pitch / 4) + size_t(x)] & 0xFFFFFFu;
  };
  // Source (4, 2) at (10, 20); source (11, 7) at (17, 25); nothing beside it.
  EXPECT_EQ(texel(10, 20), 200u << 16 | 104u << 8 | 52u);
  EXPECT_EQ(texel(17, 25), 200u << 16 | 111u << 8 | 57u);
  EXPECT_EQ(texel(18, 25), 0u);
  EXPECT_EQ(texel(10, 26), 0u);
  // The copy cut at the texture's edge: source (3, 3) at (63, 63).
  EXPECT_EQ(texel(63, 63), 200u << 16 | 103u << 8 | 53u);
  host_D8TextureUnlock(device, 0);
  d8::gfx_FreeSurface(s);
  d8_ReleaseDeviceTexture(&page);
  io_ResetHooks();
}

TEST_F(TwoD, CompressionListNamesEntriesBetweenQuotes) {
  const std::string dir = ftree_MakeTemp("d8comp") + "/";
  ftree_MakeDirs(dir + "gfx");
  const std::string long_name(48, 'L');
  const std::string over_long_line = "\"Fits\" " + std::string(100, 'x');
  ftree_WriteFile(dir + "gfx/no_compression.ini", "\"_FONT\"\n"
                                                  "  \"no second quote\n"
                                                  "x = \"Other_Case\" ; a comment\n"
                                                  "\"" + long_name + "\"\n" + over_long_line + "\n"
                                                  "\"_FONT_BIG\"\n");
  ASSERT_EQ(d2_ReadCompressionList(dir.c_str()), 1);
  EXPECT_EQ(d2_CompressionCount(), 3);
  EXPECT_TRUE(d2_CompressionListed("_font"));
  EXPECT_TRUE(d2_CompressionListed("OTHER_CASE"));
  EXPECT_TRUE(d2_CompressionListed("_FONT_BIG"));
  EXPECT_FALSE(d2_CompressionListed("no second quote"));
  EXPECT_FALSE(d2_CompressionListed("Fits"));
  d2_FreeCompressionList();
  EXPECT_EQ(d2_ReadCompressionList("/nonexistent/"), 0);
  EXPECT_EQ(d2_CompressionCount(), 0);
}

TEST_F(TwoD, AnArchiveOf2048EntriesOpensAnd2049IsRefused) {
  d8_Install2DHooks();
  for (int64_t count : {2048, 2049}) {
    host_ClearMessageBoxes();
    const std::string dir = ftree_MakeTemp("d8arch") + "/";
    ftree_MakeDirs(dir + "gfx");
    std::vector<gfxw_Entry> e;
    gfxw_AddBank(e, "_FONT", D2_KIND_FONT, shpw_Build(solid_bank(2, 8, 8)), D2_GFX_PRELOAD);
    gfxw_Entry dummy;
    dummy.name = "DUMMY";
    dummy.kind = D2_KIND_SINGLE;
    while (int64_t(e.size()) < count) e.push_back(dummy);
    ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), gfxw_Build(e)));
    const int32_t ok = ::d2_Open(nullptr, int32_t(W), int32_t(H), dir.c_str());
    EXPECT_EQ(ok, count == 2048 ? 1 : 0) << count;
    EXPECT_EQ(shown("d2_Open:Too many Objects in GFX-File..."), count == 2049) << count;
    if (ok) {
      EXPECT_EQ(d2_FileObjCount, 2048);
      EXPECT_NE(shp_TexBankOf(reinterpret_cast<const shp_Bank*>(d2_FileObjs[0].data)), nullptr);
      EXPECT_GT(d2_AtlasCount(), 0);
    }
    ::d2_Close();
  }
  io_ResetHooks();
  d3_ResetHooks();
}

TEST_F(TwoD, AtlasSizesFollowTheFill) {
  shp_AtlasSizes a = {};
  ASSERT_EQ(shp_CalcAtlasSize(20, 40, 30, &a, true), 1);
  ASSERT_EQ(a.count, 2);
  EXPECT_EQ(a.side[0], 128);
  EXPECT_EQ(a.side[1], 128);
  ASSERT_EQ(shp_CalcAtlasSize(20, 40, 30, &a, false), 1);
  ASSERT_EQ(a.count, 1);
  EXPECT_EQ(a.side[0], 256);
  ASSERT_EQ(shp_CalcAtlasSize(1, 8, 8, &a, true), 1);
  EXPECT_EQ(a.side[0], 8);

  shp_TexBank* b = convert(shpw_Build(solid_bank(20, 40, 30)));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 20);
  EXPECT_EQ(b->shapes[0]->textures[0], b->shapes[11]->textures[0]);
  EXPECT_NE(b->shapes[11]->textures[0], b->shapes[12]->textures[0]);
  EXPECT_EQ(b->shapes[12]->textures[0], b->shapes[19]->textures[0]);
  EXPECT_EQ(b->shapes[12]->textures[0]->alloc_width, 128);
  EXPECT_EQ(b->shapes[0]->textures[0]->refs, 12);
  EXPECT_EQ(b->shapes[12]->textures[0]->refs, 8);
  // Cell 5 of the first atlas: column 2, row 1 of 3 x 4 cells of 40 x 30.
  EXPECT_FLOAT_EQ(b->shapes[5]->coords[0].u, 80.0f / 128.0f);
  EXPECT_FLOAT_EQ(b->shapes[5]->coords[0].v, 30.0f / 128.0f);
  EXPECT_FALSE(shown("Invalid shapebank created..."));
}

TEST_F(TwoD, LargeAndUnevenShapesArePieces) {
  gfx_MaxTextureSide = 256; // below the cell width: every shape goes to pieces
  shp_TexBank* big = convert(shpw_Build(solid_bank(1, 300, 200)));
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(big->count, 1);
  EXPECT_EQ(big->shapes[0]->piece, 256);
  EXPECT_EQ(big->shapes[0]->texture_count, 2);
  EXPECT_EQ(big->shapes[0]->coord_count, 2);
  gfx_MaxTextureSide = 2048;
  shpw_Bank uneven = solid_bank(1, 300, 200);
  uneven.shapes.push_back(shpw_Solid(100, 40, 0xFFFFFF, 2));
  shp_TexBank* b = convert(shpw_Build(uneven));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 2);
  EXPECT_EQ(b->shapes[0]->piece, 256);
  EXPECT_EQ(b->shapes[1]->piece, 64);
  EXPECT_EQ(b->shapes[1]->texture_count, 2);
  EXPECT_EQ(b->shapes[1]->width, 100);
}

TEST_F(TwoD, DecodersBoostRunsAndSoftenTheirEdges) {
  EXPECT_EQ(shp_Boost(0), 16);
  EXPECT_EQ(shp_Boost(220), 255);
  EXPECT_EQ(shp_Boost(100), 125);
  EXPECT_EQ(shp_Pack1555(0, 0, 0), 0x8421);
  EXPECT_EQ(shp_Pack1555(255, 0, 0), 0xFC00);
  shpw_Bank b;
  b.format = 2;
  shpw_Shape s;
  s.encoding = 2, s.width = 9, s.height = 1;
  // A run of five, a gap, a run of two.
  s.pixels = {0x000000, 0xDCDCDC, 0x646464, 0x646464, 0x646464, CLEAR, 0x646464, 0x646464, CLEAR};
  b.shapes.push_back(s);
  const std::vector<uint8_t> image = shpw_Build(b);
  const auto* bank = reinterpret_cast<const shp_Bank*>(image.data());
  uint32_t out[9] = {};
  ASSERT_TRUE(shp_RLEToA8R8G8B8(bank, uint32_t(image.size()), 0, out, 9, 9, 1));
  EXPECT_EQ(out[0], 0xC0101010u); // boosted from 0, the first of a run of five
  EXPECT_EQ(out[1], 0xFFFFFFFFu); // 220 * 1.25 capped
  EXPECT_EQ(out[2] >> 24, 255u);
  EXPECT_EQ(out[4] >> 24, 192u); // the run's last
  EXPECT_EQ(out[5], 0u);
  EXPECT_EQ(out[6] >> 24, 255u); // a short run's first stays opaque
  EXPECT_EQ(out[7] >> 24, 192u);
  uint32_t a1[9] = {};
  ASSERT_TRUE(shp_RLEToX1R5G5B5(bank, uint32_t(image.size()), 0, a1, 9, 9, 1));
  EXPECT_EQ(a1[0], shp_Expand1555(0x8421));
  EXPECT_EQ(a1[5], 0u);
  // Raw rows: red and green both 0 is transparent, whatever the blue.
  shpw_Bank r;
  r.format = 2;
  shpw_Shape raw;
  raw.encoding = 2, raw.raw = true, raw.width = 3, raw.height = 1;
  raw.pixels = {0x0000FF, 0x0100FF, 0x808080};
  r.shapes.push_back(raw);
  const std::vector<uint8_t> ri = shpw_Build(r);
  uint32_t ro[3] = {7, 7, 7};
  ASSERT_TRUE(shp_RLEToX1R5G5B5(reinterpret_cast<const shp_Bank*>(ri.data()), uint32_t(ri.size()), 0, ro, 3, 3, 1));
  EXPECT_EQ(ro[0], 7u);
  EXPECT_EQ(ro[1] >> 24, 255u);
  uint32_t ra[3] = {};
  ASSERT_TRUE(shp_RLEToA8R8G8B8(reinterpret_cast<const shp_Bank*>(ri.data()), uint32_t(ri.size()), 0, ra, 3, 3, 1));
  EXPECT_EQ(ra[0], 0u);
  EXPECT_EQ(ra[2], 0xFF808080u);
}

TEST_F(TwoD, HostileBanksLeaveTheirBadShapesEmpty) {
  const std::vector<uint8_t> good = shpw_Build(solid_bank(2, 16, 4, 0x808080));
  const uint32_t s1 = shpw_ShapeAt(good, 1);
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& image, uint32_t shape);
  } cases[] = {
      {"row table past the shape", [](std::vector<uint8_t>& i, uint32_t s) { shpw_Put32(i, s + 42, 0x7fffff00u); }},
      {"a row cut short", [](std::vector<uint8_t>& i, uint32_t s) { shpw_Put32(i, s + 50, shpw_Get32(i, s) - 2); }},
      {"a run past the width",
       [](std::vector<uint8_t>& i, uint32_t s) { shpw_Put32(i, shpw_Get32(i, s + 50) + s + 8, 0xFFFFu); }},
      {"a segment count past the data",
       [](std::vector<uint8_t>& i, uint32_t s) { shpw_Put32(i, shpw_Get32(i, s + 50) + s, 0x10000000u); }},
      {"a huge claimed size", [](std::vector<uint8_t>& i, uint32_t s) { shpw_Put16(i, s + 10, 0x7fff); }},
  };
  for (const Case& c : cases) {
    host_ClearMessageBoxes();
    std::vector<uint8_t> image = good;
    c.spoil(image, s1);
    shp_TexBank* b = convert(image);
    ASSERT_NE(b, nullptr) << c.what;
    ASSERT_EQ(b->count, 2) << c.what;
    EXPECT_EQ(b->shapes[0]->coord_count, 1) << c.what;
    EXPECT_TRUE(shown("Invalid shapebank created...")) << c.what;
  }
  // A bank cut inside its header or its shape table converts nothing of what is missing.
  std::vector<uint8_t> cut(good.begin(), good.begin() + int64_t(s1) + 20);
  shp_TexBank* b = convert(cut);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 2);
  EXPECT_EQ(b->shapes[1]->coord_count, 0);
  std::vector<uint8_t> stub(good.begin(), good.begin() + 100);
  EXPECT_EQ(convert(stub), nullptr);
}

// With compression on, an atlas none of whose cells gave a shape leaves no texture behind:
// neither the atlas nor its compressed copy.
TEST_F(TwoD, ACompressedAtlasWithoutShapesLeavesNoTexture) {
  gfx_Compression = true;
  std::vector<uint8_t> image = shpw_Build(solid_bank(3, 16, 4, 0x808080));
  for (int32_t k = 0; k < 3; ++k) shpw_Put32(image, shpw_ShapeAt(image, k) + 42, 0x7fffff00u); // every row table spoilt
  const tp_m_stats before = m_GetStats();
  shp_TexBank* b = shp_ConvertBank(reinterpret_cast<const shp_Bank*>(image.data()), uint32_t(image.size()));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 3);
  shp_FreeTexBank(b);
  const tp_m_stats after = m_GetStats();
  EXPECT_EQ(after.cur_blocks, before.cur_blocks);
  EXPECT_EQ(after.cur_bytes, before.cur_bytes);
}

TEST_F(TwoD, TheBatchHoldsAThousandAndTwentyFourQuads) {
  gfx_Surface t = {};
  t.width = t.height = 8;
  gfx_Surface* tex = d8::gfx_CreateSurface(&t, 0);
  ASSERT_NE(tex, nullptr);
  for (int32_t i = 0; i < SHP_MAX_QUADS; i++)
    ASSERT_NE(shp_AddTextureQuad(i % 300, 10, 4, 4, 0, 0, 8, 8, tex->texture), nullptr) << i;
  EXPECT_EQ(shp_AddTextureQuad(0, 0, 4, 4, 0, 0, 8, 8, tex->texture), nullptr);
  EXPECT_EQ(shp_QuadCount, SHP_MAX_QUADS);
  // Clipping: cut at the left edge, nothing wholly outside.
  shp_QuadCount = 0;
  shp_SetClipWindow(10, 0, 100, 100);
  shp_Quad* q = shp_AddTextureQuad(6, 0, 8, 8, 0, 0, 8, 8, tex->texture);
  ASSERT_NE(q, nullptr);
  EXPECT_FLOAT_EQ(q->v[0].x, 9.5f);
  EXPECT_FLOAT_EQ(q->v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(q->v[1].u, 1.0f);
  EXPECT_EQ(q->v[0].colour, 0xFFC8C8C8u);
  EXPECT_EQ(shp_AddTextureQuad(200, 0, 8, 8, 0, 0, 8, 8, tex->texture), nullptr);
  shp_QuadCount = 0;
  d8::gfx_FreeSurface(tex);
}

TEST_F(TwoD, AFlushDrawsOnceForEveryRunOfOneTexture) {
  ASSERT_TRUE(shp_CreateQuadBuffer());
  gfx_Surface t = {};
  t.width = t.height = 8;
  gfx_Surface* a = d8::gfx_CreateSurface(&t, 0);
  gfx_Surface* b = d8::gfx_CreateSurface(&t, 0);
  ASSERT_TRUE(a && b);
  for (gfx_Surface* s : {a, a, b, a, a, a}) shp_AddTextureQuad(0, 0, 8, 8, 0, 0, 8, 8, s->texture);
  const int32_t before = host_D8TestCounts(dd_Device).draws;
  shp_FlushQuads(0);
  EXPECT_EQ(host_D8TestCounts(dd_Device).draws - before, 3);
  EXPECT_EQ(shp_QuadCount, 0);
  // A flush from quad 2 draws only those after it and goes back to 2.
  for (gfx_Surface* s : {a, b, b, a}) shp_AddTextureQuad(0, 0, 8, 8, 0, 0, 8, 8, s->texture);
  const int32_t mid = host_D8TestCounts(dd_Device).draws;
  shp_FlushQuads(2);
  EXPECT_EQ(host_D8TestCounts(dd_Device).draws - mid, 2);
  EXPECT_EQ(shp_QuadCount, 2);
  shp_QuadCount = 0;
  d8::gfx_FreeSurface(a);
  d8::gfx_FreeSurface(b);
}

TEST_F(TwoD, AnimationsStepOnTheTicksAndModeThreeFreesItsSlot) {
  struct Case {
    uint8_t mode;
    int8_t frame_after;
    bool freed;
  } cases[] = {{SHP_PLAY_LOOP, 0, false}, {SHP_PLAY_STOP, -1, false}, {SHP_PLAY_ONCE, 0, true}};
  for (const Case& c : cases) {
    shpw_Bank sb = solid_bank(3, 8, 8);
    sb.type = 1;
    sb.play_mode = c.mode;
    const std::vector<uint8_t> image = shpw_Build(sb);
    shp_TexBank* tb = convert(image);
    ASSERT_NE(tb, nullptr);
    const auto* raw = reinterpret_cast<const shp_Bank*>(image.data());
    shp_SetTexBankOf(raw, tb);
    shp_ResetAnimSlots();
    d8::shp_UpdateAnimSlots(); // the first call only notes the counter
    const int32_t slot = d8::shp_AddAnimSlot(5, 5, raw, 0);
    ASSERT_EQ(slot, 0);
    for (int step = 1; step <= 2; step++) {
      tb_Ticks += 2;
      d8::shp_UpdateAnimSlots();
      EXPECT_EQ(shp_TexAnimSlots[slot].shape, step) << int(c.mode);
    }
    tb_Ticks += 2;
    d8::shp_UpdateAnimSlots();
    EXPECT_EQ(shp_TexAnimSlots[slot].bank == nullptr, c.freed) << int(c.mode);
    if (!c.freed) EXPECT_EQ(shp_TexAnimSlots[slot].frame, c.frame_after) << int(c.mode);
    // One tick is not enough to step.
    tb_Ticks += 1;
    d8::shp_UpdateAnimSlots();
    shp_SetTexBankOf(raw, nullptr);
  }
  shp_ResetAnimSlots();
}

TEST_F(TwoD, AFrameOfShapesShowsItsTints) {
  ASSERT_TRUE(shp_CreateQuadBuffer());
  gfx_Surface w = {};
  w.width = w.height = 32;
  w.format = gfx_ShapeFormat;
  gfx_WhiteTexture = d8::gfx_CreateSurface(&w, 0);
  ASSERT_NE(gfx_WhiteTexture, nullptr);
  d8::gfx_LockSurface(gfx_WhiteTexture);
  for (int32_t y = 0; y < 32; y++)
    for (int32_t x = 0; x < 32; x++) d8::gfx_PutPixelRGB(x, y, 255, 255, 255, gfx_WhiteTexture);
  d8::gfx_UnlockSurface(gfx_WhiteTexture);
  const std::vector<uint8_t> image = shpw_Build(solid_bank(1, 16, 16));
  const auto* raw = reinterpret_cast<const shp_Bank*>(image.data());
  shp_TexBank* tb = convert(image);
  ASSERT_NE(tb, nullptr);
  shp_SetTexBankOf(raw, tb);
  // The start-up's states (point sprites on among them: triangles keep their texture).
  d3d_SetRenderStates(nullptr);
  d3d_BeginScene(true, 0xFF102030u, true);
  d3d_EndScene();
  // The cleared 3D view: grey.
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
  EXPECT_EQ(d8::shp_ShowShapeFromBank(10, 10, nullptr, raw, 0), 1);
  EXPECT_EQ(d8::shp_ShowShapeBright(40, 10, nullptr, raw, 0), 1);
  EXPECT_EQ(d8::shp_ShowShapeShadow(70, 10, nullptr, raw, 0), 1);
  EXPECT_EQ(d8::shp_ShowShapeScaled(100, 10, nullptr, raw, 0, -2, 0), 1);
  EXPECT_EQ(d8::shp_ShowShapeFromBank(10, 10, nullptr, raw, 1), 0); // past the bank
  EXPECT_EQ(d8::shp_ShowShapeFromBank(10, 10, nullptr, nullptr, 0), 0);
  d8::shp_DarkenRect(130, 10, 16, 16, nullptr);
  const int32_t before = host_D8TestCounts(dd_Device).draws;
  shp_FlushQuads(0);
  EXPECT_EQ(host_D8TestCounts(dd_Device).draws - before, 2); // the atlas, the darkening
  EXPECT_TRUE(Near(Pixel(17, 17), 0xC8C8C8)) << std::hex << Pixel(17, 17);
  EXPECT_TRUE(Near(Pixel(47, 17), 0xFFFFFF)) << std::hex << Pixel(47, 17);
  EXPECT_TRUE(Near(Pixel(77, 17), 0x808080)) << std::hex << Pixel(77, 17);
  EXPECT_TRUE(Near(Pixel(103, 13), 0xC8C8C8)) << std::hex << Pixel(103, 13);
  EXPECT_TRUE(Near(Pixel(112, 17), 0x404040)) << std::hex << Pixel(112, 17); // the half-size copy ends at 108
  EXPECT_TRUE(Near(Pixel(137, 17), 0x202020, 8)) << std::hex << Pixel(137, 17);
  EXPECT_TRUE(Near(Pixel(5, 5), 0x404040)) << std::hex << Pixel(5, 5);
  shp_SetTexBankOf(raw, nullptr);
}

} // namespace

namespace {

// The window system's own walk over the stand-in: three objects of a multi-shape bank over the
// 3D view, drawn plain, toggled and with half its progress, then the one flush.
TEST_F(TwoD, AFormsObjectsShowTheirTintsAndProgress) {
  d8_Install2DHooks();
  const std::string dir = ftree_MakeTemp("d8form") + "/";
  ftree_MakeDirs(dir + "gfx");
  std::vector<gfxw_Entry> e;
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, shpw_Build(solid_bank(2, 8, 8)), D2_GFX_PRELOAD);
  const int32_t tiles = gfxw_AddBank(e, "TILES", D2_KIND_MULTI, shpw_Build(solid_bank(2, 32, 32)));
  ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), gfxw_Build(e)));
  ASSERT_EQ(::d2_Open(nullptr, int32_t(W), int32_t(H), dir.c_str()), 1);
  const int32_t plain = d2_OpenObj(20, 20, tiles), toggled = d2_OpenObj(80, 20, tiles),
                progress = d2_OpenObj(140, 20, tiles);
  ASSERT_GE(plain, 0);
  ASSERT_GE(toggled, 0);
  ASSERT_GE(progress, 0);
  d2_GetObj(toggled)->display_flags |= D2_DF_HIGHLIGHT;
  d2_GetObj(toggled)->state = 1;
  d2_GetObj(progress)->fill = 0.5f;
  // A 3D frame came before: only the bands outside the view are cleared, the view stays.
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
  d3_FrameNumber++;
  ::d2_DrawAll();
  EXPECT_GE(d2_FrameDraws, 1);
  EXPECT_TRUE(Near(Pixel(36, 36), 0xC8C8C8)) << std::hex << Pixel(36, 36);
  EXPECT_TRUE(Near(Pixel(96, 36), 0xFFFFFF)) << std::hex << Pixel(96, 36);
  EXPECT_TRUE(Near(Pixel(156, 26), 0x808080)) << std::hex << Pixel(156, 26); // the top half shaded
  EXPECT_TRUE(Near(Pixel(145, 44), 0xC8C8C8)) << std::hex << Pixel(145, 44);
  EXPECT_TRUE(Near(Pixel(5, 5), 0x404040)) << std::hex << Pixel(5, 5);
  ::d2_Close();
  io_ResetHooks();
  d3_ResetHooks();
}

} // namespace

namespace {

// What the shared code draws into a surface of its own stays in that surface's pixels, and a
// copy of such a surface onto the screen is a quad of the frame's batch, between the shapes
// staged before and after it, that shows every texel (a cleared one black, as the copy of the
// DirectDraw build).
TEST_F(TwoD, ShapesDrawIntoSurfacesAndACopyOntoTheScreenIsAQuadInItsPlace) {
  ASSERT_TRUE(shp_CreateQuadBuffer());
  gfx_Surface b = {};
  host_D8GetBackBuffer(dd_Device, &b.surface);
  gfx_ScreenSurface = d8::gfx_CreateSurface(&b, GFX_D8_WRAP);
  ASSERT_NE(gfx_ScreenSurface, nullptr);
  EXPECT_FALSE(shp_DrawsIntoPixels(gfx_ScreenSurface));
  EXPECT_FALSE(shp_DrawsIntoPixels(nullptr));
  shpw_Bank red_bank = solid_bank(1, 8, 8, 0xFF0000);
  const std::vector<uint8_t> red_image = shpw_Build(red_bank), white_image = shpw_Build(solid_bank(1, 16, 16));
  const auto* red = reinterpret_cast<const shp_Bank*>(red_image.data());
  const auto* white = reinterpret_cast<const shp_Bank*>(white_image.data());
  shp_SetTexBankOf(red, convert(red_image));
  shp_SetTexBankOf(white, convert(white_image));
  gfx_Surface t = {};
  t.width = t.height = 16;
  gfx_Surface* box = d8::gfx_CreateSurface(&t, GFX_D8_BACK_FORMAT);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(shp_DrawsIntoPixels(box));
  d8::gfx_ClearSurface(box);
  // Into the box: its pixels, no quad; cut to the clip window; the shadow halves what it covers.
  shp_SetClipWindow(0, 0, 14, 14);
  EXPECT_EQ(d8::shp_ShowShapeFromBank(8, 8, box, red, 0), 1);
  shp_SetClipWindow(0, 0, int32_t(W), int32_t(H));
  EXPECT_EQ(d8::shp_ShowShapeFromBank(0, 0, box, red, 0), 1);
  EXPECT_EQ(d8::shp_ShowShapeShadow(4, 0, box, red, 0), 1);
  EXPECT_EQ(shp_QuadCount, 0);
  EXPECT_FALSE(box->locked);
  ASSERT_TRUE(d8::gfx_LockSurface(box));
  int32_t rgb[3];
  const auto at = [&](int32_t x, int32_t y) {
    d8::gfx_GetPixelRGB(x, y, box, rgb);
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
  };
  EXPECT_TRUE(Near(at(1, 1), 0xFF0000, 8)) << std::hex << at(1, 1);
  EXPECT_TRUE(Near(at(6, 1), 0x800000, 8)) << std::hex << at(6, 1);
  EXPECT_TRUE(Near(at(10, 10), 0xFF0000, 8)) << std::hex << at(10, 10);
  EXPECT_EQ(at(14, 14), 0u); // outside the clip window
  EXPECT_EQ(at(1, 12), 0u);
  d8::gfx_UnlockSurface(box);
  // Onto the screen: white shape, the box's copy, white shape; the copy covers the first one.
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
  EXPECT_EQ(d8::shp_ShowShapeBright(0, 0, nullptr, white, 0), 1);
  shp_SetClipWindow(0, 0, 4, 4); // the copy is cut to the screen's clip, not the shapes'
  EXPECT_EQ(d8::gfx_BlitEx(0, 0, 16, 16, box, 8, 8, gfx_ScreenSurface, 0), 1);
  shp_SetClipWindow(0, 0, int32_t(W), int32_t(H));
  EXPECT_EQ(d8::shp_ShowShapeBright(20, 20, nullptr, white, 0), 1);
  ASSERT_EQ(shp_QuadCount, 3);
  EXPECT_TRUE(shp_Quads[1].opaque);
  shp_FlushQuads(0);
  EXPECT_TRUE(Near(Pixel(4, 4), 0xFFFFFF)) << std::hex << Pixel(4, 4);
  EXPECT_TRUE(Near(Pixel(9, 9), 0xFF0000, 8)) << std::hex << Pixel(9, 9);
  EXPECT_TRUE(Near(Pixel(13, 20), 0x000000)) << std::hex << Pixel(13, 20); // a cleared texel of the copy
  EXPECT_TRUE(Near(Pixel(22, 22), 0xFFFFFF)) << std::hex << Pixel(22, 22); // the later shape over the copy
  EXPECT_TRUE(Near(Pixel(30, 4), 0x404040)) << std::hex << Pixel(30, 4);
  shp_SetTexBankOf(red, nullptr);
  shp_SetTexBankOf(white, nullptr);
  d8::gfx_FreeSurface(box);
  gfx_ReleaseBackBuffer();
  d8::gfx_FreeSurface(gfx_ScreenSurface);
  gfx_ScreenSurface = nullptr;
}

} // namespace

namespace {

// A paint box through the window system's own walk: its lines and a shape drawn into it, shown
// where the window stands, its cleared pixels black over the 3D view as in game-ddraw; the
// layer's close takes the forms still open.
TEST_F(TwoD, APaintBoxShowsItsLinesAndShapesOverTheView) {
  d8_Install2DHooks();
  const std::string dir = ftree_MakeTemp("d8paint") + "/";
  ftree_MakeDirs(dir + "gfx");
  std::vector<gfxw_Entry> e;
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, shpw_Build(solid_bank(2, 8, 8)), D2_GFX_PRELOAD);
  const int32_t mark = gfxw_AddBank(e, "MARK", D2_KIND_SINGLE, shpw_Build(solid_bank(1, 6, 6, 0x00FF00)), D2_GFX_PRELOAD);
  ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), gfxw_Build(e)));
  ASSERT_EQ(::d2_Open(nullptr, int32_t(W), int32_t(H), dir.c_str()), 1);
  const int32_t win = d2_OpenWin(40, 40, 64, 48, D2_WF_BACKGROUND);
  d2_Win* w = d2_GetWin(win);
  ASSERT_TRUE(w && w->background_surface);
  d2_CurrentWin = win;
  d2_PenSize = 0;
  d2_ClearPaintbox();
  d2_Line(2, 10, 60, 10, 255, 0, 0);
  const auto* bank = static_cast<const shp_Bank*>(d2_GetGfx(mark));
  ASSERT_NE(bank, nullptr);
  shp_SetClipWindow(0, 0, 64, 48);
  EXPECT_EQ(::shp_ShowShapeFromBank(30, 30, w->background_surface, bank, 0), 1);
  shp_SetClipWindow(0, 0, int32_t(W), int32_t(H));
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
  d3_FrameNumber++;
  ::d2_DrawAll();
  EXPECT_TRUE(Near(Pixel(60, 50), 0xFF0000)) << std::hex << Pixel(60, 50);
  EXPECT_TRUE(Near(Pixel(72, 72), 0x00FF00, 8)) << std::hex << Pixel(72, 72);
  EXPECT_TRUE(Near(Pixel(50, 80), 0x000000)) << std::hex << Pixel(50, 80);
  EXPECT_TRUE(Near(Pixel(120, 50), 0x404040)) << std::hex << Pixel(120, 50);
  // A form still open when the layer closes goes with it, its surfaces freed.
  gfx_Surface t = {};
  t.width = t.height = 16;
  d2_Forms[1].window_count = 1;
  d2_Forms[1].drawing = ::gfx_CreateSurface(&t, GFX_D8_BACK_FORMAT);
  ASSERT_NE(d2_Forms[1].drawing, nullptr);
  ::d2_Close();
  EXPECT_EQ(d2_Forms[1].drawing, nullptr);
  EXPECT_EQ(d2_Forms[1].window_count, 0);
  io_ResetHooks();
  d3_ResetHooks();
}

} // namespace
