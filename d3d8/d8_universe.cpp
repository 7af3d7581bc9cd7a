// The universe switch of game-d3d8: the working state saved into the record left and loaded
// from the record entered, the camera references kept, the shadow height map made, rebuilt or
// freed on a full switch and the fog sent through the fog entry then (see d8_scene.h).
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"

namespace d8 {

bool d3_SetUniverse(int32_t n, bool quick) {
  if (n < 0 || n >= D3_MAX_UNIVERSES) return false;
  if (n == d3_CurrentUniverse) {
    if (!quick) d3_UniverseSwitched = 1;
    return true;
  }
  d3_SaveUniverseState(d3_CurrentUniversePtr);
  d3_Object* before = d3_MainCamera;
  d3_Universe* u = &d3_Universes[n];
  if (!u->first) d3_CreateDefaultCamera(u);
  d3_LoadUniverseState(u);
  d3_CurrentUniverse = n;
  d3_CurrentUniversePtr = u;
  // The active view camera follows when it was the camera left.
  if (d3_CurrentCamera == before) d3_CurrentCamera = nullptr;
  if (d3_Object* cam = d3_MainCamera) {
    const d3_Vec3 pos = u->camera_pos, angles = u->camera_angles;
    d3_SetObjectPos(cam, &pos);
    d3_SetObjectAngles(cam, &angles);
    d3_SetCamera(cam);
  }
  if (quick) return true;
  if (!d3_CurrentFloor) {
    if (!d3_HeightGrid) {
      d3_HeightGrid = d3sm_Create(nullptr, -d3s_HeightGridSide, 1);
      d3_ForEachObject(u, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN, [](d3_Object* o) { d3_Hook.d3s_ResetObjectShadows(o); });
    } else {
      d3sm_Build(d3_HeightGrid, nullptr);
    }
  } else if (d3_HeightGrid) {
    d3sm_Free(d3_HeightGrid);
    d3_HeightGrid = nullptr;
  }
  d3_PartsDrawn = 0;
  d3_Hook.d3_SetFog(u->fog_start, u->fog_end, u->fog_colour);
  d3_UniverseSwitched = 1;
  return true;
}

} // namespace d8
