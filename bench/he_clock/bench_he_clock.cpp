// One clock tick of the scheduled actions: the clock runner over 1024 live plain actions whose
// trivial run handler reschedules them, and 100 type queries walked to their end, printed as
// the share of one 14 ms time-base tick it costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "bench/last_time.h"
#include "gamestate/gm_date.h"
#include "platform/mem.h"

namespace {

constexpr double TICK = 0.014;
constexpr uint8_t kTypes[] = {2, 3, 4, 6}; // stub types with the trivial handlers
int64_t g_runs = 0;

void keep(HE*) {}
void run(HE* a) {
  ++g_runs;
  a->next_run = gm_CurrentDate; // due again at the next tick
}

bool setup() {
  if (he_Init() != 0) return false;
  for (uint8_t t : kTypes) he_Register(t, keep, run);
  for (int i = 0; i < HE_MAX; ++i) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = kTypes[i % 4];
    r.person_id = -1;
    // A restricted action takes at most its share of the table: the rest are shared ones
    // that this machine decides.
    r.flags = i < HE_RESTRICTED_MAX ? HE_FLAG_RESTRICTED : HE_FLAG_DECIDING;
    if (!he_Create(&r)) return false;
  }
  return he_LiveCount == HE_MAX;
}

void BM_HeClockTick(benchmark::State& state) {
  int64_t found = 0;
  for (auto _ : state) {
    gm_AddTime(&gm_CurrentDate, 0, 0, 1); // past every next run
    he_RunScheduled();
    for (int q = 0; q < 100; ++q)
      for (HE* h = he_FindFirst(1, int32_t(HE_KEY_TYPE), int32_t(kTypes[q % 4])); h; h = he_fn_Handlung()) ++found;
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_HeClockTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  m_init(4096);
  if (!setup()) {
    std::printf("bench_he_clock: the action table could not be filled\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench_LastTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  he_Exit();
  if (g_runs == 0) {
    std::printf("bench_he_clock: the runner ran nothing\n");
    return 1;
  }
  std::printf("bench_he_clock: one clock tick over 1024 actions and 100 type queries %.1f us, %.2f %% of a 14 ms tick\n",
              reporter.seconds * 1e6, reporter.seconds / TICK * 100.0);
  return 0;
}
