// Set-up of the figure tests: the engine core as the engine tests have it, a temporary game
// tree with a 6-polygon figure model with the three item tags (points kept), 3-frame
// animations of its model word and a small item, the figure module open; a hand-made walk
// grid for the ground tests.
#pragma once
#include <string>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3sm.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/baf_writer.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"

// The model's rest points in the engine's axes: a small tent of 8 points.
inline std::vector<bafw_Vec> fig_RestPoints() {
  return {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 10, 0}, {0, 20, 0}, {-3, 12, 0}, {3, 12, 0}};
}

inline bgfw_File fig_Model() {
  bgfw_File f;
  f.write_flags = true;
  f.flags = 2; // keep points
  bgfw_Mesh m;
  for (const bafw_Vec& p : fig_RestPoints()) m.points.push_back(bgfw_ToFileAxes(p));
  const int tri[6][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {4, 6, 5}, {4, 5, 7}};
  for (const auto& t : tri) {
    bgfw_Poly p;
    p.idx = {t[0], t[1], t[2]};
    p.material = -1;
    m.polys.push_back(p);
  }
  f.meshes = {m};
  f.tags = {{"d3_RightHand", {3, 12, 0}, {}}, {"d3_LeftHand", {-3, 12, 0}, {}}, {"d3_Head", {0, 20, 0}, {}}};
  return f;
}

// Three frames: rest, every point lifted by lift, rest; frame stamps 0, 10, 20.
inline std::string fig_Anim(float lift, bool loop = false) {
  std::vector<std::vector<bafw_Vec>> frames;
  for (int k = 0; k < 3; ++k) {
    std::vector<bafw_Vec> pts = fig_RestPoints();
    if (k == 1)
      for (bafw_Vec& p : pts) p[1] += lift;
    frames.push_back(pts);
  }
  bafw_File f = bafw_Simple({0, 10, 20}, frames);
  if (loop) {
    f.loop_first = 1;
    f.loop_last = 2;
  }
  return bafw_Make(f);
}

struct FigTest : D3Test {
  std::string root;
  void SetUp() override {
    D3Test::SetUp();
    root = ftree_MakeTemp("figures");
    ASSERT_FALSE(root.empty());
    put("objects/character/ch_TEST.bgf", bgfw_Make(fig_Model()));
    put("objects/character/ch_PFERD.bgf", bgfw_Make(fig_Model()));
    put("objects/character/ch_RATTE.bgf", bgfw_Make(fig_Model()));
    bgfw_File item;
    item.materials = {bgfw_Material{}};
    item.materials[0].tex = "item";
    item.meshes = {bgfw_Cube(1.0f)};
    put("objects/ob_item.bgf", bgfw_Make(item));
    put("animations/character/TEST/bewegung/gehen_TEST.baf", fig_Anim(2.0f, true));
    put("animations/character/TEST/stehen/stehen_newnoise_TEST.baf", fig_Anim(1.0f));
    put("animations/character/TEST/arbeiten/hammer_TEST.baf", fig_Anim(3.0f));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
    d3_SetObjectPath("objects/");
    d3_SetAnimationPath("animations/");
    ch_InstallHooks();
    ASSERT_EQ(ch_Open(), 1);
  }
  void TearDown() override {
    ch_Close();
    for (d3_Universe& u : d3_Universes) {
      d3sm_Free(u.walk_grid);
      u.walk_grid = nullptr;
    }
    d3_ResetHooks();
    d3_StartCore();
    d3_FreeAnimStock();
    d3_FreeStockList();
    vfs_exit(0);
    ftree_Remove(root);
    D3Test::TearDown();
  }
  void put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(ftree_WriteFile(root + "/" + name, bytes)); }

  ch_Character* figure(d3_Vec3 at = {0, 0, 0}, const char* model = "ch_TEST") {
    return ch_CreateWithMesh(model, &at);
  }
  // An 8 × 8 walk grid of universe n: cells 10 units a side from (0, 0) towards -z, ground
  // height 5, every cell walkable but those given.
  d3sm_SuperMap* grid(int32_t n, std::vector<std::pair<int, int>> blocked = {}) {
    d3sm_SuperMap* g = d3sm_Create(nullptr, 8, D3SM_WALK_GRID);
    g->origin_x = g->origin_y = g->origin_z = 0;
    g->cell_x = 10;
    g->cell_z = -10;
    g->height_scale = 1;
    for (int32_t i = 0; i < 64; ++i) {
      g->heights[i] = 5;
      g->cells[i].terrain = D3SM_DEFAULT;
    }
    for (auto [x, z] : blocked) g->cells[z * 8 + x].terrain = D3SM_NO_GROUND;
    d3_Universes[n].walk_grid = g;
    d3_Universes[n].walk_grid_side = 8;
    return g;
  }
  // Frames of the running animation stepped by hand.
  static void step(ch_Character* c, int32_t ticks) { d3_StepMorphSlots(c->object, 0, ticks); }
  static bool messaged(const char* text) {
    for (int i = 0; i < host_MessageBoxCount(); ++i)
      if (std::strstr(host_MessageBoxText(i), text)) return true;
    return false;
  }
};
