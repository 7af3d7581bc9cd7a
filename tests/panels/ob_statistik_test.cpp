// The town's statistics windows on the real frame driver, headless: each shows the town's
// figures in its windows, requests nothing and closes on a right click with its form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_date.h"
#include "panels/ob_statistik.h"
#include "tests/shell/box_fixture.h"
#include "town/stadt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

using boxt::BoxTest;

// Each test gets its own two forms and a freshly initialised town, because the town state and the
// current date are globals that would otherwise carry figures from one test into the next.
struct Statistik : BoxTest {
  void SetUp() override {
    BoxTest::SetUp();
    if (HasFatalFailure()) return;
    write_form("statistics", {boxt::text_window(620, 460), boxt::sub_window(12, 60, 300, 390),
                              boxt::sub_window(320, 60, 140, 390), boxt::sub_window(468, 60, 140, 390)});
    write_form("statistics_taxes", {boxt::text_window(320, 380)});
    // The forms are written first and the file system is then restarted on the directory, so it
    // starts with them already in place.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    cm_Init();
    stadt_InitStadt();
  }
  void TearDown() override {
    stadt_InitStadt();
    gm_CurrentDate = {};
    BoxTest::TearDown();
  }
  // What window n of the open form shows, read in the frame before the close.
  static std::string Shown(const char* form, int32_t n) {
    const d2_Win* w = form_win(form, n);
    // The text length bounds the search for the terminator, so an unterminated text is not read
    // past its end. A negative length counts as 0, and a missing window or text gives an empty
    // string.
    return w && w->text ? std::string(w->text, strnlen(w->text, size_t(w->text_len > 0 ? w->text_len : 0))) : "";
  }
};

TEST_F(Statistik, BothWindowsShowTheTownsFiguresAndCloseOnARightClick) {
  stadt_MoeglicheEinwohner = 412.5f;
  stadt_Einwohner = 300.25f;
  stadt_KlassenWert[1].summe = 3.5f;
  gm_CurrentDate = {20, 10, 0, 0};
  stadt_State.steuern[0][16] = 777;
  struct Case {
    void (*open)();
    const char* form;
    int32_t window;
    const char* shows;
  } const kCases[] = {{stadt_ShowStatistik, "statistics", 0, "412.5"},
                      {stadt_ShowStatistik, "statistics", 2, "3.500"},
                      {stadt_ShowSteuern, "statistics_taxes", 0, "Runde 20:"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shows);
    // The frame script captures nothing, so the text it reads and the case it works on must be
    // static for it to reach them.
    static std::string seen;
    static const Case* now;
    seen.clear();
    now = &c;
    const int32_t before = cm_RequestCount;
    // The text is read in frame 2 and the click comes in frame 3, since after the close there is
    // no window left to read.
    boxt::g_script = [](int32_t frame) {
      if (frame == 2) seen = Shown(now->form, now->window);
      if (frame == 3) BoxTest::right_click();
    };
    boxt::g_frames = 0;
    c.open();
    // A substring is enough: "412.5" is found in any longer line or with more decimals behind it.
    EXPECT_NE(seen.find(c.shows), std::string::npos) << seen;
    // A count below 10 shows that the click of frame 3 ended the window soon after.
    EXPECT_LT(boxt::g_frames, 10);
    EXPECT_EQ(cm_RequestCount, before);
    EXPECT_EQ(sv_MasterTop, 0);
    EXPECT_EQ(forms_open(), 0);
  }
}

} // namespace
