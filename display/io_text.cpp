// Text output: code expansion. The text is copied into a working buffer and scanned once;
// each code is replaced in place. Inserted strings from outside are bracketed by two marker
// bytes while the scan runs, so that nothing inside them is taken for a code; the markers go
// before the text leaves. Icon entries are collected for the call and reach the window only
// with the text that names them, so a failed call leaves the window's list as it was.
#include "display/io_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/io_hooks.h"
#include "display/io_layout.h"
#include "display/io_names.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Turns a text with codes and its arguments into finished text, either appended to the current
// window or copied to a caller's buffer. A call resets the shared record g_exp, loads the text
// into its work buffer and runs expand, which walks from left to right and has code_at replace or
// step over the code it meets. Codes also leave state for later ones: an article or a plural waits
// in g_exp for the next name. For a window, the order at the end matters: text first, then the
// icon entries, then the layout that turns them into objects.
constexpr char LIT_OPEN = 1, LIT_CLOSE = 2;
constexpr int32_t FIELD = 256; // one insertion's text
// Bounds the scan steps. Inserted texts are scanned again and %W cuts the buffer back to its
// start, so neither the position nor the length limits the number of steps.
constexpr int32_t GUARD = 1 << 20;
constexpr int32_t ICON_T_SMALL = 1210, ICON_T = 1213;
constexpr int32_t FONT_T_A = 0x42, FONT_T_B = 0x44;
// Sample values that M_NOARGS shows where a code would otherwise take an argument.
constexpr int32_t NOARGS_INT = 999, NOARGS_BIG = 9999, NOARGS_A = 4, NOARGS_GEB = 11, NOARGS_ROUND = 4;
constexpr int32_t NOARGS_CURRENCY_TEXT = 2275, NOARGS_ICON = 1210, NOARGS_TEXT = 6269;
constexpr char NOARGS_PERSON[] = "Spielername";
constexpr char NOARGS_NAME[] = "XXXXXXXXX";
constexpr char MSG_RANDOM[] = "io_Text(): Missing Random-Text (e.g. {r1})...";
constexpr char MSG_ICONS[] = "io_Text(): too many icons before redraw!";

// M_WINDOW and M_NOARGS write to a window through print, M_BUFFER to a caller's memory. Several
// codes act differently in a buffer, where no icon entries are made.
enum Mode { M_WINDOW, M_BUFFER, M_NOARGS };

struct Exp {
  Mode mode = M_WINDOW;
  char buf[IO_WORK_SIZE + 1] = {};
  int32_t len = 0;
  std::span<const io_Arg> args;
  size_t next = 0;
  bool logged = false;
  // 0 for none, else 1 to 6 for the codes u, U, b, B, e, E. The next name uses it up.
  int32_t article = 0;
  uint8_t article_class = TXT_CLASS_NONE;
  // Set by a number code and used up by the next name: %s then takes the plural part of its text.
  bool plural = false;
  bool icons_added = false;
  // Set by %X; the redraw itself waits until print has appended the text.
  bool redraw = false;
  bool failed = false;
  // Where {r} starts looking for its texts; -1 when the text came as a string, which has no place
  // in the text table.
  int32_t text_id = -1;
  int32_t window = -1;
  io_Icon icons[IO_MAX_ICONS];
  int32_t icon_count = 0;
  char* out = nullptr;
  int32_t out_size = 0;
};

Exp g_exp; // one call at a time, main thread only

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Null for an id out of range or without text, so that the codes can fall back to the placeholder.
const char* text_of(int32_t id) { return id >= 0 && id < TXT_MAX_TEXTS ? txt_Texts[id] : nullptr; }

void log_once(Exp& e, const char* what) {
  if (e.logged) return;
  e.logged = true;
  err_Log(__FILE__, __LINE__, what, ERR_CH_ERROR);
}

// The next argument when it has the kind (an integer serves a float); null otherwise.
const io_Arg* take(Exp& e, io_ArgKind kind) {
  if (e.next >= e.args.size()) {
    log_once(e, "io_Text(): a code without argument");
    return nullptr;
  }
  // An argument of the wrong kind is used up as well, so the codes after it still meet their own
  // arguments.
  const io_Arg* a = &e.args[e.next++];
  if (a->kind == kind || (kind == IO_ARG_FLOAT && a->kind == IO_ARG_INT)) return a;
  log_once(e, "io_Text(): an argument of the wrong type");
  return nullptr;
}

// Replaces buf[start, end) by ins; false (and the call failed) when it does not fit.
bool replace(Exp& e, int32_t start, int32_t end, const char* ins, int32_t n) {
  // With 20 characters, putting 4 in place of the 2 at [5, 7) gives 20 - 2 + 4 = 22. The size is
  // checked before a byte moves, so a refused insertion leaves the buffer as it was.
  int32_t grown = e.len - (end - start) + n;
  if (grown >= IO_WORK_SIZE) {
    e.failed = true;
    return false;
  }
  // The tail moves first, terminator included (the + 1), because the insertion may overwrite its
  // old place. Source and target overlap, hence memmove.
  memmove(e.buf + start + n, e.buf + end, size_t(e.len - end + 1));
  memcpy(e.buf + start, ins, size_t(n));
  e.len = grown;
  return true;
}
bool replace(Exp& e, int32_t start, int32_t end, const char* ins) {
  return replace(e, start, end, ins, int32_t(strlen(ins)));
}

// A string from outside as the layout shows it literally, bracketed by the markers.
int32_t literal(const char* s, char* out, int32_t size, bool markers) {
  int32_t n = 0;
  if (markers && n < size - 1) out[n++] = LIT_OPEN;
  // Stops at size - 2 to keep room for the closing marker and the zero: with size 10, text ends at
  // index 7, the marker is at 8 and the zero at 9.
  for (; s && *s && n < size - 2; s++) {
    char c = *s;
    // Marker bytes in the string are dropped, otherwise it could close its own bracket early and
    // have its rest scanned for codes.
    if (c == LIT_OPEN || c == LIT_CLOSE) continue;
    out[n++] = c == '%' ? IO_CHAR_PERCENT : c == '$' ? IO_CHAR_DOLLAR : c;
  }
  if (markers && n < size - 1) out[n++] = LIT_CLOSE;
  out[n] = 0;
  return n;
}

// Works in place, since the write position cannot pass the read position. The len of the record is
// not adjusted, so later steps measure the text with strlen.
void strip_markers(char* s) {
  char* w = s;
  for (char* r = s; *r; r++)
    if (*r != LIT_OPEN && *r != LIT_CLOSE) *w++ = *r;
  *w = 0;
}

void grouped(int32_t v, int32_t digits, char* out, size_t size) {
  char raw[32];
  // Widened before negating, because the smallest int32_t has no positive counterpart in 32 bits.
  int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
  int n = snprintf(raw, sizeof raw, "%0*lld", std::clamp(digits, 1, 20), static_cast<long long>(a));
  char g[48];
  int k = 0;
  if (v < 0) g[k++] = '-';
  for (int i = 0; i < n; i++) {
    // A dot goes where the digits left are a multiple of three: 1234567 has 7 digits, so dots come
    // before index 1 and 4 and give 1.234.567. Padding zeros are grouped too: 42 with 6 digits is
    // 000.042.
    if (i > 0 && (n - i) % 3 == 0) g[k++] = '.';
    g[k++] = raw[i];
  }
  g[k] = 0;
  snprintf(out, size, "%s", g);
}

// The width counts the minus sign here: -5 with 3 digits gives -05, while grouped gives -005.
// Without a digit in the code (-1) there is no padding.
void plain(int32_t v, int32_t digits, char* out, size_t size) {
  if (digits >= 0)
    snprintf(out, size, "%0*d", digits, int(v));
  else
    snprintf(out, size, "%d", int(v));
}

bool add_icon(Exp& e, io_IconKind kind, int32_t value, const char* text = nullptr) {
  // Entries the window holds and those collected in this call share one limit, so commit_icons
  // finds room for what was accepted here.
  const io_WinText* t = io_GetWinText(e.window);
  int32_t held = t ? t->icon_count : 0;
  if (held + e.icon_count >= IO_MAX_ICONS) {
    err_Message(MSG_ICONS);
    return false;
  }
  io_Icon& i = e.icons[e.icon_count++];
  i = {};
  i.kind = kind;
  i.value = value;
  if (text) literal(text, i.text, IO_ICON_CHARS, false);
  e.icons_added = true;
  return true;
}
void add_text_icon(Exp& e, const io_Arg* a) {
  if (!a) {
    // A missing argument still makes an empty entry, so the entries keep step with the codes that
    // stay in the text.
    add_icon(e, IO_ICON_NONE, -1);
  } else if (a->text.s) {
    add_icon(e, IO_ICON_TEXT, -1, a->text.s);
  } else {
    add_icon(e, IO_ICON_TEXT, a->text.id);
  }
}

// The collected entries go to the window's list.
void commit_icons(Exp& e) {
  // Without a window record the entries are dropped; the collected count returns to 0 either way,
  // so none is committed twice.
  io_WinText* t = io_GetWinText(e.window);
  for (int32_t i = 0; t && i < e.icon_count && t->icon_count < IO_MAX_ICONS; i++) t->icons[t->icon_count++] = e.icons[i];
  e.icon_count = 0;
}

// Appends text to the window; false when it would pass the window's limit.
bool append(int32_t window, const char* text, bool blank) {
  d2_Win* w = d2_GetWin(window);
  if (!w || !w->text) return false;
  // Bounded, so a full text field without terminator is not read past its end.
  int32_t have = int32_t(strnlen(w->text, D2_WIN_TEXT_SIZE - 1));
  int32_t n = int32_t(strlen(text)) + (blank ? 1 : 0);
  // Refuses the whole text rather than cutting it, so no half code reaches the layout.
  if (have + n > IO_MAX_WIN_TEXT) return false;
  memcpy(w->text + have, text, strlen(text));
  // With 10 characters held and "abc" added, n is 4: the letters take 10 to 12, the blank 13 and
  // the zero 14.
  if (blank) w->text[have + n - 1] = ' ';
  w->text[have + n] = 0;
  w->text_len = have + n;
  return true;
}

// Sets the global flag just for this call and puts the old value back, as the caller may already
// be in a layout-only pass.
void layout_now(int32_t window) {
  int32_t saved = d2_LayoutOnly;
  d2_LayoutOnly = 1;
  d2_DrawWinText(nullptr, window);
  d2_LayoutOnly = saved;
}

// A window that takes text; its record starts clean when its text is empty.
bool open_window(Exp& e, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w || !w->text || !(w->flags & D2_WF_TEXT)) return false;
  e.window = window;
  // An empty text marks a fresh start: old icon entries would no longer match it, and the scroll
  // position returns to the top.
  if (!w->text[0]) {
    io_ClearWinText(window);
    w->text_start = 0;
    w->first_line = 0;
  }
  return true;
}

int32_t article_text(int32_t set, uint8_t cls) {
  // Classes 0 to 2 have articles, one text id after the other: set 3 or 4 with class 1 gives
  // IO_TXT_ARTICLE_B + 1. The small and the capital letter of a code lead to the same text.
  if (cls > 2) return -1;
  if (set == 1 || set == 2) return IO_TXT_ARTICLE_U + cls;
  if (set == 3 || set == 4) return IO_TXT_ARTICLE_B + cls;
  if (set == 5 || set == 6) return IO_TXT_ARTICLE_E + cls;
  return -1;
}

// Inserts a name for buf[start, end): the article first when one is set (taking in a count
// just before), scanned again or literal. Returns where the scan goes on.
int32_t put_name(Exp& e, int32_t start, int32_t end, const char* name, bool is_literal, uint8_t cls, int32_t digit,
                 int32_t kind, bool number_rule) {
  char shown[FIELD + 2];
  if (is_literal)
    literal(name, shown, sizeof shown, true);
  else
    snprintf(shown, sizeof shown, "%s", name);
  char ins[3 * FIELD];
  int32_t from = start;
  int32_t atext = e.article ? article_text(e.article, cls) : -1;
  const char* art = atext >= 0 ? txt_GetPart(text_of(atext), digit, kind) : nullptr;
  if (art && *art) {
    // A count just before the code goes behind the article.
    int32_t k = start;
    while (k > 0 && e.buf[k - 1] == ' ') k--;
    // With "12 " before the code, k stops behind the 2 and run goes back to 0, so article, 12 and
    // name replace the whole stretch. A dot counts only after a digit, which takes in 1.250 but
    // not the full stop after a word.
    int32_t run = k;
    if (number_rule)
      while (run > 0 && (is_digit(e.buf[run - 1]) || (e.buf[run - 1] == '.' && run > 1 && is_digit(e.buf[run - 2]))))
        run--;
    if (run < k && is_digit(e.buf[run])) {
      char number[64];
      int32_t n = std::min<int32_t>(k - run, sizeof number - 1);
      memcpy(number, e.buf + run, size_t(n));
      number[n] = 0;
      snprintf(ins, sizeof ins, "%s %s %s", art, number, shown);
      from = run;
    } else {
      snprintf(ins, sizeof ins, "%s %s", art, shown);
    }
  } else {
    snprintf(ins, sizeof ins, "%s", shown);
  }
  // Both hold for one name; cleared here, they do not reach a later one in the same text.
  e.article = 0;
  e.plural = false;
  if (!replace(e, from, end, ins)) return end;
  return from; // scanned again from its first character; literals are skipped by their markers
}

int32_t name_code(Exp& e, int32_t start, int32_t end, char letter, int32_t digit) {
  const io_Arg* a = nullptr;
  io_Arg fixed = io_Str(NOARGS_NAME);
  if (e.mode == M_NOARGS) a = &fixed;
  else a = take(e, IO_ARG_TEXT);
  int32_t resume = start;
  if (!a) {
    e.article = 0, e.plural = false;
    replace(e, start, end, IO_PLACEHOLDER);
    return start + 1;
  }
  // A string has no class, so no article goes before it, and it is inserted literally. A text id
  // brings its own class, cases and plural, and its text may hold codes.
  if (a->text.s) {
    e.article_class = TXT_CLASS_NONE;
    resume = put_name(e, start, end, a->text.s, true, TXT_CLASS_NONE, 1, TXT_PART_SINGULAR, true);
  } else {
    const char* t = text_of(a->text.id);
    if (!t) {
      log_once(e, "io_Text(): a name code whose text id has no text");
      e.article = 0, e.plural = false;
      replace(e, start, end, IO_PLACEHOLDER);
      return start + 1;
    }
    uint8_t cls = txt_Classes[a->text.id];
    e.article_class = cls;
    int32_t d = digit < 0 ? 1 : digit;
    // %S takes the plural, %s the singular unless a number before it set the plural: "%i %s" with
    // 3 gives the plural part, with 1 the singular.
    int32_t kind = (letter == 's' && !e.plural) ? TXT_PART_SINGULAR : TXT_PART_PLURAL;
    const char* name = txt_GetPart(t, d, kind);
    // A text without the wanted part is shown whole.
    if (!*name) name = t;
    resume = put_name(e, start, end, name, false, cls, d, kind, true);
  }
  return resume;
}

int32_t building_code(Exp& e, int32_t start, int32_t end, int32_t digit) {
  int8_t proto = 0;
  char own[IO_STADT_NAME + 1] = {};
  if (e.mode == M_NOARGS) {
    proto = NOARGS_GEB;
  } else if (const io_Arg* a = take(e, IO_ARG_BUILDING); a && a->building) {
    io_Hook.io_GetGebaeude(a->building, &proto, own);
    own[IO_STADT_NAME] = 0;
  } else {
    e.article = 0;
    replace(e, start, end, IO_PLACEHOLDER);
    return start + 1;
  }
  // Names of building types lie IO_TXT_GEB_STEP ids apart, so the type number picks the text.
  int32_t id = IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * proto;
  const char* t = text_of(id);
  if (!t) t = "";
  const char* type = digit >= 0 ? txt_GetPart(t, digit, TXT_PART_SINGULAR) : t;
  char lit[FIELD + 2];
  char name[3 * FIELD];
  // A building with its own name shows as type >name<. The own name alone is bracketed by markers;
  // the type is text from the table and is scanned.
  if (own[0]) {
    literal(own, lit, sizeof lit, true);
    snprintf(name, sizeof name, "%s >%s<", type, lit);
  } else {
    snprintf(name, sizeof name, "%s", type);
  }
  uint8_t cls = id >= 0 && id < TXT_MAX_TEXTS ? txt_Classes[id] : TXT_CLASS_NONE;
  e.article_class = cls;
  // The last argument is false: a count before a building stays in front of the article.
  return put_name(e, start, end, name, false, cls, digit < 0 ? 1 : digit, TXT_PART_SINGULAR, false);
}

// {r<c><sep><n><close>: one of n texts of random slot c after the call's text id.
// Returns false when the code stays.
bool random_code(Exp& e, int32_t start, int32_t q, int32_t* resume) {
  // For {r1:3} q is at the r: c becomes '1', the colon is skipped, n is 3 and end lies behind the
  // closing character. At most 6 digits are read, which keeps n from overflowing.
  int32_t k = q + 1;
  char c = e.buf[k];
  if (!c || !e.buf[k + 1]) return false;
  k += 2; // class character and separator
  int32_t n = 0, digits = 0;
  while (is_digit(e.buf[k]) && digits < 6) n = n * 10 + (e.buf[k++] - '0'), digits++;
  if (!e.buf[k]) return false;
  int32_t end = k + 1; // the closing character
  int32_t first = -1;
  if (e.text_id >= 0 && c >= '1' && c <= ':') {
    // The characters '1' to ':' stand for classes 9 to 18. The first text of that class from the
    // call's text id on is the start, and the n choices are consecutive ids from there.
    uint8_t cls = uint8_t(8 + (c - '0'));
    for (int32_t id = e.text_id; id < TXT_MAX_TEXTS; id++)
      if (txt_Texts[id] && txt_Classes[id] == cls) {
        first = id;
        break;
      }
  }
  if (first < 0) {
    err_Message(MSG_RANDOM);
    return false;
  }
  int32_t chosen = n >= 1 ? first + rnd_LocalGet(uint32_t(n)) : first;
  const char* t = chosen < TXT_MAX_TEXTS ? text_of(chosen) : nullptr;
  if (!t) return false;
  if (!replace(e, start, end, t)) return false;
  *resume = start + 1;
  return true;
}

// %dWp: the text so far goes to the current window, the rest to window p of form d.
void window_switch(Exp& e, int32_t start, int32_t end, int32_t d, int32_t p) {
  // A copy, because the markers have to go from this part while the work buffer still holds the
  // rest.
  char before[IO_WORK_SIZE + 1];
  memcpy(before, e.buf, size_t(start));
  before[start] = 0;
  strip_markers(before);
  const d2_Win* w = d2_GetWin(e.window);
  // The old window gets this part only if it fits together with a blank; otherwise the part and
  // its icon entries are dropped.
  if (w && w->text && int32_t(strnlen(w->text, D2_WIN_TEXT_SIZE)) + int32_t(strlen(before)) < IO_MAX_WIN_TEXT) {
    append(e.window, before, true);
    bool had = e.icon_count > 0;
    commit_icons(e);
    // Laid out here because print lays out just the window that is current at the end.
    if (had) layout_now(e.window);
  }
  e.icon_count = 0;
  // The rest becomes the whole buffer, which is why code_at returns 0 after a switch and the scan
  // starts over.
  memmove(e.buf, e.buf + end, size_t(e.len - end + 1));
  e.len -= end;
  d2_SetForm(d < 0 ? 0 : d, p);
  if (!open_window(e, d2_CurrentWin)) e.failed = true;
}

// %C: the window is cleared now.
void clear_code(Exp& e) {
  // A buffer is zeroed up to IO_CLEAR_BYTES or its size, whichever is smaller. For a window, text,
  // record and the entries collected so far go at once, while the work buffer stays and is
  // appended later.
  if (e.mode == M_BUFFER) {
    if (e.out) memset(e.out, 0, size_t(std::min(IO_CLEAR_BYTES, e.out_size)));
    return;
  }
  d2_Win* w = d2_GetWin(e.window);
  if (!w) return;
  if (w->text) w->text[0] = 0;
  io_ClearWinText(e.window);
  e.icon_count = 0;
  d2_ClearWin(e.window, 0);
}

void number(Exp& e, int32_t start, int32_t end, int32_t digit, bool group, bool sets_plural, int32_t fixed) {
  int32_t v = fixed;
  if (e.mode != M_NOARGS) {
    const io_Arg* a = take(e, IO_ARG_INT);
    if (!a) {
      replace(e, start, end, IO_PLACEHOLDER);
      return;
    }
    v = a->i;
  }
  char s[64];
  if (group)
    grouped(v, digit, s, sizeof s);
  else
    plain(v, digit, s, sizeof s);
  // Zero counts as plural; 1 and negative numbers do not.
  if (sets_plural) e.plural = v == 0 || v > 1;
  replace(e, start, end, s);
}

// One code at pos; returns where the scan goes on.
int32_t code_at(Exp& e, int32_t pos) {
  const char lead = e.buf[pos];
  int32_t q = pos + 1;
  int32_t digit = -1;
  if (is_digit(e.buf[q])) digit = e.buf[q++] - '0';
  const char letter = e.buf[q];
  const char next = letter ? e.buf[q + 1] : 0;
  const bool pct = lead == '%';
  const bool buffer = e.mode == M_BUFFER;
  const bool noargs = e.mode == M_NOARGS;
  const int32_t end = q + 1; // past the letter
  char s[FIELD];

  switch (letter) {
  case '%':
    // The replacement is a byte that is no lead character, so the scan cannot take it for a new
    // code.
    replace(e, pos, end, &IO_CHAR_PERCENT, 1);
    return pos + 1;
  case 'a':
    if (lead == '$') {
      replace(e, pos, end, &IO_CHAR_CURRENCY, 1);
      return pos + 1;
    }
    if (!pct) break;
    {
      int32_t v = NOARGS_A;
      if (!noargs) {
        const io_Arg* a = take(e, IO_ARG_INT);
        if (!a) {
          replace(e, pos, end, IO_PLACEHOLDER);
          return pos + 1;
        }
        v = a->i;
      }
      snprintf(s, sizeof s, "%d%c", int(v), IO_CHAR_CURRENCY);
      replace(e, pos, end, s);
      return pos + int32_t(strlen(s));
    }
  case 'T': {
    if (!pct || digit >= 0) break;
    int32_t v = NOARGS_INT;
    if (!noargs) {
      const io_Arg* a = take(e, IO_ARG_INT);
      if (!a) {
        replace(e, pos, end, IO_PLACEHOLDER);
        return pos + 1;
      }
      v = a->i;
    }
    io_Hook.eval_Geld2Text(v, io_Hook.io_CurrentStadt(), s, sizeof s);
    replace(e, pos, end, s);
    return pos + int32_t(strlen(s));
  }
  case 'i':
    // next is tested first because strchr also finds the terminator. In a buffer %it is a number
    // followed by a t; the other icon codes stay unread there.
    if (next && strchr("abcint", next) && !(buffer && next == 't')) {
      if (buffer) return end + 1; // left in the text
      int32_t after = end + 1;
      // These codes take no argument but still get an entry.
      if (next == 'a' || next == 'n') {
        add_icon(e, IO_ICON_NONE, -1);
      } else if (next == 't') {
        const d2_Win* w = d2_GetWin(e.window);
        int32_t f = w ? w->font : 0;
        add_icon(e, IO_ICON_GRAPHIC, (f == FONT_T_A || f == FONT_T_B) ? ICON_T_SMALL : ICON_T);
      } else if (noargs) {
        add_icon(e, IO_ICON_GRAPHIC, NOARGS_ICON);
      } else {
        const io_Arg* a = take(e, IO_ARG_INT);
        add_icon(e, a ? IO_ICON_GRAPHIC : IO_ICON_NONE, a ? a->i : -1);
      }
      return after;
    }
    if (!pct) break;
    number(e, pos, end, digit, !buffer, true, NOARGS_INT);
    return pos + 1;
  case 'I':
    if (!pct) break;
    number(e, pos, end, digit, buffer, buffer, NOARGS_BIG);
    return pos + 1;
  case 'f': {
    if (!pct || noargs) break;
    int32_t precision = buffer ? 0 : 2;
    int32_t stop = end;
    // A digit from 1 to 8 behind the f sets the decimals and belongs to the code: %f3 with 1.5
    // gives 1.500. Without it a window shows 2 decimals, a buffer none.
    if (next >= '1' && next <= '8') precision = next - '0', stop++;
    const io_Arg* a = take(e, IO_ARG_FLOAT);
    if (!a) {
      replace(e, pos, stop, IO_PLACEHOLDER);
      return pos + 1;
    }
    double v = a->kind == IO_ARG_INT ? double(a->i) : a->f;
    if (digit >= 0)
      snprintf(s, sizeof s, "%0*.*f", digit, int(precision), v);
    else
      snprintf(s, sizeof s, "%.*f", int(precision), v);
    replace(e, pos, stop, s);
    return pos + int32_t(strlen(s));
  }
  case 's':
  case 'S':
    if (lead == '$' && !buffer) {
      replace(e, pos, end, "          ");
      return pos + 10;
    }
    if (lead == '{' && !buffer) return end;
    return name_code(e, pos, end, letter, digit);
  case 'G':
    return building_code(e, pos, end, digit);
  case 'N': {
    if (!pct || digit < 0 || !is_digit(next)) break;
    int32_t form = next - '0';
    char name[IO_NAME_SIZE];
    if (noargs) {
      snprintf(name, sizeof name, "%s", NOARGS_PERSON);
    } else {
      const io_Arg* a = take(e, IO_ARG_INT);
      if (!a) {
        replace(e, pos, end + 1, IO_PLACEHOLDER);
        return pos + 1;
      }
      // A form outside 1 to 8 writes nothing, so the buffer is emptied beforehand and the code
      // then vanishes.
      name[0] = 0;
      io_GetCharName(a->i, digit, form, name, sizeof name);
    }
    int32_t n = literal(name, s, sizeof s, true);
    replace(e, pos, end + 1, s, n);
    return pos + n;
  }
  case 'w': {
    int32_t town = 0;
    const char* t = nullptr;
    if (noargs) {
      t = text_of(NOARGS_CURRENCY_TEXT);
    } else if (const io_Arg* a = take(e, IO_ARG_INT)) {
      town = a->i;
      char name[IO_STADT_NAME];
      int16_t waehrung = 0;
      if (io_Hook.io_GetStadt(town, name, &waehrung)) t = text_of(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * waehrung);
    }
    snprintf(s, sizeof s, "%s", t ? txt_GetPart(t, 1, TXT_PART_PLURAL) : IO_PLACEHOLDER);
    replace(e, pos, end, s);
    return pos + int32_t(strlen(s));
  }
  case 'D': {
    const gm_Date* d = nullptr;
    if (!noargs) {
      const io_Arg* a = take(e, IO_ARG_DATE);
      if (!a || !a->date) {
        replace(e, pos, end, IO_PLACEHOLDER);
        return pos + 1;
      }
      d = a->date;
    }
    // Without arguments d stays null, and the hook gets the round number to work with.
    int32_t season_index = 0, year = 0;
    io_Hook.io_GetSeasonYear(d, NOARGS_ROUND, &season_index, &year);
    const char* season = text_of(IO_TXT_SEASON + season_index % 4);
    snprintf(s, sizeof s, "%s %i", season ? season : "", int(year));
    replace(e, pos, end, s);
    return pos + int32_t(strlen(s));
  }
  case 'r': {
    int32_t resume = pos + 1;
    if (random_code(e, pos, q, &resume)) return resume;
    return end;
  }
  case 'u':
  case 'U':
  case 'e':
  case 'E':
  case 'b':
  case 'B': {
    bool b = letter == 'b' || letter == 'B';
    if (b && !pct && !(buffer && letter == 'b')) break;
    e.article = letter == 'u' ? 1 : letter == 'U' ? 2 : letter == 'b' ? 3 : letter == 'B' ? 4 : letter == 'e' ? 5 : 6;
    replace(e, pos, end, "");
    // The code is gone, so the scan steps back one character, but not before the start of the
    // text.
    return std::max(pos - 1, 0);
  }
  case 'X':
    if (!pct || buffer || noargs) break;
    // Two blanks take the place of the code. The redraw cannot happen yet, as the window does not
    // hold the new text.
    e.redraw = true;
    replace(e, pos, end, "  ");
    return pos + 2;
  case 'v':
    if (!pct || next != 'v' || noargs) break;
    // Skips one argument without showing it, and the code stays in the text.
    if (e.next < e.args.size()) e.next++;
    return end + 1;
  case 'C':
    clear_code(e);
    return end;
  case 'l':
  case 't':
    if (buffer) break;
    if (noargs)
      add_icon(e, IO_ICON_TEXT, NOARGS_TEXT);
    else
      add_text_icon(e, take(e, IO_ARG_TEXT));
    return end;
  case 'm':
    if (buffer) break;
    if (next == 't') {
      // %mt takes two texts and makes two entries; another m code gets one empty entry and uses no
      // argument.
      for (int32_t k = 0; k < 2; k++) {
        if (noargs)
          add_icon(e, IO_ICON_TEXT, NOARGS_TEXT);
        else
          add_text_icon(e, take(e, IO_ARG_TEXT));
      }
      return end + 1;
    }
    add_icon(e, IO_ICON_NONE, -1);
    return end;
  case 'W': {
    if (buffer) break;
    int32_t p = is_digit(next) ? next - '0' : -1;
    // The character behind the W belongs to the code even when it is no digit; p is then -1.
    int32_t stop = next ? end + 1 : end;
    window_switch(e, pos, stop, digit, p);
    return 0;
  }
  default:
    break;
  }
  return pos + 1;
}

bool load_text(Exp& e, io_TextRef text) {
  const char* t = text.s;
  e.text_id = -1;
  if (!t) {
    t = text_of(text.id);
    if (!t) return false;
    e.text_id = text.id;
  }
  // Reads one character past the limit, which tells a text that just fits from one too long; the
  // latter is refused, not cut.
  size_t n = strnlen(t, IO_MAX_TEXT + 1);
  if (n > size_t(IO_MAX_TEXT)) return false;
  memcpy(e.buf, t, n);
  e.buf[n] = 0;
  e.len = int32_t(n);
  return true;
}

void expand(Exp& e) {
  int32_t pos = 0;
  for (int32_t guard = 0; guard < GUARD && !e.failed && pos < e.len && pos < IO_WORK_SIZE; guard++) {
    char c = e.buf[pos];
    if (c == LIT_OPEN) {
      // Jumps behind the closing marker, so codes in an inserted name stay text. Without a closing
      // marker the scan ends.
      const char* close = static_cast<const char*>(memchr(e.buf + pos, LIT_CLOSE, size_t(e.len - pos)));
      pos = close ? int32_t(close - e.buf) + 1 : e.len;
      continue;
    }
    if (c != '%' && c != '$' && c != '{') {
      pos++;
      continue;
    }
    pos = code_at(e, pos);
  }
  if (!e.failed) strip_markers(e.buf);
}

// The record is reused, so what an earlier or failed call left must go. The arguments are just
// viewed, and the caller's array has to live until the call ends.
void start(Exp& e, Mode mode, std::span<const io_Arg> args) {
  e.mode = mode;
  memset(e.buf, 0, sizeof e.buf);
  e.len = 0;
  e.args = args;
  e.next = 0;
  e.logged = false;
  e.article = 0;
  e.article_class = TXT_CLASS_NONE;
  e.plural = e.icons_added = e.redraw = e.failed = false;
  e.window = -1;
  e.icon_count = 0;
  e.out = nullptr;
  e.out_size = 0;
}

int32_t print(Mode mode, io_TextRef text, std::span<const io_Arg> args) {
  Exp& e = g_exp;
  start(e, mode, args);
  // The window is opened before the scan because icon codes and %C already work on e.window.
  if (!txt_EngineOpen || !open_window(e, d2_CurrentWin) || !load_text(e, text)) return -1;
  expand(e);
  if (e.failed || !append(e.window, e.buf, false)) return -1;
  const d2_Win* w = d2_GetWin(e.window);
  // Read before the layout, so the result is the object count without the inline objects of this
  // text.
  int32_t result = w ? w->object_count : -1;
  bool icons = e.icon_count > 0;
  commit_icons(e);
  // With %X the layout is left to the redraw that follows.
  if (icons && !e.redraw) layout_now(e.window);
  if (e.redraw) d2_Redraw();
  return result;
}

} // namespace

void io_ResetText() {
  start(g_exp, M_WINDOW, {});
  io_ResetLayout();
}

int32_t io_Text(io_TextRef text, std::span<const io_Arg> args) { return print(M_WINDOW, text, args); }

int32_t io_TextNoArgs(int32_t text_id) { return print(M_NOARGS, io_TextRef(text_id), {}); }

// On failure the buffer keeps its contents, apart from what a %C has already zeroed; a result
// longer than size is cut.
void io_TextBuffer(char* buffer, int32_t size, io_TextRef text, std::span<const io_Arg> args) {
  if (!buffer || size <= 0) return;
  Exp& e = g_exp;
  start(e, M_BUFFER, args);
  if (!txt_EngineOpen || !load_text(e, text)) return;
  e.out = buffer;
  e.out_size = size;
  expand(e);
  if (e.failed) return;
  snprintf(buffer, size_t(size), "%s", e.buf);
}

// Escapes without markers, for text that is not inserted during a scan; at most size - 2
// characters are kept.
void io_EscapeLiteral(const char* text, char* out, int32_t size) {
  if (!out || size <= 0) return;
  literal(text, out, size, false);
}
