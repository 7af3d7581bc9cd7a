// Water regions of a floor: every vertex painted with the slot whose name holds "WASSER" is
// water; the wet cells are grouped into connected regions (at most 254) with one record
// each, and every block gets strips of water points and two polygons per water cell. The
// floor preparation calls it; the water ambience asks which region a vertex belongs to.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

constexpr const char* D3_FL_WATER_TEXTURE = "EF_WASS_06A_2T_W_AN0";

// The water build of the floor preparation (the DirectDraw body of d3_Hook.PrepareFloorWater):
// water heights, shore splits, regions, strips, points and polygons.
void d3_fl_BuildWaterPolys(d3_fl_Floor* floor);
void d3_fl_AnimateWater(uint32_t now, int32_t count, d3_fl_WaterRegion* regions);
// The region of the strip covering the vertex, -1 when none (column or row 0 or past N too).
int32_t d3_fl_GetWaterRegion(const d3_fl_Floor* floor, int32_t column, int32_t row);
// 4-connected, no wrap at the map edges; iterative.
void d3_fl_FloodFill(uint8_t* map, int32_t n, int32_t column, int32_t row, uint8_t from, uint8_t to);
// bytes[start..end] the rounded ramp from..to; a run of one entry takes from.
void d3_fl_RampBytes(uint8_t* bytes, int32_t start, int32_t end, int32_t from, int32_t to);
d3_DrawPoint* d3_fl_FindStripPoint(d3_fl_Block* block, int32_t column, int32_t row, uint8_t region);
// Drops every region (with its texture reference) and the region array.
void d3_fl_ReleaseRegions(d3_fl_Floor* floor);
// A new region record with the defaults, holding no texture.
void d3_fl_InitRegion(d3_fl_WaterRegion* region, d3_ts_Texture* texture);
void d3_fl_FreeBlockWater(d3_fl_Block* block);
