// Least bodies until the keyboard-focus and text-layout modules bring their own.
#include "units/d2.v1/d2_later.h"

void d2_HandleFocusInput() {}
int32_t d2_WinLineStart(int32_t, int32_t) { return -1; }
