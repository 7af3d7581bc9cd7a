// The ratio line of the benchmarks that set our code beside a library doing the same work:
// console output as usual, plus the ratio of the two benchmarks' real times per iteration.
// With repetitions the times are the medians (benchmark's own median rows, or the median of
// the repetitions when only those are reported), never whatever row came last.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class bench_RatioReporter : public benchmark::ConsoleReporter {
 public:
  bench_RatioReporter(std::string numerator, std::string denominator)
      : names_{std::move(numerator), std::move(denominator)} {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      for (int i = 0; i < 2; ++i) {
        if (r.run_name.function_name != names_[i] || r.error_occurred) continue;
        // Seconds, so the two may use different units.
        double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        if (r.run_type == Run::RT_Aggregate) {
          if (r.aggregate_name == "median") median_[i] = seconds;
        } else {
          times_[i].push_back(seconds);
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Numerator time over denominator time; 0 when either did not run.
  double Ratio() const {
    double a = Time(0), b = Time(1);
    return a > 0 && b > 0 ? a / b : 0;
  }

 private:
  double Time(int i) const {
    if (median_[i] > 0) return median_[i];
    std::vector<double> t = times_[i];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }

  std::string names_[2];
  std::vector<double> times_[2];
  double median_[2] = {0, 0};
};
