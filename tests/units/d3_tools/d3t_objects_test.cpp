// The object tools: lookups by name, named animations (morph streams and key-frame files, with
// names that would leave their folder refused), universe slots, heights and boxes, placing
// on the floor (footprints beside it and far off it), tints and buffers, the hook entries.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_fl.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3sm.h"
#include "platform/vfs.h"
#include "tests/fixtures/baf_writer.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/units/d3_tools/d3t_fixture.h"

namespace {

using Objects = D3tTest;

// ---- lookup ----

TEST_F(Objects, FindSceneObjectMatchesWholeNamesIgnoringCaseAndHidesHiddenOnes) {
  // The door hangs below the house, so finding it shows that the lookup goes down into children
  // and not just along the roots.
  d3_Object* house = solid("Haus_1", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  d3_Object* door = make(D3_TYPE_NODE, "tuer", house);
  d3_Object* hidden = make(D3_TYPE_MESH, "versteckt");
  d3_ShowObject(hidden, false);
  make(D3_TYPE_DUMMY, "platz");
  d3_Object* marked = make(D3_TYPE_MESH, "!markiert");
  struct Case {
    const char* name;
    int32_t flags;
    d3_Object* want;
  };
  // With flags 0 a hidden mesh and a dummy are passed over; flag 2 brings the hidden mesh back.
  // "haus" is only the front part of "Haus_1" and "markiert" lacks the leading mark, so both miss:
  // the mark counts as part of the name.
  const Case cases[] = {
      {"HAUS_1", 0, house},  {"haus", 0, nullptr},     {"TUER", 0, door},
      {"versteckt", 0, nullptr}, {"versteckt", 2, hidden}, {"platz", 0, nullptr},
      {"markiert", 0, nullptr},  {"!MARKIERT", 0, marked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    // d3t_FoundObject is set to the house before each call, so a miss has to clear it; a value
    // left over from an earlier hit would fail the check below.
    d3t_FoundObject = house;
    EXPECT_EQ(d3t_FindSceneObject(c.name, c.flags), c.want);
    EXPECT_EQ(d3t_FoundObject, c.want);
  }
  // The dummy that flags 0 refused is found with flag 2.
  EXPECT_NE(d3t_FindSceneObject("platz", 2), nullptr);
  EXPECT_EQ(d3t_FindSceneObject(nullptr, 2), nullptr);
}

// ---- animations ----

const d3_MorphSlot* slot_of(d3_Object* o, const char* name) {
  // An empty slot has a null stream, so that is tested before the name is read. The compare minds
  // the case, and the result points into the object's own first level, so it must not be used once
  // the object is killed.
  for (const d3_MorphSlot& s : o->draw->lods[0].slots)
    if (s.stream && std::strcmp(s.stream->name, name) == 0) return &s;
  return nullptr;
}

// The stream is put in the stock first and then asked for with folder and ending; a slot named
// "gehen" shows that the bare name was matched against the stock.
TEST_F(Objects, AttachTranslatesTheFlagsAndLeavesTheCallersNameAlone) {
  stream("gehen");
  struct Case {
    int32_t flags;
    uint8_t byte1;
  };
  // The caller's bits 0x02, 0x04, 0x10 and 0x20 are tried alone and then together: 0x36 is their
  // sum and must give the four D3_AF bits at once.
  const Case cases[] = {
      {0x00, 0},
      {0x02, D3_AF_HOLD},
      {0x03, 0}, // run on wins over hold
      {0x04, D3_AF_REVERSED},
      {0x10, D3_AF_KEEP},
      {0x20, D3_AF_SPLINE},
      {0x36, D3_AF_HOLD | D3_AF_REVERSED | D3_AF_KEEP | D3_AF_SPLINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Each round works on a new figure and kills it at the end, so the slot flags of one case
    // cannot leak into the next.
    d3_Object* o = solid("figur", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
    // The path is a writable array on purpose: cutting it down to the bare name in place would run
    // without complaint, and only the compare after the call would show it.
    char name[] = "bewegung\\gehen.baf";
    ASSERT_EQ(d3t_AttachObjectAnim(o, name, c.flags), 1);
    EXPECT_STREQ(name, "bewegung\\gehen.baf");
    const d3_MorphSlot* s = slot_of(o, "gehen");
    ASSERT_NE(s, nullptr);
    // The byte is compared as a whole, so a bit too many fails as well as one missing.
    EXPECT_EQ(s->flags[1], c.byte1);
    EXPECT_TRUE(s->flags[2] & D3_AF_PLAYING);
    EXPECT_EQ(s->flags[0], 0);
    d3_KillObject(o);
  }
  // A constant text is never written to.
  d3_Object* o = solid("figur", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  // A forward slash here, a backslash in the loop: both have to separate the folder from the name.
  EXPECT_EQ(d3t_AttachObjectAnim(o, "bewegung/gehen.baf", 0x03), 1);
}

TEST_F(Objects, RemovingByNameIgnoresCaseAndLeavesOtherStreams) {
  stream("gehen");
  stream("winken");
  d3_Object* o = solid("figur", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  ASSERT_EQ(d3t_AttachObjectAnim(o, "gehen", 0), 1);
  ASSERT_EQ(d3t_AttachObjectAnim(o, "a/winken.baf", 0), 1);
  // The dirty bit is cleared first, so that finding it set below can only come from the removal.
  o->flags_a &= uint8_t(~D3_A_DIRTY);
  EXPECT_EQ(d3t_RemoveObjectAnim(o, "GEHEN"), 1);
  EXPECT_EQ(slot_of(o, "gehen"), nullptr);
  EXPECT_NE(slot_of(o, "winken"), nullptr);
  EXPECT_TRUE(o->flags_a & D3_A_DIRTY);
  // Removing a name that is not attached still returns 1, so the result does not tell whether a
  // stream was taken off.
  EXPECT_EQ(d3t_RemoveObjectAnim(o, "nichts"), 1);
  EXPECT_EQ(d3t_RemoveObjectAnims(o), 1);
  for (const d3_MorphSlot& s : o->draw->lods[0].slots) EXPECT_EQ(s.stream, nullptr);
  EXPECT_EQ(d3t_RemoveObjectAnims(nullptr), 1);
  EXPECT_EQ(d3t_RemoveObjectAnim(nullptr, "x"), 1);
}

// Runs the tools on real files in a temporary folder. The tests write their files first and call
// open() afterwards, which makes that folder the root of the virtual file system.
struct AnimFiles : D3tTest {
  std::string root;
  void SetUp() override {
    D3tTest::SetUp();
    root = ftree_MakeTemp("d3t");
    d3_SetObjectPath("objects/");
    d3_SetAnimationPath("animations/");
  }
  void TearDown() override {
    // The file system is closed before the folder under it is removed, and the base class takes
    // down the engine last.
    vfs_exit(0);
    ftree_Remove(root);
    D3tTest::TearDown();
  }
  // ASSERT_EQ can only stand in a function returning void, and a failure leaves open() alone, not
  // the test that called it.
  void open() { ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); }
};

// Gives the raw bytes of two key records as the body of a key-frame file. The length is passed
// explicitly because the records are full of zero bytes, at which a plain C string would end.
std::string two_keys() {
  d3_AnimKey k[2] = {};
  k[0].duration = 10;
  k[1].duration = 10;
  k[1].pos[0] = 5;
  return std::string(reinterpret_cast<const char*>(k), sizeof k);
}

TEST_F(AnimFiles, StreamsLoadByTheNameAsPassedAndCamerasTakeTheKeyFrameFileOfTheBareName) {
  // Eight rest positions a frame, as many as the point box has points.
  const std::vector<bafw_Vec> rest(8, bafw_Vec{0, 0, 0});
  ASSERT_TRUE(ftree_WriteFile(root + "/animations/bewegung/laufen.baf", bafw_Make(bafw_Simple({0, 10, 20}, {rest, rest, rest}))));
  ASSERT_TRUE(ftree_WriteFile(root + "/objects/kamera/flug.oam", bgfw_Oam(2, 0, 2, 88, two_keys())));
  open();
  d3_Object* o = solid("figur", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  // The stock does not hold "laufen" yet, so this call has to load it from the animation folder
  // with the subfolder as given; afterwards it is known by its bare name.
  ASSERT_EQ(d3t_AttachObjectAnim(o, "bewegung/laufen.baf", 0x20), 1);
  EXPECT_NE(d3_FindAnimStream("laufen"), nullptr);
  EXPECT_NE(slot_of(o, "laufen"), nullptr);

  d3_Object* cam = d3_CurrentCamera;
  // The folder "scripts" and the ending .baf play no part for a camera: the file that exists is
  // objects/kamera/flug.oam. Flags 0x12 are 0x10 + 0x02, so keep and hold are expected.
  ASSERT_EQ(d3t_AttachObjectAnim(cam, "scripts\\flug.baf", 0x12), 1);
  ASSERT_NE(cam->anim, nullptr);
  EXPECT_EQ(cam->anim->count, 2);
  EXPECT_EQ(cam->anim->flags.b[1], D3_AF_HOLD | D3_AF_KEEP);
  EXPECT_TRUE(cam->anim->flags.has2(D3_AF_PLAYING));
  EXPECT_EQ(d3t_AttachObjectAnim(cam, "nirgends", 0), 0);
}

TEST_F(AnimFiles, NamesThatLeaveTheirFolderOrDoNotFitAreRefused) {
  const std::vector<bafw_Vec> rest(8, bafw_Vec{0, 0, 0});
  const std::string baf = bafw_Make(bafw_Simple({0, 10}, {rest, rest}));
  ASSERT_TRUE(ftree_WriteFile(root + "/animations/geheim.baf", baf));
  ASSERT_TRUE(ftree_WriteFile(root + "/objects/geheim.oam", bgfw_Oam(2, 0, 2, 88, two_keys())));
  open();
  // With the path one folder deeper, "../geheim.baf" would lead to the file that really lies in
  // animations/. A result of 0 then means the name was refused, not that nothing was there.
  d3_SetAnimationPath("animations/sub/");
  // A name of exactly VFS_NAME_LEN characters. The table below only borrows its text, so this
  // string has to outlive the loop.
  const std::string longest(VFS_NAME_LEN, 'a');
  // The step upwards is tried at the front, behind a component and with a backslash; the others
  // start at a root with either slash or contain a colon.
  const char* names[] = {"../geheim.baf", "x/../../geheim.baf", "..\\geheim.baf", "/geheim.baf",
                         "\\geheim.baf",  "C:geheim.baf",        "a:b",            longest.c_str()};
  d3_Object* o = solid("figur", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(d3t_AttachObjectAnim(o, name, 0), 0);
    // The camera would cut the name to "geheim", whose key-frame file does load in the last check
    // of this test, so the whole name must be judged before it is cut.
    EXPECT_EQ(d3t_AttachObjectAnim(d3_CurrentCamera, name, 0), 0);
    EXPECT_EQ(d3_FindAnimStream("geheim"), nullptr);
    EXPECT_EQ(d3_CurrentCamera->anim, nullptr);
  }
  EXPECT_EQ(d3t_AttachObjectAnim(o, "", 0), 0); // the animation folder itself is no file
  EXPECT_EQ(d3t_AttachObjectAnim(nullptr, "geheim", 0), 0);
  EXPECT_EQ(d3t_AttachObjectAnim(o, nullptr, 0), 0);
  // A name with a dot-dot inside a component stays below its folder.
  EXPECT_EQ(d3t_AttachObjectAnim(d3_CurrentCamera, "a..b/geheim.baf", 0), 1);
}

// ---- universes ----

TEST_F(Objects, UniverseIndexIsOnlyGivenForARecordOfTheTable) {
  for (int32_t i : {0, 1, 63}) EXPECT_EQ(d3t_GetUniverseIndex(&d3_Universes[i]), i);
  // The addresses are worked out as integers, since forming a pointer outside the array would
  // itself be undefined in C++.
  const uintptr_t base = reinterpret_cast<uintptr_t>(&d3_Universes[0]);
  const size_t size = sizeof(d3_Universe);
  // One record and 8 bytes before the table, 4 bytes into record 0, 8 bytes into record 1, the end
  // of the table and one record further. The two inside must not be rounded down to 0 or 1.
  for (uintptr_t at : {base - size, base - 8, base + 4, base + size + 8, base + D3_MAX_UNIVERSES * size,
                       base + (D3_MAX_UNIVERSES + 1) * size})
    EXPECT_EQ(d3t_GetUniverseIndex(reinterpret_cast<const d3_Universe*>(at)), -1) << at - base;
  EXPECT_EQ(d3t_GetUniverseIndex(nullptr), -1);
}

TEST_F(Objects, FreeUniverseSkipsLoadedAndKeptDeflatedSlots) {
  // With every slot marked as loaded there is nothing to give, and -1 says so.
  for (d3_Universe& u : d3_Universes) u.loaded = 1;
  EXPECT_EQ(d3t_GetFreeUniverse(), -1);
  d3_Universes[40].loaded = 0;
  // Slot 40 is not loaded but kept deflated, so the search must go on to 50. Once that mark is
  // gone, 40 is given: the lowest free index wins.
  d3_Universes[40].keep_deflated = 1;
  d3_Universes[50].loaded = 0;
  EXPECT_EQ(d3t_GetFreeUniverse(), 50);
  d3_Universes[40].keep_deflated = 0;
  EXPECT_EQ(d3t_GetFreeUniverse(), 40);
  // The table is global, so the faked marks are taken back by hand.
  for (d3_Universe& u : d3_Universes) u.loaded = u.keep_deflated = 0;
}

// ---- heights and boxes ----

// A walk grid of 8 × 8 cells of one unit, rows running to negative z, height byte x + 8 z.
struct Grid {
  // The map points into this vector, so a Grid must stay where it was built: a copy's map would
  // still point at the first one's bytes. The largest height is 7 + 8 * 7 = 63 and fits a byte.
  std::vector<uint8_t> heights = std::vector<uint8_t>(64);
  d3sm_SuperMap map{};
  Grid() {
    for (int32_t z = 0; z < 8; ++z)
      for (int32_t x = 0; x < 8; ++x) heights[size_t(z * 8 + x)] = uint8_t(x + 8 * z);
    map.cell_x = 1.0f;
    map.cell_z = -1.0f;
    map.height_scale = 1.0f;
    map.n = 8;
    map.heights = heights.data();
    map.kind = D3SM_WALK_GRID;
  }
};

// The expected sums fit a window of 8 × 8 cells from 4 below the own cell to 3 above it, cut to
// the inner cells 1..6. For x = 2 that is -2..5, which leaves 1..5.
TEST_F(Objects, MeanGroundHeightMixesTheOwnHeightInForCellsOffTheInnerGrid) {
  Grid grid;
  // The rows run to negative z, so z -5 is row 5. That cell holds 2 + 8 * 5 = 42, and the own
  // height expected below is 42.5.
  const d3_Vec3 corner = {0, 0, 0}, inner = {2, 0, -5}, off = {20, 0, 0};
  EXPECT_EQ(d3t_GetMeanGroundHeight(&corner), 0.0f); // no walk grid
  d3_CurrentUniversePtr->walk_grid = &grid.map;
  // Cell (0, 0): the inner cells x, z in 1..3 sum to 162, the other 55 take the own 0.5.
  EXPECT_FLOAT_EQ(d3t_GetMeanGroundHeight(&corner), (162.0f + 55 * 0.5f) / 64);
  // Cell (2, 5): x in 1..5, z in 1..6 are inner (930); 34 cells take the own 42.5.
  EXPECT_FLOAT_EQ(d3t_GetMeanGroundHeight(&inner), (930.0f + 34 * 42.5f) / 64);
  EXPECT_EQ(d3t_GetMeanGroundHeight(&off), 0.0f);
  // The grid is a local of this test, so the universe must let go of it before it is destroyed.
  d3_CurrentUniversePtr->walk_grid = nullptr;
}

// The box centre (1, 2, 0) plus the position (10, 0, 0) gives (11, 2, 0), and the radius is half
// the diagonal of the box, here the root of 12.
TEST_F(Objects, CentreAndHeightRangeComeFromTheBoxCorners) {
  d3_Object* o = solid("box", {-1, 0, -2}, {3, 4, 2}, {10, 0, 0});
  d3_Vec3 c{};
  float r = 0;
  ASSERT_TRUE(d3t_GetObjectCenter(o, nullptr, &c, &r));
  expect_vec(c, {11, 2, 0});
  EXPECT_NEAR(r, std::sqrt(4.0f + 4.0f + 4.0f), kEps);
  // With a camera given the centre is relative to it: 0 - (-256) = 256 in z. The radius may be
  // left out, but the next check shows that the centre may not.
  ASSERT_TRUE(d3t_GetObjectCenter(o, d3_CurrentCamera, &c, nullptr)); // camera at z -256
  expect_vec(c, {11, 2, 256});
  EXPECT_FALSE(d3t_GetObjectCenter(o, nullptr, nullptr, nullptr));
  EXPECT_FALSE(d3t_GetObjectCenter(nullptr, nullptr, &c, &r));
  EXPECT_FALSE(d3t_GetObjectCenter(make(D3_TYPE_DUMMY, "d"), nullptr, &c, &r));

  float lo = 0, hi = 0;
  // Heights are measured from the camera: raised to 1, it turns the box's 0..4 into -1..3. This
  // function returns 0 for success, the reverse of the one above.
  d3_SetObjectPos3f(d3_CurrentCamera, 0, 1, 0);
  ASSERT_EQ(d3t_GetObjectHeightRange(o, &lo, &hi), 0);
  EXPECT_NEAR(lo, -1.0f, kEps);
  EXPECT_NEAR(hi, 3.0f, kEps);
  EXPECT_EQ(d3t_GetObjectHeightRange(make(D3_TYPE_DUMMY, "d2"), &lo, &hi), 1);

  d3t_InstallHooks();
  ASSERT_TRUE(d3_Hook.d3t_GetObjectCenter(o, nullptr, &c, &r));
  expect_vec(c, {11, 2, 0});
}

TEST_F(Objects, SubtreeBoxCoversChildrenWithGeometryAndStopsAtOneWithout) {
  d3_Object* root = solid("root", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  solid("child", {0, 0, 0}, {1, 1, 1}, {5, 0, 0}, root);
  d3_Object* bare = make(D3_TYPE_DUMMY, "bare", root);
  // This box has geometry at y 50..51; were the walk to pass through the dummy above it, the
  // root's upper corner would show it.
  solid("below_bare", {0, 0, 0}, {1, 1, 1}, {0, 50, 0}, bare);
  d3_Object* sibling = solid("sibling", {0, 0, 0}, {1, 1, 1}, {-30, 0, 0});
  const d3_Vec3 cam = d3_CurrentCamera->pos;
  d3_Vec3 lo{}, hi{};
  d3t_GetSubtreeBox(root, &lo, &hi);
  expect_vec(lo, {0, 0, 0});
  expect_vec(hi, {6, 1, 1});
  expect_vec(d3_CurrentCamera->pos, cam); // the camera is back
  // The sevens are a mark: they must still be there after a call that finds nothing to measure.
  lo = hi = {7, 7, 7};
  d3t_GetSubtreeBox(bare, &lo, &hi);
  expect_vec(lo, {7, 7, 7}); // untouched without geometry
  d3t_GetSubtreeBox(sibling, &lo, &hi);
  expect_vec(lo, {-30, 0, 0});
}

// ---- placing on the floor ----

// A floor of 8 × 8 vertices 10 units apart around the origin, height byte 64 (y 0) but for
// the bytes given; columns from x -40, rows from z 40 downwards.
struct Floor {
  d3_fl_Floor* floor = nullptr;
  explicit Floor(std::vector<std::pair<int32_t, uint8_t>> bytes = {}) {
    std::vector<uint8_t> heights(64, 64), texinfo(64, 0);
    for (auto [at, v] : bytes) heights[size_t(at)] = v;
    d3_fl_FloorDesc d{};
    d.heights = heights.data();
    d.texinfo = texinfo.data();
    d.cell = 10.0f;
    d.heightScale = 1.0f;
    d.size = 8;
    floor = d3_fl_CreateFloor(&d);
    d3_CurrentFloor = floor;
  }
  ~Floor() {
    // The global pointer is cleared before the floor is freed, so that nobody can reach it in
    // between.
    d3_CurrentFloor = nullptr;
    d3_fl_FreeFloor(floor);
  }
};
constexpr int32_t at(int32_t row, int32_t col) { return row * 8 + col; }

// Column and row come from cutting (-5 + 40) / 10 = 3.5 and (5 + 40) / 10 = 4.5 to 3 and 4. The
// bytes 90 and 10 lie just outside, where either would win if the footprint were taken too wide.
TEST_F(Objects, PlaceOnGroundRestsOnTheLowestOrHighestFloorUnderTheFootprint) {
  // The footprint x, z in -5..5 covers rows 3..4 and columns 3..4.
  Floor f({{at(3, 3), 70}, {at(4, 4), 60}, {at(2, 3), 90}, {at(5, 5), 10}});
  ASSERT_NE(f.floor, nullptr);
  struct Case {
    int32_t highest;
    float y;
  };
  // The height is the byte less 64: 60 gives -4 for the lowest, 70 gives 6 for the highest. The
  // box starts at its own y 0, so the object's position takes the floor height unchanged.
  for (Case c : {Case{0, -4.0f}, Case{1, 6.0f}}) {
    SCOPED_TRACE(c.highest);
    d3_Object* o = solid("haus", {-5, 0, -5}, {5, 10, 5}, {0, 100, 0});
    const d3_Vec3 cam = d3_CurrentCamera->pos;
    o->flags_a &= uint8_t(~D3_A_DIRTY);
    EXPECT_EQ(d3t_PlaceOnGround(o, 1, c.highest), 0);
    expect_vec(o->pos, {0, c.y, 0});
    EXPECT_TRUE(o->flags_a & D3_A_DIRTY);
    expect_vec(d3_CurrentCamera->pos, cam);
    d3_KillObject(o);
  }
}

TEST_F(Objects, AFootprintReachingFarOffTheFloorFindsThePartOnIt) {
  // Far in z the rows run far below 0: only rows 0..4 of columns 3..4 are visited.
  Floor f({{at(0, 3), 80}, {at(4, 4), 60}, {at(0, 6), 120}});
  // At 1e6 the row comes to about -99996, which still fits an integer; 1e30 does not, so the range
  // has to be limited before the conversion. Byte 80 gives 80 - 64 = 16, while 120 stands in
  // column 6, outside the footprint.
  for (float far : {1e6f, 1e30f}) {
    SCOPED_TRACE(far);
    d3_Object* o = solid("mauer", {-5, 0, -5}, {5, 10, far}, {0, 0, 0});
    ASSERT_EQ(d3t_PlaceOnGround(o, 1, 1), 0);
    EXPECT_NEAR(o->pos.y, 16.0f, kEps);
    d3_KillObject(o);
  }
  d3_Object* o = solid("mauer", {-5, 0, -5}, {5, 10, 1e30f}, {0, 0, 0});
  ASSERT_EQ(d3t_PlaceOnGround(o, 1, 0), 0);
  EXPECT_NEAR(o->pos.y, -4.0f, kEps);
}

TEST_F(Objects, AFootprintBesideTheFloorStandsUprightButIsNotMoved) {
  Floor f;
  d3_Object* parent = make(D3_TYPE_DUMMY, "gruppe");
  // The parent is tilted, so standing upright in the world needs angles of the object's own that
  // undo the tilt.
  d3_SetObjectAngles3f(parent, 0.3f, 0.0f, 0.2f);
  d3_Object* o = solid("haus", {-5, 0, -5}, {5, 10, 5}, {1000, 5, 0}, parent);
  d3_SetObjectAngles3f(o, 0.0f, 0.5f, 0.0f);
  d3_Vec3 before;
  d3_GetWorldPos(o, &o->pos, &before);
  EXPECT_EQ(d3t_PlaceOnGround(o, 1, 0), 1);
  EXPECT_EQ(o->parent, parent);
  d3_Vec3 after, up;
  d3_GetWorldPos(o, &o->pos, &after);
  // World positions are compared, as local ones depend on the parent. The wide tolerance allows
  // for float rounding at distances around 1000.
  expect_vec(after, before, 1e-2f);
  const d3_Vec3 y = {0, 1, 0};
  d3_ObjectDirToWorld(o, &y, &up);
  expect_vec(up, {0, 1, 0}, 1e-4f);

  d3_Object* root = solid("haus2", {-5, 0, -5}, {5, 10, 5}, {-1000, 5, -1000});
  EXPECT_EQ(d3t_PlaceOnGround(root, 1, 1), 1);
  expect_vec(root->pos, {-1000, 5, -1000});
  EXPECT_EQ(d3t_PlaceOnGround(root, 2, 1), 1); // only mode 1
  EXPECT_EQ(d3t_PlaceOnGround(make(D3_TYPE_DUMMY, "leer"), 1, 1), 1);
  d3_CurrentFloor = nullptr;
  EXPECT_EQ(d3t_PlaceOnGround(solid("ohne", {-5, 0, -5}, {5, 10, 5}, {0, 5, 0}), 1, 1), 1);
  d3_CurrentFloor = f.floor;
}

// ---- colours and buffers ----

uint32_t rgb_of(const d3_Object* o) { return o->lod->polys[0].p[0]->lit & 0xFFFFFFu; }

TEST_F(Objects, TintsWriteTheVertexColoursAndBlackGivesTheObjectBackToTheLight) {
  // The list is static because the hook's lambda captures nothing and can still reach a static. It
  // outlives the test body, hence the clear.
  static std::vector<d3_Object*> relit;
  relit.clear();
  d3_Hook.d3_RelightObject = [](d3_Object* o) { relit.push_back(o); };
  d3_Object* o = solid("haus", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  // The channels 10, 20, 30 are 0A, 14, 1E in hex, with FF in the top byte.
  EXPECT_EQ(d3t_SetObjectColor(o, 10, 20, 30), o);
  for (int32_t k = 0; k < o->lod->poly_count; ++k)
    for (const d3_DrawPoint* p : o->lod->polys[k].p) EXPECT_EQ(p->lit, 0xFF0A141Eu);
  EXPECT_TRUE(o->flags_c & 0x02);
  EXPECT_TRUE(relit.empty());
  d3t_SetObjectGrey(o, 1);
  EXPECT_EQ(rgb_of(o), 0x808080u);
  // Grey 0 is black, which clears the tint bit in flags_c and asks for new light exactly once.
  d3t_SetObjectGrey(o, 0);
  EXPECT_FALSE(o->flags_c & 0x02);
  EXPECT_EQ(relit, std::vector<d3_Object*>{o});
  EXPECT_EQ(d3t_SetObjectColor(nullptr, 1, 1, 1), nullptr);
}

// The coloured child b stands between a and c and has a child of its own, so a walk that ran on to
// the next sibling would stain c.
TEST_F(Objects, SubtreeColourOfAChildLeavesItsSiblings) {
  d3_Object* root = solid("root", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  d3_Object* a = solid("a", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, root);
  d3_Object* b = solid("b", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, root);
  d3_Object* b1 = solid("b1", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, b);
  d3_Object* c = solid("c", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, root);
  d3_Object* other = solid("other", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  d3t_SetSubtreeColor(b, 1, 2, 3);
  EXPECT_EQ(rgb_of(b), 0x010203u);
  EXPECT_EQ(rgb_of(b1), 0x010203u);
  for (d3_Object* o : {root, a, c, other}) EXPECT_EQ(rgb_of(o), 0xFFFFFFu) << o->name;
  EXPECT_EQ(b->next, c); // the links are as they were
  d3t_SetSubtreeColor(root, 4, 5, 6);
  for (d3_Object* o : {root, a, b, b1, c}) EXPECT_EQ(rgb_of(o), 0x040506u) << o->name;
  EXPECT_EQ(rgb_of(other), 0xFFFFFFu);
}

TEST_F(Objects, InflateSubtreeRebuildsTheBuffersOfTheObjectAndItsDescendantsOnly) {
  d3_Object* root = solid("root", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  d3_Object* child = solid("child", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, root);
  d3_Object* sibling = solid("sibling", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  // The buffers are freed and their pointers cleared by hand, so a pointer that is set later
  // proves a rebuild.
  for (d3_Object* o : {root, child, sibling}) {
    d3_LOD& l = o->draw->lods[0];
    m_free_debug(l.points);
    m_free_debug(l.polys);
    l.points = nullptr;
    l.polys = nullptr;
  }
  d3_ResetHooks();
  d3_Hook.d3t_InflateSubtree(root); // the default does nothing
  EXPECT_EQ(root->draw->lods[0].points, nullptr);
  d3t_InstallHooks();
  d3_Hook.d3t_InflateSubtree(root);
  EXPECT_NE(root->draw->lods[0].points, nullptr);
  EXPECT_NE(child->draw->lods[0].polys, nullptr);
  // The sibling is a root beside the first one and must stay without buffers until it is inflated
  // itself.
  EXPECT_EQ(sibling->draw->lods[0].points, nullptr);
  d3t_InflateSubtree(sibling);
  EXPECT_NE(sibling->draw->lods[0].points, nullptr);
}

} // namespace
