// The movie's own window: a full-screen popup or an overlapped window that shows one
// picture scaled into a rectangle (an SDL window with a streaming texture), with a message
// queue of its own that any thread may post to; the window's pump turns its keys and its
// close box into messages, and feeds one line of a running input script. Headless
// (host_IsHeadless) the window is a record in memory and the presented pictures are counted.
// Windows are known by ids (never 0), so a window that is gone is simply an unknown id.
#pragma once
#include <cstdint>

constexpr int32_t HOST_MOVIE_MAX_WINDOWS = 8;
constexpr int32_t HOST_MOVIE_MAX_MESSAGES = 64;
// The headless screen and an overlapped window's default client size.
constexpr int32_t HOST_MOVIE_SCREEN_W = 800, HOST_MOVIE_SCREEN_H = 600;
constexpr int32_t HOST_MOVIE_WINDOW_W = 640, HOST_MOVIE_WINDOW_H = 480;

// Window messages, with the numbers the player knows them by.
enum : uint32_t {
  HOST_WM_DESTROY = 0x0002,
  HOST_WM_CLOSE = 0x0010,
  HOST_WM_QUIT = 0x0012,
  HOST_WM_KEYDOWN = 0x0100, // wparam the virtual key (27 Escape, 32 Space, else 0), lparam the scan code
};

struct host_MovieMsg {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

// popup 1: a full-screen popup without a cursor; 0: an overlapped window. 0 on failure.
uint32_t host_MovieWindowOpen(int popup);
void host_MovieWindowDestroy(uint32_t window);
int host_MovieWindowExists(uint32_t window);
void host_MovieWindowClientSize(uint32_t window, int32_t* width, int32_t* height);
// Thread-safe; 1 posted, 0 when the window is gone or its queue is full.
int host_MovieWindowPost(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// 1 when a message waits; host_MovieWindowGet takes the oldest.
int host_MovieWindowPeek(uint32_t window);
int host_MovieWindowGet(uint32_t window, host_MovieMsg* out);
// The next line of the input script when one runs, and the events of the system (real).
void host_MovieWindowPump(uint32_t window);
// Shows width x height pixels (0xAARRGGBB) scaled into the client rectangle (x, y, w, h), the
// rest black. Headless: only counted.
void host_MovieWindowPresent(uint32_t window, const uint32_t* pixels, int32_t width, int32_t height, int32_t x,
                             int32_t y, int32_t w, int32_t h);
// Pictures presented since the open and the last rectangle; 0 for an unknown window.
int32_t host_MovieWindowPresented(uint32_t window, int32_t rect[4]);
// Windows opened since the start of the process, and the centre pixel of the last picture
// any window presented (0xRRGGBB): what tests look at.
int32_t host_MovieWindowOpens();
// Windows open now.
int32_t host_MovieWindowCount();
uint32_t host_MovieWindowLastCentre();
