// The polygon list, its sort and the hardware pass over a fabricated scene, the frame entry,
// picking, and the 2D fan, with recording fakes on the device entries of the hook table.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_frame.h"

#include "engine3d/d3_morph.h"
#include "engine3d/d3_view.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

// Everything the fake device entries record. The fakes are lambdas that capture nothing, so they
// reach the one shared record through dev(), and the tests read it there after the engine call.
struct DeviceLog {
  int scenes_begun = 0, scenes_ended = 0, clears = 0, fans = 0;
  std::vector<int32_t> draws;                   // vertex counts
  std::vector<const host_D3DTexture*> textures; // set on stage 0, in order
  std::vector<D3D_VERTEX_STRUCT> fan;
  D3D_VERTEX_STRUCT buffer[2048];
};
DeviceLog& dev() {
  static DeviceLog log;
  return log;
}

d3_ts_Texture g_table[8];

void install_device() {
  // Start from an empty record, since the static one outlives each test and would carry its counts
  // into the next.
  dev() = DeviceLog{};
  d3_Hook.d3d_BeginScene = [](bool, uint32_t, bool) {
    dev().scenes_begun++;
    // With false returned here the hardware pass goes on to draw and to end the scene, which the
    // scene counts below rely on.
    return false;
  };
  d3_Hook.d3d_EndScene = [] { dev().scenes_ended++; };
  d3_Hook.d3d_ClearViewport = [] { dev().clears++; };
  d3_Hook.d3d_GetVertexBuffer = [](int32_t* capacity) {
    *capacity = 2048;
    return dev().buffer;
  };
  d3_Hook.d3d_DrawTriangles = [](D3D_VERTEX_STRUCT*, int32_t n) { dev().draws.push_back(n); };
  d3_Hook.d3d_SetTexture = [](host_D3DTexture* t) {
    dev().textures.push_back(t);
    return 0u;
  };
  d3_Hook.d3d_DrawFan = [](const D3D_VERTEX_STRUCT* v, int32_t n) {
    dev().fans++;
    // Copy the vertices, so that a test can read them once the call has returned.
    dev().fan.assign(v, v + n);
  };
  // A texture's index is its position in g_table, so &g_table[5] gives 5. Only textures from that
  // array have a meaningful index.
  d3_Hook.d3_ts_TextureIndex = [](const d3_ts_Texture* t) { return int32_t(t - g_table); };
}

// A made-up address, distinct for each i (3 gives 0x1030). It serves as an identity to compare and
// must never be dereferenced.
host_D3DTexture* device_texture(int i) { return reinterpret_cast<host_D3DTexture*>(uintptr_t(0x1000 + i * 16)); }

struct Frame : D3Test {
  std::vector<d3_DrawPoint> points;
  std::vector<d3_DrawPoly> polys;
  void SetUp() override {
    D3Test::SetUp();
    install_device();
    for (int i = 0; i < 8; i++) {
      g_table[i] = {};
      g_table[i].refs = 1;
      g_table[i].size = 64;
      g_table[i].blend = 0xFF;
      g_table[i].surftext = device_texture(i);
    }
    d3_Hardware = true;
    // Polygons hold pointers into points, and the poly list holds pointers into polys, so neither
    // vector may reallocate during a test. 64 points are enough for 21 triangles; the largest test
    // makes 10.
    points.reserve(64);
    polys.reserve(64);
  }
  void TearDown() override {
    // Releases the lists that the tests allocate, so no test frees them itself.
    d3_FreePolyLists();
    D3Test::TearDown();
  }
  // A triangle in front of the camera at depth z, with the texture.
  d3_DrawPoly* tri(d3_ts_Texture* t, float z = 100.0f) {
    for (int i = 0; i < 3; i++) {
      d3_DrawPoint p = {};
      // The corners are (0, 0), (10, 0) and (0, 10): the comparisons yield 1 for a single corner
      // each.
      p.x = float(i == 1) * 10.0f, p.y = float(i == 2) * 10.0f, p.z = z;
      // Screen positions are set directly, without the view's projection. Screen y grows
      // downwards, hence the minus: corner 2 lands at 230. At z = 100 rhw is 0.01.
      p.sx = 320.0f + p.x, p.sy = 240.0f - p.y, p.rhw = 1.0f / z;
      p.colour = 0xFFFFFFFF;
      points.push_back(p);
    }
    d3_DrawPoly q = {};
    for (int i = 0; i < 3; i++) q.p[i] = &points[points.size() - 3 + size_t(i)];
    q.texture = t;
    q.visible = D3_VIS_VISIBLE;
    polys.push_back(q);
    return &polys.back();
  }
};

// A fixed-seed generator that wraps at 32 bits, so every run sorts the same keys and a failure can
// be repeated.
uint32_t lcg(uint32_t& s) { return s = s * 1103515245u + 12345u; }

TEST_F(Frame, RadixSortMatchesStableSort) {
  for (bool hardware : {true, false}) {
    ASSERT_TRUE(d3_AllocPolyLists(5000));
    uint32_t seed = 7;
    std::vector<d3_PolyListEntry> want;
    for (int32_t i = 0; i < 5000; i++) {
      // Drop the low 8 bits, which repeat with short periods in a generator of this kind.
      const uint32_t r = lcg(seed) >> 8;
      // Hardware keys fall in 1..2048 or 0x4000..0x4027, at most 2088 values for 5000 entries, so
      // equal keys are certain and stability is really tested. The software keys are multiplied up
      // because r has only 24 bits and would leave the top byte of the key unsorted.
      const uint32_t key = hardware ? (r % 3 == 0 ? 0x4000 + r % 40 : 1 + r % 2048) : r * 2654435761u;
      // The pointer is only a tag for the entry's original place (8, 16, 24 and so on). Comparing
      // it afterwards shows whether entries with equal keys kept their order.
      d3_PolyList[i] = {key, reinterpret_cast<d3_DrawPoly*>(uintptr_t(i + 1) * 8)};
      want.push_back(d3_PolyList[i]);
    }
    d3_SortPolyList(5000, hardware);
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    for (int32_t i = 0; i < 5000; i++) {
      ASSERT_EQ(d3_PolyList[i].key, want[size_t(i)].key) << i;
      ASSERT_EQ(d3_PolyList[i].poly, want[size_t(i)].poly) << i;
    }
  }
}

TEST_F(Frame, NoPolygonsStillOneScene) {
  ASSERT_TRUE(d3_AllocPolyLists(8));
  d3_DrawPolyList();
  EXPECT_EQ(dev().scenes_begun, 1);
  EXPECT_EQ(dev().scenes_ended, 1);
  EXPECT_TRUE(dev().draws.empty());
}

TEST_F(Frame, SurplusDroppedAndTheNextFrameStartsEmpty) {
  ASSERT_TRUE(d3_AllocPolyLists(8));
  int entered = 0;
  // d3_EnterPoly adds 1 when the polygon is taken and 0 when the list is full, so ten offers to a
  // list of eight give 8.
  for (int i = 0; i < 10; i++) entered += d3_EnterPoly(tri(&g_table[1]), 2);
  EXPECT_EQ(entered, 8);
  d3_DrawPolyList();
  ASSERT_EQ(dev().draws.size(), 1u);
  // Eight triangles of three vertices, in one call because they share a texture.
  EXPECT_EQ(dev().draws[0], 24);
  EXPECT_EQ(d3_PolyCount, 0);
}

TEST_F(Frame, TransparentAfterEveryOpaqueGroupedByTexture) {
  ASSERT_TRUE(d3_AllocPolyLists(16));
  // The key decides the order: 1 + index for opaque polygons, 0x4000 + index for transparent ones.
  // Texture 2 is entered first and has the lowest index, yet must be drawn last.
  d3_EnterPoly(tri(&g_table[2]), 0x4000 + 2); // transparent, low texture index
  d3_EnterPoly(tri(&g_table[5]), 1 + 5);
  d3_EnterPoly(tri(&g_table[3]), 1 + 3);
  d3_EnterPoly(tri(&g_table[5]), 1 + 5);
  d3_DrawPolyList();
  const std::vector<const host_D3DTexture*> want = {device_texture(3), device_texture(5), device_texture(2)};
  EXPECT_EQ(dev().textures, want);
  // The two polygons with texture 5 were not entered next to each other; sorting brings them
  // together into one batch of 6 vertices.
  EXPECT_EQ(dev().draws, (std::vector<int32_t>{3, 6, 3}));
}

TEST_F(Frame, ANearCutPolygonGivesTwoTriangles) {
  ASSERT_TRUE(d3_AllocPolyLists(8));
  d3_DrawPoly* p = tri(&g_table[1], 100.0f);
  // With two corners in front and one behind, the cut leaves a four-sided shape, which takes two
  // triangles, so 6 vertices.
  p->p[2]->z = -50.0f; // behind the near plane
  p->p[2]->flags = 0x10;
  p->visible = D3_VIS_VISIBLE | 0x10;
  p->flags = D3_POLY_TWOSIDED;
  d3_EnterPoly(p, 2);
  d3_DrawPolyList();
  ASSERT_EQ(dev().draws.size(), 1u);
  EXPECT_EQ(dev().draws[0], 6);
  // A vertex left behind the camera would have a negative 1/z, so a positive rhw shows that the
  // cut was made.
  for (int i = 0; i < 6; i++) EXPECT_GT(dev().buffer[i].rhw, 0.0f) << i;
}

TEST_F(Frame, SoftwareModeDrawsNothingAndCompletes) {
  d3_Hardware = false;
  ASSERT_TRUE(d3_AllocPolyLists(8));
  d3_EnterPoly(tri(&g_table[1]), 2);
  d3_DrawPolyList();
  EXPECT_EQ(dev().scenes_begun, 0);
  // The list is emptied even though no scene was opened, otherwise polygons would pile up from
  // frame to frame.
  EXPECT_EQ(d3_PolyCount, 0);
}

TEST_F(Frame, NestedOrCameraLessFramesDoNothing) {
  d3_EngineOpen = true;
  ASSERT_TRUE(d3_AllocPolyLists(8));
  d3_InFrame = 1;
  d3_RenderScene(D3_WALK_MESH, false);
  EXPECT_EQ(dev().scenes_begun, 0);
  d3_InFrame = 0;
  d3_Object* cam = d3_CurrentCamera;
  d3_CurrentCamera = nullptr;
  const uint32_t frame = d3_FrameNumber;
  d3_DrawFrame();
  EXPECT_EQ(dev().clears, 1); // the view is cleared all the same
  EXPECT_EQ(dev().scenes_begun, 0);
  EXPECT_EQ(d3_FrameNumber, frame);
  d3_CurrentCamera = cam;
  d3_DrawFrame();
  // With the camera back, the same call counts one frame and opens one scene, so the refused calls
  // left nothing behind that blocks drawing.
  EXPECT_EQ(d3_FrameNumber, frame + 1);
  EXPECT_EQ(dev().scenes_begun, 1);
  d3_EngineOpen = false;
}

// The animation step of the frame waits while an attach runs inside other engine work.
TEST_F(Frame, TheObjectStepWaitsWhileAnAttachRuns) {
  d3_EngineOpen = true;
  d3_Object* o = SpawnObject(D3_TYPE_DUMMY, "mover");
  d3_LinkRoot(o);
  o->anim_tick = 5;
  tb_Ticks = 900;
  // While this is set the step is skipped and anim_tick stays at 5 although the clock shows 900.
  // Once it is cleared, the same call brings the object to 900.
  d3_AnimBusy = 1;
  d3_FrameTicks(D3_WALK_MESH, true, false, true);
  EXPECT_EQ(o->anim_tick, 5u);
  d3_AnimBusy = 0;
  d3_FrameTicks(D3_WALK_MESH, true, false, true);
  EXPECT_EQ(o->anim_tick, 900u);
  d3_KillObject(o);
  d3_EngineOpen = false;
}

// A global because the hook's lambda cannot capture the case's distance.
float g_floor_distance;
TEST_F(Frame, FloorFogFollowsTheCameraDistance) {
  d3_EngineOpen = true;
  ASSERT_TRUE(d3_AllocPolyLists(8));
  d3_Hook.d3_fl_GetCameraDistance = [](d3_fl_Floor*) { return g_floor_distance; };
  d3_Hook.d3_fl_SetDirty = [](d3_fl_Floor*) {};
  static d3_fl_Floor floor{}; // only its presence counts here
  d3_CurrentFloor = &floor;
  d3_FogOn = true;
  d3_FogStart = 200.0f, d3_FogEnd = 1000.0f;
  // The fog end is the smaller of d3_FogEnd and the floor distance, and the start shrinks in the
  // same ratio: 200 of 1000 becomes 20 of 100. A distance of 0 counts as 1, so the range never
  // becomes empty and its scale stays finite.
  struct Case {
    float distance, start, end;
  } cases[] = {{100.0f, 20.0f, 100.0f}, {2000.0f, 200.0f, 1000.0f}, {0.0f, 0.2f, 1.0f}};
  for (const Case& c : cases) {
    g_floor_distance = c.distance;
    d3_RenderScene(D3_WALK_MESH, false);
    EXPECT_FLOAT_EQ(d3_FogLive.start, c.start) << c.distance;
    EXPECT_FLOAT_EQ(d3_FogLive.end, c.end) << c.distance;
    EXPECT_TRUE(std::isfinite(d3_FogLive.scale)) << c.distance;
  }
  d3_CurrentFloor = nullptr;
  d3_FogOn = false;
  d3_EngineOpen = false;
}

// Without the floor's drawing the default distance leaves the fog and the far plane alone.
TEST_F(Frame, TheDefaultFloorDistanceKeepsTheFogRange) {
  d3_EngineOpen = true;
  ASSERT_TRUE(d3_AllocPolyLists(8));
  d3_Hook.d3_fl_SetDirty = [](d3_fl_Floor*) {};
  static d3_fl_Floor floor{};
  d3_CurrentFloor = &floor;
  d3_FogOn = true;
  d3_FogStart = 200.0f, d3_FogEnd = 1000.0f;
  d3_RenderScene(D3_WALK_MESH, false);
  EXPECT_FLOAT_EQ(d3_FogLive.start, 200.0f);
  EXPECT_FLOAT_EQ(d3_FogLive.end, 1000.0f);
  // The far plane must not be pulled in front of the fog's end.
  EXPECT_GE(d3_View.far_z, 1000.0f);
  d3_CurrentFloor = nullptr;
  d3_FogOn = false;
  d3_EngineOpen = false;
}

TEST_F(Frame, TextureFan) {
  d3_DevicePresent = true;
  d3_ts_Texture* t = &g_table[1];
  EXPECT_TRUE(d3_DrawTexture2D(t, 100, 50, 0.0f, 1.0f, 0.5f, 0.5f));
  ASSERT_EQ(dev().fan.size(), 4u);
  // Half opacity: 0.5 of 255 is 127.5, cut to 127.
  EXPECT_EQ(dev().fan[0].diffuse >> 24, 127u);
  // The fan is centred on (100, 50). Half of the 64 texels is 32, at full scale in x and half
  // scale in y, so corner 0 lies at (132, 66) and corner 2 across from it at x = 68.
  EXPECT_FLOAT_EQ(dev().fan[0].x, 132.0f);
  EXPECT_FLOAT_EQ(dev().fan[0].y, 66.0f);
  EXPECT_FLOAT_EQ(dev().fan[2].x, 68.0f);
  EXPECT_FLOAT_EQ(dev().fan[0].u, 1.0f);
  EXPECT_TRUE(d3_DrawTexture2D(t, 100, 50, float(std::numbers::pi / 2), 1.0f, 1.0f, 1.0f));
  // A quarter turn takes the corner's offset (32, 32) to (-32, 32), hence (68, 82).
  EXPECT_NEAR(dev().fan[0].x, 68.0f, 1e-4);
  EXPECT_NEAR(dev().fan[0].y, 82.0f, 1e-4);
  EXPECT_EQ(dev().fan[0].diffuse >> 24, 255u);
  d3_InFrame = 1;
  EXPECT_FALSE(d3_DrawTexture2D(t, 100, 50, 0.0f, 1.0f, 1.0f, 1.0f));
  d3_InFrame = 0;
  d3_Hardware = false;
  EXPECT_FALSE(d3_DrawTexture2D(t, 100, 50, 0.0f, 1.0f, 1.0f, 1.0f));
  // Only the two accepted calls reached the device; the ones made inside a frame and without
  // hardware drew nothing.
  EXPECT_EQ(dev().fans, 2);
  d3_DevicePresent = false;
}

TEST_F(Frame, PickingPrefersTheNearerProjectedCentre) {
  d3_EngineOpen = true;
  // Both boxes cover the screen centre; the far one's centre lies nearer to the point.
  d3_Object* near_one = mesh("near", box({-40, -40, -5}, {60, 40, 5}), {30, 0, 0});
  d3_Object* far_one = mesh("far", box({-400, -400, -5}, {400, 400, 5}), {0, 0, 2000});
  near_one->draw->clip = far_one->draw->clip = 0; // seen in the last frame
  const int32_t x = int32_t(d3_View.cx), y = int32_t(d3_View.cy);
  // Depth alone would choose near_one. The distance on screen from the point to the projected
  // centre decides instead.
  EXPECT_EQ(d3_PickObject(x, y, D3_WALK_MESH, 0), far_one);
  far_one->draw->clip = 0x40; // culled in the last frame
  EXPECT_EQ(d3_PickObject(x, y, D3_WALK_MESH, 0), near_one);
  d3_EngineOpen = false;
}

} // namespace

namespace {

// A textured quad of two triangles, given by its camera-space corners in the order of the
// texture's (0, 0), (1, 0), (1, 1), (0, 1), on a mesh of the current universe.
struct Quad {
  d3_DrawPoint pts[4] = {};
  d3_Poly src[2] = {};
  d3_DrawPoly polys[2] = {};
  d3_StockObject stock = {};
  d3_ts_Texture texture = {};
  d3_ts_Texture* table[1] = {&texture};
  // The object receives pointers into this Quad, so the Quad must stay where it is, and unbuild
  // must run before it is destroyed. The object needs its draw data beforehand, as lods[0] is
  // written here.
  void build(d3_Object* obj, const d3_Vec3 (&c)[4]) {
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
      pts[i].x = c[i].x, pts[i].y = c[i].y, pts[i].z = c[i].z;
      pts[i].sx = d3_View.fx * c[i].x / c[i].z + d3_View.cx;
      pts[i].sy = d3_View.fy * c[i].y / c[i].z + d3_View.cy;
    }
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; t++) {
      for (int k = 0; k < 3; k++) {
        // Coordinates are interleaved per corner: u at the even places, v at the odd ones.
        src[t].uv[k * 2] = uv[tris[t][k]][0];
        src[t].uv[k * 2 + 1] = uv[tris[t][k]][1];
        polys[t].p[k] = &pts[tris[t][k]];
      }
      polys[t].src = &src[t];
      polys[t].texture = &texture;
      polys[t].visible = D3_VIS_VISIBLE;
    }
    stock.tex_columns = 1;
    d3_LOD& l = obj->draw->lods[0];
    l.polys = polys;
    l.poly_count = 2;
    l.geometry = &stock;
    l.textures = table;
    obj->lod = &l;
  }
  void unbuild(d3_Object* obj) { obj->draw->lods[0] = {}, obj->lod = nullptr; }
};

TEST_F(Frame, ScreenPointsMapOntoATexturedQuad) {
  d3_Object* obj = make(D3_TYPE_MESH, "page");
  AddObjectDrawData(obj);
  // The expected values follow from the position in space: on the flat quad z = 105 lies a quarter
  // of the way from 110 to 90, so v is 0.25. Interpolating linearly on screen would give about
  // 0.21 there and 0.45 on the slanted quad, both outside the tolerance.
  struct Case {
    const char* name;
    d3_Vec3 corners[4];
    d3_Vec3 hit;
    bool found;
    float u, v;
  } cases[] = {
      {"facing the camera", {{-10, 10, 100}, {10, 10, 100}, {10, -10, 100}, {-10, -10, 100}}, {-5, 5, 100}, true, 0.25f, 0.25f},
      {"facing, second triangle", {{-10, 10, 100}, {10, 10, 100}, {10, -10, 100}, {-10, -10, 100}}, {5, -5, 100}, true, 0.75f, 0.75f},
      {"outside the quad", {{-10, 10, 100}, {10, 10, 100}, {10, -10, 100}, {-10, -10, 100}}, {15, 5, 100}, false, 0, 0},
      {"flat, seen from above", {{-10, -50, 110}, {10, -50, 110}, {10, -50, 90}, {-10, -50, 90}}, {5, -50, 105}, true, 0.75f, 0.25f},
      {"slanted", {{-10, 10, 110}, {10, 10, 90}, {10, -10, 90}, {-10, -10, 110}}, {0, 0, 100}, true, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    Quad q;
    q.build(obj, c.corners);
    // The hit is projected like the corners, then rounded to a whole pixel, which is why the
    // result is compared with a tolerance.
    const int32_t x = int32_t(std::lround(d3_View.fx * c.hit.x / c.hit.z + d3_View.cx));
    const int32_t y = int32_t(std::lround(d3_View.fy * c.hit.y / c.hit.z + d3_View.cy));
    float u = -1, v = -1;
    EXPECT_EQ(d3_ScreenToTextureUV(x, y, nullptr, &q.texture, &u, &v), c.found) << c.name;
    if (c.found) {
      EXPECT_NEAR(u, c.u, 0.02f) << c.name;
      EXPECT_NEAR(v, c.v, 0.02f) << c.name;
    }
    // Must run before q leaves scope at the end of each pass. The checks above are EXPECTs, which
    // do not return, so it is reached even after a failure.
    q.unbuild(obj);
  }
}

} // namespace
