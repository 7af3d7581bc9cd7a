// One clock tick's work of the computer characters for 768 persons: the desire update, the
// masters' evaluation loop (no masters) and a full slice of turns choosing and executing the
// dummy methods, printed as the share of one 14 ms time-base tick it costs. The commands the
// turns send are run outside the timing, by a trivial executor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "bench/last_time.h"
#include "bench/ratio.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "platform/mem.h"
#include "units/net/net.h"

namespace {

constexpr double TICK = 0.014;
int64_t g_sent = 0;

int32_t trivial(cm_Command*, cm_RequestSlot* slot) {
  ++g_sent;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

void setup() {
  gm_ClearCharacters();
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    gm_Character& c = gm_Characters[s];
    c.slot = uint16_t(s);
    c.id = 1000 + s;
    c.kind = 3;
    c.active = 100;
    c.rivale = -1;
    ai_SetAiClass(&c, 1);
    float one = 1.0f;
    std::memcpy(&c.werte4[0], &one, 4);
    for (int i = 0; i < AI_DESIRES; ++i) ai_PutDesire(&c, i, {float(5 + (s + i) % 7), 0.005f, float((s * 37 + i * 91) % 1000)});
    c.ki_wunsch = s % 13;
  }
  am_ClearMethods();
  am_RegisterAllMethods(false);
  // The dummy methods serve their own desires.
  const uint8_t dummies[6][2] = {{1, 1}, {2, 4}, {3, 5}, {6, 9}, {7, 11}, {8, 12}};
  for (const auto& d : dummies) {
    NpcMethod& m = am_Methods[d[0]];
    for (int k = 0; k < AM_EFFECTS; ++k) m.shortEffects[k] = m.longEffects[k] = {AI_DESIRE_NONE, 0.0f};
    m.shortEffects[0] = {d[1], 40.0f};
    m.longEffects[0] = {d[1], 20.0f};
    std::memcpy(m.pendingEffects, m.shortEffects, sizeof m.shortEffects);
  }
}

void BM_AiTick(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ai_Slice.last = gm_Date{0, 7, 0, 0};
    gm_CurrentDate = gm_Date{0, 8, 0, 0};
    state.ResumeTiming();
    ai_UpdateDesires();
    for (gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE) ai_EvaluateMeister(&c);
    ai_RunNpcSlice();
    state.PauseTiming();
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AiTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  m_init(4096);
  nt_Reset();
  cm_Start();
  for (uint8_t t : {uint8_t(22), uint8_t(23), uint8_t(24), uint8_t(61)}) cm_RegisterExecutor(t, trivial);
  setup();
  benchmark::Initialize(&argc, argv);
  bench_LastTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  cm_Close();
  if (g_sent == 0) {
    std::printf("bench_ai_tick: the turns sent nothing\n");
    return 1;
  }
  std::printf("bench_ai_tick: one clock tick's AI work for 768 persons %.1f us processor time, %.1f us wall time\n",
              reporter.cpu_seconds * 1e6, reporter.seconds * 1e6);
  bench_GoalLine("bench_ai_tick: share of a 14 ms tick", reporter.cpu_seconds / TICK, reporter.seconds / TICK, 0.1, true);
  return 0;
}
