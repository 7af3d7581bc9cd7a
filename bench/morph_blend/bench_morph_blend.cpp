// The blending of 100 figures of 1000 points with two morph slots each for one frame, from the
// packed 3-byte frames, next to the same blend over unpacked float displacements (the ratio is
// the packing's cost); and CalculateAnimNormals on a stream of 60 frames over 1000 points and
// 2000 polygons, which runs once per stream on its first attach, as a share of the 14 ms tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

constexpr int kFigures = 100, kPoints = 1000, kPolys = 2000, kFrames = 60;
constexpr double kTick = 0.014;

std::vector<d3_Point> g_points(kPoints + 8);
std::vector<d3_Poly> g_polys(kPolys);
d3_StockObject g_geometry{};
std::vector<d3_Object*> g_figures;
// Float displacements of the two streams' frames, as the unpacked reference reads them.
std::vector<std::vector<float>> g_float[2];
d3_Matrix g_m;

// Keeps one time per benchmark function, where a later run replaces an earlier one. With
// repetitions the median arrives after the single runs and so is what stays; the other aggregates
// are passed over, as a deviation is no running time.
class TickReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds, cpu_seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      // Turns the reported unit into seconds: for milliseconds the multiplier is 1000, so 2.5
      // becomes 0.0025.
      const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
      seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / unit;
      cpu_seconds[r.run_name.function_name] = r.GetAdjustedCPUTime() / unit;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// A repeatable displacement between -0.1 and 0.1. Each axis runs 7 points ahead of the one before,
// so point 0 on axis 1 equals point 7 on axis 0.
float wave(int k, int i, int axis) { return 0.1f * std::sin(0.1f * float(i + 7 * axis) + 0.3f * float(k)); }

// Builds and registers a stream whose frames are packed from wave. The argument which shifts the
// phase and, if 0 or 1, also selects the g_float list that keeps the unpacked copy; the normals
// benchmark passes 5 and keeps none. Frames are appended, so each of the two lists may be filled
// only once for its indices to match the frame numbers.
tp_veranimstream* make_stream(const char* name, int32_t frames, int which) {
  tp_veranimstream* s = d3_NewAnimStream(frames, "bench:stream", "bench:frames");
  snprintf(s->name, sizeof s->name, "%s", name);
  s->point_count = kPoints;
  std::vector<float> p(3 * kPoints);
  for (int32_t k = 0; k < frames; ++k) {
    for (int i = 0; i < kPoints; ++i)
      for (int a = 0; a < 3; ++a) p[size_t(3 * i + a)] = wave(k + which, i, a);
    // blend_floats divides the slot time by this same 30; change both together.
    s->frames[k].duration = 30;
    d3_PackAnimFrame(&s->frames[k], p.data(), kPoints);
    if (which >= 0 && which < 2) g_float[which].push_back(p);
  }
  d3_AddAnimStream(s);
  return s;
}

// The same blend as the engine's, over float displacements.
void blend_floats(d3_LOD* lod) {
  // The first slot overwrites the point and the second adds to it. Without this the result of the
  // previous iteration, still in the point, would be blended in.
  bool first = true;
  for (int k = 0; k < 2; ++k) {
    const d3_MorphSlot& slot = lod->slots[k];
    const float t = float(slot.time) / 30.0f, w = slot.weight;
    // Splits the slot's weight between its two frames. At time 15, t is 0.5, so the walk slot
    // gives 0.125 to each frame and the wave slot 0.375, which adds up to 1 over both slots.
    const float wc = w * (1 - t), wn = w * t;
    // Slot k is read from list k, so the order in which main attaches walk and wave has to match
    // the numbers given to make_stream.
    const float* c = g_float[k][size_t(slot.current)].data();
    const float* n = g_float[k][size_t(slot.next)].data();
    for (int32_t i = 0; i < kPoints; ++i) {
      d3_DrawPoint& p = lod->points[i];
      const float x = wc * c[3 * i] + wn * n[3 * i], y = wc * c[3 * i + 1] + wn * n[3 * i + 1],
                  z = wc * c[3 * i + 2] + wn * n[3 * i + 2];
      if (first)
        p.x = x, p.y = y, p.z = z;
      else
        p.x += x, p.y += y, p.z += z;
    }
    first = false;
  }
  // Until here the point holds only a displacement; now it is added to the source position and the
  // transformed sum takes its place.
  for (int32_t i = 0; i < kPoints; ++i) {
    d3_DrawPoint& p = lod->points[i];
    const d3_Vec3 q = d3_TransformPoint({p.src->pos.x + p.x, p.src->pos.y + p.y, p.src->pos.z + p.z}, g_m);
    p.x = q.x, p.y = q.y, p.z = q.z;
  }
}

void BM_BlendPacked(benchmark::State& state) {
  for (auto _ : state)
    for (d3_Object* o : g_figures) d3_BlendMorphPoints(&o->draw->lods[0], &g_m);
}

void BM_BlendFloats(benchmark::State& state) {
  for (auto _ : state)
    for (d3_Object* o : g_figures) blend_floats(&o->draw->lods[0]);
}

// The stream is built before the timed loop, so packing is not measured. The library may call this
// function several times to find its iteration count, hence the stream is freed at the end of each
// call.
void BM_AnimNormals(benchmark::State& state) {
  tp_veranimstream* s = make_stream("normals", kFrames, 5);
  for (auto _ : state) CalculateAnimNormals(s, &g_geometry);
  d3_FreeAnimStream(s);
}

} // namespace

BENCHMARK(BM_BlendPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendFloats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimNormals)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  m_init(1 << 16);
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  d3_StartCore();
  // Lays the points out in rows of 25: point 27 gets x 2, y 0.5 and z 0.6.
  for (int i = 0; i < kPoints; ++i) g_points[size_t(i)].pos = {float(i % 25), float(i / 25) * 0.5f, 0.1f * float(i % 7)};
  // The three corners of a polygon always differ, and polygon 0 has corners 0, 1 and 2. The
  // indices repeat after 1000 polygons, so polygon 1000 has the same corners.
  for (int k = 0; k < kPolys; ++k) {
    g_polys[size_t(k)].idx[0] = k % kPoints;
    g_polys[size_t(k)].idx[1] = (k * 7 + 1) % kPoints;
    g_polys[size_t(k)].idx[2] = (k * 13 + 2) % kPoints;
  }
  // The geometry and every figure's draw points refer into these vectors, which must not be
  // resized from here on.
  g_geometry.points = g_points.data();
  g_geometry.point_count = kPoints;
  g_geometry.polys = g_polys.data();
  g_geometry.poly_count = kPolys;
  g_geometry.radius = 30;
  d3_MatrixIdentity(&g_m);
  g_m.m[3][0] = 5;
  // Both streams have to exist before the figures attach to them by name.
  make_stream("walk", 4, 0);
  make_stream("wave", 4, 1);
  for (int f = 0; f < kFigures; ++f) {
    d3_Object* o = SpawnObject(D3_TYPE_MESH, "figure");
    AddObjectDrawData(o);
    d3_LOD* lod = &o->draw->lods[0];
    // The counts are set before the allocation, which gets nothing but the LOD to size its arrays
    // from.
    lod->point_count = kPoints;
    lod->poly_count = kPolys;
    d3_AllocObjectPolys(lod);
    for (int i = 0; i < kPoints; ++i) lod->points[i].src = &g_points[size_t(i)];
    d3_MorphSlot* a = d3_AttachAnimStream(lod, "walk", 0x020000);
    d3_MorphSlot* b = d3_AttachAnimStream(lod, "wave", 0x020000);
    if (!a || !b) {
      fprintf(stderr, "bench_morph_blend: no slots\n");
      return 1;
    }
    a->weight = 0.25f, b->weight = 0.75f;
    // Times run from 10 to 19, ten figures on each, so the blend always lies strictly between two
    // frames.
    a->time = b->time = 10 + f % 10;
    g_figures.push_back(o);
  }
  benchmark::Initialize(&argc, argv);
  TickReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  auto& c = reporter.cpu_seconds;
  // A filter on the command line may leave out either benchmark, and then there is no ratio to
  // print.
  if (s.count("BM_BlendPacked") && s.count("BM_BlendFloats") && s["BM_BlendFloats"] > 0 && c["BM_BlendFloats"] > 0)
    printf("BM_BlendPacked / BM_BlendFloats: %.3f processor time, %.3f wall time\n",
           c["BM_BlendPacked"] / c["BM_BlendFloats"], s["BM_BlendPacked"] / s["BM_BlendFloats"]);
  // At most 1 ms a call.
  if (s.count("BM_AnimNormals"))
    bench_GoalLine("BM_AnimNormals / 14 ms tick", c["BM_AnimNormals"] / kTick, s["BM_AnimNormals"] / kTick, 1.0 / 14.0, true);
  benchmark::Shutdown();
  // The figures go first, as their slots were attached to streams of the stock.
  for (d3_Object* o : g_figures) d3_DisposeObject(o);
  d3_FreeAnimStock();
  d3_StartCore();
  err_Stop();
  m_shutdown();
  return 0;
}
