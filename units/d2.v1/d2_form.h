// Forms: sets of windows with their objects, read from "forms\<name>.form" (version 0 without
// a header, version 2 with one) and created on the window layer, with the current form that
// text output and lookups by number use, and texture forms drawn into two textures of the
// 3D scene instead of onto the screen. Screens, panels and the 3D book load and close them.
#pragma once
#include <cstddef>
#include <cstdint>

struct gfx_Surface;

constexpr int32_t D2_MAX_FORMS = 48;    // slot 0 is never used
constexpr int32_t D2_FORM_WINS = 96;
constexpr int32_t D2_FORM_OBJS = 48;
constexpr int32_t D2_FORM_NAME = 64;    // a name field of the file
constexpr int32_t D2_FORM_SLOT_NAME = 128;
constexpr int32_t D2_FORM_V2_SIZE = 4124;
constexpr int32_t D2_FORM_V0_SIZE = 3796;
constexpr int32_t D2_FORM_TOGGLE = 18; // object type of a toggle graphic
constexpr int32_t D2_FORM_BUTTON = 8;  // object type of a button graphic

// The window record of a form file. Both versions share the first 3728 bytes.
#pragma pack(push, 1)
struct d2_FormWinHead {
  int16_t x, y, width, height;
  uint32_t flags;
  int16_t obj_x[D2_FORM_OBJS];
  int16_t obj_y[D2_FORM_OBJS];
  int16_t obj_count;
  int16_t unused;
  int32_t obj_kind[D2_FORM_OBJS];
  char obj_name[D2_FORM_OBJS][D2_FORM_NAME];
  int32_t obj_type[D2_FORM_OBJS];
  char title[D2_FORM_NAME];
};
static_assert(sizeof(d2_FormWinHead) == 3728);
static_assert(offsetof(d2_FormWinHead, obj_count) == 204 && offsetof(d2_FormWinHead, obj_kind) == 208);
static_assert(offsetof(d2_FormWinHead, obj_name) == 400 && offsetof(d2_FormWinHead, obj_type) == 3472);
static_assert(offsetof(d2_FormWinHead, title) == 3664);

struct d2_FormWin2 {
  d2_FormWinHead head;
  char font[D2_FORM_NAME]; // empty: "_FONT"
  int32_t parent;          // 0 top level, k: sub-window of the k-th record
  char background[D2_FORM_NAME];
  int16_t margins[4];
  uint8_t slider_length[D2_FORM_OBJS];
  char texture[D2_FORM_NAME];
  float alpha;
  char border[D2_FORM_NAME];
  uint8_t unused[76];
};
static_assert(sizeof(d2_FormWin2) == D2_FORM_V2_SIZE);
static_assert(offsetof(d2_FormWin2, parent) == 3792 && offsetof(d2_FormWin2, margins) == 3860);
static_assert(offsetof(d2_FormWin2, slider_length) == 3868 && offsetof(d2_FormWin2, alpha) == 3980);
static_assert(offsetof(d2_FormWin2, border) == 3984);

struct d2_FormWin0 {
  d2_FormWinHead head;
  uint16_t font; // entry number, 0: "_FONT"
  uint16_t unused1;
  int32_t parent;
  int32_t background; // entry number, used when above 0
  int16_t margins[4];
  uint8_t unused2[48];
};
static_assert(sizeof(d2_FormWin0) == D2_FORM_V0_SIZE);
static_assert(offsetof(d2_FormWin0, parent) == 3732 && offsetof(d2_FormWin0, margins) == 3740);
#pragma pack(pop)

struct d2_Form {
  int32_t index; // the slot number, 0 after closing
  int32_t windows[D2_FORM_WINS]; // file order; -1 where the window could not be made
  int32_t window_count;
  int32_t in_use;
  int32_t texture_form;
  int32_t enabled;
  int32_t shown;
  gfx_Surface* drawing; // texture forms: drawn into
  gfx_Surface* clean;   // texture forms: the untouched textures
  char textures[2][64];
  char name[D2_FORM_SLOT_NAME];
};

extern d2_Form d2_Forms[D2_MAX_FORMS];

// Frees every slot's surfaces and clears the table (tests, the layer's end).
void d2_ResetForms();
// Null for a slot outside 1 ... 47 or not in use.
d2_Form* d2_GetForm(int32_t form);
// The slot of a form record, -1 for null.
int32_t d2_FormSlot(const d2_Form* form);

int32_t d2_LoadForm(int32_t x, int32_t y, const char* name);
int32_t d2_LoadTextureForm(int32_t x, int32_t y, const char* name);
int32_t d2_SetFormTextures(int32_t form, const char* texture1, const char* texture2);
void d2_ReleaseFormTextures(int32_t form);
void d2_CopyFormTextures(int32_t form, const char* texture1, const char* texture2);
void d2_DrawTextureForm(int32_t form);
void d2_CloseForm(int32_t form);
int32_t d2_SetForm(int32_t form, int32_t n);
int32_t d2_GetFormWin(int32_t form, int32_t n);
int32_t d2_GetFormObj(int32_t form, int32_t n, int32_t i);
void d2_EnableForm(int32_t form, int32_t enabled);
void d2_ShowForm(int32_t form, int32_t shown);
void d2_CenterForm(int32_t form);
void d2_CenterWin(int32_t window, int32_t flags);
void d2_CenterFormWins(int32_t form, int32_t flags);
void d2_ScaleWinPos(int32_t window, int32_t flags);
void d2_ScaleFormPos(int32_t form, int32_t flags);
