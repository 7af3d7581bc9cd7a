// The driver's building works (--works): every work on buildings and objects requested once
// for this machine's head on his workshop (its cart, its store, a computer master's building
// for the purchase offer, the town hall for the demolition, which only loses its workers),
// and one line per work after every round: its serial and whether it still runs.
#pragma once
#include <cstdint>
#include <cstdio>

// Forgets the works of the last run.
void drv_WorksStart();
// Requests the works (the workshop the driver's scenario uses when the head has none) and
// prints the building's state before them as round 0.
void drv_WorksRequest(int32_t fallback_workshop, FILE* out);
// Takes the serials of the created works from their request slots (after each pump).
void drv_WorksResolve();
void drv_WorksPrint(FILE* out, int32_t round);
