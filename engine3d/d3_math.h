// Transforms and vector math of the 3D engine: vectors, affine 4×4 matrices, angles to matrix
// and back, points through an object's parent chain into world and camera space, headings
// about y, shortest-way angles, Hermite interpolation, the axis-box near test, triangle
// normals, the particle emitter frame, and the per-draw point transforms a stock geometry
// carries as its methods. Nothing here allocates; everything works on caller storage.
// The object matrix goes through d3_Hook.d3_GetObjectMatrix (game-d3d8 has its own body).
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

constexpr float D3_PI = 3.14159265358979f;

// World position of q given in the object's parent space; the object's own rotation is not
// applied.
void d3_GetWorldPos(d3_Object* obj, const d3_Vec3* q, d3_Vec3* out);
// q in the object's own space.
void d3_ObjectPointToWorld(d3_Object* obj, const d3_Vec3* q, d3_Vec3* out);
// Into the camera's space; screen-fixed objects and a null camera give the world position.
void d3_WorldToView(d3_Object* obj, d3_Object* camera, const d3_Vec3* q, d3_Vec3* out);
void d3_BuildWorldMatrix(d3_Object* obj, bool rotation_only, const d3_Matrix* in, d3_Matrix* out);
// engine3d's body of d3_Hook.d3_GetObjectMatrix: the object-to-camera (or -world) matrix.
void d3_GetObjectMatrixEngine(d3_Object* obj, d3_Object* camera, bool rotation_only, d3_Matrix* out);
// The object's orientation in world space as three angles.
void d3_GetWorldAngles(d3_Object* obj, d3_Vec3* out);
// The direction turned by the object's rotation and then each ancestor's.
void d3_ObjectDirToWorld(d3_Object* obj, const d3_Vec3* dir, d3_Vec3* out);

void d3_MulMatrix(const d3_Matrix* a, const d3_Matrix* b, d3_Matrix* out); // affine a × b
void d3_TransposeMatrix(const d3_Matrix* src, d3_Matrix* dst);
// A singular matrix (|det| < 1e-7) gives its transpose.
void d3_InvertMatrix(const d3_Matrix* src, d3_Matrix* dst);
void d3_MatrixIdentity(d3_Matrix* m);
void d3_NormalizeVec(d3_Vec3* v); // the zero vector stays zero
void d3_AnglesToMatrix(const d3_Vec3* angles, d3_Matrix* out);
void d3_MatrixToAngles(const d3_Matrix* m, d3_Vec3* out);
void d3_LerpVec(const d3_Vec3* a, const d3_Vec3* b, float t, d3_Vec3* out);
// Heading difference in (-2π, 0]; the Positive form folds it into (-π, π].
float d3_CalcYAngle(const d3_Vec3* a, const d3_Vec3* b);
float d3_CalcYAnglePositive(const d3_Vec3* a, const d3_Vec3* b);
void d3_ShortestAngles(const d3_Vec3* f, const d3_Vec3* s, d3_Vec3* out_f, d3_Vec3* out_s);
float d3_HermiteInterp(float p0, float p1, float t0, float t1, float t);
// 1 when the points differ by at most d on every axis (a box, not a sphere).
int32_t d3_IsNear(const d3_Vec3* a, const d3_Vec3* b, float d);
void d3_CalcTriangleNormal(const d3_Vec3* a, const d3_Vec3* b, const d3_Vec3* c, d3_Vec3* out);
void d3_CalcParticleOrientation(const d3_Vec3* dir, float angle, d3_Matrix* out);

// p·M with and without the translation row.
d3_Vec3 d3_TransformPoint(const d3_Vec3& p, const d3_Matrix& m);
d3_Vec3 d3_TransformDir(const d3_Vec3& p, const d3_Matrix& m);

// The frame's depth range, nearest and farthest camera-space z of the visible boxes.
extern float d3_FrameNearZ, d3_FrameFarZ;

// Geometry methods: the points of a level for drawing, their normals, the 8 box corners
// behind the points, normals from a packed table, sphere-map coordinates.
void d3_TransformLOD(d3_Object* obj, d3_LOD* lod, const d3_Matrix* m);
void d3_TransformNormals(d3_Object* obj, d3_LOD* lod);
bool d3_TransformBoxCorners(d3_Object* obj, d3_LOD* lod, const d3_Matrix* m);
void d3_TransformPackedNormals(d3_Object* obj, d3_LOD* lod, const uint8_t* packed);
void d3_CalcEnvMapUV(d3_Object* obj, d3_LOD* lod);
