// The movie player: a fixed table of open movies, each a decoder with the window it shows
// in. The loop of movie_Play handles the window's messages, presents the newest due picture
// and waits for the next picture or 100 ms, whichever comes first; headless, every pass takes
// one line of the input script and moves the movie clock on by 100 ms.
#include "d3d8/d8_movie.h"

#include <cstdio>
#include <cstring>

#include "host/movie/movie.h"
#include "host/movie/movie_window.h"
#include "host/sound.h"
#include "host/system.h"
#include "host/timer.h"
#include "platform/err.h"
#include "platform/path.h"
#include "shell/settings.h"

namespace d8 {

movie_Record movie_Records[MOVIE_MAX_OPEN];

namespace {

constexpr int32_t PASS_MS = 100;
constexpr uint32_t INTRO_PAUSE_MS = 400, AFTER_OPEN_MS = 100;

int32_t g_next_id = MOVIE_FIRST_ID;
const char* g_ended = ""; // how the last movie of an own window ended, for the log

void log_line(const char* text) { err_Log("movie", 0, text, ERR_CH_D3); }

void notify_window(void* context) {
  const movie_Record* r = static_cast<const movie_Record*>(context);
  host_MovieWindowPost(r->window, MOVIE_NOTIFY, uintptr_t(r->id), 0);
}

movie_Record* record_of_window(uint32_t window) {
  for (auto& r : movie_Records)
    if (r.in_use && r.window == window) return &r;
  return nullptr;
}

// The movie's sound as a sample on a driver of its own, started with the picture.
void start_sound(movie_Record* r) {
  if (host_IsHeadless() || !host_SndIsStarted() || r->sound_driver) return;
  const uint8_t* image = nullptr;
  int32_t size = 0;
  if (!host_MovieSoundImage(r->graph, &image, &size)) return;
  const host_SndFormat format = {1, 2, 44100, 44100 * 4, 4, 16};
  if (host_SndWaveOutOpen(&r->sound_driver, &format) != 0) {
    r->sound_driver = 0;
    return;
  }
  r->sound_sample = host_SndAllocSample(r->sound_driver);
  if (!r->sound_sample || !host_SndSetNamedSampleFile(r->sound_sample, ".wav", image, size, 0)) return;
  host_SndStartSample(r->sound_sample);
}

// Frees the record; the window it made stays the caller's to destroy.
void release(movie_Record* r) {
  if (r->sound_driver && host_SndIsStarted()) host_SndWaveOutClose(r->sound_driver); // its sample with it
  host_MovieClose(r->graph);
  *r = movie_Record{};
}

// The window's end: its destroy message first, as the system sends it.
void destroy_window(uint32_t window) {
  if (!host_MovieWindowExists(window)) return;
  movie_WndProc(window, HOST_WM_DESTROY, 0, 0);
  host_MovieWindowDestroy(window);
}

void place_video(movie_Record* r, int32_t x, int32_t y, int32_t width, int32_t height, int32_t vw, int32_t vh) {
  int32_t cw = 0, ch = 0;
  host_MovieWindowClientSize(r->window, &cw, &ch);
  int32_t* q = r->rect;
  if (r->flags & MOVIE_FIT) {
    q[0] = 0, q[1] = 0, q[2] = cw, q[3] = ch;
    if (r->flags & MOVIE_ASPECT) {
      q[3] = int32_t(int64_t(cw) * vh / vw);
      q[1] = (ch - q[3]) / 2;
    }
  } else if (width > 0 && height > 0) {
    q[0] = x, q[1] = y, q[2] = width, q[3] = height;
    if (r->flags & MOVIE_ASPECT) q[3] = int32_t(int64_t(width) * vh / vw);
    if (r->flags & MOVIE_CENTRE) {
      q[0] = (cw - q[2]) / 2;
      q[1] = (ch - q[3]) / 2;
    }
  } else {
    q[0] = (cw - vw) / 2, q[1] = (ch - vh) / 2, q[2] = vw, q[3] = vh;
  }
}

void present(movie_Record* r) {
  const uint32_t* pixels = nullptr;
  if (!host_MovieTakeFrame(r->graph, &pixels, nullptr)) return;
  int32_t vw = 0, vh = 0;
  host_MovieSize(r->graph, &vw, &vh);
  host_MovieWindowPresent(r->window, pixels, vw, vh, r->rect[0], r->rect[1], r->rect[2], r->rect[3]);
}

// The wait of one pass: headless the clock moves on by 100 ms; else until the next picture
// is due or 100 ms, whichever is earlier.
void wait_pass(movie_Record* r) {
  if (host_MovieManualClock()) {
    host_MovieAdvance(r->graph, PASS_MS);
    return;
  }
  int32_t ms = host_MovieMsToNextFrame(r->graph);
  if (ms < 0 || ms > PASS_MS) ms = PASS_MS;
  if (ms > 0) host_Sleep(uint32_t(ms));
}

// Headless the pauses between the movies cost no time: the script counts passes.
void pause(uint32_t ms) {
  if (!host_IsHeadless()) host_Sleep(ms);
}

// Opens, waits 100 ms and plays one movie of the movie folder; logged with its id and end.
void play_file(const char* name, uint32_t flags) {
  char file[MOVIE_NAME_SIZE];
  snprintf(file, sizeof file, "%s%s", ls_Start.movie_path, name);
  const int32_t id = movie_Open(file, 0, nullptr, 0, 0, 0, 0, flags);
  char line[MOVIE_NAME_SIZE + 64];
  if (!id) {
    snprintf(line, sizeof line, "movie %s: not played", name);
    log_line(line);
    return;
  }
  snprintf(line, sizeof line, "movie %d: %s", int(id), name);
  log_line(line);
  pause(AFTER_OPEN_MS);
  g_ended = "";
  movie_Play(id);
  snprintf(line, sizeof line, "movie %d: end%s", int(id), g_ended);
  log_line(line);
}

} // namespace

int32_t movie_Init() {
  g_next_id = MOVIE_FIRST_ID;
  host_MovieSetManualClock(host_IsHeadless() ? 1 : 0);
  return 1;
}

void movie_Exit() {
  for (auto& r : movie_Records) {
    if (!r.in_use) continue;
    const uint32_t window = r.window;
    const bool own = r.flags & MOVIE_OWN_WINDOW;
    release(&r);
    if (own) destroy_window(window);
  }
}

int32_t movie_Open(const char* file, uint32_t window, void*, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t flags) {
  if (!file) return 0;
  char path[PATH_MAX_LEN];
  if (path_Resolve(file, path, sizeof path) < 0) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  fclose(f);
  movie_Record* r = nullptr;
  for (auto& slot : movie_Records)
    if (!slot.in_use) {
      r = &slot;
      break;
    }
  if (!r) return 0;
  // The decoder before the window: a file it refuses leaves no window behind.
  host_Movie* graph = host_MovieOpen(path);
  if (!graph) return 0;
  if (!window) {
    window = host_MovieWindowOpen((flags & MOVIE_POPUP) ? 1 : 0);
    if (!window) {
      host_MovieClose(graph);
      return 0;
    }
    flags |= MOVIE_OWN_WINDOW;
  }
  *r = movie_Record{};
  r->in_use = true;
  r->flags = flags;
  snprintf(r->file, sizeof r->file, "%s", file);
  r->window = window;
  r->graph = graph;
  int32_t vw = 0, vh = 0;
  host_MovieSize(graph, &vw, &vh);
  place_video(r, x, y, width, height, vw, vh);
  r->id = g_next_id++;
  if (flags & MOVIE_NOTIFY_ME) host_MovieSetNotify(graph, notify_window, r);
  return r->id;
}

int32_t movie_Play(int32_t id) {
  movie_Record* r = movie_Find(id);
  if (!r) return 0;
  const int ran = host_MovieRun(r->graph);
  if (ran) start_sound(r);
  if (!(r->flags & MOVIE_OWN_WINDOW)) return ran ? 1 : 0;
  const uint32_t window = r->window;
  for (;;) {
    host_MovieWindowPump(window);
    host_MovieMsg msg;
    while (host_MovieWindowGet(window, &msg)) {
      if (msg.message == HOST_WM_QUIT) return 1;
      movie_WndProc(window, msg.message, msg.wparam, msg.lparam);
      if (!host_MovieWindowExists(window)) return 1;
    }
    if (!host_MovieWindowExists(window)) return 1;
    r = movie_Find(id);
    if (!r) return 1;
    present(r);
    wait_pass(r);
  }
}

int32_t movie_GetEvent(int32_t id) {
  movie_Record* r = movie_Find(id);
  if (!r) return 0;
  int32_t code = 0, last = 0;
  while (host_MovieGetEvent(r->graph, &code)) {
    last = code;
    if (code == MOVIE_EC_COMPLETE || code == MOVIE_EC_PAUSED) break;
  }
  return last;
}

int32_t movie_Close(int32_t id) {
  movie_Record* r = movie_Find(id);
  if (!r) return 0;
  release(r);
  return 1;
}

void movie_WndProc(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t) {
  movie_Record* r = record_of_window(window);
  switch (message) {
  case HOST_WM_DESTROY:
    if (r) release(r);
    return;
  case HOST_WM_KEYDOWN:
    if (wparam != 32 && wparam != 27) return;
    g_ended = wparam == 32 ? " (Space)" : " (Escape)";
    if (r) {
      host_MovieStop(r->graph);
      release(r);
    }
    destroy_window(window);
    return;
  case MOVIE_NOTIFY: {
    movie_Record* m = movie_Find(int32_t(wparam));
    if (!m || m->window != window) return;
    if (movie_GetEvent(m->id) == MOVIE_EC_COMPLETE) {
      g_ended = " (complete)";
      release(m);
      destroy_window(window);
    }
    return;
  }
  case HOST_WM_CLOSE: destroy_window(window); return; // what the default procedure does
  default: return;
  }
}

movie_Record* movie_Find(int32_t id) {
  if (!id) return nullptr;
  for (auto& r : movie_Records)
    if (r.in_use && r.id == id) return &r;
  return nullptr;
}

void main_PlayIntro() {
  pause(INTRO_PAUSE_MS);
  movie_Init();
  // The program's sound comes up with its display, after the intro: until then the movies'.
  const bool own_sound = ls_Start.sfx && !host_IsHeadless() && !host_SndIsStarted() && host_SndStartup();
  play_file("kavune.mpg", MOVIE_INTRO_FLAGS);
  pause(INTRO_PAUSE_MS);
  play_file("tolmo.mpg", MOVIE_INTRO_FLAGS);
  pause(INTRO_PAUSE_MS);
  play_file("intro.mpg", MOVIE_INTRO_FLAGS);
  if (own_sound) host_SndShutdown();
}

void main_PlayOutro() {
  movie_Init();
  pause(INTRO_PAUSE_MS);
  play_file("outro.mpg", MOVIE_INTRO_FLAGS);
}

void movie_Reset() {
  movie_Exit();
  g_next_id = MOVIE_FIRST_ID;
}

} // namespace d8
