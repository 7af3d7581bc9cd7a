// Combat scenarios.
#pragma once

// True while a combat scenario runs.
bool cmb_ScenarioRunning();

#include <cstdint>

struct d3_Vec3;
struct cmb_CombatChar; // a person's combat character

// The person's combat character, or null.
cmb_CombatChar* cmb_FindCombatChar(int32_t person_id);
// A combat character's figure position, its target position and its 32-bit value.
void cmb_GetPosition(const cmb_CombatChar* fighter, d3_Vec3* out);
void cmb_GetTargetPosition(const cmb_CombatChar* fighter, d3_Vec3* out);
int32_t cmb_GetValue(const cmb_CombatChar* fighter);
