// The window layer's calls into the modules built above it: keyboard focus (d2_focus), texture
// fades and paint boxes (d2_fade), forms, dispatch, fields and widgets (d2_hooks), and the text
// layout of display/io_layout.
#pragma once
#include <cstdint>

#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_hooks.h"

struct gfx_Surface;

// Text layout of a window's text buffer (display/io_layout): null surface lays out only;
// returns the window's object count afterwards.
int32_t d2_DrawWinText(gfx_Surface* surface, int32_t window);
// The text-buffer offset where a window's laid-out line starts, -1 when unknown.
int32_t d2_WinLineStart(int32_t window, int32_t line);
// Empties a window's icon list and line table (a cleared window).
void io_ClearWinText(int32_t window);
