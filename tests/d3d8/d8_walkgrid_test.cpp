// game-d3d8's walk-grid footprints: the 16.16 rasteriser's rows, spans, edges of no height and
// margin, the stamping of a mesh's faces (walls thickened, NaN corners skipped), the ray pick
// from the camera, and the demo town's walk grid pinned as CRC-32, built twice here and once in
// a child process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_sm.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3sm.h"
#include "host/system.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "tests/d3d8/d8_support.h"

using namespace d8;

namespace {

constexpr int32_t N = 16;

struct Grid {
  std::vector<uint8_t> heights = std::vector<uint8_t>(N * N, 0);
  std::vector<d3sm_Cell> cells = std::vector<d3sm_Cell>(N * N, d3sm_Cell{1, 0, 0, 0, 0, 0, 0, 0, 0});
  uint8_t terrain(int32_t x, int32_t z) const { return cells[size_t(z * N + x)].terrain; }
  // The columns of a row with that terrain, as a string of x and '.'.
  std::string row(int32_t z, uint8_t value) const {
    std::string s;
    for (int32_t x = 0; x < N; x++) s += terrain(x, z) == value ? 'x' : '.';
    return s;
  }
};

void raster(Grid& g, std::vector<float> p, uint8_t flags, int32_t margin, std::vector<uint8_t> h = {10, 10, 10}) {
  d3sm_RasterTriangle(p.data(), h.data(), g.heights.data(), N, flags, g.cells.data(), margin);
}

TEST(WalkGridRaster, RowsFromTheTopsCeilingToTheBottomsWithSpansFromTheLeftCeiling) {
  Grid g;
  raster(g, {1.2f, 1.2f, 4.8f, 1.2f, 1.2f, 4.8f}, D8SM_BLOCK, 0);
  EXPECT_EQ(g.row(1, 11), "................");
  EXPECT_EQ(g.row(2, 11), "..xx............");
  EXPECT_EQ(g.row(3, 11), "..x.............");
  // Row 4 runs but its span, from 2 to the right edge's ceiling 2, is empty.
  EXPECT_EQ(g.row(4, 11), "................");
  EXPECT_EQ(g.row(5, 11), "................");
  // The other winding gives the same cells.
  Grid r;
  raster(r, {1.2f, 4.8f, 4.8f, 1.2f, 1.2f, 1.2f}, D8SM_BLOCK, 0);
  for (int32_t z = 0; z < N; z++) EXPECT_EQ(r.row(z, 11), g.row(z, 11)) << z;
}

TEST(WalkGridRaster, EdgesWithoutHeightDrawNoRowsOfTheirOwn) {
  struct Case {
    const char* what;
    std::vector<float> p;
    int32_t first_row, last_row; // -1: no rows
  };
  const Case cases[] = {
      {"flat top edge", {1.0f, 2.0f, 6.0f, 2.0f, 3.5f, 5.0f}, 2, 4},
      {"flat bottom edge (its top row a point)", {3.5f, 2.0f, 6.0f, 5.0f, 1.0f, 5.0f}, 3, 4},
      {"all on one row", {1.0f, 2.0f, 6.0f, 2.0f, 3.0f, 2.0f}, -1, -1},
      {"less than a row high", {1.0f, 2.2f, 6.0f, 2.2f, 3.0f, 2.7f}, -1, -1},
      {"one row crossed", {1.0f, 2.5f, 6.0f, 2.5f, 3.0f, 3.4f}, 3, 3},
  };
  for (const Case& c : cases) {
    Grid g;
    raster(g, c.p, D8SM_BLOCK, 0);
    int32_t first = -1, last = -1;
    for (int32_t z = 0; z < N; z++)
      if (g.row(z, 11) != std::string(N, '.')) {
        if (first < 0) first = z;
        last = z;
      }
    EXPECT_EQ(first, c.first_row) << c.what;
    EXPECT_EQ(last, c.last_row) << c.what;
  }
}

TEST(WalkGridRaster, TheMarginDilatesTheBlockedFootprintAndClearingWritesZero) {
  Grid g;
  raster(g, {4.0f, 4.0f, 8.0f, 4.0f, 4.0f, 8.0f}, D8SM_BLOCK, 2);
  // Rows 4..7 widened by 2; above and below one cell and then no cell wider per row.
  EXPECT_EQ(g.row(2, 11), "....xxxx........");
  EXPECT_EQ(g.row(3, 11), "...xxxxxx.......");
  EXPECT_EQ(g.row(4, 11), "..xxxxxxxx......");
  EXPECT_EQ(g.row(7, 11), "..xxxxx.........");
  EXPECT_EQ(g.row(8, 11), "...xxx..........");
  EXPECT_EQ(g.row(9, 11), "....x...........");
  EXPECT_EQ(g.row(10, 11), "................");
  EXPECT_EQ(g.row(1, 11), "................");
  // Clipped at the grid's edge.
  Grid e;
  raster(e, {0.5f, 0.5f, 3.0f, 0.5f, 0.5f, 3.0f}, D8SM_BLOCK, 4);
  EXPECT_EQ(e.terrain(0, 0), 11);
  // The clear flag writes terrain 0; the heights stay without their flag.
  Grid c;
  raster(c, {4.0f, 4.0f, 8.0f, 4.0f, 4.0f, 8.0f}, D8SM_CLEAR | D8SM_BLOCK, 0);
  EXPECT_EQ(c.row(5, 0), "....xxx.........");
  EXPECT_EQ(c.heights[5 * N + 5], 0);
}

TEST(WalkGridRaster, HeightsFollowThePlaneAndKeepTheMaximum) {
  Grid g;
  // Height 10 at x 2, rising 10 a column.
  raster(g, {2.0f, 2.0f, 12.0f, 2.0f, 2.0f, 12.0f}, D8SM_HEIGHTS, 0, {10, 110, 10});
  EXPECT_EQ(g.heights[3 * N + 2], 10);
  EXPECT_EQ(g.heights[3 * N + 6], 50);
  EXPECT_EQ(g.terrain(6, 3), 1); // no terrain without its flag
  raster(g, {2.0f, 2.0f, 12.0f, 2.0f, 2.0f, 12.0f}, D8SM_HEIGHTS, 0, {30, 30, 30});
  EXPECT_EQ(g.heights[3 * N + 2], 30);
  EXPECT_EQ(g.heights[3 * N + 6], 50);
  // Without cells only heights are written; without heights only cells.
  std::vector<uint8_t> h(N * N, 0);
  const float p[6] = {2, 2, 12, 2, 2, 12};
  const uint8_t hb[3] = {40, 40, 40};
  d3sm_RasterTriangle(p, hb, h.data(), N, D8SM_BLOCK | D8SM_HEIGHTS, nullptr, 2);
  EXPECT_EQ(h[3 * N + 3], 40);
  std::vector<d3sm_Cell> cells(N * N);
  d3sm_RasterTriangle(p, hb, nullptr, N, D8SM_HEIGHTS, cells.data(), 0);
  for (const d3sm_Cell& c : cells) EXPECT_EQ(c.terrain, 0);
}

// A geometry of points and faces, and a mesh object of it at a position.
struct Mesh {
  d3_StockObject stock = {};
  std::vector<d3_Point> points;
  std::vector<d3_Poly> polys;
  d3_Object obj = {};
  d3_LOD lod = {};
  d3_DrawData draw = {};
  Mesh(std::vector<d3_Vec3> pos, std::vector<std::array<int32_t, 3>> faces, uint8_t flags_c = D3_C_BLOCKING) {
    for (const d3_Vec3& p : pos) points.push_back({p, {0, 1, 0}});
    for (const auto& f : faces) {
      d3_Poly q = {};
      q.idx[0] = f[0], q.idx[1] = f[1], q.idx[2] = f[2];
      q.texture = -1, q.material = 0;
      polys.push_back(q);
    }
    stock.points = points.data(), stock.point_count = int32_t(points.size());
    stock.polys = polys.data(), stock.poly_count = int32_t(polys.size());
    obj.type = D3_TYPE_MESH;
    d3_MatrixIdentity(&obj.matrix);
    obj.flags_c = flags_c;
    lod.geometry = &stock;
    obj.lod = &lod;
    obj.draw = &draw;
  }
  ~Mesh() { d3_ReleaseStockMeshes(&stock); }
};

d3sm_SuperMap grid_of(Grid& g) {
  d3sm_SuperMap m = {};
  m.origin_x = 0.0f, m.origin_y = 0.0f, m.origin_z = 0.0f;
  m.cell_x = 10.0f, m.height_scale = 1.0f, m.cell_z = 10.0f;
  m.n = N, m.cells = g.cells.data(), m.heights = g.heights.data(), m.kind = 2;
  return m;
}

TEST(WalkGridStamp, AThinWallStillBlocksTheCellsAlongIt) {
  d3_ResetHooks();
  // Two faces 0.1 units apart, upright along z from 30 to 90 at x = 52.5.
  Mesh wall({{52.5f, 0, 30}, {52.5f, 0, 90}, {52.5f, 40, 90}, {52.5f, 40, 30},
             {52.6f, 0, 30}, {52.6f, 0, 90}, {52.6f, 40, 90}, {52.6f, 40, 30}},
            {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}});
  Grid g;
  d3sm_SuperMap m = grid_of(g);
  EXPECT_EQ(d3sm_StampObject(&wall.obj, &m), 1);
  for (int32_t z = 4; z <= 8; z++) {
    const std::string r = g.row(z, 11);
    EXPECT_NE(r.find('x'), std::string::npos) << z << " " << r;
  }
  // Walls lay no height of their floor faces: the heights are those of the wall's corners.
  EXPECT_EQ(g.row(12, 11), std::string(N, '.'));
}

TEST(WalkGridStamp, FloorFacesByWindingAndNaNCornersSkipped) {
  d3_ResetHooks();
  const float nan = std::nanf("");
  Mesh floor({{20, 5, 20}, {80, 5, 20}, {20, 5, 80}, {nan, 5, 100}, {100, 5, 100}, {100, 5, 120}},
             {{0, 1, 2}, {0, 2, 1}, {3, 4, 5}}, D3_C_BLOCKING);
  Grid g;
  d3sm_SuperMap m = grid_of(g);
  d3sm_StampObject(&floor.obj, &m);
  int32_t blocked = 0;
  for (const d3sm_Cell& c : g.cells) blocked += c.terrain == 11;
  Grid one;
  Mesh single({{20, 5, 20}, {80, 5, 20}, {20, 5, 80}}, {{0, 1, 2}}, D3_C_BLOCKING);
  d3sm_SuperMap m1 = grid_of(one);
  d3sm_StampObject(&single.obj, &m1);
  int32_t single_blocked = 0;
  for (const d3sm_Cell& c : one.cells) single_blocked += c.terrain == 11;
  // The face of the other winding and the NaN face stamped nothing more.
  EXPECT_GT(single_blocked, 0);
  EXPECT_EQ(blocked, single_blocked);
  // The heights: (5 - 0) / 1 = 5 under the face.
  EXPECT_EQ(g.heights[4 * N + 4], 5);
  // An object of a kind the grid leaves out stamps nothing, unless it clears.
  Grid k;
  Mesh out({{20, 5, 20}, {80, 5, 20}, {20, 5, 80}}, {{0, 1, 2}}, D3_C_BLOCKING | D3_C_NOGRID2);
  d3sm_SuperMap mk = grid_of(k);
  d3sm_StampObject(&out.obj, &mk);
  for (const d3sm_Cell& c : k.cells) EXPECT_EQ(c.terrain, 1);
}

// The ray from a camera at grid position p looking along the camera's rotation.
struct WalkGridRay : ::testing::Test {
  d3_Object cam = {};
  Grid g;
  d3sm_SuperMap m = {};
  void SetUp() override {
    d3_ResetHooks();
    cam.type = D3_TYPE_CAMERA;
    d3_MatrixIdentity(&cam.matrix);
    d3_CurrentCamera = &cam;
    d3_View.fx = 256.0f, d3_View.fy = -256.0f, d3_View.cx = 160.0f, d3_View.cy = 120.0f;
    m = grid_of(g);
  }
  void TearDown() override { d3_CurrentCamera = nullptr; }
};

TEST_F(WalkGridRay, StraightDownGivesTheCellUnderTheCamera) {
  // Forward (camera z) is world -y.
  cam.matrix = {};
  cam.matrix.m[0][0] = 1.0f, cam.matrix.m[2][1] = 1.0f, cam.matrix.m[1][2] = -1.0f, cam.matrix.m[3][3] = 1.0f;
  cam.pos = {55.0f, 200.0f, 72.0f};
  int32_t x = -1, z = -1;
  ASSERT_TRUE(d3sm_Screen2SuperMap(&m, 160.0f, 120.0f, &x, &z));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(z, 7);
  // Outside the grid: none.
  cam.pos = {-30.0f, 200.0f, 72.0f};
  EXPECT_FALSE(d3sm_Screen2SuperMap(&m, 160.0f, 120.0f, &x, &z));
}

TEST_F(WalkGridRay, TowardTheHorizonTheRayLeavesTheGrid) {
  cam.pos = {55.0f, 50.0f, 5.0f};
  int32_t x = -1, z = -1;
  EXPECT_FALSE(d3sm_Screen2SuperMap(&m, 160.0f, 120.0f, &x, &z));
  EXPECT_EQ(x, -1);
}

TEST_F(WalkGridRay, ARaisedCellOnTheWayIsHit) {
  cam.pos = {35.0f, 10.0f, 5.0f};
  g.heights[9 * N + 3] = 20;
  int32_t x = -1, z = -1;
  ASSERT_TRUE(d3sm_Screen2SuperMap(&m, 160.0f, 120.0f, &x, &z));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 9);
  // Through the entry the callers use.
  d8_InstallWalkGridHooks();
  x = z = -1;
  ASSERT_TRUE(d3_Hook.d3sm_Screen2SuperMap(&m, 160.0f, 120.0f, &x, &z));
  EXPECT_EQ(z, 9);
  d3_ResetHooks();
}

// ---- the demo town's walk grid ----

uint32_t town_grid_crc() {
  host_SetHeadless(true);
  d8test::StartProcess();
  d8_ResetDraw();
  d3_ResetHooks();
  if (vfs_init(VOBRA_GAMEDATA_BASE, VFS_MODE_UPPER) != 1) return 0;
  r3_InstallHooks();
  d8_InstallObjectHooks();
  d8_InstallWalkGridHooks();
  d3_Settings s = {};
  s.screen_width = 320, s.screen_height = 240, s.bits = 16, s.windowed = 1;
  s.polygon_capacity = 64000, s.texture_count = 4096, s.hicolour_capacity = 8, s.z_depth = 32;
  s.floor_flag = 1, s.shadow_size = 32;
  s.view_width = 320.0f, s.view_height = 240.0f, s.near_z = 4.0f, s.far_z = 12000.0f, s.focal = 256.0f;
  uint32_t crc = 0;
  if (d8::d3_Open(&s)) {
    d3_CreateEditorCameras();
    if (d3_LoadScene("scenes/stadt_Augsburg.ed3", nullptr, nullptr, "stadt_Augsburg") && d3_CurrentFloor) {
      for (int32_t round = 0; round < 2; round++) {
        d3sm_SuperMap* g = d3sm_Create(d3_CurrentFloor, 128, 2);
        if (!g) return 0;
        uLong c = crc32(0L, Z_NULL, 0);
        for (int32_t k = 0; k < g->n * g->n; k++) c = crc32(c, &g->cells[k].terrain, 1);
        c = crc32(c, g->heights, uInt(g->n * g->n));
        d3sm_Free(g);
        // Both builds of the process alike, or none.
        if (round == 1 && uint32_t(c) != crc) crc = 0;
        else crc = uint32_t(c);
      }
    }
    d8::d3_DisposeAllUniverses();
  }
  vfs_exit(0);
  d8_ResetDraw();
  d3_ResetHooks();
  return crc;
}

TEST(WalkGridCrc, TheDemoTownsGridIsTheSameInEveryBuildAndProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    const uint32_t c = town_grid_crc();
    const ssize_t w = write(fds[1], &c, sizeof c);
    _exit(w == sizeof c ? 0 : 1);
  }
  close(fds[1]);
  uint32_t child_crc = 0;
  const ssize_t got = read(fds[0], &child_crc, sizeof child_crc);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, ssize_t(sizeof child_crc));
  const uint32_t crc = town_grid_crc();
  EXPECT_NE(crc, 0u);
  EXPECT_EQ(crc, child_crc);
  // Pinned: a change of the stamping, the rasteriser or the demo town shows here.
  EXPECT_EQ(crc, 0x74BA1F0Du) << std::hex << crc;
}

} // namespace
