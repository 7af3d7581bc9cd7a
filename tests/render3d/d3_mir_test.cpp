// Mirrors on camera-space fixture points: outlines, the refused oversized outline, the mirror's
// planes of a square, reflections behind the plane and the setting that turns mirrors off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "render3d/d3_mir.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

struct Mirror : D3Test {
  d3_ts_Texture glass{};
  d3_ts_Texture* table[1] = {&glass};
  d3_StockObject geo{};
  d3_DrawPoint pts[4 + 8] = {};
  d3_DrawPoly polys[2] = {};
  d3_Object* obj = nullptr;
  void SetUp() override {
    D3Test::SetUp();
    d3_mir_InstallHooks();
    glass.flags = D3_TEX_MIRROR;
    geo.tex_columns = 1;
    // A square at z 100 facing the camera: (-10, -10) .. (10, 10).
    const float xy[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (int i = 0; i < 4; i++) pts[i].x = xy[i][0], pts[i].y = xy[i][1], pts[i].z = 100.0f;
    const int idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int j = 0; j < 2; j++) {
      for (int k = 0; k < 3; k++) polys[j].p[k] = &pts[idx[j][k]];
      polys[j].texture = &glass;
      polys[j].visible = D3_VIS_VISIBLE;
    }
    obj = make(D3_TYPE_MESH, "mirror");
    AddObjectDrawData(obj);
    d3_LOD& l = obj->draw->lods[0];
    l.points = pts, l.polys = polys, l.point_count = 4, l.poly_count = 2;
    l.geometry = &geo, l.textures = table;
    obj->lod = &l;
  }
  void TearDown() override {
    MirrorFreeBuffer();
    d3_LOD& l = obj->draw->lods[0];
    l.points = nullptr, l.polys = nullptr, l.geometry = nullptr, l.textures = nullptr;
    l.point_count = l.poly_count = 0;
    d3_FrameMirror = nullptr;
    D3Test::TearDown();
  }
};

TEST(MirrorOutline, EdgesOfPointSets) {
  const d3_Vec3 square[4] = {{-10, -10, 100}, {10, -10, 100}, {10, 10, 100}, {-10, 10, 100}};
  EXPECT_EQ(CreateOutlineMaxOut(square, 4).size(), 4u); // the diagonal is no outline edge
  EXPECT_TRUE(CreateOutlineMaxOut(square, 2).empty());
  // A square with its edges' middles: collinear pieces joined, still 4.
  const d3_Vec3 eight[8] = {{-10, -10, 100}, {0, -10, 100}, {10, -10, 100}, {10, 0, 100},
                            {10, 10, 100},   {0, 10, 100},  {-10, 10, 100}, {-10, 0, 100}};
  EXPECT_EQ(CreateOutlineMaxOut(eight, 8).size(), 4u);
  // 300 distinct points on a circle: refused, no buffer of n × n asked for.
  std::vector<d3_Vec3> many;
  for (int i = 0; i < 300; i++) many.push_back({std::cos(i * 0.0209f) * 10.0f, std::sin(i * 0.0209f) * 10.0f, 100.0f});
  EXPECT_TRUE(CreateOutlineMaxOut(many.data(), 300).empty());
  EXPECT_FALSE(CreateOutlineMaxOut(many.data(), 256).empty());
}

TEST_F(Mirror, SquareGivesFourEdgePlanesAndBecomesTheFramesMirror) {
  obj->flags_a |= D3_A_WAS_DIRTY;
  d3_mir_UpdateMirror(obj);
  ASSERT_NE(d3_mir_Mirror.planes, nullptr);
  EXPECT_EQ(d3_mir_Mirror.all.size(), 4u + size_t(d3_PlaneSets[0].count));
  EXPECT_EQ(d3_FrameMirror, obj);
  EXPECT_NEAR(std::fabs(d3_mir_Mirror.normal.z), 1.0f, 1e-5f);
  EXPECT_NEAR(d3_mir_Mirror.distance, -100.0f, 1e-3f); // the camera's side in front
  // Only the first mirror of a frame counts.
  d3_mir_Mirror.obj = nullptr;
  d3_mir_UpdateMirror(obj);
  EXPECT_EQ(d3_mir_Mirror.obj, nullptr);
}

TEST_F(Mirror, EdgeOnOrHiddenGivesNone) {
  for (d3_DrawPoly& p : polys) p.visible = 0; // seen edge-on: no visible polygon
  obj->flags_a |= D3_A_WAS_DIRTY;
  d3_mir_UpdateMirror(obj);
  EXPECT_EQ(d3_mir_Mirror.planes, nullptr);
  EXPECT_EQ(d3_FrameMirror, nullptr);
  // A line of points (degenerate): fewer than 3 outline edges.
  for (d3_DrawPoly& p : polys) p.visible = D3_VIS_VISIBLE;
  for (d3_DrawPoint& p : pts) p.y = 0.0f;
  EXPECT_FALSE(d3_mir_CreateClippingPlanes(obj, &glass));
}

TEST_F(Mirror, ReflectionsInFrontAndBehind) {
  obj->flags_a |= D3_A_WAS_DIRTY;
  d3_mir_UpdateMirror(obj);
  ASSERT_NE(d3_mir_Mirror.planes, nullptr);
  d3_DrawPoint p[2] = {};
  p[0].x = 1, p[0].y = 2, p[0].z = 60;  // in front: reflected to z 140
  p[1].x = 1, p[1].y = 2, p[1].z = 130; // behind the mirror
  float s[2];
  d3_mir_ReflectPoints(p, 2, s);
  EXPECT_NEAR(p[0].z, 140.0f, 1e-3f);
  EXPECT_NEAR(p[0].rhw, 1.0f / 140.0f, 1e-6f); // the true 1/z
  EXPECT_LT(s[0], 0.0f);
  EXPECT_GE(s[1], 1e-7f);
}

TEST_F(Mirror, MirrorsOffBuildNothing) {
  obj->flags_a |= D3_A_WAS_DIRTY;
  d3_mir_UpdateMirror(obj);
  ASSERT_EQ(d3_FrameMirror, obj);
  d3d_AppliedSettings = {}; // mirrors cleared: the frame never walks for reflections
  EXPECT_FALSE(d3d_AppliedSettings.mirrors());
  // An object behind the mirror: its reflected box is in front of the camera but the box of
  // the reflection lies outside no plane, so the object itself decides; none of its polygons
  // behind the plane enter.
  d3_Object* far = make(D3_TYPE_MESH, "behind");
  AddObjectDrawData(far);
  EXPECT_EQ(d3_mir_CreateMirrored(far, nullptr), 1); // no level: skipped
  EXPECT_EQ(far->draw->mirror_points, nullptr);
}

// A small two-sided square at depth z facing the camera, its box corners behind its points,
// through the mirror: in front it is reflected into the list, behind the mirror nothing enters.
TEST_F(Mirror, ObjectsInFrontAreReflectedThoseBehindGiveNothing) {
  ASSERT_TRUE(d3_AllocPolyLists(64));
  d3d_AppliedSettings.bits[0] |= 0x40;
  obj->flags_a |= D3_A_WAS_DIRTY;
  d3_mir_UpdateMirror(obj);
  ASSERT_NE(d3_mir_Mirror.planes, nullptr);
  d3_ts_Texture wood{};
  struct Case {
    float z;
    int32_t entered;
  } cases[] = {{50.0f, 2}, {150.0f, 0}};
  for (const Case& c : cases) {
    d3_Object* o = make(D3_TYPE_MESH, "thing");
    AddObjectDrawData(o);
    d3_LOD& l = o->draw->lods[0];
    d3_DrawPoint p[12] = {};
    d3_DrawPoly q[2] = {};
    const float xy[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (int i = 0; i < 4; i++) p[i].x = xy[i][0], p[i].y = xy[i][1], p[i].z = c.z;
    for (int i = 0; i < 8; i++) p[4 + i].x = (i & 1) ? 2.f : -2.f, p[4 + i].y = (i & 2) ? 2.f : -2.f, p[4 + i].z = c.z + ((i & 4) ? 1.f : 0.f);
    const int idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int j = 0; j < 2; j++) {
      for (int k = 0; k < 3; k++) q[j].p[k] = &p[idx[j][k]];
      q[j].texture = &wood;
      q[j].flags = D3_POLY_TWOSIDED;
    }
    l.points = p, l.polys = q, l.point_count = 4, l.poly_count = 2;
    o->lod = &l;
    d3_PolyCount = 0;
    EXPECT_EQ(d3_mir_CreateMirrored(o, nullptr), 1);
    EXPECT_EQ(d3_PolyCount, c.entered) << c.z;
    // Clipped by the mirror's planes, not the view's.
    for (int32_t i = 0; i < d3_PolyCount; i++) EXPECT_EQ(d3_PolyList[i].poly->planes, d3_mir_Mirror.planes) << c.z;
    EXPECT_TRUE(o->flags_b & D3_B_INMIRROR) << c.z;
    l.points = nullptr, l.polys = nullptr, l.point_count = l.poly_count = 0;
  }
  d3d_AppliedSettings = {};
  d3_FreePolyLists();
}

} // namespace
