// The mouse cursor: a shape of the "_MOUSE_CURSOR" bank with its shadow, or an animation
// that replaces it, and up to six kinds of items carried at the pointer, drawn at half size
// beside it with their amounts. The frame driver draws it last, after all other 2D drawing;
// screens choose the shape, hide it and hand items to the pointer.
#pragma once
#include <cstdint>

constexpr int32_t D2_MOUSE_ITEMS = 6;
constexpr int32_t D2_CURSOR_SURFACES = 5;

struct d2_MouseItemRec {
  int32_t entry; // archive entry, -1 free
  int32_t amount;
  int32_t spare;
};

extern d2_MouseItemRec d2_MouseItem[D2_MOUSE_ITEMS];
extern int32_t d2_CursorShape;  // shape of the cursor bank shown
extern int32_t d2_CursorHidden; // set: nothing is drawn

// Start values without freeing anything (tests, the program's start).
void d2_ResetMouseCursor();
// 1, or 0 when a surface could not be created (the others are freed again).
int32_t d2_OpenMouseCursor();
void d2_CloseMouseCursor();
// entry 0: the standard cursor again; else an animation of that entry's bank.
void d2_SetMouseCursor(int32_t ignored, int32_t entry);
// The animated cursor's slot, -1 none.
int32_t d2_MouseCursorSlot();
void d2_DrawMouseCursor(int32_t dx, int32_t dy);

void d2_AddMouseItem(int32_t entry, int32_t amount);
void d2_SetMouseItem(int32_t entry, int32_t amount);
void d2_ClearMouseItems();
int32_t d2_CountMouseItems();
