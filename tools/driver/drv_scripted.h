// What the driver's scripted tests (guards, thieves, gatherings) ask of the game alike: this
// machine's head, a computer master's workshop, and the state and result of a request.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;

// This machine's head (kind 6): the current player, else the first one; null in a game
// without one.
gm_Character* drv_OwnHead();
// The first workshop a computer master runs, its class one of the trades'; null when none.
gm_GebaeudeInst* drv_ComputerWorkshop();
// A request still on its way.
bool drv_Pending(int32_t slot);
// The id of the building or person a done request made; -1 while not done or when none.
int32_t drv_ResultId(int32_t slot, bool building);
