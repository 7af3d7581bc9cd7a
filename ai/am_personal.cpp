// NPC methods: placeholders, education and personal matters: least bodies until the methods are built.
#include "ai/am_personal.h"

uint8_t am_PrepareBildung(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBildung(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBildungBeruf(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBildungBeruf(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareMedicusAusfsuchen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteMedicusAusfsuchen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBuergerrecht(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBuergerrecht(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareApsSparen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
uint8_t am_PrepareAblassKaufen(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteAblassKaufen(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalChangeProfession(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareChangeProfession(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteChangeProfession(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_EvalBerufsausbildung(float*, float*, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareBerufsausbildung(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteBerufsausbildung(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
uint8_t am_PrepareStudium(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
bool am_ExecuteStudium(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
