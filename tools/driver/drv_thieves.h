// The driver's thieves test (--crime-test thieves): the scripted player (this machine's head)
// gets a thieves' den and a robbers' camp made by command and six people in the den; he sends
// three pickpockets into the streets, two spies against a computer master's workshop and,
// once their report is in, a burglary of it, and demands protection money for the workshop
// from the camp, through the actions' request helpers. One line is printed per action event,
// payment, spy report and message text to him.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets the last run; print: the lines (a replay too), request: the player's requests.
void drv_ThievesStart(bool print, bool request);
// The requests at the driver's clock steps, counted from the first round's first.
void drv_ThievesRequest(int32_t step, FILE* out);
// After each executed command.
void drv_ThievesCommand(const cm_Command* cmd, FILE* out);
