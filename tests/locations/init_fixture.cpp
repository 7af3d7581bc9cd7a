/*
 * Gives the location tests a small world that needs no game data. SetUp resets the engine and the
 * game state, writes a handful of prototypes to a temporary directory and reads them back through
 * gm_Open, so they take the same way in as real ones. Scenes come from FakeLoad, which builds them
 * from the tables below and logs each request in loads. TearDown puts the shared state back and
 * removes the directory.
 */
#include "tests/locations/init_fixture.h"

#include <cstring>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace ift {

std::vector<std::string> loads;

namespace {

// The objects cover the naming rules the tests check. A placeholder stands at the same position as
// the object it replaces and starts hidden. The three nodes name raum_WERKSTATT as their parent,
// which comes before them in the table.
constexpr scf_Object kWerkstatt[] = {
    {"RaumCam", D3_TYPE_CAMERA, nullptr, {0, 400, -500}, 0},
    {"raum_WERKSTATT", D3_TYPE_MESH, nullptr, {0, 0, 0}, 0},
    {"dummy_EINGANG", D3_TYPE_DUMMY, nullptr, {0, 0, -300}, 0},
    {"dummy_TRANSPORTER", D3_TYPE_DUMMY, nullptr, {300, 0, -300}, 0},
    {"ob_ob_WARENLAGER", D3_TYPE_MESH, nullptr, {-250, 0, 150}, 0},
    {"no_ob_ob_WARENLAGER", D3_TYPE_HIDDEN, nullptr, {-250, 0, 150}, 0},
    {"ob_STUHL", D3_TYPE_MESH, nullptr, {10, 0, 10}, 0},
    {"ob_TISCH", D3_TYPE_MESH, nullptr, {20, 0, 10}, 0},
    {"ob_ob_WOHNSTUBE", D3_TYPE_MESH, nullptr, {0, 0, 0}, 0},
    {"ob_MEISTERBRIEF", D3_TYPE_MESH, nullptr, {200, 120, 250}, 0},
    {"werk_gate", D3_TYPE_NODE, "raum_WERKSTATT", {0, 0, -350}, 10},
    {"sfx_Saegen_l", D3_TYPE_NODE, "raum_WERKSTATT", {100, 50, 100}, 20},
    {"ordner_DETAILS", D3_TYPE_NODE, "raum_WERKSTATT", {0, 0, 0}, 1},
    {"rLicht_Bank", D3_TYPE_LAMP, nullptr, {0, 250, 0}, 500},
};

constexpr scf_Object kHalleScene[] = {
    {"HalleCam", D3_TYPE_CAMERA, nullptr, {0, 500, -700}, 0},
    {"dummy_EINGANG", D3_TYPE_DUMMY, nullptr, {0, 0, -400}, 0},
    {"ob_ob_EINGANGSHALLE", D3_TYPE_MESH, nullptr, {0, 0, 0}, 0},
    {"no_ob_ob_STADTKASSE", D3_TYPE_HIDDEN, nullptr, {250, 0, 250}, 0},
};

} // namespace

// The path is logged before it is compared, so a request for an unknown scene counts as well. The
// comparison is exact, capitals and asterisk included; anything else returns 0, a failed load.
int32_t FakeLoad(const char* path, void (*)(int32_t, int32_t, int32_t)) {
  loads.emplace_back(path);
  std::string p = path;
  if (p == "SCENES/*OB_OB_WERKSTATT.ED3") return scf_Build(kWerkstatt, int32_t(std::size(kWerkstatt))) > 0;
  if (p == "SCENES/*GB_RATHAUS.ED3") return scf_Build(kHalleScene, int32_t(std::size(kHalleScene))) > 0;
  return 0;
}

void Scenes::SetUp() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_ClearMessageBoxes();
  d3_StartCore();
  m_init(8192);
  gm_Reset();
  gm_ClearCharacters();
  gm_ResetHooks();
  d3_ResetHooks();
  init_ResetSceneSlots();
  init_SetSceneFileLoader(FakeLoad);
  loads.clear();
  lc_ResetLocation();
  sv_FloorDetail = 1;

  set = std::make_unique<fx_ProtoSet>();
  fx_ProtoSet* s = set.get();
  fx_ClearProtos(s);
  // No building below has a slot for this room, so its scene object has no record to bind to.
  fx_SetObjekt(s, kStube, 2, "ob_WOHNSTUBE");
  fx_SetObjekt(s, kLager, 12, "ob_WARENLAGER");
  fx_SetObjekt(s, kRaum, 2, "ob_WERKSTATT");
  fx_SetObjekt(s, kHalle, 2, "ob_EINGANGSHALLE");
  fx_SetObjekt(s, kKasse, 12, "ob_STADTKASSE");
  fx_SetObjekt(s, kKarren, 29, "ob_KARREN");
  fx_SetObjekt(s, kStuhl, 1, "STUHL");
  fx_SetObjekt(s, kTisch, 1, "TISCH");
  fx_SetObjekt(s, kStuhlX, 1, "STUHL_X");
  gm_GebaeudeProt* w = fx_SetGebaeude(s, kSchreinerei, 4, "Schreinerei");
  fx_AddSlot(w, kRaum, true);
  fx_AddSlot(w, kLager, true);
  // Schreinerei() creates the two entries marked false itself; it expects the room, marked true,
  // to come with the building.
  fx_AddSlot(w, kStuhl, false);
  fx_AddSlot(w, kTisch, false);
  w->level = 2;
  fx_AddSlot(fx_SetGebaeude(s, kRathaus, 11, "Rathaus"), kHalle, true);
  fx_SetGebaeude(s, kKontor, 27, "HANDELSKONTOR");
  fx_SetGebaeude(s, kPark, 28, "Park");
  dir = ftree_MakeTemp("init_scene");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(fx_WriteProtos(s, (dir + "/").c_str()));
  ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
  // The characters are cleared before slot 3 is filled, since the other order would wipe the local
  // player. Slot 3 is also the owner that Schreinerei() passes.
  gm_ClearCharacters();
  gm_Characters[3].slot = 3;
  gm_Characters[3].kind = 2;
  gm_CurrentPlayer = &gm_Characters[3];
}

void Scenes::TearDown() {
  init_SetSceneFileLoader(nullptr);
  init_ResetSceneSlots();
  gm_CurrentPlayer = nullptr;
  lc_ResetLocation();
  gm_Reset();
  d3_ResetHooks();
  d3_StartCore();
  gm_ResetHooks();
  gm_CurrentDate = {};
  err_Stop();
  ftree_Remove(dir);
}

gm_GebaeudeInst* Scenes::Schreinerei() {
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kSchreinerei, 3);
  if (!geb) return nullptr;
  // If the room is missing, the building is still returned, but without its STUHL and TISCH.
  if (gm_ObjektInst* room = Room(geb, kRaum)) {
    gm_CreateObjekt(room->id, kStuhl, 1);
    gm_CreateObjekt(room->id, kTisch, 1);
  }
  return geb;
}

gm_ObjektInst* Scenes::Room(gm_GebaeudeInst* geb, int prototype) { return gm_FindInTree(gm_FirstObjekt(geb), prototype); }

} // namespace ift
