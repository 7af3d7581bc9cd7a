// Least bodies of the option and save menus.
#include "shell/menus/ls_menus.h"

void ls_IngameOptions() {}
bool ls_IngameOptionsOpen() { return false; }
void ls_Pause() {}
void ls_NetworkSave(const char*, const char*) {}
void ls_ApplyVolumes() {}
