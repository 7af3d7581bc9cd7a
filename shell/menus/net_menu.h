// The network menu of the main menu: hosting or joining a new or saved network game. Least
// body until the network menus: nothing is set up.
#pragma once
#include <cstdint>

// 1 when a network game was set up (the game mode then says which), 0 when cancelled; the
// game mode may hold bits either way.
int32_t main_NetworkMenu();
