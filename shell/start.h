// Program start and shut-down of the platform services and the game tables. Both programs
// call these: the services start in the order the program uses (error handler, memory, call
// tracker, time base, game tables) and stop in the reverse order.
#pragma once
#include "platform/rnd.h"

#include <cstdint>

constexpr uint8_t SHELL_ERR_FLAGS = 16;       // the error handler's start flags: stack walk
constexpr int32_t SHELL_MEM_ENTRIES = 32678;  // the memory tracking table
constexpr uint32_t SHELL_TRACKER_ENTRIES = 128;
constexpr uint32_t SHELL_TICK_MS = 14;
constexpr int SHELL_TIME_PROCS = 4;
constexpr uint32_t SHELL_PROC_DIVISORS[SHELL_TIME_PROCS] = {71, 70, 71, 7}; // the first is the game clock's step

// The kind of the running game (0: none chosen) and the program's quit request.
enum : uint16_t {
  MAIN_MODE_NEW = 0x01,
  MAIN_MODE_LOADED = 0x02,
  MAIN_MODE_NETWORK = 0x04,
  MAIN_MODE_DECIDES = 0x08,
  MAIN_MODE_HOST = 0x10,
  MAIN_MODE_JOINED = 0x40,
  MAIN_MODE_TUTORIAL = 0x80,
};
extern uint16_t main_GameMode;
extern uint8_t main_QuitProgram;

// The game path: [General] GamePath of the settings file, the directory that holds data\,
// sfx\, msx\, ... (ends with a separator).
const char* shell_GamePath();

// Fills the hook tables in build order: the world's reads for the text engine, then the
// entries the shell and panels own. Every program and the headless driver call it at start.
void shell_InstallHooks();

// Selects the random generator of the program and starts the services, printing one line
// per step on stdout with the program's name. 1 when all started; on a failure what did
// start is stopped again and 0 comes back.
int shell_Start(const char* program, rnd_Variant variant);
// Stops what shell_Start started, in reverse order, printing one line per step. Safe to
// call twice (the error handler's exit procedure calls it too).
void shell_Stop();
// How often each of the four time-base procedures ran since shell_Start.
uint32_t shell_ProcRuns(int index);
// The whole program of today: start, let the time base run for run_ms, print the tick
// counts, stop. The program's exit status: 0, or 1 when a service did not start.
int shell_RunProgram(const char* program, rnd_Variant variant, uint32_t run_ms);
