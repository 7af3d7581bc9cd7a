// The sky on a fake device: the grid's visibility and fog, fades, scrolls, the layers hidden by
// an opaque one, and layers whose texture is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "render3d/d3_sky.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

// Checks the sky's grid, fog, fades, scrolls and layer choice through hooks that only count:
// g_refs holds loads less releases, g_draws the draw calls. The fixture gives every test a sky
// without layers at tick 0. Tests add layers and move time by handing ticks to d3_sky_Advance,
// which steps fades and scrolls and returns the layer drawing has to start from. Drawing then
// needs d3_sky_Setup before d3_sky_Draw. Freeing the sky must release the textures of its
// remaining layers.
d3_ts_Texture g_tex;
int32_t g_refs = 0, g_draws = 0;

struct Sky : D3Test {
  d3_Sky* sky = nullptr;
  void SetUp() override {
    D3Test::SetUp();
    g_tex = {};
    g_refs = g_draws = 0;
    d3_sky_InstallHooks();
    d3_Hook.d3_ts_LoadTexture = [](const char* name, uint32_t, uint32_t, uint32_t) -> d3_ts_Texture* {
      if (std::strcmp(name, "clouds") != 0) return nullptr;
      g_refs++;
      return &g_tex;
    };
    d3_Hook.d3_ts_ReleaseTexture = [](d3_ts_Texture*) { g_refs--; };
    d3_Hook.d3d_BeginScene = [](bool, uint32_t, bool) { return true; };
    d3_Hook.d3d_DrawIndexed = [](const D3D_VERTEX_STRUCT*, int32_t, const uint16_t*, int32_t) { g_draws++; };
    d3_View.width = -1.0f;
    d3_SetViewWindow(640.0f, 480.0f, 0.0f, 0.0f, 10.0f, 1000.0f, 320.0f, 640, 480);
    tb_Ticks = 0;
    sky = d3_sky_Create(-0.95f, -0.2f, 600.0f);
    ASSERT_NE(sky, nullptr);
  }
  void TearDown() override {
    d3_sky_Free(sky);
    EXPECT_EQ(g_refs, 0);
    // The drawing test turns both flags on, so they are cleared here for whatever runs next.
    d3_DevicePresent = d3_Hardware = false;
    D3Test::TearDown();
  }
  // A camera turned by pitch about x (positive looks down).
  void project(float pitch) {
    const d3_Vec3 a = {pitch, 0.0f, 0.0f};
    d3_Matrix m;
    d3_AnglesToMatrix(&a, &m);
    d3_sky_Project(sky, &m);
  }
};

TEST_F(Sky, StraightDownDrawsNothingAndLevelDrawsTheUpperRows) {
  project(0.0f);
  EXPECT_GT(sky->index_count, 0);
  EXPECT_LE(sky->index_count, D3_SKY_INDICES);
  // A visible grid cell is two triangles of three indices, so the count is a multiple of 6.
  EXPECT_EQ(sky->index_count % 6, 0);
  // One of the two looks straight down: every direction below the fog's end, no triangle.
  int32_t fewest = D3_SKY_INDICES;
  for (float pitch : {1.5707963f, -1.5707963f}) {
    project(pitch);
    fewest = std::min(fewest, sky->index_count);
  }
  EXPECT_EQ(fewest, 0);
}

// The values follow (height + 0.2) × 600, limited to 0 to 255, with -0.2 and 600 from the sky's
// creation: height 0 gives 120, 0.225 gives exactly 255, and 0.9 would give 660 and is cut.
TEST_F(Sky, FogByDirectionHeight) {
  struct Case {
    float height;
    int want;
  } cases[] = {{-0.5f, 0}, {-0.2f, 0}, {0.0f, 120}, {0.225f, 255}, {0.9f, 255}};
  for (const Case& c : cases) EXPECT_EQ(d3_sky_FogFactor(sky, c.height), c.want) << c.height;
}

TEST_F(Sky, FadesReachTheirTargetAndStop) {
  d3_sky_Layer* l = CreateLayer(sky, false, "clouds", 255, 3.0f, 0.0f, 0.8f, -0.25f);
  ASSERT_NE(l, nullptr);
  d3_sky_Advance(sky, 0);
  EXPECT_EQ(l->alpha, 255);
  d3_sky_FadeLayer(sky, l, 0, 1500);
  // Half of the 1500 ticks takes 255 down to 127.5, so either neighbouring whole number is
  // accepted.
  d3_sky_Advance(sky, 750);
  EXPECT_NEAR(l->alpha, 127, 1);
  d3_sky_Advance(sky, 1500);
  EXPECT_EQ(l->alpha, 0);
  d3_sky_Advance(sky, 3000);
  EXPECT_EQ(l->alpha, 0);
  EXPECT_EQ(l->fade_speed, 0.0f);
  // Up again past 255 cannot go; a negative time stops where it is.
  d3_sky_FadeLayer(sky, l, 900, 100);
  d3_sky_Advance(sky, 3050);
  const uint8_t half = l->alpha;
  d3_sky_FadeLayer(sky, l, 255, -5);
  EXPECT_EQ(l->fade_speed, 0.0f);
  d3_sky_Advance(sky, 9000);
  EXPECT_EQ(l->alpha, half);
  // 900 does not fit the byte that holds alpha; its low eight bits alone would be 132. The fade
  // must therefore end at 255.
  d3_sky_FadeLayer(sky, l, 900, 10);
  d3_sky_Advance(sky, 9100);
  EXPECT_EQ(l->alpha, 255);
}

TEST_F(Sky, ScrollOneWidthPerMillionTicks) {
  d3_sky_Layer* l = CreateLayer(sky, false, "clouds", 255, 3.0f, 0.0f, 0.8f, -0.25f);
  d3_sky_SetLayerSpeed(sky, l, 1.0f);
  d3_sky_Advance(sky, 500000);
  EXPECT_NEAR(l->u_scroll, -0.5f, 1e-3f);
  d3_sky_Advance(sky, 1000000);
  // At speed 1 a million ticks is one full width, so the offset has wrapped to about 0. The sign
  // is dropped because rounding may leave it on either side.
  EXPECT_NEAR(std::fabs(l->u_scroll), 0.0f, 1e-3f);
  d3_sky_SetLayerSpeed(sky, l, 0.0f);
  EXPECT_EQ(l->scroll_speed, 0.0f);
}

TEST_F(Sky, OpaqueLayersHideThoseBeforeAndEmptyOnesAreSkipped) {
  d3_DevicePresent = d3_Hardware = true;
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
  d3_SetCamera(d3_MainCamera);
  d3_sky_Layer* back = CreateLayer(sky, false, "clouds", 255, 3.0f, 0.0f, 0.8f, -0.25f);
  d3_sky_Layer* missing = CreateLayer(sky, false, "no such sky", 128, 3.0f, 0.0f, 0.8f, -0.25f);
  ASSERT_NE(missing, nullptr); // stays, without a texture
  EXPECT_EQ(missing->texture, nullptr);
  d3_sky_Layer* top = CreateLayer(sky, false, "clouds", 128 | D3_BLEND_GLOW, 3.0f, 0.0f, 0.8f, -0.25f);
  // Neither the layer at 128 nor the glowing one covers what lies behind it, so drawing still
  // starts at the first layer.
  EXPECT_EQ(d3_sky_Advance(sky, 0), back);
  d3_sky_Layer* opaque = CreateLayer(sky, false, "clouds", 255, 3.0f, 0.0f, 0.8f, -0.25f);
  EXPECT_EQ(d3_sky_Advance(sky, 0), opaque);
  // While the opaque layer stands, the earlier ones are hidden; removing it brings them back for
  // the draw count.
  d3_sky_RemoveLayer(sky, opaque);
  d3_sky_Setup(sky, 0);
  d3_sky_Draw(sky);
  // An empty grid draws no layer at all, so the count means something only when there are
  // triangles.
  if (sky->index_count > 0) EXPECT_EQ(g_draws, 2); // back and top; the missing one skipped
  d3_sky_FadeLayer(sky, top, 0, 0);
  // With both ends of the fade at 0 the layer is invisible whatever the time, and only the back
  // layer costs a draw call.
  top->alpha_from = top->alpha_to = 0;
  g_draws = 0;
  d3_sky_Draw(sky);
  if (sky->index_count > 0) EXPECT_EQ(g_draws, 1);
  d3_InFrame = 2; // inside a relight: nothing
  g_draws = 0;
  d3_sky_Draw(sky);
  EXPECT_EQ(g_draws, 0);
  // Put back to 0 because the flag is global and would outlive this test.
  d3_InFrame = 0;
}

} // namespace
