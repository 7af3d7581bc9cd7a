// The device wrappers and the engine of game-d3d8: view caches, the frame's fog range, the
// blend cache, textures through the file system with the divider, the engine's start-up and
// shut-down in one process, a frame with a camera, and the device-loss recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "host/window.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "shell/settings.h"
#include "shell/sv_ops.h"
#include "tests/d3d8/d8_support.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"

using namespace d8test;
using namespace d8;

namespace {

d3_Settings Settings() {
  d3_Settings s = {};
  s.screen_width = W, s.screen_height = H, s.bits = 16, s.windowed = 1;
  s.polygon_capacity = 64000, s.texture_count = 64, s.hicolour_capacity = 8, s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.floor_flag = 1, s.shadow_size = 32;
  s.view_width = float(W), s.view_height = float(H), s.near_z = 4.0f, s.far_z = 12000.0f, s.focal = 0.8f * float(W);
  return s;
}

class Engine : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
  }
  void TearDown() override {
    d8::d3_DisposeAllUniverses();
    CloseDevice();
    d8_ResetDraw();
    d3_ResetHooks();
  }
};

TEST_F(Engine, ViewportOnceAndProjectionOnlyForNewPlanes) {
  d3d_SetViewport(1.0f, 1.33f, 200, 100, 10, 20, 4, 1000);
  host_D8Viewport vp = {};
  host_D8GetViewport(dd_Device, &vp);
  EXPECT_EQ(vp.width, 200u);
  EXPECT_EQ(vp.y, 20u);
  host_D8Matrix first = {};
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &first);
  // Someone else moves the device's viewport: the same rectangle is not sent again.
  const host_D8Viewport other = {0, 0, 50, 50, 0, 1};
  host_D8SetViewport(dd_Device, &other);
  d3d_SetViewport(1.4f, 2.0f, 200, 100, 10, 20, 4, 1000); // only field of view and aspect differ
  host_D8GetViewport(dd_Device, &vp);
  EXPECT_EQ(vp.width, 50u);
  host_D8Matrix same = {};
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &same);
  EXPECT_EQ(memcmp(&first, &same, sizeof first), 0);
  d3d_SetViewport(1.4f, 2.0f, 200, 100, 10, 20, 8, 1000);
  host_D8Matrix changed = {};
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &changed);
  EXPECT_NE(memcmp(&first, &changed, sizeof first), 0);
  const host_D8Matrix want = d3d_PerspectiveFovLH(1.4f, 2.0f, 8, 1000);
  EXPECT_EQ(memcmp(&want, &changed, sizeof want), 0);
}

TEST(FogRange, OfTheFrame) {
  struct Case {
    float e, distance, start;
    bool set;
    float want_start, want_end;
  } cases[] = {
      {50, 200, 120, true, 30, 50},        // the camera 50 above the floor
      {0, 200, 120, true, 0.6f, 1},        // e counts as 1
      {-5, 200, 120, true, 0.6f, 1},
      {300, 200, 120, true, 120, 200},     // beyond the fog distance: the configured range
      {50, 0, 120, false, 0, 0},           // no fog distance: the range stays
      {50, -10, 120, false, 0, 0},
  };
  for (const Case& c : cases) {
    float s = -1, e = -1;
    EXPECT_EQ(d3_FrameFogRange(c.e, c.distance, c.start, &s, &e), c.set) << c.e << " " << c.distance;
    if (!c.set) continue;
    EXPECT_NEAR(s, c.want_start, 1e-4) << c.e;
    EXPECT_NEAR(e, c.want_end, 1e-4) << c.e;
  }
}

TEST_F(Engine, BlendCacheSendsOnlyChanges) {
  d3d_SetRenderStates(&d3d_RenderSettingsRecord);
  d3d_BeginScene(true, 0xFF808080u, true);
  d3d_SetBlendMode(255, 0, 0, false, false);
  const int32_t after_first = d3d_StatesSent;
  d3d_SetBlendMode(255, 0, 0, false, false);
  EXPECT_EQ(d3d_StatesSent, after_first);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_FOGENABLE), 1u);
  // An additive part draws without fog, blended, without z writes; the next normal part gets fog back.
  d3d_SetBlendMode(255, D3D_BLEND_ADDITIVE, 0, false, false);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_FOGENABLE), 0u);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_DESTBLEND), uint32_t(HOST_D8BLEND_ONE));
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ZWRITEENABLE), 0u);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ZBIAS), 16u);
  d3d_SetBlendMode(255, 0, 0, false, false);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_FOGENABLE), 1u);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ZWRITEENABLE), 1u);
  // Translucent with the alpha test: reference 0; opaque with it: 191; two-sided: no culling.
  d3d_SetBlendMode(128, 0, 0, true, true);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ALPHAREF), 0u);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_CULLMODE), uint32_t(HOST_D8CULL_NONE));
  EXPECT_EQ(host_D8GetTextureStageState(dd_Device, 0, HOST_D8TSS_ALPHAOP), uint32_t(HOST_D8TOP_MODULATE));
  d3d_SetBlendMode(255, D3D_BLEND_REFLECTION, 0, true, false);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ALPHAREF), 191u);
  EXPECT_EQ(host_D8GetTextureStageState(dd_Device, 0, HOST_D8TSS_TEXCOORDINDEX),
            HOST_D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  const int32_t before = d3d_StatesSent;
  d3d_SetBlendMode(255, D3D_BLEND_REFLECTION, 0, true, false);
  EXPECT_EQ(d3d_StatesSent, before);
  d3d_EndScene();
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_FOGENABLE), 0u);
}

TEST_F(Engine, ZModeStaysZWithoutWBufferCaps) {
  EXPECT_FALSE(d3d_SetZMode(true));
  d3d_BeginScene(false, 0, true);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ZENABLE), uint32_t(HOST_D8ZB_TRUE));
  d3d_EndScene();
}

TEST_F(Engine, TexturesThroughTheFileSystemWithTheDivider) {
  const std::string root = ftree_MakeTemp("d8tex");
  std::vector<uint8_t> rgb(256 * 256 * 3, 200);
  const std::string pic = bmpw_Encode24(256, 256, rgb.data(), false);
  ASSERT_TRUE(ftree_WriteFile(root + "/pic.bmp", pic));
  ASSERT_TRUE(ftree_WriteFile(root + "/cut.bmp", pic.substr(0, pic.size() / 2)));
  std::vector<uint8_t> big(300 * 300 * 3, 10);
  ASSERT_TRUE(ftree_WriteFile(root + "/big.bmp", bmpw_Encode24(300, 300, big.data(), false)));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  host_D8Texture* slot = nullptr;
  d3d_TextureDivider = 1;
  d3d_LoadTexture("pic.bmp", HOST_D8FMT_R5G6B5, &slot, 1, 256, 256);
  ASSERT_NE(slot, nullptr);
  uint32_t w = 0, h = 0;
  host_D8TextureLevelSize(slot, 0, &w, &h);
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(h, 128u);
  // Cut, too big for its estimate, missing: the slot stays empty (and the old texture goes).
  for (const char* name : {"cut.bmp", "big.bmp", "none.bmp"}) {
    d3d_LoadTexture(name, HOST_D8FMT_R5G6B5, &slot, 1, 256, 256);
    EXPECT_EQ(slot, nullptr) << name;
  }
  const tp_m_stats before = m_GetStats();
  d3d_LoadTexture("pic.bmp", HOST_D8FMT_R5G6B5, &slot, 1, 256, 256);
  EXPECT_EQ(m_GetStats().cur_blocks, before.cur_blocks); // the read buffer is freed
  host_D8TextureRelease(slot);
  d3d_TextureDivider = 0;
  vfs_exit(0);
  ftree_Remove(root);
}

TEST_F(Engine, StartsAndShutsDownAgainAndAgain) {
  const d3_Settings s = Settings();
  const tp_m_stats start = m_GetStats();
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(d8::d3_Open(&s));
    EXPECT_TRUE(d3_EngineOpen);
    EXPECT_NE(d3t_RainBuffer, nullptr);
    EXPECT_NE(d3t_SnowBuffer, nullptr);
    EXPECT_EQ(host_D8BufferLength(d3t_SnowBuffer), 5376u);
    EXPECT_NEAR(d3_HalfViewAngleH, std::atan2(160.0f, 256.0f), 1e-5);
    d8::d3_DisposeAllUniverses();
    EXPECT_FALSE(d3_EngineOpen);
    EXPECT_EQ(d3t_RainBuffer, nullptr);
    const tp_m_stats now = m_GetStats();
    EXPECT_EQ(now.cur_blocks, start.cur_blocks) << round;
    EXPECT_EQ(now.cur_bytes, start.cur_bytes) << round;
  }
  // Through the hook the shell calls.
  d8_InstallDeviceHooks();
  ASSERT_TRUE(d8::d3_Open(&s));
  d3_Hook.d3_DisposeAllUniverses();
  EXPECT_FALSE(d3_EngineOpen);
  sv_ResetOps();
}

int32_t g_calls[8];
void count_objects() { g_calls[0]++; }
void count_particles() { g_calls[1]++; }
void count_sky() { g_calls[2]++; }
void count_floor() { g_calls[3]++; }

TEST_F(Engine, AFrameWithACameraAndNothingElse) {
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  memset(g_calls, 0, sizeof g_calls);
  d8_Draw.d3_DrawObjects = count_objects;
  d8_Draw.d3_par_DrawAll = count_particles;
  d8_Draw.d3_sky_Draw = count_sky;
  d8_Draw.d3_fl_Draw = count_floor;
  // No camera: nothing at all.
  d3_CurrentCamera = nullptr;
  d3_RenderScene(0, true);
  EXPECT_EQ(g_calls[0], 0);
  d3_CreateEditorCameras();
  ASSERT_NE(d3_CurrentCamera, nullptr);
  d3_fog_color = 0xFF336699u;
  d3_RenderScene(0, true);
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(g_calls[2], 1);
  EXPECT_EQ(g_calls[3], 0); // no floor
  EXPECT_EQ(d3_RenderDepth, 0);
  EXPECT_EQ(d3_NearestHit, 0.0f);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_AMBIENT), 0xFFFFFFFFu);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_LIGHTING), 0u);
  EXPECT_TRUE(Near(Pixel(5, 5), 0x336699, 2)) << std::hex << Pixel(5, 5);
  EXPECT_TRUE(Near(Pixel(W - 5, H - 5), 0x336699, 2));
  // The lines over the frame, then the present with a ramp.
  dd_BeginLines();
  dd_Line(0, 100, W - 1, 100, 0xFFFFFF00u);
  dd_EndLines();
  EXPECT_TRUE(Near(Pixel(50, 100), 0xFFFF00, 40)) << std::hex << Pixel(50, 100);
  dd_Flip();
}

TEST_F(Engine, FogOnlyWhileStartIsBeforeEnd) {
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d3_CreateEditorCameras();
  d3_FogOn = true;
  d3_FogLive = {100, 100 * 100, 50, 0}; // start after end
  d3_RenderScene(0, false);
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_FOGENABLE), 0u);
  d3_FogOn = false;
  d3_FogLive = {};
}

TEST_F(Engine, LostDeviceReleasesAndRecreatesEveryDefaultPoolObjectOnce) {
  host_Window* window = host_WindowOpen("d3d8", int32_t(W), int32_t(H), HOST_WINDOW_HEADLESS);
  ASSERT_NE(window, nullptr);
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  const host_D8Counts before = host_D8TestCounts(dd_Device);
  ASSERT_EQ(before.default_live, 3); // the line buffer, rain and snow
  // Not lost: nothing happens.
  EXPECT_FALSE(d8_CheckDeviceLost(0));
  host_D8TestLoseDevice(dd_Device);
  host_D8TestAllowReset(dd_Device);
  EXPECT_TRUE(d8_CheckDeviceLost(0));
  const host_D8Counts after = host_D8TestCounts(dd_Device);
  EXPECT_EQ(after.resets, 1);
  EXPECT_EQ(after.default_live, 3);
  EXPECT_EQ(after.default_released - before.default_released, 3);
  EXPECT_EQ(after.default_created - before.default_created, 3);
  EXPECT_EQ(dd_TestDevice(), HOST_D8_OK);
  // The default states and the view are back on the device.
  EXPECT_EQ(host_D8GetRenderState(dd_Device, HOST_D8RS_ALPHAFUNC), uint32_t(HOST_D8CMP_GREATER));
  host_D8Matrix proj = {};
  host_D8GetTransform(dd_Device, HOST_D8TS_PROJECTION, &proj);
  EXPECT_NE(proj.m[2][3], 0.0f);
  // Lost and never resettable: the wait gives up and nothing is released.
  host_D8TestLoseDevice(dd_Device);
  EXPECT_FALSE(d8_CheckDeviceLost(0));
  EXPECT_EQ(host_D8TestCounts(dd_Device).default_live, 3);
  host_WindowClose(window);
}

TEST_F(Engine, GammaFromTheSettings) {
  // Neutral settings give the identity: channel brightness 0 with the all-channel 0.5.
  ls_Settings.brightness_r = ls_Settings.brightness_g = ls_Settings.brightness_b = 0.0f;
  ls_Settings.brightness_a = 0.5f;
  ls_Settings.contrast_r = ls_Settings.contrast_g = ls_Settings.contrast_b = ls_Settings.contrast_a = 1.0f;
  ls_Settings.gamma_r = ls_Settings.gamma_g = ls_Settings.gamma_b = ls_Settings.gamma_a = 1.0f;
  ls_ApplyGammaSettings();
  EXPECT_NEAR(dd_GammaOffset[0], 0.0f, 1e-6);
  EXPECT_NEAR(dd_GammaRamp.red[128], 128 * 257, 2);
  host_D8GammaRamp on_device = {};
  host_D8GetGammaRamp(dd_Device, &on_device);
  EXPECT_EQ(memcmp(&on_device, &dd_GammaRamp, sizeof on_device), 0);
}

} // namespace

namespace {

// Rain's lines and snow's triangles, pre-transformed, through this build's weather buffers.
TEST_F(Engine, RainLinesAndSnowTrianglesAreDrawnThroughTheWeatherBuffers) {
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallDeviceHooks();
  ASSERT_NE(d3t_RainBuffer, nullptr);
  ASSERT_NE(d3t_SnowBuffer, nullptr);
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  const auto v = [](float x, float y) { return D3D_VERTEX_STRUCT{x, y, 0.01f, 1.0f, 0xFFFFFFFFu, 0u, 0.0f, 0.0f}; };
  // A batch larger than the buffer draws what fits, not past it.
  std::vector<D3D_VERTEX_STRUCT> lines;
  for (int32_t i = 0; i < 200; i++) lines.push_back(v(10.0f, 10.0f + float(i)));
  lines[0] = v(10.0f, 20.0f), lines[1] = v(200.0f, 20.0f);
  lines[190] = v(10.0f, 100.0f), lines[191] = v(200.0f, 100.0f); // past the 128 that fit
  ASSERT_TRUE(d3_Hook.d3d_BeginScene(false, 0, true));
  d3_Hook.d3d_SetBlendMode(true, false, false);
  d3_Hook.d3d_DrawLines(lines.data(), int32_t(lines.size()));
  D3D_VERTEX_STRUCT tri[4] = {v(220, 120), v(300, 200), v(220, 200), v(0, 0)};
  d3_Hook.d3d_SetBlendMode(true, true, false);
  d3_Hook.d3d_DrawTriangles(tri, 4); // the fourth vertex makes no triangle
  d3_Hook.d3d_EndScene();
  EXPECT_TRUE(Near(Pixel(100, 20), 0xFFFFFF, 40)) << std::hex << Pixel(100, 20);
  EXPECT_TRUE(Near(Pixel(100, 100), 0x000000, 8));
  EXPECT_TRUE(Near(Pixel(100, 60), 0x000000, 8));
  EXPECT_TRUE(Near(Pixel(240, 190), 0xFFFFFF, 40)) << std::hex << Pixel(240, 190);
  EXPECT_TRUE(Near(Pixel(290, 130), 0x000000, 8)); // beside the triangle
}

} // namespace
