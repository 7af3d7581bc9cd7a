// NPC methods: offices, privileges and town buildings: least bodies until the methods are built.
#include "ai/am_aemter.h"

bool am_EvalAmtsbewerbung(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareAmtsbewerbung(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteAmtsbewerbung(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseAmt(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseAmt(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUsePrivs(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUsePrivs(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalBuergermeister(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBuergermeister(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBuergermeister(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBaumeister(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBaumeister(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBuergermeisterUpgrade(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
uint8_t am_PrepareBuergermeisterRathaus(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBuergermeisterRathaus(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBuergermeisterKerker(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBuergermeisterKerker(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
