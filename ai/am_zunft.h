// NPC methods: craft corporations.
// The methods' own callbacks; until they are built they refuse (evaluate false,
// prepare 0, execute false), so such a method is never chosen.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

uint8_t am_PrepareZunftPreismanipulation(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteZunftPreismanipulation(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareZunftAufruhr(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteZunftAufruhr(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareZunftLevel3(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteZunftLevel3(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalUpgradeZunft(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUpgradeZunft(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUpgradeZunft(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
