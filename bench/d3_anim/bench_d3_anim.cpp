// One frame of d3_AnimateObject over 2000 objects playing spline key-frame animations, and a
// deflate plus inflate of a town of 1500 meshes made from one stock geometry (a 12-polygon
// box; the culling benchmark's town with real draw data), each printed as a share of the
// 14 ms tick: the inflate is the pause a player sees when a scene comes back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"

namespace {

constexpr int kAnimated = 2000, kMeshes = 1500;
constexpr double kTick = 0.014;

std::vector<d3_Object*> movers;
uint32_t clock_now = 1000;

// Real time per iteration of each benchmark (median with repetitions, else the last run).
class TickReporter : public benchmark::ConsoleReporter {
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

void BM_AnimateFrame(benchmark::State& state) {
  for (auto _ : state) {
    ++clock_now;
    for (d3_Object* o : movers) d3_AnimateObject(o, clock_now);
  }
}

void BM_DeflateInflate(benchmark::State& state) {
  for (auto _ : state) {
    d3_DeflateUniverse(1);
    d3_InflateUniverse(1);
  }
}

} // namespace

BENCHMARK(BM_AnimateFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateInflate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  m_init(1 << 16);
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  const std::string dir = ftree_MakeTemp("bench_anim.");
  bgfw_File f;
  bgfw_Material m;
  m.tex = "wall";
  f.materials = {m};
  f.meshes = {bgfw_Cube(6.0f)};
  if (dir.empty() || !ftree_WriteFile(dir + "/objects/house.bgf", bgfw_Make(f)) ||
      vfs_init(dir.c_str(), VFS_MODE_UPPER) != 1) {
    fprintf(stderr, "bench_d3_anim: could not write the geometry in %s\n", dir.c_str());
    ftree_Remove(dir);
    return 1;
  }
  d3_StartCore();
  d3_CreateEditorCameras();
  d3_SetObjectPath("objects/");
  for (int i = 0; i < kMeshes; ++i) {
    const d3_Vec3 pos{float(i % 40) * 20.0f, 0.0f, float(i / 40) * 20.0f};
    if (!d3_CreateObjectFromStock(nullptr, &pos, nullptr, "house")) {
      fprintf(stderr, "bench_d3_anim: no geometry\n");
      return 1;
    }
  }
  tb_Ticks = clock_now;
  d3_AnimKey keys[4] = {};
  for (int k = 0; k < 4; ++k) {
    keys[k].duration = 100;
    keys[k].pos[0] = float(k % 2) * 10.0f;
    keys[k].pos[2] = float(k / 2) * 10.0f;
    keys[k].angles[1] = 0.5f * float(k);
  }
  for (int i = 0; i < kAnimated; ++i) {
    d3_Object* o = SpawnObject(D3_TYPE_CAMERA, "mover");
    d3_LinkRoot(o);
    CreateObjAnim(o, 0x0400 | 0x020000, 4, keys); // spline, playing, endless
    movers.push_back(o);
  }
  benchmark::Initialize(&argc, argv);
  TickReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_AnimateFrame", "BM_DeflateInflate"})
    if (reporter.seconds.count(name)) printf("%s / 14 ms tick: %.3f\n", name, reporter.seconds[name] / kTick);
  benchmark::Shutdown();
  d3_StartCore();
  d3_FreeStockList();
  vfs_exit(0);
  err_Stop();
  ftree_Remove(dir);
  m_shutdown();
  return 0;
}
