// The stand-in's plane, matrix and vector helpers: planes through points and matrices,
// reflection and shadow matrices, the inverse, and the projection onto a viewport.
#include <gtest/gtest.h>

#include <cmath>

#include "host/d3d8/d8_math.h"

namespace {

// Checks the math helpers on small cases with known results. Points are row vectors and a
// translation sits in the last row, so a product applies its left matrix first. The helpers write
// through their first argument, which may also be an input. The inverse returns null for a
// singular matrix, so its result is checked before use. Rows fills a matrix row by row from at
// most 16 values; those left out stay 0.
host_D8Matrix Rows(std::initializer_list<float> v) {
  host_D8Matrix m{};
  int i = 0;
  for (float f : v) m.m[i / 4][i % 4] = f, i++;
  return m;
}

void ExpectIdentity(const host_D8Matrix& m) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, 1e-5) << i << "," << j;
}

TEST(D8Math, PlanesFromPointsNormaliseAndFollowATransform) {
  const host_D8Vector a = {0, 0, 5}, b = {2, 0, 5}, c = {0, 3, 5};
  host_D8Plane p;
  // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which normalises to z - 5
  // = 0.
  host_D8PlaneFromPoints(&p, &a, &b, &c);
  host_D8PlaneNormalize(&p, &p);
  EXPECT_NEAR(p.c, 1.0f, 1e-6);
  EXPECT_NEAR(p.d, -5.0f, 1e-6);
  // A normal of length 0 must give 0, not a division by zero.
  const host_D8Plane zero = {0, 0, 0, 3};
  host_D8Plane z;
  host_D8PlaneNormalize(&z, &zero);
  EXPECT_EQ(z.d, 0.0f);
  // Moved by 2 along z: through the inverse transpose the plane is z = 7.
  host_D8Matrix t, inv, it;
  host_D8MatrixTranslation(&t, 0, 0, 2);
  ASSERT_NE(host_D8MatrixInverse(&inv, nullptr, &t), nullptr);
  host_D8MatrixTranspose(&it, &inv);
  // d becomes -5 - 2 = -7, so a point at z = 7 gives 0.
  host_D8PlaneTransform(&p, &p, &it);
  const host_D8Vector on = {4, -1, 7};
  EXPECT_NEAR(host_D8PlaneDotCoord(&p, &on), 0.0f, 1e-5);
}

TEST(D8Math, InverseReflectionAndShadow) {
  // The upper 3 x 3 part gives 2 x (0 x 0 - 3 x -1) = 6.
  const host_D8Matrix m = Rows({2, 0, 0, 0, 0, 0, 3, 0, 0, -1, 0, 0, 4, 5, 6, 1});
  host_D8Matrix inv, prod;
  float det = 0;
  ASSERT_NE(host_D8MatrixInverse(&inv, &det, &m), nullptr);
  EXPECT_NEAR(det, 6.0f, 1e-5);
  ExpectIdentity(*host_D8MatrixMultiply(&prod, &m, &inv));
  // The second row is twice the first, so the determinant is 0.
  const host_D8Matrix singular = Rows({1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_EQ(host_D8MatrixInverse(&inv, &det, &singular), nullptr);
  // A reflection in x = 1 (given unnormalised): (3, 2, 1) goes to (-1, 2, 1); twice is none.
  const host_D8Plane x1 = {2, 0, 0, -2};
  host_D8Matrix r;
  // Without normalising, x = 3 would go to 3 - 2 x 4 x 2 = -13.
  host_D8MatrixReflect(&r, &x1);
  const host_D8Vector v = {3, 2, 1};
  host_D8Vector w;
  host_D8Vec3TransformCoord(&w, &v, &r);
  EXPECT_NEAR(w.x, -1.0f, 1e-6);
  EXPECT_NEAR(w.y, 2.0f, 1e-6);
  ExpectIdentity(*host_D8MatrixMultiply(&prod, &r, &r));
  // A point light at height 10 over the ground y = 0 casts (1, 5, 0) to (2, 0, 0).
  const float light[4] = {0, 10, 0, 1};
  const host_D8Plane ground = {0, 1, 0, 0};
  host_D8Matrix s;
  host_D8MatrixShadow(&s, light, &ground);
  const host_D8Vector p = {1, 5, 0};
  // Divides by w, which the shadow matrix leaves different from 1.
  host_D8Vec3TransformCoord(&w, &p, &s);
  EXPECT_NEAR(w.x, 2.0f, 1e-5);
  EXPECT_NEAR(w.y, 0.0f, 1e-5);
}

TEST(D8Math, ProjectionOntoTheViewport) {
  host_D8Matrix proj, ortho, ident;
  host_D8MatrixIdentity(&ident);
  host_D8MatrixPerspectiveFovLH(&proj, float(M_PI) / 2.0f, 1.0f, 1.0f, 101.0f);
  const host_D8Viewport vp = {0, 0, 200, 100, 0.0f, 1.0f};
  struct Case {
    host_D8Vector v;
    // A negative z means the depth isn't checked.
    float x, y, z;
  } cases[] = {{{0, 0, 1}, 100, 50, 0}, {{0, 0, 101}, 100, 50, 1}, {{10, 10, 10}, 200, 0, -1}};
  for (const Case& c : cases) {
    host_D8Vector o;
    // At 90 degrees x / z = 1 is the right edge, so (10, 10, 10) lands at 200, 0.
    host_D8Vec3Project(&o, &c.v, &vp, &proj, &ident, nullptr);
    EXPECT_NEAR(o.x, c.x, 1e-3);
    EXPECT_NEAR(o.y, c.y, 1e-3);
    if (c.z >= 0) EXPECT_NEAR(o.z, c.z, 1e-5);
  }
  // Half the width, half the height and the far plane all map to 1.
  host_D8MatrixOrthoLH(&ortho, 20, 10, 0, 10);
  const host_D8Vector corner = {10, 5, 10};
  host_D8Vector o;
  host_D8Vec3TransformCoord(&o, &corner, &ortho);
  EXPECT_NEAR(o.x, 1.0f, 1e-6);
  EXPECT_NEAR(o.y, 1.0f, 1e-6);
  EXPECT_NEAR(o.z, 1.0f, 1e-6);
  host_D8Vector n = {0, 3, 4};
  host_D8Vec3Normalize(&n, &n);
  EXPECT_NEAR(n.z, 0.8f, 1e-6);
}

} // namespace
