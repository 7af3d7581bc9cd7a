// The tutorial's chapter choice and its character. Least bodies until the tutorial: the
// choice is cancelled at once, so the main menu stays.
#pragma once
#include <cstdint>

// 1 when started with at least one chapter ticked, 0 when cancelled.
int32_t main_ChooseTutorialChapters();
// Writes the tutorial character into main_NewPlayer.
void main_SetTutorialPlayer(int32_t ignored);
