// NPC methods: actions towards other persons.
// The methods' own callbacks; until they are built they refuse (evaluate false,
// prepare 0, execute false), so such a method is never chosen.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

// The bool says whether the method may compete, while short_score and long_score carry its two
// ratings out. In ai/am_personal.cpp, am_EvalBerufsausbildung can return false with both scores
// unwritten, so a caller has to look at the bool first or set the scores beforehand.
bool am_EvalBestechung(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
// The answer is a step number, with 0 as the refusal. In ai/am_personal.cpp a non-zero answer may
// be another method's number, when a sub-step has to come first; need and target then describe
// that sub-step.
uint8_t am_PrepareBestechung(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
// Execute receives neither parent nor nested, so whatever it depends on must have been put into
// need and target by the prepare step, or be read again from person.
bool am_ExecuteBestechung(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
// The method number is passed in so that a shared scorer can tell who is asking;
// am_EvalBerufsausbildung, for instance, hands it on to amt_EvalDefault.
bool am_EvalSabotieren(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareSabotieren(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteSabotieren(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalVerpruegeln(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareVerpruegeln(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteVerpruegeln(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
// Spionage has a prepare and an execute here but no evaluator; the same holds for Anschwaerzen and
// Stammtisch.
uint8_t am_PrepareSpionage(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteSpionage(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalDrohen(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareDrohen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteDrohen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalPamphlete(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PreparePamphlete(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecutePamphlete(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareAnschwaerzen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteAnschwaerzen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalBeleidigen(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBeleidigen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBeleidigen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalErpressen(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareErpressen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteErpressen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_EvalDunkleEcke(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
    am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareDunkleEcke(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteDunkleEcke(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareStammtisch(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteStammtisch(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);

// The incomplete type is enough for pointers and references; code that reaches into the fields or
// needs the size must see the full definition first.
struct gm_ObjektInst;
