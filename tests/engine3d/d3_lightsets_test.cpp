// Light sets and fog sets: the blend of set n towards the next one (set 6 wraps to 0), the
// exact next set at 1.0, refused numbers and fractions, the intensity factor on the ambient
// and the directed lights, every light's own blend, and the fog-set blend with its factor.
#include "engine3d/d3_lightset.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

struct LightSetBlend : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    install_fake();
    d3_FogDistanceFactor = 1.0f;
    for (int32_t n = 0; n < D3_LIGHT_SETS; ++n) {
      d3_LightSet& s = d3_LightSets[n];
      s.ambient = {10.0f * float(n), 100.0f, 255.0f};
      s.point_light = {float(n), 1.0f, 2.0f};
      for (int32_t k = 0; k < D3_FOG_SETS; ++k)
        s.fog[k] = {uint32_t(0x00FF0000 | (n * 30) << 8 | (k * 40)), 100.0f * float(n), 1000.0f + float(k)};
    }
  }
  void TearDown() override {
    d3_FogDistanceFactor = 1.0f;
    D3Test::TearDown();
  }
  // A light of that name whose set entries differ from each other.
  d3_Object* light(const char* name, float base) {
    d3_Object* l = make(D3_TYPE_LIGHT, name);
    for (int32_t n = 0; n < D3_LIGHT_SETS; ++n) {
      d3_LightSetEntry& e = l->light_info->sets[n];
      e.radius = base + float(n);
      e.intensity = 1.0f;
      e.falloff = 1.0f;
      e.pos = {float(n), 0.0f, 0.0f};
    }
    return l;
  }
};

TEST_F(LightSetBlend, BlendsTowardsTheNextSet) {
  struct Case {
    int32_t n;
    float f;
    float ambient_r; // of the blend at intensity 1
    uint32_t fog1;   // current fog set 1
  } cases[] = {
      {6, 0.5f, 30.0f, 0x00FF5A28},  // 60 and 0; green 180 and 0
      {2, 1.0f, 30.0f, 0x00FF5A28},  // exactly set 3
      {2, 0.0f, 20.0f, 0x00FF3C28},  // exactly set 2
      {0, 0.25f, 2.5f, 0x00FF0728},  // green 0 and 30 at 0.25: 7.5 truncates to 7
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(d3_SetLightSet(c.n, c.f, 1.0f, 3)) << c.n << " " << c.f;
    EXPECT_FLOAT_EQ(d3_Ambient.x, c.ambient_r);
    EXPECT_FLOAT_EQ(d3_Ambient.z, 255.0f);
    EXPECT_EQ(d3_FogSets[1].colour, c.fog1) << std::hex << d3_FogSets[1].colour;
    EXPECT_EQ(d3_CurrentLightSet, c.n);
  }
  // At 1.0 the floats of the next set come back exactly.
  ASSERT_TRUE(d3_SetLightSet(4, 1.0f, 1.0f, 0));
  EXPECT_EQ(d3_FogSets[5].start, d3_LightSets[5].fog[5].start);
  EXPECT_EQ(d3_PointLight.x, d3_LightSets[5].point_light.x);
  EXPECT_FLOAT_EQ(d3_AmbientBrightness, 0.30f * 50.0f + 0.59f * 100.0f + 0.11f * 255.0f);
  EXPECT_EQ(hook_log().light_calcs.back(), 0);
}

TEST_F(LightSetBlend, RefusedNumbersChangeNothing) {
  ASSERT_TRUE(d3_SetLightSet(1, 0.0f, 1.0f, 0));
  const d3_Vec3 before = d3_Ambient;
  const size_t calcs = hook_log().light_calcs.size();
  struct Case {
    int32_t n;
    float f;
  } cases[] = {{1, 1.0000001f}, {1, -0.1f}, {-1, 0.5f}, {7, 0.5f}, {1, __builtin_nanf("")}};
  for (const Case& c : cases) EXPECT_FALSE(d3_SetLightSet(c.n, c.f, 1.0f, 0)) << c.n << " " << c.f;
  expect_vec(d3_Ambient, before);
  EXPECT_EQ(hook_log().light_calcs.size(), calcs);
  struct FogCase {
    int32_t a, b;
    float f;
  } fogs[] = {{-1, 0, 0.5f}, {0, -1, 0.5f}, {6, 0, 0.5f}, {0, 6, 0.5f}, {0, 1, 1.5f}};
  for (const FogCase& c : fogs) EXPECT_FALSE(d3_SetFogSet(c.a, c.b, c.f));
}

TEST_F(LightSetBlend, IntensityScalesTheAmbientAndTheDirectedLightsOnly) {
  d3_Object* sun = make(D3_TYPE_LIGHT, "pSonne");
  d3_Object* lamp = light("rLampe", 10.0f);
  for (d3_LightSetEntry& e : sun->light_info->sets) e.intensity = 0.8f;
  ASSERT_TRUE(d3_SetLightSet(3, 0.0f, 0.5f, 0));
  EXPECT_FLOAT_EQ(d3_Ambient.x, 15.0f);
  EXPECT_FLOAT_EQ(d3_Ambient.y, 50.0f);
  EXPECT_FLOAT_EQ(d3_PointLight.x, 3.0f); // not halved
  EXPECT_FLOAT_EQ(sun->light.y, 0.4f);
  EXPECT_FLOAT_EQ(lamp->light.y, 1.0f);
}

TEST_F(LightSetBlend, EveryLightTakesItsOwnBlend) {
  d3_Object* a = light("l_a", 10.0f);
  d3_Object* b = light("l_b", 50.0f);
  d3_Object* s = make(D3_TYPE_LIGHT, "s_schatten");
  s->light_info->sets[2].radius = 4.0f;
  s->light_info->sets[3].radius = 8.0f;
  ASSERT_TRUE(d3_SetLightSet(2, 0.5f, 1.0f, 0));
  EXPECT_FLOAT_EQ(a->light.x, 12.5f);
  EXPECT_FLOAT_EQ(b->light.x, 52.5f);
  EXPECT_FLOAT_EQ(s->light.x, 6.0f);
  EXPECT_FLOAT_EQ(a->pos.x, 2.5f);
}

TEST_F(LightSetBlend, FogSetsBlendAndScale) {
  ASSERT_TRUE(d3_SetLightSet(2, 0.0f, 1.0f, 0));
  d3_FogDistanceFactor = 2.0f;
  ASSERT_TRUE(d3_SetFogSet(2, 2, 0.7f));
  EXPECT_EQ(d3_FogColour, d3_LightSets[2].fog[2].colour);
  EXPECT_FLOAT_EQ(d3_FogStart, 400.0f);
  EXPECT_FLOAT_EQ(d3_FogEnd, 2004.0f);
  EXPECT_EQ(d3_CurrentFogSet, 2);
  d3_FogDistanceFactor = 1.0f;
  ASSERT_TRUE(d3_SetFogSet(0, 3, 0.5f));
  EXPECT_EQ(d3_FogColour, 0x00FF3C3Cu); // blue 0 and 120 meet at 60
  EXPECT_FLOAT_EQ(d3_FogEnd, 1001.5f);
}

} // namespace
