// Text layout in windows. One pass per draw over the window's text; the pass keeps nothing
// between draws except what it stores in the window (the text, the icon entries turned into
// objects, the line-start table, the content bottom). A full line buffer is drawn as a wrapped
// line, so no text is lost however many words a line holds.
#include "display/io_layout.h"

#include <algorithm>
#include <cstring>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "platform/txt.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Pixels taken off the right edge of the text area when the window has a scrollbar. TITLE is
// likewise added to the top for a titled window.
constexpr int32_t SCROLLBAR = 12;
constexpr int32_t TITLE = 12;
constexpr int32_t OBJECT_GAP = 6;
constexpr int32_t BUTTON_GAP = 7;
// Bit in an entry's style: the word is drawn in the entry's own colour instead of with the font's
// plain shapes.
constexpr uint8_t STYLE_COLOUR = 0x40;
// Upper bound on the rounds of the parse loop and of place_word, so a text that makes no progress
// still ends.
constexpr int32_t GUARD = 1 << 16;

enum EntryKind : uint8_t { E_WORD, E_TAB, E_M, E_OPEN, E_CLOSE };

// One item of the line being collected. Position is not stored: d2_FlushWinLine works it out from
// the widths once the line is complete, because alignment depends on the whole line.
struct Entry {
  char text[IO_WORD_CHARS + 1];
  uint8_t red, green, blue;
  uint8_t style;
  int16_t width; // a tab's position
  EntryKind kind;
};

// Indexed by the digit of the colour code: $0FF to $8FF pick a row, while $9FF or $FF without a
// digit switches the colour off.
constexpr uint8_t COLOURS[9][3] = {{220, 0, 0},     {0, 220, 0},   {0, 0, 220},   {255, 255, 0}, {255, 0, 168},
                                   {255, 255, 255}, {168, 168, 168}, {0, 255, 196}, {150, 3, 3}};

// Indexed by window number. A record belongs to its window only while the placeholders match,
// which io_GetWinText checks.
io_WinText g_text[D2_MAX_WINS];
// One line buffer serves every window, so a line must be flushed before another window's text is
// laid out. d2_FlushWinLine empties it.
Entry g_line[IO_LINE_ENTRIES];
int32_t g_entries;

// True for the links that text_link makes. Their text is part of the window's words, so words must
// not flow around them.
bool drawn_by_text(const d2_Obj* o) { return o->text_by_window != 0; }

// Objects of the window that words flow around: in the band of rows y ... y + height.
template <typename F>
void each_band_object(const d2_Win* w, int32_t y, int32_t height, F f) {
  for (int32_t i = 0; i < w->object_count; i++) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (!o || drawn_by_text(o) || o->kind == D2_OBJ_WINDOW) continue;
    // The ranges are half-open: an object at y 10 with height 12 covers rows 10 to 21 and does not
    // touch a band that starts at 22.
    if (o->y < y + height && o->y + o->height > y) f(o);
  }
}

// Returns the advance and stores the bearing. A missing bank or shape gives 0 for both, so such a
// character takes no room beyond the letter spacing.
int32_t glyph_advance(const shp_Bank* b, uint8_t c, int32_t* bearing) {
  const shp_Shape* s = b ? shp_GetShape(b, c) : nullptr;
  *bearing = s ? shp_ShapeBox(s, 0) : 0;
  return s ? shp_ShapeBox(s, 2) : 0;
}

// State of one draw. Positions are on the screen, and y already has the scroll offset taken off,
// so lines scrolled out above get a y above the window's top.
struct Pass {
  d2_Win* w = nullptr;
  io_WinText* t = nullptr;
  gfx_Surface* s = nullptr;
  int32_t left = 0, right = 0, top = 0;
  int32_t x = 0, y = 0;
  int32_t line_height = 0;
  // Height that the next line end has to advance to clear an inline text button. $A without a
  // digit from 1 to 8, $N and $Y use it and set it back to 0; a wrap leaves it standing.
  int32_t pending = 0;
  int32_t align = 0;
  uint8_t style = 0;
  uint8_t red = 0, green = 0, blue = 0;
  // Index of the next icon entry. Codes take entries in text order, so this must stay in step with
  // the codes already passed.
  int32_t icon = 0;
  bool percent = false;
  bool button_made = false;
  int32_t lines = 0;
  int32_t m_width = 0;
  int32_t widest = 0; // auto-width: the right end of the widest line
  int32_t line_start_offset = 0;
};

int32_t text_len(const d2_Win* w) { return int32_t(strnlen(w->text, D2_WIN_TEXT_SIZE - 1)); }

// Draws the collected entries but leaves the cursor where it is; the caller starts the new line. A
// nonzero last marks the end of a paragraph, which is not justified.
void flush(Pass& p, int32_t last) {
  if (g_entries > 0) {
    int32_t end = p.x;
    p.widest = std::max(p.widest, end);
  }
  d2_FlushWinLine(p.left, p.y, p.s, p.w->index, last, p.align, p.left, p.right);
}

// Counts from first_line, so the table numbers lines from the start of the text even when the draw
// begins further down. Lines beyond the table are laid out but not recorded.
void record_line(Pass& p, int32_t offset) {
  int32_t index = p.w->first_line + p.lines;
  if (index < 0 || index >= IO_MAX_LINES) return;
  p.t->line_start[index] = int16_t(offset);
  p.t->line_total = index + 1;
}

// A line end made by the text: advance by `advance`, count it, note where the next begins.
void line_end(Pass& p, int32_t advance, int32_t offset) {
  p.x = p.left;
  p.y += advance;
  p.lines++;
  record_line(p, offset);
}

void wrap(Pass& p, int32_t offset) {
  flush(p, 0);
  line_end(p, p.line_height, offset);
}

// The entry counts as used as soon as it is fetched. Codes therefore fetch theirs before checking
// its kind, or the codes after them would get the wrong entries.
io_Icon* next_icon(Pass& p) {
  if (p.icon >= p.t->icon_count) return nullptr;
  return &p.t->icons[p.icon++];
}

void add_entry(Pass& p, EntryKind kind, const char* text, int32_t width, int32_t offset) {
  // A full buffer goes out as a wrapped line first.
  if (g_entries == IO_LINE_ENTRIES) wrap(p, offset);
  Entry& e = g_line[g_entries++];
  e = {};
  e.kind = kind;
  if (text) {
    size_t n = strnlen(text, IO_WORD_CHARS);
    memcpy(e.text, text, n);
    e.text[n] = 0;
  }
  e.width = int16_t(width);
  e.style = p.style;
  e.red = p.red, e.green = p.green, e.blue = p.blue;
}

int32_t current_font() { return d2_FontEntry >= 0 ? d2_FontEntry : 0; }
int32_t measure(const char* word) { return d2_GetTextWidth(word, current_font()); }

// Where words go after the objects standing in the line at the cursor.
void push_past_objects(Pass& p, int32_t width, int32_t offset) {
  for (int32_t guard = 0; guard < D2_WIN_OBJS; guard++) {
    int32_t to = -1;
    each_band_object(p.w, p.y, p.line_height, [&](const d2_Obj* o) {
      if (o->x < p.x + width && o->x + o->width > p.x) to = std::max(to, o->x + o->width + OBJECT_GAP);
    });
    if (to < 0) return;
    p.x = to;
    if (p.x + width <= p.right) return;
    wrap(p, offset);
    if (guard > 0) return; // a fresh line that still meets an object: take it as it is
  }
}

// Puts one word into the line, changing the caller's buffer when the word is split. The wrap, if
// needed, comes before add_entry, so the old line is drawn without the word.
void place_word(Pass& p, char* word, int32_t offset) {
  for (int32_t guard = 0; word[0] && guard < GUARD; guard++) {
    int32_t width = measure(word);
    char rest[IO_WORD_CHARS + 1] = {};
    if (p.x + width > p.right) {
      // An auto-width window grows by the word's full width instead of wrapping, until the word
      // would reach the screen's edge. Then it is stretched to that edge and the text wraps.
      if (p.w->flags & IO_WF_AUTO_WIDTH) {
        if (p.x + width < d2_ScreenWidth) {
          d2_ResizeWin(p.w->width + width, p.w->height, p.w->index);
          p.right += width;
        } else {
          d2_ResizeWin(d2_ScreenWidth - p.w->x, p.w->height, p.w->index);
          wrap(p, offset);
        }
      } else {
        int32_t len = int32_t(strlen(word));
        bool broke = false;
        // Searches from the right for the last '~' or '-' whose head still fits. "Stadt~tor"
        // becomes "Stadt-" on this line and "tor" on the next. The search starts at len - 2
        // because a break after the last character would leave nothing over.
        for (int32_t i = len - 2; i >= 0 && !broke; i--) {
          if (word[i] != '~' && word[i] != '-') continue;
          char head[IO_WORD_CHARS + 1];
          memcpy(head, word, size_t(i + 1));
          head[i] = '-';
          head[i + 1] = 0;
          int32_t hw = measure(head);
          if (p.x + hw > p.right) continue;
          add_entry(p, E_WORD, head, hw, offset);
          // len - i bytes take in the terminator: for "Stadt~tor" len is 9 and i is 5, so 4 bytes
          // are copied, "tor" and its zero.
          memcpy(rest, word + i + 1, size_t(len - i));
          broke = true;
        }
        // A word alone on a fresh line stays there, however wide.
        if (broke || g_entries > 0 || p.x > p.left) wrap(p, offset);
        if (broke) {
          memmove(word, rest, strlen(rest) + 1);
          // The remainder goes round again on the new line and may be split once more.
          continue;
        }
      }
    }
    push_past_objects(p, width, offset);
    add_entry(p, E_WORD, word, width, offset);
    p.x += width + d2_WordSpacing;
    return;
  }
}

// Removes n characters at offset from the window's text.
void cut(d2_Win* w, int32_t offset, int32_t n) {
  int32_t len = text_len(w);
  if (offset < 0 || n <= 0 || offset + n > len) return;
  memmove(w->text + offset, w->text + offset + n, size_t(len - offset - n + 1));
}

// A bracketed label at `at`: its text into out, and its length with the brackets; 0 when there
// is no '[' there or no ']' after it.
int32_t label_at(const d2_Win* w, int32_t at, char* out, int32_t size) {
  if (w->text[at] != '[') return 0;
  const char* close = static_cast<const char*>(memchr(w->text + at, ']', size_t(text_len(w) - at)));
  if (!close) return 0;
  int32_t n = int32_t(close - (w->text + at)) - 1;
  int32_t k = std::min(n, size - 1);
  memcpy(out, w->text + at + 1, size_t(k));
  out[k] = 0;
  return n + 2;
}

// Turns a screen position into one within the window's content. Adding the scroll offset back
// makes the result the same however far the window is scrolled: y 150 in a window at 100 scrolled
// by 30 gives 80.
int32_t rel_x(const Pass& p, int32_t x) { return x - p.w->x + p.w->scroll_x; }
int32_t rel_y(const Pass& p, int32_t y) { return y - p.w->y + p.w->scroll_y; }

// %ia / %in: an inline text button. Returns the offset to go on from.
int32_t text_button(Pass& p, int32_t at, bool cancel) {
  char label[D2_BUTTON_LABEL];
  int32_t n = label_at(p.w, at, label, sizeof label);
  io_Icon* e = next_icon(p);
  if (e && e->kind == IO_ICON_OBJECT) {
    if (const d2_Obj* o = d2_GetObj(e->value)) p.pending = o->height + BUTTON_GAP;
    return at;
  }
  if (!n || !e || e->kind != IO_ICON_NONE) return at; // no label: the code is passed over
  int32_t graphic = d2_FindGfx("_BUTTON_RED");
  int32_t h = graphic >= 0 ? d2_AddTextButton(rel_x(p, p.x), rel_y(p, p.y), graphic, label, p.w->index) : -1;
  d2_Obj* o = d2_GetObj(h);
  // The button could not be made: its label is stepped over rather than drawn as words. Text and
  // entry are unchanged, so the next draw tries again.
  if (!o) return at + n;
  cut(p.w, at, n);
  if (cancel) o->display_flags |= D2_DF_CANCEL;
  e->kind = IO_ICON_OBJECT;
  e->value = h;
  p.x += o->width;
  p.pending = o->height + BUTTON_GAP;
  p.button_made = true;
  return at;
}

// %ii %ib %ic %it: an inline graphic.
int32_t inline_graphic(Pass& p, int32_t at, char kind) {
  io_Icon* e = next_icon(p);
  char label[D2_LABEL_SIZE] = {};
  int32_t n = kind == 't' ? label_at(p.w, at, label, sizeof label) : 0;
  if (!e || e->kind != IO_ICON_GRAPHIC || e->value < 0) return at;
  int32_t g = e->value;
  // The test for d2_GfxMisc >= 0 matters: at -1 the comparison with d2_GfxMisc + 1 would match
  // graphic 0.
  int32_t dy = (g == 1210 || (d2_GfxMisc >= 0 && (g == d2_GfxMisc || g == d2_GfxMisc + 1))) ? 2 : 0;
  int32_t h = d2_AddObj(rel_x(p, p.x), rel_y(p, p.y + dy), g, p.w->index);
  d2_Obj* o = d2_GetObj(h);
  e->kind = IO_ICON_NONE;
  e->value = -1;
  if (!o) return at;
  if (o->width > p.w->width) {
    d2_DeleteObj(h);
    return at;
  }
  // The width is known only after the object exists, so it is created at the cursor and moved if
  // it passes the margin. d2_MoveObj gets screen positions here, while d2_AddObj gets positions
  // within the window.
  if (p.x + o->width > p.right) {
    wrap(p, at);
    d2_MoveObj(p.x, p.y + dy, h);
  }
  if (kind == 'b') o->button = 1;
  if (kind == 'c') o->toggle = 1;
  if (kind == 't' && n) {
    o->button = 1;
    o->display_flags = D2_DF_HIGHLIGHT | D2_DF_MOUSE;
    o->font = p.w->font;
    d2_SetButtonText(h, label);
    cut(p.w, at, n);
  }
  p.x += o->width;
  return at;
}

// %l: a text link whose text goes into the window's text here.
int32_t text_link(Pass& p, int32_t at) {
  io_Icon* e = next_icon(p);
  if (!e || e->kind != IO_ICON_TEXT) return at;
  const char* text = e->value >= 0 ? (e->value < TXT_MAX_TEXTS ? txt_Texts[e->value] : nullptr) : e->text;
  e->kind = IO_ICON_NONE;
  e->value = -1;
  int32_t h = d2_AddTextLink(rel_x(p, p.x), rel_y(p, p.y), "", p.w->index);
  d2_Obj* o = d2_GetObj(h);
  if (!o) return at;
  o->text_by_window = 1;
  // An empty span at this offset is set before the text is given to the link. The function returns
  // the same offset, so the text now standing there is read as ordinary words.
  o->span_start = at;
  o->span_len = 0;
  d2_SetTextLinkText(h, text ? text : "");
  return at;
}

// %mt, %nmt: a cycling choice field whose shown text goes into the window's text.
int32_t choice_field(Pass& p, int32_t at, int32_t count) {
  io_Icon* first = next_icon(p);
  io_Icon* shown = next_icon(p);
  if (!first || !shown) return at;
  if (first->kind == IO_ICON_TEXT) {
    int32_t h = d2_AddInputIcon(rel_x(p, p.x), rel_y(p, p.y), 8, p.line_height, D2_FF_CYCLE, p.w->index);
    const d2_Obj* o = d2_GetObj(h);
    d2_InputIcon* f = o ? d2_GetInputIcon(o->kind_value) : nullptr;
    if (!f) return at;
    f->first_entry = first->value;
    f->shown_entry = shown->kind == IO_ICON_TEXT ? shown->value : first->value;
    f->choice_count = count;
    f->text_place = p.w->text + at;
    f->text_place_len = 0;
    d2_SetInputText(f->slot, f->shown_entry);
    first->kind = IO_ICON_NONE, first->value = -1;
    shown->kind = IO_ICON_FIELD, shown->value = f->slot;
    return at;
  }
  if (shown->kind == IO_ICON_FIELD)
    if (d2_InputIcon* f = d2_GetInputIcon(shown->value)) {
      // text_place points into the window's text, where cuts earlier in the text shift everything
      // behind them, so it is set anew on each draw along with the field's position.
      f->text_place = p.w->text + at;
      d2_MoveObj(p.x, p.y, f->object);
    }
  return at;
}

// %m: a number input field.
int32_t number_field(Pass& p, int32_t at) {
  io_Icon* e = next_icon(p);
  if (!e || e->kind != IO_ICON_NONE) return at;
  int32_t x = p.x + (p.x != p.left ? OBJECT_GAP : 0);
  int32_t h = d2_AddInputIcon(rel_x(p, x), rel_y(p, p.y), 16, p.line_height, D2_FF_NUMBER | D2_FF_MIN25, p.w->index);
  const d2_Obj* o = d2_GetObj(h);
  if (!o) return at;
  e->kind = IO_ICON_FIELD;
  e->value = o->kind_value;
  p.x = x + o->width + OBJECT_GAP;
  return at;
}

// %t: a text input field holding the entry's text.
int32_t text_field(Pass& p, int32_t at) {
  io_Icon* e = next_icon(p);
  if (!e || e->kind != IO_ICON_TEXT) return at;
  const char* text = e->value >= 0 ? (e->value < TXT_MAX_TEXTS ? txt_Texts[e->value] : nullptr) : e->text;
  if (!text) text = "";
  // At least 1 pixel wide, so an empty text still gives the field a width.
  int32_t width = std::max(measure(text), 1);
  int32_t h = d2_AddInputIcon(rel_x(p, p.x), rel_y(p, p.y), width, p.line_height, D2_FF_TEXT, p.w->index);
  const d2_Obj* o = d2_GetObj(h);
  e->kind = IO_ICON_NONE;
  e->value = -1;
  if (d2_InputIcon* f = o ? d2_GetInputIcon(o->kind_value) : nullptr) d2_CopyInputText(f, text);
  return at;
}

// A doubled '%' does not end a word, since read_word turns it into one literal sign. With percent
// set, a single '%' is literal too.
bool ends_word(const char* s, bool percent) {
  char c = *s;
  if (!c || c == ' ' || c == '$') return true;
  return c == '%' && s[1] != '%' && !percent;
}

// Reads the word at `at` into out (literal characters made drawable); returns its end.
int32_t read_word(const char* text, int32_t at, bool percent, char* out) {
  // The first character is accepted even if it is a code sign, because the caller has already
  // ruled out a code there. "5%%" gives "5%". A word longer than the buffer is returned in pieces,
  // the next call going on from the returned offset.
  int32_t n = 0;
  while (n < IO_WORD_CHARS) {
    if (n > 0 && ends_word(text + at, percent)) break;
    if (!text[at] || text[at] == ' ') break;
    char c = text[at];
    if (c == '%' && text[at + 1] == '%' && !percent) at++;
    out[n++] = c == IO_CHAR_DOLLAR ? '$' : c;
    at++;
  }
  out[n] = 0;
  return at;
}

// The line height has to follow the font, or wraps would use the old one. The pass's m_width is
// left alone, so tabs and indents keep the measure of the font the draw began with.
void set_font(Pass& p, int32_t entry) {
  d2_SetFont(entry);
  p.line_height = d2_LineHeight;
}

void draw_indicator(const Pass& p) {
  if (!p.s || d2_LayoutOnly || d2_GfxWinIcons < 0) return;
  const shp_Bank* b = static_cast<const shp_Bank*>(d2_GetGfx(d2_GfxWinIcons));
  if (!b) return;
  const d2_Win* w = p.w;
  int32_t visible = w->height - (p.top - w->y);
  // At least 1, as it is the divisor below. With 200 visible rows, a content bottom of 500 and a
  // scroll of 150, span is 300 and the mark stands at 184 * 150 / 300 = 92 rows below the top.
  int32_t span = std::max(1, w->content_bottom - visible);
  int32_t at = std::clamp(w->scroll_y, 0, span);
  int32_t y = p.top + int32_t(int64_t(std::max(visible - 16, 0)) * at / span);
  shp_ShowShapeFromBank(p.right + 1, y, p.s, b, 5);
}

} // namespace

void io_ResetLayout() {
  for (io_WinText& t : g_text) t = {};
  // A zeroed record would match a window whose placeholder is 0, so -1 marks it as belonging to
  // none.
  for (io_WinText& t : g_text) t.placeholder = -1;
  g_entries = 0;
}

io_WinText* io_GetWinText(int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return nullptr;
  io_WinText* t = &g_text[window];
  // A different placeholder means that the window number has been given to another window, so the
  // former window's icon entries and line table are dropped before use.
  if (t->placeholder != w->placeholder) {
    *t = {};
    t->placeholder = w->placeholder;
  }
  return t;
}

// Keeps the placeholder, so the emptied record still counts as this window's.
void io_ClearWinText(int32_t window) {
  io_WinText* t = io_GetWinText(window);
  if (!t) return;
  int32_t placeholder = t->placeholder;
  *t = {};
  t->placeholder = placeholder;
}

int32_t d2_WinLineStart(int32_t window, int32_t line) {
  io_WinText* t = io_GetWinText(window);
  if (!t || line < 0 || line >= t->line_total || line >= IO_MAX_LINES) return -1;
  return t->line_start[line];
}

void d2_EqualizeTextButtons(int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  int32_t widest = 0;
  for (int32_t i = 0; i < w->object_count; i++)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]))
      if (o->kind == D2_OBJ_TEXTBUTTON) widest = std::max<int32_t>(widest, o->width);
  // The common width is the widest button plus 8, but at least 128: a widest of 119 gives 128, one
  // of 130 gives 138.
  int32_t width = widest >= 120 ? widest + 8 : 128;
  // The buttons after a widened one on its row move along, so none covers the one before;
  // one that no longer fits before the right margin starts a row of its own below.
  const int32_t left = w->x + w->margins[0], right = w->x + w->width - w->margins[1];
  // Works through the buttons in object order with shift and drop kept per row. With left 10,
  // right 300, width 128 and 24-high buttons at 10, 90 and 170, the first ends at 138 and the
  // second moves to 144. The third would start at 278 and end at 406, so it goes to 10 and 24 + 7
  // = 31 lower.
  int32_t row = INT32_MIN, shift = 0, drop = 0, end = 0;
  bool first = true;
  for (int32_t i = 0; i < w->object_count; i++) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (!o || o->kind != D2_OBJ_TEXTBUTTON) continue;
    if (o->y != row) row = o->y, shift = 0, drop = 0, first = true;
    int32_t x = o->x + shift;
    if (!first && x < end + OBJECT_GAP) x = end + OBJECT_GAP;
    // A button already at the left margin is not dropped, since a new row would give it no more
    // room.
    if (x > left && x + width > right) {
      x = left;
      drop += o->height + BUTTON_GAP;
    }
    shift = x - o->x;
    if (shift || drop) d2_MoveObj(x, o->y + drop, o->index);
    d2_SetObjWidth(o->index, width);
    // Read after the move and the widening, so the next button is measured against the final
    // position.
    end = o->x + o->width;
    first = false;
  }
}

void d2_FlushWinLine(int32_t, int32_t y, gfx_Surface* s, int32_t window, int32_t last, int32_t alignment, int32_t left,
                     int32_t right) {
  int32_t n = g_entries;
  // Emptied before the early return, so that a layout pass without a surface also starts its next
  // line with an empty buffer.
  g_entries = 0;
  d2_Win* w = d2_GetWin(window);
  if (!w || n == 0 || !s || d2_LayoutOnly) return;
  int32_t align = alignment ? alignment : int32_t(w->flags & (IO_ALIGN_RIGHT | IO_ALIGN_JUSTIFY | IO_ALIGN_CENTRE));
  // When several alignment bits are set, right wins over justify and justify over centre. Without
  // any of them the line starts at the left.
  if (align & IO_ALIGN_RIGHT) align = IO_ALIGN_RIGHT;
  else if (align & IO_ALIGN_JUSTIFY) align = IO_ALIGN_JUSTIFY;
  else if (align & IO_ALIGN_CENTRE) align = IO_ALIGN_CENTRE;
  const int32_t lh = d2_LineHeight, ws = d2_WordSpacing, ls = d2_LetterSpacing;
  int32_t sum = 0, words = 0;
  // A tab's width is a screen position, not an extent, so it must not be added to the line's
  // length.
  for (int32_t i = 0; i < n; i++)
    if (g_line[i].kind != E_TAB) sum += g_line[i].width, words++;
  if (align != IO_ALIGN_RIGHT)
    each_band_object(w, y, lh, [&](const d2_Obj* o) { sum += ls + o->width + OBJECT_GAP; });
  int32_t x = left, gap = ws, extra = 0;
  // A paragraph's last line and a line without room for normal spacing are not stretched. For 200
  // pixels of room and three words totalling 179, the free 21 give a gap of 10 and an extra of 1,
  // so the gaps become 11 and 10.
  bool justify = align == IO_ALIGN_JUSTIFY && n >= 2 && !last && right - left - sum >= (n - 1) * ws;
  if (justify) {
    gap = (right - left - sum) / (n - 1);
    extra = (right - left - sum) % (n - 1);
  } else {
    sum += ws * (n - 1);
    if (align == IO_ALIGN_RIGHT) x = right - sum;
    if (align == IO_ALIGN_CENTRE) x = left + (right - left - sum) / 2;
  }
  const shp_Bank* b = d2_FontBank;
  for (int32_t i = 0; i < n; i++) {
    const Entry& e = g_line[i];
    if (e.kind == E_TAB) {
      x = e.width;
      continue;
    }
    if (e.kind == E_M) continue;
    if (e.kind == E_OPEN || e.kind == E_CLOSE) {
      if (b) shp_ShowShapeFromBank(x, y, s, b, 0);
      continue;
    }
    // Repeated because the place behind one object may lie inside another. Only the word's start
    // is tested here; its width was considered when the line was laid out.
    for (int32_t guard = 0; guard < D2_WIN_OBJS; guard++) {
      int32_t to = -1;
      each_band_object(w, y, lh, [&](const d2_Obj* o) {
        if (x >= o->x && x < o->x + o->width) to = std::max(to, o->x + o->width + OBJECT_GAP);
      });
      if (to < 0) break;
      x = to;
    }
    const int32_t start = x;
    if (e.style & STYLE_COLOUR) shp_SetSolidColour(e.red, e.green, e.blue);
    for (int32_t k = 0; e.text[k]; k++) {
      uint8_t c = uint8_t(e.text[k]);
      // '~' marks a possible break within a word and is not drawn; place_word puts a '-' there
      // when it does break.
      if (c == '~') continue;
      int32_t bearing = 0;
      int32_t advance = glyph_advance(b, c, &bearing);
      if (k > 0) x -= bearing;
      if (b) {
        if (e.style & STYLE_COLOUR)
          shp_ShowShapeSolid(x, y, s, b, c);
        else
          shp_ShowShapeFromBank(x, y, s, b, c);
      }
      x += advance + ls;
    }
    // Goes on from the word's start with the measured width rather than from where the last glyph
    // ended, so the spacing agrees with the layout.
    x = start + e.width + gap + (extra > 0 ? 1 : 0);
    if (extra > 0) extra--;
  }
}

// Lays out and draws the window's text in one pass and returns the object count, or -1 without a
// window. The pass also creates objects, changes the text and may resize or move the window, so it
// has effects even when nothing is drawn.
int32_t d2_DrawWinText(gfx_Surface* surface, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  io_WinText* t = io_GetWinText(window);
  if (!w || !t) return -1;
  d2_SetFont(w->font ? w->font : (d2_GfxFont >= 0 ? d2_GfxFont : 0));
  if (!w->text || !(w->flags & D2_WF_TEXT)) return w->object_count;
  Pass p;
  p.w = w;
  p.t = t;
  // Without a surface the flushes draw nothing, but wrapping, object creation and sizing still
  // run.
  p.s = d2_LayoutOnly ? nullptr : surface;
  p.line_height = d2_LineHeight;
  p.m_width = d2_GetTextWidth("M", current_font());
  p.left = w->x + w->margins[0];
  p.right = w->x + w->width - w->margins[1] - ((w->flags & IO_WF_SCROLLBAR) ? SCROLLBAR : 0);
  p.top = w->y + w->margins[2] + ((w->flags & IO_WF_TITLE) ? TITLE : 0);
  p.x = p.left;
  p.y = p.top - w->scroll_y;
  p.widest = p.left;
  // Narrows the caller's clip window to this window, so scrolled lines do not show outside it. It
  // has to be put back before returning.
  shp_Window saved = shp_ClipWindow;
  shp_SetClipWindow(std::max(saved.x0, int32_t(w->x)), std::max(saved.y0, int32_t(w->y)),
                    std::min(saved.x1, w->x + w->width), std::min(saved.y1, w->y + w->height));
  g_entries = 0;

  char* text = w->text;
  text[D2_WIN_TEXT_SIZE - 1] = 0;
  int32_t at = 0;
  // A start offset outside the text falls back to the beginning, and first_line goes with it so
  // that line numbers and offsets agree.
  if (w->text_start > 0 && w->text_start < text_len(w)) {
    at = w->text_start;
  } else {
    w->text_start = 0;
    w->first_line = 0;
  }
  if (w->first_line < 0 || w->first_line >= IO_MAX_LINES) w->first_line = 0;
  if (w->first_line == 0) {
    t->line_start[0] = int16_t(at);
    t->line_total = std::max(t->line_total, 1);
  }
  // Icon entries of the text before the first shown line are passed over.
  for (int32_t i = 0; i < at; i++) {
    if (text[i] != '$' && text[i] != '%') continue;
    int32_t q = i + 1;
    if (text[q] >= '0' && text[q] <= '9') q++;
    char c = text[q], d = c ? text[q + 1] : 0;
    // Has to count exactly as the codes below fetch entries: two for a choice field, one for the
    // others. The test of d is needed because strchr also finds the terminating zero.
    if (c == 'i' && d && strchr("abcint", d)) p.icon++;
    else if (c == 'l' || (c == 't' && text[i] == '%')) p.icon++;
    else if (c == 'm') p.icon += d == 't' ? 2 : 1;
  }

  for (int32_t guard = 0; guard < GUARD; guard++) {
    char c = text[at];
    if (!c) break;
    if (c == ' ') {
      at++;
      continue;
    }
    bool code = (c == '$' || c == '%') && !(c == '%' && p.percent);
    if (code) {
      const char lead = c;
      int32_t q = at + 1;
      int32_t n = -1;
      // One optional digit may stand between the sign and the letter; n stays -1 without it.
      if (text[q] >= '0' && text[q] <= '9') n = text[q++] - '0';
      const char letter = text[q];
      const char next = letter ? text[q + 1] : 0;
      int32_t after = q + 1; // past the letter
      bool handled = true;
      switch (letter) {
      case 'A':
        // Drawn as a paragraph's last line, so it is not justified. A digit from 1 to 8 then
        // advances that many lines, and otherwise a pending button height takes the place of the
        // line height.
        flush(p, 1);
        if (n >= 1 && n <= 8) {
          line_end(p, n * p.line_height, after);
        } else if (p.pending) {
          line_end(p, p.pending, after);
          p.pending = 0;
        } else {
          line_end(p, p.line_height, after);
        }
        p.style = 0;
        at = after;
        break;
      case 'N':
      case 'Y':
        if (lead != '$') {
          handled = false;
          break;
        }
        flush(p, 1);
        // $N advances one and a half lines and $Y half a line, for example 21 and 7 at a line
        // height of 14, unless a button's height is pending.
        line_end(p, p.pending ? p.pending : (letter == 'N' ? p.line_height * 3 / 2 : p.line_height / 2), after);
        p.pending = 0;
        if (letter == 'N') p.style = 0;
        at = after;
        break;
      case 'L':
        p.align = IO_ALIGN_DEFAULT;
        p.x = p.left;
        at = after;
        break;
      case 'R':
        // Flushed without a line end, so text before $R stays where it is and the text after it is
        // right-aligned on the same row.
        flush(p, 1);
        p.align = IO_ALIGN_RIGHT;
        at = after;
        break;
      case 'Z':
        p.align = IO_ALIGN_CENTRE;
        at = after;
        break;
      case 'B':
        p.align = IO_ALIGN_JUSTIFY;
        at = after;
        break;
      case 'C':
        // Removes everything up to and including the code from the stored text, then starts again
        // at the top with the first icon entry.
        cut(w, 0, after);
        g_entries = 0;
        p.x = p.left;
        p.y = p.top - w->scroll_y;
        p.icon = 0;
        at = 0;
        break;
      case 'F':
        // A second F makes it a colour code: $2FF sets colour 2, while $2F selects the font two
        // entries after "_FONT".
        if (next == 'F') {
          if (n >= 0 && n <= 8) {
            p.red = COLOURS[n][0], p.green = COLOURS[n][1], p.blue = COLOURS[n][2];
            p.style |= STYLE_COLOUR;
          } else {
            p.style &= uint8_t(~STYLE_COLOUR);
          }
          at = after + 1;
        } else {
          int32_t base = d2_FindGfx("_FONT");
          if (base >= 0) set_font(p, base + std::max(n, 0));
          at = after;
        }
        break;
      case '<':
        flush(p, 1);
        // Measured from the window's margin, not from the current edge, so repeated codes do not
        // add up. $3< with an M 10 pixels wide moves the edge in by 60.
        p.right = w->x + w->width - w->margins[1] - 2 * std::max(n, 0) * p.m_width;
        at = after;
        break;
      case '>':
        flush(p, 1);
        p.left = w->x + w->margins[0] + 2 * std::max(n, 0) * p.m_width;
        p.x = p.left;
        at = after;
        break;
      case 'T': {
        // Tab stops lie three M widths apart from the left edge, and no digit means the first.
        // With an M of 10, $2T goes to left + 60; a cursor already at or past the stop stays.
        int32_t pos = p.left + 3 * (n < 0 ? 1 : n) * p.m_width;
        if (p.x < pos) {
          if (pos > p.right) wrap(p, at);
          p.x = pos;
          add_entry(p, E_TAB, nullptr, pos, at);
        }
        at = after;
        break;
      }
      case 'M':
        // The code is cut from the text, so the following text now stands at the same offset and
        // at is not advanced. The marker exists in this draw only.
        cut(w, at, after - at);
        add_entry(p, E_M, nullptr, 0, at);
        break;
      case '[':
      case ']':
        add_entry(p, letter == '[' ? E_OPEN : E_CLOSE, nullptr, 0, at);
        at = after;
        break;
      case '%':
        // Leaves the second '%' to be read as the literal start of a word; the flag keeps the next
        // round from taking it for a code.
        p.percent = true;
        at = q;
        break;
      case 'i':
        if (next == 'a' || next == 'n') {
          at = text_button(p, after + 1, next == 'n');
        } else if (next && strchr("ibct", next)) {
          at = inline_graphic(p, after + 1, next);
        } else {
          handled = false;
        }
        break;
      case 'l':
        at = text_link(p, after);
        break;
      case 'm':
        if (next == 't') at = choice_field(p, after + 1, n);
        else at = number_field(p, after);
        break;
      case 't':
        if (lead != '%') {
          handled = false;
          break;
        }
        at = text_field(p, after);
        break;
      default:
        handled = false;
      }
      if (handled) continue;
      // An unknown code: its letter begins a word.
      at = q;
      // The text ended after the sign or its digit, so there is no word to read.
      if (!text[at]) break;
    }
    char word[IO_WORD_CHARS + 1];
    int32_t start = at;
    at = read_word(text, at, p.percent, word);
    // Happens with "$ ": the sign is dropped and a space follows, for which read_word returns the
    // same offset.
    if (at == start) at++; // nothing readable here: step on
    p.percent = false;
    if (word[0]) place_word(p, word, start);
  }

  flush(p, 1);
  int32_t bottom = p.y + p.line_height - 8;
  if (w->flags & D2_WF_AUTO_HEIGHT) {
    // A window that would reach below the screen moves up by the excess, or its parent does if it
    // has one. With a screen 600 high and a bottom of 640, that is 40. bottom and p.y move along,
    // as the height and the content bottom are computed from them and the window's new y.
    if (bottom > d2_ScreenHeight) {
      const d2_Obj* self = d2_GetObj(w->placeholder);
      const d2_Win* parent = self ? self->owner : nullptr;
      int32_t excess = bottom - d2_ScreenHeight;
      if (parent) d2_MoveObj(parent->x, parent->y - excess, parent->placeholder);
      else d2_MoveObj(w->x, w->y - excess, w->placeholder);
      bottom -= excess;
      p.y -= excess;
    }
    d2_ResizeWin(w->width, std::max(bottom - w->y + w->margins[3], 1), window);
  }
  p.y += p.line_height;
  if (w->flags & IO_WF_AUTO_WIDTH) {
    int32_t width = p.widest - w->x + w->margins[1];
    if (width > w->width) d2_ResizeWin(width, w->height, window);
  }
  w->content_bottom = std::max(w->content_bottom, p.y - w->y);
  // Put back before the scroll mark is drawn, so that the mark is clipped by the caller's window
  // alone.
  shp_ClipWindow = saved;
  if (w->flags & IO_WF_SCROLLBAR) draw_indicator(p);
  // Runs only when this draw made a button and the object count differs from the last time, so
  // buttons already evened out are not moved on every draw.
  if (w->object_count != t->last_object_count && p.button_made) {
    d2_EqualizeTextButtons(window);
    t->last_object_count = w->object_count;
  }
  return w->object_count;
}
