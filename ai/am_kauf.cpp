// NPC methods: buying goods and rooms, homes, workshops and credits: least bodies until the methods are built.
#include "ai/am_kauf.h"

uint8_t am_PrepareObjektKaufen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteObjektKaufen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareRaumKaufen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteRaumKaufen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareRepairBuilding(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteRepairBuilding(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareWohnsitzKaufen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteWohnsitzKaufen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareWohnsitzBauen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteWohnsitzBauen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareWohnsitzUpgradenCredits(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
uint8_t am_PrepareBetriebBauen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBetriebBauen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBetriebUpgradenCredits(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
uint8_t am_PrepareKreditNehmen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteKreditNehmen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
