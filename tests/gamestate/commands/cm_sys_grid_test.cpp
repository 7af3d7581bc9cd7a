// The building-site message of the system command rebuilds the town's walk grid in universe 0:
// a blocking box placed after the grid was made shows in it afterwards, with its height.

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_groups.h"
#include "gamestate/commands/cm_request.h"
#include "render3d/d3_raster.h"
#include "tests/fixtures/scene3d/mesh_box.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

using namespace cms;

d3_Object* place(fx_MeshBox* b, uint8_t flags_c) {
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
  fx_MeshBox ground{{-320, 0, -320}, {320, 0, 320}, true, "box"};
  fx_MeshBox house{{-40, 0, -40}, {40, 100, 40}, false, "box"};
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
