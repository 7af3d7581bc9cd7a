// The game screen's per-frame steps: the event bar's part of the right-click step, then the
// back step; least bodies for the rest.
#include "shell/ingame/sv_view.h"

#include "shell/ingame/sv_pick.h"

#include "actions/he.h"
#include "actions/he_event.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_input.h"

int32_t sv_PlayerBarGebaeude = -1;
uint8_t sv_ShownSelection[SV_SHOWN_SELECTION_SLOTS] = {};

namespace {

constexpr uint8_t KEY_RETURN = 28;
// Message actions that answer a right click as their close button.
bool answers_close(uint8_t type) { return type == 17 || type == 38 || type == 105; }
constexpr uint8_t HE_TUTORIAL_STEP = 135;

} // namespace

void sv_RightClickStep(int32_t) {
  const bool right = inp_Frame.right_released != 0;
  // An open message takes the right click and Return alone.
  if (he_EventBarSelected) {
    if (!right && inp_LastKey != KEY_RETURN) return;
    const HE* a = he_EventBarSelected->action;
    if (a && answers_close(a->type))
      he_CloseSelectedRequest = 1;
    else if (!a || a->type != HE_TUTORIAL_STEP) // the tutorial steps on by itself
      he_SelectEventBarEntry(nullptr);
    inp_ClearButtons();
    return;
  }
  // A right click on an entry of the bar removes it.
  if (!right || d2_HoverObj < 0) return;
  for (he_EventBarSlot& s : he_EventBar)
    if (s.action && s.icon >= 0 && s.icon == d2_HoverObj) {
      he_RemoveFromEventBar(s.action);
      inp_ClearButtons();
      return;
    }
  sv_BackStep();
}

void sv_QuickJump(gm_GebaeudeInst*, int32_t, const char*) {}
bool sv_QuickJumpPending() { return false; }
void sv_UpdateDayLight(const gm_Date*) {}
void sv_UpdateGameCamera() {}
bool sv_CameraBusy() { return false; }
void sv_CollectRoomCharacters(gm_GebaeudeInst*) {}
void sv_UpdateRoomScripts(gm_GebaeudeInst*) {}
void sv_UpdateWeatherHour() {}
void sv_UpdateWeatherFrame() {}
bool sv_DragBoxActive() { return false; }
void sv_UpdateDragBox(int32_t) {}
void sv_DrawDragBox() {}
bool sv_MouseCaptured() { return false; }
void sv_ClickCommands() {}
void sv_UpdateTooltip() {}
bool sv_GamePanelOpen() { return false; }
void sv_UpdateHud(int32_t, int32_t) {}
void sv_DrawSpeechBubbles() {}
void sv_DrawCameraArrows() {}
int32_t sv_WindowButtonClicked() { return -1; }
