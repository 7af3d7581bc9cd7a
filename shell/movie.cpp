// The movie library's binding by name, the intro and the outro. The library is opened by its
// full path in the program folder, never through the library search path.
#include "shell/movie.h"

#include <dlfcn.h>

#include <cstdio>

#include "host/movie/movlib.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/path.h"
#include "platform/tb.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/sound/snd_ambient.h"
#include "shell/sound/snd_music.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_obj.h"
#include "units/dd_vesa/dd_vesa.h"
#include "units/msx/msx.h"

namespace {

const mov_LoaderOps kDefaultLoader = {
    // The decoder's own libraries hold allocations for the life of the process: they stay
    // mapped after the close, or their memory would count as lost.
    .open = [](const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); },
    .symbol = [](void* library, const char* name) { return dlsym(library, name); },
    .close = [](void* library) { dlclose(library); },
};

struct Entries {
  mov_InitProc init;
  mov_ExitProc exit;
  mov_PlayProc play;
  mov_StopProc stop;
  mov_SetVisibleProc set_visible;
  mov_GetEventProc get_event;
  mov_PrepareProc prepare;
  mov_PrepareDDProc prepare_dd;
  mov_DisposeProc dispose;
};

void* g_library = nullptr;
Entries g_mov = {};
int32_t g_movie = 0; // the handle of the movie prepared last
bool g_exited = false;

template <typename Proc>
void bind(Proc* entry, const char* name) {
  *entry = reinterpret_cast<Proc>(mov_Loader.symbol(g_library, name));
}

void log_line(const char* text) { err_Log("movie", 0, text, ERR_CH_ERROR); }

// Headless the pauses cost no time: the input script counts frames.
void pause(uint32_t ms) {
  if (!host_IsHeadless()) host_Sleep(ms);
}

// Prepares a movie of the movie folder (its path through the path helper); 0 when it does
// not open. Logged when it did.
int32_t prepare(const char* name, const int32_t* rect) {
  char file[LS_PATH_SIZE + 32];
  snprintf(file, sizeof file, "%s%s", ls_Start.movie_path, name);
  char path[PATH_MAX_LEN];
  if (!g_mov.prepare || path_Resolve(file, path, sizeof path) < 0) return 0;
  const int32_t movie = g_mov.prepare(path, 0, nullptr, rect[0], rect[1], rect[2], rect[3], MOV_OPTIONS);
  if (movie) {
    char line[LS_PATH_SIZE + 48];
    snprintf(line, sizeof line, "movie %s", file);
    log_line(line);
  }
  return movie;
}

void play(int32_t movie) {
  if (g_mov.play) g_mov.play(movie);
}

bool music_fading() { return msx_FadeTarget.load() >= 0.0f; }

// Done once drawn to its end, or once its timer events have passed (frames that draw nothing).
bool fade_ended(const d2_FadeInfo* fade) {
  return !fade || (fade->flags & D2_FADE_DONE) || tb_Calls.load() - fade->start >= uint32_t(fade->duration);
}

} // namespace

mov_LoaderOps mov_Loader = kDefaultLoader;

void mov_ResetLoader() { mov_Loader = kDefaultLoader; }

int32_t mov_Bind() {
  if (g_library) return 1;
  char path[PATH_MAX_LEN];
  const int n = snprintf(path, sizeof path, "%s/%s", host_ProgramDir(), MOV_LIBRARY);
  if (n < 0 || n >= int(sizeof path)) return 0;
  g_library = mov_Loader.open(path);
  if (!g_library) {
    char line[PATH_MAX_LEN + 48];
    snprintf(line, sizeof line, "movie library not loaded: %s", path);
    log_line(line);
    return 0;
  }
  bind(&g_mov.init, "mov_Init_");
  bind(&g_mov.exit, "mov_Exit_");
  bind(&g_mov.play, "mov_Play_");
  bind(&g_mov.stop, "mov_Stop_");
  bind(&g_mov.set_visible, "mov_SetVisible_");
  bind(&g_mov.get_event, "mov_GetEvent_");
  bind(&g_mov.prepare, "mov_Prepare_");
  bind(&g_mov.prepare_dd, "mov_PrepareDD_");
  bind(&g_mov.dispose, "mov_Dispose_");
  return 1;
}

int32_t mov_IsBound() { return g_library ? 1 : 0; }

void main_PlayIntro() {
  if (!ls_Start.movies || !g_library) return;
  pause(MOV_INTRO_PAUSE_MS);
  if (g_mov.init) g_mov.init();
  const char* const names[] = {"kavune.mpg", "tolmo.mpg", "intro.mpg"};
  for (int i = 0; i < 3; ++i) {
    g_movie = prepare(names[i], MOV_INTRO_RECT);
    if (i == 2) sv_PumpMessages();
    pause(MOV_BEFORE_PLAY_MS);
    play(g_movie);
    if (i < 2) pause(MOV_INTRO_PAUSE_MS);
  }
  sv_PumpMessages();
}

void main_PlayOutro() {
  if (!ls_Start.movies) {
    if (!mov_Bind()) return;
    ls_Start.movies = 1; // the shut-down calls the library's exit
    if (g_mov.init) g_mov.init();
  }
  // Black and silence first.
  snd_FadeMusic(0.0f, MOV_MUSIC_FADE_MS);
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", MOV_BLACK_TICKS, D2_FADE_IN);
  const int32_t word = sv_MasterFlags;
  while ((!fade_ended(fade) || music_fading()) && !main_QuitProgram) MASTER(0, word);
  const uint8_t water = snd_AmbientActive;
  snd_AmbientActive = 0;
  if (dd_FlipParity == 1) sv_Op.dd_Flip();
  inp_ClearButtons();
  inp_LastKey = 0;
  inp_AcquireMouse(0);
  sv_PumpMessages();
  pause(MOV_OUTRO_BLACK_MS);
  const int32_t none[4] = {0, 0, 0, 0};
  g_movie = prepare("outro.mpg", none);
  pause(MOV_OUTRO_BEFORE_MS);
  play(g_movie);
  // Everything back.
  if (fade) d2_RemoveFade(fade);
  sv_PumpMessages();
  host_WindowFocus(host_WindowMain());
  inp_AcquireMouse(1);
  inp_ClearButtons();
  inp_LastKey = 0;
  snd_FadeMusic(float(ls_Settings.msx_vol) / 127.0f, MOV_MUSIC_FADE_MS);
  snd_AmbientActive = water;
}

void mov_ExitLibrary() {
  if (!ls_Start.movies || !g_library || !g_mov.exit || g_exited) return;
  g_exited = true;
  g_mov.exit();
}

void mov_Unbind() {
  if (!g_library) return;
  mov_Loader.close(g_library);
  g_library = nullptr;
  g_mov = {};
  g_movie = 0;
  g_exited = false;
}
