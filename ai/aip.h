// The computer's use of privileges and office powers: the choice of a held office power and
// its target, the personal privileges, the targets of pamphlets, threats and denunciations
// with the requests that carry them out, and the dark corner's information. The prepares
// fill the two plan blocks; the executes hand the choice to prv_Dispatch or request the
// action. All run in a person's turn on the machine that decides for him: draws from the
// local stream, effects as commands.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

// Plan-block kinds and use events of a privilege plan.
enum : uint8_t { AIP_NEED_PRIVILEG = 16, AIP_TARGET_GESETZ = 17, AIP_NEED_ECKE = 19 };
enum : int32_t { AIP_EIGEN = 3, AIP_OPFER = 4 };

// The person the actor blackmails (his flag bit 8 and the first blackmail action naming him
// first), null when none.
gm_Character* aip_FindErpresst(const gm_Character* person);
// The person filter of the pickers: the office-distance bits (none while a rival is chosen
// this turn) for the distance n, with the fixed tests 0x3c0500.
int32_t aip_PersonFilter(const gm_Character* person, int32_t n);

// Office powers (methods 10 and 39): 1 when a power and its target are prepared.
int aip_ChoosePrivilege(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need,
                        am_PlanTarget* target);
int aip_ExecUseAmt(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
// Personal privileges (methods 43, 44, 45): courting, accusation, instilling fear drawn, or
// blackmail and insult named by the need.
int aip_PrepPrivAction(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need,
                       am_PlanTarget* target);
int aip_ExecPrivAction(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);

int aip_PrepPamphlet(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
int aip_ExecPamphlet(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
int aip_PrepDrohen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
int aip_ExecDrohen(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
int aip_PrepAnschwaerzen(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
int aip_ExecAnschwaerzen(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);

// The dark corner: the actor's own corner ready for an information action (evaluate and
// prepare), its request; buying an offered crime at another's corner.
int aip_FindDunkleEcke(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
int aip_ExecDunkleEcke(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
int aip_PrepDunkleEcke(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
int aip_BuyDunkleEcke(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
