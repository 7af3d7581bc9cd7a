// NPC methods: offices, privileges and town buildings.
// The methods' own callbacks. A step whose action type has no handlers yet (repairs 28
// through method 15, upgrades 30, new buildings 13) is never prepared.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

// Declares the callbacks through which a computer person plans and carries out steps around
// offices, privileges and town buildings. A prepare function takes the person with a need block
// and a target block and returns a byte; the matching execute function takes the same two blocks
// and returns a bool. Two of the methods also have an eval function, which writes a short and a
// long score through its pointers.
bool am_EvalAmtsbewerbung(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
// Need and target are passed by non-const pointer, so a prepare function can rewrite them for the
// step that follows; nested tells it at which planning stage it is being asked.
uint8_t am_PrepareAmtsbewerbung(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteAmtsbewerbung(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUseAmt(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUseAmt(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareUsePrivs(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteUsePrivs(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalBuergermeister(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBuergermeister(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBuergermeister(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBaumeister(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBaumeister(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
// Unlike the other prepare functions here, this one has no execute function of the same name.
uint8_t am_PrepareBuergermeisterUpgrade(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBuergermeisterRathaus(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBuergermeisterRathaus(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBuergermeisterKerker(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBuergermeisterKerker(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
