// The game server library's face to the hosting program: the parameter block its entry point
// takes, the options record and the names of the exported functions. The host looks each up
// with dlsym; nothing else of the library is visible.
#pragma once
#include <cstdint>

// The parameter block, 106 bytes, little-endian.
constexpr int SRV_PARAMS_SIZE = 106;
constexpr int SRV_PARAM_MAGIC = 0;    // 16-bit, 1
constexpr int SRV_PARAM_KIND = 2;     // 16-bit, 1 new game, 4 saved game
constexpr int SRV_PARAM_SIZE = 4;     // 16-bit, 106
constexpr int SRV_PARAM_NAME = 6;     // 32 bytes, terminated
constexpr int SRV_PARAM_PLAYERS = 38; // 8-bit, 2 to 8
constexpr int SRV_PARAM_PORT = 40;    // 16-bit TCP port
constexpr int SRV_PARAM_SAVE = 42;    // kind 4: 32 bytes, terminated
constexpr int SRV_PARAM_IDS = 74;     // kind 4: eight 32-bit player ids
constexpr int SRV_PARAM_TEXT = 32;
constexpr int SRV_ANNOUNCE_SHORT = 42; // what a kind-1 announcement carries
constexpr int SRV_MIN_PLAYERS = 2;
constexpr int SRV_MAX_PLAYERS = 8;
constexpr uint16_t SRV_KIND_NEW = 1;
constexpr uint16_t SRV_KIND_SAVED = 4;

constexpr uint16_t SRV_ANNOUNCE_PORT = 12345;
constexpr uint32_t SRV_ANNOUNCE_MS = 1000;
// A machine that takes a place must send its start-up echo within this time, or the place is
// freed again.
constexpr uint32_t SRV_ECHO_MS = 30000;

// Options the host hands over before the entry point; the broadcast address is a setting.
// An in-process record, in natural layout.
struct srv_Options {
  char broadcast[16];      // dotted IPv4, terminated; "" keeps "255.255.255.255"
  uint16_t announce_port;  // 0 keeps 12345
  uint32_t announce_ms;    // 0 keeps 1000
  uint32_t echo_ms;        // 0 keeps SRV_ECHO_MS
};
static_assert(sizeof(srv_Options) == 28);

extern "C" {
// Entry points: start the server from the block; non-zero once it listens. A TCP port of 0
// in the block takes a free port of the system (read it back with BoundPort).
using srv_InitProc = int32_t (*)(const void* params);
// Options for the next start; returns 1.
using srv_SetOptionsProc = int32_t (*)(const srv_Options* options);
// The TCP port the running server listens on, 0 when it does not run.
using srv_BoundPortProc = uint16_t (*)();
// 1 while the server thread runs.
using srv_RunningProc = int32_t (*)();
// Stops the server thread and closes every socket; the host calls it before unloading.
using srv_ShutdownProc = void (*)();
}

constexpr const char* SRV_ENTRY_DDRAW = "Init_";
constexpr const char* SRV_ENTRY_D3D8 = "Init";
constexpr const char* SRV_EXPORT_OPTIONS = "SetOptions";
constexpr const char* SRV_EXPORT_PORT = "BoundPort";
constexpr const char* SRV_EXPORT_RUNNING = "Running";
constexpr const char* SRV_EXPORT_SHUTDOWN = "Shutdown";
