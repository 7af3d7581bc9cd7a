// The floor's drawing, level of detail, crack fixing, camera reach and vertex pick.
#include "render3d/d3_fl_draw.h"

#include <cmath>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "platform/tb.h"
#include "render3d/d3_fl_light.h"
#include "render3d/d3_fl_tex.h"
#include "render3d/d3_ts.h"

// Draws a height-map floor that is cut into a square of blocks, each with its own triangle grid at
// a step of 1, 2 or 4 map cells. A draw first sets the shared view frame and light colours, which
// the vertex code reads, so both must be current before a point is computed. While the floor is
// dirty it then chooses steps, refills points, rebuilds triangles when a step changed, closes
// cracks between unequal neighbours and projects. After that the stored result is only entered
// into the frame's draw list, with water recomputed on each draw. Fog reach, vertex picking and
// texture restoring use the same blocks.
d3_fl_Frame d3_fl_ViewFrame = {};
// Written by set_lights and read by set_point for each vertex, so a change of floor must go
// through set_lights before points are filled.
d3_Vec3 d3_fl_Ambient = {}, d3_fl_PointColour = {}, d3_fl_LightColour = {};

namespace {

d3_Vec3 add(d3_Vec3 a, d3_Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
d3_Vec3 sub(d3_Vec3 a, d3_Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
d3_Vec3 scale(d3_Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(d3_Vec3 a, d3_Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The flag bits, once shifted, are the step itself; 0 means that no step is forced.
int32_t fixed_step(const d3_fl_Floor* f) { return (f->flags & D3_FL_FIXEDSTEP) >> 2; }
// An exponent, not a step: 0, 1 and 2 stand for least steps of 1, 2 and 4. d3_fl_DrawFloor refuses
// larger values.
int32_t divide_shift(const d3_fl_Floor* f) { return f->divideMode & 0x0F; }

// Takes a world position to view space: the camera's position and offset are subtracted before
// rotating. Directions such as the floor's axes skip the subtraction and are only rotated.
d3_Vec3 camera_space(d3_Vec3 world) {
  const d3_Object* cam = d3_CurrentCamera;
  return d3_TransformDir(sub(sub(world, cam->pos), cam->offset), cam->matrix);
}

// Rotates origin and axes once per draw, so that set_point needs only scaling and adding for each
// vertex. Water is placed with this frame too, hence it is refreshed even when the floor is not
// dirty.
void set_frame(const d3_fl_Floor* f) {
  const d3_Matrix& m = d3_CurrentCamera->matrix;
  d3_fl_ViewFrame = {camera_space(f->origin), d3_TransformDir(f->axisX, m), d3_TransformDir(f->axisZ, m),
                     d3_TransformDir(f->axisY, m)};
}

// On an unlit floor the constants reduce set_point to the bare light value: a light byte of 100
// gives the grey 200, 200, 200, and the point-light bit adds nothing.
void set_lights(const d3_fl_Floor* f) {
  if (f->flags & D3_FL_UNLIT) {
    d3_fl_Ambient = d3_fl_PointColour = {0.0f, 0.0f, 0.0f};
    d3_fl_LightColour = {1.0f, 1.0f, 1.0f};
  } else {
    d3_fl_Ambient = d3_Ambient;
    d3_fl_PointColour = d3_PointLight;
    d3_fl_LightColour = f->lightColour;
  }
}

// Unsigned arithmetic lets a column or row just outside the map wrap, and the mask bounds the
// result. A column equal to size runs on into the next row: with size 256, column 256 of row 3 is
// 1024 before masking, the same as column 0 of row 4.
uint32_t map_index(const d3_fl_Floor* f, int32_t column, int32_t row) {
  return (uint32_t(row) * uint32_t(f->size) + uint32_t(column)) & f->indexMask;
}

// Rounds to nearest and clamps to 0..255. The negated test also sends a NaN to 0, which a plain "r
// <= 0" would let through to the cast.
uint8_t channel(float v) {
  const float r = std::floor(v + 0.5f);
  if (!(r > 0.0f)) return 0;
  return r >= 255.0f ? 255 : uint8_t(r);
}

// View position and colour of map vertex (column, row).
void set_point(const d3_fl_Floor* f, d3_DrawPoint* p, int32_t column, int32_t row) {
  // Needs set_frame and set_lights to have run for this floor. Position is origin plus column, row
  // and height along the three view-space axes, so no matrix is applied here.
  const uint32_t k = map_index(f, column, row);
  const d3_fl_Frame& v = d3_fl_ViewFrame;
  const d3_Vec3 pos = add(add(add(v.origin, scale(v.axisX, float(column))), scale(v.axisZ, float(row))),
                          scale(v.axisY, float(f->heights[k])));
  p->x = pos.x;
  p->y = pos.y;
  p->z = pos.z;
  const uint8_t light = f->light ? f->light[k] : 0;
  // The low seven bits are the strength, doubled to 0..254; the top bit only says whether the
  // point light is added. Without a light map the vertex gets the ambient colour alone.
  const float g = float(light & 0x7F) * 2.0f;
  d3_Vec3 c = add(scale(d3_fl_LightColour, g), d3_fl_Ambient);
  if (light & 0x80) c = add(c, d3_fl_PointColour);
  // The top byte of the old colour is kept; d3_fl_DrawBlockWater puts its opacity there after
  // calling this.
  p->colour = (p->colour & 0xFF000000u) | uint32_t(channel(c.x)) << 16 | uint32_t(channel(c.y)) << 8 |
              uint32_t(channel(c.z));
  p->lit = p->colour;
}

// Vertices per row and rows of the block's grid at its step (the last column and row stop four
// vertices short of the map's edge).
void grid_size(const d3_fl_Floor* f, int32_t c, int32_t r, int32_t step, int32_t* nc, int32_t* nr) {
  // Both borders of a block are counted, so neighbours hold their own copies of the shared
  // vertices. With a block size of 32, step 4 gives 9 vertices and step 1 gives 33; in the last
  // column that becomes 8 and 29, both ending 28 cells into the block.
  const int32_t b = f->blockSize;
  *nc = b / step + 1 - (c == D3_FL_BLOCKS - 1 ? 4 / step : 0);
  *nr = b / step + 1 - (r == D3_FL_BLOCKS - 1 ? 4 / step : 0);
}

// The t the block's buffers were made for (their extra triples keep 8t + 16).
int32_t made_for(const d3_fl_Block& b) { return b.bpReserve >= 16 ? (b.bpReserve - 16) / 8 : 0; }
// Capacities are worked back from bpReserve: a reserve of 816 means t = 100, from which the point
// and polygon limits follow.
int32_t point_capacity(const d3_fl_Block& b) { return d3_fl_TilePointCapacity(made_for(b)); }
int32_t poly_capacity(const d3_fl_Block& b) { return d3_fl_TilePolyCapacity(made_for(b)); }

// Makes two triangles for each grid cell from points that d3_fl_DrawFloor has already filled.
// Polygons, extra triples and split records start again from zero, so fix_cracks has to run
// afterwards to add its splits anew.
void build_polys(d3_fl_Floor* f, d3_fl_Block& b, int32_t c, int32_t r) {
  const int32_t step = b.lod, B = f->blockSize;
  int32_t nc, nr;
  grid_size(f, c, r, step, &nc, &nr);
  b.tilePolyCount = 0;
  b.bpCount = 0;
  b.splitUpdateCount = 0;
  // One divide map per step: steps 1, 2 and 4 select entries 0, 1 and 2.
  const uint8_t* divide = f->divide[step / 2];
  const int32_t cells_per_row = f->size / step;
  // The counters are already cleared, so a block that fails here has no triangles rather than
  // stale or overrunning ones.
  if (!divide || nc < 2 || nr < 2 || 2 * (nc - 1) * (nr - 1) > poly_capacity(b) || nc * nr > point_capacity(b)) return;
  for (int32_t k = 0; k + 1 < nr; ++k)
    for (int32_t m = 0; m + 1 < nc; ++m) {
      const int32_t x = c * B + m * step, y = r * B + k * step;
      const uint8_t cell = divide[(y / step) * cells_per_row + x / step];
      // Uniform cells take one of 64 texture layouts from a table indexed by position instead of a
      // fresh random number, so a rebuild at the same step picks the same layout and the ground
      // does not flicker. Other cells use layout 0.
      const int32_t layout = (cell & D3_FL_UNIFORM) ? (d3_RandomTable[(r * B + k) & 255][(c * B + m) & 255] & 63) : 0;
      d3_ts_Texture* t = d3_fl_GetTileTexture(f->texinfo, f->size, x, y, step, f->sources);
      d3_DrawPoint* P = b.tilePoints;
      auto at = [&](int32_t mm, int32_t kk) { return &P[kk * nc + mm]; };
      d3_DrawPoly* a = &b.tilePolys[b.tilePolyCount++];
      d3_DrawPoly* d = &b.tilePolys[b.tilePolyCount++];
      *a = d3_DrawPoly{};
      *d = d3_DrawPoly{};
      const d3_fl_Layout& l = d3_fl_Layouts[layout];
      // The flag chooses the diagonal. Split cells are cut from (m, k+1) to (m+1, k) and use
      // triples 0 and 1; the rest are cut from (m, k) to (m+1, k+1) and use triples 2 and 3.
      // Triple and corner order belong together, or the texture would be twisted.
      if (cell & D3_FL_SPLIT) {
        *a = {{at(m, k + 1), at(m, k), at(m + 1, k)}, nullptr, &l.triple[0], t, 16.0f, 0.0f, 0.0f, 0, 0};
        *d = {{at(m + 1, k), at(m + 1, k + 1), at(m, k + 1)}, nullptr, &l.triple[1], t, 16.0f, 0.0f, 0.0f, 0, 0};
      } else {
        *a = {{at(m, k), at(m + 1, k + 1), at(m, k + 1)}, nullptr, &l.triple[2], t, 16.0f, 0.0f, 0.0f, 0, 1};
        *d = {{at(m, k), at(m + 1, k), at(m + 1, k + 1)}, nullptr, &l.triple[3], t, 16.0f, 0.0f, 0.0f, 0, 1};
      }
    }
}

// Splits the triangle that has the border edge from grid point pa to pb at the edge's
// midpoint, the map vertex (column, row).
void split_edge(d3_fl_Floor* f, d3_fl_Block& b, d3_DrawPoint* pa, d3_DrawPoint* pb, int32_t column,
                int32_t row) {
  auto* triples = static_cast<d3_Poly*>(b.bpBuffer);
  auto* updates = static_cast<d3_fl_SplitUpdate*>(b.splitUpdate);
  const int32_t t = made_for(b);
  // One split consumes a point, a polygon, two triples and an update record. All are checked
  // before anything is written, so when one runs out the edge stays whole and the block stays
  // consistent.
  if (!triples || !updates || b.vertexCount >= point_capacity(b) || b.tilePolyCount >= poly_capacity(b) ||
      b.bpCount + 2 > d3_fl_ExtraTripleCapacity(t) || b.splitUpdateCount >= d3_fl_SplitCapacity(t))
    return;
  // A border edge lies in one triangle: the cell's own, or one appended by an earlier split of
  // the cell.
  const int32_t count = b.tilePolyCount;
  // The count is taken before the loop because a split appends to the same array. Corners are
  // compared by address, which works because the cells of a block share their grid points.
  for (int32_t q = 0; q < count; ++q) {
    d3_DrawPoly& T = b.tilePolys[q];
    int32_t ia = -1, ib = -1;
    for (int32_t i = 0; i < 3; ++i) {
      if (T.p[i] == pa) ia = i;
      if (T.p[i] == pb) ib = i;
    }
    if (ia < 0 || ib < 0) continue;
    if ((ia + 1) % 3 != ib) std::swap(ia, ib); // ib follows ia in the triangle's order
    d3_DrawPoint* M = &b.tilePoints[b.vertexCount++];
    *M = d3_DrawPoint{};
    set_point(f, M, column, row);
    // The map position is recorded so that later draws without a rebuild can move this point with
    // the camera.
    updates[b.splitUpdateCount++] = {M, column, row};
    const d3_Poly* uv = T.src;
    d3_Poly& first = triples[b.bpCount++];
    d3_Poly& second = triples[b.bpCount++];
    // The triangle's source may be a shared layout triple used by many cells, so each half gets a
    // private copy before its coordinates are altered.
    first = uv ? *uv : d3_Poly{};
    second = first;
    // The texture coordinates at the midpoint are the mean of the edge's ends, so the picture does
    // not shift along the edge: 0 and 1 give 0.5.
    const float mu = (first.uv[ia * 2] + first.uv[ib * 2]) * 0.5f, mv = (first.uv[ia * 2 + 1] + first.uv[ib * 2 + 1]) * 0.5f;
    first.uv[ib * 2] = mu;
    first.uv[ib * 2 + 1] = mv;
    second.uv[ia * 2] = mu;
    second.uv[ia * 2 + 1] = mv;
    d3_DrawPoly& N = b.tilePolys[b.tilePolyCount++];
    N = T;
    N.depth_bias = 16.0f;
    // Each half replaces one end of the edge by the midpoint in the same slot, which keeps the
    // winding. Triangle A, B, C split on AB becomes A, M, C in place and M, B, C appended. The uv
    // slots changed above match these corner slots.
    T.p[ib] = M;
    T.src = &first;
    N.p[ia] = M;
    N.src = &second;
    return;
  }
}

// Where a neighbour has a smaller step, its border has vertices in the middle of this block's
// edges; at a different height they would open a gap. Each such edge is split at its midpoint. One
// split is enough because d3_fl_Divide never leaves steps 4 and 1 side by side.
void fix_cracks(d3_fl_Floor* f, int32_t c, int32_t r) {
  d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
  const int32_t G = b.lod, B = f->blockSize;
  if (G < 2) return;
  int32_t nc, nr;
  grid_size(f, c, r, G, &nc, &nr);
  // Positions off the floor and blocks with lod 0, which are not drawn, do not count as finer.
  auto finer = [&](int32_t cc, int32_t rr) {
    if (cc < 0 || rr < 0 || cc >= D3_FL_BLOCKS || rr >= D3_FL_BLOCKS) return false;
    const uint8_t n = f->blocks[rr * D3_FL_BLOCKS + cc].lod;
    return n != 0 && n < G;
  };
  d3_DrawPoint* P = b.tilePoints;
  auto at = [&](int32_t mm, int32_t kk) { return &P[kk * nc + mm]; };
  // The last column has no right neighbour, so its shortened grid never gets here and nc - 1
  // really lies on map column (c + 1) * B. For block (0, 0) with size 32 and step 4, the first
  // midpoint is column 32, row 2.
  if (finer(c + 1, r))
    for (int32_t k = 0; k + 1 < nr; ++k)
      split_edge(f, b, at(nc - 1, k), at(nc - 1, k + 1), (c + 1) * B, r * B + k * G + G / 2);
  if (finer(c - 1, r))
    for (int32_t k = 0; k + 1 < nr; ++k)
      split_edge(f, b, at(0, k), at(0, k + 1), c * B, r * B + k * G + G / 2);
  if (finer(c, r - 1))
    for (int32_t m = 0; m + 1 < nc; ++m)
      split_edge(f, b, at(m, 0), at(m + 1, 0), c * B + m * G + G / 2, r * B);
  if (finer(c, r + 1))
    for (int32_t m = 0; m + 1 < nc; ++m)
      split_edge(f, b, at(m, nr - 1), at(m + 1, nr - 1), c * B + m * G + G / 2, (r + 1) * B);
}

void project_points(d3_DrawPoint* points, int32_t count);

// Clipping comes first: build_polys leaves visible at 0, so the visibility tested below comes from
// d3_ClipPoints, and project_points relies on the point flags.
void project_block(d3_fl_Block& b) {
  d3_ClipPoints(b.clip, b.tilePoints, b.vertexCount, b.tilePolys, b.tilePolyCount);
  project_points(b.tilePoints, b.vertexCount);
  for (int32_t j = 0; j < b.tilePolyCount; ++j) {
    d3_DrawPoly& q = b.tilePolys[j];
    if (!(q.visible & D3_VIS_VISIBLE)) continue;
    // project_points skips points with flag 0x10, so their screen position is not usable for the
    // facing test. The triangle is marked to be decided after clipping instead.
    if ((q.p[0]->flags | q.p[1]->flags | q.p[2]->flags) & 0x10) {
      q.visible |= D3_VIS_AFTERCLIP;
      continue;
    }
    const d3_DrawPoint &a = *q.p[0], &pb = *q.p[1], &pc = *q.p[2];
    // Facing test on the screen. Corners (0,0), (10,0), (0,10) give 0 > 100 and stay visible;
    // swapping the last two gives 100 > 0 and hides the triangle. Zero area counts as visible.
    if ((a.sx - pc.sx) * (a.sy - pb.sy) > (a.sx - pb.sx) * (a.sy - pc.sy))
      q.visible &= uint8_t(~D3_VIS_VISIBLE);
    else
      q.visible &= uint8_t(~D3_VIS_AFTERCLIP);
  }
}

// Runs on each draw, dirty or not, because the frame's depth range, statistics and polygon list
// are gathered anew from the stored block.
void append_block(d3_fl_Block& b) {
  if (b.nearZ < d3_FrameNearZ) d3_FrameNearZ = b.nearZ;
  if (b.farZ > d3_FrameFarZ) d3_FrameFarZ = b.farZ;
  d3_Stats.points += b.vertexCount;
  d3_Stats.polys += b.tilePolyCount;
  const int32_t room = d3_PolyCapacity - d3_PolyCount;
  // The limit applies to the triangles looked at, hidden ones included, so the loop cannot enter
  // more than the list has room for.
  const int32_t n = b.tilePolyCount < room ? b.tilePolyCount : room;
  for (int32_t i = 0; i < n; ++i) {
    d3_DrawPoly* p = &b.tilePolys[i];
    if (!(p->visible & D3_VIS_VISIBLE)) continue;
    d3_ts_Texture* t = p->texture;
    // Textures whose name begins with '*' are floor tiles held in the cache. They are uploaded
    // only when a visible triangle first needs them, so unseen tiles cost nothing.
    if (t && t->name[0] == '*')
      if (d3_fl_CacheEntry* e = d3_fl_EntryOf(t); e && !e->composed) d3_fl_UploadTile(e);
    const int32_t index = t ? d3_ts_TextureIndex(t) : -1;
    // The sort key is the texture index plus one, leaving 0 for polygons without a texture. A
    // refusal ends the block.
    if (!d3_EnterPoly(p, index >= 0 ? uint32_t(index) + 1u : 0u)) break;
    p->planes = &d3_PlaneSets[b.clip & D3_VIS_CODE];
  }
}

// Fog byte and screen position of every used point in front of the camera.
void project_points(d3_DrawPoint* points, int32_t count) {
  const d3_ViewParams& v = d3_View;
  for (int32_t i = 0; i < count; ++i) {
    d3_DrawPoint& p = points[i];
    if (!(p.flags & D3_PT_USED) || (p.flags & 0x10)) continue;
    // Dividing is possible because points flagged 0x10 were left out above; they keep their old
    // screen values.
    p.rhw = 1.0f / p.z;
    p.sx = v.fx * p.x * p.rhw + v.cx;
    p.sy = v.fy * p.y * p.rhw + v.cy;
    p.fog = 255;
    if (d3_FogOn) {
      const float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
      // Squares are compared first so that the root is taken only for points beyond the fog's
      // start. 255 means no fog: with start 100, scale 0.5 and distance 300, k is 100 and the byte
      // becomes 155.
      if (d2 > d3_FogLive.start_sq) {
        float k = (std::sqrt(d2) - d3_FogLive.start) * d3_FogLive.scale;
        // Written as a negation so that a NaN also ends at 255 and the cast below stays in range.
        if (!(k < 255.0f)) k = 255.0f;
        if (!(k > 0.0f)) k = 0.0f;
        p.fog = uint8_t(255.0f - k);
      }
    }
  }
}

} // namespace

// Recomputes the water points on each draw, since waves, opacity and scrolling change while the
// ground stands still. Needs the view frame set by d3_fl_DrawFloor.
void d3_fl_DrawBlockWater(d3_fl_Floor* f, d3_fl_Block* b) {
  if (!f || !b || !b->waterStrips || !b->waterPoints || !f->water || !f->waterRegions) return;
  const d3_fl_Frame& v = d3_fl_ViewFrame;
  d3_Vec3 up = v.axisY;
  d3_NormalizeVec(&up);
  // Ranges from 0.5 when the view runs along the surface to -0.5 when it looks straight down. A
  // region with alpha 128 and viewAlpha 64 thus has opacity 160 at the horizon and 96 from above,
  // before the wave's share.
  const float grazing = 0.5f - std::fabs(up.z);
  const int32_t n = f->size;
  // The strip list ends with a negative row; without that terminator the loop would run past it.
  for (const d3_fl_WaterStrip* s = b->waterStrips; s->row >= 0; ++s) {
    if (s->region >= f->waterRegionCount || s->row >= n || s->first < 0 || s->last >= n) continue;
    const d3_fl_WaterRegion& reg = f->waterRegions[s->region];
    for (int32_t column = s->first; column <= s->last; ++column) {
      const int32_t index = s->firstPoint + column - s->first;
      if (index < 0 || index >= b->waterPointCount) break;
      d3_DrawPoint& p = b->waterPoints[index];
      // Sixteen waves repeat over the map in a 4 by 4 pattern: row 6, column 5 uses wave 9. The
      // first three values shift the point in view space, the fourth changes its opacity.
      const float* wave = reg.waves[(s->row % 4) * 4 + column % 4];
      const uint32_t k = uint32_t(s->row) * uint32_t(n) + uint32_t(column);
      const d3_Vec3 pos = add(add(add(add(v.origin, scale(v.axisX, float(column))), scale(v.axisZ, float(s->row))),
                                  scale(v.axisY, float(f->water[k]))),
                              {wave[0], wave[1], wave[2]});
      p.x = pos.x, p.y = pos.y, p.z = pos.z;
      float o = float(reg.alpha) + reg.viewAlpha * grazing + wave[3];
      o = o > 0.0f ? (o < 255.0f ? o : 255.0f) : 0.0f;
      const uint32_t opacity = uint32_t(o);
      // With bit 0 set the opacity is written as a grey level under a full alpha byte; otherwise
      // the point takes the floor's lit colour and carries the opacity in alpha.
      if (reg.waterFlags & 1) {
        p.colour = 0xFF000000u | opacity << 16 | opacity << 8 | opacity;
      } else {
        set_point(f, &p, column, s->row);
        // set_point has just placed the point on the ground, so the water position must be put
        // back.
        p.x = pos.x, p.y = pos.y, p.z = pos.z;
        p.colour = (p.colour & 0x00FFFFFFu) | opacity << 24;
      }
      p.lit = p.colour;
    }
  }
  d3_ClipPoints(b->clip, b->waterPoints, b->waterPointCount, b->waterPolys, b->waterPolyCount);
  project_points(b->waterPoints, b->waterPointCount);
  d3_Stats.points += b->waterPointCount;
  d3_Stats.polys += b->waterPolyCount;
  const int32_t room = d3_PolyCapacity - d3_PolyCount;
  const int32_t count = b->waterPolyCount < room ? b->waterPolyCount : room;
  for (int32_t i = 0; i < count; ++i) {
    d3_DrawPoly* p = &b->waterPolys[i];
    if (!(p->visible & D3_VIS_VISIBLE)) continue;
    // Without a region table the value 255 stands for no region, and the range test below drops
    // the polygon.
    const uint8_t region = b->waterPolyRegions ? b->waterPolyRegions[i] : 255;
    if (region >= f->waterRegionCount) continue;
    const d3_fl_WaterRegion& reg = f->waterRegions[region];
    // Texture and scroll offsets are copied from the region on each draw, because the animation
    // works on the regions and not on the polygons.
    p->texture = reg.frame;
    p->du = reg.scrollU;
    p->dv = reg.scrollV;
    const int32_t index = p->texture ? d3_ts_TextureIndex(p->texture) : -1;
    // Translucent: after every opaque polygon.
    if (!d3_EnterPoly(p, 0x4000u + (index >= 0 ? uint32_t(index) : 0u))) break;
    p->planes = &d3_PlaneSets[b->clip & D3_VIS_CODE];
  }
}

// The corner number is read as bits: bit 0 the column side, bit 1 the row side, bit 2 the height.
// Corner 5 is the right column, near row, greatest height. The box keeps the full block size even
// where the last grid stops short, so it still encloses the block.
void d3_fl_BlockCorners(const d3_fl_Floor* f, int32_t column, int32_t row, d3_DrawPoint corners[8]) {
  const d3_fl_Block& b = f->blocks[row * D3_FL_BLOCKS + column];
  const d3_fl_Frame& v = d3_fl_ViewFrame;
  const int32_t B = f->blockSize;
  for (int32_t i = 0; i < 8; ++i) {
    const float x = float((column + (i & 1)) * B), y = float((row + ((i >> 1) & 1)) * B);
    const float h = float(i < 4 ? b.minHeight : b.maxHeight);
    const d3_Vec3 p = add(add(add(v.origin, scale(v.axisX, x)), scale(v.axisZ, y)), scale(v.axisY, h));
    corners[i] = d3_DrawPoint{};
    corners[i].x = p.x;
    corners[i].y = p.y;
    corners[i].z = p.z;
  }
}

// A forced step wins over everything. Without a divide map for step 1 the result is 0, which
// d3_fl_Divide raises to the least step.
int32_t d3_fl_ChooseBlockLod(d3_fl_Floor* f, d3_fl_Block* b, float, int32_t visible) {
  if (const int32_t fixed = fixed_step(f)) return fixed;
  if (!f->divide[0]) return 0;
  const float cell = std::fabs(f->axisX.x) > 0.0f ? std::fabs(f->axisX.x) : 1.0f;
  // Distance is counted in map cells, and the thresholds move with the number of visible blocks.
  // With 20 visible k is 8 and with 60 it is -8, so for lodNear 30 a block 35 cells away gets step
  // 1 in the first case but not in the second.
  const float d = b->distance / cell, k = 0.4f * float(40 - visible);
  const uint8_t candidate = d > f->lodFar + k ? 4 : d <= f->lodNear + k ? 1 : 2;
  // Delays a change to stop blocks flipping at a threshold: eight calls in a row that want another
  // step still return the old one, the ninth switches. A call that agrees with the old step resets
  // the counter. Blocks without a previous step switch at once.
  if (b->lastLod != 0 && b->lastLod != 255 && candidate != b->lastLod) {
    b->lodCandidate = candidate;
    if (++b->lodCounter <= 8) return b->lastLod;
  }
  b->lodCounter = 0;
  return candidate;
}

// Chooses a step for each block and returns whether one differs from the last built. Needs the
// view frame. Two passes are required because the thresholds depend on the total of visible
// blocks.
bool d3_fl_Divide(d3_fl_Floor* f) {
  float sum = 0.0f;
  int32_t visible = 0;
  for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
    for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
      d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
      d3_DrawPoint corners[8];
      d3_fl_BlockCorners(f, c, r, corners);
      b.clip = d3_ClipBoxCode(corners, &b.nearZ, &b.farZ);
      // The box is wholly out of view; lod 0 takes the block out of every later stage.
      if (b.clip & 0x40) {
        b.lod = 0;
        continue;
      }
      b.lod = 1;
      // The depth range moves by 16, the same amount that split_edge sets as depth bias.
      b.nearZ += 16.0f;
      b.farZ += 16.0f;
      d3_Vec3 centre = {};
      // The mean of the eight view-space corners; its length is the distance from the camera,
      // which is the origin there.
      for (const d3_DrawPoint& p : corners) centre = add(centre, {p.x, p.y, p.z});
      b.centre = scale(centre, 1.0f / 8.0f);
      b.distance = std::sqrt(dot(b.centre, b.centre));
      sum += b.distance;
      ++visible;
    }
  const int32_t least = 1 << divide_shift(f);
  for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
    for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
      d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
      if (!b.lod) continue;
      int32_t lod = d3_fl_ChooseBlockLod(f, &b, sum, visible);
      // Only the left and upper neighbours are asked, as their steps are already final. A 1 beside
      // a 4 makes this block 2, so steps differ by at most a factor of two across a border.
      auto clash = [&](const d3_fl_Block& n) { return (n.lod == 1 && lod == 4) || (n.lod == 4 && lod == 1); };
      if (c > 0 && clash(f->blocks[r * D3_FL_BLOCKS + c - 1])) lod = 2;
      if (r > 0 && clash(f->blocks[(r - 1) * D3_FL_BLOCKS + c])) lod = 2;
      b.lod = uint8_t(lod > least ? lod : least);
    }
  bool changed = false;
  for (const d3_fl_Block& b : f->blocks) changed |= b.lod != b.lastLod;
  return changed;
}

void d3_fl_DrawFloor(d3_fl_Floor* f, int32_t animate) {
  if (!f || !d3_EngineOpen || !d3_CurrentCamera || !f->heights || !f->texinfo || f->blockSize <= 0) return;
  // Steps above 4 have no place in this scheme: the map's edge is trimmed by 4 cells.
  if (divide_shift(f) > 2) return;
  set_lights(f);
  set_frame(f);
  if (f->flags & D3_FL_DIRTY) {
    const bool changed = d3_fl_Divide(f);
    for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
      for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
        d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
        const int32_t D = b.lod;
        // Blocks without buffers or with too little room are set to lod 0 here, before any
        // neighbour consults it in fix_cracks.
        if (!D || !b.tilePoints || !b.tilePolys) {
          b.vertexCount = b.tilePolyCount = 0;
          b.lod = 0;
          continue;
        }
        int32_t nc, nr;
        grid_size(f, c, r, D, &nc, &nr);
        if (nc * nr > point_capacity(b)) {
          b.vertexCount = b.tilePolyCount = 0;
          b.lod = 0;
          continue;
        }
        // Only a rebuild shrinks the count to the bare grid. Otherwise the split points stored
        // behind the grid must stay counted, as existing triangles still use them.
        if (D != b.lastLod || changed) b.vertexCount = nc * nr;
        for (int32_t k = 0; k < nr; ++k)
          for (int32_t m = 0; m < nc; ++m)
            set_point(f, &b.tilePoints[k * nc + m], c * f->blockSize + m * D, r * f->blockSize + k * D);
      }
    for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
      for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
        d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
        if (!b.lod) continue;
        if (changed) {
          build_polys(f, b, c, r);
        } else {
          auto* updates = static_cast<d3_fl_SplitUpdate*>(b.splitUpdate);
          for (int32_t i = 0; updates && i < b.splitUpdateCount; ++i) {
            // Split points follow the camera, but keep the colour they were given when the edge
            // was split.
            const uint32_t colour = updates[i].point->colour;
            set_point(f, updates[i].point, updates[i].column, updates[i].row);
            updates[i].point->colour = updates[i].point->lit = colour;
          }
        }
      }
    // Runs after all blocks have their final lod, because each block looks at its four neighbours.
    // lastLod is recorded only now, so the comparison in d3_fl_Divide refers to steps that were
    // really built.
    if (changed)
      for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
        for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
          d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
          if (!b.lod) continue;
          fix_cracks(f, c, r);
          b.lastLod = b.lod;
        }
    for (d3_fl_Block& b : f->blocks)
      if (b.lod) project_block(b);
    // Until the flag is set again, draws reuse the stored points and their projection, so a camera
    // move has to set it.
    f->flags &= uint8_t(~D3_FL_DIRTY);
  }
  if (animate && f->waterRegions) d3_fl_AnimateWater(tb_Ticks.load(), f->waterRegionCount, f->waterRegions);
  for (d3_fl_Block& b : f->blocks)
    if (b.lod) {
      append_block(b);
      if (b.hasWater) d3_fl_DrawBlockWater(f, &b);
    }
}

float d3_fl_GetCameraDistance(d3_fl_Floor* f) {
  if (!f || !d3_CurrentCamera) return 0.0f;
  const d3_Vec3 at = add(d3_CurrentCamera->pos, d3_CurrentCamera->offset);
  return d3_fl_GetCameraDistance(f, &at, &d3_CurrentCamera->matrix);
}

// Finds how far the view reaches before leaving the floor: the shortest way out over the view axis
// and four corner rays. The sides are taken four cells inside the map, where the grids stop.
float d3_fl_GetCameraDistance(const d3_fl_Floor* f, const d3_Vec3* at, const d3_Matrix* rotation) {
  if (!f || !at || !rotation || f->size <= 4) return 0.0f;
  const d3_Matrix& R = *rotation;
  const float n4 = float(f->size - 4);
  const d3_Vec3 origin = d3_TransformDir(sub(f->origin, *at), R);
  const d3_Vec3 far = d3_TransformDir(sub(add(add(f->origin, scale(f->axisX, n4)), scale(f->axisZ, n4)), *at), R);
  const d3_Vec3 normals[4] = {d3_TransformDir({0, 0, -1}, R), d3_TransformDir({1, 0, 0}, R),
                              d3_TransformDir({-1, 0, 0}, R), d3_TransformDir({0, 0, 1}, R)};
  // Signed distances to the sides, negative while the camera is over the floor, given axisX
  // towards +x and axisZ towards -z. A camera 100 from a side has d = -100; a ray with q = -0.5
  // then leaves after 200.
  float d[4] = {dot(normals[0], origin), dot(normals[1], origin), dot(normals[2], far), dot(normals[3], far)};
  float L = d[0];
  for (float v : d) L = v < L ? v : L;
  // The view axis and the rays through the view window's corners.
  const d3_ViewParams& v = d3_View;
  // Substitutes for zero scale factors keep the divisions below defined before a view is set.
  const float fx = v.fx != 0.0f ? v.fx : 1.0f, fy = v.fy != 0.0f ? v.fy : -1.0f;
  const float x0 = (v.left - v.cx) / fx, x1 = (v.left + v.width - v.cx) / fx;
  const float y0 = (v.top - v.cy) / fy, y1 = (v.top + v.height - v.cy) / fy;
  d3_Vec3 rays[5] = {{0, 0, 1}, {x0, y0, 1}, {x1, y0, 1}, {x0, y1, 1}, {x1, y1, 1}};
  bool kept = false;
  float best = 0.0f;
  for (d3_Vec3& ray : rays) {
    d3_NormalizeVec(&ray);
    for (int32_t k = 0; k < 4; ++k) {
      // Only sides the ray leaves through: a camera over the border strip would otherwise get
      // the side it enters through, fog ending just in front of it.
      const float q = dot(ray, normals[k]);
      if (q >= -1e-7f) continue;
      const float t = d[k] / q;
      if (t > 0.0f && t > L && (!kept || t < best)) {
        best = t;
        kept = true;
      }
    }
  }
  // When no ray leaves through a side, as when looking straight down, the distance to the farthest
  // side is used.
  return kept ? best : std::fabs(L);
}

// Picks the map vertex nearest to a screen point within radius and returns column + 65536 * row,
// or -1. It reads the projection of the last dirty draw, and out receives a view-space position.
int32_t d3_fl_FindNearestMarked(d3_fl_Floor* f, float x, float y, float radius, d3_Vec3* out) {
  if (!f || !(radius > 0.0f)) return -1;
  float best = 1.0f;
  int32_t found = -1;
  const float far = d3_FrameFarZ > 0.0f ? d3_FrameFarZ : 1.0f;
  for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
    for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
      const d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
      if (!b.lod || !b.tilePoints) continue;
      int32_t nc, nr;
      grid_size(f, c, r, b.lod, &nc, &nr);
      // Stops at the grid, as split points behind it do not follow the row and column arithmetic
      // below.
      const int32_t grid = nc * nr < b.vertexCount ? nc * nr : b.vertexCount;
      for (int32_t k = 0; k < grid; ++k) {
        const d3_DrawPoint& p = b.tilePoints[k];
        if (!(p.flags & D3_PT_USED) || (p.flags & 0x10)) continue;
        const float s2 = (x - p.sx) * (x - p.sx) + (y - p.sy) * (y - p.sy);
        if (!(s2 < radius * radius)) continue;
        // Screen distance is weighted by depth, so of two equally close vertices the nearer to the
        // camera wins. Weights of 1 or more are never taken.
        const float w = std::sqrt(s2) / radius * (p.z / far);
        if (!(w < best)) continue;
        // Turns the point number back into map coordinates: in block column 1, row 0, with size
        // 32, step 4 and nc 9, point 10 is column 36, row 4, returned as 262180.
        const int32_t row = r * f->blockSize + b.lod * (k / nc), column = c * f->blockSize + b.lod * (k % nc);
        if (row >= f->size || column >= f->size) continue;
        best = w;
        found = column + 65536 * row;
        if (out) *out = {p.x, p.y, p.z};
      }
    }
  return found;
}

// Composes and precaches the tiles of the whole floor ahead of drawing and returns how many were
// composed. Blocks out of view are included, at the forced step or else 1.
int32_t d3_fl_RestoreTextures(d3_fl_Floor* f) {
  if (!f || !d3_EngineOpen || !d3_CurrentCamera || !f->heights || !f->texinfo || f->blockSize <= 0) return 0;
  set_frame(f);
  d3_fl_Divide(f);
  int32_t composed = 0;
  bool scene = false;
  const int32_t B = f->blockSize;
  for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
    for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
      const d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
      const int32_t step = b.lod ? b.lod : fixed_step(f) ? fixed_step(f) : 1;
      int32_t nc, nr;
      grid_size(f, c, r, step, &nc, &nr);
      for (int32_t k = 0; k + 1 < nr; ++k)
        for (int32_t m = 0; m + 1 < nc; ++m) {
          d3_ts_Texture* t = d3_fl_GetTileTexture(f->texinfo, f->size, c * B + m * step, r * B + k * step, step,
                                                  f->sources);
          if (!t || t->name[0] != '*') continue;
          d3_fl_CacheEntry* e = d3_fl_EntryOf(t);
          if (e && !e->composed && d3_fl_UploadTile(e)) ++composed;
          if (t->surftext && !(t->flags & D3_TEX_RESIDENT)) {
            // The scene is opened only for the first texture that needs it and closed once after
            // the loops, so nothing is begun when all are resident.
            if (!scene) {
              d3_Hook.d3d_BeginScene(false, 0, false);
              scene = true;
            }
            d3_Hook.d3d_PrecacheTexture(t->surftext);
            t->flags |= D3_TEX_RESIDENT;
          }
        }
    }
  if (scene) d3_Hook.d3d_EndScene();
  // d3_fl_Divide has overwritten the blocks' steps without rebuilding their triangles, so the
  // floor is marked for a fresh pass.
  d3_Hook.d3_fl_SetDirty(f);
  return composed;
}

// Fills the engine's hook table with the floor functions. d3_fl_GetCameraDistance is overloaded,
// and the type of the hook selects which version is stored.
void d3_fl_InstallHooks() {
  d3_Hook.d3_fl_DrawFloor = d3_fl_DrawFloor;
  d3_Hook.d3_fl_GetCameraDistance = d3_fl_GetCameraDistance;
  d3_Hook.d3_fl_Open = d3_fl_Open;
  d3_Hook.d3_fl_Close = d3_fl_Close;
  d3_Hook.d3_fl_FlushTextureCache = d3_flt_FlushTextureCache;
  d3_Hook.d3_fl_CalcLight = d3_fl_CalcLightMap;
  d3_Hook.d3_fl_SetTextureSize = d3_flt_SetTextureSize;
  d3_Hook.d3_fl_LoadFloorTexture = d3_fl_LoadFloorTexture;
  d3_Hook.d3_fl_RestoreTextures = d3_fl_RestoreTextures;
  d3_Hook.d3_fl_SetDetail = d3_flt_SetDetail;
  d3_Hook.d3_fl_FindNearestMarked = d3_fl_FindNearestMarked;
}
