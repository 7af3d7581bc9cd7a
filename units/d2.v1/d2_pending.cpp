// Least bodies of the 2D modules that come later: nothing drawn, "none" answered.
#include "units/d2.v1/d2_pending.h"

int32_t d2_FocusObj = -1;

void d2_ResetFades() {}
void d2_RemoveFades() {}
void d2_DrawFades(gfx_Surface*) {}

void d2_DrawWinText(gfx_Surface*, int32_t) {}
