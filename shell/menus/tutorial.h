// The tutorial's chapter choice and its character (shell/tutorial/ft_choice.cpp): five chapter
// toggles from the chapter flags, start only with one on; cancelling keeps the flags.
#pragma once
#include <cstdint>

// 1 when started with at least one chapter ticked, 0 when cancelled.
int32_t main_ChooseTutorialChapters();
// Writes the tutorial character into main_NewPlayer.
void main_SetTutorialPlayer(int32_t ignored);
