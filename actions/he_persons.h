// Scheduled actions: the queries and notifications the persons of the game model use.
#pragma once
#include <cstdint>

struct HE;

// Query keys of he_FindFirst.
enum : int32_t { HE_KEY_TYPE = 0, HE_KEY_SERIAL = 1, HE_KEY_PERSON = 2, HE_KEY_OWNER = 3 };

// The first live action matching every (key, value) pair (-1 matches any), then the next.
HE* he_FindFirst(int32_t pairs, ...);
HE* he_fn_Handlung();
// A byte of the action's 160 bytes of type data (type 130: bytes 0 and 1 are its talents).
uint8_t he_GetDataByte(const HE* action, int32_t offset);
void he_CheckCharacterHEs(uint16_t slot);
void he_SimCharacterRemoved(uint16_t slot);
void he_ActCharacterRemoved(uint16_t slot);
