// Windows and the 2D layer's start and end. A window is a rectangle of the screen with a list
// of objects, an optional text buffer, optional surfaces, a background and a scroll position;
// it takes part in the z-order through a placeholder object of kind '@', and windows nest
// through placeholders in their parent's list. d2_Open creates the whole layer after the
// display is open; d2_Close frees it. Screens, panels and the form loader open windows.
#pragma once
#include <cstdint>

struct gfx_Surface;
struct host_DD;
struct d2_Form;
struct d3_ts_Texture;

constexpr int32_t D2_MAX_WINS = 96;
constexpr int32_t D2_WIN_OBJS = 384;
constexpr int32_t D2_WIN_TEXT_SIZE = 6096;
constexpr int32_t D2_WIN_ID_BASE = 1024; // id of a placeholder: 1024 + window

// Window flags.
enum : uint32_t {
  D2_WF_TRANSLUCENT = 0x0001,
  D2_WF_OUTLINE = 0x0002,
  D2_WF_BORDER = 0x0004,
  D2_WF_CLOSE_ICON = 0x0008,
  D2_WF_TEXT = 0x0010,
  D2_WF_TWO_ICONS = 0x0020,
  D2_WF_BELOW = 0x0200,
  D2_WF_CLEAR = 0x0400,
  D2_WF_SURFACE = 0x1000,
  D2_WF_AUTO_HEIGHT = 0x4000,
  D2_WF_CORNERS = 0x8000,
  D2_WF_BACKGROUND = 0x10000,
};

struct d2_Win {
  int32_t index;
  int16_t x, y, width, height;
  uint32_t flags;
  int16_t margins[4]; // left, right, top, bottom
  int32_t* objects;   // D2_WIN_OBJS handles
  int16_t object_count;
  int16_t icon_objects; // the icons the opening placed at the head of the list, which never scroll
  gfx_Surface* surface;
  gfx_Surface* second_surface;
  gfx_Surface* background_surface;
  int32_t captured; // the own surface holds the screen behind the window
  char* text;       // D2_WIN_TEXT_SIZE bytes
  // Kept for the text layout and its scroll bar.
  int32_t text_start;
  int32_t text_len;
  int32_t first_line;
  int32_t title_id;
  int32_t content_bottom;
  int32_t scroll_y;
  int32_t applied_scroll_y;
  int32_t scroll_req_y, scroll_req_x;
  int32_t scroll_x;
  int32_t applied_scroll_x;
  uint8_t scroll_step;
  int32_t scroll_amount;
  int32_t placeholder;
  int32_t refresh_count;
  int32_t border;
  int16_t font;
  int32_t in_use;
  int32_t background;
  d3_ts_Texture* background_texture;
  float alpha;
  int32_t insets[4]; // left, top, right, bottom
  int32_t scroll_arrows[2]; // down (the first entry), up
  int32_t page_label;
  int32_t default_button;
};

extern d2_Win d2_Wins[D2_MAX_WINS];
extern int32_t d2_CurrentWin;
extern d2_Form* d2_CurrentForm;
extern float d2_ScreenScale;
extern int32_t d2_ScreenCentreX, d2_ScreenCentreY;
extern host_DD* d2_Display;
extern d3_ts_Texture* d2_Transparency; // "BLACK", null when missing
// Named graphics (-1 when missing).
extern int32_t d2_GfxWinIcons, d2_GfxSliderInput, d2_GfxFont, d2_GfxButtonPulldown, d2_GfxWinBorder,
    d2_GfxWinBorderPerga, d2_GfxMisc, d2_GfxMouseCursor, d2_GfxExtraSymbols;

// Null for an index outside 0 ... 95 or a window not open.
d2_Win* d2_GetWin(int32_t window);

int32_t d2_Open(host_DD* display, int32_t width, int32_t height, const char* base_dir);
void d2_Close();
// The parts of the start both programs share: the tables, the archive with its preloads and
// the screen's size (0, closed again, on failure); the font and the named graphics.
int32_t d2_OpenLayer(host_DD* display, int32_t width, int32_t height, const char* base_dir);
void d2_OpenNamedGfx();
int32_t d2_IsOpen();

int32_t d2_OpenWin(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
int32_t d2_AddSubWin(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int32_t parent);
int32_t d2_CloseWin(int32_t window);
// The placeholder's clean-up: deletes the window's objects and frees the slot.
void d2_FreeWin(int32_t window);
int32_t d2_ClearWin(int32_t window, int32_t with_subwins);
void d2_ScrollWin(int32_t dx, int32_t dy, int32_t window);
void d2_ResizeWin(int32_t width, int32_t height, int32_t window);
int32_t d2_AddObj(int32_t x, int32_t y, int32_t entry, int32_t window);
int32_t d2_AddObjScaled(int32_t x, int32_t y, int32_t entry, int32_t window, int32_t scale);
int32_t d2_AttachObj(int32_t handle, int32_t window);
// Puts an object into its window's band of the z-order; 0 with the message when it cannot.
int32_t d2_PlaceInBand(int32_t handle, int32_t window);
int32_t d2_AddText(int32_t x, int32_t y, const char* text, int32_t window);
int32_t d2_OpenText(int32_t x, int32_t y, const char* text);
void d2_SetObjText(int32_t handle, const char* text);
void d2_SetButtonText(int32_t handle, const char* text);
int32_t d2_AddTextLink(int32_t x, int32_t y, const char* text, int32_t window);
void d2_SetTextLinkText(int32_t handle, const char* text);
void d2_AddScrollArrows(int32_t x, int32_t y, int32_t window, int32_t scrolled, int32_t first_entry);
void d2_SetBackgroundTexture(const char* name, int32_t window);
void d2_FormToFront(d2_Form* form);
