// The frame's mirror, its planes and the reflected copies of the objects it shows.
#include "render3d/d3_mir.h"

#include <cmath>

#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "render3d/d3_light.h"

// Picks one mirror for the frame and draws other objects a second time as seen in it.
// d3_mir_UpdateMirror comes first: it works out the mirror's plane and clipping planes in camera
// space, with the camera at the origin, and claims d3_FrameMirror. d3_mir_CreateMirrored then
// tests an object's reflected box, reflects its points into buffers kept with that object and
// enters the remaining triangles into the polygon list. Both share d3_mir_Mirror, which lasts
// between frames and is worked out again when the mirror object is dirty or another one takes its
// place.
d3_mir_State d3_mir_Mirror = {};

namespace {

d3_Vec3 cross(const d3_Vec3& a, const d3_Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const d3_Vec3& a, const d3_Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
d3_Vec3 pos(const d3_DrawPoint& p) { return {p.x, p.y, p.z}; }
d3_Vec3 unit(d3_Vec3 v) {
  d3_NormalizeVec(&v);
  return v;
}
bool same_dir(const d3_Vec3& a, const d3_Vec3& b) {
  return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}

void free_planes() {
  m_free_debug(d3_mir_Mirror.planes);
  d3_mir_Mirror.planes = nullptr;
  d3_mir_Mirror.all.clear();
}

bool uses(const d3_DrawPoly& q, const d3_ts_Texture* t) { return q.texture == t && q.p[0] && q.p[1] && q.p[2]; }

d3_ts_Texture* mirror_texture(const d3_LOD* lod) {
  if (!lod->textures || !lod->geometry) return nullptr;
  for (int32_t i = 0; i < lod->geometry->tex_columns; i++)
    if (lod->textures[i] && (lod->textures[i]->flags & D3_TEX_MIRROR)) return lod->textures[i];
  return nullptr;
}

// The signed distance to the plane, times -2, moves a point along the normal to its mirror image.
// With normal (0,0,-1) and distance -10, a point at z 4 gives s = -12 and lands at z 16; one at z
// 12 gives s = 4 and lands at z 8. So s is negative on the camera's side and positive behind the
// mirror, which the triangle test relies on.
d3_Vec3 reflect(const d3_Vec3& p, float* s_out) {
  const d3_mir_State& m = d3_mir_Mirror;
  const float s = -2.0f * (dot(m.normal, p) - m.distance);
  if (s_out) *s_out = s;
  return {p.x + m.normal.x * s, p.y + m.normal.y * s, p.z + m.normal.z * s};
}

} // namespace

// Each ordered pair spans a plane through the camera and is an outline edge when no other point
// lies more than 0.01 on that plane's negative side. The work grows with the cube of the count,
// hence the upper limit on points.
std::vector<std::pair<int32_t, int32_t>> CreateOutlineMaxOut(const d3_Vec3* p, int32_t n) {
  std::vector<std::pair<int32_t, int32_t>> edges, out;
  if (!p || n < 3 || n > D3_MIR_MAX_POINTS) return out;
  std::vector<uint8_t> taken(size_t(n) * size_t(n), 0);
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < n; j++) {
      if (i == j || taken[size_t(i) * n + j]) continue;
      const d3_Vec3 nrm = unit(cross(p[i], p[j]));
      bool outline = true;
      for (int32_t k = 0; k < n && outline; k++)
        if (k != i && k != j && dot(nrm, p[k]) < -0.01f) outline = false;
      if (!outline) continue;
      // Both directions are marked, or points lying all in one such plane would give the same edge
      // twice.
      taken[size_t(i) * n + j] = taken[size_t(j) * n + i] = 1;
      edges.push_back({i, j});
    }
  // Collinear pieces joined into one edge.
  std::vector<uint8_t> used(edges.size(), 0);
  auto dir = [&](int32_t a, int32_t b) {
    return unit({p[b].x - p[a].x, p[b].y - p[a].y, p[b].z - p[a].z});
  };
  for (size_t e = 0; e < edges.size(); e++) {
    if (used[e]) continue;
    used[e] = 1;
    int32_t a = edges[e].first, b = edges[e].second;
    const d3_Vec3 d = dir(a, b);
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t f = 0; f < edges.size(); f++) {
        if (used[f]) continue;
        if (edges[f].first == b && same_dir(dir(b, edges[f].second), d)) {
          b = edges[f].second, used[f] = grew = true;
        } else if (edges[f].second == a && same_dir(dir(edges[f].first, a), d)) {
          a = edges[f].first, used[f] = grew = true;
        }
      }
    }
    // With 0, 1 and 2 on one line the pairs 0-1, 0-2 and 1-2 can all pass. 0-1 takes in 1-2 and
    // becomes 0-2; then the pair 0-2 comes up on its own and is dropped here.
    bool have = false;
    for (const auto& o : out) have = have || (o.first == a && o.second == b) || (o.first == b && o.second == a);
    if (!have) out.push_back({a, b});
  }
  return out;
}

// Frees the old planes first, so a false return leaves both plane lists empty.
bool d3_mir_CreateClippingPlanes(d3_Object* obj, d3_ts_Texture* texture) {
  free_planes();
  d3_LOD* lod = obj ? obj->lod : nullptr;
  if (!lod || !lod->polys || !texture) return false;
  std::vector<d3_Vec3> pts;
  uint8_t union_code = 0;
  for (int32_t j = 0; j < lod->poly_count; j++) {
    const d3_DrawPoly& q = lod->polys[j];
    if (!uses(q, texture) || !(q.visible & D3_VIS_VISIBLE)) continue;
    const uint8_t c0 = q.p[0]->flags & D3_PT_OUTCODE, c1 = q.p[1]->flags & D3_PT_OUTCODE, c2 = q.p[2]->flags & D3_PT_OUTCODE;
    if (c0 & c1 & c2) continue;
    union_code |= c0 | c1 | c2;
    for (const d3_DrawPoint* dp : q.p) {
      const d3_Vec3 v = pos(*dp);
      bool dup = false;
      for (const d3_Vec3& k : pts) dup = dup || d3_IsNear(&k, &v, 0.001f);
      if (!dup) pts.push_back(v);
      if (int32_t(pts.size()) > D3_MIR_MAX_POINTS) return false; // a crafted model asks too much
    }
  }
  if (pts.size() <= 2) return false;
  const auto edges = CreateOutlineMaxOut(pts.data(), int32_t(pts.size()));
  if (edges.size() < 3) return false;
  d3_mir_State& m = d3_mir_Mirror;
  // Both ends and the camera lie in the edge's plane, so its distance is zero but for rounding.
  for (const auto& e : edges) {
    const d3_Vec3 a = pts[size_t(e.first)], n = unit(cross(a, pts[size_t(e.second)]));
    m.all.push_back({n.x, n.y, n.z, -dot(n, a)});
  }
  const d3_PlaneSet& view = d3_PlaneSets[union_code & 63];
  for (int32_t k = 0; k < view.count && k < 6; k++) m.all.push_back(view.planes[k]);
  m.planes = static_cast<d3_PlaneSet*>(m_alloc_debug(sizeof(d3_PlaneSet), "d3_mir:CrClippingPlanesFinal"));
  if (!m.planes) {
    m.all.clear();
    return false;
  }
  // The clipper takes six planes: the outline's first.
  m.planes->count = int32_t(m.all.size() < 6 ? m.all.size() : 6);
  m.planes->zero = 1;
  // Four edges and three view planes make seven: the last is left out here but stays in m.all,
  // which the box test uses.
  for (int32_t k = 0; k < m.planes->count; k++) m.planes->planes[k] = m.all[size_t(k)];
  return true;
}

void d3_mir_UpdateMirror(d3_Object* obj) {
  d3_LOD* lod = obj ? obj->lod : nullptr;
  if (!lod || !lod->polys || !lod->geometry || d3_FrameMirror) return;
  d3_ts_Texture* t = mirror_texture(lod);
  if (!t) return;
  d3_mir_State& m = d3_mir_Mirror;
  // Compared by address. Setting the dirty flag forces the block below to build the plane, even
  // for an object that has not moved.
  if (m.lod != lod || m.obj != obj) {
    free_planes();
    m.first_poly = -1;
    for (int32_t j = 0; j < lod->poly_count && m.first_poly < 0; j++)
      if (uses(lod->polys[j], t)) m.first_poly = j;
    m.obj = obj, m.lod = lod, m.texture = t;
    obj->flags_a |= D3_A_WAS_DIRTY;
  }
  if (m.first_poly < 0) return;
  const bool dirty = (obj->flags_a & D3_A_WAS_DIRTY) != 0;
  m.flags = uint8_t((m.flags & 1) | (dirty ? 2 : 0));
  if (dirty) {
    bool seen = false;
    for (int32_t j = 0; j < lod->poly_count && !seen; j++)
      seen = uses(lod->polys[j], t) && (lod->polys[j].visible & D3_VIS_VISIBLE);
    m.flags = uint8_t((m.flags & ~1) | (seen ? 1 : 0));
    free_planes();
    if (seen) {
      // One triangle gives the plane for the whole mirror, so the polygons with this texture have
      // to be coplanar. The first one serves even when it is not visible itself.
      const d3_DrawPoly& q = lod->polys[m.first_poly];
      const d3_Vec3 a = pos(*q.p[0]), b = pos(*q.p[1]), c = pos(*q.p[2]);
      d3_CalcTriangleNormal(&a, &b, &c, &m.normal);
      d3_NormalizeVec(&m.normal);
      m.distance = dot(m.normal, a);
      if (m.distance > 0.0f) { // the camera's side is the front
        m.normal = {-m.normal.x, -m.normal.y, -m.normal.z};
        m.distance = -m.distance;
      }
      d3_mir_CreateClippingPlanes(obj, t);
    }
  }
  if (m.planes) d3_FrameMirror = obj;
}

// The eight box corners are stored behind the level's own points. A box is hidden only when all
// its reflected corners lie outside one same plane, so some boxes that miss the mirror still pass
// and are left to the clipper. A box that passes widens the frame's depth range.
bool d3_mir_BoxVisibleInMirror(d3_Object* obj) {
  d3_LOD* lod = obj ? obj->lod : nullptr;
  const d3_mir_State& m = d3_mir_Mirror;
  if (!lod || !lod->points || m.all.empty()) return false;
  d3_Vec3 c[8];
  for (int32_t k = 0; k < 8; k++) c[k] = reflect(pos(lod->points[lod->point_count + k]), nullptr);
  for (const d3_Plane& pl : m.all) {
    bool all_out = true;
    for (const d3_Vec3& p : c) all_out = all_out && pl.a * p.x + pl.b * p.y + pl.c * p.z < pl.d;
    if (all_out) return false;
  }
  for (const d3_Vec3& p : c) {
    if (p.z < d3_FrameNearZ) d3_FrameNearZ = p.z;
    if (p.z > d3_FrameFarZ) d3_FrameFarZ = p.z;
  }
  return true;
}

void d3_mir_ReflectPoints(d3_DrawPoint* points, int32_t count, float* s) {
  const d3_ViewParams& v = d3_View;
  for (int32_t i = 0; i < count; i++) {
    d3_DrawPoint& p = points[i];
    const d3_Vec3 r = reflect(pos(p), s ? &s[i] : nullptr);
    p.x = r.x, p.y = r.y, p.z = r.z;
    p.rhw = r.z != 0.0f ? 1.0f / r.z : 0.0f;
    p.sx = v.cx + v.fx * r.x * p.rhw;
    p.sy = v.cy + v.fy * r.y * p.rhw;
    p.flags |= D3_PT_OUTCODE; // clipped to the mirror in the draw pass
  }
}

// Each path returns 1, so the result does not tell whether anything was entered.
int32_t d3_mir_CreateMirrored(d3_Object* obj, void*) {
  d3_mir_State& m = d3_mir_Mirror;
  if (!obj || !obj->draw || !obj->lod || !obj->lod->points || !obj->lod->polys || obj == d3_ShadowCollector ||
      obj == m.obj || !m.planes || !(m.flags & 1))
    return 1;
  d3_LOD* lod = obj->lod;
  d3_DrawData* d = obj->draw;
  const bool visible = d3_mir_BoxVisibleInMirror(obj);
  obj->flags_b = uint8_t((obj->flags_b & ~D3_B_INMIRROR) | (visible ? D3_B_INMIRROR : 0));
  if (!visible) return 1;
  // Counted from 1, so that 0 in d->mirrored can stand for no buffers. Another level may have
  // other counts and gets new blocks.
  const int32_t level = int32_t(lod - d->lods) + 1;
  const int32_t n = lod->point_count;
  if (d->mirrored != level) {
    m_free_debug(d->mirror_points);
    m_free_debug(d->mirror_polys);
    // The reflection values follow the points in the same block.
    d->mirror_points = static_cast<d3_DrawPoint*>(
        m_alloc_debug(uint32_t(n + 8) * uint32_t(sizeof(d3_DrawPoint)) + uint32_t(n) * 4u, "d3_mir:MirroredPoints"));
    d->mirror_polys = static_cast<d3_DrawPoly*>(
        m_alloc_debug(uint32_t(lod->poly_count) * uint32_t(sizeof(d3_DrawPoly)), "d3_mir:MirroredPolys"));
    d->mirrored = level;
    if (!d->mirror_points || !d->mirror_polys) {
      m_free_debug(d->mirror_points);
      m_free_debug(d->mirror_polys);
      d->mirror_points = nullptr, d->mirror_polys = nullptr, d->mirrored = 0;
      return 1;
    }
  }
  float* s = reinterpret_cast<float*>(d->mirror_points + n + 8);
  for (int32_t i = 0; i < n + 8; i++) d->mirror_points[i] = lod->points[i];
  d3_mir_ReflectPoints(d->mirror_points, n, s);
  for (int32_t i = 0; i < n; i++)
    if (d->mirror_points[i].z > d3_FrameFarZ) d3_FrameFarZ = d->mirror_points[i].z;
  int32_t room = d3_PolyCapacity - d3_PolyCount;
  for (int32_t j = 0; j < lod->poly_count && room > 0; j++) {
    const d3_DrawPoly& src = lod->polys[j];
    d3_DrawPoly& q = d->mirror_polys[j];
    q = src;
    int32_t idx[3];
    bool ok = true;
    // Pointers into the level's points become indexes, then pointers into the copy. A null pointer
    // or an index out of range drops the triangle.
    for (int k = 0; k < 3; k++) {
      idx[k] = src.p[k] ? int32_t(src.p[k] - lod->points) : -1;
      ok = ok && idx[k] >= 0 && idx[k] < n;
      q.p[k] = ok ? &d->mirror_points[idx[k]] : nullptr;
    }
    if (!ok || !q.texture || q.texture == m.texture) continue;
    if (s[idx[0]] >= 1e-7f && s[idx[1]] >= 1e-7f && s[idx[2]] >= 1e-7f) continue; // behind the mirror
    const d3_DrawPoint &a = *q.p[0], &b = *q.p[1], &c = *q.p[2];
    // Reflection reverses the winding. On the screen, corners (0,0), (1,0), (0,1) give 1 >= 0 and
    // are dropped; in the order (0,0), (0,1), (1,0) they give 0 >= 1 and stay. Zero area is
    // dropped too.
    if (!(q.flags & D3_POLY_TWOSIDED) && (a.sx - b.sx) * (a.sy - c.sy) >= (a.sx - c.sx) * (a.sy - b.sy)) continue;
    q.visible = D3_VIS_VISIBLE;
    q.texture->last_use = d3_FrameNumber;
    const int32_t index = d3_Hook.d3_ts_TextureIndex(q.texture);
    if (!d3_EnterPoly(&q, index >= 0 ? uint32_t(index) + 1u : 0u)) break;
    q.planes = m.planes; // after the entry, which gives the view's planes
    room--;
  }
  return 1;
}

// Has to run before the mirror object is freed: the state compares addresses, so a new object at
// the old address could pass for the known mirror and keep its stale planes.
void MirrorForget(d3_Object* obj) {
  if (!obj || obj != d3_mir_Mirror.obj) return;
  MirrorFreeBuffer();
}

// The entered triangles hold the plane block's address, so it may be freed only once they are done
// with. The mirrored copies kept with the objects are not freed here.
void MirrorFreeBuffer() {
  free_planes();
  d3_mir_Mirror.obj = nullptr;
  d3_mir_Mirror.lod = nullptr;
  d3_mir_Mirror.texture = nullptr;
  d3_mir_Mirror.flags = 0;
  if (d3_FrameMirror) d3_FrameMirror = nullptr;
}

void d3_mir_InstallHooks() {
  d3_Hook.d3_mir_UpdateMirror = d3_mir_UpdateMirror;
  d3_Hook.d3_mir_CreateMirrored = d3_mir_CreateMirrored;
  d3_Hook.MirrorForget = MirrorForget;
  d3_Hook.MirrorFreeBuffer = MirrorFreeBuffer;
}
