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
#include "engine3d/d3_texture2d.h"
#include "host/ddraw.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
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
    d3_ResetTextures2D();
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
    dir = ftree_MakeTemp("d2test");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ftree_MakeDirs(dir + "/gfx"));
    ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), d2t_Archive()));
    ASSERT_EQ(open(800, 600), 1);
  }
  void TearDown() override {
    d2_Close();
    shp_Reset();
    d3_ResetTextures2D();
    dd_Close();
    dd_Reset();
    host_DDReset();
    ftree_Remove(dir);
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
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
