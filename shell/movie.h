// The movie library of the ddraw program ("moveolvit.so" in the program folder): bound at
// start when the movie switch is set, or by the first outro; the intro movies, the outro after
// a completed mission, the library's exit call at shut-down and the unload. These are the
// defaults of the sv_Op movie entries; the d3d8 program puts its own player over them.
#pragma once
#include <cstdint>

constexpr uint32_t MOV_INTRO_PAUSE_MS = 400, MOV_BEFORE_PLAY_MS = 100, MOV_OUTRO_BLACK_MS = 500,
                   MOV_OUTRO_BEFORE_MS = 200;
constexpr int32_t MOV_MUSIC_FADE_MS = 1000;
constexpr int32_t MOV_BLACK_TICKS = 90;
constexpr int32_t MOV_OPTIONS = 138;
constexpr int32_t MOV_INTRO_RECT[4] = {10, 10, 220, 220};
constexpr int32_t MOV_ENTRIES = 9;

// How the library is opened, looked into and closed; tests put a recording fake in.
struct mov_LoaderOps {
  void* (*open)(const char* path);
  void* (*symbol)(void* library, const char* name);
  void (*close)(void* library);
};
extern mov_LoaderOps mov_Loader;
void mov_ResetLoader();

// 1 when the library is loaded (its entry points looked up; a missing name stays empty).
int32_t mov_Bind();
int32_t mov_IsBound();
// The intro movies (only with the switch set and the library bound) and the outro.
void main_PlayIntro();
void main_PlayOutro();
// The library's exit call at shut-down, once, when the switch is set and it is bound.
void mov_ExitLibrary();
// Unloads the library (nothing when none is loaded).
void mov_Unbind();
