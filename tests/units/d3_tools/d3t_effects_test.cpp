// The particle effects and the sun rays on the engine core, with stand-in textures and a clock
// set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/rnd.h"
#include "render3d/d3_par.h"
#include "tests/units/d3_tools/d3t_fixture.h"
#include "units/d3_tools/d3t_effects.h"
#include "units/d3_tools/d3t_sunrays.h"

namespace {

// One texture stands in for each load, so its blend field holds what the latest load asked for.
// Tests read it right after creating an effect.
d3_ts_Texture g_texture;
// Loads minus releases. It must be back at 0 once the particle systems are disposed of, which
// TearDown checks after each test.
int32_t g_refs = 0;

struct Effects : D3tTest {
  void SetUp() override {
    D3tTest::SetUp();
    g_texture = {};
    g_texture.frames = 3;
    g_refs = 0;
    d3_Hook.d3_ts_LoadTexture = [](const char*, uint32_t blend, uint32_t, uint32_t) {
      g_texture.blend = blend;
      g_refs++;
      return &g_texture;
    };
    d3_Hook.d3_ts_ReleaseTexture = [](d3_ts_Texture*) { g_refs--; };
    d3_par_InstallHooks();
    d3_par_Init();
    // A fixed seed makes the draws from this generator repeat from run to run.
    rnd_LocalSeed(11);
  }
  void TearDown() override {
    // Several tests leave their system alive, and a living system still holds its texture.
    // Disposing of the systems has to come before the count is compared with 0.
    d3_par_DisposeAll();
    EXPECT_EQ(g_refs, 0);
    D3tTest::TearDown();
  }
  static int32_t alive(const d3_ParticleSystem* s) {
    int32_t n = 0;
    // Adds up the masked flag itself, so the sum is a head count only as long as D3_PAR_ALIVE has
    // the value 1.
    for (int32_t i = 0; i < s->count; i++) n += s->particles[i].flags & D3_PAR_ALIVE;
    return n;
  }
  // Alpha is the top byte of the colour: 0x10505050 gives 0x10, which is 16.
  static uint32_t alpha(const d3_par_Particle& p) { return p.colour >> 24; }
  // Holds for explosion particles only, which keep their target point in the first three phases.
  // The clods use phases[0] as a brightness instead.
  static d3_Vec3 target(const d3_par_Particle& p) { return {p.phases[0], p.phases[1], p.phases[2]}; }
};

const d3_Vec3 kOrigin = {0.0f, 0.0f, 0.0f};

TEST_F(Effects, ExplosionStartsAtTheOriginAndEndsAfterItsDuration) {
  d3_ParticleSystem* s = d3t_CreateExplosion(nullptr, &kOrigin, 30, 120.0f, 80.0f, 20.0f, 60.0f, 60);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(g_texture.blend, 0x100FFu);
  ASSERT_TRUE(s->behaviour(s, 1000));
  for (int32_t i = 0; i < s->count; i++) {
    const d3_par_Particle& p = s->particles[i];
    EXPECT_EQ(p.pos.x, 0.0f);
    EXPECT_EQ(p.pos.y, 0.0f);
    EXPECT_EQ(p.pos.z, 0.0f);
    EXPECT_EQ(alpha(p), 255u);
    EXPECT_EQ(p.size, 60.0f);
  }
  // With duration 60 counted from 1000, 1059 is the last tick that returns true and 1060 already
  // ends the system.
  EXPECT_TRUE(s->behaviour(s, 1059));
  EXPECT_LT(alpha(s->particles[0]), 10u);
  EXPECT_FALSE(s->behaviour(s, 1060));
}

TEST_F(Effects, ExplosionCoreParticles) {
  // With height 0 every target lies on the radius, the core ones at 0.4 of it.
  d3_ParticleSystem* s = d3t_CreateExplosion(nullptr, &kOrigin, 30, 100.0f, 0.0f, 0.0f, 10.0f, 60);
  ASSERT_NE(s, nullptr);
  for (int32_t i = 0; i < 30; i++) {
    const d3_Vec3 t = target(s->particles[i]);
    const float r = std::sqrt(t.x * t.x + t.z * t.z);
    // Every fifth particle is a core one: 0, 5, 10 and so on up to 25, six of the 30. Their
    // distance is 0.4 * 100 = 40, the others lie at the full 100.
    EXPECT_NEAR(r, i % 5 == 0 ? 40.0f : 100.0f, 0.01f) << i;
  }
}

// Feeds in sizes and times that could put a zero or a negative value into a division or a root. A
// NaN or an infinity in the results fails the checks.
TEST_F(Effects, ExplosionAndSmokeDivisors) {
  struct Case {
    const char* name;
    int32_t count;
    float radius, height;
    int32_t duration;
  } explosions[] = {
      {"count below 6", 2, 100.0f, 50.0f, 60},
      {"height above the radius", 12, 10.0f, 80.0f, 60},
      {"duration 0", 12, 100.0f, 50.0f, 0},
  };
  for (const Case& c : explosions) {
    d3_ParticleSystem* s = d3t_CreateExplosion(nullptr, &kOrigin, c.count, c.radius, c.height, 5.0f, 10.0f, c.duration);
    ASSERT_NE(s, nullptr) << c.name;
    // A request for 2 particles is raised to at least 6.
    EXPECT_GE(s->count, 6) << c.name;
    for (int32_t i = 0; i < s->count; i++) {
      const d3_Vec3 t = target(s->particles[i]);
      EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << c.name << " " << i;
    }
    EXPECT_TRUE(s->behaviour(s, 1000)) << c.name;
    EXPECT_TRUE(std::isfinite(s->particles[0].pos.x)) << c.name;
    // A duration of 0 runs as 1, so that system is true at 1000 and over at 1001.
    EXPECT_FALSE(s->behaviour(s, 1000 + uint32_t(c.duration > 1 ? c.duration : 1))) << c.name;
    d3_par_Dispose(s);
  }
  struct Smoke {
    const char* name;
    float base, height;
    int32_t duration;
  } smokes[] = {
      {"target height 0", 100.0f, 0.0f, 400},
      {"fade base at the target", 150.0f, 150.0f, 400},
      {"fade base above the target", 300.0f, 150.0f, 400},
      {"duration 0", 100.0f, 150.0f, 0},
  };
  for (const Smoke& c : smokes) {
    d3_ParticleSystem* s =
        d3t_CreateSmoke(nullptr, &kOrigin, 8, 15.0f, c.base, c.height, 140.0f, 0.0f, &kOrigin, c.duration, 1, 0);
    ASSERT_NE(s, nullptr) << c.name;
    for (int32_t i = 0; i < s->count; i++) {
      // In smoke particles velocity.x holds a fraction, not a speed. It has to stay within 0.01 to
      // 0.99 even with a target height of 0 or a base of 300 over a target of 150. A NaN fails
      // both comparisons.
      const float p = s->particles[i].velocity.x;
      EXPECT_TRUE(p >= 0.01f && p <= 0.99f) << c.name << " " << p;
    }
    for (uint32_t t = 1000; t < 1020; t++) s->behaviour(s, t);
    d3_par_Dispose(s);
  }
}

TEST_F(Effects, SmokeWaitsForItsFirstWindow) {
  d3_ParticleSystem* s = d3t_CreateSmoke(nullptr, &kOrigin, 5, 15.0f, 100.0f, 150.0f, 140.0f, 35.0f, &kOrigin, 100,
                                         20, 0x10505050u);
  ASSERT_NE(s, nullptr);
  // No particle is born yet, but the system must report itself as running, or it would be dropped
  // before its first puff.
  EXPECT_TRUE(s->behaviour(s, 990)); // before any window
  EXPECT_EQ(alive(s), 0);
  EXPECT_TRUE(s->behaviour(s, 1010));
  EXPECT_EQ(alive(s), 1);
  EXPECT_GT(alpha(s->particles[0]), 0u);
  // Births are staggered, so the last particle decides the end. Here the tick birth + 100 still
  // counts as running and the one after ends it, unlike the explosion, which is over at exactly
  // start + duration.
  const uint32_t last = s->particles[4].birth + 100;
  EXPECT_TRUE(s->behaviour(s, last));
  EXPECT_FALSE(s->behaviour(s, last + 1));
}

TEST_F(Effects, ClodStopsBelowTheBounceSpeed) {
  d3_ParticleSystem* s = d3t_CreateDirtClods(nullptr, &kOrigin, 4, 5.0f, 2.5f, 1.0f, 3.0f, -3.0f, 4.0f, 7.0f, 8.0f,
                                             0x1F3C2814u);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->behaviour(s, 1000));
  EXPECT_EQ(alive(s), 4);
  for (int32_t i = 0; i < 4; i++) EXPECT_EQ(s->particles[i].frame, i % 3);
  d3_par_Particle& p = s->particles[0];
  // Puts the clod 0.01 above the ground level of -3 and lets it fall slowly, so the next step
  // crosses the ground with too little speed left to bounce.
  p.pos.y = -2.99f;
  p.velocity = {1.0f, -0.5f, 1.0f};
  ASSERT_TRUE(s->behaviour(s, 1003)); // one step: through the ground, bounce at 0.17
  EXPECT_EQ(p.pos.y, -3.0f);
  EXPECT_EQ(p.velocity.x, 0.0f);
  EXPECT_EQ(p.velocity.y, 0.0f);
  EXPECT_EQ(p.velocity.z, 0.0f);
  // A clod at rest keeps its place and only loses brightness, 3 for each step of 3 ticks.
  const float x = p.pos.x, bright = p.phases[0];
  ASSERT_TRUE(s->behaviour(s, 1006));
  EXPECT_EQ(p.pos.y, -3.0f);
  EXPECT_EQ(p.pos.x, x);
  EXPECT_FLOAT_EQ(p.phases[0], bright - 3.0f);
  uint32_t t = 1006;
  // The limit of 2000 keeps a system that never ends from hanging the test. Fading from 255 takes
  // 85 steps or 255 ticks, to about 1261, well below the 1400 checked next.
  while (s->behaviour(s, t += 3) && t < 2000) {
  }
  EXPECT_LT(t, 1400u); // faded out at 3 a step from at most 255
}

TEST_F(Effects, BloodBurstsOnceAndEnds) {
  struct Case {
    int32_t burst;
    // The burst is capped at 199, so 200 and 500 give the same number. A burst of 0 still makes a
    // system whose first step returns true.
    int32_t born;
  } cases[] = {{64, 64}, {0, 0}, {500, 199}, {200, 199}};
  for (const Case& c : cases) {
    d3_ParticleSystem* s = d3t_CreateBlood(nullptr, c.burst, 0.25f, 0.1f, 0.14f, 55.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->behaviour(s, 1000)) << c.burst;
    EXPECT_EQ(alive(s), c.born) << c.burst;
    uint32_t t = 1000;
    // If the system is still running at 3000 the loop stops there, and the check below fails.
    while (s->behaviour(s, ++t) && t < 3000) {
    }
    EXPECT_LT(t, 3000u) << c.burst; // every drop fell below the floor
    d3_par_Dispose(s);
  }
}

TEST_F(Effects, ObjectEmitterNeedsGeometryAndNeverEnds) {
  d3_Object* bare = make(D3_TYPE_MESH, "bare", nullptr);
  const d3_Vec3 source = {0.0f, 200.0f, 0.0f};
  // A mesh without geometry gives the emitter nothing to work on, so creation returns null.
  EXPECT_EQ(d3t_CreateObjectEmitter(bare, "Rauch", 1, 0xA0FF64, &source, 300, 30.0f, 2.0f, 7.5f, 0.4f, 1.0f), nullptr);
  d3_Object* house = solid("house", {-100.0f, 0.0f, -100.0f}, {100.0f, 200.0f, 100.0f}, kOrigin);
  d3_ParticleSystem* s =
      d3t_CreateObjectEmitter(house, "Rauch", 1, 0xA0FF64, &source, 300, 30.0f, 2.0f, 7.5f, 0.4f, 1.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(g_texture.blend, 0x3007Fu);
  EXPECT_EQ(s->object.parent, house);
  for (uint32_t t = 1001; t <= 1010; t++) {
    EXPECT_TRUE(s->behaviour(s, t));
    // The rate is 2 births a tick: at most 2 alive at 1001 and at most 20 at 1010.
    EXPECT_LE(alive(s), int32_t(2 * (t - 1000))) << t;
  }
  EXPECT_GT(alive(s), 2);
  d3_DisposeObject(house); // takes its emitter with it
  EXPECT_EQ(d3_par_First(), nullptr);
}

// The state an item effect reads: showing, finished once switched off and empty, gone with its
// object; another parent or a system that is no object emitter is none.
TEST_F(Effects, ObjectEmitterStateAndSwitchOff) {
  d3_Object* house = solid("house", {-100.0f, 0.0f, -100.0f}, {100.0f, 200.0f, 100.0f}, kOrigin);
  d3_Object* other = solid("other", {-10.0f, 0.0f, -10.0f}, {10.0f, 20.0f, 10.0f}, kOrigin);
  const d3_Vec3 source = {0.0f, 50.0f, 0.0f};
  d3_ParticleSystem* s =
      d3t_CreateObjectEmitter(house, "punkte_nm_2", 1, 5250610u, &source, 300, 50.0f, 1.0f, 2.0f, 0.5f, 0.5f);
  ASSERT_NE(s, nullptr);
  uint32_t t = 1000;
  for (; t < 1010; ++t) s->behaviour(s, t);
  EXPECT_EQ(d3t_ObjectEmitterState(s, house, 0), 0);
  EXPECT_EQ(d3t_ObjectEmitterState(s, other, 0), -1);
  EXPECT_EQ(d3t_ObjectEmitterState(nullptr, house, 0), -1);
  d3_ParticleSystem* blood = d3t_CreateBlood(house, 4, 0.25f, 0.1f, 0.14f, 55.0f);
  ASSERT_NE(blood, nullptr);
  // The blood has the right parent but is no object emitter, so matching the parent alone is not
  // enough.
  EXPECT_EQ(d3t_ObjectEmitterState(blood, house, 0), -1);
  d3_par_Dispose(blood);
  // Passing 1 switches the births off. The state stays 0 while particles are still alive.
  EXPECT_EQ(d3t_ObjectEmitterState(s, house, 1), 0);
  const int32_t births = alive(s);
  while (d3t_ObjectEmitterState(s, house, 0) == 0 && t < 20000) s->behaviour(s, ++t);
  EXPECT_LT(t, 20000u); // every particle left without new births
  EXPECT_LE(alive(s), births);
  EXPECT_EQ(alive(s), 0);
  // The switch-off lasts: later calls with 0 do not turn the births on again, and the empty system
  // now reports 1.
  EXPECT_EQ(d3t_ObjectEmitterState(s, house, 0), 1);
  d3_DisposeObject(house);
  EXPECT_EQ(d3t_ObjectEmitterState(s, house, 0), -1); // gone with its object, never read
  d3_DisposeObject(other);
}

TEST_F(Effects, SunRaysFadeWithTheHeading) {
  EXPECT_EQ(d3t_StartSunRays(), nullptr); // no light "pLicht"
  d3_Object* rays = solid("rays", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, kOrigin);
  d3_Object* camera = d3_MainCamera;
  d3_SetCamera(camera);
  // The fade is 0 for steady, 1 for fading in and -1 for fading out, and since is the number of
  // ticks into it. Full strength is 128 and a fade takes 500 ticks, so 250 ticks give 128 * 250 /
  // 500 = 64 either way.
  struct Case {
    const char* name;
    float heading, pitch;
    int32_t fade;
    uint32_t since;
    uint32_t alpha;
  } cases[] = {
      {"looking along the rays", 0.0f, 0.0f, 0, 0, 0},
      {"within 0.35 pi", 0.34f * D3_PI, 0.0f, 0, 0, 0},
      {"looking away, steady", D3_PI, 0.0f, 0, 0, 128},
      {"looking away, pitch up", D3_PI, 0.3f, 0, 0, 128},
      {"looking away, pitch far down", D3_PI, -0.4f * D3_PI, 0, 0, 0},
      {"half faded in", D3_PI, 0.0f, 1, 250, 64},
      {"half faded out", -D3_PI, 0.0f, -1, 250, 64},
  };
  for (const Case& c : cases) {
    d3_SetObjectAngles3f(camera, c.pitch, c.heading, 0.0f);
    d3t_SunRayFade = c.fade;
    d3t_SunRayFadeStart = 5000;
    tb_Ticks = 5000 + c.since;
    d3t_UpdateSunRays(rays);
    EXPECT_EQ(rays->lod->transparency & 0xFF, c.alpha) << c.name;
    EXPECT_EQ(rays->pos.x, camera->pos.x) << c.name; // follows the camera
    EXPECT_EQ(rays->pos.z, camera->pos.z) << c.name;
  }
  // The end of the fade-out removes the rays.
  d3t_SunRays = rays;
  // The fade-out starts at the current tick, so moving the clock on by 500 brings it exactly to
  // its end.
  d3t_FadeOutSunRays(rays, 0);
  tb_Ticks = tb_Ticks + 500;
  d3t_UpdateSunRays(rays);
  EXPECT_EQ(d3t_SunRays, nullptr);
  // The object is looked up by name because the update has removed it and the rays pointer must
  // not be used any more.
  EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, "rays", nullptr), nullptr);
}

TEST_F(Effects, SunRaysTurnSlowlyToTheLight) {
  d3_Object* light = SpawnObject(D3_TYPE_DIRECTED, "pLicht");
  d3_LinkObject(nullptr, light);
  d3_SetObjectAngles3f(light, 0.0f, 1.0f, 0.0f);
  d3_Object* rays = solid("rays", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, kOrigin);
  d3_SetCamera(d3_MainCamera);
  d3t_UpdateSunRays(rays);
  // One update turns the rays by just 0.0002 towards the light's heading of 1.0, not all the way.
  EXPECT_FLOAT_EQ(rays->angles.y, 0.0002f);
  // The remaining gap of 0.005 is small enough to be left alone, which keeps the rays from
  // jittering around the light's heading.
  d3_SetObjectAngles3f(rays, 0.0f, 0.995f, 0.0f);
  d3t_UpdateSunRays(rays);
  EXPECT_FLOAT_EQ(rays->angles.y, 0.995f); // close enough already
}

TEST(SmoothStep, Table) {
  struct Case {
    // The curve is 3t² - 2t³ with t = (x - a) / (b - a) held to 0..1. For 0, 2 and 0.5, t is 0.25
    // and the result 0.1875 - 0.03125 = 0.15625. Equal edges would divide by zero; with x on them
    // the result is 1.
    float a, b, x, out;
  } cases[] = {{0.0f, 1.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.5f, 0.5f}, {0.0f, 1.0f, 2.0f, 1.0f},
               {0.0f, 2.0f, 0.5f, 0.15625f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(d3t_SmoothStep(c.a, c.b, c.x), c.out) << c.x;
}

} // namespace
