// The math as one table: each case computes a few floats through the engine and names the
// values it must give.
#include <cmath>
#include <vector>

#include "tests/engine3d/d3_fixture.h"

namespace {

using Floats = std::vector<float>;

Floats v3(const d3_Vec3& v) { return {v.x, v.y, v.z}; }
// Takes the first three columns of the first n rows, so the fourth column stays out of the
// comparison. With n = 4 the translation in row 3 is compared as well.
Floats rows(const d3_Matrix& m, int n = 3) {
  Floats out;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < 3; ++c) out.push_back(m.m[r][c]);
  return out;
}

// Gives the parent a rotation and a pivot and leaves its position as made. With pivot p the point
// -p stays fixed under the rotation, which the cases below rely on.
d3_Object* turned_parent(d3_Vec3 angles, d3_Vec3 pivot) {
  d3_Object* p = D3Test::make(D3_TYPE_DUMMY, "parent");
  d3_SetObjectAngles(p, &angles);
  p->pivot = pivot;
  return p;
}

// Comparing angles with angles works where the matrix has one reading. At b = pi/2 the turns a and
// c share an axis and their difference is what survives, so (0.4, pi/2, 0.3) comes back as (0.1,
// pi/2, 0).
Floats round_trip(d3_Vec3 a) {
  d3_Matrix m;
  d3_Vec3 out;
  d3_AnglesToMatrix(&a, &m);
  d3_MatrixToAngles(&m, &out);
  return v3(out);
}

const float kPi = D3_PI;

// A case is a plain function pointer, so its lambda can capture nothing and has to make its
// objects itself. An eps of 0 asks for the exact value.
struct MathCase {
  const char* what;
  Floats (*compute)();
  Floats want;
  float eps;
};

// The table is built before the tests run, but the engine is first called when Table invokes
// compute, after the fixture's set-up.
const MathCase kCases[] = {
    {"world position without parent: q + offset, own rotation and position unused",
     [] {
       // The point (2,3,4) plus the offset (1,0,0) gives (3,3,4). The object's position and angles
       // are set to values that would show if they leaked in.
       d3_Object* o = D3Test::make(D3_TYPE_DUMMY, "o");
       d3_SetObjectPos3f(o, 5, 6, 7);
       d3_SetObjectAngles3f(o, 0.3f, 1.1f, 0.2f);
       o->offset = {1, 0, 0};
       d3_Vec3 q = {2, 3, 4}, out;
       d3_GetWorldPos(o, &q, &out);
       return v3(out);
     },
     {3, 3, 4}, 0.0f},
    {"a parent turned a quarter about y with pivot (1,0,0) moves the origin",
     [] {
       // The pivot is added, the sum turned and the pivot taken off again: (0,0,0) becomes
       // (1,0,0), turns to (0,0,1) and ends at (-1,0,1).
       d3_Object* c = D3Test::make(D3_TYPE_DUMMY, "c", turned_parent({0, kPi / 2, 0}, {1, 0, 0}));
       d3_Vec3 q = {0, 0, 0}, out;
       d3_GetWorldPos(c, &q, &out);
       return v3(out);
     },
     {-1, 0, 1}, kEps},
    {"... and keeps (-1,0,0), the point it turns about",
     [] {
       // Here q plus the pivot is the zero vector, which no rotation moves.
       d3_Object* c = D3Test::make(D3_TYPE_DUMMY, "c", turned_parent({0, kPi / 2, 0}, {1, 0, 0}));
       d3_Vec3 q = {-1, 0, 0}, out;
       d3_GetWorldPos(c, &q, &out);
       return v3(out);
     },
     {-1, 0, 0}, kEps},
    {"angles to matrix and back in range", [] { return round_trip({0.3f, -0.7f, 2.5f}); }, {0.3f, -0.7f, 2.5f}, kEps},
    {"at b = +pi/2 with c = 0", [] { return round_trip({0.4f, kPi / 2, 0}); }, {0.4f, kPi / 2, 0}, kEps},
    {"at b = -pi/2 with c = 0", [] { return round_trip({0.4f, -kPi / 2, 0}); }, {0.4f, -kPi / 2, 0}, kEps},
    {"at b = pi/2 a absorbs c", [] { return round_trip({0.4f, kPi / 2, 0.3f}); }, {0.1f, kPi / 2, 0}, kEps},
    {"heading of equal, opposite and y-only-different directions",
     [] {
       // The vectors c and d differ in y alone, and the heading ignores y, so their angle is
       // exactly 0.
       d3_Vec3 a = {1, 0, 2}, b = {-1, 0, -2}, c = {1, 5, 2}, d = {1, -3, 2};
       return Floats{d3_CalcYAngle(&a, &a), d3_CalcYAngle(&a, &b), d3_CalcYAngle(&c, &d)};
     },
     {0.0f, -kPi, 0.0f}, 0.0f},
    {"positive heading of opposite directions",
     [] {
       d3_Vec3 a = {1, 0, 2}, b = {-1, 0, -2};
       return Floats{d3_CalcYAnglePositive(&a, &b)};
     },
     {kPi}, 0.0f},
    {"(1,0,0) to (0,0,1) and (0,0,1) to (1,0,0), both forms",
     [] {
       d3_Vec3 x = {1, 0, 0}, z = {0, 0, 1};
       // The results are not brought into one range. From x to z the two forms give -3 pi/2 and
       // pi/2, the same heading a full turn apart, and from z to x the positive form also returns
       // -pi/2.
       return Floats{d3_CalcYAngle(&x, &z), d3_CalcYAnglePositive(&x, &z), d3_CalcYAngle(&z, &x),
                     d3_CalcYAnglePositive(&z, &x)};
     },
     {-3 * kPi / 2, kPi / 2, -kPi / 2, -kPi / 2}, kEps},
    {"a pair whose dot of the unit directions rounds past 1 gives no NaN",
     [] {
       // An arc cosine of a value just above 1 is NaN, so the dot product must be limited before
       // it gets there. The first result reports NaN apart from the angle itself.
       d3_Vec3 a = {0.658293843f, 0, -0.82991159f}, b = {0.658294499f, 0, -0.829911768f};
       float r = d3_CalcYAnglePositive(&a, &b);
       return Floats{std::isnan(r) ? 1.0f : 0.0f, std::fabs(r)};
     },
     {0.0f, 0.0f}, kEps},
    {"axis-box near test of (0,0,0), (1,1,1) and 1",
     [] {
       // The limit applies to each axis and includes the limit itself: (1,1,1) is near at 1
       // although it lies 1.73 away, while 1.01 on z alone fails.
       d3_Vec3 a = {0, 0, 0}, b = {1, 1, 1}, c = {1, 1, 1.01f};
       return Floats{float(d3_IsNear(&a, &b, 1.0f)), float(d3_IsNear(&a, &c, 1.0f))};
     },
     {1, 0}, 0.0f},
    {"a singular matrix inverts to its transpose",
     [] {
       d3_Matrix m{}, inv;
       float k = 1;
       for (auto& r : m.m)
         for (float& e : r) e = k++; // rows 1..16 are linearly dependent
       d3_InvertMatrix(&m, &inv);
       // Off-diagonal elements in mirrored pairs tell a transpose from a copy: m[0][1] is 2 and
       // m[1][0] is 5, and they come out swapped.
       return Floats{inv.m[0][1], inv.m[1][0], inv.m[3][2], inv.m[2][3]};
     },
     {5, 2, 12, 15}, 0.0f},
    {"an affine matrix times its inverse is the identity",
     [] {
       d3_Matrix m, inv, id;
       d3_Vec3 a = {0.2f, 0.9f, -0.4f};
       d3_AnglesToMatrix(&a, &m);
       // The translation sits in row 3, which is why four rows of the product are compared.
       m.m[3][0] = 5, m.m[3][1] = -2, m.m[3][2] = 7;
       d3_InvertMatrix(&m, &inv);
       d3_MulMatrix(&m, &inv, &id);
       return rows(id, 4);
     },
     {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, kEps},
    {"the zero vector normalises to zero",
     [] {
       d3_Vec3 v = {0, 0, 0};
       d3_NormalizeVec(&v);
       return v3(v);
     },
     {0, 0, 0}, 0.0f},
    {"shortest angles of 0.1 and 6.2 turn 0.1 into 0.1 + 2 pi",
     [] {
       // The plain difference is 6.1, more than pi. Lifting the first angle to about 6.383 leaves
       // a turn of about 0.183, and the equal z angles stay as they are.
       d3_Vec3 f = {0.1f, 0, 1}, s = {6.2f, 0, 1}, of, os;
       d3_ShortestAngles(&f, &s, &of, &os);
       return Floats{of.x, os.x, of.z, os.z};
     },
     {0.1f + 2 * kPi, 6.2f, 1, 1}, kEps},
    {"particle frame of (0,1,0) and angle 0",
     [] {
       // The direction comes back as the third row of the frame.
       d3_Matrix m{};
       d3_Vec3 d = {0, 1, 0};
       d3_CalcParticleOrientation(&d, 0.0f, &m);
       return rows(m);
     },
     {-1, 0, 0, 0, 0, 1, 0, 1, 0}, kEps},
    {"world angles through a turned parent",
     [] {
       // Both turns are about y, so they add up to 0.75. The parent's pivot must not affect
       // angles.
       d3_Object* c = D3Test::make(D3_TYPE_DUMMY, "c", turned_parent({0, 0.5f, 0}, {3, 0, 1}));
       d3_SetObjectAngles3f(c, 0, 0.25f, 0);
       d3_Vec3 out;
       d3_GetWorldAngles(c, &out);
       return v3(out);
     },
     {0, 0.75f, 0}, kEps},
    {"a direction through a turned parent",
     [] {
       d3_Object* c = D3Test::make(D3_TYPE_DUMMY, "c", turned_parent({0, kPi / 2, 0}, {0, 0, 0}));
       d3_Vec3 d = {1, 0, 0}, out;
       d3_ObjectDirToWorld(c, &d, &out);
       return v3(out);
     },
     {0, 0, 1}, kEps},
    {"a camera turned a quarter sees a point 10 along -x straight ahead",
     [] {
       // All cases run inside one test, so the main camera keeps this pose for the cases that
       // follow.
       d3_Object* cam = d3_MainCamera;
       d3_SetObjectPos3f(cam, 10, 0, 0);
       d3_SetObjectAngles3f(cam, 0, kPi / 2, 0);
       d3_Object* o = D3Test::make(D3_TYPE_DUMMY, "o");
       d3_Vec3 q = {0, 0, 0}, out;
       d3_WorldToView(o, cam, &q, &out);
       return v3(out);
     },
     {0, 0, 10}, kEps},
    {"hermite ends and middle",
     [] {
       // With both tangents 0 the middle is the mean of the ends, 5.
       return Floats{d3_HermiteInterp(2, 8, 0, 0, 0), d3_HermiteInterp(2, 8, 0, 0, 1),
                     d3_HermiteInterp(2, 8, 0, 0, 0.5f)};
     },
     {2, 8, 5}, kEps},
};

using Math = D3Test;

TEST_F(Math, Table) {
  for (const MathCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Floats got = c.compute();
    // A size mismatch ends the whole test here, because the loop below indexes want by the size of
    // got.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], c.eps) << "value " << i;
  }
}

// The object-to-camera matrix and the point-by-point path agree for a child under a turned,
// pivoted, offset parent (the matrix the draw pass uses and the one the game model uses).
TEST_F(Math, ObjectMatrixMatchesWorldPosition) {
  d3_Object* p = turned_parent({0.3f, 1.2f, -0.4f}, {2, 1, 0});
  d3_SetObjectPos3f(p, 100, 5, -30);
  p->offset = {0, 2, 0};
  d3_Object* c = make(D3_TYPE_MESH, "c", p);
  d3_SetObjectPos3f(c, 4, 0, 9);
  d3_SetObjectAngles3f(c, 0, -0.6f, 0.1f);
  c->pivot = {1, 1, 1};
  d3_Object* cam = d3_MainCamera;
  d3_SetObjectPos3f(cam, 50, 10, -100);
  d3_SetObjectAngles3f(cam, 0.1f, 0.4f, 0);
  d3_Matrix m;
  // This matrix takes a local point of c straight to camera space; the loop reaches the same place
  // by way of world space.
  d3_Hook.d3_GetObjectMatrix(c, cam, false, &m);
  for (d3_Vec3 q : {d3_Vec3{0, 0, 0}, d3_Vec3{1, -2, 3}, d3_Vec3{-5, 4, 0.5f}}) {
    d3_Vec3 local, world, view;
    d3_ObjectPointToWorld(c, &q, &world);
    local = d3_TransformPoint(q, m);
    // The node has no parent, so the world point is not put through c's or its parent's transform
    // a second time.
    d3_Object* node = make(D3_TYPE_DUMMY, "w");
    d3_WorldToView(node, cam, &world, &view);
    // The tolerance is wider than in the table because coordinates around 100 pass through several
    // float rotations.
    expect_vec(local, view, 1e-3f);
  }
}

} // namespace
