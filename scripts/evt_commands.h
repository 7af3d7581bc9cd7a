// Scripts, cutscenes, history texts and combat as the person, building and system commands
// call them: running scripts by id, effect scripts, a person's weapon, the history-text
// round counter and a person's cutscene. The script modules that own them replace these.
#pragma once
#include <cstdint>

#include "scripts/evt.h"

struct gm_Character;
struct d3_Vec3;

extern int32_t hst_RoundCounter; // the history texts' round counter

// Starts an effect script at a position with a height and a radius.
void evt_StartEffectScript(const char* name, const d3_Vec3* pos, float height, float radius);

// A person's weapon and its figure's hand: the combat's weapon operations.
#include "scripts/cmb.h"

// The id of the cutscene the person takes part in, -1 when none.
int32_t cut_GetCharacterCutscene(const gm_Character* person);
