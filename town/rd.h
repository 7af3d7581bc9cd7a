// Roads to new buildings: the path from a new building's site front and door to the road
// network, found on a working copy of the town's walk grid with every free building site
// blocked, painted into the town floor's texture map with the simple-path layer. Runs inside
// command execution on every machine alike; it reads only the scene, the grid and the site
// boxes and draws nothing.
#pragma once
#include <cstdint>

#include "engine3d/pf.h"

struct d3_Object;
struct d3_fl_Floor;
struct d3sm_SuperMap;

constexpr int32_t RD_PFAD_ZELLEN = 1024; // cells of a path buffer
constexpr int32_t RD_LAYER_DEFAULT = 2;   // the path layer when the floor names none

// The road working set: the floor painted, the working grid, the path layer, the search's
// buffer and the collected path (pairs of bytes x, y).
struct rd_WegArbeit {
  d3_fl_Floor* floor = nullptr;
  d3sm_SuperMap* grid = nullptr;
  int32_t layer = RD_LAYER_DEFAULT;
  pf_Path puffer{};
  uint8_t puffer_zellen[2 * RD_PFAD_ZELLEN] = {};
  int32_t laenge = 0;
  uint8_t pfad[2 * RD_PFAD_ZELLEN] = {};
};

// Lays the path of a new building's 3D object of the prototype in the town scene: 1 laid,
// 0 not (no floor or grid, no site, no path); a failure leaves the floor as it was.
int rd_LayWeg(d3_Object* obj, int prototype);
// The same on the caller's floor and working grid (changed, not freed).
int rd_LayWegAuf(d3_fl_Floor* floor, d3sm_SuperMap* grid, d3_Object* obj, int prototype);
// Blocks the site's box (found by the site's name) in the working grid: its cells get
// terrain 0. A site without a box is left alone.
void rd_AllBauplatzToSupermap(rd_WegArbeit* work, d3_Object* site);
// The floor's layer named "EINFACHER_WEG", else 2.
int32_t rd_GetWegLayer(const d3_fl_Floor* floor);
// The floor cells that show the path layer.
int32_t rd_CountWegCells(const d3_fl_Floor* floor);
