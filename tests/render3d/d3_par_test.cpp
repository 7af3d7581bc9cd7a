// Particle systems on the engine core with stand-in textures and a clock set by hand: creation
// and refusal, the list with its disposal, the projection into the polygon list and the
// emitters' steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_view.h"
#include "platform/rnd.h"
#include "render3d/d3_par.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

// Two stand-in textures: "plain" and "glow" (additive); any other name does not load.
d3_ts_Texture g_tex[2];
// Loads less releases. It must be back at 0 once all systems are disposed, which TearDown checks
// after every test.
int32_t g_refs = 0;

// Loads of the same name share one slot, so the latest blend overwrites the earlier one. An
// unknown name returns before the count is touched and so needs no release.
d3_ts_Texture* fake_load(const char* name, uint32_t blend, uint32_t, uint32_t) {
  const int32_t k = std::strcmp(name, "plain") == 0 ? 0 : std::strcmp(name, "glow") == 0 ? 1 : -1;
  if (k < 0) return nullptr;
  g_tex[k].blend = blend;
  g_refs++;
  return &g_tex[k];
}

struct Par : D3Test {
  // The fake texture hooks are in place before d3_par_Init and before any system is created. The
  // view has its near distance at 10 and its far distance at 1000, with the camera at the origin;
  // the drawing tests rely on these numbers.
  void SetUp() override {
    D3Test::SetUp();
    g_tex[0] = {};
    g_tex[1] = {};
    g_refs = 0;
    d3_par_InstallHooks();
    d3_Hook.d3_ts_LoadTexture = fake_load;
    d3_Hook.d3_ts_ReleaseTexture = [](d3_ts_Texture*) { g_refs--; };
    // The index is the slot plus 3, so "plain" gives 3 and "glow" gives 4. The drawing test
    // expects that 3 in the low part of the sort key.
    d3_Hook.d3_ts_TextureIndex = [](const d3_ts_Texture* t) { return int32_t(t - g_tex) + 3; };
    d3_par_Init();
    d3_Hardware = true;
    ASSERT_TRUE(d3_AllocPolyLists(1000));
    // A width no window has, so a value left by an earlier test cannot pass for the one set next.
    d3_View.width = -1.0f;
    d3_SetViewWindow(640.0f, 480.0f, 0.0f, 0.0f, 10.0f, 1000.0f, 320.0f, 640, 480);
    d3_SetObjectPos3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
    d3_SetCamera(d3_MainCamera);
    d3_FogLive = {};
    rnd_LocalSeed(7);
    // Systems are created at tick 1000, which is why the tests step their behaviours from 1001 on.
    tb_Ticks = 1000;
  }
  // Systems are disposed before the polygon lists are freed, and the reference count is read only
  // after that, so a texture kept by a system shows up here.
  void TearDown() override {
    d3_par_DisposeAll();
    d3_FreePolyLists();
    d3_Hardware = false;
    EXPECT_EQ(g_refs, 0);
    D3Test::TearDown();
  }
  // Walks the list of the current universe only; systems living in another universe are not
  // counted.
  static int32_t systems() {
    int32_t n = 0;
    for (d3_ParticleSystem* s = d3_par_First(); s; s = d3_par_Next(s)) n++;
    return n;
  }
  // Adds the masked flag itself, so the sum is a number of particles only as long as D3_PAR_ALIVE
  // is the lowest bit.
  static int32_t alive(const d3_ParticleSystem* s) {
    int32_t n = 0;
    for (int32_t i = 0; i < s->count; i++) n += s->particles[i].flags & D3_PAR_ALIVE;
    return n;
  }
  // A frame of one system into an empty polygon list; the polygons entered.
  static int32_t frame(d3_ParticleSystem* s) {
    // Starting from 0 puts the system's first polygon at d3_PolyList[0], where the tests look for
    // it.
    d3_PolyCount = 0;
    d3_par_Update(s);
    return d3_PolyCount;
  }
};

// Particle 0 alive and opaque at the position in the system's work values.
bool hold_one(d3_ParticleSystem* s, uint32_t) {
  // The position is read from the work values at every call, so a test moves the particle by
  // writing s->work after creation and before the next update.
  d3_par_Particle& p = s->particles[0];
  p.flags |= D3_PAR_ALIVE;
  p.colour = 0xFF808080u;
  p.pos = {s->work[0], s->work[1], s->work[2]};
  // True keeps the system; a behaviour that returns false, as refuse does, has it disposed.
  return true;
}

bool refuse(d3_ParticleSystem*, uint32_t) { return false; }

// The counts lie just outside the accepted range or well below it. The size that is not a number
// needs its own care, since a comparison such as size <= 0 is false for it and would let it pass.
TEST_F(Par, CreationRefusesBadAsks) {
  struct Case {
    int32_t count;
    const char* texture;
    float size;
  } cases[] = {{0, "plain", 1.0f}, {-5, "plain", 1.0f}, {D3_PAR_MAX_COUNT + 1, "plain", 1.0f},
               {4, "plain", 0.0f}, {4, "plain", -2.0f}, {4, "plain", NAN}, {4, "missing", 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(d3_par_Create(c.count, c.texture, 0x2007F, c.size, nullptr, hold_one), nullptr) << c.count;
    // A refused creation may not keep a texture reference, whether the refusal comes before or
    // after the load.
    EXPECT_EQ(g_refs, 0) << c.count;
  }
  d3_par_EmitterParams e = d3_par_DefaultParams();
  // The shapes in use are 0 to 2 (sphere, cone, box), so 3 is the first value beyond them.
  e.type = 3;
  EXPECT_EQ(d3_par_CreateAtObject(nullptr, nullptr, 4, "plain", 0x2007F, 1.0f, &e), nullptr);
  EXPECT_EQ(systems(), 0);
}

TEST_F(Par, ListKeepsOrderAndDisposesAttachedOnes) {
  d3_Object* parent = SpawnObject(D3_TYPE_DUMMY, "parent");
  d3_LinkObject(nullptr, parent);
  d3_ParticleSystem* a = d3_par_Create(2, "plain", 0x2007F, 1.0f, nullptr, hold_one);
  d3_ParticleSystem* b = d3_par_Create(2, "plain", 0x2007F, 1.0f, parent, hold_one);
  d3_ParticleSystem* c = d3_par_Create(2, "plain", 0x2007F, 1.0f, nullptr, hold_one);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(d3_par_First(), a);
  EXPECT_EQ(d3_par_Next(a), b);
  EXPECT_EQ(d3_par_Next(b), c);
  EXPECT_EQ(d3_LastParticle, c);
  // Only b hangs on the parent and goes with it. It is the middle entry, so a must afterwards lead
  // straight to c.
  d3_DisposeObject(parent);
  EXPECT_EQ(systems(), 2);
  EXPECT_EQ(d3_par_Next(a), c);
  // A system of a universe left behind leaves that universe's saved list.
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(1, false));
  EXPECT_EQ(systems(), 0);
  // Here a heads the list saved for universe 0 while universe 1 is current. Its removal has to
  // move the saved head on to c, which is then both first and last after the switch back.
  d3_par_Dispose(a);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, false));
  EXPECT_EQ(d3_par_First(), c);
  EXPECT_EQ(d3_LastParticle, c);
  d3_par_DisposeAll();
  EXPECT_EQ(d3_FirstParticle, nullptr);
  EXPECT_EQ(g_refs, 0);
}

// A system is known while it lives, also with another universe current; disposed, it is not.
TEST_F(Par, ExistsInAnyUniverseUntilDisposed) {
  d3_ParticleSystem* a = d3_par_Create(2, "plain", 0x2007F, 1.0f, nullptr, hold_one);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(d3_par_Exists(a));
  EXPECT_FALSE(d3_par_Exists(nullptr));
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(1, false));
  EXPECT_TRUE(d3_par_Exists(a));
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, false));
  d3_par_Dispose(a);
  d3_ParticleSystem* b = d3_par_Create(2, "plain", 0x2007F, 1.0f, nullptr, hold_one);
  ASSERT_NE(b, nullptr);
  // The allocator may give b the address a had. The old pointer then names a living system and
  // would be found, so the check is made only when the two addresses differ.
  if (b != a) EXPECT_FALSE(d3_par_Exists(a)); // never read: only compared
  d3_par_DisposeAll();
  EXPECT_FALSE(d3_par_Exists(b));
}

// A behaviour kept outside the module sets its particles one by one through the hook entries;
// an index outside the system or a missing system changes nothing.
TEST_F(Par, OutsideBehavioursSetParticlesByIndex) {
  // No update runs in this test, so hold_one never touches the particles: 0 and 2 must still show
  // the colour they were created with.
  d3_ParticleSystem* s = d3_par_Create(3, "plain", 0x2007F, 1.0f, nullptr, hold_one);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3_Hook.d3_par_GetParams(s), &s->params);
  EXPECT_EQ(d3_Hook.d3_par_GetParams(nullptr), nullptr);
  const d3_Vec3 at{1.0f, 2.0f, 3.0f};
  d3_Hook.d3_par_SetParticle(s, 1, &at, 77);
  // With three particles the valid indices are 0 to 2, so -1 and 3 are the nearest ones outside at
  // either end.
  for (int32_t bad : {-1, 3, 1000}) d3_Hook.d3_par_SetParticle(s, bad, &at, 9);
  d3_Hook.d3_par_SetParticle(nullptr, 0, &at, 9);
  // Without a position the call must leave particle 0 alone; had it gone through, its top colour
  // byte would be 9 instead of 0xFF.
  d3_Hook.d3_par_SetParticle(s, 0, nullptr, 9);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const d3_par_Particle& p = s->particles[i];
    EXPECT_EQ(p.colour >> 24, i == 1 ? 77u : 0xFFu);
    if (i == 1) {
      EXPECT_TRUE(p.flags & D3_PAR_ALIVE);
      EXPECT_EQ(p.pos.x, 1.0f);
      EXPECT_EQ(p.pos.z, 3.0f);
    }
  }
  d3_par_DisposeAll();
}

// A visible particle enters two triangles. The near distance still counts as visible and the far
// distance no longer does. A particle crossing a screen edge is entered whole with its outside
// corners flagged, and only one wholly outside is dropped.
TEST_F(Par, DrawingEdgeCases) {
  // Solves cx + x * fx / z = 0 for x with z = 100. The last case goes 25 further left, more than
  // the full size of 20, so no corner can reach the screen.
  const float x_left = -d3_View.cx * 100.0f / d3_View.fx; // screen x 0 at depth 100
  struct Case {
    const char* name;
    d3_Vec3 pos;
    int32_t polys;
  } cases[] = {
      {"ahead", {0.0f, 0.0f, 100.0f}, 2},
      {"at the near distance", {0.0f, 0.0f, 10.0f}, 2},
      {"at the far distance", {0.0f, 0.0f, 1000.0f}, 0},
      {"behind", {0.0f, 0.0f, -100.0f}, 0},
      {"over the left edge", {x_left, 0.0f, 100.0f}, 2},
      {"wholly left", {x_left - 25.0f, 0.0f, 100.0f}, 0},
  };
  for (const Case& c : cases) {
    d3_ParticleSystem* s = d3_par_Create(1, "plain", 0x2007F, 20.0f, nullptr, hold_one);
    ASSERT_NE(s, nullptr);
    // Must come before frame(), whose update calls hold_one and copies these values into the
    // particle.
    s->work[0] = c.pos.x, s->work[1] = c.pos.y, s->work[2] = c.pos.z;
    EXPECT_EQ(frame(s), c.polys) << c.name;
    if (c.polys) {
      EXPECT_EQ(d3_PolyList[0].key, 0x8000u + 3u) << c.name; // after the scene, by texture
      EXPECT_EQ(d3_PolyList[0].poly->p[0], &s->points[0]) << c.name;
    }
    // The centre sits exactly on screen x 0, so the square is half outside: corner 0 carries the
    // left flag, corner 1 carries none.
    if (std::strcmp(c.name, "over the left edge") == 0) {
      EXPECT_EQ(s->points[0].flags & 0x3F, 0x01); // the left corners are flagged outside
      EXPECT_EQ(s->points[1].flags & 0x3F, 0x00);
    }
    d3_par_Dispose(s);
  }
}

// The system disappears while d3_par_UpdateAll is walking the list, so the walk must not depend on
// it after its behaviour has answered.
TEST_F(Par, BehaviourFalseDisposesInTheSameFrame) {
  d3_ParticleSystem* s = d3_par_Create(3, "plain", 0x2007F, 20.0f, nullptr, refuse);
  ASSERT_NE(s, nullptr);
  d3_PolyCount = 0;
  d3_par_UpdateAll();
  EXPECT_EQ(systems(), 0);
  EXPECT_EQ(d3_PolyCount, 0);
}

TEST_F(Par, PolygonsAreClampedToTheFreeRoom) {
  d3_ParticleSystem* s = d3_par_Create(1, "plain", 0x2007F, 20.0f, nullptr, hold_one);
  s->work[2] = 100.0f;
  // One place is free and the particle wants two, so exactly one triangle goes in. With the list
  // full, the second update below adds none.
  d3_PolyCount = d3_PolyCapacity - 1;
  d3_par_Update(s);
  EXPECT_EQ(d3_PolyCount, d3_PolyCapacity);
  d3_PolyCount = d3_PolyCapacity;
  d3_par_Update(s);
  EXPECT_EQ(d3_PolyCount, d3_PolyCapacity);
}

TEST_F(Par, GlowScalesTheColourAndSoftwareKeysSortByDepth) {
  d3_ParticleSystem* s = d3_par_Create(1, "glow", 0x3007F, 20.0f, nullptr, hold_one);
  s->work[2] = 100.0f;
  ASSERT_EQ(frame(s), 2);
  EXPECT_EQ(s->points[0].colour, 0xFF7F7F7Fu); // 0x80 × 255 / 256
  // The same system switches its drawing with the flag; it need not be created again.
  d3_Hardware = false;
  ASSERT_EQ(frame(s), 2);
  // In software the key grows with depth in place of naming the texture. At depth 100 of 1000 it
  // is 0.1 × 3 × 16777216 = 5033164.8, cut to 5033164.
  EXPECT_EQ(d3_PolyList[0].key, uint32_t(1.0 / 1000.0 * 16777216.0 * 3.0 * 100.0));
  // The glow colour 127 in all three channels weighs to a grey of 127; a quarter of that is 31.75,
  // cut to 31.
  EXPECT_EQ((s->points[0].colour >> 16) & 0xFF, uint32_t((0.3f * 127 + 0.59f * 127 + 0.11f * 127) * 0.25f));
}

// Takes the block by value, so setting the type leaves the caller's copy unchanged. Once the
// system exists, tests change s->params and not their own block.
d3_ParticleSystem* emitter(uint8_t type, int32_t count, d3_par_EmitterParams e) {
  e.type = type;
  return d3_par_CreateAtObject(nullptr, nullptr, count, "plain", 0x2007F, 5.0f, &e);
}

TEST_F(Par, TriggerGivesItsShareOnceAndTriggerOnceEnds) {
  d3_par_EmitterParams e = d3_par_DefaultParams();
  e.flags = D3_PAR_ISTRIGGER;
  e.max_trigger = 0.5f;
  e.fade_in_end = 1, e.hold_end = 2, e.life_end = 4;
  d3_ParticleSystem* s = emitter(0, 100, e);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->behaviour(s, 1001));
  EXPECT_EQ(alive(s), 0); // nothing without a trigger
  s->params.control |= D3_PAR_TRIGGERPENDING;
  EXPECT_TRUE(s->behaviour(s, 1002));
  EXPECT_EQ(alive(s), 50);
  EXPECT_TRUE(s->behaviour(s, 1003));
  EXPECT_EQ(alive(s), 50);

  // With this control bit the first step fires by itself; no pending request is set for it.
  e.control = D3_PAR_TRIGGERONCE;
  d3_ParticleSystem* once = emitter(0, 100, e);
  ASSERT_NE(once, nullptr);
  uint32_t t = 1001;
  EXPECT_TRUE(once->behaviour(once, t));
  EXPECT_EQ(alive(once), 50);
  bool kept = true;
  // The system must be kept exactly as long as fewer than its 50 started particles have died. The
  // limit of 1100 turns a system that never ends into a failure instead of an endless loop.
  while (kept && t < 1100) {
    kept = once->behaviour(once, ++t);
    EXPECT_EQ(kept, once->dead_count < 50) << t;
  }
  EXPECT_FALSE(kept);
  EXPECT_EQ(once->dead_count, 50);
}

TEST_F(Par, LongPauseNeitherAgesNorMoves) {
  d3_par_EmitterParams e = d3_par_DefaultParams();
  e.flags = 0;
  e.direction = {0.0f, 2.0f, 0.0f};
  // Lives this long outlast the whole test, so no particle is reborn and a changed base can only
  // come from movement.
  e.life_end = 5000, e.hold_end = 4000;
  d3_ParticleSystem* s = emitter(0, 4, e);
  ASSERT_TRUE(s->behaviour(s, 1001));
  ASSERT_TRUE(s->behaviour(s, 1002));
  // A copy, because the next step changes the particle in place; the reference taken after it
  // reads the live values.
  const d3_par_Particle before = s->particles[0];
  ASSERT_TRUE(s->behaviour(s, 1002 + 151));
  const d3_par_Particle& after = s->particles[0];
  EXPECT_EQ(after.base.x, before.base.x);
  EXPECT_EQ(after.base.y, before.base.y);
  EXPECT_EQ(after.base.z, before.base.z);
  // The age is the same on both sides of the gap, which means the birth tick was moved forward by
  // the same 151 ticks.
  EXPECT_EQ(1002 + 151 - after.birth, 1002 - before.birth);
  ASSERT_TRUE(s->behaviour(s, 1002 + 152)); // and moves on after it
  EXPECT_NE(s->particles[0].base.y, before.base.y);
}

// All 40 particles start in the first step, since no case waits for a trigger. The fill flags act
// by shape: the box stays at age 0 with the init fill and gets spread ages from the rebirth fill,
// while sphere and cone get them from the init fill.
TEST_F(Par, EmitterShapes) {
  struct Case {
    const char* name;
    uint8_t type;
    float a, b;
    uint8_t flags;
    bool inwards;   // sphere: the particles move towards the centre
    bool all_young; // every particle born at age 0
  } cases[] = {
      {"sphere outwards", 0, 10.0f, 50.0f, 0, false, true},
      {"sphere with a above b", 0, 50.0f, 10.0f, 0, true, true},
      {"box with init fill", 2, 10.0f, 50.0f, D3_PAR_INITFILL, false, true},
      {"box with rebirth fill", 2, 10.0f, 50.0f, D3_PAR_REBIRTHFILL, false, false},
      {"sphere with init fill", 0, 10.0f, 50.0f, D3_PAR_INITFILL, false, false},
      {"cone with init fill", 1, 10.0f, 50.0f, D3_PAR_INITFILL, false, false},
  };
  for (const Case& c : cases) {
    d3_par_EmitterParams e = d3_par_DefaultParams();
    e.emitter_size = {c.a, c.b, 30.0f};
    e.flags = c.flags;
    d3_ParticleSystem* s = emitter(c.type, 40, e);
    ASSERT_NE(s, nullptr) << c.name;
    ASSERT_TRUE(s->behaviour(s, 1001)) << c.name;
    EXPECT_EQ(alive(s), 40) << c.name;
    bool young = true;
    // Birth at the tick of the step means age 0; a single particle with another birth tick makes
    // the whole set count as aged.
    for (int32_t i = 0; i < s->count; i++) young = young && s->particles[i].birth == 1001;
    EXPECT_EQ(young, c.all_young) << c.name;
    if (c.type == 0) {
      const d3_Vec3 b0 = s->particles[0].base;
      ASSERT_TRUE(s->behaviour(s, 1002)) << c.name;
      const d3_Vec3 b1 = s->particles[0].base;
      // Compares squared distances from the origin, which order the same way as the distances and
      // need no root.
      const bool in = b1.x * b1.x + b1.y * b1.y + b1.z * b1.z < b0.x * b0.x + b0.y * b0.y + b0.z * b0.z;
      EXPECT_EQ(in, c.inwards) << c.name;
    }
    d3_par_Dispose(s);
  }
}

// The lengths of the fade-in and of the fade-out are what alpha is spread over. The cases make the
// first 0, and the second 0 (10 - 10) or negative (3 - 10 = -7); neither may leave an infinity or
// a non-number in the work values.
TEST_F(Par, ZeroDivisorsGiveFiniteAlphas) {
  struct Case {
    const char* name;
    int32_t fade_in, hold, life;
  } cases[] = {
      {"fade-in end 0", 0, 10, 20},
      {"life end at the hold end", 5, 10, 10},
      {"life end below the hold end", 5, 10, 3},
      {"all zero", 0, 0, 0},
  };
  for (const Case& c : cases) {
    d3_par_EmitterParams e = d3_par_DefaultParams();
    e.fade_in_end = c.fade_in, e.hold_end = c.hold, e.life_end = c.life;
    d3_ParticleSystem* s = emitter(0, 8, e);
    // These 29 steps run past the longest life of 20, so particles also go through the fade-out
    // and their end.
    for (uint32_t t = 1001; t < 1030; t++) s->behaviour(s, t);
    EXPECT_TRUE(std::isfinite(s->params.work[0])) << c.name;
    EXPECT_TRUE(std::isfinite(s->params.work[1])) << c.name;
    d3_par_Dispose(s);
  }
}

} // namespace

namespace {

// Parameter blocks as event scripts may fill them: every step and frame stays defined.
TEST_F(Par, HostileParameterBlocksStayDefined) {
  struct Case {
    const char* name;
    void (*edit)(d3_par_EmitterParams* e);
  } cases[] = {
      {"huge life with rebirth fill", [](d3_par_EmitterParams* e) {
         e->flags = D3_PAR_REBIRTHFILL;
         // The distance between these two is 4294967295, which does not fit a signed 32-bit
         // number; the ages must not be worked out by a plain subtraction of the two.
         e->life_end = INT32_MAX, e->hold_end = INT32_MIN;
       }},
      {"not-a-number trigger share", [](d3_par_EmitterParams* e) {
         e->flags = D3_PAR_ISTRIGGER;
         // Every ordered comparison with this value is false, so a limit written as two
         // comparisons can let it through to the particle count.
         e->max_trigger = NAN;
         e->control = D3_PAR_TRIGGERONCE;
       }},
      {"huge trigger share", [](d3_par_EmitterParams* e) {
         e->flags = D3_PAR_ISTRIGGER;
         // Times 16 particles this is far beyond a 32-bit integer, so it has to be limited before
         // it is converted to a count.
         e->max_trigger = 1e30f;
         e->control = D3_PAR_TRIGGERONCE;
       }},
      {"not-a-number sizes and speeds", [](d3_par_EmitterParams* e) {
         e->emitter_size = {NAN, NAN, NAN};
         e->direction = {NAN, 1.0f, 0.0f};
         e->alpha = NAN;
       }},
      {"huge alpha and wobble", [](d3_par_EmitterParams* e) {
         e->alpha = 1e30f, e->intensity_amplitude = -1e30f;
         e->phase_speed[0] = 1e30f, e->amplitude = {1e30f, 1e30f, 1e30f};
       }},
      {"texture frames every tick", [](d3_par_EmitterParams* e) { e->flags = D3_PAR_INITFILL | 1; }},
  };
  for (const Case& c : cases) {
    for (uint8_t type = 0; type < 3; type++) {
      d3_par_EmitterParams e = d3_par_DefaultParams();
      c.edit(&e);
      d3_ParticleSystem* s = emitter(type, 16, e);
      ASSERT_NE(s, nullptr) << c.name;
      // An update may dispose the system, as the trigger-once cases can. The list head is compared
      // first, by pointer alone, so that s is not used after it is gone; the same test below
      // prevents a second disposal.
      for (uint32_t t = 1001; t < 1010 && d3_par_First() == s; t++) {
        // frame() passes no time, so the clock has to be set by hand before each one.
        tb_Ticks = t;
        frame(s);
      }
      if (d3_par_First() == s) d3_par_Dispose(s);
    }
  }
  EXPECT_EQ(d3_par_First(), nullptr);
}

} // namespace
