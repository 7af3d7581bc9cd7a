// The game model's carts get real figures once the figure library is installed: a figure
// named after the cart pulling the cart's model, hidden while its home is not public, and
// deleted with the cart in its own universe.
#include "engine3d/characters/ch.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/gamestate/gm_fixture.h"

namespace {

struct CartFigures : GmModel {
  std::string root;
  void SetUp() override {
    GmModel::SetUp();
    root = ftree_MakeTemp("carts");
    bgfw_File box;
    box.materials = {bgfw_Material{}};
    box.materials[0].tex = "wood";
    box.meshes = {bgfw_Cube(5.0f)};
    for (const char* name : {"character/arbeiter_KARREN", "character/holzfaeller_KARREN", "character/pferd_PFERD",
                             "ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"})
      ASSERT_TRUE(ftree_WriteFile(root + "/objects/" + name + ".bgf", bgfw_Make(box)));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
    d3_SetObjectPath("objects/");
    d3_SetAnimationPath("animations/");
    d3_CreateEditorCameras();
    ch_InstallHooks();
    ASSERT_EQ(ch_Open(), 1);
  }
  void TearDown() override {
    ch_Close();
    d3_ResetHooks();
    d3_StartCore();
    d3_FreeAnimStock();
    d3_FreeStockList();
    vfs_exit(0);
    ftree_Remove(root);
    GmModel::TearDown();
  }
};

TEST_F(CartFigures, ACartGetsAFigurePullingItsModelAndLosesItWithTheCart) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* werk = gm_CreateGebaeude(41, GM_SLOT_NONE);
  gm_ObjektInst* cart = gm_CreateObjekt(werk->id, 309, 1);
  ASSERT_NE(cart, nullptr);
  ch_Character* fig = gm_GetObjektFigur(cart);
  ASSERT_NE(fig, nullptr);
  EXPECT_EQ(std::string(ch_GetName(fig)), "sp_" + std::to_string(cart->id));
  ASSERT_NE(ch_GetTransport(fig), nullptr);
  ASSERT_NE(ch_GetTransport(fig)->draw, nullptr);
  EXPECT_STREQ(ch_GetTransport(fig)->draw->lods[0].geometry->name, "ob_KARREN_mittel");
  // The pull plays until the transport stops it: one '.' entry held at the head.
  ASSERT_NE(fig->queue, nullptr);
  EXPECT_EQ(fig->queue->code, '.');
  EXPECT_EQ(fig->queue->Data[0], -1);
  // The workshop is no public building: the cart stays hidden in its yard.
  EXPECT_EQ(fig->flags & CH_F_HIDDEN, CH_F_HIDDEN);
  d3_Hook.d3_SetUniverse(3, true);
  gm_RemoveObjekt(cart);
  EXPECT_EQ(d3_CurrentUniverse, 3);
  for (ch_Character* c : ch_Characters) EXPECT_EQ(c, nullptr);
  d3_Hook.d3_SetUniverse(0, true);
}

} // namespace
