// A geometry file of 16,384 points (half of them duplicates) and 16,384 polys with 40
// materials, loaded from its token stream (a read-only copy: converted every time, the chunk
// built in memory) and from its fast-load chunk; the ratio shows what the chunk saves.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "bench/ratio.h"
#include "engine3d/d3_bgf.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"

namespace {

void no_exit() {}

bgfw_File big_file() {
  bgfw_File f;
  for (int i = 0; i < 40; ++i) {
    bgfw_Material m;
    // Materials 0 and 20 both get "tex0", 1 and 21 both get "tex1", and so on.
    m.tex = "tex" + std::to_string(i % 20); // 20 pairs of equal materials
    f.materials.push_back(m);
  }
  bgfw_Mesh mesh;
  constexpr int kUnique = 8192;
  for (int i = 0; i < 2 * kUnique; ++i) {
    const int k = i % kUnique; // the second half repeats the first
    // The unique points form a grid of 128 columns and 64 rows, so no two of them share x and y.
    // Point 129 lies at (0.05, 0.05, 0.03), and point 8321 repeats it.
    mesh.points.push_back({float(k % 128) * 0.05f, float(k / 128) * 0.05f, float(k % 7) * 0.01f});
  }
  uint32_t x = 12345u;
  for (int k = 0; k < 16384; ++k) {
    bgfw_Poly p;
    // A generator with a fixed seed, so the file is the same on each run. The shift by 8 leaves at
    // most 24 bits, which keeps the int32_t positive and the remainder a valid point index. The
    // first draw is 3554416254, shifted 13884438, which gives index 7190.
    for (int32_t& i : p.idx) i = int32_t((x = x * 1103515245u + 12345u) >> 8) % (2 * kUnique);
    p.material = k % 40;
    mesh.polys.push_back(p);
  }
  f.meshes = {mesh};
  return f;
}

// Shared by both benchmarks, so that only the path differs. Freeing the record is part of the
// timed loop and weighs on both sides alike.
void load(benchmark::State& state, const char* path) {
  for (auto _ : state) {
    d3_StockObject* s = LoadAGI(path, "big", nullptr, 0, 0);
    if (!s) {
      state.SkipWithError("no geometry");
      break;
    }
    benchmark::DoNotOptimize(s->points);
    d3_FreeStockRecord(s);
  }
}

void BM_TokenStream(benchmark::State& state) { load(state, "stream.bgf"); }
void BM_FastChunk(benchmark::State& state) { load(state, "chunk.bgf"); }

} // namespace

BENCHMARK(BM_TokenStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastChunk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  m_init(1 << 16);
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
  const std::string dir = ftree_MakeTemp("bench_bgf.");
  const std::string bytes = bgfw_Make(big_file());
  // Both files start with the same bytes. The chain stops at the first failure, and the file
  // system is opened only once the files are in place and stream.bgf is read-only.
  bool ok = !dir.empty() && ftree_WriteFile(dir + "/stream.bgf", bytes) && ftree_WriteFile(dir + "/chunk.bgf", bytes) &&
            chmod((dir + "/stream.bgf").c_str(), 0444) == 0 && vfs_init(dir.c_str(), VFS_MODE_UPPER) == 1;
  // Done before timing starts, so that BM_FastChunk does not measure the load that writes the
  // chunk.
  d3_StockObject* first = ok ? LoadAGI("chunk.bgf", "big", nullptr, 0, 0) : nullptr; // appends the chunk
  ok = first && d3_BgfLastChunk == 2;
  if (first) printf("geometry: %d points, %d polys, %d texture columns\n", first->point_count, first->poly_count,
                    first->tex_columns);
  d3_FreeStockRecord(first);
  // Reached after a failed set-up or when the first load did not leave d3_BgfLastChunk at 2;
  // without that, the comparison would not be run on a real chunk.
  if (!ok) {
    fprintf(stderr, "bench_bgf_load: could not build the files in %s\n", dir.c_str());
    ftree_Remove(dir);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter("BM_TokenStream", "BM_FastChunk");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The token stream's time over the chunk's: 2.0 means that the chunk halves the loading time.
  if (reporter.Ratio() > 0) printf("token stream / chunk: %.1f\n", reporter.Ratio());
  benchmark::Shutdown();
  vfs_exit(1);
  err_Stop();
  ftree_Remove(dir);
  m_shutdown();
  return 0;
}
