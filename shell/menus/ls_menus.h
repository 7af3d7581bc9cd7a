// The in-game options (Escape on the game screen), the pause, the network save and the
// volume settings; the main menu's load menu, option menus and credits. Least bodies until
// the option and save menus: nothing opens or is saved, the load menu chooses nothing.
#pragma once
#include <cstdint>

void ls_IngameOptions();
bool ls_IngameOptionsOpen();
void ls_Pause();
void ls_NetworkSave(const char* file, const char* description);
// The sound settings of ls_Settings into the outputs and the game sound's levels.
void ls_ApplyVolumes();

// The main menu's entries: the load menu (1 when a save was chosen, which sets the game
// mode), the game, graphics and sound options and the credits.
int32_t ls_LoadMenu();
void ls_GameOptions();
void ls_GfxOptions();
void ls_SfxOptions();
void ls_Credits();
