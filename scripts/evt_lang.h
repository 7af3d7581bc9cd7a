// The event-script language: the records of a script slot, the source preparation, the
// lexer, the pre-pass that registers globals and functions, expressions, statements,
// blocks, calls and locals. A script is never compiled: the interpreter reads the prepared
// text token by token each time a statement runs, with the quirks the scripts rely on (no
// precedence, bitwise "&&" and "||", keywords matched by prefix, no "//" comments, a step
// per braced loop pass). The slot table and the step driver are evt.h; commands evt_cmd.h.
#pragma once
#include <cstddef>
#include <cstdint>

struct ch_Character;
struct evt_Command;

constexpr int EVT_MAX_SOURCE = 64000;   // bytes of file text read
constexpr int EVT_MAX_LINES = 2048;     // line-table entries
constexpr int EVT_TEXT = 96;            // a string value, a token's text: 95 characters
constexpr int EVT_NAME = 128;           // a slot's name: 127 characters
constexpr int EVT_VAR_NAME = 35;        // 34 characters
constexpr int EVT_FUNC_NAME = 32;       // 31 characters
constexpr int EVT_FRAMES = 16;
constexpr int EVT_BLOCKS = 8;
constexpr int EVT_LOCALS = 8;
constexpr int EVT_PARAMS = 8;
constexpr int EVT_INCLUDES = 8;
constexpr int EVT_STACK = 1024;         // value-stack bytes of a script
constexpr int EVT_LOCAL_HEADER = 48;    // stack bytes a local's record counts
constexpr int EVT_MAX_GLOBALS = 128;
constexpr int EVT_MAX_FUNCTIONS = 64;
constexpr int EVT_MAX_ARRAY = 4096;     // elements of one array
constexpr int EVT_ARGS = 8;             // start arguments and command arguments

// Type codes.
enum : uint8_t {
  EVT_T_INT = 1,
  EVT_T_BYTE = 2,
  EVT_T_VOID = 5,
  EVT_T_STRING = 6,
  EVT_T_FLOAT = 7,
};

// Token kinds.
enum : uint8_t {
  EVT_TK_UNKNOWN = 0,
  EVT_TK_OPERATOR = 1,
  EVT_TK_VARIABLE = 2,
  EVT_TK_FUNCTION = 3,
  EVT_TK_COMMAND = 4,
  EVT_TK_INT = 5,
  EVT_TK_FLOAT = 6,
  EVT_TK_STRING = 7,
  EVT_TK_TYPE = 8,
  EVT_TK_KEYWORD = 10,
  EVT_TK_INCLUDE = 11,
  EVT_TK_END = 12,
};

// Operator ids, in the order the lexer tries them.
enum : int32_t {
  EVT_OP_EQ = 1,
  EVT_OP_ASSIGN = 2,
  EVT_OP_INC = 3,
  EVT_OP_PLUS = 4,
  EVT_OP_DEC = 5,
  EVT_OP_MINUS = 6,
  EVT_OP_NE = 7,
  EVT_OP_LBRACE = 8,
  EVT_OP_RBRACE = 9,
  EVT_OP_SEMI = 10,
  EVT_OP_COMMA = 11,
  EVT_OP_LPAREN = 12,
  EVT_OP_RPAREN = 13,
  EVT_OP_QUOTE = 14,
  EVT_OP_SLASHSLASH = 15,
  EVT_OP_LE = 16,
  EVT_OP_LT = 17,
  EVT_OP_GE = 18,
  EVT_OP_GT = 19,
  EVT_OP_DIV = 20,
  EVT_OP_MUL = 21,
  EVT_OP_OROR = 22,
  EVT_OP_ANDAND = 23,
  EVT_OP_OR = 24,
  EVT_OP_AND = 25,
  EVT_OP_BLANK = 26,
  EVT_OP_LBRACKET = 27,
  EVT_OP_RBRACKET = 28,
  EVT_OP_DOT = 29,
};

// Keyword ids ("do" is in the table but never recognised).
enum : int32_t {
  EVT_KW_WHILE = 1,
  EVT_KW_IF = 2,
  EVT_KW_RETURN = 3,
  EVT_KW_ELSE = 4,
  EVT_KW_INCLUDE = 5,
  EVT_KW_SINGLESTEP = 6,
  EVT_KW_NORMALSTEP = 7,
  EVT_KW_MULTISTEP = 8,
};

// Step modes.
enum : uint8_t {
  EVT_STEP_NORMAL = 0,
  EVT_STEP_SINGLE = 1,
  EVT_STEP_MULTI = 2,
};

// Slot flags.
enum : uint8_t {
  EVT_F_RUNNING = 0x01,
  EVT_F_LEAVING = 0x02,
};

struct evt_Variable {
  uint8_t type;
  char name[EVT_VAR_NAME];
  int32_t count; // elements
  int32_t local; // 1 locals and parameters, 0 globals and host variables
  uint8_t* data; // count elements of 4, 1 or 96 bytes
};

struct evt_Function {
  char name[EVT_FUNC_NAME];
  const char* body; // the first "{" after the parameter list; null: none
  uint8_t param_count;
  uint8_t param_types[EVT_PARAMS];
  char param_names[EVT_PARAMS][EVT_FUNC_NAME];
};

struct evt_Block {
  const char* start; // the while or if keyword; null: no block
  int32_t cond;
  uint8_t kind; // 1 while, 2 if
  uint8_t braceless;
};

struct evt_Frame {
  const evt_Function* function; // null: the frame is free
  const char* resume;           // where the caller goes on after this frame's callee
  int32_t level;
  int32_t stack_top;
  evt_Variable locals[EVT_LOCALS]; // type 0: free
  evt_Block blocks[EVT_BLOCKS];
};

struct evt_Script;
// An included script: its slot's index and running id. A slot freed and loaded again has
// another id, so a stale entry resolves to none.
struct evt_Include {
  int32_t slot = -1;
  int32_t id = -1;
};

// A waiting command's identity (its function); null: not waiting.
struct evt_Call;
using evt_CommandFn = int32_t (*)(evt_Script* script, const evt_Call& call);

struct evt_Script {
  char name[EVT_NAME]; // empty: free slot
  int32_t id;          // running id, -1 free
  int32_t room;        // -1 not bound to a room
  evt_Variable* vars;
  evt_Function* functions;
  int32_t function_count;
  int32_t var_count;
  const char* pos; // where the next token is read
  char* source;    // the prepared text, NUL-terminated
  int32_t source_size; // length + 1
  uint8_t flags;
  evt_Frame frames[EVT_FRAMES];
  evt_Frame* frame; // current frame, null none
  int32_t line_count;
  int32_t* lines;
  uint8_t* stack;
  int32_t stack_top;
  evt_Include includes[EVT_INCLUDES];
  // waiting commands
  const evt_Command* pending;
  evt_CommandFn wait;
  int32_t saved_words[EVT_ARGS];
  char saved_text[EVT_ARGS][EVT_TEXT];
  uint8_t step_mode;
  uint32_t sleep_start;
  int32_t own_universe;
  int32_t universe;
  ch_Character* owner;
};

// One token. kind and, by kind: id (operator, keyword, type), value (integer), fvalue
// (float), text (names and string literals, cut at 95), or the object found.
struct evt_Token {
  uint8_t kind;
  int32_t id;
  int32_t value;
  float fvalue;
  char text[EVT_TEXT];
  evt_Variable* var;
  const evt_Function* function;
  const evt_Command* command;
  evt_Script* include;
};

// Interpreter state shared by all scripts.
extern evt_Script* evt_Current;     // the script being read
extern evt_Script* evt_Qualifier;   // an included script named before "."
extern int32_t evt_LastOperator;    // id of the last operator token read
extern char evt_StringRegister[EVT_TEXT];
extern int32_t evt_StartInts[EVT_ARGS];
extern char evt_StartStrings[EVT_ARGS][EVT_TEXT];
// The value a string operand gives: a reference to the string register, never a pointer.
constexpr int32_t EVT_STRING_REF = 1;

// Prepares up to EVT_MAX_SOURCE bytes of text (it ends at its first NUL or at len) into out
// (room for len + 1 bytes): blanks for control characters, /* */ comments blanked, blank
// runs shortened. lines gets the line starts (at most EVT_MAX_LINES, the last line feed's
// entry -1), line_count their number. Returns the prepared length.
int32_t evt_PrepareSource(const char* text, int32_t len, char* out, int32_t* lines, int32_t* line_count);
// The 1-based line of an offset in a line table; 0 for an empty table.
int32_t evt_LineOf(const int32_t* lines, int32_t count, int32_t offset);

// Reads one token at the current script's position and moves the position behind it.
void evt_NextToken(evt_Token* token);
// The pre-pass: 1, or 0 on a syntax error (the tables are freed then).
int32_t evt_Compile(evt_Script* script);
// An expression from the current position, up to limit (null none).
int32_t evt_Evaluate(const char* limit);
// Whether the last expression was a lone float operand, and its value.
bool evt_LastWasFloat(float* value);
// Runs statements of the current script until the step ends; the statements run.
int32_t evt_ExecStatements(evt_Script* script);
// Enters a function: from a statement (arguments read from the text) or from a start
// (arguments from the start arguments). 1 entered, 0 not.
int32_t evt_EnterFunction(evt_Script* script, const evt_Function* function, bool from_start);
// 0 when nothing is left to return to, 1 otherwise.
int32_t evt_LeaveFunction(evt_Script* script);
// The function of that name in the script's own table, null none.
const evt_Function* evt_FindFunction(const evt_Script* script, const char* name);
// The included script of an entry, none when the entry is empty or its slot was freed.
evt_Script* evt_IncludedScript(const evt_Include& include);
// Frees the globals' data and the tables of a script (not its includes).
void evt_FreeTables(evt_Script* script);
// Resets the shared interpreter state.
void evt_ResetLanguage();
// Runs the statements of a step until the statement count guard: a braceless loop that
// never ends ends its step there and goes on next step.
constexpr int32_t EVT_STEP_STATEMENTS = 100000;
// The statements of one step, all its statement loops together (a multi-step script and an
// exit run within a stop): a step that reaches it ends there.
constexpr int32_t EVT_STEP_WORK = 10 * EVT_STEP_STATEMENTS;
// The bound in force, EVT_STEP_WORK; a harness that steps hostile text lowers it, and with
// it the statements of one statement loop.
extern int32_t evt_StepWork;
