// The 2D layer in every display mode of the video layer: what d2_Redraw draws (graphics, a
// translucent window's backdrop: the device's texture in modes 1 and 3, the shape layer's
// darkening in the modes without a device) is what the screen shows after the present, in
// its colours also on the 5-5-5 bitmap of mode 0.
#include "d2_fixture.h"

namespace {

using D2Modes = D2Test;

constexpr int32_t DARK = 122; // the shape layer halves the white

struct Rgb {
  int32_t r, g, b;
};

// A pixel of what the screen shows, in 8-bit channels.
Rgb screen_at(int32_t x, int32_t y) {
  host_DDScreen s;
  host_DDGetScreen(&s);
  if (!s.pixels || s.bits != 16 || x >= s.width || y >= s.height) return {-1, -1, -1};
  uint16_t v;
  memcpy(&v, static_cast<const uint8_t*>(s.pixels) + int64_t(y) * s.pitch + int64_t(x) * 2, 2);
  if (s.format_code == 555) return {(v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3};
  return {(v >> 11 & 31) << 3, (v >> 5 & 63) << 2, (v & 31) << 3};
}

void expect_near(Rgb got, Rgb want, int32_t slack, const char* what, int32_t mode) {
  EXPECT_NEAR(got.r, want.r, slack) << what << " in mode " << mode;
  EXPECT_NEAR(got.g, want.g, slack) << what << " in mode " << mode;
  EXPECT_NEAR(got.b, want.b, slack) << what << " in mode " << mode;
}

TEST_F(D2Modes, TheLayerShowsInEveryMode) {
  struct Case {
    int32_t mode;
    uint32_t screen_code;
    bool device;
    Rgb darkened;
  } cases[] = {
      {DD_MODE_DRAWDIB, 555, false, {DARK, DARK, DARK}},        {DD_MODE_DIRECTWINDOW, 565, true, {89, 89, 89}},
      {DD_MODE_DIRECTWINDOWSOFT, 565, false, {DARK, DARK, DARK}}, {DD_MODE_FULLSCREEN, 565, true, {89, 89, 89}},
      {DD_MODE_FULLSCREENSOFT, 565, false, {DARK, DARK, DARK}},
  };
  for (const Case& c : cases) {
    d2_Close();
    d3_DisposeAllUniverses();
    dd_Reset();
    host_DDReset();
    host_D3DReset();
    // The engine creates no DirectDraw object in mode 0; the display layer's bitmap mode
    // still wants one here.
    if (c.mode == DD_MODE_DRAWDIB) {
      ASSERT_TRUE(dd_CreateDD(c.mode, 16, nullptr, 0));
    }
    ASSERT_TRUE(open_engine(800, 600, c.mode)) << c.mode;
    ASSERT_EQ(open(800, 600), 1) << c.mode;
    EXPECT_EQ(d2_Transparency != nullptr, c.device) << c.mode;
    fill(d2_WorkSurface, [](int32_t, int32_t) { return uint16_t(dd_PackRGB(255, 255, 255)); });
    ASSERT_GE(d2_OpenObj(100, 100, E_SINGLE), 0);
    ASSERT_GE(d2_OpenWin(300, 300, 40, 40, D2_WF_TRANSLUCENT), 0);
    ASSERT_GE(d2_OpenWin(500, 100, 40, 40, D2_WF_BORDER), 0); // corner 0: 5-6-5 0x4200
    d2_Redraw();
    host_DDScreen s;
    host_DDGetScreen(&s);
    EXPECT_EQ(s.format_code, c.screen_code) << c.mode;
    expect_near(screen_at(120, 120), {0, 252, 0}, 8, "the green graphic", c.mode);
    expect_near(screen_at(320, 320), c.darkened, 14, "the darkened window", c.mode);
    expect_near(screen_at(10, 10), {255, 255, 255}, 8, "the background", c.mode);
    expect_near(screen_at(501, 101), {64, 64, 0}, 8, "a 5-6-5 border colour", c.mode);
  }
}

} // namespace
