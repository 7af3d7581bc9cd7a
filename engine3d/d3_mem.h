// Memory accounting of the 3D engine: the bytes an object, a stock geometry, a stream, the
// floor and the walk grid of the current universe take, as the developer page shows them.
// Shared resources carry a counted flag that a report clears first and sets when it counts
// them, so each is counted once per report. The sizes are those of the system's own records
// (named constants below), not of ours.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Part flags of a report.
enum : uint32_t {
  D3_MEM_OBJECTS = 0x001,  // object records and their draw data
  D3_MEM_STOCK = 0x002,    // stock geometries of the levels
  D3_MEM_KEEPSTOCK = 0x004,
  D3_MEM_STREAMS = 0x008,  // streams of the morph slots
  D3_MEM_KEEPSTREAMS = 0x010,
  D3_MEM_KEYFRAMES = 0x020,
  D3_MEM_EVENTS = 0x040,
  D3_MEM_TEXTURES = 0x080,
  D3_MEM_KEEPTEXTURES = 0x100,
  D3_MEM_FLOOR = 0x200,    // universe reports only
  D3_MEM_SUPERMAP = 0x400, // universe reports only
};

// Record sizes.
constexpr int32_t D3_MEMSIZE_OBJECT = 540;
constexpr int32_t D3_MEMSIZE_LIGHTOBJECT = 968;
constexpr int32_t D3_MEMSIZE_DRAWDATA = 2320;
constexpr int32_t D3_MEMSIZE_DRAWPOINT = 80;
constexpr int32_t D3_MEMSIZE_DRAWPOLY = 40;
constexpr int32_t D3_MEMSIZE_STOCK = 716;
constexpr int32_t D3_MEMSIZE_STOCKPOINT = 24;
constexpr int32_t D3_MEMSIZE_STOCK_NOPOINTS = 524;
constexpr int32_t D3_MEMSIZE_STOCKPOLY = 56;
constexpr int32_t D3_MEMSIZE_STOCKNAME = 64; // a texture-set name, per row of a material
constexpr int32_t D3_MEMSIZE_OBJANIM = 60;
constexpr int32_t D3_MEMSIZE_KEY = 88;
constexpr int32_t D3_MEMSIZE_EVENTS = 924;
constexpr int32_t D3_MEMSIZE_FLOOR = 7288;
constexpr int32_t D3_MEMSIZE_WATERREGION = 344;
constexpr int32_t D3_MEMSIZE_SOURCE = 16384; // one floor texture source
constexpr int32_t D3_MEMSIZE_SUPERMAP = 48;
constexpr int32_t D3_MEMSIZE_SPLITUPDATE = 48;
constexpr int32_t D3_MEMSIZE_UV = 24;
constexpr int32_t D3_MEMSIZE_WATERSTRIP = 20;

// Clears the counted flags of the stock objects unless 0x004, of the streams unless 0x010,
// of the textures unless 0x100.
void d3_MemResetCounted(uint32_t flags);
// 0 for none or one already counted.
int32_t d3_StockObjectMemSize(d3_StockObject* stock);
// 0 for none (the walk grid's record counts 0 until it exists).
int32_t d3sm_MemSize(const d3sm_SuperMap* grid);
int32_t d3_FloorMemSize(const d3_fl_Floor* floor, bool reset_textures);
// The object's share under the part flags (the counted flags reset first as the flags say);
// false for none.
bool d3_ObjectMemSize(d3_Object* obj, uint32_t parts, int32_t* out);
// Over the objects of the current universe that the walk mask selects, with the floor and the
// walk grid where the parts ask; the counted flags are cleared first unless keep_counted.
int32_t d3_UniverseMemSize(uint32_t walk_mask, uint32_t parts, bool keep_counted);

// The developer page's figures of the current universe, and its lines as one text.
struct d3_MemPage {
  int32_t textures, objects, stock, supermap, floor, animations, animations_total, total, characters;
};
d3_MemPage d3_MemPageFigures(int32_t characters);
void d3_MemPageText(const d3_MemPage& page, char* out, uint32_t size);
