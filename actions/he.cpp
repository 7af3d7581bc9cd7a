// Scheduled actions: stand-in bodies until the scheduler comes; no action exists.
#include "actions/he.h"

HE* he_FromRef(uint32_t) { return nullptr; }
uint8_t he_GetFlagsByte(const HE*) { return 0; }
void he_SetRequest(HE*, int32_t) {}
void he_SetNextRun(HE*, const gm_Date*) {}
