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
// A person stands at the building's door: one without a figure always does.
bool he_AtDoor(const gm_Character* person, gm_GebaeudeInst* building);

struct gm_Character;
struct gm_GebaeudeInst;

// Handlers of the staff's working day (type 58) and the night watchman (type 115).
void he_AllocSimPersonal(HE* action);
void he_RunSimPersonal(HE* action);
void he_AllocNachtwaechter(HE* action);
void he_RunNachtwaechter(HE* action);

// The working day of the town's staff. Where the person must be in working hours:
// 1 with the workplace's id and the room's id (-1 none); 0 when he stays where he is.
int he_GetWorkPlace(const gm_Character* person, int32_t* building_id, int32_t* room_id);
// Where the person goes after work: 1 with the building's id, the room's id (-1 none) and,
// when scene is given, the interior scene to take (-1 none); 0 when he has no such place.
int he_GetStaffTarget(const gm_Character* person, int32_t* building_id, int32_t* room_id, int32_t* scene);
// The tavern of an evening out among count taverns: the one nearest the person's home,
// weighed by its guests' room; 1 with its id and its tavern room's id, else 0.
int he_StaffChoose(const gm_Character* person, int32_t count, gm_GebaeudeInst* const* taverns, int32_t* building_id,
                   int32_t* room_id);

// Whether an action of a kind may start between two parties: 1 when none conflicts, else 0.
// Every copy of an action counts. A building whose owner paid for protection (its status bit
// 0x100, while the protection lasts).
int he_CheckSchutzgeld(const gm_GebaeudeInst* geb);
// a already threatens b; a already intimidates b.
int he_CheckDrohen(const gm_Character* a, const gm_Character* b);
int he_CheckFurcht(const gm_Character* a, const gm_Character* b);
// One of a's pamphlets already targets b; otherwise the number of a's pamphlets goes to
// count when it is given.
int he_CheckPamphlet(const gm_Character* a, const gm_Character* b, int32_t* count = nullptr);
// The person of that slot already spies on the person.
int he_CheckSpionage(uint16_t slot, const gm_Character* person);
