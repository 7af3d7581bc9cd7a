// The new-game chain between the main menu's New game entry and the start of a single-player
// game: the town on the map table (universe 0), the difficulty, the history and mission
// choice, and the hand-over to the character creation (choose_player.h). The network menu
// uses the city choice to pick a network template. Everything chosen goes into
// main_NewPlayer, the settings' town (the current city) and the [Game] keys.
#pragma once
#include <cstdint>

struct d3_Object;

constexpr int32_t MAIN_MAX_TOWNS = 64;     // templates the city choice lists
constexpr int32_t MAIN_TOWN_NAME = 32;     // the template header's name field
constexpr int32_t MAIN_PRESELECTED = 4;    // the fifth town point is the initial selection
constexpr int32_t MAIN_FLIGHT_TICKS = 40;  // the pennant's flight
constexpr int32_t MAIN_PICK_MASK = 96;
constexpr int32_t MAIN_WORD_CITY = 0x10D6;
constexpr int32_t MAIN_WORD_CHAIN = 198;   // the history choice and the screens it opens
constexpr int32_t MAIN_WORD_CREATION = 0x12D6;
constexpr int32_t MAIN_DIFFICULTY_LEVELS = 5;
constexpr int32_t MAIN_HISTORY_OPTIONS = 3;

constexpr char MAIN_CITY_DIR[] = "gamedata/cities";
constexpr char MAIN_CITY_EXT[] = ".CTY";
constexpr char MAIN_NET_DIR[] = "gamedata/network";
constexpr char MAIN_NET_EXT[] = ".NET";
constexpr char MAIN_FORM_CITY_HEADER[] = "Menu\\CHOOSECITY_HEADER";
constexpr char MAIN_FORM_CITY[] = "Menu\\CHOOSECITY";
constexpr char MAIN_FORM_INTRO[] = "menu\\choosecharacter_intro";
constexpr char MAIN_FORM_HISTORY[] = "Menu\\CHOOSEHISTORY";
constexpr char MAIN_SCRIPT_CITY[] = "Startmenu/A_Stadtwahl.esc";
constexpr char MAIN_SCRIPT_PERSONAL[] = "Startmenu/B_Persoenliches.esc";
constexpr char MAIN_STOCK_POINT[] = "sp_STADTPUNKT_K";
constexpr char MAIN_ANIM_POINT[] = "sonstiges\\STADTPUNKT_ANM_K.baf";
constexpr char MAIN_STOCK_PENNANT[] = "sp_STADTTURM";
constexpr char MAIN_ANIM_PENNANT[] = "sonstiges\\wimpel_STADTTURM.baf";
constexpr char MAIN_POINT_PREFIX[] = "stadt_";

// Texts of the chain.
enum : int32_t {
  MAIN_TXT_OK = 125,
  MAIN_TXT_CITY_OK = 5873, // an OK button alone
  MAIN_TXT_CITY_TITLE = 5832,
  MAIN_TXT_DIFFICULTY = 5836,
  MAIN_TXT_HISTORY = 5837,
  MAIN_TXT_HISTORY_A = 5839,
  MAIN_TXT_HISTORY_B = 5841,
  MAIN_TXT_HISTORY_NONE = 1155,
  MAIN_TXT_INTRO = 5868,
  MAIN_TXT_INTRO_MISSION = 5869,
  MAIN_TXT_INTRO_CHOICE = 5870,
  MAIN_TXT_WAIT = 5894,
};

// The history mode each option stands for, first to third.
constexpr int32_t MAIN_HISTORY_MODE[MAIN_HISTORY_OPTIONS] = {1, 2, 0};

// 1 when a single-player game was set up (the menu then sets the new-game bit).
int32_t main_NewGame();
// 1 when a town was confirmed (for a single player: and the whole creation finished).
int32_t main_ChooseStadt(int32_t ignored, int32_t network);
int32_t main_ChooseSchwierigkeit();
// 1 when the player was created (sets this machine's decision bit), 0 (game mode cleared).
int32_t main_ChooseHistorie();
// 1 full creation, 0 quick creation, -1 back.
int32_t main_ChooseIntro();
// The town point of a town at its "dummy_<TOWN>" object of the current scene, or null.
d3_Object* main_ShowStadtPunkt(const char* stadt);

// A town name a template may carry: not empty, no separator, drive colon or "..".
bool main_StadtNameSafe(const char* name);
// The town names of the directory's templates in list order (unreadable files and unsafe
// names are skipped with a log line); their count.
int32_t main_ListStadtTemplates(const char* dir, const char* ext, char (*names)[MAIN_TOWN_NAME + 1], int32_t max);
// The history option an entry value highlights (1 first, 2 second, 0 third; others first).
int32_t main_HistoryOption(int32_t mode);
