// Shadows of game-d3d8 (see d8_shadow.h).
#include "d3d8/d8_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_fl.h"
#include "d3d8/d8_light.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "host/d3d8/d8_math.h"
#include "render3d/d3s.h"

namespace d8 {

// Gives each caster and light pair a shadow slot: a small texture with the caster's silhouette and
// a mesh that lays it over the ground. d3s_Init picks the texture format and sizes and must run
// first. In the shadow pass d3s_CastShadow decides whether a slot is out of date, d3s_RenderShadow
// draws the silhouette and d3s_ProjectShadow builds the mesh over the floor, the height grid or a
// flat quad. d3s_DrawShadows later blends the finished meshes over the scene. Slots and targets
// use the default pool, so they are dropped before a device reset and refilled on demand.
d8_ShadowSettings d3s_Settings = {};
// One target for each texture side, starting at min_side and doubling: sides 32, 64 and 128 lie at
// indices 0, 1 and 2. An entry is null when its creation failed.
host_D8RenderToSurface* d3s_Targets[D8_SHADOW_TARGETS] = {};
int32_t d3s_SlotsRendered = 0, d3s_SlotsDrawn = 0;

namespace {

constexpr uint32_t FIXED_BLEND = 0x2007F;
// Greatest magnitude, in world units, of a shadow rectangle's bounds and extents. It rejects the
// huge or infinite rectangles that a nearly level light produces.
constexpr float LIMIT = 16384.0f;
constexpr uint32_t VERTEX_BYTES = 24;
constexpr float PI = 3.14159265358979f;

// Tried in this order, and the first format the device accepts as a render target wins. The plain
// list is used when no alpha format is wanted or none passes.
const uint32_t ALPHA_FORMATS[] = {HOST_D8FMT_A8, HOST_D8FMT_A1R5G5B5, HOST_D8FMT_A4R4G4B4,
                                  HOST_D8FMT_A8R3G3B2, HOST_D8FMT_A8R8G8B8, HOST_D8FMT_A2B10G10R10};
const uint32_t PLAIN_FORMATS[] = {HOST_D8FMT_R3G3B2, HOST_D8FMT_R5G6B5, HOST_D8FMT_X1R5G5B5,
                                  HOST_D8FMT_X4R4G4B4, HOST_D8FMT_R8G8B8, HOST_D8FMT_X8R8G8B8};

// Must match D8_FLOOR_FVF byte for byte: 12 bytes of position, 4 of colour and 8 of texture
// coordinates.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex) == VERTEX_BYTES);

bool format_passes(uint32_t format) {
  if (!dd_D3D) return false;
  // The device's adapter: the stand-in has its one (or the tests' first fake one).
  return host_D8CheckDeviceFormat(dd_D3D, 0, HOST_D8DEVTYPE_HAL, dd_PresentParams.back_buffer_format,
                                  HOST_D8USAGE_RENDERTARGET, HOST_D8RTYPE_TEXTURE, format) >= 0;
}

d3_Vec3 world_of(d3_Object* obj) {
  d3_Vec3 w = obj->pos;
  d3_GetWorldPos(obj, &obj->pos, &w);
  return w;
}

// A sun has no useful position, so its direction is its own z axis turned into world space.
d3_Vec3 forward_of(d3_Object* light) {
  const d3_Vec3 z = {0.0f, 0.0f, 1.0f};
  d3_Vec3 d = z;
  d3_ObjectDirToWorld(light, &z, &d);
  return d;
}

bool is_sun(const d3_Object* light) { return (light->flags_b & D3_B_DIRECTED) != 0; }

host_D8Matrix device_matrix(const d3_Matrix& m) {
  host_D8Matrix r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

// A byte of a float, clamped first (NaN 0).
uint32_t byte_of(float v) { return uint32_t(!(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v)); }

// The greatest visibility byte of the floor blocks in the bounds (row from, column from, row
// to, column to).
int32_t greatest_visible(d3_fl_Floor* f, const int32_t b[4]) {
  d8_FloorData* d = d8_FloorOf(f);
  // A negative first entry marks a slot without floor blocks. That gives 0, the same as blocks
  // none of which is visible.
  if (!d || b[0] < 0) return 0;
  int32_t v = 0;
  for (int32_t bz = std::max(b[0], 0); bz <= std::min(b[2], D3_FL_BLOCKS - 1); bz++)
    for (int32_t bx = std::max(b[1], 0); bx <= std::min(b[3], D3_FL_BLOCKS - 1); bx++)
      v = std::max<int32_t>(v, d->blocks[bz * D3_FL_BLOCKS + bx].visible);
  return v;
}

// The covered cells of a grid of side n along one axis: [lo, hi] of world values to cells,
// clamped as floats to 0 .. n - 1 before the conversion; false when nothing overlaps.
bool cell_bounds(float lo, float hi, float origin, float size, int32_t n, int32_t* c0, int32_t* c1) {
  // Worked example: lo 130, hi 250, origin 0, size 32 and n 64 give a = 4.06 and b = 7.81, which
  // grows to 8.81, so the result is 4 and 8. The added 1 makes the upper value the grid point
  // beyond the far edge. The swap handles a negative cell size.
  float a = (lo - origin) / size, b = (hi - origin) / size;
  if (a > b) std::swap(a, b);
  b += 1.0f;
  if (!(a < float(n) && b > 0.0f)) return false; // also NaN
  const float top = float(n - 1);
  a = std::clamp(a, 0.0f, top), b = std::clamp(b, 0.0f, top);
  *c0 = int32_t(a), *c1 = int32_t(b);
  return true;
}

// The device texture a slot draws and renders into (made as a render target at the slot's side).
host_D8Texture* slot_texture(d3s_ShadowSlot* slot) {
  d3_ts_Texture* t = slot->texture;
  if (!t || !dd_Device) return nullptr;
  host_D8Texture* dev = d8_DeviceTexture(t);
  // A blob uses an ordinary loaded texture that is never rendered into, so its side and format
  // don't matter.
  if (slot->blob) return dev;
  uint32_t w = 0;
  // The device texture is kept only if it has the slot's side and the current shadow format.
  // Otherwise it is made again as a render target, which is also how a texture released before a
  // device reset comes back.
  if (dev && host_D8TextureLevelSize(dev, 0, &w, nullptr) >= 0 && w == uint32_t(t->size) &&
      d8_TextureFormat(t) == d3s_Settings.format)
    return dev;
  if (!d3s_Settings.render_target || t->size <= 0) return nullptr;
  d3_ts_RecreateTexture(t, d3s_Settings.format, HOST_D8USAGE_RENDERTARGET);
  return d8_DeviceTexture(t);
}

// u, v of a world point on the slot's rectangle: half a texel in from each edge; v 0 at z1.
void uv_of(const d3s_ShadowSlot* slot, float x, float z, float* u, float* v) {
  // For a side of 64, half a texel is 0.0078, so rect[0] maps to 0.0078 and rect[1] to 0.9922,
  // which keeps filtering from reading over the border. A rectangle without width or depth maps to
  // the first edge instead of dividing by 0.
  const float side = float(std::max(slot->texture ? slot->texture->size : 1, 1));
  const float w = slot->rect[1] - slot->rect[0], d = slot->rect[3] - slot->rect[2];
  const float span = 1.0f - 1.0f / side, half = 0.5f / side;
  *u = half + (w != 0.0f ? (x - slot->rect[0]) / w : 0.0f) * span;
  *v = half + (d != 0.0f ? (slot->rect[3] - z) / d : 0.0f) * span;
}

void free_slot(d3s_ShadowSlot& s) {
  d3s_ReleaseSlotBuffers(&s);
  // A blob's texture is not the slot's own, so its device copy is left in place. The rest is
  // released while the slot still names it, before the shared code frees the slot.
  if (s.texture && !s.blob) d8_ReleaseDeviceTexture(s.texture);
  d3s_FreeShadowSlot(&s);
  s.light = nullptr;
  s.direction = {};
  s.primitives = s.vertices = 0;
}

int32_t free_cb(d3_Object* o, void*) {
  d8::d3s_FreeObjectShadows(o);
  return 1;
}

// The scene-buffer entries that were installed before the shadows. release_scene and restore_scene
// call them first, so both parts take part in a device reset.
void (*prev_release)() = nullptr;
void (*prev_restore)() = nullptr;
void release_scene();
void restore_scene();

} // namespace

// With sides from 32 to 128, a box diagonal of 50 gives 32, one of 60 gives 64 and one of 200
// gives 128. The result never exceeds max_side.
int32_t d3s_TextureSide(float diagonal) {
  int32_t side = d3s_Settings.min_side;
  if (d3s_Settings.size_by_box) {
    if (diagonal >= 60.0f) side *= 2;
    if (diagonal >= 200.0f) side *= 2;
  }
  return std::min(side, d3s_Settings.max_side);
}

uint32_t d3s_ShadowColour(const d3_Object* l, bool alpha_format) {
  const float i = l->light.y;
  // Without alpha the colour multiplies the scene, so it is built from the light's complement:
  // strength 200 and a channel of 55 give (255 - 55) * 200 * 0.5 / 255 = 78. With alpha the
  // strength goes into the alpha byte instead, 200 giving 100, and the light's colour is kept as
  // it is.
  if (!alpha_format) {
    const auto part = [i](float c) { return byte_of((255.0f - c) * i * 0.5f / 255.0f); };
    return 0xFF000000u | part(l->colour.x) << 16 | part(l->colour.y) << 8 | part(l->colour.z);
  }
  return byte_of(i * 0.5f) << 24 | byte_of(l->colour.x) << 16 | byte_of(l->colour.y) << 8 | byte_of(l->colour.z);
}

void d3s_Init(int32_t min_side, int32_t max_side, int32_t entries, int32_t age, uint8_t sharing, int32_t want_alpha,
              int32_t height_map_side) {
  d8_ShadowSettings& s = d3s_Settings;
  // The old targets are released before the settings are wiped, because their sides and format
  // belong to those settings. A repeated call is therefore a full restart.
  d3s_ReleaseTargets();
  s = {};
  // The limits are clamped so that 0 <= min_side <= max_side <= the device's limit, or 4096 if
  // that is lower. A min_side of 0 turns casting off.
  const int32_t device_max = dd_Device ? int32_t(std::min<uint32_t>(dd_Caps.max_texture_width, 4096)) : max_side;
  s.max_side = std::max(0, std::min(max_side, device_max));
  s.min_side = std::max(0, std::min(min_side, s.max_side));
  s.height_map_side = height_map_side;
  d3s_HeightGridSide = height_map_side > 0 ? height_map_side : 32;
  s.enabled = true;
  s.size_by_box = true;
  s.sharing = sharing;
  // The shared cache and its settings.
  d3s_BaseSize = s.min_side, d3s_MaxSize = s.max_side, d3s_MipMap = sharing;
  d3s_SizeScaling = true;
  d3s_CreateCache(entries, age);
  // Starts from the back buffer's format, which remains if no listed format passes. render_target
  // then records whether the final choice can be rendered into at all; if not, slot_texture makes
  // no silhouette texture.
  s.format = dd_PresentParams.back_buffer_format;
  bool found = false;
  if (want_alpha)
    for (uint32_t f : ALPHA_FORMATS)
      if (format_passes(f)) {
        s.format = f, found = true;
        break;
      }
  // Selects one of two matching sets of silhouette colour, shadow colour and blending.
  // d3s_ShadowColour, d3s_RenderShadow and d3s_DrawShadows all go by this flag and must agree.
  s.alpha_format = found;
  if (!found)
    for (uint32_t f : PLAIN_FORMATS)
      if (format_passes(f)) {
        s.format = f;
        break;
      }
  s.render_target = format_passes(s.format);
  d3s_CreateTargets();
}

void d3s_Exit() {
  d3s_ReleaseTargets();
  // The device textures are released while the cache still lists them; the shared exit comes
  // after. The cleared settings leave min_side at 0, so d3s_CastShadow does nothing until the next
  // d3s_Init.
  if (d3s_Cache)
    for (int32_t i = 0; i < d3s_CacheCount; i++)
      if (d3s_Cache[i].texture) d8_ReleaseDeviceTexture(d3s_Cache[i].texture);
  ::d3s_Exit();
  d3s_Settings = {};
}

void d3s_CreateTargets() {
  d3s_ReleaseTargets();
  const d8_ShadowSettings& s = d3s_Settings;
  if (!dd_Device || s.min_side <= 0 || s.max_side <= 0) return;
  int32_t k = 0;
  // A failed target leaves null at its index and the loop goes on, so the later sides keep the
  // places where d3s_TargetOf looks for them.
  for (int32_t side = s.min_side; side <= s.max_side && k < D8_SHADOW_TARGETS; side *= 2, k++)
    if (host_D8CreateRenderToSurface(dd_Device, uint32_t(side), uint32_t(side), s.format, 0, 0, &d3s_Targets[k]) < 0)
      d3s_Targets[k] = nullptr;
}

void d3s_ReleaseTargets() {
  for (host_D8RenderToSurface*& t : d3s_Targets) {
    host_D8RenderToSurfaceRelease(t);
    t = nullptr;
  }
}

// Repeats the doubling of d3s_CreateTargets to find the index. A side that the doubling doesn't
// reach has no target and gives null.
host_D8RenderToSurface* d3s_TargetOf(int32_t side) {
  int32_t k = 0;
  for (int32_t s = d3s_Settings.min_side; s > 0 && s <= d3s_Settings.max_side && k < D8_SHADOW_TARGETS; s *= 2, k++)
    if (s == side) return d3s_Targets[k];
  return nullptr;
}

// Covers the current universe only, hidden objects included. d3s_ReleaseEverySlot is the one to
// use before a device reset, because a leftover buffer in another universe would make the reset
// fail.
void d3s_ReleaseAllSlots() {
  if (d3_CurrentUniversePtr) d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN, free_cb, nullptr);
}

void d3s_ReleaseEverySlot() {
  for (d3_Universe& u : d3_Universes)
    if (u.first || &u == d3_CurrentUniversePtr) d3_WalkObjects(&u, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN, free_cb, nullptr);
  // The cache's textures not bound to a slot lie in the default pool too.
  if (d3s_Cache)
    for (int32_t i = 0; i < d3s_CacheCount; i++)
      if (d3s_Cache[i].texture) d8_ReleaseDeviceTexture(d3s_Cache[i].texture);
}

void d3s_ResetObjectShadows(d3_Object* obj) {
  if (!obj || !obj->draw || !(obj->flags_b & D3_B_SHADOWS)) return;
  // A zero direction marks the silhouette as out of date, so the next d3s_CastShadow normally
  // renders it again. The texture and buffers are kept. d3s_GetCasterDistance also passes over
  // such a slot.
  for (d3s_ShadowSlot& s : obj->draw->shadows)
    if (s.texture) s.direction = {};
}

void d3s_FreeObjectShadows(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  for (d3s_ShadowSlot& s : obj->draw->shadows) free_slot(s);
}

void d3s_ReleaseSlotBuffers(d3s_ShadowSlot* slot) {
  host_D8BufferRelease(slot->vb);
  host_D8BufferRelease(slot->ib);
  slot->vb = slot->ib = nullptr;
  // The capacities go to 0 along with the pointers, so that d3s_SlotBuffers makes new buffers at
  // the next use.
  slot->vb_capacity = slot->ib_capacity = 0;
  slot->primitives = slot->vertices = 0;
}

bool d3s_SlotBuffers(d3s_ShadowSlot* slot, int32_t vertices, int32_t faces) {
  // Indices have 16 bits, so 65536 vertices, numbered 0 to 65535, are the most one mesh can hold.
  if (!dd_Device || vertices <= 0 || faces <= 0 || vertices > 65536) return false;
  const uint32_t usage = HOST_D8USAGE_DYNAMIC | HOST_D8USAGE_WRITEONLY;
  // Buffers only grow: one that is large enough is reused, a smaller one is released and replaced.
  // The old contents are not carried over, so the caller must fill both buffers again. A face
  // takes 3 indices of 2 bytes, 6 bytes in all.
  if (!slot->vb || slot->vb_capacity < vertices) {
    host_D8BufferRelease(slot->vb);
    slot->vb = nullptr, slot->vb_capacity = 0;
    if (host_D8CreateVertexBuffer(dd_Device, uint32_t(vertices) * VERTEX_BYTES, usage, D8_FLOOR_FVF,
                                  HOST_D8POOL_DEFAULT, &slot->vb) < 0)
      return slot->vb = nullptr, false;
    slot->vb_capacity = vertices;
  }
  if (!slot->ib || slot->ib_capacity < faces) {
    host_D8BufferRelease(slot->ib);
    slot->ib = nullptr, slot->ib_capacity = 0;
    if (host_D8CreateIndexBuffer(dd_Device, uint32_t(faces) * 6u, usage, HOST_D8FMT_INDEX16, HOST_D8POOL_DEFAULT,
                                 &slot->ib) < 0)
      return slot->ib = nullptr, false;
    slot->ib_capacity = faces;
  }
  return true;
}

// The result is a world height, the plane on which the shadow lies, and not a distance.
float d3s_GetCasterDistance(d3_Object* caster, d3_LOD* lod) {
  if (!caster) return 0.0f;
  const d3_Vec3 w = world_of(caster);
  // A part takes the height of its nearest shadowed ancestor that has a rendered slot, so that the
  // shadows of one composite object lie in one plane. This works only if the ancestor was handled
  // earlier; otherwise the part uses its own box.
  for (d3_Object* a = caster->parent; a; a = a->parent) {
    if (!(a->flags_b & D3_B_SHADOWS) || !a->draw) continue;
    for (const d3s_ShadowSlot& s : a->draw->shadows)
      if (s.texture && (s.direction.x != 0.0f || s.direction.y != 0.0f || s.direction.z != 0.0f)) return s.height;
  }
  if (!caster->draw) return 0.0f;
  const float offset = caster->draw->shadow_offset;
  d8_StockMesh* m = lod ? d8_StockMeshOf(lod->geometry) : nullptr;
  // Objects that are never culled use centre minus radius. Others use the lowest of the box
  // corners after the world transform, so a tilted object still finds its lowest point.
  if (caster->flags_b & D3_B_NEVERCULL) return w.y - (m ? m->radius : 0.0f) + offset;
  if (!m) return w.y + offset;
  d3_Matrix world;
  d3_Hook.d3_GetObjectMatrix(caster, nullptr, false, &world);
  float low = 1e30f;
  for (const d3_Vec3& c : m->corners) low = std::min(low, d3_TransformPoint(c, world).y);
  return low + offset;
}

int32_t d3s_CastShadow(d3_Object* caster, d3_Object* light, d3_fl_Floor* floor) {
  const d8_ShadowSettings& S = d3s_Settings;
  // A caster must be of a type below the lights, have draw data and carry the shadow flag. The
  // light needs the flag too and a strength other than 0.
  if (S.min_side <= 0 || !caster || !light || caster->type >= D3_TYPE_LIGHT || !(caster->flags_b & D3_B_SHADOWS) ||
      !caster->draw || !(light->flags_b & D3_B_SHADOWS) || !(light->light.y != 0.0f))
    return 0;
  d3_DrawData* d = caster->draw;
  bool fresh = false;
  d3s_ShadowSlot* slot = d3s_FindSlot(d, light, &fresh);
  if (!slot) return 0;
  // A new slot starts with no direction, no blocks and no mesh, so nothing of a previous user can
  // be taken for current. A blob gets the shared picture, any other caster a texture sized by its
  // box.
  if (fresh) {
    slot->light = light;
    slot->direction = {};
    slot->block_rect[0] = -1;
    slot->level_step = 0;
    slot->primitives = slot->vertices = 0;
    slot->receiver = nullptr;
    slot->blob = (caster->flags_b & D3_B_BLOBSHADOW) ? 1 : 0;
    if (slot->blob) {
      slot->texture = d3_Hook.d3_ts_LoadTexture("Schatten", FIXED_BLEND, 0, 0);
    } else {
      d8_StockMesh* m = caster->lod ? d8_StockMeshOf(caster->lod->geometry) : nullptr;
      const int32_t side = d3s_TextureSide(m ? m->diagonal : 0.0f);
      slot->texture = d3s_GetShadowTexture(slot, S.sharing, uint32_t(side), d3_FrameNumber);
    }
    if (!slot->texture) {
      // Without a texture the slot is untied from the light again, and the caster has no shadow
      // from it this time.
      slot->light = nullptr;
      return 0;
    }
  }
  if (!slot_texture(slot)) return 0;
  // Stamps the cache entry as used in this frame even if nothing is rendered, as a standing shadow
  // is still in use.
  if (slot->cache) slot->cache->last_use = d3_FrameNumber;
  d3_LOD* lod = caster->lod;
  d3_LOD* source = lod;
  d3_LOD& shadow_level = d->lods[D3_MAX_LODS - 1];
  // The last level of detail may hold a separate shadow model. It is drawn as the silhouette only
  // if it has points, polygons and geometry; the box still comes from the current level.
  if (shadow_level.point_count > 0 && shadow_level.poly_count > 0 && shadow_level.geometry) source = &shadow_level;
  const d3_Vec3 L = world_of(light);
  const bool sun = is_sun(light);
  d3_Vec3 dir;
  if (sun) {
    dir = forward_of(light);
  } else {
    const d3_Vec3 w = world_of(caster);
    // For a lamp this is the vector from light to caster, not normalised, so moving either one
    // changes it. That is why its tolerance is 1.0 where a sun's is 0.01.
    dir = {w.x - L.x, w.y - L.y, w.z - L.z};
  }
  const float tolerance = sun ? 0.01f : 1.0f;
  // A slot is rendered again when the direction has moved beyond the tolerance, and every time
  // while the caster is morphing.
  bool render = !d3_IsNear(&dir, &slot->direction, tolerance) || (lod && lod->morphing);
  if (!render) {
    // An unchanged silhouette is still projected again if the greatest visibility value of its
    // floor blocks differs from the one stored. A value of 0 means that no block is visible, so
    // the old mesh stays as it is.
    if (!floor || slot->block_rect[0] < 0 || slot->blob) return slot->primitives > 0 ? 1 : 0;
    const int32_t v = greatest_visible(floor, slot->block_rect);
    if (v == 0 || v == slot->level_step) return slot->primitives > 0 ? 1 : 0;
  }
  const float ground = d3s_GetCasterDistance(caster, lod);
  if (!d3s_RenderShadow(caster, lod, source, floor, &dir, &L, light, slot, ground)) {
    slot->primitives = 0;
    return 0;
  }
  d8::d3s_ProjectShadow(slot, floor);
  return slot->primitives > 0 ? 1 : 0;
}

bool d3s_RenderShadow(d3_Object* caster, d3_LOD* lod, d3_LOD* source, d3_fl_Floor* floor, const d3_Vec3* dir,
                      const d3_Vec3* light_pos, d3_Object* light, d3s_ShadowSlot* slot, float ground) {
  const d8_ShadowSettings& S = d3s_Settings;
  // Stored before anything can fail, so a failed attempt is not repeated on every frame while the
  // light and caster stand still.
  slot->direction = *dir;
  const bool sun = is_sun(light);
  float h = ground;
  float r[4] = {1e30f, -1e30f, 1e30f, -1e30f};
  d8_StockMesh* m = lod ? d8_StockMeshOf(lod->geometry) : nullptr;
  d3_Matrix world;
  d3_Hook.d3_GetObjectMatrix(caster, nullptr, false, &world);
  if (slot->blob) {
    const d3_Vec3 w = world_of(caster);
    // A blob covers a fixed square of 32 units around the caster and floats 5 units above the
    // ground height.
    r[0] = w.x - 16.0f, r[1] = w.x + 16.0f, r[2] = w.z - 16.0f, r[3] = w.z + 16.0f;
    h += 5.0f;
  } else {
    if (!m) return false;
    for (const d3_Vec3& corner : m->corners) {
      const d3_Vec3 c = d3_TransformPoint(corner, world);
      float t;
      d3_Vec3 p;
      if (sun) {
        // Follows the sun from the box corner down to height h. A corner at y 50, ground 10 and
        // direction (0.6, -0.8, 0) give t = -40 / -0.8 = 50, which moves the point 30 along x. A
        // level sun divides by 0 and is rejected below.
        t = (h - c.y) / dir->y;
        p = {c.x + t * dir->x, h, c.z + t * dir->z};
      } else {
        // Extends the line from the lamp through the corner to height h. A lamp at y 100 and a
        // corner at y 50 over ground 0 give t = -50 / -50 = 1, so a corner 20 to the side of the
        // lamp lands 40 to the side.
        t = (h - c.y) / (c.y - light_pos->y);
        p = {c.x + t * (c.x - light_pos->x), h, c.z + t * (c.z - light_pos->z)};
      }
      r[0] = std::min(r[0], p.x), r[1] = std::max(r[1], p.x);
      r[2] = std::min(r[2], p.z), r[3] = std::max(r[3], p.z);
      // std::min and std::max as used here pass over a NaN argument, so a bad corner is marked in
      // r[0], where it stays until the limit check.
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) r[0] = NAN;
    }
  }
  // Every bound and both extents within the limit (NaN fails).
  for (float v : {r[0], r[1], r[2], r[3], r[1] - r[0], r[3] - r[2]})
    if (!(std::fabs(v) <= LIMIT)) return false;
  // The old receiver is forgotten before a new one is sought. If neither the floor nor the height
  // grid lies under the rectangle it stays null, and d3s_ProjectShadow makes a flat quad.
  slot->block_rect[0] = -1;
  slot->receiver = nullptr;
  slot->receiver_size = 0;
  if (S.enabled && !slot->blob) {
    int32_t c[4];
    if (floor && floor->heights && floor->size > 0) {
      const int32_t n = floor->size;
      if (cell_bounds(r[0], r[1], floor->origin.x, floor->axisX.x, n, &c[0], &c[1]) &&
          cell_bounds(r[2], r[3], floor->origin.z, floor->axisZ.z, n, &c[2], &c[3])) {
        const int32_t B = std::max(floor->blockSize, 1);
        // c holds column from, column to, row from, row to, while block_rect holds row from,
        // column from, row to, column to, as greatest_visible expects. With 16 cells to a block,
        // cell 70 falls in block 4.
        slot->block_rect[0] = std::min(c[2] / B, D3_FL_BLOCKS - 1), slot->block_rect[1] = std::min(c[0] / B, D3_FL_BLOCKS - 1);
        slot->block_rect[2] = std::min(c[3] / B, D3_FL_BLOCKS - 1), slot->block_rect[3] = std::min(c[1] / B, D3_FL_BLOCKS - 1);
        // This build's floor draws every block at its full step: the cells stay as they are.
        slot->level_step = greatest_visible(floor, slot->block_rect);
        std::memcpy(slot->cell_rect, c, sizeof c);
        // The slot only borrows the height data; freeing the slot leaves it alone.
        slot->receiver = floor->heights;
        slot->receiver_size = n;
        slot->cell_size = {floor->axisX.x, floor->axisY.y, floor->axisZ.z};
        slot->origin = floor->origin;
      }
    } else if (!floor && d3_HeightGrid && d3_HeightGrid->heights && d3_HeightGrid->n > 0) {
      const d3sm_SuperMap& g = *d3_HeightGrid;
      if (cell_bounds(r[0], r[1], g.origin_x, g.cell_x, g.n, &c[0], &c[1]) &&
          cell_bounds(r[2], r[3], g.origin_z, g.cell_z, g.n, &c[2], &c[3])) {
        std::memcpy(slot->cell_rect, c, sizeof c);
        slot->receiver = g.heights;
        slot->receiver_size = g.n;
        slot->cell_size = {g.cell_x, g.height_scale, g.cell_z};
        slot->origin = {g.origin_x, g.origin_y, g.origin_z};
      }
    }
    if (slot->receiver) {
      // The rectangle on the cell bounds.
      const float xa = slot->origin.x + float(c[0]) * slot->cell_size.x, xb = slot->origin.x + float(c[1]) * slot->cell_size.x;
      // The silhouette is rendered over exactly the area of the grid cells, so the outer grid
      // points fall on the texture's edges and the steps between points are even.
      const float za = slot->origin.z + float(c[2]) * slot->cell_size.z, zb = slot->origin.z + float(c[3]) * slot->cell_size.z;
      r[0] = std::min(xa, xb), r[1] = std::max(xa, xb), r[2] = std::min(za, zb), r[3] = std::max(za, zb);
    }
  }
  std::memcpy(slot->rect, r, sizeof r);
  slot->height = h;
  if (slot->blob) return true;
  // The silhouette.
  host_D8Texture* tex = slot_texture(slot);
  host_D8RenderToSurface* target = tex ? d3s_TargetOf(slot->texture->size) : nullptr;
  // From here on a missing target, area or mesh still returns true: the rectangle is valid and the
  // mesh may be built, only the texture keeps its old contents.
  if (!target || !dd_Device || !(r[1] > r[0]) || !(r[3] > r[2])) return true;
  d3_LOD* drawn = source && source->geometry ? source : lod;
  host_D8Mesh* mesh = d3_UpdateAnimMesh(drawn);
  if (!mesh) return true;
  const host_D8Vector point = {0.0f, h, 0.0f}, up = {0.0f, 1.0f, 0.0f};
  host_D8Plane plane;
  host_D8PlaneFromPointNormal(&plane, &point, &up);
  // The shadow matrix takes a vector towards the light with w 0 for a sun, hence the negated
  // direction, and a position with w 1 for a lamp.
  const float lv[4] = {sun ? -dir->x : light_pos->x, sun ? -dir->y : light_pos->y, sun ? -dir->z : light_pos->z,
                       sun ? 0.0f : 1.0f};
  host_D8Matrix shadow, move, turn, a, b, M, ortho;
  host_D8MatrixShadow(&shadow, lv, &plane);
  // Flattened to y = h, the caster is moved to y = -1 and turned so that this becomes depth 1,
  // midway between the planes 0.5 and 1.5. World z becomes the picture's vertical axis with z1 at
  // the top, which is why v is 0 there.
  host_D8MatrixTranslation(&move, 0.0f, -h - 1.0f, 0.0f);
  host_D8MatrixRotationX(&turn, -PI / 2.0f);
  const host_D8Matrix w = device_matrix(world);
  host_D8MatrixMultiply(&a, &w, &shadow);
  host_D8MatrixMultiply(&b, &a, &move);
  host_D8MatrixMultiply(&M, &b, &turn);
  host_D8MatrixOrthoOffCenterLH(&ortho, r[0], r[1], r[2], r[3], 0.5f, 1.5f);
  const uint32_t side = uint32_t(slot->texture->size);
  const host_D8Viewport vp = {0, 0, side, side, 0.0f, 1.0f};
  if (host_D8RenderToSurfaceBeginScene(target, tex, 0, &vp) < 0) return true; // the old contents stay
  host_D8Matrix saved_world, saved_view, saved_proj, id;
  // The device's transforms are replaced for the silhouette and put back at the end, since the
  // rest of the frame relies on them.
  host_D8GetTransform(dd_Device, HOST_D8TS_WORLD, &saved_world);
  host_D8GetTransform(dd_Device, HOST_D8TS_VIEW, &saved_view);
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &saved_proj);
  host_D8MatrixIdentity(&id);
  host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &M);
  host_D8SetTransform(dd_Device, HOST_D8TS_VIEW, &id);
  host_D8SetTransform(dd_Device, HOST_D8TS_PROJECTION, &ortho);
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET, 0, 1.0f, 0);
  // The silhouette in one colour: opaque black for the alpha formats, white for the others
  // (drawn inverted over the scene it multiplies).
  d3d_RenderState(HOST_D8RS_LIGHTING, 0);
  d3d_RenderState(HOST_D8RS_FOGENABLE, 0);
  d3d_RenderState(HOST_D8RS_TEXTUREFACTOR, S.alpha_format ? 0xFF000000u : 0xFFFFFFFFu);
  d3d_StageState(HOST_D8TSS_COLOROP, HOST_D8TOP_SELECTARG1);
  d3d_StageState(HOST_D8TSS_COLORARG1, HOST_D8TA_TFACTOR);
  d3d_StageState(HOST_D8TSS_ALPHAOP, HOST_D8TOP_SELECTARG1);
  d3d_StageState(HOST_D8TSS_ALPHAARG1, HOST_D8TA_TFACTOR);
  host_D8SetTexture(dd_Device, 0, nullptr);
  // One subset for each texture column of the geometry, and at least one. All are drawn in the
  // same flat colour, so overlaps don't show.
  const int32_t materials = std::max(drawn && drawn->geometry ? drawn->geometry->tex_columns : 1, 1);
  for (int32_t i = 0; i < materials; i++) host_D8MeshDrawSubset(mesh, uint32_t(i));
  host_D8RenderToSurfaceEndScene(target);

  // Puts back the stage settings that were changed for the flat colour, so that later draws sample
  // their textures again.
  d3d_StageState(HOST_D8TSS_COLOROP, HOST_D8TOP_MODULATE);
  d3d_StageState(HOST_D8TSS_COLORARG1, HOST_D8TA_TEXTURE);
  d3d_StageState(HOST_D8TSS_ALPHAOP, HOST_D8TOP_SELECTARG2);
  d3d_StageState(HOST_D8TSS_ALPHAARG1, HOST_D8TA_TEXTURE);
  host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &saved_world);
  host_D8SetTransform(dd_Device, HOST_D8TS_VIEW, &saved_view);
  host_D8SetTransform(dd_Device, HOST_D8TS_PROJECTION, &saved_proj);
  d3d_Blend.alpha_test = -1; // the stage's alpha operation is sent again
  if (slot->cache && slot->cache->mipmap) host_D8FilterTexture(tex);
  d3s_SlotsRendered++;
  return true;
}

bool d3s_ProjectShadow(d3s_ShadowSlot* slot, d3_fl_Floor* floor) {
  const d8_ShadowSettings& S = d3s_Settings;
  // Set to 0 first, so that each early return below leaves a slot that d3s_DrawObjectShadows
  // skips.
  slot->primitives = slot->vertices = 0;
  if (!floor && !slot->receiver && !slot->blob) return false;
  slot->colour = slot->light ? d3s_ShadowColour(slot->light, S.alpha_format) : 0;
  // Blobs, and shadows without a height grid under them, become a flat quad of two triangles at
  // the slot's height, spanning the whole texture.
  if (!S.enabled || !slot->receiver || slot->blob) {
    if (!d3s_SlotBuffers(slot, 4, 2)) return false;
    const float* r = slot->rect;
    const float y = slot->height;
    // v 0 at z1, as the silhouette lies in the texture.
    const Vertex quad[4] = {{r[0], y, r[3], slot->colour, 0.0f, 0.0f},
                            {r[1], y, r[3], slot->colour, 1.0f, 0.0f},
                            {r[0], y, r[2], slot->colour, 0.0f, 1.0f},
                            {r[1], y, r[2], slot->colour, 1.0f, 1.0f}};
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    uint8_t* v = nullptr;
    uint8_t* i = nullptr;
    if (host_D8BufferLock(slot->vb, 0, sizeof quad, &v, HOST_D8LOCK_DISCARD) < 0) return false;
    std::memcpy(v, quad, sizeof quad);
    host_D8BufferUnlock(slot->vb);
    if (host_D8BufferLock(slot->ib, 0, sizeof idx, &i, HOST_D8LOCK_DISCARD) < 0) return false;
    std::memcpy(i, idx, sizeof idx);
    host_D8BufferUnlock(slot->ib);
    slot->primitives = 2, slot->vertices = 4;
    return true;
  }
  const int32_t n = slot->receiver_size;
  const int32_t c0 = slot->cell_rect[0], c1 = slot->cell_rect[1], r0 = slot->cell_rect[2], r1 = slot->cell_rect[3];
  // At least one whole cell is needed, and the last row and column must exist in the grid, because
  // the heights are read at both ends.
  if (!(c0 >= 0 && r0 >= 0 && c1 < n && r1 < n && c1 > c0 && r1 > r0)) return false;
  const int32_t cols = c1 - c0, rows = r1 - r0;
  // The limit counts points, one more than cells each way: 255 x 255 cells need 256 x 256 = 65536
  // points, which just fits. A 4 x 3 area takes 20 points and 24 triangles.
  if (int64_t(cols + 1) * (rows + 1) > 65536 || !d3s_SlotBuffers(slot, (cols + 1) * (rows + 1), 2 * cols * rows))
    return false;
  // Texture coordinates of the first point and their steps.
  const d3_Vec3 o = slot->origin, cs = slot->cell_size;
  float u0, v0, u1, v1;
  // The mapping is linear, so the coordinates of two neighbouring points give the step for the
  // whole grid.
  uv_of(slot, o.x + float(c0) * cs.x, o.z + float(r0) * cs.z, &u0, &v0);
  uv_of(slot, o.x + float(c0 + 1) * cs.x, o.z + float(r0 + 1) * cs.z, &u1, &v1);
  const float du = u1 - u0, dv = v1 - v0;
  const int32_t prims = floor ? d3s_ProjectOntoFloor(slot, floor, 1, c0, c1, r0, r1, u0, v0, du, dv)
                              : d3s_ProjectOntoObjects(slot, c0, c1, r0, r1, u0, v0, du, dv);
  slot->primitives = prims;
  slot->vertices = prims > 0 ? (cols + 1) * (rows + 1) : 0;
  return prims > 0;
}

namespace {

// Locks the slot's buffers for a grid of cols x rows cells: its corners and two triangles a cell.
bool lock_grid(d3s_ShadowSlot* slot, int32_t cols, int32_t rows, uint8_t** vb, uint8_t** ib) {
  if (host_D8BufferLock(slot->vb, 0, uint32_t((cols + 1) * (rows + 1)) * VERTEX_BYTES, vb, HOST_D8LOCK_DISCARD) < 0)
    return false;
  if (host_D8BufferLock(slot->ib, 0, uint32_t(cols * rows) * 12u, ib, HOST_D8LOCK_DISCARD) < 0) {
    // The vertex buffer must not stay locked when the index lock fails, as the caller then returns
    // without unlocking.
    host_D8BufferUnlock(slot->vb);
    return false;
  }
  return true;
}

} // namespace

int32_t d3s_ProjectOntoFloor(d3s_ShadowSlot* slot, d3_fl_Floor* f, int32_t s, int32_t c0, int32_t c1, int32_t r0,
                             int32_t r1, float u0, float v0, float du, float dv) {
  if (s <= 0 || !f->heights) return 0;
  const int32_t cols = (c1 - c0) / s, rows = (r1 - r0) / s, n = f->size;
  if (cols <= 0 || rows <= 0) return 0;
  uint8_t* vb = nullptr;
  uint8_t* ib = nullptr;
  if (!lock_grid(slot, cols, rows, &vb, &ib)) return 0;
  auto* v = reinterpret_cast<Vertex*>(vb);
  for (int32_t i = 0; i <= rows; i++)
    for (int32_t j = 0; j <= cols; j++) {
      // Point (x, z) lies at z * n + x in the height bytes. The position uses both floor axes, and
      // the 0.5 added to y keeps the shadow from flickering against the floor beneath it.
      const int32_t x = c0 + j * s, z = r0 + i * s;
      const float hb = f->heights[size_t(z) * size_t(n) + size_t(x)];
      *v++ = {f->origin.x + float(x) * f->axisX.x + float(z) * f->axisZ.x,
              f->origin.y + 0.5f + hb * f->axisY.y,
              f->origin.z + float(x) * f->axisX.z + float(z) * f->axisZ.z,
              slot->colour, u0 + float(j * s) * du, v0 + float(i * s) * dv};
    }
  auto* idx = reinterpret_cast<uint16_t*>(ib);
  const uint8_t* split = f->divide[0];
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = 0; j < cols; j++) {
      // A and B are the same column in two neighbouring rows. With 4 columns, row 1 and column 2
      // give A = 7 and B = 12.
      const uint16_t A = uint16_t(i * (cols + 1) + j), B = uint16_t(A + cols + 1);
      const int32_t x = c0 + j * s, z = r0 + i * s;
      // The split bit chooses the cell's diagonal: from A + 1 to B when set, from A to B + 1 when
      // clear. A diagonal unlike the floor's would let the shadow sink into the floor or hover
      // above it on uneven cells.
      const bool set = split && (split[size_t(z) * size_t(n) + size_t(x)] & D3_FL_SPLIT);
      const uint16_t clear[6] = {B, A, uint16_t(B + 1), uint16_t(B + 1), A, uint16_t(A + 1)};
      const uint16_t other[6] = {A, uint16_t(A + 1), B, B, uint16_t(A + 1), uint16_t(B + 1)};
      std::memcpy(idx, set ? other : clear, sizeof clear);
      idx += 6;
    }
  host_D8BufferUnlock(slot->ib);
  host_D8BufferUnlock(slot->vb);
  return 2 * cols * rows;
}

int32_t d3s_ProjectOntoObjects(d3s_ShadowSlot* slot, int32_t c0, int32_t c1, int32_t r0, int32_t r1, float u0,
                               float v0, float du, float dv) {
  const int32_t cols = c1 - c0, rows = r1 - r0, n = slot->receiver_size;
  const uint8_t* hm = slot->receiver;
  if (cols <= 0 || rows <= 0 || !hm) return 0;
  uint8_t* vb = nullptr;
  uint8_t* ib = nullptr;
  if (!lock_grid(slot, cols, rows, &vb, &ib)) return 0;
  const d3_Vec3 o = slot->origin, cs = slot->cell_size;
  // The mesh is lifted further off the surface when a w-buffer is in use.
  const float lift = d3d_WBuffer ? 2.5f : 1.5f;
  auto* v = reinterpret_cast<Vertex*>(vb);
  for (int32_t i = 0; i <= rows; i++)
    for (int32_t j = 0; j <= cols; j++) {
      const int32_t x = c0 + j, z = r0 + i;
      *v++ = {o.x + float(x) * cs.x, o.y + lift + float(hm[size_t(z) * size_t(n) + size_t(x)]) * cs.y,
              o.z + float(z) * cs.z, slot->colour, u0 + float(j) * du, v0 + float(i) * dv};
    }
  // A triangle over a steep step is left out.
  const float q = 25.0f / cs.y;
  // The step is 25 world units expressed in height bytes: a scale of 2 gives 12.5, cut to 12. A
  // negative or NaN scale gives 0, which lets only level triangles through; a scale of 0 gives 255
  // and leaves none out.
  const int32_t step = !(q > 0.0f) ? 0 : (q >= 255.0f ? 255 : int32_t(q));
  const auto near3 = [step](int32_t a, int32_t b, int32_t c) {
    return std::abs(a - b) <= step && std::abs(a - c) <= step && std::abs(b - c) <= step;
  };
  auto* idx = reinterpret_cast<uint16_t*>(ib);
  int32_t written = 0;
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = 0; j < cols; j++) {
      const uint16_t A = uint16_t(i * (cols + 1) + j), B = uint16_t(A + cols + 1);
      const int32_t x = c0 + j, z = r0 + i;
      const int32_t ha = hm[size_t(z) * size_t(n) + size_t(x)], ha1 = hm[size_t(z) * size_t(n) + size_t(x + 1)];
      const int32_t hb = hm[size_t(z + 1) * size_t(n) + size_t(x)], hb1 = hm[size_t(z + 1) * size_t(n) + size_t(x + 1)];
      // The two triangles of a cell are tested separately, so a cell at the foot of a wall may
      // keep one. The index buffer was locked for the full grid, but only the written triangles
      // are counted and drawn.
      if (near3(ha, ha1, hb)) {
        const uint16_t t[3] = {A, uint16_t(A + 1), B};
        std::memcpy(idx, t, sizeof t), idx += 3, written++;
      }
      if (near3(ha1, hb1, hb)) {
        const uint16_t t[3] = {uint16_t(A + 1), uint16_t(B + 1), B};
        std::memcpy(idx, t, sizeof t), idx += 3, written++;
      }
    }
  host_D8BufferUnlock(slot->ib);
  host_D8BufferUnlock(slot->vb);
  return written;
}

void d3s_ShadowPass() {
  d3s_SlotsRendered = 0;
  if (!dd_Device) return;
  d3d_SetBlendMode(255, 0, 0, false, true);
  // The silhouette targets are created without a depth buffer, so depth testing is off for the
  // pass.
  d3d_RenderState(HOST_D8RS_ZENABLE, HOST_D8ZB_FALSE);
  host_D8SetTexture(dd_Device, 0, nullptr);
  host_D8Matrix proj;
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &proj);
  if (d3s_Settings.enabled) {
    // The render lists' shadow lights are the frame's.
    d3s_LightCount = 0;
    // Lights beyond D3S_MAX_LIGHTS are dropped in list order. The list is rebuilt on each pass, so
    // the render lists must be ready before it.
    for (d3_Object* l : d3_Lists.shadow_lights)
      if (d3s_LightCount < D3S_MAX_LIGHTS) d3s_Lights[d3s_LightCount++] = l;
    for (d3_Object* o : d3_Lists.draw) d3_Hook.d3s_UpdateObjectShadows(o);
    // Objects outside the view are updated as well, because their shadows may still reach into it.
    for (d3_Object* o : d3_Lists.culled) d3_Hook.d3s_UpdateObjectShadows(o);
  }
  host_D8SetTransform(dd_Device, HOST_D8TS_PROJECTION, &proj);
}

void d3s_DrawObjectShadows(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  for (d3s_ShadowSlot& s : obj->draw->shadows) {
    // Relies on the vertex format, world matrix and blending set by d3s_DrawShadows. Slots without
    // a finished mesh are passed over.
    if (!s.texture || s.primitives <= 0 || !s.vb || !s.ib) continue;
    host_D8SetStreamSource(dd_Device, 0, s.vb, VERTEX_BYTES);
    host_D8SetIndices(dd_Device, s.ib, 0);
    host_D8SetTexture(dd_Device, 0, slot_texture(&s));
    host_D8DrawIndexedPrimitive(dd_Device, HOST_D8PT_TRIANGLELIST, 0, uint32_t(s.vertices), 0, uint32_t(s.primitives));
    d3_FrameTriangles += s.primitives;
    d3_FrameVertices += s.vertices;
    d3s_SlotsDrawn++;
  }
}

void d3s_DrawShadows(d3_Object* camera) {
  d3s_SlotsDrawn = 0;
  if (!dd_Device || !camera) return;
  d3_Matrix t, rot = camera->matrix, w;
  d3_MatrixIdentity(&t);
  // The meshes hold world positions, so the camera goes into the world matrix: first a shift by
  // minus its position and offset, then its rotation. The rotation's own translation is cleared so
  // that the shift isn't applied twice.
  t.m[3][0] = -(camera->pos.x + camera->offset.x);
  t.m[3][1] = -(camera->pos.y + camera->offset.y);
  t.m[3][2] = -(camera->pos.z + camera->offset.z);
  rot.m[3][0] = rot.m[3][1] = rot.m[3][2] = 0.0f;
  d3_MulMatrix(&t, &rot, &w);
  const host_D8Matrix world = device_matrix(w);
  host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &world);
  host_D8SetVertexShader(dd_Device, D8_FLOOR_FVF);
  d3d_SetBlendMode(127, 0, 0, true, false);
  const bool multiply = !d3s_Settings.alpha_format;
  if (multiply) {
    // The scene times the shadow: white outside the silhouette, the shadow colour inside.
    d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_ZERO);
    d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_SRCCOLOR);
    // The texture is read as its complement and the shadow colour added. Outside the silhouette
    // black becomes white and the scene keeps its colour; inside, white becomes black and only the
    // shadow colour is left to multiply with.
    d3d_StageState(HOST_D8TSS_COLOROP, HOST_D8TOP_ADD);
    d3d_StageState(HOST_D8TSS_COLORARG1, HOST_D8TA_TEXTURE | 0x10);
  }
  // Only objects flagged D3_D_SHADOWSALWAYS are drawn here, from the visible and the culled list.
  for (d3_Object* o : d3_Lists.draw)
    if (o->flags_d & D3_D_SHADOWSALWAYS) d3s_DrawObjectShadows(o);
  for (d3_Object* o : d3_Lists.culled)
    if (o->flags_d & D3_D_SHADOWSALWAYS) d3s_DrawObjectShadows(o);
  if (multiply) {
    d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_SRCALPHA);
    d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_INVSRCALPHA);
    d3d_StageState(HOST_D8TSS_COLOROP, HOST_D8TOP_MODULATE);
    d3d_StageState(HOST_D8TSS_COLORARG1, HOST_D8TA_TEXTURE);
  }
  // A bound buffer is held by the device, so unbinding lets a later release really free it, which
  // a device reset needs.
  host_D8SetStreamSource(dd_Device, 0, nullptr, 0);
  host_D8SetIndices(dd_Device, nullptr, 0);
}

namespace {
void release_scene() {
  if (prev_release) prev_release();
  d3s_ReleaseEverySlot();
  d3s_ReleaseTargets();
}
void restore_scene() {
  if (prev_restore) prev_restore();
  // Only the targets are made again here. The slots were freed, so the next shadow pass finds them
  // new and makes their textures and buffers on demand.
  d3s_CreateTargets();
}
} // namespace

void d8_InstallShadowHooks() {
  // The settings' size becomes the smallest side with 128 as the largest, so a size of 32 gives
  // targets of 32, 64 and 128. An alpha format is asked for, and cached textures are not shared.
  d8_Draw.d3s_Open = [](int32_t size) { d8::d3s_Init(size, 128, 256, 32, 0, 1, 32); };
  d8_Draw.d3s_ShadowPass = d3s_ShadowPass;
  d8_Draw.d3s_DrawShadows = [] { d3s_DrawShadows(d3_CurrentCamera); };
  d3_Hook.d3s_CastShadow = d3s_CastShadow;
  d3_Hook.d3s_ResetObjectShadows = d3s_ResetObjectShadows;
  d3_Hook.d3s_FreeObjectShadows = d3s_FreeObjectShadows;
  d3_Hook.d3s_Exit = d3s_Exit;
  d3_Hook.d3s_SetBaseSize = [](int32_t base) {
    // The new side is clamped to what d3s_Init allowed, and an unchanged one costs nothing.
    // Otherwise the slots go first, since their textures have the old sides, and the targets are
    // rebuilt from the new smallest side.
    const int32_t side = std::max(0, std::min(base, d3s_Settings.max_side));
    if (side == d3s_Settings.min_side) return;
    d3s_ReleaseAllSlots();
    d3s_Settings.min_side = d3s_BaseSize = side;
    d3s_CreateTargets();
  };
  // Targets and slots lie in the default pool: gone before a reset, the targets made again.
  if (d8_Draw.ReleaseSceneBuffers != release_scene) {
    prev_release = d8_Draw.ReleaseSceneBuffers;
    prev_restore = d8_Draw.RestoreSceneBuffers;
  }
  d8_Draw.ReleaseSceneBuffers = release_scene;
  d8_Draw.RestoreSceneBuffers = restore_scene;
}

} // namespace d8
