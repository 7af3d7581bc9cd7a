// game-d3d8's shadows on the stand-in (texture sides, colours, slots per light, re-rendering
// only after a move, the simple quad, the height-map grid's holes, the demo town's shadows on
// its floor) and its universe switch (the current universe, an empty one, floor to floorless
// and back, the quick switch's fog).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_fl.h"
#include "d3d8/d8_light.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_shadow.h"
#include "d3d8/d8_sm.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "host/system.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "render3d/d3s.h"
#include "tests/d3d8/d8_support.h"

using namespace d8test;
using namespace d8;

namespace {

// Checks the shadow code from its bare rules up to whole rendered frames, and then the switch
// between universes. The first two tests call the side and colour rules alone, without a device.
// The others run on D8Shadows, which opens a device and the engine; they cast directly or render a
// frame, and read the outcome from the slots in an object's draw data, from the counters of
// rendered and drawn slots, and from the back buffer. Settings, hooks and counters are global, so
// the tests and the fixture restore or clear what they depend on.
TEST(D8ShadowRules, SidesDoubleByTheBoxDiagonalUpToTheMaximum) {
  const d8_ShadowSettings saved = d3s_Settings;
  // The limits allow two doublings, 32 to 64 to 128. The steps include their lower end: 59.9 still
  // gives 32 and exactly 60 gives 64, while 5000 stops at the maximum.
  d3s_Settings.min_side = 32, d3s_Settings.max_side = 128, d3s_Settings.size_by_box = true;
  const struct {
    float diagonal;
    int32_t side;
  } cases[] = {{10.0f, 32}, {59.9f, 32}, {60.0f, 64}, {150.0f, 64}, {200.0f, 128}, {5000.0f, 128}};
  for (const auto& c : cases) EXPECT_EQ(d3s_TextureSide(c.diagonal), c.side) << c.diagonal;
  // The record changes between calls, so the side must follow its current values: 500 gives 64
  // under the lower maximum, and with size_by_box off the diagonal no longer counts and the
  // minimum, 32, comes back.
  d3s_Settings.max_side = 64;
  EXPECT_EQ(d3s_TextureSide(500.0f), 64);
  d3s_Settings.size_by_box = false;
  EXPECT_EQ(d3s_TextureSide(500.0f), 32);
  // No fixture restores this global record. The checks above are EXPECTs, which carry on after a
  // failure, so this line is reached even then.
  d3s_Settings = saved;
}

// With alpha, half the intensity becomes the alpha byte over the light's own colour: 200 gives
// 100, or 0x64. Without alpha the colour is inverted and scaled by that same value: for 255, 128,
// 0 at 200 the channels are 0, 127 * 100 / 255 = 49 (0x31) and 100 (0x64). Intensity 1000 halves
// to 500 and is held at 255, and the channels 300 and -5 become 255 and 0.
TEST(D8ShadowRules, ColoursWithAndWithoutAnAlphaFormat) {
  d3_Object l = {};
  const struct {
    d3_Vec3 colour;
    float intensity;
    uint32_t alpha, plain;
  } cases[] = {
      {{0, 0, 0}, 255.0f, 0x7F000000u, 0xFF7F7F7Fu},
      {{255, 128, 0}, 200.0f, 0x64FF8000u, 0xFF003164u},
      {{255, 255, 255}, 255.0f, 0x7FFFFFFFu, 0xFF000000u},
      {{300, -5, 0}, 1000.0f, 0xFFFF0000u, 0xFF00FFFFu}, // clamped before the conversion
  };
  for (const auto& c : cases) {
    l.colour = c.colour;
    l.light.y = c.intensity;
    EXPECT_EQ(d3s_ShadowColour(&l, true), c.alpha) << std::hex << c.alpha;
    EXPECT_EQ(d3s_ShadowColour(&l, false), c.plain) << std::hex << c.plain;
  }
}

constexpr uint32_t FOG = 0x94A8C0;

// Gives each test a device, the game data, the Direct3D 8 hooks and an opened engine, but no
// scene; tests call load() themselves. The hooks are reset before the installers fill them, and
// d3_Open comes last, once the device, files and hooks it may use are in place.
class D8Shadows : public ::testing::Test {
protected:
  d3d_RenderSettings saved_settings = {};
  void SetUp() override {
    host_SetHeadless(true);
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
    ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_BASE, VFS_MODE_UPPER), 1);
    r3_InstallHooks();
    d8_InstallObjectHooks();
    d8_InstallFloorHooks();
    d8_InstallWalkGridHooks();
    d8_InstallShadowHooks();
    d3_Hook.d3_SetUniverse = d8::d3_SetUniverse;
    // Saved before the shadow setting is changed, since TearDown writes this copy back for later
    // tests.
    saved_settings = d3d_RenderSettingsRecord;
    d3d_RenderSettingsRecord.set_shadows(1);
    d3_Settings s = {};
    s.screen_width = W, s.screen_height = H, s.bits = 16, s.windowed = 1;
    s.polygon_capacity = 64000, s.texture_count = 4096, s.hicolour_capacity = 8, s.z_depth = 32;
    // Copies four characters without a terminator; s was zero-initialised, so whatever follows
    // them in the field stays zero.
    memcpy(s.compressed_format, "DXT1", 4);
    s.floor_flag = 1, s.shadow_size = 32;
    s.view_width = float(W), s.view_height = float(H), s.near_z = 4.0f, s.far_z = 12000.0f;
    // Scales the focal length with the picture width: at W = 320 the divisor is 2 and the focal
    // length 256, which keeps the viewing angle of 512 at a width of 640.
    s.focal = 512.0f / (640.0f / float(W));
    ASSERT_TRUE(d8::d3_Open(&s));
    d3_CreateEditorCameras();
  }
  void TearDown() override {
    // The universes go first, while the device and hooks are still there, because their objects
    // can own buffers and textures made on that device. The hooks are reset last.
    d8::d3_DisposeAllUniverses();
    d3d_RenderSettingsRecord = saved_settings;
    vfs_exit(0);
    CloseDevice();
    d8_ResetDraw();
    d3_ResetHooks();
  }
  // A failed ASSERT leaves only this helper, not the test that called it. That is why the tests
  // check the floor, camera or caster they need right after loading.
  void load(const char* name) {
    const std::string file = std::string("scenes/") + name + ".ed3";
    ASSERT_TRUE(d3_LoadScene(file.c_str(), nullptr, nullptr, name));
  }
  // Sets the fog colour before each rendering, with the alpha byte made opaque: 0xFF94A8C0.
  void frame() {
    d3_fog_color = 0xFF000000u | FOG;
    d8::d3_RenderScene(0, true);
  }
  // A caster of the scene: a mesh with draw data, geometry and the casts-shadows flag.
  static d3_Object* caster() {
    d3_Object* found = nullptr;
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, [](d3_Object* o, void* user) {
      auto** f = static_cast<d3_Object**>(user);
      // The lambda has no captures, so the result travels through the user pointer. The test for
      // an empty result keeps the first match, even if the walk should visit more objects. Blob
      // casters are left out because they get the simple quad instead of a rendered shadow.
      if (!*f && o->draw && o->lod && o->lod->geometry && (o->flags_b & D3_B_SHADOWS) && !(o->flags_b & D3_B_BLOBSHADOW))
        *f = o;
      return *f ? 0 : 1;
    }, &found);
    return found;
  }
};

// Checks what the fixture's d3_Open has set up, then calls d3s_Init again on the same device with
// other arguments. The targets made at the start are for the sides 32, 64 and 128.
TEST_F(D8Shadows, TheFormatAndTargetsOfTheStartUp) {
  EXPECT_EQ(d3s_Settings.min_side, 32);
  EXPECT_EQ(d3s_Settings.max_side, 128);
  EXPECT_TRUE(d3s_Settings.alpha_format);
  EXPECT_EQ(d3s_Settings.format, uint32_t(HOST_D8FMT_A8));
  EXPECT_TRUE(d3s_Settings.render_target);
  for (host_D8RenderToSurface* t : d3s_Targets) EXPECT_NE(t, nullptr);
  EXPECT_EQ(d3s_CacheCount, 256);
  // Without alpha: the first plain format the adapter renders.
  d8::d3s_Init(32, 128, 256, 32, 0, 0, 32);
  EXPECT_FALSE(d3s_Settings.alpha_format);
  EXPECT_EQ(d3s_Settings.format, uint32_t(HOST_D8FMT_X8R8G8B8));
  EXPECT_TRUE(d3s_Settings.render_target);
  // A maximum of 512 has three targets, 32, 64 and 128.
  d8::d3s_Init(32, 512, 16, 32, 0, 1, 32);
  // The maximum side may exceed the largest target: 512 is accepted as a setting, yet 256 has no
  // target and null is the regular answer for it.
  EXPECT_EQ(d3s_Settings.max_side, 512);
  EXPECT_NE(d3s_TargetOf(128), nullptr);
  EXPECT_EQ(d3s_TargetOf(256), nullptr);
}

// Renders the town four times: at first, unchanged, with one caster moved, and with shadows off
// and the caster back in place. The rendered count has to start again with each frame, or the
// second could not show 0.
TEST_F(D8Shadows, TheTownsCastersShadeTheFloorAndRenderOnlyAfterAMove) {
  load("stadt_Augsburg");
  d3_Hook.d3_SetOutdoorLightParams();
  ASSERT_NE(d3_CurrentFloor, nullptr);
  frame();
  ASSERT_GE(d3_Lists.shadow_lights.size(), 1u);
  EXPECT_GT(d3s_SlotsRendered, 0);
  EXPECT_GT(d3s_SlotsDrawn, 0);
  std::vector<uint32_t> with(W * H), without(W * H);
  // Kept from the first frame, before anything moves, for the comparison at the end. The size is
  // given in pixels, 320 * 240 = 76800, not in bytes.
  ASSERT_NE(host_D8ReadBackBuffer(dd_Device, with.data(), with.size()), 0);
  // Nothing moved: nothing renders again, the meshes are drawn as they are.
  frame();
  EXPECT_EQ(d3s_SlotsRendered, 0);
  EXPECT_GT(d3s_SlotsDrawn, 0);
  // A moved caster renders again.
  d3_Object* c = nullptr;
  // Takes the first drawn object whose slot 0 already holds a real shadow with triangles. Moving
  // an object without one, or one with the fixed quad, would not show that a move causes a new
  // rendering.
  for (d3_Object* o : d3_Lists.draw)
    if (!c && o->draw && (o->flags_d & D3_D_SHADOWSALWAYS) && o->draw->shadows[0].primitives > 0 && !o->draw->shadows[0].blob)
      c = o;
  ASSERT_NE(c, nullptr);
  d3_Vec3 p = c->pos;
  // Five units are well beyond the tolerance of 1.0 within which a shadow is kept.
  p.x += 5.0f;
  d3_SetObjectPos(c, &p);
  frame();
  EXPECT_GE(d3s_SlotsRendered, 1);
  // Without the shadow level no shadows are drawn, and the picture is lighter somewhere.
  d3d_SettingsWords[1] = 0;
  // Cleared by hand, so the 0 expected below does not depend on a frame without shadows resetting
  // the counter.
  d3s_SlotsDrawn = 0;
  // Puts the caster back where it stood in the first picture, so that the two pictures differ by
  // their shadows and not by its position.
  p.x -= 5.0f;
  d3_SetObjectPos(c, &p);
  frame();
  EXPECT_EQ(d3s_SlotsDrawn, 0);
  ASSERT_NE(host_D8ReadBackBuffer(dd_Device, without.data(), without.size()), 0);
  int32_t darker = 0;
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      const uint32_t a = with[y * W + x], b = without[y * W + x];
      const int32_t ga = int32_t((a >> 8) & 0xFF), gb = int32_t((b >> 8) & 0xFF);
      // Compares the green bytes and asks for a gap of more than 8, so that slight rounding
      // differences do not count: 100 against 109 is darker, 100 against 108 is not.
      darker += ga + 8 < gb;
    }
  EXPECT_GT(darker, 50);
}

// Casts one object's shadow directly, without frames, so nothing but these calls moves the
// counter: 1 after the first cast, 2 after the long move, 5 after three more lights and 6 after
// the reset.
TEST_F(D8Shadows, SlotsPerLightTheToleranceAndAFifthLight) {
  load("stadt_Augsburg");
  d3_Object* c = caster();
  ASSERT_NE(c, nullptr);
  d3_Object lights[5] = {};
  for (int32_t i = 0; i < 5; i++) {
    d3_Object& l = lights[i];
    l.type = D3_TYPE_SHADOWLIGHT;
    l.flags_b = D3_B_SHADOWS;
    l.light.y = 255.0f;
    d3_MatrixIdentity(&l.matrix);
    // The lights stand 400 above the caster and 50 apart. Slots are matched by the light's
    // address, so the array has to stay in place during the casts.
    l.pos = {c->pos.x + 50.0f * float(i), c->pos.y + 400.0f, c->pos.z};
  }
  d3s_SlotsRendered = 0;
  EXPECT_EQ(d8::d3s_CastShadow(c, &lights[0], d3_CurrentFloor), 1);
  EXPECT_EQ(d3s_SlotsRendered, 1);
  d3s_ShadowSlot* first = &c->draw->shadows[0];
  ASSERT_EQ(first->light, &lights[0]);
  d3_ts_Texture* t = first->texture;
  EXPECT_GT(first->primitives, 0);
  // The same light: the same slot, nothing rendered while the caster moves less than 1.0.
  c->pos.x += 0.5f;
  d8::d3s_CastShadow(c, &lights[0], d3_CurrentFloor);
  EXPECT_EQ(d3s_SlotsRendered, 1);
  EXPECT_EQ(first->texture, t);
  // The caster is now 2.0 from where its shadow was last rendered, as the step of 0.5 caused no
  // rendering. That is beyond 1.0, so the same slot renders again.
  c->pos.x += 1.5f;
  d8::d3s_CastShadow(c, &lights[0], d3_CurrentFloor);
  EXPECT_EQ(d3s_SlotsRendered, 2);
  // Each other light its own slot; a fifth finds none.
  for (int32_t i = 1; i < 4; i++) {
    EXPECT_EQ(d8::d3s_CastShadow(c, &lights[i], d3_CurrentFloor), 1) << i;
    EXPECT_EQ(c->draw->shadows[i].light, &lights[i]);
  }
  // The four slots are taken and none is given up for the newcomer: the call returns 0 and the
  // earlier lights keep theirs.
  EXPECT_EQ(d8::d3s_CastShadow(c, &lights[4], d3_CurrentFloor), 0);
  for (const d3s_ShadowSlot& s : c->draw->shadows) EXPECT_NE(s.light, &lights[4]);
  // Its own reset renders again; freeing lets the slots go with their buffers.
  d8::d3s_ResetObjectShadows(c);
  d8::d3s_CastShadow(c, &lights[0], d3_CurrentFloor);
  // Two renderings for light 0, three for lights 1 to 3 and one after the reset; the refused fifth
  // light added nothing.
  EXPECT_EQ(d3s_SlotsRendered, 6);
  d8::d3s_FreeObjectShadows(c);
  for (const d3s_ShadowSlot& s : c->draw->shadows) {
    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(s.vb, nullptr);
  }
}

// Turns an ordinary caster into one with a fixed shadow, casts once, and reads the vertex and
// index buffers back to check the quad's place, texture coordinates, colour and triangles.
TEST_F(D8Shadows, AFixedShadowIsTheSimpleQuadOfTheStockTexture) {
  load("stadt_Augsburg");
  d3_Object* c = caster();
  ASSERT_NE(c, nullptr);
  c->flags_b |= D3_B_BLOBSHADOW;
  d3_Object l = {};
  l.type = D3_TYPE_SHADOWLIGHT, l.flags_b = D3_B_SHADOWS, l.light.y = 255.0f;
  d3_MatrixIdentity(&l.matrix);
  l.pos = {c->pos.x, c->pos.y + 300.0f, c->pos.z};
  ASSERT_EQ(d8::d3s_CastShadow(c, &l, d3_CurrentFloor), 1);
  const d3s_ShadowSlot& s = c->draw->shadows[0];
  ASSERT_NE(s.texture, nullptr);
  EXPECT_STREQ(s.texture->name, "Schatten");
  EXPECT_EQ(s.primitives, 2);
  EXPECT_EQ(s.vertices, 4);
  d3_Vec3 w;
  d3_GetWorldPos(c, &c->pos, &w);
  // The quad is expected to lie flat, 5 units above the distance the caster function returns, with
  // the same height at its four corners.
  const float h = d3s_GetCasterDistance(c, c->lod) + 5.0f;
  uint8_t* bytes = nullptr;
  // 96 bytes are four vertices of 24: three floats of position, a 32-bit colour and two texture
  // floats. V below has to match this layout, because the bytes are copied straight into it.
  ASSERT_GE(host_D8BufferLock(s.vb, 0, 96, &bytes, 0), 0);
  struct V {
    float x, y, z;
    uint32_t c;
    float u, v;
  } v[4];
  // Copied before the unlock, since the pointer may be used only while the buffer is locked.
  memcpy(v, bytes, sizeof v);
  host_D8BufferUnlock(s.vb);
  // The columns are x, z, u and v. The quad is 32 units wide around the caster's world position,
  // and v runs from 0 at the larger z to 1 at the smaller.
  const float want[4][5] = {{w.x - 16, w.z + 16, 0, 0}, {w.x + 16, w.z + 16, 1, 0}, {w.x - 16, w.z - 16, 0, 1},
                            {w.x + 16, w.z - 16, 1, 1}};
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_NEAR(v[i].x, want[i][0], 1e-3) << i;
    EXPECT_NEAR(v[i].z, want[i][1], 1e-3) << i;
    EXPECT_NEAR(v[i].y, h, 1e-3) << i;
    EXPECT_EQ(v[i].u, want[i][2]) << i;
    EXPECT_EQ(v[i].v, want[i][3]) << i;
    // The light is black with intensity 255, so this is the first row of the colour test: half
    // alpha over black.
    EXPECT_EQ(v[i].c, 0x7F000000u) << i;
  }
  uint16_t idx[6];
  ASSERT_GE(host_D8BufferLock(s.ib, 0, 12, &bytes, 0), 0);
  memcpy(idx, bytes, sizeof idx);
  host_D8BufferUnlock(s.ib);
  // Two triangles share the edge from corner 1 to corner 2 and turn the same way, so culling
  // treats both alike.
  const uint16_t want_idx[6] = {0, 1, 2, 1, 3, 2};
  EXPECT_EQ(memcmp(idx, want_idx, sizeof idx), 0);
  c->flags_b &= uint8_t(~D3_B_BLOBSHADOW);
}

TEST_F(D8Shadows, TheHeightMapGridLeavesHolesAtSteepSteps) {
  // A 5 × 5 height map, flat at 10 but for a column at 60 (steps of 50 units against 25).
  std::vector<uint8_t> hm(25, 10);
  // The entries are 3, 8, 13, 18 and 23. Both cell columns that touch this line, 2 and 3, have
  // every triangle across the step, so only 2 * 4 cells * 2 triangles = 16 remain.
  for (int32_t z = 0; z < 5; z++) hm[size_t(z * 5 + 3)] = 60;
  d3s_ShadowSlot s = {};
  // The slot holds a plain pointer into the vector. The later fill rewrites the heights in place,
  // so the pointer stays valid; resizing the vector could break it.
  s.receiver = hm.data();
  s.receiver_size = 5;
  s.cell_size = {10.0f, 1.0f, -10.0f};
  s.origin = {0.0f, 0.0f, 0.0f};
  // Room for the full grid, 25 points and 4 * 4 * 2 = 32 triangles, so the same buffers serve the
  // flat case too.
  ASSERT_TRUE(d3s_SlotBuffers(&s, 25, 32));
  const int32_t written = d3s_ProjectOntoObjects(&s, 0, 4, 0, 4, 0.0f, 0.0f, 0.25f, 0.25f);
  // 16 cells: columns 0 and 1 whole (16 triangles), the cells beside the step none of theirs
  // that touch it.
  EXPECT_EQ(written, 16);
  // Flat everywhere: every triangle.
  std::fill(hm.begin(), hm.end(), uint8_t(10));
  EXPECT_EQ(d3s_ProjectOntoObjects(&s, 0, 4, 0, 4, 0.0f, 0.0f, 0.25f, 0.25f), 32);
  // This slot belongs to no object, so its buffers have to be released here, before TearDown
  // closes the device.
  d3s_ReleaseSlotBuffers(&s);
}

// ---- the universe switch ----

struct FogCall {
  int32_t calls = 0;
  float start = 0, end = 0;
};
// Global because the recording hook is a lambda without captures.
FogCall g_fog;

// The height grid and camera pointers must survive a switch to the universe already in use. The
// numbers 64 and -1 are refused whether the switch is full or quick.
TEST_F(D8Shadows, SwitchingToTheCurrentUniverseOnlySetsTheFlag) {
  load("stadt_Augsburg");
  d3_UniverseSwitched = 0;
  d3sm_SuperMap* hm = d3_HeightGrid;
  d3_Object* cam = d3_MainCamera;
  EXPECT_TRUE(d8::d3_SetUniverse(d3_CurrentUniverse, false));
  EXPECT_EQ(d3_UniverseSwitched, 1);
  EXPECT_EQ(d3_HeightGrid, hm);
  EXPECT_EQ(d3_MainCamera, cam);
  EXPECT_FALSE(d8::d3_SetUniverse(64, false));
  EXPECT_FALSE(d8::d3_SetUniverse(-1, true));
}

// The second argument chooses the quick switch. Quick switches first visit universe 5 to fill it
// and return to the town; then full switches go there and back, and these make the height map,
// reset the slots and free the map again.
TEST_F(D8Shadows, FloorToFloorlessAndBackMakesAndFreesTheHeightMap) {
  load("stadt_Augsburg");
  ASSERT_NE(d3_CurrentFloor, nullptr);
  d3_Object* town_cam = d3_MainCamera;
  ASSERT_NE(town_cam, nullptr);
  const d3_Vec3 town_pos = town_cam->pos;
  // A floorless universe with a caster whose slot holds a texture.
  ASSERT_EQ(d3_Universes[5].first, nullptr);
  ASSERT_TRUE(d8::d3_SetUniverse(5, true));
  ASSERT_NE(d3_MainCamera, nullptr); // the default camera of an empty universe
  EXPECT_EQ(d3_MainCamera->pos.z, -256.0f);
  d3_Object* m = SpawnObject(D3_TYPE_MESH, "caster");
  ASSERT_NE(m, nullptr);
  d3_LinkObject(nullptr, m);
  AddObjectDrawData(m);
  ASSERT_NE(m->draw, nullptr);
  m->flags_b |= D3_B_SHADOWS;
  d3_ts_Texture fake = {};
  // A texture on the stack serves as a marker that the slot is in use, and the direction is made
  // non-zero so that its reset can be seen.
  m->draw->shadows[0].texture = &fake;
  m->draw->shadows[0].direction = {1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(d8::d3_SetUniverse(0, true));
  EXPECT_EQ(d3_MainCamera, town_cam);
  // Removes a height map left from before, so that the one found after the full switch must have
  // been made by it.
  if (d3_HeightGrid) {
    d3sm_Free(d3_HeightGrid);
    d3_HeightGrid = nullptr;
  }
  // Full switch to the floorless one: the height map made, the slots reset.
  ASSERT_TRUE(d8::d3_SetUniverse(5, false));
  EXPECT_NE(d3_HeightGrid, nullptr);
  EXPECT_EQ(m->draw->shadows[0].direction.x, 0.0f);
  EXPECT_EQ(m->draw->shadows[0].direction.z, 0.0f);
  // And back: freed; the camera and its pose are the town's again.
  ASSERT_TRUE(d8::d3_SetUniverse(0, false));
  EXPECT_EQ(d3_HeightGrid, nullptr);
  EXPECT_EQ(d3_MainCamera, town_cam);
  EXPECT_EQ(d3_CurrentCamera, town_cam);
  EXPECT_EQ(town_cam->pos.x, town_pos.x);
  // Takes the stack texture out of the slot before it goes out of scope and TearDown disposes of
  // the universe.
  m->draw->shadows[0].texture = nullptr;
}

// The town holds 100 to 500 and universe 7 holds 200 to 900. The quick return brings 100 back into
// the globals without calling the fog hook; the full switch to 7 then calls it once, with 200 and
// 900.
TEST_F(D8Shadows, AQuickSwitchKeepsTheDeviceFogOfTheUniverseLeft) {
  load("stadt_Augsburg");
  g_fog = {};
  d3_Hook.d3_SetFog = [](float start, float end, uint32_t colour) {
    g_fog.calls++, g_fog.start = start, g_fog.end = end;
    return colour;
  };
  d3_FogStart = 100.0f, d3_FogEnd = 500.0f;
  ASSERT_TRUE(d8::d3_SetUniverse(7, true));
  d3_FogStart = 200.0f, d3_FogEnd = 900.0f;
  ASSERT_TRUE(d8::d3_SetUniverse(0, true));
  EXPECT_EQ(g_fog.calls, 0);
  EXPECT_EQ(d3_FogStart, 100.0f); // the stored values are the new universe's
  ASSERT_TRUE(d8::d3_SetUniverse(7, false));
  EXPECT_EQ(g_fog.calls, 1);
  EXPECT_EQ(g_fog.start, 200.0f);
  EXPECT_EQ(g_fog.end, 900.0f);
  d3_Hook.d3_SetFog = d3_SetFogEngine;
}

} // namespace
