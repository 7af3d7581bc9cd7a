// The headless driver: opens the demo data set, writes the town record directly (as the
// town set-up will, before the first command), creates the town's person, a few traders, a
// workshop and a market by commands and lets a seeded scripted player trade, produce and
// change fields for N rounds. Every executed command goes into a log with its long payload
// and the fields its executor wrote; a replay runs a log into a fresh state. Used by the
// vobra_driver program, its tests and the benchmark.
#pragma once
#include <cstdint>
#include <cstdio>

struct drv_Options {
  const char* data_dir = nullptr; // holds A_Geb.dat and A_Obj.dat (and persons.dat)
  int32_t rounds = 4;
  uint32_t seed = 1;
  int32_t actions = 6;            // requests of the scripted player per clock step
  const char* log_path = nullptr; // write the log here
  const char* replay_path = nullptr; // run this log instead of the player
  FILE* out = nullptr;            // round lines and the checksum; null: none
  // Network game: the host starts the game server for `players` machines (on `port`, 0 any
  // free one; it prints "port N") and plays as the first; a joiner connects to join:port.
  // Every machine prints "round R checksum XXXXXXXX" after each round.
  bool host = false;
  const char* join = nullptr;     // the server's address
  uint16_t port = 0;
  int32_t players = 2;
  const char* server_dir = nullptr; // host: the folder holding Server/
};

struct drv_Result {
  int32_t rounds;    // round ends run
  int64_t commands;  // commands executed
  uint32_t checksum; // the state checksum at the end
  uint32_t logged_checksum; // replay: the checksum the log's run ended with
  int32_t diverged;  // replay: commands whose executor wrote other fields than logged
  char why[256];     // a failure: what happened, one line ("" on success)
};

enum : int {
  DRV_OK = 0,
  DRV_ERR_DATA = 1,   // the data set could not be opened
  DRV_ERR_SETUP = 2,  // a set-up command failed
  DRV_ERR_LOG = 3,    // the log could not be written
  DRV_ERR_REPLAY = 4, // the replay log is missing or damaged
  DRV_ERR_NET = 6,    // the network game failed: refused, time-out, peer lost or data error
};

// Runs the scenario (or the replay) from a fresh state. DRV_OK or an error code, with the
// failure told in result->why.
int drv_Run(const drv_Options* options, drv_Result* result);

// The game's services up and down around drv_Run (once per process, or per test).
void drv_StartServices();
void drv_StopServices();
