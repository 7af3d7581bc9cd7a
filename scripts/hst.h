// History texts: the town's dated chronicle. Each town has a text file "historie\text_H_<town>"
// of entries, three labels each (the date, the text, the command line); at every round begin
// the entries of the round before are shown on the scroll. In the plain mode an entry shows
// its fixed text; in the generated mode its placeholders are filled with the running game's
// persons, buildings and amounts, and its command line requests town events, money, favour,
// laws and punishments. The persons an entry chose stay in four groups for later entries.
// Kept here: the state the save game writes, the parsers and the 42 handlers (hst_handler).
#pragma once
#include <cstdint>

constexpr int HST_FLAGS = 16; // the raw text of the last date parsed
constexpr int HST_GROUPS = 4;
constexpr int HST_GROUP_SLOTS = 8;
constexpr int32_t HST_TEXT_TABLE = 16384; // label positions lie below
constexpr int32_t HST_MAX_TEXT = 6080;    // a label's text is at most this long
constexpr int32_t HST_NAME = 64;          // role and keyword names, and a placeholder's parts
constexpr int HST_ROLES = 15;
constexpr int HST_COMMANDS = 27;
constexpr int HST_HANDLERS = HST_ROLES + HST_COMMANDS;
constexpr uint8_t HST_NO_ROLE = 255;
constexpr int HST_MAX_DUE = 16; // entries one round begin shows at most (the rest are passed)
constexpr int HST_NO_SLOT = 8; // a command token that names no slot

// Modes: off, the plain texts, the generated texts with their commands.
enum : uint8_t { HST_AUS = 0, HST_REAL = 1, HST_GENERIERT = 2 };
// Modes of a placeholder: "_NEW", "_USE", "_REL", none.
enum : int { HST_NEW = 0, HST_USE = 1, HST_REL = 2, HST_PLAIN = 4 };
// Mode bits of hst_ParseDate: keep the raw date, format the date line, copy the raw text.
enum : int { HST_DATE_KEEP = 1, HST_DATE_LINE = 2, HST_DATE_RAW = 4 };

// The fixed ids of the scroll.
enum : int32_t {
  HST_TXT_TITLE = 3347,
  HST_TXT_MONTH = 79, // + month 1 to 12
  HST_GFX_PICTURE = 1747,
  HST_SCROLL_WORD = 0x66087,
};

struct hst_Group {
  int32_t value;                       // gueltig: 1 once a command line set the group up
  int32_t slot_value[HST_GROUP_SLOTS]; // person or building ids, -1 none
  uint8_t slot_byte[HST_GROUP_SLOTS];  // role indices, 255 none
};

// enabled is the mode; label[0] the date label of the next entry to examine, label[1] the
// current comments label (-1: none); flags the last date text.
struct hst_State {
  uint8_t enabled;
  int32_t label[2];
  uint8_t flags[HST_FLAGS];
  hst_Group groups[HST_GROUPS];
};

extern hst_State hst_Historie;
// The table the history texts fill; emptied at engine start.
extern char hst_Texts[HST_TEXT_TABLE];
// Where the two label ranges begin (the file's first label; the comments' first label, -1).
extern int32_t hst_LabelStart[2];
extern int32_t hst_LabelLast; // the file's last label, -1 without file

// Engine start: the groups reset and every loaded history file unloaded.
void hst_ResetAll();
void hst_SetHistorieEnabled(int32_t modus);
uint8_t hst_Modus();
// Game start and load: groups reset (gueltig 0), the current town's file loaded when absent,
// the labels set to its range; without a file the history is off.
void hst_OpenHistorie();
// Game end: groups reset (gueltig 1), the file unloaded, the labels -1.
void hst_CloseHistorie();
// After a load: the labels from their saved offsets; an offset outside the loaded file turns
// the history off for the game.
void hst_RestoreLabels(int32_t current_offset, int32_t comments_offset);
// The offsets a save writes.
int32_t hst_LabelOffset(int i);

// Round begin on every machine; execute is 1 on the deciding machine (the commands are sent
// from there only).
void hst_ShowDueTexts(int32_t execute);
// The round begin's step: executes on the master or single-player machine.
void hst_RunDueTexts();
// The identity of the scroll's loop on the frame driver's stack, and the entry it shows.
uintptr_t hst_ScreenId();
const char* hst_ScrollText();

// Parsers. out texts hold HST_MAX_TEXT + 1 bytes; line holds 256.
int hst_ParseDate(int32_t label, int32_t mode, int32_t* round, char* line);
int hst_ParseText_Real(char* out, int32_t label);
int hst_ParseText_Fake_1st_Pass(char* out, int32_t label);
int hst_ParseText_Fake_2nd_Pass(char* text, int32_t label, int32_t group);
int hst_ParseContext(const char* placeholder, char* out, int32_t size, int32_t group);
int32_t hst_ParseCommandline_1st_Pass(int32_t label); // the group, or -1
int hst_ParseCommandline_2nd_Pass(int32_t label);

// The handler table: roles 0 to 14, commands 15 to 41.
using hst_RollenFn = int (*)(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size);
using hst_BefehlFn = int (*)(int32_t group, int32_t slot, const char* parameter);
extern const char* const hst_RollenTable[HST_ROLES];
extern const char* const hst_BefehlTable[HST_COMMANDS];
extern const hst_RollenFn hst_RollenHandler[HST_ROLES];
extern const hst_BefehlFn hst_BefehlHandler[HST_COMMANDS];
// The index of the first entry that is a prefix of text (commands: "GESETZ_REL" before
// "GESETZ"), -1 none; its length goes to length.
int hst_FindRolle(const char* text, int32_t* length);
int hst_FindBefehl(const char* text, int32_t* length);
// The format of a role's parameter text ("-format-digits"), with a blank before each '%'
// that follows another character; false without the first '-'.
bool hst_ParamFormat(const char* parameter, char* out, int32_t size);
// The number after the parameter's second '-'; fallback when there is none.
int32_t hst_ParamSelector(const char* parameter, int32_t fallback);
