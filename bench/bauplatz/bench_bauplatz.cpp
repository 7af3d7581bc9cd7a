// A town scene of 5000 dummies: 256 of them the 3D objects of standing buildings, 100 building
// sites (a third of them occupied), the rest scenery in groups. lc_FindFreeBauplaetze next to
// one plain walk over the same objects, as a ratio; then the nearest-site search over a full
// list of 256, as a share of one 14 ms tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/last_time.h"
#include "bench/ratio.h"
#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "host/system.h"
#include "locations/lc_bauplatz.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

// kBuildings and kSites must leave room in kObjects: the sites cost two objects apiece, so 256 +
// 200 are made before scenery fills the rest.
constexpr int kObjects = 5000, kBuildings = 256, kSites = 100;
constexpr double kTick = 0.014;

gm_GebaeudeInst g_gebaeude[GM_MAX_GEBAEUDE];
d3_Object* g_list[LC_BAUPLATZ_LISTE];
int g_listed = 0;

void no_exit() {}

// A null parent puts the object at the root. With a parent, x and z are relative to it, as for the
// dummy hung under a site.
d3_Object* dummy(d3_Object* parent, const std::string& name, float x, float z) {
  d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name.c_str());
  if (parent)
    d3_LinkObject(parent, o);
  else
    d3_LinkRoot(o);
  d3_SetObjectPos3f(o, x, 0.0f, z);
  return o;
}

void build_town() {
  d3_StartCore();
  lpGebaeudeINST = g_gebaeude;
  int made = 0;
  for (int b = 0; b < kBuildings; ++b, ++made) {
    g_gebaeude[b].prototype = 41;
    gm_SetGeb3DObjekt(&g_gebaeude[b], dummy(nullptr, "gb_HAUS", float(b % 16) * 400.0f, float(b / 16) * 400.0f));
  }
  // With off = 30, site 0 stands at (30, 30), about 42 units from building 0. With off = 200, site
  // 1 stands at (600, 200), midway between four building places. Site numbers 0, 3, ... 99 take
  // the near offset, which makes 34 of 100.
  for (int s = 0; s < kSites; ++s, ++made) {
    // Every third site lies on a building's place, the others between the rows.
    const float off = s % 3 == 0 ? 30.0f : 200.0f;
    d3_Object* site = dummy(nullptr, "bk_HANDWERK_" + std::to_string(s), float(s % 16) * 400.0f + off,
                            float(s / 16) * 400.0f + off);
    dummy(site, "vg_BAUM", 5.0f, 5.0f);
    ++made;
  }
  d3_Object* group = nullptr;
  // made runs on from 456, so this loop adds 4544 trees. The group dummies, one per 50 trees, are
  // not counted in made.
  for (int i = 0; made < kObjects; ++i, ++made) {
    if (i % 50 == 0) group = dummy(nullptr, "ordner", 0.0f, 0.0f);
    dummy(group, "baum", float(i % 97) * 60.0f, float(i % 89) * 70.0f);
  }
}

// Does next to nothing per object, so that BM_PlainWalk times the walk itself.
int32_t count_cb(d3_Object*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

void BM_FindFree(benchmark::State& state) {
  for (auto _ : state) {
    // The result stays in g_list and g_listed after the run; BM_Nearest and the count in main read
    // them.
    g_listed = lc_FindFreeBauplaetze("bk_HANDWERK", g_list, LC_BAUPLATZ_LISTE);
    benchmark::DoNotOptimize(g_list);
  }
}

void BM_PlainWalk(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, count_cb, &n);
    benchmark::DoNotOptimize(n);
  }
}

void BM_Nearest(benchmark::State& state) {
  d3_Object* full[LC_BAUPLATZ_LISTE];
  // Repeats the first 100 entries of g_list until the list is full and puts entry 1 where an entry
  // is null, so the search has a whole list to go through. BM_FindFree must have run before, or
  // g_list is still all null.
  for (int i = 0; i < LC_BAUPLATZ_LISTE; ++i) full[i] = g_list[i % kSites] ? g_list[i % kSites] : g_list[1];
  d3_Vec3 at = {1234.0f, 0.0f, 2345.0f};
  for (auto _ : state) {
    // Moves the point a little on each call, so the search is not asked the same question twice in
    // a row.
    at.x += 1.0f;
    benchmark::DoNotOptimize(lc_FindNearestBauplatz(&at, full, LC_BAUPLATZ_LISTE));
  }
}

BENCHMARK(BM_FindFree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nearest)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, 0);
  m_init(16384);
  build_town();
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter walk("BM_FindFree", "BM_PlainWalk");
  // This pass has to come before the one for BM_Nearest, because it fills g_list.
  benchmark::RunSpecifiedBenchmarks(&walk, "BM_FindFree|BM_PlainWalk");
  bench_LastTimeReporter nearest;
  benchmark::RunSpecifiedBenchmarks(&nearest, "BM_Nearest");
  int free = 0;
  for (int i = 0; i < g_listed; ++i) free += g_list[i] != nullptr;
  std::printf("sites listed %d, free %d\n", g_listed, free);
  if (walk.Ratio() > 0) std::printf("lc_FindFreeBauplaetze / plain walk: %.3f\n", walk.Ratio());
  // A search of 1.4 us would print as 0.01 %, since 0.0000014 / 0.014 * 100 = 0.01.
  std::printf("nearest-site search per frame: %.3f us, %.4f %% of a 14 ms tick\n", nearest.seconds * 1e6,
              nearest.seconds / kTick * 100.0);
  benchmark::Shutdown();
  // Detaches the objects from the building records while lpGebaeudeINST still points at the array
  // and before the core is started anew.
  for (gm_GebaeudeInst& g : g_gebaeude) gm_SetGeb3DObjekt(&g, nullptr);
  lpGebaeudeINST = nullptr;
  d3_StartCore();
  m_shutdown();
  err_Stop();
  return 0;
}
