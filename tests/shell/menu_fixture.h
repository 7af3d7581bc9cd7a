// The menus over the demo data set: a program started as far as its display (the Shell
// fixture) with the texts and the game tables, no music, and a feeder that plays a list of
// steps into the window, each when its screen has been on top for a frame, the way a user
// waits for a screen before pressing a key.
#pragma once
#include <string>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_persondata.h"
#include "host/input.h"
#include "host/window.h"
#include "platform/txt.h"
#include "shell/menus/menu_ops.h"
#include "shell/menus/new_player.h"
#include "shell/missions/main_auftrag.h"
#include "tests/shell/shell_fixture.h"

namespace menu_test {

enum Action { KEY, RIGHT, LEFT, PROBE };

struct Step {
  sv_ScreenId screen;
  Action action;
  int32_t value = 0; // the key's scan code
  void (*probe)() = nullptr; // PROBE: looks at the screen in that frame
};

inline std::vector<Step> g_steps;
inline size_t g_next = 0;
inline int32_t g_frames = 0;
inline bool g_timed_out = false;
inline int32_t g_wait = 0;
constexpr int32_t kFrameLimit = 2000; // a hang guard: the full creation takes about 700

inline sv_ScreenId Top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

inline void Feed() {
  tb_TimerProc();
  host_Window* window = host_WindowMain();
  if (++g_frames > kFrameLimit && !g_timed_out) {
    g_timed_out = true;
    host_WindowInjectQuit(window);
    return;
  }
  // A closing screen's last frame and a click's frames take no new input.
  if (g_wait > 0) {
    --g_wait;
    return;
  }
  if (sv_MasterCloseCount > 0 || g_next >= g_steps.size() || Top() != g_steps[g_next].screen) return;
  const Step& s = g_steps[g_next++];
  switch (s.action) {
  case KEY:
    // The pointer waits in a corner: a member under it would take the highlight.
    host_InputSetCursorPos(window, 4, 4);
    host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(s.value), HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(s.value), 0);
    break;
  case PROBE:
    s.probe();
    break;
  case RIGHT:
  case LEFT: {
    host_InputSetCursorPos(window, 4, 4);
    uint32_t button = s.action == RIGHT ? HOST_MOUSE_BUTTON1 : HOST_MOUSE_BUTTON0;
    host_InputInject(HOST_INPUT_MOUSE, button, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_MOUSE, button, 0);
    g_wait = 3; // the press and the release reach the screens one frame each
    break;
  }
  }
}

// Scan codes of the lower-case letters (the German layout: no y or z here).
inline int32_t ScanOf(char c) {
  static const char* rows[] = {"qwertuiop", "asdfghjkl", "xcvbnm"};
  static const int32_t first[] = {16, 30, 45};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return first[r] + i + (r == 0 && i >= 5 ? 1 : 0);
  return 0;
}

constexpr int32_t kEscape = 1, kBackspace = 14, kReturn = 28, kUp = 200, kDown = 208;

} // namespace menu_test

class MenuTest : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    txt_SetLanguage("english");
    ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
    ASSERT_EQ(gm_Open(VOBRA_GAMEDATA_BASE "data\\"), 0);
    ls_Start.msx = 0;
    main_ResetMenuOps();
    main_ClearNewPlayer();
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    menu_test::g_steps.clear();
    menu_test::g_next = 0;
    menu_test::g_frames = 0;
    menu_test::g_timed_out = false;
    menu_test::g_wait = 0;
    sv_SetFrameProc(menu_test::Feed);
  }
  void TearDown() override {
    main_ResetMenuOps();
    gm_Close();
    txt_CloseAll();
    Shell::TearDown();
  }
  void Key(sv_ScreenId screen, int32_t scan, int32_t times = 1) {
    for (int32_t i = 0; i < times; ++i) menu_test::g_steps.push_back({screen, menu_test::KEY, scan});
  }
  void Type(sv_ScreenId screen, const char* text) {
    for (const char* c = text; *c; ++c) Key(screen, menu_test::ScanOf(*c));
  }
  void Right(sv_ScreenId screen) { menu_test::g_steps.push_back({screen, menu_test::RIGHT, 0}); }
  void Left(sv_ScreenId screen) { menu_test::g_steps.push_back({screen, menu_test::LEFT, 0}); }
  void Probe(sv_ScreenId screen, void (*probe)()) { menu_test::g_steps.push_back({screen, menu_test::PROBE, 0, probe}); }
  // Every step was played and nothing had to be ended by force.
  void ExpectAllPlayed() const {
    EXPECT_EQ(menu_test::g_next, menu_test::g_steps.size()) << "steps left over";
    EXPECT_FALSE(menu_test::g_timed_out) << "a screen never closed; waiting at step " << menu_test::g_next;
  }
};
