// Least bodies: no 3D view to pick in, no renderer textures.
#include "engine3d/d3_pick.h"

int32_t d3_PickTexture(int32_t, int32_t, d3_Object*, d3_ts_Texture*, float*, float*) { return 0; }
d3_ts_Texture* d3_ts_FindTexture(const char*) { return nullptr; }
void d3_ts_SetAltFormat(d3_ts_Texture*, int32_t) {}
