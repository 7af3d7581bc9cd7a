// Least bodies of the 2D modules that come later: nothing drawn, "none" answered.
#include "units/d2.v1/d2_pending.h"

int32_t d2_HoverObj = -1;
int32_t d2_FocusObj = -1;
int32_t d2_TextureFormMode = 0;

int32_t d2_IsTextureForm(const d2_Form*) { return 0; }
int32_t d2_IsTextureFormBound(const d2_Form*) { return 0; }

void d2_ResetFades() {}
void d2_RemoveFades() {}
void d2_DrawFades(gfx_Surface*) {}

void d2_DrawWinText(gfx_Surface*, int32_t) {}

void d2_DrawInput(d2_Obj*, gfx_Surface*) {}
void d2_DeleteInput(d2_Obj*) {}
void d2_MoveInput(d2_Obj*) {}
void d2_DrawDragGauge(gfx_Surface*) {}
uint32_t d2_InputFlags(const d2_Obj*) { return 0; }
intptr_t d2_InputValue(const d2_Obj*) { return -1; }
void d2_InputSetText(d2_Obj*, const char*) {}
void d2_InputSetNumber(d2_Obj*, int32_t, int32_t, int32_t) {}
void d2_InputSetMax(d2_Obj*, int32_t) {}
void d2_InputSetFont(d2_Obj*, int32_t) {}

void d2_DrawSlider(d2_Obj*, gfx_Surface*) {}
void d2_DeleteSlider(d2_Obj*) {}
int32_t d2_SliderValue(const d2_Obj*) { return -1; }
void d2_SliderSet(d2_Obj*, int32_t, int32_t, int32_t, int32_t) {}
void d2_DrawTextButton(d2_Obj*, gfx_Surface*) {}
void d2_DrawRawImage(d2_Obj*, gfx_Surface*) {}
void d2_DeleteRawImage(d2_Obj*) {}
