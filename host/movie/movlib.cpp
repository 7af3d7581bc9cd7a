// The movie library stand-in: a fixed table of prepared movies, each a decoder with the
// movie window it shows in. The play loop pumps the window, presents the newest due picture
// and waits for the next one or 100 ms (headless: moves the movie clock on by 100 ms) until
// the decoder reports the end, the window goes or Escape or Space is pressed.
#include "host/movie/movlib.h"

#include <cstdio>

#include "host/movie/movie.h"
#include "host/movie/movie_window.h"
#include "host/system.h"
#include "host/timer.h"

namespace {

struct Movie {
  bool in_use = false;
  bool visible = true;
  host_Movie* graph = nullptr;
  uint32_t window = 0;
  int32_t rect[4] = {};
};

Movie g_movies[MOV_MAX_MOVIES];

Movie* find(int32_t movie) {
  if (movie < 1 || movie > MOV_MAX_MOVIES) return nullptr;
  Movie& m = g_movies[movie - 1];
  return m.in_use ? &m : nullptr;
}

void release(Movie* m) {
  host_MovieClose(m->graph);
  if (m->window) host_MovieWindowDestroy(m->window);
  *m = Movie{};
}

void present(Movie* m) {
  const uint32_t* pixels = nullptr;
  if (!host_MovieTakeFrame(m->graph, &pixels, nullptr) || !m->visible) return;
  int32_t vw = 0, vh = 0;
  host_MovieSize(m->graph, &vw, &vh);
  host_MovieWindowPresent(m->window, pixels, vw, vh, m->rect[0], m->rect[1], m->rect[2], m->rect[3]);
}

void wait_pass(Movie* m) {
  if (host_MovieManualClock()) {
    host_MovieAdvance(m->graph, MOV_PASS_MS);
    return;
  }
  int32_t ms = host_MovieMsToNextFrame(m->graph);
  if (ms < 0 || ms > MOV_PASS_MS) ms = MOV_PASS_MS;
  if (ms > 0) host_Sleep(uint32_t(ms));
}

// The window's messages of one pass; false when the movie is to end.
bool handle_messages(Movie* m) {
  host_MovieMsg msg;
  while (host_MovieWindowGet(m->window, &msg)) {
    switch (msg.message) {
    case HOST_WM_QUIT:
    case HOST_WM_CLOSE:
    case HOST_WM_DESTROY: return false;
    case HOST_WM_KEYDOWN:
      if (msg.wparam == 27 || msg.wparam == 32) return false;
      break;
    default: break;
    }
  }
  return host_MovieWindowExists(m->window) != 0;
}

} // namespace

extern "C" {

int32_t mov_Init_() {
  host_MovieSetManualClock(host_IsHeadless() ? 1 : 0);
  return 1;
}

int32_t mov_Exit_() {
  for (Movie& m : g_movies)
    if (m.in_use) release(&m);
  return 1;
}

int32_t mov_Prepare_(const char* file, int32_t, void*, int32_t x, int32_t y, int32_t width, int32_t height, int32_t) {
  if (!file || !*file) return 0;
  int32_t slot = -1;
  for (int32_t i = 0; i < MOV_MAX_MOVIES && slot < 0; ++i)
    if (!g_movies[i].in_use) slot = i;
  if (slot < 0) return 0;
  // The decoder before the window: a file it refuses leaves no window behind.
  host_Movie* graph = host_MovieOpen(file);
  if (!graph) return 0;
  const uint32_t window = host_MovieWindowOpen(1);
  if (!window) {
    host_MovieClose(graph);
    return 0;
  }
  Movie& m = g_movies[slot];
  m = Movie{};
  m.in_use = true;
  m.graph = graph;
  m.window = window;
  int32_t cw = 0, ch = 0;
  host_MovieWindowClientSize(window, &cw, &ch);
  if (width > 0 && height > 0) {
    m.rect[0] = x, m.rect[1] = y, m.rect[2] = width, m.rect[3] = height;
  } else {
    m.rect[0] = 0, m.rect[1] = 0, m.rect[2] = cw, m.rect[3] = ch;
  }
  return slot + 1;
}

int32_t mov_PrepareDD_(const char*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t mov_Play_(int32_t movie) {
  Movie* m = find(movie);
  if (!m) return 0;
  const int ran = host_MovieRun(m->graph);
  if (ran) {
    for (;;) {
      host_MovieWindowPump(m->window);
      if (!handle_messages(m)) break;
      int32_t code = 0;
      bool complete = false;
      while (host_MovieGetEvent(m->graph, &code))
        if (code == HOST_MOVIE_EC_COMPLETE) complete = true;
      present(m);
      if (complete) break;
      wait_pass(m);
    }
  }
  release(m);
  return ran ? 1 : 0;
}

int32_t mov_Stop_(int32_t movie) {
  Movie* m = find(movie);
  if (!m) return 0;
  host_MovieStop(m->graph);
  return 1;
}

int32_t mov_SetVisible_(int32_t movie, int32_t visible) {
  Movie* m = find(movie);
  if (!m) return 0;
  m->visible = visible != 0;
  return 1;
}

int32_t mov_GetEvent_(int32_t movie) {
  Movie* m = find(movie);
  int32_t code = 0;
  if (!m || !host_MovieGetEvent(m->graph, &code)) return 0;
  return code;
}

int32_t mov_Dispose_(int32_t movie) {
  Movie* m = find(movie);
  if (!m) return 0;
  release(m);
  return 1;
}

} // extern "C"
