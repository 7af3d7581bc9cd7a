// Plane, matrix and vector helpers of the stand-in (see d8_math.h).
#include "host/d3d8/d8_math.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

host_D8Vector sub(const host_D8Vector& a, const host_D8Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
host_D8Vector cross(const host_D8Vector& a, const host_D8Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const host_D8Vector& a, const host_D8Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

host_D8Plane* host_D8PlaneFromPoints(host_D8Plane* out, const host_D8Vector* p0, const host_D8Vector* p1,
                                     const host_D8Vector* p2) {
  const host_D8Vector n = cross(sub(*p1, *p0), sub(*p2, *p0));
  *out = {n.x, n.y, n.z, -dot(n, *p0)};
  return out;
}

host_D8Plane* host_D8PlaneNormalize(host_D8Plane* out, const host_D8Plane* p) {
  const float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (len == 0.0f) {
    *out = {0, 0, 0, 0};
    return out;
  }
  const float k = 1.0f / len;
  *out = {p->a * k, p->b * k, p->c * k, p->d * k};
  return out;
}

host_D8Plane* host_D8PlaneTransform(host_D8Plane* out, const host_D8Plane* p, const host_D8Matrix* m) {
  const float v[4] = {p->a, p->b, p->c, p->d};
  float r[4];
  for (int c = 0; c < 4; c++) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
  *out = {r[0], r[1], r[2], r[3]};
  return out;
}

float host_D8PlaneDotCoord(const host_D8Plane* p, const host_D8Vector* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

host_D8Matrix* host_D8MatrixIdentity(host_D8Matrix* out) {
  memset(out, 0, sizeof *out);
  for (int i = 0; i < 4; i++) out->m[i][i] = 1.0f;
  return out;
}

host_D8Matrix* host_D8MatrixMultiply(host_D8Matrix* out, const host_D8Matrix* a, const host_D8Matrix* b) {
  host_D8Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

host_D8Matrix* host_D8MatrixTranspose(host_D8Matrix* out, const host_D8Matrix* m) {
  host_D8Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

host_D8Matrix* host_D8MatrixInverse(host_D8Matrix* out, float* det, const host_D8Matrix* m) {
  // Gauss-Jordan with partial pivoting on a copy.
  float a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) a[i][j] = m->m[i][j], a[i][j + 4] = i == j ? 1.0f : 0.0f;
  float d = 1.0f;
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (a[p][c] == 0.0f) {
      if (det) *det = 0.0f;
      return nullptr;
    }
    if (p != c) {
      for (int j = 0; j < 8; j++) std::swap(a[p][j], a[c][j]);
      d = -d;
    }
    const float piv = a[c][c];
    d *= piv;
    for (int j = 0; j < 8; j++) a[c][j] /= piv;
    for (int r = 0; r < 4; r++) {
      if (r == c || a[r][c] == 0.0f) continue;
      const float f = a[r][c];
      for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
    }
  }
  if (det) *det = d;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out->m[i][j] = a[i][j + 4];
  return out;
}

host_D8Matrix* host_D8MatrixTranslation(host_D8Matrix* out, float x, float y, float z) {
  host_D8MatrixIdentity(out);
  out->m[3][0] = x, out->m[3][1] = y, out->m[3][2] = z;
  return out;
}

host_D8Matrix* host_D8MatrixReflect(host_D8Matrix* out, const host_D8Plane* plane) {
  host_D8Plane p;
  host_D8PlaneNormalize(&p, plane);
  const float n[4] = {p.a, p.b, p.c, p.d};
  host_D8MatrixIdentity(out);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) out->m[i][j] -= 2.0f * n[i] * n[j];
  return out;
}

host_D8Matrix* host_D8MatrixShadow(host_D8Matrix* out, const float light[4], const host_D8Plane* plane) {
  host_D8Plane p;
  host_D8PlaneNormalize(&p, plane);
  const float n[4] = {p.a, p.b, p.c, p.d};
  const float d = n[0] * light[0] + n[1] * light[1] + n[2] * light[2] + n[3] * light[3];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out->m[i][j] = (i == j ? d : 0.0f) - n[i] * light[j];
  return out;
}

host_D8Matrix* host_D8MatrixPerspectiveFovLH(host_D8Matrix* out, float fovy, float aspect, float zn, float zf) {
  memset(out, 0, sizeof *out);
  const float ys = 1.0f / std::tan(fovy * 0.5f);
  out->m[0][0] = ys / aspect;
  out->m[1][1] = ys;
  out->m[2][2] = zf / (zf - zn);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
  return out;
}

host_D8Matrix* host_D8MatrixOrthoLH(host_D8Matrix* out, float w, float h, float zn, float zf) {
  host_D8MatrixIdentity(out);
  out->m[0][0] = 2.0f / w;
  out->m[1][1] = 2.0f / h;
  out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][2] = zn / (zn - zf);
  return out;
}

host_D8Matrix* host_D8MatrixOrthoOffCenterLH(host_D8Matrix* out, float l, float r, float b, float t, float zn,
                                             float zf) {
  host_D8MatrixIdentity(out);
  out->m[0][0] = 2.0f / (r - l);
  out->m[1][1] = 2.0f / (t - b);
  out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][0] = (l + r) / (l - r);
  out->m[3][1] = (t + b) / (b - t);
  out->m[3][2] = zn / (zn - zf);
  return out;
}

host_D8Matrix* host_D8MatrixRotationX(host_D8Matrix* out, float angle) {
  host_D8MatrixIdentity(out);
  const float c = std::cos(angle), s = std::sin(angle);
  out->m[1][1] = c, out->m[1][2] = s;
  out->m[2][1] = -s, out->m[2][2] = c;
  return out;
}

host_D8Plane* host_D8PlaneFromPointNormal(host_D8Plane* out, const host_D8Vector* p, const host_D8Vector* n) {
  *out = {n->x, n->y, n->z, -(n->x * p->x + n->y * p->y + n->z * p->z)};
  return out;
}

host_D8Vector* host_D8Vec3Normalize(host_D8Vector* out, const host_D8Vector* v) {
  const float len = std::sqrt(dot(*v, *v));
  *out = len > 0.0f ? host_D8Vector{v->x / len, v->y / len, v->z / len} : host_D8Vector{0, 0, 0};
  return out;
}

host_D8Vector* host_D8Vec3TransformCoord(host_D8Vector* out, const host_D8Vector* v, const host_D8Matrix* m) {
  float r[4];
  for (int c = 0; c < 4; c++) r[c] = v->x * m->m[0][c] + v->y * m->m[1][c] + v->z * m->m[2][c] + m->m[3][c];
  const float w = r[3] != 0.0f ? 1.0f / r[3] : 1.0f;
  *out = {r[0] * w, r[1] * w, r[2] * w};
  return out;
}

host_D8Vector* host_D8Vec3TransformNormal(host_D8Vector* out, const host_D8Vector* v, const host_D8Matrix* m) {
  const host_D8Vector r = {v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0],
                           v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1],
                           v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2]};
  *out = r;
  return out;
}

host_D8Vector* host_D8Vec3Project(host_D8Vector* out, const host_D8Vector* v, const host_D8Viewport* vp,
                                  const host_D8Matrix* projection, const host_D8Matrix* view,
                                  const host_D8Matrix* world) {
  host_D8Matrix m;
  host_D8MatrixIdentity(&m);
  if (world) host_D8MatrixMultiply(&m, &m, world);
  if (view) host_D8MatrixMultiply(&m, &m, view);
  if (projection) host_D8MatrixMultiply(&m, &m, projection);
  host_D8Vector c;
  host_D8Vec3TransformCoord(&c, v, &m);
  *out = {float(vp->x) + (1.0f + c.x) * float(vp->width) * 0.5f, float(vp->y) + (1.0f - c.y) * float(vp->height) * 0.5f,
          vp->min_z + c.z * (vp->max_z - vp->min_z)};
  return out;
}
