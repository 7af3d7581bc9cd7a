// Floor, water and sky of game-d3d8: block meshes of small floors made in memory (one material,
// two materials on a line, diagonal splits), the floor colour without a sun and near a lamp,
// water alphas, ponds and their regions (two in a block, at a block edge, a crafted floor with
// far more ponds than a region byte numbers), the camera distance without crossings, the sky
// layers' fades, scrolls and the first drawn layer, and the demo town's floor, water and sky
// drawn through the stand-in device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_fl.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "platform/vfs.h"
#include "host/system.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "render3d/d3_fl_draw.h"
#include "render3d/d3_sky.h"
#include "render3d/d3_ts.h"
#include "tests/d3d8/d8_support.h"
#include "tests/fixtures/scene_writer.h"

using namespace d8test;
using namespace d8;

namespace {

// A floor of n points a side from a material function (names: slot 0 grass, 1 path, 3 water).
d3_fl_Floor* make_floor(int32_t n, uint8_t (*material)(int32_t x, int32_t z)) {
  std::vector<uint8_t> heights(size_t(n) * size_t(n), 64), texinfo(heights.size());
  for (int32_t z = 0; z < n; z++)
    for (int32_t x = 0; x < n; x++) texinfo[size_t(z) * size_t(n) + size_t(x)] = material(x, z);
  d3_fl_FloorDesc d = {};
  std::strcpy(d.name, "test");
  d.heights = heights.data();
  d.texinfo = texinfo.data();
  d.cell = 100.0f;
  d.heightScale = 4.0f;
  d.size = n;
  std::strcpy(d.textureNames[0], "demo_WIESE");
  std::strcpy(d.textureNames[1], "demo_WEG");
  std::strcpy(d.textureNames[2], "demo_PFLASTER");
  std::strcpy(d.textureNames[3], "demo_WASSER");
  return d3_fl_CreateFloor(&d);
}

class Floor : public ::testing::Test {
protected:
  void SetUp() override {
    host_SetHeadless(true);
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
    d8_InstallFloorHooks();
  }
  void TearDown() override {
    d3_fl_FreeFloor(floor);
    CloseDevice();
    d8_ResetDraw();
    d3_ResetHooks();
  }
  const d8_FlBlock& block(int32_t bx, int32_t bz) const { return floor->d8->blocks[bz * D3_FL_BLOCKS + bx]; }
  d3_fl_Floor* floor = nullptr;
};

TEST_F(Floor, OneMaterialGivesOneUniqueMeshPerBlockAndAdditiveModes) {
  floor = make_floor(64, [](int32_t, int32_t) { return uint8_t(0); });
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(floor->d8, nullptr);
  struct Case {
    int32_t bx, bz, faces;
  } cases[] = {{0, 0, 128}, {3, 5, 128}, {7, 0, 64}, {0, 7, 64}, {7, 7, 32}};
  for (const Case& c : cases) {
    const d8_FlBlock& b = block(c.bx, c.bz);
    EXPECT_EQ(b.materials[0].unique_faces, c.faces) << c.bx << "," << c.bz;
    EXPECT_NE(b.materials[0].unique_mesh, nullptr);
    for (const d8_FlMaterial& m : b.materials) {
      EXPECT_EQ(m.blend_faces, 0);
      EXPECT_EQ(m.blend_mesh, nullptr);
      EXPECT_EQ(m.mode, D8_FL_ADDITIVE);
    }
  }
  // Corners shared by unique neighbours are stored once: (s + 1)² points in a full block.
  EXPECT_EQ(block(0, 0).materials[0].unique_list.size(), 81u);
}

TEST_F(Floor, TwoMaterialsOnALineBlendWithAlphasOfTheirOwnSide) {
  floor = make_floor(64, [](int32_t x, int32_t) { return uint8_t(x < 20 ? 0 : 1); });
  ASSERT_NE(floor, nullptr);
  const int32_t n = 64;
  const d8_FlBlock& b = block(2, 0); // cells 16..23: the blend column is x = 19
  for (uint8_t l = 0; l < 2; l++) {
    const d8_FlMaterial& m = b.materials[l];
    ASSERT_EQ(m.blend_faces, 16) << int(l);
    for (uint32_t e : m.blend_list) {
      const int32_t x = int32_t((e & 0xFFFFFF) % uint32_t(n));
      const uint32_t alpha = e >> 24;
      EXPECT_EQ(alpha, (x < 20) == (l == 0) ? 255u : 0u) << "material " << int(l) << " x " << x;
    }
  }
  EXPECT_EQ((b.materials[0].mode == D8_FL_REPLACE) + (b.materials[1].mode == D8_FL_REPLACE), 1);
  EXPECT_FALSE(b.materials[0].has_attribute1 || b.materials[1].has_attribute1);
  // At every corner of a blend cell the two layers' alphas add up to 255.
  std::vector<uint32_t> sum(size_t(n) * n, 0);
  for (uint8_t l = 0; l < 2; l++)
    for (uint32_t e : b.materials[l].blend_list) sum[e & 0xFFFFFF] += e >> 24;
  for (uint32_t e : b.materials[0].blend_list) EXPECT_EQ(sum[e & 0xFFFFFF], 255u);
}

TEST_F(Floor, TheUVJitterDrawsFromTheLocalStreamAndSparesTheBlockEdges) {
  floor = make_floor(64, [](int32_t, int32_t) { return uint8_t(0); });
  ASSERT_NE(floor, nullptr);
  d8_FloorData* d = floor->d8;
  d->jitter = 1;
  const uint32_t shared = rnd_GetState(), local = rnd_LocalState();
  d8::d3_fl_BuildSubMaps(floor);
  EXPECT_EQ(rnd_GetState(), shared);
  EXPECT_NE(rnd_LocalState(), local);
  int32_t moved = 0;
  for (int32_t z = 0; z < 60; z++)
    for (int32_t x = 0; x < 60; x++) {
      const float u = d->uvs[size_t(z * 64 + x) * 2], v = d->uvs[size_t(z * 64 + x) * 2 + 1];
      if (x % 8 == 0) EXPECT_EQ(u, float(x) * d->uv_scale) << x << "," << z;
      if (z % 8 == 0) EXPECT_EQ(v, float(z) * d->uv_scale) << x << "," << z;
      EXPECT_LE(std::fabs(u - float(x) * d->uv_scale), 1.0f);
      moved += u != float(x) * d->uv_scale;
    }
  EXPECT_GT(moved, 1000);
}

TEST_F(Floor, DiagonalCornersThatDifferSplitTheCellAlongTheOtherDiagonal) {
  floor = make_floor(64, [](int32_t x, int32_t z) { return uint8_t(x == 5 && z == 5 ? 1 : 0); });
  ASSERT_NE(floor, nullptr);
  const uint8_t* split = floor->divide[0];
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(split[5 * 64 + 5] & D3_FL_SPLIT);    // m00 = 1, m11 = 0
  EXPECT_TRUE(split[4 * 64 + 4] & D3_FL_SPLIT);    // m00 = 0, m11 = 1
  EXPECT_FALSE(split[5 * 64 + 4] & D3_FL_SPLIT);   // m10 = 1, m01 = 0
  EXPECT_FALSE(split[4 * 64 + 5] & D3_FL_SPLIT);   // m01 = 1, m10 = 0
}

TEST_F(Floor, WithoutASunOnlyTheAmbientAndNearALampTheFloorLight) {
  floor = make_floor(64, [](int32_t, int32_t) { return uint8_t(0); });
  ASSERT_NE(floor, nullptr);
  floor->lightColour = {255.0f, 255.0f, 255.0f};
  d3_Ambient = {40.0f, 50.0f, 60.0f};
  d3_PointLight = {100.0f, 80.0f, 10.0f};
  EXPECT_EQ(d8_FloorColour(floor, 0x00, 255), 0xFF28323Cu);
  EXPECT_EQ(d8_FloorColour(floor, 0x80, 255), 0xFF8C8246u);
  floor->lightColour = {1.0f, 0.5f, 0.0f};
  EXPECT_EQ(d8_FloorColour(floor, 0x7F, 10), 0x0AFFB13Cu); // 254 + 40 clamped, 127 + 50, 0 + 60
  d3_Ambient = d3_PointLight = {};
}

TEST(Water, ViewFactorAlphas) {
  EXPECT_EQ(d8_WaterAlpha(-0.5f, 63.0f, 128), 96); // looking straight down
  EXPECT_EQ(d8_WaterAlpha(0.5f, 63.0f, 128), 159); // looking along the ground
}

TEST(Water, SpeedClassesOutsideTheTableKeepTheFrame) {
  d3_ts_Texture t = {};
  t.frames = 4;
  for (uint8_t cls : {0, 11, 15}) {
    t.speed = cls;
    EXPECT_EQ(d8_WaterFrame(&t, 1000), &t) << int(cls);
  }
}

uint8_t two_ponds(int32_t x, int32_t z) {
  // Two ponds in block (1, 1) (cells 8..15), one reaching the block's left edge at x = 8.
  if (z >= 9 && z <= 10 && x >= 8 && x <= 9) return 3;
  if (z >= 9 && z <= 10 && x >= 13 && x <= 14) return 3;
  return 0;
}

TEST_F(Floor, TwoPondsInABlockGiveTwoRangesAndTheLeftEdgeFlagsTheNeighbour) {
  floor = make_floor(64, two_ponds);
  ASSERT_NE(floor, nullptr);
  ASSERT_EQ(floor->waterRegionCount, 2);
  const d8_FlBlock& b = block(1, 1);
  ASSERT_EQ(b.ranges.size(), 2u);
  EXPECT_EQ(b.ranges[0].region, 0);
  EXPECT_EQ(b.ranges[1].region, 1);
  EXPECT_GT(b.ranges[0].primitives, 0u);
  EXPECT_NE(b.water_ib, nullptr);
  EXPECT_NE(b.water_vb, nullptr);
  EXPECT_TRUE(floor->blocks[1 * 8 + 0].hasWater); // water at x = 8 reaches block (0, 1)
  EXPECT_FALSE(floor->blocks[0 * 8 + 1].hasWater);
}

TEST_F(Floor, AFloorOfMorePondsThanARegionByteStopsAt254Regions) {
  floor = make_floor(128, [](int32_t x, int32_t z) { return uint8_t(x % 4 == 0 && z % 4 == 0 ? 3 : 0); });
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->waterRegionCount, 254);
  for (const d8_FlBlock& b : floor->d8->blocks)
    for (const d8_FlRange& r : b.ranges) EXPECT_LT(r.region, 254);
}

TEST_F(Floor, ViewVectorsThatNeverCrossAnEdgePlaneGiveTheNearestEdge) {
  floor = make_floor(64, [](int32_t, int32_t) { return uint8_t(0); });
  ASSERT_NE(floor, nullptr);
  const d3_ViewParams saved = d3_View;
  d3_View = d3_ViewParams{};
  // Looking straight up from the floor's middle: every view vector runs parallel to the edges.
  d3_Matrix up = {};
  up.m[0][0] = 1.0f, up.m[1][2] = 1.0f, up.m[2][1] = -1.0f, up.m[3][3] = 1.0f;
  const d3_Vec3 at = {1000.0f, 0.0f, 0.0f};
  EXPECT_NEAR(d3_fl_GetCameraDistance(floor, &at, &up), 4200.0f, 1e-2f); // the west edge
  // Looking along z: the view axis crosses the north edge's plane.
  d3_Matrix id = {};
  id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1.0f;
  EXPECT_NEAR(d3_fl_GetCameraDistance(floor, &at, &id), 3200.0f, 1e-2f);
  d3_View = saved;
}

// A floor section of n points a side in the scene format (slot 2 the water).
scw_Floor section(int32_t n) {
  scw_Floor f;
  f.n = n;
  f.heights.resize(size_t(n) * size_t(n));
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) f.heights[size_t(j * n + i)] = uint8_t(60 + (i * 7 + j * 3) % 11);
  f.texinfo.assign(size_t(n) * size_t(n), 0);
  f.textures[0] = "demo_WIESE";
  f.textures[1] = "demo_WEG";
  f.textures[2] = "demo_WASSER";
  f.origin = {-float(n) * 50.0f, -256.0f, float(n) * 50.0f};
  return f;
}

TEST_F(Floor, HostileFloorSectionsReadSafelyIntoTheBlockMeshes) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (int32_t n : {100, 4, 12, 2048}) {
    std::string b;
    scw_WriteFloor(b, section(n), SCW_VERSION);
    cases.push_back({"a side not a power of two or out of range", b});
  }
  {
    scw_Floor f = section(32);
    for (size_t k = 0; k < f.texinfo.size(); k++) f.texinfo[k] = uint8_t(k % 3 == 0 ? 200 : k % 3 == 1 ? 9 : 0x87);
    std::string b;
    scw_WriteFloor(b, f, SCW_VERSION);
    cases.push_back({"material bytes above 7", b});
    for (size_t cut : {b.size() / 2, b.size() - 7, size_t(40)}) cases.push_back({"a cut map", b.substr(0, cut)});
  }
  {
    scw_Floor f = section(32);
    for (int32_t k = 0; k < 32; k++) f.texinfo[size_t(k * 32 + 10)] = 2;
    f.has_water = true;
    f.water.assign(32 * 32, 0);
    f.regions.resize(1);
    f.region_count = 255;
    std::string b;
    scw_WriteFloor(b, f, SCW_VERSION);
    cases.push_back({"a region count beyond its records", b});
    f.region_count = -1;
    f.heights_count = 31;
    b.clear();
    scw_WriteFloor(b, f, SCW_VERSION);
    cases.push_back({"a height block one row short", b});
  }
  for (Case& c : cases) {
    tp_vfs_file* file = vfs_MemOpen(c.bytes.data(), uint32_t(c.bytes.size()), "rn");
    ASSERT_NE(file, nullptr) << c.what;
    d3_fl_Floor* f = d3_ReadFloor(file, SCW_VERSION);
    vfs_fclose(file);
    if (!f) continue;
    ASSERT_NE(f->d8, nullptr) << c.what;
    const uint32_t nn = uint32_t(f->size) * uint32_t(f->size);
    for (const d8_FlBlock& b : f->d8->blocks)
      for (const d8_FlMaterial& m : b.materials) {
        for (uint32_t e : m.unique_list) EXPECT_LT(e & 0xFFFFFF, nn) << c.what;
        for (uint16_t i : m.blend_indices) EXPECT_LT(i, m.blend_list.size()) << c.what;
      }
    d3_fl_FreeFloor(f);
  }
}

// Sky layers as the shared sky code keeps them, advanced by the draw.
d3_sky_Layer* layer(d3_Sky* sky, uint8_t alpha, uint32_t blend) {
  auto* l = static_cast<d3_sky_Layer*>(m_alloc_debug(sizeof(d3_sky_Layer), "test:SkyLayer"));
  l->alpha_from = l->alpha_to = l->alpha = alpha;
  l->blend = blend;
  l->fade_pos = 1.0f;
  d3_sky_Layer** at = &sky->layers;
  while (*at) at = &(*at)->next;
  *at = l;
  return l;
}

TEST_F(Floor, SkyFadesScrollsAndTheFirstDrawnLayer) {
  auto* sky = static_cast<d3_Sky*>(m_alloc_debug(sizeof(d3_Sky), "test:Sky"));
  d3_sky_Layer* clouds = layer(sky, 128, 0);
  d3_sky_Layer* haze = layer(sky, 255, 0);
  d3_sky_Layer* stars = layer(sky, 255, D3_BLEND_GLOW);
  // Fade 0 to 255 at 0.01 a tick over 150 ticks; a scroll of 0.95 at 0.1 over one tick later.
  clouds->alpha_from = 0, clouds->alpha_to = 255, clouds->fade_pos = 0.0f, clouds->fade_speed = 0.01f;
  haze->fade_pos = 1.0f, haze->fade_speed = 0.01f;
  const uint32_t now = tb_Ticks.load();
  sky->last_tick = now - 150;
  EXPECT_EQ(d3_sky_Advance(sky, now), haze);
  EXPECT_FLOAT_EQ(clouds->fade_pos, 1.0f);
  EXPECT_EQ(clouds->alpha, 255);
  EXPECT_EQ(clouds->fade_speed, 0.0f);
  EXPECT_EQ(haze->fade_speed, 0.0f); // above 1.0 after the step: stopped
  stars->u_scroll = 0.95f, stars->scroll_speed = 0.1f;
  d3_sky_Advance(sky, now + 1);
  EXPECT_NEAR(stars->u_scroll, 0.05f, 1e-6f);
  // A fraction of exactly 1.0 keeps its speed; a layer of alpha 0 is skipped but fades.
  sky->layers = nullptr;
  auto* held = layer(sky, 0, 0);
  held->alpha_from = 0, held->alpha_to = 0, held->fade_pos = 0.0f, held->fade_speed = 0.5f;
  sky->last_tick = now;
  d3_sky_Advance(sky, now + 2);
  EXPECT_FLOAT_EQ(held->fade_pos, 1.0f);
  EXPECT_EQ(held->fade_speed, 0.5f);
  EXPECT_EQ(held->alpha, 0);
  EXPECT_FALSE(d3_sky_DrawLayerD3D8(sky, held)); // no buffers, no grid: nothing
  sky->layers = clouds;
  d8::d3_sky_RemoveLayer(sky, held); // not in the list: freed all the same
  while (sky->layers) d8::d3_sky_RemoveLayer(sky, sky->layers);
  EXPECT_EQ(d8::d3_sky_Draw(nullptr), 0);
  m_free_debug(sky);
}

// The demo town through the frame: floor materials, the river and the pond, and a sky of one
// layer over them.
class DemoFloor : public ::testing::Test {
protected:
  void SetUp() override {
    host_SetHeadless(true);
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
    ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_BASE, VFS_MODE_UPPER), 1);
    r3_InstallHooks();
    d8_InstallObjectHooks();
    d8_InstallFloorHooks();
    d3_Settings s = {};
    s.screen_width = W, s.screen_height = H, s.bits = 16, s.windowed = 1;
    s.polygon_capacity = 64000, s.texture_count = 4096, s.hicolour_capacity = 8, s.z_depth = 32;
    memcpy(s.compressed_format, "DXT1", 4);
    s.floor_flag = 1, s.shadow_size = 32;
    s.view_width = float(W), s.view_height = float(H), s.near_z = 4.0f, s.far_z = 12000.0f;
    s.focal = 512.0f / (640.0f / float(W));
    ASSERT_TRUE(d8::d3_Open(&s));
    d3_CreateEditorCameras();
  }
  void TearDown() override {
    d8::d3_DisposeAllUniverses();
    vfs_exit(0);
    CloseDevice();
    d8_ResetDraw();
    d3_ResetHooks();
  }
};

TEST_F(DemoFloor, TheTownsFloorWaterAndSkyAreDrawn) {
  ASSERT_TRUE(d3_LoadScene("scenes/stadt_Augsburg.ed3", nullptr, nullptr, "stadt_Augsburg"));
  ASSERT_NE(d3_CurrentFloor, nullptr);
  ASSERT_NE(d3_CurrentFloor->d8, nullptr);
  const d8_FloorData* d = d3_CurrentFloor->d8;
  // The pond beside the river: block (6, 5) holds both regions.
  const d8_FlBlock& b = d->blocks[5 * 8 + 6];
  ASSERT_EQ(b.ranges.size(), 2u);
  EXPECT_NE(b.ranges[0].region, b.ranges[1].region);
  // Blended materials where path and grass meet.
  int32_t blend = 0;
  for (const d8_FlBlock& k : d->blocks)
    for (const d8_FlMaterial& m : k.materials) blend += m.blend_mesh ? 1 : 0;
  EXPECT_GT(blend, 10);
  // The relight after the scene's lights: the sun's slopes and the square's two lamps.
  d3_Hook.d3_SetOutdoorLightParams();
  d3_Hook.d3_LightCalc(0);
  int32_t lamp = 0, sunlit = 0;
  const int32_t nn = d3_CurrentFloor->size * d3_CurrentFloor->size;
  for (int32_t k = 0; k < nn; k++) {
    lamp += (d3_CurrentFloor->light[k] & 0x80) != 0;
    sunlit += (d3_CurrentFloor->light[k] & 0x7F) != 0;
  }
  EXPECT_GT(lamp, 0);
  EXPECT_GT(sunlit, nn / 2);
  EXPECT_LT(d3_CurrentFloor->lightColour.x, 2.0f); // the sun's colour, not the sunless 255
  if (!d3_CurrentSky) d3_CurrentSky = d3_sky_Create(-1.0f, -1.0f, 255.0f);
  ASSERT_NE(d3_CurrentSky, nullptr);
  d3_CurrentUniversePtr->sky = d3_CurrentSky;
  CreateLayer(d3_CurrentSky, false, "demo_WASSER", 255, 1.0f, 0.0f, 1.0f, 0.0f);
  d3_fog_color = 0xFF000000u;
  d8::d3_RenderScene(0, true);
  EXPECT_GT(d8_FloorVisibleBlocks, 0);
  EXPECT_GT(d8_FloorFacesDrawn, 0);
  EXPECT_GT(d8_WaterFacesDrawn, 0);
  EXPECT_EQ(d8_SkyLayersDrawn, 1);
  // The lower half of the view is floor: green grass, not the black clear colour.
  int32_t green = 0, probes = 0;
  for (int32_t y = int32_t(H) * 3 / 4; y < int32_t(H); y += 8)
    for (int32_t x = 0; x < int32_t(W); x += 8, probes++) {
      const uint32_t p = Pixel(x, y);
      const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
      green += g > r && g > bl && g > 60;
    }
  EXPECT_GT(green, probes / 4);
  // The floor pick: the point nearest the view's centre; 12 pixels right of it a radius of 10
  // does not reach it, one of 13 finds a point.
  d3_Vec3 at = {};
  const int32_t centre = d3_Hook.d3_fl_FindNearestMarked(d3_CurrentFloor, float(W) / 2, float(H) * 0.75f, 40.0f, &at);
  ASSERT_GE(centre, 0);
  d3_Vec3 other = {};
  const int32_t near10 = d3_Hook.d3_fl_FindNearestMarked(d3_CurrentFloor, at.x + 12.0f, at.y, 10.0f, &other);
  EXPECT_NE(near10, centre);
  if (near10 >= 0) EXPECT_LT(std::hypot(other.x - at.x - 12.0f, other.y - at.y), 10.0f);
  EXPECT_GE(d3_Hook.d3_fl_FindNearestMarked(d3_CurrentFloor, at.x + 12.0f, at.y, 13.0f, &other), 0);
  const int32_t water0 = d8_WaterFacesDrawn;
  // A second frame animates the water: its waves moved with the ticks.
  const float before = d3_CurrentFloor->waterRegions[0].phase[0];
  tb_Ticks.fetch_add(10);
  d8::d3_RenderScene(0, true);
  EXPECT_NE(d3_CurrentFloor->waterRegions[0].phase[0], before);
  // Ranges and strips of a region past the count draw nothing.
  d3_CurrentFloor->waterRegionCount = 0;
  d8::d3_RenderScene(0, true);
  EXPECT_EQ(d8_WaterFacesDrawn, 0);
  EXPECT_GT(water0, 0);
  d3_CurrentFloor->waterRegionCount = 2;
  // Through a device reset: the default-pool meshes and buffers go and come back.
  const int32_t faces = d8_FloorFacesDrawn;
  d3t_ReleaseWeatherBuffers();
  ASSERT_TRUE(d8::d3_RestoreDevice());
  d3t_CreateWeatherBuffers();
  d8::d3_RenderScene(0, true);
  EXPECT_EQ(d8_FloorFacesDrawn, faces);
  EXPECT_EQ(d8_WaterFacesDrawn, water0);
  EXPECT_EQ(d8_SkyLayersDrawn, 1);
  // Deflated and inflated again: the same floor and water.
  ASSERT_TRUE(d3_DeflateUniverse(2));
  ASSERT_TRUE(d3_InflateUniverse(2));
  d8::d3_RenderScene(0, true);
  EXPECT_EQ(d8_FloorFacesDrawn, faces);
  EXPECT_EQ(d8_WaterFacesDrawn, water0);
}

} // namespace
