// Scheduled actions: the action record, the creation request, the table of 1024 actions with
// its event list and serial index, creation and freeing. Actions are made only by the action
// command and changed only by the action-change command (he_commands.cpp); the runners and the
// query (he_tick.h, he_persons.h) walk the table in serial order, which is the same for every
// shared action on every machine whatever slots the actions took.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm_date.h"

constexpr int HE_MAX = 1024;          // action slots
constexpr int HE_EVENT_LIST = 256;    // entries of the event list
constexpr int HE_RESTRICTED_MAX = 512; // slots the restricted actions may take
constexpr int HE_TYPES = 136;         // types 0 to 135
constexpr int HE_TYPE_DATA_SIZE = 160;
constexpr int HE_TYPE_NAME_SIZE = 32;
constexpr int HE_PARTICIPANTS = 8;
constexpr int HE_PARAMS = 12;
constexpr int HE_REQUEST_PARAMS = 6; // param words 0 to 5 are the request's; 6 to 11 its raw bytes 40 to 63
constexpr int HE_REQUEST_SIZE = 248;
constexpr uint16_t HE_NO_CHARACTER = 0xffff;

// Action flags.
enum : uint8_t {
  HE_FLAG_RESTRICTED = 0x01, // exists on one machine only
  HE_FLAG_DECIDING = 0x02,   // this copy decides and broadcasts by command 29
  HE_FLAG_FOLLOWER = 0x04,   // this copy follows command 29
  HE_FLAG_EVENTBAR = 0x08,   // run every frame from the event list
  HE_FLAG_ROUND = 0x10,      // run once at each round start
};

// Phases every type knows.
constexpr int32_t HE_PHASE_ENDED = -1;
constexpr int32_t HE_PHASE_GONE = -2;

// Types the core itself names.
enum : uint8_t { HE_NULL = 0, HE_HISTORIE = 1, HE_MESSAGEBOX = 17, HE_GEB_VERKAUFEN = 27, HE_GEB_VERMIETEN_DUMMY = 29,
                 HE_KREDIT = 35, HE_ENTLASSEN = 49, HE_EVT_BRAND = 79 };

// One action. Never leaves memory whole: the save game and commands 28 and 29 carry it
// field by field. The type data is read and written only through the accessors below.
struct HE {
  uint8_t type;            // 0 = free slot
  int32_t serial;
  uint16_t character_slot; // 0xffff none
  int32_t character_id;    // -1 none
  int32_t owner;
  int32_t param[HE_PARAMS];
  gm_Date start_date;
  gm_Date next_run;
  gm_Date work_date;
  int32_t phase;
  int32_t event_slot;      // event-bar slot index, -1 none
  uint8_t flags;
  char* text;              // type 17: block under the tag "messagebox"
  int32_t text_length;
  int32_t pending_change;  // request slot of the last command 29 sent, -1 none
  int32_t icon;            // state-icon slot index, -1 none
  int32_t participant[HE_PARTICIPANTS];
  uint8_t data[HE_TYPE_DATA_SIZE];
};

#pragma pack(push, 1)
// The creation request, carried by command 28 as a long payload (type 17: texts follow).
struct HE_request {
  uint32_t reserved0;
  uint8_t type;
  uint8_t reserved1[3];
  int32_t person_id; // -1 none
  int32_t owner;
  int32_t param[6];
  gm_Date start_date;
  uint8_t flags;
  uint8_t reserved2;
  int32_t participant[HE_PARTICIPANTS];
  uint8_t data[HE_TYPE_DATA_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(HE_request) == HE_REQUEST_SIZE);
static_assert(offsetof(HE_request, type) == 4 && offsetof(HE_request, person_id) == 8);
static_assert(offsetof(HE_request, owner) == 12 && offsetof(HE_request, param) == 16);
static_assert(offsetof(HE_request, start_date) == 40 && offsetof(HE_request, flags) == 54);
static_assert(offsetof(HE_request, participant) == 56 && offsetof(HE_request, data) == 88);

// Byte of the type data that holds a message box's flags; 0x10 there: a second text follows.
constexpr int HE_DATA_BOX_FLAGS = 68;
constexpr uint8_t HE_BOX_SECOND_TEXT = 0x10;

// The table.
extern HE he_Table[HE_MAX];
extern int32_t Handlungen_LAST;        // highest used slot, 0 when empty
extern int32_t he_LiveCount;           // used slots
extern int32_t he_SharedRoomRefusals;  // shared creations refused for want of a slot since the reset
extern HE* he_EventList[HE_EVENT_LIST]; // actions with the event-bar flag, holes null
extern int32_t he_EventListLast;       // highest used entry, 0 when none
// Serials run from 0 to HE_LAST_SERIAL; the counter then stands one above and creates nothing.
constexpr int32_t HE_LAST_SERIAL = INT32_MAX - 1;
extern int32_t he_NextSerial;          // the serial the next action takes (saved with the game)

// The checksum of what every machine holds alike: the shared actions (deciding and follower
// copies, counted alike) in serial order, without their dates, phase, data and owner, which
// differ between broadcasts. Restricted actions exist on one machine only and are left out,
// and so are ended ones (phase below 0): each machine frees an ended event-bar or round
// action at its own frame or round start. Of the params only the request's six count: the
// raw request bytes behind them hold the flags, which differ between deciding and follower.
uint32_t he_StateCrc();
// What the checksum takes of one shared action (the state dump names its fields).
struct he_StateRecord {
  int32_t serial;
  int32_t character_id;
  int32_t param[HE_REQUEST_PARAMS];
  int32_t participant[HE_PARTICIPANTS];
  uint16_t character_slot;
  uint8_t type;
  uint8_t flags;
};

// Clears the table, the event list and the serial index; the counter stays.
void he_ResetTable();
// Rebuilds the highest slot, the live count, the event list and the serial index from the
// slots (after a save game's actions were read into them).
void he_RebuildTable();

// Why he_Create gave no action.
enum he_CreateResult : uint8_t { HE_CREATED = 0, HE_REFUSED = 1, HE_FREED_AT_ONCE = 2 };
// Creates the action of a request: every refusal is checked before a slot is taken, so a
// refused creation changes nothing. The alloc handler runs before the action is returned.
// A request of the type for the person (-1 none) with the flags, starting now: no owner, no
// participants, every other field 0.
HE_request he_NewRequest(uint8_t type, int32_t person_id, uint8_t flags);
HE* he_Create(const HE_request* request, he_CreateResult* result = nullptr);
// Whether this machine's table has a slot an action of these flags may take.
bool he_HasRoom(uint8_t flags);
void he_Free(HE* action);
// Every copy ends at its next run: a deciding copy sends the end with the clock as the next
// run and takes both from the command like every other copy, running no step till then.
void he_EndNow(HE* action);
// The one rule for a new phase (255 ends): a deciding copy asks every copy by command 29 and
// waits for it like the others; a follower waits for the command; a copy of this machine
// alone takes it at once.
void he_SendPhase(HE* action, uint8_t phase);
// Whether the copy waits for its last change request; a finished one is cleared.
bool he_Waiting(HE* action);
// Ends the action from a handler's own test, at one place of the stream on every copy: an
// ended copy, or one that lives on this machine alone, is freed now; any other copy asks for
// the end as he_EndNow does, and the clock runner frees every copy at the tick after.
void he_End(HE* action);
// The ask of he_End: true when the copy asked; false for a copy that ends itself now.
bool he_AskEnd(HE* action);
// Whether the copy asked for its end and waits for it; the runners run no step of it.
bool he_EndAsked(const HE* action);
void he_SetCharacter(HE* action, uint16_t slot);

// Slot index of a live action, -1 for anything else.
int32_t he_SlotOf(const HE* action);
// The action a 32-bit reference names (slot index + 1; 0 none); null when none.
HE* he_FromRef(uint32_t ref);
uint32_t he_ToRef(const HE* action);
// The live action with a serial; null when none.
HE* he_FindSerial(int32_t serial);
// Live actions in ascending serial order: the count, and the action at a rank.
int32_t he_OrderCount();
HE* he_OrderAt(int32_t rank);
// The rank of the first action whose serial is above the given one.
int32_t he_OrderAbove(int64_t serial);

uint8_t he_GetFlagsByte(const HE* action);
void he_SetRequest(HE* action, int32_t request);
void he_SetNextRun(HE* action, const gm_Date* date);
int32_t he_GetSerial(const HE* action);
uint8_t he_GetType(const HE* action);
// The action's three dates in record order (0 to 2); null for another index.
const gm_Date* he_GetDate(const HE* action, int index);
// The 160 bytes of type-specific data; null when there are none.
const uint8_t* he_GetTypeData(const HE* action);
// The name of an action type from the type-name table ("HE_NULL" first); null past its end.
const char* he_GetTypeName(uint8_t type);

// The save game's calls (he_save.cpp): the reference that names an action (slot index + 1),
// its phase, its owner field, its type data to change (null for a free slot), the run handler
// of its type (the runners call it too), and the construction stages of a type-13 action
// (actions/handlers/he_bauen.cpp).
uint32_t he_GetRef(const HE* action);
int32_t he_GetPhase(const HE* action);
void he_SetPhase(HE* action, int32_t phase);
int32_t he_GetOwner(const HE* action);
uint8_t* he_EditTypeData(HE* action);
void he_RunHandler(HE* action);
void he_ShowBuildingProgress(HE* action);

// Little-endian fields of the type data; reads outside the block give 0, writes do nothing.
int32_t he_GetData32(const HE* action, int32_t offset);
void he_SetData32(HE* action, int32_t offset, int32_t value);
void he_SetDataByte(HE* action, int32_t offset, uint8_t value);
float he_GetDataFloat(const HE* action, int32_t offset);
void he_SetDataFloat(HE* action, int32_t offset, float value);
int16_t he_GetData16(const HE* action, int32_t offset);
void he_SetData16(HE* action, int32_t offset, int16_t value);
gm_Date he_GetDataDate(const HE* action, int32_t offset);
void he_SetDataDate(HE* action, int32_t offset, const gm_Date* date);

// Every id, index or count a handler reads from type data may come from a peer or a file:
// the value when it lies in 0..size-1, else -1.
int32_t he_CheckedIndex(int32_t value, int32_t size);
