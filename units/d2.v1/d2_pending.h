// Operations of the 2D modules that come later (keyboard focus, texture fades and paint boxes,
// text layout), with the least bodies that let the window layer work without them: they draw
// nothing and answer "none". Each module's own work replaces its bodies here.
#pragma once
#include <cstdint>

#include "units/d2.v1/d2_hooks.h"

struct gfx_Surface;

// Keyboard focus: the input field that has it, -1 none.
extern int32_t d2_FocusObj;

// Texture fades and paint boxes.
void d2_ResetFades();
void d2_RemoveFades();
void d2_DrawFades(gfx_Surface* surface);

// Text layout of a window's text buffer (null surface: lay out only).
void d2_DrawWinText(gfx_Surface* surface, int32_t window);
