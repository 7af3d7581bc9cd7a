// Walks by type mask; the view volume, box codes, point outcodes, the polygon clipper,
// projection with fog and back faces; bounding spheres; the level-of-detail choice.
#include <cmath>

#include "tests/engine3d/d3_fixture.h"

namespace {

using Walks = D3Test;

// What one walk records and how it is steered. The callback only gets an untyped user pointer, so
// the list of names and the two names that change its result travel together in here.
struct Visit {
  std::vector<std::string> seen;
  std::string stop, skip;
};

// The name is recorded before the result is chosen, so an object that stops the walk or skips its
// children still shows up in the list. 0 ends the walk, -1 leaves out the children, 1 goes on.
int32_t visit_cb(d3_Object* o, void* user) {
  auto* v = static_cast<Visit*>(user);
  v->seen.push_back(o->name);
  if (v->stop == o->name) return 0;
  if (v->skip == o->name) return -1;
  return 1;
}

// p { a { a1 a2 } b { b1 } }  q { q1 }, with a hidden.
TEST_F(Walks, MasksSkipsStopsAndSiblings) {
  d3_Object* cam = d3_MainCamera;
  // A walk with a null start goes through every root, so the camera has to leave the root list or
  // it would turn up in the expected names. It is linked again at the end.
  d3_UnlinkRoot(cam); // a tree of its own
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_MESH, "a", p);
  make(D3_TYPE_MESH, "a1", a);
  make(D3_TYPE_LIGHT, "a2", a);
  d3_Object* b = make(D3_TYPE_MESH, "b", p);
  make(D3_TYPE_MESH, "b1", b);
  d3_Object* q = make(D3_TYPE_DUMMY, "q");
  make(D3_TYPE_MESH, "q1", q);
  // A null start means the whole root list. The result is what the walk returns: false for an
  // empty mask or after the callback gave 0, true otherwise, even when children were skipped.
  struct Case {
    const char* what;
    d3_Object* start;
    uint32_t mask;
    const char* stop;
    const char* skip;
    bool result;
    std::vector<std::string> seen;
  } cases[] = {
      {"mask 0 visits nothing", nullptr, 0, "", "", false, {}},
      {"every root in list order", nullptr, 511, "", "", true, {"p", "a", "a1", "a2", "b", "b1", "q", "q1"}},
      {"meshes only", nullptr, D3_WALK_MESH, "", "", true, {"a", "a1", "b", "b1", "q1"}},
      {"a negative result skips exactly the children", nullptr, 511, "", "a", true, {"p", "a", "b", "b1", "q", "q1"}},
      {"0 from a deep child ends the walk", nullptr, 511, "a1", "", false, {"p", "a", "a1"}},
      {"from a child: its later siblings, never its parent's", a, 511, "", "", true, {"a", "a1", "a2", "b", "b1"}},
      {"from a child without siblings", a, 511 | D3_WALK_NOSIBLINGS, "", "", true, {"a", "a1", "a2"}},
      {"from a root: the root alone", p, 511, "", "", true, {"p", "a", "a1", "a2", "b", "b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh record, because the callback only ever appends.
    Visit v{{}, c.stop, c.skip};
    EXPECT_EQ(d3_WalkObjects(d3_CurrentUniversePtr, c.start, c.mask, visit_cb, &v), c.result);
    EXPECT_EQ(v.seen, c.seen);
  }
  // Hiding drops the object's own visit but does not prune the tree below it, unlike a callback
  // result of -1.
  d3_ShowObject(a, false);
  Visit v;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH | D3_WALK_LIGHT, visit_cb, &v);
  EXPECT_EQ(v.seen, (std::vector<std::string>{"a1", "a2", "b", "b1", "q1"})); // a's children still
  d3_LinkRoot(cam);
}

TEST_F(Walks, ForEachIgnoresTheResult) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  make(D3_TYPE_DUMMY, "c", p);
  // Static, so that the lambda can reach it without a capture. It keeps its contents if the test
  // is repeated in one process, hence the clear.
  static std::vector<std::string> seen;
  seen.clear();
  EXPECT_TRUE(d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_DUMMY,
                               [](d3_Object* o) { seen.push_back(o->name); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"p", "c"}));
}

using Culling = D3Test;

// The camera at the origin looking along +z.
void camera_home() {
  d3_SetObjectPos3f(d3_MainCamera, 0, 0, 0);
  d3_SetObjectAngles3f(d3_MainCamera, 0, 0, 0);
}

// The low six bits name the planes a box crosses, and 0x40 says it is wholly outside. With the
// cube's half side of 1, a centre at z = 4 spans 3 to 5 and so cuts the near plane at 4. A
// never-culled object gets all six plane bits instead of 0x40, so it is clipped against
// everything.
TEST_F(Culling, BoxCodes) {
  camera_home();
  BoxStock* cube = box({-1, -1, -1}, {1, 1, 1});
  struct Case {
    const char* what;
    d3_Vec3 pos;
    bool never_culled;
    uint8_t all, none; // bits the code must have, and must not
  } cases[] = {
      {"wholly behind the camera", {0, 0, -50}, false, 0x40, 0},
      {"across the near plane", {0, 0, 4}, false, 0x10, 0x40},
      {"in view", {0, 0, 100}, false, 0, 0x7F},
      {"beyond the far plane", {0, 0, 13000}, false, 0x40, 0},
      {"left of the view", {-5000, 0, 100}, false, 0x40, 0},
      {"across the left side", {-62.5f, 0, 100}, false, 0x01, 0x40},
      {"never culled, even behind", {0, 0, -50}, true, 0x3F, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = mesh("m", cube, c.pos);
    if (c.never_culled) o->flags_b |= D3_B_NEVERCULL;
    uint8_t code = d3_ClipObject(o, o->lod, d3_CurrentCamera);
    EXPECT_EQ(code & c.all, c.all) << int(code);
    EXPECT_EQ(code & c.none, 0) << int(code);
    d3_KillObject(o);
  }
  d3_Object* o = mesh("m", cube, {0, 0, 100});
  d3_ClipObject(o, o->lod, d3_CurrentCamera);
  // Besides returning the code, the call stores the depth range of the box: 100 - 1 and 100 + 1.
  EXPECT_FLOAT_EQ(o->draw->near_z, 99);
  EXPECT_FLOAT_EQ(o->draw->far_z, 101);
  EXPECT_EQ(d3_ClipObject(o, nullptr, d3_CurrentCamera), 0x40); // no level
}

TEST_F(Culling, TheBoxFollowsTheCameraAndTheParent) {
  camera_home();
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* o = mesh("m", box({-1, -1, -1}, {1, 1, 1}), {0, 0, 100}, p);
  EXPECT_EQ(d3_ClipObject(o, o->lod, d3_CurrentCamera) & 0x40, 0);
  // The object sits 100 ahead of its parent at the origin, so a half turn about y carries it to z
  // = -100.
  d3_SetObjectAngles3f(p, 0, D3_PI, 0); // the parent turns it behind the camera
  EXPECT_EQ(d3_ClipObject(o, o->lod, d3_CurrentCamera) & 0x40, 0x40);
  d3_SetObjectAngles3f(d3_MainCamera, 0, D3_PI, 0); // and the camera turns after it
  EXPECT_EQ(d3_ClipObject(o, o->lod, d3_CurrentCamera) & 0x40, 0);
}

// The edges from a (z = 2) to b and c (z = 6) meet z = 4 at (4 - 2) / (6 - 2) = 0.5, so each new
// point is the plain average of its two ends. Corner a is replaced by two points, which makes
// four.
TEST_F(Culling, TheClipperTurnsACutTriangleIntoAQuad) {
  d3_DrawPoint a{}, b{}, c{};
  a.z = 2;
  a.colour = 0xFF0000FFu;
  a.fog = 0;
  a.u = 0;
  b.y = 1;
  b.z = 6;
  b.colour = 0x00FF0001u;
  b.fog = 200;
  b.u = 1;
  b.v = 1;
  c.x = 1;
  c.z = 6;
  c.colour = 0x00FF0001u;
  c.fog = 200;
  c.u = 1;
  // The clipper takes its triangle from row 0 of the work table, not as an argument. The later
  // calls here change only the z values and rely on these three pointers still being in place.
  d3_ClipWork[0][0] = &a;
  d3_ClipWork[0][1] = &b;
  d3_ClipWork[0][2] = &c;
  d3_ClipResult r = d3_ClipPolygon(&d3_PlaneSets[0x10]); // near plane, z >= 4
  ASSERT_EQ(r.count, 4);
  // Corners inside the plane come back as the caller's own points, not as copies.
  EXPECT_EQ(r.points[1], &b);
  EXPECT_EQ(r.points[2], &c);
  const d3_DrawPoint& ab = *r.points[0];
  const d3_DrawPoint& ca = *r.points[3];
  expect_vec({ab.x, ab.y, ab.z}, {0, 0.5f, 4});
  expect_vec({ca.x, ca.y, ca.z}, {0.5f, 0, 4});
  EXPECT_FLOAT_EQ(ab.u, 0.5f);
  EXPECT_FLOAT_EQ(ab.v, 0.5f);
  // Byte by byte: FF and 00 give 127.5, rounded up to 80; 00 and 00 stay 00; FF and 01 give
  // exactly 80.
  EXPECT_EQ(ab.colour, 0x80800080u); // each byte halfway, rounded to the nearest
  EXPECT_EQ(ab.fog, 100);
  // Nothing is left of a triangle wholly outside.
  a.z = b.z = c.z = 1;
  EXPECT_EQ(d3_ClipPolygon(&d3_PlaneSets[0x10]).count, 0);
  // Against two planes: the far plane cuts the quad again.
  a.z = 2, b.z = 13000, c.z = 13000;
  // 0x30 joins the near bit 0x10 and the far bit 0x20. The near plane swaps a for two points, the
  // far plane swaps b and c for two more, so the count stays four.
  d3_ClipResult r2 = d3_ClipPolygon(&d3_PlaneSets[0x30]);
  EXPECT_EQ(r2.count, 4);
  for (int32_t i = 0; i < r2.count; ++i) {
    EXPECT_GE(r2.points[i]->z, 4.0f - 1e-3f);
    EXPECT_LE(r2.points[i]->z, 12000.0f + 1.0f);
  }
}

TEST_F(Culling, PointOutcodesAndPolygonVisibility) {
  d3_DrawPoint pts[4]{};
  pts[0].z = 2;   // before the near plane
  pts[1].z = 1;
  pts[2].z = 100; // in view
  pts[3].z = 1;
  pts[0].flags = pts[2].flags = 0x7F; // stale bits are cleared
  d3_DrawPoly polys[3]{};
  // All three points share the near bit, so the polygon can be rejected without clipping. The next
  // one has a point in view and must be kept, with the near bit telling which plane to clip
  // against.
  polys[0].p[0] = &pts[0], polys[0].p[1] = &pts[1], polys[0].p[2] = &pts[3]; // all before near
  polys[1].p[0] = &pts[0], polys[1].p[1] = &pts[1], polys[1].p[2] = &pts[2]; // crosses
  polys[2] = polys[1];
  polys[2].flags = D3_POLY_NEVERDRAW;
  d3_ClipPoints(0x10, pts, 4, polys, 3);
  EXPECT_EQ(pts[2].flags, D3_PT_USED);
  EXPECT_EQ(pts[3].flags, 0x10); // outside, but in no visible polygon
  EXPECT_EQ(polys[0].visible, 0);
  EXPECT_EQ(polys[1].visible, 0x90);
  EXPECT_EQ(polys[2].visible, 0);
  // The point belongs to a rejected and to a visible polygon; one visible user is enough to mark
  // it used, next to its own near bit.
  EXPECT_EQ(pts[0].flags, 0x90);
}

TEST_F(Culling, ProjectionFogAndBackFaces) {
  d3_Hardware = true;
  // Fog runs from depth 100 to 200, so the point at 150 gets 255 * 0.5 = 127.5, cut to 127.
  d3_Hook.d3_SetFog(100, 200, 0x00101010);
  ASSERT_TRUE(d3_FogOn);
  d3_Object* o = mesh("m", box({-1, -1, -1}, {1, 1, 1}), {0, 0, 0});
  d3_LOD& l = *o->lod;
  m_free_debug(l.points);
  l.points = static_cast<d3_DrawPoint*>(m_alloc_debug(sizeof(d3_DrawPoint) * (6 + 8), "test:points"));
  l.polys = static_cast<d3_DrawPoly*>(m_alloc_debug(sizeof(d3_DrawPoly) * 3, "test:polys"));
  l.point_count = 6;
  l.poly_count = 3;
  d3_DrawPoint* p = l.points;
  const float dist[6] = {100, 150, 250, 50, 50, 50};
  // The points are filled in as camera-space positions, so z is directly the depth that fog and
  // projection work with.
  for (int i = 0; i < 6; ++i) {
    p[i].z = dist[i];
    p[i].flags = D3_PT_USED;
    p[i].lit = 0xFF203040u;
  }
  p[3].x = -10, p[4].x = 10, p[5].y = 10; // a face seen from the front on the screen...
  l.polys[0] = {{&p[3], &p[5], &p[4]}, nullptr, nullptr, nullptr, 0, 0, 0, D3_VIS_VISIBLE, 0};
  l.polys[1] = {{&p[3], &p[4], &p[5]}, nullptr, nullptr, nullptr, 0, 0, 0, D3_VIS_VISIBLE, 0};  // ...its back
  // Same corners as the back face, but its screen winding can't be trusted before the near cut, so
  // projection must leave it visible and only mark the test as still to do.
  l.polys[2] = {{&p[3], &p[4], &p[5]}, nullptr, nullptr, nullptr, 0, 0, 0, D3_VIS_VISIBLE | 0x10, 0}; // crosses near
  d3_ProjectObject(o);
  EXPECT_EQ(p[0].fog, 255); // at the fog start
  EXPECT_EQ(p[1].fog, 127); // halfway
  EXPECT_EQ(p[2].fog, 0);   // past the end
  EXPECT_EQ(p[3].fog, 255);
  EXPECT_EQ(p[0].colour, 0xFF203040u);
  EXPECT_NEAR(p[4].sx, d3_View.cx + d3_View.fx * 10 / 50, 1e-3f);
  EXPECT_NEAR(p[5].sy, d3_View.cy + d3_View.fy * 10 / 50, 1e-3f);
  bool front0 = l.polys[0].visible & D3_VIS_VISIBLE, front1 = l.polys[1].visible & D3_VIS_VISIBLE;
  EXPECT_NE(front0, front1); // one winding is a back face
  EXPECT_EQ(l.polys[2].visible, D3_VIS_VISIBLE | D3_VIS_AFTERCLIP | 0x10); // decided after clipping
  // Two-sided faces are never back faces.
  l.polys[0].visible = l.polys[1].visible = D3_VIS_VISIBLE;
  // The first projection cleared the visible bit of one of the two faces, so both bits are set
  // again before the flag is tried.
  l.polys[0].flags = l.polys[1].flags = D3_POLY_TWOSIDED;
  d3_ProjectObject(o);
  EXPECT_TRUE(l.polys[0].visible & l.polys[1].visible & D3_VIS_VISIBLE);
  d3_Hardware = false;
}

TEST_F(Culling, SpheresOfANodeAndOfAMesh) {
  camera_home();
  d3_Object* node = make(D3_TYPE_NODE, "node");
  d3_SetObjectPos3f(node, 0, 0, 100);
  node->radius = 5;
  d3_Vec3 c;
  float r = 0;
  EXPECT_TRUE(d3_GetObjectSphere(node, d3_CurrentCamera, &c, &r));
  expect_vec(c, {0, 0, 100});
  EXPECT_EQ(r, 5);
  d3_Object* m = mesh("m", box({-1, -2, -2}, {1, 2, 2}), {3, 0, 50});
  EXPECT_TRUE(d3_GetObjectSphere(m, d3_CurrentCamera, &c, &r));
  expect_vec(c, {3, 0, 50});
  // The radius is half the box diagonal: sqrt(1 + 4 + 4) = 3.
  EXPECT_NEAR(r, 3, kEps);
  EXPECT_FALSE(d3_GetObjectSphere(m, d3_CurrentCamera, nullptr, nullptr));
  EXPECT_FALSE(d3_GetObjectSphere(make(D3_TYPE_MESH, "bare"), d3_CurrentCamera, &c, &r));
  d3_DisposeObject(node); // a plain node is never in the root list
}

using Lod = D3Test;

// A fixed level counts from 1, with 0 meaning choice by distance. The wanted levels then fit
// distance * 3 / far_z, held to the last level: 4001 gives just over 1, so level 1, and 12000
// gives 3, so level 2. The huge distance and the zero far distance check that overflow or a
// division by zero still ends at the last level.
TEST_F(Lod, ChoiceByFixedLevelAndDistance) {
  d3_Object* o = make(D3_TYPE_MESH, "m");
  AddObjectDrawData(o);
  o->draw->lod_count = 3;
  // Every level needs some geometry, since one without polygons can't be chosen.
  for (d3_LOD& l : o->draw->lods) l.point_count = l.poly_count = 1;
  d3_LOD* lods = o->draw->lods;
  d3_Object* cam = d3_MainCamera;
  struct Case {
    const char* what;
    bool camera;
    uint8_t fixed;
    float distance;
    float far_z;
    d3_LOD* want;
  } cases[] = {
      {"no camera, three levels: the last", false, 0, 0, 12000, &lods[2]},
      {"fixed level 1: level 0", true, 1, 11000, 12000, &lods[0]},
      {"fixed level 3 of three", true, 3, 0, 12000, &lods[2]},
      {"near: level 0", true, 0, 10, 12000, &lods[0]},
      {"a third of the far distance: level 1", true, 0, 4001, 12000, &lods[1]},
      {"at the far distance: the last", true, 0, 12000, 12000, &lods[2]},
      {"far beyond", true, 0, 1e30f, 12000, &lods[2]},
      {"a far distance of 0: the last", true, 0, 10, 0, &lods[2]},
      {"a far distance of 0 and no distance: the last", true, 0, 0, 0, &lods[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_CurrentCamera = c.camera ? cam : nullptr;
    o->flags_d = uint8_t((o->flags_d & ~D3_D_FIXEDLOD) | (c.fixed << 4));
    o->pos = {0, 0, c.distance};
    cam->pos = {0, 0, 0};
    d3_View.far_z = c.far_z;
    // Starting from level 0 with the flag cleared, the changed flag must come on exactly when
    // another level is picked.
    o->lod = &lods[0];
    o->flags_a &= uint8_t(~D3_A_LODCHANGED);
    EXPECT_EQ(d3_SelectLOD(o), c.want);
    EXPECT_EQ((o->flags_a & D3_A_LODCHANGED) != 0, c.want != &lods[0]);
  }
  d3_View.far_z = 12000;
  d3_CurrentCamera = cam;
  lods[2].poly_count = 0; // a level without polygons is no choice
  // Fixed level 3 is index 2, the level just emptied. The result is null, with no fallback to a
  // level that still has polygons.
  o->flags_d = uint8_t(3 << 4);
  EXPECT_EQ(d3_SelectLOD(o), nullptr);
}

} // namespace
