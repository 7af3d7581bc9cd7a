// The movie player on clips of the fixture writer, headless (the clock moves 100 ms a pass,
// each pass takes a line of the input script): the video rectangle of movie_Open's flags, the
// intro's keys and missing files, the notification codes; and the additions that need no
// device: the gamma formula, the BMP writer and the map drag.
#include "d3d8/d8_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "d3d8/d8_extra.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "host/input_script.h"
#include "host/movie/movie.h"
#include "host/movie/movie_window.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/inp.h"
#include "shell/settings.h"
#include "shell/sound/snd_ambient.h"
#include "shell/sv_ops.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "units/d2.v1/d2_win.h"

using namespace d8;

namespace {

class Movies : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = ftree_MakeTemp("d8movie");
    ASSERT_FALSE(dir_.empty());
    host_SetHeadless(true);
    window_ = host_WindowOpen("movies", 800, 600, HOST_WINDOW_HEADLESS);
    ASSERT_NE(window_, nullptr);
    snprintf(ls_Start.movie_path, sizeof ls_Start.movie_path, "%s/", dir_.c_str());
    movie_Reset();
    movie_Init();
  }
  void TearDown() override {
    movie_Reset();
    host_ScriptClose();
    host_WindowClose(window_);
    host_SetHeadless(false);
    ftree_Remove(dir_);
  }
  void Clip(const char* name, int32_t frames, uint32_t colour, int32_t w = 160, int32_t h = 90) {
    fxm_Clip c;
    c.width = w, c.height = h, c.frames = frames, c.background = colour;
    std::string error;
    ASSERT_EQ(fxm_WriteClip(dir_ + "/" + name, c, &error), 1) << error;
  }
  void Script(const std::string& text) {
    ASSERT_TRUE(ftree_WriteFile(dir_ + "/input.txt", text));
    ASSERT_EQ(host_ScriptOpen((dir_ + "/input.txt").c_str()), 1) << host_ScriptError();
  }
  std::string File(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
  host_Window* window_ = nullptr;
};

struct FlagCase {
  const char* name;
  uint32_t flags;
  int32_t x, y, w, h;
  int32_t rect[4];
};

// A 160 x 90 clip in the popup (800 x 600) or the overlapped window (640 x 480).
TEST_F(Movies, OpenPlacesTheVideoByItsFlags) {
  Clip("a.mpg", 3, 0x808080);
  const FlagCase cases[] = {
      {"fit", 0x8A, 0, 0, 0, 0, {0, 0, 800, 600}},
      {"fit with aspect", 0x86, 0, 0, 0, 0, {0, 75, 800, 450}},
      {"own size centred", 0x80, 0, 0, 0, 0, {320, 255, 160, 90}},
      {"overlapped own size", 0x00, 0, 0, 0, 0, {240, 195, 160, 90}},
      {"given", 0x80, 10, 10, 220, 220, {10, 10, 220, 220}},
      {"given with aspect", 0x84, 10, 10, 220, 220, {10, 10, 220, 123}},
      {"given, aspect, centred", 0x85, 10, 10, 220, 220, {290, 238, 220, 123}},
  };
  int32_t expected_id = MOVIE_FIRST_ID;
  for (const FlagCase& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t id = movie_Open(File("a.mpg").c_str(), 0, nullptr, k.x, k.y, k.w, k.h, k.flags);
    ASSERT_EQ(id, expected_id++);
    const movie_Record* r = movie_Find(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, k.flags | MOVIE_OWN_WINDOW);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->rect[i], k.rect[i]) << i;
    const uint32_t window = r->window;
    EXPECT_EQ(movie_Close(id), 1);
    host_MovieWindowDestroy(window);
  }
  EXPECT_EQ(movie_Close(MOVIE_FIRST_ID), 0);
  EXPECT_EQ(movie_Play(MOVIE_FIRST_ID), 0);
}

// Missing, empty, cut and foreign files answer 0 and leave no window.
TEST_F(Movies, OpenOfABadFileLeavesNothing) {
  Clip("good.mpg", 10, 0x204080);
  const std::string good = ftree_ReadFile(File("good.mpg"));
  ASSERT_TRUE(ftree_WriteFile(File("empty.mpg"), ""));
  ASSERT_TRUE(ftree_WriteFile(File("cut.mpg"), good.substr(0, 20)));
  ASSERT_TRUE(ftree_WriteFile(File("text.mpg"), "[Gfx]\r\nbrightness_a=0.5\r\n"));
  for (const char* name : {"missing.mpg", "empty.mpg", "cut.mpg", "text.mpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(movie_Open(File(name).c_str(), 0, nullptr, 0, 0, 0, 0, MOVIE_INTRO_FLAGS), 0);
    EXPECT_EQ(host_MovieWindowCount(), 0);
  }
  EXPECT_EQ(movie_Find(MOVIE_FIRST_ID), nullptr);
}

// Escape ends kavune, Space ends tolmo, each at once, and the intro plays to its end; then
// nothing is left open. Each movie starts with a pass of its own: 4 + 4 passes for the first
// two, 11 for the one-second intro (its end is posted at 1000 ms, taken on the next pass).
TEST_F(Movies, KeysEndTheIntroMoviesOneByOne) {
  Clip("kavune.mpg", 50, 0xC02020);
  Clip("tolmo.mpg", 50, 0x20C020);
  Clip("intro.mpg", 25, 0x2020C0);
  Script("none 3\nkey 1\nnone 3\nkey 57\n");
  const int32_t opens = host_MovieWindowOpens();
  main_PlayIntro();
  EXPECT_EQ(host_MovieWindowOpens() - opens, 3);
  EXPECT_EQ(host_MovieWindowCount(), 0);
  EXPECT_EQ(host_ScriptFrames(), 4 + 4 + 11);
  const uint32_t last = host_MovieWindowLastCentre();
  EXPECT_GT(int(last & 0xFF), int(last >> 16 & 0xFF) + 64) << std::hex << last; // the blue intro
  for (const auto& r : movie_Records) EXPECT_FALSE(r.in_use);
  // The next movie takes the fourth id.
  EXPECT_EQ(movie_Open(File("intro.mpg").c_str(), 0, nullptr, 0, 0, 0, 0, MOVIE_INTRO_FLAGS), MOVIE_FIRST_ID + 3);
}

TEST_F(Movies, AMissingIntroMovieIsSkippedWithoutAWindow) {
  Clip("kavune.mpg", 5, 0xC02020);
  Clip("intro.mpg", 5, 0x2020C0);
  const int32_t opens = host_MovieWindowOpens();
  main_PlayIntro();
  EXPECT_EQ(host_MovieWindowOpens() - opens, 2);
  EXPECT_EQ(host_MovieWindowCount(), 0);
}

TEST_F(Movies, TheOutroPlaysToItsEnd) {
  Clip("outro.mpg", 10, 0x2020C0);
  Script("none 2\nkey 30\n"); // a key that is neither Space nor Escape
  const int32_t opens = host_MovieWindowOpens();
  main_PlayOutro();
  EXPECT_EQ(host_MovieWindowOpens() - opens, 1);
  EXPECT_EQ(host_MovieWindowCount(), 0);
  EXPECT_EQ(host_ScriptFrames(), 5); // 400 ms and the end posted at once: the fifth pass takes it
}

// The notification with the paused code keeps the window; the completion closes it.
TEST_F(Movies, OnlyTheCompletionClosesTheWindow) {
  Clip("a.mpg", 5, 0x808080);
  const int32_t id = movie_Open(File("a.mpg").c_str(), 0, nullptr, 0, 0, 0, 0, MOVIE_INTRO_FLAGS);
  ASSERT_NE(id, 0);
  movie_Record* r = movie_Find(id);
  const uint32_t window = r->window;
  auto dispatch = [window] {
    host_MovieMsg msg;
    int n = 0;
    while (host_MovieWindowGet(window, &msg)) {
      EXPECT_EQ(msg.message, MOVIE_NOTIFY);
      movie_WndProc(window, msg.message, msg.wparam, msg.lparam);
      ++n;
    }
    return n;
  };
  host_MoviePostEvent(r->graph, MOVIE_EC_PAUSED);
  EXPECT_EQ(dispatch(), 1);
  EXPECT_EQ(host_MovieWindowExists(window), 1);
  EXPECT_NE(movie_Find(id), nullptr);
  host_MoviePostEvent(r->graph, MOVIE_EC_COMPLETE);
  EXPECT_EQ(dispatch(), 1);
  EXPECT_EQ(host_MovieWindowExists(window), 0);
  EXPECT_EQ(movie_Find(id), nullptr);
}

TEST_F(Movies, ExitClosesEveryMovieAndItsWindow) {
  Clip("a.mpg", 5, 0x808080);
  ASSERT_NE(movie_Open(File("a.mpg").c_str(), 0, nullptr, 0, 0, 0, 0, MOVIE_INTRO_FLAGS), 0);
  ASSERT_NE(movie_Open(File("a.mpg").c_str(), 0, nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(host_MovieWindowCount(), 2);
  movie_Exit();
  EXPECT_EQ(host_MovieWindowCount(), 0);
  for (const auto& r : movie_Records) EXPECT_FALSE(r.in_use);
}

// The program's install puts the movies, the additions and the ramp into sv_Op and sets the
// pause after the market ambience.
TEST(D8Additions, TheInstallFillsTheirEntries) {
  sv_ResetOps();
  snd_MarketPauseMs = 0;
  d8_InstallAdditions();
  EXPECT_EQ(sv_Op.main_PlayIntro, &d8::main_PlayIntro);
  EXPECT_EQ(sv_Op.main_PlayOutro, &d8::main_PlayOutro);
  EXPECT_EQ(sv_Op.movie_Exit, &d8::movie_Exit);
  EXPECT_EQ(sv_Op.ob_DragKarte, &d8::ob_DragKarte);
  EXPECT_EQ(sv_Op.ls_ApplyGfxRamp, &d8::ls_ApplyGammaSettings);
  EXPECT_EQ(sv_Op.ls_ApplyGfxSettings, &::ls_ApplyGfxSettings);
  EXPECT_EQ(snd_MarketPauseMs, MAIN_MARKET_PAUSE_MS);
  sv_ResetOps();
  snd_MarketPauseMs = 0;
}

// The panel's preview and the stored settings' ramp: one formula. Channel brightness 0 with
// the all-channel 0.5 gives offset 0; away from 0.5 the two agree too.
TEST(D8Gamma, PreviewAndStoredRampAgree) {
  const float c[4] = {1, 1, 1, 1}, g[4] = {1, 1, 1, 1};
  float offset[3], scale[3], exponent[3];
  const float neutral[4] = {0, 0, 0, 0.5f};
  d8_GammaParams(neutral, c, g, offset, scale, exponent);
  EXPECT_EQ(offset[0], 0.0f);
  const float b[4] = {0.2f, -0.3f, 0.0f, 0.8f};
  d8_GammaParams(b, c, g, offset, scale, exponent);
  EXPECT_NEAR(offset[0], 1.3f * 0.7f - 0.5f, 1e-6);
  EXPECT_NEAR(offset[1], 1.3f * 0.2f - 0.5f, 1e-6);
  ls_Settings.brightness_r = 0.2f, ls_Settings.brightness_g = -0.3f, ls_Settings.brightness_b = 0.0f;
  ls_Settings.brightness_a = 0.8f;
  ls_Settings.contrast_r = ls_Settings.contrast_g = ls_Settings.contrast_b = ls_Settings.contrast_a = 1.0f;
  ls_Settings.gamma_r = ls_Settings.gamma_g = ls_Settings.gamma_b = ls_Settings.gamma_a = 1.0f;
  ls_ApplyGammaSettings();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(dd_GammaOffset[k], offset[k]);
}

TEST(D8Bmp, TwentyFourBitsBottomUpWithPaddedRows) {
  const std::string dir = ftree_MakeTemp("d8bmp");
  const uint32_t px[6] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112};
  ASSERT_TRUE(d8_WriteBmp24((dir + "/a.bmp").c_str(), px, 3, 2));
  const std::string b = ftree_ReadFile(dir + "/a.bmp");
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(b[28]), 24);
  // The bottom row first, blue green red, padded to 12 bytes.
  EXPECT_EQ(uint8_t(b[54]), 0x0C);
  EXPECT_EQ(uint8_t(b[56]), 0x0A);
  EXPECT_EQ(uint8_t(b[66]), 0x03);
  EXPECT_FALSE(d8_WriteBmp24((dir + "/no/such/folder/a.bmp").c_str(), px, 3, 2));
  ftree_Remove(dir);
}

// The drag on a 1024 x 720 map: the mouse range keeps the scroll within 0 .. 512 and 0 .. 360;
// the release restores range, cursor flag and position.
TEST(D8Drag, TheMapStopsAtItsEdges) {
  constexpr int32_t kWin = 7;
  d2_Wins[kWin] = d2_Win{};
  d2_Wins[kWin].in_use = 1;
  d2_Wins[kWin].scroll_x = 100, d2_Wins[kWin].scroll_y = 50;
  d8_ResetAdditions();
  inp_MinX = 0, inp_MaxX = 790, inp_MinY = 0, inp_MaxY = 599;
  inp_CursorFree = 1;
  auto frame = [&](bool held, int32_t x, int32_t y) {
    inp_Frame.left_held = held;
    // The input layer keeps the mouse in its range.
    inp_Frame.x = int16_t(std::clamp(x, inp_MinX, inp_MaxX));
    inp_Frame.y = int16_t(std::clamp(y, inp_MinY, inp_MaxY));
    return ob_DragKarte(kWin, 1024, 720);
  };
  EXPECT_FALSE(frame(true, 300, 200)); // the press: nothing moved yet
  EXPECT_TRUE(ob_KarteDragging());
  EXPECT_EQ(inp_CursorFree, 0);
  EXPECT_EQ(inp_MinX, 200);
  EXPECT_EQ(inp_MaxX, 712);
  EXPECT_EQ(inp_MinY, 150);
  EXPECT_EQ(inp_MaxY, 510);
  EXPECT_TRUE(frame(true, 0, 0)); // far beyond the edge
  EXPECT_EQ(d2_Wins[kWin].scroll_x, 0);
  EXPECT_EQ(d2_Wins[kWin].scroll_y, 0);
  EXPECT_FALSE(frame(true, -50, -50));
  EXPECT_TRUE(frame(true, 2000, 2000));
  EXPECT_EQ(d2_Wins[kWin].scroll_x, 1024 - KARTE_VIEW_W);
  EXPECT_EQ(d2_Wins[kWin].scroll_y, 720 - KARTE_VIEW_H);
  EXPECT_FALSE(frame(false, 712, 510)); // the release
  EXPECT_FALSE(ob_KarteDragging());
  EXPECT_EQ(inp_CursorFree, 1);
  EXPECT_EQ(inp_MaxX, 790);
  EXPECT_EQ(inp_MaxY, 599);
  EXPECT_EQ(d2_Wins[kWin].scroll_x, 512); // the scroll stays where the drag left it
  d2_Wins[kWin] = d2_Win{};
  inp_Frame = inp_State{};
}

} // namespace
