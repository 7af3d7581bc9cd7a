// Least bodies until scripts, combat and cutscenes run: no script runs, nobody carries a
// weapon.
#include "scripts/evt_commands.h"

int32_t hst_RoundCounter = 0;

evt_Script* evt_GetScriptById(int32_t) { return nullptr; }
void evt_StopScript(evt_Script*) {}
const char* evt_GetScriptPath() { return "scripts\\"; }
evt_Script* evt_LoadScript(const char*) { return nullptr; }
int32_t evt_RunScriptArgs(evt_Script*, int32_t, const intptr_t*) { return -1; }
void evt_StartEffectScript(const char*, const d3_Vec3*, float, float) {}
const cmb_WaffeRow* cmb_GetCharacterWaffe(const gm_Character*) { return nullptr; }
void cmb_AttachWaffe(gm_Character*) {}
