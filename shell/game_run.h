// The game runner and its round loop, as the program's state loop and the frame driver see
// them: the runner (whose address is the round loop's screen identity), the flags of the day's
// end and of another game, and the sample banks preloaded at start. Least bodies until the
// round loop: a game initialises (main_NextGame cleared) and ends at once.
#pragma once
#include <cstdint>

extern uint8_t main_NextGame;  // run the game runner once more
extern uint8_t main_InGame;    // a game is running (between its initialisation and its exit)
extern uint8_t main_EndOfDay;  // network: the day's end has come
extern uint8_t main_DayEnded;  // the day's end is being handled

void main_RunGame(int32_t new_start);
// Preloads the sample banks the include file lists; 1 or 0.
int32_t main_PreloadSound(const char* include_file);
// Releases every bank main_PreloadSound loaded.
void main_UnloadSound();
