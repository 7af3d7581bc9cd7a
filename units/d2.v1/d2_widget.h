// Widgets: sliders (kind 'E') with their pre-drawn track, text buttons (kind 9) of three-part
// banks with a centred label, raw 16-bit images (kind 'G') copied from memory, and radio
// groups of up to 32 objects with keyboard control; also giving a graphic object another
// archive graphic. Screens and panels create them; clicks arrive through the dispatch.
#pragma once
#include <cstdint>

struct gfx_Surface;

constexpr int32_t D2_SLIDER_CAPTION = 64;
constexpr int32_t D2_SLIDER_LABELS = 256;
constexpr int32_t D2_BUTTON_LABEL = 64;
constexpr int32_t D2_MAX_RADIO = 8;
constexpr int32_t D2_RADIO_MEMBERS = 32;

// Slider flags.
enum : uint16_t {
  D2_SF_VERTICAL = 0x0001,
  D2_SF_HORIZONTAL = 0x0002,
  D2_SF_LIMITS = 0x0004,
  D2_SF_GAUGE = 0x0008,
  D2_SF_REFERENCE = 0x0010,
  D2_SF_NO_ENDS = 0x0020,
  D2_SF_NO_KNOB = 0x0040,
  D2_SF_CAPTION_LEFT = 0x0080,
  D2_SF_COLOUR = 0x0400,
  D2_SF_PERCENT = 0x0800,
};

// The slider part of a kind-'E' object (its data).
struct d2_Slider {
  int32_t in_use;
  int32_t value, minimum, maximum;
  uint16_t flags;
  int32_t length;    // track pixels
  int32_t reference; // drawn as a second bar
  int32_t graphic;
  gfx_Surface* track; // three rows: filled, empty, reference
  char caption[D2_SLIDER_CAPTION];
  char labels[D2_SLIDER_LABELS]; // each followed by '|'
  int32_t changed;
  uint8_t hover[2];
  int32_t piece, piece_across, end; // piece size along and across the track, end size
};

struct d2_RadioGroup {
  int32_t flags; // bit 0: the selection follows the mouse only on a release over a member
  int32_t count; // 0: free
  int32_t selected;
  int32_t members[D2_RADIO_MEMBERS];
};

extern d2_Slider d2_Sliders[512]; // by object handle
extern d2_RadioGroup d2_RadioGroups[D2_MAX_RADIO];

// Frees what sliders and raw images still hold and clears the tables (tests, the layer's end).
void d2_ResetWidgets();

int32_t d2_OpenSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                      uint32_t flags);
int32_t d2_AddSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                     uint32_t flags, int32_t window);
void d2_SetSliderCaption(int32_t handle, const char* text);
void d2_SetSliderLabels(int32_t handle, int32_t count, ...);
void d2_SetSliderFlags(int32_t handle, uint32_t flags);
void d2_DrawSlider(int32_t handle, gfx_Surface* surface);
// The filled length of the track for the slider's value.
int32_t d2_SliderFill(int32_t handle);
// The text on the knob (step label, value or percentage).
void d2_SliderText(int32_t handle, char* out, int32_t size);
void d2_FreeSlider(int32_t handle);

int32_t d2_OpenTextButton(int32_t x, int32_t y, int32_t graphic, const char* label);
int32_t d2_AddTextButton(int32_t x, int32_t y, int32_t graphic, const char* label, int32_t window);
void d2_DrawTextButton(int32_t handle, gfx_Surface* surface);
void d2_SetAutoCentre(int32_t handle, int32_t flag);
void d2_CenterObj(int32_t handle);
void d2_SetObjWidth(int32_t handle, int32_t width);

int32_t d2_OpenRawImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels);
int32_t d2_AddRawImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels, int32_t window);
void d2_DrawRawImage(int32_t handle, gfx_Surface* surface);
void d2_FreeRawImage(int32_t handle);

int32_t d2_CreateRadioGroup(int32_t count, ...);
void d2_AddToRadioGroup(int32_t group, int32_t handle);
void d2_SetRadioSelection(int32_t group, int32_t n);
void d2_ClearRadioGroup(int32_t group);
void d2_UpdateRadioGroup(int32_t group);
// The first group holding the object, -1 none; with the member's position.
int32_t d2_RadioGroupOf(int32_t handle, int32_t* position);

void d2_SetObjGfx(int32_t handle, int32_t graphic);
