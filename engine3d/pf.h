// Grid path search on a walk grid: a bidirectional weighted A* that keeps its node state in
// the grid's cells (valid while a cell's stamp equals the search counter), the five terrain
// cost sets, and the nearest walkable cell around a cell. Main thread only; one search at a
// time (the search state is module-global).
#pragma once
#include <cstdint>

#include "engine3d/d3sm.h"

constexpr int32_t PF_COST_SETS = 5;
constexpr float PF_HEURISTIC = 7.0f;
constexpr uint32_t PF_NONE = 0xFFFFFFFFu; // outside every index of a 256-side grid

// Costs by terrain value; a negative cost is impassable.
constexpr float pf_CostSets[PF_COST_SETS][D3SM_TERRAIN_CLASSES] = {
    {999, 20, 30, 30, 30, 30, 1, 30, 40, 30, -1, 10, 0.5f, -1, 99},
    {99, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.25f, 0.75f, -1, 99},
    {99, 50, 50, 50, 50, 50, 1, 50, 60, 50, -1, 10, 0.5f, -1, 99},
    {99, 50, 50, 50, 50, 50, 1, 50, 50, 50, -1, 1, 1, -1, 99},
    {99, 1, 1, 1, 1, 1, 1, 1, 1, 1, 99, 1, 1, -1, 1},
};

// Neighbours in the order the search visits them, straight ones first.
struct pf_Step {
  int8_t dx, dy;
  float length;
};
constexpr pf_Step pf_Neighbours[8] = {{-1, 0, 1.0f},     {0, -1, 1.0f},     {1, 0, 1.0f},      {0, 1, 1.0f},
                                      {-1, -1, 1.41421f}, {1, -1, 1.41421f}, {1, 1, 1.41421f}, {-1, 1, 1.41421f}};

// The caller's path buffer: capacity pairs of bytes (x, y).
struct pf_Path {
  int32_t length;
  int32_t capacity;
  uint8_t* cells;
};

// The path from (sx, sy) to (gx, gy), both included, cut at the buffer's capacity; the start
// cell's index, or PF_NONE (and an empty buffer) when there is no grid, a cell lies outside,
// the cost set is not one of the five or no path exists.
uint32_t pf_FindPath(pf_Path* path, d3sm_SuperMap* grid, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                     int32_t cost_set);
// Cells the last search expanded (for the tools and the benchmark).
int32_t pf_LastExpanded();

// Mode bits of ch_FindFreeCell.
enum : uint32_t {
  CH_FREE_BEST = 0x01,
  CH_FREE_EXACT = 0x10,
};
// A walkable cell (neither no ground nor border) near (x, y): the first found by rings of
// growing radius below limit, or in best mode the one with the smallest distance to the from
// point plus distance to the reference point. False with (x, y) in the out values when none.
bool ch_FindFreeCell(const d3sm_SuperMap* grid, const d3_Vec3* from, const d3_Vec3* target, int32_t x, int32_t y,
                     int32_t* out_x, int32_t* out_y, int32_t limit, uint32_t mode);
