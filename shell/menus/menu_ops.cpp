// The operations the menus call: their owners where built, else least bodies.
#include "shell/menus/menu_ops.h"

#include <cstring>

#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_universe.h"
#include "platform/inp.h"
#include "scripts/evt.h"
#include "shell/master.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_pick.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/net_menu.h"
#include "shell/menus/tutorial.h"
#include "shell/missions/main_auftrag.h"
#include "units/d3_tools/d3t.h"

namespace {

void no_status(d3_Object*, const char*, const char*) {}
// The frames of a camera script's wait.
constexpr int32_t kCameraWaitWord = 0x12D6;
void run_camera_script(const char* name) {
  evt_RunScriptAndWait(name, [] { return MASTER(0, kCameraWaitWord); });
}
// The effect scripts take the position and the three heights.
void start_effect(const char* name, const d3_Vec3* pos, float h1, float h2, float h3) {
  if (!pos) return;
  if (evt_Script* sc = evt_LoadScriptFile(name)) {
    const intptr_t args[6] = {int32_t(pos->x), int32_t(pos->y), int32_t(pos->z), int32_t(h1), int32_t(h2), int32_t(h3)};
    evt_RunScriptArgs(sc, 6, args);
  }
}
// The object under the pointer among the mask's types; a part of a figure answers as the
// figure's own object.
d3_Object* pick_under_pointer(int32_t mask) {
  d3_Object* obj = d3_PickObject(inp_Frame.x, inp_Frame.y, uint32_t(mask), 0);
  for (d3_Object* o = obj; o; o = o->parent)
    if (ch_FindByObject(o)) return o;
  return obj;
}
void no_anim(d3_Object*, const char*) {}
void no_flight(d3_Object*, const d3_Object*, int32_t) {}
// The current camera flown to its own stored view; a view never stored (all zero) is none.
void fly_camera(int32_t pose, int32_t ticks) {
  d3_Object* camera = d3_CurrentCamera;
  if (!camera || pose < 0 || pose >= D3_POSES) return;
  const d3_Pose& p = camera->poses[pose];
  const d3_Pose none = {};
  if (std::memcmp(&p, &none, sizeof p) == 0) return;
  constexpr int32_t kFlightFlags = 40;
  d3_FreeObjAnim(camera); // a running flight gives way to the new one
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightRunning = 0;
  d3t_FlyObjectTo(camera, &p.pos, &p.angles, ticks, kFlightFlags);
}
void place_candidate(ch_Character* figure, const d3_Object* dummy, float speed) {
  if (!figure || !dummy) return;
  ch_PlaceAtObject(figure, const_cast<d3_Object*>(dummy), 1);
  ch_SnapToGround(figure, 1);
  static const char* const kWalk[] = {"bewegung/gehen"};
  ch_PreloadAnims(figure, 1, kWalk);
  figure->speed_factor = speed;
}
void walk_to(ch_Character* figure, const d3_Object* dummy) {
  if (figure && dummy) ch_WalkToObjectAndTurn(figure, const_cast<d3_Object*>(dummy));
}
void play_action(ch_Character* figure, int32_t action, int32_t argument) {
  const int32_t args[1] = {argument};
  if (figure) ch_AddAction(figure, action, args);
}
bool busy(ch_Character* figure) { return figure && figure->queue; }
// The menus name the graphic before the value.
void icon_bar(int32_t x, int32_t y, int32_t graphic, int32_t value, int32_t window) {
  sv_DrawIconBar(x, y, value, graphic, window);
}

constexpr main_MenuOps defaults = {
    .ls_LoadMenu = ls_LoadMenu,
    .main_NetworkMenu = main_NetworkMenu,
    .ls_GameOptions = ls_GameOptions,
    .ls_GfxOptions = ls_GfxOptions,
    .ls_SfxOptions = ls_SfxOptions,
    .ls_Credits = ls_Credits,
    .main_ChooseTutorialChapters = main_ChooseTutorialChapters,
    .main_SetTutorialPlayer = main_SetTutorialPlayer,
    .main_ChooseAuftragLevel = main_ChooseAuftragLevel,
    .sv_ResetStatusTexts = sv_ResetStatusTexts,
    .RegisterStatusText = no_status,
    .evt_RunCameraScript = run_camera_script,
    .d3_PickObject = pick_under_pointer,
    .d3_CreateObjectFromStock = d3_CreateObjectFromStock,
    .d3_PlayAnim = no_anim,
    .d3_FlyObject = no_flight,
    .d3_FlyCamera = fly_camera,
    .ch_PlaceCandidate = place_candidate,
    .ch_WalkTo = walk_to,
    .ch_PlayAction = play_action,
    .ch_IsBusy = busy,
    .evt_StartEffect = start_effect,
    .sv_DrawIconBar = icon_bar,
};

} // namespace

main_MenuOps main_MenuOp = defaults;

void main_ResetMenuOps() { main_MenuOp = defaults; }
