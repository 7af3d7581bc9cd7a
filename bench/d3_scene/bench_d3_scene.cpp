// A generated scene of 1500 objects with a floor of N = 256 and a river: d3_LoadScene of its
// gzip file next to reading the same file's bytes through gzip alone (the ratio is what parsing
// and building cost over the input); then 100,000 height queries with useLod at seeded
// positions next to a plain bilinear sample of the same height bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio.h"
#include "engine3d/d3.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_scene.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/scene_writer.h"
#include "tests/fixtures/zip_writer.h"

namespace {

constexpr int kObjects = 1500, kN = 256, kQueries = 100000;

// The finished gzip file, made once and read by both loading benchmarks, so their input bytes are
// identical.
std::vector<uint8_t> scene_gz;
std::vector<float> qx, qz;

void make_scene() {
  scw_Scene s;
  scw_Object cam;
  cam.name = "MegaCam";
  cam.type = 3;
  s.roots.push_back(cam);
  for (int q = 0; q < 30; ++q) {
    scw_Object quarter;
    quarter.name = "quarter_" + std::to_string(q);
    quarter.type = 2;
    quarter.pos = {float(q % 6) * 400.0f, 0.0f, float(q / 6) * 400.0f};
    // A quarter counts as an object itself, so it gets 50 - 1 = 49 houses, and 30 * 50 makes 1500.
    // The camera comes on top.
    for (int i = 0; i < kObjects / 30 - 1; ++i) {
      scw_Object m;
      m.name = "house_" + std::to_string(q) + "_" + std::to_string(i);
      m.type = 4;
      // Seven by seven houses, 40 apart. The last one, i = 48, lies at (240, 240), inside the 400
      // between quarters.
      m.pos = {float(i % 7) * 40.0f, 0.0f, float(i / 7) * 40.0f};
      quarter.children.push_back(m);
    }
    // Added only after its houses, because push_back stores a copy and later children would not
    // reach it.
    s.roots.push_back(quarter);
  }
  s.has_floor = true;
  scw_Floor& f = s.floor;
  f.n = kN;
  f.heights.resize(size_t(kN * kN));
  f.texinfo.assign(size_t(kN * kN), 0);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      // Stays between 44 and 84, so the conversion to a byte can't wrap. Column 0 is flat at 64,
      // as sin(0) is 0.
      f.heights[size_t(j * kN + i)] = uint8_t(64 + 20 * std::sin(float(i) * 0.07f) * std::cos(float(j) * 0.05f));
      // A strip six cells wide through all the rows takes texture 1, the water; the other cells
      // keep texture 0.
      if (i >= 120 && i < 126) f.texinfo[size_t(j * kN + i)] = 1;
    }
  f.textures[0] = "demo_WIESE";
  f.textures[1] = "demo_WASSER";
  // Cells are 100 units wide, so the floor is centred on x and z. Rows run towards smaller z,
  // which is why z starts at +12800 and x at -12800.
  f.origin = {-float(kN) * 50.0f, -256.0f, float(kN) * 50.0f};
  scene_gz = zipw_Gzip(scw_WriteScene(s));
  uint32_t seed = 12345;
  for (int k = 0; k < kQueries; ++k) {
    seed = seed * 1103515245u + 12345u;
    // Whole-unit offsets from 0 to 25399, so the cell index is at most 253 and its right and lower
    // neighbours still lie inside the 256 by 256 grid. BM_PlainBilinear relies on this, as it
    // checks no bounds.
    qx.push_back(f.origin.x + float((seed >> 8) % (uint32_t(kN - 2) * 100u)));
    seed = seed * 1103515245u + 12345u;
    qz.push_back(f.origin.z - float((seed >> 8) % (uint32_t(kN - 2) * 100u)));
  }
}

void BM_LoadScene(benchmark::State& state) {
  std::vector<uint8_t> copy = scene_gz;
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the scene of the previous round outside the timing. The scene of the last round is
    // left standing, and the height benchmarks use its floor.
    d3_ClearUniverse();
    state.ResumeTiming();
    tp_vfs_file* f = vfs_MemOpen(copy.data(), uint32_t(copy.size()), "r");
    benchmark::DoNotOptimize(d3_LoadScene("bench", f, nullptr));
    vfs_fclose(f);
  }
}

void BM_GunzipOnly(benchmark::State& state) {
  std::vector<uint8_t> copy = scene_gz;
  std::vector<uint8_t> buf(65536);
  for (auto _ : state) {
    tp_vfs_file* f = vfs_MemOpen(copy.data(), uint32_t(copy.size()), "r");
    int64_t total = 0;
    // Reads blocks of 64 KB until a read gives 0 or less. The total is kept only so that the work
    // has a visible result.
    for (int32_t n; (n = vfs_fread(buf.data(), 1, uint32_t(buf.size()), f)) > 0;) total += n;
    vfs_fclose(f);
    benchmark::DoNotOptimize(total);
  }
}

void BM_GetHeight(benchmark::State& state) {
  d3_fl_Floor* f = d3_CurrentFloor;
  // Gives the blocks the levels 1, 2, 4, 1, 2, 4 and so on, so that the queries meet mixed levels.
  // The change stays in the floor, but BM_PlainBilinear reads only origin and heights.
  for (d3_fl_Block& b : f->blocks) b.lod = uint8_t(1 << ((&b - f->blocks) % 3));
  float sum = 0.0f;
  for (auto _ : state) {
    for (int k = 0; k < kQueries; ++k) {
      const d3_Vec3 p = {qx[size_t(k)], 0.0f, qz[size_t(k)]};
      // Reset for each query, so one that writes no height adds 0 and not the previous value.
      float y = 0.0f;
      d3_fl_GetHeight(f, &p, true, nullptr, nullptr, &y);
      sum += y;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_PlainBilinear(benchmark::State& state) {
  const d3_fl_Floor* f = d3_CurrentFloor;
  float sum = 0.0f;
  for (auto _ : state) {
    for (int k = 0; k < kQueries; ++k) {
      // Turns a position into cell units; z is divided by -100 because rows run against z. An x
      // offset of 12345 gives 123.45, that is cell 123 with u = 0.45.
      float x = (qx[size_t(k)] - f->origin.x) / 100.0f, z = (qz[size_t(k)] - f->origin.z) / -100.0f;
      int i = int(x), j = int(z);
      float u = x - float(i), v = z - float(j);
      const uint8_t* h = f->heights;
      float a = h[j * kN + i], b = h[j * kN + i + 1], c = h[(j + 1) * kN + i], d = h[(j + 1) * kN + i + 1];
      // Blends along x in the upper and the lower row, then between the rows by v. The sum is in
      // raw height bytes, without scale or origin.y, so it serves for timing and not for comparing
      // heights.
      sum += (a + (b - a) * u) * (1.0f - v) + (c + (d - c) * u) * v;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void no_exit() {}

} // namespace

BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GunzipOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHeight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBilinear)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, 0);
  m_init(8192);
  d3_StartCore();
  d3_CreateEditorCameras();
  make_scene();
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter load("BM_LoadScene", "BM_GunzipOnly");
  benchmark::RunSpecifiedBenchmarks(&load, "BM_LoadScene|BM_GunzipOnly");
  // The heights are asked of the scene the last load left.
  bench_RatioReporter heights("BM_GetHeight", "BM_PlainBilinear");
  // Skipped when no load left a floor, since both benchmarks use d3_CurrentFloor without a check.
  if (d3_CurrentFloor) benchmark::RunSpecifiedBenchmarks(&heights, "BM_GetHeight|BM_PlainBilinear");
  if (load.Ratio() > 0) printf("d3_LoadScene / gzip read alone: %.3f\n", load.Ratio());
  if (heights.Ratio() > 0) printf("d3_fl_GetHeight with useLod / plain bilinear sample: %.3f\n", heights.Ratio());
  benchmark::Shutdown();
  d3_StartCore();
  m_shutdown();
  err_Stop();
  return 0;
}
