// Commands per second through request, loop-back and execution with a trivial executor,
// next to plain copies of the same records: the layer's own cost shows as the ratio of the
// layer's rate to the copies' rate.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "bench/ratio.h"
#include "platform/mem.h"
#include "units/net/net.h"

namespace {

constexpr int kBatch = 1000;
int64_t g_executed;

int32_t trivial(cm_Command*, cm_RequestSlot* slot) {
  ++g_executed;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

void BM_RequestLoopBackExecute(benchmark::State& state) {
  m_init(1024);
  nt_Reset();
  cm_Start();
  cm_RegisterExecutor(49, trivial);
  g_executed = 0;
  cm_Command cmd;
  cm_ClearCommand(&cmd, 49);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      cm_Put32(&cmd, CM_PAYLOAD, i);
      benchmark::DoNotOptimize(cm_AddRequest(&cmd));
    }
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  if (g_executed != int64_t(state.iterations()) * kBatch) state.SkipWithError("commands lost");
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  cm_Close();
}
BENCHMARK(BM_RequestLoopBackExecute);

// The peer: the three record copies a command costs at least (into the ring, the receive
// buffer and the executor's copy), without numbering, lists or dispatch.
void BM_PlainRecordCopies(benchmark::State& state) {
  static cm_Command ring[kBatch], received[kBatch];
  cm_Command cmd, run;
  cm_ClearCommand(&cmd, 49);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      cm_Put32(&cmd, CM_PAYLOAD, i);
      memcpy(&ring[i], &cmd, sizeof cmd);
      memcpy(&received[i], &ring[i], sizeof cmd);
      memcpy(&run, &received[i], sizeof cmd);
      benchmark::DoNotOptimize(run);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_PlainRecordCopies);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The copies' time over the layer's: the layer's rate as a share of the copies' rate.
  bench_RatioReporter reporter("BM_PlainRecordCopies", "BM_RequestLoopBackExecute");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.Ratio() > 0)
    bench_GoalLine("commands' rate / plain copies' rate", reporter.CpuRatio(), reporter.Ratio(), 0.6, false);
  benchmark::Shutdown();
  return 0;
}
