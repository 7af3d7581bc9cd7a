// Floor meshes, floor and water drawing, the camera distance and the floor pick of game-d3d8
// (see d8_fl.h).
#include "d3d8/d8_fl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_gfx.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "host/d3d8/d8_math.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "render3d/d3_fl_draw.h"
#include "render3d/d3_fl_light.h"
#include "render3d/d3_light.h"

namespace d8 {

// Builds, lights and draws the floor and its water on the Direct3D 8 device and picks floor points
// under a screen position. d3_fl_BuildSubMaps sorts the cells of a block into per-material vertex
// and index lists, d3_fl_Inflate turns those lists into meshes, and d3_fl_InitTileLayouts fills
// the vertices with position, light and texture coordinates. Water goes from PrepareFloorWater,
// which makes the draw ranges and indices, to d3_fl_DrawWaterBlock, which writes the vertices anew
// at each draw. In a frame d3_fl_PrepareDraw must come first, since drawing and picking take the
// block visibility and the camera-space axes from it. The lists stay in memory, so the device
// objects can be released and made again.
int32_t d8_FloorVisibleBlocks = 0, d8_FloorFaces = 0, d8_FloorFacesDrawn = 0, d8_WaterFacesDrawn = 0;

namespace {

// Marks a set of layers that cannot be used. It lies far above any real sum, as a cell adds at
// most 3, so costs can be compared without a separate flag.
constexpr int32_t NO_COST = 1 << 30;
constexpr uint32_t MESH_OPTIONS = 0x6C0;
// Sits above the low four bits, which hold the count of replacing layers in a cell (1 to 4), so
// the count can be lowered without touching the flag.
constexpr uint8_t OVERDRAW_FLAG = 0x10;
constexpr float FLOOR_UV_SCALE = 1.0f; // one texture a cell, as the DirectDraw tiles
// Ticks per frame of the water textures' speed classes 1 to 10.
constexpr uint32_t TICKS_PER_FRAME[10] = {15, 13, 11, 9, 8, 7, 5, 3, 2, 1};

int32_t g_detail = 0;
// A floor is in this set exactly while its d8 field is allocated: d8_FloorOf inserts it and
// d3_fl_ReleaseDeviceFloor erases it. The restore of the scene buffers relies on this and follows
// f->d8 without a null test.
std::unordered_set<d3_fl_Floor*> g_floors; // floors holding this build's fields

d3_Vec3 add(d3_Vec3 a, d3_Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
d3_Vec3 sub(d3_Vec3 a, d3_Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
d3_Vec3 mul(d3_Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(d3_Vec3 a, d3_Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The material is the low three bits of the texinfo byte, so it runs from 0 to 7 and can serve as
// a bit position in the uint8_t corner masks.
uint8_t material(const d3_fl_Floor* f, int32_t x, int32_t z) {
  return uint8_t(f->texinfo[(uint32_t(z) & f->mask) * uint32_t(f->size) + (uint32_t(x) & f->mask)] & 0x07);
}

// The floor-local position of point (x, z) at height byte h.
d3_Vec3 local_point(const d3_fl_Floor* f, float x, float z, float h) {
  return add(add(mul(f->axisX, x), mul(f->axisZ, z)), mul(f->axisY, h));
}

// Rounds to the nearest whole number and clamps to 0 to 255. The negated test also sends a NaN to
// 0 rather than into the cast, where the result would be undefined.
uint8_t channel(float v) {
  const float r = std::rint(v);
  return !(r > 0.0f) ? 0 : r >= 255.0f ? 255 : uint8_t(r);
}

struct Camera {
  d3_Vec3 pos;
  d3_Matrix rot;
};
// Returns false and leaves *c unset when there is no current camera, so each caller has to test
// the result before it uses the position or rotation.
bool camera(Camera* c) {
  const d3_Object* cam = d3_CurrentCamera;
  if (!cam) return false;
  c->pos = add(cam->pos, cam->offset);
  c->rot = cam->matrix;
  return true;
}

// The device world matrix of the floor: the floor origin moved to the camera, then turned.
host_D8Matrix floor_matrix(const d3_fl_Floor* f, const Camera& c) {
  host_D8Matrix t, r, out;
  // Only the origin is moved and turned here. The scale and direction of the grid are already in
  // the vertices through local_point, so the matrix needs no scale of its own.
  const d3_Vec3 o = sub(f->origin, c.pos);
  host_D8MatrixTranslation(&t, o.x, o.y, o.z);
  host_D8MatrixIdentity(&r);
  for (int32_t i = 0; i < 3; i++)
    for (int32_t j = 0; j < 3; j++) r.m[i][j] = c.rot.m[i][j];
  host_D8MatrixMultiply(&out, &t, &r);
  return out;
}

void release_material_meshes(d8_FlMaterial& m) {
  host_D8MeshRelease(m.unique_mesh);
  host_D8MeshRelease(m.blend_mesh);
  // The null pointers matter as much as the release: drawing and face counting take a null mesh as
  // nothing to draw.
  m.unique_mesh = m.blend_mesh = nullptr;
}

void release_water(d8_FlBlock& b) {
  host_D8BufferRelease(b.water_vb);
  host_D8BufferRelease(b.water_ib);
  b.water_vb = b.water_ib = nullptr;
}

// One mesh of a material: faces and vertices, the indices copied, attributes when given.
host_D8Mesh* make_mesh(int32_t faces, int32_t vertices, const std::vector<uint16_t>& indices,
                       const std::vector<uint32_t>* attributes) {
  host_D8Mesh* mesh = nullptr;
  // An empty list or a missing device gives null rather than an empty mesh. The lists are kept by
  // the caller, so a later d3_fl_Inflate can try again.
  if (!dd_Device || faces <= 0 || vertices <= 0 ||
      host_D8CreateMeshFVF(uint32_t(faces), uint32_t(vertices), MESH_OPTIONS, D8_FLOOR_FVF, dd_Device, &mesh) < 0)
    return nullptr;
  uint16_t* ix = nullptr;
  if (host_D8MeshLockIndexBuffer(mesh, 0, &ix) >= 0 && ix) {
    // The copy is bounded by both the list and the room for three 16-bit indices a face, so lists
    // and counts that disagree cannot run over either buffer.
    std::memcpy(ix, indices.data(), std::min<size_t>(indices.size(), size_t(faces) * 3) * 2);
    host_D8MeshUnlockIndexBuffer(mesh);
  }
  uint32_t* at = nullptr;
  if (attributes && !attributes->empty() && host_D8MeshLockAttributeBuffer(mesh, HOST_D8LOCK_DISCARD, &at) >= 0 && at) {
    std::memcpy(at, attributes->data(), std::min<size_t>(attributes->size(), size_t(faces)) * 4);
    host_D8MeshUnlockAttributeBuffer(mesh);
  }
  return mesh;
}

// The cells of block (bx, bz) as the meshes take them: s a side, s - 4 in the last row and
// column of blocks.
void mesh_cells(const d3_fl_Floor* f, int32_t bx, int32_t bz, int32_t* x0, int32_t* x1, int32_t* z0, int32_t* z1) {
  // With s = 16 an inner block covers 16 cells a side and one in the last row or column covers 12.
  // For s below 4 the max makes such a block empty instead of giving it a negative range.
  const int32_t s = f->blockSize;
  *x0 = bx * s;
  *z0 = bz * s;
  *x1 = *x0 + std::max(0, bx == D3_FL_BLOCKS - 1 ? s - 4 : s);
  *z1 = *z0 + std::max(0, bz == D3_FL_BLOCKS - 1 ? s - 4 : s);
}

// The replace set of a block: the layer modes of its materials and the best overdraw map.
void choose_replace_set(const d3_fl_Floor* f, d8_FlBlock& b, int32_t bx, int32_t bz, std::vector<uint8_t>& best_map) {
  // Blend cells are drawn in layers weighted by vertex alpha, and the first layer has to overwrite
  // what lies below. This searches for the materials that may overwrite, so that each blend cell
  // has at least one of them and as few extra ones as possible. If no set covers all the cells,
  // every layer stays additive.
  const int32_t n = f->size, s = f->blockSize;
  const int32_t x0 = bx * s, z0 = bz * s;
  const int32_t x1 = std::min(n - 1, (bx + 1) * s), z1 = std::min(n - 1, (bz + 1) * s);
  std::vector<uint8_t> over(size_t(s) * size_t(s));
  best_map.assign(size_t(s) * size_t(s), 0);
  int32_t best = -1, best_cost = NO_COST;
  // Per cell the materials of its corners when they are not all one (none for a unique cell).
  std::vector<uint8_t> partial(over.size(), 0);
  bool blends = false;
  for (int32_t z = z0; z < z1; z++)
    for (int32_t x = x0; x < x1; x++) {
      const uint8_t a = material(f, x, z), b1 = material(f, x + 1, z), c = material(f, x, z + 1),
                    e = material(f, x + 1, z + 1);
      if (a == b1 && a == c && a == e) continue;
      // One bit for each corner material. Corners 0, 1, 1, 2 give binary 111, and a cell of one
      // material stays 0, which the search below takes as a cell without blending.
      partial[size_t(z - z0) * size_t(s) + size_t(x - x0)] = uint8_t(1u << a | 1u << b1 | 1u << c | 1u << e);
      blends = true;
    }
  // Without blend cells there is nothing to replace: every layer stays additive.
  for (int32_t k = 1; blends && k <= 255 && best_cost > 0; k++) {
    // A set with an unnamed slot is passed over, because d3_fl_DrawFloor skips a slot without a
    // texture and the cell would then lose its overwriting layer.
    bool empty_slot = false;
    for (int32_t g = 0; g < D3_FL_SLOTS; g++)
      if ((k >> g & 1) && !f->textureNames[g][0]) empty_slot = true;
    if (empty_slot) continue;
    int32_t cost = 0;
    for (size_t i = 0; i < over.size() && cost < NO_COST; i++) {
      if (!partial[i]) {
        over[i] = 0;
        continue;
      }
      // Counts how many of the cell's materials belong to set k. Take two cells with materials
      // {0,1} and {1,2}, so masks 3 and 6: k = 1 misses the second cell and is ruled out, while k
      // = 2 gives a count of 1 in both, costs 0 and ends the search. Material 1 then replaces, and
      // 0 and 2 are added.
      const int32_t count = std::popcount(uint32_t(partial[i]) & uint32_t(k));
      over[i] = uint8_t(OVERDRAW_FLAG | count);
      // A cell that no layer of the set covers rules the set out and ends the inner loop.
      // Otherwise each layer beyond the first costs one, because it has to be drawn in the
      // additive pass after all.
      cost = count == 0 ? NO_COST : cost + count - 1;
    }
    // The strict comparison keeps the lowest-numbered set among equals. The map is copied together
    // with the set, as build_lists later counts it down for exactly this choice.
    if (cost < best_cost) {
      best_map = over;
      best = k;
      best_cost = cost;
    }
  }
  // All modes are reset first, because the loop below stops at the highest bit of the set and does
  // not reach the slots above it.
  for (d8_FlMaterial& m : b.materials) m.mode = D8_FL_ADDITIVE;
  if (best_cost < NO_COST && best > 0)
    for (int32_t g = 0; g < D3_FL_SLOTS && (best >> g) != 0; g++)
      b.materials[g].mode = (best >> g & 1) ? D8_FL_REPLACE : D8_FL_ADDITIVE;
}

// A point's texture coordinates with the jitter (none on the block's edges).
void point_uv(d3_fl_Floor* f, d8_FloorData* d, int32_t x, int32_t z, int32_t bx0, int32_t bz0) {
  // The coordinates are stored per grid point, not per vertex. A point used by several materials
  // is computed again for each, and the last value counts for all of them, since the vertices are
  // filled only later from d->uvs. The layers of a cell therefore stay aligned.
  const int32_t s = f->blockSize;
  float ju = 0.0f, jv = 0.0f;
  if (d->jitter != 0) {
    const float J = float(d->jitter);
    // Maps the random number from 0 to 32767 onto -J to J: 0 gives -J and 32767 gives J.
    ju = 2.0f * (float(rnd_LocalRand()) / 32767.0f) * J - J;
    jv = 2.0f * (float(rnd_LocalRand()) / 32767.0f) * J - J;
  }
  // Points on a block edge belong to two blocks, and the later block writes over the value of the
  // earlier one. Without jitter across the edge both compute the same coordinate there.
  if (x == bx0 || x == bx0 + s) ju = 0.0f;
  if (z == bz0 || z == bz0 + s) jv = 0.0f;
  const size_t k = (size_t(z) * size_t(f->size) + size_t(x)) * 2;
  if (k + 1 >= d->uvs.size()) return;
  d->uvs[k] = float(x) * d->uv_scale + ju;
  d->uvs[k + 1] = float(z) * d->uv_scale + jv;
}

// The vertex and index lists of one kind (1 unique, 2 blend) of material l in a block.
void build_lists(d3_fl_Floor* f, d8_FloorData* d, d8_FlMaterial& m, uint8_t l, int32_t kind, int32_t bx, int32_t bz,
                 const std::vector<uint8_t>& kinds, std::vector<uint8_t>& best_map, std::vector<int32_t>& vsub) {
  // Fills the lists of one material from the cells marked with this kind. The vertices are
  // numbered in the order of their first use, and d3_fl_InitTileLayouts writes them in list order,
  // so the indices made here fit only as long as that order is kept.
  const int32_t n = f->size, s = f->blockSize;
  int32_t x0, x1, z0, z1;
  mesh_cells(f, bx, bz, &x0, &x1, &z0, &z1);
  auto& list = kind == 1 ? m.unique_list : m.blend_list;
  auto& idx = kind == 1 ? m.unique_indices : m.blend_indices;
  // The vertex numbers hold for one list only, so the table is cleared for each call. -1 stands
  // for a point that has no vertex yet.
  std::fill(vsub.begin(), vsub.end(), -1);
  const uint8_t* split = f->divide[0];
  auto number = [&](int32_t x, int32_t z) -> uint16_t {
    int32_t& v = vsub[size_t(z - z0) * size_t(s + 1) + size_t(x - x0)];
    if (v < 0) {
      v = int32_t(list.size());
      // In a blend cell the corners of this material are opaque and the others transparent, so the
      // layer fades out across the cell. As each corner has one material, the alphas of all layers
      // add up to full weight at every corner.
      const uint32_t alpha = kind == 1 || material(f, x, z) == l ? 255u : 0u;
      // Packs the grid index into the low 24 bits and the alpha into the high 8. With n = 128,
      // point (3, 2) and alpha 255 give 0xFF000103.
      list.push_back(uint32_t(z * n + x) | alpha << 24);
      point_uv(f, d, x, z, bx * s, bz * s);
    }
    return uint16_t(v);
  };
  for (int32_t z = z0; z < z1; z++)
    for (int32_t x = x0; x < x1; x++) {
      const size_t cell = size_t(z - z0) * size_t(s) + size_t(x - x0);
      if (kinds[cell] != kind) continue;
      const uint16_t a = number(x, z), b = number(x + 1, z), c = number(x, z + 1), e = number(x + 1, z + 1);
      const bool set = split && (split[z * n + x] & D3_FL_SPLIT);
      // Without the split flag the two triangles share the diagonal from a to e, with it the one
      // from b to c. Both rows keep the same winding, so culling treats the two forms alike.
      const uint16_t six[2][6] = {{c, a, e, e, a, b}, {a, b, c, c, b, e}};
      idx.insert(idx.end(), six[set ? 1 : 0], six[set ? 1 : 0] + 6);
      if (kind == 2) {
        uint32_t attr = 0;
        // If several replacing layers meet in a cell, only the last may overwrite, or it would
        // wipe out the earlier ones. Each earlier one gets attribute 1 and is added later. With a
        // count of 3, the first two layers lower it to 2 and then 1, and the third keeps attribute
        // 0. This needs the materials to be built in ascending order.
        if (m.mode == D8_FL_REPLACE && (best_map[cell] & 0x0F) > 1) {
          best_map[cell] = uint8_t(best_map[cell] - 1);
          attr = 1;
          m.has_attribute1 = true;
        }
        // Attributes are per face, and a cell has two triangles.
        m.blend_attributes.push_back(attr);
        m.blend_attributes.push_back(attr);
      }
    }
  if (kind == 1)
    m.unique_faces = int32_t(idx.size() / 3);
  else
    m.blend_faces = int32_t(idx.size() / 3);
  if (kind == 2 && !m.has_attribute1) m.blend_attributes.clear();
}

// The water vertex's colour of a light byte: as the floor's, or for an additive region white
// of A.
uint32_t water_colour(const d3_fl_Floor* f, const d3_fl_WaterRegion& r, uint8_t light, int32_t a) {
  if (r.waterFlags & 0x01) {
    const uint32_t v = uint32_t(std::clamp(a, 0, 255));
    return 0xFF000000u | v << 16 | v << 8 | v;
  }
  return d8_FloorColour(f, light, uint8_t(a & 0xFF));
}

void release_textures(d8_FloorData* d) {
  for (int32_t g = 0; g < D3_FL_SLOTS; g++) {
    if (d->textures[g]) d3_Hook.d3_ts_ReleaseTexture(d->textures[g]);
    d->textures[g] = nullptr;
    d->texture_names[g][0] = 0;
  }
}

// The texture of a floor slot, found or loaded once for its name (null: the slot is empty).
d3_ts_Texture* slot_texture(d3_fl_Floor* f, int32_t g) {
  d8_FloorData* d = f->d8;
  const char* name = f->textureNames[g];
  // The name is remembered before the load and whatever its outcome, so a texture that cannot be
  // loaded is not tried again at each draw. A changed name releases the old texture first.
  if (std::strncmp(d->texture_names[g], name, D3_NAME_SIZE) != 0) {
    if (d->textures[g]) d3_Hook.d3_ts_ReleaseTexture(d->textures[g]);
    d->textures[g] = nullptr;
    std::memcpy(d->texture_names[g], name, D3_NAME_SIZE);
    if (name[0]) {
      // A texture already loaded is shared by adding a reference. Both ways leave the slot with
      // one reference, which the release above or release_textures gives back.
      if (d3_ts_Texture* t = d3_Hook.d3_ts_FindTexture(name)) {
        d->textures[g] = d3_Hook.d3_ts_AddTextureRef(t, 0);
      } else if ((d->textures[g] = d3_Hook.d3_ts_LoadTexture(name, 255, 0, 0))) {
        d3_Hook.d3_ts_UploadTexture(d->textures[g], 0);
      }
    }
  }
  return d->textures[g];
}

} // namespace

d8_FloorData* d8_FloorOf(d3_fl_Floor* f) {
  if (!f) return nullptr;
  // Created on first use. The visibility 0xFF means not tested yet: drawing and picking require 1,
  // so a new floor shows nothing until d3_fl_PrepareDraw has run.
  if (!f->d8) {
    f->d8 = new d8_FloorData{};
    f->d8->uv_scale = FLOOR_UV_SCALE;
    for (d8_FlBlock& b : f->d8->blocks) b.visible = 0xFF;
    g_floors.insert(f);
  }
  return f->d8;
}

// With keep_managed the water index buffer survives, as it lies in the managed pool, which
// Direct3D restores itself after a device reset. The water vertex buffer is in the default pool
// and has to go before the reset. The lists and counts stay either way.
void d8_ReleaseFloorBuffers(d3_fl_Floor* f, bool keep_managed) {
  if (!f || !f->d8) return;
  for (d8_FlBlock& b : f->d8->blocks) {
    for (d8_FlMaterial& m : b.materials) release_material_meshes(m);
    if (keep_managed) {
      host_D8BufferRelease(b.water_vb);
      b.water_vb = nullptr;
    } else {
      release_water(b);
    }
  }
}

// Buffers and textures are released before the data that holds their pointers is deleted. The
// floor also has to leave g_floors, or the next restore would follow a null d8.
void d3_fl_ReleaseDeviceFloor(d3_fl_Floor* f) {
  if (!f || !f->d8) return;
  d8_ReleaseFloorBuffers(f);
  release_textures(f->d8);
  delete f->d8;
  f->d8 = nullptr;
  g_floors.erase(f);
}

// The low seven bits are the sun's share, doubled to 0 to 254, and bit 0x80 adds the point light.
// A light byte of 0x40 with a sun of 0.5 and an ambient of 20 gives 2 x 64 x 0.5 + 20 = 84 in that
// channel.
uint32_t d8_FloorColour(const d3_fl_Floor* f, uint8_t light, uint8_t alpha) {
  const float b = 2.0f * float(light & 0x7F);
  const d3_Vec3& sun = f->lightColour;
  float r = b * sun.x + d3_Ambient.x, g = b * sun.y + d3_Ambient.y, bl = b * sun.z + d3_Ambient.z;
  if (light & 0x80) r += d3_PointLight.x, g += d3_PointLight.y, bl += d3_PointLight.z;
  return uint32_t(alpha) << 24 | uint32_t(channel(std::min(r, 255.0f))) << 16 |
         uint32_t(channel(std::min(g, 255.0f))) << 8 | channel(std::min(bl, 255.0f));
}

// Rebuilds the lists after the materials have changed. It makes no device objects: the new lists
// reach the screen only when d3_fl_Inflate has made the meshes from them.
void d3_fl_BuildSubMaps(d3_fl_Floor* f) {
  if (!f || !f->texinfo || f->blockSize <= 0) return;
  d8_FloorData* d = d8_FloorOf(f);
  const int32_t n = f->size, s = f->blockSize;
  // Split directions from the materials: a cell whose diagonal corners differ splits along
  // the other diagonal.
  if (uint8_t* split = f->divide[0])
    for (int32_t z = 0; z < n - 1; z++)
      for (int32_t x = 0; x < n - 1; x++) {
        uint8_t& c = split[z * n + x];
        // The materials decide only where a diagonal has two different ends. If both diagonals
        // have equal ends, the flag keeps its former value.
        if (material(f, x, z) != material(f, x + 1, z + 1))
          c |= D3_FL_SPLIT;
        else if (material(f, x + 1, z) != material(f, x, z + 1))
          c &= uint8_t(~D3_FL_SPLIT);
      }
  d->uvs.resize(size_t(n) * size_t(n) * 2);
  std::vector<uint8_t> kinds(size_t(s) * size_t(s)), best_map;
  std::vector<int32_t> vsub(size_t(s + 1) * size_t(s + 1));
  for (int32_t bz = 0; bz < D3_FL_BLOCKS; bz++)
    for (int32_t bx = 0; bx < D3_FL_BLOCKS; bx++) {
      d8_FlBlock& b = d->blocks[bz * D3_FL_BLOCKS + bx];
      // Has to run before the lists of this block, which read the modes and use up the counts in
      // best_map.
      choose_replace_set(f, b, bx, bz, best_map);
      int32_t x0, x1, z0, z1;
      mesh_cells(f, bx, bz, &x0, &x1, &z0, &z1);
      for (uint8_t l = 0; l < D3_FL_SLOTS; l++) {
        d8_FlMaterial& m = b.materials[l];
        m.unique_list.clear(), m.blend_list.clear(), m.unique_indices.clear(), m.blend_indices.clear();
        m.blend_attributes.clear();
        m.unique_faces = m.blend_faces = 0;
        m.has_attribute1 = false;
        bool any[3] = {};
        std::fill(kinds.begin(), kinds.end(), 0);
        for (int32_t z = z0; z < z1; z++)
          for (int32_t x = x0; x < x1; x++) {
            // A cell with all four corners of the material goes into the opaque mesh and one with
            // one to three into the blend mesh. A blend cell is thus listed once for each of its
            // materials.
            const int32_t have = (material(f, x, z) == l) + (material(f, x + 1, z) == l) +
                                 (material(f, x, z + 1) == l) + (material(f, x + 1, z + 1) == l);
            const uint8_t k = have == 4 ? 1 : have > 0 ? 2 : 0;
            kinds[size_t(z - z0) * size_t(s) + size_t(x - x0)] = k;
            any[k] = true;
          }
        if (any[1]) build_lists(f, d, m, l, 1, bx, bz, kinds, best_map, vsub);
        if (any[2]) build_lists(f, d, m, l, 2, bx, bz, kinds, best_map, vsub);
      }
    }
}

// Lights the floor from the sun and then writes the vertices of all its meshes. Unlit floors skip
// the first part but still get their vertices. It does nothing without this build's data or the
// heights, so calling it for a floor not set up yet has no effect.
void d3_fl_InitTileLayouts(d3_fl_Floor* f) {
  if (!f || !f->d8 || !f->heights) return;
  d8_FloorData* d = f->d8;
  const int32_t n = f->size;
  if (!(f->flags & D3_FL_UNLIT) && f->light) {
    f->flags |= D3_FL_DIRTY;
    std::memset(f->light, 0, size_t(n) * size_t(n));
    // The last entry of the falloff table serves as the sign that it is filled. The table is set
    // up here because the light below is read from it.
    if (!(d3_LightFalloffAt(1023) > 0.0f)) d3_Hook.d3_InitLightFalloff(512, 1);
    d3_Object* sun = d3_fl_FindLights(f);
    if (!sun) {
      f->lightColour = {255.0f, 255.0f, 255.0f};
    } else {
      f->lightColour = {sun->colour.x / 255.0f, sun->colour.y / 255.0f, sun->colour.z / 255.0f};
      // The light byte is doubled again in d8_FloorColour, so the intensity is halved here.
      const float intensity = sun->light.y * 0.5f;
      const d3_Vec3 forward = {0.0f, 0.0f, 1.0f};
      d3_Vec3 L;
      d3_ObjectDirToWorld(sun, &forward, &L);
      const float xs = f->axisX.x, zs = f->axisZ.z, hs = d3_fl_HeightScale(f);
      for (int32_t z = 0; z < n; z++)
        for (int32_t x = 0; x < n; x++) {
          // This is the cross product of the two slopes (2 xs, dhx hs, 0) and (0, dhz hs, 2 zs),
          // taken over the neighbours on either side. It uses only axisX.x and axisZ.z and so
          // takes the grid as aligned with the axes.
          d3_Vec3 nv = {float(int32_t(d3_fl_HeightAt(f, x + 1, z)) - d3_fl_HeightAt(f, x - 1, z)) * 2.0f * hs * zs,
                        xs * zs * -4.0f,
                        float(int32_t(d3_fl_HeightAt(f, x, z + 1)) - d3_fl_HeightAt(f, x, z - 1)) * 2.0f * hs * xs};
          d3_NormalizeVec(&nv);
          const float q = dot(L, nv);
          // Only points whose normal runs against the light direction are lit. The others keep the
          // 0 from the clearing above.
          if (!(q < 0.0f)) continue;
          const float i = -1023.0f * q;
          // The cosine becomes a table index: q = -0.5 gives 511.5 and so entry 511. The cap at
          // 1023 also covers a q that rounding has pushed just below -1.
          const float v = std::rint(intensity * d3_LightFalloffAt(i < 1023.0f ? int32_t(i) : 1023));
          // Held at 127 because bit 0x80 of the byte is the point light flag in d8_FloorColour.
          f->light[z * n + x] |= !(v >= 0.0f) ? 0 : v > 127.0f ? 127 : uint8_t(v);
        }
    }
  }
  for (d8_FlBlock& b : d->blocks)
    for (d8_FlMaterial& m : b.materials)
      for (int32_t kind = 0; kind < 2; kind++) {
        host_D8Mesh* mesh = kind == 0 ? m.unique_mesh : m.blend_mesh;
        const auto& list = kind == 0 ? m.unique_list : m.blend_list;
        uint8_t* v = nullptr;
        if (!mesh || list.empty() || host_D8MeshLockVertexBuffer(mesh, HOST_D8LOCK_DISCARD, &v) < 0 || !v) continue;
        for (uint32_t e : list) {
          const uint32_t k = e & 0x00FFFFFFu;
          // Undoes the packing of build_lists: 0x000103 with n = 128 is 259, so x = 3 and z = 2.
          const int32_t x = int32_t(k % uint32_t(n)), z = int32_t(k / uint32_t(n));
          const d3_Vec3 p = local_point(f, float(x), float(z), float(f->heights[k]));
          const uint32_t colour = d8_FloorColour(f, f->light ? f->light[k] : 0, uint8_t(e >> 24));
          const float uv[2] = {d->uvs.size() > k * 2 + 1 ? d->uvs[k * 2] : 0.0f,
                               d->uvs.size() > k * 2 + 1 ? d->uvs[k * 2 + 1] : 0.0f};
          std::memcpy(v, &p, 12);
          std::memcpy(v + 12, &colour, 4);
          std::memcpy(v + 16, uv, 8);
          v += D8_FLOOR_STRIDE;
        }
        host_D8MeshUnlockVertexBuffer(mesh);
      }
}

void d3_fl_Inflate(d3_fl_Floor* f) {
  if (!f) return;
  // After a deflate the engine's maps come back first (its inflate prepares the floor, which
  // comes back here with them).
  static bool restoring = false;
  // The flag lets the nested call go on to the work below even if a map is still missing. Without
  // it the two functions could call each other without end.
  if ((!f->light || !f->divide[0]) && !restoring) {
    restoring = true;
    ::d3_fl_Inflate(f);
    restoring = false;
    return;
  }
  d8_FloorData* d = d8_FloorOf(f);
  for (int32_t i = 0; i < D3_FL_BLOCKS * D3_FL_BLOCKS; i++) {
    d8_FlBlock& b = d->blocks[i];
    const d3_fl_Block& eb = f->blocks[i];
    // The vertex count was set by PrepareFloorWater. A buffer dropped there or before a device
    // reset is made again here, and if that fails the pointer stays null and the block draws no
    // water.
    if (eb.hasWater && !b.water_vb && b.water_vertices > 0 && dd_Device &&
        host_D8CreateVertexBuffer(dd_Device, uint32_t(b.water_vertices) * D8_FLOOR_STRIDE,
                                  HOST_D8USAGE_DYNAMIC | HOST_D8USAGE_WRITEONLY, D8_FLOOR_FVF, HOST_D8POOL_DEFAULT,
                                  &b.water_vb) < 0)
      b.water_vb = nullptr;
    for (d8_FlMaterial& m : b.materials) {
      release_material_meshes(m);
      m.unique_mesh = make_mesh(m.unique_faces, int32_t(m.unique_list.size()), m.unique_indices, nullptr);
      m.blend_mesh = make_mesh(m.blend_faces, int32_t(m.blend_list.size()), m.blend_indices,
                               m.has_attribute1 ? &m.blend_attributes : nullptr);
    }
  }
  // The new meshes have indices but no vertex contents yet, so this has to follow their creation.
  d3_fl_InitTileLayouts(f);
}

// Turns the water polygons of each block into one index buffer with a draw range for each region.
// The vertex buffer is only dropped here if its size no longer fits, and d3_fl_Inflate makes the
// new one.
void PrepareFloorWater(d3_fl_Floor* f) {
  if (!f) return;
  d3_fl_BuildWaterPolys(f);
  d8_FloorData* d = d8_FloorOf(f);
  for (int32_t i = 0; i < D3_FL_BLOCKS * D3_FL_BLOCKS; i++) {
    d8_FlBlock& b = d->blocks[i];
    d3_fl_Block& eb = f->blocks[i];
    if (!eb.hasWater) {
      release_water(b);
      b.water_vertices = b.water_faces = 0;
      b.ranges.clear();
      continue;
    }
    if (eb.waterPointCount != b.water_vertices) {
      host_D8BufferRelease(b.water_vb);
      b.water_vb = nullptr;
    }
    b.water_vertices = eb.waterPointCount;
    // Draw ranges: the faces of each region, in region order.
    std::vector<uint16_t> indices;
    b.ranges.clear();
    std::vector<uint8_t> regions(eb.waterPolyRegions, eb.waterPolyRegions + (eb.waterPolyRegions ? eb.waterPolyCount : 0));
    // Sorted and without repeats, so each region gets one range and one draw call, however its
    // polygons are scattered in the block.
    std::sort(regions.begin(), regions.end());
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    for (uint8_t r : regions) {
      // Polygons with region 0xFF get no range and are not drawn.
      if (r == 0xFF) continue;
      d8_FlRange range = {0xFFFFFFFFu, 0, uint32_t(indices.size()), 0, r};
      uint32_t hi = 0;
      for (int32_t p = 0; p < eb.waterPolyCount; p++) {
        if (eb.waterPolyRegions[p] != r) continue;
        for (d3_DrawPoint* q : eb.waterPolys[p].p) {
          // The index is the position of the point in the block's point array.
          // d3_fl_DrawWaterBlock writes its vertices to the same positions.
          const uint32_t v = uint32_t(q - eb.waterPoints);
          indices.push_back(uint16_t(v));
          range.min_index = std::min(range.min_index, v);
          hi = std::max(hi, v);
        }
      }
      range.primitives = uint32_t(indices.size() - range.start_index) / 3;
      if (!range.primitives) continue;
      // The draw call wants the lowest index and the length of the span in use: indices from 4 to
      // 9 give min_index 4 and 6 vertices, even if some between them are not used.
      range.vertices = hi - range.min_index + 1;
      b.ranges.push_back(range);
    }
    const int32_t faces = int32_t(indices.size() / 3);
    // The buffer is made again only if the number of faces changes, but its contents are written
    // each time, because the same number of faces can join other points.
    if (faces != b.water_faces || !b.water_ib) {
      host_D8BufferRelease(b.water_ib);
      b.water_ib = nullptr;
      if (faces > 0 && dd_Device &&
          host_D8CreateIndexBuffer(dd_Device, uint32_t(faces) * 6, HOST_D8USAGE_WRITEONLY, HOST_D8FMT_INDEX16,
                                   HOST_D8POOL_MANAGED, &b.water_ib) < 0)
        b.water_ib = nullptr;
    }
    b.water_faces = faces;
    uint8_t* ib = nullptr;
    if (b.water_ib && host_D8BufferLock(b.water_ib, 0, 0, &ib, 0) >= 0 && ib) {
      std::memcpy(ib, indices.data(), indices.size() * 2);
      host_D8BufferUnlock(b.water_ib);
    }
  }
  f->flags |= D3_FL_DIRTY;
}

const d3_DrawPoint* d3_fl_GetBlockCorners(d3_fl_Floor* f, const d3_fl_Block* eb, int32_t bx, int32_t bz) {
  // The result is one shared buffer that the next call overwrites, so the caller has to read it
  // before asking for another block.
  static d3_DrawPoint corners[8];
  if (!f || !f->d8 || !eb) return corners;
  const d8_FloorData* d = f->d8;
  const float s = float(f->blockSize);
  const float X[2] = {s * float(bx), s * float(bx + 1)}, Z[2] = {s * float(bz), s * float(bz + 1)};
  const float H[2] = {float(eb->minHeight), float(eb->maxHeight)};
  // Runs around the block rather than row by row. Corners 0 to 3 lie at the lowest height and 4 to
  // 7 at the highest, in the same order.
  const int32_t order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t h = 0; h < 2; h++)
    for (int32_t k = 0; k < 4; k++) {
      const d3_Vec3 p = add(add(add(d->origin, mul(d->axis_x, X[order[k][0]])), mul(d->axis_z, Z[order[k][1]])),
                            mul(d->axis_y, H[h]));
      d3_DrawPoint& c = corners[h * 4 + k];
      c = d3_DrawPoint{};
      c.x = p.x, c.y = p.y, c.z = p.z;
    }
  return corners;
}

// Sets the counters to zero, brings the floor's axes into camera space and tests each block's
// bounding box against the view. It returns the number of visible blocks, or 0 without a floor or
// camera, in which case the visibility of the last frame is left as it was.
int32_t d3_fl_PrepareDraw(d3_fl_Floor* f) {
  d8_FloorVisibleBlocks = d8_FloorFaces = d8_FloorFacesDrawn = d8_WaterFacesDrawn = 0;
  Camera c;
  if (!f || !camera(&c)) return 0;
  d8_FloorData* d = d8_FloorOf(f);
  // d3_fl_GetBlockCorners reads these four vectors, so they have to be set before the loop.
  d->origin = d3_TransformDir(sub(f->origin, c.pos), c.rot);
  d->axis_x = d3_TransformDir(f->axisX, c.rot);
  d->axis_z = d3_TransformDir(f->axisZ, c.rot);
  d->axis_y = d3_TransformDir(f->axisY, c.rot);
  for (int32_t bz = 0; bz < D3_FL_BLOCKS; bz++)
    for (int32_t bx = 0; bx < D3_FL_BLOCKS; bx++) {
      const int32_t i = bz * D3_FL_BLOCKS + bx;
      d8_FlBlock& b = d->blocks[i];
      const d3_DrawPoint* corners = d3_fl_GetBlockCorners(f, &f->blocks[i], bx, bz);
      b.clip = d3_ClipBoxCode(corners, nullptr, nullptr);
      // Bit 0x40 of the clip code is taken as wholly out of view. A box that is partly cut still
      // counts as visible.
      if (!(b.clip & 0x40)) {
        b.visible = 1;
        d3_Vec3 centre = {};
        for (int32_t k = 0; k < 8; k++) centre = add(centre, {corners[k].x, corners[k].y, corners[k].z});
        // The mean of the eight corners, with 0.125 as one eighth. It is in camera space, so its
        // length is the distance from the camera.
        b.centre = mul(centre, 0.125f);
        b.distance = std::sqrt(dot(b.centre, b.centre));
        d8_FloorVisibleBlocks++;
      } else {
        b.visible = 0;
      }
      for (const d8_FlMaterial& m : b.materials) {
        d8_FloorFaces += (m.unique_mesh ? m.unique_faces : 0) + (m.blend_mesh ? m.blend_faces : 0);
        if (b.visible == 1)
          d8_FloorFacesDrawn += (m.unique_mesh ? m.unique_faces : 0) + (m.blend_mesh ? m.blend_faces : 0);
      }
    }
  d3_FrameTriangles += d8_FloorFacesDrawn;
  return d8_FloorVisibleBlocks;
}

// Draws in three passes: cells of one material opaque, then the replacing blend layers, then the
// additive ones. As the alphas of a cell's layers add up to one, overwriting with the first and
// adding the rest gives the full mixture without darkening. The replacing pass has to come before
// the additive one, or it would erase what was added.
void d3_fl_DrawFloor(d3_fl_Floor* f) {
  Camera c;
  if (!f || !f->d8 || !dd_Device || !camera(&c)) return;
  d8_FloorData* d = f->d8;
  const host_D8Matrix world = floor_matrix(f, c);
  host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &world);
  d3d_SetBlendMode(255, 0, 0, false, false);
  host_D8Texture* tex[D3_FL_SLOTS];
  for (int32_t g = 0; g < D3_FL_SLOTS; g++) {
    d3_ts_Texture* t = slot_texture(f, g);
    tex[g] = t ? d8_DeviceTexture(t) : nullptr;
  }
  for (int32_t g = 0; g < D3_FL_SLOTS; g++) {
    if (!tex[g]) continue;
    host_D8SetTexture(dd_Device, 0, tex[g]);
    for (d8_FlBlock& b : d->blocks)
      if (b.visible == 1 && b.materials[g].unique_mesh) host_D8MeshDrawSubset(b.materials[g].unique_mesh, 0);
  }
  d3d_RenderState(HOST_D8RS_ALPHABLENDENABLE, 1);
  // The alpha of the blend layers is in the vertex colours, so these have to take part from here
  // on.
  d3d_RenderState(HOST_D8RS_COLORVERTEX, 1);
  d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_SRCALPHA);
  for (int32_t g = 0; g < D3_FL_SLOTS; g++) {
    if (!tex[g]) continue;
    host_D8SetTexture(dd_Device, 0, tex[g]);
    for (d8_FlBlock& b : d->blocks)
      if (b.visible == 1 && b.materials[g].blend_mesh && b.materials[g].mode == D8_FL_REPLACE)
        host_D8MeshDrawSubset(b.materials[g].blend_mesh, 0);
  }
  // The additive layers lie on faces whose depth the replacing pass may already have written, so
  // they leave the depth buffer alone.
  d3d_RenderState(HOST_D8RS_ZWRITEENABLE, 0);
  d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_ONE);
  for (int32_t g = 0; g < D3_FL_SLOTS; g++) {
    if (!tex[g]) continue;
    host_D8SetTexture(dd_Device, 0, tex[g]);
    for (d8_FlBlock& b : d->blocks) {
      d8_FlMaterial& m = b.materials[g];
      if (b.visible != 1 || !m.blend_mesh) continue;
      if (m.mode != D8_FL_REPLACE) host_D8MeshDrawSubset(m.blend_mesh, 0);
      // These are the surplus faces of replacing layers, set apart by build_lists, which have to
      // be added rather than drawn over the one that remained.
      if (m.has_attribute1) host_D8MeshDrawSubset(m.blend_mesh, 1);
    }
  }
  // Puts the states back, since the loops above changed them for the whole device and not just for
  // the floor.
  d3d_RenderState(HOST_D8RS_ALPHABLENDENABLE, 0);
  d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_ONE);
  d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_ZERO);
  d3d_RenderState(HOST_D8RS_COLORVERTEX, 0);
  d3d_RenderState(HOST_D8RS_ZWRITEENABLE, 1);
}

d3_ts_Texture* d8_WaterFrame(d3_ts_Texture* base, uint32_t tick) {
  if (!base || base->frames == 0) return base;
  const uint32_t cls = base->speed & 0x0F;
  if (cls == 0 || cls > 10) return base; // classes 11 to 15 keep their frame, as class 0
  // With class 3, which has 11 ticks a frame, and 4 frames, tick 37 gives 37 / 11 = 3 and so frame
  // 3, and tick 44 starts over at 0.
  const uint32_t frame = (tick / TICKS_PER_FRAME[cls - 1]) % base->frames;
  d3_ts_Texture* t = d3_Hook.d3_ts_GetAnimFrame(d3_Hook.d3_ts_TextureIndex(base), int32_t(frame));
  return t ? t : base;
}

void d3_fl_AnimateWater(uint32_t tick, int32_t count, d3_fl_WaterRegion* regions) {
  // Inside this namespace the plain name means this function, so the engine's version has to be
  // called with the leading colons.
  for (int32_t k = 0; regions && k < count; k++) regions[k].frame = d8_WaterFrame(regions[k].texture, tick);
  ::d3_fl_AnimateWater(tick, count, regions);
}

// The sum is cut towards zero and only its low byte is kept: 0.5 x 100 + 200 gives 250.
uint8_t d8_WaterAlpha(float f, float factor, uint8_t alpha) {
  return uint8_t(int32_t(std::trunc(f * factor + float(alpha))) & 0xFF);
}

// Relies on d3_fl_DrawWater for the world matrix and on d3_fl_PrepareDraw for the visibility and
// the up axis. The vertices are written anew at each call, because waves, scrolling and the
// viewing angle can change between frames.
void d3_fl_DrawWaterBlock(d3_fl_Floor* f, int32_t i) {
  if (!f || !f->d8 || i < 0 || i >= D3_FL_BLOCKS * D3_FL_BLOCKS || !dd_Device) return;
  d8_FlBlock& b = f->d8->blocks[i];
  d3_fl_Block& eb = f->blocks[i];
  if (b.visible != 1 || !eb.hasWater || !b.water_ib || !b.water_vb || !f->water || !eb.waterStrips) return;
  const int32_t n = f->size, count = f->waterRegions ? f->waterRegionCount : 0;
  d3_Vec3 h = f->d8->axis_y;
  d3_NormalizeVec(&h);
  // The z part of the up axis is near 0 in a level view and near 1 from straight above, so this
  // runs from 0.5 to -0.5. With viewAlpha 60 and alpha 120 the water has 150 seen level and 90
  // seen from above.
  const float view = 0.5f - std::fabs(h.z);
  uint8_t* v = nullptr;
  if (host_D8BufferLock(b.water_vb, 0, 0, &v, HOST_D8LOCK_DISCARD) < 0 || !v) return;
  const int32_t capacity = int32_t(host_D8BufferLength(b.water_vb) / D8_FLOOR_STRIDE);
  for (const d3_fl_WaterStrip* s = eb.waterStrips; s->row >= 0; s++) {
    // The old contents are discarded with the lock, so the points of a skipped strip stay
    // undefined. The drawing loop below skips the same regions and does not use them.
    if (s->region >= count) continue; // a strip of no region draws nothing
    const d3_fl_WaterRegion& R = f->waterRegions[s->region];
    const int32_t r = s->row;
    for (int32_t c = s->first; c <= s->last; c++) {
      const int32_t at = s->firstPoint + c - s->first;
      if (at < 0 || at >= capacity || c < 0 || c >= n || r >= n) continue;
      // The wave table covers 4 x 4 points and repeats over the floor: column 6 and row 5 use
      // entry 2 + 4 x 1 = 6.
      const float* w = R.waves[(c & 3) + 4 * (r & 3)];
      const uint32_t k = uint32_t(r * n + c);
      d3_Vec3 p = local_point(f, float(c), float(r), float(f->water[k]));
      p = add(p, {w[0], w[1], w[2]});
      const uint32_t colour = water_colour(f, R, f->light ? f->light[k] : 0,
                                           int32_t(std::trunc(view * R.viewAlpha + float(R.alpha))));
      const float uv[2] = {float(c) + R.scrollU, float(r) + R.scrollV};
      uint8_t* o = v + size_t(at) * D8_FLOOR_STRIDE;
      std::memcpy(o, &p, 12);
      std::memcpy(o + 12, &colour, 4);
      std::memcpy(o + 16, uv, 8);
    }
  }
  host_D8BufferUnlock(b.water_vb);
  host_D8SetVertexShader(dd_Device, D8_FLOOR_FVF);
  host_D8SetStreamSource(dd_Device, 0, b.water_vb, D8_FLOOR_STRIDE);
  host_D8SetIndices(dd_Device, b.water_ib, 0);
  for (const d8_FlRange& range : b.ranges) {
    if (range.region >= count) continue; // the wave table holds only the regions there are
    const d3_fl_WaterRegion& R = f->waterRegions[range.region];
    d3d_SetBlendMode(R.alpha, (R.waterFlags & 0x01) ? D3D_BLEND_ADDITIVE : 0, 0, (R.waterFlags & 0x02) != 0, false);
    host_D8SetTexture(dd_Device, 0, R.frame ? d8_DeviceTexture(R.frame) : nullptr);
    host_D8DrawIndexedPrimitive(dd_Device, HOST_D8PT_TRIANGLELIST, range.min_index, range.vertices, range.start_index,
                                range.primitives);
    d8_WaterFacesDrawn += int32_t(range.primitives);
  }
}

void d3_fl_DrawWater(d3_fl_Floor* f, uint8_t animate) {
  Camera c;
  if (!f || !f->d8 || !dd_Device || !camera(&c)) return;
  const host_D8Matrix world = floor_matrix(f, c);
  host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &world);
  // Has to come before the blocks, which read the frame, waves and scrolling of the regions.
  // Without regions the count is 0.
  if (animate) d8::d3_fl_AnimateWater(tb_Ticks.load(), f->waterRegions ? f->waterRegionCount : 0, f->waterRegions);
  for (int32_t i = 0; i < D3_FL_BLOCKS * D3_FL_BLOCKS; i++) d3_fl_DrawWaterBlock(f, i);
}

// Projects the points of the visible blocks to the screen and returns the best one within the
// radius as z << 16 | x, or -1 if there is none. In the latter case *out is left untouched.
int32_t d3_fl_FindNearestMarked(d3_fl_Floor* f, float sx, float sy, float radius, d3_Vec3* out) {
  Camera c;
  if (!f || !f->d8 || !dd_Device || !camera(&c) || !(radius > 0.0f) || !f->heights) return -1;
  const host_D8Matrix world = floor_matrix(f, c);
  host_D8Matrix view, projection;
  // The world matrix already places the floor relative to the camera and turns it, so the view
  // matrix has to be the identity, or the camera would count twice.
  host_D8MatrixIdentity(&view);
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &projection);
  host_D8Viewport vp = {};
  host_D8GetViewport(dd_Device, &vp);
  const int32_t n = f->size, s = f->blockSize;
  // A hit is nearer than the radius and has a depth below 1, so its score is below 1 and the first
  // one found always beats this start value.
  float best = 1.0f;
  int32_t result = -1;
  for (int32_t bz = 0; bz < D3_FL_BLOCKS; bz++)
    for (int32_t bx = 0; bx < D3_FL_BLOCKS; bx++) {
      if (f->d8->blocks[bz * D3_FL_BLOCKS + bx].visible != 1) continue;
      for (int32_t z = bz * s; z < (bz + 1) * s; z++)
        for (int32_t x = bx * s; x < (bx + 1) * s; x++) {
          if (x >= n || z >= n) continue;
          const d3_Vec3 p = local_point(f, float(x), float(z), float(f->heights[z * n + x]));
          const host_D8Vector in = {p.x, p.y, p.z};
          host_D8Vector q;
          host_D8Vec3Project(&q, &in, &vp, &projection, &view, &world);
          if (q.x < float(vp.x) || q.y < float(vp.y) || q.x > float(vp.x + vp.width) || q.y > float(vp.y + vp.height) ||
              !(q.z >= 0.0f && q.z < 1.0f))
            continue;
          const float d2 = (q.x - sx) * (q.x - sx) + (q.y - sy) * (q.y - sy);
          if (!(d2 < radius * radius)) continue;
          // The projected depth is the share of the frame's depth range already.
          const float score = std::sqrt(d2) / radius * q.z;
          if (score < best) {
            best = score;
            result = z << 16 | x;
            if (out) *out = {q.x, q.y, q.z};
          }
        }
    }
  return result;
}

void d8_InstallFloorHooks() {
  static void (*release_scene)() = nullptr;
  static void (*restore_scene)() = nullptr;
  // The scene functions are chained only if the ones installed here are not already in place. A
  // second call would otherwise store them as their own predecessors, and they would call
  // themselves without end.
  if (d8_Draw.ReleaseSceneBuffers != release_scene) {
    static void (*prev_release)() = nullptr;
    static void (*prev_restore)() = nullptr;
    prev_release = d8_Draw.ReleaseSceneBuffers;
    prev_restore = d8_Draw.RestoreSceneBuffers;
    release_scene = [] {
      prev_release();
      for (d3_fl_Floor* f : g_floors) d8_ReleaseFloorBuffers(f, true);
      d8_ReleaseAllSkyBuffers();
    };
    restore_scene = [] {
      prev_restore();
      for (d3_fl_Floor* f : g_floors) {
        // The visibility from before the reset no longer counts, so nothing of the floor is drawn
        // until the next d3_fl_PrepareDraw.
        for (d8_FlBlock& b : f->d8->blocks) b.visible = 0xFF;
        d8::d3_fl_Inflate(f);
      }
    };
    d8_Draw.ReleaseSceneBuffers = release_scene;
    d8_Draw.RestoreSceneBuffers = restore_scene;
  }
  d3_Hook.PrepareFloorWater = PrepareFloorWater;
  d3_Hook.d3_fl_BuildSubMaps = d3_fl_BuildSubMaps;
  d3_Hook.d3_fl_Inflate = d3_fl_Inflate;
  d3_Hook.d3_fl_CalcLight = d3_fl_InitTileLayouts;
  d3_Hook.d3_fl_ReleaseDeviceFloor = d3_fl_ReleaseDeviceFloor;
  d3_Hook.d3_fl_FindNearestMarked = d3_fl_FindNearestMarked;
  // The device buffers go first, while the floor's own data is still there, and then the engine
  // frees its part.
  d3_Hook.d3_fl_FreeFloorBuffers = [](d3_fl_Floor* f) {
    d8_ReleaseFloorBuffers(f);
    ::d3_fl_FreeFloorBuffers(f);
  };
  // The size itself is not used: the vertices of the current floor are simply filled again.
  d3_Hook.d3_fl_SetTextureSize = [](int32_t) { d3_fl_InitTileLayouts(d3_CurrentFloor); };
  d3_Hook.d3_fl_SetDetail = [](int32_t detail) { g_detail = detail; };
  d3_Hook.d3_fl_GetCameraDistance = ::d3_fl_GetCameraDistance;
  d8_Draw.d3_fl_Open = [](int32_t detail, int32_t flag) {
    g_detail = detail;
    // Only the low four bits of the flag count, held to the largest shift allowed.
    d3_fl_DefaultDivideShift = std::min(flag & 0x0F, D3_FL_MAX_DIVIDE);
  };
  // These entries work on whatever floor is current at the time of the call. Without one, the
  // floor functions return at once.
  d8_Draw.d3_fl_Prepare = [] { d3_fl_PrepareDraw(d3_CurrentFloor); };
  d8_Draw.d3_fl_GetCameraDistance = [] { return d3_Hook.d3_fl_GetCameraDistance(d3_CurrentFloor); };
  d8_Draw.d3_fl_Draw = [] { d3_fl_DrawFloor(d3_CurrentFloor); };
  d8_Draw.d3_fl_DrawWater = [](bool animate) { d3_fl_DrawWater(d3_CurrentFloor, animate ? 1 : 0); };
  d8_Draw.d3_sky_Draw = [] { d3_sky_Draw(d3_CurrentSky); };
  d8_InstallSkyHooks();
}

} // namespace d8
