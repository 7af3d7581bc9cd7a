// Walk-grid footprints and the ray pick of game-d3d8. Each mesh stamps its faces into the grid
// from its geometry's base positions and corner indices (never the device): floor faces by
// winding, walls thickened, through a triangle rasteriser in 16.16 fixed point that keeps the
// greater height and writes the clearing (0) or blocking (11) terrain with a margin. The same
// rasteriser fills the heights-only shadow height map of a universe without a floor.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3sm_SuperMap;
struct d3sm_Cell;

namespace d8 {

// Mode flags of a stamp.
enum : uint8_t { D8SM_CLEAR = 0x01, D8SM_HEIGHTS = 0x02, D8SM_BLOCK = 0x04 };

// One edge of the rasteriser: x and height at the current row, their steps a row (16.16).
struct d3sm_Edge {
  int32_t from, to; // vertex numbers
  int64_t x, slope, h, h_slope;
  int32_t rows_end; // first row below the edge (ceil of its bottom)
};

// The rasteriser's state of one triangle.
struct d3sm_Raster {
  int64_t x[3], z[3], h[3]; // 16.16, in drawing order
  int64_t gradient;         // height step along x (16.16)
  d3sm_Edge left, right;
  uint8_t* heights; // grid rows (none: no heights)
  d3sm_Cell* cells; // none: no terrain
  int32_t n;
  int32_t margin;
};

// The triangle of three grid points (cx, cz pairs) with their height bytes into the height
// bytes and cells (either may be none) of an n × n grid.
void d3sm_RasterTriangle(const float points[6], const uint8_t heights[3], uint8_t* heightmap, int32_t n,
                         uint8_t flags, d3sm_Cell* cells, int32_t margin);
// The attributed (left) edge and the other edge from vertex a to b; false for an edge of no
// height (no rows, nothing set up).
bool d3sm_SetupEdgeA(d3sm_Raster* r, int32_t a, int32_t b);
bool d3sm_SetupEdgeB(d3sm_Raster* r, int32_t a, int32_t b);
// Rows from first_row (count of them) between the two edges.
void d3sm_FillSpans(d3sm_Raster* r, int32_t rows, uint8_t flags, bool first_half, int32_t first_row);
// The value into the terrain of count consecutive cells.
void d3sm_FillCells(uint8_t value, int32_t count, d3sm_Cell* first);

// One mesh's footprint into the grid (1: the build's walk goes on).
int32_t d3sm_StampObject(d3_Object* obj, d3sm_SuperMap* grid);
// The cell the view ray through the screen point hits (true), from the current camera.
bool d3sm_Screen2SuperMap(const d3sm_SuperMap* grid, float sx, float sy, int32_t* x, int32_t* z);

// Puts the stamping and the ray into d3_Hook.
void d8_InstallWalkGridHooks();

} // namespace d8
