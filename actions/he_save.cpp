// Scheduled actions: stand-in bodies of the save game's calls until the scheduler comes.
#include "actions/he.h"

uint32_t he_GetRef(const HE*) { return 0; }
int32_t he_GetPhase(const HE*) { return 0; }
void he_SetPhase(HE*, int32_t) {}
int32_t he_GetOwner(const HE*) { return -1; }
uint8_t* he_EditTypeData(HE*) { return nullptr; }
void he_RunHandler(HE*) {}
void he_ShowBuildingProgress(HE*) {}
