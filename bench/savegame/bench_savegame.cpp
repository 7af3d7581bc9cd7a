// Saves and loads a full game of the demo town (grown to many persons and goods by commands,
// its production under way, with the running sections: actions, command pools of 6.5 MB
// uncompressed, the figures' queue) and writes and reads the same uncompressed bytes with
// zlib's gz functions directly; prints the ratios of the two from processor and from wall
// time: the cost of the field tables and the checks themselves. Each runs a warm-up first, so
// that the buffers a load keeps from one load to the next are grown before the timing. The
// files go into a fresh temporary directory that is removed afterwards.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tools/driver/drv.h"

namespace {

constexpr int PERSONS = 600;
constexpr const char* SAVE = "Saves/Bench.SAV";
std::string dir;
std::vector<uint8_t> plain;

void pump() {
  for (int i = 0; i < 64; ++i) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
    if (cm_SendListCount() == 0 && cm_ReceivedCount() == 0) break;
  }
}

bool build_game() {
  drv_Options o;
  o.data_dir = VOBRA_GAMEDATA_DIR;
  o.rounds = 2;
  drv_Result r;
  if (drv_Run(&o, &r) != DRV_OK) return false;
  int32_t werk = -1;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == 41) werk = lpGebaeudeINST[i].id;
  for (int i = 0; i < PERSONS; ++i) {
    cm_RequestCreateChr(3, -1, -1, uint16_t(18 + i % 40), -1, 0, 0, GM_SEX_RANDOM);
    pump();
    int32_t id = cm_LastCharacterId;
    cm_RequestTransferGeld(id, -1, 0, 100 + i);
    cm_RequestSellObjekt(id, -1, int16_t(341 + i % 6), 1 + i % 5, 0, 0); // goods they carry
    if (i % 20 == 0) cm_RequestSellObjekt(werk, -1, 308, 1, 0, 0);
    pump();
  }
  if (vfs_init(dir.c_str(), VFS_MODE_UPPER) != 1 || ls_SaveGame(SAVE, "bench", LS_FLAG_SAVE) != 1) return false;
  tp_vfs_file* f = vfs_Tfopen(SAVE, "rb", vfs_Root);
  if (!f) return false;
  uint8_t block[65536];
  int32_t n;
  while ((n = vfs_fread(block, 1, sizeof block, f)) > 0) plain.insert(plain.end(), block, block + n);
  vfs_fclose(f);
  return !plain.empty();
}

void BM_SaveGame(benchmark::State& state) {
  for (auto _ : state)
    if (ls_SaveGame(SAVE, "bench", LS_FLAG_SAVE) != 1) state.SkipWithError("save failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

void BM_LoadGame(benchmark::State& state) {
  for (auto _ : state)
    if (ls_LoadGame(SAVE, 5) != 1) state.SkipWithError("load failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

void BM_GzWrite(benchmark::State& state) {
  std::string path = dir + "/zlib.gz";
  for (auto _ : state) {
    gzFile gz = gzopen(path.c_str(), "wb");
    for (size_t at = 0; at < plain.size(); at += 65536)
      gzwrite(gz, plain.data() + at, unsigned(std::min<size_t>(65536, plain.size() - at)));
    gzclose(gz);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

void BM_GzRead(benchmark::State& state) {
  std::string path = dir + "/zlib.gz";
  std::vector<uint8_t> buf(65536);
  for (auto _ : state) {
    gzFile gz = gzopen(path.c_str(), "rb");
    while (gzread(gz, buf.data(), unsigned(buf.size())) > 0) {
    }
    gzclose(gz);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

// Keeps the wall and processor times per iteration of the four benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string n = r.benchmark_name();
      const double t[2] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      for (int k = 0; k < 2; ++k) {
        if (n.find("SaveGame") != std::string::npos) save[k] = t[k];
        if (n.find("LoadGame") != std::string::npos) load[k] = t[k];
        if (n.find("GzWrite") != std::string::npos) write[k] = t[k];
        if (n.find("GzRead") != std::string::npos) read[k] = t[k];
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // [wall, processor]
  double save[2] = {}, load[2] = {}, write[2] = {}, read[2] = {};
};

} // namespace

BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_GzWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_GzRead)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);

int main(int argc, char** argv) {
  drv_StartServices();
  dir = ftree_MakeTemp("bench_savegame.");
  if (dir.empty() || !build_game()) {
    fprintf(stderr, "bench_savegame: could not build the game in %s\n", dir.c_str());
    drv_StopServices();
    ftree_Remove(dir);
    return 1;
  }
  int persons = 0;
  for (const gm_Character& c : gm_Characters) persons += c.slot != GM_SLOT_NONE;
  printf("full save: %d persons, %d objects, %.2f MB uncompressed\n", persons, gm_ObjektCount,
         double(plain.size()) / (1024.0 * 1024.0));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioReporter& q = reporter;
  if (q.write[0] > 0 && q.read[0] > 0 && q.write[1] > 0 && q.read[1] > 0) {
    bench_GoalLine("save / zlib write", q.save[1] / q.write[1], q.save[0] / q.write[0], 1.3, true);
    bench_GoalLine("load / zlib read", q.load[1] / q.read[1], q.load[0] / q.read[0], 1.3, true);
    bench_GoalLine("both / zlib both", (q.save[1] + q.load[1]) / (q.write[1] + q.read[1]),
                   (q.save[0] + q.load[0]) / (q.write[0] + q.read[0]), 1.3, true);
  }
  benchmark::Shutdown();
  drv_StopServices();
  ftree_Remove(dir);
  return 0;
}
