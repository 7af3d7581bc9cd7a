// Least bodies of the option and save menus.
#include "shell/menus/ls_menus.h"

void ls_IngameOptions() {}
bool ls_IngameOptionsOpen() { return false; }
void ls_GameOptions() {}
void ls_GfxOptions() {}
void ls_SfxOptions() {}
void ls_Credits() {}
