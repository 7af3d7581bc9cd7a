// Text output: expands the codes of a text id or a string (numbers, money, dates, names of
// goods, buildings, persons and towns with agreeing articles, random variants, inline icons
// and buttons, window switches) and appends the result to the current output window, or
// writes it into a caller's buffer. The codes' arguments come as a typed list with a count:
// a code that finds no argument, or one of another type, gets a placeholder. Strings from
// outside (names, typed lines) are inserted literally: never expanded again, and their '%'
// and '$' are shown as characters by the layout. Every screen, panel and message prints here.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

struct gm_GebaeudeInst;
struct gm_Date;

constexpr int32_t IO_WORK_SIZE = 6096;     // the working buffer
constexpr int32_t IO_MAX_TEXT = 6080;      // longest text taken
constexpr int32_t IO_MAX_WIN_TEXT = 6095;  // longest text a window holds
constexpr int32_t IO_CLEAR_BYTES = 128;    // %C of the buffer expansion
constexpr char IO_PLACEHOLDER[] = "?";     // a code without a fitting argument

// Fixed text ids.
enum : int32_t {
  IO_TXT_ARTICLE_B = 56, // + class 0 ... 2
  IO_TXT_ARTICLE_U = 59,
  IO_TXT_ARTICLE_E = 62,
  IO_TXT_SEASON = 76,        // + season 0 ... 3
  IO_TXT_GEB_NAME = 1078,    // + 14 x building prototype
  IO_TXT_GEB_STEP = 14,
  IO_TXT_OBJ_NAME = 2151,    // + 2 x goods prototype
  IO_TXT_OBJ_STEP = 2,
};

// A text: an id of the text table, or a string (when s is not null).
struct io_TextRef {
  int32_t id = -1;
  const char* s = nullptr;
  io_TextRef() = default;
  io_TextRef(int32_t text_id) : id(text_id) {}
  io_TextRef(const char* string) : s(string) {}
};

enum io_ArgKind : uint8_t {
  IO_ARG_INT,
  IO_ARG_FLOAT,
  IO_ARG_TEXT,
  IO_ARG_BUILDING,
  IO_ARG_DATE,
};

struct io_Arg {
  io_ArgKind kind = IO_ARG_INT;
  int32_t i = 0;
  double f = 0;
  io_TextRef text;
  const gm_GebaeudeInst* building = nullptr;
  const gm_Date* date = nullptr;
};

// Argument makers.
inline io_Arg io_Int(int32_t v) {
  io_Arg a;
  a.kind = IO_ARG_INT, a.i = v;
  return a;
}
inline io_Arg io_Float(double v) {
  io_Arg a;
  a.kind = IO_ARG_FLOAT, a.f = v;
  return a;
}
inline io_Arg io_Id(int32_t text_id) {
  io_Arg a;
  a.kind = IO_ARG_TEXT, a.text = io_TextRef(text_id);
  return a;
}
inline io_Arg io_Str(const char* s) {
  io_Arg a;
  a.kind = IO_ARG_TEXT, a.text = io_TextRef(s ? s : "");
  return a;
}
inline io_Arg io_Geb(const gm_GebaeudeInst* building) {
  io_Arg a;
  a.kind = IO_ARG_BUILDING, a.building = building;
  return a;
}
inline io_Arg io_Dat(const gm_Date* date) {
  io_Arg a;
  a.kind = IO_ARG_DATE, a.date = date;
  return a;
}

// The expansion state back to its start (the layout's window records too).
void io_ResetText();

// Expands into the current output window; the window's object count before the text's inline
// objects were placed (the first of them is that object), or -1 (engine not open, no window
// or no text buffer, no text, too long, a window text that would pass 6095 characters).
int32_t io_Text(io_TextRef text, std::span<const io_Arg> args);
inline int32_t io_Text(io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  return io_Text(text, std::span<const io_Arg>(args.begin(), args.size()));
}
// The same expansion into buffer (size bytes, the result cut to fit); no window, icons or
// switches. The buffer is left as it was when nothing can be expanded.
void io_TextBuffer(char* buffer, int32_t size, io_TextRef text, std::span<const io_Arg> args);
inline void io_TextBuffer(char* buffer, int32_t size, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  io_TextBuffer(buffer, size, text, std::span<const io_Arg>(args.begin(), args.size()));
}
// Prints a text id with fixed placeholders for every argument.
int32_t io_TextNoArgs(int32_t text_id);

// Writes text into out (size bytes) so that the layout shows it as it stands: '%' and '$'
// become the layout's literal characters. For texts built outside io_Text (chat lines).
void io_EscapeLiteral(const char* text, char* out, int32_t size);
