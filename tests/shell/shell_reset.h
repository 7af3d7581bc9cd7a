// A fresh start of the program's services for a headless run: the program folder (settings
// file and logs), the headless window on the manual timer, the platform's and the shell's
// state reset, the settings at their defaults with the game and graphics paths given.
#pragma once
#include <cstdio>

#include "host/ddraw.h"
#include "host/input.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/sv_ops.h"

inline void shellt_ResetProgram(const char* program_dir, const char* game_path, const char* gfx_path) {
  host_SetProgramDir(program_dir);
  host_SetHeadless(true);
  host_TimerSetManual(true);
  host_ClearMessageBoxes();
  host_WindowResetRecord();
  host_DDReset();
  host_InputReset();
  inp_Reset();
  tb_Reset();
  sv_ResetOps();
  main_ResetStart();
  ls_ResetSettings();
  std::snprintf(ls_Start.game_path, sizeof ls_Start.game_path, "%s", game_path);
  std::snprintf(ls_Start.gfx_path, sizeof ls_Start.gfx_path, "%s", gfx_path);
}
