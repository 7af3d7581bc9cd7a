// A synthetic town: 1500 box meshes under 24 dummies, the camera on a 300-frame path. Per frame
// the tree walk tests every mesh with d3_ClipObject (matrices rebuilt, since the camera moved),
// next to a plain loop of d3_ClipBoxCode over the same 1500 boxes already in camera space: the
// ratio is the cost of the walk and the matrix caches. Then d3_TransformLOD's static path over
// 100,000 points next to a plain loop of p·M.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

constexpr int kMeshes = 1500, kDummies = 24, kFrames = 300, kPoints = 100000;

// The corners of one box, shared through box_stock by all the meshes. Bit 0 of the index picks x,
// bit 1 y and bit 2 z, so corner 5 is (6, 0, 6); the box stands on y = 0.
d3_Point box_points[8];
d3_StockObject box_stock;
std::vector<d3_Object*> meshes;

void build_town() {
  for (int i = 0; i < 8; ++i)
    box_points[i].pos = {(i & 1) ? 6.0f : -6.0f, (i & 2) ? 12.0f : 0.0f, (i & 4) ? 6.0f : -6.0f};
  box_stock.points = box_points;
  // With a point count of 0, the eight draw points allocated per mesh serve the box corners alone;
  // BM_PlainCull reads them from points[0] to points[7].
  box_stock.point_count = 0;
  box_stock.box = d3_TransformBoxCorners;
  d3_StartCore();
  d3_CreateEditorCameras();
  for (int d = 0; d < kDummies; ++d) {
    d3_Object* quarter = SpawnObject(D3_TYPE_DUMMY, "quarter");
    d3_LinkObject(nullptr, quarter);
    // Six quarters per row and four rows, 400 apart: quarter 0 lies at (-1000, -600), quarter 23
    // at (1000, 600). Each is turned 0.3 radians further than the one before.
    d3_SetObjectPos3f(quarter, float(d % 6) * 400.0f - 1000.0f, 0.0f, float(d / 6) * 400.0f - 600.0f);
    d3_SetObjectAngles3f(quarter, 0.0f, 0.3f * float(d), 0.0f);
    // Mesh i goes under quarter i % 24. As 1500 = 62 * 24 + 12, quarters 0 to 11 get 63 meshes and
    // the others 62.
    for (int i = d; i < kMeshes; i += kDummies) {
      d3_Object* m = SpawnObject(D3_TYPE_MESH, "house");
      d3_LinkObject(quarter, m);
      AddObjectDrawData(m);
      d3_LOD& l = m->draw->lods[0];
      l.geometry = &box_stock;
      // Comes from the m_ allocator, so main has to call m_init before build_town.
      l.points = static_cast<d3_DrawPoint*>(m_alloc_debug(sizeof(d3_DrawPoint) * 8, "bench:points"));
      m->draw->lod_count = 1;
      // Set by hand because clip_cb and BM_PlainCull hand the object's lod straight to
      // d3_ClipObject.
      m->lod = &l;
      d3_SetObjectPos3f(m, float(i % 8) * 40.0f, 0.0f, float((i / kDummies) % 8) * 40.0f);
      meshes.push_back(m);
    }
  }
}

// A circle of radius 1500 at height 300 around the town's origin. Frame 0 stands at (0, 300,
// -1500) with yaw 0, frame 75 at (1500, 300, 0) with yaw -pi/2: the yaw turns along with the
// position.
void camera_at(int frame) {
  float a = 2.0f * D3_PI * float(frame) / float(kFrames);
  d3_SetObjectPos3f(d3_MainCamera, 1500.0f * std::sin(a), 300.0f, -1500.0f * std::cos(a));
  d3_SetObjectAngles3f(d3_MainCamera, 0.15f, -a, 0.0f);
}

// Counts the object as visible when bit 0x40 of the clip code is clear, the same test as in
// BM_PlainCull.
int32_t clip_cb(d3_Object* o, void* user) {
  *static_cast<int*>(user) += (d3_ClipObject(o, o->lod, d3_CurrentCamera) & 0x40) ? 0 : 1;
  return 1;
}

// One iteration is one frame, with the camera move inside the timing; after frame 299 the path
// starts again at 0. The sum goes to DoNotOptimize so that the culling can't be dropped as unused.
void BM_TreeCull(benchmark::State& state) {
  int frame = 0, visible = 0;
  for (auto _ : state) {
    camera_at(frame);
    frame = (frame + 1) % kFrames;
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, clip_cb, &visible);
  }
  benchmark::DoNotOptimize(visible);
  state.SetItemsProcessed(state.iterations() * kMeshes);
}

void BM_PlainCull(benchmark::State& state) {
  // The same boxes, once brought into camera space.
  camera_at(0);
  std::vector<d3_DrawPoint> corners(size_t(kMeshes) * 8);
  for (size_t i = 0; i < meshes.size(); ++i) {
    // Called for what it leaves behind, the box corners in camera space in lod->points; its result
    // is not needed. Copying them into one flat array leaves the timed loop with nothing but the
    // box test.
    d3_ClipObject(meshes[i], meshes[i]->lod, d3_CurrentCamera);
    for (int k = 0; k < 8; ++k) corners[i * 8 + size_t(k)] = meshes[i]->lod->points[k];
  }
  int visible = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < meshes.size(); ++i) {
      float lo, hi;
      visible += (d3_ClipBoxCode(&corners[i * 8], &lo, &hi) & 0x40) ? 0 : 1;
    }
  }
  benchmark::DoNotOptimize(visible);
  state.SetItemsProcessed(state.iterations() * kMeshes);
}

// Input and output of the two transform benchmarks. dst points into src and lod points into dst,
// so neither vector may be resized and the struct must not be copied once it is built.
struct PointSet {
  std::vector<d3_Point> src;
  std::vector<d3_DrawPoint> dst;
  d3_LOD lod{};
  d3_Matrix m;
  // dst is eight entries longer than the point count, as many as a box has corners.
  PointSet() : src(kPoints), dst(kPoints + 8) {
    for (int i = 0; i < kPoints; ++i) {
      // The periods 97, 89 and 83 are primes whose product exceeds 100,000, so no point occurs
      // twice. Point 100 is (3, 5.5, -23).
      src[size_t(i)].pos = {float(i % 97), float(i % 89) * 0.5f, float(i % 83) - 40.0f};
      dst[size_t(i)].src = &src[size_t(i)];
    }
    lod.points = dst.data();
    lod.point_count = kPoints;
    d3_Vec3 a = {0.2f, 0.7f, -0.1f};
    d3_AnglesToMatrix(&a, &m);
    // Row 3 is the translation in the row-vector product p·M: the point (0, 0, 0) comes out at
    // (10, -5, 300).
    m.m[3][0] = 10, m.m[3][1] = -5, m.m[3][2] = 300;
  }
};

void BM_TransformLOD(benchmark::State& state) {
  // Static, since the library may call the function several times while it looks for an iteration
  // count; the points are then built just once.
  static PointSet s;
  d3_Object* o = meshes.front();
  for (auto _ : state) {
    d3_TransformLOD(o, &s.lod, &s.m);
    benchmark::DoNotOptimize(s.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PlainTransform(benchmark::State& state) {
  static PointSet s;
  // Allocated outside the loop, so that the peer's time holds the multiplications and stores only.
  std::vector<d3_Vec3> out(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[size_t(i)] = d3_TransformPoint(s.src[size_t(i)].pos, s.m);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void no_exit() {}

} // namespace

BENCHMARK(BM_TreeCull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformLOD)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTransform)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, 0);
  m_init(8192);
  // Must come before both passes: BM_TransformLOD also needs a mesh, the first of the list.
  build_town();
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter cull("BM_TreeCull", "BM_PlainCull");
  // Each pass has its own filter and reporter, which keeps the two ratios apart.
  benchmark::RunSpecifiedBenchmarks(&cull, "BM_TreeCull|BM_PlainCull");
  bench_RatioReporter points("BM_TransformLOD", "BM_PlainTransform");
  benchmark::RunSpecifiedBenchmarks(&points, "BM_TransformLOD|BM_PlainTransform");
  if (cull.Ratio() > 0) printf("tree walk cull / plain box loop: %.3f\n", cull.Ratio());
  if (points.Ratio() > 0) printf("d3_TransformLOD / plain p·M loop: %.3f\n", points.Ratio());
  benchmark::Shutdown();
  d3_StartCore();
  m_shutdown();
  err_Stop();
  return 0;
}
