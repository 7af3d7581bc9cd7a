// Universes: quick and full switches keep each universe's roots, camera pose, fog and light
// sets; new universes start with "MegaCam"; clears, moves and the core's reset.
#include "engine3d/d3_events.h"
#include "engine3d/d3sm.h"
#include "platform/mem.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

using Universes = D3Test;

// Walks the live root list between its two end markers, which are not objects themselves. The null
// check ends the walk on a list that is not linked up. The order is kept, so comparing two results
// also compares the order of the roots.
std::vector<d3_Object*> roots() {
  std::vector<d3_Object*> out;
  for (d3_Object* r = d3_RootHead.next; r && r != &d3_RootEnd; r = r->next) out.push_back(r);
  return out;
}

// Gives each kind of stored state a recognisable value, leaves, changes the same state in universe
// 5 and comes back. The second round repeats this with full switches, when universe 5 is no longer
// new.
TEST_F(Universes, AQuickSwitchAwayAndBackKeepsTheScene) {
  d3_Object* a = make(D3_TYPE_DUMMY, "a");
  d3_Object* b = make(D3_TYPE_MESH, "b");
  d3_Object* cam = d3_MainCamera;
  d3_SetObjectPos3f(cam, 5, 60, -70);
  d3_SetObjectAngles3f(cam, 0.3f, 1.0f, 0);
  d3_Hook.d3_SetFog(100, 900, 0x00405060);
  d3_LightSets[3].ambient = {1, 2, 3};
  d3_FogSets[2] = {0x00112233, 10, 20};
  std::vector<d3_Object*> before = roots();
  for (bool quick : {true, false}) {
    SCOPED_TRACE(quick);
    ASSERT_TRUE(d3_Hook.d3_SetUniverse(5, quick));
    EXPECT_EQ(d3_CurrentUniverse, 5);
    // Objects of universe 0 must not be found from universe 5, although they still exist.
    EXPECT_EQ(d3_FindObject(nullptr, 511, "a", nullptr), nullptr);
    d3_SetObjectPos3f(d3_MainCamera, 1, 1, 1); // universe 5's own camera
    d3_LightSets[3].ambient = {9, 9, 9};
    ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, quick));
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(d3_MainCamera, cam);
    EXPECT_EQ(d3_CurrentCamera, cam);
    // No tolerance is allowed: the pose is put back as it was stored, not worked out again.
    expect_vec(cam->pos, {5, 60, -70}, 0.0f);
    expect_vec(cam->angles, {0.3f, 1.0f, 0}, 0.0f);
    EXPECT_EQ(d3_FogStart, 100);
    EXPECT_EQ(d3_FogEnd, 900);
    EXPECT_EQ(d3_FogColour, 0x00405060u);
    expect_vec(d3_LightSets[3].ambient, {1, 2, 3}, 0.0f);
    EXPECT_EQ(d3_FogSets[2].colour, 0x00112233u);
  }
  EXPECT_EQ(a->universe, &d3_Universes[0]);
  EXPECT_EQ(b->universe, &d3_Universes[0]);
}

// Fog and ambient light are first set in universe 0, so a new universe that merely kept the live
// values would be noticed.
TEST_F(Universes, ANeverUsedUniverseStartsWithMegaCamAndNoFog) {
  d3_Hook.d3_SetFog(50, 60, 0x00FFFFFF);
  d3_Ambient = {10, 20, 30};
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(7, false));
  ASSERT_NE(d3_MainCamera, nullptr);
  EXPECT_STREQ(d3_MainCamera->name, "MegaCam");
  EXPECT_EQ(d3_MainCamera->type, D3_TYPE_CAMERA);
  EXPECT_EQ(d3_CurrentCamera, d3_MainCamera);
  EXPECT_EQ(d3_MainCamera->universe, &d3_Universes[7]);
  expect_vec(d3_MainCamera->pos, {0, 0, -256}, 0.0f);
  expect_vec(d3_Ambient, {200, 200, 200}, 0.0f);
  EXPECT_FLOAT_EQ(d3_AmbientBrightness, 200.0f);
  EXPECT_EQ(d3_FogStart, 0);
  EXPECT_EQ(d3_FogEnd, 0);
  EXPECT_EQ(d3_FogColour, 0u);
  EXPECT_FALSE(d3_FogOn);
  EXPECT_EQ(roots(), std::vector<d3_Object*>{d3_MainCamera});
  expect_vec(d3_LightSets[6].ambient, {200, 200, 200}, 0.0f);
}

// The table has 64 entries, so 64 is the first index past its end. A refused switch must also
// leave the current universe in place.
TEST_F(Universes, IndicesOutsideTheTableAreRefused) {
  for (int32_t n : {64, -1, 1000}) {
    for (bool quick : {true, false}) {
      EXPECT_FALSE(d3_Hook.d3_SetUniverse(n, quick));
      EXPECT_EQ(d3_CurrentUniverse, 0);
    }
    EXPECT_FALSE(d3_ClearUniverseN(n));
  }
}

TEST_F(Universes, ClearingAnotherUniverseLeavesItWithoutCamera) {
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(5, false));
  make(D3_TYPE_DUMMY, "x");
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, false));
  d3_Object* cam = d3_MainCamera;
  EXPECT_TRUE(d3_ClearUniverseN(5));
  EXPECT_EQ(d3_CurrentUniverse, 0);
  EXPECT_EQ(d3_MainCamera, cam);
  // The record's camera pointer has to be cleared with the objects, or the next switch to 5 would
  // make a freed camera current.
  EXPECT_EQ(d3_Universes[5].camera, nullptr);
  EXPECT_TRUE(d3_UniverseEmpty(&d3_Universes[5]));
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(5, false));
  EXPECT_EQ(d3_CurrentCamera, nullptr); // emptied, not new: no camera is made
  EXPECT_TRUE(roots().empty());
  EXPECT_TRUE(d3_ClearUniverseN(9)); // never used: nothing happens
  EXPECT_EQ(d3_Universes[9].first, nullptr);
}

TEST_F(Universes, AnIndexIsGivenOnlyForARecordsStart) {
  EXPECT_EQ(d3_UniverseIndex(&d3_Universes[0]), 0);
  EXPECT_EQ(d3_UniverseIndex(&d3_Universes[D3_MAX_UNIVERSES - 1]), D3_MAX_UNIVERSES - 1);
  // Eight bytes into record 5 the address lies within the table but not on the start of a record.
  // Rounding down would give 5, so the remainder must be checked as well.
  const auto* inside = reinterpret_cast<const unsigned char*>(&d3_Universes[5]) + 8;
  EXPECT_EQ(d3_UniverseIndex(reinterpret_cast<const d3_Universe*>(inside)), -1);
  EXPECT_EQ(d3_UniverseIndex(d3_Universes + D3_MAX_UNIVERSES), -1); // just past the table
  const d3_Universe elsewhere{};
  EXPECT_EQ(d3_UniverseIndex(&elsewhere), -1);
  EXPECT_EQ(d3_UniverseIndex(nullptr), -1);
}

TEST_F(Universes, ANewUniverseFreesAWalkGridItsRecordHeld) {
  // Counts the blocks of the group that walk grids are allocated in. The group may not exist
  // before the first allocation, which counts as zero.
  auto grid_blocks = [] {
    const tp_m_group* g = m_FindGroup("d3_sm:");
    return g ? g->cur_blocks : 0;
  };
  const int32_t before = grid_blocks();
  // Places a grid in a record that has not been set up. Setting it up writes the record afresh,
  // and the grid would leak if it were not freed before that.
  d3_Universes[11].walk_grid = d3sm_Create(nullptr, 8, D3SM_WALK_GRID);
  d3_Universes[11].walk_grid_side = 8;
  ASSERT_GT(grid_blocks(), before);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(11, true)); // never used: set up afresh
  EXPECT_EQ(d3_Universes[11].walk_grid, nullptr);
  EXPECT_EQ(d3_Universes[11].walk_grid_side, 0);
  EXPECT_EQ(grid_blocks(), before);
}

TEST_F(Universes, ClearingTheCurrentUniverseMakesMegaCamAgain) {
  make(D3_TYPE_DUMMY, "x");
  d3_Ambient = {1, 1, 1};
  // The name belongs to what a clear resets, along with the objects and the ambient light; the
  // universe itself stays current.
  std::strcpy(d3_CurrentUniversePtr->name, "town");
  d3_ClearUniverse();
  ASSERT_EQ(roots().size(), 1u);
  EXPECT_EQ(roots()[0], d3_MainCamera);
  EXPECT_EQ(d3_CurrentCamera, d3_MainCamera);
  expect_vec(d3_Ambient, {200, 200, 200}, 0.0f);
  EXPECT_STREQ(d3_CurrentUniversePtr->name, "");
}

TEST_F(Universes, ARootMovesBetweenUniverses) {
  d3_Object* r = make(D3_TYPE_DUMMY, "mover");
  d3_Object* child = make(D3_TYPE_MESH, "child", r);
  d3_Object* last = make(D3_TYPE_DUMMY, "last");
  // Both refusals come before anything is unlinked: a child cannot be moved without its parent,
  // and a root must be in the universe named as its source.
  EXPECT_FALSE(d3_MoveObjectToUniverse(child, &d3_Universes[0], &d3_Universes[3])); // not a root
  EXPECT_FALSE(d3_MoveObjectToUniverse(r, &d3_Universes[2], &d3_Universes[3]));     // not in 2
  // Universe 3 is new, so the move has to set it up first. Doing that afterwards would reset the
  // list and lose the object, hence the order "MegaCam", then r. The child's universe pointer
  // changes with its root's.
  ASSERT_TRUE(d3_MoveObjectToUniverse(r, &d3_Universes[0], &d3_Universes[3]));
  EXPECT_EQ(roots(), (std::vector<d3_Object*>{d3_MainCamera, last}));
  EXPECT_EQ(r->universe, &d3_Universes[3]);
  EXPECT_EQ(child->universe, &d3_Universes[3]);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(3, true));
  EXPECT_EQ(roots(), (std::vector<d3_Object*>{d3_MainCamera, r})); // initialised, then appended
  EXPECT_EQ(d3_FindObject(nullptr, 511, "child", nullptr), child);
  // Back into the current universe, at the end of its list.
  ASSERT_TRUE(d3_MoveObjectToUniverse(r, &d3_Universes[3], &d3_Universes[0]));
  EXPECT_EQ(roots(), std::vector<d3_Object*>{d3_MainCamera});
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, true));
  EXPECT_EQ(roots().back(), r);
}

TEST_F(Universes, FogIsStoredWithoutHardwareRendering) {
  ASSERT_FALSE(d3_Hardware);
  EXPECT_EQ(d3_Hook.d3_SetFog(200, 1000, 0x00808080), 0x00808080u);
  EXPECT_EQ(d3_FogStart, 200);
  EXPECT_EQ(d3_FogEnd, 1000);
  EXPECT_EQ(d3_FogColour, 0x00808080u);
  EXPECT_FALSE(d3_FogOn);       // the live fog follows the device only
  EXPECT_EQ(d3_fog_color, 0u);  // the software clear keeps its colour
  EXPECT_EQ(d3_View.far_z, 12000.0f);
  // A full switch writes the live fog into the record being left, which is where the next three
  // checks read it.
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(1, false));
  EXPECT_EQ(d3_Universes[0].fog_start, 200);
  EXPECT_EQ(d3_Universes[0].fog_end, 1000);
  EXPECT_EQ(d3_Universes[0].fog_colour, 0x00808080u);
}

TEST_F(Universes, AQuickLookLeavesTheOtherUniversesFogAsItWas) {
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(5, false));
  d3_Hook.d3_SetFog(300, 900, 0x00050505);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, false));
  d3_Hook.d3_SetFog(10, 20, 0x00000001);
  // The quick switch loads universe 5's fog into the live values, and the one back must not store
  // universe 0's 10 and 20 over it.
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(5, true));
  EXPECT_EQ(d3_FogStart, 300); // the stored values are universe 5's
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, true));
  EXPECT_EQ(d3_Universes[5].fog_start, 300);
  EXPECT_EQ(d3_Universes[5].fog_end, 900);
  EXPECT_EQ(d3_Universes[5].fog_colour, 0x00050505u);
  EXPECT_EQ(d3_FogStart, 10);
}

TEST_F(Universes, HardwareFogFollowsAFullSwitchAndRestoresTheFar) {
  d3_Hardware = true;
  d3_Hook.d3_SetFog(100, 2000, 0x00FF0000);
  EXPECT_TRUE(d3_FogOn);
  EXPECT_EQ(d3_fog_color, 0x00FF0000u);
  EXPECT_EQ(d3_View.far_z, 2000.0f);
  // The scale spreads 255 steps over the fog's depth: 2000 - 100 = 1900, so about 0.134 for each
  // unit.
  EXPECT_FLOAT_EQ(d3_FogLive.scale, 255.0f / 1900.0f);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(6, true));
  EXPECT_TRUE(d3_FogOn); // a quick look keeps the device fog
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, true));
  // Universe 6 has no fog, with start and end both 0. The far distance had been drawn in to the
  // fog's end at 2000 and has to return to 12000, or the new scene would be cut off there.
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(6, false));
  EXPECT_FALSE(d3_FogOn); // start = end: off, the far distance before fog comes back
  EXPECT_EQ(d3_View.far_z, 12000.0f);
  d3_Hardware = false;
}

TEST_F(Universes, StartCoreDisposesWhatEveryUniverseHeld) {
  // A first start brings the core to its empty state, so the figures taken next are a fair
  // baseline for the second one.
  d3_StartCore();
  int32_t blocks = m_GetStats().cur_blocks, bytes = m_GetStats().cur_bytes;
  // Takes both ends of the table and two entries between. Of these just 0 is entered with a quick
  // switch; the others get a full one.
  for (int32_t n : {0, 3, 9, 63}) {
    ASSERT_TRUE(d3_Hook.d3_SetUniverse(n, n % 2 == 0));
    d3_CreateEditorCameras();
    d3_Object* p = make(D3_TYPE_DUMMY, "p");
    // Each universe gets different kinds of owned memory: a hierarchy, draw data, a light, and
    // events on an object and on the scene. Freeing the objects alone would not bring the counts
    // back to the baseline.
    d3_Object* m = make(D3_TYPE_MESH, "m", p);
    AddObjectDrawData(m);
    make(D3_TYPE_LIGHT, "rlamp", p);
    RegisterEvent(p, 2, d3e_DefaultFactory(p, 2, ""), "script");
    RegisterSceneEvent(d3_CurrentUniversePtr, 4, d3e_DefaultFactory(p, 4, ""), "enter");
  }
  // Makes sure that something was allocated, as the equality below would otherwise hold without
  // any release.
  ASSERT_GT(m_GetStats().cur_blocks, blocks);
  d3_StartCore();
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  EXPECT_EQ(m_GetStats().cur_bytes, bytes);
  EXPECT_EQ(d3_CurrentUniverse, 0);
  // An empty list is the two end markers pointing at each other, not null pointers.
  EXPECT_EQ(d3_RootHead.next, &d3_RootEnd);
  EXPECT_EQ(d3_RootEnd.prev, &d3_RootHead);
  for (const d3_Universe& u : d3_Universes) EXPECT_EQ(u.first, nullptr);
  EXPECT_EQ(d3_CurrentCamera, nullptr);
  // The restart leaves no camera behind, so the editor cameras are made again before the test
  // hands over to the fixture.
  d3_CreateEditorCameras();
}

} // namespace
