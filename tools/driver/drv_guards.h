// The driver's guards and agents test (--crime-test guards): the scripted player (this
// machine's head) gets a town guard made by command and hires four guards into it, sends a
// patrol around a computer master's workshop, a spy on that master and a saboteur against
// the workshop, through the actions' request helpers; one line is printed per action event
// (creation and phase change), detection and message text.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets the last run; print: the lines (a replay too), request: the player's requests.
void drv_GuardsStart(bool print, bool request);
// The requests at the driver's clock steps, counted from the first round's first: 0 a head
// (a game without one), 1 the guard house, 2 its guards, then the orders once they are in.
void drv_GuardsRequest(int32_t step, FILE* out);
// After each executed command.
void drv_GuardsCommand(const cm_Command* cmd, FILE* out);
