// Transforms and vector math. Single-precision throughout, built without contraction, so every
// machine computes the same bits. An object maps a point q of its own space into its parent's
// as (q + V)·R − V + P + O (pivot V, rotation R, position P, offset O).
#include "engine3d/d3_math.h"

#include <cmath>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"

// The range starts inverted, near above far, so that the first depth measured can pull the near
// end in.
float d3_FrameNearZ = 1e10f, d3_FrameFarZ = 0.0f;

namespace {

d3_Vec3 add(const d3_Vec3& a, const d3_Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
d3_Vec3 sub(const d3_Vec3& a, const d3_Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
d3_Vec3 scale(const d3_Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const d3_Vec3& a, const d3_Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
d3_Vec3 cross(const d3_Vec3& a, const d3_Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const d3_Vec3& a) { return std::sqrt(dot(a, a)); }

// Points are row vectors multiplied from the left, so rows 0 to 2 are the images of the axes and
// row 3 is the translation.
d3_Vec3 row(const d3_Matrix& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
void set_row(d3_Matrix& m, int r, const d3_Vec3& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}

// One step up the parent chain: from the object's own space into its parent's.
d3_Vec3 to_parent(const d3_Object* o, const d3_Vec3& q) {
  // d3_TransformDir leaves out row 3 of the object's matrix, which d3_BuildWorldMatrix may have
  // filled with a translation; position and offset are added explicitly instead.
  return add(sub(d3_TransformDir(add(q, o->pivot), o->matrix), o->pivot), add(o->pos, o->offset));
}

bool agree(const d3_Vec3& a, const d3_Vec3& b) {
  return std::fabs(a.x - b.x) < 1e-7f && std::fabs(a.y - b.y) < 1e-7f && std::fabs(a.z - b.z) < 1e-7f;
}

// A rotation-only copy of a camera's matrix: its row 3 may have been written by a world-matrix
// build, which must not move the camera-space result.
d3_Matrix rotation_of(const d3_Object* o) {
  d3_Matrix r = o->matrix;
  r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
  r.m[3][3] = 1.0f;
  return r;
}

// A null camera makes the matrix builders stop at world space, which keeps screen-fixed objects
// independent of the view, as in d3_WorldToView.
d3_Object* camera_for(d3_Object* obj) {
  return (obj->flags_a & D3_A_SCREENFIXED) ? nullptr : d3_CurrentCamera;
}

} // namespace

d3_Vec3 d3_TransformPoint(const d3_Vec3& p, const d3_Matrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

d3_Vec3 d3_TransformDir(const d3_Vec3& p, const d3_Matrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

void d3_GetWorldPos(d3_Object* obj, const d3_Vec3* q, d3_Vec3* out) {
  if (!obj || !q || !out) return;
  // The point is already in the parent's space, so of the object's own placement only the offset
  // is still to be added. The loop then lifts it one ancestor at a time; a root object skips the
  // loop.
  d3_Vec3 t = add(*q, obj->offset);
  for (const d3_Object* a = obj->parent; a; a = a->parent) t = to_parent(a, t);
  *out = t;
}

void d3_ObjectPointToWorld(d3_Object* obj, const d3_Vec3* q, d3_Vec3* out) {
  if (!obj || !q || !out) return;
  // The object's offset is left out here because d3_GetWorldPos adds it; adding it in both places
  // would count it twice.
  d3_Vec3 t = add(sub(d3_TransformDir(add(*q, obj->pivot), obj->matrix), obj->pivot), obj->pos);
  d3_GetWorldPos(obj, &t, out);
}

void d3_WorldToView(d3_Object* obj, d3_Object* camera, const d3_Vec3* q, d3_Vec3* out) {
  if (!obj || !q || !out) return;
  d3_Vec3 w;
  d3_GetWorldPos(obj, q, &w);
  if (!camera || (obj->flags_a & D3_A_SCREENFIXED)) {
    *out = w;
    return;
  }
  *out = d3_TransformDir(sub(sub(w, camera->pos), camera->offset), camera->matrix);
}

// Multiplies the input matrix by each object's step up to the root. As a side effect it rewrites
// row 3 of every object matrix in the chain, so code that reads those matrices later must not take
// that row as its own data.
void d3_BuildWorldMatrix(d3_Object* obj, bool rotation_only, const d3_Matrix* in, d3_Matrix* out) {
  d3_Matrix t = *in;
  for (d3_Object* o = obj; o; o = o->parent) {
    d3_Matrix step = t;
    if (!rotation_only) {
      // Adding the pivot before the rotation and taking it off in the object's row 3 yields (q +
      // V)·R − V + P + O in one multiplication.
      step.m[3][0] += o->pivot.x;
      step.m[3][1] += o->pivot.y;
      step.m[3][2] += o->pivot.z;
      set_row(o->matrix, 3, add(sub(o->pos, o->pivot), o->offset));
    } else {
      set_row(o->matrix, 3, {0.0f, 0.0f, 0.0f});
    }
    d3_MulMatrix(&step, &o->matrix, &t);
  }
  *out = t;
}

void d3_GetObjectMatrixEngine(d3_Object* obj, d3_Object* camera, bool rotation_only, d3_Matrix* out) {
  if (!obj || !out) return;
  d3_Matrix id, r;
  d3_MatrixIdentity(&id);
  d3_BuildWorldMatrix(obj, rotation_only, &id, &r);
  if (!camera) {
    *out = r;
    return;
  }
  // The camera's position comes off before its rotation is applied, the same order as in
  // d3_WorldToView. With a camera, even a rotation-only result therefore has a filled row 3, which
  // d3_TransformDir ignores.
  set_row(r, 3, sub(sub(row(r, 3), camera->pos), camera->offset));
  d3_Matrix cam = rotation_of(camera);
  d3_MulMatrix(&r, &cam, out);
}

void d3_GetWorldAngles(d3_Object* obj, d3_Vec3* out) {
  if (!obj || !out) return;
  d3_Matrix m;
  // Rotation only and no camera: the angles need just the 3×3 part in world space.
  d3_Hook.d3_GetObjectMatrix(obj, nullptr, true, &m);
  d3_MatrixToAngles(&m, out);
}

void d3_ObjectDirToWorld(d3_Object* obj, const d3_Vec3* dir, d3_Vec3* out) {
  if (!dir || !out) return;
  d3_Vec3 d = *dir;
  // Starts at the object itself, unlike d3_GetWorldPos. Pivots, positions and offsets play no part
  // for a direction.
  for (const d3_Object* o = obj; o; o = o->parent) d = d3_TransformDir(d, o->matrix);
  *out = d;
}

void d3_MulMatrix(const d3_Matrix* a, const d3_Matrix* b, d3_Matrix* out) {
  // Built in a local, so out may be the same matrix as a or b.
  d3_Matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j];
  // Row 3 of a is treated as a point with w = 1, hence the added row 3 of b. Column 3 of both
  // inputs is ignored and comes out as 0, 0, 0, 1.
  for (int j = 0; j < 3; ++j)
    r.m[3][j] = a->m[3][0] * b->m[0][j] + a->m[3][1] * b->m[1][j] + a->m[3][2] * b->m[2][j] + b->m[3][j];
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
}

void d3_TransposeMatrix(const d3_Matrix* src, d3_Matrix* dst) {
  if (src == dst) return; // the two must differ
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) dst->m[j][i] = src->m[i][j];
}

void d3_InvertMatrix(const d3_Matrix* src, d3_Matrix* dst) {
  const float* a = &src->m[0][0];
  // Collects the transposed cofactors of the full 4×4 matrix; divided by the determinant they are
  // the inverse. Since all are computed before dst is written, src and dst may be the same.
  float c[16];
  c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
         a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
         a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
         a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
          a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
         a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
         a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
         a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
          a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
         a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
         a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
          a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
          a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
         a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
         a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
          a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
          a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row, reusing the cofactors in c[0], c[4], c[8] and c[12].
  float det = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
  // The limit is absolute, so scale matters: a uniform scale of 0.004 has a determinant of 6.4e-8
  // and counts as singular.
  if (!(std::fabs(det) >= 1e-7f)) { // NaN counts as singular too
    d3_Matrix t;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) t.m[j][i] = src->m[i][j];
    *dst = t;
    return;
  }
  float inv = 1.0f / det;
  float* d = &dst->m[0][0];
  for (int i = 0; i < 16; ++i) d[i] = c[i] * inv;
}

void d3_MatrixIdentity(d3_Matrix* m) {
  *m = d3_Matrix{};
  for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

void d3_NormalizeVec(d3_Vec3* v) {
  float len = length(*v);
  // Avoids a division by zero. Components so small that their squares underflow, such as 1e-30,
  // also end up here.
  if (len == 0.0f) {
    *v = {0.0f, 0.0f, 0.0f};
    return;
  }
  *v = {v->x / len, v->y / len, v->z / len};
}

// For row vectors the result turns about z first, then y, then x. Angles (0, 0, π/2) give row 0 =
// (0, -1, 0), so the x axis goes to -y. d3_MatrixToAngles undoes exactly this layout, so the two
// must change together.
void d3_AnglesToMatrix(const d3_Vec3* angles, d3_Matrix* out) {
  float sa = std::sin(angles->x), ca = std::cos(angles->x);
  float sb = std::sin(angles->y), cb = std::cos(angles->y);
  float sc = std::sin(angles->z), cc = std::cos(angles->z);
  d3_Matrix& m = *out;
  m = d3_Matrix{};
  m.m[0][0] = cb * cc;
  m.m[0][1] = sa * sb * cc - ca * sc;
  m.m[0][2] = ca * sb * cc + sa * sc;
  m.m[1][0] = cb * sc;
  m.m[1][1] = sa * sb * sc + ca * cc;
  m.m[1][2] = ca * sb * sc - sa * cc;
  m.m[2][0] = -sb;
  m.m[2][1] = sa * cb;
  m.m[2][2] = ca * cb;
  m.m[3][3] = 1.0f;
}

void d3_MatrixToAngles(const d3_Matrix* mp, d3_Vec3* out) {
  const d3_Matrix& m = *mp;
  // This is the absolute cosine of the y angle, so y always comes back within -π/2..π/2, even if
  // the matrix was built from a larger angle.
  float s = std::sqrt(m.m[1][0] * m.m[1][0] + m.m[0][0] * m.m[0][0]);
  if (s > 1.9073486336e-06f) {
    out->x = std::atan2(m.m[2][1], m.m[2][2]);
    out->y = std::atan2(-m.m[2][0], s);
    out->z = std::atan2(m.m[1][0], m.m[0][0]);
  } else {
    // With y at ±π/2 the x and z turns share one axis and cannot be told apart. z is set to 0 and
    // x takes the whole turn: (0.5, π/2, 0.2) comes back as about (0.3, π/2, 0).
    out->x = std::atan2(-m.m[1][2], m.m[1][1]);
    out->y = std::atan2(-m.m[2][0], s);
    out->z = 0.0f;
  }
}

void d3_LerpVec(const d3_Vec3* a, const d3_Vec3* b, float t, d3_Vec3* out) {
  *out = {a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t};
}

float d3_CalcYAngle(const d3_Vec3* pa, const d3_Vec3* pb) {
  // Dropping y leaves only the heading in the ground plane.
  d3_Vec3 a = {pa->x, 0.0f, pa->z}, b = {pb->x, 0.0f, pb->z};
  d3_NormalizeVec(&a);
  d3_NormalizeVec(&b);
  // Equal and opposite headings are settled first, since their cross product is near 0 and
  // rounding alone would pick its sign, making equal headings jump between 0 and -2π.
  if (agree(a, b)) return 0.0f;
  if (agree(a, scale(b, -1.0f))) return -D3_PI;
  // Rounding can put the dot of two unit vectors past 1.
  float c = dot(a, b);
  c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
  // The sign of the cross product's y picks the side. From (0,0,1) to (1,0,0) it is positive and
  // the result is -π/2; the other way round it is π/2 − 2π = -3π/2.
  if (cross(a, b).y > 0.0f) return -std::acos(c);
  return std::acos(c) - 2.0f * D3_PI;
}

float d3_CalcYAnglePositive(const d3_Vec3* a, const d3_Vec3* b) {
  float r = d3_CalcYAngle(a, b);
  // The comparison is in double on purpose. The float D3_PI is slightly above π, so the -D3_PI of
  // opposite headings falls below this limit and folds to +π.
  if (double(r) >= -3.14159265358979323846) return r;
  return r + 2.0f * D3_PI;
}

void d3_ShortestAngles(const d3_Vec3* pf, const d3_Vec3* ps, d3_Vec3* out_f, d3_Vec3* out_s) {
  const float two_pi = 2.0f * D3_PI;
  float fin[3] = {pf->x, pf->y, pf->z}, sin_[3] = {ps->x, ps->y, ps->z}, fo[3], so[3];
  for (int i = 0; i < 3; ++i) {
    // fmod keeps the sign, so each angle lands between -2π and 2π.
    float f = std::fmod(fin[i], two_pi), s = std::fmod(sin_[i], two_pi);
    float d = std::fabs(s - f);
    // Only the first angle is moved, by at most one turn. For f = 0.1 and s = 6.2 the gap is 6.1;
    // f + 2π = 6.383 cuts it to 0.183, so interpolation runs the short way.
    if (std::fabs(s - (f + two_pi)) < d)
      f = f + two_pi;
    else if (std::fabs(s - (f - two_pi)) < d)
      f = f - two_pi;
    fo[i] = f;
    so[i] = s;
  }
  *out_f = {fo[0], fo[1], fo[2]};
  *out_s = {so[0], so[1], so[2]};
}

float d3_HermiteInterp(float p0, float p1, float t0, float t1, float t) {
  // The weights give p0 at t = 0 and p1 at t = 1, with t0 and t1 as slopes per unit of t. From 0
  // to 10 with zero slopes, t = 0.25 gives 1.5625.
  float t2 = t * t, t3 = t2 * t;
  return (2.0f * t3 - 3.0f * t2 + 1.0f) * p0 + (-2.0f * t3 + 3.0f * t2) * p1 + (t3 - 2.0f * t2 + t) * t0 +
         (t3 - t2) * t1;
}

int32_t d3_IsNear(const d3_Vec3* a, const d3_Vec3* b, float d) {
  // A NaN on any axis fails its comparison and counts as not near.
  return std::fabs(b->x - a->x) <= d && std::fabs(b->y - a->y) <= d && std::fabs(b->z - a->z) <= d ? 1 : 0;
}

// The corner order sets the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping b and c
// flips it. A triangle without area gives the zero vector.
void d3_CalcTriangleNormal(const d3_Vec3* a, const d3_Vec3* b, const d3_Vec3* c, d3_Vec3* out) {
  *out = cross(sub(*b, *a), sub(*c, *a));
  d3_NormalizeVec(out);
}

void d3_CalcParticleOrientation(const d3_Vec3* dir, float angle, d3_Matrix* out) {
  d3_Vec3 r2 = *dir;
  d3_NormalizeVec(&r2);
  // Candidates for the up axis: the one tilted by angle first, then y and z in case it is parallel
  // to the direction. For direction (0,1,0) and angle 0 the first two vanish and z is used.
  const d3_Vec3 tries[3] = {{-std::sin(angle), std::cos(angle), 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  d3_Vec3 r1{};
  bool found = false;
  for (const d3_Vec3& u : tries) {
    // Removes the part along the direction, so the remaining up axis is perpendicular to it.
    r1 = sub(u, scale(r2, dot(u, r2)));
    if (length(r1) >= 1e-7f) {
      found = true;
      break;
    }
  }
  // Reached with a NaN direction, for which every length test fails.
  if (!found) {
    d3_MatrixIdentity(out);
    return;
  }
  d3_NormalizeVec(&r1);
  set_row(*out, 0, cross(r1, r2));
  set_row(*out, 1, r1);
  set_row(*out, 2, r2);
  // Elements 0 to 2 of row 3 are not written on this path, so a translation the caller put there
  // survives.
  out->m[0][3] = out->m[1][3] = out->m[2][3] = 0.0f;
  out->m[3][3] = 1.0f;
}

// ---- geometry methods ----

void d3_TransformLOD(d3_Object* obj, d3_LOD* lod, const d3_Matrix* m) {
  if (!obj || !lod || !m || !lod->points) return;
  // When d3_BlendMorphPoints returns true, the plain transform is skipped; a false result falls
  // back to the unmorphed source points.
  if (!(lod->morphing && d3_BlendMorphPoints(lod, m))) {
    const d3_Matrix mm = *m;
    for (int32_t i = 0; i < lod->point_count; ++i) {
      d3_DrawPoint& p = lod->points[i];
      // Points without a source keep the coordinates they had.
      if (!p.src) continue;
      d3_Vec3 t = d3_TransformPoint(p.src->pos, mm);
      p.x = t.x;
      p.y = t.y;
      p.z = t.z;
    }
  }
  // Objects with this flag widen the frame's depth range from their own transformed points.
  if (obj->flags_b & D3_B_NEVERCULL)
    for (int32_t i = 0; i < lod->point_count; ++i) {
      float z = lod->points[i].z;
      if (z < d3_FrameNearZ) d3_FrameNearZ = z;
      if (z > d3_FrameFarZ) d3_FrameFarZ = z;
    }
  // Has to follow the transform, because the reflection is computed from the new x, y and z.
  d3_CalcEnvMapUV(obj, lod);
}

void d3_TransformNormals(d3_Object* obj, d3_LOD* lod) {
  if (!obj || !lod || !lod->points) return;
  d3_Matrix m;
  // The full matrix is requested, but d3_TransformDir uses only its 3×3 part, so the translation
  // does not reach the normals.
  d3_Hook.d3_GetObjectMatrix(obj, camera_for(obj), false, &m);
  for (int32_t i = 0; i < lod->point_count; ++i) {
    d3_DrawPoint& p = lod->points[i];
    if (!p.src) continue;
    d3_Vec3 n = d3_TransformDir(p.src->normal, m);
    p.sx = n.x;
    p.sy = n.y;
    p.sz = n.z;
  }
}

void d3_TransformPackedNormals(d3_Object* obj, d3_LOD* lod, const uint8_t* packed) {
  if (!obj || !lod) return;
  // Without a table the geometry's own normals method has priority; d3_TransformNormals is the
  // fallback.
  if (!packed) {
    if (lod->geometry && lod->geometry->normals)
      lod->geometry->normals(obj, lod);
    else
      d3_TransformNormals(obj, lod);
    return;
  }
  if (!lod->points) return;
  d3_Matrix m;
  d3_Hook.d3_GetObjectMatrix(obj, camera_for(obj), true, &m);
  for (int32_t i = 0; i < lod->point_count; ++i) {
    // The table holds three bytes per point in point order, so it must cover 3 × point_count
    // bytes.
    const uint8_t* k = packed + 3 * i;
    // Maps a byte to roughly -1..1: 128 gives exactly 0, 0 gives -1.004 and 255 gives 0.996. The
    // result is not normalized.
    d3_Vec3 n = {(float(k[0]) - 128.0f) / 127.5f, (float(k[1]) - 128.0f) / 127.5f, (float(k[2]) - 128.0f) / 127.5f};
    n = d3_TransformDir(n, m);
    lod->points[i].sx = n.x;
    lod->points[i].sy = n.y;
    lod->points[i].sz = n.z;
  }
}

bool d3_TransformBoxCorners(d3_Object*, d3_LOD* lod, const d3_Matrix* m) {
  if (!lod || !m || !lod->points || !lod->geometry) return false;
  d3_Vec3 corners[8];
  d3_Vec3 lo, hi;
  if (lod->morphing && d3_MorphBox(lod, &lo, &hi)) {
    // Bits 0, 1 and 2 of the index choose the high side on x, y and z; corner 5 is (hi.x, lo.y,
    // hi.z).
    for (int i = 0; i < 8; ++i)
      corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  } else {
    if (!lod->geometry->points) return false;
    // The unmorphed corners lie directly behind the geometry's points, and the results go behind
    // the level's draw points, so both arrays need eight entries past their point_count.
    for (int i = 0; i < 8; ++i) corners[i] = lod->geometry->points[lod->geometry->point_count + i].pos;
  }
  for (int i = 0; i < 8; ++i) {
    d3_Vec3 t = d3_TransformPoint(corners[i], *m);
    d3_DrawPoint& p = lod->points[lod->point_count + i];
    p.x = t.x;
    p.y = t.y;
    p.z = t.z;
  }
  return true;
}

void d3_CalcEnvMapUV(d3_Object* obj, d3_LOD* lod) {
  if (!obj || !lod || !lod->geometry || !lod->textures || !lod->points) return;
  bool any = false;
  // The matrix and the per-point work are spent only if at least one texture column is an
  // environment map.
  for (int32_t i = 0; i < lod->geometry->tex_columns && !any; ++i)
    any = lod->textures[i] && (lod->textures[i]->flags & D3_TEX_ENVMAP);
  if (!any) return;
  d3_Matrix m;
  d3_Hook.d3_GetObjectMatrix(obj, camera_for(obj), true, &m);
  // A morphing level takes its normals from the packed table if there is one, otherwise from the
  // source points.
  const uint8_t* packed = lod->morphing ? d3_DominantPackedNormals(lod) : nullptr;
  for (int32_t i = 0; i < lod->point_count; ++i) {
    d3_DrawPoint& pt = lod->points[i];
    if (!pt.env) continue;
    d3_Vec3 n;
    if (packed) {
      const uint8_t* k = packed + 3 * i;
      n = {(float(k[0]) - 128.0f) / 127.5f, (float(k[1]) - 128.0f) / 127.5f, (float(k[2]) - 128.0f) / 127.5f};
    } else if (pt.src) {
      n = pt.src->normal;
    } else {
      continue;
    }
    d3_Vec3 nn = d3_TransformDir(n, m);
    d3_Vec3 p = {pt.x, pt.y, pt.z};
    // In camera space the eye is the origin, so the point itself is the view vector; this reflects
    // it about the normal. It has to use the same space as x, y and z.
    d3_Vec3 r = add(p, scale(nn, -2.0f * dot(nn, p)));
    d3_NormalizeVec(&r);
    // Moves -1..1 to 0..1. For point (0,0,5), a normal of (0,0,-1) reflects straight back and
    // gives (0.5, 0.5), while (0.707, 0, -0.707) reflects to +x and gives (1, 0.5).
    pt.env_u = 0.5f + 0.5f * r.x;
    pt.env_v = 0.5f + 0.5f * r.y;
  }
}
