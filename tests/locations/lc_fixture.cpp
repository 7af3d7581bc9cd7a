/*
 * Builds a small town in a temporary folder and in memory, so that the town set-up can run without
 * the game's own data. SetUp brings the engine, command and game state to a known start with fixed
 * seeds, then fills a set of prototypes in memory. Open writes that set to disk and loads it, so a
 * test calls it before using prototypes and may change the set until then. WriteIni adds a town
 * file below the same root, and BuildScene supplies the named 3D objects in place of a loaded
 * scene. TearDown undoes the process-wide settings and removes the folder.
 */
#include "tests/locations/lc_fixture.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_persondata.h"
#include "gamestate/gm_zustand.h"
#include "host/system.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "tests/fixtures/file_tree.h"
#include "town/town_commands.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace lct {

void Town::SetUp() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_ClearMessageBoxes();
  d3_StartCore();
  m_init(8192);
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  // This seed, the one for rnd_Seed and the set-up seed are fixed, because tests compare two runs
  // of the same town and expect equal characters.
  cm_SeedLocalStream(7);
  main_QuitGame = 0;
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  sv_CurrentStadt = 0;
  gm_Reset();
  gm_ClearCharacters();
  gm_ResetMarkt();
  gm_ResetDate();
  he_Init();
  rnd_SelectVariant(RND_DDRAW);
  rnd_Seed(1);
  stadt_BauplatzCount = 0;
  memset(stadt_Kapazitaeten, 0, sizeof stadt_Kapazitaeten);
  init_SetSetupSeed(7);
  init_SetStadtSceneLoader(BuildScene);
  root = ftree_MakeTemp("lc_town");
  // Without a folder there is nowhere to write; the assertion leaves SetUp before any prototype is
  // made.
  ASSERT_FALSE(root.empty());
  init_SetGfxPath((root + "/").c_str());
  dir = root + "/data/";
  ftree_MakeDirs(dir);

  set = std::make_unique<fx_ProtoSet>();
  fx_ProtoSet* s = set.get();
  fx_ClearProtos(s);
  fx_SetObjekt(s, kGulden, 9, "GOLDGULDEN");
  fx_SetObjekt(s, kTaler, 9, "TALER");
  fx_SetObjekt(s, 19, 2, "STUBE");
  fx_SetObjekt(s, 42, 12, "WARENLAGER");
  fx_SetObjekt(s, 84, 2, "WERKSTATT");
  fx_SetObjekt(s, 146, 2, "MARKTSTAND");
  fx_SetObjekt(s, 253, 2, "EINGANG");
  fx_SetObjekt(s, 254, 12, "ROHLAGER");
  fx_SetObjekt(s, 255, 12, "PRODUKTIONSLAGER");
  fx_SetObjekt(s, kKasse, 12, "STADTKASSE");
  fx_SetObjekt(s, 278, 12, "LAGERFLAECHE");
  for (int c = 308; c <= 310; ++c) fx_SetObjekt(s, c, 29, "KARREN");
  fx_SetObjekt(s, 340, 1, "KNUEPPEL");
  fx_SetObjekt(s, 475, 12, "VERKAUFSLAGER");
  fx_SetObjekt(s, 476, 12, "FERNLAGER");
  // Plain goods with made-up names, ROH439 to ROH467; kStein (442) and kErz (443) of the header
  // are among them.
  for (int g = 439; g <= 467; ++g) fx_SetObjekt(s, g, 1, ("ROH" + std::to_string(g)).c_str());
  fx_SetObjekt(s, 468, 1, "HOLZ")->preis = 2;
  gm_ObjektProt* stuhl = fx_SetObjekt(s, 341, 1, "STUHL");
  // The chair takes 2 of object 468, which costs 2 apiece, so its material comes to 4.
  stuhl->inputs[0] = 468;
  stuhl->mengen[0] = 2;

  auto geb = [&](int index, int klasse, const char* name) { return fx_SetGebaeude(s, index, uint8_t(klasse), name); };
  for (int w : {kWohnKl, kWohnGr}) fx_AddSlot(geb(w, 2, w == kWohnKl ? "WOHNSITZ_KL" : "WOHNSITZ_GR"), 19, true);
  gm_GebaeudeProt* markt = geb(kMarkt, 10, "MARKT");
  fx_AddSlot(markt, 146, true);
  fx_AddSlot(markt, 278, true);
  gm_GebaeudeProt* rathaus = geb(kRathaus, 15, "RATHAUS");
  fx_AddSlot(rathaus, kKasse, true);
  fx_AddSlot(rathaus, 253, true);
  geb(kBrunnen, 28, "BRUNNEN");
  geb(kMine, 8, "MINE");
  gm_GebaeudeProt* kontor = geb(kKontor, 27, "HANDELSKONTOR");
  fx_AddSlot(kontor, 475, true);
  fx_AddSlot(kontor, 476, true);
  // Six professions per workshop, with 0 for an unused place. Profession 18, which the tutorial
  // dynasties have, is found in the third row alone.
  const int8_t berufe[3][6] = {{24, 39, 51, 0, 0, 0}, {63, 69, 75, 0, 0, 0}, {18, 6, 0, 0, 0, 0}};
  const char* names[3] = {"SCHMIEDE", "SCHNEIDEREI", "ZUNFTWERK"};
  for (int i = 0; i < 3; ++i) {
    // Counts on kSchmiede, kSchneider and kZunft being consecutive: 41, 42 and 43.
    gm_GebaeudeProt* w = geb(kSchmiede + i, 4, names[i]);
    fx_AddSlot(w, 84, true);
    fx_AddSlot(w, 255, true);
    fx_AddSlot(w, 341, false);
    memcpy(w->berufe, berufe[i], 6);
    w->arbeiter[0] = 3;
    w->arbeiter[1] = 4;
    w->lager1 = 2;
  }
  geb(68, 27, "STADTLAGER"); // the road building and the barn: a class of their own, as in the demo
  geb(69, 27, "STADTSCHEUNE");
}

// Some tests call this and SetUp again in the middle of a case loop, so it has to leave a state
// from which SetUp can start afresh.
void Town::TearDown() {
  init_SetStadtSceneLoader(nullptr);
  init_SetGfxPath("");
  init_SetSetupSeed(0);
  he_FreeAll();
  cm_Close();
  nt_Reset();
  gm_Reset();
  d3_StartCore();
  main_GameMode = 0;
  err_Stop();
  ftree_Remove(root);
}

// A failed assertion in here returns from Open, not from the calling test, which carries on with
// its next line.
void Town::Open() {
  ASSERT_TRUE(fx_WriteProtos(set.get(), dir.c_str()));
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  gm_ClearCharacters();
  // SetUp zeroed the capacities, so the two residence kinds get theirs here; the other prototypes
  // stay at 0.
  stadt_Kapazitaeten[kWohnKl][0] = 4;
  stadt_Kapazitaeten[kWohnGr][0] = 6;
}

void Town::WriteIni(const std::string& name, const std::string& text) {
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/cities/" + name + ".ini", text));
}

d3_Object* Mesh(d3_Object* parent, const char* name) {
  d3_Object* o = SpawnObject(D3_TYPE_MESH, name);
  if (parent)
    d3_LinkObject(parent, o);
  else
    d3_LinkRoot(o);
  return o;
}

// Ignores the town's name and adds its objects to whatever scene is current, so it expects the
// empty one that SetUp leaves. The 1 reports a scene, where NoScene answers 0.
int32_t BuildScene(const char*) {
  Mesh(nullptr, "floor");
  d3_Object* markt = Mesh(nullptr, "gb_MARKT");
  Mesh(markt, "ub_STAND_1");
  Mesh(nullptr, "gb_RATHAUS");
  Mesh(nullptr, "gb_BRUNNEN");
  Mesh(nullptr, "gb_MINE");
  for (const char* w : {"gb_WOHNSITZ_KL_A", "gb_WOHNSITZ_KL_B", "gb_WOHNSITZ_GR_A", "gb_WOHNSITZ_GR_B"})
    Mesh(nullptr, w);
  for (const char* w : {"gb_SCHMIEDE", "gb_SCHNEIDEREI", "gb_ZUNFTWERK"}) Mesh(nullptr, w);
  Mesh(nullptr, "gb_KONTOR_Bremen");
  for (const char* b : {"bk_HANDWERK_01", "bk_HANDWERK_02"}) {
    d3_Object* site = Mesh(nullptr, b);
    // Both craft sites share one position and differ by name alone.
    d3_SetObjectPos3f(site, 10.0f, 0.0f, 20.0f);
    Mesh(site, "vg_BAUM");
  }
  Mesh(nullptr, "bk_WOHNSITZ_KL_01");
  return 1;
}

int32_t NoScene(const char*) { return 0; }

} // namespace lct
