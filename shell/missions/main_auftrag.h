// The mission windows: the level and mission choice of a new game, the presentation of a
// mission with its spoken assignment, the success sequence, the result screens in which the
// successful player decides how to go on (while the others watch) and the next-level choice.
// Every window is a form run as its own frame-driver loop; the records, the mode and the
// pending result are the world's (gamestate/gm_auftrag.h) and change on every machine only
// through system messages 8 to 10.
#pragma once
#include <cstdint>

#include "gamestate/gm_auftrag.h"

struct tp_sb_bank;
struct tp_sb_voice;

constexpr int32_t MAIN_AUFTRAG_CANCELLED = 255; // the choice was cancelled
constexpr int32_t MAIN_AUFTRAG_WORD_BIT = 0x80; // the windows pass the caller's word with it
constexpr int32_t MAIN_AUFTRAG_CHOICE_WORD = 198; // the new-game chain's word
constexpr int32_t MAIN_AUFTRAG_WAIT_TICKS = 250;  // a speech step without the sample library
constexpr uint8_t MAIN_AUFTRAG_MSG_RESULT = 10;   // system message of a decision
constexpr int32_t MAIN_AUFTRAG_LEVELS = 5;        // single levels 0 to 4
constexpr int32_t MAIN_AUFTRAG_LIST_MAX = 16;     // missions of one level

constexpr char MAIN_FORM_CHOOSE_MISSION[] = "special\\CHOOSE_MISSION";
constexpr char MAIN_FORM_MISSION[] = "special\\mission";
constexpr char MAIN_AUFTRAG_BANK[] = "AUFTRAEGE.sbf";
constexpr char MAIN_AUFTRAG_SPEECH_ALL[] = "AUFTRAEGE_ALLGEMEIN";
constexpr char MAIN_AUFTRAG_SPEECH_GIVE[] = "_AUFTRAEGE_VERGABE_HS_%.2d";
constexpr char MAIN_AUFTRAG_SPEECH_MET[] = "_AUFTRAEGE_ERFOLG_HS_%.2d";

// Texts of the windows.
enum : int32_t {
  MAIN_TXT_AUFTRAG_OK = 125,
  MAIN_TXT_AUFTRAG_BACK = 126,
  MAIN_TXT_LEVEL_CHOICE = 5842,  // with the labels 5844 to 5849
  MAIN_TXT_LEVEL_NONE = 5844,
  MAIN_TXT_LEVEL_SHARED = 5850,
  MAIN_TXT_MISSION_LIST = 5851,
  MAIN_TXT_RESULT_OWN = 6049,    // the own result of the levels (the player's slot)
  MAIN_TXT_RESULT_SHARED = 6050, // the shared mode's result (the local player's slot)
  MAIN_TXT_RESULT_OPTION = 6051, // an option with the label of 6053, 6054 or 6055
  MAIN_TXT_RESULT_WATCH = 6052,  // the watcher of the levels (the pending person's slot twice)
  MAIN_TXT_RESULT_FURTHER = 6053,
  MAIN_TXT_RESULT_STOP = 6054,   // also the end-of-missions window's text
  MAIN_TXT_RESULT_END = 6055,
  MAIN_TXT_ERFOLG_1 = 6056,      // the success sequence: 6056 to 6058, then 6059
  MAIN_TXT_ERFOLG_LAST = 6059,
  MAIN_TXT_NEXT_LEVEL = 6060,    // with the labels of its seven options
};

// The options of the next-level choice.
constexpr int32_t MAIN_NEXT_OPTIONS = 7; // no further mission, levels 0 to 4, end the game

// Speech of the windows, replaceable by tests: the bank load and release, a line started, a
// voice asked and stopped, whether the sample library runs at all.
struct main_AuftragOps {
  tp_sb_bank* (*load_bank)(const char* name, int32_t preload);
  int32_t (*kill_bank)(tp_sb_bank* bank);
  tp_sb_voice* (*play_voice)(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation);
  int32_t (*is_playing)(const tp_sb_voice* voice); // -1 playing, 0 not, 1 library not started
  void (*stop_sample)(tp_sb_voice* voice, int32_t fade);
  int32_t (*library_active)();
};
extern main_AuftragOps main_AuftragOp;
void main_ResetAuftragOps();

// The frame driver's entries: the pending result, and whether a mission window shows.
void main_ShowAuftragResult(int32_t word);
bool main_AuftragWindowOpen();

// The chosen mission type, 0 for no mission, 255 when cancelled.
int32_t main_ChooseAuftragLevel();
int32_t main_ChooseAuftrag(int32_t level);
bool main_ShowAuftragVergabe(int32_t type, int32_t word);
void main_ShowAuftragTyp(int32_t type, int32_t word);
void main_ShowAuftraege(int32_t person_id);
void main_AuftragErfolg(const main_AuftragTypRow* row, int32_t word);
// The type chosen, 0 for no further mission, 255 to end the game.
int32_t main_ChooseNextLevel(int32_t level);
void main_AuftragBeendet(int32_t word);

// The mission speech bank, released when loaded (after a shared result, at the game's end).
void main_ReleaseAuftragSpeech();
tp_sb_bank* main_AuftragSpeechBank();
