// Program start and shut-down. Keeps which services are up, so that a failed start and a
// second stop undo exactly what was done. Three time-base procedures only count for now; the
// fourth is the frame-rate meter. The start settings come from the settings file.
#include "shell/start.h"

#include "host/timer.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "render3d/d3_ts.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_persondata.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/settings.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

uint16_t main_GameMode = 0;
uint8_t main_QuitProgram = 0;

namespace {

const char* name = "game";
bool err_up = false;
bool mem_up = false;
bool tracker_up = false;
bool time_up = false;
bool tables_up = false;
std::atomic<uint32_t> runs[SHELL_TIME_PROCS];

template <int I>
void count_proc() {
  runs[I].fetch_add(1);
}

// The third is the frame-rate procedure, which sv_Init registers.
constexpr tb_Proc time_procs[SHELL_TIME_PROCS] = {count_proc<0>, count_proc<1>, nullptr, count_proc<3>};

void exit_proc() { shell_Stop(); }
void crash_proc(int) {}

void say(const char* step, const char* result) {
  printf("%s: %s: %s\n", name, step, result);
  fflush(stdout);
}

} // namespace

void shell_InstallHooks() {
  gm_InstallIoHooks();
  r3_InstallHooks();
  // The shell's and the panels' own entries of gm_Hook join here as their screens come.
  gm_Hook.ls_ApplyGameSpeed = ls_ApplyGameSpeed;
}

int shell_Start(const char* program, rnd_Variant variant) {
  name = program ? program : "game";
  shell_InstallHooks();
  ls_ReadStartSettings("", variant == RND_D3D8 ? LS_SERVER_D3D8 : LS_SERVER_DDRAW);
  rnd_SelectVariant(variant);
  say("rnd_SelectVariant", variant == RND_D3D8 ? "state * 214013 + 2531011" : "state * 1103515245 + 12345");

  err_Start(exit_proc, crash_proc, nullptr, SHELL_ERR_FLAGS);
  err_up = true;
  say("err_Start(flags 16)", "started");

  m_init(SHELL_MEM_ENTRIES);
  mem_up = true;
  say("m_init(32678)", "started");

  int tracker = tr_startup(SHELL_TRACKER_ENTRIES);
  char text[64];
  snprintf(text, sizeof text, "%d", tracker);
  say("tr_startup(128)", text);
  if (tracker != 0) {
    shell_Stop();
    return 0;
  }
  tracker_up = true;

  for (std::atomic<uint32_t>& r : runs) r.store(0);
  for (int i = 0; i < SHELL_TIME_PROCS; ++i)
    if (time_procs[i]) tb_OpenFunction(time_procs[i], SHELL_PROC_DIVISORS[i]);
  sv_Init();
  if (!tb_Open(SHELL_TICK_MS, 0)) {
    say("tb_Open(14, 0)", "failed");
    for (tb_Proc proc : time_procs)
      if (proc) tb_CloseFunction(proc);
    sv_Exit();
    shell_Stop();
    return 0;
  }
  time_up = true;
  say("tb_Open(14, 0)", "started, procedures at divisors 71, 70, 71, 7");

  // The game tables: a missing or short prototype file stops the start.
  char directory[1024];
  snprintf(directory, sizeof directory, "%sdata\\", shell_GamePath());
  int tables = gm_Open(directory);
  snprintf(text, sizeof text, "%d", tables);
  say("gm_Open", text);
  if (tables != 0) {
    if (tables != -3 && tables != -6) err_Messagef("shell_Start(): could not open the game tables (%d)!", tables);
    fprintf(stderr, "%s: the game tables in %s could not be opened (%d); stopping.\n", name, directory, tables);
    gm_Close();
    shell_Stop();
    return 0;
  }
  tables_up = true;

  // The person data (names, desires, profession rows, avatars) lies beside the tables.
  snprintf(directory, sizeof directory, "%sdata\\persons.dat", shell_GamePath());
  int persons = gm_LoadPersonData(directory);
  snprintf(text, sizeof text, "%d", persons);
  say("gm_LoadPersonData", text);
  return 1;
}

const char* shell_GamePath() { return ls_Start.game_path; }

void shell_Stop() {
  char text[128];
  if (tables_up) {
    tables_up = false;
    gm_Close();
    say("gm_Close", "closed");
  }
  if (time_up) {
    time_up = false;
    tb_Close();
    for (tb_Proc proc : time_procs)
      if (proc) tb_CloseFunction(proc);
    sv_Exit();
    snprintf(text, sizeof text, "stopped at tick %u", unsigned(tb_Ticks.load()));
    say("tb_Close", text);
  }
  if (tracker_up) {
    tracker_up = false;
    tr_shutdown();
    say("tr_shutdown", "stopped");
  }
  if (mem_up) {
    mem_up = false;
    m_shutdown();
    say("m_shutdown", "stopped");
  }
  if (err_up) {
    err_up = false;
    err_Stop();
    say("err_Stop", "stopped");
  }
}

uint32_t shell_ProcRuns(int index) {
  if (index == 2) return sv_FrameRateRuns.load();
  return index >= 0 && index < SHELL_TIME_PROCS ? runs[index].load() : 0;
}

int shell_RunProgram(const char* program, rnd_Variant variant, uint32_t run_ms) {
  // A program always runs on the real timer, whatever the environment of its caller says.
  host_TimerSetManual(false);
  if (!shell_Start(program, variant)) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(run_ms));
  char text[160];
  snprintf(text, sizeof text, "tb_Ticks %u, tb_Calls %u, tb_Thirds %u; procedures ran %u, %u, %u, %u times",
           unsigned(tb_Ticks.load()), unsigned(tb_Calls.load()), unsigned(tb_Thirds.load()),
           unsigned(shell_ProcRuns(0)), unsigned(shell_ProcRuns(1)), unsigned(shell_ProcRuns(2)),
           unsigned(shell_ProcRuns(3)));
  char step[32];
  snprintf(step, sizeof step, "ran %u ms", unsigned(run_ms));
  say(step, text);
  shell_Stop();
  return 0;
}
