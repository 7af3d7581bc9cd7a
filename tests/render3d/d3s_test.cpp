// Shadows without a device: the lights a frame collects, the slots and the texture cache, the
// texture sizes, and the ground triangles of a flat quad, a hand-made floor and a height grid,
// with the three hostile cases (a point at the light's height, a zero cell width, an edge-on
// caster). The silhouette's bytes need a device surface; tools/d3view's frames show them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "render3d/d3_ts.h"
#include "render3d/d3s.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

// A box caster of half size r around its centre, standing on y = 0: 8 points, 12 triangles.
struct Caster {
  d3_Point corners[16];
  d3_StockObject stock{};
  d3_DrawPoint points[16] = {};
  d3_DrawPoly polys[12] = {};
};

struct Shadows : D3Test {
  std::deque<Caster> casters;
  d3_fl_Floor floor{};
  std::vector<uint8_t> heights, diag;
  d3sm_SuperMap grid{};
  std::vector<uint8_t> grid_heights;

  void SetUp() override {
    D3Test::SetUp();
    InitTextures(160, 0, 4, 8);
    d3s_InstallHooks();
    d3_Hook.d3_ts_LoadTexture = d3_ts_LoadTexture;
    d3_Hook.d3_ts_ReleaseTexture = d3_ts_ReleaseTexture;
    d3_ShadowCollector = make(D3_TYPE_MESH, "shadow_fake");
    AddObjectDrawData(d3_ShadowCollector);
    d3s_Init(32, 128, 64, 32, 0, 64, 32);
    d3_FrameNumber = 100;
  }
  void TearDown() override {
    for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd; o = o->next)
      if (o->draw && o != d3_ShadowCollector) {
        d3s_FreeObjectShadows(o);
        d3_LOD& l = o->draw->lods[0];
        l.points = nullptr, l.polys = nullptr, l.geometry = nullptr, l.point_count = l.poly_count = 0;
      }
    d3_HeightGrid = nullptr;
    d3s_Exit();
    d3_CurrentFloor = nullptr;
    d3_StartCore();
    d3_ShadowCollector = nullptr;
    d3_ts_ExitTextures();
    D3Test::TearDown();
  }

  d3_Object* caster(const char* name, float r, d3_Vec3 pos, uint8_t extra_flags = 0) {
    Caster& c = casters.emplace_back();
    for (int i = 0; i < 8; i++) {
      const d3_Vec3 p = {(i & 1) ? r : -r, (i & 2) ? 2 * r : 0.0f, (i & 4) ? r : -r};
      c.corners[i].pos = c.corners[i + 8].pos = p;
      c.points[i].src = &c.corners[i];
    }
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (int f = 0; f < 6; f++) {
      const int* q = faces[f];
      const int tri[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
      for (int t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++) c.polys[f * 2 + t].p[k] = &c.points[tri[t][k]];
    }
    std::strcpy(c.stock.name, "box");
    c.stock.points = c.corners;
    c.stock.point_count = 8;
    c.stock.radius = r;
    d3_Object* o = make(D3_TYPE_MESH, name);
    AddObjectDrawData(o);
    d3_LOD& l = o->draw->lods[0];
    l.geometry = &c.stock;
    l.points = c.points, l.polys = c.polys, l.point_count = 8, l.poly_count = 12;
    o->draw->lod_count = 1;
    o->lod = &l;
    o->flags_b |= uint8_t(D3_B_SHADOWS | extra_flags);
    d3_SetObjectPos(o, &pos);
    return o;
  }
  d3_Object* light(const char* name, float intensity = 160.0f, bool directed = true) {
    d3_Object* l = make(D3_TYPE_SHADOWLIGHT, name);
    if (directed) l->flags_b |= D3_B_DIRECTED;
    l->light = {100000.0f, intensity, 1.0f};
    l->colour = {20.0f, 30.0f, 40.0f};
    const d3_Vec3 at = {0.0f, 4000.0f, 0.0f};
    d3_SetObjectPos(l, &at);
    d3_SetObjectAngles3f(l, -1.2f, 0.3f, 0.0f); // down and a little aside
    return l;
  }
  // A flat floor of n × n samples at height byte 64, 100 units a cell, every block at step.
  void make_floor(int32_t n, uint8_t step) {
    floor = {};
    heights.assign(size_t(n) * size_t(n), 64);
    diag.assign(size_t(n) * size_t(n), 0);
    floor.size = n, floor.blockSize = n / D3_FL_BLOCKS;
    floor.heights = heights.data();
    for (uint8_t*& d : floor.divide) d = diag.data();
    floor.origin = {-float(n) * 50.0f, -64.0f, float(n) * 50.0f};
    floor.axisX = {100.0f, 0.0f, 0.0f}, floor.axisZ = {0.0f, 0.0f, -100.0f}, floor.axisY = {0.0f, 1.0f, 0.0f};
    for (d3_fl_Block& b : floor.blocks) b.lod = step;
    d3_CurrentFloor = &floor;
  }
  d3_LOD& col() { return d3_ShadowCollector->draw->lods[0]; }
  void next_frame() {
    ShadowResetCounters();
    d3_FrameNumber++;
  }
};

TEST_F(Shadows, TheFirstFourShadowLightsAreCollected) {
  std::vector<d3_Object*> ls;
  for (const char* n : {"s1", "s2", "s3", "s4", "s5"}) ls.push_back(light(n));
  d3s_CollectShadowLights();
  ASSERT_EQ(d3s_LightCount, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(d3s_Lights[i], ls[size_t(i)]);
  // A caster whose four slots belong to those lights throws nothing from the fifth.
  d3_Object* c = caster("c", 40.0f, {0, 0, 0});
  d3s_ProjectOn = false;
  EXPECT_EQ(d3s_ApplyShadows(c), 8);
  EXPECT_EQ(d3s_CastShadow(c, ls[4], nullptr), 0);
  d3s_FreeLightShadows(c, ls[1]);
  EXPECT_EQ(d3s_CastShadow(c, ls[4], nullptr), 2);
}

TEST_F(Shadows, TextureSizeFollowsTheRadiusUpToTheMaximum) {
  struct Case {
    int32_t base;
    float radius;
    int32_t size;
  } cases[] = {{32, 59.9f, 32}, {32, 60.0f, 64}, {32, 200.0f, 128}, {64, 59.9f, 64}, {64, 60.0f, 128}, {64, 500.0f, 128}};
  for (const Case& c : cases) {
    d3s_BaseSize = c.base;
    EXPECT_EQ(d3s_TextureSize(c.radius), c.size) << c.base << " " << c.radius;
  }
  d3s_SetBaseSize(1000);
  EXPECT_EQ(d3s_BaseSize, 128);
}

TEST_F(Shadows, StrengthGivesTheAlphaAndZeroCastsNothing) {
  d3_Object* c = caster("c", 40.0f, {0, 0, 0});
  d3s_ProjectOn = false;
  EXPECT_EQ(d3s_CastShadow(c, light("s0", 0.0f), nullptr), 0);
  EXPECT_EQ(d3s_CastShadow(c, light("s1", 200.0f), nullptr), 2);
  ASSERT_EQ(col().point_count, 4);
  EXPECT_EQ(col().points[0].lit, 0x64141E28u); // alpha 100, then the light's colour
  // A flat quad at the shadow height (the box's lowest corner) with its fixed corners.
  for (int i = 0; i < 4; i++) EXPECT_NEAR(col().points[i].src->pos.y, 0.0f, 1e-4f);
  EXPECT_EQ(col().polys[0].src->uv[1], 1.0f);
}

TEST_F(Shadows, AStationaryCasterRendersOnceUntilReset) {
  d3_Object* c = caster("c", 40.0f, {0, 0, 0});
  d3_Object* l = light("s");
  d3s_ProjectOn = false;
  for (int f = 0; f < 3; f++) {
    d3s_CastShadow(c, l, nullptr);
    next_frame();
  }
  EXPECT_EQ(d3s_Rendered, 1);
  d3s_ResetObjectShadows(c);
  d3s_CastShadow(c, l, nullptr);
  EXPECT_EQ(d3s_Rendered, 2);
  // A blob caster takes the fixed texture and lays a square of 32 five units above its ground.
  d3_Object* b = caster("b", 40.0f, {300, 0, 0}, D3_B_BLOBSHADOW);
  EXPECT_EQ(d3s_CastShadow(b, l, nullptr), 2);
  const d3s_ShadowSlot& s = b->draw->shadows[0];
  EXPECT_EQ(s.blob, 1);
  EXPECT_EQ(s.cache, nullptr);
  EXPECT_NEAR(s.rect[1] - s.rect[0], 32.0f, 1e-4f);
  EXPECT_NEAR(s.height, 5.0f, 1e-4f);
}

TEST_F(Shadows, TheCacheReusesOldEntriesAndStealsAfterOneFrame) {
  ASSERT_TRUE(d3s_CreateCache(2, 32));
  d3s_ShadowSlot a{}, b{}, c{};
  EXPECT_NE(d3s_GetShadowTexture(&a, 0, 32, 10), nullptr);
  EXPECT_NE(d3s_GetShadowTexture(&b, 0, 64, 10), nullptr);
  // Both in use this frame: nothing to take.
  EXPECT_EQ(d3s_GetShadowTexture(&c, 0, 32, 10), nullptr);
  // One frame later still nothing; two frames later the oldest of any size is stolen.
  EXPECT_EQ(d3s_GetShadowTexture(&c, 0, 32, 11), nullptr);
  d3s_Cache[1].last_use = 11;
  EXPECT_NE(d3s_GetShadowTexture(&c, 0, 32, 12), nullptr);
  EXPECT_EQ(c.cache, &d3s_Cache[0]);
  EXPECT_EQ(a.texture, nullptr); // a lost it
  // Past the maximum age an entry of the same size is taken before any other.
  d3s_ShadowSlot d{};
  d3s_Cache[0].last_use = 12, d3s_Cache[1].last_use = 5;
  EXPECT_NE(d3s_GetShadowTexture(&d, 0, 64, 40), nullptr);
  EXPECT_EQ(d.cache, &d3s_Cache[1]);
  d3s_FreeShadowSlot(&c);
  d3s_FreeShadowSlot(&d);
  EXPECT_EQ(d3s_Cache[0].size, 0u);
}

TEST_F(Shadows, AFreedCasterGivesItsCacheEntryBack) {
  d3_Object* c = caster("c", 40.0f, {0, 0, 0});
  d3s_ProjectOn = false;
  ASSERT_EQ(d3s_CastShadow(c, light("s"), nullptr), 2);
  ASSERT_EQ(d3s_Cache[0].owner, &c->draw->shadows[0]);
  d3_LOD& l = c->draw->lods[0];
  l.points = nullptr, l.polys = nullptr, l.geometry = nullptr, l.point_count = l.poly_count = 0;
  d3_DisposeObject(c);
  EXPECT_EQ(d3s_Cache[0].owner, nullptr);
  EXPECT_EQ(d3s_Cache[0].size, 0u);
}

TEST_F(Shadows, GroundFollowsTheFloorAndIsClampedAtItsEdge) {
  d3_Object* l = light("s");
  make_floor(16, 1);
  // Near the floor's west edge (x from -800): the rectangle reaches over it.
  d3_Object* c = caster("c", 40.0f, {-790.0f, 0.0f, 0.0f});
  const int32_t added = d3s_CastShadow(c, l, &floor);
  ASSERT_GT(added, 0);
  const d3s_ShadowSlot& s = c->draw->shadows[0];
  ASSERT_LT(s.cell_rect[0], 0);
  // The first point lies on the edge, its u the clamped edge's fraction.
  EXPECT_NEAR(col().points[0].src->pos.x, -800.0f, 1e-3f);
  const float du = 1.0f / float(s.cell_rect[1] - s.cell_rect[0]);
  EXPECT_NEAR(col().polys[0].src->uv[0], -float(s.cell_rect[0]) * du, 1e-5f);
  EXPECT_NEAR(col().points[0].src->pos.y, 0.5f, 1e-4f); // lifted by a half
  EXPECT_EQ(col().polys[0].depth_bias, -1.0f);
  // Every block at step 0: skipped.
  next_frame();
  for (d3_fl_Block& b : floor.blocks) b.lod = 0;
  EXPECT_EQ(d3s_CastShadow(c, l, &floor), 0);
  EXPECT_EQ(col().poly_count, 0);
}

TEST_F(Shadows, HeightGridLiftsTheShadowAndLeavesHolesAtSteps) {
  d3_Object* l = light("s");
  grid_heights.assign(32 * 32, 0);
  for (int z = 0; z < 32; z++)
    for (int x = 16; x < 32; x++) grid_heights[size_t(z * 32 + x)] = 60; // a step of 60 at x 16
  grid = {};
  grid.origin_x = -1600.0f, grid.origin_y = 0.0f, grid.origin_z = 1600.0f;
  grid.cell_x = 100.0f, grid.cell_z = -100.0f, grid.height_scale = 1.0f, grid.n = 32, grid.heights = grid_heights.data();
  d3_HeightGrid = &grid;
  d3_Object* c = caster("c", 40.0f, {0.0f, 0.0f, 0.0f});
  ASSERT_GT(d3s_CastShadow(c, l, nullptr), 0);
  int hidden = 0;
  for (int j = 0; j < col().poly_count; j++) hidden += (col().polys[j].flags & D3_POLY_NEVERDRAW) ? 1 : 0;
  EXPECT_GT(hidden, 0);
  EXPECT_LT(hidden, col().poly_count);
  // Ground at 0 lifted by 1.0 (the height's own lift scaled as well).
  float low = 1e9f;
  for (int i = 0; i < col().point_count; i++) low = std::min(low, col().points[i].src->pos.y);
  EXPECT_NEAR(low, 2.0f, 1e-4f);
}

TEST_F(Shadows, HostileShapesAndReceivers) {
  d3s_ProjectOn = true;
  // A point light at the caster's top height: its rectangle would be infinite; no new silhouette.
  d3_Object* p = light("sPoint", 160.0f, false);
  const d3_Vec3 at = {0.0f, 80.0f, 0.0f};
  d3_SetObjectPos(p, &at);
  d3_Object* c = caster("c", 40.0f, {300.0f, 0.0f, 0.0f});
  d3s_CastShadow(c, p, nullptr);
  const d3s_ShadowSlot& s = c->draw->shadows[0];
  for (float v : s.rect) EXPECT_EQ(v, 0.0f);
  // A floor of zero cell width is no receiver: the shadow is one flat quad.
  d3_Object* l = light("s");
  make_floor(16, 1);
  floor.axisX.x = 0.0f;
  d3_Object* c2 = caster("c2", 40.0f, {0.0f, 0.0f, 0.0f});
  next_frame();
  EXPECT_EQ(d3s_CastShadow(c2, l, &floor), 2);
  EXPECT_EQ(c2->draw->shadows[0].receiver_size, 0);
  // A flat caster edge-on to a light straight down: a rectangle of no width, no silhouette.
  d3_Object* flat = caster("flat", 40.0f, {0.0f, 0.0f, 600.0f});
  for (d3_Point& q : casters.back().corners) q.pos.x = 0.0f;
  d3_SetObjectAngles3f(l, -1.5707964f, 0.0f, 0.0f);
  next_frame();
  EXPECT_EQ(d3s_CastShadow(flat, l, nullptr), 2);
  EXPECT_EQ(flat->draw->shadows[0].rect[0], flat->draw->shadows[0].rect[1]);
}

} // namespace
