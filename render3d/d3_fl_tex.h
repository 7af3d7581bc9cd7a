// Floor textures: the source texels of a floor's eight texture slots (three detail levels of
// 64 × 64 red, green, blue, 0 texels each), the cache of composed tile textures shared by all
// floors (a tile blends the textures of its corners by bilinear weights into one 16-bit
// texture), the 64 texture-coordinate layouts of a cell and the module's start and settings.
// The floor drawing asks for tiles; the engine's start and end open and close the module.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

constexpr int32_t D3_FL_SOURCE_SIDE = 64;
constexpr int32_t D3_FL_SOURCE_BYTES = D3_FL_SOURCE_SIDE * D3_FL_SOURCE_SIDE * 4;
constexpr int32_t D3_FL_LAYOUTS = 64;

struct d3_fl_CacheEntry {
  d3_ts_Texture* texture; // none: free
  uint32_t lastUsed;
  int32_t step;
  uint32_t key;
  uint8_t* (*sources)[D3_FL_SLOTS];
  int32_t x, y;
  int32_t size;
  int32_t tileStep;
  uint8_t keyBytes[25];
  uint8_t composed;
};

// Four texture-coordinate triples of a cell: A and B for split cells, C and D for the others
// (the uv fields of each record; the rest stays zero).
struct d3_fl_Layout {
  d3_Poly triple[4];
};

extern d3_fl_CacheEntry* d3_fl_Cache;
extern int32_t d3_fl_CacheSize;
extern d3_fl_Layout d3_fl_Layouts[D3_FL_LAYOUTS];
extern d3_Poly d3_fl_WaterTriples[2];
extern int32_t d3_fl_TileSize; // base tile size b; 0 while the module is closed
extern int32_t d3_fl_TileShift1, d3_fl_TileShift2;
extern int32_t d3_fl_Detail;
extern uint8_t d3_fl_Weights[3][64 * 64 * 4]; // n = 64, 32, 16: row v, column u, 4 weights

void d3_fl_Open(int32_t cache_size, int32_t tile_size, int32_t detail, int32_t divide_shift);
void d3_fl_Close();
void TextureCache(int32_t count);
void d3_fl_FreeTextureCache();
// The bodies of d3_Hook's cache flush and tile size (engine3d's d3_fl_FlushTextureCache and
// d3_fl_SetTextureSize call them): every tile released and every floor to be rebuilt.
void d3_flt_FlushTextureCache();
// A new texture detail (mip maps of the tiles): the cache flushed and every floor's slot
// texels read again; nothing when it is the one in force.
void d3_flt_SetDetail(int32_t detail);
// Ignored outside 4 ... 256; else the base size, its shifts and the layouts, then a flush.
void d3_flt_SetTextureSize(int32_t size);
void d3_fl_InitTileLayouts();
// The slot (-1: the first free one) or -1; levels whose picture is missing stay empty.
int32_t d3_fl_LoadFloorTexture(d3_fl_Floor* floor, const char* name, int32_t slot);
int32_t d3_fl_SetFloorTexture(d3_fl_Floor* floor, const char* name, int32_t slot);
void d3_fl_ReloadFloorTextures(d3_fl_Floor* floor);
// The cached tile of the cell of the given step whose first vertex is (x, y); none when every
// entry was used in this frame.
d3_ts_Texture* d3_fl_GetTileTexture(const uint8_t* texinfo, int32_t n, int32_t x, int32_t y, int32_t step,
                                    uint8_t* (*sources)[D3_FL_SLOTS]);
// The entry a tile texture was made for, null for any other texture.
d3_fl_CacheEntry* d3_fl_EntryOf(const d3_ts_Texture* texture);
// Composes the entry's tile into size × size 16-bit pixels, packed rows.
void d3_fl_ComposeTexture(uint16_t* pixels, const d3_fl_CacheEntry* entry);
// Makes the tile's surface when missing, composes it into the surface and copies it down the
// mip chain when the detail asks; false when the surface cannot be had.
bool d3_fl_UploadTile(d3_fl_CacheEntry* entry);
// The portable compositor (the vector one gives the same pixels).
void d3_fl_ComposeTile(uint16_t* dest, const uint8_t* weights, const uint8_t* const* sources, int32_t rows);
