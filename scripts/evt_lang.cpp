// The script language: preparation, lexer, pre-pass, expressions, statements, blocks, calls
// and locals. The interpreter keeps no token stream; every statement is lexed again each
// time it runs. Positions are pointers into the prepared text of the script (or of an
// included one), which stays NUL-terminated, so the lexer never reads past it.
#include "scripts/evt_lang.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/mem.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

// Runs script text directly from its characters. evt_PrepareSource normalises the text,
// evt_Compile walks it once to collect globals, functions and includes, evt_EnterFunction places
// the position at a body, and evt_ExecStatements then executes from there, using evt_NextToken for
// words and evt_Evaluate for values. They share evt_Current, whose position moves as tokens are
// read, so it must be set before lexing or evaluating. Strings and floats leave an expression
// through side registers that the next evaluation overwrites. Evaluations and commands can stop or
// free the script, hence the repeated running checks.
evt_Script* evt_Current = nullptr;
// Set when the name of an included script is read: the next global or function is looked up there.
// The next operator or keyword clears it.
evt_Script* evt_Qualifier = nullptr;
// The operator read last; evt_CallCommand uses it to see whether an argument list ended at its
// closing bracket.
int32_t evt_LastOperator = 0;
// Holds one string at a time. An expression that yields text returns EVT_STRING_REF and leaves the
// text here, so it must be copied before anything else is evaluated.
char evt_StringRegister[EVT_TEXT] = {};
int32_t evt_StartInts[EVT_ARGS] = {};
char evt_StartStrings[EVT_ARGS][EVT_TEXT] = {};
int32_t evt_StepWork = EVT_STEP_WORK;

namespace {

// The index is the operator's id. The first match wins, so longer signs stand before their
// beginnings: "==" before "=", "<=" before "<", "||" before "|". A new sign must keep that order
// and raise kOpCount.
constexpr const char* kOps[] = {nullptr, "==", "=",  "++", "+", "--", "-", "!=", "{", "}", ";",
                                ",",     "(",  ")",  "\"", "//", "<=", "<", ">=", ">", "/", "*",
                                "||",    "&&", "|",  "&",  " ",  "[",  "]", "."};
constexpr int kOpCount = 29;
constexpr const char* kKeywords[] = {nullptr, "while", "if", "return", "else", "#include", "#singlestep",
                                     "#normalstep", "#multistep"};
constexpr int kKeywordCount = 8;
struct TypeName {
  const char* name;
  uint8_t code;
};
constexpr TypeName kTypes[] = {{"int", EVT_T_INT},     {"float", EVT_T_FLOAT},   {"void", EVT_T_VOID},
                               {"string", EVT_T_STRING}, {"byte", EVT_T_BYTE}, {"char", EVT_T_BYTE}};
// Differs from 0, which means that no operator is waiting: with kStart the operand replaces the
// accumulator, with 0 the accumulator stays.
constexpr int32_t kStart = -1; // the pending operator of a fresh chain

// evt_Evaluate returns an integer; a float result travels beside it in these two.
bool g_float_ok = false;
float g_float_value = 0.0f;
int32_t g_depth = 0;         // expressions being evaluated, nested scripts' included
constexpr int32_t kMaxDepth = 200;
// A count and not a flag, because an include inside a pre-pass starts another one.
int32_t g_compiling = 0;     // pre-passes under way
bool g_compile_failed = false; // a lexer error in the pre-pass under way

// The test for 0 is needed because strchr also finds the terminator of the list.
bool is_delim(char c) { return c && std::strchr("=+-!{};,()\"/<>*|& [].", c) != nullptr; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Copies at most size - 1 characters and always terminates; null gives an empty text. The size
// must be at least 1.
void copy_cut(char* dst, const char* src, size_t size) {
  size_t n = src ? strnlen(src, size - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Asked after each step that can run commands: a stopped script loses the flag, a freed one its
// source.
bool running(const evt_Script* sc) { return sc && (sc->flags & EVT_F_RUNNING) && sc->source && sc->pos; }

const char* skip_blanks(const char* p) {
  while (p && *p == ' ') ++p;
  return p;
}

size_t elem_size(uint8_t type) {
  switch (type) {
  case EVT_T_BYTE: return 1;
  case EVT_T_STRING: return EVT_TEXT;
  default: return 4;
  }
}

// Copies the bytes because locals follow one another on the script stack without padding: after a
// single byte variable the next value may start at an odd address.
int32_t get_int(const evt_Variable* v, int32_t i) {
  if (v->type == EVT_T_BYTE) return v->data[i];
  int32_t x;
  std::memcpy(&x, v->data + size_t(i) * 4, 4);
  return x;
}
// A byte variable keeps the low 8 bits, so 256 is stored as 0.
void set_int(evt_Variable* v, int32_t i, int32_t x) {
  if (v->type == EVT_T_BYTE) {
    v->data[i] = uint8_t(x);
    return;
  }
  std::memcpy(v->data + size_t(i) * 4, &x, 4);
}
float get_float(const evt_Variable* v, int32_t i) {
  float f;
  std::memcpy(&f, v->data + size_t(i) * 4, 4);
  return f;
}
void set_float(evt_Variable* v, int32_t i, float f) { std::memcpy(v->data + size_t(i) * 4, &f, 4); }
char* str_at(evt_Variable* v, int32_t i) { return reinterpret_cast<char*>(v->data + size_t(i) * EVT_TEXT); }

// Cuts the text as the stored name was cut, so that names longer than the field still match. The
// field size must not exceed EVT_TEXT.
bool name_is(const char* record, const char* text, size_t field) {
  char cut[EVT_TEXT];
  copy_cut(cut, text, field);
  return std::strcmp(record, cut) == 0;
}

evt_Variable* find_var_in(evt_Variable* vars, int32_t count, const char* name) {
  for (int32_t i = 0; vars && i < count; ++i)
    if (name_is(vars[i].name, name, EVT_VAR_NAME)) return &vars[i];
  return nullptr;
}

// Search order: locals of the current frame, then the globals of the qualifying or else the
// current script, then host variables. An earlier place hides a later one.
evt_Variable* find_variable(const char* name) {
  evt_Script* sc = evt_Current;
  if (!sc) return evt_FindHostVariable(name);
  if (sc->frame)
    for (evt_Variable& v : sc->frame->locals)
      if (v.type && name_is(v.name, name, EVT_VAR_NAME)) return &v;
  const evt_Script* owner = evt_Qualifier ? evt_Qualifier : sc;
  if (evt_Variable* v = find_var_in(owner->vars, owner->var_count, name)) return v;
  return evt_FindHostVariable(name);
}

evt_Script* find_include(const evt_Script* sc, const char* name) {
  for (const evt_Include& entry : sc->includes)
    if (evt_Script* inc = evt_IncludedScript(entry); inc && std::strcmp(inc->name, name) == 0) return inc;
  return nullptr;
}

// Stops the script after a stopping error.
void stop(evt_Script* sc) {
  if (sc && (sc->flags & EVT_F_RUNNING)) evt_StopScript(sc);
}

// The error is recorded before the stop, because stopping may free the text that the position
// points into.
void fail(evt_Script* sc, const char* text) {
  evt_Error(sc, sc ? sc->pos : nullptr, text);
  stop(sc);
}

void failf(evt_Script* sc, const char* format, const char* arg) {
  char text[EVT_ERROR_TEXT];
  std::snprintf(text, sizeof text, format, arg);
  fail(sc, text);
}

// The first non-blank character at the position is c.
bool peek_char(const evt_Script* sc, char c) {
  const char* p = skip_blanks(sc->pos);
  return p && *p == c;
}
// Consumes the character that peek_char saw.
void take_char(evt_Script* sc) {
  sc->pos = skip_blanks(sc->pos);
  if (*sc->pos) ++sc->pos;
}
// The next token is an operator (the string quote included).
bool peek_operator(const evt_Script* sc) {
  const char* p = skip_blanks(sc->pos);
  return p && is_delim(*p);
}

// Past a string literal starting at p (the quote), or at the end of text.
const char* past_string(const char* p) {
  ++p;
  while (*p && *p != '"') ++p;
  return *p ? p + 1 : p;
}

// The matching "}" of the "{" at p; null when there is none.
const char* matching_brace(const char* p) {
  // Counts nesting from the opening brace at p, which brings the depth to 1; the brace that
  // returns it to 0 is the match. Braces inside quotes do not count.
  int depth = 0;
  while (*p) {
    if (*p == '"') {
      p = past_string(p);
      continue;
    }
    if (*p == '{') ++depth;
    if (*p == '}' && --depth == 0) return p;
    ++p;
  }
  return nullptr;
}

const char* find_char(const char* p, char c) {
  while (*p) {
    if (*p == '"') {
      p = past_string(p);
      continue;
    }
    if (*p == c) return p;
    ++p;
  }
  return nullptr;
}

// An "&&" or "||" further on, before the limit and before "(", ")", ";", "{" or ",". Without
// one, *clear gets where the search ended: no position before it finds one either.
const char* find_logical(const char* p, const char* limit, const char** clear) {
  const char* start = skip_blanks(p);
  const char* q = start;
  while (*q && (!limit || q < limit)) {
    if (*q == '"') {
      q = past_string(q);
      continue;
    }
    if (std::strchr("();{,", *q)) break;
    if ((q[0] == '&' && q[1] == '&') || (q[0] == '|' && q[1] == '|')) {
      // An operator right at the start has no left side to cut off; evaluate then reads it as an
      // ordinary token.
      if (q > start) return q;
      break;
    }
    ++q;
  }
  *clear = q;
  return nullptr;
}

// Closing a while block sends the position back to its keyword, so the condition is evaluated
// again; other blocks simply end.
void close_top(evt_Script* sc) {
  evt_Frame* f = sc->frame;
  if (!f || f->level <= 0) return;
  // The entry is lowered out of use but not wiped: else_keyword reads its condition from the place
  // just above the level.
  const evt_Block& b = f->blocks[--f->level];
  if (b.kind == 1 && b.start) sc->pos = b.start;
}

// Called where a semicolon ends a statement, which is also the end of a body without braces.
void close_braceless(evt_Script* sc) {
  evt_Frame* f = sc->frame;
  if (f && f->level > 0 && f->blocks[f->level - 1].braceless) close_top(sc);
}

bool open_block(evt_Script* sc, uint8_t kind, const char* start, int32_t cond, bool braceless) {
  evt_Frame* f = sc->frame;
  if (!f) return false;
  if (f->level >= EVT_BLOCKS) {
    evt_Error(sc, sc->pos, "Too many looplevel...");
    return false;
  }
  f->blocks[f->level++] = {start, cond, kind, uint8_t(braceless ? 1 : 0)};
  return true;
}

// Skips a body: a braced one through its "}", else through the next ";".
void skip_body(evt_Script* sc) {
  if (peek_char(sc, '{')) {
    const char* close = matching_brace(skip_blanks(sc->pos));
    if (!close) {
      // Without a matching brace the position goes to the end of the text, where the next token
      // ends the script.
      sc->pos = sc->source + std::strlen(sc->source);
      return;
    }
    sc->pos = close + 1;
    return;
  }
  // A body without braces ends at the next semicolon outside quotes.
  const char* semi = find_char(sc->pos, ';');
  if (!semi) {
    evt_Error(sc, sc->pos, "Syntax error: ';' missing!");
    return;
  }
  sc->pos = semi + 1;
}

enum class LocalResult { ok, no_place, no_stack };

// Takes a free place in the frame and the next bytes of the script stack: a header, then the
// elements. Nothing is released singly; evt_LeaveFunction gives back all locals by resetting the
// stack top.
LocalResult alloc_local(evt_Script* sc, uint8_t type, const char* name, int32_t count, evt_Variable** out) {
  evt_Frame* f = sc->frame;
  *out = nullptr;
  if (!f) return LocalResult::no_place;
  evt_Variable* slot = nullptr;
  for (evt_Variable& v : f->locals)
    if (!v.type) {
      slot = &v;
      break;
    }
  if (!slot) return LocalResult::no_place;
  // Computed in 64 bits, so a large string array cannot wrap round and slip under the stack limit.
  const int64_t size = EVT_LOCAL_HEADER + int64_t(count) * int64_t(elem_size(type));
  if (!sc->stack || sc->stack_top + size > EVT_STACK) return LocalResult::no_stack;
  slot->type = type;
  copy_cut(slot->name, name, sizeof slot->name);
  slot->count = count;
  slot->local = 1;
  slot->data = sc->stack + sc->stack_top + EVT_LOCAL_HEADER;
  // The stack space is reused between calls; zeroing makes numbers start at 0 and strings empty.
  std::memset(slot->data, 0, size_t(size - EVT_LOCAL_HEADER));
  sc->stack_top += int32_t(size);
  *out = slot;
  return LocalResult::ok;
}

int32_t divide(evt_Script* sc, int32_t a, int32_t b) {
  // The smallest integer divided by -1 does not fit 32 bits and is undefined in C++, so it is
  // treated like a zero divisor: recorded, result 0, and the script goes on.
  if (b == 0 || (a == INT_MIN && b == -1)) {
    evt_Error(sc, sc->pos, "Division by zero");
    return 0;
  }
  return a / b;
}

int32_t apply(evt_Script* sc, int32_t op, int32_t acc, int32_t operand) {
  // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1 gives
  // -2147483648.
  const uint32_t a = uint32_t(acc), b = uint32_t(operand);
  switch (op) {
  case kStart: return operand;
  case EVT_OP_PLUS: return int32_t(a + b);
  case EVT_OP_MINUS: return int32_t(a - b);
  case EVT_OP_MUL: return int32_t(a * b);
  case EVT_OP_DIV: return divide(sc, acc, operand);
  case EVT_OP_OR: return int32_t(a | b);
  case EVT_OP_AND: return int32_t(a & b);
  default: return acc;
  }
}

bool is_compare(int32_t id) {
  return id == EVT_OP_EQ || id == EVT_OP_NE || id == EVT_OP_LT || id == EVT_OP_LE || id == EVT_OP_GT ||
         id == EVT_OP_GE;
}

int32_t compare(int32_t id, int32_t a, int32_t b) {
  switch (id) {
  case EVT_OP_EQ: return a == b;
  case EVT_OP_NE: return a != b;
  case EVT_OP_LT: return a < b;
  case EVT_OP_LE: return a <= b;
  case EVT_OP_GT: return a > b;
  default: return a >= b;
  }
}

// Reads "[index]" behind an array name (when there is one) and checks it; false when the
// index is outside (the script is stopped then).
bool read_index(evt_Script* sc, const evt_Variable* v, int32_t* index) {
  *index = 0;
  // The evaluation consumes the closing bracket as its end. A name without brackets means element
  // 0.
  if (peek_char(sc, '[')) {
    take_char(sc);
    *index = evt_Evaluate(nullptr);
    if (!running(sc)) return false;
  }
  if (*index < 0 || *index >= v->count) {
    failf(sc, "Array index out of bounce: '%s'", v->name);
    return false;
  }
  return true;
}

bool include_script(evt_Script* sc);

// ---- the pre-pass ----

bool add_global(evt_Script* sc, uint8_t type, const char* name, int32_t count, evt_Variable** out) {
  // evt_Compile allocates the table with exactly this many entries, so the check keeps the write
  // below inside it.
  if (sc->var_count >= EVT_MAX_GLOBALS) {
    evt_Error(sc, sc->pos, "Syntax Error: too many globals...");
    return false;
  }
  evt_Variable& v = sc->vars[sc->var_count];
  v = evt_Variable{};
  v.type = type;
  copy_cut(v.name, name, sizeof v.name);
  v.count = count;
  v.local = 0;
  v.data = static_cast<uint8_t*>(m_alloc_debug(uint32_t(size_t(count) * elem_size(type)), "evt:var"));
  if (!v.data) {
    evt_Error(sc, sc->pos, "Could not allocate symbol...out of memory!");
    return false;
  }
  // Counted once its storage exists, so a failed allocation leaves no half-made entry in the
  // table.
  ++sc->var_count;
  *out = &v;
  return true;
}

// The token just read is given back (an operator the declaration did not expect).
void unread(evt_Script* sc, const char* before) { sc->pos = before; }

// Called with the opening bracket already consumed. Collects the parameter types and names, notes
// where the body begins and adds the function to the table.
bool declare_function(evt_Script* sc, const char* name) {
  if (sc->function_count >= EVT_MAX_FUNCTIONS) {
    evt_Error(sc, sc->pos, "Syntax Error: too many functions...");
    return false;
  }
  evt_Function fn{};
  copy_cut(fn.name, name, sizeof fn.name);
  const char* list = sc->pos;
  for (;;) {
    evt_Token t;
    evt_NextToken(&t);
    if (t.kind == EVT_TK_END) break;
    if (t.kind == EVT_TK_OPERATOR &&
        (t.id == EVT_OP_RPAREN || t.id == EVT_OP_LBRACE || t.id == EVT_OP_RBRACE || t.id == EVT_OP_SEMI))
      break;
    // void and float add no parameter, and a name behind them is passed over. A list of just void
    // therefore gives a count of 0.
    if (t.kind != EVT_TK_TYPE || t.id == EVT_T_FLOAT || t.id == EVT_T_VOID) continue;
    evt_Token n;
    // The name must be new: one that already resolves to a global or host variable is refused, and
    // the pre-pass fails.
    evt_NextToken(&n);
    if (n.kind == EVT_TK_VARIABLE) {
      evt_Error(sc, sc->pos, "Dublicate symbolname!");
      return false;
    }
    if (n.kind != EVT_TK_UNKNOWN || !n.text[0]) {
      evt_Error(sc, sc->pos, "Missing operand!");
      return false;
    }
    // Parameters beyond EVT_PARAMS are read but not kept.
    if (fn.param_count < EVT_PARAMS) {
      fn.param_types[fn.param_count] = uint8_t(t.id);
      copy_cut(fn.param_names[fn.param_count], n.text, EVT_FUNC_NAME);
      ++fn.param_count;
    }
  }
  // Null when no brace follows; evt_EnterFunction refuses such a function.
  fn.body = find_char(list, '{');
  sc->functions[sc->function_count++] = fn;
  sc->pos = list; // the list and the body are read again as top-level text
  return true;
}

// Handles what follows a type name outside braces. False ends the pre-pass with failure; true also
// covers text that declares nothing.
bool declare(evt_Script* sc, uint8_t type) {
  const char* before = sc->pos;
  evt_Token n;
  evt_NextToken(&n);
  if (n.kind == EVT_TK_OPERATOR || n.kind == EVT_TK_STRING || n.kind == EVT_TK_END) {
    unread(sc, before);
    return true;
  }
  if (n.kind != EVT_TK_UNKNOWN) return true; // a known name: ignored
  before = sc->pos;
  evt_Token d;
  evt_NextToken(&d);
  if (d.kind != EVT_TK_OPERATOR) return true;
  evt_Variable* v = nullptr;
  switch (d.id) {
  case EVT_OP_SEMI: return add_global(sc, type, n.text, 1, &v);
  case EVT_OP_ASSIGN: {
    if (!add_global(sc, type, n.text, 1, &v)) return false;
    before = sc->pos;
    evt_Token init;
    evt_NextToken(&init);
    // Only an integer literal sets a start value: 3 becomes 3.0 in a float and the text "3" in a
    // string.
    if (init.kind == EVT_TK_INT) {
      switch (type) {
      case EVT_T_FLOAT: set_float(v, 0, float(init.value)); break;
      case EVT_T_STRING: std::snprintf(str_at(v, 0), EVT_TEXT, "%d", init.value); break;
      default: set_int(v, 0, init.value); break;
      }
    } else if (init.kind == EVT_TK_OPERATOR) {
      // Given back so that evt_Compile sees the operator, which may be a brace it has to count.
      unread(sc, before);
    }
    return true;
  }
  case EVT_OP_LBRACKET: {
    int32_t count = 1;
    before = sc->pos;
    evt_Token c;
    evt_NextToken(&c);
    if (c.kind == EVT_TK_INT && c.value >= 1 && c.value <= EVT_MAX_ARRAY) {
      count = c.value;
    } else {
      // A bad size is recorded and the array gets one element; the pre-pass goes on.
      evt_Error(sc, before, "Illegal array size...");
      // In empty brackets the token just read is the closing one, which the check below still
      // needs.
      if (c.kind != EVT_TK_INT) unread(sc, before);
    }
    before = sc->pos;
    evt_Token close;
    evt_NextToken(&close);
    if (close.kind != EVT_TK_OPERATOR || close.id != EVT_OP_RBRACKET) {
      evt_Error(sc, before, "Missing ']'!");
      unread(sc, before);
    }
    before = sc->pos;
    evt_Token semi;
    evt_NextToken(&semi);
    if (semi.kind != EVT_TK_OPERATOR || semi.id != EVT_OP_SEMI) {
      evt_Error(sc, before, "Expecting ';'");
      unread(sc, before);
    }
    return add_global(sc, type, n.text, count, &v);
  }
  case EVT_OP_LPAREN: return declare_function(sc, n.text);
  // Parameter lists end up here when they are read again as top-level text: in "int a, int b)" the
  // sign behind each name is a comma or a bracket, so nothing is declared.
  default: unread(sc, before); return true;
  }
}

// Moves a table into a block of its exact size and frees the old one; an empty table becomes null,
// which the lookups accept. Pointers into the old table die here, so it must run before a frame
// refers to a function. The globals' data blocks stay where they are.
void shrink(void** table, int32_t count, size_t size, const char* tag) {
  void* old = *table;
  void* fresh = count > 0 ? m_alloc_debug(uint32_t(size_t(count) * size), tag) : nullptr;
  if (fresh) std::memcpy(fresh, old, size_t(count) * size);
  m_free_debug(old);
  *table = fresh;
}

// ---- statements ----

void assignment(evt_Script* sc, evt_Variable* v) {
  // The index is evaluated before the operator is read, so in a[i] = x the target element is fixed
  // before the right side runs.
  int32_t index = 0;
  if (!read_index(sc, v, &index)) return;
  evt_Token op;
  evt_NextToken(&op);
  if (op.kind != EVT_TK_OPERATOR) return;
  if (op.id == EVT_OP_ASSIGN) {
    // Without this, a right side that yields no text could store the string of an earlier
    // expression.
    evt_StringRegister[0] = 0;
    const int32_t value = evt_Evaluate(nullptr);
    float f = 0.0f;
    const bool lone = evt_LastWasFloat(&f);
    // The right side may have called a command that stopped the script; the flag is tested before
    // the variable is touched.
    if (!(sc->flags & EVT_F_RUNNING) || !v->data) return;
    switch (v->type) {
    case EVT_T_FLOAT: set_float(v, index, lone ? f : float(value)); break;
    case EVT_T_STRING:
      // A result of 0 leaves the old text in place.
      if (value) copy_cut(str_at(v, index), evt_StringRegister, EVT_TEXT);
      break;
    case EVT_T_INT:
    case EVT_T_BYTE: set_int(v, index, value); break;
    default: break;
    }
  } else if (op.id == EVT_OP_INC || op.id == EVT_OP_DEC) {
    if (v->type != EVT_T_INT && v->type != EVT_T_BYTE) return;
    // Unsigned, so counting past the largest integer wraps; a byte goes from 255 to 0.
    const uint32_t x = uint32_t(get_int(v, index));
    set_int(v, index, int32_t(op.id == EVT_OP_INC ? x + 1 : x - 1));
  }
}

void declare_local(evt_Script* sc, uint8_t type) {
  evt_Token n;
  evt_NextToken(&n);
  // A global or host name may be declared again and is hidden by the local. Locals last until
  // their function is left, not until the block closes, so a declaration met twice within one call
  // counts as a duplicate.
  if (n.kind == EVT_TK_VARIABLE && n.var->local) {
    fail(sc, "Syntax error: Propably duplicate symbol...");
    return;
  }
  if (n.kind != EVT_TK_UNKNOWN && n.kind != EVT_TK_VARIABLE) {
    fail(sc, "Syntax error: unknown");
    return;
  }
  int32_t count = 1;
  if (peek_char(sc, '[')) {
    take_char(sc);
    evt_Token c;
    evt_NextToken(&c);
    if (c.kind == EVT_TK_INT && c.value >= 1 && c.value <= EVT_MAX_ARRAY) count = c.value;
    else evt_Error(sc, sc->pos, "Illegal array size...");
    if (peek_char(sc, ']')) take_char(sc);
  }
  evt_Variable* v = nullptr;
  switch (alloc_local(sc, type, n.text, count, &v)) {
  // A full frame is recorded and the script goes on without the variable, while a full stack stops
  // it.
  case LocalResult::no_place: evt_Error(sc, sc->pos > sc->source ? sc->pos - 1 : sc->pos, "Too many locals!"); break;
  case LocalResult::no_stack: fail(sc, "Stack Overflow!"); break;
  case LocalResult::ok: break;
  }
}

// Reads the bracketed condition and enters or skips the body. The position of the keyword itself
// is stored with a while block, which is how the loop comes back to test its condition.
void condition_keyword(evt_Script* sc, int32_t keyword, const char* at) {
  evt_Token t;
  evt_NextToken(&t);
  if (t.kind != EVT_TK_OPERATOR || t.id != EVT_OP_LPAREN) {
    evt_Error(sc, sc->pos, "Syntax error: '(' missing!");
    return;
  }
  const int32_t cond = evt_Evaluate(nullptr);
  if (!running(sc)) return;
  const bool braces = peek_char(sc, '{');
  if (keyword == EVT_KW_WHILE) {
    if (cond) {
      if (braces) take_char(sc);
      open_block(sc, 1, at, 0, !braces);
    } else if (braces) {
      skip_body(sc);
    } else if (!peek_operator(sc)) {
      // An operator behind a false condition, such as the semicolon of an empty body, is left to
      // evt_ExecStatements. While the condition holds, that semicolon closes the block and leads
      // back to the test.
      skip_body(sc);
    }
    return;
  }
  if (braces) take_char(sc);
  // The block is opened for a false condition too, since the condition stored in it is what a
  // following else looks at.
  const bool opened = open_block(sc, 2, at, cond, !braces);
  (void)opened;
  if (cond) return;
  if (braces) {
    // One back from the position is the opening brace that was just consumed; the search has to
    // begin there.
    const char* close = matching_brace(sc->pos - 1);
    sc->pos = close ? close : sc->source + std::strlen(sc->source); // the "}" closes the block
  } else {
    const char* semi = find_char(sc->pos, ';');
    if (semi) sc->pos = semi; // the ";" closes the block
    else evt_Error(sc, sc->pos, "Syntax error: ';' missing!");
  }
}

void else_keyword(evt_Script* sc) {
  evt_Frame* f = sc->frame;
  // The if block in front has just been closed, so its entry lies directly above the current
  // level. Blocks nested in its body used higher entries and did not overwrite it. With "if (0) {
  // a; } else { b; }" the 0 is found here and b runs.
  const int32_t cond = f && f->level < EVT_BLOCKS ? f->blocks[f->level].cond : 0;
  if (cond) {
    skip_body(sc);
    return;
  }
  if (peek_char(sc, '{')) { // a braced else body gets a block of its own
    take_char(sc);
    open_block(sc, 2, nullptr, 1, false);
  }
}

void keyword(evt_Script* sc, int32_t id, const char* at) {
  switch (id) {
  case EVT_KW_WHILE:
  case EVT_KW_IF: condition_keyword(sc, id, at); break;
  case EVT_KW_ELSE: else_keyword(sc); break;
  case EVT_KW_RETURN:
    // Evaluated for its effects and to move past the semicolon; the value is not handed to the
    // caller.
    evt_Evaluate(nullptr);
    if (!running(sc)) return;
    // 0 means there is no caller to go back to, so the whole script ends.
    if (!evt_LeaveFunction(sc)) evt_StopScript(sc);
    break;
  case EVT_KW_INCLUDE:
    if (!include_script(sc)) stop(sc);
    break;
  case EVT_KW_SINGLESTEP: sc->step_mode = EVT_STEP_SINGLE; break;
  case EVT_KW_NORMALSTEP: sc->step_mode = EVT_STEP_NORMAL; break;
  case EVT_KW_MULTISTEP: sc->step_mode = EVT_STEP_MULTI; break;
  default: fail(sc, "Keyword is not surported!"); break;
  }
}

// Loads and pre-passes another script and notes it among the includes. Serves the pre-pass as well
// as a running statement, which is why an unclosed string is looked for in two ways.
bool include_script(evt_Script* sc) {
  const char* at = sc->pos;
  evt_Token t;
  evt_NextToken(&t);
  if (g_compile_failed || (!g_compiling && !running(sc))) return false;
  if (t.kind != EVT_TK_STRING) {
    evt_Error(sc, at, "Wrong include parameter!");
    return false;
  }
  evt_Script* inc = evt_LoadScriptFile(t.text);
  if (!inc) {
    evt_Error(sc, at, "Error including the script!");
    return false;
  }
  if (!evt_Compile(inc)) {
    // A failed pre-pass frees its tables but not the slot, which has to be given back here.
    evt_FreeScript(inc);
    evt_Error(sc, at, "Error including the script!");
    return false;
  }
  for (evt_Include& place : sc->includes)
    if (!evt_IncludedScript(place)) {
      // The id goes with the slot, so a later script in the same slot is not taken for this
      // include.
      place = {int32_t(inc - evt_Scripts), inc->id};
      break;
    }
  return true;
}

} // namespace

// ---- preparation ----

int32_t evt_PrepareSource(const char* text, int32_t len, char* out, int32_t* lines, int32_t* line_count) {
  // The output needs room for the length, cut to EVT_MAX_SOURCE, plus the terminator; the line
  // table needs EVT_MAX_LINES entries. The result is the prepared length. Line starts are kept in
  // step with the text so that evt_LineOf can name a line in an error.
  int32_t count = 0;
  if (line_count) *line_count = 0;
  if (!text || !out || len <= 0) {
    if (out) out[0] = 0;
    if (lines && line_count) {
      lines[0] = 0;
      *line_count = 1;
    }
    return 0;
  }
  if (len > EVT_MAX_SOURCE) len = EVT_MAX_SOURCE;
  // A NUL inside the given length ends the text early.
  int32_t n = int32_t(strnlen(text, size_t(len)));
  // 1. control characters to blanks, closed comments blanked; the line starts
  std::memcpy(out, text, size_t(n));
  out[n] = 0;
  int32_t starts[EVT_MAX_LINES];
  starts[count++] = 0;
  bool from_lf = false;
  for (int32_t i = 0; i < n; ++i) {
    if (out[i] == '\n') {
      // Lines beyond the table get no entry of their own, but their line feeds are still turned
      // into blanks.
      if (count < EVT_MAX_LINES) {
        starts[count++] = i + 1;
        from_lf = true;
      }
    }
    if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n' || out[i] == 0x10) out[i] = ' ';
  }
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (out[i] != '/' || out[i + 1] != '*') continue;
    // The search begins behind the opening pair, so its star cannot also serve as the closing one.
    const char* end = std::strstr(out + i + 2, "*/");
    if (!end) break; // an open comment stays, and so do all after it
    const int32_t stop = int32_t(end - out) + 2;
    // Overwritten with blanks and not cut out, so the line starts found above stay correct, and
    // words on both sides of a comment stay apart.
    std::memset(out + i, ' ', size_t(stop - i));
    i = stop - 1;
  }
  // 3. blank runs to one blank; the line starts behind a cut move back
  int32_t j = 0, k = 0;
  // Runs one past the last character so that a line starting at the very end is moved as well. For
  // "a", two line feeds and "b", the starts 0, 2, 3 become 0, 2, 2 in this step.
  for (int32_t i = 0; i <= n; ++i) {
    while (k < count && starts[k] == i) starts[k++] = j;
    if (i == n) break;
    // Applies inside quotes too: several blanks in a string literal become one.
    if (out[i] == ' ' && j > 0 && out[j - 1] == ' ') continue;
    out[j++] = out[i];
  }
  while (k < count) starts[k++] = j;
  out[j] = 0;
  // 4. the last line feed's entry becomes the end value
  if (from_lf && count > 1) starts[count - 1] = -1;
  if (lines) std::memcpy(lines, starts, size_t(count) * sizeof(int32_t));
  if (line_count) *line_count = count;
  return j;
}

int32_t evt_LineOf(const int32_t* lines, int32_t count, int32_t offset) {
  int32_t line = 0;
  for (int32_t i = 0; lines && i < count; ++i) {
    if (lines[i] < 0 || lines[i] > offset) break;
    line = i + 1;
  }
  return line;
}

// ---- the lexer ----

void evt_NextToken(evt_Token* token) {
  *token = evt_Token{};
  evt_Script* sc = evt_Current;
  const char* p = sc ? sc->pos : nullptr;
  // The second character is looked at only when the first is not the terminator.
  if (!p || !p[0] || !p[1]) {
    token->kind = EVT_TK_END;
    return;
  }
  p = skip_blanks(p);
  if (!p[0] || !p[1]) { // the very last character is never read
    sc->pos = p;
    token->kind = EVT_TK_END;
    return;
  }
  if (is_delim(*p)) {
    int32_t id = 0;
    size_t len = 0;
    for (int32_t op = 1; op <= kOpCount; ++op) {
      len = std::strlen(kOps[op]);
      if (std::strncmp(p, kOps[op], len) == 0) {
        id = op;
        break;
      }
    }
    if (!id) { // a lone "!"
      sc->pos = p + 1;
      // Here the last operator and the qualifier keep their values, unlike for the signs in the
      // table.
      token->kind = EVT_TK_UNKNOWN;
      return;
    }
    p += len;
    evt_LastOperator = id;
    evt_Qualifier = nullptr;
    if (id == EVT_OP_QUOTE) {
      const char* end = p;
      while (*end && *end != '"') ++end;
      size_t n = size_t(end - p);
      // Only the copy is cut; the position still moves behind the closing quote.
      if (n > EVT_TEXT - 1) n = EVT_TEXT - 1;
      std::memcpy(token->text, p, n);
      token->text[n] = 0;
      token->kind = EVT_TK_STRING;
      token->id = id;
      if (!*end) {
        sc->pos = end;
        evt_Error(sc, p - 1, "Syntax error: unclosed string!");
        // A script in its pre-pass is not running and cannot be stopped, so a flag tells
        // evt_Compile to give up.
        if (g_compiling) g_compile_failed = true;
        else stop(sc);
        return;
      }
      sc->pos = end + 1;
      return;
    }
    token->kind = EVT_TK_OPERATOR;
    token->id = id;
    copy_cut(token->text, kOps[id], EVT_TEXT);
    sc->pos = p;
    return;
  }
  // A word ends at a delimiter, except that a dot behind a digit belongs to it: 1.5 is one word,
  // while lib.run ends before the dot.
  const char* q = p;
  while (*q && !(is_delim(*q) && !(*q == '.' && q > p && is_digit(q[-1])))) ++q;
  size_t n = size_t(q - p);
  if (n > EVT_TEXT - 1) n = EVT_TEXT - 1;
  std::memcpy(token->text, p, n);
  token->text[n] = 0;
  sc->pos = q;
  const char* text = token->text;
  // Compares only the length of the keyword and comes before names and numbers, so a word that
  // begins with a keyword, such as "iffy", is read as that keyword.
  for (int32_t kw = 1; kw <= kKeywordCount; ++kw)
    if (std::strncmp(text, kKeywords[kw], std::strlen(kKeywords[kw])) == 0) {
      token->kind = EVT_TK_KEYWORD;
      token->id = kw;
      evt_Qualifier = nullptr;
      return;
    }
  if (is_digit(text[0])) {
    if (std::strchr(text, '.')) {
      token->kind = EVT_TK_FLOAT;
      float f = 0.0f;
      if (std::sscanf(text, "%f", &f) != 1) f = 0.0f;
      token->fvalue = f;
    } else {
      token->kind = EVT_TK_INT;
      uint32_t v = 0;
      // Stops at the first character that is no digit, so 12ab gives 12. Large numbers wrap:
      // 4294967297 gives 1.
      for (const char* c = text; is_digit(*c); ++c) v = v * 10u + uint32_t(*c - '0');
      token->value = int32_t(v);
    }
    return;
  }
  // From here on the order decides which meaning a name has: variable, type, function, command,
  // include. A script's own function therefore hides a command of the same name.
  if ((token->var = find_variable(text))) {
    token->kind = EVT_TK_VARIABLE;
    return;
  }
  for (const TypeName& t : kTypes)
    if (std::strcmp(text, t.name) == 0) {
      token->kind = EVT_TK_TYPE;
      token->id = t.code;
      return;
    }
  if ((token->function = evt_FindFunction(evt_Qualifier ? evt_Qualifier : sc, text))) {
    token->kind = EVT_TK_FUNCTION;
    return;
  }
  if ((token->command = evt_FindCommand(text))) {
    token->kind = EVT_TK_COMMAND;
    return;
  }
  if ((token->include = find_include(sc, text))) {
    token->kind = EVT_TK_INCLUDE;
    return;
  }
  // Not an error in itself: declarations expect a new name here. Statements and expressions report
  // it.
  token->kind = EVT_TK_UNKNOWN;
}

evt_Script* evt_IncludedScript(const evt_Include& include) {
  if (!evt_Scripts || include.slot < 0 || include.slot >= EVT_SLOTS || include.id == -1) return nullptr;
  evt_Script* sc = &evt_Scripts[include.slot];
  // A slot can be reused after its script was freed; the id tells whether the include is still the
  // one noted.
  return sc->id == include.id && sc->source ? sc : nullptr;
}

const evt_Function* evt_FindFunction(const evt_Script* script, const char* name) {
  for (int32_t i = 0; script && script->functions && i < script->function_count; ++i)
    if (name_is(script->functions[i].name, name, EVT_FUNC_NAME)) return &script->functions[i];
  return nullptr;
}

// ---- the pre-pass ----

void evt_FreeTables(evt_Script* sc) {
  if (!sc) return;
  // The data blocks go first, as their addresses are in the table. Frames may still point at the
  // functions freed here, so the caller has to clear or abandon them.
  for (int32_t i = 0; sc->vars && i < sc->var_count; ++i) m_free_debug(sc->vars[i].data);
  m_free_debug(sc->vars);
  m_free_debug(sc->functions);
  sc->vars = nullptr;
  sc->functions = nullptr;
  sc->var_count = 0;
  sc->function_count = 0;
}

// The pre-pass: finds declarations outside braces, loads includes and checks that braces balance,
// without running a statement. On 0 the tables are gone but the slot remains, and freeing it is up
// to the caller.
int32_t evt_Compile(evt_Script* sc) {
  if (!sc || !sc->source) return 0;
  // A script read again starts afresh: nothing may point into the tables freed here.
  for (evt_Frame& f : sc->frames) f = evt_Frame{};
  sc->frame = nullptr;
  sc->stack_top = 0;
  sc->pending = nullptr;
  sc->wait = nullptr;
  sc->flags = uint8_t(sc->flags & ~EVT_F_RUNNING);
  evt_FreeTables(sc);
  for (evt_Include& inc : sc->includes) {
    // Scripts included by an earlier pass are freed, because this pass loads them again.
    evt_FreeScript(evt_IncludedScript(inc));
    inc = evt_Include{};
  }
  sc->vars = static_cast<evt_Variable*>(m_alloc_debug(EVT_MAX_GLOBALS * sizeof(evt_Variable), "evt_t:vars"));
  sc->functions =
      static_cast<evt_Function*>(m_alloc_debug(EVT_MAX_FUNCTIONS * sizeof(evt_Function), "evt_t:funcs"));
  if (!sc->vars || !sc->functions) {
    evt_FreeTables(sc);
    return 0;
  }
  // Put aside because the pass may run inside another script, from an include statement or an
  // outer pre-pass, which continues afterwards.
  evt_Script* previous = evt_Current;
  evt_Script* qualifier = evt_Qualifier;
  evt_Frame* frame = sc->frame;
  evt_Current = sc;
  evt_Qualifier = nullptr;
  sc->frame = nullptr;
  sc->pos = sc->source;
  // The flag belongs to one pass. A failure in an included script reaches the outer pass through
  // the result of include_script.
  const bool failed_before = g_compile_failed;
  g_compile_failed = false;
  ++g_compiling;
  int32_t depth = 0;
  bool ok = true;
  for (;;) {
    evt_Token t;
    evt_NextToken(&t);
    if (g_compile_failed) {
      ok = false;
      break;
    }
    if (t.kind == EVT_TK_END) break;
    // Inside braces a type introduces a local, which is created when the statement runs.
    if (t.kind == EVT_TK_TYPE && depth == 0) {
      if (!declare(sc, uint8_t(t.id))) {
        ok = false;
        break;
      }
    } else if (t.kind == EVT_TK_OPERATOR && t.id == EVT_OP_LBRACE) {
      ++depth;
    } else if (t.kind == EVT_TK_OPERATOR && t.id == EVT_OP_RBRACE) {
      // Caught at once, since a later opening brace could balance the count again and hide the
      // error.
      if (--depth < 0) {
        evt_Error(sc, sc->pos, "Syntax Error: too many '}'...");
        ok = false;
        break;
      }
    } else if (t.kind == EVT_TK_KEYWORD && t.id == EVT_KW_INCLUDE) {
      if (!include_script(sc)) {
        ok = false;
        break;
      }
    }
  }
  if (ok && depth != 0) {
    evt_Error(sc, sc->pos, "Syntax Error: Wrong braces-count...");
    ok = false;
  }
  --g_compiling;
  g_compile_failed = failed_before;
  sc->frame = frame;
  evt_Current = previous;
  evt_Qualifier = qualifier;
  if (!ok) {
    evt_FreeTables(sc);
    return 0;
  }
  // The tables were allocated at their full limits; now that the counts are known, the spare room
  // is given back.
  shrink(reinterpret_cast<void**>(&sc->vars), sc->var_count, sizeof(evt_Variable), "evt:sc->Vars");
  shrink(reinterpret_cast<void**>(&sc->functions), sc->function_count, sizeof(evt_Function), "evt:sc->Functions");
  return 1;
}

// ---- expressions ----

bool evt_LastWasFloat(float* value) {
  // When the result was no float, the caller's value is left untouched.
  if (g_float_ok && value) *value = g_float_value;
  return g_float_ok;
}

namespace {
int32_t evaluate(const char* limit);
}

// Parentheses, comparisons and logical operators nest the evaluation: a bound keeps hostile
// text off the end of the machine stack.
int32_t evt_Evaluate(const char* limit) {
  // The count covers scripts run by commands within an expression as well, since they use the same
  // machine stack.
  if (g_depth >= kMaxDepth) {
    fail(evt_Current, "Expression too deep!");
    return 0;
  }
  ++g_depth;
  const int32_t value = evaluate(limit);
  --g_depth;
  return value;
}

namespace {

int32_t evaluate(const char* limit) {
  evt_Script* sc = evt_Current;
  // acc is the result so far, last the newest operand and pending the operator waiting for its
  // right side. There is no precedence: 2+3*4 goes 2, 5, 20. A leading minus works on the initial
  // 0, so -5 is 0 - 5.
  int32_t acc = 0, last = 0, pending = kStart, prev = 0;
  int32_t operands = 0, arith = 0;
  bool is_float = false, negated = false, ended_semi = false;
  float fvalue = 0.0f;
  // No "&&" or "||" lies between clear_from and clear: a long chain is searched once.
  const char* clear_from = nullptr;
  const char* clear = nullptr;
  g_float_ok = false;
  auto done = [&](int32_t result) {
    // A float counts only when it stands alone, with at most a leading minus; arithmetic is done
    // in integers.
    g_float_ok = operands == 1 && is_float && (arith == 0 || (arith == 1 && negated));
    g_float_value = negated ? -fvalue : fvalue;
    return result;
  };
  for (;;) {
    if (!running(sc)) return done(acc);
    // Tested a round later than the sign was read, so its token is already consumed and the next
    // argument or statement starts behind it.
    if (prev == EVT_OP_COMMA || prev == EVT_OP_SEMI) break;
    const char* at = skip_blanks(sc->pos);
    // A left side of a logical operator ends here, with the operator still unread.
    if (limit && at >= limit) break;
    const bool known_clear = clear_from && at >= clear_from && at < clear;
    if (!known_clear) clear_from = clear = nullptr;
    if (const char* logical = known_clear ? nullptr : find_logical(sc->pos, limit, &clear)) {
      // Everything left of the operator is evaluated as a unit first. In "a == 1 && b == 2" the
      // comparison would otherwise take "1 && b == 2" as its right side.
      acc = last = evt_Evaluate(logical);
      // The accumulator already holds the left side, so the operator read next must not apply
      // anything to it.
      pending = 0;
      ++operands;
      is_float = false;
      continue;
    }
    if (!known_clear) clear_from = at;
    evt_Token t;
    evt_NextToken(&t);
    int32_t own = 0;
    switch (t.kind) {
    case EVT_TK_END: return done(acc);
    case EVT_TK_INT:
      last = t.value;
      ++operands;
      break;
    case EVT_TK_FLOAT:
      ++operands;
      is_float = true;
      fvalue = t.fvalue;
      break;
    case EVT_TK_STRING:
      if (!running(sc)) return done(0);
      copy_cut(evt_StringRegister, t.text, EVT_TEXT);
      last = EVT_STRING_REF;
      ++operands;
      break;
    case EVT_TK_VARIABLE: {
      evt_Variable* v = t.var;
      int32_t index = 0;
      if (!read_index(sc, v, &index)) return done(0);
      ++operands;
      if (!v->data) break;
      switch (v->type) {
      case EVT_T_INT:
      case EVT_T_BYTE: last = get_int(v, index); break;
      case EVT_T_STRING:
        copy_cut(evt_StringRegister, str_at(v, index), EVT_TEXT);
        last = EVT_STRING_REF;
        break;
      case EVT_T_FLOAT:
        is_float = true;
        fvalue = get_float(v, index);
        break;
      default: break;
      }
      break;
    }
    case EVT_TK_COMMAND:
      last = evt_CallCommand(t.command);
      ++operands;
      if (!running(sc)) return done(0);
      break;
    case EVT_TK_UNKNOWN:
      failf(sc, "Unknown symbol: '%s'", t.text);
      return done(0);
    case EVT_TK_INCLUDE:
      evt_Qualifier = t.include;
      // Stepped over by hand: read as a token, the dot would clear the qualifier just set.
      if (sc->pos && *sc->pos == '.') ++sc->pos;
      acc = last;
      pending = kStart;
      prev = 0;
      continue;
    case EVT_TK_OPERATOR:
      own = t.id;
      if (is_compare(t.id)) {
        const int32_t a = acc;
        // The right side is everything up to the end of the expression and consumes the closing
        // sign, so the result is returned directly without looking for another one.
        const int32_t b = evt_Evaluate(limit);
        g_float_ok = false;
        return compare(t.id, a, b);
      }
      if (t.id == EVT_OP_ANDAND || t.id == EVT_OP_OROR) {
        const int32_t a = acc;
        // Both sides are evaluated whatever the left one gave, and the values are combined
        // bitwise: 2 && 1 gives 0. Chains group from the right, so 0 && 0 || 1 is 0 & (0 | 1) = 0.
        const int32_t b = evt_Evaluate(limit);
        g_float_ok = false;
        return t.id == EVT_OP_ANDAND ? (a & b) : (a | b);
      }
      if (t.id == EVT_OP_LPAREN) {
        last = evt_Evaluate(nullptr);
        ++operands;
        is_float = false;
        // The group counts as an operand, not as an operator, so the waiting operator is applied
        // to its value below.
        own = 0;
        if (!running(sc)) return done(0);
        break;
      }
      if (t.id == EVT_OP_RPAREN || t.id == EVT_OP_RBRACKET) return done(acc);
      if (t.id == EVT_OP_SEMI) ended_semi = true;
      else if (t.id != EVT_OP_COMMA) {
        if (t.id == EVT_OP_MINUS && operands == 0 && arith == 0) negated = true;
        ++arith;
      }
      break;
    default: break; // functions, type names and keywords give no value
    }
    // Reached for operands and operators alike. Behind an operand pending is 0, so an operator
    // changes nothing here and merely becomes the new pending one.
    acc = apply(sc, pending, acc, last);
    pending = own;
    prev = own;
  }
  // The semicolon was consumed as part of the expression, so the statement loop will not see it.
  // Only the evaluation that read it gets here, which closes the body once.
  if (ended_semi && running(sc)) close_braceless(sc);
  return done(acc);
}

} // namespace

// ---- statements ----

int32_t evt_ExecStatements(evt_Script* sc) {
  // Runs until a semicolon or closing brace is read as a statement of its own, and returns the
  // number of rounds. An assignment with "=" consumes its semicolon while evaluating, so the loop
  // goes on behind it; a command leaves it and ends the pass there. The bound ends a pass that
  // meets neither.
  int32_t guard = 0;
  const int32_t bound = evt_StepWork < EVT_STEP_STATEMENTS ? evt_StepWork : EVT_STEP_STATEMENTS;
  for (; running(sc) && guard < bound; ++guard) {
    // The position before the token, which a while block needs as its way back.
    const char* at = sc->pos;
    evt_Token t;
    evt_NextToken(&t);
    if (!running(sc)) return guard + 1;
    switch (t.kind) {
    case EVT_TK_END: sc->flags = uint8_t(sc->flags & ~EVT_F_RUNNING); return guard + 1;
    case EVT_TK_OPERATOR:
      if (t.id == EVT_OP_RBRACE) {
        evt_Frame* f = sc->frame;
        if (f && f->level > 0) {
          // With no block open, the brace is the end of the function body.
          close_top(sc);
        } else if (!evt_LeaveFunction(sc)) {
          evt_StopScript(sc);
        }
        return guard + 1;
      }
      if (t.id == EVT_OP_SEMI) {
        close_braceless(sc);
        return guard + 1;
      }
      break;
    case EVT_TK_KEYWORD: keyword(sc, t.id, at); break;
    case EVT_TK_COMMAND: evt_CallCommand(t.command); break;
    case EVT_TK_VARIABLE: assignment(sc, t.var); break;
    case EVT_TK_FUNCTION: evt_EnterFunction(sc, t.function, false); break;
    case EVT_TK_TYPE: declare_local(sc, uint8_t(t.id)); break;
    case EVT_TK_INCLUDE:
      evt_Qualifier = t.include;
      if (*sc->pos == '.') ++sc->pos;
      break;
    default: failf(sc, "Unknown symbol : '%s'", t.text); return guard + 1;
    }
  }
  return guard;
}

// ---- calls ----

int32_t evt_EnterFunction(evt_Script* sc, const evt_Function* fn, bool from_start) {
  // Evaluates the arguments, takes a free frame, makes the parameters its first locals and moves
  // the position to the body. A start by the host takes its values from evt_StartInts and
  // evt_StartStrings instead of the text.
  if (!sc) return 0;
  // For a call that cannot be made: its arguments are passed over without being evaluated, and the
  // script goes on behind them.
  auto skip_args = [&] {
    if (from_start || !sc->pos || *sc->pos != '(') return;
    int depth = 0;
    for (const char* p = sc->pos; *p; ++p) {
      if (*p == '"') {
        // One less than the end of the string, because the loop steps forward itself.
        p = past_string(p) - 1;
        continue;
      }
      if (*p == '(') ++depth;
      if (*p == ')' && --depth == 0) {
        sc->pos = p + 1;
        return;
      }
    }
  };
  if (!fn || !fn->body) {
    evt_Error(sc, sc->pos, "evt_EnterFunction: Unknown function...");
    skip_args();
    return 0;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < EVT_FRAMES; ++i)
    if (!sc->frames[i].function) {
      index = i;
      break;
    }
  if (index < 0) {
    evt_Error(sc, sc->pos, "evt_EnterFunction: Callstack overflow...");
    skip_args();
    return 0;
  }
  // Collected before the new frame is set, since argument names have to resolve in the caller's
  // frame.
  int32_t values[EVT_PARAMS] = {};
  char texts[EVT_PARAMS][EVT_TEXT] = {};
  if (from_start) {
    // Copies EVT_PARAMS entries, so the start arrays must not hold fewer.
    std::memcpy(values, evt_StartInts, sizeof values);
    std::memcpy(texts, evt_StartStrings, sizeof texts);
  } else {
    if (*sc->pos) ++sc->pos; // the "(" directly behind the name
    if (fn->param_count == 0) {
      evt_Token t;
      evt_NextToken(&t);
    }
    for (int32_t i = 0; i < fn->param_count; ++i) {
      evt_StringRegister[0] = 0;
      values[i] = evt_Evaluate(nullptr);
      if (!running(sc)) return 0;
      copy_cut(texts[i], evt_StringRegister, EVT_TEXT);
    }
    // The position is now behind the argument list, which is where evt_LeaveFunction lets the
    // caller continue.
    if (sc->frame) sc->frame->resume = sc->pos;
  }
  evt_Frame& f = sc->frames[index];
  f = evt_Frame{};
  f.function = fn;
  // Noted before the parameters are placed, so leaving the function frees them together with the
  // other locals.
  f.stack_top = sc->stack_top;
  sc->frame = &f;
  for (int32_t i = 0; i < fn->param_count; ++i) {
    evt_Variable* v = nullptr;
    if (alloc_local(sc, fn->param_types[i], fn->param_names[i], 1, &v) != LocalResult::ok) {
      fail(sc, "Could not allocate symbol...out of memory!");
      return 0;
    }
    if (v->type == EVT_T_STRING) copy_cut(str_at(v, 0), texts[i], EVT_TEXT);
    else set_int(v, 0, values[i]);
  }
  // Points at the opening brace itself. The statement loop reads it without opening a block, so
  // the matching brace finds level 0 and leaves the function.
  sc->pos = fn->body;
  return 1;
}

// Returns 1 when a caller goes on, 0 when nothing is left to return to; the statement code then
// stops the script.
int32_t evt_LeaveFunction(evt_Script* sc) {
  if (!sc) return 0;
  // Leaving the exit function never returns to a caller; its frame is not touched here.
  if (sc->frame && sc->frame->function && std::strcmp(sc->frame->function->name, "exit") == 0) return 0;
  int32_t top = -1;
  for (int32_t i = EVT_FRAMES - 1; i >= 0; --i)
    if (sc->frames[i].function) {
      top = i;
      break;
    }
  if (top < 0) return 0;
  evt_Frame* f = sc->frame ? sc->frame : &sc->frames[top];
  // Gives back the stack space of all the locals at once; their entries are cleared below.
  sc->stack_top = f->stack_top;
  for (evt_Variable& v : f->locals) v = evt_Variable{};
  if (top > 0) {
    sc->frames[top] = evt_Frame{};
    sc->frame = &sc->frames[top - 1];
    sc->pos = sc->frame->resume ? sc->frame->resume : sc->pos;
    return 1;
  }
  // The bottom frame was left: the script has run to its end and has no position to resume.
  sc->flags = uint8_t(sc->flags & ~EVT_F_RUNNING);
  sc->frames[0] = evt_Frame{};
  sc->frame = nullptr;
  return 0;
}

// Not for use during an evaluation: evt_Evaluate lowers the depth when it returns and would bring
// it below 0.
void evt_ResetLanguage() {
  evt_Current = nullptr;
  evt_Qualifier = nullptr;
  evt_LastOperator = 0;
  evt_StringRegister[0] = 0;
  std::memset(evt_StartInts, 0, sizeof evt_StartInts);
  std::memset(evt_StartStrings, 0, sizeof evt_StartStrings);
  g_float_ok = false;
  g_depth = 0;
}
