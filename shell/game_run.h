// The game runner and its round loop: one call of main_RunGame is one game, from its set-up
// (server library, connection, loading screen, town template or save game, the player's
// dynasty, the start money) through its rounds (the round's action points, the local
// player's day, the autosave, the game screen until 23:00, the round end, the next morning,
// the council and the round begin) to its end. Also the clock procedure, which moves the
// clock target on the time base's thread, and the sample banks preloaded at start. The
// runner's address is the round loop's screen identity.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

extern uint8_t main_NextGame;  // run the game runner once more
extern uint8_t main_InGame;    // a game is running (between its initialisation and its exit)
extern uint8_t main_EndOfDay;  // network: the day's end has come
extern uint8_t main_DayEnded;  // the day's end is being handled

constexpr uint16_t MAIN_NO_PLAYER = 768; // main_LocalPlayer: no local player
constexpr int32_t MAIN_MAX_ROUNDS = 800;
constexpr uint32_t MAIN_CLOCK_DIVISOR = 71;
constexpr int32_t MAIN_DAY_START_HOUR = 6;
constexpr int32_t MAIN_DAY_END_HOUR = 23;
constexpr int32_t MAIN_START_MONEY_MO = 75000;
constexpr int32_t MAIN_PRELOAD_BANKS = 96;
constexpr int32_t MAIN_SERVER_PARAMS_SIZE = 106; // the server library's parameter block
constexpr uint32_t MAIN_SERVER_WAIT_MS = 2500;
constexpr char MAIN_AUTOSAVE_FILE[] = "Saves\\Autosave.SAV";
constexpr char MAIN_AUTOSAVE_NAME[] = "Autosave";
constexpr char MAIN_STANDARD_THUMBNAIL[] = "cities\\standard.scr";

// Texts of the game run.
enum : int32_t {
  MAIN_TXT_PREPARING = 108,
  MAIN_TXT_LOADING_GAME = 109,
  MAIN_TXT_NO_SERVER = 6328,
  MAIN_TXT_NO_CONNECTION = 6329,
  MAIN_TXT_LOADING_NET = 6330,
  MAIN_TXT_LOAD_FAILED = 6353,
  MAIN_TXT_AP_BERUF = 4568,
  MAIN_TXT_AP_ITEM = 7213,
  MAIN_TXT_AP_HOME = 7214,
  MAIN_TXT_AP_BANK = 7340,
  MAIN_TXT_BERUF_BASE = 294,
  MAIN_TXT_DAY_AP_LOSS = 6870,
  MAIN_TXT_DAY_AP_GAIN = 6871,
};

extern int32_t main_Runde;        // the round counter, 1 at game start
extern uint16_t main_LocalPlayer; // the local human player's slot; MAIN_NO_PLAYER none
extern int32_t main_HumanIndex;   // human players below the local one
extern uint8_t main_ScreenBlack;  // the round end left the screen black for the day start
extern uint8_t main_Autosave;     // the autosave switch (on)
extern uint8_t main_BroadcastOpen;
extern uint8_t main_ServerParams[MAIN_SERVER_PARAMS_SIZE]; // filled by the network menus
// The TCP port a join through the search connects to (the one the game announced); 0 takes
// the [Network] Port setting.
extern uint16_t main_JoinPort;
extern char main_LoadGameName[128];
// What the last game that could not start showed: its text id, MAIN_FAIL_TEMPLATE for the
// town template's message, 0 when it started.
constexpr int32_t MAIN_FAIL_TEMPLATE = -1;
extern int32_t main_FailText; // the save game a loaded game reads (set by the load menu)

// The sample banks main_PreloadSound loaded, in the include file's order, and the loaders it
// uses: a sample bank by name, a speech bank of the current language by the name after
// "sprache\", the release of either. Tests put recorders in.
struct tp_sb_bank;
struct main_BankLoaders {
  tp_sb_bank* (*sample)(const char* name);
  tp_sb_bank* (*speech)(const char* name);
  void (*release)(tp_sb_bank* bank);
};
extern main_BankLoaders main_BankLoader;
extern tp_sb_bank* main_PreloadedBanks[MAIN_PRELOAD_BANKS];
extern int32_t main_PreloadedCount;
void main_ResetBankLoaders();

// Sets main_LocalPlayer and with it gm_CurrentPlayer (null for a slot without a person).
void main_SetLocalPlayer(uint16_t slot);
// True when main_LocalPlayer names a person slot holding a human player (kind 6 or 7).
bool main_LocalIsHuman();

void main_RunGame(int32_t new_start);
// The hosting machine's game server from the [Network] Server library with main_ServerParams,
// announced to [Network] Broadcast and SearchPort, and its broadcast socket; false (reported,
// the game not to start) when it does not run.
bool main_StartServer();
void main_InitGame();
void main_ExitGame();
// Runs frames until the script of that id has ended.
void sv_WaitForScript(int32_t script_id);
void main_RundenBeginn();
void main_SpielerTag();
void main_CreatePlayerDynasty();
// The clock procedure: every 71 ticks while not paused, the clock target moves on by the
// speed's step, unless the target's or the clock's hour is 23 or later (the tutorial goes on).
void main_ClockProc();
// The start money of a new game in the town's base money: 75000 with MO_MONEY, else
// 1250 - 250 x difficulty.
int32_t main_StartMoney();
// Preloads the sample banks the include file lists; 1 or 0.
int32_t main_PreloadSound(const char* include_file);
// Releases every bank main_PreloadSound loaded.
void main_UnloadSound();
// Polls the command stream until the request is done or failed, or the game ends; its state.
int32_t main_WaitRequest(int32_t slot);
// The round end's office business on the machine that decides: what needs no session at
// once, the rest in a council session at the next round begin.
void main_Council();
// Every value of the game runner back to its start (tests).
void main_ResetGameRun();
// Requests an action of a type for a person (its owner too), starting now, without
// participants; the request slot, as the action request gives it.
int32_t main_RequestRoundAction(uint8_t type, int32_t person_id);
