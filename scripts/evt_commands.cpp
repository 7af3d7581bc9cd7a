// Least bodies until effect scripts, combat and cutscenes run: nobody carries a weapon.
#include "scripts/evt_commands.h"

int32_t hst_RoundCounter = 0;

void evt_StartEffectScript(const char*, const d3_Vec3*, float, float) {}
const cmb_WaffeRow* cmb_GetCharacterWaffe(const gm_Character*) { return nullptr; }
void cmb_AttachWaffe(gm_Character*) {}
