// Scheduled actions: the 3D state icons, small turning models above the building or scene
// object an action concerns (a coin over a building for sale, a hammer over one being
// renovated, ...). 64 slots keyed by the action's serial; several icons on one object stand
// in a circle around its vertical axis. They live in the town scene only, while the setting
// show_geb_info is on, change no game state and may differ between machines. The clock
// runner asks for them; the 3D work goes through he_Gfx, so tests can record it.
#pragma once
#include <cstdint>

struct HE;
struct d3_Object;
struct d3_Vec3;
struct gm_GebaeudeInst;

constexpr int32_t HE_GFX_SLOTS = 64;
constexpr int32_t HE_GFX_PER_PARENT = 32;
constexpr float HE_GFX_RADIUS = 100.0f;
constexpr uint32_t HE_GFX_TURN_TIME = 2240; // time units for HE_GFX_TURNS turns
constexpr int32_t HE_GFX_TURNS = 32;
constexpr uint8_t HE_GFX_RED = 192, HE_GFX_GREEN = 160, HE_GFX_BLUE = 128; // its vertex colour

struct he_GfxInfo {
  int32_t serial;    // the action's, -1 free
  HE* action;        // null free
  d3_Object* parent; // the object the icon floats above
  d3_Object* object; // the icon, null none
};
extern he_GfxInfo he_GfxInfos[HE_GFX_SLOTS];

// The 3D operations of the icons (the engine's by default).
struct he_GfxOps {
  // A set-up icon object of the stock model at the position; null without geometry.
  d3_Object* (*create)(const char* model, const d3_Vec3* at);
  void (*destroy)(d3_Object* obj);
  void (*place)(d3_Object* obj, const d3_Vec3* at);
  // The world position and the top of the bounding box; the icon's own height.
  void (*where)(d3_Object* obj, d3_Vec3* pos, float* top);
  float (*height)(d3_Object* obj);
  // The object still lives in the town scene; the town scene's object of a name.
  bool (*alive)(d3_Object* obj);
  d3_Object* (*named)(const char* name);
  // A building's 3D object, null none.
  d3_Object* (*building)(const gm_GebaeudeInst* geb);
  // The town scene made current; the previous one back.
  int32_t (*enter_town)();
  void (*leave_town)(int32_t previous);
  // The setting show_geb_info.
  bool (*enabled)();
  // The local player's person has the bard flag.
  bool (*heard_bard)();
};
extern he_GfxOps he_Gfx;
void he_ResetGfxOps();

// The model and the parent a type's action shows now; false when none.
bool he_GfxInfoFor(const HE* action, const char** model, d3_Object** parent);
void he_CreateGfxInfo(HE* action, const char* model, d3_Object* parent);
void he_CreateGfxInfoObject(int32_t slot, const char* model, d3_Object* parent);
// Sets up a new icon object: the engine flags of a carried item, see-through, its own vertex
// colour with the lighting frozen, and the endless turn about its vertical axis.
void he_SetUpGfxObject(d3_Object* obj);
void he_ArrangeGfxInfos(d3_Object* parent);
void he_FreeGfxInfo(int32_t slot);
// Frees every icon above the object (its scene object is removed).
void he_FreeGfxInfosOf(d3_Object* parent);
// The 64 slots empty (no objects destroyed: the scene is gone with them).
void he_ClearGfxInfos();
