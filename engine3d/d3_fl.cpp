// Floor records: creation from stored maps, the derived maps, life cycle and height query.
#include "engine3d/d3_fl.h"

#include <cstring>

#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "platform/mem.h"

// Turns stored byte maps into a terrain record, derives split maps, block height ranges and draw
// buffers from them, and answers height queries. Creation copies and renumbers the maps, then
// d3_fl_AllocMaps allocates the derived buffers and runs PrepareFloor. That computes the splits
// first, calls the water hook next and takes the block ranges last, since water edits splits and
// the ranges read water heights. Deflating drops the derived buffers; inflating allocates the
// absent ones and prepares again. Buffer sizes depend on the shift in divideMode, so
// d3_fl_SetDivide frees before it changes the shift. Device work goes through d3_Hook.
int32_t d3_fl_DefaultDivideShift = 1;

namespace {

// Null when the allocation fails; the caller has to test the result. With a null source the block
// comes back without a copy.
uint8_t* copy_bytes(const void* from, size_t n, const char* tag) {
  auto* p = static_cast<uint8_t*>(m_alloc_debug(uint32_t(n), tag));
  if (p && from) std::memcpy(p, from, n);
  return p;
}

void free_block_buffers(d3_fl_Block& b) {
  m_free_debug(b.tilePoints);
  m_free_debug(b.tilePolys);
  m_free_debug(b.splitUpdate);
  m_free_debug(b.bpBuffer);
  b.tilePoints = nullptr;
  b.tilePolys = nullptr;
  b.splitUpdate = nullptr;
  b.bpBuffer = nullptr;
  d3_fl_FreeBlockWater(&b);
}

// True when every byte of the square equals the first one kept (255 counts as none).
bool uniform(const d3_fl_Floor* f, int32_t x, int32_t y, int32_t step) {
  // Both loops include step, so the far corners count too: step 2 compares 9 vertices. Indices
  // wrap by the mask, so squares at the last column also read column 0. The values
  // d3_fl_CreateFloor leaves are 0 to 7 and 128 to 135, which keeps 255 free as the start mark.
  uint8_t prev = 255;
  for (int32_t j = 0; j <= step; ++j)
    for (int32_t i = 0; i <= step; ++i) {
      uint8_t b = f->texinfo[((uint32_t(y + j) & f->mask) * uint32_t(f->size)) + (uint32_t(x + i) & f->mask)];
      if (prev != 255 && b != prev) return false;
      prev = b;
    }
  return true;
}


void calc_divide(d3_fl_Floor* f, int32_t level) {
  uint8_t* map = f->divide[level];
  if (!map) return;
  const int32_t step = 1 << level, cells = f->size / step;
  for (int32_t r = 0; r < cells; ++r)
    for (int32_t c = 0; c < cells; ++c) {
      int32_t x = c * step, y = r * step;
      // main is the drop between (x, y) and the opposite corner, other the drop across the second
      // diagonal. Corners 10 and 12 against 20 and 30 give main 2 and other 10, so D3_FL_SPLIT is
      // set; a tie sets it as well. d3_fl_GetHeight reads the bit as an edge from (x + step, y) to
      // (x, y + step).
      int32_t main = d3_fl_HeightAt(f, x, y) - d3_fl_HeightAt(f, x + step, y + step);
      int32_t other = d3_fl_HeightAt(f, x + step, y) - d3_fl_HeightAt(f, x, y + step);
      main = main < 0 ? -main : main;
      other = other < 0 ? -other : other;
      uint8_t b = 0;
      if (main <= other) b |= D3_FL_SPLIT;
      if (uniform(f, x, y, step)) b |= D3_FL_UNIFORM;
      map[r * cells + c] = b;
    }
}

// Buffers that exist are kept at their old size. Whoever changes the divide shift must free them
// first, because the block setup below writes as many points and polygons as the new shift asks
// for.
void alloc_derived(d3_fl_Floor* f, const char* const* tags) {
  const uint32_t nn = uint32_t(f->size) * uint32_t(f->size);
  if (!f->light) f->light = static_cast<uint8_t*>(m_alloc_debug(nn + 1, "d3_fl:Light"));
  for (int32_t level = 0; level < 3; ++level)
    if (!f->divide[level]) {
      // One byte per square of the level: size 64 gives 64, 32 and 16 squares a side.
      uint32_t cells = uint32_t(f->size >> level);
      f->divide[level] = static_cast<uint8_t*>(m_alloc_debug(cells * cells + 1, tags[level]));
    }
  for (d3_fl_Block& b : f->blocks) d3_fl_InitBlockTiles(&b, f->blockSize, f->divideMode & 0x0F);
}

} // namespace

// A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 is 64. The wrap
// masks need this, since size - 1 must have all its low bits set.
bool d3_fl_SizeValid(int32_t n) { return n >= D3_FL_MIN_SIZE && n <= D3_FL_MAX_SIZE && (n & (n - 1)) == 0; }

void d3_fl_InitBlockTiles(d3_fl_Block* b, int32_t block_size, int32_t divide_shift) {
  if (!b || block_size <= 0 || divide_shift < 0 || divide_shift > 2) return;
  // Block size 16 with shift 1 gives t = 8, hence 100 points, 162 polygons, 40 split entries and
  // 242 extra triples.
  const int32_t t = block_size >> divide_shift;
  const int32_t points = d3_fl_TilePointCapacity(t), polys = d3_fl_TilePolyCapacity(t);
  if (!b->tilePoints)
    b->tilePoints = static_cast<d3_DrawPoint*>(m_alloc_debug(uint32_t(points) * sizeof(d3_DrawPoint), "d3_fl:TilePoints"));
  if (!b->tilePolys)
    b->tilePolys = static_cast<d3_DrawPoly*>(m_alloc_debug(uint32_t(polys) * sizeof(d3_DrawPoly), "d3_fl:TilePolys"));
  if (!b->splitUpdate)
    b->splitUpdate = m_alloc_debug(uint32_t(d3_fl_SplitCapacity(t)) * sizeof(d3_fl_SplitUpdate), "d3_fl:TileSplitUpdate");
  if (!b->bpBuffer)
    b->bpBuffer = m_alloc_debug(uint32_t(d3_fl_ExtraTripleCapacity(t)) * sizeof(d3_Poly), "d3_fl:TileBPBuffer");
  // This is the part of the triple capacity that exceeds the polygon capacity: 80 for t = 8, and
  // 162 + 80 = 242.
  b->bpReserve = 8 * t + 16;
  b->bpCount = 0;
  // 255 is neither 2 nor 4, so d3_fl_GetHeight works at full resolution until a level is set.
  b->lod = 255;
  b->tilePolyCount = 0;
  b->lodCounter = 0;
  b->lodCandidate = 0;
  b->vertexCount = 0;
  b->splitUpdateCount = 0;
  // The water build allocates strips before points and polygons, so a block without strips has no
  // water to keep. A floor inflated without being deflated first still has its strips and skips
  // this reset.
  if (!b->waterStrips) {
    b->hasWater = 0;
    b->waterPointCount = b->waterPolyCount = 0;
    b->waterPoints = nullptr;
    b->waterPolys = nullptr;
  }
  if (b->tilePoints)
    for (int32_t i = 0; i < points; ++i) {
      b->tilePoints[i] = d3_DrawPoint{};
      b->tilePoints[i].colour = b->tilePoints[i].lit = 0x00FFFFFFu;
    }
  if (b->tilePolys)
    for (int32_t i = 0; i < polys; ++i) {
      b->tilePolys[i] = d3_DrawPoly{};
      b->tilePolys[i].depth_bias = 16.0f;
    }
}

void d3_fl_CalcLight(d3_fl_Floor* f) { d3_Hook.d3_fl_CalcLight(f); }
void d3_fl_FlushTextureCache() { d3_Hook.d3_fl_FlushTextureCache(); }

bool d3_fl_LoadSlotTexture(d3_fl_Floor* f, int32_t slot, const char* name) {
  if (!f || slot < 0 || slot >= D3_FL_SLOTS || !name || !name[0]) return false;
  return d3_Hook.d3_fl_LoadFloorTexture(f, name, slot) >= 0;
}

// The record must arrive zeroed from the allocator: d3_fl_AllocMaps tests lightOffset, light and
// divide for null and frees the block buffers before anything here has set them.
d3_fl_Floor* d3_fl_CreateFloor(const d3_fl_FloorDesc* d) {
  if (!d || d->size <= 0 || !d->heights || !d->texinfo || !d3_fl_SizeValid(d->size)) return nullptr;
  auto* f = static_cast<d3_fl_Floor*>(m_alloc_debug(sizeof(d3_fl_Floor), "d3_fl:Floor"));
  if (!f) return nullptr;
  std::memcpy(f->name, d->name, D3_NAME_SIZE);
  f->name[D3_NAME_SIZE - 1] = 0;
  std::memcpy(f->texinfoName, d->texinfoName, D3_NAME_SIZE);
  f->texinfoName[D3_NAME_SIZE - 1] = 0;
  f->divideMode = uint8_t(d3_fl_DefaultDivideShift & 0x0F);
  const int32_t n = d->size;
  const size_t nn = size_t(n) * size_t(n);
  f->size = n;
  f->heights = copy_bytes(d->heights, nn, "d3_fl:Height");
  // For a power of two this equals nn - 1, the mask of a whole map index: size 64 gives 63 | 4095
  // = 4095. The mask below wraps a single coordinate.
  f->indexMask = uint32_t(n - 1) | uint32_t(nn - 1);
  f->mask = uint32_t(n - 1);
  // Stored water heights are taken over only together with region records; without regions the
  // water build makes its own heights.
  if (d->waterRegionCount > 0 && d->waterRegions) {
    if (d->water) f->water = copy_bytes(d->water, nn, "d3_fl:Water(height)");
    int32_t count = d->waterRegionCount > D3_FL_MAX_REGIONS ? D3_FL_MAX_REGIONS : d->waterRegionCount;
    // The records are copied byte for byte, texture pointers included, and no reference is added
    // here, although d3_fl_ReleaseRegions will later release those textures.
    f->waterRegions = reinterpret_cast<d3_fl_WaterRegion*>(
        copy_bytes(d->waterRegions, sizeof(d3_fl_WaterRegion) * size_t(count), "d3_fl:Water(regions)"));
    f->waterRegionCount = uint8_t(count);
  }
  f->texinfo = copy_bytes(d->texinfo, nn, "d3_fl:Texture");
  if (d->lightOffset)
    f->lightOffset = reinterpret_cast<int32_t*>(copy_bytes(d->lightOffset, nn * 4, "d3_fl:LightOffset"));
  // d3_fl_FreeFloor copes with the half-filled record, so the copies that did succeed are freed
  // with it.
  if (!f->heights || !f->texinfo) {
    d3_fl_FreeFloor(f);
    return nullptr;
  }
  const float cell = d->cell, scale = d->heightScale;
  // Centres the floor on x and z, with rows running towards negative z. Size 64 and cell 2 put
  // vertex (0, 0) at x -64, z 64. Height sample 64 lies at world y 0 because the origin is 64
  // steps down.
  f->origin = {-float(n) * cell / 2.0f, -64.0f * scale, float(n) * cell / 2.0f};
  f->axisX = {cell, 0.0f, 0.0f};
  f->axisZ = {0.0f, 0.0f, -cell};
  f->axisY = {0.0f, scale, 0.0f};
  f->lodNear = 20.0f;
  f->lodFar = 40.0f;
  f->blockSize = n / D3_FL_BLOCKS;
  f->flags &= uint8_t(~(D3_FL_UNLIT | D3_FL_FIXEDSTEP));
  // Named slots fill the free slots from the first on.
  int32_t next = 0;
  // Emptied before loading because the water build searches these names as terminated strings.
  for (int32_t k = 0; k < D3_FL_SLOTS; ++k) f->textureNames[k][0] = 0;
  for (int32_t k = 0; k < D3_FL_SLOTS; ++k)
    if (d->textureNames[k][0] && d3_fl_LoadSlotTexture(f, next, d->textureNames[k])) ++next;
  // The smallest index becomes slot 0; what then lies outside the eight slots (low seven
  // bits above 7) becomes slot 0, keeping the "no ground" bit.
  uint8_t low = 255;
  for (size_t k = 0; k < nn; ++k) low = f->texinfo[k] < low ? f->texinfo[k] : low;
  for (size_t k = 0; k < nn; ++k) {
    uint8_t b = uint8_t(f->texinfo[k] - low);
    // With a smallest index of 3, the bytes 5, 20 and 145 become 2, 17 and 142; the last two
    // exceed slot 7 and end as 0 and 128.
    if ((b & 0x7F) > 7) b &= 0x80;
    f->texinfo[k] = b;
  }
  // Comes after the renumbering, because the uniform test and the search for water vertices read
  // the final slot numbers.
  d3_fl_AllocMaps(f);
  return f;
}

void d3_fl_AllocMaps(d3_fl_Floor* f) {
  if (!f) return;
  // Makes the water build look the water slot up again from the texture names.
  f->waterSlot = D3_FL_NO_SLOT;
  static const char* const tags[3] = {"d3_fl:Divide0", "d3_fl:Divide1", "d3_fl:Divide2"};
  if (!f->lightOffset) {
    const uint32_t nn = uint32_t(f->size) * uint32_t(f->size);
    f->lightOffset = static_cast<int32_t*>(m_alloc_debug(nn * 4, "d3_fl:LightOffset"));
  }
  // Freed before the reset, which would otherwise lose the only pointers to the buffers.
  for (d3_fl_Block& b : f->blocks) {
    free_block_buffers(b);
    b = d3_fl_Block{};
  }
  alloc_derived(f, tags);
  PrepareFloor(f);
  d3_fl_CalcLight(f);
  f->flags |= D3_FL_DIRTY;
}

// Water heights, region records and light offsets stay too. Pointers are nulled because
// alloc_derived allocates only where it finds null. Until the floor is inflated, d3_fl_GetHeight
// finds no split map and uses the unsplit diagonal, and d3_fl_GetWaterRegion answers -1.
void d3_fl_FreeFloorBuffers(d3_fl_Floor* f) {
  if (!f) return;
  m_free_debug(f->light);
  f->light = nullptr;
  for (uint8_t*& d : f->divide) {
    m_free_debug(d);
    d = nullptr;
  }
  for (d3_fl_Block& b : f->blocks) {
    free_block_buffers(b);
    b.lastLod = 0;
    b.tilePolyCount = 0;
    b.lod = 0;
    b.vertexCount = 0;
  }
}

// A light map allocated here is not computed; d3_fl_SetDivide does that afterwards when relight is
// set.
void d3_fl_Inflate(d3_fl_Floor* f) {
  if (!f) return;
  static const char* const tags[3] = {"d3fl:Inflate(f->divide)", "d3fl:Inflate(f->divide)", "d3fl:Inflate(f->divide)"};
  alloc_derived(f, tags);
  PrepareFloor(f);
  f->flags |= D3_FL_DIRTY;
}

void d3_fl_SetDivide(d3_fl_Floor* f, int32_t mode, int32_t relight) {
  if (!f || mode < 0 || mode > D3_FL_MAX_DIVIDE || (f->divideMode & 0x0F) == mode) return;
  d3_fl_FreeFloorBuffers(f);
  // Only the low four bits hold the shift: 0x31 with mode 2 becomes 0x32. It must change between
  // freeing and inflating, since going from shift 1 to 0 with block size 16 raises the tile points
  // from 100 to 324.
  f->divideMode = uint8_t((f->divideMode & 0xF0) | mode);
  d3_fl_Inflate(f);
  if (relight) d3_fl_CalcLight(f);
}

void d3_fl_SetDirty(d3_fl_Floor* f) {
  if (!f) return;
  f->flags |= D3_FL_DIRTY;
  for (d3_fl_Block& b : f->blocks) b.lastLod = 255;
}

void d3_fl_FreeFloor(d3_fl_Floor* f) {
  if (!f) return;
  // Runs first, while the record and its maps still exist for the hook to read.
  d3_Hook.d3_fl_ReleaseDeviceFloor(f);
  for (auto& level : f->sources)
    for (uint8_t*& s : level) {
      m_free_debug(s);
      s = nullptr;
    }
  for (d3_fl_Block& b : f->blocks) free_block_buffers(b);
  m_free_debug(f->heights);
  m_free_debug(f->texinfo);
  m_free_debug(f->water);
  m_free_debug(f->light);
  m_free_debug(f->lightOffset);
  d3_fl_ReleaseRegions(f);
  for (uint8_t* d : f->divide) m_free_debug(d);
  d3_fl_FlushTextureCache();
  if (d3_TownFloor == f) d3_TownFloor = nullptr;
  m_free_debug(f);
}

void PrepareFloor(d3_fl_Floor* f) {
  if (!f || !f->heights || !f->texinfo) return;
  // Splits come before the water hook, whose shore pass overrides bits of level 0 and would be
  // overwritten in the other order.
  for (int32_t level = 0; level < 3; ++level) calc_divide(f, level);
  d3_Hook.PrepareFloorWater(f);
  const int32_t bs = f->blockSize;
  for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
    for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
      d3_fl_Block& b = f->blocks[r * D3_FL_BLOCKS + c];
      uint8_t lo = 255, hi = 0;
      // Inclusive bounds take in the border shared with the next block: block size 16 reads 17 by
      // 17 vertices. The last block wraps to row or column 0.
      for (int32_t j = r * bs; j <= r * bs + bs; ++j)
        for (int32_t i = c * bs; i <= c * bs + bs; ++i) {
          uint32_t k = (uint32_t(j) & f->mask) * uint32_t(f->size) + (uint32_t(i) & f->mask);
          uint8_t h = f->heights[k];
          lo = h < lo ? h : lo;
          hi = h > hi ? h : hi;
          // Water height 0 means dry and must not pull the minimum down.
          if (f->water && f->water[k]) {
            lo = f->water[k] < lo ? f->water[k] : lo;
            hi = f->water[k] > hi ? f->water[k] : hi;
          }
        }
      b.minHeight = lo;
      b.maxHeight = hi;
      b.lastLod = 255;
    }
  f->flags |= D3_FL_DIRTY;
  // game-d3d8 builds its block meshes here; engine3d's own inflate prepares the floor itself.
  d3_Hook.d3_fl_BuildSubMaps(f);
  // d3_fl_Inflate itself calls PrepareFloor, so calling it from here would recurse without end.
  if (d3_Hook.d3_fl_Inflate != d3_fl_Inflate) d3_Hook.d3_fl_Inflate(f);
}

bool d3_fl_GetHeight(const d3_fl_Floor* f, const d3_Vec3* pos, bool useLod, int32_t* column, int32_t* row,
                     float* height) {
  if (!f || !pos || !f->heights) return false;
  const float cell = d3_fl_CellSize(f);
  float dx = pos->x - f->origin.x, dz = pos->z - f->origin.z;
  if (cell != 0.0f) {
    dx /= cell;
    dz /= -cell;
  }
  const float n = float(f->size);
  // Compared as floats before truncating: far positions and NaN answer false.
  const float fx = dx + 0.5f, fz = dz + 0.5f;
  // Truncation goes towards zero, so values between -1 and 0 give vertex 0. With origin.x -64 and
  // cell 2, x 3.2 gives dx 33.6, fx 34.1 and column 34.
  if (!(fx > -1.0f && fx < n && fz > -1.0f && fz < n)) return false;
  const int32_t col = int32_t(fx), rw = int32_t(fz);
  if (column) *column = col;
  if (row) *row = rw;
  if (!height) return true;
  int32_t step = 1, level = 0;
  if (useLod && f->blockSize > 0) {
    const d3_fl_Block& b = f->blocks[(rw / f->blockSize) * D3_FL_BLOCKS + col / f->blockSize];
    // Drawn steps 2 and 4 use split maps 1 and 2; any other lod value keeps step 1 and map 0.
    if (b.lod == 2 || b.lod == 4) {
      step = b.lod;
      level = step / 2;
    }
  }
  // Clears the low bits to reach the corner of the coarse square: column 13 with step 4 gives 12.
  const int32_t i0 = col & ~(step - 1), j0 = rw & ~(step - 1);
  const float u = (dx - float(i0)) / float(step), v = (dz - float(j0)) / float(step);
  const float a = d3_fl_HeightAt(f, i0, j0), b = d3_fl_HeightAt(f, i0 + step, j0);
  const float c = d3_fl_HeightAt(f, i0, j0 + step), d = d3_fl_HeightAt(f, i0 + step, j0 + step);
  bool split = false;
  if (const uint8_t* map = f->divide[level]) {
    const int32_t cells = f->size / step;
    split = (map[(j0 / step) * cells + i0 / step] & D3_FL_SPLIT) != 0;
  }
  float h;
  // Split joins corners b and c, unsplit joins a and d, and the height lies on the plane of the
  // chosen triangle. With a 10, b 20, c 30, d 12 and u = v = 0.25, split gives 10 + 2.5 + 5 = 17.5
  // and unsplit 30 - 4.5 - 15 = 10.5.
  if (split)
    h = u + v <= 1.0f ? a + u * (b - a) + v * (c - a) : d + (1.0f - u) * (c - d) + (1.0f - v) * (b - d);
  else
    h = u <= v ? c + u * (d - c) + (1.0f - v) * (a - c) : b + (1.0f - u) * (a - b) + v * (d - b);
  *height = h * d3_fl_HeightScale(f) + f->origin.y;
  return true;
}

// ---- the save game's calls ----

void d3_fl_SetTextureSize(int32_t size) { d3_Hook.d3_fl_SetTextureSize(size); }

// The kind is the number of vertices per side, with 0 standing for no floor.
int32_t d3_fl_GetKind(const d3_fl_Floor* floor) { return floor ? floor->size : 0; }

// Only the low three bits of level count, stored from bit 2 up: level 5 sets 20, and level 9 acts
// as 1. The other flags stay.
void d3_fl_SetDetail(d3_fl_Floor* floor, uint8_t level) {
  if (floor) floor->flags = uint8_t((floor->flags & ~D3_FL_FIXEDSTEP) | ((level & 7) << 2));
}
