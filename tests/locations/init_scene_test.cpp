/*
 * Tests the life of a scene slot, the universe number kept for each room or building prototype:
 * reserving it, loading a file into it, setting up the interior, leaving and freeing. Most tests
 * take the fake loader and count its calls in loads, while others write real files and read them
 * through the virtual file system. Universe 0 is the town, and a load has to return there. Set-up
 * works on the current universe, so tests switch to the slot before calling it. Slots, hooks, date
 * and scene values are globals, which is why tests preset them and put several back.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "actions/he.h"
#include "actions/he_gfxinfo.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3qt.h"
#include "engine3d/d3_scenevals.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_fl.h"
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "locations/lc_location.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/scene3d/scene_fixture.h"
#include "tests/fixtures/scene_writer.h"
#include "tests/fixtures/zip_writer.h"
#include "tests/locations/init_fixture.h"
#include "units/d2.v1/d2_fade.h"

using namespace ift;

namespace {

class Slots : public Scenes {};

// The first lookup loads the file and notes the universe in init_ObjektSlots; the second lookup
// and the direct load both find that entry, so loads stays at one.
TEST_F(Slots, EnteringTheSameRoomTwiceLoadsItsFileOnce) {
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurrentRaum = Room(geb, kRaum);
  const int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
  ASSERT_GT(u, 0);
  EXPECT_EQ(init_ObjektSlots[kRaum], u);
  EXPECT_EQ(init_GetObjektUniverse(lc_CurrentRaum), u);
  EXPECT_EQ(init_LoadObjektScene(kRaum), u);
  ASSERT_EQ(loads.size(), 1u);
  // The star lets the file lie in a folder below scenes, as the real-file test does with
  // scenes/raeume.
  EXPECT_EQ(loads[0], "SCENES/*OB_OB_WERKSTATT.ED3");
  EXPECT_EQ(d3_CurrentUniverse, 0); // back where it was
  // Deflated: the next visit reads the file again into the same slot.
  d3_Hook.d3_SetUniverse(u, false);
  init_SetupInterior(geb, kRaum);
  d3_Hook.d3_SetUniverse(0, false);
  // Proves that the storage was bound before the reload, so that the null at the end shows a
  // cleared binding and not one that never existed.
  ASSERT_NE(init_GetObjekt3D(gm_FindInTree(gm_FirstObjekt(geb), kLager)), nullptr);
  init_SetDeflated(u, true);
  EXPECT_EQ(init_LoadObjektScene(kRaum), u);
  EXPECT_EQ(loads.size(), 2u);
  EXPECT_FALSE(init_IsDeflated(u));
  // The walk covers the current universe only, so the slot has to be switched in before counting.
  d3_Hook.d3_SetUniverse(u, false);
  int32_t count = 0;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, [](d3_Object* o, void* n) -> int32_t {
    if (std::strcmp(o->name, "dummy_EINGANG") == 0) ++*static_cast<int32_t*>(n);
    return 1;
  }, &count);
  EXPECT_EQ(count, 1); // the scene's objects once, not twice
  // The storage's scene object of the first load went with it.
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), kLager);
  ASSERT_NE(lager, nullptr);
  EXPECT_EQ(init_GetObjekt3D(lager), nullptr);
}

// The town hall is not the building being visited, so the lookup only sets a slot aside: it has a
// number and a name, carries the deflated mark and causes no load. The later load must use that
// same slot and clear the mark.
TEST_F(Slots, AReservedSlotIsMarkedAndNamedAndLoadsOnEntry) {
  gm_GebaeudeInst* halle = gm_CreateGebaeude(kRathaus, 3);
  const int32_t u = init_GetGebaeudeUniverse(halle); // not visited: reserved only
  ASSERT_GT(u, 0);
  EXPECT_TRUE(loads.empty());
  EXPECT_TRUE(init_IsDeflated(u));
  EXPECT_STREQ(d3_Universes[u].name, "Rathaus");
  EXPECT_EQ(init_GetGebaeudeUniverse(halle), u);
  // The search for a free universe has to skip a reserved slot although nothing is loaded there,
  // or two scenes would share it.
  EXPECT_NE(init_GetFreeUniverse(), u);
  // Placing a figure there switches in and out: the slot stays reserved.
  d3_Hook.d3_SetUniverse(u, false);
  d3_Hook.d3_SetUniverse(0, false);
  EXPECT_TRUE(init_IsDeflated(u));
  lc_CurOeffentlich = halle;
  EXPECT_EQ(init_LoadGebaeudeScene(kRathaus), u);
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_FALSE(init_IsDeflated(u));
}

TEST_F(Slots, NoFreeSlotGivesTheMessageAndNone) {
  // Uses up each universe from 1 on by entering it under other prototypes. The entries start at
  // index 201, so the room's own entry at 84 stays empty; universe 0 is the town and needs none.
  for (int32_t n = 1; n < D3_MAX_UNIVERSES; ++n) init_ObjektSlots[200 + n] = uint8_t(n);
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurrentRaum = Room(geb, kRaum);
  host_ClearMessageBoxes();
  EXPECT_EQ(init_GetObjektUniverse(lc_CurrentRaum), -1);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_NE(std::string(host_MessageBoxText(0)).find("init_LoadObjektScene:Could not find a free universe..."),
            std::string::npos);
  EXPECT_EQ(init_ObjektSlots[kRaum], INIT_NO_SLOT);
  // Without a current room the lookup would only reserve, and that needs a free universe just as a
  // load does.
  lc_CurrentRaum = nullptr;
  EXPECT_EQ(init_GetObjektUniverse(Room(geb, kRaum)), -1); // nor a reserved one
}

// A failed load must not leave a half-taken slot: the entry returns to INIT_NO_SLOT and the town
// is current again. Prototype numbers 0 and GM_MAX_OBJ_PROT are refused with the same -1.
TEST_F(Slots, AFileThatDoesNotLoadLeavesTheSlotEmpty) {
  gm_GebaeudeInst* halle = gm_CreateGebaeude(kKontor, 3);
  lc_CurOeffentlich = halle;
  EXPECT_EQ(init_LoadGebaeudeScene(kKontor), -1);
  EXPECT_EQ(init_GebaeudeSlots[kKontor], INIT_NO_SLOT);
  EXPECT_EQ(d3_CurrentUniverse, 0);
  EXPECT_EQ(init_LoadObjektScene(0), -1);
  EXPECT_EQ(init_LoadObjektScene(GM_MAX_OBJ_PROT), -1);
}

// The prototype name becomes part of the file path, so names with separators, with a colon or
// without any character have to be refused before the loader is asked.
TEST_F(Slots, PrototypeNamesThatAreNoPlainFileNamesLoadNothing) {
  for (const char* name : {"..\\x", "a/b", "", "c:x"}) {
    // Clearing the whole field first removes the rest of a longer earlier name and supplies the
    // terminator, which the copy leaves out.
    std::memset(gm_ObjProt(kStuhl)->name, 0, GM_NAME_LEN);
    std::memcpy(gm_ObjProt(kStuhl)->name, name, std::strlen(name));
    EXPECT_EQ(init_LoadObjektScene(kStuhl), -1) << name;
  }
  EXPECT_TRUE(loads.empty());
}

TEST_F(Slots, FreeScenesEmptiesEverySlot) {
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurrentRaum = Room(geb, kRaum);
  const int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
  ASSERT_GT(u, 0);
  // The contacts are let go before any scene object is freed.
  static bool scene_alive_at_reset;
  static int32_t room_universe;
  scene_alive_at_reset = false;
  room_universe = u;
  const auto reset = gm_Hook.sv_ResetStatusTexts;
  // Runs in the middle of init_FreeScenes, so it looks into the room's universe and then puts back
  // the one that was current.
  gm_Hook.sv_ResetStatusTexts = [] {
    const int32_t was = d3_CurrentUniverse;
    d3_Hook.d3_SetUniverse(room_universe, false);
    scene_alive_at_reset = scf_Find("dummy_EINGANG") != nullptr;
    d3_Hook.d3_SetUniverse(was, false);
  };
  init_FreeScenes();
  gm_Hook.sv_ResetStatusTexts = reset;
  EXPECT_TRUE(scene_alive_at_reset);
  EXPECT_EQ(init_ObjektSlots[kRaum], INIT_NO_SLOT);
  EXPECT_EQ(d3_CurrentUniverse, 0);
  // An empty table entry would not prove that the objects are gone, so the test looks into the old
  // universe itself.
  d3_Hook.d3_SetUniverse(u, false);
  EXPECT_EQ(scf_Find("dummy_EINGANG"), nullptr);
}

// A town mesh whose level 0 shows a box geometry of corners lo..hi.
struct TownBox {
  // The stock object points at this array inside the same struct. A copied TownBox would still
  // point at the first one's corners, and the box has to outlive the meshes that show it.
  d3_Point corners[8];
  d3_StockObject stock{};
  TownBox(d3_Vec3 lo, d3_Vec3 hi) {
    // The three low bits of i choose lo or hi for x, y and z: corner 5 has bits 0 and 2 set and
    // becomes (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i) corners[i].pos = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    stock.points = corners;
    stock.box = d3_TransformBoxCorners;
    stock.transform = d3_TransformLOD;
  }
  // Makes a linked mesh with a single detail level and one draw point for each of the eight
  // corners. The geometry is borrowed from this box, while the draw points are allocated
  // separately for each mesh.
  d3_Object* mesh(const char* name, uint8_t group) {
    d3_Object* o = SpawnObject(D3_TYPE_MESH, name);
    d3_LinkObject(nullptr, o);
    AddObjectDrawData(o);
    o->draw->lods[0].geometry = &stock;
    o->draw->lods[0].points = static_cast<d3_DrawPoint*>(m_alloc_debug(sizeof(d3_DrawPoint) * 8, "test:points"));
    o->draw->lod_count = 1;
    o->lod = &o->draw->lods[0];
    o->detail_group = group;
    return o;
  }
};

TEST_F(Slots, TheTownQuadtreeListsItsMeshesAndABoundObjectLeavesIt) {
  ASSERT_EQ(d3_CurrentUniverse, 0);
  TownBox a({0, 0, 0}, {50, 50, 50}), b({100, 0, 100}, {150, 50, 150});
  d3_Object* haus = a.mesh("haus", 0);
  d3_Object* baum = b.mesh("baum", 2);
  gm_GebaeudeInst* geb = Schreinerei();
  init_BindSceneObject(haus, geb, INIT_BIND_GEBAEUDE);
  // Binding installs the dispose callback, and through it a later d3_KillObject reaches the icons
  // and the quadtree.
  EXPECT_EQ(haus->draw->dispose, &init_UnbindSceneObject);

  init_RebuildQuadtree();
  ASSERT_NE(init_TownQuadtree, nullptr);
  EXPECT_EQ(init_TownQuadtree->count, 1); // detail group 2 stays out
  EXPECT_NE(haus->flags_d & D3_D_QUADTREE, 0);
  EXPECT_EQ(baum->flags_d & D3_D_QUADTREE, 0);

  // The removal callback frees the icons above the object and takes it out of the tree.
  HE action{};
  // Ties an icon entry to the house, so that killing the house has something to clear.
  he_GfxInfos[7] = {1, &action, haus, nullptr};
  d3_KillObject(haus);
  EXPECT_EQ(he_GfxInfos[7].action, nullptr);
  EXPECT_EQ(init_TownQuadtree->count, 0);

  init_FreeScenes();
  EXPECT_EQ(init_TownQuadtree, nullptr);
  // An engine reset frees the tree under it; the next free only forgets it.
  TownBox c({0, 0, 0}, {20, 20, 20});
  c.mesh("turm", 3);
  init_RebuildQuadtree();
  ASSERT_NE(init_TownQuadtree, nullptr);
  d3_StartCore();
  init_FreeScenes();
  EXPECT_EQ(init_TownQuadtree, nullptr);
}

// The first place that exists wins, in the order transporter, wait, eingang, entry, and the
// transporter place counts for carts only. A figure is moved only if it stands near the origin: an
// offset of 0.5 still counts, 0.6 no longer does.
TEST_F(Slots, FiguresOfAReloadedSceneGoBackOnTheirPlaces) {
  const d3_Vec3 t{300, 0, -300}, w{5, 0, 5}, e{0, 0, -300}, x{9, 0, 9}, origin{0.2f, -0.4f, 0.5f}, away{40, 0, 40};
  struct Case {
    d3_Vec3 pos;
    bool cart;
    const d3_Vec3 *transporter, *wait, *eingang, *entry;
    bool moved;
    d3_Vec3 to;
  } cases[] = {
      {origin, true, &t, &w, &e, &x, true, t},
      {origin, false, &t, &w, &e, &x, true, w},
      {origin, true, nullptr, &w, &e, &x, true, w},
      {origin, false, &t, nullptr, &e, &x, true, e},
      {origin, false, &t, nullptr, nullptr, &x, true, x},
      {origin, false, &t, nullptr, nullptr, nullptr, false, {}},
      {away, true, &t, &w, &e, &x, false, {}},
      {{0.6f, 0, 0}, true, &t, &w, &e, &x, false, {}},
  };
  // In the second case the figure is no cart, so t is passed over and w is taken; in the fourth w
  // is missing too and e follows. With all usable places null the figure stays where it is.
  for (const Case& c : cases) {
    init_PlaceCandidates cand = {c.transporter, c.wait, c.eingang, c.entry};
    d3_Vec3 out{-1, -1, -1};
    EXPECT_EQ(init_FigurePlace(&c.pos, c.cart, &cand, &out), c.moved);
    if (c.moved) {
      EXPECT_EQ(out.x, c.to.x);
      EXPECT_EQ(out.z, c.to.z);
    }
  }
}

// The third of the four values at index 6 to 9 decides. In set 0 it is 0, so it becomes 15, while
// 200 drops to 160 and 8 to 4. In set 1 it is 7, and that set must stay the same byte for byte.
TEST_F(Slots, LightRangesFixedOnlyWhereUnset) {
  d3_Object* l = SpawnObject(D3_TYPE_LAMP, "rLicht");
  ASSERT_NE(l->light_info, nullptr);
  float f[14] = {0, 0, 0, 0, 0, 0, 100, 200, 0, 8, 0, 0, 0, 0};
  std::memcpy(&l->light_info->sets[0], f, sizeof f);
  float g[14] = {0, 0, 0, 0, 0, 0, 100, 200, 7, 8, 0, 0, 0, 0};
  std::memcpy(&l->light_info->sets[1], g, sizeof g);
  // The object's current light holds its own copy of these values, so it has to be corrected along
  // with the set: y to 160 and z to 15.
  l->light = {100, 200, 0};
  init_FixLightRanges(l, nullptr);
  float a[14], b[14];
  std::memcpy(a, &l->light_info->sets[0], sizeof a);
  std::memcpy(b, &l->light_info->sets[1], sizeof b);
  EXPECT_FLOAT_EQ(a[8], 15.0f);
  EXPECT_FLOAT_EQ(a[7], 160.0f);
  EXPECT_FLOAT_EQ(a[9], 4.0f);
  EXPECT_FLOAT_EQ(a[6], 100.0f);
  EXPECT_EQ(std::memcmp(b, g, sizeof b), 0);
  EXPECT_FLOAT_EQ(l->light.z, 15.0f);
  EXPECT_FLOAT_EQ(l->light.y, 160.0f);
  // The lamp was never linked into a scene, so the test disposes of it itself.
  d3_DisposeObject(l);
}

// Interior rows give tile 64 and step 0, outdoor rows give a step of 1 shifted left by divide:
// divide 2 gives step 4. An option outside the known ones, here 7, answers divide -1.
TEST_F(Slots, FloorDetailRules) {
  struct Case {
    bool interior;
    int32_t size, option;
    init_FloorDetail want;
  } cases[] = {
      {true, 128, 2, {0, 64, 0}},  {true, 128, 0, {1, 64, 0}},   {true, 64, 1, {1, 64, 0}},
      {false, 64, 0, {0, 64, 1}},  {false, 128, 0, {2, 128, 4}}, {false, 128, 1, {1, 64, 2}},
      {false, 256, 2, {0, 64, 1}}, {false, 128, 7, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    init_FloorDetail r = init_FloorDetailRule(c.interior, c.size, c.option);
    EXPECT_EQ(r.divide, c.want.divide) << c.interior << " " << c.size << " " << c.option;
    EXPECT_EQ(r.tile, c.want.tile);
    EXPECT_EQ(r.step, c.want.step);
  }
}

// The town floor's divide shift follows the option with its step bits.
TEST_F(Slots, TheFloorDetailSetsTheFloorsDivideShift) {
  std::vector<uint8_t> heights(128 * 128, 64), texinfo(128 * 128, 0);
  d3_fl_FloorDesc d{};
  std::snprintf(d.name, sizeof d.name, "boden");
  d.size = 128;
  d.heights = heights.data();
  d.texinfo = texinfo.data();
  d.cell = 100.0f;
  d.heightScale = 1.0f;
  d3_fl_Floor* floor = d3_fl_CreateFloor(&d);
  ASSERT_NE(floor, nullptr);
  const int32_t universe = d3_CurrentUniverse;
  const uint8_t option = sv_FloorDetail;
  d3_Hook.d3_SetUniverse(0, false);
  struct Case {
    int32_t option;
    uint8_t bits, shift;
  } cases[] = {{0, 16, 2}, {1, 8, 1}, {2, 4, 0}, {0, 16, 2}};
  // For this 128 floor in the town, option 0 means divide 2 and step 4, which shows as shift 2 and
  // flag 4 << 2 = 16. Option 0 comes again at the end to show that the flag of the previous option
  // is cleared and not just added to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    sv_FloorDetail = uint8_t(c.option);
    init_ApplyFloorDetail(floor, 0);
    EXPECT_EQ(floor->flags & 0x1C, c.bits);
    EXPECT_EQ(floor->divideMode & 0x0F, c.shift);
  }
  // The option and the current universe are shared with other tests, so both go back to their old
  // values, and the floor is freed by hand.
  sv_FloorDetail = option;
  d3_Hook.d3_SetUniverse(universe, false);
  d3_fl_FreeFloor(floor);
}

TEST_F(Slots, LeavingEndsTheRoomScriptAndTheBuildingLocation) {
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurGebaeude = geb;
  lc_CurrentRaum = Room(geb, kRaum);
  const int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
  d3_Hook.d3_SetUniverse(u, false);
  init_SetupInterior(geb, kRaum);
  EXPECT_EQ(lc_LocationIds[0], int32_t(geb->id));
  EXPECT_EQ(lc_LocationIds[1], int32_t(lc_CurrentRaum->id));
  // Starts at -2, which is neither the script number 17 nor the -1 for no script, so a wait that
  // never came can be told apart.
  static int32_t waited = -2;
  gm_Hook.sv_WaitForScript = [](int32_t id) { waited = id; };
  init_RoomScript = 17;
  // Leaving has to wait for the running script before it forgets the number; the hook sees 17, and
  // afterwards init_RoomScript is -1 and the building's location id is gone.
  init_LeaveRoomScene(geb);
  EXPECT_EQ(waited, 17);
  EXPECT_EQ(init_RoomScript, -1);
  EXPECT_EQ(lc_LocationIds[0], -1);
}

// The scene values the renderer reads: the town's outdoors with the date's season, a room's
// indoors with the interior falloff and a full fog blend, the town's falloff after leaving.
TEST_F(Slots, TheSceneValuesFollowTheVisit) {
  d3_ResetSceneValues();
  // Preset to the opposite value, so that the 1 below must come from init_SetupCityView. The fog
  // blend of 0.25 and the falloff step of 7 further down serve the same purpose.
  d3_Scene.outdoor = 0;
  gm_CurrentDate.round = 5; // summer
  const int32_t summer = gm_GetSeason(&gm_CurrentDate);
  init_SetupCityView();
  EXPECT_EQ(d3_Scene.outdoor, 1);
  EXPECT_EQ(d3_Scene.season, summer);
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurGebaeude = geb;
  lc_CurrentRaum = Room(geb, kRaum);
  d3_Scene.fog_blend = 0.25f;
  d3_Hook.d3_SetUniverse(init_GetObjektUniverse(lc_CurrentRaum), false);
  init_SetupInterior(geb, kRaum);
  EXPECT_EQ(d3_Scene.outdoor, 0);
  EXPECT_EQ(d3_Scene.season, summer);
  EXPECT_FLOAT_EQ(d3_Scene.falloff_range, 2048.0f);
  EXPECT_FLOAT_EQ(d3_Scene.fog_blend, 1.0f);
  d3_Scene.falloff_step = 7.0f;
  init_LeaveRoomScene(geb);
  EXPECT_FLOAT_EQ(d3_Scene.falloff_range, 1024.0f);
  EXPECT_FLOAT_EQ(d3_Scene.falloff_step, 64.0f);
  d3_ResetSceneValues();
}

// Set-up needs two things: the room's slot must be the current universe, and the building must be
// the one being visited. Each half of the test breaks one of them, and init_InteriorGebaeude must
// stay null.
TEST_F(Slots, SetUpOfAnotherSlotOrAnotherVisitDoesNothing) {
  gm_GebaeudeInst* geb = Schreinerei();
  gm_GebaeudeInst* other = Schreinerei();
  lc_CurrentRaum = Room(geb, kRaum);
  const int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
  init_SetupInterior(geb, kRaum); // the town is current
  EXPECT_EQ(init_InteriorGebaeude, nullptr);
  d3_Hook.d3_SetUniverse(u, false);
  lc_CurGebaeude = other;
  init_SetupInterior(geb, kRaum);
  EXPECT_EQ(init_InteriorGebaeude, nullptr);
}

TEST_F(Slots, CityViewFiresTheEnteredEventAndZooms) {
  static float zoom = 0.0f;
  gm_Hook.sv_SetCameraZoom = [](float z) { zoom = z; };
  const scf_Object town[] = {{"MegaCam", D3_TYPE_CAMERA, nullptr, {0, 100, -100}, 0}};
  scf_Build(town, 1);
  scf_EventCount = 0;
  init_SetupCityView();
  EXPECT_FLOAT_EQ(zoom, 0.33f);
  EXPECT_EQ(scf_EventCount, 1);
  // From slot 5 the call must return early; a second event would raise the count to 2.
  d3_Hook.d3_SetUniverse(5, false);
  init_SetupCityView(); // only in the town
  EXPECT_EQ(scf_EventCount, 1);
}

// The player's outdoor camera kept in his dynasty record puts the camera back with its zoom;
// a founded dynasty keeps none (zoom -1) and the town zooms to 0.33. The brightness follows
// the setting.
TEST_F(Slots, CityViewTakesTheSavedCameraElseTheTownZoom) {
  static float zoom = 0.0f;
  gm_Hook.sv_SetCameraZoom = [](float z) { zoom = z; };
  const scf_Object town[] = {{"MegaCam", D3_TYPE_CAMERA, nullptr, {0, 100, -100}, 0}};
  scf_Build(town, 1);
  gm_Character* p = gm_CurrentPlayer;
  p->kind = 6;
  // The low bits of dynastie give the index of the record, here gm_Dynastien[2], where the camera
  // is kept.
  p->dynastie = 0x8000 | 2;
  const float none = INIT_NO_CAMERA;
  // The zoom lies at the start of the saved camera, so writing this one float is enough to mark
  // the record as having no camera.
  std::memcpy(&gm_Dynastien[2].letztes, &none, sizeof none);
  EXPECT_FALSE(init_GetSavedCamera(p, nullptr, nullptr, nullptr));
  init_SetupCityView();
  EXPECT_FLOAT_EQ(zoom, 0.33f);
  EXPECT_FLOAT_EQ(init_TownZoom, 0.33f);

  const d3_Vec3 pos{120, 900, -40}, angles{-0.8f, 1.5f, 0};
  // Each machine keeps its own player's camera: the state the machines compare leaves it out.
  uint32_t parts[GM_CRC_TEILE];
  gm_StateCrcParts(parts);
  const uint32_t dynasties = parts[GM_CRC_DYNASTIEN];
  init_SaveCamera(p, &pos, &angles, 0.6f);
  gm_StateCrcParts(parts);
  EXPECT_EQ(parts[GM_CRC_DYNASTIEN], dynasties);
  // With a saved camera the zoom hook must not be called: zoom stays 0 and the kept 0.6 appears in
  // init_TownZoom instead.
  zoom = 0.0f;
  sv_BrightnessOption = 30;
  init_SetupCityView();
  EXPECT_FLOAT_EQ(zoom, 0.0f);
  EXPECT_FLOAT_EQ(init_TownZoom, 0.6f);
  EXPECT_FLOAT_EQ(d3_MainCamera->pos.x, 120);
  EXPECT_FLOAT_EQ(d3_MainCamera->pos.y, 900);
  EXPECT_FLOAT_EQ(d3_MainCamera->angles.y, 1.5f);
  // The setting lowers the brightness in hundredths: 30 gives 1 - 0.30 = 0.7.
  EXPECT_FLOAT_EQ(d3_Scene.brightness, 0.7f);
  // A person without a dynasty keeps no camera.
  p->kind = 2;
  // The record still holds the camera and dynastie still points to it, so the changed kind alone
  // turns the answer to false.
  EXPECT_FALSE(init_GetSavedCamera(p, nullptr, nullptr, nullptr));
  sv_BrightnessOption = 0;
  d3_ResetSceneValues();
}

// A real scene file, written by the engine's scene writer, found below the scenes folder.
TEST_F(Slots, RealSceneFileLoadsAndBinds) {
  init_SetSceneFileLoader(nullptr);
  const std::string root = ftree_MakeTemp("init_ed3");
  scw_Scene s;
  s.camera = "RaumCam";
  scw_Object cam;
  cam.name = "RaumCam";
  cam.type = D3_TYPE_CAMERA;
  scw_Object lager;
  lager.name = "ob_ob_WARENLAGER";
  lager.type = D3_TYPE_MESH;
  scw_Object platz;
  platz.name = "no_ob_ob_WARENLAGER";
  platz.type = D3_TYPE_MESH;
  scw_Object gate;
  gate.name = "tuer_gate";
  gate.type = D3_TYPE_NODE;
  // The gate has to be added before lager is copied into the roots, as a later change would not
  // reach the copy.
  lager.children.push_back(gate);
  s.roots = {cam, lager, platz};
  // The first write fails if the folder is missing; the second half then makes the folder and
  // writes again.
  ASSERT_TRUE(zipw_WriteGzip((root + "/scenes/raeume/OB_OB_WERKSTATT.ED3").c_str(), scw_WriteScene(s)) ||
              (ftree_MakeDirs(root + "/scenes/raeume") &&
               zipw_WriteGzip((root + "/scenes/raeume/OB_OB_WERKSTATT.ED3").c_str(), scw_WriteScene(s))));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurGebaeude = geb;
  lc_CurrentRaum = Room(geb, kRaum);
  const int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
  ASSERT_GT(u, 0);
  d3_Hook.d3_SetUniverse(u, false);
  init_SetupInterior(geb, kRaum);
  d3_Object* o = scf_Find("ob_ob_WARENLAGER");
  ASSERT_NE(o, nullptr);
  // The link packs a 1 into the top byte and the storage's prototype 42 below it, which gives
  // 0x0100002A.
  EXPECT_EQ(o->link, (1u << 24) | uint32_t(kLager));
  EXPECT_NE(o->type, D3_TYPE_HIDDEN);
  // The building has its storage, so the storage mesh is shown and its no_ counterpart, which
  // stands for the missing storage, is hidden.
  EXPECT_EQ(scf_Find("no_ob_ob_WARENLAGER")->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(scf_Find("tuer_gate")->hot, 1);
  // The file system is closed before the folder it reads from is deleted.
  vfs_exit(0);
  ftree_Remove(root);
}

} // namespace

namespace {

// Does nothing when called; its address is what the timer functions use to identify the clock.
void clock_proc() {}
bool paused_during_load = false;

// The pause exists only while the file is being read, so it has to be sampled from inside the
// loader before the work is passed on to FakeLoad.
int32_t ClockLoad(const char* path, void (*progress)(int32_t, int32_t, int32_t)) {
  paused_during_load = tb_IsFunctionPaused(clock_proc) != 0;
  return FakeLoad(path, progress);
}

// The clock may stop only in the mode with MAIN_MODE_DECIDES; in the network mode it has to run on
// during the load. In both modes it must be running again afterwards.
TEST_F(Slots, TheClockWaitsWhileASceneLoadsInASinglePlayerGame) {
  tb_Reset();
  ASSERT_EQ(tb_OpenFunction(clock_proc, 1), 1);
  gm_Hook.main_ClockProc = clock_proc;
  init_SetSceneFileLoader(ClockLoad);
  gm_GebaeudeInst* geb = Schreinerei();
  for (uint16_t mode : {uint16_t(MAIN_MODE_NEW | MAIN_MODE_DECIDES), uint16_t(MAIN_MODE_NETWORK)}) {
    main_GameMode = mode;
    // Without emptied slots the second mode would find the room already loaded, and the loader
    // would not run.
    init_ResetSceneSlots();
    paused_during_load = false;
    EXPECT_GT(init_LoadObjektScene(kRaum), 0);
    EXPECT_EQ(paused_during_load, (mode & MAIN_MODE_DECIDES) != 0);
    EXPECT_EQ(tb_IsFunctionPaused(clock_proc), 0);
  }
  (void)geb;
  main_GameMode = 0;
  tb_Reset();
}

// From the game screen a load first runs frames of a black fade, 50 timer events long; outside
// it the file is read at once. The fade is gone once the file is read.
int32_t g_fade_frames = 0;
// Collected with a logical and over the frames, so a single frame without the expected fade keeps
// it false for the rest of the load.
bool g_fade_shown = true;
size_t g_loads_at_frames = 0;
// Stands in for the frame routine during the fade. Each frame passes ten timer events, so a fade
// of 50 events takes exactly five frames; if no events were passed here, the fade would not
// advance.
bool fade_master(sv_ScreenId, int32_t word) {
  ++g_fade_frames;
  g_fade_shown = g_fade_shown && d2_Fades[0] != nullptr && (word & 0x80) && !(word & 0x08);
  for (int i = 0; i < 10; ++i) tb_TimerProc();
  return true;
}

TEST_F(Slots, FromTheGameScreenALoadFadesToBlackFirst) {
  tb_Reset();
  gm_Hook.MASTER = fade_master;
  Schreinerei();
  for (int32_t active : {0, 1}) {
    SCOPED_TRACE(active);
    init_ResetSceneSlots();
    loads.clear();
    // The only difference between the two passes: with 0 no frame may run, with 1 the five fade
    // frames come first. The file is read once in both.
    lc_TownScreenActive = active;
    g_fade_frames = 0;
    g_fade_shown = true;
    EXPECT_GT(init_LoadObjektScene(kRaum), 0);
    EXPECT_EQ(g_fade_frames, active ? 5 : 0);
    EXPECT_TRUE(g_fade_shown);
    EXPECT_EQ(d2_Fades[0], nullptr);
    EXPECT_EQ(loads.size(), 1u);
  }
  lc_TownScreenActive = 0;
  tb_Reset();
}

} // namespace

namespace {

// Scene files cut short or not scenes at all load nothing: the slot stays empty and the town
// stays current.
TEST_F(Slots, DamagedSceneFilesLoadNothing) {
  init_SetSceneFileLoader(nullptr);
  scw_Scene s;
  scw_Object lager;
  lager.name = "ob_ob_WARENLAGER";
  lager.type = D3_TYPE_MESH;
  s.roots = {lager, lager, lager};
  const std::string whole = scw_WriteScene(s);
  scw_Scene many = s;
  // The header claims 268435456 roots while the file holds three, so the reader must fail on the
  // missing data and not trust the count.
  many.root_count = 1 << 28;
  const std::string cases[] = {whole.substr(0, whole.size() / 2), whole.substr(0, 3), "not a scene at all",
                               scw_WriteScene(many)};
  for (const std::string& bytes : cases) {
    const std::string root = ftree_MakeTemp("init_bad");
    ASSERT_TRUE(ftree_MakeDirs(root + "/scenes"));
    // The bytes are damaged before packing, so unpacking works and it is the scene reader that has
    // to refuse them.
    ASSERT_TRUE(zipw_WriteGzip((root + "/scenes/OB_OB_WERKSTATT.ED3").c_str(), bytes));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    init_ResetSceneSlots();
    // The same free universe has to be offered before and after the failed load, otherwise each
    // bad file would use up a slot.
    const int32_t free_before = init_GetFreeUniverse();
    EXPECT_EQ(init_LoadObjektScene(kRaum), -1);
    EXPECT_EQ(init_GetFreeUniverse(), free_before); // the slot is free again
    EXPECT_EQ(init_ObjektSlots[kRaum], INIT_NO_SLOT);
    EXPECT_EQ(d3_CurrentUniverse, 0);
    vfs_exit(0);
    ftree_Remove(root);
  }
}

} // namespace

namespace {

TEST_F(Slots, VisitCallsOnTheCurrentScene) {
  gm_GebaeudeInst* geb = Schreinerei();
  lc_CurrentRaum = Room(geb, kRaum);
  // This lookup only reads the table: it answers -1 for a room without a slot and neither loads
  // nor reserves one.
  EXPECT_EQ(init_GetObjektSlot(kRaum), -1);
  const int32_t u = init_GetObjektUniverse(lc_CurrentRaum);
  EXPECT_EQ(init_GetObjektSlot(kRaum), u);
  d3_Hook.d3_SetUniverse(u, false);
  // Takes no slot number: it marks the universe that is current, so the room has to be switched in
  // first.
  init_DeflateScene();
  EXPECT_TRUE(init_IsDeflated(u));
  d3_Hook.d3_SetUniverse(0, false); // the mark stays with the slot
  EXPECT_TRUE(init_IsDeflated(u));
  d3_Hook.d3_SetUniverse(u, false);
  init_InflateScene();
  EXPECT_FALSE(init_IsDeflated(u));

  d3_Vec3 pos{}, angles{};
  ASSERT_TRUE(init_GetSceneView(0, &pos, &angles)); // the fixture's camera at its place
  EXPECT_FLOAT_EQ(pos.y, 400.0f);
  ASSERT_TRUE(init_GetSceneView(1, &pos, &angles));
  EXPECT_FLOAT_EQ(pos.x, 100.0f);
  // An emptied pose counts as absent, so the view that was found a moment ago is now refused.
  d3_MainCamera->poses[1] = {};
  EXPECT_FALSE(init_GetSceneView(1, &pos, &angles));

  scf_EventCount = 0;
  init_FireSceneEvent(4);
  EXPECT_EQ(scf_EventCount, 1);
  EXPECT_EQ(init_GetSceneScript(), 1); // the handler's answer
  // An event without a handler still resets the scene script to -1, so the answer of event 4 does
  // not linger. The count stays at 1, also for the event number 99.
  init_FireSceneEvent(5);               // none registered
  EXPECT_EQ(init_GetSceneScript(), -1);
  init_FireSceneEvent(99);
  EXPECT_EQ(scf_EventCount, 1);
}

// The slot only borrows the pointer: releasing it clears the slot's entry and the current sky, but
// the town must still have its own sky on return.
TEST_F(Slots, APublicInteriorBorrowsTheTownSky) {
  // Serves as a sky by its address alone; the test compares pointers and never reads the contents.
  alignas(8) static char sky_bytes[64];
  d3_Sky* sky = reinterpret_cast<d3_Sky*>(sky_bytes);
  d3_Hook.d3_SetUniverse(7, false); // a slot in use
  d3_Hook.d3_SetUniverse(0, false);
  d3_CurrentSky = sky;
  // The slot is not current here, so the sky goes into its universe record and becomes the current
  // sky only on the switch below.
  init_BorrowSky(7);
  EXPECT_EQ(d3_Universes[7].sky, sky);
  d3_Hook.d3_SetUniverse(7, false);
  EXPECT_EQ(d3_CurrentSky, sky);
  init_ReleaseSky(7);
  EXPECT_EQ(d3_CurrentSky, nullptr);
  d3_Hook.d3_SetUniverse(0, false);
  EXPECT_EQ(d3_CurrentSky, sky);
  EXPECT_EQ(d3_Universes[7].sky, nullptr);
  d3_CurrentSky = nullptr;
  // No expectation follows: for the town itself and for the number 64 the call only has to return.
  init_BorrowSky(0);
  init_BorrowSky(64);
}

} // namespace
