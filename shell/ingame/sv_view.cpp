// The game screen's per-frame steps: the event bar's part of the right-click step, then the
// back step; least bodies for the rest.
#include "shell/ingame/sv_view.h"

#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_pick.h"

#include "actions/he.h"
#include "actions/he_event.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "platform/inp.h"
#include "shell/master.h"
#include "units/d2.v1/d2_input.h"

int32_t sv_PlayerBarGebaeude = -1;
gm_Character* sv_RoomCharacters[SV_ROOM_CHARACTERS] = {};
int32_t sv_RoomCharacterCount = 0;
uint8_t sv_ShownSelection[SV_SHOWN_SELECTION_SLOTS] = {};

namespace {

constexpr uint8_t KEY_RETURN = 28;
// Message actions that answer a right click as their close button.
bool answers_close(uint8_t type) { return type == 17 || type == 38 || type == 105; }
constexpr uint8_t HE_TUTORIAL_STEP = 135;

bool same(const d3_Vec3& a, const d3_Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

} // namespace

void sv_RightClickStep(int32_t word) {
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
  // A right click on an entry of the bar removes it; any other steps back.
  if (right && d2_HoverObj >= 0)
    for (he_EventBarSlot& s : he_EventBar)
      if (s.action && s.icon >= 0 && s.icon == d2_HoverObj) {
        he_RemoveFromEventBar(s.action);
        inp_ClearButtons();
        return;
      }
  sv_BackStep();
  if (word & SV_MF_LOCATION) sv_UpdateInfoPanel();
}

void sv_QuickJump(gm_GebaeudeInst*, int32_t, const char*) {}
bool sv_QuickJumpPending() { return false; }
void sv_UpdateDayLight(const gm_Date*) {}
// Of the game camera so far only its keeping of the outdoor view: while the game screen is
// the top screen and no building is open, a moved camera goes into the local player's dynasty
// record, from which the town view's set-up takes it back.
void sv_UpdateGameCamera() {
  d3_Object* cam = d3_MainCamera;
  if (!cam || d3_CurrentUniverse != 0 || lc_OpenBuilding() || !gm_CurrentPlayer) return;
  if (sv_MasterTop <= 0 || sv_MasterStack[sv_MasterTop].identity != sv_GameScreen) return;
  d3_Vec3 pos{}, angles{};
  float zoom = 0.0f;
  if (init_GetSavedCamera(gm_CurrentPlayer, &pos, &angles, &zoom) && same(pos, cam->pos) && same(angles, cam->angles))
    return;
  init_SaveCamera(gm_CurrentPlayer, &cam->pos, &cam->angles, init_TownZoom);
}
bool sv_CameraBusy() { return false; }
void sv_CollectRoomCharacters(gm_GebaeudeInst* building) {
  for (gm_Character*& c : sv_RoomCharacters) c = nullptr;
  sv_RoomCharacterCount = 0;
  const int32_t where = building ? building->id : -1;
  for (gm_Character& p : gm_Characters) {
    if (sv_RoomCharacterCount >= SV_ROOM_CHARACTERS_USED) break;
    if (p.slot == GM_SLOT_NONE) continue;
    ch_Character* fig = gm_GetCharFigur(&p);
    if (!fig || ch_GetBuildingId(fig) != where) continue;
    sv_RoomCharacters[sv_RoomCharacterCount++] = &p;
    if (building && sv_RoomCharacterCount > SV_ROOM_CHARACTERS_SHOWN) d3_Hook.ch_SetVisible(fig, 0);
  }
}
void sv_UpdateRoomScripts(gm_GebaeudeInst*) {}
void sv_UpdateWeatherHour() {}
void sv_UpdateWeatherFrame() {}
bool sv_DragBoxActive() { return false; }
void sv_UpdateDragBox(int32_t) {}
void sv_DrawDragBox() {}
bool sv_MouseCaptured() { return false; }
// Of the click orders so far the walk and the gate: a left click on the ground of an open
// building sends the selected persons there, one on a contact gate through it into its room;
// a right click lets them go.
void sv_ClickCommands() {
  if (!sv_PickState.selected_count) return;
  if (inp_Frame.right_released) {
    sv_ResetCharacterFlags();
    return;
  }
  const sv_PickSet& h = sv_PickState.hover;
  if (!inp_Frame.left_released || !lc_OpenBuilding() || d2_HoverWin >= 0) return;
  if (h.gate_room) {
    if (d3_CurrentUniversePtr && d3_CurrentUniversePtr->walk_grid) sv_GateSelected(h.object, h.gate_room);
    return;
  }
  if (h.object || h.objekt || h.gebaeude) return;
  sv_WalkSelected(inp_Frame.x, inp_Frame.y);
}
void sv_DrawSpeechBubbles() {}
void sv_DrawCameraArrows() {}
