// The driver's view of the staff's orders: at every clock tick the new hiring, gathering,
// catching and training orders are counted; after every round one line with the counts and the
// gathered herbs and caught animals each store holds (building, good, units).
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets what was seen.
void drv_ErrandsStart();
// After each executed command: a clock tick counts the orders created since the last one.
void drv_ErrandsCommand(const cm_Command* cmd);
void drv_ErrandsPrint(FILE* out, int32_t round);
