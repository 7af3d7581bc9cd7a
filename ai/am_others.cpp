// NPC methods: actions towards other persons: least bodies until the methods are built.
#include "ai/am_others.h"

bool am_EvalBestechung(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBestechung(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBestechung(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalSabotieren(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareSabotieren(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteSabotieren(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalVerpruegeln(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareVerpruegeln(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteVerpruegeln(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareSpionage(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteSpionage(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalDrohen(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareDrohen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteDrohen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalPamphlete(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PreparePamphlete(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecutePamphlete(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareAnschwaerzen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteAnschwaerzen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalBeleidigen(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBeleidigen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBeleidigen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalErpressen(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareErpressen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteErpressen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalDunkleEcke(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareDunkleEcke(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteDunkleEcke(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareStammtisch(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteStammtisch(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
int ai_CalcPredigt(gm_Character*, gm_ObjektInst*) { return 0; }
