// Panel-building aids of the in-game screen: saved window positions and margins, the header
// pieces of a panel and the spin control.
#pragma once
#include <cstdint>

// Puts a window at its saved position (flag 1: with the default margins). Least body: a
// window keeps where it is.
void sv_RestoreWindowPos(int32_t window, int32_t flags);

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
