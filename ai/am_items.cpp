// NPC methods: using items: least bodies until the methods are built.
#include "ai/am_items.h"

uint8_t am_PrepareObjektKaufenMarkt(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteObjektKaufenMarkt(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectMilitary(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectMilitary(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectAnsehen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectAnsehen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectAPS(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectAPS(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectBildung(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectBildung(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectUnversehrtheit(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectUnversehrtheit(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectDynastie(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectDynastie(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectGemeinheit(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectGemeinheit(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseObjectSicherheit(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseObjectSicherheit(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalUseParfuem(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseParfuem(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseParfuem(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalUseTrank(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareUseTrank(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteUseTrank(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
