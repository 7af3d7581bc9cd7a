// Floor textures, the tile texture cache and the cell layouts.
#include "render3d/d3_fl_tex.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/bmp.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "host/ddraw.h"
#include "platform/bio.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "render3d/d3_raster.h"
#include "render3d/d3_ts.h"
#include "render3d/d3d.h"
#include "units/dd_vesa/dd_pixel.h"

// Holds the ground pictures of the floors and a fixed pool of tile textures blended from them.
// d3_fl_GetTileTexture looks a block up by the picture slots at its cell corners, and on a miss
// claims a pool entry and marks it as not composed. d3_fl_UploadTile later has
// d3_fl_ComposeTexture blend the pixels and copies them to the surface, while g_entry_of leads
// from a texture back to its entry. Changes of tile size or detail empty the pool and invalidate
// the floors, since existing tiles no longer fit.
d3_fl_CacheEntry* d3_fl_Cache = nullptr;
int32_t d3_fl_CacheSize = 0;
d3_fl_Layout d3_fl_Layouts[D3_FL_LAYOUTS] = {};
d3_Poly d3_fl_WaterTriples[2] = {};
int32_t d3_fl_TileSize = 0;
int32_t d3_fl_TileShift1 = 0, d3_fl_TileShift2 = 0;
int32_t d3_fl_Detail = 0;
uint8_t d3_fl_Weights[3][64 * 64 * 4] = {};

namespace {

using Compositor = void (*)(uint16_t*, const uint8_t*, const uint8_t* const*, int32_t);
// Changes to the MMX version once a pool exists and back again when the pool is freed.
Compositor g_compose = d3_fl_ComposeTile;
// The entry of every tile texture, by the texture's table index (-1: none).
std::vector<int32_t> g_entry_of;
// Texels of a slot or level that has none.
const uint8_t kNoTexels[D3_FL_SOURCE_BYTES] = {};

const char* const kLevelSuffix[3] = {"", "_high_1", "_high_2"};

void set_entry_of(const d3_ts_Texture* t, int32_t entry) {
  const int32_t index = d3_ts_TextureIndex(t);
  if (index < 0) return;
  if (size_t(index) >= g_entry_of.size()) g_entry_of.resize(size_t(index) + 1, -1);
  g_entry_of[size_t(index)] = entry;
}

// A tile texture made by the cache ("*" first) loses every reference.
void release_tile(d3_fl_CacheEntry& e) {
  d3_ts_Texture* t = e.texture;
  if (!t || t->name[0] != '*') return;
  // Done first, while t still holds its references, because the index is looked up from t.
  set_entry_of(t, -1);
  while (t->refs > 0) d3_ts_ReleaseTexture(t);
}

// Bilinear weights for the four corners of a cell, at 64, 32 and 16 texels a side. In the 64
// table, u = 32, v = 0 gives 128, 127, 0, 0 and the centre gives 64, 63, 64, 64. Before the shifts
// the four parts add up to 0xFFFF, so the weights never sum to more than 255 and a blend of bytes
// stays within a byte.
void build_weights() {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t n = 64 >> k, a = 256 / n;
    for (int32_t v = 0; v < n; ++v) {
      const int32_t c = v * a * 256, h = ((0xFFFF - c) >> 8) * a, l = a * (c >> 8);
      for (int32_t u = 0; u < n; ++u) {
        uint8_t* w = &d3_fl_Weights[k][(v * n + u) * 4];
        w[0] = uint8_t((0xFFFF - c - u * h) >> 8);
        w[1] = uint8_t((u * h) >> 8);
        w[2] = uint8_t((c - u * l) >> 8);
        w[3] = uint8_t((u * l) >> 8);
      }
    }
  }
}

// Built from the texture format in use at the time, so that format must be chosen before
// d3_fl_Open runs.
void build_channel_tables() {
  const d3d_PixelFormat& f = d3d_UsedTexFormat.alt;
  uint32_t table[DD_MASK_TABLE_SIZE];
  dd_MakeMaskTables(f.r_mask, f.g_mask, f.b_mask, table);
  std::memcpy(d3_fl_ChannelTable, table, sizeof d3_fl_ChannelTable);
}

// The leading star is what release_tile goes by when it decides whether a texture belongs to the
// cache.
const char* tile_name(int32_t step) { return step >= 4 ? "*fltx4" : step == 2 ? "*fltx2" : "*fltx1"; }

void set_name(d3_ts_Texture* t, const char* name) {
  std::strncpy(t->name, name, D3_NAME_SIZE - 1);
  t->name[D3_NAME_SIZE - 1] = 0;
}

// Reads one 64 × 64 picture as red, green, blue, 0; false for any other size or a bad file.
bool read_source(const char* path, uint8_t* texels) {
  int32_t w = 0, h = 0;
  // The size is checked before loading because the buffer holds exactly one picture of this size.
  if (!GetBMPInfo(path, &w, &h, nullptr) || w != D3_FL_SOURCE_SIDE || h != D3_FL_SOURCE_SIDE) return false;
  return LoadBMPBuffer(path, texels, D3_FL_SOURCE_BYTES, nullptr, BMP_PIXELS | BMP_RGB0) == 1;
}

bool resolve(const char* name, int32_t level, char* path, size_t size) {
  char full[D3_NAME_SIZE + 16];
  std::snprintf(full, sizeof full, "%s%s", name, kLevelSuffix[level]);
  return d3_ts_OpenTextureFile(full, path, size) != nullptr;
}

void free_slot(d3_fl_Floor* f, int32_t slot) {
  // An empty name is what marks a slot as free for d3_fl_LoadFloorTexture. The pointers must be
  // nulled too, since cache entries keep the address of the floor's source table and read it again
  // when composing.
  f->textureNames[slot][0] = 0;
  for (auto& level : f->sources) {
    m_free_debug(level[slot]);
    level[slot] = nullptr;
  }
}

// The texels a cell of the slot reads at the level: the level's own, else a finer or coarser
// one that exists, else none (black).
const uint8_t* source_of(uint8_t* const* sources, int32_t level, uint8_t slot) {
  const int32_t s = slot & (D3_FL_SLOTS - 1);
  if (sources[level * D3_FL_SLOTS + s]) return sources[level * D3_FL_SLOTS + s];
  for (int32_t k = 0; k < 3; ++k)
    if (sources[k * D3_FL_SLOTS + s]) return sources[k * D3_FL_SLOTS + s];
  return kNoTexels;
}

} // namespace

void d3_fl_ComposeTile(uint16_t* dest, const uint8_t* weights, const uint8_t* const* sources, int32_t rows) {
  d3_fl_ComposeTileScalar(dest, weights, sources, rows);
}

void d3_fl_InitTileLayouts() {
  // One texel as a fraction of the tile; 0 before a tile size is set, which avoids the division.
  // Layout 0 is drawn in by this much at each edge: at size 64 its coordinates run from 1/64 to
  // 63/64.
  const float f = d3_fl_TileSize > 0 ? 1.0f / float(d3_fl_TileSize) : 0.0f;
  // Corners of the triples A, B (split cells) and C, D.
  static const int32_t kCorners[4][3][2] = {{{0, 1}, {0, 0}, {1, 0}},
                                            {{1, 0}, {1, 1}, {0, 1}},
                                            {{0, 0}, {1, 1}, {0, 1}},
                                            {{0, 0}, {1, 0}, {1, 1}}};
  for (int32_t l = 0; l < D3_FL_LAYOUTS; ++l) {
    float ou = 0.0f, ov = 0.0f, s = 1.0f, cs = 1.0f, sn = 0.0f;
    // The other layouts get a random offset, scale and rotation, drawn afresh on every call. One
    // transform serves all four triples, so the two triangles of a cell still meet without a seam.
    if (l > 0) {
      ou = float(rnd_LocalRand()) / 32767.0f;
      ov = float(rnd_LocalRand()) / 32767.0f;
      s = 0.9f + float(rnd_LocalRand()) / 98301.0f;
      const float angle = float(rnd_LocalRand()) * 2.0f * 3.14159265358979f / 32767.0f;
      cs = std::cos(angle);
      sn = std::sin(angle);
    }
    for (int32_t t = 0; t < 4; ++t) {
      d3_Poly& p = d3_fl_Layouts[l].triple[t];
      p = d3_Poly{};
      for (int32_t k = 0; k < 3; ++k) {
        const float cx = float(kCorners[t][k][0]), cy = float(kCorners[t][k][1]);
        if (l == 0) {
          p.uv[k * 2] = f + cx * (1.0f - 2.0f * f);
          p.uv[k * 2 + 1] = f + cy * (1.0f - 2.0f * f);
        } else {
          p.uv[k * 2] = s * (cx * cs - cy * sn) + ou;
          p.uv[k * 2 + 1] = s * (cx * sn + cy * cs) + ov;
        }
      }
    }
  }
}

void TextureCache(int32_t count) {
  d3_fl_FreeTextureCache();
  // A count out of range, like a failed allocation, leaves no pool, and d3_fl_GetTileTexture then
  // returns null.
  if (count <= 0 || count > 65536) return;
  d3_fl_Cache = static_cast<d3_fl_CacheEntry*>(
      m_alloc_debug(uint32_t(count) * uint32_t(sizeof(d3_fl_CacheEntry)), "d3_fl:TextureCache"));
  if (!d3_fl_Cache) return;
  // Zeroed entries have a null texture, which is how a free entry is recognised.
  std::memset(d3_fl_Cache, 0, size_t(count) * sizeof(d3_fl_CacheEntry));
  d3_fl_CacheSize = count;
  build_weights();
  g_compose = d3_fl_ComposeTileMMX;
}

void d3_fl_FreeTextureCache() {
  // The textures are released while the entries still exist. g_entry_of holds indices into the
  // pool, so it is dropped together with it.
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i) release_tile(d3_fl_Cache[i]);
  m_free_debug(d3_fl_Cache);
  d3_fl_Cache = nullptr;
  d3_fl_CacheSize = 0;
  g_entry_of.clear();
  g_entry_of.shrink_to_fit();
  g_compose = d3_fl_ComposeTile;
}

// Empties the pool but keeps its memory. The floors are invalidated because they may still refer
// to tiles released here; a current floor that also belongs to a universe is simply marked twice.
void d3_flt_FlushTextureCache() {
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i) {
    release_tile(d3_fl_Cache[i]);
    d3_fl_Cache[i] = d3_fl_CacheEntry{};
  }
  if (d3_CurrentFloor) d3_Hook.d3_fl_SetDirty(d3_CurrentFloor);
  for (const d3_Universe& u : d3_Universes)
    if (u.floor) d3_Hook.d3_fl_SetDirty(u.floor);
}

void d3_flt_SetTextureSize(int32_t a) {
  if (a > 256 || a < 4) return;
  const int32_t b = a < 64 ? a : 64;
  int32_t z = 0;
  while (!((b >> z) & 1)) ++z;
  // The lowest set bit gives the size, so a is meant to be a power of two. 128 gives tile size 64
  // with shifts 0 and 1; 32 gives tile size 32 with shifts 1 and 0. The range check above
  // guarantees a set bit, so the search ends.
  d3_fl_TileSize = 1 << z;
  d3_fl_TileShift1 = 6 - z;
  d3_fl_TileShift2 = (a >> 7) < 2 ? (a >> 7) : 2;
  d3_fl_InitTileLayouts();
  // The size of a pool texture derives from these values, so old tiles must go.
  d3_flt_FlushTextureCache();
}

void d3_flt_SetDetail(int32_t detail) {
  if (detail == d3_fl_Detail) return;
  // Pool textures are created with the detail setting built in, so none may survive the change.
  // The source pictures are then read again, the current floor's only once.
  d3_flt_FlushTextureCache();
  d3_fl_Detail = detail;
  if (d3_CurrentFloor) d3_fl_ReloadFloorTextures(d3_CurrentFloor);
  for (const d3_Universe& u : d3_Universes)
    if (u.floor && u.floor != d3_CurrentFloor) d3_fl_ReloadFloorTextures(u.floor);
}

void d3_fl_Open(int32_t cache_size, int32_t tile_size, int32_t detail, int32_t divide_shift) {
  build_channel_tables();
  TextureCache(cache_size);
  d3_flt_SetTextureSize(tile_size);
  static const float kWater[2][6] = {{0, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1}};
  for (int32_t t = 0; t < 2; ++t) {
    d3_fl_WaterTriples[t] = d3_Poly{};
    std::memcpy(d3_fl_WaterTriples[t].uv, kWater[t], sizeof kWater[t]);
  }
  d3_fl_Detail = detail;
  d3_fl_DefaultDivideShift = divide_shift;
  // Repeated because d3_flt_SetTextureSize returns before building the layouts when the tile size
  // is out of range.
  d3_fl_InitTileLayouts();
}

void d3_fl_Close() {
  d3_fl_FreeTextureCache();
  d3_fl_TileSize = 0;
}

int32_t d3_fl_LoadFloorTexture(d3_fl_Floor* f, const char* name, int32_t slot) {
  if (!f || !name || slot < -1 || slot >= D3_FL_SLOTS) return -1;
  // Slot -1 asks for the first slot without a name; when all are taken the load fails.
  if (slot < 0)
    for (int32_t k = 0; k < D3_FL_SLOTS && slot < 0; ++k)
      if (!f->textureNames[k][0]) slot = k;
  if (slot < 0) return -1;
  // The slot is emptied before the file is looked up, so a failed load leaves it empty. name must
  // not point at the slot's own stored name, which is cleared here.
  free_slot(f, slot);
  char path[512];
  if (!name[0] || !d3_ts_OpenTextureFile(name, path, sizeof path)) {
    std::fprintf(stderr, "Floor-Texture \"%s\" not found!\n", name);
    return -1;
  }
  std::strncpy(f->textureNames[slot], name, D3_NAME_SIZE - 1);
  f->textureNames[slot][D3_NAME_SIZE - 1] = 0;
  // Only the plain name has to exist. A level that is missing, unreadable or of the wrong size
  // stays null, and source_of puts another level in its place.
  for (int32_t level = 0; level < 3; ++level) {
    if (!resolve(f->textureNames[slot], level, path, sizeof path)) {
      std::fprintf(stderr, "%s%s not found (FloorTexture)!\n", f->textureNames[slot], kLevelSuffix[level]);
      continue;
    }
    auto* texels = static_cast<uint8_t*>(m_alloc_debug(D3_FL_SOURCE_BYTES, "d3_fl:fltx_SourceData"));
    if (!texels) continue;
    if (!read_source(path, texels)) {
      m_free_debug(texels);
      continue;
    }
    f->sources[level][slot] = texels;
  }
  return slot;
}

int32_t d3_fl_SetFloorTexture(d3_fl_Floor* f, const char* name, int32_t slot) {
  if (!f || slot < 0 || slot >= D3_FL_SLOTS) return -1;
  free_slot(f, slot);
  const int32_t r = d3_fl_LoadFloorTexture(f, name, slot);
  if (r >= 0) {
    // The cache key is made from slot numbers, not from texels, so without the flush a lookup
    // would return tiles showing the old picture.
    d3_flt_FlushTextureCache();
    d3_Hook.d3_fl_SetDirty(f);
  }
  return r;
}

// Overwrites the loaded pictures in place; levels that were never loaded stay absent. Tiles
// already composed are not touched, which is why d3_flt_SetDetail flushes first.
void d3_fl_ReloadFloorTextures(d3_fl_Floor* f) {
  if (!f) return;
  d3_Hook.d3_fl_SetDirty(f);
  char path[512];
  for (int32_t slot = 0; slot < D3_FL_SLOTS; ++slot)
    for (int32_t level = 0; level < 3; ++level)
      if (f->sources[level][slot] && resolve(f->textureNames[slot], level, path, sizeof path))
        read_source(path, f->sources[level][slot]);
}

d3_ts_Texture* d3_fl_GetTileTexture(const uint8_t* texinfo, int32_t n, int32_t x, int32_t y, int32_t step,
                                    uint8_t* (*sources)[D3_FL_SLOTS]) {
  // n must be a power of two because n - 1 serves as the mask that wraps coordinates at the
  // floor's edge.
  if (!d3_fl_Cache || !texinfo || n <= 0 || (n & (n - 1)) || step < 1 || step > 4) return nullptr;
  // A block of step cells has step + 1 corners a side, stored in rows of five whatever the step:
  // step 1 fills bytes 0, 1, 5 and 6. The rest must be zero, since the checksum covers all 25.
  uint8_t bytes[25] = {};
  for (int32_t r = 0; r <= step; ++r)
    for (int32_t c = 0; c <= step; ++c)
      bytes[r * 5 + c] = texinfo[((y + r) & (n - 1)) * n + ((x + c) & (n - 1))];
  // The universe's number is added because the same slot numbers can stand for other pictures on
  // another universe's floor.
  const uint32_t key = crc32(bytes, sizeof bytes) + uint32_t(d3_CurrentUniverse);
  const uint32_t now = d3_FrameNumber;
  d3_fl_CacheEntry* e = nullptr;
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i) {
    d3_fl_CacheEntry& c = d3_fl_Cache[i];
    if (c.texture && c.step == step && c.key == key) {
      c.lastUsed = now;
      return c.texture;
    }
  }
  for (int32_t i = 0; i < d3_fl_CacheSize && !e; ++i)
    if (!d3_fl_Cache[i].texture) e = &d3_fl_Cache[i];
  if (!e)
    for (int32_t i = 0; i < d3_fl_CacheSize; ++i) {
      d3_fl_CacheEntry& c = d3_fl_Cache[i];
      // Takes the entry unused for longest, but never one used in this frame, as its texture may
      // already be in the draw list. In frame 10, with entries last used in 10, 7 and 8, the 7
      // goes. If all were used in this frame, the caller gets null.
      if (c.lastUsed < now && (!e || c.lastUsed < e->lastUsed)) e = &c;
    }
  if (!e) return nullptr;
  e->lastUsed = now;
  e->step = step;
  std::memcpy(e->keyBytes, bytes, sizeof bytes);
  e->key = key;
  // Only the address of the table is kept, so the floor must outlive the entry or the pool be
  // flushed first.
  e->sources = sources;
  e->tileStep = step;
  e->x = x;
  e->y = y;
  if (!e->texture) {
    // Full resolution for every cell, capped by the tile limit. With a texture size of 128, step 1
    // gives 64, step 2 gives 128, and step 4 is cut from 256 to 128, leaving 32 texels a cell.
    const int32_t a = (64 >> d3_fl_TileShift1) * step, b = d3_fl_TileSize << d3_fl_TileShift2;
    e->size = a < b ? a : b;
    e->texture = d3_ts_CreateDynamicRecord(tile_name(step), e->size, 255, 0, 0, d3_fl_Detail != 0);
    if (!e->texture) {
      *e = d3_fl_CacheEntry{};
      return nullptr;
    }
  } else if (e->size / step > 64) {
    // More than 64 texels a cell no longer fall on whole source texels: made again.
    release_tile(*e);
    const int32_t a = (64 >> d3_fl_TileShift1) * step, b = d3_fl_TileSize << d3_fl_TileShift2;
    e->size = a < b ? a : b;
    e->texture = d3_ts_CreateDynamicRecord(tile_name(step), e->size, 255, 0, 0, d3_fl_Detail != 0);
    if (!e->texture) {
      *e = d3_fl_CacheEntry{};
      return nullptr;
    }
  } else {
    // The record keeps the size it was created with, even if a new one for this step would differ.
    set_name(e->texture, tile_name(step));
  }
  set_entry_of(e->texture, int32_t(e - d3_fl_Cache));
  // The texture still shows its former content until d3_fl_UploadTile runs.
  e->composed = 0;
  return e->texture;
}

d3_fl_CacheEntry* d3_fl_EntryOf(const d3_ts_Texture* t) {
  const int32_t index = d3_ts_TextureIndex(t);
  if (index < 0 || size_t(index) >= g_entry_of.size() || g_entry_of[size_t(index)] < 0) return nullptr;
  d3_fl_CacheEntry* e = &d3_fl_Cache[g_entry_of[size_t(index)]];
  // Confirms that the entry still holds this very texture and not another one.
  return e->texture == t ? e : nullptr;
}

void d3_fl_ComposeTexture(uint16_t* pixels, const d3_fl_CacheEntry* e) {
  if (!pixels || !e || e->tileStep < 1 || e->tileStep > 4 || e->size < e->tileStep) return;
  const int32_t n = e->tileStep, size = e->size, sub = size / n;
  // c is how many source texels a cell spans. Step 4 at size 128 has sub 32, so c is 32, level 1
  // is read and the texel step is 4 bytes. At size 32, sub is 8 but c stays 16, so the step is 8
  // bytes and every second texel is read.
  const int32_t c = sub < 16 ? 16 : sub > 64 ? 64 : sub;
  const int32_t level = c == 64 ? 0 : c >= 32 ? 1 : 2;
  const uint8_t* weights = d3_fl_Weights[c < 32 ? 2 : c < 64 ? 1 : 0];
  d3_fl_TexelStep = 4 * c * n / size;
  // The composer is not passed these strides as arguments; they are globals and must be set before
  // g_compose is called.
  d3_fl_WeightStride = d3_fl_TexelStep * c;
  d3_fl_SourceStride = d3_fl_TexelStep * 64;
  d3_fl_TexelsPerRow = sub;
  d3_fl_DestStride = 2 * size;
  // Every read stays inside the source and weight arrays.
  const int64_t reach = int64_t(sub - 1) * d3_fl_TexelStep + 3;
  if (sub > 64 || int64_t(sub - 1) * d3_fl_WeightStride + reach >= int64_t(sizeof d3_fl_Weights[0])) return;
  uint8_t* none[3 * D3_FL_SLOTS] = {};
  uint8_t* const* sources = e->sources ? &e->sources[0][0] : none;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      // Byte offset of the cell's part of the 64 × 64 picture, so that neighbouring cells continue
      // it. With c = 32, column 3 starts at 96 & 63 = 32 texels, or 128 bytes.
      const int32_t o = ((c * (e->y + j)) & 63) * 256 + ((c * (e->x + i)) & 63) * 4;
      if (o + int64_t(sub - 1) * d3_fl_SourceStride + reach >= D3_FL_SOURCE_BYTES) continue;
      // Upper left, upper right, lower left, lower right: the order of the four weights in
      // d3_fl_Weights.
      const uint8_t* src[4] = {source_of(sources, level, e->keyBytes[j * 5 + i]) + o,
                               source_of(sources, level, e->keyBytes[j * 5 + i + 1]) + o,
                               source_of(sources, level, e->keyBytes[(j + 1) * 5 + i]) + o,
                               source_of(sources, level, e->keyBytes[(j + 1) * 5 + i + 1]) + o};
      g_compose(pixels + (j * sub * size + i * sub), weights, src, sub);
    }
}

bool d3_fl_UploadTile(d3_fl_CacheEntry* e) {
  if (!e || !e->texture) return false;
  d3_ts_Texture* t = e->texture;
  if (!t->surf) d3_ts_RecreateIfAlt(t);
  if (!t->surf) return false;
  const int32_t size = e->size;
  std::vector<uint16_t> tile(size_t(size) * size_t(size));
  // Composed in ordinary memory first, so the surface is locked only for the copy.
  d3_fl_ComposeTexture(tile.data(), e);
  host_DDSurfaceDesc d{};
  if (host_DDSurfaceLock(t->surf, nullptr, &d, HOST_DDLOCK_WAIT) != HOST_DD_OK) return false;
  // The surface must hold the whole tile in 16-bit pixels. Its pitch may be wider than a row,
  // hence the copy row by row.
  if (d.width >= size && d.height >= size && d.format.bit_count == 16 && d.pitch >= size * 2)
    for (int32_t r = 0; r < size; ++r)
      std::memcpy(static_cast<uint8_t*>(d.surface) + size_t(r) * size_t(d.pitch), &tile[size_t(r) * size_t(size)],
                  size_t(size) * 2);
  // Has to come before the unlock, because the pointer in d is valid only while the surface is
  // locked.
  if (d3_fl_Detail) d3d_CopyTexture(t->surf, &d);
  host_DDSurfaceUnlock(t->surf, nullptr);
  e->composed = 1;
  return true;
}
