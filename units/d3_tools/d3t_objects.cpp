// 3D tools over objects. The queries that need world space put the current camera at the
// origin for a moment, so that the engine's camera-space transforms give world positions.
// Every float that becomes a grid index here is range-checked as a float first.
#include "units/d3_tools/d3t_objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3sm.h"
#include "platform/bio.h"
#include "platform/vfs.h"

d3_Object* d3t_FoundObject = nullptr;

namespace {

constexpr uint8_t kLightingFrozen = 0x02; // flag byte C: relighting leaves the vertex colours

bool has_geometry(const d3_Object* obj) { return obj && obj->lod && obj->lod->geometry; }

// ---- names ----

bool separator(char c) { return c == '/' || c == '\\'; }

// A name that reaches a file lookup stays below its folder: no leading separator, no ':',
// no ".." component.
bool contained(const char* name) {
  if (separator(name[0]) || std::strchr(name, ':')) return false;
  for (const char* p = name; *p;) {
    const char* start = p;
    while (*p && !separator(*p)) ++p;
    if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
    while (separator(*p)) ++p;
  }
  return true;
}

int32_t find_cb(d3_Object* obj, void* user) {
  if (bio_NameCompare(obj->name, static_cast<const char*>(user)) != 0) return 1;
  d3t_FoundObject = obj;
  return 0;
}

// The caller's animation flags into byte 1 of an animation flags word; run on beats hold.
uint8_t anim_byte1(uint8_t byte1, int32_t flags) {
  if (flags & 0x02) byte1 |= D3_AF_HOLD;
  if (flags & 0x01) byte1 &= uint8_t(~D3_AF_HOLD);
  if (flags & 0x04) byte1 |= D3_AF_REVERSED;
  if (flags & 0x10) byte1 |= D3_AF_KEEP;
  if (flags & 0x20) byte1 |= D3_AF_SPLINE;
  return byte1;
}

// Detaches the slot's stream; its name is copied first, since the stream may go with it.
void detach(d3_LOD* lod, const d3_MorphSlot& slot) {
  char name[D3_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", slot.stream->name);
  d3_DetachAnimStream(lod, name);
}

// ---- the camera at the origin ----

// While it lives, the current camera stands at the origin with zero angles: camera space is
// world space.
struct CameraAtOrigin {
  d3_Object* camera = d3_CurrentCamera;
  d3_Vec3 pos{}, angles{};
  CameraAtOrigin() {
    if (!camera) return;
    pos = camera->pos;
    angles = camera->angles;
    d3_SetObjectPos3f(camera, 0.0f, 0.0f, 0.0f);
    d3_SetObjectAngles3f(camera, 0.0f, 0.0f, 0.0f);
  }
  void restore() {
    if (!camera) return;
    d3_SetObjectPos(camera, &pos);
    d3_SetObjectAngles(camera, &angles);
    camera = nullptr;
  }
  ~CameraAtOrigin() { restore(); }
};

// The level's 8 box corners for the reference (null: the world), or null without corners.
const d3_DrawPoint* box_corners(d3_Object* obj, d3_LOD* lod, d3_Object* reference,
                                bool (*corners)(d3_Object*, d3_LOD*, const d3_Matrix*)) {
  if (!lod || !lod->points || !lod->geometry || !corners) return nullptr;
  d3_DrawData* draw = d3_CalcObjectBox(obj, reference, false);
  if (!draw || !corners(obj, lod, &draw->camera)) return nullptr;
  return lod->points + lod->point_count;
}

struct Box {
  d3_Vec3 lo{}, hi{};
  bool any = false;
  void add(float x, float y, float z) {
    if (!any) {
      lo = hi = {x, y, z};
      any = true;
      return;
    }
    lo = {std::fmin(lo.x, x), std::fmin(lo.y, y), std::fmin(lo.z, z)};
    hi = {std::fmax(hi.x, x), std::fmax(hi.y, y), std::fmax(hi.z, z)};
  }
  void add(const d3_DrawPoint& p) { add(p.x, p.y, p.z); }
};

// The object's points transformed with the camera, and its box corners after them.
const d3_DrawPoint* transformed_corners(d3_Object* obj) {
  if (!d3_TransformObjectPoints(obj)) return nullptr;
  d3_LOD* lod = obj->lod;
  return box_corners(obj, lod, d3_CurrentCamera, lod && lod->geometry && lod->geometry->box ? lod->geometry->box
                                                                                             : d3_TransformBoxCorners);
}

void subtree_box(d3_Object* parent, Box& box) {
  for (d3_Object* c = parent->child; c; c = d3_NextSibling(c)) {
    if (!has_geometry(c)) continue; // a child without geometry ends its branch
    const d3_DrawPoint* corners = transformed_corners(c);
    for (int i = 0; corners && i < 8; ++i) box.add(corners[i]);
    subtree_box(c, box);
  }
}

// ---- the floor under a footprint ----

struct ByteRange {
  uint8_t lo = 255, hi = 0;
  bool any = false;
  void add(uint8_t v) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    any = true;
  }
};

// Scan-converts the triangle's corners (world x, z) over the floor's height grid. Rows and
// columns stay floats until they are known to lie in the grid: a corner far off the floor
// only slopes the edges.
void scan_triangle(const d3_fl_Floor* floor, const d3_Vec3 (&corner)[3], ByteRange& range) {
  const int32_t n = floor->size;
  if (n <= 0 || !floor->heights || floor->axisX.x == 0.0f || floor->axisZ.z == 0.0f) return;
  double col[3], row[3];
  for (int i = 0; i < 3; ++i) {
    col[i] = std::trunc(double((corner[i].x - floor->origin.x) / floor->axisX.x));
    row[i] = std::trunc(double((corner[i].z - floor->origin.z) / floor->axisZ.z));
    if (!std::isfinite(col[i]) || !std::isfinite(row[i])) return;
  }
  const double top = std::fmin(row[0], std::fmin(row[1], row[2]));
  const double bottom = std::fmax(row[0], std::fmax(row[1], row[2]));
  const double first = std::fmax(top, 0.0), last = std::fmin(bottom, double(n - 1));
  for (double r = first; r <= last; r += 1.0) {
    // The span of the row: where the edges that reach it cross it.
    double left = 0.0, right = 0.0;
    bool crossed = false;
    for (int e = 0; e < 3; ++e) {
      const int a = e, b = (e + 1) % 3;
      if (r < std::fmin(row[a], row[b]) || r > std::fmax(row[a], row[b])) continue;
      double c0, c1;
      if (row[a] == row[b]) {
        c0 = std::fmin(col[a], col[b]);
        c1 = std::fmax(col[a], col[b]);
      } else {
        c0 = c1 = col[a] + (r - row[a]) * (col[b] - col[a]) / (row[b] - row[a]);
      }
      left = crossed ? std::fmin(left, c0) : c0;
      right = crossed ? std::fmax(right, c1) : c1;
      crossed = true;
    }
    if (!crossed) continue;
    left = std::fmax(left, 0.0);
    right = std::fmin(right, double(n - 1));
    if (!(left <= right)) continue; // the row's span lies beside the grid
    const int32_t y = int32_t(r), from = int32_t(left), to = int32_t(right);
    const uint8_t* line = floor->heights + size_t(y) * size_t(n);
    for (int32_t x = from; x <= to; ++x) range.add(line[x]);
  }
}

int32_t colour_cb(d3_Object* obj, void* user) {
  const uint8_t* rgb = static_cast<const uint8_t*>(user);
  d3t_SetObjectColor(obj, rgb[0], rgb[1], rgb[2]);
  return 1;
}

int32_t inflate_cb(d3_Object* obj, void*) {
  InflateObject(obj);
  return 1;
}

} // namespace

// ---- lookup and animations ----

d3_Object* d3t_FindSceneObject(const char* name, int32_t flags) {
  d3t_FoundObject = nullptr;
  if (!name) return nullptr;
  const uint32_t mask = (flags & 0x02) ? D3_WALK_NODE | D3_WALK_MESH | D3_WALK_HIDDEN | D3_WALK_DUMMY
                                       : D3_WALK_NODE | D3_WALK_MESH;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, find_cb, const_cast<char*>(name));
  return d3t_FoundObject;
}

int32_t d3t_AttachObjectAnim(d3_Object* obj, const char* name, int32_t flags) {
  if (!obj || !name || !contained(name)) return 0;
  // The bare name is cut from a copy: the caller's text stays as it is.
  char copy[VFS_NAME_LEN];
  if (std::snprintf(copy, sizeof copy, "%s", name) >= int(sizeof copy)) return 0;
  const char* bare = bio_GetFileName(copy);
  if (!d3_FindAnimStream(bare)) d3_LoadAnimStream(name, bare, false);
  d3_AnimFlags anim_flags = {};
  anim_flags.b[1] = anim_byte1(0, flags);
  anim_flags.set2(D3_AF_PLAYING, true);
  if (obj->draw && d3_AttachAnimStream(&obj->draw->lods[0], bare, anim_flags.word())) return 1;
  // A key-frame file of the bare name below the object directory.
  d3_ObjAnim* anim = d3_LoadObjectAnim(bare, obj, true);
  if (!anim) return 0;
  anim->flags.b[1] = anim_byte1(anim->flags.b[1], flags);
  return 1;
}

int32_t d3t_RemoveObjectAnim(d3_Object* obj, const char* name) {
  if (!obj || !name || !obj->draw) return 1;
  d3_LOD* lod = &obj->draw->lods[0];
  for (const d3_MorphSlot& slot : lod->slots) {
    if (!slot.stream || bio_NameCompare(slot.stream->name, name) != 0) continue;
    detach(lod, slot);
    d3_InvalidateObject(obj, false);
  }
  return 1;
}

int32_t d3t_RemoveObjectAnims(d3_Object* obj) {
  if (!obj || !obj->draw) return 1;
  d3_LOD* lod = &obj->draw->lods[0];
  for (const d3_MorphSlot& slot : lod->slots)
    if (slot.stream) detach(lod, slot);
  return 1;
}

// ---- universes ----

int32_t d3t_GetFreeUniverse() {
  for (int32_t i = 0; i < D3_MAX_UNIVERSES; ++i)
    if (!d3_Universes[i].loaded && !d3_Universes[i].keep_deflated) return i;
  return -1;
}

int32_t d3t_GetUniverseIndex(const d3_Universe* universe) {
  for (int32_t i = 0; universe && i < D3_MAX_UNIVERSES; ++i)
    if (universe == &d3_Universes[i]) return i;
  return -1;
}

// ---- queries and placement ----

int32_t d3t_GetObjectHeightRange(d3_Object* obj, float* lowest, float* highest) {
  if (!obj || obj->type != D3_TYPE_MESH) return 1;
  const d3_DrawPoint* corners = box_corners(obj, obj->lod, d3_CurrentCamera, d3_TransformBoxCorners);
  if (!corners) return 1;
  float lo = corners[0].y, hi = corners[0].y;
  for (int i = 1; i < 8; ++i) {
    lo = std::fmin(lo, corners[i].y);
    hi = std::fmax(hi, corners[i].y);
  }
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
  return 0;
}

bool d3t_GetObjectCenter(d3_Object* obj, d3_Object* reference, d3_Vec3* centre, float* radius) {
  if (!obj || (!centre && !radius) || !obj->draw || !obj->lod || !obj->lod->geometry) return false;
  const d3_DrawPoint* corners = box_corners(obj, obj->lod, reference, obj->lod->geometry->box);
  if (!corners) return false;
  d3_Vec3 c = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) {
    c.x += corners[i].x;
    c.y += corners[i].y;
    c.z += corners[i].z;
  }
  c = {c.x * 0.125f, c.y * 0.125f, c.z * 0.125f};
  float far = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const float dx = corners[i].x - c.x, dy = corners[i].y - c.y, dz = corners[i].z - c.z;
    far = std::fmax(far, dx * dx + dy * dy + dz * dz);
  }
  if (centre) *centre = c;
  if (radius) *radius = std::sqrt(far);
  return true;
}

float d3t_GetMeanGroundHeight(const d3_Vec3* pos) {
  if (!pos || !d3_CurrentUniversePtr) return 0.0f;
  const d3sm_SuperMap* grid = d3_CurrentUniversePtr->walk_grid;
  int32_t cx = 0, cz = 0;
  float own = 0.0f;
  if (!grid || !grid->heights || !d3sm_3D2SuperMap(grid, pos, &cx, &cz, &own)) return 0.0f;
  const int32_t n = grid->n;
  float sum = 0.0f;
  // Cells at the border or off the grid count with the position's own height.
  for (int32_t z = cz - 4; z <= cz + 3; ++z)
    for (int32_t x = cx - 4; x <= cx + 3; ++x) {
      const bool inside = z >= 1 && z <= n - 2 && x >= 1 && x <= n - 2;
      sum += inside ? float(grid->heights[z * n + x]) * grid->height_scale + grid->origin_y : own;
    }
  return sum * 0.015625f;
}

int32_t d3t_PlaceOnGround(d3_Object* obj, int32_t mode, int32_t highest) {
  if (!obj || mode != 1) return 1;
  // A child stands upright at the roots while it is placed, and goes back keeping its pose.
  d3_Object* parent = obj->parent;
  if (parent) {
    d3_ReparentObject(obj, nullptr);
    d3_SetObjectAngles3f(obj, 0.0f, obj->angles.y, 0.0f);
  }
  auto leave = [&](int32_t result) {
    if (parent) d3_ReparentObject(obj, parent);
    return result;
  };
  if (!has_geometry(obj)) return leave(1);

  CameraAtOrigin at_origin;
  float lowest = 0.0f, top = 0.0f;
  if (d3t_GetObjectHeightRange(obj, &lowest, &top) != 0) return leave(1);
  // The footprint: the local box of the points near the bottom, its four lower corners.
  if (obj->type != D3_TYPE_MESH || !d3_TransformObjectPoints(obj) || !obj->lod || !obj->lod->points) return leave(1);
  const d3_LOD* lod = obj->lod;
  const float foot = lowest + 0.1f * (top - lowest);
  Box local;
  for (int32_t i = 0; i < lod->point_count; ++i) {
    const d3_DrawPoint& p = lod->points[i];
    if (p.src && p.y <= foot) local.add(p.src->pos.x, p.src->pos.y, p.src->pos.z);
  }
  if (!local.any) return leave(1);
  const d3_Vec3 bottom[4] = {{local.lo.x, local.lo.y, local.lo.z},
                             {local.hi.x, local.lo.y, local.lo.z},
                             {local.hi.x, local.lo.y, local.hi.z},
                             {local.lo.x, local.lo.y, local.hi.z}};
  d3_Vec3 world[4];
  for (int i = 0; i < 4; ++i) d3_ObjectPointToWorld(obj, &bottom[i], &world[i]);
  at_origin.restore();

  const d3_fl_Floor* floor = d3_CurrentFloor;
  if (!floor) return leave(1);
  ByteRange range;
  scan_triangle(floor, {world[0], world[1], world[2]}, range);
  scan_triangle(floor, {world[2], world[3], world[0]}, range);
  if (!range.any) return leave(1);
  const float ground = float(highest ? range.hi : range.lo) * floor->axisY.y + floor->origin.y;
  d3_Vec3 pos = obj->pos;
  pos.y += ground - lowest;
  d3_SetObjectPos(obj, &pos);
  obj->flags_a |= D3_A_DIRTY;
  return leave(0);
}

void d3t_GetSubtreeBox(d3_Object* obj, d3_Vec3* min, d3_Vec3* max) {
  if (!has_geometry(obj)) return;
  CameraAtOrigin at_origin;
  d3_InvalidateObject(obj, true);
  Box box;
  const d3_DrawPoint* corners = transformed_corners(obj);
  for (int i = 0; corners && i < 8; ++i) box.add(corners[i]);
  subtree_box(obj, box);
  if (!box.any) return;
  if (min) *min = box.lo;
  if (max) *max = box.hi;
}

// ---- colours and buffers ----

d3_Object* d3t_SetObjectColor(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b) {
  if (!has_geometry(obj)) return obj;
  if (r == 0 && g == 0 && b == 0) {
    obj->flags_c &= uint8_t(~kLightingFrozen);
    d3_Hook.d3_RelightObject(obj);
  } else {
    const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    d3_LOD* lod = obj->lod;
    for (int32_t i = 0; lod->polys && i < lod->poly_count; ++i)
      for (d3_DrawPoint* p : lod->polys[i].p)
        if (p) p->colour = p->lit = (p->lit & 0xFF000000u) | rgb;
    obj->flags_c |= kLightingFrozen;
  }
  obj->flags_a |= D3_A_DIRTY;
  return obj;
}

d3_Object* d3t_SetObjectGrey(d3_Object* obj, int32_t on) {
  return on ? d3t_SetObjectColor(obj, 128, 128, 128) : d3t_SetObjectColor(obj, 0, 0, 0);
}

int32_t d3t_SetSubtreeColor(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b) {
  if (!obj) return 0;
  uint8_t rgb[3] = {r, g, b};
  // The walk of a child would go on to its later siblings; it stays in the object's subtree.
  return d3_WalkObjects(nullptr, obj, D3_WALK_ALL | D3_WALK_NOSIBLINGS, colour_cb, rgb) ? 1 : 0;
}

void d3t_InflateSubtree(d3_Object* obj) {
  if (obj) d3_WalkObjects(nullptr, obj, D3_WALK_ALL | D3_WALK_NOSIBLINGS, inflate_cb, nullptr);
}
