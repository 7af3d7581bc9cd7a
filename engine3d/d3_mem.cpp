// Memory accounting: the size rules over the records of the engine.
#include "engine3d/d3_mem.h"

#include <cstdio>
#include <initializer_list>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"

namespace {

// Adds up the bytes that the current universe's objects, stock geometries, streams, textures,
// floor and walk grid take, as fixed record sizes times the counts found in the records. A
// universe report clears the counted flags once, then sends each selected object through
// add_object_cb to d3_ObjectMemSize, which adds the parts its flags ask for. The counted flags sit
// on the shared stock objects and streams, so a resource used by several objects is charged to the
// first one walked. d3_MemPageFigures runs one report per figure and d3_MemPageText prints them.
int64_t level_bytes(const d3_LOD& l) {
  int64_t n = 0;
  // The point buffer counts eight entries more than the level's points. A level of 12 points, 10
  // polygons and 3 texture columns takes 80 * 20 + 40 * 10 + 4 * 3 = 2012 bytes.
  if (l.points) n += int64_t(D3_MEMSIZE_DRAWPOINT) * (l.point_count + 8);
  if (l.polys) n += int64_t(D3_MEMSIZE_DRAWPOLY) * l.poly_count;
  if (l.geometry && l.textures) n += 4 * int64_t(l.geometry->tex_columns);
  return n;
}

// Saturates instead of wrapping, so a sum past 2147483647 shows as that maximum and not as a
// negative size.
int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

struct UniverseWalk {
  uint32_t parts;
  int64_t sum;
};

// The parts in the walk record must carry the keep flags; without them each object would clear the
// marks left by the objects before it and shared resources would count again.
int32_t add_object_cb(d3_Object* o, void* user) {
  auto* w = static_cast<UniverseWalk*>(user);
  int32_t n = 0;
  if (d3_ObjectMemSize(o, w->parts, &n)) w->sum += n;
  return 1;
}

} // namespace

void d3_MemResetCounted(uint32_t flags) {
  if (!(flags & D3_MEM_KEEPSTOCK))
    for (d3_StockObject* s = d3_FirstStockObject(); s; s = d3_NextStockObject(s)) s->counted = 0;
  if (!(flags & D3_MEM_KEEPSTREAMS))
    for (tp_veranimstream* s = d3_FirstAnimStream(); s; s = d3_NextAnimStream(s)) s->counted = 0;
  if (!(flags & D3_MEM_KEEPTEXTURES)) d3_Hook.TexturesResetCounted();
}

int32_t d3_StockObjectMemSize(d3_StockObject* s) {
  if (!s || s->counted) return 0;
  s->counted = 1;
  // With 2 columns, 3 rows, 100 points and 50 polygons: 6 * 64 = 384 for the names, 716 + 2400 for
  // the points and 2800 for the polygons, 6300 bytes in all.
  int64_t n = int64_t(s->tex_columns) * s->tex_rows * D3_MEMSIZE_STOCKNAME;
  n += s->points ? D3_MEMSIZE_STOCK + int64_t(D3_MEMSIZE_STOCKPOINT) * s->point_count : D3_MEMSIZE_STOCK_NOPOINTS;
  n += int64_t(D3_MEMSIZE_STOCKPOLY) * s->poly_count;
  return clamp32(n);
}

int32_t d3sm_MemSize(const d3sm_SuperMap* grid) {
  if (!grid) return 0;
  const int64_t cells = int64_t(grid->n) * grid->n;
  // A grid of side 10 with both arrays takes 48 + 100 + 2400 = 2548 bytes.
  int64_t size = 48;
  if (grid->heights) size += cells;
  if (grid->cells) size += 24 * cells;
  return int32_t(size);
}

int32_t d3_FloorMemSize(const d3_fl_Floor* f, bool reset_textures) {
  if (!f) return 0;
  if (reset_textures) d3_Hook.TexturesResetCounted();
  const int64_t n2 = int64_t(f->size) * f->size;
  int64_t n = D3_MEMSIZE_FLOOR;
  for (const uint8_t* map : {f->heights, f->texinfo, f->water, f->light})
    if (map) n += n2;
  // Each table has half the side of the one before: for size 256 they add 65536, 16384 and 4096
  // bytes.
  for (int i = 0; i < 3; ++i)
    if (f->divide[i]) n += (int64_t(f->size >> i)) * (f->size >> i);
  for (const auto& level : f->sources)
    for (const uint8_t* src : level)
      if (src) n += D3_MEMSIZE_SOURCE;
  if (f->waterRegionCount && f->waterRegions) {
    n += int64_t(D3_MEMSIZE_WATERREGION) * f->waterRegionCount;
    for (int32_t i = 0; i < f->waterRegionCount; ++i) n += d3_Hook.d3_TextureMemSize(f->waterRegions[i].texture, 1);
  }
  // The low four bits of divideMode halve the block's side that many times. With blockSize 16 and
  // a shift of 1, d is 8: a block's tile points take 80 * 10 * 10 = 8000 bytes and its tile
  // polygons 40 * 18 * 9 = 6480.
  const int64_t d = int64_t(f->blockSize) >> (f->divideMode & 0x0F);
  for (const d3_fl_Block& b : f->blocks) {
    if (b.tilePoints) n += D3_MEMSIZE_DRAWPOINT * (d + 2) * (d + 2);
    if (b.tilePolys) n += D3_MEMSIZE_DRAWPOLY * (2 * d + 2) * (d + 1);
    if (b.splitUpdate) n += D3_MEMSIZE_SPLITUPDATE * (d + 2);
    if (b.bpBuffer) n += D3_MEMSIZE_UV * ((2 * d + 2) * (d + 1) + b.bpReserve);
    if (b.waterPoints) n += int64_t(D3_MEMSIZE_DRAWPOINT) * b.waterPointCount;
    if (b.waterPolys) n += int64_t(D3_MEMSIZE_DRAWPOLY) * b.waterPolyCount;
    if (b.waterStrips) n += D3_MEMSIZE_WATERSTRIP * (int64_t(f->blockSize) * f->blockSize / 2);
  }
  return clamp32(n);
}

bool d3_ObjectMemSize(d3_Object* o, uint32_t parts, int32_t* out) {
  if (!o || !out) return false;
  // The keep bits in parts decide which marks survive from an earlier call; a lone object's report
  // passes none and starts afresh.
  d3_MemResetCounted(parts);
  int64_t n = 0;
  d3_DrawData* d = o->draw;
  const int32_t levels = d ? (d->lod_count > D3_MAX_LODS ? D3_MAX_LODS : d->lod_count) : 0;
  if (parts & D3_MEM_OBJECTS) {
    n += o->light_info ? D3_MEMSIZE_LIGHTOBJECT : D3_MEMSIZE_OBJECT;
    if (d) {
      n += D3_MEMSIZE_DRAWDATA;
      for (int32_t i = 0; i < levels; ++i) n += level_bytes(d->lods[i]);
      // The mirror buffers are sized by the level now in use, or by the first one while none is
      // chosen.
      const d3_LOD* shown = o->lod ? o->lod : &d->lods[0];
      if (d->mirror_points) n += int64_t(D3_MEMSIZE_DRAWPOINT) * (shown->point_count + 8);
      if (d->mirror_polys) n += int64_t(D3_MEMSIZE_DRAWPOLY) * shown->poly_count;
      const d3_LOD& fourth = d->lods[D3_MAX_LODS - 1];
      if (fourth.points) n += int64_t(D3_MEMSIZE_DRAWPOINT) * fourth.point_count;
      if (fourth.polys) n += int64_t(D3_MEMSIZE_DRAWPOLY) * fourth.poly_count;
    }
  }
  if (d && (parts & D3_MEM_STOCK)) {
    for (int32_t i = 0; i < levels; ++i) n += d3_StockObjectMemSize(d->lods[i].geometry);
    n += d3_StockObjectMemSize(d->lods[D3_MAX_LODS - 1].geometry);
  }
  if (d && (parts & D3_MEM_STREAMS))
    for (int32_t i = 0; i < levels; ++i) {
      if (!d->lods[i].morphing) continue;
      // Two slots playing the same stream add it once, as the first one sets its mark.
      for (d3_MorphSlot& slot : d->lods[i].slots)
        if (slot.stream && !slot.stream->counted) {
          slot.stream->counted = 1;
          n += d3_AnimStreamSize(slot.stream);
        }
    }
  if (d && (parts & D3_MEM_TEXTURES))
    for (int32_t i = 0; i < levels; ++i) {
      const d3_LOD& l = d->lods[i];
      for (int32_t c = 0; l.textures && l.geometry && c < l.geometry->tex_columns; ++c)
        n += d3_Hook.d3_TextureMemSize(l.textures[c], 1);
    }
  if ((parts & D3_MEM_KEYFRAMES) && o->anim) n += D3_MEMSIZE_OBJANIM + int64_t(D3_MEMSIZE_KEY) * o->anim->count;
  if ((parts & D3_MEM_EVENTS) && o->events) n += D3_MEMSIZE_EVENTS;
  *out = clamp32(n);
  return true;
}

int32_t d3_UniverseMemSize(uint32_t walk_mask, uint32_t parts, bool keep_counted) {
  if (!keep_counted) d3_MemResetCounted(0);
  // The flags were cleared above if asked, so the keep bits go in here to make the marks last over
  // the whole walk.
  UniverseWalk w{parts | D3_MEM_KEEPSTOCK | D3_MEM_KEEPSTREAMS | D3_MEM_KEEPTEXTURES, 0};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, walk_mask, add_object_cb, &w);
  if ((parts & D3_MEM_FLOOR) && d3_CurrentFloor) w.sum += d3_FloorMemSize(d3_CurrentFloor, false);
  if ((parts & D3_MEM_SUPERMAP) && d3_CurrentUniversePtr && d3_CurrentUniversePtr->walk_grid)
    w.sum += d3sm_MemSize(d3_CurrentUniversePtr->walk_grid);
  return clamp32(w.sum);
}

d3_MemPage d3_MemPageFigures(int32_t characters) {
  d3_MemPage p{};
  p.textures = d3_UniverseMemSize(D3_WALK_ALL, D3_MEM_TEXTURES, false);
  p.objects = d3_UniverseMemSize(D3_WALK_ALL, D3_MEM_OBJECTS, false);
  p.stock = d3_UniverseMemSize(D3_WALK_ALL, D3_MEM_STOCK, false);
  p.supermap = d3_CurrentUniversePtr ? d3sm_MemSize(d3_CurrentUniversePtr->walk_grid) : 0;
  // Clearing the texture marks first lets the floor's water textures count in full, even where an
  // object's texture report has just marked them.
  p.floor = d3_FloorMemSize(d3_CurrentFloor, true);
  p.animations = d3_UniverseMemSize(D3_WALK_ALL, D3_MEM_STREAMS | D3_MEM_KEYFRAMES, false);
  int64_t all = 0;
  // Walks the whole stream stock and ignores the marks, so streams that no slot plays are
  // included. This figure stays out of the total below, which takes the streams in use from
  // p.animations.
  for (tp_veranimstream* s = d3_FirstAnimStream(); s; s = d3_NextAnimStream(s)) all += d3_AnimStreamSize(s);
  p.animations_total = clamp32(all);
  p.total = clamp32(int64_t(p.textures) + p.objects + p.stock + p.supermap + p.floor + p.animations);
  p.characters = characters;
  return p;
}

void d3_MemPageText(const d3_MemPage& p, char* out, uint32_t size) {
  // A size of 0 leaves no room even for the terminator; a short buffer gets a cut but terminated
  // text.
  if (!out || size == 0) return;
  snprintf(out, size,
           "Memory used in this universe:$A"
           "Textures:$4T%i Bytes$A"
           "Object-Instances:$4T%i Bytes$A"
           "StockObjects:$4T%i Bytes$A"
           "Supermap:$4T%i Bytes$A"
           "Floor:$4T%i Bytes$A"
           "Animations:$4T%i Bytes$A"
           "Animations total:$4T%i Bytes$A"
           "Total:$4T%i Bytes$2A"
           "Charactercount:$4T%i$A",
           p.textures, p.objects, p.stock, p.supermap, p.floor, p.animations, p.animations_total, p.total,
           p.characters);
}
