// The demo data set's town hall: its main area's scene, built by the scene tool, binds to the
// demo prototypes.
#include <gtest/gtest.h>

#include <string>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace {

// Unlike the Scenes fixture, this one writes no prototypes and installs no scene loader of its
// own: prototypes and scenes come from the demo data on disk. The state is reset before the data
// is opened, and again afterwards, so that nothing passes to the next test.
class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    gm_Reset();
    gm_ResetHooks();
    d3_ResetHooks();
    init_ResetSceneSlots();
    // The parts are joined without a separator, so the base path has to end with a slash.
    const std::string base = VOBRA_GAMEDATA_BASE;
    ASSERT_EQ(gm_Open((base + "data/").c_str()), 0);
    gm_ClearCharacters();
    // Success is 1 here but 0 for gm_Open above.
    ASSERT_EQ(vfs_init(base.c_str(), VFS_MODE_UPPER), 1);
  }
  void TearDown() override {
    vfs_exit(0);
    lc_ResetLocation();
    init_ResetSceneSlots();
    gm_Reset();
    d3_StartCore();
    err_Stop();
  }
};

TEST_F(Demo, TheTownHallsMainAreaLoadsAndBinds) {
  // Prototype numbers of the demo data, separate from the fixture's constants of the same names.
  constexpr int kRathaus = 40, kHalle = 253;
  gm_GebaeudeInst* halle = gm_CreateGebaeude(kRathaus, GM_SLOT_NONE);
  ASSERT_NE(halle, nullptr);
  lc_CurOeffentlich = halle;
  const int32_t u = init_GetGebaeudeUniverse(halle);
  ASSERT_GT(u, 0);
  d3_Hook.d3_SetUniverse(u, false);
  init_SetupInterior(halle, kHalle);
  init_SetupRoomScene(halle, nullptr);
  EXPECT_EQ(init_InteriorGebaeude, halle);
  d3_Object* raum = scf_Find("ob_ob_EINGANGSHALLE");
  ASSERT_NE(raum, nullptr);
  EXPECT_EQ(gm_ObjektFromHandle(raum->user), gm_FindInTree(gm_FirstObjekt(halle), kHalle));
  EXPECT_EQ(scf_Find("no_ob_ob_STADTKASSE")->type, D3_TYPE_MESH); // the town hall holds no strongbox
  EXPECT_EQ(scf_Find("rathaus_gate")->hot, 1);
  ASSERT_NE(scf_Find("dummy_EINGANG"), nullptr);
  ASSERT_NE(scf_Find("dummy_TRANSPORTER"), nullptr);
  // Leaves the room while its scene is still current, then goes back to universe 0.
  init_LeaveRoomScene(halle);
  d3_Hook.d3_SetUniverse(0, false);
  EXPECT_EQ(init_GetGebaeudeUniverse(halle), u); // kept for the next visit
}

} // namespace
