// The ratio line of the benchmarks that set our code beside a library doing the same work:
// console output as usual, plus the ratio of the two benchmarks' times per iteration, from
// processor time (which a loaded machine leaves nearly as it is) and from wall time.
// With repetitions the times are the medians (benchmark's own median rows, or the median of
// the repetitions when only those are reported), never whatever row came last.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// One goal line: "what: 1.234 processor time, 1.456 wall time (goal at most 1.300): met".
// The processor-time ratio decides; at_most says which way the goal runs.
inline bool bench_GoalLine(const char* what, double cpu, double wall, double goal, bool at_most) {
  const bool met = cpu > 0 && (at_most ? cpu <= goal : cpu >= goal);
  std::printf("%s: %.3f processor time, %.3f wall time (goal %s %.3f): %s\n", what, cpu, wall,
              at_most ? "at most" : "at least", goal, met ? "met" : "MISSED");
  return met;
}

class bench_RatioReporter : public benchmark::ConsoleReporter {
 public:
  bench_RatioReporter(std::string numerator, std::string denominator)
      : names_{std::move(numerator), std::move(denominator)} {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      for (int i = 0; i < 2; ++i) {
        if (r.run_name.function_name != names_[i] || r.error_occurred) continue;
        // Seconds, so the two may use different units.
        const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
        const double seconds[2] = {r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit};
        for (int k = 0; k < 2; ++k) {
          if (r.run_type == Run::RT_Aggregate) {
            if (r.aggregate_name == "median") median_[k][i] = seconds[k];
          } else {
            times_[k][i].push_back(seconds[k]);
          }
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Numerator time over denominator time, wall time; 0 when either did not run.
  double Ratio() const { return RatioOf(0); }
  // The same from processor time.
  double CpuRatio() const { return RatioOf(1); }

 private:
  double RatioOf(int k) const {
    double a = Time(k, 0), b = Time(k, 1);
    return a > 0 && b > 0 ? a / b : 0;
  }

  double Time(int k, int i) const {
    if (median_[k][i] > 0) return median_[k][i];
    std::vector<double> t = times_[k][i];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }

  std::string names_[2];
  std::vector<double> times_[2][2]; // [wall, processor][numerator, denominator]
  double median_[2][2] = {{0, 0}, {0, 0}};
};
