// One game day of the round loop on the demo town: a new single-player game that plays one
// round (the day report, the game screen from 06:00 to 23:00, the round end, the next morning
// and the round begin) and ends, on the headless window with the time base stepped 71 ticks
// a frame and sleeps off; the game screen's stand-in frames are not drawn. Printed next to
// the real time the same day takes at speed 0 (1224 clock steps of 71 ticks of 14 ms), as
// a ratio from processor time and from wall time; the goal is at least 10,000 times faster
// (at most 122 ms of processor time a day).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/last_time.h"
#include "bench/ratio.h"
#include "host/input.h"
#include "host/system.h"
#include "host/timer.h"
#include "platform/tb.h"
#include "shell/game_run.h"
#include "shell/master.h"
#include "shell/menus/new_player.h"
#include "shell/round.h"
#include "shell/round_ops.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/sv_ops.h"
#include "tests/fixtures/file_tree.h"

namespace {

constexpr int32_t TICKS_PER_FRAME = 71;
constexpr double REAL_DAY_SECONDS = 1224.0 * TICKS_PER_FRAME * 0.014;
constexpr double GOAL = 10000.0;

bool g_failed = false;

sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

void frame() {
  for (int32_t i = 0; i < TICKS_PER_FRAME; ++i) tb_TimerProc();
  const sv_ScreenId t = top();
  if (sv_GameScreen && t == sv_GameScreen) {
    if (main_Runde < MAIN_MAX_ROUNDS - 1) main_Runde = MAIN_MAX_ROUNDS - 1; // this day is the last
    if (sv_NoDraw == 0) sv_NoDraw = 1;
  }
  if (main_IsReportScreen(t)) {
    host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
  }
}

void new_game() {
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  main_Difficulty = 1;
  main_ClearNewPlayer();
  main_NewPlayer.alter = 18;
  main_NewPlayer.beruf = 1;
  main_NewPlayer.wappen = 1343;
  snprintf(main_NewPlayer.vorname, sizeof main_NewPlayer.vorname, "%s", "Jakob");
  snprintf(main_NewPlayer.familienname, sizeof main_NewPlayer.familienname, "%s", "Fugger");
  main_NewPlayer.auftrag = MAIN_NO_MISSION;
}

void BM_RoundDay(benchmark::State& state) {
  for (auto _ : state) {
    new_game();
    main_RunGame(0);
    if (main_Runde != MAIN_MAX_ROUNDS || main_FailText != 0) {
      g_failed = true;
      state.SkipWithError("the day did not run to its end");
      break;
    }
  }
}
BENCHMARK(BM_RoundDay)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  const std::string dir = ftree_MakeTemp("bench_round_day");
  host_SetProgramDir(dir.c_str());
  host_SetHeadless(true);
  host_TimerSetManual(true);
  host_SetSleepEnabled(false);
  sv_ResetOps();
  main_ResetStart();
  ls_ResetSettings();
  shell_InstallHooks();
  main_ResetRoundOps();
  snprintf(ls_Start.game_path, sizeof ls_Start.game_path, "%s", VOBRA_GAMEDATA_BASE);
  snprintf(ls_Start.gfx_path, sizeof ls_Start.gfx_path, "%s", VOBRA_GAMEDATA_BASE);
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Vobra");
  ls_Start.sfx = ls_Start.msx = 0;
  ls_Settings.speed = 0;
  sv_SetFrameProc(frame); // the start's fade runs on the stepped time base too
  if (!main_CreateWindow(LS_WINDOWED) || !main_StartServices() || !main_OpenGraphics(LS_WINDOWED) ||
      !main_OpenEngine()) {
    fprintf(stderr, "bench_round_day: the program did not start: %s\n", main_FailedStep());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench_LastTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  main_Shutdown();
  sv_SetFrameProc(nullptr);
  host_SetProgramDir(nullptr);
  ftree_Remove(dir);
  if (g_failed || reporter.seconds <= 0 || reporter.cpu_seconds <= 0) return 1;
  printf("bench_round_day: one game day %.1f ms processor time, %.1f ms wall time headless; %.0f s at speed 0 "
         "in real time\n",
         reporter.cpu_seconds * 1e3, reporter.seconds * 1e3, REAL_DAY_SECONDS);
  const bool met = bench_GoalLine("bench_round_day: times faster than real time", REAL_DAY_SECONDS / reporter.cpu_seconds,
                                  REAL_DAY_SECONDS / reporter.seconds, GOAL, false);
  return met ? 0 : 1;
}
