// A day of trading by the scripted player through the whole driver (commands per second,
// rounds per second), next to its peer: the replay of that day's log, which runs the same
// executors without the player, the queues and the loop-back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tools/driver/drv.h"

namespace {

drv_Options options(int32_t rounds) {
  drv_Options o;
  o.data_dir = VOBRA_GAMEDATA_DIR;
  o.rounds = rounds;
  o.seed = 11;
  return o;
}

void report(benchmark::State& state, int64_t commands, int64_t rounds) {
  state.counters["commands/s"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
  state.counters["rounds/s"] = benchmark::Counter(double(rounds), benchmark::Counter::kIsRate);
}

void BM_DayOfTrading(benchmark::State& state) {
  drv_Options o = options(int32_t(state.range(0)));
  int64_t commands = 0, rounds = 0;
  for (auto _ : state) {
    drv_Result r;
    if (drv_Run(&o, &r) != DRV_OK) state.SkipWithError("driver failed");
    commands += r.commands;
    rounds += r.rounds;
  }
  report(state, commands, rounds);
}
BENCHMARK(BM_DayOfTrading)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReplayOfTheDay(benchmark::State& state) {
  std::string log = std::string("/tmp/bench_driver_") + std::to_string(state.range(0)) + ".log";
  drv_Options o = options(int32_t(state.range(0)));
  o.log_path = log.c_str();
  drv_Result first;
  if (drv_Run(&o, &first) != DRV_OK) state.SkipWithError("driver failed");
  o.log_path = nullptr;
  o.replay_path = log.c_str();
  int64_t commands = 0, rounds = 0;
  for (auto _ : state) {
    drv_Result r;
    if (drv_Run(&o, &r) != DRV_OK || r.checksum != first.checksum) state.SkipWithError("replay differs");
    commands += r.commands;
    rounds += r.rounds;
  }
  report(state, commands, rounds);
  std::remove(log.c_str());
}
BENCHMARK(BM_ReplayOfTheDay)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  drv_StartServices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  drv_StopServices();
  return 0;
}
