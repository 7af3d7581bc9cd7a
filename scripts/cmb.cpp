// Combat scenarios: stand-in body until combat comes; none ever runs.
#include "scripts/cmb.h"

bool cmb_ScenarioRunning() { return false; }

#include "engine3d/d3.h"

cmb_CombatChar* cmb_FindCombatChar(int32_t) { return nullptr; }
void cmb_GetPosition(const cmb_CombatChar*, d3_Vec3* out) {
  if (out) *out = {0.0f, 0.0f, 0.0f};
}
void cmb_GetTargetPosition(const cmb_CombatChar*, d3_Vec3* out) {
  if (out) *out = {0.0f, 0.0f, 0.0f};
}
int32_t cmb_GetValue(const cmb_CombatChar*) { return 0; }

cmb_Bombe cmb_Bomben[CMB_BOMBEN] = {};
