// Scheduled actions: the one global query and the notifications the persons of the game
// model send. The query walks the live actions in ascending serial order.
#pragma once
#include <cstdint>

struct HE;
struct gm_Character;
struct gm_GebaeudeInst;

// Query keys of he_FindFirst.
enum : int32_t { HE_KEY_TYPE = 0, HE_KEY_SERIAL = 1, HE_KEY_PERSON = 2, HE_KEY_OWNER = 3 };

// Sets the filter from n (key, value) pairs and returns the first match, or null. Type values
// count as a byte (255 any), person slots as 16 bits (0xffff any), serial and owner -1 any. A
// key above 3 is skipped and consumes no value; with no key given nothing matches. One search
// for the whole program: a new one replaces any search in progress.
HE* he_FindFirst(int32_t pairs, ...);
// The next match of the last he_FindFirst (the first action whose serial is above the
// cursor's), so freeing the action at the cursor does not disturb the walk.
HE* he_fn_Handlung();
// A byte of the action's 160 bytes of type data (type 130: bytes 0 and 1 are its talents).
uint8_t he_GetDataByte(const HE* action, int32_t offset);
// The person check on every action of the person; called when he joins a dynasty.
void he_CheckCharacterHEs(uint16_t slot);
// Person-removal hooks of the simulation and action modules (the model calls them in order).
void he_SimCharacterRemoved(uint16_t slot);
void he_ActCharacterRemoved(uint16_t slot);
// The staff routine's pick among n offered taverns for the person: 1 with the tavern's id and
// its room's id, else 0.
int he_StaffChoose(const gm_Character* person, int32_t count, gm_GebaeudeInst* const* taverns, int32_t* building_id,
                   int32_t* room_id);
