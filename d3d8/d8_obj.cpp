// Object meshes and object drawing of game-d3d8 (see d8_obj.h).
#include "d3d8/d8_obj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_light.h"
#include "d3d8/d8_par.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_bgf.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "host/d3d8/d8_math.h"
#include "platform/vfs.h"

namespace d8 {

// Turns stock geometries into device meshes and draws the objects that use them, loading and
// caching their textures on the way. Meshes and textures sit in two maps that are filled on first
// need and emptied by the release functions. In a frame, d3_DrawObjects draws opaque parts at once
// and pushes the others onto d3_DeferredList. d3_DrawMirror needs the mirror object found by that
// pass, and adds its own translucent parts to the same list. d3_DrawDeferred then draws the list
// but leaves it filled, until d3_EmptyDeferred or the next d3_DrawObjects clears it.
std::vector<d8_Deferred> d3_DeferredList;
d3_Object* d3_MirrorObject = nullptr;
int32_t d3_ObjectsDrawn = 0, d3_PartsDrawn = 0, d3_PartsDeferred = 0;
int32_t d3_MirrorObjectsDrawn = 0;

namespace {

constexpr uint32_t COLOUR_KEY = 0xFF000000u;
constexpr size_t MAX_PICTURE_BYTES = 64u << 20;

// Owns its meshes: d3_PrepareStockGeometry makes them with new and the release functions delete
// them, so a pointer handed out by d8_StockMeshOf dies with its entry.
std::unordered_map<d3_StockObject*, d8_StockMesh*> g_meshes;
// Device textures by texture record (a record's slot is reused: the name is kept to tell).
struct DeviceTexture {
  char name[D3_NAME_SIZE];
  host_D8Texture* texture;
  // Set before the first load, so a picture that can't be opened or decoded leaves a null texture
  // and isn't read again at each draw.
  bool tried;
  uint32_t format; // of a texture made empty (0: from its picture)
};
std::unordered_map<const d3_ts_Texture*, DeviceTexture> g_textures;

d3_ts_Texture* texture_at(int32_t index) { return index >= 0 ? d3_Hook.d3_ts_GetAnimFrame(index, 0) : nullptr; }

float dist(const d3_Vec3& a, const d3_Vec3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// The plane through three points, normalised (a, b, c unit; a·x + b·y + c·z + d = 0).
void plane_from_points(const d3_Vec3& p0, const d3_Vec3& p1, const d3_Vec3& p2, float out[4]) {
  // The normal is the cross product of the two edges from p0. Points (0,0,5), (1,0,5), (0,1,5)
  // give edges (1,0,0) and (0,1,0), normal (0,0,1) and d = -5. Points on one line give length 0,
  // and the division is skipped.
  const d3_Vec3 e1 = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2 = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  float a = e1.y * e2.z - e1.z * e2.y, b = e1.z * e2.x - e1.x * e2.z, c = e1.x * e2.y - e1.y * e2.x;
  float d = -(a * p0.x + b * p0.y + c * p0.z);
  const float len = std::sqrt(a * a + b * b + c * c);
  if (len > 0.0f) a /= len, b /= len, c /= len, d /= len;
  out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

// A plain byte copy, so both matrix types must keep the same element order and size.
host_D8Matrix device_matrix(const d3_Matrix& m) {
  host_D8Matrix r;
  memcpy(r.m, m.m, sizeof r.m);
  return r;
}

// The texture record's part of a draw: its alpha (255 opaque), additive, alpha-tested, two-sided.
struct Part {
  uint32_t alpha;
  bool additive, alpha_test, two_sided, reflection;
};
// A part without a texture counts as opaque and single-sided. d3_DrawDeferred passes neither level
// nor object, because it puts back the alpha that was stored when the part was deferred.
Part part_of(const d3_ts_Texture* t, const d3_LOD* lod, const d3_Object* obj) {
  Part p = {255, false, false, false, false};
  if (t) {
    p.alpha = t->blend & D3_BLEND_ALPHA;
    p.additive = (t->blend & D3_BLEND_GLOW) != 0;
    p.alpha_test = (t->blend & D3_BLEND_COLOURKEY) != 0;
    p.two_sided = (t->flags & D3_TEX_TWOSIDED) != 0;
    p.reflection = (t->flags & D3_TEX_ENVMAP) != 0;
  }
  // A level with its own transparency uses its fade value instead of the material's alpha.
  if (lod && obj && (obj->flags_b & D3_B_TRANSPARENT)) p.alpha = lod->transparency & 0xFF;
  return p;
}

// The subset number is a material number, as d3_CreateStockMesh writes each face's material into
// the attribute buffer. Texture and blend mode are sent for each part, so a part doesn't inherit
// them from the one drawn before.
void draw_part(host_D8Mesh* mesh, uint32_t subset, d3_ts_Texture* t, const Part& p) {
  host_D8SetTexture(dd_Device, 0, d8_DeviceTexture(t));
  const uint32_t mode = (p.reflection ? D3D_BLEND_REFLECTION : 0) | (p.additive ? D3D_BLEND_ADDITIVE : 0);
  d3d_SetBlendMode(int32_t(p.alpha), mode, 0, p.alpha_test, p.two_sided);
  host_D8MeshDrawSubset(mesh, subset);
  d3_PartsDrawn++;
}

void object_material(float alpha, bool additive) {
  const float ambient[3] = {d3_Ambient.x, d3_Ambient.y, d3_Ambient.z};
  d3_SetMaterialColor(alpha, ambient, 0, additive);
}

// The 8 camera-space box corners of a level and their centre (false: the level has none).
bool box_points(const d3_LOD* lod, d3_Vec3 points[9]) {
  if (!lod->points) return false;
  for (int32_t k = 0; k < 8; k++) {
    // The corners lie right behind the level's own points, at point_count to point_count + 7.
    const d3_DrawPoint& c = lod->points[lod->point_count + k];
    points[k] = {c.x, c.y, c.z};
    // Adds an eighth of each corner to build up the mean, so the caller must pass points set to
    // zero.
    points[8] = {points[8].x + c.x * 0.125f, points[8].y + c.y * 0.125f, points[8].z + c.z * 0.125f};
  }
  return true;
}

// A part put at the front of the deferred list.
void defer(d3_Object* obj, const d3_Matrix& matrix, host_D8Mesh* mesh, d3_ts_Texture* t, float radius, float factor,
           uint32_t subset, const Part& p, const d3_Vec3 points[9], const d3_Matrix* reflection,
           const d3_Matrix* normal) {
  // The matrices are copied by value: the reflection and normal that d3_DrawMirror passes are
  // locals that are gone when the list is drawn. The object, mesh and texture stay plain pointers
  // and must outlive the entry.
  d8_Deferred e = {};
  e.obj = obj, e.matrix = matrix, e.mesh = mesh, e.texture = t;
  e.light_radius = radius, e.light_factor = factor, e.subset = subset;
  e.alpha = p.alpha, e.flags = p.additive ? 1u : 0u;
  memcpy(e.points, points, sizeof e.points);
  e.mirrored = reflection != nullptr;
  if (reflection) e.reflection = *reflection;
  if (normal) e.normal = *normal;
  // Inserting at the front reverses the order: parts deferred as A, B, C are drawn C, B, A. Each
  // insert shifts the entries already there.
  d3_DeferredList.insert(d3_DeferredList.begin(), e);
  d3_PartsDeferred++;
}

} // namespace

void d3_CalcGeometryBounds(d3_StockObject* s, d8_StockMesh* m) {
  const int32_t n = s->points ? s->point_count : 0;
  // The results are cleared before the early return, so a geometry without points gets zero bounds
  // instead of the huge start values of lo and hi.
  m->radius = m->diagonal = m->centre_radius = 0.0f;
  m->centre = {0, 0, 0};
  for (d3_Vec3& c : m->corners) c = {0, 0, 0};
  if (n <= 0) return;
  d3_Vec3 lo = {1.0e10f, 1.0e10f, 1.0e10f}, hi = {-1.0e10f, -1.0e10f, -1.0e10f};
  const d3_Vec3 origin = {0, 0, 0};
  for (int32_t i = 0; i < n; i++) {
    const d3_Vec3& p = s->points[i].pos;
    m->radius = std::max(m->radius, dist(p, origin));
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  d3_Vec3 sum = {0, 0, 0};
  for (int32_t k = 0; k < 8; k++) {
    // The bits of k choose the side on each axis: k = 5 is binary 101, which gives hi.x, lo.y,
    // hi.z.
    m->corners[k] = {(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
    sum = {sum.x + m->corners[k].x, sum.y + m->corners[k].y, sum.z + m->corners[k].z};
  }
  m->diagonal = dist(lo, hi);
  m->centre = {sum.x * 0.125f, sum.y * 0.125f, sum.z * 0.125f};
  // This needs a second pass, since the centre is known only once the box is complete. For points
  // from x = 10 to x = 12 on the x axis, radius is 12 but centre_radius is 1, which bounds the lit
  // sphere far more tightly.
  for (int32_t i = 0; i < n; i++) m->centre_radius = std::max(m->centre_radius, dist(s->points[i].pos, m->centre));
}

host_D8Mesh* d3_CreateStockMesh(d3_StockObject* s, d8_StockMesh* m) {
  const int32_t f = s->polys ? s->poly_count : 0, n = s->points ? s->point_count : 0;
  // The tables first: the walk grid reads them on every machine, mesh or not.
  m->positions.resize(size_t(std::max(n, 0)));
  for (int32_t i = 0; i < n; i++) m->positions[size_t(i)] = s->points[i].pos;
  m->indices.resize(size_t(std::max(f, 0)) * 3);
  for (int32_t k = 0; k < f; k++)
    for (int32_t j = 0; j < 3; j++) m->indices[size_t(k) * 3 + size_t(j)] = uint16_t(s->polys[k].idx[j]);
  // The limit keeps three vertices a face within 16-bit indices: 21845 * 3 = 65535. Beyond it the
  // geometry has no static mesh, but its tables are already filled.
  if (!dd_Device || f <= 0 || f > D8_MAX_MESH_FACES) return nullptr;
  host_D8Mesh* sys = nullptr;
  // Built in system memory first, where it can be filled, welded and sorted, and then cloned into
  // the managed pool for drawing.
  if (host_D8CreateMeshFVF(uint32_t(f), uint32_t(f) * 3, HOST_D8MESH_SYSTEMMEM, D8_MESH_FVF, dd_Device, &sys) < 0)
    return nullptr;
  uint32_t* attr = nullptr;
  if (host_D8MeshLockAttributeBuffer(sys, 0, &attr) >= 0) {
    // Negative materials become 0, the same as in the materials table, so those faces are drawn
    // with subset 0.
    for (int32_t k = 0; k < f; k++) attr[k] = uint32_t(std::max(s->polys[k].material, 0));
    host_D8MeshUnlockAttributeBuffer(sys);
  }
  uint8_t* v = nullptr;
  if (host_D8MeshLockVertexBuffer(sys, 0, &v) >= 0) {
    float* out = reinterpret_cast<float*>(v);
    for (int32_t k = 0; k < f; k++)
      for (int32_t j = 0; j < 3; j++) {
        const int32_t pi = s->polys[k].idx[j];
        // A point index outside the geometry falls back to point 0.
        const d3_Point& p = s->points[pi >= 0 && pi < n ? pi : 0];
        // Eight floats, 32 bytes, in the order D8_MESH_FVF lays down: position, normal, then the
        // UV pair of corner j.
        const float row[8] = {p.pos.x,    p.pos.y,    p.pos.z,    p.normal.x, p.normal.y,
                              p.normal.z, s->polys[k].uv[2 * j], s->polys[k].uv[2 * j + 1]};
        memcpy(out, row, sizeof row);
        out += 8;
      }
    host_D8MeshUnlockVertexBuffer(sys);
  }
  uint16_t* idx = nullptr;
  if (host_D8MeshLockIndexBuffer(sys, 0, &idx) >= 0) {
    // Each face corner starts with a vertex of its own, because UVs belong to corners and not to
    // points. Face 2 therefore uses vertices 6, 7 and 8; the weld below merges the ones that
    // match.
    for (int32_t i = 0; i < f * 3; i++) idx[i] = uint16_t(i);
    host_D8MeshUnlockIndexBuffer(sys);
  }
  std::vector<uint32_t> adjacency(size_t(f) * 3);
  // The weld comes before the optimise step, which takes the same adjacency array. Sorting by
  // attribute puts the faces of one material together, so a subset can be drawn as one run.
  host_D8WeldVertices(sys, adjacency.data());
  host_D8MeshOptimizeInplace(sys, HOST_D8MESHOPT_ATTRSORT | HOST_D8MESHOPT_VERTEXCACHE, adjacency.data());
  host_D8Mesh* managed = nullptr;
  if (host_D8MeshCloneFVF(sys, HOST_D8MESH_MANAGED | HOST_D8MESH_WRITEONLY, D8_MESH_FVF, dd_Device, &managed) < 0)
    managed = nullptr;
  host_D8MeshRelease(sys);
  return managed;
}

d8_StockMesh* d3_PrepareStockGeometry(d3_StockObject* s) {
  if (!s) return nullptr;
  // Drops an earlier build of this geometry first; otherwise the map entry would be overwritten at
  // the end and the old meshes lost.
  d3_ReleaseStockMeshes(s);
  auto* m = new d8_StockMesh{};
  m->stock = s;
  d3_CalcGeometryBounds(s, m);
  m->mesh = d3_CreateStockMesh(s, m);
  const int32_t f = s->polys ? s->poly_count : 0;
  // The mirror plane: the first face with a mirror texture.
  for (int32_t k = 0; k < f && !(m->flags & D8_STOCK_MIRROR); k++) {
    const d3_ts_Texture* t = texture_at(s->polys[k].texture);
    if (!t || !(t->flags & D3_TEX_MIRROR)) continue;
    const d3_Poly& q = s->polys[k];
    // A mirror face with an index outside the points is passed over, and the search goes on to the
    // next mirror face.
    if (q.idx[0] < 0 || q.idx[1] < 0 || q.idx[2] < 0 || q.idx[0] >= s->point_count || q.idx[1] >= s->point_count ||
        q.idx[2] >= s->point_count)
      continue;
    plane_from_points(s->points[q.idx[0]].pos, s->points[q.idx[1]].pos, s->points[q.idx[2]].pos, m->mirror_plane);
    m->flags |= D8_STOCK_MIRROR;
  }
  const int32_t materials = std::max(s->tex_columns, 0);
  m->textures.assign(size_t(materials), nullptr);
  // For each material the first face with a texture index decides. A material without such a face
  // keeps a null entry, which d3_PreloadObjectTextures skips.
  for (int32_t c = 0; c < materials; c++)
    for (int32_t k = 0; k < f; k++)
      if (s->polys[k].material == c && s->polys[k].texture >= 0) {
        m->textures[size_t(c)] = texture_at(s->polys[k].texture);
        break;
      }
  m->materials.resize(size_t(f));
  m->uvs.resize(size_t(f) * 6);
  for (int32_t k = 0; k < f; k++) {
    m->materials[size_t(k)] = uint32_t(std::max(s->polys[k].material, 0));
    memcpy(&m->uvs[size_t(k) * 6], s->polys[k].uv, sizeof s->polys[k].uv);
  }
  g_meshes[s] = m;
  return m;
}

d8_StockMesh* d8_StockMeshOf(d3_StockObject* s) {
  if (!s) return nullptr;
  auto it = g_meshes.find(s);
  // A found entry is returned as it is, even if its mesh is null or the geometry has changed
  // since. Such a geometry has to go through d3_PrepareStockGeometry again.
  return it != g_meshes.end() ? it->second : d8::d3_PrepareStockGeometry(s);
}

// Deferred parts hold the mesh pointer without owning it, so a geometry must not be released
// between the drawing of its objects and d3_DrawDeferred.
void d3_ReleaseStockMeshes(d3_StockObject* s) {
  auto it = g_meshes.find(s);
  if (it == g_meshes.end()) return;
  host_D8MeshRelease(it->second->anim);
  host_D8MeshRelease(it->second->mesh);
  delete it->second;
  g_meshes.erase(it);
}

void d8_ReleaseAllStockMeshes() {
  for (auto& [s, m] : g_meshes) {
    host_D8MeshRelease(m->anim);
    host_D8MeshRelease(m->mesh);
    delete m;
  }
  g_meshes.clear();
}

void d8_ReleaseAnimMeshes() {
  // The static meshes stay: they are in the managed pool, which Direct3D restores by itself after
  // a reset.
  for (auto& [s, m] : g_meshes) {
    host_D8MeshRelease(m->anim);
    m->anim = nullptr;
  }
}

int32_t d8_StockMeshCount() { return int32_t(g_meshes.size()); }

host_D8Texture* d8_DeviceTexture(d3_ts_Texture* t) {
  if (!t || !dd_Device || t->refs <= 0) return nullptr;
  DeviceTexture& d = g_textures[t];
  // A different name means the record now stands for another texture, so the old device texture is
  // released and the entry starts afresh, with tried cleared.
  if (strncmp(d.name, t->name, sizeof d.name) != 0) {
    host_D8TextureRelease(d.texture);
    d = {};
    snprintf(d.name, sizeof d.name, "%s", t->name);
  }
  if (d.tried) return d.texture;
  d.tried = true;
  char path[512];
  if (!d3_Hook.d3_ts_OpenTextureFile(t->name, path, sizeof path)) return nullptr;
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  int32_t got;
  // Reading stops once 64 MiB are held, which bounds the memory one picture can take.
  while ((got = vfs_fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < MAX_PICTURE_BYTES)
    bytes.insert(bytes.end(), chunk, chunk + got);
  vfs_fclose(f);
  // With the key flag, texels of opaque black turn transparent as the picture is loaded; a key of
  // 0 turns this off.
  const uint32_t key = (t->blend & D3_BLEND_COLOURKEY) ? COLOUR_KEY : 0;
  // A texture without mip maps (a page drawn at run time, say) keeps its one level.
  const uint32_t levels = (t->flags & D3_TEX_NOMIP) ? 1u : 0u;
  if (bytes.empty() || host_D8CreateTextureFromFileInMemory(dd_Device, bytes.data(), bytes.size(), 0, 0, levels, 0,
                                                            HOST_D8FMT_A8R8G8B8, HOST_D8POOL_MANAGED, key,
                                                            &d.texture) < 0)
    d.texture = nullptr;
  return d.texture;
}

void d3_ts_RecreateTexture(d3_ts_Texture* t, uint32_t format, uint32_t usage) {
  if (!t) return;
  DeviceTexture& d = g_textures[t];
  snprintf(d.name, sizeof d.name, "%s", t->name);
  // Marks the picture as loaded, so d8_DeviceTexture hands out this empty texture and doesn't read
  // the file over it.
  d.tried = true;
  d.format = format;
  // The extra levels of a mipmapped texture down to 1 texel.
  uint32_t levels = 0;
  // Counts the levels below the top one: a side of 256 gives 8 (128 down to 1). Here 0 means no
  // extra levels, whereas 0 in d8_DeviceTexture asks the loader for the full chain.
  if (!(t->flags & D3_TEX_NOMIP))
    for (int32_t side = t->size; side > 1; side >>= 1) levels++;
  d3d_CreateTexture(uint32_t(std::max(t->size, 1)), format, usage, &d.texture, levels);
}

uint32_t d8_TextureFormat(const d3_ts_Texture* t) {
  // Looks up without operator[], so asking for the format doesn't create an entry.
  auto it = g_textures.find(t);
  return it != g_textures.end() ? it->second.format : 0;
}

bool d3_PreloadObjectTextures(d3_Object* obj) {
  d3_LOD* lod = obj ? obj->lod : nullptr;
  d8_StockMesh* m = lod ? d8_StockMeshOf(lod->geometry) : nullptr;
  if (!m) return true;
  for (d3_ts_Texture* t : m->textures) {
    if (!t || (t->flags & D3_TEX_RESIDENT)) continue;
    // The flag is set only on success. A texture that failed is asked for again next time, but its
    // tried mark keeps that cheap.
    if (d8_DeviceTexture(t)) t->flags |= D3_TEX_RESIDENT;
  }
  return true;
}

void d8_ReleaseDeviceTexture(const d3_ts_Texture* t) {
  auto it = g_textures.find(t);
  if (it == g_textures.end()) return;
  host_D8TextureRelease(it->second.texture);
  // Erasing the entry also forgets tried, so the next need reads the picture again.
  g_textures.erase(it);
}

void d8_ReleaseDeviceTextures() {
  for (auto& [t, d] : g_textures) host_D8TextureRelease(d.texture);
  g_textures.clear();
}

uint8_t d3_PreDrawObject(d3_Object* obj) {
  // Without draw data or a level there is nothing to clip, and the result is 0x40, the same bit a
  // matching cull stamp sets below.
  if (!obj || !obj->draw) return 0x40;
  d3_Stats.objects++;
  d3_LOD* lod = d3_SelectLOD(obj);
  if (!lod) return 0x40;
  d3_DrawData* d = obj->draw;
  d3_Stats.polys += lod->poly_count;
  d3_Stats.points += lod->point_count;
  // Must run before obj->lod is overwritten. The flag forces a new clip test even if the object
  // itself hasn't moved.
  if (obj->lod != lod) obj->flags_a |= D3_A_LODCHANGED;
  obj->lod = lod;
  const bool dirty = (obj->flags_a & D3_A_DIRTY) != 0;
  // The dirty bit moves on to WAS_DIRTY for one pass: an object changed now has WAS_DIRTY after
  // this call, and neither bit after the next call if it stays unchanged.
  obj->flags_a = uint8_t((obj->flags_a & ~(D3_A_WAS_DIRTY | D3_A_DIRTY)) | (dirty ? D3_A_WAS_DIRTY : 0));
  // The stamp holds for one frame number; a negative stamp never matches.
  if (d->cull_stamp >= 0 && d->cull_stamp == int32_t(d3_FrameNumber)) {
    d->clip |= 0x40;
    return d->clip;
  }
  if (dirty || (obj->flags_a & D3_A_LODCHANGED)) {
    d->clip = d3_ClipObject(obj, lod, d3_CurrentCamera);
    // The stored code stays valid until the transform or the level changes again.
    obj->flags_a &= uint8_t(~D3_A_LODCHANGED);
  }
  return d->clip;
}

bool d3_DrawObject(d3_Object* obj) {
  // The level was chosen by d3_PreDrawObject, which stores it in obj->lod, so that has to run
  // before this.
  d3_LOD* lod = obj ? obj->lod : nullptr;
  d3_StockObject* s = lod ? lod->geometry : nullptr;
  d8_StockMesh* m = d8_StockMeshOf(s);
  if (!obj || !obj->draw || !m || !m->mesh || !dd_Device) return true;
  float anim_radius = 0.0f;
  host_D8Mesh* mesh = d3_UpdateAnimMesh(lod, &anim_radius);
  // d3_UpdateAnimMesh returns either the static mesh or the shared animated one; comparing with
  // m->anim tells which.
  const bool animated = mesh && mesh == m->anim;
  if (!mesh) return true;
  if (m->flags & D8_STOCK_MIRROR) d3_MirrorObject = obj;
  const float light_radius = anim_radius + m->centre_radius;
  // A brightness of 0 counts as unset and gives the neutral factor 1.
  const float light_factor = obj->draw->brightness != 0.0f ? obj->draw->brightness : 1.0f;
  const float signed_factor = obj->link >> 24 == 1 ? -light_factor : light_factor;
  // The lights for the camera-space box corners and their centre.
  d3_Vec3 points[9] = {};
  box_points(lod, points);
  bool first = true;
  // At least one subset is drawn, so a geometry without texture columns still shows, untextured
  // and opaque.
  const int32_t materials = std::max(s->tex_columns, 1);
  for (int32_t i = 0; i < materials; i++) {
    d3_ts_Texture* t = lod->textures && i < s->tex_columns ? lod->textures[i] : nullptr;
    const Part p = part_of(t, lod, obj);
    // Animated parts are drawn at once even when translucent: the animated mesh is refilled for
    // each drawn object, so a deferred part could show another object's vertices.
    if (animated || (p.alpha == 255 && !p.additive)) {
      // Lights, world matrix and material are sent with the first part drawn at once. An object
      // whose parts are all deferred leaves the device state alone here, and d3_DrawDeferred sets
      // it later.
      if (first) {
        const host_D8Matrix w = device_matrix(obj->draw->camera);
        d3_SetObjectLights(light_radius, signed_factor, points);
        host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &w);
        object_material(1.0f, false);
        first = false;
      }
      draw_part(mesh, uint32_t(i), t, p);
      continue;
    }
    defer(obj, obj->draw->camera, m->mesh, t, light_radius, signed_factor, uint32_t(i), p, points, nullptr, nullptr);
  }
  d3_ObjectsDrawn++;
  d3_Stats.visible_objects++;
  d3_Stats.visible_points += lod->point_count;
  return true;
}

void d3_DrawObjects() {
  // The counters, mirror object and list are reset before the device check, so nothing from an
  // earlier frame is left over when there is no device.
  d3_ObjectsDrawn = d3_PartsDrawn = d3_PartsDeferred = 0;
  d3_MirrorObject = nullptr;
  d3_DeferredList.clear();
  if (!dd_Device) return;
  for (d3_Object* o : d3_Lists.draw) d3_DrawObject(o);
}

void d3_DrawDeferred() {
  if (!dd_Device) return;
  const d8_Deferred* group = nullptr;
  for (const d8_Deferred& e : d3_DeferredList) {
    // Set before draw_part, because the blend mode sent there picks the cull mode from it.
    d3d_MirrorPass = e.mirrored;
    // A new group (another object, or the same one in the mirror): its lights and matrix.
    if (!group || group->obj != e.obj || group->mirrored != e.mirrored) {
      // The parts of one object are deferred in a row, so comparing with the group's first entry
      // is enough to send lights and matrix once per object and pass.
      d3_SetObjectLights(e.light_radius, e.light_factor, e.points, e.mirrored ? &e.reflection : nullptr,
                         e.mirrored ? &e.normal : nullptr);
      const host_D8Matrix w = device_matrix(e.matrix);
      host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &w);
      group = &e;
    }
    Part p = part_of(e.texture, nullptr, nullptr);
    // The material takes alpha as 0 to 1, so a stored 128 becomes about 0.5. It is set per part,
    // as parts of one group can differ in alpha.
    object_material(float(e.alpha) / 255.0f, p.additive);
    p.alpha = e.alpha;
    draw_part(e.mesh, e.subset, e.texture, p);
  }
  d3d_MirrorPass = false;
}

void d3_EmptyDeferred() { d3_DeferredList.clear(); }

bool d3_MirrorReflection(d3_Object* mirror, d3_Matrix* reflection) {
  d3_LOD* lod = mirror ? mirror->lod : nullptr;
  d8_StockMesh* m = lod ? d8_StockMeshOf(lod->geometry) : nullptr;
  if (!m || !(m->flags & D8_STOCK_MIRROR) || !mirror->draw || !reflection) return false;
  // The plane from the object's space into camera space (inverse transpose of its matrix).
  const host_D8Matrix cam = device_matrix(mirror->draw->camera);
  host_D8Matrix inv, it;
  if (!host_D8MatrixInverse(&inv, nullptr, &cam)) return false;
  host_D8MatrixTranspose(&it, &inv);
  const host_D8Plane local = {m->mirror_plane[0], m->mirror_plane[1], m->mirror_plane[2], m->mirror_plane[3]};
  host_D8Plane plane;
  // For a mirror lying in its own z = 0 plane and placed 10 in front of the camera, (0, 0, 1, 0)
  // becomes (0, 0, 1, -10). The reflection then takes a point at depth 12 to depth 8.
  host_D8PlaneTransform(&plane, &local, &it);
  host_D8Matrix r;
  host_D8MatrixReflect(&r, &plane);
  memcpy(reflection->m, r.m, sizeof r.m);
  return true;
}

bool d3_DrawObjectWorld(d3_Object* obj, const d3_Matrix* reflection, const d3_Matrix* normal) {
  d3_LOD* lod = obj ? obj->lod : nullptr;
  d3_StockObject* s = lod ? lod->geometry : nullptr;
  d8_StockMesh* m = d8_StockMeshOf(s);
  if (!m || !m->mesh || !obj->draw || !dd_Device) return true;
  float anim_radius = 0.0f;
  host_D8Mesh* mesh = d3_UpdateAnimMesh(lod, &anim_radius);
  if (!mesh) return true;
  const bool animated = mesh == m->anim;
  // The camera-space box corners and their centre, and the reflected ones for the cull.
  d3_Vec3 points[9] = {};
  bool in_front = false;
  // Unlike in d3_DrawObject, the reflection is needed here and must not be null.
  const host_D8Matrix r = device_matrix(*reflection);
  if (box_points(lod, points))
    for (int32_t k = 0; k < 8; k++) {
      host_D8Vector v = {points[k].x, points[k].y, points[k].z}, q;
      host_D8Vec3TransformCoord(&q, &v, &r);
      // One reflected corner beyond the near plane is enough to keep the object. The sides of the
      // view aren't tested, and a level without box points is left out.
      in_front = in_front || q.z > d3_EngineSettings.near_z;
    }
  if (!in_front) return true;
  const float light_radius = anim_radius + m->centre_radius;
  const float light_factor = obj->draw->brightness != 0.0f ? obj->draw->brightness : 1.0f;
  const float signed_factor = obj->link >> 24 == 1 ? -light_factor : light_factor;
  host_D8Matrix world;
  const host_D8Matrix cam = device_matrix(obj->draw->camera);
  // Vectors are rows, so the product applies the camera matrix first and the reflection second.
  host_D8MatrixMultiply(&world, &cam, &r);
  d3_Matrix world3;
  memcpy(world3.m, world.m, sizeof world.m);
  bool first = true;
  const int32_t materials = std::max(s->tex_columns, 1);
  for (int32_t i = 0; i < materials; i++) {
    d3_ts_Texture* t = lod->textures && i < s->tex_columns ? lod->textures[i] : nullptr;
    const Part p = part_of(t, lod, obj);
    if (animated || (p.alpha > 254 && !p.additive)) {
      if (first) {
        d3_SetObjectLights(light_radius, signed_factor, points, reflection, normal);
        host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &world);
        object_material(1.0f, false);
        first = false;
      }
      draw_part(mesh, uint32_t(i), t, p);
      continue;
    }
    // The deferred part gets the reflected matrix but the unreflected box points; the reflection
    // and normal go along so that the lights can be mirrored to match.
    defer(obj, world3, m->mesh, t, light_radius, signed_factor, uint32_t(i), p, points, reflection, normal);
  }
  d3_MirrorObjectsDrawn++;
  return true;
}

void d3_DrawMirror() {
  // Reset before the checks, so a frame without a mirror reports 0.
  d3_MirrorObjectsDrawn = 0;
  d3_Matrix reflection, normal;
  if (!dd_Device || !d3_CurrentUniversePtr || !d3_MirrorReflection(d3_MirrorObject, &reflection)) return;
  // Light directions go through the inverse transpose of the reflection.
  host_D8Matrix r, inv, it;
  memcpy(r.m, reflection.m, sizeof r.m);
  if (!host_D8MatrixInverse(&inv, nullptr, &r)) return;
  host_D8MatrixTranspose(&it, &inv);
  memcpy(normal.m, it.m, sizeof it.m);
  struct Pass {
    const d3_Matrix* reflection;
    const d3_Matrix* normal;
  } pass = {&reflection, &normal};
  // Stays set for the whole walk, since a reflection turns the winding of the triangles round and
  // the parts need the mirror's cull mode.
  d3d_MirrorPass = true;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, [](d3_Object* o, void* user) -> int32_t {
    const Pass* p = static_cast<const Pass*>(user);
    return d3_DrawObjectWorld(o, p->reflection, p->normal) ? 1 : 0;
  }, &pass);
  d3d_MirrorPass = false; // the next blend mode sends the normal cull again
}

void d8_InstallObjectHooks() {
  d8_Draw.d3_DrawObjects = d3_DrawObjects;
  d8_Draw.d3_DrawDeferred = d3_DrawDeferred;
  d8_Draw.d3_EmptyDeferred = d3_EmptyDeferred;
  d8_Draw.d3_DrawMirror = d3_DrawMirror;
  d3_Hook.d3_PreloadObjectTextures = d3_PreloadObjectTextures;
  d3_Hook.d3_ReleaseStockMeshes = d3_ReleaseStockMeshes;
  d3_Hook.d3_CreateAnimMesh = [](d3_StockObject* s) { d3_CreateAnimMesh(s); };
  // Meshes as a geometry loads (without a device yet: at its first draw).
  d3_Hook.d3_PrepareStockGeometry = [](d3_StockObject* s, uint8_t normals) {
    // Normals come first, because building the mesh copies them from the points into its vertices.
    if (normals) d3_CalcGeometryNormals(s);
    if (dd_Device) d8::d3_PrepareStockGeometry(s);
  };
  // The animated meshes' vertices lie in the default pool: gone before a reset, made again
  // by the next update.
  d8_Draw.ReleaseSceneBuffers = d8_ReleaseAnimMeshes;
  d8_InstallLightHooks();
  d8_InstallParticleHooks();
}

} // namespace d8
