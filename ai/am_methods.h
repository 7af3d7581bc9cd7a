// The NPC method table: the 60 methods a computer-controlled person chooses from, each with
// its three callbacks and user mask (fixed here, registered at start-up) and its desire
// effects (game data from ai/ai_data.dfn of the game data, plain or gzip). In the development mode
// the effects come from q7_ai_method.ini beside the program and the .dfn is written from them.
// Loaded once by ai_Init; read by the method engine (am_plan) and the helpers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/ai_persons.h"

constexpr int AM_METHODS = 61;        // slot 0 stays empty
constexpr int AM_NAME_LEN = 32;       // the name field of the file
constexpr int AM_EFFECTS = 4;
constexpr uint16_t AM_MASK_REPEAT = 0x200; // the same step again on consecutive turns
// Below the file system's root, which is the game data folder (as for the city templates).
constexpr const char* AM_DFN_PATH = "ai/ai_data.dfn";
constexpr const char* AM_INI_NAME = "q7_ai_method.ini";

struct am_DesireEffect {
  uint8_t desire; // 0 to 13, AI_DESIRE_NONE for none
  float change;   // positive: the method serves the desire
};

using am_EvaluateFn = bool (*)(float* short_score, float* long_score, uint8_t method, gm_Character* person,
                               int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
using am_PrepareFn = uint8_t (*)(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need,
                                 am_PlanTarget* target);
using am_ExecuteFn = bool (*)(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);

struct NpcMethod {
  uint8_t id; // 0: empty slot
  char name[AM_NAME_LEN + 1]; // always terminated
  am_EvaluateFn evaluate;
  am_PrepareFn prepare;
  am_ExecuteFn execute;
  am_DesireEffect shortEffects[AM_EFFECTS];
  am_DesireEffect pendingEffects[AM_EFFECTS]; // reported by the next successful execution
  am_DesireEffect longEffects[AM_EFFECTS];
  uint16_t userMask; // low byte against the person's class byte
};

extern NpcMethod am_Methods[AM_METHODS];
// The development switch: off in the programs; only the method-file builder turns it on.
extern bool am_DevelopmentMode;

// One record of the .dfn file, as it lies there (the reader takes it field by field).
#pragma pack(push, 1)
struct am_DfnEffect {
  uint8_t desire;
  float change;
};
struct am_DfnRecord {
  uint8_t id;
  char name[AM_NAME_LEN];
  am_DfnEffect shortEffects[AM_EFFECTS];
  am_DfnEffect longEffects[AM_EFFECTS];
};
#pragma pack(pop)
static_assert(sizeof(am_DfnRecord) == 73);
static_assert(offsetof(am_DfnRecord, shortEffects) == 33 && offsetof(am_DfnRecord, longEffects) == 53);
constexpr int AM_DFN_SIZE = AM_METHODS * int(sizeof(am_DfnRecord)); // 4453
static_assert(AM_DFN_SIZE == 4453);

// 1 on success, 0 on failure (file missing: table empty; short file: the records before it
// complete).
int am_LoadMethods();
int am_RegisterAllMethods(bool development);
// Copies the record into the slot of its id; 0 (nothing stored) for an id outside 1..60.
int am_RegisterMethod(const NpcMethod* method, bool development);
void am_ClearMethods();

// The callbacks the table shares: a prepare that accepts only at the top level (no parent,
// not nested) with the method's own id, one that always refuses, an execute that fails and
// one that succeeds.
template <uint8_t Id>
uint8_t am_PreparePlaceholder(uint8_t parent, gm_Character*, int32_t nested, am_PlanNeed*, am_PlanTarget*) {
  return parent == 0 && nested == 0 ? Id : 0;
}
uint8_t am_PrepareNever(uint8_t parent, gm_Character* person, int32_t nested, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteNone(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
bool am_ExecuteDone(gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
