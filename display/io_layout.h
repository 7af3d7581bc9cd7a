// Text layout in windows: walks a window's expanded text, interprets the layout codes (line
// ends, alignment, margins, tabs, fonts, colours), breaks the text into lines between the
// margins, places inline buttons, graphics, input fields and text links as window objects and
// draws the words line by line. Window drawing calls it on every draw, the text output once
// with the layout-only flag to make a text's inline objects. Keeps, beside each window, the
// icon list the text output fills and the line-start table of the text scroll bar.
#pragma once
#include <cstdint>

#include "units/d2.v1/d2_calls.h"

struct gfx_Surface;

constexpr int32_t IO_MAX_ICONS = 64;
constexpr int32_t IO_ICON_CHARS = 256; // a link or field text kept with its icon entry
constexpr int32_t IO_MAX_LINES = 1024; // line starts kept per window
constexpr int32_t IO_LINE_ENTRIES = 33;
constexpr int32_t IO_WORD_CHARS = 255;

// Characters the text output leaves for the layout.
constexpr char IO_CHAR_CURRENCY = 20; // the currency sign of %a
constexpr char IO_CHAR_DOLLAR = 21;   // a literal '$' (drawn as '$', never a code)
constexpr char IO_CHAR_PERCENT = 22;  // a literal '%' (the fonts draw it)

// Layout alignments (the window flag bits they stand for).
enum : int32_t {
  IO_ALIGN_DEFAULT = 0,
  IO_ALIGN_RIGHT = 64,
  IO_ALIGN_JUSTIFY = 128,
  IO_ALIGN_CENTRE = 256,
};

// Window flags read by the layout beside those of d2_win.h.
enum : uint32_t {
  IO_WF_TITLE = 0x0008,
  IO_WF_SCROLLBAR = 0x0020,
  IO_WF_AUTO_WIDTH = 0x2000,
};

// What an icon entry holds: none (-1), an archive graphic, a text (id or kept string), an
// object made from it, or an input field's slot.
enum io_IconKind : uint8_t {
  IO_ICON_NONE,
  IO_ICON_GRAPHIC,
  IO_ICON_TEXT,
  IO_ICON_OBJECT,
  IO_ICON_FIELD,
};

struct io_Icon {
  io_IconKind kind;
  int32_t value; // graphic, text id (-1: the kept string), object handle or field slot
  char text[IO_ICON_CHARS];
};

// The text state kept beside a window (never leaves memory).
struct io_WinText {
  int32_t placeholder; // the window's placeholder when this was set up: a new window starts clean
  io_Icon icons[IO_MAX_ICONS];
  int32_t icon_count;
  int16_t line_start[IO_MAX_LINES];
  int32_t line_total;
  int32_t last_object_count;
};

// Every window's record back to empty.
void io_ResetLayout();
// The record of an open window (emptied when the slot holds a new window), null otherwise.
io_WinText* io_GetWinText(int32_t window);

// d2_DrawWinText (declared in units/d2.v1/d2_calls.h) lays out and draws the window's text
// (null surface or d2_LayoutOnly: lay out only); it returns the window's object count
// afterwards, -1 for no window. d2_WinLineStart gives the text offset at which a laid-out
// line starts, -1 when unknown.
// Draws the pending line at y between left and right and empties it (only empties it when
// laying out).
void d2_FlushWinLine(int32_t x, int32_t y, gfx_Surface* surface, int32_t window, int32_t last_line, int32_t alignment,
                     int32_t left, int32_t right);
// Every text button of the window gets the same width (the widest + 8 from 120 on, else 128).
void d2_EqualizeTextButtons(int32_t window);
