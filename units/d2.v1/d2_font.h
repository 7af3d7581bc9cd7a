// Font text drawing: one line at a point, or a string wrapped into a box with alignment,
// shadow, highlight, colour and a translucent backdrop, in the current font (an archive bank
// of kind 7 whose shape n is the glyph of code n; box x0 the left bearing, x1 the advance).
// Both leave the size of what they drew in the measure record. Labels, hover texts, buttons,
// input fields and the messages of screens use them.
#pragma once
#include <cstdint>

struct gfx_Surface;
struct shp_Bank;

constexpr int32_t D2_LINE_WORDS = 16;
constexpr int32_t D2_WORD_CHARS = 95;

// Draw flags.
enum : uint32_t {
  D2_TF_SHADE = 0x01,
  D2_TF_BRIGHT = 0x02,
  D2_TF_SHADOW = 0x04,
  D2_TF_CENTRE = 0x08,
  D2_TF_RIGHT = 0x10,
  D2_TF_BACKDROP = 0x20,
  D2_TF_COLOUR = 0x40,
  D2_TF_BACKDROP_INSIDE = 0x80,
};

struct d2_Measure {
  int32_t width, height, left, top;
};

extern d2_Measure d2_TextMeasure;
extern shp_Bank* d2_FontBank; // the current font's bank (that of d2_FontEntry), null when none
extern int32_t d2_LineHeight;
extern int32_t d2_WordSpacing, d2_LetterSpacing;

// Width of a text in a font entry.
int32_t d2_GetTextWidth(const char* text, int32_t font);
int32_t d2_DrawTextLine(int32_t x, int32_t y, gfx_Surface* surface, const char* text, uint32_t flags);
// A null surface measures only.
int32_t d2_DrawText(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* surface, const char* text,
                    uint32_t flags);
// Selects the "_FONT" entry when no font is current.
void d2_EnsureFont();
// Start values (the layer's start and end).
void d2_ResetFont();
