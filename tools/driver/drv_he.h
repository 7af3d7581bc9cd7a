// The driver's action test of a network game: a plain and a deciding test handler pair over
// two stub types, requests of every listed flag value for this machine's head, another
// machine's head and a computer person, and the count of what each machine holds.
#pragma once
#include <cstdint>

// Registers the test handlers (after the action registry's start-up).
void drv_HeTestInstall();
// This machine's requests of one clock step.
void drv_HeTestRequest(int32_t machine, int32_t step);

struct drv_HeCounts {
  int32_t shared;     // live deciding and follower copies
  int32_t restricted; // live actions of this machine only
  int32_t foreign;    // restricted actions the rule puts on another machine (a fault)
};
drv_HeCounts drv_HeTestCount(int32_t machine);
