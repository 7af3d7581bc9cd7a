// The day's random events of a human player: the draw at the start of his day, one action of
// type 66 per event, and the 69 event slots that action runs later that day. The draw's own
// generator and every draw of a slot are this machine's: the effects travel as commands.
#pragma once
#include <cstdint>

struct gm_Character;

constexpr int ZUFALL_SLOTS = 69;
constexpr int32_t ZUFALL_TXT = 3881; // + slot: the event's message
constexpr int32_t ZUFALL_ICON = 1412;
constexpr int32_t ZUFALL_FIRST_ROUND = 8; // events before this round do nothing
constexpr uint8_t ZUFALL_HE_TYPE = 66;

// Handler results.
enum : int { ZUFALL_DONE = 0, ZUFALL_GONE = 1, ZUFALL_NOT_APPLICABLE = 1024 };

// The event record: the first six bytes of the action's type data.
struct zufall_Record {
  int32_t person_id;
  uint16_t slot;
};
// Reads a record from type data (which a peer's command may have filled).
zufall_Record zufall_ReadRecord(const uint8_t* data);

// The draw generator: one 32-bit state, 0 at a game's start, not saved.
uint32_t zufall_GetState();
void zufall_SetState(uint32_t state);
void zufall_Reset(); // the state back to 0: every game's first draw gives no event
// One step: ((state >> 16) mod 32767) mod n; 0 for n of 0 or below.
int32_t zufall_Step(int32_t n);

// Draws and requests the day's events of a person: the count from the state the previous
// draw left (0 to n), then the state from a word of the local stream, then a slot for each.
int zufall_TriggerEvents(int n, int32_t person_id);
// The body of the round loop's day-start operation: three events for the person in the slot.
void zufall_DrawDayEvents(uint16_t slot);

// Runs an event record: 0 without acting before round 8, -1 without a record, -2 for a slot
// of 69 or more, 1 when the person does not exist, else the slot handler's result.
int zufall_RunEvent(const uint8_t* data);

// The slot handlers: 0 acted, 1 the person is gone, 1024 it does not apply to him.
using zufall_Handler = int (*)(gm_Character* person, int slot);
extern const zufall_Handler zufall_Events[ZUFALL_SLOTS];
