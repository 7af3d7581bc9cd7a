// Shared set-up of the window-system tests: an 800 × 600 × 16 display in the memory back end,
// a fabricated archive (glyph-coded fonts, a plain bank, a two-state button, border and icon
// banks whose shapes have colours of their own), and the 2D layer opened over them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "host/d3d.h"
#include "render3d/d3_ts.h"
#include "tests/fixtures/bmp_writer.h"
#include "host/ddraw.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/dd_vesa/dd_vesa.h"

// Entries of the fabricated archive.
enum : int32_t {
  E_DUMMY = 0,
  E_FONT = 1,       // glyphs 6 × 10, advance 6
  E_FONT_SMALL = 2, // bearing 1, advance 5
  E_FONT_BIG = 3,   // "_FONT" + 2
  E_SINGLE = 4,     // one 100 × 50 green shape
  E_BUTTON = 5,     // kind 8: red 40 × 20, then blue (entry 6)
  E_BORDER = 7,     // "_WIN_BORDER": 17 shapes 8 × 8, colour D2T_BORDER + n (entries 7 ... 23)
  E_ICONS = 24,     // "_WIN_ICONS": 3 shapes 8 × 8
};
constexpr uint16_t D2T_GREEN = 0x07E0, D2T_RED = 0xF800, D2T_BLUE = 0x001F;
constexpr uint16_t D2T_BORDER = 0x4200, D2T_ICON = 0x2100;

inline std::vector<uint8_t> d2t_Bank(uint8_t type, const std::vector<shpw_Shape>& shapes) {
  shpw_Bank b;
  b.type = type;
  b.name = "test";
  b.shapes = shapes;
  return shpw_Build(b);
}

inline std::vector<gfxw_Entry> d2t_Entries() {
  std::vector<gfxw_Entry> e;
  gfxw_Entry dummy;
  dummy.name = "DUMMY";
  e.push_back(dummy);
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
  fontw_Options small;
  small.bearing = 1, small.advance = 5;
  gfxw_AddBank(e, "_FONT_SMALL", D2_KIND_FONT, fontw_Build(small));
  gfxw_AddBank(e, "_FONT_BIG", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "SINGLE", D2_KIND_SINGLE, d2t_Bank(0, {shpw_Solid(100, 50, D2T_GREEN)}));
  gfxw_AddBank(e, "BUTTON", D2_KIND_STATES, d2t_Bank(3, {shpw_Solid(40, 20, D2T_RED), shpw_Solid(40, 20, D2T_BLUE)}));
  std::vector<shpw_Shape> border;
  for (int32_t n = 0; n < 17; n++) border.push_back(shpw_Solid(8, 8, uint32_t(D2T_BORDER + n)));
  gfxw_AddBank(e, "_WIN_BORDER", D2_KIND_MULTI, d2t_Bank(0, border));
  std::vector<shpw_Shape> icons;
  for (int32_t n = 0; n < 3; n++) icons.push_back(shpw_Solid(8, 8, uint32_t(D2T_ICON + n)));
  gfxw_AddBank(e, "_WIN_ICONS", D2_KIND_MULTI, d2t_Bank(0, icons));
  return e;
}
inline std::vector<uint8_t> d2t_Archive() { return gfxw_Build(d2t_Entries()); }

struct D2Test : testing::Test {
  std::string dir;
  static void exit_proc() {}
  static void crash_proc(int) {}

  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
    m_init(8192);
    tb_Reset();
    host_DDReset();
    dd_Reset();
    shp_Reset();
    host_D3DReset();
    d3_ResetHooks();
    r3_InstallHooks();
    dir = ftree_MakeTemp("d2test");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ftree_MakeDirs(dir + "/gfx"));
    ASSERT_TRUE(ftree_MakeDirs(dir + "/textures"));
    ASSERT_TRUE(write_black(dir + "/textures/BLACK.BMP"));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    ASSERT_TRUE(open_engine(800, 600));
    ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), d2t_Archive()));
    ASSERT_EQ(open(800, 600), 1);
  }
  void TearDown() override {
    d2_Close();
    shp_Reset();
    d3_DisposeAllUniverses();
    vfs_exit(0);
    d3_ResetHooks();
    host_D3DReset();
    dd_Close();
    dd_Reset();
    host_DDReset();
    ftree_Remove(dir);
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
  }
  // The 2D layer opened again on a data set the build made (the demo data), the file system
  // rooted there.
  static testing::AssertionResult reopen_on(const char* base) {
    d2_Close();
    if (vfs_init(base, VFS_MODE_KEEPCASE) != 1) return testing::AssertionFailure() << "no data set at " << base;
    if (d2_Open(dd_DD, 800, 600, base) != 1) return testing::AssertionFailure() << "no 2D layer on " << base;
    return testing::AssertionSuccess();
  }
  // The engine with the rasteriser's device in full-screen mode: the 2D layer's textures go
  // through it.
  static bool open_engine(int32_t width, int32_t height, int32_t mode = DD_MODE_FULLSCREEN) {
    d3_Settings s = {};
    s.screen_width = width, s.screen_height = height, s.bits = 16;
    s.mode = uint8_t(mode);
    s.hardware = 1;
    s.polygon_capacity = 256;
    s.texture_count = 64;
    s.mip_shift = 4;
    s.z_depth = 32;
    memcpy(s.compressed_format, "DXT1", 4);
    s.view_width = float(width), s.view_height = float(height);
    s.near_z = 4.0f, s.far_z = 12000.0f, s.focal = 512.0f * float(width) / 640.0f;
    return d3_Open(&s, nullptr, nullptr);
  }
  // The transparency texture: 32 × 32 of palette entry 1, black (entry 0 is the key).
  static bool write_black(const std::string& path) {
    uint8_t palette[6] = {255, 0, 255, 0, 0, 0};
    std::vector<uint8_t> px(32 * 32, 1);
    return ftree_WriteFile(path, bmpw_Encode8(32, 32, px.data(), palette, 2, 2, false));
  }
  int32_t open(int32_t width, int32_t height) { return d2_Open(dd_DD, width, height, (dir + "/").c_str()); }
  // The layer again over another archive.
  int32_t reopen(const std::vector<gfxw_Entry>& entries, int32_t width = 800, int32_t height = 600) {
    d2_Close();
    if (!gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), gfxw_Build(entries))) return 0;
    return open(width, height);
  }

  static uint16_t px(int32_t x, int32_t y, gfx_Surface* s = nullptr) {
    if (!s) s = d2_WorkSurface;
    int32_t was = s->locked;
    gfx_LockSurface(s);
    uint16_t v;
    memcpy(&v, s->pixels + int64_t(y) * s->pitch + int64_t(x) * 2, 2);
    if (!was) gfx_UnlockSurface(s);
    return v;
  }
  static void fill(gfx_Surface* s, uint16_t (*value)(int32_t, int32_t)) {
    int32_t was = s->locked;
    gfx_LockSurface(s);
    for (int32_t y = 0; y < s->height; y++)
      for (int32_t x = 0; x < s->width; x++) {
        uint16_t v = value(x, y);
        memcpy(s->pixels + int64_t(y) * s->pitch + int64_t(x) * 2, &v, 2);
      }
    if (!was) gfx_UnlockSurface(s);
  }
  static uint16_t pattern(int32_t x, int32_t y) { return uint16_t(((x * 7 + y * 13) & 0x3ff) | 0x0400); }
  // One object pass on the locked work surface.
  static void pass() {
    gfx_LockSurface(d2_WorkSurface);
    d2_DrawAll();
    gfx_UnlockSurface(d2_WorkSurface);
  }
  static int32_t boxes(const char* text) {
    int32_t n = 0;
    for (int32_t i = 0; i < host_MessageBoxCount(); i++)
      if (strstr(host_MessageBoxText(i), text)) n++;
    return n;
  }
};
