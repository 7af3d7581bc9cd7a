// Shadows: the silhouette cache, the frame's shadow lights, the casters' slots and the ground
// triangles of the shadow collector.
#include "render3d/d3s.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "platform/mem.h"
#include "render3d/d3_raster.h"
#include "render3d/d3_ts.h"
#include "units/dd_vesa/dd_vesa.h"

// Casts shadows by flattening a caster's mesh along the light onto a receiver level, filling it as
// a silhouette into a small cached texture, and laying that texture over the ground as triangles
// in the shadow collector. For a new frame, ShadowResetCounters empties the collector and
// d3s_CollectShadowLights refills the light list; d3s_ApplyShadows or d3s_UpdateObjectShadows then
// reaches d3s_CastShadow through d3_Hook. That method finds a slot in the caster's draw data,
// calls d3s_RenderShadow when the stored picture no longer fits, and d3s_ProjectShadow to add the
// triangles. Slots and cache entries point at each other, so binding and freeing must update both
// sides. The collector's buffers have a fixed size derived from d3s_Grid.
int32_t d3s_BaseSize = 0;
int32_t d3s_MaxSize = 0;
int32_t d3s_CacheCount = 0;
// Frames an entry must have been idle before another slot may take it at the same size and mipmap
// setting.
int32_t d3s_MaxAge = 0;
uint8_t d3s_MipMap = 0;
d3s_CacheEntry* d3s_Cache = nullptr;
// Sets the capacity of the point and triangle buffers. Zero, as after d3s_Exit, makes collector()
// return null, so no shadow is cast.
int32_t d3s_Grid = 0;
bool d3s_ProjectOn = true;
bool d3s_SizeScaling = true;
d3_Object* d3s_Lights[D3S_MAX_LIGHTS] = {};
int32_t d3s_LightCount = 0;
// Silhouettes rendered since d3s_Init, whereas d3s_FrameRendered restarts at each
// ShadowResetCounters, which first copies it to d3s_LastRendered.
int32_t d3s_Rendered = 0;
// Pool of records that hold the texture coordinates of the collector's triangles. Each triangle's
// src points in here, so a record must stay untouched until the collector is emptied.
d3_Poly* d3s_UVs = nullptr;
int32_t d3s_UVCount = 0;
// World positions behind the collector's points. The draw points themselves hold camera space and
// refer back here through src.
d3_Point* d3s_Positions = nullptr;
int32_t d3s_PositionCount = 0;
int32_t d3s_LastRendered = 0;
int32_t d3s_LastTriangles = 0;
int32_t d3s_FrameRendered = 0;

namespace {

// Entry 0 where the texture is cleared, entry 1 the silhouette's value.
const uint8_t kPalette[8] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x8B, 0xC0};
// Coordinates for the flat rectangle's triangles a, b, c and b, d, c in d3s_ProjectShadow. The v
// value is 1 at the largest z, which matches the way d3s_RenderShadow scales z into texture rows.
const float kQuadUV[2][6] = {{0, 1, 1, 1, 0, 0}, {1, 1, 1, 0, 0, 0}};
constexpr uint32_t kShadowBlend = 0x2007F; // alpha 127 with colour key
// Largest absolute coordinate and side length a shadow's ground rectangle may have. A low light
// can throw points extremely far, and such a shadow is given up.
constexpr float kLimit = 16384.0f;

// Scratch buffers shared by all renders and refilled by each one. g_polys points into g_points, so
// g_points must not be resized while those polygons are in use.
std::vector<d3_DrawPoint> g_points; // the silhouette source's points on the ground
std::vector<d3_DrawPoly> g_polys;

d3_Vec3 sub(const d3_Vec3& a, const d3_Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

d3_Vec3 world_of(d3_Object* obj) {
  d3_Vec3 w = obj->pos;
  d3_GetWorldPos(obj, &obj->pos, &w);
  return w;
}

// A point of the object's own space in the world; the object's cached matrices stay as they are.
d3_Vec3 point_to_world(d3_Object* obj, const d3_Vec3& q) {
  d3_Vec3 w = q;
  d3_ObjectPointToWorld(obj, &q, &w);
  return w;
}

// The light shines along its own z axis, so that axis turned into world space is the direction.
d3_Vec3 light_dir(d3_Object* light) {
  const d3_Vec3 z = {0.0f, 0.0f, 1.0f};
  d3_Vec3 d = z;
  d3_ObjectDirToWorld(light, &z, &d);
  return d;
}

// Onto the level y = h along the light: parallel for a directed light, else from its position.
bool onto_level(const d3_Vec3& p, float h, bool directed, const d3_Vec3& dir, const d3_Vec3& lp, d3_Vec3* out) {
  if (directed) {
    if (dir.y == 0.0f) return false;
    // Example: a point at y = 10 with h = 0 and dir = (1, -1, 0) gives t = 10, so the shadow point
    // lies 10 units further along x.
    const float t = (p.y - h) / -dir.y;
    *out = {p.x + t * dir.x, h, p.z + t * dir.z};
  } else {
    const float dy = lp.y - p.y;
    if (dy == 0.0f) return false;
    // t is negative here because the offset is taken from the point towards the light. With the
    // light at x = 0, y = 100, the point at x = 10, y = 50 and h = 0, t = -2 and x becomes 0 + -2
    // * (0 - 10) = 20.
    const float t = -(lp.y - h) / dy;
    *out = {lp.x + t * (lp.x - p.x), h, lp.z + t * (lp.z - p.z)};
  }
  // A nearly level ray can overflow the division, so the result counts only when both ground
  // coordinates are finite.
  return std::isfinite(out->x) && std::isfinite(out->z);
}

// The collector's level, its buffers made when missing (the draw data owns and frees them).
d3_LOD* collector() {
  d3_Object* c = d3_ShadowCollector;
  if (!c || !c->draw || d3s_Grid <= 0) return nullptr;
  d3_LOD* lod = &c->draw->lods[0];
  // The two buffers are made as a pair. If either is missing, both are freed and allocated again,
  // and if either allocation fails both are dropped, so a later call can try afresh.
  if (!lod->points || !lod->polys) {
    m_free_debug(lod->points);
    m_free_debug(lod->polys);
    lod->points = static_cast<d3_DrawPoint*>(
        m_alloc_debug(uint32_t(d3s_PointLimit() + 8) * uint32_t(sizeof(d3_DrawPoint)), "d3s:CollectorPoints"));
    lod->polys = static_cast<d3_DrawPoly*>(
        m_alloc_debug(uint32_t(d3s_TriangleLimit()) * uint32_t(sizeof(d3_DrawPoly)), "d3s:CollectorPolys"));
    lod->point_count = lod->poly_count = 0;
    if (!lod->points || !lod->polys) {
      m_free_debug(lod->points);
      m_free_debug(lod->polys);
      lod->points = nullptr, lod->polys = nullptr;
      return nullptr;
    }
    lod->owner = c;
    if (c->draw->lod_count < 1) c->draw->lod_count = 1;
  }
  c->lod = lod; // the frame prepares the collector when its level holds triangles
  return lod;
}

// Moves the point relative to the camera's position and offset, then turns it by the camera's
// matrix. Without a current camera the world point is returned unchanged.
d3_Vec3 to_camera(const d3_Vec3& w) {
  const d3_Object* cam = d3_CurrentCamera;
  if (!cam) return w;
  return d3_TransformDir(sub(sub(w, cam->pos), cam->offset), cam->matrix);
}

// Returns the new point's index, or -1 when the level or the position pool is full. add_triangle
// refuses negative indices, so a caller may pass the result on without a test.
int32_t add_point(d3_LOD* lod, const d3_Vec3& w, uint32_t colour) {
  const int32_t i = lod->point_count;
  if (i >= d3s_PointLimit() || d3s_PositionCount >= d3s_PointLimit()) return -1;
  d3_Point& src = d3s_Positions[d3s_PositionCount++];
  src = {w, {0.0f, 1.0f, 0.0f}};
  d3_DrawPoint& p = lod->points[i];
  p = {};
  const d3_Vec3 c = to_camera(w);
  p.x = c.x, p.y = c.y, p.z = c.z;
  p.colour = p.lit = colour;
  p.src = &src;
  lod->point_count++;
  return i;
}

// Takes one texture coordinate record and one polygon together, and returns false without using
// either when a corner is missing or a buffer is full. uv holds u, v pairs in the order a, b, c.
bool add_triangle(d3_LOD* lod, int32_t a, int32_t b, int32_t c, const float uv[6], d3_ts_Texture* t, float bias,
                  bool hidden) {
  if (a < 0 || b < 0 || c < 0 || lod->poly_count >= d3s_TriangleLimit() || d3s_UVCount >= d3s_TriangleLimit())
    return false;
  d3_Poly& rec = d3s_UVs[d3s_UVCount++];
  rec = {};
  std::memcpy(rec.uv, uv, sizeof rec.uv);
  rec.texture = -1, rec.material = -1;
  d3_DrawPoly& q = lod->polys[lod->poly_count++];
  q = {};
  q.p[0] = &lod->points[a], q.p[1] = &lod->points[b], q.p[2] = &lod->points[c];
  q.src = &rec;
  q.texture = t;
  q.depth_bias = bias;
  // Seen from above either way round; a step too steep is never drawn.
  q.flags = uint8_t(D3_POLY_TWOSIDED | (hidden ? D3_POLY_NEVERDRAW : 0));
  return true;
}

// Cell coordinate of a world value on a receiver axis, clamped to -1..n+1 before the conversion
// (NaN to -1); false for a cell width that is not a positive number.
bool cell_range(float lo, float hi, float origin, float width, int32_t n, int32_t* c0, int32_t* c1) {
  // The inverted test also catches NaN, and a negative width is allowed: the two ends are swapped
  // below. Example: origin 0, width 10 and values 12 to 37 give 1.2 and 3.7, so c0 = 1 and c1 = 4,
  // where c1 is the far edge of the last cell touched.
  const float w = std::fabs(width);
  if (!(w > 0.0f) || !std::isfinite(w)) return false;
  float a = (lo - origin) / width, b = (hi - origin) / width;
  if (a > b) std::swap(a, b);
  const auto clamp = [n](float v) { return !(v >= -1.0f) ? -1.0f : (v > float(n + 1) ? float(n + 1) : v); };
  *c0 = int32_t(std::floor(clamp(a)));
  *c1 = int32_t(clamp(b + 1.0f));
  return true;
}

float axis_origin(float origin, float width, int32_t c) { return origin + float(c) * width; }

// The step at which a floor block is drawn, in cells. Zero stands for a block that is not drawn,
// and a block outside the floor also counts as zero.
uint8_t block_step(const d3_fl_Floor* f, int32_t bx, int32_t bz) {
  if (bx < 0 || bz < 0 || bx >= D3_FL_BLOCKS || bz >= D3_FL_BLOCKS) return 0;
  return f->blocks[bz * D3_FL_BLOCKS + bx].lod;
}

// r holds the first z block, first x block, last z block and last x block, with the last ones
// included.
int32_t largest_step(const d3_fl_Floor* f, const int32_t r[4]) {
  int32_t s = 0;
  for (int32_t bz = r[0]; bz <= r[2]; bz++)
    for (int32_t bx = r[1]; bx <= r[3]; bx++) s = std::max<int32_t>(s, block_step(f, bx, bz));
  return s;
}

// Packs half the light's strength into the top byte and its colour into the lower three, with
// values clamped to 0..255 and NaN turned to 0. A strength of 200 gives 100, which is 0x64 in the
// top byte.
uint32_t shadow_colour(const d3_Object* light) {
  const auto byte = [](float v) { return uint32_t(!(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v)); };
  const float strength = light->light.y * 0.5f;
  return byte(strength) << 24 | byte(light->colour.x) << 16 | byte(light->colour.y) << 8 | byte(light->colour.z);
}

// Walk callback that returns 1 while the array has room and 0 once it is full. The first test
// keeps the array in bounds even if it is called again after that.
int32_t collect_light(d3_Object* l, void*) {
  if (d3s_LightCount >= D3S_MAX_LIGHTS) return 0;
  if (l->type == D3_TYPE_SHADOWLIGHT && (l->flags_b & D3_B_SHADOWS)) d3s_Lights[d3s_LightCount++] = l;
  return d3s_LightCount < D3S_MAX_LIGHTS ? 1 : 0;
}

} // namespace

// Two triangles for each cell of a d3s_Grid square: 64 gives 8192.
int32_t d3s_TriangleLimit() { return 2 * d3s_Grid * d3s_Grid; }
// Allows 25 points for 16 cells, the corners of a 4 by 4 patch that shares none with its
// neighbours. A grid of 64 gives 4096 / 16 * 25 = 6400.
int32_t d3s_PointLimit() { return d3s_Grid * d3s_Grid / 16 * 25; }

// Sets the sizes first, because the buffer limits are computed from d3s_Grid, then allocates. If
// any allocation or the cache fails, d3s_Exit clears everything and the grid of 0 keeps shadows
// off.
void d3s_Init(int32_t base, int32_t max, int32_t entries, int32_t age, int32_t mipmap, int32_t grid, int32_t side) {
  // A start after an earlier session's memory went (the engine's start restarts the allocator in
  // tests): its pointers are dropped, not freed.
  d3s_Cache = nullptr, d3s_UVs = nullptr, d3s_Positions = nullptr;
  d3s_CacheCount = 0;
  d3s_UVCount = d3s_PositionCount = d3s_LightCount = d3s_Rendered = 0;
  // The device layer sets no smaller limit of its own.
  const int32_t most = max < 128 ? max : 128;
  d3s_MaxSize = most > 0 ? most : 0;
  // Keeps the base size within 0..d3s_MaxSize. A base of 0 is accepted and makes d3s_CastShadow
  // return at once.
  d3s_BaseSize = base < d3s_MaxSize ? (base > 0 ? base : 0) : d3s_MaxSize;
  d3s_MipMap = 0; // mip-mapped shadow textures are never made
  (void)mipmap;
  // A grid outside 1..256 is replaced by 64 rather than clamped to the nearer end.
  d3s_Grid = grid > 0 && grid <= 256 ? grid : 64;
  d3s_HeightGridSide = side > 0 ? side : 32;
  d3s_UVs = static_cast<d3_Poly*>(
      m_alloc_debug(uint32_t(d3s_TriangleLimit()) * uint32_t(sizeof(d3_Poly)), "d3s:BuildingPolyBuffer(Shadow)"));
  d3s_Positions = static_cast<d3_Point*>(
      m_alloc_debug(uint32_t(d3s_PointLimit()) * uint32_t(sizeof(d3_Point)), "d3s:BuildingPointBuffer(Shadow)"));
  if (!d3s_UVs || !d3s_Positions || !d3s_CreateCache(entries, age)) {
    d3s_Exit();
    return;
  }
  d3s_ProjectOn = d3s_SizeScaling = true;
  d3s_LightCount = 0;
}

void d3s_Exit() {
  // The textures go with the texture table when the engine has closed.
  if (d3s_Cache)
    for (int32_t i = 0; i < d3s_CacheCount; i++) {
      d3s_CacheEntry& e = d3s_Cache[i];
      // The slots live in the casters' draw data and can outlast the cache, so their pointers are
      // cleared before the entries are freed.
      if (e.owner) e.owner->texture = nullptr, e.owner->cache = nullptr;
      if (e.texture && d3_EngineOpen) d3_Hook.d3_ts_ReleaseTexture(e.texture);
    }
  m_free_debug(d3s_Cache);
  m_free_debug(d3s_UVs);
  m_free_debug(d3s_Positions);
  d3s_Cache = nullptr, d3s_UVs = nullptr, d3s_Positions = nullptr;
  d3s_CacheCount = d3s_MaxAge = 0;
  d3s_BaseSize = d3s_MaxSize = d3s_Grid = 0;
  d3s_UVCount = d3s_PositionCount = d3s_LightCount = d3s_Rendered = 0;
  d3s_LastRendered = d3s_LastTriangles = d3s_FrameRendered = 0;
  if (d3_HeightGrid) {
    d3sm_Free(d3_HeightGrid);
    d3_HeightGrid = nullptr;
  }
}

// Frees the old cache and makes a new one of 1 to 4096 entries. Any other count returns false and
// leaves no cache.
bool d3s_CreateCache(int32_t entries, int32_t age) {
  m_free_debug(d3s_Cache);
  d3s_Cache = nullptr;
  d3s_CacheCount = 0;
  if (entries <= 0 || entries > 4096) return false;
  d3s_Cache = static_cast<d3s_CacheEntry*>(m_alloc_debug(uint32_t(entries) * uint32_t(sizeof(d3s_CacheEntry)), "d3s:Cache"));
  if (!d3s_Cache) return false;
  // The zero fill is what marks the entries as free, since d3s_GetShadowTexture takes an entry of
  // size 0 as unused.
  std::memset(d3s_Cache, 0, size_t(entries) * sizeof(d3s_CacheEntry));
  d3s_CacheCount = entries;
  d3s_MaxAge = age;
  return true;
}

void d3s_CollectShadowLights() {
  d3s_LightCount = 0;
  // The whole array is cleared, not just the count, so no pointer to a light of the previous frame
  // stays behind.
  for (d3_Object*& l : d3s_Lights) l = nullptr;
  if (d3_CurrentUniversePtr) d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_SHADOWLIGHT, collect_light, nullptr);
}

// Returns the number of triangles added over all collected lights. The cast goes through d3_Hook,
// so the installed body is the one that runs.
int32_t d3s_ApplyShadows(d3_Object* obj) {
  if (!obj || !(obj->flags_b & D3_B_SHADOWS)) return 0;
  int32_t added = 0;
  for (int32_t i = 0; i < d3s_LightCount; i++) added += d3_Hook.d3s_CastShadow(obj, d3s_Lights[i], d3_CurrentFloor);
  return added;
}

// Casts only the shadows whose projected bounding box passes d3_ClipBoxCode. D3_D_SHADOWSALWAYS is
// cleared first and set again as soon as one light passes, so after the call it tells whether any
// shadow of the object did.
int32_t d3s_UpdateObjectShadows(d3_Object* obj) {
  if (!obj) return 0;
  obj->flags_d &= uint8_t(~D3_D_SHADOWSALWAYS);
  int32_t added = 0;
  for (int32_t i = 0; i < d3s_LightCount; i++) {
    d3_LOD* lod = obj->lod;
    if (!lod || !lod->geometry || !lod->geometry->points) break;
    d3_Object* light = d3s_Lights[i];
    const d3_Vec3 L = world_of(light), D = light_dir(light);
    const bool directed = (light->flags_b & D3_B_DIRECTED) != 0;
    const float h = d3s_GetReceiverHeight(obj, lod, light);
    // The geometry keeps the eight corners of its bounding box directly after its ordinary points.
    const d3_Point* corners = lod->geometry->points + lod->geometry->point_count;
    d3_Vec3 box[8];
    bool ok = true;
    for (int32_t k = 0; k < 8 && ok; k++) {
      const d3_Vec3 w = point_to_world(obj, corners[k].pos);
      d3_Vec3 g;
      ok = onto_level(w, h, directed, D, L, &g);
      box[k] = to_camera(g);
    }
    // A corner that cannot be projected, for instance under a directed light with no vertical
    // part, rules out this light only; the next one is still tried.
    if (!ok) continue;
    d3_DrawPoint pts[8] = {};
    for (int32_t k = 0; k < 8; k++) pts[k].x = box[k].x, pts[k].y = box[k].y, pts[k].z = box[k].z;
    float nz = 0.0f, fz = 0.0f;
    // Bit 0x40 of the box's code rejects the shadow before a slot or a texture is spent on it.
    if (d3_ClipBoxCode(pts, &nz, &fz) & 0x40) continue;
    obj->flags_d |= D3_D_SHADOWSALWAYS;
    added += d3_Hook.d3s_CastShadow(obj, light, d3_CurrentFloor);
  }
  return added;
}

// Picks the level a shadow falls on. A child first takes the level of its nearest ancestor that
// has shadows on and draw data, so both shadows lie at one height; otherwise the level is the
// caster's lowest point plus its shadow_offset.
float d3s_GetReceiverHeight(d3_Object* caster, d3_LOD* lod, d3_Object*) {
  for (d3_Object* a = caster ? caster->parent : nullptr; a; a = a->parent) {
    if (!(a->flags_b & D3_B_SHADOWS) || !a->draw) continue;
    // A slot with a zero direction was reset or never rendered, so its height is not used. Only
    // the first suitable ancestor is asked; if it has no rendered slot the search ends there.
    for (const d3s_ShadowSlot& s : a->draw->shadows)
      if (s.texture && (s.direction.x != 0.0f || s.direction.y != 0.0f || s.direction.z != 0.0f)) return s.height;
    break;
  }
  if (!caster || !caster->draw) return 0.0f;
  const float offset = caster->draw->shadow_offset;
  const d3_StockObject* g = lod ? lod->geometry : nullptr;
  // Such an object uses its position less its radius instead of the corners of its box. With y =
  // 50, a radius of 20 and no offset the level is 30.
  if (caster->flags_b & D3_B_NEVERCULL) return world_of(caster).y - (g ? g->radius : 0.0f) + offset;
  if (!g || !g->points) return world_of(caster).y + offset;
  float low = 1e30f;
  const d3_Point* corners = g->points + g->point_count;
  for (int32_t k = 0; k < 8; k++) low = std::min(low, point_to_world(caster, corners[k].pos).y);
  return low + offset;
}

// Larger casters get larger textures. With a base of 32 and scaling on, a radius of 59 gives 32,
// 60 gives 64 and 200 gives 128, and the result never exceeds d3s_MaxSize.
int32_t d3s_TextureSize(float radius) {
  int32_t s = d3s_BaseSize;
  if (d3s_SizeScaling) {
    if (radius >= 60.0f) s *= 2;
    if (radius >= 200.0f) s *= 2;
  }
  return s < d3s_MaxSize ? s : d3s_MaxSize;
}

// Tries three sources in turn: a free entry, the longest idle entry of the same size, which needs
// no new texture, and then the longest idle entry of any size. Returns null when all are too
// recently used, and the caller then goes without a shadow.
d3_ts_Texture* d3s_GetShadowTexture(d3s_ShadowSlot* slot, uint8_t mipmap, uint32_t size, uint32_t now) {
  if (!d3s_Cache) return nullptr;
  d3s_CacheEntry* oldest = nullptr;
  for (int32_t i = 0; i < d3s_CacheCount; i++) {
    d3s_CacheEntry& e = d3s_Cache[i];
    if (e.size == 0) return d3s_BindCacheEntry(&e, slot, mipmap, size, now);
    // Entries used in the current frame are passed over, because triangles already collected may
    // refer to their textures. The test also keeps the unsigned now - last_use below from
    // wrapping.
    if (e.size == size && e.mipmap == mipmap && e.last_use < now && (!oldest || e.last_use < oldest->last_use))
      oldest = &e;
  }
  if (oldest && now - oldest->last_use > uint32_t(d3s_MaxAge)) return d3s_BindCacheEntry(oldest, slot, mipmap, size, now);
  oldest = nullptr;
  for (int32_t i = 0; i < d3s_CacheCount; i++) {
    d3s_CacheEntry& e = d3s_Cache[i];
    if (e.size != 0 && e.mipmap == mipmap && e.last_use < now && (!oldest || e.last_use < oldest->last_use)) oldest = &e;
  }
  // An entry used in the previous frame is spared too: with now = 100, a last_use of 99 gives 1
  // and is refused, while 98 gives 2 and is taken.
  if (oldest && now - oldest->last_use > 1u) return d3s_BindCacheEntry(oldest, slot, mipmap, size, now);
  return nullptr;
}

// Hands the entry to the slot, takes it away from an earlier owner, and keeps the texture when
// size and mipmap setting match. A kept texture still shows the old silhouette, so the slot must
// be rendered before it is used.
d3_ts_Texture* d3s_BindCacheEntry(d3s_CacheEntry* e, d3s_ShadowSlot* slot, uint8_t mipmap, uint32_t size,
                                  uint32_t now) {
  e->last_use = now;
  slot->cache = e;
  if (e->size != 0 && e->owner && e->owner != slot) {
    e->owner->texture = nullptr; // the slot that had it loses it
    e->owner->cache = nullptr;
  }
  e->owner = slot;
  if (!(e->texture && e->size == size && e->mipmap == mipmap)) {
    if (e->texture) d3_Hook.d3_ts_ReleaseTexture(e->texture);
    e->mipmap = mipmap, e->size = size;
    e->texture = d3_ts_CreateMemoryTexture("*shadow", int32_t(size), 1, kShadowBlend, 0, 0, 2, kPalette, mipmap);
    // Size 0 puts the entry back among the free ones, and both links are cut, so a failed creation
    // leaves nothing half bound.
    if (!e->texture) e->size = 0, e->owner = nullptr, slot->cache = nullptr;
  }
  slot->texture = e->texture;
  return e->texture;
}

// Frees the slot's texture and its cache entry but leaves light and direction alone; callers that
// retire the slot clear those themselves. A blob slot has no cache entry, so only its texture is
// released.
void d3s_FreeShadowSlot(d3s_ShadowSlot* slot) {
  if (!slot || !slot->texture) return;
  // The entry's texture goes with it; a fresh one is made on the next bind. An entry of a cache
  // that is gone is not touched.
  if (slot->cache && d3s_Cache && slot->cache >= d3s_Cache && slot->cache < d3s_Cache + d3s_CacheCount)
    *slot->cache = {};
  // With the engine closed the texture table frees its records itself.
  if (d3_EngineOpen || !d3_DevicePresent) d3_Hook.d3_ts_ReleaseTexture(slot->texture);
  slot->texture = nullptr;
  slot->cache = nullptr;
}

void d3s_FreeObjectShadows(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  for (d3s_ShadowSlot& s : obj->draw->shadows) {
    d3s_FreeShadowSlot(&s);
    s.light = nullptr;
    s.direction = {};
  }
}

void d3s_FreeLightShadows(d3_Object* obj, d3_Object* light) {
  if (!obj || !obj->draw) return;
  for (d3s_ShadowSlot& s : obj->draw->shadows)
    if (s.light == light) {
      d3s_FreeShadowSlot(&s);
      s.light = nullptr;
      s.direction = {};
    }
}

// Zeroes only the direction. The slot keeps its texture and light, and the next d3s_CastShadow
// finds the direction changed and renders the silhouette again.
void d3s_ResetObjectShadows(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  for (d3s_ShadowSlot& s : obj->draw->shadows)
    if (s.texture) s.direction = {};
}

// Empties the collector and its two pools together. The collected points and triangles refer to
// pool records, so resetting one without the other would let new records overwrite those still in
// use.
void ShadowResetCounters() {
  if (d3_ShadowCollector && d3_ShadowCollector->draw) {
    d3_LOD& lod = d3_ShadowCollector->draw->lods[0];
    d3s_LastTriangles = lod.poly_count;
    lod.point_count = lod.poly_count = 0;
  }
  d3s_LastRendered = d3s_FrameRendered;
  d3s_FrameRendered = 0;
  d3s_UVCount = d3s_PositionCount = 0;
}

void d3s_SetBaseSize(int32_t base) {
  if (base == d3s_BaseSize) return;
  // Existing textures have the old size, so the shadows of the meshes are freed; the next cast
  // binds new ones at the new size.
  if (d3_EngineOpen && d3_CurrentUniversePtr)
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, [](d3_Object* o, void*) {
      d3s_ResetObjectShadows(o);
      d3s_FreeObjectShadows(o);
      return int32_t(1);
    }, nullptr);
  d3s_BaseSize = base < d3s_MaxSize ? (base > 0 ? base : 0) : d3s_MaxSize;
}

// Searches for a slot already serving this light before it considers an empty one. A single pass
// could stop at an empty slot ahead of the match and give the light a second shadow. Returns null
// when other lights hold all the slots.
d3s_ShadowSlot* d3s_FindSlot(d3_DrawData* draw, const d3_Object* light, bool* fresh) {
  *fresh = false;
  for (d3s_ShadowSlot& s : draw->shadows)
    if (s.texture && s.light == light) return &s;
  for (d3s_ShadowSlot& s : draw->shadows)
    if (!s.texture) {
      *fresh = true;
      return &s;
    }
  return nullptr;
}

// Brings one caster's shadow from one light up to date and adds its triangles, returning how many.
// It returns 0 when either side has shadows off, the light's strength is 0, or fewer than three
// triangles are left in the collector. The floor may be null.
int32_t d3s_CastShadow(d3_Object* caster, d3_Object* light, d3_fl_Floor* floor) {
  d3_LOD* col = collector();
  if (!col || d3s_BaseSize <= 0 || !caster || !light || caster->type >= D3_TYPE_LIGHT ||
      !(caster->flags_b & D3_B_SHADOWS) || !caster->draw || !(light->flags_b & D3_B_SHADOWS) ||
      col->poly_count >= d3s_TriangleLimit() - 2 || !(light->light.y != 0.0f))
    return 0;
  d3_DrawData* d = caster->draw;
  bool fresh = false;
  d3s_ShadowSlot* slot = d3s_FindSlot(d, light, &fresh);
  if (!slot) return 0;
  if (fresh) {
    *slot = {};
    // A first value of -1 means no block rectangle is known yet, which keeps the step test further
    // down from reading it.
    slot->block_rect[0] = -1;
    slot->light = light;
    slot->blob = (caster->flags_b & D3_B_BLOBSHADOW) ? 1 : 0;
    if (slot->blob) {
      slot->texture = d3_Hook.d3_ts_LoadTexture("Schatten", kShadowBlend, 0, 0);
      if (slot->texture && !slot->texture->surftext && d3_DevicePresent) d3_Hook.d3_ts_UploadTexture(slot->texture, 0);
    } else {
      const d3_StockObject* g = caster->lod ? caster->lod->geometry : nullptr;
      const int32_t s = g ? d3s_TextureSize(g->radius) : std::min(d3s_BaseSize, d3s_MaxSize);
      slot->texture = d3s_GetShadowTexture(slot, d3s_MipMap, uint32_t(s), d3_FrameNumber);
    }
    if (!slot->texture) {
      // Without a texture the slot is empty again, and clearing the light leaves it ready for a
      // later attempt.
      slot->light = nullptr;
      return 0;
    }
  }
  // Marks the entry as used even when nothing is rendered, so that a shadow that stands still does
  // not look idle and lose its texture to another caster.
  if (slot->cache) slot->cache->last_use = d3_FrameNumber;
  d3_LOD* lod = caster->lod;
  d3_LOD* source = lod;
  d3_LOD& mesh = d->lods[D3_MAX_LODS - 1]; // the shadow mesh, when it has points and polygons
  if (mesh.point_count > 0 && mesh.poly_count > 0 && mesh.points && mesh.polys) source = &mesh;
  const d3_Vec3 L = world_of(light);
  const bool directed = (light->flags_b & D3_B_DIRECTED) != 0;
  // For a positional light the offset from light to caster stands in for a direction, measured in
  // world units, which is why its tolerance is 1.0 and not 0.01. Only this vector is compared, so
  // a caster turning in place needs d3s_ResetObjectShadows to force a new render.
  const d3_Vec3 D = directed ? light_dir(light) : sub(world_of(caster), L);
  const float tolerance = directed ? 0.01f : 1.0f;
  bool render = !d3_IsNear(&D, &slot->direction, tolerance);
  if (!render && lod && lod->morphing) render = true;
  if (!render && floor && slot->block_rect[0] >= 0 && !slot->blob) {
    const int32_t s = largest_step(floor, slot->block_rect);
    if (s == 0) return 0; // nothing drawn under the shadow
    // The ground rectangle was aligned to the old step, so when the blocks change their step both
    // the rectangle and the silhouette must be made again.
    render = s != slot->level_step;
  }
  if (render && lod && source) d3s_RenderShadow(caster, lod, source, floor, &D, &L, light, slot);
  const int32_t added = slot->texture ? d3s_ProjectShadow(slot, floor) : 0;
  if (added > 0) d3_ShadowCollector->flags_a |= D3_A_DIRTY;
  return added;
}

// Projects the source points onto the receiver level, chooses the ground rectangle, stores it in
// the slot for d3s_ProjectShadow and fills the silhouette scaled to that rectangle.
void d3s_RenderShadow(d3_Object* caster, d3_LOD* lod, d3_LOD* source, d3_fl_Floor* floor, const d3_Vec3* dir,
                      const d3_Vec3* light_pos, d3_Object* light, d3s_ShadowSlot* slot) {
  d3s_Rendered++;
  d3s_FrameRendered++;
  // Stored before the early returns below, so an attempt that fails is not repeated while the
  // direction stays the same.
  slot->direction = *dir;
  float h = d3s_GetReceiverHeight(caster, lod, light);
  float r[4] = {1e10f, -1e10f, 1e10f, -1e10f}; // min x, max x, min z, max z
  const bool directed = (light->flags_b & D3_B_DIRECTED) != 0;
  if (slot->blob) {
    const d3_Vec3 w = world_of(caster);
    // A blob is a ready picture, laid on a 32 by 32 square centred on the caster and raised 5
    // units over the level.
    r[0] = w.x - 16.0f, r[1] = w.x + 16.0f, r[2] = w.z - 16.0f, r[3] = w.z + 16.0f;
    h += 5.0f;
  } else {
    // The points on the ground in a buffer of their own: the caster's drawn points stay.
    g_points.assign(size_t(source->point_count), d3_DrawPoint{});
    for (int32_t i = 0; i < source->point_count; i++) {
      const d3_Point* sp = source->points[i].src;
      if (!sp) continue;
      const d3_Vec3 w = point_to_world(caster, sp->pos);
      d3_Vec3 g;
      if (!onto_level(w, h, directed, *dir, *light_pos, &g)) g = {NAN, h, NAN};
      d3_DrawPoint& p = g_points[size_t(i)];
      p.x = g.x, p.y = g.y, p.z = g.z;
      r[0] = std::min(r[0], g.x), r[1] = std::max(r[1], g.x);
      r[2] = std::min(r[2], g.z), r[3] = std::max(r[3], g.z);
      // A NaN point would slip through the bounds, since std::min and std::max keep their first
      // argument when the compare fails. For the same reason r[0] stays NaN once it is set, so one
      // bad point rejects the whole shadow.
      if (!std::isfinite(g.x) || !std::isfinite(g.z)) r[0] = NAN; // fails the test below
    }
  }
  // Only finite bounds within the limit pass (a NaN fails every compare).
  const float w = r[1] - r[0], dz = r[3] - r[2];
  for (float v : {r[0], r[1], r[2], r[3], w, dz})
    if (!(std::fabs(v) <= kLimit)) return;
  // Forgets the previous receiver. If neither a floor nor a height grid is found below, this sends
  // d3s_ProjectShadow to the flat rectangle.
  slot->receiver_size = 0;
  slot->block_rect[0] = -1;
  slot->receiver = nullptr;
  if (d3s_ProjectOn && floor && !slot->blob && floor->heights && floor->size > 0) {
    const int32_t n = floor->size;
    int32_t c[4];
    if (cell_range(r[0], r[1], floor->origin.x, floor->axisX.x, n, &c[0], &c[1]) &&
        cell_range(r[2], r[3], floor->origin.z, floor->axisZ.z, n, &c[2], &c[3]) && c[0] < n && c[1] > 0 &&
        c[2] < n && c[3] > 0) {
      // The cells, which may reach past the floor, are clamped and divided by the block size to
      // give the blocks under the shadow. With blocks of 16 cells, x cells 5 to 20 touch blocks 0
      // and 1.
      const int32_t B = floor->blockSize > 0 ? floor->blockSize : 1;
      const auto cl = [n](int32_t v) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); };
      slot->block_rect[0] = cl(c[2]) / B, slot->block_rect[1] = cl(c[0]) / B;
      slot->block_rect[2] = cl(c[3]) / B, slot->block_rect[3] = cl(c[1]) / B;
      const int32_t s = largest_step(floor, slot->block_rect);
      slot->level_step = s;
      // Widens the rectangle to whole steps so that its edges fall on corners of the drawn floor.
      // With s = 4, cells 5 to 10 become 4 to 12. Negative values round outwards as well: down(-1)
      // is -4 and up(-1) is 0.
      if (s > 1) {
        const auto down = [s](int32_t v) { return v >= 0 ? v / s * s : -((-v + s - 1) / s * s); };
        const auto up = [s](int32_t v) { return v % s == 0 ? v : (v >= 0 ? (v / s + 1) * s : -(-v / s * s)); };
        c[0] = down(c[0]), c[2] = down(c[2]), c[1] = up(c[1]), c[3] = up(c[3]);
      }
      std::memcpy(slot->cell_rect, c, sizeof c);
      slot->receiver = floor->heights;
      slot->receiver_size = n;
      slot->cell_size = {floor->axisX.x, floor->axisY.y, floor->axisZ.z};
      slot->origin = floor->origin;
      const float xa = axis_origin(floor->origin.x, floor->axisX.x, c[0]), xb = axis_origin(floor->origin.x, floor->axisX.x, c[1]);
      const float za = axis_origin(floor->origin.z, floor->axisZ.z, c[2]), zb = axis_origin(floor->origin.z, floor->axisZ.z, c[3]);
      // The silhouette must be scaled to the widened rectangle, not to the mesh's own bounds,
      // because the ground triangles spread the texture over the full range of cells.
      r[0] = std::min(xa, xb), r[1] = std::max(xa, xb), r[2] = std::min(za, zb), r[3] = std::max(za, zb);
    }
  } else if (d3s_ProjectOn && !floor && !slot->blob && d3_HeightGrid && d3_HeightGrid->heights && d3_HeightGrid->n > 0) {
    // Without a floor the height grid serves as the receiver. It has no blocks or steps, so the
    // cell range is used as it is.
    const d3sm_SuperMap& g = *d3_HeightGrid;
    int32_t c[4];
    if (cell_range(r[0], r[1], g.origin_x, g.cell_x, g.n, &c[0], &c[1]) &&
        cell_range(r[2], r[3], g.origin_z, g.cell_z, g.n, &c[2], &c[3]) && c[0] < g.n && c[1] > 0 && c[2] < g.n &&
        c[3] > 0) {
      std::memcpy(slot->cell_rect, c, sizeof c);
      slot->receiver = g.heights;
      slot->receiver_size = g.n;
      slot->cell_size = {g.cell_x, g.height_scale, g.cell_z};
      slot->origin = {g.origin_x, g.origin_y, g.origin_z};
      const float xa = axis_origin(g.origin_x, g.cell_x, c[0]), xb = axis_origin(g.origin_x, g.cell_x, c[1]);
      const float za = axis_origin(g.origin_z, g.cell_z, c[2]), zb = axis_origin(g.origin_z, g.cell_z, c[3]);
      r[0] = std::min(xa, xb), r[1] = std::max(xa, xb), r[2] = std::min(za, zb), r[3] = std::max(za, zb);
    }
  }
  std::memcpy(slot->rect, r, sizeof r);
  slot->height = h;
  if (slot->blob) return;
  d3_ts_Texture* t = slot->texture;
  const int32_t S = t->size;
  const float sx = r[1] - r[0], sz = r[3] - r[2];
  if (!(sx > 0.0f) || !(sz > 0.0f) || S <= 0) return; // edge-on: no silhouette
  for (d3_DrawPoint& p : g_points) {
    // Maps the ground rectangle onto the texture. With S = 64 and a rectangle 32 units wide, a
    // point 8 units from the left edge lands at texel 16.
    p.sx = (p.x - r[0]) * float(S) / sx;
    p.sy = (p.z - r[2]) * float(S) / sz;
  }
  if (!t->surf && d3_Hardware) d3_ts_RecreateTexture(t, 2, kPalette);
  if (!t->surf) return;
  g_polys.clear();
  for (int32_t j = 0; j < source->poly_count; j++) {
    const d3_DrawPoly& q = source->polys[j];
    d3_DrawPoly c = {};
    bool ok = true;
    for (int32_t k = 0; k < 3 && ok; k++) {
      // The source polygons point into the source's own points. The distance from the array's
      // start gives the index of the projected copy, and a polygon with a null or foreign corner
      // is left out.
      const int64_t i = q.p[k] ? q.p[k] - source->points : -1;
      ok = i >= 0 && i < source->point_count;
      if (ok) c.p[k] = &g_points[size_t(i)];
    }
    if (!ok) continue;
    c.flags = D3_POLY_TWOSIDED; // faces away from the light shade the ground too
    g_polys.push_back(c);
  }
  dd_FillSurface(t->surf, nullptr, 0);
  // The fill writes where the display layer's pixel pointer and pitch say: the locked surface.
  uint8_t* const screen = dd_Pixels;
  // These globals describe the surface being drawn to, and the lock replaces them with the
  // texture's values. They are saved before the lock and put back after the unlock so that later
  // drawing finds its own surface again.
  const int32_t pitch = dd_Pitch, pitch_pixels = dd_PitchPixels, lock_bits = dd_LockBits, lock_bytes = dd_LockBytes;
  uint8_t* pixels = dd_LockSurface(t->surf, 0);
  if (!pixels) return;
  dd_Pixels = pixels;
  // The pitch counts bytes, so above 8 bits it is halved for two-byte pixels: 256 bytes are 128
  // pixels.
  dd_PitchPixels = dd_LockBits > 8 ? dd_Pitch / 2 : dd_Pitch;
  for (const d3_DrawPoly& q : g_polys) d3s_FillSilhouette(&q, dd_LockBits, S);
  dd_UnlockSurface(t->surf);
  dd_Pixels = screen, dd_Pitch = pitch, dd_PitchPixels = pitch_pixels;
  dd_LockBits = lock_bits, dd_LockBytes = lock_bytes;
}

// Adds the slot's stored ground rectangle to the collector and returns the number of triangles
// added. It follows the receiver's heights when a receiver was stored and otherwise lays one flat
// rectangle. It depends on the values d3s_RenderShadow left in the slot.
int32_t d3s_ProjectShadow(d3s_ShadowSlot* slot, d3_fl_Floor* floor) {
  d3_LOD* lod = collector();
  if (!lod || !slot || !slot->texture || !slot->light) return 0;
  const int32_t before = lod->poly_count;
  const uint32_t colour = shadow_colour(slot->light);
  const int32_t G2 = d3s_TriangleLimit(), P = d3s_PointLimit();
  const int32_t N = slot->receiver_size;
  if (d3s_ProjectOn && slot->receiver && N > 0 && !slot->blob) {
    int32_t x0 = slot->cell_rect[0], x1 = slot->cell_rect[1], z0 = slot->cell_rect[2], z1 = slot->cell_rect[3];
    if (!(x0 < N && x1 >= 0 && z0 < N && z1 >= 0 && x1 - x0 > 0 && z1 - z0 > 0)) return 0;
    const float dU = 1.0f / float(x1 - x0), dV = 1.0f / float(z1 - z0);
    // The texture spans the full rectangle, including the part outside the receiver. With x0 = -2
    // and x1 = 6, dU is 1/8 and U0 is 0.25, so after clamping cell 0 starts a quarter into the
    // texture and cell 6 still ends at 1.
    const float U0 = x0 < 0 ? -float(x0) * dU : 0.0f, V0 = z0 < 0 ? -float(z0) * dV : 0.0f;
    x0 = std::max(x0, 0), z0 = std::max(z0, 0), x1 = std::min(x1, N - 1), z1 = std::min(z1, N - 1);
    const int32_t W = x1 - x0, H = z1 - z0;
    if (W <= 0 || H <= 0) return 0;
    // Room for the whole patch is checked before anything is added, so a shadow that does not fit
    // is left out entirely. A patch of 8 by 8 cells needs 128 triangles and 81 points.
    if (lod->poly_count + 2 * W * H >= G2 || lod->point_count + (W + 1) * (H + 1) >= P) return 0;
    const d3_Vec3 cs = slot->cell_size, o = slot->origin;
    const auto uv_at = [&](int32_t x, int32_t z, float* out) {
      out[0] = U0 + float(x - x0) * dU;
      out[1] = V0 + float(z - z0) * dV;
    };
    const auto height = [&](int32_t x, int32_t z) { return float(slot->receiver[size_t(z) * size_t(N) + size_t(x)]); };
    if (floor) {
      const int32_t B = floor->blockSize > 0 ? floor->blockSize : 1;
      // Neighbouring blocks do not share their points, so the border rows are counted a second
      // time.
      if (lod->point_count + (W + 1) * (H + 1) + (W / B + 1) * H + (H / B + 1) * W >= P) return 0;
      for (int32_t bz = z0 / B; bz <= (z1 - 1) / B && bz < D3_FL_BLOCKS; bz++)
        for (int32_t bx = x0 / B; bx <= (x1 - 1) / B && bx < D3_FL_BLOCKS; bx++) {
          const int32_t c = block_step(floor, bx, bz);
          if (c <= 0) continue;
          const int32_t ax = std::max(x0, bx * B), bxe = std::min(x1, (bx + 1) * B);
          const int32_t az = std::max(z0, bz * B), bze = std::min(z1, (bz + 1) * B);
          // Points every c cells, from the block part's first cell aligned to c.
          const int32_t sx = ax / c * c, sz = az / c * c;
          // The division rounds up so that the points reach the end of the block part. With ax =
          // 5, bxe = 16 and c = 4, sx is 4 and nx is 4, which gives points at 4, 8, 12 and 16.
          const int32_t nx = (bxe - sx + c - 1) / c + 1, nz = (bze - sz + c - 1) / c + 1;
          if (lod->point_count + nx * nz >= P || lod->poly_count + 2 * (nx - 1) * (nz - 1) >= G2) return lod->poly_count - before;
          const int32_t first = lod->point_count;
          for (int32_t j = 0; j < nz; j++)
            for (int32_t i = 0; i < nx; i++) {
              // The last step can reach past the grid, so the index is held to the last stored
              // height.
              const int32_t x = std::min(sx + i * c, N - 1), z = std::min(sz + j * c, N - 1);
              add_point(lod, {o.x + float(x) * cs.x, o.y + 0.5f + cs.y * height(x, z), o.z + float(z) * cs.z}, colour);
            }
          const int32_t step_index = c == 1 ? 0 : (c == 2 ? 1 : 2);
          const uint8_t* diag = floor->divide[step_index];
          const int32_t per_row = N / c;
          for (int32_t j = 0; j + 1 < nz; j++)
            for (int32_t i = 0; i + 1 < nx; i++) {
              const int32_t x = sx + i * c, z = sz + j * c;
              const int32_t a = first + j * nx + i, b = a + 1, cc = a + nx, dd = cc + 1;
              float ua[2], ub[2], uc[2], ud[2];
              uv_at(x, z, ua), uv_at(x + c, z, ub), uv_at(x, z + c, uc), uv_at(x + c, z + c, ud);
              // Bit 0x80 of the floor's table for this step selects the diagonal from b to cc;
              // otherwise, or without a table, the cell is split from a to dd. The shadow has to
              // bend along the floor's own split, or parts of it would dip below the surface.
              const bool seven = diag && (diag[size_t(z / c) * size_t(per_row) + size_t(x / c)] & 0x80);
              if (seven) {
                const float t1[6] = {ua[0], ua[1], ub[0], ub[1], uc[0], uc[1]};
                const float t2[6] = {ub[0], ub[1], ud[0], ud[1], uc[0], uc[1]};
                add_triangle(lod, a, b, cc, t1, slot->texture, -1.0f, false);
                add_triangle(lod, b, dd, cc, t2, slot->texture, -1.0f, false);
              } else {
                const float t1[6] = {ua[0], ua[1], ud[0], ud[1], uc[0], uc[1]};
                const float t2[6] = {ua[0], ua[1], ub[0], ub[1], ud[0], ud[1]};
                add_triangle(lod, a, dd, cc, t1, slot->texture, -1.0f, false);
                add_triangle(lod, a, b, dd, t2, slot->texture, -1.0f, false);
              }
            }
        }
    } else {
      const float E = 1.0f;
      // Here the patch is one continuous grid whose neighbouring cells share points, so an index
      // follows directly from row and column.
      const int32_t first = lod->point_count;
      for (int32_t z = z0; z <= z1; z++)
        for (int32_t x = x0; x <= x1; x++)
          add_point(lod, {o.x + float(x) * cs.x, o.y + E + cs.y * (height(x, z) + E), o.z + float(z) * cs.z}, colour);
      const int32_t nx = W + 1;
      for (int32_t z = z0; z < z1; z++)
        for (int32_t x = x0; x < x1; x++) {
          const int32_t a = first + (z - z0) * nx + (x - x0), b = a + 1, c = a + nx, d = c + 1;
          float ua[2], ub[2], uc[2], ud[2];
          uv_at(x, z, ua), uv_at(x + 1, z, ub), uv_at(x, z + 1, uc), uv_at(x + 1, z + 1, ud);
          const float ha = height(x, z), hb = height(x + 1, z), hc = height(x, z + 1), hd = height(x + 1, z + 1);
          // Not laid over a steep step of the grid.
          const bool steep1 = std::fabs(ha - hb) * cs.y > 25.0f || std::fabs(ha - hc) * cs.y > 25.0f;
          // Each triangle tests the two edges that meet at its own corner, a for the first and d
          // for the second. With a scale of 0.5, a height difference of 60 makes 30 units and
          // hides the triangle. A hidden one is still added and counted.
          const bool steep2 = std::fabs(hd - hb) * cs.y > 25.0f || std::fabs(hd - hc) * cs.y > 25.0f;
          const float t1[6] = {ua[0], ua[1], ub[0], ub[1], uc[0], uc[1]};
          const float t2[6] = {ub[0], ub[1], ud[0], ud[1], uc[0], uc[1]};
          add_triangle(lod, a, b, c, t1, slot->texture, -1.0f, steep1);
          add_triangle(lod, b, d, c, t2, slot->texture, -1.0f, steep2);
        }
    }
    return lod->poly_count - before;
  }
  // Reached by blobs, with projection off, or when no receiver was stored. Two triangles and four
  // points cover the rectangle at the stored height.
  if (lod->poly_count >= G2 - 2 || lod->point_count + 4 > P) return 0;
  const float* r = slot->rect;
  const float h = slot->height;
  const int32_t a = add_point(lod, {r[0], h, r[3]}, colour), b = add_point(lod, {r[1], h, r[3]}, colour);
  const int32_t c = add_point(lod, {r[0], h, r[2]}, colour), d = add_point(lod, {r[1], h, r[2]}, colour);
  add_triangle(lod, a, b, c, kQuadUV[0], slot->texture, 0.0f, false);
  add_triangle(lod, b, d, c, kQuadUV[1], slot->texture, 0.0f, false);
  return lod->poly_count - before;
}

// d3s_ApplyShadows and d3s_UpdateObjectShadows reach d3s_CastShadow through this table, so the
// hooks must be in place before either of them runs.
void d3s_InstallHooks() {
  d3_Hook.d3s_ResetObjectShadows = d3s_ResetObjectShadows;
  d3_Hook.d3s_FreeObjectShadows = d3s_FreeObjectShadows;
  d3_Hook.d3s_FreeLightShadows = d3s_FreeLightShadows;
  d3_Hook.ShadowResetCounters = ShadowResetCounters;
  d3_Hook.d3s_Init = d3s_Init;
  d3_Hook.d3s_Exit = d3s_Exit;
  d3_Hook.d3s_CollectShadowLights = d3s_CollectShadowLights;
  d3_Hook.d3s_ApplyShadows = d3s_ApplyShadows;
  d3_Hook.d3s_UpdateObjectShadows = d3s_UpdateObjectShadows;
  d3_Hook.d3s_SetBaseSize = d3s_SetBaseSize;
  d3_Hook.d3s_CastShadow = d3s_CastShadow;
}
