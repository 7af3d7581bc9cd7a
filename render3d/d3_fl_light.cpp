// The floor's light map.
#include "render3d/d3_fl_light.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3_fl.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "render3d/d3_light.h"

namespace {

// Rebuilds a floor's light bytes from the lights of the current universe. d3_fl_CalcLightMap
// clears the map and walks the lights; the walk marks each lamp's reach at once but only remembers
// the sun, whose slope shading is added after the walk. The finished lamp bits then choose the
// diagonals of the cells. d3_fl_FindLights is a separate entry that adds lamp bits without
// clearing any and hands the sun back to its caller.
constexpr uint8_t kLampBit = 0x80;
constexpr uint32_t kLightWalk = D3_WALK_LIGHT | D3_WALK_LAMP | D3_WALK_DIRECTED;

struct LightWalk {
  d3_fl_Floor* floor;
  d3_Object* sun;
};

// Treats the lamp's range as a sphere and cuts it at the floor's height below the lamp, giving a
// circle of vertices. With range 50, lamp 30 above the floor and cells of 10, the circle is
// sqrt(2500 - 900) = 40 wide in radius, or 4 cells. A lamp off the floor, or farther from it than
// its range, marks nothing.
void light_lamp(d3_fl_Floor* f, d3_Object* lamp) {
  d3_Vec3 p;
  d3_GetWorldPos(lamp, &lamp->pos, &p);
  int32_t c = 0, w = 0;
  float h = 0.0f;
  if (!d3_fl_GetHeight(f, &p, false, &c, &w, &h)) return;
  const float r = lamp->light.x, dy = p.y - h;
  const float d2 = r * r - dy * dy;
  if (!(d2 > 0.0f)) return;
  const int32_t n = f->size;
  float reach = std::sqrt(d2) / d3_fl_CellSize(f);
  // An endless range or a cell of no size reaches the farthest corner, no further.
  if (!(reach <= float(2 * n))) reach = float(2 * n);
  if (reach <= 1.0f) {
    f->light[w * n + c] |= kLampBit;
    return;
  }
  // The box uses the truncated reach, the circle test the rounded square of the full one: reach
  // 2.5 gives ri 2 and r2 6, so offset (2, 1) is lit and (2, 2) is not.
  const int32_t ri = int32_t(reach), r2 = int32_t(reach * reach + 0.5f);
  const int32_t row0 = w - ri < 0 ? 0 : w - ri, row1 = w + ri > n - 1 ? n - 1 : w + ri;
  const int32_t col0 = c - ri < 0 ? 0 : c - ri, col1 = c + ri > n - 1 ? n - 1 : c + ri;
  for (int32_t row = row0; row <= row1; ++row)
    for (int32_t col = col0; col <= col1; ++col)
      if ((row - w) * (row - w) + (col - c) * (col - c) < r2) f->light[row * n + col] |= kLampBit;
}

void light_sun(d3_fl_Floor* f, d3_Object* sun) {
  f->lightColour = {sun->colour.x / 255.0f, sun->colour.y / 255.0f, sun->colour.z / 255.0f};
  const float strength = sun->light.y * 0.5f;
  const d3_Vec3 z = {0.0f, 0.0f, 1.0f};
  d3_Vec3 l;
  d3_ObjectDirToWorld(sun, &z, &l);
  const float cell = d3_fl_CellSize(f), scale = d3_fl_HeightScale(f);
  const int32_t n = f->size;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const float dx = float(int32_t(d3_fl_HeightAt(f, x + 1, y)) - d3_fl_HeightAt(f, x - 1, y));
      const float dz = float(int32_t(d3_fl_HeightAt(f, x, y + 1)) - d3_fl_HeightAt(f, x, y - 1));
      d3_Vec3 nv = {-2.0f * scale * cell * dx, 4.0f * cell * cell, 2.0f * scale * cell * dz};
      d3_NormalizeVec(&nv);
      const float q = nv.x * l.x + nv.y * l.y + nv.z * l.z;
      // l is the way the light travels, so only slopes facing against it have a negative q; the
      // others keep shade 0. Sun straight down on flat ground gives q = -1 and the last table
      // index, 1023.
      if (!(q < 0.0f)) continue;
      // A direction longer than one would index past the table's end.
      const float i = q * -1023.0f;
      const float v = std::rint(strength * d3_LightFalloffAt(i < 1023.0f ? int32_t(i) : 1023));
      // The negated test also sends NaN to 127. Staying within seven bits keeps the OR from
      // touching the lamp bit.
      const uint8_t bits = !(v >= 0.0f && v <= 127.0f) ? 127 : uint8_t(v);
      f->light[y * n + x] |= bits;
    }
}

// The split for the lit corners a, b, c, d (bits 3 to 0): 1 set, 0 clear, -1 as it is.
constexpr int8_t kSplitByCorners[16] = {-1, 1, 0, -1, 0, -1, 1, 1, 1, 0, -1, 0, -1, 0, 1, -1};

void override_splits(d3_fl_Floor* f) {
  const int32_t n = f->size;
  for (int32_t level = 0; level < 3; ++level) {
    uint8_t* map = f->divide[level];
    if (!map) continue;
    const int32_t s = 1 << level, cells = n / s;
    // Stops one cell short of the edge so that the far corners stay inside the map: size 64 at
    // level 2 has 16 cells of 4, and the last one visited ends at vertex 60.
    for (int32_t cr = 0; cr <= cells - 2; ++cr)
      for (int32_t cc = 0; cc <= cells - 2; ++cc) {
        const int32_t x = cc * s, y = cr * s;
        const auto lit = [&](int32_t i, int32_t j) { return (f->light[j * n + i] & kLampBit) ? 1 : 0; };
        // With only corner a lit, k is 8 and the split is set, so the diagonal b-c cuts a off. Two
        // lit corners along one side leave the split alone.
        const int32_t k = lit(x, y) << 3 | lit(x + s, y) << 2 | lit(x, y + s) << 1 | lit(x + s, y + s);
        uint8_t& cellBits = map[cr * cells + cc];
        if (kSplitByCorners[k] == 1) cellBits |= D3_FL_SPLIT;
        if (kSplitByCorners[k] == 0) cellBits &= uint8_t(~D3_FL_SPLIT);
      }
  }
}

} // namespace

int32_t d3_fl_LightWalkCallback(d3_Object* obj, void* context) {
  LightWalk& walk = *static_cast<LightWalk*>(context);
  if (obj->type == D3_TYPE_DIRECTED) {
    if ((obj->flags_b & D3_B_DIRECTED) && !walk.sun) walk.sun = obj;
  } else if (obj->light.x > 0.0f && obj->light.y > 0.0f) {
    light_lamp(walk.floor, obj);
  }
  return 1;
}

namespace {

// Unlike the other walk step, this measures the true distance from the lamp to each floor point,
// and needs only a positive range.
int32_t find_lights_cb(d3_Object* obj, void* context) {
  LightWalk& walk = *static_cast<LightWalk*>(context);
  if (obj->type == D3_TYPE_DIRECTED) {
    if ((obj->flags_b & D3_B_DIRECTED) && !walk.sun) walk.sun = obj;
    return 1;
  }
  const float r = obj->light.x;
  d3_fl_Floor* f = walk.floor;
  if (!(r > 0.0f) || !f->light || !f->heights) return 1;
  d3_Vec3 p;
  d3_GetWorldPos(obj, &obj->pos, &p);
  const int32_t n = f->size;
  for (int32_t z = 0; z < n; ++z)
    for (int32_t x = 0; x < n; ++x) {
      const float h = float(f->heights[z * n + x]);
      const float dx = f->origin.x + f->axisX.x * float(x) + f->axisZ.x * float(z) + f->axisY.x * h - p.x;
      const float dy = f->origin.y + f->axisX.y * float(x) + f->axisZ.y * float(z) + f->axisY.y * h - p.y;
      const float dz = f->origin.z + f->axisX.z * float(x) + f->axisZ.z * float(z) + f->axisY.z * h - p.z;
      if (dx * dx + dy * dy + dz * dz < r * r) f->light[z * n + x] |= kLampBit;
    }
  return 1;
}

} // namespace

d3_Object* d3_fl_FindLights(d3_fl_Floor* f) {
  if (!f) return nullptr;
  LightWalk walk = {f, nullptr};
  if (d3_CurrentUniversePtr) d3_WalkObjects(d3_CurrentUniversePtr, nullptr, kLightWalk, find_lights_cb, &walk);
  return walk.sun;
}

void d3_fl_CalcLightMap(d3_fl_Floor* f) {
  if (!f || (f->flags & D3_FL_UNLIT) || !f->light || !f->heights) return;
  d3_fl_SetDirty(f);
  std::memset(f->light, 0, size_t(f->size) * size_t(f->size));
  LightWalk walk = {f, nullptr};
  if (d3_CurrentUniversePtr) d3_WalkObjects(d3_CurrentUniversePtr, nullptr, kLightWalk, d3_fl_LightWalkCallback, &walk);
  if (walk.sun)
    light_sun(f, walk.sun);
  else
    f->lightColour = {255.0f, 255.0f, 255.0f};
  // Must follow the walk, because it reads the finished lamp bits.
  override_splits(f);
}
