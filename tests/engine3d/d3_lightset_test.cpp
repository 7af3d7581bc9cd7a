// Light-set blending of light objects and the switching of the 'r' lamps.
#include "engine3d/d3_lightset.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

using LightSets = D3Test;

// A light whose set n sits at x = 10 n with intensity, radius and red all 10 n (n + 1 for
// the intensity, so no set is off unless a case says so).
d3_Object* graded_light(const char* name) {
  d3_Object* l = D3Test::make(D3_TYPE_LIGHT, name);
  for (int32_t n = 0; n < D3_LIGHT_SETS; ++n) {
    d3_LightSetEntry& e = l->light_info->sets[n];
    float f = float(n);
    e.pos = {10 * f, 0, 0};
    e.angles = {0, 0.1f * f, 0};
    e.colour = {10 * f, 0, 0};
    e.intensity = 10 * (f + 1);
    e.radius = 10 * f;
    e.falloff = f;
  }
  return l;
}

TEST_F(LightSets, PositionsBlendNeighbouringSets) {
  d3_Object* l = graded_light("light");
  struct Case {
    float position;
    float x, intensity;
  } cases[] = {{2.25f, 22.5f, 32.5f}, {6.5f, 30.0f, 40.0f}, {0.0f, 0.0f, 10.0f}, {3.0f, 30.0f, 40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    float p = c.position;
    EXPECT_EQ(d3_BlendLightCallback(l, &p), 1);
    EXPECT_NEAR(l->pos.x, c.x, kEps);
    EXPECT_NEAR(l->light.y, c.intensity, kEps);
    EXPECT_NEAR(l->colour.x, c.x, kEps);
    EXPECT_NEAR(l->light.x, c.x, kEps); // radius
  }
  // Positions outside the sets, and arguments the blend refuses, change nothing.
  l->pos.x = -1;
  for (float p : {7.0f, -0.5f, 1e30f}) d3_BlendLightCallback(l, &p);
  EXPECT_EQ(l->pos.x, -1);
  EXPECT_FALSE(d3_BlendLightSet(l, 7, 0.5f));
  EXPECT_FALSE(d3_BlendLightSet(l, 1, 1.5f));
  EXPECT_FALSE(d3_BlendLightSet(nullptr, 1, 0.5f));
  EXPECT_FALSE(d3_BlendLightSet(make(D3_TYPE_MESH, "mesh"), 1, 0.5f));
}

TEST_F(LightSets, ASetThatIsOffSwitchesAtTheHalf) {
  d3_Object* l = graded_light("light");
  d3_Object* s = graded_light("sun"); // shadow light
  ASSERT_EQ(s->type, D3_TYPE_SHADOWLIGHT);
  for (d3_Object* o : {l, s}) o->light_info->sets[2].intensity = 0;
  struct Case {
    d3_Object* light;
    int32_t n;
    float t, intensity;
  } cases[] = {
      {l, 1, 0.49f, 20},  // the next set is off: the current intensity holds
      {l, 1, 0.5f, 0},    // ... and drops at the half
      {l, 3, 0.25f, 40},  // the previous set is off: no fade either
      {l, 3, 0.75f, 50},
      {s, 1, 0.5f, 10},   // a shadow light always fades
      {s, 3, 0.25f, 42.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_TRUE(d3_BlendLightSet(c.light, c.n, c.t));
    EXPECT_NEAR(c.light->light.y, c.intensity, kEps);
  }
}

TEST_F(LightSets, APhaseLeadsOrTrails) {
  d3_Object* l = graded_light("light");
  struct Case {
    float phase;
    int32_t n;
    float t, x;
  } cases[] = {
      {0.5f, 2, 0.25f, 27.5f},  // half a period ahead
      {0.5f, 2, 0.75f, 32.5f},  // past the next set: set 3 and 4
      {0.5f, 6, 0.75f, 2.5f},   // past set 6: sets 0 and 1
      {-0.25f, 2, 0.5f, 22.5f}, // behind
      {-0.25f, 2, 0.1f, 18.5f}, // before the set: sets 1 and 2
      {-0.25f, 0, 0.1f, 60.0f + 0.85f * (0 - 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phase << " " << c.n << " " << c.t);
    l->light_info->phase = c.phase;
    EXPECT_TRUE(d3_BlendLightSet(l, c.n, c.t));
    EXPECT_NEAR(l->pos.x, c.x, kEps);
    EXPECT_GE(l->light.y, 10.0f); // every set is on: never extrapolated below the lowest
  }
}

TEST_F(LightSets, ScalingMultipliesTheIntensity) {
  d3_Object* l = graded_light("light");
  l->light.y = 8;
  float f = 0.25f;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LIGHT, d3_ScaleLightCallback, &f);
  EXPECT_EQ(l->light.y, 2);
}

TEST_F(LightSets, LampsOffAndOnAgain) {
  d3_Object* r1 = make(D3_TYPE_LIGHT, "rlamp");
  d3_Object* r2 = make(D3_TYPE_LIGHT, "rlight", r1);
  d3_Object* plain = make(D3_TYPE_LIGHT, "light");
  ASSERT_EQ(r1->type, D3_TYPE_LAMP);
  install_fake();
  d3_EnableRLights(false);
  EXPECT_EQ(r1->type, D3_TYPE_LIGHT);
  EXPECT_EQ(r2->type, D3_TYPE_LIGHT);
  using P = std::pair<d3_Object*, d3_Object*>;
  EXPECT_EQ(hook_log().removed_lights, (std::vector<P>{{r1, nullptr}, {r2, nullptr}}));
  tb_Ticks = 4321;
  r1->flags_a &= uint8_t(~D3_A_DIRTY);
  d3_EnableRLights(true);
  for (d3_Object* o : {r1, r2}) {
    EXPECT_EQ(o->type, D3_TYPE_LAMP);
    EXPECT_EQ(o->on_tick, 4321u);
  }
  EXPECT_TRUE(r1->flags_a & D3_A_DIRTY);
  EXPECT_EQ(plain->type, D3_TYPE_LIGHT);
  EXPECT_EQ(plain->on_tick, 0u);
  EXPECT_EQ(hook_log().light_calcs, (std::vector<int32_t>{1, 1}));
}

} // namespace
