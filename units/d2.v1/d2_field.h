// Input fields: window objects of kind 'A' that show and edit a number (pieces, weights in
// g, kg and t, prices) or a short text, free-standing, on a window or sized by an archive
// graphic. This module owns the 128 field records, their creation and drawing; focus and
// typing belong to the keyboard module, values to the property accessors.
#pragma once
#include <cstddef>
#include <cstdint>

struct gfx_Surface;

constexpr int32_t D2_MAX_INPUTS = 128; // record 0 is never used
constexpr int32_t D2_INPUT_TEXT = 256;
constexpr int32_t D2_INPUT_MAX_LEN = 255; // longest text a field holds
constexpr int32_t D2_INPUT_TEXT_LEN = 32; // a text field's maximum when created
constexpr int32_t D2_INPUT_MIN_WIDTH = 48;

// Field flags.
enum : uint8_t {
  D2_FF_TEXT = 0x01,
  D2_FF_NUMBER = 0x02,
  D2_FF_WEIGHT = 0x04,
  D2_FF_PIECES = 0x08,
  D2_FF_CYCLE = 0x10,
  D2_FF_BY_WINDOW = 0x20,
  D2_FF_MIN25 = 0x80,
};

struct d2_InputIcon {
  int32_t slot;
  int32_t x, y;
  int32_t spare0;
  int32_t width, height;
  int32_t maximum;
  int32_t minimum;
  int32_t anchor_y;
  uint8_t digits;
  uint8_t preset; // 1: the text shown is a preset the first edit key replaces
  uint8_t flags;
  uint8_t graphic_sized;
  char text[D2_INPUT_TEXT];
  int32_t value;
  int32_t in_use;
  int32_t object;
  int32_t font;
  int32_t graphic; // -1: the "_BUTTON_PULLDOWN" frame
  int32_t multiplier;
  int32_t spare2;
  int32_t first_entry, shown_entry, choice_count;
  char* text_place; // inline fields: their text in the window's buffer
  int32_t text_place_len;
  int32_t max_width; // 0: no limit
};

extern d2_InputIcon d2_InputIcons[D2_MAX_INPUTS];

// Clears every record (tests, the layer's end).
void d2_ResetFields();
// The record of a slot in use, else null.
d2_InputIcon* d2_GetInputIcon(int32_t slot);

int32_t d2_OpenInputIcon(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
int32_t d2_OpenInputIconGfx(int32_t x, int32_t y, int32_t graphic, uint32_t flags);
int32_t d2_AddInputIcon(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int32_t window);
int32_t d2_AddInputIconGfx(int32_t x, int32_t y, int32_t graphic, uint32_t flags, int32_t window);
void d2_SetInputText(int32_t slot, int32_t text_id);
void d2_DrawInputIcon(int32_t slot, gfx_Surface* surface);
void d2_DrawInputDrag(d2_InputIcon* field, gfx_Surface* surface);
void d2_DeleteInputIcon(int32_t handle);

// The shown text of a number field's value (pieces, weight or plain number).
void d2_FormatInputNumber(const d2_InputIcon* field, char* out, size_t size);
// Bounded copy of a text into a field (at most its maximum and 255 characters).
void d2_CopyInputText(d2_InputIcon* field, const char* text);
// The text copied in as a preset: the first key that edits the field clears it first.
void d2_SetInputPreset(d2_InputIcon* field, const char* text);
