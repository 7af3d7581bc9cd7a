// Shared set-up of the display tests: headless error handler, memory, a 565 screen format,
// the shape layer's masks and light table, and 16-bit memory canvases.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/shp.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"

struct Canvas {
  std::vector<uint16_t> px;
  gfx_Surface s{};
  Canvas(int32_t w, int32_t h, uint16_t fill = 0) : px(size_t(w) * size_t(h), fill) {
    s.width = w, s.height = h, s.pitch = w * 2, s.pitch_pixels = w, s.bpp = 16;
    s.pixels = reinterpret_cast<uint8_t*>(px.data());
    s.clip_x1 = w, s.clip_y1 = h;
  }
  uint16_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(s.width) + size_t(x)]; }
  void set(int32_t x, int32_t y, uint16_t v) { px[size_t(y) * size_t(s.width) + size_t(x)] = v; }
};

inline uint16_t rgb(int32_t r, int32_t g, int32_t b) { return uint16_t(dd_PackRGB(r, g, b)); }

struct DisplayTest : testing::Test {
  static void exit_proc() {}
  static void crash_proc(int) {}
  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
    m_init(4096);
    tb_Reset();
    dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
    shp_Reset();
    shp_InitPixelMasks(0, 1);
  }
  void TearDown() override {
    shp_Reset();
    dd_ResetPixelFormat();
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
  }
  // A loaded copy of a built bank in tagged memory (as the archive holds it).
  static shp_Bank* load(const std::vector<uint8_t>& image) {
    auto* b = static_cast<shp_Bank*>(m_alloc_debug(uint32_t(image.size()), "test:bank"));
    memcpy(b, image.data(), image.size());
    return b;
  }
  static bool box_shown(const char* text) {
    for (int i = 0; i < host_MessageBoxCount(); ++i)
      if (strstr(host_MessageBoxText(i), text)) return true;
    return false;
  }
};
