// Host side of the game server library: a hosting machine resolves the configured library
// path, loads the library with dlopen and starts it through its entry point with the
// server parameter block; at the end of the game it stops and unloads it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "server/server_api.h"

struct nt_ServerSettings {
  const char* broadcast;  // announcement target; null or "" keeps 255.255.255.255
  uint16_t announce_port; // 0 keeps 12345
  uint32_t announce_ms;   // 0 keeps 1000
  uint32_t echo_ms = 0;   // the lobby's wait for a machine's start-up echo; 0 keeps 30 s
};

// "Server\Server.dll" below program_dir, its ".dll" ending replaced by ".so", resolved with
// the path helper. Returns the length written, or -1 for a path that leaves its root or
// does not fit.
int nt_ResolveServerPath(const char* configured, const char* program_dir, char* out, size_t size);

// Loads the library and calls entry (SRV_ENTRY_DDRAW or SRV_ENTRY_D3D8) with the 106-byte
// block. 1 when it runs; 0 when the library does not load, lacks the entry point or the entry
// point returns 0 (the library is then unloaded).
int nt_StartServer(const char* configured, const char* program_dir, const char* entry, const void* params,
                   const nt_ServerSettings* settings);
uint16_t nt_ServerPort();  // the port the server listens on, 0 when none runs
int nt_ServerRunning();    // 1 while its thread runs
void nt_StopServer();      // stops the thread and unloads the library
