// Operations of the keyboard-focus and text-layout modules that come later, with the least
// bodies the dispatch works with until they land: no focus work, no line table.
#pragma once
#include <cstdint>

// Input fields, keys, number drags and sliders of the frame (step 2 of the dispatch).
void d2_HandleFocusInput();
// The text-buffer offset where a window's visible line starts, -1 when unknown.
int32_t d2_WinLineStart(int32_t window, int32_t line);
