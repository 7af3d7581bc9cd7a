// Walk-grid footprints and the ray pick of game-d3d8 (see d8_sm.h).
#include "d3d8/d8_sm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "d3d8/d8_obj.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3sm.h"

namespace d8 {

namespace {

// Stamps mesh triangles into a square grid of height bytes and terrain cells, and finds the grid
// cell under a screen point. d3sm_StampObject converts a mesh to grid coordinates, filters its
// faces and thickens walls, then passes each triangle to d3sm_RasterTriangle. That sets up a left
// and a right edge in a shared d3sm_Raster and lets d3sm_FillSpans walk them downwards; the spans
// must run in row order because each row advances the edges. d3sm_Screen2SuperMap reads the same
// heights, stepping a view ray from the camera until it meets the ground.
constexpr int64_t ONE = 65536;
constexpr float WALL_SHIFT = 0.875f;
constexpr float GRID_SHIFT = 0.875f;
// Grid coordinates beyond this are clamped before the conversion (grids have at most 256
// cells a side): the 16.16 products stay within 64 bits.
constexpr float COORD_LIMIT = 4096.0f;
constexpr uint8_t BLOCKED = 11;

// The following and the preceding corner of a triangle, without a modulo.
const int32_t NEXT[3] = {1, 2, 0};
const int32_t PREV[3] = {2, 0, 1};

// Whole values stay as they are and negative ones round towards zero: 2.25 becomes 3, -0.5 becomes
// 0.
int64_t ceil16(int64_t v) { return (v + 0xFFFF) & ~int64_t(0xFFFF); }
// Used for columns as well as rows. Start and exclusive end round up alike, so a span from 1.25 to
// 3.5 covers cells 2 and 3, and neighbours sharing an edge do not overlap.
int32_t row_of(int64_t v) { return int32_t(ceil16(v) >> 16); }

// Truncation of value × 65536, the value clamped first (NaN to the low end).
int64_t to_fixed(float v) {
  if (!(v > -COORD_LIMIT)) v = -COORD_LIMIT;
  if (v > COORD_LIMIT) v = COORD_LIMIT;
  return int64_t(v * 65536.0f);
}

// Vertex a must be the upper end. The edge is left positioned on its first whole row, ready for
// d3sm_FillSpans.
bool setup_edge(d3sm_Raster* r, d3sm_Edge* e, int32_t a, int32_t b) {
  e->from = a, e->to = b;
  e->rows_end = row_of(r->z[b]);
  const int64_t dy = r->z[b] - r->z[a];
  // An edge of no height draws no rows: nothing to divide by.
  if (dy <= 0) {
    e->x = r->x[a], e->h = r->h[a], e->slope = e->h_slope = 0;
    return false;
  }
  const auto slope_of = [dy](int64_t d) {
    // Below one row of height the slope goes through a reciprocal: dy 32768 (half a row) and d
    // 65536 (one cell) give 32768 * 65536 >> 14 = 131072, two cells a row.
    if (dy < ONE) return (d * ((int64_t(1) << 30) / dy)) >> 14;
    return (d * ONE) / dy;
  };
  e->slope = slope_of(r->x[b] - r->x[a]);
  e->h_slope = slope_of(r->h[b] - r->h[a]);
  // Distance from the vertex down to its first whole row. From z 1.25 it is 0.75, so a slope of 2
  // moves x on by 1.5.
  const int64_t prestep = ceil16(r->z[a]) - r->z[a];
  e->x = r->x[a] + ((e->slope * prestep) >> 16);
  e->h = r->h[a] + ((e->h_slope * prestep) >> 16);
  return true;
}

// One row's cells from a to b (exclusive), clipped to the grid.
void fill_row(d3sm_Raster* r, int32_t row, int32_t a, int32_t b, uint8_t value) {
  if (row < 0 || row >= r->n) return;
  // Both ends are clipped: a = -2, b = 3 fills cells 0 to 2, and a span wholly beside the grid
  // gets a count of zero or less.
  const int32_t start = std::max(a, 0);
  const int32_t count = std::min(b - start, r->n - start);
  if (count > 0) d3sm_FillCells(value, count, r->cells + size_t(row) * size_t(r->n) + size_t(start));
}

} // namespace

void d3sm_FillCells(uint8_t value, int32_t count, d3sm_Cell* first) {
  for (int32_t i = 0; i < count; i++) first[i].terrain = value;
}

bool d3sm_SetupEdgeA(d3sm_Raster* r, int32_t a, int32_t b) { return setup_edge(r, &r->left, a, b); }
bool d3sm_SetupEdgeB(d3sm_Raster* r, int32_t a, int32_t b) { return setup_edge(r, &r->right, a, b); }

void d3sm_FillSpans(d3sm_Raster* r, int32_t rows, uint8_t flags, bool first_half, int32_t first_row) {
  const int32_t n = r->n, m = r->margin;
  // Clearing wins when both terrain flags are set.
  const uint8_t value = (flags & D8SM_CLEAR) ? 0 : BLOCKED;
  for (int32_t k = 0; k < rows; k++) {
    const int32_t row = first_row + k;
    const int32_t xs = row_of(r->left.x), xe = row_of(r->right.x);
    if (xe > xs) {
      if ((flags & D8SM_HEIGHTS) && row >= 0 && row < n) {
        uint8_t* line = r->heights + size_t(row) * size_t(n);
        // Height at the first cell, not at the edge itself: with left.x 2.25 and a gradient of 4 a
        // cell, 0.75 * 4 = 3 is added.
        const int64_t start = r->left.h + (((ceil16(r->left.x) - r->left.x) * r->gradient) >> 16);
        // Clipping moves only px; the height still counts from the unclipped xs, so a triangle cut
        // at the left border keeps its slope.
        for (int32_t px = std::max(xs, 0); px < std::min(xe, n); px++) {
          const int64_t h = (start + int64_t(px - xs) * r->gradient) >> 16;
          const uint8_t b = uint8_t(std::clamp<int64_t>(h, 0, 255));
          // Keeping the greater value makes the heights independent of the order in which faces
          // and objects are stamped.
          if (b > line[px]) line[px] = b;
        }
      }
      if (flags & (D8SM_CLEAR | D8SM_BLOCK)) {
        // With margin 2 a span of cells 5 to 7 fills 3 to 9 in its own row, 4 to 8 one row out and
        // 5 to 7 two rows out. Terrain is simply overwritten, so the object stamped last decides a
        // cell.
        if (m > 0) {
          // The footprint dilated: the rows above the first one, a cell narrower each row out.
          if (first_half && k == 0)
            for (int32_t d = 1; d <= m; d++) fill_row(r, row - d, xs - (m - d), xe + (m - d), value);
          fill_row(r, row, xs - m, xe + m, value);
        }
        fill_row(r, row, xs, xe, value);
        if (m > 0 && k == rows - 1)
          for (int32_t d = 1; d <= m; d++) fill_row(r, row + d, xs - (m - d), xe + (m - d), value);
      }
    }
    // Steps even for empty rows and rows outside the grid, or the edges would fall out of step
    // with the row number.
    r->left.x += r->left.slope, r->right.x += r->right.slope;
    r->left.h += r->left.h_slope;
  }
}

void d3sm_RasterTriangle(const float p[6], const uint8_t hb[3], uint8_t* heightmap, int32_t n, uint8_t flags,
                         d3sm_Cell* cells, int32_t margin) {
  // A missing target loses its flags, so the span code never writes through a null pointer; with
  // both missing nothing is left to do.
  if (!cells) flags &= D8SM_HEIGHTS;
  if (!heightmap) flags &= D8SM_CLEAR | D8SM_BLOCK;
  if (!flags || n <= 0) return;
  d3sm_Raster r = {};
  // Corners 0 and 2 swap for a negative winding. The chains below rely on one direction: from the
  // top corner, the next one lies on the right side.
  const float cross = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
  const int32_t order[3] = {cross >= 0.0f ? 0 : 2, 1, cross >= 0.0f ? 2 : 0};
  for (int32_t i = 0; i < 3; i++) {
    r.x[i] = to_fixed(p[order[i] * 2]);
    r.z[i] = to_fixed(p[order[i] * 2 + 1]);
    r.h[i] = int64_t(hb[order[i]]) << 16;
  }
  r.heights = heightmap, r.cells = cells, r.n = n, r.margin = margin;
  // The height's step along x; a triangle of no area has none.
  const int64_t d = (r.x[0] - r.x[1]) * (r.z[2] - r.z[1]) - (r.x[2] - r.x[1]) * (r.z[0] - r.z[1]);
  const int64_t num = (r.h[0] - r.h[1]) * (r.z[2] - r.z[1]) - (r.h[2] - r.h[1]) * (r.z[0] - r.z[1]);
  if (d != 0) {
    // Done in double because num can reach about 2^53 and would overflow 64 bits when scaled. The
    // clamp at 2^40 keeps the later products in range for slivers with a tiny d.
    const double g = std::nearbyint(65536.0 / double(d) * double(num));
    r.gradient = int64_t(std::clamp(g, -1099511627776.0, 1099511627776.0));
  }
  int32_t t = 0;
  for (int32_t i = 1; i < 3; i++)
    if (r.z[i] <= r.z[t]) t = i; // the last of equal ones
  const int32_t lp = PREV[t], rn = NEXT[t];
  // The left chain runs back from the top, the right one on; the lower end closes one of them.
  int32_t left[3], right[3], nl = 0, nr = 0;
  // For corners at z 0, 0 and 4 the top is corner 1, the left chain is 1, 0, 2 and the right chain
  // 1, 2. The flat edge from 1 to 0 is then passed over in the loop below.
  left[nl++] = t, left[nl++] = lp;
  right[nr++] = t, right[nr++] = rn;
  if (r.z[lp] <= r.z[rn])
    left[nl++] = rn;
  else
    right[nr++] = lp;
  int32_t li = 0, ri = 0;
  d3sm_SetupEdgeA(&r, left[0], left[1]);
  d3sm_SetupEdgeB(&r, right[0], right[1]);
  int32_t row = row_of(r.z[t]);
  bool first = true;
  // Each pass runs to the nearer edge end, then the finished chain moves to its next edge. Corners
  // at z 0, 2 and 5 give rows 0 to 1, then rows 2 to 4.
  for (;;) {
    while (li + 2 < nl && r.left.rows_end <= row) li++, d3sm_SetupEdgeA(&r, left[li], left[li + 1]);
    while (ri + 2 < nr && r.right.rows_end <= row) ri++, d3sm_SetupEdgeB(&r, right[ri], right[ri + 1]);
    const int32_t end = std::min(r.left.rows_end, r.right.rows_end);
    if (end <= row) break;
    d3sm_FillSpans(&r, end - row, flags, first, row);
    first = false;
    row = end;
  }
}

int32_t d3sm_StampObject(d3_Object* obj, d3sm_SuperMap* g) {
  if (!obj || !g || !obj->lod || !obj->draw || !g->heights || g->n <= 0) return 1;
  // Bits 2 and 3 of flags_c are matched with the grid's kind: flags_c 4 meets kind 1. A meeting
  // object leaves no mark unless it clears, and then it changes terrain only, not heights.
  const bool meets = ((obj->flags_c >> 2) & g->kind & 3) != 0;
  const bool clear = (obj->flags_c & D3_C_CLEARING) != 0;
  if (meets && !clear) return 1;
  d8_StockMesh* mesh = d8_StockMeshOf(obj->lod->geometry);
  if (!mesh || mesh->positions.empty()) return 1;
  const uint8_t mode =
      uint8_t((clear ? D8SM_CLEAR : 0) | (meets ? 0 : D8SM_HEIGHTS) | ((obj->flags_c & D3_C_BLOCKING) ? D8SM_BLOCK : 0));
  // About 50 world units in cells, divided by four and kept within 1 to 4: cell_x 5 gives 10 and a
  // margin of 2, cell_x 100 gives 1 and is raised from 0 to 1.
  const float mv = 50.0f / g->cell_x + 0.5f;
  int32_t margin = (!(mv > 0.0f) ? 0 : (mv >= 64.0f ? 64 : int32_t(mv))) / 4;
  margin = std::clamp(margin, 1, 4);
  d3_Matrix w;
  d3_Hook.d3_GetObjectMatrix(obj, nullptr, false, &w);
  struct Point {
    d3_Vec3 world;
    float cx, cz;
    uint8_t h;
  };
  // Vertices are transformed once here, since faces share them through the indices.
  std::vector<Point> points(mesh->positions.size()); // "d3sm:Points", one object long
  for (size_t i = 0; i < points.size(); i++) {
    Point& q = points[i];
    q.world = d3_TransformPoint(mesh->positions[i], w);
    q.cx = (q.world.x - g->origin_x) / g->cell_x + GRID_SHIFT;
    q.cz = (q.world.z - g->origin_z) / g->cell_z + GRID_SHIFT;
    // Clamped as a float (NaN to 1) before the conversion.
    float h = (q.world.y - g->origin_y) / g->height_scale;
    h = !(h > 1.0f) ? 1.0f : (h > 254.0f ? 254.0f : h);
    q.h = uint8_t(h);
  }
  const float n = float(g->n), top = float(g->n - 1);
  const size_t faces = mesh->indices.size() / 3;
  for (size_t f = 0; f < faces; f++) {
    const Point* c[3];
    bool ok = true;
    for (int32_t j = 0; j < 3 && ok; j++) {
      const uint16_t k = mesh->indices[f * 3 + size_t(j)];
      // A face with an index beyond the vertices is dropped whole, before its corners are read.
      ok = k < points.size();
      if (ok) c[j] = &points[k];
    }
    if (!ok) continue;
    // Inside the grid before thickening; NaN fails.
    bool inside = true;
    for (int32_t j = 0; j < 3; j++) inside = inside && c[j]->cx >= 0.0f && c[j]->cx < n && c[j]->cz >= 0.0f && c[j]->cz < n;
    if (!inside) continue;
    d3_Vec3 nrm;
    d3_CalcTriangleNormal(&c[0]->world, &c[1]->world, &c[2]->world, &nrm);
    float xy[6] = {c[0]->cx, c[0]->cz, c[1]->cx, c[1]->cz, c[2]->cx, c[2]->cz};
    if (std::fabs(nrm.y) >= 0.05f || (obj->flags_c & D3_C_FLAT)) {
      // Faces wound the other way leave no mark, so a closed mesh is stamped from one side only.
      // D3_C_FLAT sends even upright faces through this test instead of the thickening.
      const float cross = (xy[2] - xy[0]) * (xy[5] - xy[1]) - (xy[3] - xy[1]) * (xy[4] - xy[0]);
      if (cross < 0.0f) continue;
    } else {
      // A wall: the lowest corner (the highest when it stands farther from the other two) moves
      // back, the others forward.
      int32_t lo = 0, hi = 0;
      for (int32_t j = 1; j < 3; j++) {
        if (c[j]->world.y < c[lo]->world.y) lo = j;
        if (c[j]->world.y > c[hi]->world.y) hi = j;
      }
      const auto apart = [&](int32_t k) {
        return std::fabs(c[k]->world.y - 0.5f * (c[(k + 1) % 3]->world.y + c[(k + 2) % 3]->world.y));
      };
      // Corner heights 0, 0 and 10 pick the top one, 10 from the others' mean against 5 for the
      // lowest; 0, 10 and 10 pick the bottom one. Shifting it against the other two gives width to
      // a wall that would project to a line.
      const int32_t pick = apart(hi) > apart(lo) ? hi : lo;
      for (int32_t j = 0; j < 3; j++) {
        const float s = j == pick ? -WALL_SHIFT : WALL_SHIFT;
        xy[j * 2] += s * nrm.x;
        xy[j * 2 + 1] += s * nrm.z;
      }
    }
    // Thickening can push corners off the grid, so they are brought back to between 0 and n - 1.
    for (float& v : xy) v = !(v > 0.0f) ? 0.0f : (v > top ? top : v);
    const uint8_t hs[3] = {c[0]->h, c[1]->h, c[2]->h};
    d3sm_RasterTriangle(xy, hs, g->heights, g->n, mode, g->cells, margin);
  }
  return 1;
}

bool d3sm_Screen2SuperMap(const d3sm_SuperMap* g, float sx, float sy, int32_t* x, int32_t* z) {
  const d3_Object* cam = d3_CurrentCamera;
  if (!g || !x || !z || !cam || !g->heights || g->n <= 0 || d3_View.fx == 0.0f || d3_View.fy == 0.0f) return false;
  const float v[3] = {(sx - d3_View.cx) / d3_View.fx, (sy - d3_View.cy) / d3_View.fy, 1.0f};
  // Into world space by the transposed camera rotation, then into grid units.
  float d[3];
  for (int32_t j = 0; j < 3; j++) d[j] = v[0] * cam->matrix.m[j][0] + v[1] * cam->matrix.m[j][1] + v[2] * cam->matrix.m[j][2];
  float dx = d[0] / g->cell_x, dy = d[1] / g->height_scale, dz = d[2] / g->cell_z;
  float px = (cam->pos.x - g->origin_x) / g->cell_x, py = (cam->pos.y - g->origin_y) / g->height_scale;
  float pz = (cam->pos.z - g->origin_z) / g->cell_z;
  const float n = float(g->n);
  const auto inside = [&] { return px >= 0.0f && px < n && pz >= 0.0f && pz < n; };
  // A ray straight up or down never leaves its cell, so it is settled here; the scaling below
  // would divide by almost nothing.
  if (std::fabs(dx) < 0.0001f && std::fabs(dz) < 0.0001f) {
    if (!inside()) return false;
    const int32_t cx = int32_t(px), cz = int32_t(pz);
    // Looking up from above the ground misses; otherwise the camera's own cell is the answer.
    if (dy > 0.0f && float(g->heights[cz * g->n + cx]) < py) return false;
    *x = cx, *z = cz;
    return true;
  }
  // The larger horizontal part becomes exactly one cell a step, so the walk must leave the grid in
  // the end. A direction of 0.5, -0.1, 0.25 becomes 1, -0.2, 0.5.
  const float step = 1.0f / std::max(std::fabs(dx), std::fabs(dz));
  dx *= step, dy *= step, dz *= step;
  // Starts in the camera's own cell, so a camera outside the grid hits nothing even when it looks
  // towards it.
  while (inside()) {
    const int32_t cx = int32_t(px), cz = int32_t(pz);
    if (float(g->heights[cz * g->n + cx]) >= py) {
      *x = cx, *z = cz;
      return true;
    }
    px += dx, py += dy, pz += dz;
  }
  return false;
}

void d8_InstallWalkGridHooks() {
  d3_Hook.d3sm_StampObject = d3sm_StampObject;
  d3_Hook.d3sm_Screen2SuperMap = d3sm_Screen2SuperMap;
}

} // namespace d8
