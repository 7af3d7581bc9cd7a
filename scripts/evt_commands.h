// Scripts, cutscenes, history texts and combat as the person, building and system commands
// call them: running scripts by id, effect scripts, a person's weapon, the history-text
// round counter and a person's cutscene. The script modules that own them replace these.
#pragma once
#include <cstdint>

#include "scripts/evt.h"

struct gm_Character;
struct d3_Vec3;
struct cmb_WaffeRow; // one row of the weapon table

extern int32_t hst_RoundCounter; // the history texts' round counter

// Starts an effect script at a position with a height and a radius.
void evt_StartEffectScript(const char* name, const d3_Vec3* pos, float height, float radius);

// The weapon row of the person's first weapon; null when he carries none.
const cmb_WaffeRow* cmb_GetCharacterWaffe(const gm_Character* person);
// Hangs the person's weapon into his figure's hand, or removes it.
void cmb_AttachWaffe(gm_Character* person);

// The id of the cutscene the person takes part in, -1 when none.
int32_t cut_GetCharacterCutscene(const gm_Character* person);
