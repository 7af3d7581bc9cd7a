// The masters' evaluation of 40 production workshops on one clock tick at 09:00 (an hour of
// selling and cart checks): the demo town's new game, its computer masters' workshops copied
// until 40 stand, each with a master of the same owner; printed as the share of one 14 ms
// time-base tick it costs. The commands they send are taken by a trivial executor outside the
// timing, so every iteration starts from the same state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/ai_meister.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "bench/demo_town.h"
#include "bench/last_time.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_init.h"
#include "platform/vfs.h"
#include "tools/driver/drv.h"
#include "tools/towncheck/town_scene.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

constexpr double TICK = 0.014;
constexpr int kWorkshops = 40;
// Counts the commands that reach trivial. It starts only after setup's own commands have been
// executed, so main can read zero as masters that did nothing.
int64_t g_sent = 0;
std::vector<gm_Character*> g_masters;
// How many entries at the front of g_masters stood in the town itself; the entries after them are
// copies.
size_t g_town_masters = 0;

// Closes the slot with an empty result and touches no game state, so what the masters order is
// never carried out and cannot change the next iteration.
int32_t trivial(cm_Command*, cm_RequestSlot* slot) {
  ++g_sent;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

bool production(const gm_GebaeudeInst* geb) {
  const int art = gm_GetGebaeudeArt(geb->prototype);
  const uint8_t k = gm_GebKlasse(geb);
  return (art == 1 || art == 4) && k != 8 && k != 14;
}

// The order matters: the seed is set before the new game that draws on it, the commands of the
// set-up are executed before trivial takes over, and the copies come last because they need
// finished masters as templates.
bool setup() {
  if (!bench_SetUpDemoTown()) return false;
  init_SetSetupSeed(7);
  init_SetupNewGame(0);
  init_SetupMarkt(0);
  // Carries out what the new game has queued, while the earlier executors are still registered;
  // after the registration below most of these commands would only be counted.
  for (int i = 0; i < 64; ++i) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  std::vector<gm_Character*> templates;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !ai_IsLocalMaster(&c)) continue;
    const gm_GebaeudeInst* w = gm_GetArbeitsplatz(&c);
    if (w && production(w)) templates.push_back(&c);
  }
  // Also keeps the modulo in the copying loop from dividing by zero.
  if (templates.empty()) return false;
  g_masters = templates;
  g_town_masters = templates.size();
  // Goes round the templates until 40 stand: with 12 of them, 28 copies are made, three of each of
  // the first four and two of each of the rest. A town that already has 40 or more gets none, and
  // all of its own are timed.
  for (size_t i = 0; g_masters.size() < size_t(kWorkshops); ++i) {
    const gm_Character* t = templates[i % templates.size()];
    const gm_GebaeudeInst* w = gm_GetArbeitsplatz(t);
    gm_GebaeudeInst* geb = gm_CreateGebaeude(w->prototype, w->besitzer);
    if (!geb) return false;
    const uint16_t slot = gm_CreateCharacter(2, -1, -1, 30, geb, t->beruf, 0, 0);
    gm_Character* m = gm_CharacterAt(slot);
    if (!m) return false;
    m->beruf = t->beruf;
    gm_SetArbeitsplatz(m, geb);
    // Workplace and operator are linked in both directions before the check below, which fails the
    // set-up if the copy does not count as a local master.
    geb->betreiber = m->slot;
    ai_ResetWorkSchedule(m);
    if (!ai_IsLocalMaster(m)) return false;
    g_masters.push_back(m);
  }
  // Types 5 and 6 keep the executors they had.
  for (int t = 0; t < CM_TYPES; ++t)
    if (t != 5 && t != 6) cm_RegisterExecutor(t, trivial);
  return true;
}

void BM_MeisterTick(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // The clock goes back to nine before every pass, so each evaluation sees the same hour.
    gm_SetTimeOfDay(&gm_CurrentDate, 9, 0, 0);
    ai_AiTransportRequests = 0;
    for (gm_Character* m : g_masters) { // the hour bits as at the hour's first tick
      // Only the cart bit of this byte is cleared, the other flags stay; the second byte is
      // cleared whole.
      m->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_CARTS_HOUR);
      m->arbeit_block1[AI_WORK_FLAGS2] = 0;
    }
    state.ResumeTiming();
    for (gm_Character* m : g_masters) ai_EvaluateMeister(m);
    state.PauseTiming();
    // Empties the queue outside the timing, so commands do not pile up from one iteration to the
    // next.
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeisterTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  drv_StartServices();
  // The two calls report success differently, gm_Open with 0 and vfs_init with 1.
  if (gm_Open(VOBRA_GAMEDATA_DIR) != 0 || vfs_init(VOBRA_GAME_ROOT "gamedata", VFS_MODE_UPPER) != 1) {
    std::fprintf(stderr, "bench_meister: the demo data cannot be opened\n");
    return 1;
  }
  init_SetGfxPath(VOBRA_GAME_ROOT);
  if (!setup()) {
    std::fprintf(stderr, "bench_meister: the workshops and masters could not be set up\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench_LastTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  drv_StopServices();
  // A time measured over idle masters would look good and mean nothing, so it counts as a failure.
  // A filter that leaves the benchmark out ends here too.
  if (g_sent == 0) {
    std::printf("bench_meister: the masters sent nothing\n");
    return 1;
  }
  std::printf("bench_meister: the masters' evaluation of %d production workshops (%d of the town's own) %.1f us, "
              "%.2f %% of a 14 ms tick\n",
              int(g_masters.size()), int(g_town_masters), reporter.seconds * 1e6, reporter.seconds / TICK * 100.0);
  return 0;
}
