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

// A dynasty member's cart shows his colour: texture row (colour - 1341) on every level.
TEST_F(CartFigures, ADynastyMembersCartTakesHisColoursTextureSetOnEveryLevel) {
  bgfw_File box;
  box.materials = {bgfw_Material{}};
  box.materials[0].tex = "wood";
  box.meshes = {bgfw_Cube(5.0f)};
  for (const char* name : {"ob_KARREN_mittel", "ob_KARREN_mittel_0", "ob_KARREN_mittel_1"}) {
    ASSERT_TRUE(ftree_WriteFile(root + "/objects/" + name + ".bgf", bgfw_Make(box)));
    ASSERT_TRUE(ftree_WriteFile(root + "/objects/" + name + ".TXS", bgfw_Txs(3, 1, {"wood", "red", "blue"})));
  }
  vfs_exit(0);
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  const uint8_t mode = d3_LODMode;
  d3_LODMode = D3_LOD_SWITCH;
  ASSERT_EQ(Open(), 0);
  struct Case {
    uint8_t kind;
    int32_t farbe;
    int32_t set;
  };
  const Case cases[] = {{6, 1343, 2}, {5, 1342, 1}, {7, 1341, 0}, {3, 1343, 0}, {6, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.kind) * 10000 + k.farbe);
    gm_Character* owner = Person(4, 900, k.kind);
    owner->farbe = k.farbe;
    gm_GebaeudeInst* werk = gm_CreateGebaeude(41, GM_SLOT_NONE);
    werk->betreiber = owner->slot;
    gm_ObjektInst* cart = gm_CreateObjekt(werk->id, 309, 1);
    ASSERT_NE(cart, nullptr);
    d3_Object* model = ch_GetTransport(gm_GetObjektFigur(cart));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->draw->lod_count, 3);
    for (int32_t l = 0; l < model->draw->lod_count; ++l) EXPECT_EQ(model->draw->lods[l].texture_set, k.set) << l;
    gm_RemoveObjekt(cart);
  }
  d3_LODMode = mode;
}

} // namespace
