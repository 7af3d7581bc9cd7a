// Stand-in bodies of the engine's calls that the save game makes, until the floor textures come.
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"

void d3_ChangeFlagByte(d3_Object*, uint8_t, uint8_t) {}

void d3_fl_SetTextureSize(int32_t size) { d3_Hook.d3_fl_SetTextureSize(size); }
int32_t d3_fl_GetKind(const d3_fl_Floor* floor) { return floor ? floor->size : 0; }
void d3_fl_SetDetail(d3_fl_Floor*, uint8_t) {}
