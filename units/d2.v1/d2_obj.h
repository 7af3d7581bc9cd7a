// Window objects: the object table, the one z-order in which every object is drawn and hit,
// the reference counts that keep archive graphics loaded, the damage lists restored from the
// background store, and the object pass that draws every object onto the work surface.
// Screens, panels and the form loader create and change objects; the frame driver runs the
// pass every frame. d2_Open and d2_Close (d2_win.h) create and free the tables.
#pragma once
#include <cstdint>

struct gfx_Surface;
struct d2_Win;
struct d2_Form;

constexpr int32_t D2_MAX_OBJS = 512;
constexpr int32_t D2_OBJ_LIMIT = 511; // slot 511 is never handed out
constexpr int32_t D2_MAX_REDRAW = 512;
constexpr int32_t D2_REDRAW_LISTS = 3;
constexpr int32_t D2_LABEL_SIZE = 64;
constexpr int32_t D2_HOVER_SIZE = 256;
constexpr int32_t D2_TEXT_CHARS = 256; // characters a text object keeps

// Object kinds (the kind byte).
enum : uint8_t {
  D2_OBJ_SINGLE = 1,
  D2_OBJ_ANIM = 4,
  D2_OBJ_MULTI = 5,
  D2_OBJ_STATES = 8,
  D2_OBJ_TEXTBUTTON = 9,
  D2_OBJ_PICTURE = 17,
  D2_OBJ_WINDOW = '@',
  D2_OBJ_INPUT = 'A',
  D2_OBJ_TEXT = 'C',
  D2_OBJ_SLIDER = 'E',
  D2_OBJ_LINK = 'F',
  D2_OBJ_RAW = 'G',
};

// Display flags.
enum : uint8_t {
  D2_DF_HIGHLIGHT = 0x01,
  D2_DF_MOUSE = 0x02,
  D2_DF_HOVER_BELOW = 0x04,
  D2_DF_HOVER_CENTRE = 0x08,
  D2_DF_CANCEL = 0x10,
  D2_DF_HOVER_BACKDROP = 0x20,
  D2_DF_NO_HOVER = 0x40,
};

// One slot of the object table (never leaves memory).
struct d2_Obj {
  int32_t index;
  int32_t in_use;
  int32_t id;   // reported on a click
  uint32_t link; // what the object stands for, kind << 24 | index (its builder sets it); 0 none
  int32_t ref_entry; // the archive entry whose reference the object holds (the bank drawn), -1 none
  void* data;   // shape bank, window record or picture
  int16_t x, y, width, height;
  uint8_t kind;
  int16_t draw_state;
  int16_t clip_x0, clip_x1, clip_y0, clip_y1;
  int32_t state;
  int32_t highlighted;
  d2_Win* owner; // null: top level
  int32_t hidden;
  int32_t disabled;
  d2_Form* form;
  int32_t shadow;
  int32_t toggle;
  int32_t button;
  int32_t dimmed;
  int32_t clickable;
  int32_t grey;
  int32_t text_bit8, text_bit16;
  int32_t text_by_window;
  uint8_t shadow_dx, shadow_dy;
  int32_t scale;
  int16_t font;       // archive entry; 0: the current font
  int32_t kind_value; // animation slot, shape number, window index, input-icon slot
  char* text;         // the text of kinds 'C' and 'F' (D2_TEXT_CHARS + 1 bytes)
  int32_t span_start, span_len; // a click area's span in its window's text
  char label[D2_LABEL_SIZE];
  char hover_text[D2_HOVER_SIZE];
  int32_t hover_font;
  uint8_t display_flags;
  int32_t bank_width, bank_height;
  int32_t label_dx, label_dy;
  int32_t overlay, overlay_dx, overlay_dy;
  int32_t scroll_target;
  float fill;
};

struct d2_Rect {
  int32_t x, y, width, height;
};
struct d2_VirtualRect {
  int32_t x, y, width, height;
  d2_Form* form;
};
struct d2_Box {
  int32_t x0, y0, x1, y1;
};

extern d2_Obj* d2_Objs;     // D2_MAX_OBJS slots while the layer is open
extern d2_Obj** d2_ZOrder;  // D2_MAX_OBJS entries, packed, ended by the first null
extern int32_t d2_ObjHigh;  // highest slot number in use, -1 none
extern d2_Rect* d2_RedrawInfo[D2_REDRAW_LISTS];
extern int32_t d2_RedrawCount[D2_REDRAW_LISTS];
extern d2_VirtualRect* d2_RedrawVirtual;
extern int32_t d2_RedrawVirtualCount;
extern d2_Box d2_NoRestoreRect;
extern gfx_Surface* d2_WorkSurface;
extern gfx_Surface* d2_BackStore;
extern gfx_Surface* d2_Scratch;
extern gfx_Surface* d2_SecondSurface; // null when the display has no front buffer
extern int32_t d2_ScreenWidth, d2_ScreenHeight;
extern uint32_t d2_DrawPasses; // object passes run

// Handles outside 0 ... 511 (and free slots) give null.
d2_Obj* d2_GetObj(int32_t handle);

// A free slot appended to the top of the z-order, or -1 when the table is full (internal to
// the constructors of the layer).
int32_t d2_AllocObj();

int32_t d2_OpenObj(int32_t x, int32_t y, int32_t entry);
void d2_DeleteObj(int32_t handle);
void d2_MoveObj(int32_t x, int32_t y, int32_t handle);
void d2_ObjToFront(int32_t handle);
void d2_WinToFront(int32_t window);
// Index of an object in the z-order, or -1.
int32_t d2_ZIndex(const d2_Obj* obj);

void d2_AddRefcount(int32_t entry);
void d2_SubRefcount(int32_t entry);
// Moves the object's reference to the entry its graphic resolves to now (after the screen-width
// variant; a sub-entry counts on its bank), so that the bank it draws from stays loaded.
void d2_HoldGfx(d2_Obj* obj, int32_t entry);

void d2_DrawGfx(int32_t x, int32_t y, int32_t entry, gfx_Surface* surface);
void d2_ShowPicture(int32_t entry);
void d2_HidePicture(int32_t entry);
void d2_ClearScreen();
void d2_Redraw();
void d2_DrawAll();
void d2_DrawHoverText(d2_Obj* obj);

void d2_AddRedrawRect(int32_t x, int32_t y, int32_t width, int32_t height);
void d2_AddRedrawRectVirtual(int32_t x, int32_t y, int32_t width, int32_t height, d2_Form* form);
void d2_RestoreRedrawRects();
// The damage list of the buffer drawn next.
int32_t d2_RedrawList();
