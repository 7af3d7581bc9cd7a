// NPC methods: buying goods and rooms, homes, workshops and credits.
// The methods' own callbacks; until they are built they refuse (evaluate false,
// prepare 0, execute false), so such a method is never chosen.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

uint8_t am_PrepareObjektKaufen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteObjektKaufen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareRaumKaufen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteRaumKaufen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareRepairBuilding(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteRepairBuilding(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareWohnsitzKaufen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteWohnsitzKaufen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareWohnsitzBauen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteWohnsitzBauen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareWohnsitzUpgradenCredits(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBetriebBauen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteBetriebBauen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareBetriebUpgradenCredits(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
uint8_t am_PrepareKreditNehmen(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteKreditNehmen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);

// The rating of a credit offer {amount, second, third} for the missing amount under the
// credit law's value; -1 when it does not cover the amount or its third word is not positive.
double am_RateKreditAngebot(int32_t amount, int32_t second, int32_t third, int32_t missing, int32_t law);
// The credit rule for buying a building at the price with the money at hand: the missing
// share must stay below 0.25 less half the overprice share of the value; never for a value of
// 0 or less.
bool am_KreditRegelKauf(int32_t price, int32_t value, int32_t money);
