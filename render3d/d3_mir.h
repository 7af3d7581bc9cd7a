// Mirrors: the first visible mirror surface of a frame gives a plane and clipping planes through
// its outline; objects whose reflected box shows through it are reflected and entered into the
// polygon list clipped to the mirror.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine3d/d3_types.h"
#include "engine3d/d3_walk.h"

// More distinct mirror points than this give no plane set.
constexpr int32_t D3_MIR_MAX_POINTS = 256;

struct d3_mir_State {
  d3_Object* obj;
  d3_LOD* lod;
  d3_PlaneSet* planes;          // the clipper's form: the first planes of all
  std::vector<d3_Plane> all;    // outline edges, then the view volume's
  d3_ts_Texture* texture;
  int32_t first_poly;
  d3_Vec3 normal;
  float distance;
  uint8_t flags; // 1 a visible mirror polygon this frame, 2 the mirror was dirty
};
extern d3_mir_State d3_mir_Mirror;

// The outline edges of camera-space points as seen from the camera, collinear pieces joined;
// nothing below 3 points or above D3_MIR_MAX_POINTS.
std::vector<std::pair<int32_t, int32_t>> CreateOutlineMaxOut(const d3_Vec3* points, int32_t count);
// The mirror's planes into the state (false and none when too few points or edges).
bool d3_mir_CreateClippingPlanes(d3_Object* obj, d3_ts_Texture* texture);
void d3_mir_UpdateMirror(d3_Object* obj);
bool d3_mir_BoxVisibleInMirror(d3_Object* obj);
// Reflects and projects the points; s receives each one's reflection value (behind the mirror
// when at least 1e-7), 1/z stays the true one.
void d3_mir_ReflectPoints(d3_DrawPoint* points, int32_t count, float* s);
int32_t d3_mir_CreateMirrored(d3_Object* obj, void* user);
void MirrorForget(d3_Object* obj);
void MirrorFreeBuffer();

void d3_mir_InstallHooks();
