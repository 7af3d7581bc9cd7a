// Least bodies of the town services that the commands call: the timers and vitality do
// nothing, capacities come from the (empty until filled) table. The figures are ew_figur.cpp.
#include "town/town_commands.h"

#include <cstring>

#include "gamestate/gm_character.h"

void ew_UpdateVitalitaet() {}

// The hire's new worker: a person of the kind without parents or home, with the age,
// profession and occupation and a random sex. The hire places his figure.
gm_Character* ew_CreateArbeiter(int32_t, uint8_t kind, int32_t age, uint8_t beruf, uint8_t job, gm_GebaeudeInst*) {
  uint16_t slot = gm_CreateCharacter(kind, -1, -1, uint16_t(age < 0 ? 0 : age), nullptr, beruf, job, GM_SEX_RANDOM);
  return slot == GM_SLOT_NONE ? nullptr : gm_CharacterAt(slot);
}
void ew_AssignArbeitsplatz(gm_Character*, gm_GebaeudeInst*) {}
const uint8_t* ew_GetArbeitszeiten(const gm_GebaeudeInst*) { return nullptr; }
int32_t ew_GetArbeitsWert(const gm_GebaeudeInst*) { return 0; }
