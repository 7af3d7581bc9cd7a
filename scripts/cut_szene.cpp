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
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "gamestate/gm_hooks.h"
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
// The building whose room the cutscene entered (null none), and what entering it changed of
// where the player is, given back when it is left.
gm_GebaeudeInst* g_room = nullptr;
struct Where {
  int32_t ids[3];
  gm_GebaeudeInst* interior;
  gm_ObjektInst* room;
  d3_SceneValues scene;
};
Where g_where{};

bool exists(int32_t id) { return id > 0 && evt_GetScriptById(id) != nullptr; }
// Frames without drawing while the script exists, at most the bound.
void wait_gone(int32_t id) {
  for (int32_t n = 0; n < CUT_SCENE_WAIT_FRAMES && exists(id); ++n)
    if (!cut_FrameWord(CUT_FRAMES_NO_DRAW)) return;
}
bool bound_left(int32_t room) {
  if (!evt_Scripts) return false;
  for (int i = 0; i < EVT_SLOTS; ++i)
    if (evt_Scripts[i].id != -1 && evt_Scripts[i].name[0] && evt_Scripts[i].room == room) return true;
  return false;
}
void stop_bound(int32_t room) {
  if (!evt_Scripts) return;
  for (int i = 0; i < EVT_SLOTS; ++i)
    if (evt_Scripts[i].id != -1 && evt_Scripts[i].name[0] && evt_Scripts[i].room == room)
      evt_StopScript(&evt_Scripts[i]);
}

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

void cut_StopSceneScripts() { stop_bound(kCutsceneRoom); }

int32_t cut_WaitSceneScripts() {
  for (int32_t n = 0; n < CUT_SCENE_WAIT_FRAMES && bound_left(kCutsceneRoom); ++n)
    if (!cut_FrameWord(CUT_FRAMES_NO_DRAW)) break;
  return bound_left(kCutsceneRoom) ? 0 : 1;
}

void cut_EndScene() {
  if (cut_Silent || g_count == 0) return;
  const int32_t scene_script = g_scene_script;
  if (evt_Script* s = scene_script > 0 ? evt_GetScriptById(scene_script) : nullptr) evt_StopScript(s);
  g_scene_script = -1;
  for (int i = g_count - 1; i >= 0; --i) {
    if (d3_CurrentUniverse != g_scenes[i]) d3_Hook.d3_SetUniverse(g_scenes[i], false);
    init_FireSceneEvent(kSceneLeft);
    // The leaving script the event started plays to its end first.
    wait_gone(evt_LastEventScriptId);
  }
  // The scripts bound to the cutscene's room stop with it, also those the leaving started;
  // an exit that goes on gets its frames.
  cut_StopSceneScripts();
  cut_WaitSceneScripts();
  wait_gone(scene_script);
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

int32_t cut_EnterRoomScene(gm_GebaeudeInst* geb, int32_t room_prototype) {
  if (cut_Silent || !geb) return -1;
  gm_ObjektInst* room = lc_FindInTree(geb, room_prototype);
  if (!room) return -1;
  if (lc_OpenBuilding() != geb) {
    int32_t slot = init_GetGebaeudeUniverse(geb);
    if (slot < 0 || lc_SceneOp.init_IsUniverseDeflated(slot)) slot = lc_SceneOp.init_LoadGebaeudeScene(geb);
    if (slot <= 0) return -1; // the town's universe is no room
    g_where = {{lc_LocationIds[0], lc_LocationIds[1], lc_LocationIds[2]}, init_InteriorGebaeude, init_RoomObjekt, d3_Scene};
    d3_Hook.d3_SetUniverse(slot, false);
    lc_SceneOp.init_InflateScene();
    if (d3_CurrentFloor) init_ApplyFloorDetail(d3_CurrentFloor, sv_FloorDetail == 2 ? 1 : 0);
    evt_CurrentRoom = geb->id;
    init_SetupInterior(geb, room_prototype);
    lc_SceneOp.init_SetupRoomScene(geb, room);
    lc_SceneOp.init_FireSceneEvent(LC_EVT_ENTERED);
    g_room = geb;
  }
  // The cutscene's own scripts go with the cutscene.
  evt_CurrentRoom = kCutsceneRoom;
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", kFadeTicks, D2_FADE_IN);
  return d3_CurrentUniverse;
}

void cut_LeaveRoomScene() {
  gm_GebaeudeInst* geb = g_room;
  g_room = nullptr;
  if (cut_Silent || !geb) return;
  evt_CurrentRoom = geb->id;
  lc_SceneOp.init_FireSceneEvent(LC_EVT_LEFT);
  lc_SceneOp.init_LeaveRoomScene();
  lc_SetLocationIds(g_where.ids[0], g_where.ids[1], g_where.ids[2]);
  init_InteriorGebaeude = g_where.interior;
  init_RoomObjekt = g_where.room;
  d3_Scene = g_where.scene;
  // The room's scripts end with the visit; the cutscene's too.
  stop_bound(geb->id);
  cut_StopSceneScripts();
  cut_WaitSceneScripts();
  evt_CurrentRoom = kCutsceneRoom;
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
