// The screen as the headless back end shows it, written as an 8-bit RGB PNG over zlib.
#pragma once
#include <cstdint>

// 1 written; 0 when nothing was presented yet, the format is unknown or the file fails.
int host_WriteScreenPNG(const char* path);
