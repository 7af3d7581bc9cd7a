// Scheduled actions: the parts of the action record the game model reads and writes.
#pragma once
#include <cstdint>

struct HE;
struct gm_Date;

// The action a 32-bit reference names (slot index + 1; 0 none); null when none.
HE* he_FromRef(uint32_t ref);
uint8_t he_GetFlagsByte(const HE* action);
void he_SetRequest(HE* action, int32_t request);
void he_SetNextRun(HE* action, const gm_Date* date);

// What the action command of type 29 copies from an action.
constexpr int HE_TYPE_DATA_SIZE = 160;
constexpr int HE_TYPE_NAME_SIZE = 32;
extern int32_t he_NextSerial; // the serial the next action takes (saved with the game)
int32_t he_GetSerial(const HE* action);
uint8_t he_GetType(const HE* action);
// The action's three dates in record order (0 to 2); null for another index.
const gm_Date* he_GetDate(const HE* action, int index);
// The 160 bytes of type-specific data; null when there are none.
const uint8_t* he_GetTypeData(const HE* action);
// The name of an action type from the type-name table ("HE_NULL" first); null past its end.
const char* he_GetTypeName(uint8_t type);

// The save game's calls (stand-in bodies in he_save.cpp until the scheduler comes): the
// reference that names an action (slot index + 1), its phase, its owner field, its type data
// to change, the run handler of its type, and the construction stages of a type-13 action.
uint32_t he_GetRef(const HE* action);
int32_t he_GetPhase(const HE* action);
void he_SetPhase(HE* action, int32_t phase);
int32_t he_GetOwner(const HE* action);
uint8_t* he_EditTypeData(HE* action);
void he_RunHandler(HE* action);
void he_ShowBuildingProgress(HE* action);
