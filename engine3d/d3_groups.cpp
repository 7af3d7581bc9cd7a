// Least bodies of the engine operations the building and system commands call until their
// modules come (groups load in d3_scene.cpp).
#include "engine3d/d3_groups.h"

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_walk.h"

d3sm_SuperMap* d3sm_TownGrid = nullptr;
d3_fl_Floor* d3_TownFloor = nullptr;
uint8_t ch_SceneChanged = 0;

void d3_SetSeasonTextures(d3_Object*, uint8_t) {}
void d3_RelightSubtree(d3_Object* obj) {
  if (!obj) return;
  d3_WalkObjects(obj->universe, obj,
                 D3_WALK_MESH | D3_WALK_NOSIBLINGS, [](d3_Object* o, void*) {
                   d3_Hook.d3_RelightObject(o);
                   return int32_t(1);
                 }, nullptr);
}
