// Water: wet vertices, water heights, shore splits, regions, strips, points and polygons.
#include "engine3d/d3_fl_water.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "engine3d/d3_hooks.h"
#include "platform/mem.h"
#include "platform/tb.h"

namespace {

// The fixed texture coordinates of the two triangles of a water cell.
d3_Poly water_uv[2] = {
    {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, {0, 1, 2}, -1, -1, {}},
    {{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, {0, 1, 2}, -1, -1, {}},
};

// Compares without regard to case by raising a copy. The copy stops one short of the buffer to
// leave room for the terminator, and the cast to unsigned char keeps negative characters out of
// toupper, which does not accept them.
bool names_water(const char* name) {
  char up[D3_NAME_SIZE];
  size_t k = 0;
  for (; name[k] && k + 1 < sizeof up; ++k) up[k] = char(std::toupper(static_cast<unsigned char>(name[k])));
  up[k] = 0;
  return std::strstr(up, "WASSER") != nullptr;
}

// Two below the land, but at least 1, because 0 means dry: 40 gives 38, and 3 gives 1. The result
// also stays below 255, the mark for heights still to fill.
uint8_t minus2(uint8_t h) { return h > 3 ? uint8_t(h - 2) : 1; }

// The water texture, found or loaded; *loaded tells whether the caller got the load's own reference.
d3_ts_Texture* water_texture(bool* loaded) {
  *loaded = false;
  // A texture that was already there brings no reference for the caller, so loaded stays false and
  // build_regions adds one per record.
  if (d3_ts_Texture* t = d3_Hook.d3_ts_FindTexture(D3_FL_WATER_TEXTURE)) return t;
  d3_ts_Texture* t = d3_Hook.d3_ts_LoadTexture(D3_FL_WATER_TEXTURE, 172, 0, 0);
  if (t) {
    d3_Hook.d3_ts_UploadTexture(t, 0);
    *loaded = true;
  }
  return t;
}

// Only texture carries a reference; frame is merely cleared, as d3_fl_InitRegion points both at
// the same texture.
void release_region(d3_fl_WaterRegion& r) {
  if (r.texture) d3_Hook.d3_ts_ReleaseTexture(r.texture);
  r.texture = r.frame = nullptr;
}

// Resizes the record array and carries existing records over by index. An unchanged count keeps
// the array and its textures as they are.
void build_regions(d3_fl_Floor* f, int32_t old_count) {
  const int32_t count = f->waterRegionCount;
  if (count == old_count) return;
  d3_fl_WaterRegion* old = f->waterRegions;
  d3_fl_WaterRegion* fresh = nullptr;
  if (count > 0)
    fresh = static_cast<d3_fl_WaterRegion*>(
        m_alloc_debug(uint32_t(sizeof(d3_fl_WaterRegion) * size_t(count)), "d3_fl:Water(Regions)"));
  const int32_t keep = count < old_count ? count : old_count;
  // The texture references move with the copied records, so the old array is later freed without
  // releasing these. Only old records beyond the new count are released.
  for (int32_t i = 0; i < keep && fresh; ++i) fresh[i] = old[i];
  for (int32_t i = keep; i < old_count; ++i)
    if (old) release_region(old[i]);
  if (fresh && count > keep) {
    bool loaded = false;
    d3_ts_Texture* t = water_texture(&loaded);
    for (int32_t i = keep; i < count; ++i) {
      d3_ts_Texture* ref = t;
      // Going from 2 to 5 regions with a freshly loaded texture, record 2 takes the load's
      // reference and records 3 and 4 add their own. With a texture that was found, all three add
      // one.
      if (t && !loaded) ref = d3_Hook.d3_ts_AddTextureRef(t, 0);
      loaded = false; // the load's own reference went to the first new record
      d3_fl_InitRegion(&fresh[i], ref);
    }
  }
  m_free_debug(old);
  f->waterRegions = fresh;
}

// Rows times an upper bound of runs per row, plus one for the end mark: block size 16 gives 17 * 9
// + 1 = 154.
int32_t strip_capacity(int32_t bs) { return (bs + 1) * ((bs + 1) / 2 + 1) + 1; }

// Rebuilds the block's water in three passes: runs of wet vertices become strips, region cells
// become polygons pointing into the strip points, and strips no polygon asked for are removed. The
// cells map must already hold final region numbers, with 255 for none.
void build_block(d3_fl_Floor* f, const uint8_t* cells, int32_t br, int32_t bc) {
  d3_fl_Block& b = f->blocks[br * D3_FL_BLOCKS + bc];
  const int32_t n = f->size, bs = f->blockSize;
  const int32_t k0 = br * bs, l0 = bc * bs;
  // The last block ends at n - 4, matching the scan for water vertices. Vertices run up to and
  // including k1 and l1, cells stop one before: block 0 with size 16 has vertices 0 to 16 and
  // cells 0 to 15.
  const int32_t k1 = br == D3_FL_BLOCKS - 1 ? n - 4 : (br + 1) * bs;
  const int32_t l1 = bc == D3_FL_BLOCKS - 1 ? n - 4 : (bc + 1) * bs;
  const int32_t cap = strip_capacity(bs);
  if (!b.waterStrips)
    b.waterStrips = static_cast<d3_fl_WaterStrip*>(
        m_alloc_debug(uint32_t(sizeof(d3_fl_WaterStrip) * size_t(cap)), "d3_fl:Water(strips)"));
  if (!b.waterStrips) return;
  auto cell = [&](int32_t l, int32_t k) { return cells[k * n + l]; };
  int32_t strips = 0, points = 0;
  for (int32_t k = k0; k <= k1; ++k) {
    int32_t l = l0;
    while (l <= l1) {
      // A run may start only at a wet vertex that touches a region through its own cell, the one
      // above or the one to the left, looking no further than this block. Once started, it takes
      // in all wet vertices that follow in the row.
      const uint8_t w = f->water[k * n + l];
      bool joins = w > 0 && (cell(l, k) != 255 || (k > k0 && cell(l, k - 1) != 255) || (l > l0 && cell(l - 1, k) != 255));
      if (!joins) {
        ++l;
        continue;
      }
      int32_t first = l;
      while (l <= l1 && f->water[k * n + l] > 0) ++l;
      int32_t last = l - 1;
      // A single vertex cannot span a cell, so such runs are skipped. The count test keeps the
      // last entry free for the end mark.
      if (last > first && strips + 1 < cap) {
        // Points are numbered through all strips: runs 3 to 6 and 9 to 10 start at points 0 and 4
        // and make 6 in total. Region 255 means not claimed yet.
        b.waterStrips[strips++] = {points, k, first, last, 255};
        points += last - first + 1;
      }
    }
  }
  // The strip searches stop at the first negative row, so this mark must be in place before the
  // polygons look up their points.
  b.waterStrips[strips].row = -1;
  int32_t region_cells = 0;
  for (int32_t k = k0; k < k1; ++k)
    for (int32_t l = l0; l < l1; ++l)
      if (cell(l, k) != 255) ++region_cells;
  // Points are reallocated only when their number changes; otherwise the old array is zeroed and
  // used again. The old polygons point into it and are therefore always rebuilt.
  if (points != b.waterPointCount || !b.waterPoints) {
    m_free_debug(b.waterPoints);
    b.waterPoints = points ? static_cast<d3_DrawPoint*>(
                                 m_alloc_debug(uint32_t(sizeof(d3_DrawPoint) * size_t(points)), "d3_fl:Water(points)"))
                           : nullptr;
  } else {
    std::memset(b.waterPoints, 0, sizeof(d3_DrawPoint) * size_t(points));
  }
  b.waterPointCount = points;
  m_free_debug(b.waterPolys);
  m_free_debug(b.waterPolyRegions);
  b.waterPolys = nullptr;
  b.waterPolyRegions = nullptr;
  b.waterPolyCount = 0;
  if (region_cells) {
    b.waterPolys = static_cast<d3_DrawPoly*>(
        m_alloc_debug(uint32_t(sizeof(d3_DrawPoly) * size_t(region_cells) * 2), "d3_fl:Water(polys)"));
    b.waterPolyRegions = static_cast<uint8_t*>(m_alloc_debug(uint32_t(region_cells) * 2, "d3_fl:Water(polys)"));
  }
  for (int32_t k = k0; k < k1 && b.waterPolys; ++k)
    for (int32_t l = l0; l < l1; ++l) {
      const uint8_t region = cell(l, k);
      if (region == 255) continue;
      // Both triangles share the edge from (l, k) to (l + 1, k + 1), and their corner order
      // matches the coordinate pairs in water_uv.
      const int32_t tri[2][3][2] = {{{l, k}, {l + 1, k + 1}, {l, k + 1}}, {{l, k}, {l + 1, k}, {l + 1, k + 1}}};
      for (int32_t t = 0; t < 2; ++t) {
        d3_DrawPoly& p = b.waterPolys[b.waterPolyCount];
        p = d3_DrawPoly{};
        bool all = true;
        for (int32_t c = 0; c < 3; ++c) {
          // The lookup also claims a strip for this region, which is what the last pass tests.
          p.p[c] = d3_fl_FindStripPoint(&b, tri[t][c][0], tri[t][c][1], region);
          all = all && p.p[c];
        }
        // The count has not moved, so the next triangle uses the same entry again; the reset above
        // wipes the corners already set in it.
        if (!all) continue;
        p.depth_bias = 16.0f;
        p.src = &water_uv[t];
        b.waterPolyRegions[b.waterPolyCount] = region;
        ++b.waterPolyCount;
      }
    }
  // Strips that joined no region are dropped.
  int32_t kept = 0;
  // Packs the kept strips in place, which works because kept never passes s. Strips carry their
  // own firstPoint, so the points need no renumbering and polygon pointers stay valid.
  for (int32_t s = 0; s < strips; ++s)
    if (b.waterStrips[s].region != 255) b.waterStrips[kept++] = b.waterStrips[s];
  b.waterStrips[kept].row = -1;
}

} // namespace

void d3_fl_InitRegion(d3_fl_WaterRegion* r, d3_ts_Texture* t) {
  *r = d3_fl_WaterRegion{};
  // Takes over the caller's reference without adding one; release_region gives it back later.
  r->texture = r->frame = t;
  uint32_t blend = t ? t->blend : 172;
  // Unpacks the blend value byte by byte from the lowest: 0x010203AC gives alpha 172, alpha2 3,
  // waterFlags 2 and spare 1. Without a texture, 172 sets alpha alone.
  r->alpha = uint8_t(blend);
  r->alpha2 = uint8_t(blend >> 8);
  r->waterFlags = uint8_t(blend >> 16);
  r->spare = uint8_t(blend >> 24);
  r->viewAlpha = 63.0f;
  const float speeds[4] = {0.023f, 0.02f, 0.027f, 0.03f}, amps[4] = {1.0f, 1.0f, 1.0f, 31.0f};
  for (int32_t k = 0; k < 4; ++k) {
    r->phaseSpeed[k] = speeds[k];
    r->amplitude[k] = amps[k];
  }
  // The first d3_fl_AnimateWater step then measures from the creation of the record.
  r->lastTime = tb_Ticks.load();
}

// Nulling the pointers makes the strip searches answer none and lets build_block allocate afresh.
// hasWater is left alone.
void d3_fl_FreeBlockWater(d3_fl_Block* b) {
  m_free_debug(b->waterStrips);
  m_free_debug(b->waterPoints);
  m_free_debug(b->waterPolys);
  m_free_debug(b->waterPolyRegions);
  b->waterStrips = nullptr;
  b->waterPoints = nullptr;
  b->waterPolys = nullptr;
  b->waterPolyRegions = nullptr;
  b->waterPointCount = b->waterPolyCount = 0;
}

// waterRegionCount must match the array when this runs, as it decides how many textures are
// released.
void d3_fl_ReleaseRegions(d3_fl_Floor* f) {
  for (int32_t i = 0; f->waterRegions && i < f->waterRegionCount; ++i) release_region(f->waterRegions[i]);
  m_free_debug(f->waterRegions);
  f->waterRegions = nullptr;
  f->waterRegionCount = 0;
}

// Both ends are included and adding 0.5 before truncating rounds: entries 4 to 8 from 10 to 20
// become 10, 13, 15, 18, 20. Results are held within 0 to 255, and an end before the start writes
// nothing.
void d3_fl_RampBytes(uint8_t* bytes, int32_t start, int32_t end, int32_t from, int32_t to) {
  if (!bytes || end < start) return;
  for (int32_t i = start; i <= end; ++i) {
    float v = end == start ? float(from) : float(from) + float(i - start) * float(to - from) / float(end - start);
    v = std::trunc(v + 0.5f);
    bytes[i] = uint8_t(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
  }
}

void d3_fl_FloodFill(uint8_t* map, int32_t n, int32_t column, int32_t row, uint8_t from, uint8_t to) {
  // Equal from and to must be refused: marked cells would still match and be pushed again without
  // end.
  if (!map || n <= 0 || from == to || column < 0 || row < 0 || column >= n || row >= n) return;
  if (map[row * n + column] != from) return;
  // Scan lines with an explicit stack of seeds: a region may hold n² cells.
  const uint32_t cap = uint32_t(n) * uint32_t(n) + 1;
  // If the stack cannot be allocated the map stays unchanged, and the water build later turns the
  // cells left at 254 into 255.
  auto* stack = static_cast<int32_t*>(m_alloc_debug(cap * 4, "d3_fl:FloodFill"));
  if (!stack) return;
  uint32_t top = 0;
  map[row * n + column] = to;
  stack[top++] = row * n + column;
  while (top) {
    int32_t k = stack[--top], c = k % n, r = k / n;
    const int32_t next[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
    for (const auto& q : next) {
      if (q[0] < 0 || q[1] < 0 || q[0] >= n || q[1] >= n) continue;
      int32_t m = q[1] * n + q[0];
      if (map[m] != from) continue;
      map[m] = to; // marked when pushed, so every cell is pushed once
      stack[top++] = m;
    }
  }
  m_free_debug(stack);
}

// Beyond finding the point, this gives an unclaimed strip the caller's region; a strip already
// claimed keeps its first one. Column 5 in a strip from 3 to 6 with firstPoint 4 is point 6. Null
// means that no strip covers the vertex.
d3_DrawPoint* d3_fl_FindStripPoint(d3_fl_Block* b, int32_t column, int32_t row, uint8_t region) {
  if (!b || !b->waterStrips || !b->waterPoints) return nullptr;
  for (d3_fl_WaterStrip* s = b->waterStrips; s->row >= 0; ++s)
    if (s->row == row && column >= s->first && column <= s->last) {
      if (s->region == 255) s->region = region;
      return &b->waterPoints[s->firstPoint + column - s->first];
    }
  return nullptr;
}

int32_t d3_fl_GetWaterRegion(const d3_fl_Floor* f, int32_t column, int32_t row) {
  if (!f || column <= 0 || row <= 0 || column >= f->size || row >= f->size || f->blockSize <= 0) return -1;
  // A vertex on a block border is looked up in the block that starts there, though the neighbour's
  // strips may cover it too.
  const d3_fl_Block& b = f->blocks[(row / f->blockSize) * D3_FL_BLOCKS + column / f->blockSize];
  if (!b.waterStrips) return -1;
  for (const d3_fl_WaterStrip* s = b.waterStrips; s->row >= 0; ++s)
    if (s->row == row && column >= s->first && column <= s->last) return s->region == 255 ? -1 : s->region;
  return -1;
}

// Works from the painted slot to polygons in a fixed order: wet mask, heights, shore splits,
// cells, regions, blocks. Later steps read what earlier ones left in the floor. Running it again
// keeps water heights already set for vertices that are still wet.
void d3_fl_BuildWaterPolys(d3_fl_Floor* f) {
  if (!f || !f->heights || !f->texinfo) return;
  const int32_t n = f->size, bs = f->blockSize;
  const uint32_t nn = uint32_t(n) * uint32_t(n);
  // The count is remembered before it is zeroed, since build_regions and the release at the end
  // need the size of the existing array.
  const int32_t old_count = f->waterRegions ? f->waterRegionCount : 0;
  f->waterRegionCount = 0;
  // A slot found by an earlier run is kept; otherwise the first matching name wins.
  if (f->waterSlot == D3_FL_NO_SLOT)
    for (int32_t k = 0; k < D3_FL_SLOTS; ++k)
      if (names_water(f->textureNames[k])) {
        f->waterSlot = uint8_t(k);
        break;
      }
  for (d3_fl_Block& b : f->blocks) b.hasWater = 0;
  bool any = false;
  if (f->waterSlot != D3_FL_NO_SLOT && bs > 0) {
    auto* mask = static_cast<uint8_t*>(m_alloc_debug(nn, "d3_fl:Water(water_mask)"));
    if (!mask) return;
    for (int32_t k = 0; k < n - 4; ++k)
      for (int32_t l = 0; l < n - 4; ++l) {
        // Compares the whole byte, so a vertex with the "no ground" bit does not count as water.
        if (f->texinfo[k * n + l] != f->waterSlot) continue;
        any = true;
        const int32_t br = k / bs, bc = l / bs;
        // A vertex on a block's first row or column also belongs to the neighbours before it. With
        // block size 16, vertex (16, 16) marks four blocks.
        const bool top = k % bs == 0 && k > 0, left = l % bs == 0 && l > 0;
        f->blocks[br * D3_FL_BLOCKS + bc].hasWater = 1;
        if (top) f->blocks[(br - 1) * D3_FL_BLOCKS + bc].hasWater = 1;
        if (left) f->blocks[br * D3_FL_BLOCKS + bc - 1].hasWater = 1;
        if (top && left) f->blocks[(br - 1) * D3_FL_BLOCKS + bc - 1].hasWater = 1;
        // Marks the vertex and its eight neighbours, so the surface reaches one vertex past the
        // painted area. Coordinates wrap at the map edge.
        for (int32_t dj = -1; dj <= 1; ++dj)
          for (int32_t di = -1; di <= 1; ++di)
            mask[((uint32_t(k + dj) & f->mask) * uint32_t(n)) + (uint32_t(l + di) & f->mask)] = 255;
      }
    if (!any) {
      m_free_debug(mask);
      f->waterSlot = D3_FL_NO_SLOT;
    } else {
      if (f->water) {
        // The mask holds 0 or 255, so the AND dries vertices outside and keeps heights inside. Wet
        // vertices without a height become 255, to be filled by the ramps below.
        for (uint32_t k = 0; k < nn; ++k) {
          f->water[k] &= mask[k];
          if (f->water[k] == 0 && mask[k] == 255) f->water[k] = 255;
        }
        m_free_debug(mask);
      } else {
        // The mask becomes the floor's water map and is owned by it from here on; all its wet
        // vertices still need heights.
        f->water = mask;
      }
      // Runs still to fill ramp between their neighbours, or from the shore two below the land.
      for (int32_t j = 0; j < n; ++j) {
        uint8_t* w = f->water + j * n;
        const uint8_t* h = f->heights + j * n;
        int32_t i = 0;
        while (i < n) {
          if (w[i] != 255) {
            ++i;
            continue;
          }
          int32_t start = i;
          while (i < n && w[i] == 255) ++i;
          int32_t end = i - 1;
          // A run whose shore heights are 40 and 44, with dry neighbours, ramps from 38 to 42.
          // Both ends lie between 1 and 254, so no filled vertex reads as dry or unfilled
          // afterwards.
          int32_t from = start > 0 && w[start - 1] != 0 ? w[start - 1] : minus2(h[start]);
          int32_t to = end + 1 < n ? (w[end + 1] != 0 ? w[end + 1] : minus2(h[end])) : minus2(h[n - 1]);
          d3_fl_RampBytes(w, start, end, from, to);
        }
      }
      // Shore splits: a lone wet or dry corner gets a triangle of its own.
      if (uint8_t* div = f->divide[0]) {
        auto wet = [&](int32_t i, int32_t j) {
          return f->texinfo[(uint32_t(j) & f->mask) * uint32_t(n) + (uint32_t(i) & f->mask)] == f->waterSlot ? 1 : 0;
        };
        for (int32_t i = 0; i < n; ++i)
          for (int32_t k = 0; k < n; ++k) {
            // One bit per corner: 8 for (k, i), 4 for the one below, 2 for the one to the right, 1
            // for the opposite. Code 8, a lone wet (k, i), sets the split so that the edge cuts
            // this corner off; code 2 clears it for the same effect at the right corner. Codes not
            // listed keep the split calc_divide chose.
            int32_t code = wet(k, i) * 8 + wet(k, i + 1) * 4 + wet(k + 1, i) * 2 + wet(k + 1, i + 1);
            uint8_t& d = div[i * n + k];
            if (code == 1 || code == 7 || code == 8 || code == 9 || code == 14) d |= D3_FL_SPLIT;
            if (code == 2 || code == 4 || code == 6 || code == 11 || code == 13) d &= uint8_t(~D3_FL_SPLIT);
          }
      }
      // Regions: 254 marks cells to fill, 255 none; numbering stops at 254 regions.
      auto* cells = static_cast<uint8_t*>(m_alloc_debug(nn, "d3_fl:Water(CalcRegions)"));
      if (!cells) return;
      std::memset(cells, 255, nn);
      // A cell counts only when all four corners have a water height. The last row and column are
      // left out, as cells do not wrap.
      for (int32_t i = 0; i < n - 1; ++i)
        for (int32_t r = 0; r < n - 1; ++r) {
          const uint8_t* w = f->water;
          if (w[i * n + r] && w[i * n + r + 1] && w[(i + 1) * n + r] && w[(i + 1) * n + r + 1]) cells[i * n + r] = 254;
        }
      int32_t count = 0;
      // Regions are numbered by their first cell in row order, from 0 to 253 at most, so a number
      // cannot be mistaken for the marks 254 and 255.
      for (int32_t i = 0; i < n && count < D3_FL_MAX_REGIONS; ++i)
        for (int32_t r = 0; r < n && count < D3_FL_MAX_REGIONS; ++r)
          if (cells[i * n + r] == 254) d3_fl_FloodFill(cells, n, r, i, 254, uint8_t(count++));
      for (uint32_t k = 0; k < nn; ++k)
        if (cells[k] == 254) cells[k] = 255;
      // Stored first because build_regions takes the new count from the floor.
      f->waterRegionCount = uint8_t(count);
      build_regions(f, old_count);
      for (int32_t br = 0; br < D3_FL_BLOCKS; ++br)
        for (int32_t bc = 0; bc < D3_FL_BLOCKS; ++bc)
          if (f->blocks[br * D3_FL_BLOCKS + bc].hasWater) build_block(f, cells, br, bc);
      m_free_debug(cells);
    }
  }
  if (!any && f->waterSlot != D3_FL_NO_SLOT) f->waterSlot = D3_FL_NO_SLOT;
  // Also drops the strips and polygons of blocks that had water in an earlier build.
  for (d3_fl_Block& b : f->blocks)
    if (!b.hasWater) d3_fl_FreeBlockWater(&b);
  if (f->waterSlot == D3_FL_NO_SLOT) {
    // Puts back the size of the existing array, since the count was zeroed above and
    // d3_fl_ReleaseRegions would otherwise release no textures.
    f->waterRegionCount = uint8_t(old_count);
    d3_fl_ReleaseRegions(f);
    m_free_debug(f->water);
    f->water = nullptr;
  }
  f->flags |= D3_FL_DIRTY;
}

void d3_fl_AnimateWater(uint32_t now, int32_t count, d3_fl_WaterRegion* regions) {
  const float two_pi = 6.28318530718f, pi = 3.14159265359f;
  for (int32_t k = 0; regions && k < count; ++k) {
    d3_fl_WaterRegion& r = regions[k];
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32.
    // Zero or negative steps leave the record and its time unchanged.
    const int32_t dt = int32_t(now - r.lastTime);
    if (dt <= 0) continue;
    // Only the fraction matters for a repeating texture, and fmod keeps the sum small so that
    // float precision holds over a long run. The phases are reduced by a full turn for the same
    // reason.
    r.scrollU = std::fmod(r.scrollU + r.scrollSpeedU * float(dt), 1.0f);
    r.scrollV = std::fmod(r.scrollV + r.scrollSpeedV * float(dt), 1.0f);
    for (int32_t p = 0; p < 4; ++p) r.phase[p] = std::fmod(r.phase[p] + r.phaseSpeed[p] * float(dt), two_pi);
    // The waves are computed anew from the phases rather than added up, so no error builds up in
    // them. The inner terms give the 16 entries fixed, uneven offsets, and the phase moves them
    // all together.
    for (int32_t j = 0; j < 16; ++j) {
      const float fj = float(j);
      r.waves[j][0] = r.amplitude[0] * std::sin(fj + two_pi * std::cos(2.7f * fj) + r.phase[0]);
      r.waves[j][1] = r.amplitude[1] * std::cos(fj + two_pi * std::sin(pi - 2.4f * fj) + r.phase[1]);
      r.waves[j][2] = r.amplitude[2] * std::sin(2.2f + fj - two_pi * std::cos(2.5f * fj) + r.phase[2]);
      r.waves[j][3] = r.amplitude[3] * std::cos(4.0f + fj - two_pi * std::sin(pi + 2.6f * fj) + r.phase[3]);
    }
    r.lastTime = now;
  }
}
