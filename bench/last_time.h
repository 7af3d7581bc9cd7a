// The console reporter of the benchmarks that print their own figure behind the table: it
// keeps the real time per iteration, in seconds, of the last plain run it reported.
#pragma once
#include <benchmark/benchmark.h>

#include <vector>

class bench_LastTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  double seconds = 0;
};
