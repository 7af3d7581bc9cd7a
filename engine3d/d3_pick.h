// Picking on textures of the 3D view. The 3D view comes later: until then nothing is picked.
// The texture forms find their textures through d3_Hook.d3_ts_FindTexture.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Non-zero when the point of the 3D view under the screen point lies on a surface showing
// the texture; u and v are its texture coordinates, 0 to 1.
int32_t d3_PickTexture(int32_t x, int32_t y, d3_Object* obj, d3_ts_Texture* texture, float* u, float* v);
