// The driver's view of the persons' health: the illness sweep of each day, requested as the
// round loop does, and one line per illness and per death.
#pragma once
#include <cstdio>

struct cm_Command;

// Forgets what was seen; sweep: request the day's sweep (not while replaying a log).
void drv_LebenStart(bool sweep);
// After each executed command: a new killing is printed, and at each clock tick the new
// illnesses; at a new day the sweep is requested when this machine has none.
void drv_LebenCommand(const cm_Command* cmd, FILE* out);
