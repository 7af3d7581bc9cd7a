// The demo data set's tavern: the Gasthof is made with its guest room, the dark corner and the
// regulars' table in it, and the guest room's scene, built by the scene tool, binds to them and
// holds the entry where the staff's day puts its guests.
#include <gtest/gtest.h>

#include <string>

#include "actions/he_start.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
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

namespace {

constexpr int kGasthof = 55, kGastraum = 288;

class TavernData : public ::testing::Test {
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
    const std::string base = VOBRA_GAMEDATA_BASE;
    ASSERT_EQ(gm_Open((base + "data/").c_str()), 0);
    gm_ClearCharacters();
    ASSERT_EQ(vfs_init(base.c_str(), VFS_MODE_UPPER), 1);
  }
  void TearDown() override {
    lc_CurrentRaum = nullptr;
    vfs_exit(0);
    lc_ResetLocation();
    init_ResetSceneSlots();
    gm_Reset();
    d3_StartCore();
    err_Stop();
  }
};

TEST_F(TavernData, TheGuestRoomHoldsTheCornerAndTheTableAndItsSceneBindsThem) {
  for (int p = 53; p <= 55; ++p) EXPECT_EQ(gm_GebProt(p)->klasse, HE_KLASSE_TAVERNE) << p;
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kGasthof, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(geb), kGastraum);
  ASSERT_NE(room, nullptr);
  EXPECT_NE(gm_GetWerkstatt(geb), room); // the tavern works elsewhere, its guests sit here
  gm_ObjektInst* corner = gm_FindInListe(gm_Children(room), HE_PROT_DUNKLE_ECKE);
  gm_ObjektInst* table = gm_FindInListe(gm_Children(room), HE_PROT_STAMMTISCH);
  ASSERT_NE(corner, nullptr);
  ASSERT_NE(table, nullptr);

  lc_CurrentRaum = room;
  const int32_t u = init_GetObjektUniverse(room);
  ASSERT_GT(u, 0);
  d3_Hook.d3_SetUniverse(u, false);
  init_SetupInterior(geb, kGastraum);
  EXPECT_NE(d3_FindObject(nullptr, 0xffffffffu, "dummy_EINGANG", nullptr), nullptr);
  d3_Object* t = d3_FindObject(nullptr, 0xffffffffu, "ob_ob_STAMMTISCH", nullptr);
  d3_Object* c = d3_FindObject(nullptr, 0xffffffffu, "ob_ob_DUNKLE_ECKE", nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(gm_ObjektFromHandle(t->user), table);
  EXPECT_EQ(gm_ObjektFromHandle(c->user), corner);
  d3_Hook.d3_SetUniverse(0, false);
}

} // namespace
