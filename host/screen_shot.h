// The screen as the headless back end shows it, written as an 8-bit RGB PNG over zlib.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 written; 0 when nothing was presented yet, the format is unknown or the file fails.
int host_WriteScreenPNG(const char* path);

// Another source of the screen (game-d3d8's presented frame): A8R8G8B8 pixels, top row first,
// into out of words; its size. Null brings back the headless display's screen.
using host_ScreenSource = int (*)(uint32_t* out, size_t words, int32_t* width, int32_t* height);
void host_SetScreenSource(host_ScreenSource source);
