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

// The persons of the eight fighter places of a combat scenario (null when empty); the save
// game stores their ids.
constexpr int CMB_KAEMPFER_REFS = 8;
struct gm_Character;
extern gm_Character* cmb_KaempferRefs[CMB_KAEMPFER_REFS];

// The laid bombs: the bomb object (null: the entry is free) and the tick it was laid at.
constexpr int CMB_BOMBEN = 32;
struct d3_Object;
struct cmb_Bombe {
  d3_Object* obj;
  uint32_t tick;
};
extern cmb_Bombe cmb_Bomben[CMB_BOMBEN];
