// Activation restores the display, redraws and presents the last frame, and takes the time
// base, the sound device and the mouse back; deactivation gives them up. The suspend veto of
// the platform has no counterpart here: nothing asks a program whether the machine may sleep.
#include "shell/winproc.h"

#include "host/window.h"
#include "platform/inp.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "shell/menus/ls_menus.h"
#include "shell/settings.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_vesa.h"

uint8_t main_AppInactive = 0;
uint8_t main_EngineOpen = 0;

namespace {

constexpr uint32_t RESTORE_RETRY_MS = 10;

void activate(host_Window* window) {
  if (main_EngineOpen) {
    // Retried until the surfaces are back, but a quit request still ends the program.
    while (!dd_RestoreSurfaces())
      if (host_WindowCheckQuit(window, RESTORE_RETRY_MS)) break;
    sv_Op.d3_RestoreTextures(1);
    d2_RestoreRedrawRects();
    if (d2_WorkSurface && d2_BackStore) {
      gfx_LockSurface(d2_WorkSurface);
      if (d2_WorkSurface->pixels) {
        gfx_UnlockSurface(d2_WorkSurface);
        gfx_Blit(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_BackStore, 0, 0, d2_WorkSurface);
        gfx_LockSurface(d2_WorkSurface);
        d2_DrawAll();
        gfx_UnlockSurface(d2_WorkSurface);
        sv_Op.dd_Flip();
        gfx_Blit(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_BackStore, 0, 0, d2_WorkSurface);
      } else {
        gfx_UnlockSurface(d2_WorkSurface);
      }
    }
    tb_Frozen.store(ls_ClockHolds()); // the pause and the options keep their hold
    sfx_ReacquireAll(window, SFX_REACQUIRE_MESSAGE);
    inp_AcquireMouse(1);
  }
  main_AppInactive = 0;
}

void deactivate(host_Window* window) {
  main_AppInactive = 1;
  if (main_EngineOpen) {
    inp_AcquireMouse(0);
    sfx_ReleaseDevice();
    tb_Frozen.store(ls_ClockHolds() + 1);
  }
  // The platform puts the window at the bottom of the z-order in every mode; a windowed game
  // here stays where the desktop has it, and only a full-screen one gets out of the way.
  if (ls_Start.display_mode >= LS_FULLSCREEN) // modes 3 and 4
    host_WindowMinimise(window);
}

} // namespace

void main_WindowActivate(host_Window* window, int active) {
  if (active && main_AppInactive) {
    activate(window);
    sv_Op.dd_CheckDeviceLost(); // a lost device is restored once the window is back
  } else if (!active && !main_AppInactive)
    deactivate(window);
}

void main_WindowMessage(host_Window* window, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == SFX_REACQUIRE_MESSAGE)
    sfx_ReacquireDevice(reinterpret_cast<tp_sfx_output*>(wparam), window, SFX_REACQUIRE_MESSAGE);
}

void main_InstallWindowProc(host_Window* window) {
  host_WindowSetActivateProc(window, main_WindowActivate);
  host_WindowSetMessageProc(window, main_WindowMessage);
}

void main_ResetWindowProc() {
  main_AppInactive = 0;
  main_EngineOpen = 0;
}
