// The tutorial's event-bar action.
#include "actions/handlers/he_tutorial.h"

#include "actions/he.h"
#include "gamestate/gm_hooks.h"

namespace {
enum : int32_t { kOpen = 0, kRunning = 1, kEnd = 2 };
}

void he_AllocType135(HE* action) {
  if (gm_Hook.FTSetEventHE(action) != 0) {
    he_Free(action); // no tutorial runs
    return;
  }
  action->phase = kOpen;
}

void he_RunType135(HE* action) {
  if (!main_InGame) return;
  switch (action->phase) {
    case kOpen:
      // A non-zero result means the window did not open for a running tutorial, and the next run
      // goes straight to the closing steps.
      action->phase = gm_Hook.FTOpenMainWindow() != 0 ? kEnd : kRunning;
      break;
    case kRunning:
      if (gm_Hook.FTUpdate() != 0) action->phase = kEnd;
      break;
    case kEnd:
      // The event link is cleared before the action it refers to is freed; nothing after he_Free
      // may touch the action.
      gm_Hook.FTCloseMainWindow();
      gm_Hook.FTClearEventHE();
      he_Free(action);
      main_QuitGame = 1;
      gm_Hook.sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
      break;
    default:
      break;
  }
}
