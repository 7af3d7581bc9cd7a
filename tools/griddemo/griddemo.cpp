// Runs the grid path search on a walk grid drawn in text, or builds the walk grid of a scene
// of the data set, and prints the grid with the path, its length and cost, the cells the
// search expanded and the free cell chosen near the goal.
//
//   griddemo --grid FILE.txt --from X,Y --to X,Y [--set N]
//   griddemo --scene NAME [--data DIR] [--from X,Y --to X,Y] [--set N]
//
// Text grids hold one character per cell (hex digit 0 to E for the terrain, '#' the border);
// the scene is read from DIR/scenes/NAME.ed3 (DIR: the build's data set by default).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_scene.h"
#include "engine3d/pf.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "tests/fixtures/grid_writer.h"

namespace {

// A text grid or a loaded scene ends up as the same kind of walk map, so searching and printing do
// not depend on its source. The parser admits exactly one source, main builds the map, route()
// searches it and writes its result into marks, and print() lays those marks over the terrain.
// marks has one character per cell in row order, so it can be sized only once the map exists. The
// exit code is 2 for wrong usage and 1 for a failed setup or no path.
struct Args {
  std::string grid, scene, data = VOBRA_GAMEDATA_DIR;
  int from[2] = {-1, -1}, to[2] = {-1, -1};
  bool route = false;
  int set = 0;
};

// For "12,7" the first strtol stops at the comma and the second must reach the end of the string.
// The range is tested while the values are still long, and out is written only on success. Whether
// the cell lies inside the grid is not known here.
bool parse_cell(const char* s, int out[2]) {
  char* end = nullptr;
  const long x = std::strtol(s, &end, 10);
  if (!end || *end != ',') return false;
  const long y = std::strtol(end + 1, &end, 10);
  if (!end || *end || x < 0 || y < 0 || x > 4096 || y > 4096) return false;
  out[0] = int(x);
  out[1] = int(y);
  return true;
}

bool parse(int argc, char** argv, Args* a) {
  bool from = false, to = false;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (k == "--grid")
      a->grid = v;
    else if (k == "--scene")
      a->scene = v;
    else if (k == "--data")
      a->data = v;
    else if (k == "--from")
      from = parse_cell(v, a->from);
    else if (k == "--to")
      to = parse_cell(v, a->to);
    else if (k == "--set") {
      char* end = nullptr;
      a->set = int(std::strtol(v, &end, 10));
      if (!end || *end) return false;
    } else
      return false;
  }
  // A route needs both ends: one given without the other, or one that parses beside one that does
  // not, is refused.
  if (from != to) return false;
  a->route = from && to;
  // The two emptiness tests differ only when exactly one source is named. A scene may be printed
  // without a route, but a text grid needs one.
  return a->grid.empty() != a->scene.empty() && (a->route || !a->scene.empty());
}

// The border value 13 is tested first, so it prints as '#' and the letter D does not occur: 12
// gives C, 14 gives E, and 15 or more gives '?'.
char cell_char(uint8_t t) { return t == 13 ? '#' : t < 10 ? char('0' + t) : t < 15 ? char('A' + t - 10) : '?'; }

// The search and what it found; 0 when a path exists.
int route(d3sm_SuperMap* m, const Args& a, std::vector<char>* marks) {
  const int n = m->n;
  // Room for 2048 cells of two bytes, x at i * 2 and y at i * 2 + 1. The path points into this
  // vector, so it must live as long as the path is read.
  std::vector<uint8_t> cells(2 * 2048);
  pf_Path path{0, 2048, cells.data()};
  const uint32_t s = pf_FindPath(&path, m, a.from[0], a.from[1], a.to[0], a.to[1], a.set);
  std::printf("from %d,%d to %d,%d, cost set %d\n", a.from[0], a.from[1], a.to[0], a.to[1], a.set);
  int32_t fx = -1, fy = -1;
  // This is asked whether or not a path was found, so a blocked goal still gets an answer.
  const bool free = ch_FindFreeCell(m, nullptr, nullptr, a.to[0], a.to[1], &fx, &fy, 8, 0);
  if (s == PF_NONE) {
    std::printf("no path (cells expanded %d)\n", pf_LastExpanded());
  } else {
    // The cost is added up again from the returned cells. The start cell is free, and each step
    // pays for the terrain it enters, times 1.41421 if both coordinates change. Two straight steps
    // and a diagonal one over terrain of cost 1 give 3.41.
    float cost = 0.0f;
    for (int i = 1; i < path.length; ++i) {
      const int x = cells[size_t(i * 2)], y = cells[size_t(i * 2 + 1)];
      const bool diagonal = x != cells[size_t(i * 2 - 2)] && y != cells[size_t(i * 2 - 1)];
      cost += (diagonal ? 1.41421f : 1.0f) * pf_CostSets[a.set][m->cells[y * n + x].terrain];
    }
    std::printf("path %d cells, cost %.2f, cells expanded %d\n", path.length, double(cost), pf_LastExpanded());
    // The whole path is starred first, so that S and G, written afterwards, stay visible at its
    // ends. If both ends are the same cell, G remains.
    for (int i = 0; i < path.length; ++i)
      (*marks)[size_t(cells[size_t(i * 2 + 1)] * n + cells[size_t(i * 2)])] = '*';
    (*marks)[size_t(a.from[1] * n + a.from[0])] = 'S';
    (*marks)[size_t(a.to[1] * n + a.to[0])] = 'G';
  }
  if (free)
    std::printf("free cell near the goal %d,%d\n", fx, fy);
  else
    std::printf("no free cell near the goal\n");
  return s == PF_NONE ? 1 : 0;
}

void print(const d3sm_SuperMap* m, const std::vector<char>& marks) {
  for (int y = 0; y < m->n; ++y) {
    std::string row;
    for (int x = 0; x < m->n; ++x) {
      // Zero means no mark, in which case the terrain shows through.
      const char c = marks[size_t(y * m->n + x)];
      row += c ? c : cell_char(m->cells[y * m->n + x].terrain);
    }
    std::printf("%s\n", row.c_str());
  }
}

} // namespace

int main(int argc, char** argv) {
  Args a;
  if (!parse(argc, argv, &a)) {
    std::fprintf(stderr,
                 "usage: griddemo --grid FILE.txt --from X,Y --to X,Y [--set N]\n"
                 "       griddemo --scene NAME [--data DIR] [--from X,Y --to X,Y] [--set N]\n");
    return 2;
  }
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  m_init(65536);
  d3_StartCore();
  d3_CreateEditorCameras();
  int rc = 0;
  d3sm_SuperMap* m = nullptr;
  if (!a.grid.empty()) {
    std::ifstream in(a.grid, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    GridText g;
    std::string why;
    if (!in || !gw_ParseGrid(text.str(), &g, &why)) {
      // When the file cannot be read the parser is not run and why is still empty, hence the fixed
      // text.
      std::fprintf(stderr, "griddemo: %s: %s\n", a.grid.c_str(), in ? why.c_str() : "cannot read");
      return 1;
    }
    // A text grid has no floor behind it, so null is passed and the terrain is copied in cell by
    // cell. If creation fails the loop is skipped and the shared test below reports it.
    m = d3sm_Create(nullptr, g.side, D3SM_WALK_GRID);
    for (size_t k = 0; m && k < g.terrain.size(); ++k) m->cells[k].terrain = g.terrain[k];
  } else {
    if (!vfs_init(a.data.c_str(), VFS_MODE_KEEPCASE)) {
      std::fprintf(stderr, "griddemo: cannot open %s\n", a.data.c_str());
      return 1;
    }
    // The hooks, texture store and polygon lists are set up before the scene is loaded; keep them
    // ahead of d3_LoadScene.
    r3_InstallHooks();
    InitTextures(4096, 0, 0, 16);
    d3_ts_SetTextureArchive("textures/");
    d3_AllocPolyLists(65536);
    const std::string file = "scenes/" + a.scene + ".ed3";
    if (d3_LoadScene(file.c_str(), nullptr, nullptr, a.scene.c_str()) != 1) {
      std::fprintf(stderr, "griddemo: %s does not load\n", file.c_str());
      return 1;
    }
    // Read after loading, since the side comes from the current universe; a side of 0 falls back
    // to 128 cells.
    const int32_t side = d3_CurrentUniversePtr->walk_grid_side ? d3_CurrentUniversePtr->walk_grid_side : 128;
    m = d3sm_Create(d3_CurrentFloor, side, D3SM_WALK_GRID);
    if (m)
      std::printf("scene %s: walk grid %d cells a side, cell %.3f x %.3f, height scale %.4f\n", a.scene.c_str(), m->n,
                  double(m->cell_x), double(-m->cell_z), double(m->height_scale));
  }
  if (!m) {
    std::fprintf(stderr, "griddemo: no grid\n");
    return 1;
  }
  std::vector<char> marks(size_t(m->n) * size_t(m->n), 0);
  if (a.route) rc = route(m, a, &marks);
  print(m, marks);
  // The map goes before the universes, because in scene mode it was created from a floor of the
  // loaded scene.
  d3sm_Free(m);
  d3_DisposeAllUniverses();
  return rc;
}
