// Walk grid: creation, the build from the floor and the mesh footprints (through the frame's
// polygon list and its radix sort, between frames), the conversions between world positions,
// screen points and cells, and the nearest free cell. The footprint fill is render3d's,
// reached through d3_Hook.d3sm_FillFootprint; where d3_Hook.d3sm_StampObject is set (game-d3d8)
// each mesh stamps itself instead.
#include "engine3d/d3sm.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_scene.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

// Turns the current universe's meshes and an optional floor into a square grid of height bytes and
// terrain classes, then answers position queries on it. The build moves the current camera to the
// origin so that mesh points come out in world axes, derives the grid's origin and scales from
// their box, lays down the floor's heights and fills the footprints over them. It borrows the
// meshes' draw points, the polygon list and the camera, so it must not overlap the drawing of a
// frame.
constexpr float kFar = 1e10f;
constexpr float kWallShift = 0.875f;

// The class table of the floor asked last.
const d3_fl_Floor* g_class_floor = nullptr;
uint8_t g_classes[D3_FL_SLOTS];

// n & (n - 1) is 0 for powers of two: 64 & 63 is 0, 96 & 95 is 64. The wrap masks of n - 1 depend
// on it.
bool side_valid(int32_t n) { return n >= D3SM_MIN_SIDE && n <= D3SM_MAX_SIDE && (n & (n - 1)) == 0; }

// Upper-cases the floor's own names in place, because strstr minds case. The first keyword found
// wins, so the order of d3sm_TerrainKeywords decides for a name that holds two.
void compute_classes(d3_fl_Floor* f) {
  for (int32_t k = 0; k < D3_FL_SLOTS; ++k) {
    char* name = f->textureNames[k];
    name[D3_NAME_SIZE - 1] = 0;
    if (!name[0]) {
      g_classes[k] = D3SM_DEFAULT;
      continue;
    }
    for (char* c = name; *c; ++c) *c = char(std::toupper(uint8_t(*c)));
    g_classes[k] = D3SM_OTHER;
    for (int32_t c = 0; c < D3SM_TERRAIN_CLASSES; ++c)
      if (std::strstr(name, d3sm_TerrainKeywords[c])) {
        g_classes[k] = uint8_t(c);
        break;
      }
  }
  g_class_floor = f;
}


// A value clamped into lo..hi before it is truncated (NaN gives lo).
int32_t clamp_trunc(float v, int32_t lo, int32_t hi) {
  // Out-of-range values return before the cast, since converting a float that int32_t cannot hold
  // is undefined.
  if (!(v > float(lo))) return lo;
  if (v >= float(hi)) return hi;
  return int32_t(v);
}

float clampf(float v, float lo, float hi) {
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

// Starts inside out, so the first point sets both ends; an axis no point has reached keeps lo
// above hi, which d3sm_Build tests.
struct Box {
  float lo[3] = {kFar, kFar, kFar};
  float hi[3] = {-kFar, -kFar, -kFar};
  void add(float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (int32_t i = 0; i < 3; ++i) {
      if (p[i] < lo[i]) lo[i] = p[i];
      if (p[i] > hi[i]) hi[i] = p[i];
    }
  }
};

// Shares a bit of flag C's bits 2-3 with the grid kind.
bool left_out(const d3_Object* o, uint8_t kind) { return ((o->flags_c >> 2) & kind & 3) != 0; }

// The draw points of every mesh of the current universe in the current camera's space.
void transform_meshes() {
  d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, [](d3_Object* o) {
    d3_LOD* lod = d3_SelectLOD(o);
    if (!lod || !lod->points || !lod->geometry || !lod->geometry->transform) return;
    o->lod = lod;
    d3_Matrix m;
    d3_Hook.d3_GetObjectMatrix(o, (o->flags_a & D3_A_SCREENFIXED) ? nullptr : d3_CurrentCamera, false, &m);
    lod->geometry->transform(o, lod, &m);
    // The points now hold build coordinates, so they are marked for a fresh transform.
    o->flags_a |= D3_A_DIRTY;
  });
}

struct BuildState {
  d3sm_SuperMap* map;
  Box box;
};

void box_points(d3_Object* o, Box& box) {
  d3_LOD* lod = o->lod;
  if (!lod || !lod->points) return;
  // Either no-grid flag keeps a mesh out of the box whatever the grid's kind, unlike left_out, so
  // the extent does not depend on the kind.
  if ((o->flags_c & (D3_C_NOGRID1 | D3_C_NOGRID2)) && !(o->flags_c & D3_C_CLEARING)) return;
  for (int32_t i = 0; i < lod->point_count; ++i) box.add(lod->points[i].x, lod->points[i].y, lod->points[i].z);
}

// Draw points carry the footprint while the build runs: sx, sy the grid x and z, sz the
// height byte, spare the footprint flags with 0x80 for an object whose polygons are all flat.
constexpr uint8_t kAllFlat = 0x80;

// Rewrites the level's draw points into grid units and enters the polygons that pass the tests,
// for fill_footprint to read back after the sort. A clearing mesh is listed even when its kind is
// left out, but then without the heights flag.
void list_footprints(d3_Object* o, const d3sm_SuperMap* m) {
  d3_LOD* lod = o->lod;
  if (!lod || !lod->points || !lod->polys) return;
  const bool out = left_out(o, m->kind);
  if (out && !(o->flags_c & D3_C_CLEARING)) return;
  uint8_t flags = out ? 0 : D3SM_FP_HEIGHTS;
  if (o->flags_c & D3_C_CLEARING) flags |= D3SM_FP_CLEAR;
  if (o->flags_c & D3_C_BLOCKING) flags |= D3SM_FP_BLOCK;
  if (o->flags_c & D3_C_FLAT) flags |= kAllFlat;
  for (int32_t i = 0; i < lod->point_count; ++i) {
    d3_DrawPoint& p = lod->points[i];
    // The offset goes with cell sizes of extent / (n - 1.75): with n = 64 the ends of the box fall
    // at 0.875 and 62.25 + 0.875 = 63.125, which leaves 0.875 of a cell free on both sides.
    p.sx = (p.x - m->origin_x) / m->cell_x + 0.875f;
    p.sy = (p.z - m->origin_z) / m->cell_z + 0.875f;
    p.sz = float(clamp_trunc((p.y - m->origin_y) / m->height_scale, 1, 254));
    p.spare = flags;
  }
  const float n = float(m->n);
  for (int32_t k = 0; k < lod->poly_count && d3_PolyCount < d3_PolyCapacity; ++k) {
    d3_DrawPoly* poly = &lod->polys[k];
    d3_DrawPoint* const* c = poly->p;
    if (!c[0] || !c[1] || !c[2]) continue;
    const d3_Vec3 a = {c[0]->x, c[0]->y, c[0]->z}, b = {c[1]->x, c[1]->y, c[1]->z}, e = {c[2]->x, c[2]->y, c[2]->z};
    d3_Vec3 nrm;
    d3_CalcTriangleNormal(&a, &b, &e, &nrm);
    // Walls skip the facing test, as their outline on the ground is close to a line. For the
    // others a cross of 0 (no area) or NaN also drops the polygon, unless it is two-sided.
    if (std::fabs(nrm.y) >= 0.05f || (o->flags_c & D3_C_FLAT)) {
      const float cross = (c[1]->sx - c[0]->sx) * (c[2]->sy - c[0]->sy) - (c[1]->sy - c[0]->sy) * (c[2]->sx - c[0]->sx);
      if (!(poly->flags & D3_POLY_TWOSIDED) && !(cross > 0.0f)) continue;
    }
    if (poly->flags & D3_POLY_NEVERDRAW) continue;
    bool inside = true;
    float top = 0.0f;
    for (int32_t j = 0; j < 3; ++j) {
      // One corner off the grid drops the whole polygon; nothing is cut at the edge.
      inside = inside && c[j]->sx >= 0.0f && c[j]->sx < n && c[j]->sy >= 0.0f && c[j]->sy < n;
      top = c[j]->sz > top ? c[j]->sz : top;
    }
    if (inside) d3_EnterPoly(poly, 768u * uint32_t(top));
  }
}

void fill_footprint(const d3_DrawPoly* poly, d3sm_SuperMap* m, int32_t margin) {
  d3_DrawPoint* const* c = poly->p;
  float xy[6];
  uint8_t h[3];
  for (int32_t j = 0; j < 3; ++j) {
    xy[j * 2] = c[j]->sx;
    xy[j * 2 + 1] = c[j]->sy;
    h[j] = uint8_t(c[j]->sz);
  }
  const d3_Vec3 a = {c[0]->x, c[0]->y, c[0]->z}, b = {c[1]->x, c[1]->y, c[1]->z}, e = {c[2]->x, c[2]->y, c[2]->z};
  d3_Vec3 nrm;
  d3_CalcTriangleNormal(&a, &b, &e, &nrm);
  if (!(c[0]->spare & kAllFlat) && !(std::fabs(nrm.y) >= 0.05f)) {
    // A wall: thickened away from its plane, the chosen corner back, the two others forward.
    int32_t lo = 0, hi = 0;
    for (int32_t j = 1; j < 3; ++j) {
      if (c[j]->y < c[lo]->y) lo = j;
      if (c[j]->y > c[hi]->y) hi = j;
    }
    // Measures how far a corner's height lies from the other two together. Heights 0, 0, 10 give
    // 20 for the top and 10 for the lowest, so the top is picked; with 0, 10, 10 it is the lowest.
    // Moving that lone corner against the others opens the line into a triangle with area.
    auto opposite = [&](int32_t k) {
      return std::fabs(c[(k + 1) % 3]->y + c[(k + 2) % 3]->y - 2.0f * c[k]->y);
    };
    const int32_t pick = opposite(hi) > opposite(lo) ? hi : lo;
    for (int32_t j = 0; j < 3; ++j) {
      const float s = j == pick ? -kWallShift : kWallShift;
      xy[j * 2] += s * nrm.x;
      xy[j * 2 + 1] += s * nrm.z;
    }
  }
  const float top = float(m->n - 1);
  // The wall shift can carry a corner past the last cell.
  for (float& v : xy) v = clampf(v, 0.0f, top);
  d3_Hook.d3sm_FillFootprint(xy, h, m->heights, m->n, uint8_t(c[0]->spare & 7), m->cells, margin);
}

void flag_border(d3sm_SuperMap* m) {
  const int32_t n = m->n;
  for (int32_t i = 0; i < n; ++i) {
    m->cells[i].terrain = D3SM_BORDER;
    m->cells[(n - 1) * n + i].terrain = D3SM_BORDER;
    m->cells[i * n].terrain = D3SM_BORDER;
    m->cells[i * n + n - 1].terrain = D3SM_BORDER;
  }
}

} // namespace

uint8_t d3sm_TerrainAt(int32_t x, int32_t z, d3_fl_Floor* f) {
  if (!f || !f->texinfo || f->size <= 0) return D3SM_DEFAULT;
  if (f != g_class_floor) compute_classes(f);
  // Positions off the floor wrap, which needs a power-of-two size: with 64, x = -1 reads column 63
  // and x = 64 column 0.
  const uint32_t mask = uint32_t(f->size - 1);
  const uint8_t b = f->texinfo[(uint32_t(z) & mask) * uint32_t(f->size) + (uint32_t(x) & mask)];
  if (b & 0x80) return D3SM_NO_GROUND;
  // The floor keeps slot numbers 0 to 7; anything else counts as slot 0.
  return g_classes[b < D3_FL_SLOTS ? b : 0];
}

// Heights become steps of height_scale above origin_y, so both must be set before the call. The
// class table is refilled even for the same floor, which picks up changed texture names.
void d3sm_HeightsFromFloor(d3_fl_Floor* f, d3sm_SuperMap* m) {
  if (!f || !m || !m->heights || !f->heights || !f->texinfo || m->n <= 0 || f->size <= 0) return;
  compute_classes(f);
  const int32_t n = m->n, nf = f->size;
  const uint32_t mask = uint32_t(n - 1);
  auto floor_h = [&](int32_t i, int32_t l) {
    const float b = f->heights[(uint32_t(l) & f->mask) * uint32_t(nf) + (uint32_t(i) & f->mask)];
    const float h = (b * f->axisY.y + f->origin.y - m->origin_y) / m->height_scale;
    if (!(h > 0.0f)) return int32_t(0);
    return h >= 2147483647.0f ? int32_t(2147483647) : int32_t(h);
  };
  auto at = [&](int32_t x, int32_t z) { return (uint32_t(z) & mask) * uint32_t(n) + (uint32_t(x) & mask); };
  if (n >= nf) {
    // A 64 grid on a 16 floor has r = 4: samples land on cells 0, 4, 8 and so on, then d = 4 fills
    // the cells at 2 and d = 2 those at 1 and 3.
    const int32_t r = n / nf;
    for (int32_t l = 0; l < nf; ++l)
      for (int32_t i = 0; i < nf; ++i) {
        const uint32_t k = at(i * r, l * r);
        m->heights[k] = uint8_t(floor_h(i, l));
        if (m->cells) m->cells[k].terrain = d3sm_TerrainAt(i, l, f);
      }
    for (int32_t d = r; d >= 2; d /= 2)
      for (int32_t z = 0; z < n; z += d)
        for (int32_t x = 0; x < n; x += d) {
          const int32_t a = m->heights[at(x, z)], b = m->heights[at(x + d, z)];
          const int32_t c = m->heights[at(x, z + d)], e = m->heights[at(x + d, z + d)];
          const int32_t v = (a + b + c + e) / 4;
          const uint32_t kc = at(x + d / 2, z + d / 2), kx = at(x + d / 2, z), kz = at(x, z + d / 2);
          m->heights[kc] = uint8_t(v);
          // An edge midpoint blends its two ends with the centre: a = c = 10 and b = e = 20 give v
          // = 15, and (40 + 15) / 5 = 11 between a and c. The square's far edges are filled by its
          // neighbours.
          m->heights[kx] = uint8_t((2 * (a + b) + v) / 5);
          m->heights[kz] = uint8_t((2 * (a + c) + v) / 5);
          if (m->cells) {
            const uint8_t t = m->cells[at(x, z)].terrain;
            m->cells[kc].terrain = m->cells[kx].terrain = m->cells[kz].terrain = t;
          }
        }
  } else {
    const int32_t r = nf / n;
    for (int32_t z = 0; z < n; ++z)
      for (int32_t x = 0; x < n; ++x) {
        uint32_t sum = 0;
        int32_t count[D3SM_TERRAIN_CLASSES] = {};
        for (int32_t j = 0; j < r; ++j)
          for (int32_t i = 0; i < r; ++i) {
            sum += uint32_t(floor_h(x * r + i, z * r + j));
            ++count[d3sm_TerrainAt(x * r + i, z * r + j, f)];
          }
        const uint32_t k = uint32_t(z * n + x);
        m->heights[k] = uint8_t(sum / uint32_t(r * r));
        if (m->cells) {
          int32_t best = 0;
          // The strict comparison gives a tie to the lower class number.
          for (int32_t c = 1; c < D3SM_TERRAIN_CLASSES; ++c)
            if (count[c] > count[best]) best = c;
          m->cells[k].terrain = uint8_t(best);
        }
      }
  }
}

// Works in place, so a left or upper neighbour already turned into D3SM_INNER still has to count
// as blocked. The outer ring is skipped because k - n and k + n would leave the array there.
void d3sm_FlagInnerBlocked(d3sm_SuperMap* m) {
  if (!m || !m->cells) return;
  const int32_t n = m->n;
  auto blocked = [&](int32_t k) { return m->cells[k].terrain == D3SM_BLOCKED || m->cells[k].terrain == D3SM_INNER; };
  for (int32_t z = 1; z < n - 1; ++z)
    for (int32_t x = 1; x < n - 1; ++x) {
      const int32_t k = z * n + x;
      if (m->cells[k].terrain == D3SM_BLOCKED && blocked(k - 1) && blocked(k + 1) && blocked(k - n) && blocked(k + n))
        m->cells[k].terrain = D3SM_INNER;
    }
}

// Without a current camera the grid is left as it was. The camera's position and angles and
// d3_Busy stay changed for the whole build, so a new early return further down would have to
// restore them.
void d3sm_Build(d3sm_SuperMap* m, d3_fl_Floor* f) {
  if (!m || m->n <= 0 || !m->heights || !d3_CurrentCamera) return;
  ++d3_Busy;
  d3_Object* cam = d3_CurrentCamera;
  const d3_Vec3 cam_pos = cam->pos, cam_angles = cam->angles, zero = {0.0f, 0.0f, 0.0f};
  d3_SetObjectPos(cam, &zero);
  d3_SetObjectAngles(cam, &zero);
  transform_meshes();

  const int32_t n = m->n;
  const size_t nn = size_t(n) * size_t(n);
  BuildState st{m, {}};
  d3_WalkObjects(
      d3_CurrentUniversePtr, nullptr, D3_WALK_MESH,
      [](d3_Object* o, void* user) {
        box_points(o, static_cast<BuildState*>(user)->box);
        return int32_t(1);
      },
      &st);
  if (m->cells) {
    std::memset(m->cells, 0, nn * sizeof(d3sm_Cell));
    for (size_t k = 0; k < nn; ++k) m->cells[k].terrain = D3SM_DEFAULT;
  }
  Box& box = st.box;
  if (f && f->size > 0) {
    uint8_t hmin = 255, hmax = 0;
    for (const d3_fl_Block& b : f->blocks) {
      hmin = b.minHeight < hmin ? b.minHeight : hmin;
      hmax = b.maxHeight > hmax ? b.maxHeight : hmax;
    }
    // With no blocks hmin is still 255 and hmax 0; both become 0.
    if (hmin > hmax) hmin = hmax = 0;
    const float nf = float(f->size);
    const d3_Vec3 base = {f->origin.x + hmin * f->axisY.x, f->origin.y + hmin * f->axisY.y,
                          f->origin.z + hmin * f->axisY.z};
    const float rise = float(hmax - hmin);
    for (int32_t k = 0; k < 4; ++k) {
      const float ax = (k & 1) ? nf : 0.0f, az = (k & 2) ? nf : 0.0f;
      const d3_Vec3 p = {base.x + ax * f->axisX.x + az * f->axisZ.x, base.y + ax * f->axisX.y + az * f->axisZ.y,
                         base.z + ax * f->axisX.z + az * f->axisZ.z};
      box.add(p.x, p.y, p.z);
      box.add(p.x + rise * f->axisY.x, p.y + rise * f->axisY.y, p.z + rise * f->axisY.z);
    }
  }
  m->origin_x = box.lo[0];
  m->origin_y = box.lo[1] + 1.0f;
  // Row 0 lies at the largest world z and cell_z is negative, so row numbers grow as z falls.
  m->origin_z = box.hi[2];
  const float ex = box.hi[0] - box.lo[0], ey = box.hi[1] - box.lo[1], ez = box.hi[2] - box.lo[2];
  const bool flat_x = !(ex > 0.0f) || !std::isfinite(ex), flat_z = !(ez > 0.0f) || !std::isfinite(ez);
  // 253 steps cover the height range, in keeping with the clamp to 1..254 in list_footprints.
  m->height_scale = (ey > 0.0f && std::isfinite(ey)) ? ey / 253.0f : 1.0f;
  if (flat_x || flat_z) {
    // Nothing spans the ground: a unit header over flat default ground, at 0 on an axis
    // that no point reached.
    if (box.lo[0] > box.hi[0]) m->origin_x = 0.0f;
    if (box.lo[1] > box.hi[1]) m->origin_y = 0.0f;
    if (box.lo[2] > box.hi[2]) m->origin_z = 0.0f;
    m->cell_x = 1.0f;
    m->cell_z = -1.0f;
    m->height_scale = 1.0f;
    std::memset(m->heights, 0, nn);
  } else {
    m->cell_x = ex / (float(n) - 1.75f);
    m->cell_z = -ez / (float(n) - 1.75f);
    // A quarter of 50 world units in cells, kept within 1..4: a cell of 5 gives 10 / 4 = 2, a cell
    // of 50 gives 1 / 4 = 0 and so 1.
    int32_t margin = clamp_trunc(50.0f / m->cell_x + 0.5f, 0, 64) / 4;
    margin = margin < 1 ? 1 : margin > 4 ? 4 : margin;
    if (f && f->size > 0)
      d3sm_HeightsFromFloor(f, m);
    else
      std::memset(m->heights, 0, nn);
    // The hook's result also steers the walk: 0 ends the stamping, a negative value passes over
    // the mesh's children.
    if (d3_Hook.d3sm_StampObject) {
      // Each mesh stamps itself, in the universe's object order.
      d3_WalkObjects(
          d3_CurrentUniversePtr, nullptr, D3_WALK_MESH,
          [](d3_Object* o, void* user) { return d3_Hook.d3sm_StampObject(o, static_cast<BuildState*>(user)->map); },
          &st);
    } else {
      d3_EmptyPolyList();
      d3_WalkObjects(
          d3_CurrentUniversePtr, nullptr, D3_WALK_MESH,
          [](d3_Object* o, void* user) {
            list_footprints(o, static_cast<BuildState*>(user)->map);
            return int32_t(1);
          },
          &st);
      d3_SortPolyList(d3_PolyCount, false);
      for (int32_t k = 0; k < d3_PolyCount; ++k) fill_footprint(d3_PolyList[k].poly, m, margin);
      d3_EmptyPolyList();
    }
  }
  if (m->cells) {
    // Must come before the border: a border cell no longer counts as blocked, so blocked cells
    // beside the ring could not become inner.
    d3sm_FlagInnerBlocked(m);
    flag_border(m);
  }
  d3_SetObjectPos(cam, &cam_pos);
  d3_SetObjectAngles(cam, &cam_angles);
  --d3_Busy;
  if (m->cells) d3_Hook.ch_CopyTerrainMap(m); // a rebuilt grid leaves no stale copy behind
}

// The sign of side chooses the parts: 64 gives heights and cells, -64 heights only, 0 no grid. A
// size replaced by 64 keeps the meaning of its sign.
d3sm_SuperMap* d3sm_Create(d3_fl_Floor* floor, int32_t side, int32_t kind) {
  if (side == 0) return nullptr;
  int32_t n = side < 0 ? -side : side;
  if (!side_valid(n)) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "d3sm_Create: side %d is no power of two from 8 to 256, 64 taken", int(side));
    err_Log(__FILE__, __LINE__, msg, ERR_CH_D3);
    n = 64;
  }
  // The tagged blocks come zero-filled.
  auto* m = static_cast<d3sm_SuperMap*>(m_alloc_debug(sizeof(d3sm_SuperMap), "d3_sm:Create"));
  if (!m) return nullptr;
  const uint32_t nn = uint32_t(n) * uint32_t(n);
  m->n = n;
  m->kind = uint8_t(kind);
  m->heights = static_cast<uint8_t*>(m_alloc_debug(nn, "d3_sm:CreateHeight"));
  if (side > 0) m->cells = static_cast<d3sm_Cell*>(m_alloc_debug(nn * uint32_t(sizeof(d3sm_Cell)), "d3_sm:CreateEntries"));
  if (!m->heights || (side > 0 && !m->cells)) {
    d3sm_Free(m);
    return nullptr;
  }
  d3sm_Build(m, floor);
  return m;
}

void d3sm_Free(d3sm_SuperMap* m) {
  if (!m) return;
  m_free_debug(m->cells);
  m_free_debug(m->heights);
  m_free_debug(m);
}

bool d3sm_3D2SuperMap(const d3sm_SuperMap* m, const d3_Vec3* p, int32_t* x, int32_t* z, float* height) {
  if (!m || !p || !x || !z || !m->heights || m->n <= 0) return false;
  const float n = float(m->n);
  const float gx = (p->x - m->origin_x) / m->cell_x, gz = (p->z - m->origin_z) / m->cell_z;
  // Compared before truncating: far positions and NaN are outside.
  if (!(gx > -1.0f && gx < n && gz > -1.0f && gz < n)) return false;
  // Truncation goes towards zero, so -0.9 also lands in cell 0: a strip one cell wide before the
  // first row and column still counts as on the grid.
  const int32_t cx = int32_t(gx), cz = int32_t(gz);
  *x = cx;
  *z = cz;
  if (height) {
    const uint32_t mask = uint32_t(m->n - 1);
    auto H = [&](int32_t i, int32_t j) {
      const float h = m->heights[(uint32_t(j) & mask) * uint32_t(m->n) + (uint32_t(i) & mask)];
      return (h + 0.5f) * m->height_scale + m->origin_y;
    };
    const float h00 = H(cx, cz), h10 = H(cx + 1, cz), h01 = H(cx, cz + 1);
    // The height lies on the plane through three corners: 10, 14 and 12 with fx = 0.5 and fz =
    // 0.25 give 10 + 2 + 0.5 = 12.5.
    const float fx = (p->x - (float(cx) * m->cell_x + m->origin_x)) / m->cell_x;
    const float fz = (p->z - (float(cz) * m->cell_z + m->origin_z)) / m->cell_z;
    *height = h00 + fx * (h10 - h00) + fz * (h01 - h00);
  }
  return true;
}

// Gives the cell's corner, not its middle, and without the half height step that d3sm_3D2SuperMap
// adds.
bool d3sm_SuperMap2_3D(const d3sm_SuperMap* m, int32_t x, int32_t z, d3_Vec3* out) {
  if (!m || !out || !m->heights || x < 0 || z < 0 || x >= m->n || z >= m->n) return false;
  *out = {m->origin_x + float(x) * m->cell_x, m->origin_y + float(m->heights[z * m->n + x]) * m->height_scale,
          m->origin_z + float(z) * m->cell_z};
  return true;
}

// Follows the ray through a screen point until the ground reaches its height. A camera off the
// grid gives false at once, even when the ray would enter the grid later.
bool d3sm_Screen2SuperMapEngine(const d3sm_SuperMap* m, float sx, float sy, int32_t* x, int32_t* z) {
  const d3_Object* cam = d3_CurrentCamera;
  if (!m || !x || !z || !cam || !m->heights || m->n <= 0 || d3_View.fx == 0.0f || d3_View.fy == 0.0f) return false;
  const float c[3] = {(sx - d3_View.cx) / d3_View.fx, (sy - d3_View.cy) / d3_View.fy, 1.0f};
  // Camera to world: the transposed rotation.
  float d[3];
  for (int32_t j = 0; j < 3; ++j) d[j] = c[0] * cam->matrix.m[j][0] + c[1] * cam->matrix.m[j][1] + c[2] * cam->matrix.m[j][2];
  float dx = d[0] / m->cell_x, dy = d[1] / m->height_scale, dz = d[2] / m->cell_z;
  float px = (cam->pos.x - m->origin_x) / m->cell_x, py = (cam->pos.y - m->origin_y) / m->height_scale;
  float pz = (cam->pos.z - m->origin_z) / m->cell_z;
  const float n = float(m->n);
  auto inside = [&] { return px >= 0.0f && px < n && pz >= 0.0f && pz < n; };
  // A nearly vertical ray stays over one cell and would make the division by major useless.
  // Looking up from above the ground hits nothing.
  if (std::fabs(dx) < 0.0001f && std::fabs(dz) < 0.0001f) {
    if (!inside()) return false;
    const int32_t cx = int32_t(px), cz = int32_t(pz);
    if (dy > 0.0f && float(m->heights[cz * m->n + cx]) < py) return false;
    *x = cx;
    *z = cz;
    return true;
  }
  // The larger ground component becomes one cell per step: dx = 0.5 and dz = -0.25 turn into 1 and
  // -0.5. This ends the loop, since the ray must leave the grid if it hits nothing.
  const float major = std::fabs(dx) > std::fabs(dz) ? std::fabs(dx) : std::fabs(dz);
  dx /= major;
  dy /= major;
  dz /= major;
  for (;;) {
    if (!inside()) return false;
    const int32_t cx = int32_t(px), cz = int32_t(pz);
    if (float(m->heights[cz * m->n + cx]) >= py) {
      *x = cx;
      *z = cz;
      return true;
    }
    px += dx;
    py += dy;
    pz += dz;
  }
}

// Searches growing diamonds, so the first hit is nearest in row plus column steps; ties go to the
// lowest row, then the lowest column. Cells more than n - 1 steps away are not tried, and only
// no-ground and border cells are refused.
bool d3sm_FindFreeCell(const d3sm_SuperMap* m, int32_t x, int32_t z, int32_t* out_x, int32_t* out_z) {
  if (!m || !m->cells || !out_x || !out_z) return false;
  const int64_t n = m->n;
  for (int64_t d = 0; d < n; ++d)
    for (int64_t k = z - d < 0 ? 0 : z - d; k <= (z + d < n - 1 ? z + d : n - 1); ++k) {
      // Steps left for columns after the row's share: d = 3 on a row 2 away leaves x - 1 to x + 1.
      const int64_t b = d - (z > k ? z - k : k - z);
      for (int64_t l = x - b < 0 ? 0 : x - b; l <= (x + b < n - 1 ? x + b : n - 1); ++l) {
        const uint8_t t = m->cells[k * n + l].terrain;
        if (t != D3SM_NO_GROUND && t != D3SM_BORDER) {
          *out_x = int32_t(l);
          *out_z = int32_t(k);
          return true;
        }
      }
    }
  return false;
}
