// The game screen's per-frame steps: the event bar's part of the right-click step, then the
// back step; least bodies for the rest.
#include "shell/ingame/sv_view.h"

#include "shell/ingame/sv_bubbles.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_pick.h"

#include <algorithm>
#include <cmath>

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
#include "display/d2_archive.h"
#include "display/shp_draw.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/sb.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_obj.h"

int32_t sv_PlayerBarGebaeude = -1;
gm_Character* sv_RoomCharacters[SV_ROOM_CHARACTERS] = {};
int32_t sv_RoomCharacterCount = 0;
uint8_t sv_ShownSelection[SV_SHOWN_SELECTION_SLOTS] = {};

namespace {

constexpr uint8_t KEY_RETURN = 28;
// Message actions that answer a right click as their close button.
bool answers_close(uint8_t type) { return type == 17 || type == 38 || type == 105; }
constexpr uint8_t HE_TUTORIAL_STEP = 135;


} // namespace

void sv_RightClickStep(int32_t word) {
  const bool right = inp_Frame.right_released != 0;
  const bool game_on_top = sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen;
  if (right && (!game_on_top || sv_PickState.selected_count || sv_PickState.selected_objekt || sv_SelectedGebaeude) &&
      sb_IsActive())
    sb_PlaySample(nullptr, SV_SND_RIGHT_CLICK, 1, 63, 127, 0, 0);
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
  // Inside an own building (or with the rights to) the edges step through the stored views.
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  const bool own = geb && gm_CurrentPlayer && geb->betreiber == gm_CurrentPlayer->slot;
  if ((word & SV_MF_ROOM_ARROWS) && geb && (own || (sv_LocationRechte & SV_RECHT_VIEWS))) sv_EdgeCameraStep();
  sv_LocationStep();
  if (word & SV_MF_LOCATION) sv_UpdateInfoPanel();
}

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
// The click orders of a frame: the drag box ended with the first worker's comment, or begun
// in an own building; a left click sends the selected persons walking, through a gate or on
// patrol; the selection shown; a right click lets them go.
void sv_ClickCommands() {
  const bool left_drag = inp_Frame.left_drag && inp_Frame.left_held;
  if (!left_drag && sv_DragBox.active) {
    gm_Hook.snd_PlayFirstWorkerClick();
    sv_EndDragBox();
  }
  gm_GebaeudeInst* open = lc_OpenBuilding();
  if (!left_drag || inp_Frame.right_held) {
    const sv_PickSet& h = sv_PickState.hover;
    if (sv_PickState.selected_count && inp_Frame.left_released && d2_HoverWin < 0) {
      const bool grid = d3_CurrentUniversePtr && d3_CurrentUniversePtr->walk_grid;
      if (h.gate_room) {
        if (open && grid) sv_GateSelected(h.object, h.gate_room);
      } else if (h.gebaeude) {
        sv_PatrolSelected(h.gebaeude);
      } else if (!h.object && !h.objekt && open) {
        sv_WalkSelected(inp_Frame.x, inp_Frame.y);
      }
    }
  } else if (!sv_DragBox.active) {
    const bool own = open && gm_CurrentPlayer && open->betreiber == gm_CurrentPlayer->slot;
    if (own && !d2_CursorHidden && d2_HoverWin < 0) sv_BeginDragBox();
  }
  sv_ShowSelection();
  if (inp_Frame.right_released && sv_PickState.selected_count) sv_ResetCharacterFlags();
  sv_SpeechClickStep();
}
// The arrows of the room's stored views the camera can step to: bottom, left, right, top,
// each in two frames (the second when the camera rests at that view already).
void sv_DrawCameraArrows() {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  if (!geb || !(sv_LocationRechte & SV_RECHT_VIEWS) || !d2_WorkSurface || !d3_MainCamera) return;
  const uint16_t slot = gm_CurrentPlayer ? gm_CurrentPlayer->slot : GM_SLOT_NONE;
  if (!(gm_GetGebRechte(slot, geb, lc_CurRaum, nullptr) & SV_RECHT_VIEWS)) return;
  const shp_Bank* bank = static_cast<const shp_Bank*>(d2_GetGfx(SV_GFX_CAMERA_ARROWS));
  if (!bank) return;
  const int32_t w = d2_ScreenWidth, hgt = d2_ScreenHeight;
  struct Arrow {
    int32_t dh, dv, x, y, frame;
  } const arrows[] = {
      {0, 1, w / 2 - 16, hgt - 32, 0},
      {-1, 0, 4, hgt / 2, 2},
      {1, 0, w - 150, hgt / 2, 4},
      {0, -1, w / 2 - 16, 56, 6},
  };
  const d3_Vec3& at = d3_MainCamera->pos;
  for (const Arrow& a : arrows) {
    // The view a touch of that edge goes to: one step on along the axis, the other back to 0.
    const int32_t h = a.dh ? std::clamp(sv_Cam.step_h + a.dh, -1, 1) : 0;
    const int32_t v = a.dv ? std::clamp(sv_Cam.step_v + a.dv, -1, 1) : 0;
    if ((a.dh && h == sv_Cam.step_h && sv_Cam.step_v == 0) || (a.dv && v == sv_Cam.step_v && sv_Cam.step_h == 0))
      continue; // already on that side
    d3_Vec3 pos{}, angles{};
    if (!sv_StoredView(h, v, &pos, &angles)) continue;
    const bool there = std::fabs(at.x - pos.x) <= 0.2f && std::fabs(at.y - pos.y) <= 0.2f && std::fabs(at.z - pos.z) <= 0.2f;
    shp_ShowShapeFromBank(a.x, a.y, d2_WorkSurface, bank, uint8_t(a.frame + (there ? 1 : 0)));
  }
}

