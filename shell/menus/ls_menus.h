// The in-game options (Escape on the game screen), the pause, the network save and the
// volume settings. Least bodies until the option and save menus: nothing opens or is saved.
#pragma once

void ls_IngameOptions();
bool ls_IngameOptionsOpen();
void ls_Pause();
void ls_NetworkSave(const char* file, const char* description);
void ls_ApplyVolumes();
