// The new-game set-up of the demo town grown to 300 persons of kinds 2 to 7 (its favour step
// requests a change for every ordered pair), in seconds; printed as a ratio to a limit of 5 s.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "actions/he_types.h"
#include "bench/demo_town.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_init.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "tools/driver/drv.h"
#include "tools/towncheck/town_scene.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

constexpr int kPersons = 300;
constexpr double kLimitSeconds = 5.0;
// Seconds per iteration, written by the Reporter and read by main; 0 means that no run succeeded.
double seconds = 0;

// Builds the town from scratch, since a new game changes the one it runs on. Any person that
// cannot be created fails the whole preparation.
bool prepare() {
  if (!bench_SetUpDemoTown()) return false;
  static constexpr uint8_t kKinds[] = {2, 3, 4};
  // Creates 294 persons, 98 each of kinds 2, 3 and 4, with the fourth argument going round from 18
  // to 57.
  for (int i = 0; i < kPersons - 6; ++i)
    if (gm_CreateCharacter(kKinds[i % 3], -1, -1, uint16_t(18 + i % 40), nullptr, 0, 0, GM_SEX_RANDOM) == GM_SLOT_NONE)
      return false;
  // These are the six persons subtracted above; a longer or shorter list needs the same change
  // there.
  for (uint8_t k : {5, 5, 6, 7, 7, 7})
    if (gm_CreateCharacter(k, -1, -1, 30, nullptr, 24, 0, 0) == GM_SLOT_NONE) return false;
  return true;
}

void BM_NewGame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!prepare()) {
      // After SkipWithError the loop has to be left by hand.
      state.SkipWithError("the town could not be prepared");
      break;
    }
    // The same seed before every pass gives each new game the same random start.
    init_SetSetupSeed(7);
    state.ResumeTiming();
    init_SetupNewGame(0);
  }
}
// The count is fixed at two because a pass is long and its untimed preparation is repeated each
// time; the reported time is the mean of both.
BENCHMARK(BM_NewGame)->Unit(benchmark::kMillisecond)->Iterations(2);

// Leaves failed runs out, so a skipped benchmark keeps seconds at 0. Times are reported in
// milliseconds and divided by 1000.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

int main(int argc, char** argv) {
  drv_StartServices();
  if (gm_Open(VOBRA_GAMEDATA_DIR) != 0 || vfs_init(VOBRA_GAME_ROOT "gamedata", VFS_MODE_UPPER) != 1) {
    fprintf(stderr, "bench_newgame: the demo data cannot be opened\n");
    return 1;
  }
  init_SetGfxPath(VOBRA_GAME_ROOT);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A new game of 1.5 s prints a ratio of 0.300. The ratio is only printed: going over the limit
  // does not change the exit status.
  if (seconds > 0) printf("new game of %d persons: %.3f s, ratio to the %.0f s limit: %.3f\n", kPersons, seconds,
                          kLimitSeconds, seconds / kLimitSeconds);
  drv_StopServices();
  return 0;
}
