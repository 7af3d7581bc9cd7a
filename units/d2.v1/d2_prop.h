// Object property accessors: values of input fields, toggles and sliders, shown and enabled
// states, size factors and fonts. Dialogs read and change the objects they placed through
// these; every accessor ignores a handle outside 0 ... 511.
#pragma once
#include <cstdint>

struct shp_Bank;

// Input field flags read here.
enum : uint32_t {
  D2_IF_TEXT = 0x01,
  D2_IF_NUMBER = 0x02,
  D2_IF_CYCLE = 0x10,
  D2_IF_NO_VALUE = 0x40,
  D2_IF_STEPPED = 0x80,
};

constexpr int32_t D2_STEP_COUNT = 25;
constexpr int32_t D2_INPUT_TEXT_MAX = 254;

// A value, or a text pointer of a text field; -1 for objects without one.
intptr_t d2_GetObjValue(int32_t handle);
// Text field (text); number field (minimum, maximum, value); slider (minimum, maximum, value,
// reference); toggle or button (state).
void d2_SetObjValue(int32_t handle, ...);
void d2_ShowObj(int32_t handle, int32_t shown);
void d2_EnableObj(int32_t handle, int32_t enabled);
int32_t d2_GetGfxSize(int32_t handle, int32_t* width, int32_t* height);
void d2_SetObjScale(int32_t handle, int32_t n);
void d2_SetInputMax(int32_t handle, int32_t maximum);
shp_Bank* d2_SetFont(int32_t entry);
void d2_SetObjFont(int32_t handle, int32_t entry);

// The step of a range d (also for dragging and arrow keys of input fields).
int32_t d2_StepFor(int32_t d);
// Puts a number range on steps; flags are the input field's.
void d2_StepRange(int32_t* minimum, int32_t* maximum, int32_t* value, uint32_t flags);
