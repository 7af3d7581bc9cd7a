// Least bodies of the game runner.
#include "shell/game_run.h"

uint8_t main_NextGame = 0;
uint8_t main_InGame = 0;
uint8_t main_EndOfDay = 0;
uint8_t main_DayEnded = 0;

void main_RunGame(int32_t) {
  main_NextGame = 0; // the game's initialisation clears it; the game ends at once
}

int32_t main_PreloadSound(const char*) { return 1; }
void main_UnloadSound() {}
