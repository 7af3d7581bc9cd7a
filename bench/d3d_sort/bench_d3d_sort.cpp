// The draw list's radix sort (two passes, as in hardware modes) of 64,000 entries with the keys
// of a busy frame: 80 % opaque polygons keyed by texture (1 to 2048), 15 % transparent ones
// keyed by depth from 0x4000, 5 % particles from 0x8000; next to std::stable_sort of the same
// entries, which gives the same order. Prints the ratio radix / stable_sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/ratio.h"
#include "engine3d/d3_drawlist.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

constexpr int32_t kEntries = 64000;
std::vector<d3_PolyListEntry> frame_keys;

void no_exit() {}

void make_keys() {
  uint32_t seed = 2024;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int32_t i = 0; i < kEntries; i++) {
    const uint32_t kind = next() % 100, r = next();
    const uint32_t key = kind < 80 ? 1 + r % 2048 : kind < 95 ? 0x4000 + r % 0x4000 : 0x8000 + r % 0x8000;
    frame_keys.push_back({key, reinterpret_cast<d3_DrawPoly*>(uintptr_t(i + 1) * 8)});
  }
}

void BM_RadixSort(benchmark::State& state) {
  for (auto _ : state) {
    std::copy(frame_keys.begin(), frame_keys.end(), d3_PolyList);
    d3_SortPolyList(kEntries, true);
    benchmark::DoNotOptimize(d3_PolyList[kEntries / 2].key);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StableSort(benchmark::State& state) {
  std::vector<d3_PolyListEntry> work(frame_keys.size());
  for (auto _ : state) {
    std::copy(frame_keys.begin(), frame_keys.end(), work.begin());
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    benchmark::DoNotOptimize(work[kEntries / 2].key);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

} // namespace

BENCHMARK(BM_RadixSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableSort)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, 0);
  m_init(64);
  make_keys();
  if (!d3_AllocPolyLists(kEntries)) return 1;
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter ratio("BM_RadixSort", "BM_StableSort");
  benchmark::RunSpecifiedBenchmarks(&ratio);
  if (ratio.Ratio() > 0) printf("radix sort / std::stable_sort: %.3f\n", ratio.Ratio());
  benchmark::Shutdown();
  d3_FreePolyLists();
  m_shutdown();
  err_Stop();
  return 0;
}
