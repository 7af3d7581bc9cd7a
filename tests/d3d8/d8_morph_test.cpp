// Morph animation of game-d3d8's meshes: the expanded vertices of a geometry (a vertex per
// distinct UV of a point), the frame weights with their eased ends, the layered blend of up to
// three slots, and the animated mesh's refusal above 65535 expanded vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "host/system.h"
#include "tests/d3d8/d8_support.h"

using namespace d8test;
using namespace d8;

namespace {

// A geometry of points and faces (corner UVs given per face).
struct Geo {
  std::vector<d3_Point> points;
  std::vector<d3_Poly> polys;
  d3_StockObject stock{};
  explicit Geo(int32_t n) : points(size_t(n) + 8) {
    // Each point has its own x, so a vertex built from the wrong point shows up in the positions;
    // the normal is the one expected when no slot contributes.
    for (int32_t i = 0; i < n; i++) points[size_t(i)] = {{float(i), float(i % 7), 1.0f}, {0, 0, -1}};
    std::strcpy(stock.name, "morph");
    stock.point_count = n;
    stock.tex_columns = 1;
  }
  // uv must hold at least as many floats as d3_Poly's array, because the copy takes that array's
  // full size.
  void face(int32_t a, int32_t b, int32_t c, std::vector<float> uv = {0, 0, 0, 0, 0, 0}) {
    d3_Poly p{};
    p.idx[0] = a, p.idx[1] = b, p.idx[2] = c;
    memcpy(p.uv, uv.data(), sizeof p.uv);
    p.texture = -1;
    polys.push_back(p);
  }
  // Call it after the last face: the stock object keeps plain pointers into the vectors, and
  // another face could move their storage. For the same reason the Geo has to outlive the mesh's
  // use.
  d8_StockMesh* prepare() {
    stock.points = points.data();
    stock.polys = polys.data();
    stock.poly_count = int32_t(polys.size());
    return d3_PrepareStockGeometry(&stock);
  }
};

class Morph : public ::testing::Test {
protected:
  void SetUp() override {
    host_SetHeadless(true);
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
    // The attach test calls d3_CreateAnimMesh through d3_Hook, so the object hooks have to be in
    // place; they go in after the reset.
    d8_InstallObjectHooks();
  }
  void TearDown() override {
    // The meshes are released while the device they were made on is still open.
    d8_ReleaseAllStockMeshes();
    CloseDevice();
    d8_ResetDraw();
    d3_ResetHooks();
  }
};

// Point 0 is shared by both faces and only its u differs between them. 0.25 and 0.25004 are
// 0.00004 apart and stay one vertex; 0.25 and 0.2502 are 0.0002 apart and become two, so five
// points give six vertices.
TEST_F(Morph, PointsBecomeAVertexPerDistinctUV) {
  struct Case {
    const char* name;
    float second_u;              // the shared point's u in the second face (the first has 0.25)
    int32_t unused_points;       // points no face uses, after the faces' points
    int32_t vertices;
    std::vector<int32_t> repeat; // of points 0..
    uint16_t shared_corner;      // the second face's vertex of the shared point
  } cases[] = {
      {"one face", -1.0f, 0, 3, {1, 1, 1}, 0},
      {"within 0.0001", 0.25004f, 0, 5, {1, 1, 1, 1, 1}, 0},
      {"apart 0.0002", 0.2502f, 0, 6, {2, 1, 1, 1, 1}, 1},
      {"an unused point keeps a slot", 0.2502f, 1, 7, {2, 1, 1, 1, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A negative second_u stands for a case with a single face.
    const bool two = c.second_u >= 0.0f;
    Geo g((two ? 5 : 3) + c.unused_points);
    g.face(0, 1, 2, {0.25f, 0.5f, 1, 0, 0, 1});
    if (two) g.face(0, 3, 4, {c.second_u, 0.5f, 1, 1, 0, 1});
    d8_StockMesh* m = g.prepare();
    ASSERT_NE(m, nullptr);
    GenerateVertexExpandedMesh(m);
    EXPECT_EQ(m->expanded_vertices, c.vertices);
    // The counts needn't add up to the vertices: an unused point has repeat 0 but still takes a
    // slot, so 2 + 1 + 1 + 1 + 1 + 0 = 6 goes with 7 vertices.
    EXPECT_EQ(m->repeat, c.repeat);
    ASSERT_EQ(m->expanded_indices.size(), g.polys.size() * 3);
    EXPECT_EQ(m->expanded_indices[0], 0u);
    if (two) {
      EXPECT_EQ(m->expanded_indices[3], c.shared_corner);
      // The points after the shared one follow its vertices.
      EXPECT_EQ(m->expanded_indices[1], uint16_t(c.repeat[0]));
      EXPECT_FLOAT_EQ(m->expanded_uvs[size_t(c.shared_corner) * 2], c.shared_corner ? c.second_u : 0.25f);
    }
    ASSERT_EQ(m->expanded_uvs.size(), size_t(c.vertices) * 2);
    d3_ReleaseStockMeshes(&g.stock);
  }
}

// The next frame's weight is time plus fraction over the duration: 0.5 / 10 = 0.05, or reversed (5
// + 0.5) / 10 = 0.55. With the spline flag, three frames leave the first along 1 - cos and reach
// the last along sin, so halfway gives about 0.29 and 0.71. In every case the two weights add up
// to 1.
TEST_F(Morph, FrameWeightsEaseAtTheEnds) {
  struct Case {
    const char* name;
    uint8_t flags;
    int32_t frames, a, b, t;
    float fraction;
    // The next frame's weight comes first, then the current frame's, in the order d3_GetFrameBlend
    // returns them.
    float wb, wa;
  } cases[] = {
      {"linear half", 0, 3, 0, 1, 5, 0.0f, 0.5f, 0.5f},
      {"linear with fraction", 0, 3, 1, 2, 0, 0.5f, 0.05f, 0.95f},
      {"two frames eased half", D3_AF_SPLINE, 2, 0, 1, 5, 0.0f, 0.5f, 0.5f},
      {"two frames eased start", D3_AF_SPLINE, 2, 0, 1, 0, 0.0f, 0.0f, 1.0f},
      {"first of three eased", D3_AF_SPLINE, 3, 0, 1, 5, 0.0f, 1.0f - std::cos(D3_PI / 4), std::cos(D3_PI / 4)},
      {"into the last eased", D3_AF_SPLINE, 3, 1, 2, 5, 0.0f, std::sin(D3_PI / 4), 1.0f - std::sin(D3_PI / 4)},
      {"reverse half", D3_AF_REVERSED, 3, 2, 1, 5, 0.0f, 0.5f, 0.5f},
      {"reverse with fraction", D3_AF_REVERSED, 3, 2, 1, 5, 0.5f, 0.55f, 0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tp_animframe> frames(size_t(c.frames));
    for (tp_animframe& f : frames) f.duration = 10;
    tp_veranimstream s{};
    s.frame_count = c.frames;
    s.frames = frames.data();
    d3_MorphSlot slot{};
    slot.stream = &s;
    slot.current = c.a, slot.next = c.b, slot.time = c.t, slot.fraction = c.fraction;
    slot.flags[1] = c.flags;
    // Starts outside the valid range, so a weight that is never written fails the comparison.
    float wb = -1, wa = -1;
    d3_GetFrameBlend(&slot, &wb, &wa);
    EXPECT_NEAR(wb, c.wb, 1e-5);
    EXPECT_NEAR(wa, c.wa, 1e-5);
  }
}

// A stream of two frames that both move every point by `move` (packed bytes 0, scale 0) with
// one normal byte triple for every point.
struct Stream {
  std::vector<tp_animframe> frames;
  std::vector<uint8_t> packed, normals;
  // Points into the vectors above, so a Stream has to stay alive as long as a slot uses it, and a
  // copy would still refer to the original's data.
  tp_veranimstream s{};
  Stream(int32_t n, d3_Vec3 move, uint8_t nx, uint8_t ny, uint8_t nz, float radius_beyond = 0.0f)
      : frames(2), packed(size_t(n) * 3, 0), normals(size_t(n) * 3) {
    for (int32_t i = 0; i < n; i++) normals[size_t(i) * 3] = nx, normals[size_t(i) * 3 + 1] = ny, normals[size_t(i) * 3 + 2] = nz;
    for (tp_animframe& f : frames) {
      f.duration = 10;
      // Both frames carry the same offset, so the result doesn't depend on the time within the
      // animation.
      f.offset[0] = move.x, f.offset[1] = move.y, f.offset[2] = move.z;
      f.packed = packed.data();
      f.normals = normals.data();
      // Stored negated: a stream built with 3.0 is expected to come back from the blend as a
      // radius of 3.
      f.radius_diff = -radius_beyond;
    }
    s.point_count = n;
    s.frame_count = 2;
    s.frames = frames.data();
  }
};

TEST_F(Morph, SlotsBlendInLayersWithTheMainSlotsNormals) {
  Geo g(4);
  g.face(0, 1, 2, {0, 0, 1, 0, 0, 1});
  g.face(0, 2, 3, {0.5f, 0, 0, 1, 1, 1}); // point 0 twice: two vertices
  d8_StockMesh* m = g.prepare();
  ASSERT_NE(m, nullptr);
  GenerateVertexExpandedMesh(m);
  ASSERT_EQ(m->expanded_vertices, 5);
  // A normal byte of 128 comes out as 0 and 255 as 127 / 127.5 = 0.99608, so up points along y and
  // side along x.
  Stream up(4, {0, 2, 0}, 128, 255, 128, 3.0f), side(4, {1, 0, 0}, 255, 128, 128);
  struct Slot {
    Stream* stream;
    float weight;
  };
  // Offsets add up by weight and are not averaged: up moves y by 2 x 1.0 and side moves x by 1 x
  // 0.5, giving (0.5, 2, 0). The normal comes from one slot alone, the one with the largest
  // weight, and on a tie from the higher slot. Slots with zero or negative weight are left out, so
  // the last case yields the base geometry.
  struct Case {
    const char* name;
    Slot slots[3];
    d3_Vec3 move;
    float normal[3];
    float radius;
  } cases[] = {
      {"weights 1.0 and 0.5", {{&up, 1.0f}, {&side, 0.5f}, {nullptr, 0}}, {0.5f, 2, 0}, {0, 0.99608f, 0}, 3.0f},
      {"equal weights: the higher slot", {{&up, 1.0f}, {nullptr, 0}, {&side, 1.0f}}, {1, 2, 0}, {0.99608f, 0, 0}, 3.0f},
      {"no positive weight: the base", {{&up, 0.0f}, {&side, -1.0f}, {nullptr, 0}}, {0, 0, 0}, {0, 0, -1}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3_LOD lod{};
    lod.geometry = &g.stock;
    lod.point_count = 4;
    lod.morphing = 1;
    for (int32_t k = 0; k < 3; k++) {
      lod.slots[k].stream = c.slots[k].stream ? &c.slots[k].stream->s : nullptr;
      lod.slots[k].weight = c.slots[k].weight;
      lod.slots[k].next = 1;
    }
    // Eight floats per vertex: position, normal, then UV from index 6. The filler of -99 gives
    // away any checked value the blend leaves unwritten.
    std::vector<float> out(size_t(m->expanded_vertices) * 8, -99.0f);
    float radius = 0.0f;
    d3_BlendAnimFrames(&lod, m, reinterpret_cast<uint8_t*>(out.data()), &radius);
    EXPECT_NEAR(radius, c.radius, 1e-6);
    // Point 0 is vertices 0 and 1 with its two UVs; points 1..3 follow.
    const int32_t point_of[5] = {0, 0, 1, 2, 3};
    for (int32_t v = 0; v < 5; v++) {
      SCOPED_TRACE(v);
      // The expected position starts from the source point, so both vertices of point 0 must move
      // alike although their UVs differ.
      const d3_Vec3 base = g.points[size_t(point_of[v])].pos;
      const float* row = &out[size_t(v) * 8];
      EXPECT_NEAR(row[0], base.x + c.move.x, 1e-5);
      EXPECT_NEAR(row[1], base.y + c.move.y, 1e-5);
      EXPECT_NEAR(row[2], base.z + c.move.z, 1e-5);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(row[3 + k], c.normal[k], 1e-4);
    }
    EXPECT_FLOAT_EQ(out[6], 0.0f);      // point 0's first UV
    EXPECT_FLOAT_EQ(out[8 + 6], 0.5f);  // and its second
    EXPECT_FLOAT_EQ(out[2 * 8 + 6], 1.0f);
  }
}

// 21845 faces with three points of their own make 65535 vertices, and the unused point's slot
// brings that to 65536, one too many. The static mesh must exist in both cases, since it is what
// gets drawn when there is no animated one.
TEST_F(Morph, AttachingMakesTheAnimatedMeshUnlessItPasses65535Vertices) {
  struct Case {
    const char* name;
    int32_t faces, unused;
    bool anim;
  } cases[] = {{"small", 2, 0, true}, {"65536 expanded vertices", 21845, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Geo g(c.faces * 3 + c.unused);
    // No point is shared between faces, so none is doubled and the expanded count equals the point
    // count.
    for (int32_t k = 0; k < c.faces; k++) g.face(k * 3, k * 3 + 1, k * 3 + 2, {float(k), 0, 1, 0, 0, 1});
    d8_StockMesh* m = g.prepare();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mesh, nullptr);
    const int32_t n = g.stock.point_count;
    Stream st(n, {0, 1, 0}, 128, 255, 128);
    snprintf(st.s.name, sizeof st.s.name, "%s", "lift");
    st.s.normals_done = 1;
    d3_LOD lod{};
    lod.geometry = &g.stock;
    lod.point_count = n;
    lod.slots[0].stream = &st.s;
    lod.slots[0].weight = 1.0f;
    lod.slots[0].next = 1;
    lod.morphing = 1;
    d3_Hook.d3_CreateAnimMesh(&g.stock); // as the attach does
    EXPECT_EQ(m->anim != nullptr, c.anim);
    // Blends into the animated mesh if there is one; without it the static mesh comes back, even
    // though the slot is playing.
    host_D8Mesh* drawn = d3_UpdateAnimMesh(&lod);
    EXPECT_EQ(drawn, c.anim ? m->anim : m->mesh);
    if (c.anim) {
      EXPECT_EQ(host_D8MeshVertexCount(m->anim), uint32_t(m->expanded_vertices));
      uint8_t* v = nullptr;
      ASSERT_GE(host_D8MeshLockVertexBuffer(m->anim, HOST_D8LOCK_READONLY, &v), 0);
      // Float 1 of the first vertex is its y: the stream lifts by 1 at weight 1.0, so it is
      // exactly one above the source point.
      EXPECT_NEAR(reinterpret_cast<float*>(v)[1], g.points[0].pos.y + 1.0f, 1e-5);
      host_D8MeshUnlockVertexBuffer(m->anim);
    }
    // Not playing: the static mesh.
    lod.morphing = 0;
    // The animated mesh still exists here, so the choice depends on morphing and not only on
    // whether that mesh was made.
    EXPECT_EQ(d3_UpdateAnimMesh(&lod), m->mesh);
    d3_ReleaseStockMeshes(&g.stock);
  }
}

} // namespace
