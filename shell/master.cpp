// The frame driver's least body: one frame in the order the frame driver runs it, with only
// the steps the boxes and waits need so far.
#include "shell/master.h"

#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_sync.h"
#include "shell/start.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_vesa.h"

int32_t sv_MasterFlags = 0;
int32_t sv_MasterTop = 0;
int32_t sv_MasterCloseCount = 0;
sv_LoopFunction sv_MasterStack[SV_MASTER_ENTRIES];

namespace {

sv_FrameProc frame_proc = nullptr;

// The stack step for a call with an identity: true when the caller goes on.
bool stack_step(sv_LoopFunction identity) {
  bool result;
  if (sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop] == identity) {
    result = true;
  } else if (sv_MasterCloseCount > 0) {
    result = false; // nothing opens while screens close
  } else {
    bool found = false;
    for (sv_LoopFunction f : sv_MasterStack) found = found || f == identity;
    if (found) {
      err_Message("MASTER(): Function already registrated!");
      result = false;
    } else if (sv_MasterTop >= SV_MASTER_ENTRIES - 1) {
      err_Message("MASTER(): Too many screens!");
      result = false;
    } else {
      sv_MasterStack[++sv_MasterTop] = identity;
      result = true;
    }
  }
  if (result && sv_MasterCloseCount > 0) {
    --sv_MasterCloseCount;
    sv_MasterStack[sv_MasterTop] = nullptr;
    if (sv_MasterTop > 0) --sv_MasterTop;
    result = false;
  }
  return result;
}

void draw_2d() {
  if (!d2_IsOpen() || !d2_WorkSurface) return;
  d2_RestoreRedrawRects();
  if (gfx_LockSurface(d2_WorkSurface)) {
    d2_DrawAll();
    gfx_UnlockSurface(d2_WorkSurface);
    d2_DrawFades(d2_WorkSurface);
  }
  dd_Flip();
}

} // namespace

int32_t sv_PumpMessages() {
  host_Window* w = host_WindowMain();
  if (w && !host_WindowPump(w)) main_QuitProgram = 1;
  return 1;
}

bool MASTER(sv_LoopFunction identity, int32_t word) {
  sv_MasterFlags = word;
  if (frame_proc) frame_proc();
  sv_PumpMessages();
  inp_Update();
  // A screen's first frame: the click that opened it does not act in it.
  if (identity && (sv_MasterTop == 0 || sv_MasterStack[sv_MasterTop] != identity)) inp_ClearButtons();
  if (word & SV_MF_2D_INPUT) d2_HandleInput();
  bool result = identity ? stack_step(identity) : true;
  if ((word & SV_MF_COMMANDS) && tb_Ticks.load() > cm_NextPollTick) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand(sv_SyncSlot);
    cm_NextPollTick = tb_Ticks.load() + SV_POLL_TICKS;
  }
  if ((word & SV_MF_2D_DRAW) && result) draw_2d();
  inp_ReadMouse();
  sv_FrameCount.fetch_add(1);
  return result;
}

void sv_CloseTopScreens(int32_t n) { sv_MasterCloseCount = n > 0 ? n : 0; }

void sv_SetFrameProc(sv_FrameProc proc) { frame_proc = proc; }

void sv_ResetMaster() {
  sv_MasterFlags = 0;
  sv_MasterTop = 0;
  sv_MasterCloseCount = 0;
  for (sv_LoopFunction& f : sv_MasterStack) f = nullptr;
}
