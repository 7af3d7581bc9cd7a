// Scene and group files: what a scene written by the fixture writer loads into, the writer
// and d3_SaveScene giving the same bytes, placeholders, hidden objects, geometry names,
// cameras across a switch, events, groups under a parent, the town floor, old versions and
// damaged files.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine3d/d3_scene_fixture.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

using Scene = SceneTest;

scw_Event ev(const char* name, const char* text) { return {name, text}; }

// Where two files part, -1 when they are equal (a readable failure for long files).
int64_t first_difference(const std::string& a, const std::string& b) {
  // The bytes are compared over the shorter length first. If one file is just the start of the
  // other, that length is the answer: "abc" against "abcd" gives 3, so a missing or extra tail
  // counts as a difference too.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return int64_t(i);
  return a.size() == b.size() ? -1 : int64_t(n);
}

// Every kind of object, flags, poses, light sets, fog and a floor without water.
scw_Scene rich_scene() {
  // Loading makes "Cam1" the current camera because s.camera names it. Several tests rely on the
  // order of the roots: roots[1] is "dummy", and its first child is "tisch".
  scw_Scene s;
  s.camera = "Cam1";
  s.brightness = 151.5f;
  s.ambient = {100.0f, 110.0f, 120.0f};
  s.light = {5.0f, 6.0f, 7.0f};
  s.walk_side = 128;
  s.fog = {0x102030, 100.0f, 900.0f};
  // The values depend on the index, so a set or fog entry read into the wrong place shows. Set 4,
  // fog 2 gets colour 0x010203 * 3 + 4 = 0x03060D, and set 6 gets ambient red 60; both are checked
  // after a load.
  for (int32_t i = 0; i < 7; ++i) {
    s.sets[size_t(i)].ambient = {10.0f * float(i), 20.0f, 30.0f};
    s.sets[size_t(i)].light = {float(i), 2.0f, 3.0f};
    for (int32_t k = 0; k < 6; ++k)
      s.sets[size_t(i)].fog[size_t(k)] = {uint32_t(0x010203 * (k + 1) + i), 100.0f + float(i), 1000.0f + float(k)};
  }
  scw_Object cam = scw_Make("Cam1", 3, {10.0f, 500.0f, -700.0f});
  cam.angles = {0.5f, 0.25f, 0.0f};
  cam.pose = true;
  cam.stored = {cam.pos, cam.angles};
  cam.poses[3] = {{1.0f, 2.0f, 3.0f}, {0.1f, 0.2f, 0.3f}};
  s.roots.push_back(cam);

  // Objects are held by value. Children must be filled in before they are copied into d.children,
  // and d itself before it is pushed into the roots; a later change to tisch or d would not reach
  // the scene.
  scw_Object d = scw_Make("dummy", 2, {1.0f, 2.0f, 3.0f});
  d.user = 77;
  d.detail = 5;
  scw_Object tisch = scw_Make("tisch", 4, {4.0f, 0.0f, 4.0f});
  tisch.screen_fixed = tisch.light_option = tisch.shadows = true;
  tisch.grid_bits = 2;
  tisch.clearing = tisch.blocking = tisch.flat = true;
  tisch.attach = 4;
  tisch.events = {ev("ZOOM_IN_OBJECT", "tisch.scr")};
  scw_Object vorhang = scw_Make("vorhang", 4, {5.0f, 0.0f, 5.0f});
  // A hidden mesh loads with the name "!vorhang" and the hidden type, and its real type is kept in
  // saved_type.
  vorhang.hidden = true;
  vorhang.shadows = vorhang.blob = true; // bit 1 of the shadow byte: the blob
  vorhang.events = {ev("TEST", "vorhang.scr")};
  scw_Object stuhl = scw_Make("stuhl", 2, {6.0f, 0.0f, 6.0f});
  // Values at the edge of their types: the user word has its top bit set, and the detail of -3
  // comes back as uint8_t(-3), which is 253, in detail_group.
  stuhl.user = 0xFFFFFFF0u;
  stuhl.detail = -3;
  stuhl.children.push_back(scw_Make("knoten", 0, {0.5f, 0.5f, 0.5f}));
  stuhl.children[0].option = false;
  stuhl.children[0].node_radius = 3.0f;
  stuhl.children[0].colour = {1.0f, 2.0f, 3.0f};
  stuhl.children[0].light_params = {4.0f, 5.0f, 6.0f};
  d.children = {tisch, vorhang, stuhl};
  d.events = {ev("ZOOM_OUT_OBJECT", "dummy.scr")};
  s.roots.push_back(d);

  scw_Object sun = scw_Make("pSonne", 7, {0.0f, 4000.0f, 0.0f});
  sun.directed = true;
  sun.angles = {0.8f, 0.5f, 0.0f};
  sun.range = 0.5f;
  sun.period = 20;
  // scw_Make filled the sets before the angles, range and period above were given, so they are
  // filled again here. The loop then replaces intensity, position, angles, range and period set by
  // set and leaves the radius as filled.
  scw_FillLightSets(sun);
  // Later checks pick from these: set 3 stands at x = 300, set 4 has period 7 + 4 = 11, and set 6
  // has intensity 0.6.
  for (int32_t i = 0; i < 7; ++i) {
    sun.sets[size_t(i)].intensity = 0.1f * float(i);
    sun.sets[size_t(i)].pos = {float(i) * 100.0f, 4000.0f, 0.0f};
    sun.sets[size_t(i)].angles = {0.1f * float(i), 0.0f, 0.0f};
    sun.sets[size_t(i)].range = 0.25f;
    sun.sets[size_t(i)].period = 7 + i;
  }
  s.roots.push_back(sun);
  scw_Object lamp = scw_Make("rLicht", 6, {-800.0f, 150.0f, 800.0f});
  lamp.light_option = true;
  s.roots.push_back(lamp);
  s.events = {ev("SCENE_ENTER", "enter.scr"), ev("SCENE_SUPERVISOR", "watch.scr")};

  s.has_floor = true;
  s.floor = scw_MakeFloor(16, false);
  // Cells are stored row by row, 16 to a row, so index 17 is column 1 of row 1. It takes slot 1,
  // "demo_WEG".
  s.floor.texinfo[17] = 1;
  // One offset for each of the 16 * 16 = 256 cells. The -12345 below needs a sign and more than
  // one byte, so a narrower read would change it.
  s.floor.light_offsets.assign(256, 0);
  s.floor.light_offsets[5] = -12345;
  s.floor.cell = 50.0f;
  s.floor.height_scale = 2.0f;
  // Replaces the -800 and 800 that scw_MakeFloor(16) sets; 400 is half of 16 cells of 50.
  s.floor.origin = {-400.0f, -128.0f, 400.0f};
  return s;
}

// The scene goes from model to bytes to universe and back to bytes. A field that the load drops or
// changes, or that the two writers lay out differently, shows up as the offset of the first
// differing byte.
TEST_F(Scene, TheWriterAndTheEngineWriteTheSameBytes) {
  const scw_Scene model = rich_scene();
  const std::string file = scw_WriteScene(model);
  ASSERT_EQ(load(file), 1);
  EXPECT_EQ(first_difference(save(), file), -1);
}

// The round trip above cannot notice a value that is read into the wrong member and written back
// from there, so this test looks at the loaded objects and globals themselves.
TEST_F(Scene, WhatLoadsIsWhatWasStored) {
  ASSERT_EQ(load(scw_WriteScene(rich_scene())), 1);
  EXPECT_EQ(d3_Busy, 0);
  d3_Object* d = find("dummy");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->user, 77u);
  EXPECT_EQ(d->detail_group, 5);
  EXPECT_TRUE(d->flags_b & D3_B_PERSISTENT);
  // Siblings keep the order of the file. The hidden one keeps its place in the chain and is told
  // apart by the "!" before its name.
  EXPECT_EQ(names({d->child, d->child->next, d->child->next->next}),
            (std::vector<std::string>{"tisch", "!vorhang", "stuhl"}));
  d3_Object* tisch = find("tisch");
  EXPECT_EQ(tisch->flags_a & (D3_A_SCREENFIXED | D3_A_LIGHTOPT), D3_A_SCREENFIXED | D3_A_LIGHTOPT);
  EXPECT_TRUE(tisch->flags_b & D3_B_SHADOWS);
  EXPECT_FALSE(tisch->flags_b & D3_B_BLOBSHADOW);
  // The mask takes bits 2 to 6. With grid_bits 2 and clearing, blocking and flat set, the result
  // must be 0x78, so bit 2 has to be clear as well.
  EXPECT_EQ(tisch->flags_c & 0x7C, 0x08 | 0x10 | 0x20 | 0x40);
  EXPECT_EQ(tisch->attach, 4);
  // The search takes the plain name although the object is now called "!vorhang"; the lines below
  // check both.
  d3_Object* vorhang = find("vorhang");
  ASSERT_NE(vorhang, nullptr);
  EXPECT_STREQ(vorhang->name, "!vorhang");
  EXPECT_EQ(vorhang->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(vorhang->saved_type, D3_TYPE_MESH);
  EXPECT_EQ(vorhang->flags_b & (D3_B_SHADOWS | D3_B_BLOBSHADOW), D3_B_SHADOWS | D3_B_BLOBSHADOW);
  d3_Object* knoten = find("knoten");
  ASSERT_NE(knoten, nullptr);
  EXPECT_EQ(knoten->parent, find("stuhl"));
  // The model switched option off for this node, and it arrives as a missing D3_B_POSE. Its
  // light_params arrive in light.
  EXPECT_FALSE(knoten->flags_b & D3_B_POSE);
  EXPECT_EQ(knoten->radius, 3.0f);
  expect_vec(knoten->light, {4.0f, 5.0f, 6.0f});
  EXPECT_EQ(find("stuhl")->detail_group, uint8_t(-3));
  EXPECT_EQ(knoten->pick_bits, 0xFFFFFFFFu);
  d3_Object* sun = find("pSonne");
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->type, D3_TYPE_DIRECTED);
  EXPECT_TRUE(sun->flags_b & D3_B_DIRECTED);
  EXPECT_EQ(sun->light_info->flicker_period, 20);
  // 0.1f * 6 is a rounded product, hence the comparison with a tolerance.
  EXPECT_FLOAT_EQ(sun->light_info->sets[6].intensity, 0.6f);
  EXPECT_EQ(sun->light_info->sets[4].flicker_period, 11);
  expect_vec(sun->light_info->sets[3].pos, {300.0f, 4000.0f, 0.0f});
  d3_Object* cam = find("Cam1");
  expect_vec(cam->poses[3].angles, {0.1f, 0.2f, 0.3f});
  // Fog and sets, kept also without hardware rendering.
  EXPECT_EQ(d3_FogColour, 0x102030u);
  EXPECT_EQ(d3_FogEnd, 900.0f);
  // Set 4, fog entry 2 by the formula of rich_scene: three times 0x010203, plus the set's number.
  EXPECT_EQ(d3_LightSets[4].fog[2].colour, uint32_t(0x010203 * 3 + 4));
  expect_vec(d3_LightSets[6].ambient, {60.0f, 20.0f, 30.0f});
  expect_vec(d3_PointLight, {5.0f, 6.0f, 7.0f});
  EXPECT_EQ(d3_CurrentUniversePtr->walk_grid_side, 128);
  ASSERT_NE(d3_CurrentFloor, nullptr);
  EXPECT_EQ(d3_CurrentFloor->size, 16);
  EXPECT_EQ(d3_CurrentFloor->lightOffset[5], -12345);
  EXPECT_EQ(d3_CurrentFloor->texinfo[17], 1);
  expect_vec(d3_CurrentFloor->origin, {-400.0f, -128.0f, 400.0f});
  EXPECT_STREQ(d3_CurrentFloor->textureNames[1], "demo_WEG");
}

TEST_F(Scene, TheStoredCameraIsCurrentAndMainAcrossASwitch) {
  ASSERT_EQ(load(scw_WriteScene(rich_scene())), 1);
  d3_Object* cam = find("Cam1");
  EXPECT_EQ(d3_CurrentCamera, cam);
  EXPECT_EQ(d3_MainCamera, cam);
  EXPECT_EQ(find("MegaCam"), nullptr); // the camera of the cleared universe went
  // Universe 3 has a current and a main camera of its own to bring in. Coming back to universe 0
  // must restore both pointers to the very same object, not merely to one of the same name.
  d3_Hook.d3_SetUniverse(3, false);
  d3_Hook.d3_SetUniverse(0, false);
  EXPECT_EQ(d3_CurrentCamera, cam);
  EXPECT_EQ(d3_MainCamera, cam);
}

// A camera and a 32-vertex floor with a pond of slot 2.
scw_Scene pond_scene() {
  scw_Scene s;
  s.roots.push_back(scw_Make("MegaCam", 3));
  s.has_floor = true;
  s.floor = scw_MakeFloor(32, true);
  // Rows 8 to 13 and columns 4 to 8 make one connected patch of 30 cells. Slot 2 is the one
  // scw_MakeFloor names "demo_WASSER" when asked for a water slot.
  for (int32_t j = 8; j < 14; ++j)
    for (int32_t i = 4; i < 9; ++i) s.floor.texinfo[size_t(j * 32 + i)] = 2;
  return s;
}

TEST_F(Scene, WrittenReadAndWrittenAgainGivesTheSameBytesWithWater) {
  scw_Scene s = pond_scene();
  // A single cell at column 20, row 20, well away from the pond, so the floor ends up with two
  // regions instead of one.
  s.floor.texinfo[20 * 32 + 20] = 2;
  ASSERT_EQ(load(scw_WriteScene(s)), 1);
  ASSERT_NE(d3_CurrentFloor, nullptr);
  EXPECT_EQ(d3_CurrentFloor->waterRegionCount, 2);
  ASSERT_NE(d3_CurrentFloor->water, nullptr);
  // The engine's own first output is the reference here, not the model's file: the model marks
  // water cells but describes no regions, while the saved floor has them.
  const std::string first = save();
  // A copy, not a reference: the next load clears the universe, and the floor holding this region
  // goes with it. Plain numbers of the copy stay usable; its texture pointer must not be followed.
  d3_fl_WaterRegion before = d3_CurrentFloor->waterRegions[1];
  ASSERT_EQ(load(first), 1);
  EXPECT_EQ(first_difference(save(), first), -1);
  ASSERT_EQ(d3_CurrentFloor->waterRegionCount, 2);
  const d3_fl_WaterRegion& after = d3_CurrentFloor->waterRegions[1];
  ASSERT_NE(after.texture, nullptr);
  EXPECT_STREQ(after.texture->name, D3_FL_WATER_TEXTURE);
  EXPECT_EQ(after.alpha, before.alpha);
  EXPECT_EQ(after.viewAlpha, before.viewAlpha);
  EXPECT_EQ(after.phaseSpeed[2], before.phaseSpeed[2]);
}

// A program without textures (the city template builder) holds water regions without one;
// what it writes must still give the river its water texture when the game reads it.
TEST_F(Scene, AWaterRegionWithoutTextureIsWrittenWithTheWaterTexture) {
  ASSERT_EQ(load(scw_WriteScene(pond_scene())), 1);
  ASSERT_NE(d3_CurrentFloor, nullptr);
  ASSERT_EQ(d3_CurrentFloor->waterRegionCount, 1);
  d3_fl_WaterRegion& r = d3_CurrentFloor->waterRegions[0];
  ASSERT_NE(r.texture, nullptr);
  // The reference has to be given back before the pointer is dropped, or the count would not be
  // zero when TearDown adds up the references.
  d3_Hook.d3_ts_ReleaseTexture(r.texture);
  r.texture = r.frame = nullptr;
  // save() runs to its end before load() is entered, so the bytes are complete when load() clears
  // the universe they describe.
  ASSERT_EQ(load(save()), 1);
  ASSERT_EQ(d3_CurrentFloor->waterRegionCount, 1);
  ASSERT_NE(d3_CurrentFloor->waterRegions[0].texture, nullptr);
  EXPECT_STREQ(d3_CurrentFloor->waterRegions[0].texture->name, D3_FL_WATER_TEXTURE);
}

// An object without D3_B_PERSISTENT is not stored under its own name. If it has a stored child, a
// placeholder takes its place so that the child keeps a parent; without children it is left out
// altogether.
TEST_F(Scene, PlaceholdersCarryStoredChildrenAndOthersGo) {
  d3_Object* keep = make(D3_TYPE_DUMMY, "fluechtig");
  keep->flags_b &= uint8_t(~D3_B_PERSISTENT);
  make(D3_TYPE_DUMMY, "bleibt", keep);
  make(D3_TYPE_DUMMY, "weg")->flags_b &= uint8_t(~D3_B_PERSISTENT); // no children
  const std::string file = save();
  ASSERT_EQ(load(file), 1);
  d3_Object* kept = find("bleibt");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->parent, nullptr);
  EXPECT_STREQ(kept->parent->name, "STRANGEFUCK");
  EXPECT_EQ(find("weg"), nullptr);
  EXPECT_EQ(find("fluechtig"), nullptr);
}

// A level suffix is an underscore and a single digit at the end. "haus_2" is stored as "haus", but
// "haus_s" has a letter and "haus_12" has two digits, so both stay whole.
TEST_F(Scene, GeometryNamesLoseOnlyALevelSuffix) {
  struct Case {
    const char* stock;
    const char* stored;
  } cases[] = {{"haus_0", "haus"}, {"haus_2", "haus"}, {"haus_s", "haus_s"}, {"haus_12", "haus_12"}, {"haus", "haus"}};
  for (const Case& c : cases) {
    BoxStock* b = box({0, 0, 0}, {1, 1, 1});
    std::snprintf(b->stock.name, sizeof b->stock.name, "%s", c.stock);
    d3_Object* m = mesh("m", b, {0, 0, 0});
    // Without this flag the mesh would not be stored as itself, and there would be no geometry
    // name to look at.
    m->flags_b |= D3_B_PERSISTENT;
    std::string buf(4096, '\0');
    tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wn");
    ASSERT_TRUE(wr_object(f, m));
    // Closing a memory file opened for writing returns the number of bytes written, which trims
    // the buffer to the record.
    buf.resize(size_t(vfs_fclose(f)));
    // saved, "m", user, detail, type, hidden, 7 flag bytes, attach, count, then the name.
    const size_t at = 1 + 2 + 4 + 4 + 4 + 1 + 7 + 4 + 4;
    // The fields before the name add up to 31 bytes for the one-letter object name "m", whose zero
    // byte is counted; a longer name would move the offset. The string built from c_str() ends at
    // the name's own zero.
    EXPECT_EQ(std::string(buf.c_str() + at), c.stored) << c.stock;
    d3_KillObject(m);
  }
}

TEST_F(Scene, EventsReachTheFactory) {
  struct Bound {
    void* subject;
    int32_t code;
    std::string text;
  };
  // Static, because the factory below is a lambda without captures and could not reach an ordinary
  // local. It outlives the test, so it is emptied before use in case the test runs again in the
  // same process.
  static std::vector<Bound> bound;
  bound.clear();
  // The factory must be in place before the load, since handlers are asked for while the scene is
  // read. TearDown puts the default factory back.
  d3e_HandlerFactory = [](void* subject, int32_t code, const char* text) -> d3e_Handler {
    bound.push_back({subject, code, text});
    return [](void*, int32_t, const char*) { return 1; };
  };
  ASSERT_EQ(load(scw_WriteScene(rich_scene())), 1);
  auto has = [](void* subject, int32_t code, const char* text) {
    for (const Bound& b : bound)
      if (b.subject == subject && b.code == code && b.text == text) return true;
    return false;
  };
  EXPECT_TRUE(has(find("tisch"), D3E_ZOOM_IN_OBJECT, "tisch.scr"));
  EXPECT_TRUE(has(find("vorhang"), D3E_TEST, "vorhang.scr"));
  EXPECT_TRUE(has(find("dummy"), D3E_ZOOM_OUT_OBJECT, "dummy.scr"));
  // Events of the scene itself are bound to the universe, those of an object to the object.
  EXPECT_TRUE(has(d3_CurrentUniversePtr, D3E_SCENE_ENTER, "enter.scr"));
  EXPECT_TRUE(has(d3_CurrentUniversePtr, D3E_SCENE_SUPERVISOR, "watch.scr"));
  // Three object events and two scene events; a sixth entry would mean that one was bound twice or
  // to something unexpected.
  EXPECT_EQ(bound.size(), 5u);
}

// The roots of a group go behind the children the parent already has, in file order, and the first
// of them is returned. Without a parent they become roots of the universe.
TEST_F(Scene, GroupsLinkUnderTheParentInOrder) {
  struct Case {
    uint32_t version;
    bool parent;
  } cases[] = {{0x3A6C00AD, true}, {0x3A6C00AE, true}, {0x3A6C00BB, false}};
  for (const Case& c : cases) {
    d3_ClearUniverse();
    d3_Object* p = c.parent ? make(D3_TYPE_DUMMY, "haus") : nullptr;
    // A child that is there beforehand shows that loading appends to the chain and does not
    // replace it or push in front.
    if (p) make(D3_TYPE_DUMMY, "vorher", p);
    scw_Group g;
    g.version = c.version;
    g.roots = {scw_Make("dach", 2), scw_Make("tuer", 2)};
    g.roots[0].children.push_back(scw_Make("ziegel", 2));
    d3_Object* first = group(scw_WriteGroup(g), p);
    ASSERT_NE(first, nullptr) << std::hex << c.version;
    EXPECT_STREQ(first->name, "dach");
    d3_Object* tuer = find("tuer");
    ASSERT_NE(tuer, nullptr);
    EXPECT_EQ(find("ziegel")->parent, first);
    if (p) {
      EXPECT_EQ(names({p->child, p->child->next, p->child->next->next}),
                (std::vector<std::string>{"vorher", "dach", "tuer"}));
      // The last root of the group has to end the sibling chain; a stale link here would lead a
      // walk out of the parent's children.
      EXPECT_EQ(tuer->next, nullptr);
    } else {
      EXPECT_TRUE(first->flags_a & D3_A_ROOT);
      EXPECT_TRUE(tuer->flags_a & D3_A_ROOT);
    }
  }
}

// The town floor belongs to universe 0. The same scene loaded into universe 2 leaves the pointer
// null, and switching away from universe 0 does not reset it; clearing universe 0 does.
TEST_F(Scene, UniverseZeroSetsTheTownFloorAndClearingResetsIt) {
  scw_Scene s = rich_scene();
  d3_Hook.d3_SetUniverse(2, false);
  ASSERT_EQ(load(scw_WriteScene(s)), 1);
  EXPECT_EQ(d3_TownFloor, nullptr);
  d3_Hook.d3_SetUniverse(0, false);
  ASSERT_EQ(load(scw_WriteScene(s)), 1);
  ASSERT_NE(d3_TownFloor, nullptr);
  EXPECT_EQ(d3_TownFloor, d3_CurrentFloor);
  d3_Hook.d3_SetUniverse(2, false);
  EXPECT_NE(d3_TownFloor, nullptr); // still universe 0's
  d3_Hook.d3_SetUniverse(0, false);
  d3_ClearUniverse();
  EXPECT_EQ(d3_TownFloor, nullptr);
}

TEST_F(Scene, SavedIntoAFileAndLoadedByName) {
  std::string root = ftree_MakeTemp("vobra_scene");
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  ASSERT_EQ(load(scw_WriteScene(rich_scene())), 1);
  EXPECT_EQ(d3_SaveScene("scenes/test.ed3", nullptr), 1);
  // Taken before the universe is cleared: these uncompressed bytes are the reference both for the
  // scene read back by name and for the unpacked file on disk.
  const std::string bytes = save();
  d3_ClearUniverse();
  ASSERT_EQ(d3_LoadScene("scenes/test.ed3", nullptr, nullptr, "Probe"), 1);
  EXPECT_STREQ(d3_CurrentUniversePtr->name, "Probe");
  EXPECT_EQ(first_difference(save(), bytes), -1);
  EXPECT_EQ(d3_LoadScene("scenes/none.ed3", nullptr, nullptr), 0);
  // gzip on disk, as the engine writes it
  std::vector<uint8_t> plain;
  // Read past the engine's file layer, to see the bytes as they lie on disk and not as a stream
  // already unpacked.
  std::string disk = ftree_ReadFile(root + "/scenes/test.ed3");
  EXPECT_TRUE(zipw_Gunzip({reinterpret_cast<const uint8_t*>(disk.data()), disk.size()}, &plain));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), bytes);
  vfs_exit(0);
  ftree_Remove(root);
}

// ---- old versions ----

TEST_F(Scene, OldVersionsReadAsTheirGatesSay) {
  scw_Scene s;
  scw_Object cam = scw_Make("MegaCam", 3, {1, 2, 3});
  scw_Object dummy = scw_Make("punkt", 2, {4, 5, 6});
  scw_Object m = scw_Make("kiste", 4);
  scw_Object sun = scw_Make("pSonne", 7, {0, 100, 0});
  sun.angles = {0.5f, 0.5f, 0.5f};
  // Radii of 10 to 70 tell which stored set ended up in entry 6. 70 is its own, 60 is that of
  // entry 5 and 40 that of entry 3; 500 is the radius scw_Make gives the light itself.
  for (int32_t i = 0; i < 7; ++i) sun.sets[size_t(i)].radius = 10.0f * float(i + 1);
  s.roots = {cam, dummy, m, sun};
  // The rows stand on both sides of the version gates. The same version 0x3A6C00BB appears with
  // and without a floor because the walk-grid side depends on that: 128 with one, 64 without.
  struct Case {
    uint32_t version;
    bool floor;
    int32_t side;     // walk-grid side after the load
    float set6_radius; // light entry 6 of the sun
    bool angles_zero;  // the old light layout
    bool clone;        // "pSonneboden"
  } cases[] = {
      {0x3A6C00BB, false, 64, 70.0f, false, false}, {0x3A6C00BB, true, 128, 70.0f, false, false},
      {0x3A6C00BA, true, 128, 70.0f, false, false}, {0x3A6C00B0, true, 128, 60.0f, false, true},
      {0x3A6C00A8, false, 64, 60.0f, false, false}, {0x3A6C00A7, false, 64, 60.0f, true, false},
      {0x3A6C00A5, false, 64, 60.0f, true, false},  {0x3A6C00A4, false, 64, 40.0f, true, false},
      {0x3A6C000F, true, 64, 500.0f, true, false},
  };
  for (const Case& c : cases) {
    s.version = c.version;
    s.has_floor = c.floor;
    s.floor = scw_MakeFloor(16, false);
    ASSERT_EQ(load(scw_WriteScene(s)), 1) << std::hex << c.version;
    // The low byte is printed in decimal, so version 0x3A6C00BB reads "187" in a failure message.
    const std::string at = " at version " + std::to_string(c.version & 0xFF);
    EXPECT_EQ(d3_CurrentUniversePtr->walk_grid_side, c.side) << at;
    ASSERT_NE(find("punkt"), nullptr) << at;
    EXPECT_EQ(find("punkt")->type, D3_TYPE_DUMMY) << at;
    EXPECT_EQ(find("MegaCam")->type, D3_TYPE_CAMERA) << at;
    EXPECT_EQ(find("kiste")->type, D3_TYPE_MESH) << at;
    d3_Object* l = find("pSonne");
    ASSERT_NE(l, nullptr) << at;
    EXPECT_EQ(l->light_info->sets[6].radius, c.set6_radius) << at;
    if (c.angles_zero) expect_vec(l->angles, {0, 0, 0});
    else expect_vec(l->angles, {0.5f, 0.5f, 0.5f});
    d3_Object* clone = find("pSonneboden");
    EXPECT_EQ(clone != nullptr, c.clone) << at;
    if (clone) {
      EXPECT_TRUE(clone->flags_b & D3_B_DIRECTED);
    }
    // Pictures are not read: floors of versions without stored maps give none.
    EXPECT_EQ(d3_CurrentFloor != nullptr, c.floor && c.version >= 0x3A6C00AD) << at;
    EXPECT_EQ(d3_Busy, 0);
  }
}

// A version that is known but too old is no failure: the load returns 1 with a message and leaves
// the universe without the scene's objects. Bytes that are not a scene return 0.
TEST_F(Scene, TooOldScenesAndFloorsSaySorry) {
  scw_Scene s = rich_scene();
  s.version = 0x3A6C000A;
  host_ClearMessageBoxes();
  ASSERT_EQ(load(scw_WriteScene(s)), 1);
  EXPECT_TRUE(said("Scene too old... Sorry!"));
  EXPECT_EQ(find("dummy"), nullptr);
  EXPECT_EQ(d3_CurrentUniversePtr->walk_grid_side, 64);
  // not a scene at all
  EXPECT_EQ(load(std::string("\xBB\x00\x6D\x3A", 4)), 0);
  EXPECT_EQ(load(std::string("\x00\x00\x6C\x3A", 4)), 0);
  EXPECT_EQ(d3_Busy, 0);
  // a floor section older than its format
  std::string bytes;
  scw_WriteFloor(bytes, scw_MakeFloor(16, false), 0x3A6C00BB);
  tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rn");
  host_ClearMessageBoxes();
  // The section was written in the format of 0x3A6C00BB; the version passed here is what makes the
  // reader turn it away.
  EXPECT_EQ(d3_ReadFloor(f, 0x3A6C0008), nullptr);
  EXPECT_TRUE(said("Incompatible Floor-Versions... Sorry!"));
  vfs_fclose(f);
}

TEST_F(Scene, ViewAlphaBeforeItWasStored) {
  scw_Scene s;
  s.version = 0x3A6C00B5;
  s.has_floor = true;
  s.floor = scw_MakeFloor(16, true);
  s.floor.texinfo[5 * 16 + 5] = 2;
  s.floor.has_water = true;
  // One entry for each cell of the 16 * 16 floor; the cell at column 5, row 5 above is the one
  // with the water slot.
  s.floor.water.assign(256, 0);
  scw_Region r;
  r.view_alpha = 10.0f;
  r.phase_speed = {0.3f, 0.6f, 0.9f, 1.2f};
  s.floor.regions = {r};
  ASSERT_EQ(load(scw_WriteScene(s)), 1);
  ASSERT_NE(d3_CurrentFloor, nullptr);
  ASSERT_EQ(d3_CurrentFloor->waterRegionCount, 1);
  // The stored 10 must not come through: at this version the reader sets 63 itself. The phase
  // speeds of the same region are taken from the file.
  EXPECT_EQ(d3_CurrentFloor->waterRegions[0].viewAlpha, 63.0f);
  EXPECT_FLOAT_EQ(d3_CurrentFloor->waterRegions[0].phaseSpeed[1], 0.6f); // from 0x3A6C00AC on, as stored
}

// ---- damaged files ----

scw_Object nested(int32_t depth) {
  scw_Object o = scw_Make("n", 2);
  if (depth > 0) o.children.push_back(nested(depth - 1));
  return o;
}

// Result 0 means that the scene was refused, 1 that it loaded with the damaged part replaced or
// left out. Plain bytes are opened with "rn" and gzip streams with "r".
TEST_F(Scene, DamagedFilesFailOrDegrade) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
    bool floor;   // the floor survives
    const char* mode = "rn";
  };
  // Each block damages its own copy, so one kind of damage does not leak into the next.
  const scw_Scene base = rich_scene();
  std::vector<Case> cases;
  {
    scw_Scene s = base;
    // root_count overrides the number written into the file, while the roots themselves stay as
    // few as they are.
    s.root_count = 100000;
    cases.push_back({"root count past the file", scw_WriteScene(s), 0, false});
    s.root_count = 0x7FFFFFFF;
    std::vector<uint8_t> gz = zipw_Gzip(scw_WriteScene(s));
    cases.push_back({"root count in a gzip stream", std::string(gz.begin(), gz.end()), 0, false, "r"});
    s.root_count = 100000;
    gz = zipw_Gzip(scw_WriteScene(s));
    cases.push_back({"gzip stream ending early", std::string(gz.begin(), gz.end()), 0, false, "r"});
  }
  {
    std::string full = scw_WriteScene(base);
    cases.push_back({"cut inside a record", full.substr(0, full.size() / 3), 0, false});
    cases.push_back({"cut inside the floor", full.substr(0, full.size() - 700), 0, false});
  }
  for (int32_t type : {9, -1, 200}) {
    scw_Scene s = base;
    // This is "tisch", the first child of "dummy". More records follow it, so the floor survives
    // only if reading goes on at the right place after the unknown type.
    s.roots[1].children[0].raw_type = type;
    cases.push_back({"unknown type", scw_WriteScene(s), 1, true});
  }
  {
    scw_Scene s = base;
    // The two depths enclose the limit on nesting: a chain of 251 objects still loads, one of 301
    // makes the whole load fail.
    s.roots.push_back(nested(300));
    cases.push_back({"nested 300 deep", scw_WriteScene(s), 0, false});
    s.roots.back() = nested(250);
    cases.push_back({"nested 250 deep", scw_WriteScene(s), 1, true});
  }
  {
    scw_Scene s = base;
    s.floor.has_water = true;
    s.floor.region_count = 1000;
    cases.push_back({"region count 1000", scw_WriteScene(s), 0, false});
    s.floor.region_count = -1;
    s.floor.regions.clear();
    s.floor.region_count = 255;
    cases.push_back({"region count 255", scw_WriteScene(s), 0, false});
  }
  {
    scw_Scene s = base;
    // 15 in place of 16. A height block of the wrong shape costs the floor but not the scene, so
    // the result stays 1.
    s.floor.heights_count = s.floor.n - 1;
    cases.push_back({"height block of count N - 1", scw_WriteScene(s), 1, false});
    s.floor.heights_count = -1;
    // Now the count is in order and the element size is wrong, 17 for a side of 16.
    s.floor.heights_size = s.floor.n + 1;
    cases.push_back({"height block of element size N + 1", scw_WriteScene(s), 1, false});
    std::vector<uint8_t> gz = zipw_Gzip(scw_WriteScene(s));
    cases.push_back({"the same in a gzip stream", std::string(gz.begin(), gz.end()), 1, false, "r"});
  }
  {
    scw_Scene s = base;
    // Sides of 100 and 4 are not accepted, and the scene loads without a floor; sides of 16 and 32
    // load in the tests above.
    s.floor = scw_MakeFloor(100, false);
    cases.push_back({"N = 100", scw_WriteScene(s), 1, false});
    s.floor = scw_MakeFloor(4, false);
    cases.push_back({"N = 4", scw_WriteScene(s), 1, false});
  }
  {
    scw_Scene s = base;
    s.walk_side = 1000;
    cases.push_back({"walk-grid side 1000", scw_WriteScene(s), 1, true});
  }
  for (Case& c : cases) {
    host_ClearMessageBoxes();
    EXPECT_EQ(load(c.bytes, c.mode), c.result) << c.what;
    // Checked for refused files as well: d3_Busy has to be back at 0 on every way out of the load.
    EXPECT_EQ(d3_Busy, 0) << c.what;
    // The floor column means nothing for a refused scene, so it is compared only after a load that
    // returned 1.
    if (c.result) {
      EXPECT_EQ(d3_CurrentFloor != nullptr, c.floor) << c.what;
    }
  }
}

// Looks closer at two of the damaged cases: the object of unknown type becomes a dummy under its
// own name, and a walk-grid side of 1000 is replaced by 128.
TEST_F(Scene, OddValuesReadSafely) {
  scw_Scene s = rich_scene();
  s.roots[1].children[0].raw_type = 9;
  s.walk_side = 1000;
  host_ClearMessageBoxes();
  ASSERT_EQ(load(scw_WriteScene(s)), 1);
  EXPECT_TRUE(said("Unkown Object-Type in rd_object()!"));
  d3_Object* o = find("tisch");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, D3_TYPE_DUMMY);
  EXPECT_EQ(find("vorhang")->parent, find("dummy")); // the records after it read on
  EXPECT_EQ(d3_CurrentUniversePtr->walk_grid_side, 128);
}

TEST_F(Scene, AFailedGroupLeavesNothingBehind) {
  d3_Object* p = make(D3_TYPE_DUMMY, "haus");
  // Counted after "haus" was made, so the parent is part of the baseline and must itself survive
  // the failures.
  const int32_t before = object_count();
  const int32_t blocks = m_GetStats().cur_blocks;
  scw_Group g;
  // The too deep chain comes last, so that "a", "b" and the children of "b" have already been read
  // when the failure comes and have to be taken back.
  g.roots = {scw_Make("a", 2), scw_Make("b", 4), nested(300)};
  g.roots[1].children = {scw_Make("c", 2), scw_Make("d", 2)};
  std::string full = scw_WriteGroup(g);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nested 300 deep", full},
      {"cut", full.substr(0, 60)},
      {"count past the file", [] {
         scw_Group h;
         h.roots = {scw_Make("a", 2)};
         h.root_count = 5000;
         return scw_WriteGroup(h);
       }()},
      {"not a group", std::string("\x01\x02\x03\x04", 4)},
  };
  for (const Case& c : cases) {
    // Both ways of linking are tried, since the objects to undo hang under a parent in one and
    // among the roots of the universe in the other. The cast gives the list a single element type.
    for (d3_Object* parent : {p, static_cast<d3_Object*>(nullptr)}) {
      EXPECT_EQ(group(c.bytes, parent), nullptr) << c.what;
      EXPECT_EQ(object_count(), before) << c.what;
      // The object count alone would miss memory that belongs to no linked object; the number of
      // allocated blocks shows it.
      EXPECT_EQ(m_GetStats().cur_blocks, blocks) << c.what;
    }
  }
}

// ---- the demo town ----

#ifdef VOBRA_GAMEDATA_BASE
TEST_F(Scene, TheDemoTownLoadsWithFloorCameraSunAndWater) {
  // Built only where VOBRA_GAMEDATA_BASE gives the game data folder; the town is then read from
  // the real files there.
  ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_BASE, VFS_MODE_KEEPCASE), 1);
  ASSERT_EQ(d3_LoadScene("scenes/stadt_Augsburg.ed3", nullptr, nullptr, "Augsburg"), 1);
  ASSERT_NE(d3_CurrentFloor, nullptr);
  EXPECT_EQ(d3_TownFloor, d3_CurrentFloor);
  EXPECT_EQ(d3_CurrentFloor->size, 64);
  EXPECT_STREQ(d3_CurrentFloor->textureNames[3], "demo_WASSER");
  EXPECT_EQ(d3_CurrentFloor->waterSlot, 3);
  EXPECT_GE(d3_CurrentFloor->waterRegionCount, 1);
  ASSERT_NE(d3_CurrentCamera, nullptr);
  EXPECT_STREQ(d3_CurrentCamera->name, "MegaCam");
  EXPECT_EQ(d3_MainCamera, d3_CurrentCamera);
  d3_Object* sun = find("pSonne");
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->type, D3_TYPE_DIRECTED);
  EXPECT_NE(find("rLicht_1"), nullptr);
  EXPECT_NE(find("rLicht_2"), nullptr);
  // The square's centre stands on the ground at y = 4 · (66 - 64).
  float y = 0.0f;
  const d3_Vec3 square = {-200.0f, 0.0f, 200.0f};
  ASSERT_TRUE(d3_fl_GetHeight(d3_CurrentFloor, &square, false, nullptr, nullptr, &y));
  // The tolerance of 4 is one step of height, the factor in the sum above.
  EXPECT_NEAR(y, 8.0f, 4.0f);
  // What the engine writes of it reads and writes again to the same bytes.
  const std::string first = save();
  // This load clears the universe, so the sun and camera pointers taken earlier are dead from here
  // on; the houses below are looked up afresh.
  ASSERT_EQ(load(first), 1);
  EXPECT_EQ(first_difference(save(), first), -1);
  // Its houses and stalls show the demo models.
  d3_Object* house = find("haus_1");
  ASSERT_NE(house, nullptr);
  ASSERT_NE(house->draw, nullptr);
  EXPECT_GT(house->draw->lods[0].poly_count, 0);
  d3_Object* stall = find("stand_1");
  ASSERT_NE(stall, nullptr);
  ASSERT_NE(stall->draw, nullptr);
  EXPECT_GT(stall->draw->lods[0].poly_count, 0);
  vfs_exit(0);
}
#endif

} // namespace

#ifdef VOBRA_SCENEC
// The scene compiler on small sources: children of different parents may share a name (each
// building's door dummy); a repeated root, or a reference to a repeated name, is refused.
namespace {
// Puts a camera in front of the given objects, so a test passes just the lines it is about. The
// return value is the raw status of std::system: 0 for success, anything else for a refusal. The
// compiler's error text is thrown away because refusals are expected.
int compile(const std::string& objects) {
  const std::string dir = ftree_MakeTemp("scenec.");
  EXPECT_FALSE(dir.empty());
  EXPECT_TRUE(ftree_WriteFile(dir + "/s.scene", "camera Cam\nobject Cam 3 pos=0,0,0\n" + objects));
  const std::string line = std::string("'") + VOBRA_SCENEC + "' '" + dir + "/s.scene' '" + dir + "/s.ed3' 2>/dev/null";
  const int status = std::system(line.c_str());
  ftree_Remove(dir);
  return status;
}
} // namespace

// Two doors under "a" and "b" are fine because nothing refers to them by name. Once "knob" asks
// for parent=door, the name could mean either, and the source is refused.
TEST(SceneCompiler, ARepeatedNameStandsOnlyAmongChildren) {
  const std::string two = "object a 2 pos=0,0,0\nobject b 2 pos=5,0,0\n";
  EXPECT_EQ(compile(two + "object door 2 parent=a\nobject door 2 parent=b\n"), 0);
  EXPECT_NE(compile(two + "object a 2 pos=1,0,0\n"), 0) << "a repeated root";
  EXPECT_NE(compile(two + "object door 2 parent=a\nobject door 2 parent=b\nobject knob 2 parent=door\n"), 0)
      << "a child of a repeated name";
}
#endif
