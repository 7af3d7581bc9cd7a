// The window layer's calls into the modules built on it: the hovered object and texture forms
// (hit testing and forms), input fields, sliders, text buttons and raw images. Their bodies are
// in d2_hooks.cpp.
#pragma once
#include <cstdint>

struct gfx_Surface;
struct d2_Obj;
struct d2_Form;

// Hit testing and click dispatch: the object under the mouse, -1 none.
extern int32_t d2_HoverObj;

// Forms: texture forms are drawn and damaged apart from the screen.
extern int32_t d2_TextureFormMode; // the layer draws into a texture form now
int32_t d2_IsTextureForm(const d2_Form* form);
int32_t d2_IsTextureFormBound(const d2_Form* form);

// Input fields.
void d2_DrawInput(d2_Obj* obj, gfx_Surface* surface);
void d2_DeleteInput(d2_Obj* obj);
void d2_MoveInput(d2_Obj* obj);
void d2_DrawDragGauge(gfx_Surface* surface);
uint32_t d2_InputFlags(const d2_Obj* obj);
intptr_t d2_InputValue(const d2_Obj* obj);
void d2_InputSetText(d2_Obj* obj, const char* text);
void d2_InputSetNumber(d2_Obj* obj, int32_t minimum, int32_t maximum, int32_t value);
void d2_InputSetMax(d2_Obj* obj, int32_t maximum);
void d2_InputSetFont(d2_Obj* obj, int32_t entry);

// Sliders, text buttons and raw images.
void d2_DrawSlider(d2_Obj* obj, gfx_Surface* surface);
void d2_DeleteSlider(d2_Obj* obj);
int32_t d2_SliderValue(const d2_Obj* obj);
void d2_SliderSet(d2_Obj* obj, int32_t minimum, int32_t maximum, int32_t value, int32_t reference);
void d2_DrawTextButton(d2_Obj* obj, gfx_Surface* surface);
void d2_DrawRawImage(d2_Obj* obj, gfx_Surface* surface);
void d2_DeleteRawImage(d2_Obj* obj);
