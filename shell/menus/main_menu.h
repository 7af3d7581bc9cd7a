// The main menu. Until its own screen comes, a stand-in on the frame driver: the menu's
// picture (archive entry 1767) when the archive has one, the version, and Escape to leave
// the program. It chooses no game.
#pragma once
#include <cstdint>

constexpr int32_t MAIN_MENU_PICTURE = 1767;

extern uint8_t main_DisplayOptionsChanged; // the options changed the display: it opens again

void main_Menue();
