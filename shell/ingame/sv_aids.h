// Panel-building aids of the in-game screen: saved window positions and margins, the header
// pieces of a panel, the spin control, rows of text buttons, icon bars for values and
// talents, and the lock that makes every shown form inert while a modal question runs.
#pragma once
#include <cstdint>

struct gm_Character;

// Puts a window at its saved position; flag 1 gives it the panels' margins (left 24, top 24,
// right 27, bottom 11). The demo archive stores no window positions, so a window keeps where
// it is.
void sv_RestoreWindowPos(int32_t window, int32_t flags);

enum : int32_t {
  SV_ROW_LABEL = 63,        // characters of a button text kept
  SV_ROW_PAD = 32,          // a button is its widest text plus this
  SV_ROW_GAP = 8,           // between buttons that would overlap
  SV_GFX_ROW_BUTTON = 174,
};
// Count text buttons on one row at y of the window, centred at W/(n+1), 2W/(n+1) ... or, when
// they would overlap, packed 8 apart around the middle; all as wide as the widest text + 32.
// The handles go to out in order. The window's font measures the texts.
void sv_AddButtonRow(int32_t window, int32_t y, int32_t* out, int32_t count, ...);
// The left edges of such a row for a button width and a window width.
void sv_ButtonRowEdges(int32_t window_width, int32_t button_width, int32_t count, int32_t* left);

// 1: every enabled object of every shown form is disabled and remembered; 0: the remembered
// ones are enabled again (nothing without an earlier lock).
void sv_LockAllForms(int32_t lock);
int32_t sv_LockedCount();

// A value as icons in the window (-1: the current one): value / 21 units, two to a full icon
// (graphic), an odd one a half icon (graphic + 1), side by side a width + 2 apart.
constexpr float SV_ICON_UNIT = 0.0476190485f;
void sv_DrawIconBar(int32_t x, int32_t y, int32_t value, int32_t graphic, int32_t window = -1);
// A person's talent as icons: the smaller of base and current value in the normal icons on
// top of the larger in graphic + 2/+ 3 (lowered) or + 4/+ 5 (raised).
void sv_DrawTalentBar(int32_t x, int32_t y, const gm_Character* person, int32_t talent, int32_t graphic,
                      int32_t window = -1);
// The same for two values; the handles of the placed icons go to out (at most max), their count.
int32_t sv_DrawTalentValues(int32_t x, int32_t y, int32_t base, int32_t current, int32_t graphic, int32_t window,
                            int32_t* out = nullptr, int32_t max = 0);

enum : int32_t {
  SV_GFX_HEADER_RING = 1221,
  SV_GFX_HEADER_TALL = 1703, // the tall layout's frame
  SV_GFX_GEB_ICON = 1010,    // + building prototype
  SV_GFX_NO_GEB = 1039,
  SV_GFX_SPIN_UP = 1211, // the spin control's first arrow; the second is the next entry
};
// A panel's frame (graphic a and a + 1 to a + 3) and icons in the window: the icon b (0: the
// open building's, else the ring) at the left, the open building's at the right; the window's
// text margins become 24.
void sv_AddPanelHeader(int32_t window, int32_t frame, int32_t icon);

// A spin control in the window: the first arrow at x, y and the second at x, y + 42, which
// scroll the state window by step pixels a click (and keep scrolling while held), and an empty
// text 48 wide at x - 19, y + 25 for the value the caller shows. The handles go to second,
// first and text when given; 1, or 0 when the window does not exist.
int32_t sv_AddSpinControl(int32_t x, int32_t y, int32_t window, int32_t state_window, int32_t step,
                          int32_t* second, int32_t* first, int32_t* text);
