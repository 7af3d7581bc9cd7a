// The driver's construction (--build PROTOTYPE): the scripted player requests the building on
// the free site of its kind nearest to his home, as the build menu does, and after every round
// one line tells how far it is; once it stands, the new building and the buildings by operator.
#pragma once
#include <cstdint>
#include <cstdio>

// Forgets the construction of the last run.
void drv_BuildStart();
// Requests the construction for this machine's head (the player, else the first computer
// master with a home) and prints what was asked.
void drv_BuildRequest(int32_t prototype, FILE* out);
// A replay runs the logged phase changes of the deciding machine: its constructions follow
// them, as another machine's copies do (after each replayed action command).
void drv_BuildReplayFollow();
// Takes the construction's serial from its request slot (after each pump).
void drv_BuildResolve();
void drv_BuildPrint(FILE* out, int32_t round);
