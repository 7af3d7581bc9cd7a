// Cutscenes: the scene a cutscene plays in, loaded into a universe of its own, its sky and the
// season of its objects.
#include <cstdio>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_scenevals.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "scripts/evt_room.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_obj.h"

namespace {

constexpr int32_t kCutsceneRoom = -2;
// The cutscene sky: its horizon and fog, its one layer's repeat, scroll, scale and offset and
// the fade to full over its time.
constexpr float kSkyHorizon = -2.25f, kSkyFogBase = -0.2f, kSkyFogScale = 600.0f;
constexpr float kLayerRepeat = 3.0f, kLayerScroll = 0.0f, kLayerScale = 0.8f, kLayerOffset = -0.25f;
constexpr int32_t kLayerAlpha = 255, kLayerFade = 10;
constexpr int32_t kFadeTicks = 90;
constexpr int kMaxScenes = 4;
int32_t g_scenes[kMaxScenes] = {-1, -1, -1, -1}; // the universes of the loaded scenes
int g_count = 0;
// The scene's engine events: loaded and left; the script the last loaded scene started.
constexpr int32_t kSceneLoaded = 4, kSceneLeft = 5;
int32_t g_scene_script = -1;

} // namespace

int32_t cut_LoadScene(const char* name) {
  if (cut_Silent || !name || !vfs_Root || g_count >= kMaxScenes) return -1;
  const int32_t slot = init_GetFreeUniverse();
  if (slot < 0) return -1;
  char path[96];
  snprintf(path, sizeof path, "scenes/*%s", name);
  tp_vfs_file* f = vfs_Tfopen(path, "rb", vfs_Root);
  if (!f) return -1;
  const int32_t before = d3_CurrentUniverse;
  d3_Hook.d3_SetUniverse(slot, false);
  d3_ClearUniverse();
  const int32_t ok = d3_LoadScene(nullptr, f, nullptr);
  vfs_fclose(f);
  if (!ok) {
    d3_ClearUniverse();
    d3_Hook.d3_SetUniverse(before, false);
    return -1;
  }
  g_scenes[g_count++] = slot;
  evt_CurrentRoom = kCutsceneRoom;
  init_FireSceneEvent(kSceneLoaded);
  g_scene_script = init_GetSceneScript();
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", kFadeTicks, D2_FADE_IN);
  return slot;
}

void cut_EndScene() {
  if (cut_Silent || g_count == 0) return;
  if (evt_Script* s = g_scene_script > 0 ? evt_GetScriptById(g_scene_script) : nullptr) evt_StopScript(s);
  g_scene_script = -1;
  for (int i = g_count - 1; i >= 0; --i) {
    if (d3_CurrentUniverse != g_scenes[i]) d3_Hook.d3_SetUniverse(g_scenes[i], false);
    init_FireSceneEvent(kSceneLeft);
  }
  // The scripts bound to the cutscene's room stop with it, also those the leaving started.
  if (evt_Scripts)
    for (int i = 0; i < EVT_SLOTS; ++i)
      if (evt_Scripts[i].id != -1 && evt_Scripts[i].name[0] && evt_Scripts[i].room == kCutsceneRoom)
        evt_StopScript(&evt_Scripts[i]);
  for (int i = g_count - 1; i >= 0; --i) {
    // The figures the scene's scripts made and did not remove go with its objects; a game
    // person's figure (it has an owner) is never the scene's.
    for (int32_t k = 0; k < CH_MAX_CHARACTERS; ++k) {
      ch_Character* f = ch_Characters[k];
      if (!f || f->owner || f->universe != &d3_Universes[g_scenes[i]]) continue;
      evt_ReleaseHandle(f);
      d3_Hook.ch_Delete(f);
    }
    if (d3_CurrentUniverse != g_scenes[i]) d3_Hook.d3_SetUniverse(g_scenes[i], false);
    d3_ClearUniverse();
    g_scenes[i] = -1;
  }
  g_count = 0;
}

void cut_CreateSky(const char* texture) {
  if (cut_Silent || !texture) return;
  d3_Sky* sky = d3_Hook.d3_sky_Create(kSkyHorizon, kSkyFogBase, kSkyFogScale);
  if (!sky) return;
  d3_sky_Layer* layer =
      d3_Hook.d3_sky_CreateLayer(sky, false, texture, 0, kLayerRepeat, kLayerScroll, kLayerScale, kLayerOffset);
  if (layer) {
    d3_Hook.d3_sky_SetLayerSpeed(sky, layer, 0.0f);
    d3_Hook.d3_sky_FadeLayer(sky, layer, kLayerAlpha, kLayerFade);
  }
  if (d3_CurrentSky) d3_Hook.d3_sky_Free(d3_CurrentSky);
  d3_CurrentSky = sky;
  if (d3_CurrentUniversePtr) d3_CurrentUniversePtr->sky = sky;
}

void cut_FreeSky() {
  if (!cut_Silent) d3_Hook.d3_sky_FreeCurrent();
}

void cut_ApplySeason() {
  d3_Scene.season = gm_GetSeason(&gm_CurrentDate);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_PLANTS, init_SeasonPlantTextures, nullptr);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_TEXTURES, init_SelectSeasonTextures, nullptr);
}

void* cut_Rain = nullptr;

void cut_CreateRain(int32_t drops) {
  if (cut_Silent) return;
  cut_FreeRain();
  cut_Rain = d3_Hook.d3t_CreateRain(drops);
}

void cut_FreeRain() {
  if (!cut_Rain) return;
  evt_ReleaseHandle(cut_Rain); // a script's handle to it goes with it
  d3_Hook.d3t_FreeRain(cut_Rain);
  cut_Rain = nullptr;
}
