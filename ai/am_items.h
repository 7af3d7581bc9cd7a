// NPC methods: using items. The eight using methods (27 to 34) use an item the person carries
// for a desire, directly or through the perfume (35) or potion (36) channel, and buy one at a
// market stall first (method 12) when they carry none. An item is bought or used only when
// the item-use table has a row for it; a good the workshops make is never bought.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

uint8_t am_PrepareObjektKaufenMarkt(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteObjektKaufenMarkt(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectMilitary(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectMilitary(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectAnsehen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectAnsehen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectAPS(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectAPS(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectBildung(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectBildung(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectUnversehrtheit(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectUnversehrtheit(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectDynastie(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectDynastie(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectGemeinheit(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectGemeinheit(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseObjectSicherheit(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseObjectSicherheit(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalUseParfuem(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseParfuem(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseParfuem(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalUseTrank(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseTrank(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseTrank(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
