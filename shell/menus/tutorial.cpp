// Least bodies of the tutorial's chapter choice.
#include "shell/menus/tutorial.h"

int32_t main_ChooseTutorialChapters() { return 0; }
void main_SetTutorialPlayer(int32_t) {}
