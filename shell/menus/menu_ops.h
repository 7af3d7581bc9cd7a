// The operations the main menu and the new-game chain call in modules not built yet, in one
// table: the main menu's other entries (load, tutorial, network, options, credits), the
// mission choice, the contact table, the camera scripts and flights, picking, stock objects
// and animations, the figures of the character creation and the icon bars. Each entry is
// named as its owner's operation and defaults to it where it is built, else to a least body,
// which answers none and never holds a screen: a camera script that does not exist has ended,
// a figure that does not exist is never busy. Tests put recorders in and main_ResetMenuOps
// brings the defaults back.
#pragma once
#include <cstdint>

struct d3_Object;
struct d3_Vec3;
struct ch_Character;

struct main_MenuOps {
  // shell/menus: the load menu (1 when a save was chosen), the network menu (1 when a game
  // was set up), the options and the credits
  int32_t (*ls_LoadMenu)();
  int32_t (*main_NetworkMenu)();
  void (*ls_GameOptions)();
  void (*ls_GfxOptions)();
  void (*ls_SfxOptions)();
  void (*ls_Credits)();
  // shell/menus: the tutorial's chapter choice (1 started, 0 cancelled) and its character
  int32_t (*main_ChooseTutorialChapters)();
  void (*main_SetTutorialPlayer)(int32_t ignored);
  // shell/missions: the level and mission choice of a new game (the type, 0 none, 255
  // cancelled)
  int32_t (*main_ChooseAuftragLevel)();
  // shell/ingame: the contact hot spots and their tooltips
  void (*sv_ResetStatusTexts)();
  void (*RegisterStatusText)(d3_Object* obj, const char* name, const char* tooltip);
  // scripts: runs a camera script until it ends (none: it has ended at once)
  void (*evt_RunCameraScript)(const char* name);
  // engine: the object under the mouse of the type mask, null none
  d3_Object* (*d3_PickObject)(int32_t mask);
  // engine: a stock object created at a position (null when it does not load)
  d3_Object* (*d3_CreateObjectFromStock)(d3_Object* parent, const d3_Vec3* pos, const d3_Vec3* angles,
                                         const char* stock_name);
  // engine: a looped animation on an object; the pennant's flight to a position
  void (*d3_PlayAnim)(d3_Object* obj, const char* anim);
  void (*d3_FlyObject)(d3_Object* obj, const d3_Object* to, int32_t ticks);
  // engine: the camera's flight to one of the scene's stored poses (MAIN_CAMERA_*)
  void (*d3_FlyCamera)(int32_t pose, int32_t ticks);
  // figures: a candidate put at its dummy (turned to its facing, on the ground, its walk
  // loaded, at the walking speed factor); its walk to a slot's dummy; an action with its
  // argument; whether an action still runs (none: never busy)
  void (*ch_PlaceCandidate)(ch_Character* figure, const d3_Object* dummy, float speed);
  void (*ch_WalkTo)(ch_Character* figure, const d3_Object* dummy);
  void (*ch_PlayAction)(ch_Character* figure, int32_t action, int32_t argument);
  bool (*ch_IsBusy)(ch_Character* figure);
  // scripts: the effect script started at a position with three heights
  void (*evt_StartEffect)(const char* name, const d3_Vec3* pos, float h1, float h2, float h3);
  // shell/ingame: a bar of icons of the graphic for a value at a window position (sv_DrawIconBar)
  void (*sv_DrawIconBar)(int32_t x, int32_t y, int32_t graphic, int32_t value, int32_t window);
};

// The stored camera poses of the ancestry scene.
enum : int32_t {
  MAIN_CAMERA_HOME = 0,
  MAIN_CAMERA_FATHER = 4,
  MAIN_CAMERA_MOTHER = 5,
};

extern main_MenuOps main_MenuOp;

// Every entry back to its least body.
void main_ResetMenuOps();
