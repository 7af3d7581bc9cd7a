// The driver's gatherings (--gatherings): the machine that decides asks for the regulars'
// table of every tavern whose table stands, seats the first two citizens at the first one
// (command 84, as the tavern's table does for a guest who joins), gives the first church to
// its head (made by command in a game without one) and, every morning, readies the sermon of
// each church a player owns, as the church's sermon dialog would. Printed from
// the commands every machine executes, so a network game's machines print alike: each seat
// taken, each member's payment to the landlord, the members' favour after each evening's
// meeting and each service's collection.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets the last run; print: the lines (a replay too), request: the requests.
void drv_GatherStart(bool print, bool request);
// The requests at the driver's clock steps, counted from the first round's first.
void drv_GatherRequest(int32_t step, FILE* out);
// After each executed command.
void drv_GatherCommand(const cm_Command* cmd, FILE* out);
