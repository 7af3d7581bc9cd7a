// 3D engine: stand-in bodies until the engine comes; no universe holds any object.
#include "engine3d/d3.h"

int32_t d3_CurrentUniverse = 0;

void d3_SetUniverse(int32_t index, int32_t) { d3_CurrentUniverse = index; }
d3_Object* d3_FindObject(d3_Object*, uint32_t, d3_Object*, const char*) { return nullptr; }
void d3_GetWorldPos(d3_Object*, const d3_Vector* point, d3_Vector* out) { *out = *point; }
void d3_GetObjectPos(const d3_Object*, d3_Vector* out) { *out = d3_Vector{}; }
d3_Object* d3_CreateObjectFromStock(d3_Object*, const d3_Vector*, const d3_Vector*, const char*) {
  return nullptr;
}
void d3_SetObjectName(d3_Object*, const char*) {}
void d3_ShowObjectTree(d3_Object*, int32_t) {}
void d3_WalkObjects(d3_Object*, int32_t, d3_WalkProc, void*) {}
uint32_t d3_GetUserWord(const d3_Object*) { return 0; }
void SelectTextureSet(d3_Object*, int32_t, int32_t, int32_t) {}
