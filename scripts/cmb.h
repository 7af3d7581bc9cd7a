// Combat scenarios.
#pragma once

// True while a combat scenario runs.
bool cmb_ScenarioRunning();

#include <cstdint>

struct d3_Vec3;
struct ch_Character;

// A person's combat character: 32 of them while a combat runs. A used one has the person's
// id, its active byte, hit points, state word, current target and figure (null none).
constexpr int CMB_COMBAT_CHARS = 32;
struct cmb_CombatChar {
  uint8_t used;
  int32_t person_id;
  uint8_t active;
  int32_t hp;
  int32_t state;
  int32_t target;
  ch_Character* figure;
};
extern cmb_CombatChar cmb_CombatChars[CMB_COMBAT_CHARS];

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

// A fighter's order record: 16 of them in every player's information block, the same 44
// bytes in the fighter and combat-action commands.
#include <cstddef>

constexpr int CMB_KAEMPFER = 16;
constexpr int CMB_KAEMPFER_SIZE = 44;
#pragma pack(push, 1)
struct cmb_Kaempfer {
  int32_t fighter; // person id, -1 free
  uint8_t order;   // the state byte: 0 none, 2 attack, ...
  uint8_t reserved1[3];
  int32_t pending;
  uint8_t underway;
  uint8_t reserved2[3];
  int32_t target; // order 2: the target fighter's id; others: a cell or a name from here
  uint8_t ziel[8]; // cell x and y
  uint8_t stay;
  uint8_t in_range;
  uint8_t reserved3[2];
  int32_t hit;
  int32_t damage;
  int32_t target_vitality;
};
#pragma pack(pop)
static_assert(sizeof(cmb_Kaempfer) == CMB_KAEMPFER_SIZE);
static_assert(offsetof(cmb_Kaempfer, order) == 4 && offsetof(cmb_Kaempfer, target) == 16);

// Every combat character unused, no fighter reported.
void cmb_Reset();
// The fighter's record in a player block (an information block's answer bytes): his own, else
// the first free one cleared with his id; null when all 16 are used.
struct cut_Info;
cmb_Kaempfer* cmb_GetKaempfer(cut_Info* block, int32_t fighter_id);
// A floating damage number above the fighter's figure.
void cmb_AddDamageText(cmb_CombatChar* fighter, int32_t damage, int32_t flag);
// The handlers of the combat actions, each with the carried fighter record: 1 cheering, 2 the
// attack, 3 the flee or conquer flag, 4 picking up, 5 putting down, 6 stopping, 7 the status
// line's report of the fighter. Stand-ins until combat comes, except the report, which
// remembers the fighter.
void cmb_AktionJubeln(const cmb_Kaempfer* record);
void cmb_Angriff(const cmb_Kaempfer* record);
void cmb_SetFlagge(const cmb_Kaempfer* record);
void cmb_AktionAufheben(const cmb_Kaempfer* record);
void cmb_AktionAblegen(const cmb_Kaempfer* record);
void cmb_AktionStop(const cmb_Kaempfer* record);
void cmb_AktionMelden(const cmb_Kaempfer* record);
extern int32_t cmb_LetzterGemeldeter; // the last reported fighter's person id, -1 none
// The combat weapon row of an object prototype, null when it is no weapon. Until combat
// comes no object is one.
struct cmb_Waffe;
const cmb_Waffe* cmb_GetWaffe(int16_t prototype);

// The loot a raid takes from a building without a fight (raided building, the guards' home,
// the employer, the owner): the amount taken; the fights' module fills it, until then none.
struct gm_GebaeudeInst;
int32_t cmb_CalcBeute(gm_GebaeudeInst* raided, gm_GebaeudeInst* home, int32_t employer_id, int32_t owner_id);
