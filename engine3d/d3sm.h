// Walk grid (supermap): a square grid of N × N cells over a universe's ground, each with a
// height byte and, in a full map, a cell with its terrain and the path search's node state.
// Built from the universe's floor and from the footprints of its meshes; the engine keeps a
// heights-only grid of the current universe, each universe may keep a walk grid. Figures,
// animals, locations and cutscenes convert world positions, screen points and cells here.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Terrain values of a cell.
enum : uint8_t {
  D3SM_NO_GROUND = 0,
  D3SM_DEFAULT = 1,
  D3SM_BLOCKED = 11, // also the "WEG" floor class
  D3SM_INNER = 12,   // a blocked cell whose four neighbours are blocked
  D3SM_BORDER = 13,
  D3SM_OTHER = 14, // a slot name without any keyword
};
constexpr int32_t D3SM_TERRAIN_CLASSES = 15;

// Footprint flags of a fill.
enum : uint8_t {
  D3SM_FP_CLEAR = 1,
  D3SM_FP_HEIGHTS = 2,
  D3SM_FP_BLOCK = 4,
};
// Flag byte C of an object as the build reads it.
enum : uint8_t {
  D3_C_NOGRID1 = 0x04, // left out of grids of kind 1
  D3_C_NOGRID2 = 0x08, // left out of grids of kind 2
  D3_C_CLEARING = 0x10,
  D3_C_BLOCKING = 0x20,
  D3_C_FLAT = 0x40,
};
// Grid kinds.
enum : uint8_t {
  D3SM_HEIGHT_GRID = 1,
  D3SM_WALK_GRID = 2,
};
constexpr uint32_t D3SM_NONE = 0xFFFFFFFFu; // no cell
constexpr int32_t D3SM_MIN_SIDE = 8;
constexpr int32_t D3SM_MAX_SIDE = 256;

// Keywords of the floor terrain classes, searched in this order in an upper-cased slot name.
constexpr const char* d3sm_TerrainKeywords[D3SM_TERRAIN_CLASSES] = {
    "_ill*", "_unk*", "SAND", "ERDE", "WIESE",  "MOOR", "PFLASTER", "KIESEL",
    "FELS",  "EIS",   "WASSER", "WEG", "WEG", "_ill*", ""};

struct d3sm_Cell {
  uint8_t terrain;
  uint32_t stamp; // search in which the search fields are valid
  float f, g, h;
  uint8_t side;       // 1 open, 2 closed, 4 start side, 8 goal side
  uint32_t next, prev; // open list, D3SM_NONE for none
  uint32_t parent;
};

struct d3sm_SuperMap {
  float origin_x, origin_y, origin_z; // cell (0, 0) at height byte 0
  float cell_x;       // world x per column
  float height_scale; // world y per height unit
  float cell_z;       // world z per row, negative
  int32_t n;
  d3sm_Cell* cells; // n × n, none in a heights-only map
  uint8_t* heights; // n × n
  uint8_t kind;
};

// N = 0: none. |N| cells a side (a power of two from 8 to 256; any other value is logged and
// becomes 64), heights only for a negative N; built from the floor and the current universe.
d3sm_SuperMap* d3sm_Create(d3_fl_Floor* floor, int32_t side, int32_t kind);
void d3sm_Free(d3sm_SuperMap* map);
// Rebuilds the map from the floor (or none) and the meshes of the current universe; nothing
// without a map, cells a side, heights or current camera.
void d3sm_Build(d3sm_SuperMap* map, d3_fl_Floor* floor);
void d3sm_HeightsFromFloor(d3_fl_Floor* floor, d3sm_SuperMap* map);
// The terrain class of a floor vertex (wrapped into the floor).
uint8_t d3sm_TerrainAt(int32_t x, int32_t z, d3_fl_Floor* floor);
// Blocked cells whose four neighbours are blocked become inner cells.
void d3sm_FlagInnerBlocked(d3sm_SuperMap* map);

// The cell of a world position (and the interpolated ground height); false outside the grid
// or without out cells, the outputs then untouched.
bool d3sm_3D2SuperMap(const d3sm_SuperMap* map, const d3_Vec3* pos, int32_t* x, int32_t* z, float* height);
// The world position of a cell's corner at its height; false outside.
bool d3sm_SuperMap2_3D(const d3sm_SuperMap* map, int32_t x, int32_t z, d3_Vec3* out);
// The cell seen at a screen point from the current camera; false when the ray leaves first.
// engine3d's body of d3_Hook.d3sm_Screen2SuperMap, which the callers use.
bool d3sm_Screen2SuperMapEngine(const d3sm_SuperMap* map, float sx, float sy, int32_t* x, int32_t* z);
// The nearest cell (rings of growing Manhattan distance) that is neither no ground nor border.
bool d3sm_FindFreeCell(const d3sm_SuperMap* map, int32_t x, int32_t z, int32_t* out_x, int32_t* out_z);
