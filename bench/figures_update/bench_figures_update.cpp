// ch_Update for 512 standing figures in one universe, half of them close enough to each other
// for the idle rule's neighbour scan, as a share of a 2 ms frame budget; and the same update
// with every figure playing one animation (the morph step of its slots included), next to the
// standing case as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

constexpr int kPoints = 200, kFrames = 28;
constexpr double kBudget = 0.002;

std::vector<d3_Point> g_points(kPoints + 8);
d3_StockObject g_geometry{};

class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// 512 figures with meshes of the geometry; the first half within a few units of each other.
void make_figures() {
  for (int i = 0; i < CH_MAX_CHARACTERS; ++i) {
    ch_Character* c = ch_Create();
    d3_Object* o = SpawnObject(D3_TYPE_MESH, "figure");
    d3_LinkRoot(o);
    AddObjectDrawData(o);
    d3_LOD& l = o->draw->lods[0];
    l.geometry = &g_geometry;
    l.point_count = kPoints;
    l.owner = o;
    o->draw->lod_count = 1;
    o->lod = &l;
    const float x = i < CH_MAX_CHARACTERS / 2 ? float(i % 4) : 100.0f * float(i);
    d3_SetObjectPos3f(o, x, 0.0f, 0.0f);
    c->object = o;
    c->universe = d3_CurrentUniversePtr;
    c->flags2 = 0; // no idle noises
  }
}

void make_stream() {
  tp_veranimstream* s = d3_NewAnimStream(kFrames, "bench:stream", "bench:frames");
  snprintf(s->name, sizeof s->name, "%s", "walk");
  s->point_count = kPoints;
  s->loop_last = kFrames - 1;
  std::vector<float> p(3 * kPoints, 0.5f);
  for (int32_t k = 0; k < kFrames; ++k) {
    s->frames[k].duration = 6;
    d3_PackAnimFrame(&s->frames[k], p.data(), kPoints);
  }
  d3_AddAnimStream(s);
}

void BM_UpdateStanding(benchmark::State& state) {
  for (auto _ : state) ch_Update();
}

void BM_UpdatePlaying(benchmark::State& state) {
  for (ch_Character* c : ch_Characters)
    if (c) c->CurrentAnimStream = d3_AttachAnimStream(ch_Lod(c), "walk", uint32_t(D3_AF_PLAYING) << 16);
  for (auto _ : state) {
    for (ch_Character* c : ch_Characters)
      if (c) d3_StepMorphSlots(c->object, 0, 3);
    ch_Update();
  }
  for (ch_Character* c : ch_Characters)
    if (c) {
      d3_DetachAnimStream(ch_Lod(c), "walk");
      c->CurrentAnimStream = nullptr;
    }
}

} // namespace

BENCHMARK(BM_UpdateStanding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePlaying)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  m_init(1 << 16);
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  d3_StartCore();
  for (int i = 0; i < kPoints; ++i) g_points[size_t(i)].pos = {float(i % 10), float(i / 10), 0.0f};
  g_geometry.points = g_points.data();
  g_geometry.point_count = kPoints;
  if (!ch_Open()) return 1;
  d3_CreateEditorCameras();
  make_figures();
  make_stream();
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double standing = reporter.seconds["BM_UpdateStanding"], playing = reporter.seconds["BM_UpdatePlaying"];
  if (standing > 0) printf("standing update / 2 ms frame: %.3f\n", standing / kBudget);
  if (standing > 0 && playing > 0) printf("playing update / standing update: %.2f\n", playing / standing);
  for (ch_Character* c : ch_Characters)
    if (c) c->object = nullptr; // the engine frees the meshes
  ch_Close();
  d3_StartCore();
  d3_FreeAnimStock();
  m_shutdown();
  err_Stop();
  return 0;
}
