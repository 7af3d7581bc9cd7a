// Picking on textures of the 3D view, and the texture lookup the texture forms draw through.
// The 3D view and its renderer come later: until then nothing is picked and no texture is
// found.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Non-zero when the point of the 3D view under the screen point lies on a surface showing
// the texture; u and v are its texture coordinates, 0 to 1.
int32_t d3_PickTexture(int32_t x, int32_t y, d3_Object* obj, d3_ts_Texture* texture, float* u, float* v);
// The first live texture of that name (case ignored), or null.
d3_ts_Texture* d3_ts_FindTexture(const char* name);
void d3_ts_SetAltFormat(d3_ts_Texture* texture, int32_t flag);
