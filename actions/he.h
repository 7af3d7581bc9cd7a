// Scheduled actions: the parts of the action record the game model reads and writes.
#pragma once
#include <cstdint>

struct HE;
struct gm_Date;

// The action a 32-bit reference names (slot index + 1; 0 none); null when none.
HE* he_FromRef(uint32_t ref);
uint8_t he_GetFlagsByte(const HE* action);
void he_SetRequest(HE* action, int32_t request);
void he_SetNextRun(HE* action, const gm_Date* date);
