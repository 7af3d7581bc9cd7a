// The driver's bands test (--crime-test bands): the scripted player (this machine's head)
// gets a thieves' den and a robbers' camp made by command and eight people in the den; his
// thieves kidnap a computer master's worker into the den's cell, each following round starts
// with his ransom demand until the victim pays, then robbers lie in wait on the joinery's road
// to the market and a band attacks the workshop, through the actions' request helpers. One
// line is printed per action event, payment, prison change, fight request and message text
// to him.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets the last run; print: the lines (a replay too), request: the player's requests.
void drv_BandsStart(bool print, bool request);
// The requests at the driver's clock steps, counted from the first round's first.
void drv_BandsRequest(int32_t step, FILE* out);
// After each executed command.
void drv_BandsCommand(const cm_Command* cmd, FILE* out);
