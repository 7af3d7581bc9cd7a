// NPC methods: placeholders, education and personal matters.
// The methods' own callbacks; until they are built they refuse (evaluate false,
// prepare 0, execute false), so such a method is never chosen.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

// Declares the callbacks through which the method engine runs a group of its methods: an evaluate
// that fills two scores, a prepare that returns the step to take (0 for none) and an execute that
// carries the step out. Need and target blocks run through all three, so what prepare writes there
// is what execute later reads. A prepare also gets the parent method's id and a nesting value,
// both 0 when a goal is being chosen.
uint8_t am_PrepareBildung(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBildung(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBildungBeruf(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBildungBeruf(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareMedicusAusfsuchen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteMedicusAusfsuchen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBuergerrecht(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBuergerrecht(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
// No execute goes with this prepare. am_ExecuteMethod counts a step without an execute callback as
// failed.
uint8_t am_PrepareApsSparen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareAblassKaufen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteAblassKaufen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
// am_ChooseMethod drops a method whose evaluate returns false, but am_PlanMethod ignores that
// result, so there only prepare's 0 keeps the method out.
bool am_EvalChangeProfession(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareChangeProfession(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteChangeProfession(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalBerufsausbildung(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBerufsausbildung(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBerufsausbildung(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareStudium(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteStudium(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
