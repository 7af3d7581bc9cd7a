// The graphics settings applied: the engine's shadows, level of detail, render options and
// fog, the figures, the game camera's limits, the floor detail and the town scene's details.
#include <climits>
#include <cmath>

#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_location.h"
#include "shell/game_run.h"
#include "shell/settings.h"
#include "shell/sv_ops.h"

namespace {

// The engine keeps no shadow size after its start: the start record's 32 until changed here.
int32_t g_shadow_size = 32;
// The floor detail level; the floors keep none the settings could read.
int32_t g_floor_detail = 0;

void release_shadows(d3_Object* obj) {
  d3_Hook.d3s_ResetObjectShadows(obj);
  d3_Hook.d3s_FreeObjectShadows(obj);
}

int32_t shadow_size() { return g_shadow_size; }
int32_t max_shadow_size() { return INT32_MAX; } // the device layer has no limit to ask
void set_shadow_size(int32_t size) {
  if (d3_EngineOpen) d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, release_shadows);
  g_shadow_size = size;
  d3_Hook.d3s_SetBaseSize(size);
  if (d3_EngineOpen) d3_InvalidateUniverse(true);
}
// The scene set-ups read the setting too; the town floor takes it with universe 0 current.
void set_floor_lod(int32_t level) {
  sv_FloorDetail = uint8_t(level);
  if (!d3_EngineOpen || !d3_TownFloor) return;
  const int32_t previous = d3_CurrentUniverse;
  d3_Hook.d3_SetUniverse(0, true);
  init_ApplyFloorDetail(d3_TownFloor, 0);
  d3_Hook.d3_SetUniverse(previous, true);
}
int32_t lod_mode() { return d3_LODMode & 0x7F; }
void set_lod_mode(int32_t mode) { d3_LODMode = uint8_t((d3_LODMode & D3_LOD_SHADOW) | (mode & 0x7F)); }
void set_render_options(int32_t floor_detail, int32_t texture_level, int32_t shadow_level) {
  if (d3_EngineOpen) d3_ApplyGfxOptions(floor_detail, LS_FLOOR_TEXTURE_SIZE, texture_level, shadow_level, nullptr);
}
bool outdoors() { return lc_OpenBuilding() == nullptr; }
void set_fog_factor(float factor) { d3_FogDistanceFactor = factor; }
void set_simple_shadows(bool) {} // the figures' shadow bits: with the figures
void set_low_poly(int32_t) {}    // the figures' low-poly models: with the figures
void set_camera_limits(const ls_CameraLimit&) {} // the game camera: with the in-game screen
bool in_game() { return main_InGame != 0; }
void apply_camera_zoom() {}
int32_t floor_detail() { return g_floor_detail; }
void set_floor_detail(int32_t level) { g_floor_detail = level; } // floor textures: with the floors
int32_t universe() { return d3_CurrentUniverse; }
void set_universe(int32_t n) {
  if (d3_EngineOpen) d3_Hook.d3_SetUniverse(n, true); // a visit: the universe is left as it was
}
void show_free_sites(bool) { lc_ShowFreeBauplaetze(); } // details 0 hides them
void enable_r_lights(bool on) {
  if (d3_EngineOpen) d3_EnableRLights(on);
}

} // namespace

const ls_GfxOperations LS_GFX_ENGINE = {
    shadow_size,   max_shadow_size,   set_shadow_size,   set_floor_lod, lod_mode,         set_lod_mode,
    set_render_options, outdoors,     set_fog_factor,    set_simple_shadows, set_low_poly, set_camera_limits,
    in_game,       apply_camera_zoom, floor_detail,      set_floor_detail, universe,      set_universe,
    show_free_sites, enable_r_lights,
};
ls_GfxOperations ls_GfxOp = LS_GFX_ENGINE;

void ls_ApplyGfxSettings() {
  const ls_SettingsRecord& s = ls_Settings;
  const ls_GfxOperations& op = ls_GfxOp;
  // Values a menu could leave out of range take their key's default.
  const ls_ShadowDetail& shadow = LS_SHADOW_DETAIL[s.shadow_detail < LS_SHADOW_DETAILS ? s.shadow_detail : 0];
  const ls_CameraLimit& limit = LS_CAMERA_LIMIT[s.camera_limits < LS_CAMERA_LIMITS ? s.camera_limits : 0];

  if (shadow.size != op.shadow_size()) {
    const int32_t most = op.max_shadow_size();
    op.set_shadow_size(shadow.size < most ? shadow.size : most);
  }
  op.set_floor_lod(s.floor_lod);
  const int32_t lod = s.lod_handling == 1 ? D3_LOD_HIGH : D3_LOD_LOW;
  if (lod != op.lod_mode()) {
    const int32_t previous = op.universe();
    op.set_universe(0);
    op.set_lod_mode(lod);
    op.set_universe(previous);
  }
  op.set_render_options(s.floor_mipmapping, 2 - int32_t(s.texture_scale), shadow.level);
  if (op.outdoors()) op.set_fog_factor(1.0f - float(s.fog_plane) * 0.01f);
  op.set_simple_shadows(shadow.simple);
  sv_BrightnessOption = int32_t(std::lround(s.brightness_a * 100.0f)); // the town view's brightness
  op.set_low_poly(s.character_detail);
  op.set_camera_limits(limit);
  if (op.in_game()) op.apply_camera_zoom();
  if (s.floor_mipmapping != op.floor_detail()) op.set_floor_detail(s.floor_mipmapping);
  const int32_t previous = op.universe();
  op.set_universe(0);
  lc_GfxDetails = s.details;
  anm_MaxAnimals = anm_MaxForDetail(s.details); // the town's animals follow the detail
  op.show_free_sites(s.details != 0);
  op.enable_r_lights(s.details != 0);
  op.set_universe(previous);
  sv_Op.ls_ApplyGfxRamp(); // the d3d8 program's gamma ramp
}
