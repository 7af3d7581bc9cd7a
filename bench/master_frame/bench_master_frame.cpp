// MASTER calls per second on the headless window with least bodies behind every step and the
// drawing bits off (the game screen's word without bits 6 and 7), printed as the share of a
// 60 Hz frame (16.7 ms) that one call costs; the limit is 1 %.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "shell/master.h"
#include "shell/sv_ops.h"

namespace {

constexpr int32_t WORD = SV_WORD_GAME & ~(SV_MF_3D | SV_MF_2D_DRAW);
constexpr double FRAME_60HZ = 1.0 / 60.0;
constexpr double LIMIT = 0.01;

double g_seconds_per_call = 0;

void exit_proc() {}
void crash_proc(int) {}

void BM_MasterFrame(benchmark::State& state) {
  const sv_ScreenId screen = 1;
  for (auto _ : state) benchmark::DoNotOptimize(MASTER(screen, WORD));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MasterFrame);

class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        g_seconds_per_call = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

int main(int argc, char** argv) {
  host_SetHeadless(true);
  host_TimerSetManual(true);
  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(4096);
  host_Window* window = host_WindowOpen("bench", 800, 600, HOST_WINDOW_HEADLESS);
  inp_Open(window, nullptr, 6);
  sv_ResetOps();
  sv_ResetMaster();
  benchmark::Initialize(&argc, argv);
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  inp_Close();
  host_WindowClose(window);
  m_shutdown();
  err_Stop();
  double share = g_seconds_per_call / FRAME_60HZ;
  printf("bench_master_frame: one call %.3f us, %.4f %% of a 60 Hz frame (limit %.0f %%): %s\n",
         g_seconds_per_call * 1e6, share * 100.0, LIMIT * 100.0, share <= LIMIT ? "within" : "OVER");
  return share <= LIMIT ? 0 : 1;
}
