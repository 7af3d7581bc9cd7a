// The driver's view of the gardens' harvests: the plants cleared from a garden's map and the
// units the harvests put into its store, counted from the executed commands (alike in a run,
// its replay and on every machine of a network game).
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets what was counted.
void drv_HarvestStart();
// After each executed command.
void drv_HarvestCommand(const cm_Command* cmd);
// "round R harvest plants P units U" (this round's), the counts back to 0.
void drv_HarvestPrint(FILE* out, int32_t round);
