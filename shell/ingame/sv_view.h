// The game screen's per-frame steps that the frame driver runs: the right-click and location
// step, the pointer over the 3D view (hover pick, object handling, click commands, the drag
// box), the persons of the view with their room scripts and the player bar, daylight and
// weather, the camera, the game panel's display and the overlays (the tooltip step is in
// sv_tooltip.h).
// Least bodies until the in-game screen: nothing is open. The hover pick and the object
// handling are in sv_pick.h.
#pragma once
#include <cstdint>

#include "shell/ingame/sv_weather.h"

struct gm_Date;
struct gm_GebaeudeInst;

// The building the player bar shows (its id), -1 none; the frame driver sets it.
extern int32_t sv_PlayerBarGebaeude;

// The figure picking's shown-selection byte of every person slot: the highlight as it was
// last drawn, so a figure is re-shaded only when its highlight changes.
constexpr int32_t SV_SHOWN_SELECTION_SLOTS = 768;
extern uint8_t sv_ShownSelection[SV_SHOWN_SELECTION_SLOTS];

void sv_RightClickStep(int32_t word);
void sv_UpdateGameCamera();
bool sv_CameraBusy();
// The persons whose figures stand in the building (null: outdoors), in slot order: at most
// 31; inside a building every one from the 9th on is hidden.
constexpr int32_t SV_ROOM_CHARACTERS = 32;
constexpr int32_t SV_ROOM_CHARACTERS_USED = 31;
constexpr int32_t SV_ROOM_CHARACTERS_SHOWN = 8;
struct gm_Character;
extern gm_Character* sv_RoomCharacters[SV_ROOM_CHARACTERS];
extern int32_t sv_RoomCharacterCount;
void sv_CollectRoomCharacters(gm_GebaeudeInst* building);
void sv_UpdatePlayerBar(gm_GebaeudeInst* building);
bool sv_DragBoxActive();
void sv_UpdateDragBox(int32_t second_mode);
void sv_DrawDragBox();
bool sv_MouseCaptured();
void sv_ClickCommands();
bool sv_GamePanelOpen();
void sv_UpdateHud(int32_t mode, int32_t word);
void sv_DrawCameraArrows();
// The graphic of the camera-step arrows (eight frames) and the right click's sound.
constexpr int32_t SV_GFX_CAMERA_ARROWS = 1233;
constexpr const char* SV_SND_RIGHT_CLICK = "MausclickRechts_s_01";
// The window button clicked this frame, 0 to 5, -1 none.
int32_t sv_WindowButtonClicked();
