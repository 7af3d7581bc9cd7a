// The driver's view of the town's daily life, with the staff's day in a new game: the
// accident and tavern simulations requested for this machine's player each day as the round
// loop does, immigration and the bard once by the machine that decides, and one line per
// round of what the executed commands show
// (accidents, tavern sales, arrivals, departures, the lease's and the bard's news), alike in a
// run and its replay. --broadcast: the score broadcast requested for the town's person, its
// datagrams printed where they are sent (the host's open broadcast socket).
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets what was counted; print: the round lines; request: request the actions (not while
// replaying a log); broadcast: request the score broadcast (not while replaying), its
// datagrams printed to out; open: this machine opens the broadcast socket (the host).
void drv_TownLifeStart(bool print, bool request, bool broadcast, bool open, FILE* out);
// After each executed command: counts, and at a new day's first clock tick the requests;
// decides: this machine requests the town's own actions.
void drv_TownLifeCommand(const cm_Command* cmd, bool decides);
// The round's line ("round R town accidents A sales S arrivals X departures Y lease L bard B")
// and the counts back to 0.
void drv_TownLifePrint(FILE* out, int32_t round);
void drv_TownLifeStop();
