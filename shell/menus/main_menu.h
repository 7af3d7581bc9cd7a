// The main menu: the program's start screen, which the state loop shows whenever no game
// runs. Nine entries over the menu picture (and the menu scenes in universes 0 and 1, which
// the set-up screens use), the menu music, and the sub-menu each entry opens. It returns when
// a choice leads to a game, a changed display or the program's end, through main_GameMode,
// main_QuitProgram, main_QuitGame and main_DisplayOptionsChanged.
#pragma once
#include <cstdint>

struct tp_msx_track;

constexpr int32_t MAIN_MENU_PICTURE = 1767;
constexpr char MAIN_MENU_FORM[] = "MENU\\MAIN_MENU";
constexpr int32_t MAIN_MENU_BUTTON_GFX = 174;
constexpr int32_t MAIN_MENU_BUTTON_X = 32;
constexpr int32_t MAIN_MENU_BUTTON_WIDTH = 300;
constexpr int32_t MAIN_MENU_FADE_TICKS = 90;
constexpr char MAIN_MENU_SCENE_CITY[] = "scenes/*ChooseCity.ed3";
constexpr char MAIN_MENU_SCENE_PLAYER[] = "scenes/*spielerauswahl.ed3";
constexpr char MAIN_MENU_SCENE_FAILED[] = "main_Menue:Could not load 3D-scene...";

// The entries in their order: label text and y on window 0.
enum main_MenuItem : int32_t {
  MAIN_ITEM_NEW,
  MAIN_ITEM_LOAD,
  MAIN_ITEM_TUTORIAL,
  MAIN_ITEM_NETWORK,
  MAIN_ITEM_GAME_OPTIONS,
  MAIN_ITEM_GFX_OPTIONS,
  MAIN_ITEM_SFX_OPTIONS,
  MAIN_ITEM_CREDITS,
  MAIN_ITEM_QUIT,
  MAIN_MENU_ITEMS,
};
struct main_MenuEntry {
  int32_t label;
  int32_t y;
};
constexpr main_MenuEntry MAIN_MENU_ENTRY[MAIN_MENU_ITEMS] = {
    {6256, 10}, {6249, 53}, {7346, 96}, {6257, 139}, {6251, 182}, {6252, 225}, {6253, 268}, {6258, 311}, {6259, 354},
};

// The menu tracks, drawn by the game's generator; the credits' track.
constexpr const char* MAIN_MENU_TRACKS[3] = {"cd1\\Rittersleut.mp3", "cd1\\MauerUndTor.mp3",
                                             "cd2\\KraeuterUndPhiolen.mp3"};
constexpr char MAIN_CREDITS_TRACK[] = "cd2\\ZumGutenEnd.mp3";

extern uint8_t main_DisplayOptionsChanged; // the options changed the display: it opens again
extern tp_msx_track* main_MenuTrack;       // the track the menu started, null none
// The tutorial's town name.
constexpr char MAIN_TUTORIAL_CITY[] = "Tutorial";

void main_Menue();
