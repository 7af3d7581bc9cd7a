// Morph animation of game-d3d8's meshes: the expanded vertices of a geometry (one vertex per
// distinct UV of a point), the dynamic animated mesh over them, and the per-frame blend of a
// level's playing streams into its vertex buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8/d8_obj.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"

namespace d8 {

namespace {

// Splits a geometry's points into one vertex per distinct UV and rewrites those vertices from the
// playing animation streams. d3_UpdateAnimMesh drives it: the first morphing use builds the mesh
// through d3_CreateAnimMesh, which calls GenerateVertexExpandedMesh, and each call then has
// d3_BlendAnimFrames fill the locked vertex buffer. Both sides share one vertex order, point by
// point with repeat[p] vertices each, or one where repeat is 0; changing it on one side alone
// would break the indices.
constexpr float UV_EPSILON = 0.0001f;
constexpr uint32_t ANIM_MESH_OPTIONS = 0x6C0; // vertices write-only and dynamic, indices managed

bool same_uv(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) <= UV_EPSILON && std::fabs(a[1] - b[1]) <= UV_EPSILON;
}

// Needs at least one frame, as the clamp has no valid range otherwise. The minimum of 1 lets
// callers divide by the result.
int32_t frame_steps(const tp_veranimstream* s, int32_t k) {
  k = std::clamp(k, 0, s->frame_count - 1);
  return std::max(s->frames[k].duration, 1);
}

// How far a frame reaches beyond the geometry's own radius (0 inside it).
float frame_radius(const tp_animframe& f) { return std::max(0.0f, -f.radius_diff); }

struct Layer {
  const tp_animframe* fa;
  const tp_animframe* fb;
  float wa, wb; // the slot's weight folded in
  float na, nb; // normal weights
};

// Displacement of point i in a frame scaled by w.
void add_term(const tp_animframe& f, float w, int32_t i, float* p) {
  if (w == 0.0f) return;
  if (f.packed) {
    // Packed points take three bytes, each decoded as offset + scale * byte: offset -1, scale
    // 0.01, byte 150 and w 0.5 add 0.25.
    const uint8_t* q = f.packed + 3 * size_t(i);
    for (int k = 0; k < 3; k++) p[k] += w * f.offset[k] + w * f.scale[k] * float(q[k]);
  } else if (f.points) {
    for (int k = 0; k < 3; k++) p[k] += w * f.points[3 * size_t(i) + size_t(k)];
  }
}

} // namespace

void GenerateVertexExpandedMesh(d8_StockMesh* m) {
  if (!m) return;
  const size_t n = m->positions.size(), faces = m->materials.size();
  // Set before the size check below, so a geometry that proves too large is not expanded again.
  m->expanded = true;
  m->expanded_indices.assign(m->indices.begin(), m->indices.end());
  m->repeat.assign(n, 0);
  // The corners of each point in face order, and which of them bring a new UV.
  std::vector<std::vector<uint32_t>> corners(n);
  for (size_t c = 0; c < faces * 3 && c < m->indices.size(); c++)
    if (m->indices[c] < n) corners[m->indices[c]].push_back(uint32_t(c));
  std::vector<int32_t> first(n, 0);
  int64_t total = 0;
  std::vector<std::vector<uint32_t>> distinct(n);
  for (size_t p = 0; p < n; p++) {
    for (uint32_t c : corners[p]) {
      bool found = false;
      for (uint32_t d : distinct[p]) found = found || same_uv(&m->uvs[size_t(c) * 2], &m->uvs[size_t(d) * 2]);
      if (!found) distinct[p].push_back(c);
    }
    first[p] = int32_t(total);
    // A point that no face uses still takes one vertex, as the blend writes one row for it. Points
    // with 2, 0 and 1 distinct UVs start at vertices 0, 2 and 3, with a total of 4.
    total += std::max<int64_t>(1, int64_t(distinct[p].size()));
  }
  m->expanded_vertices = int32_t(std::min<int64_t>(total, INT32_MAX));
  if (total > 65535) {
    // No 16-bit mesh holds it: the geometry keeps drawing its static mesh.
    m->expanded_indices.clear();
    m->expanded_uvs.clear();
    return;
  }
  m->expanded_uvs.assign(size_t(total) * 2, 0.0f);
  for (size_t p = 0; p < n; p++) {
    const std::vector<uint32_t>& d = distinct[p];
    m->repeat[p] = int32_t(d.size());
    for (size_t k = 0; k < d.size(); k++) memcpy(&m->expanded_uvs[size_t(first[p] + int32_t(k)) * 2], &m->uvs[size_t(d[k]) * 2], 8);
    // A corner takes the last of its point's vertices whose UV it matches.
    for (uint32_t c : corners[p]) {
      int32_t v = first[p];
      for (size_t k = 0; k < d.size(); k++)
        if (same_uv(&m->uvs[size_t(c) * 2], &m->uvs[size_t(d[k]) * 2])) v = first[p] + int32_t(k);
      m->expanded_indices[c] = uint16_t(v);
    }
  }
}

host_D8Mesh* d3_CreateAnimMesh(d3_StockObject* stock) {
  d8_StockMesh* m = d8_StockMeshOf(stock);
  if (!m || !m->mesh || !dd_Device) return nullptr;
  if (m->anim) return m->anim;
  if (!m->expanded) GenerateVertexExpandedMesh(m);
  const uint32_t faces = uint32_t(m->materials.size());
  // The copy below reads three 16-bit indices a face, so the count has to match exactly. An
  // oversized geometry with faces stops here, its index list having been cleared.
  if (m->expanded_indices.size() != size_t(faces) * 3 || m->expanded_vertices <= 0) return nullptr;
  host_D8Mesh* a = nullptr;
  if (host_D8CreateMeshFVF(faces, uint32_t(m->expanded_vertices), ANIM_MESH_OPTIONS, D8_MESH_FVF, dd_Device, &a) < 0)
    return nullptr;
  uint32_t* attr = nullptr;
  if (host_D8MeshLockAttributeBuffer(a, 0, &attr) >= 0) {
    memcpy(attr, m->materials.data(), size_t(faces) * 4);
    host_D8MeshUnlockAttributeBuffer(a);
  }
  uint16_t* idx = nullptr;
  if (host_D8MeshLockIndexBuffer(a, 0, &idx) >= 0) {
    memcpy(idx, m->expanded_indices.data(), size_t(faces) * 6);
    host_D8MeshUnlockIndexBuffer(a);
  }
  // One draw a material: the faces sorted by material (the vertices keep their places).
  host_D8MeshOptimizeInplace(a, HOST_D8MESHOPT_ATTRSORT, nullptr);
  m->anim = a;
  return a;
}

d3_MorphSlot* d3_GetMainAnimSlot(d3_LOD* lod) {
  if (!lod || !lod->morphing) return nullptr;
  d3_MorphSlot* best = nullptr;
  float w = 0.0f;
  // Counting down with a strict comparison gives ties to the higher slot: weights 0.5, 0.5, 0
  // choose slot 1. A slot without positive weight is never chosen.
  for (int32_t i = 2; i >= 0; i--)
    if (lod->slots[i].stream && lod->slots[i].weight > w) {
      w = lod->slots[i].weight;
      best = &lod->slots[i];
    }
  return best;
}

// Writes the next frame's weight to wb and the current frame's to wa; note that wb comes first.
// The two add up to 1.
void d3_GetFrameBlend(const d3_MorphSlot* slot, float* wb, float* wa) {
  const tp_veranimstream* s = slot->stream;
  const bool rev = (slot->flags[1] & D3_AF_REVERSED) != 0;
  const int32_t a = slot->current, b = slot->next, n = s->frame_count;
  // Reversed play goes from a down to b, so the length of the interval is stored with b, its lower
  // frame.
  const float steps = float(frame_steps(s, rev ? b : a));
  float f = float(slot->time) / steps;
  // Splines ease only the ends of a stream; inner intervals stay linear. At f = 0.5 the first
  // interval gives 0.293 (slow start) and the last 0.707 (slow end), while a two-frame stream
  // eases both ends.
  if (slot->flags[1] & D3_AF_SPLINE) {
    const float pi = D3_PI;
    if (!rev) {
      if (n <= 2 && a + 1 >= n - 1)
        f = (1.0f - std::cos(pi * f)) * 0.5f;
      else if (b >= n - 1)
        f = -std::cos((f + 1.0f) * pi * 0.5f);
      else if (a <= 0)
        f = 1.0f - std::cos(pi * 0.5f * f);
    } else if (b <= 0) {
      f = n <= 2 ? (1.0f - std::cos(pi * f)) * 0.5f : 1.0f - std::cos(pi * 0.5f * f);
    } else if (a >= n - 1) {
      f = -std::cos((f + 1.0f) * pi * 0.5f);
    }
  }
  if (!rev) {
    // The fraction is added after the easing. Time 3, fraction 0.5 and 10 steps give wb 0.35 and
    // wa 0.65; reversed, the same input gives wa 0.25 and wb 0.75.
    const float g = f + slot->fraction / steps;
    *wb = g, *wa = 1.0f - g;
  } else {
    const float g = f - slot->fraction / steps;
    *wa = g, *wb = 1.0f - g;
  }
}

void d3_BlendAnimFrames(d3_LOD* lod, const d8_StockMesh* m, uint8_t* dest, float* radius) {
  if (!lod || !m || !dest) return;
  const int32_t n = std::min(lod->point_count, int32_t(m->positions.size()));
  const d3_StockObject* s = m->stock;
  // Layer 0 is the main slot; the others that take part follow in slot order.
  d3_MorphSlot* main = d3_GetMainAnimSlot(lod);
  Layer layers[3];
  int32_t count = 0;
  if (main) {
    int32_t next = 1;
    for (int32_t i = 0; i < 3; i++) {
      const d3_MorphSlot& k = lod->slots[i];
      const tp_veranimstream* st = k.stream;
      // A stream made for another point count is skipped, since its frames are indexed by this
      // level's points.
      if (!st || k.weight == 0.0f || st->point_count != lod->point_count || st->frame_count < 1) continue;
      const int32_t fa = std::clamp(k.current, 0, st->frame_count - 1), fb = std::clamp(k.next, 0, st->frame_count - 1);
      float wb = 0.0f, wa = 0.0f;
      d3_GetFrameBlend(&k, &wb, &wa);
      const int32_t at = &k == main ? 0 : next++;
      layers[at] = {&st->frames[fa], &st->frames[fb], k.weight * wa, k.weight * wb, wa, wb};
      // The radius only grows here, so the caller sets it to 0 first.
      if (radius) *radius = std::max({*radius, frame_radius(st->frames[fa]), frame_radius(st->frames[fb])});
      count = std::max(count, at + 1);
    }
  }
  float* out = reinterpret_cast<float*>(dest);
  for (int32_t i = 0; i < n; i++) {
    float p[3] = {m->positions[size_t(i)].x, m->positions[size_t(i)].y, m->positions[size_t(i)].z};
    for (int32_t l = 0; l < count; l++) {
      add_term(*layers[l].fa, layers[l].wa, i, p);
      add_term(*layers[l].fb, layers[l].wb, i, p);
    }
    float nv[3] = {0.0f, 1.0f, 0.0f};
    if (s && s->points && i < s->point_count) nv[0] = s->points[i].normal.x, nv[1] = s->points[i].normal.y, nv[2] = s->points[i].normal.z;
    // Frame normals replace the geometry's own only if both frames have them. They are not summed
    // over layers, hence weights without the slot's share.
    if (count > 0 && layers[0].fa->normals && layers[0].fb->normals) {
      const uint8_t* qa = layers[0].fa->normals + 3 * size_t(i);
      const uint8_t* qb = layers[0].fb->normals + 3 * size_t(i);
      // Byte 128 stands for 0 and 255 for about 0.996; the blended normal is not brought back to
      // unit length.
      for (int k = 0; k < 3; k++)
        nv[k] = ((float(qa[k]) - 128.0f) * layers[0].na + (float(qb[k]) - 128.0f) * layers[0].nb) * 0.007843137f;
    }
    const int32_t r = i < int32_t(m->repeat.size()) ? m->repeat[size_t(i)] : 0;
    const int32_t copies = std::max(1, r);
    for (int32_t c = 0; c < copies; c++) {
      // The vertex number follows from the write position, eight floats a row, and picks the
      // matching entry of expanded_uvs.
      const size_t v = size_t(out - reinterpret_cast<float*>(dest)) / 8;
      const float u = r > 0 && v * 2 + 1 < m->expanded_uvs.size() ? m->expanded_uvs[v * 2] : 0.0f;
      const float w = r > 0 && v * 2 + 1 < m->expanded_uvs.size() ? m->expanded_uvs[v * 2 + 1] : 0.0f;
      const float row[8] = {p[0], p[1], p[2], nv[0], nv[1], nv[2], u, w};
      memcpy(out, row, sizeof row);
      out += 8;
    }
  }
}

host_D8Mesh* d3_UpdateAnimMesh(d3_LOD* lod, float* radius) {
  if (radius) *radius = 0.0f;
  d3_StockObject* s = lod ? lod->geometry : nullptr;
  d8_StockMesh* m = d8_StockMeshOf(s);
  if (!m) return nullptr;
  if (!lod->morphing) return m->mesh;
  if (m->mesh && !m->anim) d3_CreateAnimMesh(s);
  // Without an animated mesh the level keeps drawing its static one, and the next call tries
  // again.
  if (!m->anim) return m->mesh;
  uint8_t* v = nullptr;
  // Discarding gives up the old contents, so the blend has to write all rows anew and cannot build
  // on the last frame.
  if (host_D8MeshLockVertexBuffer(m->anim, HOST_D8LOCK_DISCARD, &v) >= 0) {
    d3_BlendAnimFrames(lod, m, v, radius);
    host_D8MeshUnlockVertexBuffer(m->anim);
  }
  return m->anim;
}

} // namespace d8
