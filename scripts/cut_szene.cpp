// Cutscenes: the scene a cutscene plays in, loaded into a universe of its own.
#include <cstdio>

#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "locations/init_scene.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_room.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_obj.h"

namespace {

constexpr int32_t kCutsceneRoom = -2;
constexpr int32_t kFadeTicks = 90;
constexpr int kMaxScenes = 4;
int32_t g_scenes[kMaxScenes] = {-1, -1, -1, -1}; // the universes of the loaded scenes
int g_count = 0;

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
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", kFadeTicks, D2_FADE_IN);
  return slot;
}

void cut_EndScene() {
  if (cut_Silent || g_count == 0) return;
  // The scripts bound to the cutscene's room stop with it.
  if (evt_Scripts)
    for (int i = 0; i < EVT_SLOTS; ++i)
      if (evt_Scripts[i].id != -1 && evt_Scripts[i].name[0] && evt_Scripts[i].room == kCutsceneRoom)
        evt_StopScript(&evt_Scripts[i]);
  for (int i = g_count - 1; i >= 0; --i) {
    if (d3_CurrentUniverse != g_scenes[i]) d3_Hook.d3_SetUniverse(g_scenes[i], false);
    d3_ClearUniverse();
    g_scenes[i] = -1;
  }
  g_count = 0;
}
