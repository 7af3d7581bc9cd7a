// 3D engine: universes (scene slots), the 3D object tree and stock objects.
// The game model reaches the engine only through these calls.
#pragma once
#include <cstdint>

struct d3_Object;

struct d3_Vector {
  float x, y, z;
};

constexpr int D3_MAX_UNIVERSES = 64;

extern int32_t d3_CurrentUniverse; // the universe being shown

void d3_SetUniverse(int32_t index, int32_t flag);
d3_Object* d3_FindObject(d3_Object* start, uint32_t type_mask, d3_Object* obj, const char* name);
void d3_GetWorldPos(d3_Object* obj, const d3_Vector* point, d3_Vector* out);
// The object's own position (its placement block).
void d3_GetObjectPos(const d3_Object* obj, d3_Vector* out);
d3_Object* d3_CreateObjectFromStock(d3_Object* parent, const d3_Vector* pos, const d3_Vector* angles,
                                    const char* stock_name);
void d3_SetObjectName(d3_Object* obj, const char* name);
void d3_ShowObjectTree(d3_Object* obj, int32_t shown);
// Calls back for every object of a tree (or of the current universe with a null start);
// the callback returns 0 to stop.
using d3_WalkProc = int (*)(d3_Object* obj, void* user);
void d3_WalkObjects(d3_Object* start, int32_t user_size, d3_WalkProc proc, void* user);
// The object's user word: the game record bound to it (an object prototype on decorations).
uint32_t d3_GetUserWord(const d3_Object* obj);
void SelectTextureSet(d3_Object* obj, int32_t texture_set, int32_t variant, int32_t flag);
