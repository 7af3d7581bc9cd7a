// Least bodies of the game screen's per-frame steps.
#include "shell/ingame/sv_view.h"

int32_t sv_PlayerBarGebaeude = -1;

void sv_RightClickStep(int32_t) {}
bool sv_QuickJumpPending() { return false; }
void sv_UpdateDayLight(const gm_Date*) {}
void sv_UpdateGameCamera() {}
bool sv_CameraBusy() { return false; }
void sv_CollectRoomCharacters(gm_GebaeudeInst*) {}
void sv_UpdateRoomScripts(gm_GebaeudeInst*) {}
void sv_UpdatePlayerBar(gm_GebaeudeInst*) {}
void sv_UpdateWeatherHour() {}
void sv_UpdateWeatherFrame() {}
bool sv_DragBoxActive() { return false; }
void sv_UpdateDragBox(int32_t) {}
void sv_DrawDragBox() {}
void sv_HoverPick(int32_t) {}
bool sv_MouseCaptured() { return false; }
bool sv_HoverAsksTooltip() { return false; }
void sv_ClearHover() {}
void sv_HandleObjects() {}
void sv_ClickCommands() {}
void sv_UpdateTooltip() {}
bool sv_GamePanelOpen() { return false; }
void sv_UpdateHud(int32_t, int32_t) {}
void sv_DrawSpeechBubbles() {}
void sv_DrawCameraArrows() {}
int32_t sv_WindowButtonClicked() { return -1; }
