// The program window: one SDL2 window (or a headless stand-in), its title in code page 1252,
// size and full-screen state, the pump that hands input events to host/input, the focus
// (activation) and the quit request. The shell calls the pump; the video layer presents into
// the SDL window through host_WindowSdl.
#include "host/window.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/input.h"
#include "host/input_script.h"
#include "host/system.h"
#include "host/window_sdl.h"

constexpr int WINDOW_TITLE_SIZE = 256;
constexpr int WINDOW_MAX_INJECTED = 32;

struct host_Window {
  int open;
  int headless;
  SDL_Window* sdl;
  char title[WINDOW_TITLE_SIZE];
  int32_t width;
  int32_t height;
  int fullscreen;
  int active;
  int quit;
  host_WindowActivateProc activate_proc;
  // Headless events waiting for the pump: 0 inactive, 1 active, 2 quit, 3 minimised, 4 restored.
  int injected[WINDOW_MAX_INJECTED];
  int injected_count;
  struct Posted {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
  } posted[HOST_WINDOW_MAX_POSTED];
  int posted_count;
  host_WindowMessageProc message_proc;
};

namespace {

host_Window g_window;
char g_class_name[64];
host_WindowCalls g_calls = {0, 0, 0, 1, 0, 0, 0, 0, 0};
bool g_saver_holds_video; // the real back end took the video subsystem for the screen saver
// Injected events and the quit request may come from other threads; an idle headless pump
// sleeps on g_wake until one comes.
std::mutex g_events;
std::condition_variable g_wake;
host_WindowIdleProc g_idle_proc;

// One line per headless call into the file the environment names, for a test's parent.
void record(const char* what) {
  const char* path = getenv("VOBRA_WINDOW_RECORD");
  if (!path || !*path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", what);
    fclose(f);
  }
}

bool take_video() {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1"); // SDL would switch it off by itself
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void set_active(host_Window* window, int active) {
  if (window->active == active) return;
  window->active = active;
  host_InputFocusChanged(window, active);
  if (window->activate_proc) window->activate_proc(window, active);
}

void push_sdl_title(host_Window* window) {
  if (!window->sdl) return;
  char utf8[WINDOW_TITLE_SIZE * 3];
  host_Cp1252ToUtf8(window->title, utf8, sizeof utf8);
  SDL_SetWindowTitle(window->sdl, utf8);
}

void handle_window_event(host_Window* window, const SDL_WindowEvent& e) {
  switch (e.event) {
  case SDL_WINDOWEVENT_FOCUS_GAINED:
  case SDL_WINDOWEVENT_RESTORED: set_active(window, 1); break;
  case SDL_WINDOWEVENT_FOCUS_LOST:
  case SDL_WINDOWEVENT_MINIMIZED: set_active(window, 0); break;
  case SDL_WINDOWEVENT_SIZE_CHANGED:
    window->width = e.data1;
    window->height = e.data2;
    break;
  case SDL_WINDOWEVENT_CLOSE: window->quit = 1; break;
  default: break;
  }
}

} // namespace

host_Window* host_WindowOpen(const char* title, int32_t width, int32_t height, uint32_t flags) {
  if (g_window.open || width <= 0 || height <= 0) return nullptr;
  host_Window* window = &g_window;
  *window = host_Window{};
  window->headless = (flags & HOST_WINDOW_HEADLESS) ? 1 : 0;
  window->width = width;
  window->height = height;
  window->fullscreen = (flags & HOST_WINDOW_FULLSCREEN) ? 1 : 0;
  if (title) {
    strncpy(window->title, title, WINDOW_TITLE_SIZE - 1);
  }
  if (!window->headless) {
    if (!take_video()) return nullptr;
    char utf8[WINDOW_TITLE_SIZE * 3];
    host_Cp1252ToUtf8(window->title, utf8, sizeof utf8);
    uint32_t sdl_flags = SDL_WINDOW_SHOWN;
    if (window->fullscreen) sdl_flags |= SDL_WINDOW_FULLSCREEN;
    if (flags & HOST_WINDOW_OPENGL) {
      // The visual is chosen when the window is made: a double-buffered one for a 3.3 core
      // context (the stand-in draws into its own frame buffers and needs no depth here).
      sdl_flags |= SDL_WINDOW_OPENGL;
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    }
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect usable;
    if (!window->fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      // Absolute offsets, so that a window larger than the desktop still starts on it.
      x = usable.x + abs(usable.w - width) / 2;
      y = usable.y + abs(usable.h - height) / 2;
    }
    window->sdl = SDL_CreateWindow(utf8, x, y, width, height, sdl_flags);
    if (!window->sdl) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
    window->active = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
    // Typed characters follow the user's keyboard layout as the window system reports it.
    host_InputSetLayout(SDL_GetKeyFromScancode(SDL_SCANCODE_Y) == SDLK_z ? HOST_LAYOUT_GERMAN : HOST_LAYOUT_US);
  } else {
    window->active = 1;
    g_calls.opens++;
    record("window open");
  }
  window->open = 1;
  return window;
}

void host_WindowSetClassName(const char* name) {
  snprintf(g_class_name, sizeof g_class_name, "%s", name ? name : "");
  // SDL's X11 driver reads the class from the environment when its video starts.
  if (g_class_name[0]) setenv("SDL_VIDEO_X11_WMCLASS", g_class_name, 0);
}

void host_WindowShowCursor(host_Window* window, int shown) {
  if (!window || !window->open) return;
  if (window->sdl) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  } else if (!shown) {
    g_calls.cursor_hides++;
    record("cursor hidden");
  }
}

void host_WindowMinimise(host_Window* window) {
  if (!window || !window->open) return;
  if (window->sdl) {
    SDL_MinimizeWindow(window->sdl);
  } else {
    g_calls.minimises++;
    record("window minimised");
  }
}

void host_WindowFocus(host_Window* window) {
  if (!window || !window->open) return;
  if (window->sdl) {
    SDL_RaiseWindow(window->sdl);
  } else {
    g_calls.focuses++;
    record("window focused");
  }
}

int host_ScreenSaverIsEnabled() {
  if (host_IsHeadless()) {
    g_calls.saver_queries++;
    record(g_calls.saver_enabled ? "saver query on" : "saver query off");
    return g_calls.saver_enabled;
  }
  if (!take_video()) return 0;
  int enabled = SDL_IsScreenSaverEnabled() ? 1 : 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return enabled;
}

void host_ScreenSaverDisable() {
  if (host_IsHeadless()) {
    g_calls.saver_disables++;
    g_calls.saver_enabled = 0;
    record("saver off");
    return;
  }
  if (!g_saver_holds_video) {
    if (!take_video()) return;
    g_saver_holds_video = true;
  }
  SDL_DisableScreenSaver();
}

void host_ScreenSaverEnable() {
  if (host_IsHeadless()) {
    g_calls.saver_enables++;
    g_calls.saver_enabled = 1;
    record("saver on");
    return;
  }
  if (!g_saver_holds_video) return;
  SDL_EnableScreenSaver();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_saver_holds_video = false;
}

const host_WindowCalls* host_WindowRecord() { return &g_calls; }

void host_WindowResetRecord() { g_calls = host_WindowCalls{0, 0, 0, 1, 0, 0, 0, 0, 0}; }

void host_WindowClose(host_Window* window) {
  if (!window || !window->open) return;
  if (window->sdl) {
    SDL_DestroyWindow(window->sdl);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    g_calls.closes++;
    record("window close");
  }
  *window = host_Window{};
}

host_Window* host_WindowMain() { return g_window.open ? &g_window : nullptr; }

int host_WindowIsHeadless(const host_Window* window) { return window && window->headless; }

SDL_Window* host_WindowSdl(host_Window* window) { return window ? window->sdl : nullptr; }

void host_GetWindowTitle(const host_Window* window, char* out, size_t size) {
  if (!size) return;
  out[0] = 0;
  if (!window || !window->open) return;
  strncpy(out, window->title, size - 1);
  out[size - 1] = 0;
}

void host_WindowSetTitle(host_Window* window, const char* title) {
  if (!window || !window->open) return;
  memset(window->title, 0, sizeof window->title);
  if (title) strncpy(window->title, title, WINDOW_TITLE_SIZE - 1);
  push_sdl_title(window);
}

int host_WindowSetSize(host_Window* window, int32_t width, int32_t height) {
  if (!window || !window->open || width <= 0 || height <= 0) return 0;
  if (window->sdl) {
    if (window->fullscreen) {
      SDL_DisplayMode mode;
      if (SDL_GetWindowDisplayMode(window->sdl, &mode) != 0) return 0;
      mode.w = width;
      mode.h = height;
      if (SDL_SetWindowDisplayMode(window->sdl, &mode) != 0) return 0;
    }
    SDL_SetWindowSize(window->sdl, width, height);
  }
  window->width = width;
  window->height = height;
  return 1;
}

void host_WindowGetSize(const host_Window* window, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (window && window->open) {
    w = window->width;
    h = window->height;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int host_WindowSetFullscreen(host_Window* window, int fullscreen) {
  if (!window || !window->open) return 0;
  fullscreen = fullscreen ? 1 : 0;
  if (window->sdl && SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) != 0)
    return 0;
  window->fullscreen = fullscreen;
  return 1;
}

int host_WindowIsFullscreen(const host_Window* window) { return window && window->fullscreen; }

int host_WindowPump(host_Window* window) {
  if (!window || !window->open) return 0;
  if (!window->headless) {
    SDL_Event e;
    // An inactive program waits for its next event instead of spinning.
    bool waited = !window->active && window->injected_count == 0 &&
                  SDL_WaitEventTimeout(&e, int(HOST_WINDOW_IDLE_WAIT_MS));
    while (waited || SDL_PollEvent(&e)) {
      waited = false;
      if (host_InputHandleSdlEvent(&e)) continue;
      if (e.type == SDL_QUIT) window->quit = 1;
      else if (e.type == SDL_WINDOWEVENT) handle_window_event(window, e.window);
    }
  }
  // An inactive headless window without a script waits for the next injected event or quit
  // request as the real one waits for its next event; a script feeds a line every frame.
  if (window->headless && !window->active && !host_ScriptActive()) {
    std::unique_lock<std::mutex> lock(g_events);
    if (window->injected_count == 0 && !window->quit) {
      if (g_idle_proc) {
        lock.unlock();
        g_idle_proc(window);
        lock.lock();
      }
      g_wake.wait_for(lock, std::chrono::milliseconds(HOST_WINDOW_IDLE_WAIT_MS),
                      [window] { return window->injected_count > 0 || window->quit; });
    }
  }
  // Injected events (the headless window's only ones; scripted runs in a real window too).
  int injected[WINDOW_MAX_INJECTED];
  int injected_count;
  {
    std::lock_guard<std::mutex> lock(g_events);
    injected_count = window->injected_count;
    for (int i = 0; i < injected_count; i++) injected[i] = window->injected[i];
    window->injected_count = 0;
  }
  for (int i = 0; i < injected_count; i++) {
    int what = injected[i];
    if (what == 2) window->quit = 1;
    else if (what >= 3) set_active(window, what == 4 ? 1 : 0);
    else set_active(window, what);
  }
  // A procedure may post again; those wait for the next pump.
  int count = window->posted_count;
  host_Window::Posted posted[HOST_WINDOW_MAX_POSTED];
  for (int i = 0; i < count; i++) posted[i] = window->posted[i];
  window->posted_count = 0;
  for (int i = 0; i < count; i++)
    if (window->message_proc) window->message_proc(window, posted[i].message, posted[i].wparam, posted[i].lparam);
  return window->quit ? 0 : 1;
}

int host_WindowPostMessage(host_Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!window || !window->open || window->posted_count >= HOST_WINDOW_MAX_POSTED) return 0;
  window->posted[window->posted_count++] = {message, wparam, lparam};
  return 1;
}

void host_WindowSetMessageProc(host_Window* window, host_WindowMessageProc proc) {
  if (window && window->open) window->message_proc = proc;
}

int host_WindowIsActive(const host_Window* window) { return window && window->open && window->active; }

void host_WindowSetActivateProc(host_Window* window, host_WindowActivateProc proc) {
  if (window && window->open) window->activate_proc = proc;
}

int host_WindowQuitRequested(const host_Window* window) { return window && window->quit; }

int host_WindowCheckQuit(host_Window* window, uint32_t wait_ms) {
  if (!window || !window->open) return 0;
  {
    std::lock_guard<std::mutex> lock(g_events);
    for (int i = 0; i < window->injected_count; i++)
      if (window->injected[i] == 2) window->quit = 1;
  }
  if (window->headless || window->quit) return window->quit;
  SDL_Delay(wait_ms);
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) window->quit = 1;
  SDL_Event events[16];
  int n = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; i++)
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) window->quit = 1;
  return window->quit;
}

void host_WindowRequestQuit(host_Window* window) {
  if (!window || !window->open) return;
  {
    std::lock_guard<std::mutex> lock(g_events);
    window->quit = 1;
  }
  g_wake.notify_all();
}

void host_WindowSetIdleWaitProc(host_WindowIdleProc proc) { g_idle_proc = proc; }

static void inject(host_Window* window, int what) {
  if (!window || !window->open) return;
  {
    std::lock_guard<std::mutex> lock(g_events);
    if (window->injected_count >= WINDOW_MAX_INJECTED) return; // a full queue drops the event
    window->injected[window->injected_count++] = what;
  }
  g_wake.notify_all();
}

void host_WindowInjectActivate(host_Window* window, int active) { inject(window, active ? 1 : 0); }
void host_WindowInjectMinimise(host_Window* window, int minimised) { inject(window, minimised ? 3 : 4); }
void host_WindowInjectQuit(host_Window* window) { inject(window, 2); }
