// Set-up of the message-box and sync-point tests: the text-output fixture (fonts, the inline
// button graphic, texts), the six box forms written as form files, a headless window with the
// input devices opened on it so that input comes through the injector, the manual time base,
// the fake millisecond clock, a single-player command layer, and a script run at the start of
// every frame of the frame driver.
#pragma once
#include "tests/display/io_fixture.h"

#include <functional>
#include <string>

#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "host/input.h"
#include "host/timer.h"
#include "host/window.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/start.h"
#include "tests/fixtures/form_writer.h"
#include "units/d2.v1/d2_prop.h"
#include "units/net/net.h"

namespace boxt {

constexpr int32_t kKeyEscape = 1, kKeyReturn = 28, kKeyDown = 208;

inline std::function<void(int32_t frame)> g_script;
inline int32_t g_frames = 0;
inline void run_script() {
  int32_t frame = g_frames++;
  if (frame > 2000) { // a loop that never ends fails instead of hanging
    if (frame == 2001) ADD_FAILURE() << "the loop did not end";
    sv_CloseTopScreens(1);
    main_QuitProgram = 1;
    return;
  }
  if (g_script) g_script(frame);
}

// A top-level text window.
inline formw_Win text_window(int16_t width, int16_t height) {
  formw_Win w;
  w.width = width, w.height = height;
  w.flags = D2_WF_TEXT;
  return w;
}

inline formw_Win sub_window(int16_t x, int16_t y, int16_t width, int16_t height) {
  formw_Win w;
  w.x = x, w.y = y, w.width = width, w.height = height;
  w.flags = D2_WF_TEXT;
  w.parent = 1;
  return w;
}

struct BoxTest : IoTest {
  host_Window* window = nullptr;
  bool skip_very_big = false; // a data set without that form

  void SetUp() override {
    IoTest::SetUp();
    if (HasFatalFailure()) return;
    d2_CloseWin(win);
    write_forms();
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    window = host_WindowOpen("boxes", 800, 600, HOST_WINDOW_HEADLESS);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(inp_Open(window, nullptr, 1), 1);
    inp_SetCursorPos(5, 5); // over nothing
    tb_Reset();
    cm_NextPollTick = 0; // the poll cadence starts with the ticks
    host_TimeSetFake(1000);
    nt_Reset();
    cm_Start();
    main_QuitGame = 0;
    main_QuitProgram = 0;
    sv_ResetMaster();
    sv_ResetBoxes();
    sv_SyncSlot = -1;
    sv_MasterFlags = SV_WORD_PANEL;
    g_frames = 0;
    g_script = nullptr;
    sv_SetFrameProc(run_script);
  }
  void TearDown() override {
    sv_SetFrameProc(nullptr);
    g_script = nullptr;
    sv_ResetMaster();
    sv_ResetBoxes();
    main_QuitProgram = 0;
    cm_Close();
    nt_Reset();
    host_TimeClearFake();
    tb_Reset();
    inp_Close();
    if (window) host_WindowClose(window);
    IoTest::TearDown();
  }

  void write_form(const char* name, const std::vector<formw_Win>& wins) {
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/misc/" + name + ".form").c_str(), formw_Build(wins, 2)));
  }
  void write_forms() {
    ASSERT_TRUE(ftree_MakeDirs(dir + "/forms/misc"));
    // The plain box's text window holds a sub-window: its placeholder is no answer.
    write_form("Messagebox", {text_window(400, 200), sub_window(0, 170, 400, 30)});
    write_form("Messagebox_Autosize", {text_window(420, 200)});
    write_form("Messagebox_BIG", {text_window(500, 300)});
    if (!skip_very_big) write_form("Messagebox_VERY_BIG", {text_window(600, 400)});
    write_form("Messagebox_NONE_PERGA", {text_window(400, 200), sub_window(10, 10, 380, 150)});
    write_form("MessageBoxGreen",
               {text_window(400, 260), sub_window(10, 10, 380, 30), sub_window(10, 50, 380, 160)});
  }

  // The open form loaded from "misc\<name>" (the newest of two), null when none.
  static d2_Form* form(const char* name, bool newest = false) {
    std::string full = std::string("misc\\") + name;
    d2_Form* found = nullptr;
    for (d2_Form& f : d2_Forms)
      if (f.in_use && full == f.name && (!found || newest)) found = &f;
    return found;
  }
  static d2_Win* form_win(const char* name, int32_t n, bool newest = false) {
    d2_Form* f = form(name, newest);
    return f && n < f->window_count ? d2_GetWin(f->windows[n]) : nullptr;
  }
  // The n-th object of a window that is no sub-window placeholder.
  static const d2_Obj* answer(const d2_Win* w, int32_t n) {
    for (int32_t i = 0; w && i < w->object_count; ++i) {
      const d2_Obj* o = d2_GetObj(w->objects[i]);
      if (o && o->kind != D2_OBJ_WINDOW && n-- == 0) return o;
    }
    return nullptr;
  }
  // A left click near the object's left end (the text layout widens inline buttons to one
  // width without moving the ones behind, so a button's middle may lie under the next one):
  // the press reaches the frame after the next.
  static void click(const d2_Obj* o) {
    ASSERT_NE(o, nullptr);
    inp_SetCursorPos(o->x + 8, o->y + o->height / 2);
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  }
  static void right_click() {
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
  }
  // A key: seen in this very frame.
  static void key(int32_t scan) {
    host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(scan), HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(scan), 0);
  }
  static void ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) tb_TimerProc();
  }
  // True when the next button change the input layer hands out is a right release.
  static bool right_release_next() {
    for (const inp_State& s : inp_Queue)
      if (s.queued) return s.right_released != 0;
    return false;
  }
  static int32_t forms_open() {
    int32_t n = 0;
    for (const d2_Form& f : d2_Forms) n += f.in_use ? 1 : 0;
    return n;
  }
};

} // namespace boxt
