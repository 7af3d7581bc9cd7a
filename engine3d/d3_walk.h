// Object walks by type mask, and the geometric tests of the frame traversal: the view volume
// and its 64 plane sets, the cached object matrices and the box test, point outcodes and
// polygon visibility, the polygon clipper, projection with fog and back faces, the bounding
// sphere, the level-of-detail choice.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"
#include "engine3d/d3_view.h"

// Walk-mask bits: one per object type, then "no siblings of the start".
enum : uint32_t {
  D3_WALK_CAMERA = 0x001,
  D3_WALK_LIGHT = 0x002,
  D3_WALK_LAMP = 0x004,
  D3_WALK_DIRECTED = 0x008,
  D3_WALK_SHADOWLIGHT = 0x010,
  D3_WALK_NODE = 0x020,
  D3_WALK_MESH = 0x040,
  D3_WALK_HIDDEN = 0x080,
  D3_WALK_DUMMY = 0x100,
  D3_WALK_NOSIBLINGS = 0x200,
  D3_WALK_ALL = 511,
};
// The walk-mask bit of a type; 0 for types above 8.
uint32_t d3_TypeMaskBit(uint8_t type);

// The callback returns 0 to stop the walk (which then returns false), a negative value to skip
// the object's children, a positive one to go on.
using d3_WalkProc = int32_t (*)(d3_Object* obj, void* user);
using d3_EachProc = void (*)(d3_Object* obj);
bool d3_WalkObjects(d3_Universe* universe, d3_Object* start, uint32_t mask, d3_WalkProc proc, void* user);
bool d3_ForEachObject(d3_Universe* universe, d3_Object* start, uint32_t mask, d3_EachProc proc);

// ---- culling ----

// Inside plane (a, b, c, d) when a·x + b·y + c·z >= d.
struct d3_Plane {
  float a, b, c, d;
};
struct d3_PlaneSet {
  int32_t count; // set bits of the clip code
  uint8_t zero;
  d3_Plane planes[6]; // in bit order: left, right, the vertical sides, near, far
};
extern d3_Plane d3_Frustum[6];
extern d3_PlaneSet d3_PlaneSets[64];


void d3_CalcFrustum();
d3_DrawData* d3_CalcObjectBox(d3_Object* obj, d3_Object* reference, bool force);
// 8 corners; out_near and out_far may be null.
uint8_t d3_ClipBoxCode(const d3_DrawPoint* corners, float* out_near, float* out_far);
// Bits 0..5 the planes the box crosses, 0x40 invisible.
uint8_t d3_ClipObject(d3_Object* obj, d3_LOD* lod, d3_Object* reference);
void d3_ClipPoints(uint8_t clip_code, d3_DrawPoint* points, int32_t point_count, d3_DrawPoly* polys,
                   int32_t poly_count);

// The clipper: the caller puts the polygon's 3 points into d3_ClipWork[0]; the result is the
// last output buffer and its count (0 when nothing is left). New points come from the scratch
// pool, reused for every polygon.
constexpr int32_t D3_CLIP_POINTS = 128;
extern d3_DrawPoint* d3_ClipWork[2][D3_CLIP_POINTS];
extern d3_DrawPoint d3_ClipScratch[D3_CLIP_POINTS];
struct d3_ClipResult {
  d3_DrawPoint** points;
  int32_t count;
};
d3_ClipResult d3_ClipPolygon(const d3_PlaneSet* set);

void d3_ProjectObject(d3_Object* obj);
bool d3_GetObjectSphere(d3_Object* obj, d3_Object* reference, d3_Vec3* out_centre, float* out_radius);
d3_LOD* d3_SelectLOD(d3_Object* obj);
