// NPC methods: craft corporations.
// The methods' own callbacks and the level-3 choices they make; a power that is not
// available (amt_CanZunftAktion1..3) is never prepared.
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

// The level-3 choices: the victim of chair 30 (null none), a divided council group for chair 32
// and a united one for chairs 31 and 33 (0 none), tried in the order below.
gm_Character* am_ZunftOpfer(gm_Character* person);
int am_ZunftGruppeUneinig(gm_Character* person);
int am_ZunftGruppeEinig(gm_Character* person);
// The council groups 1 to 6 in the order the group choices try them (draws from the local stream).
void am_ZunftGruppenFolge(const gm_Character* person, int order[6]);

// One trade group of the price manipulation: the levels of its workshops (all and the
// person's own) and, when it could be computed, the price level of its best workshop's goods.
struct am_ZunftGruppe {
  int total;
  int own;
  float preis;
  bool bewertet;
};
// The choice over the groups 1 to 7 (entry 0 unused): the lowest-rated group and the price's
// direction (+1 or -1); 0 when the groups give none.
int am_ZunftPreisWahl(const am_ZunftGruppe groups[8], int* group, int* direction);
