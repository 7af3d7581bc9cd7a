// The room the scripts see the local player in: the id of the room or building he entered,
// 0 while the town view shows, -1 none (the menus).
#pragma once
#include <cstdint>

extern int32_t evt_CurrentRoom;
