// Keyboard focus of input fields: which field has it, how keys edit it, how a number field
// changes by dragging the mouse or clicking, how cycling choice fields turn and how sliders
// follow the mouse. The dispatch (d2_HandleInput) runs d2_HandleFocusInput every frame after
// its hit test; screens set and drop the focus.
#pragma once
#include <cstdint>

// The object handle of the focused input field, -1 none.
extern int32_t d2_FocusObj;

// Scan codes the keys of a focused field react to.
enum : int32_t {
  D2_KEY_ESC = 1,
  D2_KEY_BACKSPACE = 14,
  D2_KEY_TAB = 15,
  D2_KEY_RETURN = 28,
  D2_KEY_LSHIFT = 42,
  D2_KEY_RSHIFT = 54,
};

// Brings focus, drag and latch state to their start (tests, the layer's start).
void d2_ResetFocus();
void d2_SetInputFocus(int32_t handle);
void d2_DropInputFocus();
// Input fields, keys, number drags and sliders of the frame (step 2 of the dispatch).
void d2_HandleFocusInput();
// 1 while the value of the focused number field is dragged.
int32_t d2_NumberDragActive();
