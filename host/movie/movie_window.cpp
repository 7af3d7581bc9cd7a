// The movie window: a fixed table of windows, each with its message queue (one lock for all,
// since the decoder's workers post into it), and in the real back end an SDL window with a
// renderer and a streaming texture of the picture's size.
#include "host/movie/movie_window.h"

#include <mutex>

#include "host/input.h"
#include "host/input_script.h"
#include "host/system.h"
#include "host/window.h"
#include "host/window_sdl.h"

namespace {

// Keeps movie windows in a table of slots and hands out ids in place of pointers. The public calls
// take the lock and look the id up again, so an id whose slot was freed finds nothing. Messages
// reach a queue from direct posts, from the key tap and from SDL events in the pump, and leave it
// oldest first. Presenting records the count, the rectangle and the centre pixel before it looks
// for a renderer, so headless windows keep the same records as real ones.
struct MovieWindow {
  bool used = false;
  uint32_t id = 0;
  bool popup = false;
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t tex_w = 0, tex_h = 0;
  int32_t width = 0, height = 0;
  host_MovieMsg queue[HOST_MOVIE_MAX_MESSAGES] = {};
  int32_t count = 0;
  int32_t presented = 0;
  int32_t rect[4] = {};
};

std::mutex g_lock;
MovieWindow g_windows[HOST_MOVIE_MAX_WINDOWS];
uint32_t g_next_id = 1;
uint32_t g_key_window; // the newest window takes the keys
int32_t g_opens;
uint32_t g_last_centre;

// The caller must hold g_lock, and may use the pointer only while holding it, because a destroy
// resets the slot.
MovieWindow* find_locked(uint32_t id) {
  if (!id) return nullptr;
  for (auto& w : g_windows)
    if (w.used && w.id == id) return &w;
  return nullptr;
}

// Accepts null, so the result of find_locked can be passed straight in. A full queue refuses the
// new message and keeps the 64 already waiting.
bool post_locked(MovieWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!w || w->count >= HOST_MOVIE_MAX_MESSAGES) return false;
  w->queue[w->count++] = host_MovieMsg{message, wparam, lparam};
  return true;
}

// Takes g_lock itself. The lock is not recursive, so this must not run on a thread that already
// holds it.
void key_tap(uint32_t scan, int32_t data) {
  if (!(data & HOST_INPUT_DOWN)) return;
  const uintptr_t vk = scan == 1 ? 27 : scan == 57 ? 32 : 0;
  std::lock_guard<std::mutex> g(g_lock);
  post_locked(find_locked(g_key_window), HOST_WM_KEYDOWN, vk, intptr_t(scan));
}

// Child objects go before their parent: texture, renderer, window. Null members are skipped, so a
// headless record passes through untouched. It reads popup, so it has to run before the record is
// reset.
void free_sdl(MovieWindow* w) {
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  if (w->sdl) {
    SDL_DestroyWindow(w->sdl);
    if (w->popup) SDL_ShowCursor(SDL_ENABLE);
    // Balances the SDL_InitSubSystem in open_sdl; SDL counts these calls, so other users of video
    // keep it running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  w->texture = nullptr;
  w->renderer = nullptr;
  w->sdl = nullptr;
}

bool open_sdl(MovieWindow* w) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  uint32_t flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP;
  int32_t width = HOST_MOVIE_WINDOW_W, height = HOST_MOVIE_WINDOW_H;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (w->popup) {
    SDL_DisplayMode mode;
    // When the desktop mode cannot be read, the popup is asked for at 640 x 480 instead.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      width = mode.w;
      height = mode.h;
    }
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
    x = y = 0;
  }
  w->sdl = SDL_CreateWindow("", x, y, width, height, flags);
  if (!w->sdl) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  w->renderer = SDL_CreateRenderer(w->sdl, -1, 0);
  if (!w->renderer) {
    free_sdl(w);
    return false;
  }
  if (w->popup) SDL_ShowCursor(SDL_DISABLE);
  // The size SDL really gave may differ from the one asked for, and callers lay out their picture
  // by the stored one.
  SDL_GetWindowSize(w->sdl, &width, &height);
  w->width = width;
  w->height = height;
  return true;
}

} // namespace

uint32_t host_MovieWindowOpen(int popup) {
  std::lock_guard<std::mutex> g(g_lock);
  MovieWindow* w = nullptr;
  for (auto& slot : g_windows)
    if (!slot.used) {
      w = &slot;
      break;
    }
  if (!w) return 0;
  *w = MovieWindow{};
  w->popup = popup != 0;
  w->width = w->popup ? HOST_MOVIE_SCREEN_W : HOST_MOVIE_WINDOW_W;
  w->height = w->popup ? HOST_MOVIE_SCREEN_H : HOST_MOVIE_WINDOW_H;
  // On failure used is still false, so the slot stays free and no id is spent.
  if (!host_IsHeadless() && !open_sdl(w)) return 0;
  w->used = true;
  w->id = g_next_id++;
  // After id 4294967295 the counter wraps to 0, which means no window, so it goes on at 1.
  if (!g_next_id) g_next_id = 1;
  g_key_window = w->id;
  ++g_opens;
  host_InputSetKeyTap(key_tap);
  return w->id;
}

void host_MovieWindowDestroy(uint32_t window) {
  std::lock_guard<std::mutex> g(g_lock);
  MovieWindow* w = find_locked(window);
  if (!w) return;
  free_sdl(w);
  *w = MovieWindow{};
  if (g_key_window == window) {
    // The newest window left takes the keys; none left, none does.
    g_key_window = 0;
    // The search starts from 0 and keeps the highest id: with windows 3 and 5 left, 5 gets the
    // keys.
    for (const auto& other : g_windows)
      if (other.used && other.id > g_key_window) g_key_window = other.id;
    if (!g_key_window) host_InputSetKeyTap(nullptr);
  }
}

int host_MovieWindowExists(uint32_t window) {
  std::lock_guard<std::mutex> g(g_lock);
  return find_locked(window) ? 1 : 0;
}

void host_MovieWindowClientSize(uint32_t window, int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> g(g_lock);
  const MovieWindow* w = find_locked(window);
  if (width) *width = w ? w->width : 0;
  if (height) *height = w ? w->height : 0;
}

int host_MovieWindowPost(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> g(g_lock);
  return post_locked(find_locked(window), message, wparam, lparam) ? 1 : 0;
}

int host_MovieWindowPeek(uint32_t window) {
  std::lock_guard<std::mutex> g(g_lock);
  const MovieWindow* w = find_locked(window);
  return w && w->count > 0 ? 1 : 0;
}

int host_MovieWindowGet(uint32_t window, host_MovieMsg* out) {
  std::lock_guard<std::mutex> g(g_lock);
  MovieWindow* w = find_locked(window);
  if (!w || w->count == 0) return 0;
  // A null out still removes the message.
  if (out) *out = w->queue[0];
  // Moves the rest down one place so the oldest stays at index 0; with a full queue that is 63
  // moves.
  for (int32_t i = 1; i < w->count; ++i) w->queue[i - 1] = w->queue[i];
  --w->count;
  return 1;
}

void host_MovieWindowPump(uint32_t window) {
  // A script feeds a line a pass, in a real window too, as the frame driver's loop does.
  if (host_ScriptActive()) host_ScriptStep(host_WindowMain());
  if (host_IsHeadless()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Must come before the lock below, since the tap it may call locks g_lock too.
    if (host_InputHandleSdlEvent(&e)) continue; // keys come back through the tap
    std::lock_guard<std::mutex> g(g_lock);
    MovieWindow* w = find_locked(window);
    if (!w) continue;
    const bool ours = w->sdl && e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(w->sdl);
    if (ours && e.window.event == SDL_WINDOWEVENT_CLOSE) post_locked(w, HOST_WM_CLOSE, 0, 0);
    if (ours && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      w->width = e.window.data1;
      w->height = e.window.data2;
    }
    // A quit belongs to no single window, so it goes to the one being pumped.
    if (e.type == SDL_QUIT) post_locked(w, HOST_WM_QUIT, 0, 0);
  }
}

void host_MovieWindowPresent(uint32_t window, const uint32_t* pixels, int32_t width, int32_t height, int32_t x,
                             int32_t y, int32_t w, int32_t h) {
  std::lock_guard<std::mutex> g(g_lock);
  MovieWindow* mw = find_locked(window);
  if (!mw || !pixels || width <= 0 || height <= 0) return;
  ++mw->presented;
  mw->rect[0] = x, mw->rect[1] = y, mw->rect[2] = w, mw->rect[3] = h;
  // Row height / 2, column width / 2: a 4 x 2 picture reads index 1 * 4 + 2 = 6. The mask drops
  // alpha, so 0xFF102030 is kept as 0x102030.
  g_last_centre = pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)] & 0xFFFFFF;
  if (!mw->renderer) return;
  // The texture is kept between pictures and built anew only when the picture size changes or the
  // last creation failed.
  if (!mw->texture || mw->tex_w != width || mw->tex_h != height) {
    if (mw->texture) SDL_DestroyTexture(mw->texture);
    mw->texture = SDL_CreateTexture(mw->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    mw->tex_w = width;
    mw->tex_h = height;
    if (!mw->texture) return;
  }
  // The pitch is in bytes, four to a pixel: 640 pixels make 2560.
  SDL_UpdateTexture(mw->texture, nullptr, pixels, width * 4);
  SDL_SetRenderDrawColor(mw->renderer, 0, 0, 0, 255);
  SDL_RenderClear(mw->renderer);
  const SDL_Rect dst{x, y, w, h};
  SDL_RenderCopy(mw->renderer, mw->texture, nullptr, &dst);
  SDL_RenderPresent(mw->renderer);
}

int32_t host_MovieWindowPresented(uint32_t window, int32_t rect[4]) {
  std::lock_guard<std::mutex> g(g_lock);
  const MovieWindow* w = find_locked(window);
  if (!w) return 0;
  // For an unknown window the function has already returned, leaving the caller's rect unwritten.
  if (rect)
    for (int i = 0; i < 4; ++i) rect[i] = w->rect[i];
  return w->presented;
}

int32_t host_MovieWindowOpens() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_opens;
}

int32_t host_MovieWindowCount() {
  std::lock_guard<std::mutex> g(g_lock);
  int32_t n = 0;
  for (const auto& w : g_windows) n += w.used ? 1 : 0;
  return n;
}

uint32_t host_MovieWindowLastCentre() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_last_centre;
}
