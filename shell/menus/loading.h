// The loading screen of a game's set-up: a full-screen picture with the loading form and its
// progress bar (window 1), which the set-up steps and the save-game loader move on, and a
// status window (2) for the network set-up. Opened and closed by the game runner.
#pragma once
#include <cstdint>

constexpr int32_t MAIN_LOADING_PICTURE = 1761;
constexpr int32_t MAIN_LOADING_BAR = 582; // pixels and range of the bar
constexpr int32_t MAIN_LOADING_TICK_DIVISOR = 7;
constexpr char MAIN_LOADING_GAME_FORM[] = "Misc\\Loading_game";
constexpr char MAIN_LOADING_NET_FORM[] = "Misc\\Loading_net";

// The open loading form, -1 while none is open; the bar's object handle, -1 none.
extern int32_t main_LoadingForm;
extern int32_t main_LoadingBar;
// The last phase-1 value of the loader's progress.
extern int32_t main_LoadingLast;

void main_OpenLoadingScreen();
// The bar to percent (0 to 100) with an optional text (0 none) in window 1; nothing while
// no loading screen is open. The first argument is not used.
void main_SetLoadingProgress(int32_t unused, int32_t percent, int32_t text = 0);
// The save-game loader's progress: phase 0 covers 10 to 45 %, phase 1 45 to 80 % (drawn only
// when its value changes); a total of 0 or less is the phase done.
void main_LoadProgress(int32_t phase, int32_t done, int32_t total);
inline void main_SceneLoadProgress(int32_t phase, int32_t done, int32_t total) { main_LoadProgress(phase, done, total); }
// The network set-up's status line in window 2: a text with its one number, or 0 to clear
// it; drawn at once, nothing while no loading screen is open.
void main_ShowWaitText(int32_t text, int32_t value);
void main_CloseLoadingScreen();
// The procedure the loading screen keeps on the time base while it is open.
void main_LoadingTick();
// The bar's value in percent as last set (tests), -1 while closed.
int32_t main_LoadingPercent();
// The number of times the bar was drawn since the screen opened (tests).
int32_t main_LoadingDraws();
