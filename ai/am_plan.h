// The method engine: choosing a goal method and its first step for a computer-run person,
// planning sub-steps for the methods' prepare callbacks, executing the step and reporting
// its desire changes (command 24), and the round permits of kind-3 persons. Runs on the
// machine that decides for the person; the goal, step and plan blocks it writes into the
// person are that machine's own (left out of the state checksum).
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

constexpr int AM_PLAN_STACK = 61;

// The ids of the methods being tried as sub-steps, innermost last.
extern uint8_t am_PlanStack[AM_PLAN_STACK];
extern int32_t am_PlanStackDepth;

// The step method id (0 none); goal, step and plan blocks stored in the person.
uint8_t am_ChooseMethod(uint16_t slot);
// A method that fulfils the need the blocks describe; on success the blocks are the winner's,
// with nothing qualified they are cleared. The step id, 0 none.
uint8_t am_PlanMethod(uint8_t parent, uint16_t slot, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
// 1 when the step ran and its desire changes were sent, else 0.
int am_ExecuteMethod(uint16_t slot);
// At the start of every round, on the machine that decides for everyone.
void am_DrawRoundPermits();
void am_ResetPlan();
