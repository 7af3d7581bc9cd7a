// A visit of the demo joinery as the game screen makes it, with the scene calls pointed at the
// interior scenes: its work room's scene, built by the scene tool, is loaded into a slot of its
// own, bound to what the building holds and shown; leaving makes the town current again.
#include <gtest/gtest.h>

#include <string>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/vfs.h"
#include "tests/fixtures/scene3d/scene_fixture.h"
#include "tests/locations/lc_screen_fixture.h"

namespace {

constexpr int kSchreinerei = 41, kTischlerei = 133, kLager = 42;

class Visit : public lcs::Screens {
 protected:
  void SetUp() override {
    lcs::Screens::SetUp();
    if (HasFatalFailure()) return;
    const std::string base = VOBRA_GAMEDATA_BASE;
    gm_Reset();
    ASSERT_EQ(gm_Open((base + "data/").c_str()), 0);
    gm_ClearCharacters();
    me = gm_CharacterAt(gm_CreateCharacter(6, -1, -1, 25, nullptr, 0, 0, 0));
    ASSERT_NE(me, nullptr);
    gm_CurrentPlayer = me;
    gm_CurrentDate.hour = 10;
    ASSERT_EQ(vfs_init(base.c_str(), VFS_MODE_UPPER), 1);
    init_InstallSceneOps();
  }
  void TearDown() override {
    vfs_exit(0);
    lcs::Screens::TearDown();
  }
};

TEST_F(Visit, TheJoinerysWorkRoomLoadsBindsAndShowsAndLeavingShowsTheTown) {
  gm_GebaeudeInst* werk = Building(kSchreinerei, me->slot);
  ASSERT_NE(werk, nullptr);
  gm_ObjektInst* raum = lc_FindInTree(werk, kTischlerei);
  ASSERT_NE(raum, nullptr);
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(werk), kLager);
  ASSERT_NE(lager, nullptr);
  struct Seen {
    int32_t universe = -1;
    bool lager_bound = false, placeholder_hidden = false, gate_hot = false;
    int32_t room_id = -1;
  } seen;
  lcs::fm->script = [&](sv_ScreenId) {
    if (seen.universe >= 0 || d3_CurrentUniverse == 0) return;
    seen.universe = d3_CurrentUniverse;
    d3_Object* o = scf_Find("ob_ob_WARENLAGER");
    seen.lager_bound = o && o->type != D3_TYPE_HIDDEN && gm_ObjektFromHandle(o->user) == lager;
    d3_Object* p = scf_Find("no_ob_ob_WARENLAGER");
    seen.placeholder_hidden = p && p->type == D3_TYPE_HIDDEN;
    d3_Object* g = scf_Find("werkstatt_gate");
    seen.gate_hot = g && g->hot == 1;
    seen.room_id = lc_LocationIds[1];
    lcs::fm->close = 2; // the room's screen and the visit
  };
  ASSERT_EQ(lc_EnterGebaeude(werk, kTischlerei), 1);
  ASSERT_GT(seen.universe, 0);
  EXPECT_EQ(init_ObjektSlots[kTischlerei], seen.universe);
  EXPECT_TRUE(seen.lager_bound);
  EXPECT_TRUE(seen.placeholder_hidden);
  EXPECT_TRUE(seen.gate_hot);
  EXPECT_EQ(seen.room_id, int32_t(raum->id));
  EXPECT_EQ(d3_CurrentUniverse, 0);
  EXPECT_EQ(lc_LocationIds[0], 0);
  // A second visit finds the scene in its slot, once.
  const int32_t first = seen.universe;
  seen = Seen{};
  *lcs::fm = lcs::FakeMaster{};
  lcs::fm->script = [&](sv_ScreenId) {
    if (seen.universe >= 0 || d3_CurrentUniverse == 0) return;
    seen.universe = d3_CurrentUniverse;
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, [](d3_Object* o, void* n) -> int32_t {
      if (std::string(o->name) == "dummy_EINGANG") ++*static_cast<int32_t*>(n);
      return 1;
    }, &seen.room_id);
    lcs::fm->close = 2;
  };
  seen.room_id = 0;
  ASSERT_EQ(lc_EnterGebaeude(werk, kTischlerei), 1);
  EXPECT_EQ(seen.universe, first);
  EXPECT_EQ(seen.room_id, 1);
  EXPECT_EQ(d3_CurrentUniverse, 0);
}

} // namespace
