// Font text drawing in the current font. A line of the box drawing holds at most 16 words of
// at most 95 characters: longer words are cut into pieces and a full word table ends the line,
// so names of any length are safe here.
#include "units/d2.v1/d2_font.h"

#include <algorithm>
#include <cstring>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Measures, wraps and draws text from banks of shapes in which the character code is the shape's
// number. The current font, its line height and its spacings are shared variables, so whoever
// changes the font affects all later drawing. The two drawing functions leave the extent of the
// text in d2_TextMeasure; given a null surface they measure without drawing, which d2_DrawText
// uses on itself to size a backdrop. A '~' is a control character for line breaks and has no glyph
// drawn.
d2_Measure d2_TextMeasure;
shp_Bank* d2_FontBank;
int32_t d2_LineHeight;
int32_t d2_WordSpacing = 4, d2_LetterSpacing = 2;

namespace {

struct Glyph {
  const shp_Shape* shape;
  int32_t bearing, advance;
};

// A character without a shape gets zero bearing and advance, so it takes up no more than the
// letter spacing.
Glyph glyph_of(const shp_Bank* bank, uint8_t c) {
  const shp_Shape* s = bank ? shp_GetShape(bank, c) : nullptr;
  if (!s) return {nullptr, 0, 0};
  return {s, shp_ShapeBox(s, 0), shp_ShapeBox(s, 2)};
}

// Word spacing is 8 for "_FONT" and the entry two places after it, and 4 for others. The lookup
// can end at another entry than the one asked for, so the kind is tested on the resolved entry
// before the cast.
const shp_Bank* font_bank(int32_t font, int32_t* word_spacing) {
  int32_t standard = d2_FindGfx("_FONT");
  *word_spacing = (standard >= 0 && (font == standard || font == standard + 2)) ? 8 : 4;
  if (d2_FileObjs && font >= 0 && font < d2_FileObjCount) {
    void* data = nullptr;
    int32_t resolved = font;
    d2_GetGfxEx(font, &data, &resolved);
    if (resolved >= 0 && resolved < d2_FileObjCount && d2_FileObjs[resolved].kind == D2_KIND_FONT)
      return static_cast<const shp_Bank*>(data);
  }
  // Not a font: the current one.
  *word_spacing = d2_WordSpacing;
  return d2_FontBank;
}

// Draws one glyph with the flags' extras.
void draw_glyph(int32_t x, int32_t y, gfx_Surface* s, uint8_t c, uint32_t flags) {
  const shp_Bank* b = d2_FontBank;
  // The shadow is drawn first so that the glyph covers it where they overlap. Of the two later
  // overlays, bright wins over shade.
  if (flags & D2_TF_SHADOW) shp_ShowShapeShadow(x + 6, y + 6, s, b, c);
  if (flags & D2_TF_COLOUR)
    shp_ShowShapeSolid(x, y, s, b, c);
  else
    shp_ShowShapeFromBank(x, y, s, b, c);
  if (flags & D2_TF_BRIGHT)
    shp_ShowShapeBright(x, y, s, b, c);
  else if (flags & D2_TF_SHADE)
    shp_ShowShapeShadow(x, y, s, b, c);
}

// Holds one word or a piece of one, with a byte for the end mark. It is copied by value when it is
// carried to the next line.
struct Word {
  char s[D2_WORD_CHARS + 1];
  int32_t len;
  int32_t width;
};

int32_t word_width(const char* s) { return d2_GetTextWidth(s, d2_FontEntry); }

} // namespace

void d2_ResetFont() {
  d2_TextMeasure = {};
  d2_FontBank = nullptr;
  d2_LineHeight = 0;
  d2_WordSpacing = 4;
  d2_LetterSpacing = 2;
}

void d2_EnsureFont() {
  if (d2_FontBank && d2_FontEntry >= 0) return;
  int32_t f = d2_FindGfx("_FONT");
  if (f >= 0) d2_SetFont(f);
}

// The bearing pulls a glyph towards its neighbour, so it is skipped for the first character and
// after a space. Two glyphs with advance 10 and bearing 1 at letter spacing 2 make 12 + 11, plus a
// closing 2, so 25. Null gives 0, but an empty text still gives the letter spacing.
int32_t d2_GetTextWidth(const char* text, int32_t font) {
  if (!text) return 0;
  int32_t word = 4;
  const shp_Bank* bank = font_bank(font, &word);
  int32_t w = 0;
  for (int32_t i = 0; text[i]; i++) {
    uint8_t c = uint8_t(text[i]);
    if (c == '~') continue;
    Glyph g = glyph_of(bank, c);
    if (i > 0 && text[i - 1] != ' ') w -= g.bearing;
    w += g.advance + d2_LetterSpacing;
    if (c == ' ') w += word;
  }
  return w + d2_LetterSpacing;
}

// Draws without wrapping and stops at the screen's right edge. A space moves on by the word
// spacing less its bearing and not by its advance, so the measured width can differ from
// d2_GetTextWidth.
int32_t d2_DrawTextLine(int32_t x, int32_t y, gfx_Surface* s, const char* text, uint32_t flags) {
  d2_EnsureFont();
  int32_t start = x;
  for (int32_t i = 0; text && text[i] && x < d2_ScreenWidth; i++) {
    uint8_t c = uint8_t(text[i]);
    Glyph g = glyph_of(d2_FontBank, c);
    x -= g.bearing;
    if (c == '~') continue;
    if (c == ' ') {
      x += d2_WordSpacing;
      continue;
    }
    if (s) draw_glyph(x, y, s, c, flags);
    x += g.advance + d2_LetterSpacing;
  }
  d2_TextMeasure.width = x - start;
  d2_TextMeasure.height = d2_LineHeight;
  return d2_LineHeight;
}

// Breaks the text into lines of the given width and returns the height used. The height passed in
// does not limit the lines. With a backdrop flag the text runs through twice, once to measure and
// once to draw.
int32_t d2_DrawText(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* s, const char* text,
                    uint32_t flags) {
  // 9999 is larger than any expected left edge, so the first line's own edge replaces it. The
  // measure is set back the same way after the trial run.
  d2_TextMeasure = {0, 0, 9999, y};
  d2_EnsureFont();
  if (!text) return 0;
  if ((flags & (D2_TF_BACKDROP | D2_TF_BACKDROP_INSIDE)) && s) {
    // The backdrop flags are taken out for the trial run; together with the null surface this
    // keeps the call from repeating itself.
    d2_DrawText(x, y, width, height, nullptr, text, flags & ~uint32_t(D2_TF_BACKDROP | D2_TF_BACKDROP_INSIDE));
    d2_Measure m = d2_TextMeasure;
    if (flags & D2_TF_BACKDROP_INSIDE) {
      // Moves a box that overhangs the screen back inside: at width 800, a box 150 wide at 700
      // shifts by -50. The measure shifts along, so no second trial run is needed.
      int32_t dx = 0, dy = 0;
      if (x + width > d2_ScreenWidth) dx = d2_ScreenWidth - (x + width);
      if (y + m.height > d2_ScreenHeight) dy = d2_ScreenHeight - (y + m.height);
      x += dx, y += dy;
      m.left += dx, m.top += dy;
    }
    const shp_Window& c = shp_ClipWindow;
    // The backdrop is drawn if it fits wholly into the clip window; otherwise the text appears
    // without one.
    if (m.width > 0 && m.height > 0 && m.left >= c.x0 && m.top >= c.y0 && m.left + m.width <= c.x1 &&
        m.top + m.height <= c.y1) {
      // The texture lands on the display's frame: text drawn into another surface gets its
      // backdrop there, darkened by the shape layer.
      bool drawn = false;
      if (d2_Transparency && s == d2_WorkSurface) {
        // The surface is unlocked for the texture and locked for the darkening, and both ways end
        // with the lock state they found.
        int32_t was_locked = s->locked;
        gfx_UnlockSurface(s);
        drawn = d3_DrawTexture2D(d2_Transparency, m.left + m.width / 2, m.top + m.height / 2, 0.0f,
                                 float(m.width) / float(d2_Transparency->size),
                                 float(m.height) / float(d2_Transparency->size), 0.7f);
        if (was_locked) gfx_LockSurface(s);
      }
      if (!drawn) {
        int32_t was_locked = s->locked;
        gfx_LockSurface(s);
        shp_DarkenRect(m.left, m.top, m.width, m.height, s);
        if (!was_locked) gfx_UnlockSurface(s);
      }
    }
    d2_TextMeasure = {0, 0, 9999, y};
  }
  const int32_t lh = d2_LineHeight, ws = d2_WordSpacing;
  Word words[D2_LINE_WORDS];
  Word carry = {};
  const char* p = text;
  int32_t cy = y;
  int32_t guard = 0;
  // Each pass lays out one line. carry holds what the line before could not take and goes ahead of
  // the remaining text.
  while ((carry.len || *p) && guard++ < 65536) {
    int32_t n = 0, lw = 0;
    while (n < D2_LINE_WORDS) {
      Word& w = words[n];
      if (carry.len) {
        w = carry;
        carry.len = 0;
      } else {
        if (!*p) break;
        // A longer word is cut at the array's limit and its rest is read as the next word.
        w.len = 0;
        while (*p && *p != ' ' && w.len < D2_WORD_CHARS) w.s[w.len++] = *p++;
        if (*p == ' ') p++;
      }
      w.s[w.len] = 0;
      // A '~' at the end of a word forces a new line after it.
      bool forced = w.len > 0 && w.s[w.len - 1] == '~';
      if (forced) w.s[--w.len] = 0; // the forced end is not drawn
      w.width = word_width(w.s);
      lw += (n ? ws : 0) + w.width;
      n++;
      if (forced || lw >= width || (!*p && !carry.len)) break;
    }
    if (n == 0) break;
    // A line wider than the box: break the last word at a '~' or '-', or move it on.
    if (lw > width) {
      Word& last = words[n - 1];
      int32_t rest_width = lw - last.width;
      bool fixed = false;
      // Searches from the back for the last break that fits. It starts one before the final
      // character, so something is left to carry: "Donau~dampf" becomes "Donau-" with "dampf" on
      // the next line.
      for (int32_t i = last.len - 2; i >= 0 && !fixed; i--) {
        if (last.s[i] != '~' && last.s[i] != '-') continue;
        Word head = {};
        memcpy(head.s, last.s, size_t(i + 1));
        head.s[i] = '-';
        head.len = i + 1;
        head.width = word_width(head.s);
        if (rest_width + head.width > width) continue;
        carry = {};
        carry.len = last.len - i - 1;
        memcpy(carry.s, last.s + i + 1, size_t(carry.len));
        last = head;
        lw = rest_width + head.width;
        fixed = true;
      }
      // Without a fitting break the whole word moves on, but not when it is alone on its line,
      // since it would be carried again and again.
      if (!fixed && n > 1) {
        carry = last;
        n--;
        lw = rest_width - ws;
      }
    }
    int32_t lx = x;
    // Centring applies if the line fits: 60 in a box of 100 starts 20 in. Right alignment has no
    // such test, so a line that is too wide starts left of the box.
    if ((flags & D2_TF_CENTRE) && lw <= width)
      lx = x + (width - lw) / 2;
    else if (flags & D2_TF_RIGHT)
      lx = x + width - lw;
    d2_TextMeasure.left = std::min(d2_TextMeasure.left, lx);
    int32_t cx = lx, line_end = lx;
    for (int32_t k = 0; k < n; k++) {
      const Word& w = words[k];
      if (k) cx += ws;
      bool wide = w.width > width;
      for (int32_t i = 0; i < w.len; i++) {
        uint8_t c = uint8_t(w.s[i]);
        if (c == '~') continue;
        Glyph g = glyph_of(d2_FontBank, c);
        if (i > 0) cx -= g.bearing;
        // A word wider than the box goes on over the next lines.
        if (wide && i > 0 && cx + g.advance > x + width) {
          line_end = std::max(line_end, cx);
          cy += lh;
          cx = x;
        }
        if (s && c != ' ') draw_glyph(cx, cy, s, c, flags);
        cx += g.advance + d2_LetterSpacing;
      }
    }
    line_end = std::max(line_end, cx);
    d2_TextMeasure.width = std::max(d2_TextMeasure.width, line_end - lx);
    cy += lh;
  }
  // No line was laid out, so the starting value gives way to the box's own edge.
  if (d2_TextMeasure.left == 9999) d2_TextMeasure.left = x;
  d2_TextMeasure.top = y;
  d2_TextMeasure.height = cy - y;
  return std::max(d2_TextMeasure.height, 0);
}
