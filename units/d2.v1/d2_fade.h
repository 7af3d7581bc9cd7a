// Texture fades and paint boxes. A fade lays a 2D texture over a screen rectangle and blends
// it in or out over a number of timer events (tb_Calls, so fades run on while the game is
// frozen); the frame driver draws them after the objects. Paint boxes plot points and lines
// into the background surface of the current window (a window opened with flag 0x10000).
// The window layer resets the fades at d2_Open and removes them at d2_Close.
#pragma once
#include <cstdint>

struct gfx_Surface;
struct d3_ts_Texture;

constexpr int32_t D2_MAX_FADES = 32;

// Fade flags.
enum : uint8_t {
  D2_FADE_IN = 0x1,
  D2_FADE_OUT = 0x2,
  D2_FADE_DONE = 0x4,
  D2_FADE_REMOVE = 0x8, // removed on the drawing after the one that finished it
};

struct d2_FadeInfo {
  uint8_t flags;
  int32_t x, y, width, height;
  int32_t duration; // timer events
  uint32_t start, last; // tb_Calls at the start and at the last drawing
  d3_ts_Texture* texture; // null: the fade runs and draws nothing
};

extern d2_FadeInfo* d2_Fades[D2_MAX_FADES]; // tag "d2:fadeinfo"
extern uint8_t d2_PenSize; // 0, 1 or 2, set by the screens

// Forgets the table without freeing (the layer's start); pen size 0.
void d2_ResetFades();
// Null when all 32 slots are used.
d2_FadeInfo* d2_AddFade(int32_t x, int32_t y, int32_t width, int32_t height, const char* texture, int32_t duration,
                        uint32_t flags);
// A record in no slot is left alone.
void d2_RemoveFade(d2_FadeInfo* fade);
void d2_RemoveFades();
void d2_DrawFades(gfx_Surface* surface);

void d2_Plot(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue);
void d2_Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t red, int32_t green, int32_t blue);
void d2_ClearPaintbox();
void d2_ClearPaintboxRect(int32_t x, int32_t y, int32_t width, int32_t height);
