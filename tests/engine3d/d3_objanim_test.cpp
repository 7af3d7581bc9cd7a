// Key-frame animation: one table over flags words and tick steps, the refused animations,
// and .oam files written into a temporary object directory.
#include "engine3d/d3_objanim.h"

#include <cmath>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_stock.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// The lowest bits of the same flags word carry a loop count: 2 | PLAYING in the table below asks
// for two passes.
constexpr uint32_t PINGPONG = 0x0100, REVERSED = 0x0200, SPLINE = 0x0400, KEEP = 0x0800, HOLD = 0x1000,
                   PLAYING = 0x020000;
// Not zero, so a check that anim_tick equals T0 cannot pass on a field that was simply left at
// zero.
constexpr uint32_t T0 = 1000; // the clock when an animation is made
// NaN compares unequal even to itself, so the checks have to ask std::isnan instead of comparing
// with ==.
const float NONE = NAN;

struct KeyDesc {
  int32_t duration; // file units (× 3 ticks)
  float x;          // position x offset
  float turn;       // angle b
};

// Each key starts zeroed, so the fields KeyDesc does not name stay 0. Durations are copied in file
// units; the scaling to ticks is left to the code under test.
std::vector<d3_AnimKey> keys_of(const std::vector<KeyDesc>& d) {
  std::vector<d3_AnimKey> k(d.size());
  for (size_t i = 0; i < d.size(); ++i) {
    k[i] = d3_AnimKey{};
    k[i].duration = d[i].duration;
    k[i].pos[0] = d[i].x;
    k[i].angles[1] = d[i].turn;
  }
  return k;
}

// One call of d3_AnimateObject and what must hold after it. Ticks count from T0, not from the step
// before, so they must not go down within a case. With a linear segment of 10 units = 30 ticks,
// the step at 3 poses at time 0 and the step at 4 poses at time 3: 10 + 3/30 = 10.1.
struct Step {
  uint32_t tick; // after T0
  float x;       // object position x (base 10), NONE: not checked
  float turn;    // angle b, NONE: not checked
  int32_t alive; // 1 animation attached, 0 freed
  int32_t current; // -1: not checked
};

// Needs at least two keys, since the test reads keys[1]. The text in what becomes the test's name,
// so two cases must still differ once their punctuation is replaced by underscores.
struct AnimCase {
  const char* what;
  uint32_t flags;
  std::vector<KeyDesc> keys;
  std::vector<Step> steps;
};

// A step poses the object at the time reached by the step before, then advances the time.
const AnimCase kCases[] = {
    {"two-key spline eases in and out", SPLINE | PLAYING, {{10, 0, 0}, {10, 1, 0}},
     {{3, NONE, NONE, 1, 0}, {4, 10.028f, NONE, 1, 0}, {15, NONE, NONE, 1, 0}, {16, 10.5f, NONE, 1, 0}}},
    {"linear moves evenly", PLAYING, {{10, 0, 0}, {10, 1, 0}},
     {{3, NONE, NONE, 1, 0}, {4, 10.1f, NONE, 1, 0}, {15, NONE, NONE, 1, 0}, {16, 10.5f, NONE, 1, 0}}},
    {"a looping spline's last segment lasts as long as the one before", SPLINE | PLAYING,
     {{10, 0, 0}, {10, 1, 0}, {20, 0, 0}, {5, 2, 0}},
     {{30, NONE, NONE, 1, 1}, {120, NONE, NONE, 1, 3}, {179, NONE, NONE, 1, 3}, {180, NONE, NONE, 1, 0},
      {181, 10.0f, NONE, 1, 0}}},
    {"loop count 2 plays twice and stops on the last key", 2 | PLAYING, {{10, 0, 0}, {10, 1, 0}},
     {{59, NONE, NONE, 1, 1}, {60, NONE, NONE, 1, 0}, {89, NONE, NONE, 1, 0}, {95, 11.0f, NONE, 0, -1}}},
    {"loop count 1 drops to 0 and plays on", 1 | PLAYING, {{10, 0, 0}, {10, 1, 0}},
     {{60, NONE, NONE, 1, 0}, {120, NONE, NONE, 1, 0}, {400, NONE, NONE, 1, -1}}},
    {"reverse with hold ends on key 0", REVERSED | HOLD | PLAYING, {{10, 0, 0}, {10, 1, 0}, {10, 2, 0}},
     {{1, NONE, NONE, 1, 2}, {200, 10.0f, NONE, 0, -1}}},
    {"forward with hold ends on the last key", HOLD | KEEP | PLAYING, {{10, 0, 0}, {10, 1, 0}, {10, 2, 0}},
     {{30, NONE, NONE, 1, 1}, {200, 12.0f, NONE, 1, 2}, {300, 12.0f, NONE, 1, 2}}},  // kept, finished
    {"linear without positions only turns", PLAYING, {{10, 0, 0}, {10, 0, 1}},
     {{3, 5.0f, NONE, 1, 0}, {4, 5.0f, 0.1f, 1, 0}, {15, 5.0f, NONE, 1, 0}, {16, 5.0f, 0.5f, 1, 0}}},
    {"the same tick does nothing", PLAYING, {{10, 0, 0}, {10, 1, 0}},
     {{3, NONE, NONE, 1, 0}, {4, 10.1f, NONE, 1, 0}, {4, 10.1f, NONE, 1, 0}}},
    {"zero durations count as one", PLAYING, {{0, 0, 0}, {0, 3, 0}},
     {{1, NONE, NONE, 1, 0}, {2, 11.0f, NONE, 1, 0}, {7, NONE, NONE, 1, -1}}},
    {"huge durations stay in range", PLAYING, {{0x7FFFFFFF, 0, 0}, {5, 1, 0}},
     {{3, NONE, NONE, 1, 0}, {1000, NONE, NONE, 1, 0}}},
    {"a paused animation stays", SPLINE, {{10, 0, 0}, {10, 1, 0}}, {{15, 10.0f, NONE, 1, 0}}},
};

struct ObjAnimTest : D3Test {};
struct ObjAnimTable : ObjAnimTest, testing::WithParamInterface<AnimCase> {};

// Some expected values, worked out: the spline eases by 3f² - 2f³, so f = 3/30 gives 0.028 and x =
// 10.028. The four-key loop takes 30 + 30 + 60 ticks and then 60 again for its last key, so it
// wraps at 180 and not at 135. A zero duration becomes one unit = 3 ticks, so the step at 2 poses
// at time 1: 10 + 3 × 1/3 = 11.
TEST_P(ObjAnimTable, Plays) {
  const AnimCase& c = GetParam();
  d3_Object* o = SpawnObject(D3_TYPE_MESH, "mover");
  d3_LinkRoot(o);
  d3_SetObjectPos3f(o, 10, 0, 0);
  tb_Ticks = T0;
  const std::vector<d3_AnimKey> keys = keys_of(c.keys);
  ASSERT_NE(CreateObjAnim(o, c.flags, int32_t(keys.size()), keys.data()), nullptr);
  EXPECT_EQ(o->anim_tick, T0);
  // Moves the object after the animation was made, in the one case whose keys have no x offset.
  // The steps then expect x to stay 5; a pose written from the base position would put it back to
  // 10.
  if (c.keys[0].x == 0 && c.keys[1].x == 0) d3_SetObjectPos3f(o, 5, 0, 0); // free to be moved by others
  for (const Step& s : c.steps) {
    SCOPED_TRACE(s.tick);
    d3_AnimateObject(o, T0 + s.tick);
    EXPECT_EQ(o->anim != nullptr, s.alive == 1);
    if (!std::isnan(s.x)) {
      EXPECT_NEAR(o->pos.x, s.x, 1e-3);
    }
    if (!std::isnan(s.turn)) {
      EXPECT_NEAR(o->angles.y, s.turn, 1e-3);
    }
    // A step may free the animation, as the last one of loop count 2 does, so its fields are read
    // only while it is attached.
    if (o->anim && s.current >= 0) {
      EXPECT_EQ(o->anim->current, s.current);
    }
  }
  // KEEP leaves the finished animation attached, which is why its flags can still be read here;
  // without it the pointer is null by now.
  if (o->anim && (c.flags & KEEP)) {
    EXPECT_TRUE(o->anim->flags.has1(D3_AF_FINISHED));
    EXPECT_FALSE(o->anim->flags.has2(D3_AF_PLAYING));
  }
  d3_KillObject(o);
}

// Test names may hold only letters, digits and underscores, so other characters become '_'. The
// cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Flags, ObjAnimTable, testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.what; *p; ++p) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

// A speed that is not a number, or infinite, stands the animation still on its first key.
TEST_F(ObjAnimTest, ASpeedThatIsNotANumberStandsStill) {
  const std::vector<d3_AnimKey> keys = keys_of({{10, 0, 0}, {10, 1, 0}});
  for (float speed : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(speed);
    d3_Object* o = SpawnObject(D3_TYPE_MESH, "mover");
    d3_LinkRoot(o);
    tb_Ticks = T0;
    d3_ObjAnim* a = CreateObjAnim(o, PLAYING, 2, keys.data());
    ASSERT_NE(a, nullptr);
    a->speed = speed;
    // At normal speed 40 ticks would pass the first 30-tick segment and leave current at 1, so the
    // zeros below show that no time was added.
    d3_AnimateObject(o, T0 + 40);
    ASSERT_NE(o->anim, nullptr);
    EXPECT_EQ(o->anim->current, 0);
    EXPECT_EQ(o->anim->time, 0);
    EXPECT_TRUE(std::isfinite(o->anim->fraction));
    d3_KillObject(o);
  }
}

TEST_F(ObjAnimTest, OnlyCamerasAndMeshesWithTwoKeysAnimate) {
  const std::vector<d3_AnimKey> keys = keys_of({{10, 0, 0}, {10, 1, 0}});
  for (uint8_t type : {D3_TYPE_LIGHT, D3_TYPE_NODE, D3_TYPE_DUMMY}) {
    d3_Object* o = SpawnObject(type, "x");
    // A refusal returns null and must also leave the object without an animation.
    EXPECT_EQ(CreateObjAnim(o, PLAYING, 2, keys.data()), nullptr);
    EXPECT_EQ(o->anim, nullptr);
    d3_DisposeObject(o);
  }
  d3_Object* cam = SpawnObject(D3_TYPE_CAMERA, "cam");
  EXPECT_EQ(CreateObjAnim(cam, PLAYING, 1, keys.data()), nullptr); // one key: none
  EXPECT_NE(CreateObjAnim(cam, PLAYING, 2, keys.data()), nullptr);
  EXPECT_NE(CreateObjAnim(cam, PLAYING, 2, keys.data()), nullptr); // the first is freed
  d3_DisposeObject(cam);
}

TEST_F(ObjAnimTest, TheNextKeyRule) {
  struct Case {
    uint32_t flags;
    int32_t current, next;
  };
  // Four keys, 0 to 3. Without flags key 3 wraps to 0, HOLD stays on 3 and PINGPONG turns back to
  // 2. REVERSED counts down, but from key 0 it goes to 1 and does not wrap to 3.
  const Case cases[] = {{REVERSED, 2, 1}, {REVERSED, 0, 1}, {0, 1, 2}, {0, 3, 0},
                        {HOLD, 3, 3},     {PINGPONG, 3, 2}, {HOLD, 2, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(d3_NextAnimFrame(d3_AnimFlags::of(c.flags), c.current, 0, 3, 4), c.next) << c.flags << " " << c.current;
}

// ---- .oam files ----

std::string records(const std::vector<KeyDesc>& d) {
  const std::vector<d3_AnimKey> k = keys_of(d);
  // The records are the raw memory of the keys, so the file layout the tests write follows
  // d3_AnimKey itself.
  return std::string(reinterpret_cast<const char*>(k.data()), k.size() * sizeof(d3_AnimKey));
}

struct OamTest : ObjAnimTest {
  std::string root;
  void SetUp() override {
    ObjAnimTest::SetUp();
    root = ftree_MakeTemp("oam");
    d3_SetObjectPath("objects/");
    tb_Ticks = T0;
  }
  // Undoes SetUp in reverse: the file system is closed before its directory is removed, and the
  // base fixture goes last.
  void TearDown() override {
    vfs_exit(0);
    ftree_Remove(root);
    ObjAnimTest::TearDown();
  }
  // Writes the file before vfs_init opens the directory and returns a linked camera that the
  // caller kills. Calling it twice in one test needs a vfs_exit in between, as the loop below
  // does.
  d3_Object* camera_with(const std::string& bytes, bool start, bool gzip = false) {
    if (gzip)
      EXPECT_TRUE(zipw_WriteGzip((root + "/objects/path.oam").c_str(), bytes));
    else
      EXPECT_TRUE(ftree_WriteFile(root + "/objects/path.oam", bytes));
    EXPECT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    d3_Object* cam = SpawnObject(D3_TYPE_CAMERA, "cam");
    d3_LinkRoot(cam);
    d3_LoadObjectAnim("path", cam, start);
    return cam;
  }
};

TEST_F(OamTest, FilesStartWhereTheirFlagsSay) {
  const std::vector<KeyDesc> three = {{10, 0, 0}, {10, 1, 0}, {10, 2, 0}};
  struct Case {
    const char* what;
    std::string bytes;
    bool start, gzip;
    int32_t keys;    // 0: no animation
    int32_t current; // at the start
  };
  // The first number is the key count the header states, the third the number of records. The
  // records decide: 5 stated keys with 3 records load as 3, and 3 stated keys with one record give
  // no animation.
  const Case cases[] = {
      {"forward", bgfw_Oam(3, 0, 3, 88, records(three)), true, false, 3, 0},
      {"reversed starts at the last key", bgfw_Oam(3, REVERSED, 3, 88, records(three)), true, false, 3, 2},
      {"gzip", bgfw_Oam(3, REVERSED, 3, 88, records(three)), true, true, 3, 2},
      {"fewer records than keys", bgfw_Oam(5, 0, 3, 88, records(three)), true, false, 3, 0},
      {"one record", bgfw_Oam(3, 0, 1, 88, records({{10, 0, 0}})), true, false, 0, 0},
      {"wrong magic", bgfw_Oam(3, 0, 3, 88, records(three), 0x3A610002u), true, false, 0, 0},
      {"element size 80", bgfw_Oam(3, 0, 3, 80, records(three).substr(0, 240)), true, false, 0, 0},
      {"cut array", bgfw_Oam(3, 0, 3, 88, records(three).substr(0, 200)), true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* cam = camera_with(c.bytes, c.start, c.gzip);
    // The tick is set even when the file is refused.
    EXPECT_EQ(cam->anim_tick, T0);
    if (!c.keys) {
      EXPECT_EQ(cam->anim, nullptr);
    } else {
      ASSERT_NE(cam->anim, nullptr);
      EXPECT_EQ(cam->anim->count, c.keys);
      EXPECT_EQ(cam->anim->current, c.current);
      // File units become ticks on loading, 10 × 3 = 30, on the first key and on the last.
      EXPECT_EQ(cam->anim->keys[0].duration, 30);
      EXPECT_EQ(cam->anim->keys[c.keys - 1].duration, 30);
    }
    d3_KillObject(cam);
    vfs_exit(0);
  }
}

TEST_F(OamTest, StartFlagZeroWaitsForThePlayingBit) {
  d3_Object* cam = camera_with(bgfw_Oam(2, 0, 2, 88, records({{10, 0, 0}, {10, 1, 0}})), false);
  ASSERT_NE(cam->anim, nullptr);
  d3_AnimateObject(cam, T0 + 15);
  EXPECT_EQ(cam->anim->time, 0);
  EXPECT_EQ(cam->pos.x, 0.0f);
  cam->anim->flags.set2(D3_AF_PLAYING, true);
  // The clock kept running during the pause: only the 15 ticks since the last call count, not the
  // 30 since loading.
  d3_AnimateObject(cam, T0 + 30);
  EXPECT_EQ(cam->anim->time, 15);
  // Poses at the time the call before reached, 15 of 30 ticks, hence x = 0.5.
  d3_AnimateObject(cam, T0 + 31);
  EXPECT_NEAR(cam->pos.x, 0.5f, 1e-4);
  d3_KillObject(cam);
}

} // namespace
