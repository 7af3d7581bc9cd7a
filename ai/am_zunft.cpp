// NPC methods: craft corporations: least bodies until the methods are built.
#include "ai/am_zunft.h"

uint8_t am_PrepareZunftPreismanipulation(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteZunftPreismanipulation(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareZunftAufruhr(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteZunftAufruhr(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareZunftLevel3(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteZunftLevel3(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalUpgradeZunft(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUpgradeZunft(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUpgradeZunft(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
