// The additions of game-d3d8 around its renderer: the screenshot key, the advanced graphics
// panel with its per-channel brightness, contrast and gamma sliders that drive the gamma
// ramp, the drag of the town map with the mouse, and the hooks that put them, the movie
// player and the pause after the market ambience into the shared code.
#pragma once
#include <cstdint>

namespace d8 {

constexpr char MAIN_SCREENSHOT_FILE[] = "%sgamedata/screenshots/vobra%04i.bmp";
constexpr char MAIN_SCREENSHOT_TEXT[] = "Screenshot gespeichert...";
constexpr int32_t MAIN_MARKET_PAUSE_MS = 5;

constexpr char GFX_ADVANCED_FORM[] = "menu\\options_advance_gfx";
constexpr int32_t GFX_SLIDERS = 12;
enum : int32_t {
  GFX_TXT_HEADING = 9832,
  GFX_TXT_RED = 9833,
  GFX_TXT_GREEN = 9834,
  GFX_TXT_BLUE = 9835,
  GFX_TXT_OK = 6319,     // the settings menus' accept and cancel
  GFX_TXT_CANCEL = 6320,
};
constexpr uint32_t GFX_SLIDER_FLAGS = 0x82;

// The visible part of the town map.
constexpr int32_t KARTE_VIEW_W = 512, KARTE_VIEW_H = 360;

// Gamma parameters from the twelve values in settings units (slider value x 0.01); index 3
// of each array is the all-channel value: offset = (Ba + 0.5) (B + 0.5) - 0.5, scale = Ca C,
// exponent = Ga G. The panel's preview and the ramp of the stored settings both use it, so
// that the confirmed picture is the one previewed.
void d8_GammaParams(const float brightness[4], const float contrast[4], const float gamma[4], float offset[3],
                    float scale[3], float exponent[3]);

// Saves the back buffer without the status text as the next numbered BMP below GfxPath;
// the status line then says so. 1 when the file was written.
int32_t main_SaveScreenshot();
// The number the next screenshot gets (0 at the start of the program).
extern int32_t main_ScreenshotCount;
// Writes width x height pixels (0xAARRGGBB, top row first) as a 24-bit BMP; false on failure.
bool d8_WriteBmp24(const char* path, const uint32_t* pixels, int32_t width, int32_t height);

// The panel "menu\options_advance_gfx"; true when it was confirmed.
bool main_AdvancedGfxOptions();

// One frame of the map drag of the map window (map picture width and height); true when its
// scroll position changed.
bool ob_DragKarte(int32_t window, int32_t map_width, int32_t map_height);
// A drag in progress (tests).
bool ob_KarteDragging();

// Puts the movie player, the screenshot, the panel, the drag, the gamma ramp and the market
// pause into sv_Op; the last step of d8_InstallHooks.
void d8_InstallAdditions();
// The additions' state back to its start (tests).
void d8_ResetAdditions();

} // namespace d8
