// The operations the menus call: their owners where built, else least bodies.
#include "shell/menus/menu_ops.h"

#include "engine3d/d3.h"
#include "scripts/evt.h"
#include "shell/master.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_pick.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/net_menu.h"
#include "shell/menus/tutorial.h"
#include "shell/missions/main_auftrag.h"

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
d3_Object* no_pick(int32_t) { return nullptr; }
void no_anim(d3_Object*, const char*) {}
void no_flight(d3_Object*, const d3_Object*, int32_t) {}
void no_camera(int32_t, int32_t) {}
void no_place(ch_Character*, const d3_Object*, float) {}
void no_walk(ch_Character*, const d3_Object*) {}
void no_action(ch_Character*, int32_t, int32_t) {}
bool not_busy(ch_Character*) { return false; }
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
    .d3_PickObject = no_pick,
    .d3_CreateObjectFromStock = d3_CreateObjectFromStock,
    .d3_PlayAnim = no_anim,
    .d3_FlyObject = no_flight,
    .d3_FlyCamera = no_camera,
    .ch_PlaceCandidate = no_place,
    .ch_WalkTo = no_walk,
    .ch_PlayAction = no_action,
    .ch_IsBusy = not_busy,
    .evt_StartEffect = start_effect,
    .sv_DrawIconBar = icon_bar,
};

} // namespace

main_MenuOps main_MenuOp = defaults;

void main_ResetMenuOps() { main_MenuOp = defaults; }
