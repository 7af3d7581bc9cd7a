// The console reporter of the benchmarks that print their own figure behind the table: it
// keeps the real and the processor time per iteration, in seconds, of the last plain run it
// reported.
#pragma once
#include <benchmark/benchmark.h>

#include <vector>

class bench_LastTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
        const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
        seconds = r.GetAdjustedRealTime() / unit;
        cpu_seconds = r.GetAdjustedCPUTime() / unit;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  double seconds = 0;
  double cpu_seconds = 0;
};
