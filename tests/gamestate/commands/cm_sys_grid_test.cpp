// The building-site message of the system command rebuilds the town's walk grid in universe 0:
// a blocking box placed after the grid was made shows in it afterwards, with its height.
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_groups.h"
#include "gamestate/commands/cm_request.h"
#include "render3d/d3_raster.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

using namespace cms;

// A box as stock geometry: 8 corners (twice: the box corners follow) and 12 triangles; the top
// two face up on the grid.
struct Box {
  d3_Point pts[16];
  d3_Poly polys[12];
  d3_StockObject stock{};
  Box(d3_Vec3 lo, d3_Vec3 hi, int count) {
    for (int i = 0; i < 8; ++i) {
      pts[i].pos = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
      pts[i + 8] = pts[i];
    }
    const int tris[12][3] = {{6, 7, 3}, {6, 3, 2}, {4, 1, 5}, {4, 0, 1}, {0, 2, 3}, {0, 3, 1},
                             {4, 5, 7}, {4, 7, 6}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (int k = 0; k < count; ++k) {
      polys[k] = d3_Poly{};
      for (int j = 0; j < 3; ++j) polys[k].idx[j] = tris[k][j];
      polys[k].texture = polys[k].material = -1;
    }
    std::strcpy(stock.name, "box");
    stock.points = pts;
    stock.point_count = 8;
    stock.polys = polys;
    stock.poly_count = count;
    stock.transform = d3_TransformLOD;
    stock.box = d3_TransformBoxCorners;
  }
};

d3_Object* place(Box* b, uint8_t flags_c) {
  d3_Object* o = SpawnObject(D3_TYPE_MESH, "box");
  d3_LinkObject(nullptr, o);
  AddObjectDrawData(o);
  o->draw->lods[0].geometry = &b->stock;
  o->draw->lod_count = 1;
  InflateObject(o);
  o->flags_c = flags_c;
  return o;
}

class TownGrid : public Executors {
 protected:
  void TearDown() override {
    d3sm_Free(d3sm_TownGrid);
    d3sm_TownGrid = nullptr;
    d3_FreePolyLists();
    d3_ResetHooks();
    Executors::TearDown();
  }
  // Outlive the objects, which the set-up's end disposes.
  Box ground{{-320, 0, -320}, {320, 0, 320}, 2};
  Box house{{-40, 0, -40}, {40, 100, 40}, 12};
};

TEST_F(TownGrid, BuildingSiteMessageRebuildsTheGrid) {
  d3_Hook.d3sm_FillFootprint = d3sm_FillFootprint;
  ASSERT_TRUE(d3_AllocPolyLists(4096));
  d3_CreateEditorCameras();
  ASSERT_EQ(d3_CurrentUniverse, 0);
  ASSERT_NE(d3_CurrentCamera, nullptr);
  place(&ground, 0);
  d3sm_TownGrid = d3sm_Create(nullptr, 64, D3SM_WALK_GRID);
  ASSERT_NE(d3sm_TownGrid, nullptr);
  int32_t x = 0, z = 0;
  const d3_Vec3 centre = {0, 0, 0};
  ASSERT_TRUE(d3sm_3D2SuperMap(d3sm_TownGrid, &centre, &x, &z, nullptr));
  const int32_t k = z * 64 + x;
  EXPECT_EQ(d3sm_TownGrid->cells[k].terrain, 1);
  place(&house, D3_C_BLOCKING);
  Run(sys(12));
  // Under the house: blocked (inner cells 12), its rim 11, its top's height byte.
  EXPECT_EQ(d3sm_TownGrid->cells[k].terrain, 12);
  EXPECT_EQ(d3sm_TownGrid->heights[k], 250);
  // Left of the centre: inner cells, then the rim of 11, then open ground, within 8 cells.
  int32_t i = x;
  while (i > x - 8 && d3sm_TownGrid->cells[z * 64 + i].terrain == 12) --i;
  EXPECT_EQ(d3sm_TownGrid->cells[z * 64 + i].terrain, 11);
  EXPECT_EQ(d3sm_TownGrid->cells[z * 64 + i - 1].terrain, 1);
  EXPECT_LT(x - i, 7);
  EXPECT_EQ(d3sm_TownGrid->cells[z * 64 + x - 12].terrain, 1);
  EXPECT_EQ(d3sm_TownGrid->heights[z * 64 + x - 12], 1);
  EXPECT_EQ(d3sm_TownGrid->cells[0].terrain, 13);
}

} // namespace
