// Loading and starting the game server library.
#include "units/net/netserver.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/err.h"
#include "platform/path.h"

namespace {

// Turns a configured library path into one below the program directory, loads that library and
// hands control to its entry point. Starting first stops the previous server, then passes optional
// settings, then calls the entry point. The handle and looked-up exports are stored in shared
// globals only after that succeeds, and the query and stop functions work from them.
constexpr const char* kSource = "..\\units\\net\\netserver";

void* g_library;
srv_BoundPortProc g_port;
srv_RunningProc g_running;
srv_ShutdownProc g_shutdown;

bool is_sep(char c) { return c == '/' || c == '\\'; }

void log_text(const char* text) { err_Log(kSource, 0, text, ERR_CH_ERROR); }

} // namespace

int nt_ResolveServerPath(const char* configured, const char* program_dir, char* out, size_t size) {
  if (!configured || !out || size == 0) return -1;
  while (is_sep(*configured)) ++configured;
  // Leading separators are already stripped, so "/Server/a.dll" is checked and joined as
  // "Server/a.dll", relative to the program directory.
  if (!path_IsContained(configured)) return -1;
  char joined[PATH_MAX_LEN];
  const char* dir = program_dir && program_dir[0] ? program_dir : ".";
  size_t dir_len = strlen(dir);
  while (dir_len > 1 && is_sep(dir[dir_len - 1])) --dir_len;
  int n = snprintf(joined, sizeof joined, "%.*s/%s", int(dir_len), dir, configured);
  // snprintf returns the length it needed, so a value at or above the buffer size means the path
  // was cut off.
  if (n < 0 || size_t(n) >= sizeof joined) return -1;
  if (n >= 4 && path_CompareNoCase(joined + n - 4, ".dll") == 0) {
    // The four bytes include the terminator, so the name ends one character shorter.
    memcpy(joined + n - 4, ".so", 4);
  }
  return path_Resolve(joined, out, size);
}

int nt_StartServer(const char* configured, const char* program_dir, const char* entry, const void* params,
                   const nt_ServerSettings* settings) {
  nt_StopServer();
  char path[PATH_MAX_LEN];
  if (!entry || !params || nt_ResolveServerPath(configured, program_dir, path, sizeof path) < 0) return 0;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    char text[PATH_MAX_LEN + 64];
    snprintf(text, sizeof text, "nt_StartServer(): could not load %s", path);
    log_text(text);
    return 0;
  }
  auto init = reinterpret_cast<srv_InitProc>(dlsym(library, entry));
  if (!init) {
    log_text("nt_StartServer(): entry point missing");
    dlclose(library);
    return 0;
  }
  // This export is optional; without it the server starts with no settings passed.
  if (auto options = reinterpret_cast<srv_SetOptionsProc>(dlsym(library, SRV_EXPORT_OPTIONS))) {
    srv_Options o;
    memset(&o, 0, sizeof o);
    if (settings) {
      if (settings->broadcast) snprintf(o.broadcast, sizeof o.broadcast, "%s", settings->broadcast);
      o.announce_port = settings->announce_port;
      o.announce_ms = settings->announce_ms;
      o.echo_ms = settings->echo_ms;
    }
    options(&o);
  }
  // A failed start still gets the shutdown call before unloading, and the globals stay null.
  if (init(params) == 0) {
    log_text("nt_StartServer(): the server did not start");
    if (auto stop = reinterpret_cast<srv_ShutdownProc>(dlsym(library, SRV_EXPORT_SHUTDOWN))) stop();
    dlclose(library);
    return 0;
  }
  g_library = library;
  g_port = reinterpret_cast<srv_BoundPortProc>(dlsym(library, SRV_EXPORT_PORT));
  g_running = reinterpret_cast<srv_RunningProc>(dlsym(library, SRV_EXPORT_RUNNING));
  g_shutdown = reinterpret_cast<srv_ShutdownProc>(dlsym(library, SRV_EXPORT_SHUTDOWN));
  return 1;
}

uint16_t nt_ServerPort() { return g_library && g_port ? g_port() : 0; }

int nt_ServerRunning() { return g_library && g_running ? g_running() : 0; }

void nt_StopServer() {
  if (!g_library) return;
  // Shutdown must come before dlclose, which can unmap the code that the server's thread is
  // running.
  if (g_shutdown) g_shutdown();
  dlclose(g_library);
  g_library = nullptr;
  g_port = nullptr;
  g_running = nullptr;
  g_shutdown = nullptr;
}
