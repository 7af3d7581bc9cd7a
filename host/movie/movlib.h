// The movie library of game-ddraw, "moveolvit.so": nine entry points with C linkage over the
// decoder and the movie window of this folder. A movie is prepared from a file into a
// full-screen movie window, its pictures scaled into a rectangle (0 x 0: the whole screen),
// and played to its end inside mov_Play_, which then frees it; headless each pass takes one
// line of the input script and moves the movie clock on by 100 ms, as game-d3d8's player
// does. The host functions it calls (headless state, input script, path helper) are those of
// the program that loads it. The program binds the entry points by name (shell/movie.cpp).
#pragma once
#include <cstdint>

constexpr char MOV_LIBRARY[] = "moveolvit.so";
constexpr int32_t MOV_MAX_MOVIES = 4;
constexpr int32_t MOV_PASS_MS = 100;

extern "C" {
using mov_InitProc = int32_t (*)();
using mov_ExitProc = int32_t (*)();
// -> movie handle (1 to MOV_MAX_MOVIES), 0 when the file does not open or play. The last
// value is the caller's option word; it is accepted and ignored.
using mov_PrepareProc = int32_t (*)(const char* file, int32_t window, void* instance, int32_t x, int32_t y,
                                    int32_t width, int32_t height, int32_t options);
// The DirectDraw variant of the preparation: not offered, always 0.
using mov_PrepareDDProc = int32_t (*)(const char* file, void* surface, int32_t x, int32_t y, int32_t width,
                                      int32_t height, int32_t options);
// 1 when the movie ran to its end (or its window was closed), 0 for an unknown handle.
using mov_PlayProc = int32_t (*)(int32_t movie);
using mov_StopProc = int32_t (*)(int32_t movie);
using mov_SetVisibleProc = int32_t (*)(int32_t movie, int32_t visible);
// The oldest waiting event code, 0 when none.
using mov_GetEventProc = int32_t (*)(int32_t movie);
using mov_DisposeProc = int32_t (*)(int32_t movie);

__attribute__((visibility("default"))) int32_t mov_Init_();
__attribute__((visibility("default"))) int32_t mov_Exit_();
__attribute__((visibility("default"))) int32_t mov_Prepare_(const char* file, int32_t window, void* instance,
                                                            int32_t x, int32_t y, int32_t width, int32_t height,
                                                            int32_t options);
__attribute__((visibility("default"))) int32_t mov_PrepareDD_(const char* file, void* surface, int32_t x, int32_t y,
                                                              int32_t width, int32_t height, int32_t options);
__attribute__((visibility("default"))) int32_t mov_Play_(int32_t movie);
__attribute__((visibility("default"))) int32_t mov_Stop_(int32_t movie);
__attribute__((visibility("default"))) int32_t mov_SetVisible_(int32_t movie, int32_t visible);
__attribute__((visibility("default"))) int32_t mov_GetEvent_(int32_t movie);
__attribute__((visibility("default"))) int32_t mov_Dispose_(int32_t movie);
}
