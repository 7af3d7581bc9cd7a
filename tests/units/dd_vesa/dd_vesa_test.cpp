// Video layer over the memory back end: mode setting, buffers, flips, clears, lines, debug
// text, lost surfaces, video memory; one smoke test of the SDL back end.
#include "units/dd_vesa/dd_vesa.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/reg.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_pixel.h"

namespace {

void exit_proc() {}
void crash_proc(int) {}

constexpr int32_t W = 800, H = 600;

// Starts each test with no display object and no mode, on a headless host with settings in a
// temporary directory. Tests that loop over modes call dd_Reset and host_DDReset themselves to get
// back to that state.
struct Video : testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/ddvesaXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
    m_init(1024);
    reg_Reset();
    host_DDReset();
    dd_Reset();
  }
  void TearDown() override {
    dd_Reset();
    host_DDReset();
    reg_Reset();
    m_shutdown();
    err_Stop();
    std::filesystem::remove_all(dir);
  }
  // Creates the display object first and sets the mode only if that worked. The screen is W by H
  // at 16 bits; triple asks for a second back buffer.
  static bool open(int32_t mode, int32_t triple = 0) {
    return dd_CreateDD(mode, 16, nullptr, 0) && dd_SetMode(W, H, 16, mode, nullptr, 0, triple);
  }
  // A pixel of the drawing memory, row 0 at the top in every mode.
  static uint16_t pixel(int32_t x, int32_t y) {
    // 0xDEAD marks a failed lock. No test draws this value, so a comparison with an expected pixel
    // fails instead of passing by chance.
    if (!dd_BeginDraw()) return 0xDEAD;
    uint16_t v;
    // The pitch is negative in the bottom-up DRAWDIB mode, so the offset is computed in signed 64
    // bits from dd_Pixels, the top row.
    memcpy(&v, dd_Pixels + int64_t(y) * dd_Pitch + int64_t(x) * 2, 2);
    dd_EndDraw();
    return v;
  }
  // Reads what the host last presented, not the drawing memory, so a drawn pixel appears here only
  // after dd_Flip.
  static uint16_t screen_pixel(int32_t x, int32_t y) {
    host_DDScreen s;
    host_DDGetScreen(&s);
    if (!s.pixels) return 0xDEAD;
    uint16_t v;
    memcpy(&v, static_cast<const uint8_t*>(s.pixels) + int64_t(y) * s.pitch + int64_t(x) * 2, 2);
    return v;
  }
};

// The refusal comes from dd_SetMode and leaves no surfaces behind, but the display object
// survives: the second dd_SetMode works without another dd_CreateDD.
TEST_F(Video, SetModeRefusedWithoutMMX) {
  dd_ForceNoMMX(1);
  EXPECT_FALSE(open(DD_MODE_FULLSCREEN));
  EXPECT_EQ(dd_HasMMX, 0);
  EXPECT_EQ(dd_FrontBuffer, nullptr);
  EXPECT_EQ(host_DDLiveSurfaces(), 0);
  dd_ForceNoMMX(0);
  EXPECT_TRUE(dd_SetMode(W, H, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
  EXPECT_EQ(dd_HasMMX, 1);
}

TEST_F(Video, TripleBufferingFallsBackToOneBackBuffer) {
  struct Case {
    int32_t allowed, triple, expect_triple, expect_surfaces;
  };
  // The surface count is the front buffer plus the back buffers. When the host allows only one
  // back buffer, a triple request still succeeds with two surfaces and dd_TripleBuffer cleared to
  // 0.
  const Case cases[] = {{2, 1, 1, 3}, {1, 1, 0, 2}, {2, 0, 0, 2}};
  for (const Case& c : cases) {
    dd_Reset();
    host_DDReset();
    host_DDSetMaxBackBuffers(c.allowed);
    ASSERT_TRUE(open(DD_MODE_FULLSCREEN, c.triple));
    EXPECT_EQ(dd_TripleBuffer, c.expect_triple);
    EXPECT_EQ(host_DDLiveSurfaces(), c.expect_surfaces);
    EXPECT_NE(dd_BackBuffer, nullptr);
  }
}

// The frame each mode presents: a pixel written there is on the screen after the flip.
TEST_F(Video, DrawFrameIsWhatTheFlipPresents) {
  // A mode hands out either a surface or plain memory. For a surface the frame's pitch is 0, since
  // the real one comes with the lock; the bottom-up bitmap has -1600, that is 800 pixels of 2
  // bytes with the sign turned.
  struct Case {
    int32_t mode;
    bool surface;
    int32_t pitch;
  } cases[] = {
      {DD_MODE_DRAWDIB, false, -W * 2},     {DD_MODE_DIRECTWINDOW, true, 0}, {DD_MODE_DIRECTWINDOWSOFT, false, W * 2},
      {DD_MODE_FULLSCREEN, true, 0},        {DD_MODE_FULLSCREENSOFT, false, W * 2},
  };
  dd_DrawFrame f;
  EXPECT_EQ(dd_GetDrawFrame(&f), 0); // no mode yet
  for (const Case& c : cases) {
    dd_Reset();
    host_DDReset();
    ASSERT_TRUE(open(c.mode)) << c.mode;
    ASSERT_EQ(dd_GetDrawFrame(&f), 1) << c.mode;
    EXPECT_EQ(f.surface != nullptr, c.surface) << c.mode;
    EXPECT_EQ(f.pixels != nullptr, !c.surface) << c.mode;
    EXPECT_EQ(f.pitch, c.pitch) << c.mode;
    EXPECT_EQ(f.width, W);
    EXPECT_EQ(f.height, H);
    EXPECT_EQ(f.bits, 16);
    const uint16_t v = 0x1234;
    uint8_t* pixels = f.pixels;
    int32_t pitch = f.pitch;
    host_DDSurfaceDesc desc;
    // A surface has to be locked to obtain its address and pitch, and is unlocked again before the
    // flip presents it.
    if (f.surface) {
      ASSERT_EQ(host_DDSurfaceLock(f.surface, nullptr, &desc, HOST_DDLOCK_WAIT), HOST_DD_OK);
      pixels = static_cast<uint8_t*>(desc.surface), pitch = desc.pitch;
    }
    memcpy(pixels + int64_t(7) * pitch + 5 * 2, &v, 2);
    if (f.surface) host_DDSurfaceUnlock(f.surface, nullptr);
    dd_Flip();
    EXPECT_EQ(screen_pixel(5, 7), v) << c.mode;
  }
}

// In DD_MODE_FULLSCREEN each successful flip toggles the parity, so five flips leave 1. A failed
// flip must not toggle it, or the caller would redraw for the wrong buffer. The window and
// software modes stay at 0, having no pair of buffers that swap.
TEST_F(Video, FlipParity) {
  ASSERT_TRUE(open(DD_MODE_FULLSCREEN));
  for (int i = 0; i < 5; i++) dd_Flip();
  EXPECT_EQ(dd_FlipParity, 1);
  host_DDFailNext(HOST_DD_OP_FLIP, HOST_DD_ERR_GENERIC, 1);
  dd_Flip();
  EXPECT_EQ(dd_FlipParity, 1);
  EXPECT_EQ(dd_RedrawIndex(), 0);
  for (int32_t mode : {DD_MODE_DIRECTWINDOW, DD_MODE_FULLSCREENSOFT}) {
    dd_Reset();
    host_DDReset();
    ASSERT_TRUE(open(mode));
    for (int i = 0; i < 3; i++) dd_Flip();
    EXPECT_EQ(dd_FlipParity, 0) << mode;
  }
}

TEST_F(Video, ClearRunsOncePerFrame) {
  ASSERT_TRUE(open(DD_MODE_FULLSCREEN));
  // dd_SetMode has already used up this frame's one clear; without the flip the red clear below
  // would do nothing.
  dd_Flip(); // the frame dd_SetMode cleared
  dd_ClearRect(nullptr, 255, 0, 0);
  const uint16_t red = uint16_t(dd_PackRGB(255, 0, 0));
  EXPECT_EQ(pixel(100, 100), red);
  dd_DrawLine(0, 10, 20, 10, 0x1234);
  dd_ClearRect(nullptr, 0, 255, 0); // second clear of the frame: nothing
  EXPECT_EQ(pixel(5, 10), 0x1234);
  dd_Flip();
  EXPECT_EQ(screen_pixel(5, 10), 0x1234); // the flip keeps the back buffer
  dd_ClearRect(nullptr, 0, 0, 255);
  EXPECT_EQ(pixel(5, 10), dd_PackRGB(0, 0, 255));
}

// In these modes the clear colour is ignored and the memory is set to zero; the white passed in
// must come out as 0.
TEST_F(Video, SoftwareModesClearToZero) {
  for (int32_t mode : {DD_MODE_DRAWDIB, DD_MODE_DIRECTWINDOWSOFT, DD_MODE_FULLSCREENSOFT}) {
    dd_Reset();
    host_DDReset();
    ASSERT_TRUE(open(mode)) << mode;
    EXPECT_EQ(dd_Format.code, mode == DD_MODE_DRAWDIB ? 555 : 565); // the GDI bitmap is 5-5-5
    dd_DrawLine(0, 10, 20, 10, 0x7FFF);
    dd_DrawLine(0, 20, 20, 20, 0x7FFF);
    // The flip starts a new frame, so that the next dd_ClearRect is carried out.
    dd_Flip();
    // Right and bottom are exclusive: this rectangle is row 10 alone, and the line on row 20 has
    // to survive the clear.
    host_DDRect row = {0, 10, W, 11};
    dd_ClearRect(&row, 255, 255, 255);
    EXPECT_EQ(pixel(3, 10), 0) << mode;
    EXPECT_EQ(pixel(3, 20), 0x7FFF) << mode;
    dd_Flip();
    EXPECT_EQ(screen_pixel(3, 20), 0x7FFF) << mode; // top row first on the screen, also bottom-up
    dd_ClearRect(nullptr, 255, 255, 255);
    EXPECT_EQ(pixel(3, 20), 0) << mode;
  }
}

// Closing releases every surface and object but keeps a mode in dd_Mode, with the software variant
// replaced by its hardware counterpart.
TEST_F(Video, CloseMapsSoftwareModes) {
  struct Case {
    int32_t mode, after;
  };
  const Case cases[] = {{DD_MODE_FULLSCREENSOFT, DD_MODE_FULLSCREEN}, {DD_MODE_DIRECTWINDOWSOFT, DD_MODE_DIRECTWINDOW},
                        {DD_MODE_FULLSCREEN, DD_MODE_FULLSCREEN}};
  for (const Case& c : cases) {
    ASSERT_TRUE(open(c.mode));
    dd_Close();
    EXPECT_EQ(dd_Mode, c.after);
    EXPECT_EQ(dd_DD, nullptr);
    EXPECT_EQ(host_DDLiveSurfaces(), 0);
    EXPECT_EQ(host_DDLiveObjects(), 0);
  }
}

TEST_F(Video, ErrorTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {HOST_DD_OK, ""},
      {0x12345678, "Unknown DirectX/Direct3D Error!"},
      {HOST_DD_ERR_SURFACELOST,
       "DDERR_SURFACELOST: Access to this surface is being refused because the surface is gone. The "
       "DIRECTDRAWSURFACE object representing this surface should have Restore called on it."},
  };
  for (const Case& c : cases) {
    // dd_Error takes the code from the global dd_Result, not from an argument. HOST_DD_OK leaves
    // an empty text, and an unknown code gets a general one.
    dd_Result = c.code;
    dd_Error("file.cpp", 1, "call()");
    EXPECT_STREQ(dd_ErrorText(), c.text);
  }
  dd_Result = HOST_DD_ERR_UNSUPPORTED;
  dd_Error("file.cpp", 1, "call()");
  // rfind limited to position 0 is a test for the prefix; the wording after it is left open.
  EXPECT_EQ(std::string(dd_ErrorText()).rfind("DDERR_UNSUPPORTED: ", 0), 0u);
}

TEST_F(Video, UnknownCharacterDrawsCheckerboard) {
  ASSERT_TRUE(open(DD_MODE_FULLSCREEN));
  // Index 0 is the glyph for characters the font lacks. It is drawn as a 5 by 7 checkerboard whose
  // set pixels have an even x + y.
  EXPECT_EQ(dd_GlyphIndex('{'), 0);
  EXPECT_EQ(dd_GlyphIndex('~'), 90);
  EXPECT_EQ(dd_GlyphIndex('0'), 80);
  dd_DrawDebugText(0, 0, "{", 255, 255, 255);
  for (int32_t y = 0; y < 7; y++)
    for (int32_t x = 0; x < 5; x++) EXPECT_EQ(pixel(x, y) != 0, (x + y) % 2 == 0) << x << "," << y;
}

TEST_F(Video, Lines) {
  ASSERT_TRUE(open(DD_MODE_FULLSCREEN));
  // A horizontal line is drawn from the smaller x and leaves out the larger one: from 10 to 5 it
  // sets 5 to 9. Equal ends therefore draw nothing.
  dd_DrawLine(10, 50, 5, 50, 1);
  for (int32_t x = 4; x <= 10; x++) EXPECT_EQ(pixel(x, 50), (x >= 5 && x <= 9) ? 1 : 0) << x;
  dd_DrawLine(30, 30, 30, 30, 2);
  EXPECT_EQ(pixel(30, 30), 0);
  // A diagonal, in contrast, includes both ends, so 0,0 to 3,3 sets four pixels.
  dd_DrawLine(0, 0, 3, 3, 3);
  for (int32_t i = 0; i < 4; i++) EXPECT_EQ(pixel(i, i), 3);
  EXPECT_EQ(pixel(1, 0), 0);
  // Lines are cut to the surface.
  dd_DrawLine(-10, H - 1, W + 10, H - 1, 4);
  EXPECT_EQ(pixel(0, H - 1), 4);
  EXPECT_EQ(pixel(W - 1, H - 1), 4);
  // Both ends lie outside the surface, so this checks that clipping keeps the writes inside. The
  // vertical line comes later and wins the pixel they could share.
  dd_DrawLine(-100, -50, W + 100, H + 50, 5);
  dd_DrawLine(W / 2, -1000, W / 2, 1000, 6);
  EXPECT_EQ(pixel(W / 2, 0), 6);
}

// Glyphs are 5 by 7 pixels and advance by 6. Text that does not fit is left out rather than cut:
// at W - 5 a letter just fits, while at W - 4 or H - 6 one column or row is missing and nothing is
// drawn.
TEST_F(Video, DebugTextBounds) {
  for (int32_t mode : {DD_MODE_FULLSCREEN, DD_MODE_DIRECTWINDOWSOFT}) {
    dd_Reset();
    host_DDReset();
    ASSERT_TRUE(open(mode));
    dd_DrawDebugText(W - 5, 0, "I", 255, 255, 255); // the I's top row is its widest
    EXPECT_NE(pixel(W - 5 + 2, 0), 0) << mode;
    dd_DrawDebugText(W - 4, 20, "I", 255, 255, 255);
    for (int32_t x = W - 4; x < W; x++) EXPECT_EQ(pixel(x, 20), 0) << mode;
    dd_DrawDebugText(0, H - 6, "I", 255, 255, 255);
    EXPECT_EQ(pixel(2, H - 6), 0) << mode;
    // With an advance of 6 the A starts at 100, the space at 106 and the B at 112.
    dd_DrawDebugText(100, 100, "A B", 255, 255, 255);
    EXPECT_NE(pixel(100, 101), 0); // A's left stem
    EXPECT_EQ(pixel(106, 101), 0); // the space
    EXPECT_NE(pixel(112, 100), 0); // B's top-left
    dd_DrawDebugText(-6, 200, "II", 255, 255, 255); // refused, not shifted
    EXPECT_EQ(pixel(2, 200), 0);
    dd_DrawDebugText(10, -1, "I", 255, 255, 255);
    EXPECT_EQ(pixel(12, 0), 0);
  }
}

// Null marks all surfaces as lost. Locking, filling and flipping each have to restore what they
// need and then carry on, without the caller noticing.
TEST_F(Video, LostSurfacesAreRestored) {
  ASSERT_TRUE(open(DD_MODE_FULLSCREEN));
  host_DDMarkLost(nullptr);
  EXPECT_EQ(dd_RestoreSurfaces(), 1);
  EXPECT_EQ(host_DDSurfaceIsLost(dd_BackBuffer), HOST_DD_OK);

  host_DDMarkLost(dd_BackBuffer);
  EXPECT_TRUE(dd_BeginDraw()); // lock
  dd_EndDraw();
  host_DDMarkLost(dd_BackBuffer);
  EXPECT_EQ(dd_FillSurface(dd_BackBuffer, nullptr, 0x00FF), 1); // colour fill
  EXPECT_EQ(pixel(0, 0), 0x00FF);
  host_DDMarkLost(nullptr);
  dd_Flip(); // flip
  EXPECT_EQ(dd_FlipParity, 1);
  EXPECT_EQ(screen_pixel(0, 0), 0x00FF);

  // A count of -1 keeps restores failing until the call with count 0 below lifts it. Meanwhile
  // drawing calls report failure and the flip is skipped without toggling the parity.
  host_DDFailNext(HOST_DD_OP_RESTORE, HOST_DD_ERR_GENERIC, -1);
  host_DDMarkLost(nullptr);
  EXPECT_FALSE(dd_BeginDraw());
  EXPECT_EQ(dd_FillSurface(dd_BackBuffer, nullptr, 1), 0);
  dd_Flip();
  EXPECT_EQ(dd_FlipParity, 1); // skipped
  EXPECT_EQ(dd_RestoreSurfaces(), 0);
  host_DDFailNext(HOST_DD_OP_RESTORE, 0, 0);
  EXPECT_EQ(dd_RestoreSurfaces(), 1);
}

TEST_F(Video, PaddedPitchIsCopiedRowByRow) {
  for (int32_t mode : {DD_MODE_DIRECTWINDOWSOFT, DD_MODE_FULLSCREENSOFT}) {
    dd_Reset();
    host_DDReset();
    // Set after host_DDReset and before the mode is opened, so that the surfaces are created with
    // the wider pitch: 800 * 2 + 64 = 1664 bytes.
    host_DDSetPitchPadding(64);
    ASSERT_TRUE(open(mode));
    dd_DrawLine(0, 300, W, 300, 0x0F0F);
    dd_Flip();
    host_DDScreen s;
    host_DDGetScreen(&s);
    EXPECT_EQ(s.pitch, W * 2 + 64);
    // The software frame has rows of 1600 bytes. Copied as one block they would drift by 64 bytes
    // a row, so the end of row 300 and the start of row 301 would show the wrong pixels.
    EXPECT_EQ(screen_pixel(W - 1, 300), 0x0F0F) << mode;
    EXPECT_EQ(screen_pixel(0, 301), 0) << mode;
  }
}

TEST_F(Video, CheckModesAndResolutionFallback) {
  // Only the first entry is usable: the second has the wrong bit depth for a 16-bit check, and the
  // third lacks the RGB flag.
  const host_DDMode modes[] = {{1024, 768, 16, 1}, {800, 600, 32, 1}, {1152, 864, 16, 0}};
  host_DDSetModes(modes, 3);
  EXPECT_EQ(dd_CheckModes(DD_MODE_FULLSCREEN, 16, nullptr, 0), 1);
  EXPECT_EQ(dd_Mode800, 0);
  EXPECT_EQ(dd_Mode1024, 1);
  EXPECT_EQ(dd_Mode1152, 0); // no RGB flag
  EXPECT_EQ(host_DDLiveObjects(), 0); // the object made for the check is gone
  int32_t w = 800, h = 600;
  // The wanted size is passed in and overwritten with one that exists, here 1024 by 768 in place
  // of 800 by 600.
  EXPECT_EQ(dd_PickResolution(&w, &h), 1);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  // An empty mode list is still a successful check, and only the pick fails; with no driver at all
  // the check itself returns 0.
  host_DDSetModes(nullptr, 0);
  EXPECT_EQ(dd_CheckModes(DD_MODE_FULLSCREEN, 16, nullptr, 0), 1);
  EXPECT_EQ(dd_PickResolution(&w, &h), 0);
  host_DDSetDrivers(nullptr, 0);
  EXPECT_EQ(dd_CheckModes(DD_MODE_FULLSCREEN, 16, nullptr, 0), 0);
}

// A front buffer that cannot be restored makes dd_SetMode close everything, the display object
// included, so each case creates a new one. The message names the window variant separately.
TEST_F(Video, RestoreFailureClosesWithMessage) {
  struct Case {
    int32_t mode;
    const char* text;
  };
  const Case cases[] = {{DD_MODE_DIRECTWINDOW, "Could not restore dd_FrontBuffer(window)!"},
                        {DD_MODE_FULLSCREEN, "Could not restore dd_FrontBuffer!"}};
  for (const Case& c : cases) {
    host_ClearMessageBoxes();
    ASSERT_TRUE(dd_CreateDD(c.mode, 16, nullptr, 0));
    host_DDFailNext(HOST_DD_OP_RESTORE, HOST_DD_ERR_GENERIC, 1);
    EXPECT_FALSE(dd_SetMode(W, H, 16, c.mode, nullptr, 0, 0));
    ASSERT_EQ(host_MessageBoxCount(), 1);
    EXPECT_STREQ(host_MessageBoxText(0), c.text);
    EXPECT_EQ(host_DDLiveSurfaces(), 0);
    EXPECT_EQ(dd_DD, nullptr);
  }
}

TEST_F(Video, VideoMemoryAndNames) {
  host_DDSetVidMem(8u << 20, 5u << 20);
  ASSERT_TRUE(open(DD_MODE_FULLSCREEN));
  uint32_t total = 0, free_mem = 0, allocated = 0;
  dd_GetVidMem(&total, &free_mem, &allocated);
  EXPECT_EQ(total, 8u << 20);
  EXPECT_EQ(free_mem, 5u << 20);
  // Two surfaces, front and back, of 800 * 2 * 600 = 960000 bytes each. Each output pointer may be
  // null.
  EXPECT_EQ(allocated, 2u * W * 2 * H);
  dd_GetVidMem(nullptr, nullptr, nullptr);
  char name[DD_NAME_SIZE];
  ASSERT_NE(dd_GetSurfaceName(dd_BackBuffer, name, sizeof name, 0), nullptr);
  EXPECT_STREQ(name, "dd_BackBuffer");
  // The last argument selects a different kind of name, and none is set for it, so null comes back
  // although the buffer has one.
  EXPECT_EQ(dd_GetSurfaceName(dd_BackBuffer, name, sizeof name, 1), nullptr);
  EXPECT_EQ(dd_SetSurfaceName(nullptr, "x", 0), 0);
  ASSERT_TRUE(dd_BeginDraw());
  EXPECT_EQ(dd_LockBits, 16);
  // The pitch in pixels equals the width because no padding was asked for.
  EXPECT_EQ(dd_PitchPixels, W);
  dd_EndDraw();
}

TEST_F(Video, SdlBackendOpensAndPresents) {
  // Chosen before the SDL back end is opened, so that SDL needs no real display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  host_DDSetBackend(HOST_DD_BACKEND_SDL);
  for (int32_t mode : {DD_MODE_FULLSCREEN, DD_MODE_DRAWDIB}) {
    // Compared with the count before the open, since presents may add up over both modes.
    uint32_t before = host_DDPresentCount();
    ASSERT_TRUE(open(mode)) << mode;
    dd_DrawLine(0, 0, W - 1, H - 1, 0xFFFF);
    dd_Flip();
    EXPECT_GT(host_DDPresentCount(), before);
    dd_Close();
    dd_Reset();
  }
}

} // namespace
