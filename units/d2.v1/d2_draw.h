// Window drawing and smooth scrolling: advances a window's scrolling, enables its scroll
// arrows, updates its page label, draws its background layers, its text and its border. The
// object pass calls it for each window placeholder; the text output lays text out through it.
#pragma once
#include <cstdint>

struct gfx_Surface;

extern int32_t d2_LayoutOnly; // lay out and scroll, draw nothing

void d2_DrawWin(int32_t window, gfx_Surface* surface);
void d2_DrawWinBackground(int32_t window, gfx_Surface* surface);
void d2_ScrollWinStep(int32_t window);
