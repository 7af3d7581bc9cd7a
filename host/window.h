// The program's one window (SDL2), its event pump, activation and the quit request.
// A headless window (no SDL at all) stands in for it in tests; its events are injected.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_Window;

// Open flags.
enum : uint32_t {
  HOST_WINDOW_FULLSCREEN = 0x01,
  HOST_WINDOW_HEADLESS = 0x02, // no SDL window; activation and quit come from the host_WindowInject calls
  HOST_WINDOW_OPENGL = 0x04,   // an SDL window that an OpenGL context can draw into (the Direct3D 8 stand-in)
};

// Called by the pump when the window gains (1) or loses (0) the input focus, and when it is
// restored (1) or minimised (0).
using host_WindowActivateProc = void (*)(host_Window* window, int active);

// Opens the one window; the title is code page 1252. Returns nullptr when a window is already
// open or SDL cannot make one. A window that is not full screen is placed in the middle of
// the usable desktop (the desktop less its panels).
host_Window* host_WindowOpen(const char* title, int32_t width, int32_t height, uint32_t flags);
// The class name that windows carry where the video driver has one (the X11 window class);
// "" for SDL's own choice. Set before anything starts SDL's video (the screen saver does).
void host_WindowSetClassName(const char* name);
// Shows or hides the system cursor over the window.
void host_WindowShowCursor(host_Window* window, int shown);
// Minimises the window (the game's deactivation in full screen).
void host_WindowMinimise(host_Window* window);
// Raises the window and gives it the input focus (after a movie played in a window of its own).
void host_WindowFocus(host_Window* window);
void host_WindowClose(host_Window* window);
// The open window, or nullptr.
host_Window* host_WindowMain();
int host_WindowIsHeadless(const host_Window* window);

// Copies the window's title into out (always terminated); an empty text for no window.
void host_GetWindowTitle(const host_Window* window, char* out, size_t size);
void host_WindowSetTitle(host_Window* window, const char* title);
// Client size in pixels; 1 ok, 0 failure.
int host_WindowSetSize(host_Window* window, int32_t width, int32_t height);
void host_WindowGetSize(const host_Window* window, int32_t* width, int32_t* height);
int host_WindowSetFullscreen(host_Window* window, int fullscreen);
int host_WindowIsFullscreen(const host_Window* window);

// The message loop: handles every pending event (input goes to host/input). While the window
// is inactive it first waits up to HOST_WINDOW_IDLE_WAIT_MS for an event, so that an idle
// program does not spin. Returns 0 once the quit request is set, else 1.
constexpr uint32_t HOST_WINDOW_IDLE_WAIT_MS = 50;
int host_WindowPump(host_Window* window);
// Called by an inactive headless pump (no script open) just before it waits; for tests.
typedef void (*host_WindowIdleProc)(host_Window* window);
void host_WindowSetIdleWaitProc(host_WindowIdleProc proc);
int host_WindowIsActive(const host_Window* window);
void host_WindowSetActivateProc(host_Window* window, host_WindowActivateProc proc);
int host_WindowQuitRequested(const host_Window* window);
// Waits wait_ms (not at all headless), then looks for a quit request among the waiting
// events without taking any other event; returns the quit request. For loops that run inside
// the pump, such as the surface restore on activation, which must not hold up a close.
int host_WindowCheckQuit(host_Window* window, uint32_t wait_ms);
// The program's own quit request (as the close box gives one).
void host_WindowRequestQuit(host_Window* window);

// Messages the program posts to itself (as a device retry does); the pump hands each to the
// window's message procedure, in the order posted. 1 posted, 0 when the queue is full.
constexpr int HOST_WINDOW_MAX_POSTED = 32;
using host_WindowMessageProc = void (*)(host_Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int host_WindowPostMessage(host_Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void host_WindowSetMessageProc(host_Window* window, host_WindowMessageProc proc);

// Injected events (a headless window's only ones, scripted input's in a real window too),
// handled at the next pump as the real ones would be.
void host_WindowInjectActivate(host_Window* window, int active);
void host_WindowInjectMinimise(host_Window* window, int minimised);
void host_WindowInjectQuit(host_Window* window);

// The screen saver: whether it may start, switching it off and on again. The real back end
// holds SDL's video subsystem for as long as the screen saver is off (SDL lets it run, as
// the system would); the inhibition also ends with the process. Headless (host_IsHeadless)
// the calls only change the record below.
int host_ScreenSaverIsEnabled();
void host_ScreenSaverDisable();
void host_ScreenSaverEnable();

// What the headless back end did, for tests: screen-saver calls and its state (on at the
// start), window opens, closes, minimises and cursor changes. When VOBRA_WINDOW_RECORD names a
// file, each call also appends one line to it ("saver off", "saver on", "window open",
// "window close", ...), so that a test can read what a program it started did.
struct host_WindowCalls {
  int32_t saver_queries, saver_disables, saver_enables;
  int32_t saver_enabled;
  int32_t opens, closes, minimises, cursor_hides;
  int32_t focuses;
};
const host_WindowCalls* host_WindowRecord();
void host_WindowResetRecord();
