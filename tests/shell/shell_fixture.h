// A program started as far as its display: the headless window, the platform services, the
// display, the input and the 2D layer on the demo data set's archive, with the time base in
// its manual mode stepped at the start of every frame. Torn down by the program's own
// shut-down.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/ddraw.h"
#include "host/input.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/sv_ops.h"
#include "shell/winproc.h"
#include "tests/fixtures/file_tree.h"
#include "tests/shell/shell_reset.h"

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("shell_test");
    ASSERT_FALSE(dir.empty());
    shellt_ResetProgram(dir.c_str(), VOBRA_GAMEDATA_BASE, VOBRA_GAMEDATA_BASE); // settings and logs go to dir
    setenv("VOBRA_ERR_FLAGS", "2", 1); // messages become recorded boxes
    ASSERT_EQ(main_CreateWindow(LS_WINDOWED), 1);
    ASSERT_EQ(main_StartServices(), 1);
    ASSERT_EQ(main_OpenGraphics(LS_WINDOWED), 1) << main_FailedStep();
    unsetenv("VOBRA_ERR_FLAGS");
    ticks_per_frame = 1;
    sv_SetFrameProc(tick);
  }
  void TearDown() override {
    main_Shutdown();
    sv_SetFrameProc(nullptr);
    sv_ResetOps();
    host_SetProgramDir(nullptr);
    ftree_Remove(dir);
  }
  static void tick() {
    for (int32_t i = 0; i < ticks_per_frame; ++i) tb_TimerProc();
  }
  // The texts of the error messages shown since the start.
  bool Reported(const char* text) const {
    for (int i = 0; i < host_MessageBoxCount(); ++i)
      if (std::string(host_MessageBoxText(i)) == text) return true;
    return false;
  }
  static inline int32_t ticks_per_frame = 1;
  std::string dir;
};
