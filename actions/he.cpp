// Scheduled actions: stand-in bodies until the scheduler comes; no action exists.
#include "actions/he.h"

HE* he_FromRef(uint32_t) { return nullptr; }
uint8_t he_GetFlagsByte(const HE*) { return 0; }
void he_SetRequest(HE*, int32_t) {}
void he_SetNextRun(HE*, const gm_Date*) {}

int32_t he_NextSerial = 0;
int32_t he_GetSerial(const HE*) { return 0; }
uint8_t he_GetType(const HE*) { return 0; }
const gm_Date* he_GetDate(const HE*, int) { return nullptr; }
const uint8_t* he_GetTypeData(const HE*) { return nullptr; }
const char* he_GetTypeName(uint8_t type) { return type == 0 ? "HE_NULL" : nullptr; }
