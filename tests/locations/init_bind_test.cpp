/*
 * Checks how the name of a 3D object ties it to a game record. A name gives a link, which holds a
 * kind and a prototype number; the binding then looks for a record of that prototype, puts its
 * handle in the object's user field, and shows or hides the object. The Links tests do this with
 * single objects, the Room tests mostly with a whole interior from the fixture's fake scenes. An
 * interior can be set up again on the same scene, and visibility then follows the records as they
 * are at that moment.
 */
#include <cstring>
#include <string>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "locations/lc_init.h"
#include "locations/lc_location.h"
#include "tests/fixtures/scene3d/scene_fixture.h"
#include "tests/locations/init_fixture.h"

using namespace ift;

namespace {

// A link has its kind from bit 24 up and the prototype number below: 1 for objects and 2 for
// buildings, so ob(5) is 0x01000005 and gb(5) is 0x02000005.
constexpr uint32_t ob(int p) { return (1u << 24) | uint32_t(p); }
constexpr uint32_t gb(int p) { return (2u << 24) | uint32_t(p); }

// In both result fields 0 means no match. A name in the table gives a link or a placeholder's
// prototype, not both.
struct LinkCase {
  const char* name;
  uint32_t link;
  int32_t placeholder;
};

class Links : public Scenes {};

TEST_F(Links, NamesLinkByTheirRules) {
  // The expected results rest on the fixture's prototype names. STUHL_X is a prototype of its own,
  // so it is not cut down to STUHL. WARENLAGER is stored with an ob_ of its own, so its scene name
  // carries the prefix twice. The trading post is stored as HANDELSKONTOR, so the names with
  // _KONTOR_ reach it by that marker and not by comparison.
  const LinkCase cases[] = {
      {"ob_STUHL", ob(kStuhl), 0},
      {"!ob_STUHL", ob(kStuhl), 0},
      {"xob_STUHL", ob(kStuhl), 0},
      {"ob_STUHL_B", ob(kStuhl), 0},
      {"ob_STUHL_H", ob(kStuhl), 0},
      {"ob_STUHL_X", ob(kStuhlX), 0},  // not a variant: the whole rest must match
      {"ob_STUHL_I", 0, 0},
      {"ob_TISCH_b", 0, 0},            // suffixes keep their case
      {"OB_stuhl", ob(kStuhl), 0},     // prefix and prototype name fold case
      {"ob_ob_WARENLAGER", ob(kLager), 0},
      {"gb_Schreinerei", gb(kSchreinerei), 0},
      {"GB_SCHREINEREI_A", gb(kSchreinerei), 0},
      {"gb_HANSE_KONTOR_Bremen", gb(kKontor), 0},
      {"gb_hanse_kontor_bremen", 0, 0}, // the marker keeps its case
      {"ob_KONTOR", 0, 0},
      {"ob_", 0, 0},
      {"gb_", 0, 0},
      {"gb__A", 0, 0},
      {"ob", 0, 0},
      {"STUHL", 0, 0},
      {"no_ob_ob_WARENLAGER", 0, kLager},
      {"no_ob_STUHL", 0, kStuhl},
      {"NO_ob_STUHL", 0, kStuhl},       // the prefix folds case, as the others do
      {"No_ob_stuhl", 0, kStuhl},
      {"no_ob_", 0, 0},
      {"no_x", 0, 0},
      {"no_ob_NICHTS", 0, 0},
  };
  for (const LinkCase& c : cases) {
    d3_Object* o = SpawnObject(D3_TYPE_MESH, c.name);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(init_SceneLink(o), c.link) << c.name;
    // init_SceneLink works the link out from the name; this call also stores it in the object, and
    // returns 1 when there is one.
    EXPECT_EQ(init_LinkSceneObject(o), c.link ? 1 : 0) << c.name;
    EXPECT_EQ(o->link, c.link) << c.name;
    EXPECT_EQ(init_PlaceholderProt(o), c.placeholder) << c.name;
    d3_DisposeObject(o);
  }
}

TEST_F(Links, ANameWithoutTerminatorInItsFieldLinksNothing) {
  d3_Object* o = SpawnObject(D3_TYPE_MESH, "ob_STUHL");
  std::memset(o->name, 'A', D3_NAME_SIZE);
  // Copies the 11 letters without their terminating zero, so the filler runs on to the end of the
  // field. The later ob_ overwrites no_ and gives ob_ob_STUHL with the same filler.
  std::memcpy(o->name, "no_ob_STUHL", 11);
  EXPECT_EQ(init_LinkSceneObject(o), 0);
  EXPECT_EQ(init_PlaceholderProt(o), 0);
  std::memcpy(o->name, "ob_", 3);
  EXPECT_EQ(init_SceneLink(o), 0u);
  d3_DisposeObject(o);
}

TEST_F(Links, MarkersAndSoundRules) {
  EXPECT_TRUE(init_IsPlantName("pfl_ROSE"));
  EXPECT_TRUE(init_IsPlantName("VG_BAUM"));
  EXPECT_TRUE(init_IsPlantName("!vg_HECKE"));
  EXPECT_FALSE(init_IsPlantName("xvg_HECKE"));
  EXPECT_TRUE(init_IsGateName("werk_gate"));
  EXPECT_FALSE(init_IsGateName("werk_GATE"));
  EXPECT_TRUE(init_IsTownGateName("gb_STADT_TOR_1"));
  EXPECT_FALSE(init_IsTownGateName("gb_STADT_tor_1"));
  EXPECT_TRUE(init_IsTorchName("x_ub_FACKEL_2"));
  EXPECT_TRUE(init_IsTorchLightName("rLicht_1"));
  EXPECT_FALSE(init_IsSfxName("sfx_"));
  EXPECT_EQ(init_SfxMode("sfx_Feuer"), 0);
  EXPECT_EQ(init_SfxMode("sfx_Feuer_l"), 1);
  EXPECT_EQ(init_SfxMode("sfx_Feuer_r"), 2);
}

TEST_F(Links, TradingPostTakesTheTownItsNameEndsWith) {
  // The name is compared without case, but the building takes the spelling of the town's record:
  // bremen finds entry 2 and is named Bremen. With no town found the building is still made, with
  // town 0.
  std::strcpy(gm_Staedte[2].name, "Bremen");
  struct Case {
    const char* name;
    int32_t town;
    const char* geb_name;
  } cases[] = {{"gb_KONTOR_bremen", 2, "Bremen"}, {"gb_KONTOR_Paris", 0, nullptr}, {"gb_KONTOR_", 0, nullptr}};
  for (const Case& c : cases) {
    d3_Object* o = SpawnObject(D3_TYPE_MESH, c.name);
    d3_LinkRoot(o);
    init_BindCityObject(o, nullptr);
    gm_GebaeudeInst* geb = gm_GebaeudeFromHandle(o->user);
    ASSERT_NE(geb, nullptr) << c.name;
    EXPECT_EQ(geb->prototype, kKontor);
    EXPECT_EQ(gm_GetInt32(geb->klassen_daten, 0), c.town) << c.name;
    if (c.geb_name) { EXPECT_STREQ(geb->name, c.geb_name); }
    EXPECT_EQ(gm_GetGeb3DObjekt(geb), o);
  }
}

TEST_F(Links, ObjectsMadeForRecordsTakeTheirNames) {
  gm_GebaeudeInst* geb = Schreinerei();
  ASSERT_NE(geb, nullptr);
  d3_Object* o = SpawnObject(D3_TYPE_MESH, "haus");
  d3_LinkRoot(o);
  // Starts hidden, so that the first binding shows the object being left alone and the second,
  // with status 0, shows it being brought back. Binding the same pair twice is allowed.
  d3_ShowObject(o, false);
  geb->status |= 1; // an inactive building stays hidden
  EXPECT_EQ(init_BindSceneObject(o, geb, INIT_BIND_GEBAEUDE), 1);
  EXPECT_EQ(o->type, D3_TYPE_HIDDEN);
  geb->status = 0;
  EXPECT_EQ(init_BindSceneObject(o, geb, INIT_BIND_GEBAEUDE), 1);
  EXPECT_STREQ(o->name, "gb_Schreinerei");
  EXPECT_EQ(o->link, gb(kSchreinerei));
  EXPECT_EQ(o->game_kind, INIT_KIND_GEBAEUDE);
  EXPECT_EQ(o->type, D3_TYPE_MESH); // shown again
  EXPECT_EQ(gm_GetGeb3DObjekt(geb), o);
  EXPECT_EQ(gm_GebaeudeFromHandle(o->user), geb);

  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), kStuhl);
  ASSERT_NE(lager, nullptr);
  d3_Object* m = SpawnObject(D3_TYPE_MESH, "x");
  EXPECT_EQ(init_BindSceneObject(m, lager, INIT_BIND_OBJEKT), 1);
  EXPECT_STREQ(m->name, "ob_STUHL");
  EXPECT_EQ(m->game_kind, INIT_KIND_OBJEKT);
  EXPECT_EQ(gm_ObjektFromHandle(m->user), lager);
  d3_DisposeObject(m);
}

// ---- the room binding ----

class Room : public Scenes {
 protected:
  // Enters the joinery's work room: its scene loaded and current, the interior set up.
  void Enter(gm_GebaeudeInst* geb, int room) {
    lc_CurGebaeude = geb;
    lc_CurrentRaum = Scenes::Room(geb, room);
    int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
    ASSERT_GT(u, 0);
    // init_SetupInterior takes no scene, so the room's scene has to be current before it is
    // called.
    d3_Hook.d3_SetUniverse(u, false);
    init_SetupInterior(geb, room);
  }
  // An object missing from the scene counts as not shown, just like a hidden one.
  bool shown(const char* name) {
    d3_Object* o = scf_Find(name);
    return o && o->type != D3_TYPE_HIDDEN;
  }
};

TEST_F(Room, OnlyTheHighestLevelOfAClassShows) {
  gm_GebaeudeInst* geb = Schreinerei();
  Enter(geb, kRaum);
  EXPECT_EQ(init_InteriorGebaeude, geb);
  // STUHL and TISCH are both in the room and in the scene, and the fixture gives both the class 1,
  // so one of them has to give way.
  EXPECT_FALSE(shown("ob_STUHL"));
  EXPECT_TRUE(shown("ob_TISCH"));
  gm_ObjektInst* tisch = gm_FindInListe(gm_Children(Scenes::Room(geb, kRaum)), kTisch);
  EXPECT_EQ(gm_ObjektFromHandle(scf_Find("ob_TISCH")->user), tisch);
  EXPECT_EQ(init_GetObjekt3D(tisch), scf_Find("ob_TISCH"));
  // A room of another building part shows while the building holds none: this one does not.
  EXPECT_FALSE(shown("ob_ob_WOHNSTUBE"));
  EXPECT_EQ(scf_Find("ob_ob_WOHNSTUBE")->user, 0u);
  // Unbound: no prototype of that name.
  EXPECT_EQ(scf_Find("ob_MEISTERBRIEF")->link, 0u);
  EXPECT_TRUE(shown("ob_MEISTERBRIEF"));
}

TEST_F(Room, PlaceholderFollowsItsObjectAtEachSetUp) {
  gm_GebaeudeInst* geb = Schreinerei();
  gm_ObjektInst* room = Scenes::Room(geb, kRaum);
  ASSERT_NE(room, nullptr);
  // The scene stores the placeholder as hidden, so finding it shown after Enter is the work of the
  // set-up.
  gm_RemoveObjektByProt(gm_ObjListe(room), kLager);
  Enter(geb, kRaum);
  EXPECT_TRUE(shown("no_ob_ob_WARENLAGER"));
  EXPECT_FALSE(shown("ob_ob_WARENLAGER"));
  gm_CreateObjekt(room->id, kLager, 1); // bought
  init_SetupInterior(geb, kRaum);
  EXPECT_FALSE(shown("no_ob_ob_WARENLAGER"));
  EXPECT_TRUE(shown("ob_ob_WARENLAGER"));
  gm_RemoveObjektByProt(gm_ObjListe(room), kLager); // gone again
  init_SetupInterior(geb, kRaum);
  EXPECT_TRUE(shown("no_ob_ob_WARENLAGER"));
}

TEST_F(Room, NewAndUpgradedMarksAreClearedByTheBinding) {
  gm_GebaeudeInst* geb = Schreinerei();
  gm_ObjektInst* room = Scenes::Room(geb, kRaum);
  gm_ObjektInst* tisch = gm_FindInListe(gm_Children(room), kTisch);
  gm_ObjektInst* stuhl = gm_FindInListe(gm_Children(room), kStuhl);
  ASSERT_NE(tisch, nullptr);
  // The flag is 0xA1 before the binding and 0x01 after it: bits 0x80 and 0x20 are cleared and bit
  // 0x01 has to survive.
  tisch->flag = uint8_t(tisch->flag | 0x80 | 0x20 | 0x01);
  stuhl->flag = 0x01;
  Enter(geb, kRaum);
  EXPECT_EQ(tisch->flag, 0x01);
  EXPECT_EQ(stuhl->flag, 0x01);
}

TEST_F(Room, GatesAreClickableOtherNodesNot) {
  gm_GebaeudeInst* geb = Schreinerei();
  Enter(geb, kRaum);
  // The three objects are of the same node type, so the name decides which one can be clicked.
  EXPECT_EQ(scf_Find("werk_gate")->hot, 1);
  EXPECT_EQ(scf_Find("sfx_Saegen_l")->hot, 0);
  EXPECT_EQ(scf_Find("ordner_DETAILS")->hot, 0);
}

TEST_F(Room, PublicRoomsClickableOnlyForTheLocalOperatorOfTheOpenBuilding) {
  gm_GebaeudeInst* halle = gm_CreateGebaeude(kRathaus, 3);
  ASSERT_NE(halle, nullptr);
  struct Case {
    uint16_t betreiber;
    bool open;
    uint8_t hot;
  } cases[] = {{3, true, 1}, {5, true, 0}, {3, false, 0}};
  // The local player is in slot 3. Operator 3 with the building open gives a clickable room;
  // operator 5, or a closed building, does not.
  for (const Case& c : cases) {
    halle->betreiber = c.betreiber;
    lc_CurOeffentlich = halle;
    int32_t u = init_GetGebaeudeUniverse(halle);
    ASSERT_GT(u, 0);
    d3_Hook.d3_SetUniverse(u, false);
    // Cleared after the scene is fetched and made current, so the closed case sets up the same
    // scene and differs just in this pointer.
    if (!c.open) lc_CurOeffentlich = nullptr;
    init_SetupInterior(halle, kHalle);
    d3_Object* o = scf_Find("ob_ob_EINGANGSHALLE");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->hot, c.hot) << c.betreiber << " " << c.open;
    EXPECT_EQ(gm_ObjektFromHandle(o->user), Scenes::Room(halle, kHalle));
    EXPECT_TRUE(shown("no_ob_ob_STADTKASSE"));
  }
  // Three passes, one load: the later ones get the scene that is already in its slot.
  EXPECT_EQ(loads.size(), 1u);
}

TEST_F(Room, TorchLightsMoveToTheBuilding) {
  d3_Object* haus = SpawnObject(D3_TYPE_MESH, "gb_Haus");
  d3_LinkRoot(haus);
  d3_Object* torch = SpawnObject(D3_TYPE_MESH, "ub_FACKEL_1");
  d3_LinkObject(haus, torch);
  d3_Object* light = SpawnObject(D3_TYPE_LAMP, "rLicht_1");
  d3_LinkObject(torch, light);
  d3_Object* other = SpawnObject(D3_TYPE_LAMP, "rFlamme");
  d3_LinkObject(torch, other);
  // The rLicht_ lamp has to change its parent before the torch goes, or it would go with it, as
  // rFlamme does.
  init_BindLights(haus);
  EXPECT_EQ(light->parent, haus);
  EXPECT_EQ(scf_Find("ub_FACKEL_1"), nullptr);
  EXPECT_EQ(scf_Find("rFlamme"), nullptr);
}

TEST_F(Room, TownBuildingsMarkedButNotTownGates) {
  d3_Object* a = SpawnObject(D3_TYPE_MESH, "gb_Haus");
  d3_Object* b = SpawnObject(D3_TYPE_MESH, "gb_STADT_TOR_1");
  init_MarkGebaeudeObject(a, nullptr);
  init_MarkGebaeudeObject(b, nullptr);
  // The mark is a two-bit field at bits 2 and 3, so a marked building has 0x04 set there.
  EXPECT_EQ((a->flags_c >> 2) & 3, 1);
  EXPECT_EQ((b->flags_c >> 2) & 3, 0);
  d3_DisposeObject(a);
  d3_DisposeObject(b);
}

} // namespace
