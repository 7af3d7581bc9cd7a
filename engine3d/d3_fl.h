// Floors: the terrain of a universe as N × N height samples with a texture slot per vertex,
// the derived maps (triangle splits at three divide levels, block height ranges), its life
// cycle (create from a scene's stored maps, deflate, inflate, free) and the height query.
// The scene reader creates floors; the universe owns them; figures, camera tools and the walk
// grid ask for heights. Water regions are d3_fl_water.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// The divide shift new floors take (the value engine start-up passes).
extern int32_t d3_fl_DefaultDivideShift;

// A side the floor's masks can wrap: a power of two from 8 to 1024.
bool d3_fl_SizeValid(int32_t n);

// A floor from the description's stored maps (size > 0, copied); none when heights or texture
// information are missing. Floor pictures are not read here: a description without stored
// maps gives none.
d3_fl_Floor* d3_fl_CreateFloor(const d3_fl_FloorDesc* desc);
// Frees the floor with every map, buffer and region (texture references dropped); null is
// ignored. The town floor pointer is cleared when it named this floor.
void d3_fl_FreeFloor(d3_fl_Floor* floor);
void d3_fl_AllocMaps(d3_fl_Floor* floor);
// Deflate: the light map, divide maps and block draw buffers go; the terrain stays.
void d3_fl_FreeFloorBuffers(d3_fl_Floor* floor);
void d3_fl_Inflate(d3_fl_Floor* floor);
void d3_fl_SetDirty(d3_fl_Floor* floor);
// The divide shift (0 to D3_FL_MAX_DIVIDE) of the floor's blocks: a new one rebuilds the draw
// buffers for it, and with relight the light map; the shift in force, or one outside, does
// nothing.
constexpr int32_t D3_FL_MAX_DIVIDE = 2;
void d3_fl_SetDivide(d3_fl_Floor* floor, int32_t mode, int32_t relight);
// Recomputes splits, water and block ranges after the heights, water or texture info changed.
void PrepareFloor(d3_fl_Floor* floor);
// The nearest vertex of the world point's x and z, and with height the surface's world y
// under it (useLod: as the block is drawn). False outside the floor, for NaN and for none.
bool d3_fl_GetHeight(const d3_fl_Floor* floor, const d3_Vec3* pos, bool useLod, int32_t* column, int32_t* row,
                     float* height);

// A midpoint the crack fixing added to a block, with its map vertex.
struct d3_fl_SplitUpdate {
  d3_DrawPoint* point;
  int32_t column, row;
};
// Capacities of a block's draw buffers, t = block size >> divide shift.
inline int32_t d3_fl_TilePointCapacity(int32_t t) { return (t + 2) * (t + 2); }
inline int32_t d3_fl_TilePolyCapacity(int32_t t) { return (2 * t + 2) * (t + 1); }
inline int32_t d3_fl_SplitCapacity(int32_t t) { return 4 * (t + 2); }
inline int32_t d3_fl_ExtraTripleCapacity(int32_t t) { return (2 * t + 2) * (t + 1) + 8 * t + 16; }

// The block's missing draw buffers (tile points, polygons, split list, extra texture-coordinate
// triples as d3_Poly records), white points and empty polygons; the block is to be rebuilt.
void d3_fl_InitBlockTiles(d3_fl_Block* block, int32_t block_size, int32_t divide_shift);
// The light map made again through d3_Hook (render3d computes it; by default it stays).
void d3_fl_CalcLight(d3_fl_Floor* floor);
// A cell's side in world units and the world height of one height step, as the drawing and the
// height query read them from the floor's axes.
inline float d3_fl_CellSize(const d3_fl_Floor* floor) { return floor->axisX.x; }
inline float d3_fl_HeightScale(const d3_fl_Floor* floor) { return floor->axisY.y; }
// The height sample of vertex (i, j), both wrapped by the floor's mask.
inline uint8_t d3_fl_HeightAt(const d3_fl_Floor* floor, int32_t i, int32_t j) {
  return floor->heights[(uint32_t(j) & floor->mask) * uint32_t(floor->size) + (uint32_t(i) & floor->mask)];
}
// A floor texture slot loaded through d3_Hook's floor texture entry; false when nothing loads.
bool d3_fl_LoadSlotTexture(d3_fl_Floor* floor, int32_t slot, const char* name);
void d3_fl_FlushTextureCache();
