// The driver's view of the fighting houses' and the bank's masters: the actions they request
// each round, counted by type from the executed requests (alike in a run, its replay and on
// every machine of a network game), their investments by the accepted payment groups, and the
// bank's credit rate.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets what was counted.
void drv_MastersStart();
// After each executed command.
void drv_MastersCommand(const cm_Command* cmd);
// "round R masters' requests 67:n 64:n 97:n 98:n 72:n 100:n 101:n 63:n 73:n 60:n", then
// "round R masters' investments kind:workshop:cost ..." (slots, capacity, renovation,
// upgrade; "none" without any) and "round R bank rate r" for each bank; the counts back to 0.
void drv_MastersPrint(FILE* out, int32_t round);
