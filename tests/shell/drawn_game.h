// A round-loop game whose screen is drawn in every frame until the test is done, and the work
// surface written as a PNG to look at.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixtures/png_writer.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/gfx.h"

namespace roundt {

// While it points at false, the game screen is drawn; once true, it is no more.
inline const bool* g_drawn_until = nullptr;

class DrawnGame : public RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    if (HasFatalFailure()) return;
    g_drawn_until = nullptr;
    sv_SetFrameProc(drawn_frame);
  }
  void TearDown() override {
    g_drawn_until = nullptr;
    RoundGame::TearDown();
  }
  // The fixture's frame, but the game screen is drawn until the test is done.
  static void drawn_frame() {
    tick();
    if (++g_frames > kFrameLimit) {
      if (g_frames == kFrameLimit + 1) ADD_FAILURE() << "the game did not end";
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
      return;
    }
    if (g_observer) g_observer();
    if (g_drawn_until && *g_drawn_until && InGameScreen() && sv_NoDraw == 0) sv_NoDraw = 1;
    if (sv_MasterTop > 0 && main_IsReportScreen(sv_MasterStack[sv_MasterTop].identity)) {
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
    }
  }
};

// The work surface as a PNG (16-bit 5-6-5 pixels) in the folder VOBRA_HUD_SHOT_DIR names; nothing
// without it.
inline void Shot(const char* name) {
  const char* dir = std::getenv("VOBRA_HUD_SHOT_DIR");
  gfx_Surface* s = d2_WorkSurface;
  if (!dir || !*dir || !s || !gfx_LockSurface(s)) return;
  std::vector<uint8_t> rgb(size_t(s->width) * size_t(s->height) * 3);
  for (int32_t y = 0; y < s->height; ++y)
    for (int32_t x = 0; x < s->width; ++x) {
      const uint16_t p = reinterpret_cast<const uint16_t*>(s->pixels + intptr_t(y) * s->pitch)[x];
      uint8_t* o = &rgb[(size_t(y) * size_t(s->width) + size_t(x)) * 3];
      o[0] = uint8_t((p >> 11) << 3), o[1] = uint8_t(((p >> 5) & 63) << 2), o[2] = uint8_t((p & 31) << 3);
    }
  gfx_UnlockSurface(s);
  png_WriteRGB(std::string(dir) + "/" + name, s->width, s->height, rgb.data(), s->width * 3);
}

} // namespace roundt
