// The in-game options (Escape on the game screen), the pause, the network save and the
// volume settings; the main menu's load menu, option menus and credits; the save slots, the
// load and save menus, the name input, the yes/no box, the file selector, the thumbnails and
// the quick save.
#pragma once
#include <cstdint>

#include "display/io_text.h"
#include "gamestate/savegame/ls_savegame.h"

void ls_IngameOptions();
bool ls_IngameOptionsOpen();
// The handle of the open options' button n (0 load to 6 back), -1 none (tests).
int32_t ls_OptionsButton(int32_t n);
void ls_Pause();
// The pause and the in-game options hold the clock while open (a count: tb_Frozen is the
// holds plus one while the window is inactive).
void ls_HoldClock(bool hold);
uint32_t ls_ClockHolds();
void ls_NetworkSave(const char* file, const char* description);
// The sound settings of ls_Settings into the outputs and the game sound's levels.
void ls_ApplyVolumes();

// The main menu's entries: the load menu (1 when a save was chosen, which sets the game
// mode), the game, graphics and sound options and the credits.
int32_t ls_LoadMenu();
void ls_GameOptions();
void ls_GfxOptions();
void ls_SfxOptions();
void ls_Credits();
// The credits' frames per pixel of scrolling at a frame rate.
int32_t ls_CreditsFrames(float frame_rate);

// ---- save slots and menus (ls_saves.cpp) ----

constexpr int32_t LS_SLOTS = 16;
constexpr int32_t LS_SLOT_NAME = 32;      // a save's file name without extension: 31 characters
constexpr int32_t LS_SLOT_PATH = 528 - LS_SLOT_NAME;
constexpr int32_t LS_INPUT_CHARS = 31;    // the name input's limit
constexpr int32_t LS_SLOT_HEIGHT = 130;   // a slot's place in the list, and the spin's step
constexpr int32_t LS_SLOT_TEXT_X = 168;
constexpr int32_t LS_EMPTY_GFX = 1190;
constexpr uint32_t LS_THUMB_MIN_VERSION = 65576; // older saves carry no thumbnail
constexpr int32_t LS_SAVE_NET_REC = 124;  // message 15's record: the slot (32 bits), the description
constexpr char LS_LOAD_FORM[] = "menu\\loadgame_new";
constexpr char LS_SELECTOR_FORM[] = "menu\\fileselector";
constexpr char LS_SAVES_DIR[] = "Gamedata/Saves";
constexpr char LS_NETWORK_DIR[] = "Gamedata/network";
constexpr char LS_SAVE_EXT[] = ".SAV";
constexpr char LS_AUTOSAVE[] = "AUTOSAVE";
constexpr char LS_QUICKSAVE[] = "QUICKSAVE";
constexpr char LS_SLOT_FILE[] = "VOBRA_SAVEGAME_%i";
constexpr char LS_QUICK_DESC[] = "Quicksave";
constexpr char LS_QUICK_FILE[] = "Quicksave";

enum : int32_t {
  LS_TXT_LOAD_TITLE = 6244,
  LS_TXT_SAVE_TITLE = 6245,
  LS_TXT_NO_NET_SAVE = 6342,  // a network save cannot be made now
  LS_TXT_CLIENT_SAVE = 6343,  // only the hosting machine saves
  LS_TXT_NET_SAVING = 6344,
  LS_TXT_SUMMARY_TOWN = 6354, // the town, the year
  LS_TXT_SUMMARY_PLAYER = 6355,
  LS_TXT_EMPTY = 6356,
  LS_TXT_EMPTY_NAME = 6357,   // the slot number
  LS_TXT_ASK_LOAD = 6358,
  LS_TXT_SAVING = 6359,
  LS_TXT_ASK_OVERWRITE = 6360,
  LS_TXT_ACCEPT = 6361,
  LS_TXT_FILE_PRESET = 6362,
  LS_TXT_PROFESSION_M = 294, // + profession id
  LS_TXT_PROFESSION_F = 370,
  LS_TXT_TITLE_M = 272,      // + title
  LS_TXT_TITLE_F = 279,
};
constexpr int32_t LS_TITLES = 7;

// The yes/no box's flags (the form as the message boxes choose it).
enum : int32_t {
  LS_ASK_AUTOSIZE = 0x02,
  LS_ASK_AUTOCLOSE = 0x04,  // no after 500 ticks
  LS_ASK_BOX_WORD = 0x08,
  LS_ASK_BIG = 0x10,
  LS_ASK_VERY_BIG = 0x20,
  LS_ASK_TO_FRONT = 0x40,
  LS_ASK_NONE_PERGA = 0x100,
};

struct ls_Slot {
  uint8_t number;
  int32_t text;    // the description's object, -1 none
  int32_t window;  // the entry's sub-window, -1 none
  uint8_t has_file;
  uint8_t thumb;   // the header carried a thumbnail
  char name[LS_SLOT_NAME];  // the file name without extension
  char path[LS_SLOT_PATH];  // "<directory>/<file>"
  char description[LS_DESC_SIZE];
  ls_Header header;
  uint16_t thumbnail[LS_THUMB_W * LS_THUMB_H];
};

// The names of a save header's profession and title in the player's sex, for the slot's
// summary; a placeholder for a byte past the tables.
io_Arg ls_ProfessionName(const ls_Header& h);
io_Arg ls_TitleName(const ls_Header& h);

// The folder of the single-player saves or the network saves: the prefixed path when it
// exists below the root, else the path without its first part ("Saves", "network").
const char* ls_SaveDir(bool network);
// A save's file name without extension from a directory, a typed line or a peer: not empty,
// at most 31 characters, printable, no separator, drive colon, wildcard or "..".
bool ls_SaveNameSafe(const char* name);
// "<save folder>\<name>.SAV" into out; false when the name is unsafe or does not fit.
bool ls_SavePath(bool network, const char* name, const char* ext, char* out, int32_t size);
// The save folder made on disk when missing; false when it cannot be.
bool ls_MakeSaveDir(bool network);
// The slot of a save's name and header slot: 0 "AUTOSAVE", 1 "QUICKSAVE" (without case),
// else the header's 2 to 15; -1 rejected.
int32_t ls_SlotOf(const char* name, int32_t header_slot);

// Steps 1 to 3 of the slot list: the first 16 ".SAV" files of the directory, read into the
// slots (templates, unreadable headers, rejected and taken slots skipped). The files taken.
int32_t ls_ReadSlots(const char* dir, ls_Slot* slots);
// The whole slot list into the form's window: the slots read and their entries shown.
int32_t ls_SlotList(int32_t form, int32_t window, ls_Slot* slots, const char* dir);
// The slot whose entry holds the window (its sub-window or an object on it), -1 none.
int32_t ls_SlotAt(const ls_Slot* slots, int32_t window);

int32_t ls_NetworkLoadMenu(char* name, int32_t size);
void ls_SaveMenu(const uint16_t* thumbnail);
void ls_NetworkSaveMenu(const uint16_t* thumbnail);
// Window-relative place; 1 when Return confirmed the text (copied into buffer), else 0.
int32_t ls_NameInput(int32_t x, int32_t y, char* buffer, int32_t size, int32_t window);
int32_t ls_AskYesNo(int32_t text, int32_t flags);
// Load mode (mode bit 0) returns "<dir>\<name><ext>" of a clicked file; save mode the typed
// name (accept button). 1 when a file was chosen.
int32_t ls_FileSelector(int32_t word, int32_t mode, int32_t title, const char* dir, const char* ext, char* out,
                        int32_t size);
// The slots of the menu open last (tests look at their entries).
const ls_Slot* ls_MenuSlots();
// Every value of the menus back to its start (tests).
void ls_ResetSaves();

// ---- thumbnails, quick save, network save (ls_quick.cpp) ----

constexpr int32_t LS_GRAB_W = 320;
constexpr int32_t LS_GRAB_H = 240;
constexpr float LS_GRAB_FACTOR = 0.003125f; // 1/320 of the screen width
constexpr char LS_STANDARD_THUMB[] = "cities\\standard.scr";

// The 320 x 240 samples of a 16-bit surface (every screen width / 320-th pixel, truncated).
void ls_SampleScreen(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint16_t* grab);
void ls_GrabThumbnail();
void ls_LoadStandardThumbnail(const char* path);
int32_t ls_MayNetworkSave();
void ls_QuickSave();
// The slot a network save's file name stands for (AUTOSAVE 0, QUICKSAVE 1,
// VOBRA_SAVEGAME_<n> n), -1 for anything else or a slot past 15.
int32_t ls_NetworkSaveSlot(const char* file);
// The persons of kind 6 or 7 listed once each in the answers (a second answer of one
// person, or one of nobody, does not count).
int32_t ls_CountNetAnswers();
bool ls_PauseActive();
