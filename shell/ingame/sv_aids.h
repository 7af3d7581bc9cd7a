// Panel-building aids of the in-game screen: saved window positions and margins, and the
// header pieces of a panel.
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
};
// A panel's frame (graphic a and a + 1 to a + 3) and icons in the window: the icon b (0: the
// open building's, else the ring) at the left, the open building's at the right; the window's
// text margins become 24.
void sv_AddPanelHeader(int32_t window, int32_t frame, int32_t icon);
