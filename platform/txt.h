// Text resources: the compiled text files (.res) named by the text list file, each a
// contiguous range of numbered texts with their labels and class bytes. Every text the game
// shows is looked up here by id (the global text table) or by label. Loaded at engine
// start, closed at shut-down; the history texts of the towns are closed and loaded again
// while the program runs. Owns the string data of every loaded file.
#pragma once
#include <cstdint>

constexpr int32_t TXT_MAX_TEXTS = 16384;
constexpr int32_t TXT_MAX_FILES = 128;
constexpr int32_t TXT_LABEL_LEN = 80;    // a label, NUL-padded, as the file holds it
constexpr int32_t TXT_NAME_LEN = 96;     // a file slot's name
constexpr int32_t TXT_LANGUAGE_LEN = 64; // at most 63 characters
constexpr int32_t TXT_LINE_LEN = 200;    // lines of the text list file (longer ones are cut)
constexpr int32_t TXT_PATH_LEN = 1024;
constexpr int32_t TXT_MAX_PARTS = 8;     // parts a caller may ask of a text (noun texts have 8)
// A file's string data may not exceed this (the file is refused).
constexpr uint32_t TXT_MAX_DATA = 16u * 1024u * 1024u;
constexpr uint8_t TXT_CLASS_NONE = 255;

// Kinds of txt_GetPart.
enum : int32_t {
  TXT_PART_SINGULAR = 4,
  TXT_PART_PLURAL = 8,
};

// A file slot; a free slot has an empty name. A closed file keeps its name and id range.
struct tp_txt_file {
  char name[TXT_NAME_LEN]; // as listed, e.g. historie\text_H_Augsburg
  int32_t first;
  int32_t last;
  char* data; // the string data (one tagged block), null while closed
  uint32_t size;
};

// Indexed by text id. A text of a closed file reads as txt_EmptyText (TXT_MAX_PARTS empty
// parts); an id that no file ever held is null.
extern const char* txt_Texts[TXT_MAX_TEXTS];
extern char txt_Labels[TXT_MAX_TEXTS][TXT_LABEL_LEN];
extern uint8_t txt_Classes[TXT_MAX_TEXTS];
extern tp_txt_file txt_Files[TXT_MAX_FILES];
extern const char txt_EmptyText[TXT_MAX_PARTS];
extern bool txt_EngineOpen; // set when every listed file loaded; the text output waits for it
extern char txt_Language[TXT_LANGUAGE_LEN];
extern char txt_ListDir[TXT_PATH_LEN]; // the list file's directory, up to and including its last separator

// Frees every file's data and clears all tables; the language goes back to "german".
// Call it before the memory module is started again, since the data are its blocks.
void txt_Reset();
// The language of the textbin_<language> directory; longer names are cut to 63 characters.
void txt_SetLanguage(const char* language);

// Loads every file the list names ("%s%s.def" of the game path and "vobra_loc_text"); 1, or
// 0 when the list cannot be opened (a box "Could not open Textfiledefinition!") or read, or a
// file fails to load.
int32_t txt_LoadTextFiles(const char* list_path);
// Loads textbin_<language>\<name>.res into the next free slot; 1, or 0 (reported
// "Could not open textfile:%s" when missing or malformed).
int32_t txt_LoadTextFile(const char* name);
// The slot of a listed file (closed or not), compared ignoring case, or -1.
int32_t txt_FindTextFile(const char* name);
// Releases a file's data; its texts read as txt_EmptyText until it is reloaded. 0, or -1 when
// no slot has the name.
int32_t txt_CloseTextFile(const char* name);
// Loads the file's .res again into its slot (releasing data still held); 1, or 0 when the
// name has no slot or the file cannot be loaded (the slot is then left as it was).
int32_t txt_ReloadTextFile(const char* name);
// Releases every file's data and clears the slots; their texts become null.
void txt_CloseAll();
// The id of a label, compared ignoring case, walking from 0 to the first id without a text;
// texts of closed files are passed over. -1 when not found.
int32_t txt_GetLabelIndex(const char* label);
// Part n (from 1) of a text. TXT_PART_SINGULAR: part n, or the text itself when empty;
// TXT_PART_PLURAL: part n + 4, or when empty part 7 (n + 4 >= 8 and part 7 not empty), else
// part 5 (the text itself for n below 1); any other kind: part n even when empty. Parts above
// TXT_MAX_PARTS, and a null text, read as empty.
const char* txt_GetPart(const char* text, int32_t n, int32_t kind);
