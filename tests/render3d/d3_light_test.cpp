// Vertex lighting on a square of fixture geometry in front of the main camera: point, directed
// and lamp lights, the colour ceiling and the software shade, blend descriptors, the lamps'
// records across frames and rebuilds, and the relight budgets.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "platform/rnd.h"
#include "render3d/d3_light.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

// A 20 × 20 square at z 100 facing the camera (normals towards -z), two triangles.
struct Square {
  d3_Point pts[4 + 8];
  d3_Poly polys[2];
  d3_StockObject stock{};
  Square() {
    const float xy[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (int i = 0; i < 4; i++) pts[i] = {{xy[i][0], xy[i][1], 0.0f}, {0.0f, 0.0f, -1.0f}};
    for (int i = 0; i < 8; i++) pts[4 + i] = {{(i & 1) ? 10.f : -10.f, (i & 2) ? 10.f : -10.f, 0.0f}, {}};
    polys[0] = {{}, {0, 2, 1}, -1, -1, {}};
    polys[1] = {{}, {0, 3, 2}, -1, -1, {}};
    std::strcpy(stock.name, "square");
    stock.points = pts;
    stock.point_count = 4;
    stock.polys = polys;
    stock.poly_count = 2;
    stock.radius = 15.0f;
    stock.transform = d3_TransformLOD;
    stock.normals = d3_TransformNormals;
  }
};

struct Light : D3Test {
  Square sq;
  d3_ts_Texture tex{};
  void SetUp() override {
    D3Test::SetUp();
    d3_light_InstallHooks();
    d3_InitLightFalloff(512, 1);
    d3_Hardware = true;
    d3_Ambient = {0.0f, 0.0f, 0.0f};
    d3_SetObjectPos3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
    d3_SetCamera(d3_MainCamera);
    rnd_LocalSeed(5);
    tb_Ticks = 100;
  }
  void TearDown() override {
    d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_LAMP, [](d3_Object* l) { d3_RemoveObjectLight(l, nullptr); });
    d3_Hardware = false;
    D3Test::TearDown();
  }
  d3_Object* square(const char* name = "sq") {
    d3_Object* o = make(D3_TYPE_MESH, name);
    AddObjectDrawData(o);
    d3_LOD& l = o->draw->lods[0];
    l.geometry = &sq.stock;
    l.point_count = 4;
    l.poly_count = 2;
    l.points = static_cast<d3_DrawPoint*>(m_alloc_debug(sizeof(d3_DrawPoint) * 12, "test:points"));
    l.polys = static_cast<d3_DrawPoly*>(m_alloc_debug(sizeof(d3_DrawPoly) * 2, "test:polys"));
    for (int i = 0; i < 12; i++) l.points[i].src = &sq.pts[i], l.points[i].lit = 0xFF000000u;
    for (int j = 0; j < 2; j++) {
      l.polys[j].src = &sq.polys[j];
      for (int k = 0; k < 3; k++) l.polys[j].p[k] = &l.points[sq.polys[j].idx[k]];
    }
    o->draw->lod_count = 1;
    o->lod = &l;
    d3_SetObjectPos3f(o, 0.0f, 0.0f, 100.0f);
    return o;
  }
  d3_Object* light(uint8_t type, d3_Vec3 pos, float intensity, float radius = 200.0f) {
    d3_Object* l = make(type, type == D3_TYPE_LAMP ? "rLamp" : type == D3_TYPE_DIRECTED ? "pSun" : "light");
    EXPECT_EQ(l->type, type);
    d3_SetObjectPos(l, &pos);
    l->colour = {255.0f, 255.0f, 255.0f};
    l->light = {radius, intensity, 1.0f};
    return l;
  }
  static uint32_t red(const d3_Object* o, int i = 0) { return (o->lod->points[i].colour >> 16) & 0xFF; }
};

TEST_F(Light, FalloffTableFallsWithTheAngle) {
  EXPECT_GT(d3_LightFalloff(-1.0f), 0.97f);
  EXPECT_LT(d3_LightFalloff(-0.001f), 0.01f);
  EXPECT_NEAR(d3_LightFalloff(-std::sqrt(0.5f)), 0.5f, 0.01f);
  EXPECT_EQ(d3_LightFalloff(0.0f), 0.0f);
  EXPECT_EQ(d3_LightFalloff(0.5f), 0.0f);
}

// One point light of intensity 25 against the square's centre-ward corner distances.
TEST_F(Light, PointLightsByPlaceAndRadius) {
  struct Case {
    const char* what;
    d3_Vec3 pos;
    float intensity, radius, falloff;
    bool lit;
  } cases[] = {
      {"in front", {0, 0, 50}, 25.0f, 200.0f, 1.0f, true},
      {"behind the face", {0, 0, 150}, 25.0f, 200.0f, 1.0f, false},
      {"beyond the radius", {0, 0, 50}, 25.0f, 40.0f, 1.0f, false},
      {"intensity 0", {0, 0, 50}, 0.0f, 200.0f, 1.0f, false},
      {"fall-off 0 as 1", {0, 0, 50}, 25.0f, 200.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = square();
    d3_Object* l = light(D3_TYPE_LIGHT, c.pos, c.intensity, c.radius);
    l->light.z = c.falloff;
    ASSERT_TRUE(d3_RelightObject(o));
    if (c.lit)
      EXPECT_GT(red(o), 0u);
    else
      EXPECT_EQ(red(o), 0u);
    EXPECT_EQ(o->lod->points[0].lit, o->lod->points[0].colour);
    d3_DisposeObject(o);
    d3_DisposeObject(l);
  }
}

TEST_F(Light, FacingAndGrazingPointLight) {
  d3_Object* o = square();
  // Straight on from 50 in front of the face at distance 50: 1000 / 2500 × 255 × about 1.
  d3_Object* l = light(D3_TYPE_LIGHT, {-10, -10, 50}, 100.0f);
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_NEAR(o->lod->points[0].acc[0], 255.0f * 1000.0f / 2500.0f * d3_LightFalloff(-1.0f), 1.0f);
  // From the side in the face's plane: grazing, about nothing.
  d3_SetObjectPos3f(l, -60.0f, -10.0f, 99.9f);
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_LT(o->lod->points[0].acc[0], 1.0f);
}

TEST_F(Light, DirectedPerPolygonAndAroundTheCentre) {
  d3_Object* o = square();
  d3_Object* l = light(D3_TYPE_DIRECTED, {0, 0, 0}, 1000.0f); // shines along +z, onto the face
  ASSERT_TRUE(d3_RelightObject(o));
  // Point 0 lies in both triangles: two polygons' shares; point 1 in one.
  const float one = 255.0f * 1000.0f * 0.001f * d3_LightFalloff(-1.0f);
  EXPECT_NEAR(o->lod->points[0].acc[0], 2.0f * one, 1.0f);
  EXPECT_NEAR(o->lod->points[1].acc[0], one, 1.0f);
  // Detail group 1: by the points around the centre; the square lies flat in z, so the light
  // along z grazes every point.
  o->detail_group = 1;
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_LT(o->lod->points[0].acc[0], 1.0f);
  l->flags_b |= D3_B_DIRECTED; // switched off
  o->detail_group = 0;
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_EQ(red(o), 0u);
}

TEST_F(Light, CeilingShadeBlendAndUnlit) {
  d3_Object* o = square();
  d3_Ambient = {300.0f, 150.0f, 60.0f};
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_EQ(o->lod->points[0].colour, 0xFFFF8033u); // (255, 127.5, 51) rounded
  d3_Hardware = false;
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_EQ((o->lod->points[0].lit >> 16) & 0xFF, 185u); // 0.59·150 + 0.3·300 + 0.11·60
  EXPECT_EQ(red(o), 46u);
  d3_Hardware = true;
  d3_Ambient = {100.0f, 100.0f, 100.0f};
  for (d3_DrawPoly* p = o->lod->polys; p < o->lod->polys + 2; p++) p->texture = &tex;
  tex.blend = 0x80u;
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_EQ(o->lod->points[0].colour, 0x80646464u);
  tex.blend = D3_BLEND_GLOW | 0x2000u | 0x80u; // brightness 0x20, alpha 128
  tex.flags = D3_TEX_TWOSIDED;
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_EQ(o->lod->points[0].colour, 0x42424242u); // (100 + 32) · 128 / 256
  EXPECT_TRUE(o->lod->polys[0].flags & D3_POLY_TWOSIDED);
  o->flags_c |= 0x02;
  EXPECT_FALSE(d3_RelightObject(o));
}

TEST_F(Light, LampRecordsFlickerAndGoWithTheirPoints) {
  d3_Ambient = {50.0f, 50.0f, 50.0f};
  d3_Object* o = square();
  d3_Object* lamp = light(D3_TYPE_LAMP, {0, 0, 50}, 25.0f);
  ASSERT_TRUE(d3_RelightObject(o));
  int32_t verts = 0;
  EXPECT_EQ(d3_LampRecordCount(lamp, &verts), 1);
  EXPECT_EQ(verts, 4);
  const uint32_t base = o->lod->points[0].lit;
  EXPECT_EQ(o->lod->points[0].colour, base); // lamps are not part of the static colour
  for (int frame = 0; frame < 40; frame++) {
    tb_Ticks = 100 + frame;
    d3_UpdateLightObjects();
    EXPECT_GT(red(o), (base >> 16) & 0xFF) << frame; // restored, then the lamp added again
    EXPECT_LE(red(o), 255u);
  }
  // A vertex at full white is left alone.
  o->lod->points[1].lit = 0xFFFFFFFFu;
  d3_UpdateLightObjects();
  EXPECT_EQ(o->lod->points[1].colour, 0xFFFFFFFFu);
  // Relit: one record again, not two.
  ASSERT_TRUE(d3_RelightObject(o));
  EXPECT_EQ(d3_LampRecordCount(lamp, nullptr), 1);
  // The points freed and made again with the same count: the records are gone.
  d3_FreeDrawData(o);
  o->draw = nullptr;
  o->lod = nullptr;
  EXPECT_EQ(d3_LampRecordCount(lamp, nullptr), 0);
  d3_UpdateLightObjects();
  d3_Object* again = square("again");
  ASSERT_TRUE(d3_RelightObject(again));
  EXPECT_EQ(d3_LampRecordCount(lamp, nullptr), 1);
  d3_DisposeObject(lamp);
  d3_UpdateLightObjects();
}

TEST_F(Light, FlickerStaysWithinTheRange) {
  d3_Object* lamp = light(D3_TYPE_LAMP, {0, 0, 50}, 25.0f);
  d3_Object* o = square();
  ASSERT_TRUE(d3_RelightObject(o));
  for (int frame = 0; frame < 200; frame++) {
    tb_Ticks = 100 + frame * 7;
    d3_UpdateLightObjects();
    for (float f : {lamp->flicker_a, lamp->flicker_b}) {
      EXPECT_GE(f, 0.7f - 1e-4f);
      EXPECT_LE(f, 1.3f + 1e-4f);
    }
  }
}

TEST_F(Light, BudgetsSpreadRelights) {
  d3_LightCalc(1);
  const uint32_t old = d3_LightGeneration - 1;
  int32_t relit = 0;
  for (int i = 0; i < 10; i++) relit += d3_RelightBudget(old, 200, 1);
  EXPECT_EQ(relit, 3); // 0, 200, 400 below 512
  EXPECT_EQ(d3_RelightBudget(old, 200, 0), 1);
  EXPECT_EQ(d3_RelightBudget(old, 200, 0), 0);
  EXPECT_EQ(d3_RelightBudget(d3_LightGeneration, 10, 1), 0); // up to date
  EXPECT_EQ(d3_RelightBudget(old, 10, 2), 1);                // at once
  d3_RelightBudget(0, 0, -1);                                 // the next frame
  EXPECT_EQ(d3_RelightBudget(old, 200, 1), 1);
}

} // namespace
