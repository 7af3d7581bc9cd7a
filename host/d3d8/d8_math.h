// The utility library's plane, matrix and vector helpers as the stand-in's own math: row-vector
// matrices (v x M), planes a·x + b·y + c·z + d = 0, single-precision floats throughout.
#pragma once
#include <cstdint>

#include "host/d3d8/d8.h"

struct host_D8Plane {
  float a, b, c, d;
};

host_D8Plane* host_D8PlaneFromPoints(host_D8Plane* out, const host_D8Vector* p0, const host_D8Vector* p1,
                                     const host_D8Vector* p2);
// Scales (a, b, c) to unit length (d with it); a zero normal gives the zero plane.
host_D8Plane* host_D8PlaneNormalize(host_D8Plane* out, const host_D8Plane* p);
// The plane through a matrix that must be the inverse transpose of the points' transform.
host_D8Plane* host_D8PlaneTransform(host_D8Plane* out, const host_D8Plane* p, const host_D8Matrix* m);
float host_D8PlaneDotCoord(const host_D8Plane* p, const host_D8Vector* v);

host_D8Matrix* host_D8MatrixIdentity(host_D8Matrix* out);
host_D8Matrix* host_D8MatrixMultiply(host_D8Matrix* out, const host_D8Matrix* a, const host_D8Matrix* b); // a, then b
host_D8Matrix* host_D8MatrixTranspose(host_D8Matrix* out, const host_D8Matrix* m);
// Null when the matrix cannot be inverted (out is left as it was); det may be null.
host_D8Matrix* host_D8MatrixInverse(host_D8Matrix* out, float* det, const host_D8Matrix* m);
host_D8Matrix* host_D8MatrixTranslation(host_D8Matrix* out, float x, float y, float z);
// The mirror image in a plane (normalised first).
host_D8Matrix* host_D8MatrixReflect(host_D8Matrix* out, const host_D8Plane* plane);
// The projection onto a plane from a light (w = 0: a direction, else a point).
host_D8Matrix* host_D8MatrixShadow(host_D8Matrix* out, const float light[4], const host_D8Plane* plane);
// Left-handed projections: field of view in y, aspect width / height; and the orthogonal one.
host_D8Matrix* host_D8MatrixPerspectiveFovLH(host_D8Matrix* out, float fovy, float aspect, float zn, float zf);
host_D8Matrix* host_D8MatrixOrthoLH(host_D8Matrix* out, float w, float h, float zn, float zf);
host_D8Matrix* host_D8MatrixOrthoOffCenterLH(host_D8Matrix* out, float l, float r, float b, float t, float zn,
                                             float zf);
host_D8Matrix* host_D8MatrixRotationX(host_D8Matrix* out, float angle);
host_D8Plane* host_D8PlaneFromPointNormal(host_D8Plane* out, const host_D8Vector* point, const host_D8Vector* normal);

host_D8Vector* host_D8Vec3Normalize(host_D8Vector* out, const host_D8Vector* v);
// With the w divide; and the direction form (no translation).
host_D8Vector* host_D8Vec3TransformCoord(host_D8Vector* out, const host_D8Vector* v, const host_D8Matrix* m);
host_D8Vector* host_D8Vec3TransformNormal(host_D8Vector* out, const host_D8Vector* v, const host_D8Matrix* m);
// Through world, view and projection onto the viewport (z into min_z .. max_z).
host_D8Vector* host_D8Vec3Project(host_D8Vector* out, const host_D8Vector* v, const host_D8Viewport* vp,
                                  const host_D8Matrix* projection, const host_D8Matrix* view,
                                  const host_D8Matrix* world);
