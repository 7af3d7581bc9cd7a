// The demo data's scenes through game-d3d8's object drawing, in process: the town's houses and
// stalls lit by the sun and the square's lamps, and the joinery's work room under the room
// light preset with its translucent parts deferred and the wall mirror reflecting the room.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_light.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "display/io_hooks.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "host/system.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "shell/sv_ops.h"
#include "tests/d3d8/d8_support.h"

using namespace d8test;
using namespace d8;

namespace {

constexpr uint32_t FOG = 0x94A8C0;

class DemoScene : public ::testing::Test {
protected:
  void SetUp() override {
    host_SetHeadless(true);
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
    ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_BASE, VFS_MODE_UPPER), 1);
    // The configuration the program installs, and its engine settings.
    r3_InstallHooks();
    d8_InstallHooks();
    const d3_Settings s = d8_EngineSettings(int32_t(W), int32_t(H), 1, 0);
    ASSERT_TRUE(d8::d3_Open(&s));
    d3_CreateEditorCameras();
  }
  void TearDown() override {
    d8::d3_DisposeAllUniverses();
    vfs_exit(0);
    CloseDevice();
    // The program's hooks go with the program's configuration.
    d8_ResetDraw();
    d3_ResetHooks();
    io_ResetHooks();
    sv_ResetOps();
  }
  void load(const char* name) {
    const std::string file = std::string("scenes/") + name + ".ed3";
    ASSERT_TRUE(d3_LoadScene(file.c_str(), nullptr, nullptr, name));
  }
  void frame() {
    d3_fog_color = 0xFF000000u | FOG;
    d8::d3_RenderScene(0, true);
  }
  int32_t unlike_fog() {
    int32_t n = 0;
    for (int32_t y = 0; y < int32_t(H); y += 8)
      for (int32_t x = 0; x < int32_t(W); x += 8) n += !Near(Pixel(x, y), FOG, 24);
    return n;
  }
};

// The town's sun is a directed light flagged as the floor's: it lights the ground, while the
// buildings take the ambient light and the lamps.
TEST_F(DemoScene, TheTownsBuildingsAreDrawnLitByTheLampsNotByTheFloorsSun) {
  load("stadt_Augsburg");
  d3_Hook.d3_SetOutdoorLightParams();
  frame();
  EXPECT_GE(d3_ObjectsDrawn, 10);
  EXPECT_GT(d3_PartsDrawn, d3_ObjectsDrawn);
  int32_t suns = 0;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_DIRECTED, [](d3_Object* o, void* n) {
    if (o->type == D3_TYPE_DIRECTED && (o->flags_b & D3_B_DIRECTED) && o->light.y > 0.0f) ++*static_cast<int32_t*>(n);
    return int32_t(1);
  }, &suns);
  EXPECT_GE(suns, 1);
  for (const d8_ListedLight& l : d3_Lists.directional) EXPECT_FALSE(l.obj->flags_b & D3_B_DIRECTED) << l.obj->name;
  EXPECT_EQ(d3_Lists.point.size(), 2u); // the square's two lamps
  EXPECT_NEAR(d3_LightConst.kp, 0.008f, 1e-7);
  // A good part of the view is buildings, not fog.
  EXPECT_GT(unlike_fog(), int32_t(W * H / 64 / 5));
  // The lamps flicker: their values stay within their amount.
  for (const d8_ListedLight& l : d3_Lists.point) {
    ASSERT_NE(l.obj->light_info, nullptr);
    const float v = d8_FlickerValue(l.obj);
    EXPECT_GE(v, 1.0f - l.obj->light_info->flicker_range - 1e-5f);
    EXPECT_LE(v, 1.0f + l.obj->light_info->flicker_range + 1e-5f);
  }
}

TEST_F(DemoScene, TheJoineryRoomUnderTheRoomPresetWithItsMirrorAndTranslucentParts) {
  load("ob_ob_TISCHLEREI");
  d3_Hook.d3_SetRoomLightParams();
  frame();
  EXPECT_GE(d3_ObjectsDrawn, 3);
  EXPECT_GT(d3_PartsDeferred, 0);
  ASSERT_NE(d3_MirrorObject, nullptr);
  EXPECT_STREQ(d3_MirrorObject->name, "Spiegel");
  EXPECT_GT(d3_MirrorObjectsDrawn, 0);
  EXPECT_FALSE(d3d_MirrorPass);
  EXPECT_GT(unlike_fog(), int32_t(W * H / 64 / 10));
  // The bench lamp in a device slot with the room's attenuation.
  ASSERT_EQ(d3_Lists.point.size(), 1u);
  const d3_Object* lamp = d3_Lists.point[0].obj;
  // An object right under the lamp gets it (lighting as the frame's objects have it).
  host_D8SetRenderState(dd_Device, HOST_D8RS_LIGHTING, 1);
  d3_Vec3 under[9];
  for (d3_Vec3& p : under) p = {d3_Lists.point[0].pos.x, d3_Lists.point[0].pos.y - 20.0f, d3_Lists.point[0].pos.z};
  ASSERT_GE(d3_SetObjectLights(10.0f, 1.0f, under), 1);
  bool found = false;
  for (uint32_t slot = 0; slot < 8; slot++) {
    host_D8Light l = {};
    int32_t on = 0;
    host_D8GetLight(dd_Device, slot, &l);
    host_D8GetLightEnable(dd_Device, slot, &on);
    if (!on || l.type != HOST_D8LIGHT_POINT) continue;
    found = true;
    EXPECT_NEAR(l.attenuation1, 0.001f * lamp->light.z + 0.001f + FLT_EPSILON, 1e-6);
    EXPECT_FLOAT_EQ(l.range, lamp->light.x);
  }
  EXPECT_TRUE(found);
}

} // namespace
