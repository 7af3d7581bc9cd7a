// The building commands' 3D paths with real group files: a new building (type 76) gets its
// group at the command's position and angles in the town scene, an upgrade (type 58) puts the
// new prototype's group where the old object stood and kills the old one; without a group
// file the town does not change.
#include <cstdio>
#include <string>

#include "engine3d/d3.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/scene_writer.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

using namespace cms;

int32_t count_cb(d3_Object*, void* user) {
  ++*static_cast<int32_t*>(user);
  return 1;
}

class BuildingGroups : public Executors {
 protected:
  void SetUp() override {
    Executors::SetUp();
    d3_StartCore();
    d3_CreateEditorCameras();
  }
  void TearDown() override {
    d3_StartCore();
    Executors::TearDown();
  }
  // Group files of the building folder, written by the scene writer; the tree is read again.
  void WriteGroups() {
    scw_Group g;
    g.roots.resize(2);
    g.roots[0].name = "dach";
    g.roots[0].type = 2;
    g.roots[1].name = "mauer";
    g.roots[1].type = 4;
    ASSERT_TRUE(ftree_WriteFile(dir + "scene/gebaeude/stadt/gb_ANDERS.ogr", scw_WriteGroup(g)));
    g.roots[0].name = "werkstatt";
    ASSERT_TRUE(ftree_WriteFile(dir + "scene/gebaeude/gb_WERK2_A.ogr", scw_WriteGroup(g)));
    ASSERT_EQ(vfs_init((dir + "scene").c_str(), VFS_MODE_KEEPCASE), 1);
  }
  static int32_t town_objects() {
    int32_t n = 0;
    d3_WalkObjects(&d3_Universes[0], nullptr, D3_WALK_ALL, count_cb, &n);
    return n;
  }
  cm_Command create(int32_t owner, int prototype, d3_Vec3 pos, d3_Vec3 angles) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 76);
    cm_Put32(&cmd, 16, owner);
    cm_Put8(&cmd, 24, uint8_t(prototype));
    const float v[6] = {pos.x, pos.y, pos.z, angles.x, angles.y, angles.z};
    for (int i = 0; i < 3; ++i) {
      cm_PutFloat(&cmd, 25 + 4 * i, v[i]);
      cm_PutFloat(&cmd, 41 + 4 * i, v[3 + i]);
    }
    return cmd;
  }
};

TEST_F(BuildingGroups, ANewBuildingGetsItsGroupAtTheCommandsPlace) {
  OpenModel();
  WriteGroups();
  gm_Character* owner = NewPerson();
  ASSERT_NE(owner, nullptr);
  d3_Hook.d3_SetUniverse(5, false); // the command finds the town scene by itself
  int32_t slot = Run(create(owner->id, kAnders, {100.0f, 0.0f, 200.0f}, {0.0f, 1.5f, 0.0f}));
  EXPECT_EQ(cm_GetRequestState(slot), CM_STATE_DONE);
  EXPECT_EQ(d3_CurrentUniverse, 5);
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_LastGebaeudeId);
  ASSERT_NE(geb, nullptr);
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(obj->name, "gb_anders"); // the group's root "dach", named after its prototype by the binding
  EXPECT_EQ(obj->universe, &d3_Universes[0]);
  EXPECT_FLOAT_EQ(obj->pos.x, 100.0f);
  EXPECT_FLOAT_EQ(obj->pos.z, 200.0f);
  EXPECT_FLOAT_EQ(obj->angles.y, 1.5f);
}

TEST_F(BuildingGroups, ANewBuildingTakesItsSiteAndTheSitesDecorationsAway) {
  OpenModel();
  WriteGroups();
  gm_Character* owner = NewPerson();
  ASSERT_NE(owner, nullptr);
  // A residence site (the prototype's kind) with decorations, one with a child of its own.
  d3_Object* site = SpawnObject(D3_TYPE_DUMMY, "!bk_WOHNSITZ_KL_1");
  d3_LinkRoot(site);
  d3_SetObjectPos3f(site, 120.0f, 0.0f, 180.0f);
  d3_Object* tree = SpawnObject(D3_TYPE_DUMMY, "vg_BAUM");
  d3_LinkObject(site, tree);
  d3_LinkObject(tree, SpawnObject(D3_TYPE_DUMMY, "vg_BAUM_ast"));
  d3_LinkObject(site, SpawnObject(D3_TYPE_MESH, "vg_BUSCH"));
  d3_Object* far = SpawnObject(D3_TYPE_DUMMY, "bk_WOHNSITZ_KL_2");
  d3_LinkRoot(far);
  d3_SetObjectPos3f(far, 900.0f, 0.0f, 900.0f);
  Run(create(owner->id, kAnders, {100.0f, 0.0f, 200.0f}, {}));
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_LastGebaeudeId);
  ASSERT_NE(geb, nullptr);
  ASSERT_NE(gm_GetGeb3DObjekt(geb), nullptr);
  for (const char* name : {"bk_WOHNSITZ_KL_1", "vg_BAUM", "vg_BAUM_ast", "vg_BUSCH"})
    EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr), nullptr) << name;
  EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, "bk_WOHNSITZ_KL_2", nullptr), far);
}

TEST_F(BuildingGroups, WithoutAGroupFileTheTownStaysAsItIs) {
  OpenModel();
  WriteGroups();
  gm_Character* owner = NewPerson();
  ASSERT_NE(owner, nullptr);
  const int32_t before = town_objects();
  Run(create(owner->id, kHaus, {1.0f, 0.0f, 2.0f}, {}));
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_LastGebaeudeId);
  ASSERT_NE(geb, nullptr);
  EXPECT_EQ(gm_GetGeb3DObjekt(geb), nullptr);
  EXPECT_EQ(town_objects(), before);
}

TEST_F(BuildingGroups, AnUpgradePutsTheNewGroupWhereTheOldObjectStood) {
  OpenModel();
  WriteGroups();
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kWerk1, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  d3_Object* old = SpawnObject(D3_TYPE_DUMMY, "alte_werkstatt");
  d3_LinkObject(nullptr, old);
  d3_SetObjectPos3f(old, 50.0f, 0.0f, 60.0f);
  d3_SetObjectAngles3f(old, 0.2f, 0.7f, 0.1f);
  gm_SetGeb3DObjekt(geb, old);
  Run(words(58, geb->id));
  EXPECT_EQ(+(geb->prototype), kWerk2);
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(obj->name, "gb_Werk2"); // the group's root "werkstatt", named after its prototype
  EXPECT_FLOAT_EQ(obj->pos.x, 50.0f);
  EXPECT_FLOAT_EQ(obj->pos.z, 60.0f);
  EXPECT_FLOAT_EQ(obj->angles.x, 0.0f); // the yaw only
  EXPECT_FLOAT_EQ(obj->angles.y, 0.7f);
  EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, "alte_werkstatt", nullptr), nullptr);
}

} // namespace
