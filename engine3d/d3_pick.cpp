// Least body: no 3D view to pick in.
#include "engine3d/d3_pick.h"

int32_t d3_PickTexture(int32_t, int32_t, d3_Object*, d3_ts_Texture*, float*, float*) { return 0; }
