// The command record: the one form in which every change of shared game state travels.
// Holds the record layout and its wire lengths, the request slots through which requesters
// learn outcomes, the special ids that name the newest records, the type table of the 96
// command types and the executor and validator tables filled from it at start-up.
// Read by every builder and executor; the socket layer reads the record as raw bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int CM_TYPES = 96;
constexpr int CM_WIRE_MIN = 3;      // type byte and 16-bit length
constexpr int CM_WIRE_MAX = 145;    // the longest record on the wire
constexpr int CM_RECORD_SIZE = 153; // the wire bytes and the two links
constexpr int CM_SAVE_SIZE = 153;   // the save game's form: 145 wire bytes, then the two links
constexpr int CM_PAYLOAD = 16;      // offset of the payload
constexpr int CM_PAYLOAD_SIZE = 129;
constexpr int CM_REQUEST_SLOTS = 32768;
constexpr int32_t CM_SLOT_MASK = 32767;
constexpr uint32_t CM_LINK_NONE = 0xffffffffu;

// Ids inside commands.
constexpr int32_t CM_ID_NONE = -1;
constexpr int32_t CM_ID_LAST_CHARACTER = -2;
constexpr int32_t CM_ID_LAST_GEBAEUDE = -3;
constexpr int32_t CM_ID_LAST_OBJEKT = -4;

// Four-letter codes: the first letter in the highest byte ("join": 'j' high, 'n' low).
constexpr uint32_t cm_FourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

#pragma pack(push, 1)

// One command. The first `length` bytes travel; the links are indices into the pool the
// record lies in (CM_LINK_NONE for none) and never travel, so nothing received reaches them.
struct cm_Command {
  uint8_t type;
  uint16_t length;   // wire length, always recomputed by the layer
  uint8_t sender;    // 0 when queued; set by the game server
  int32_t slot;      // request slot on the requesting machine, -1 elsewhere
  int32_t Count;     // running request number of the requesting machine
  int32_t next_part; // Count of the first long-payload part (on a part: of the next), 0 none
  uint8_t payload[CM_PAYLOAD_SIZE]; // record offsets 16 to 144
  uint32_t prev;     // list links, never travel
  uint32_t next;
};
static_assert(sizeof(cm_Command) == CM_RECORD_SIZE);
static_assert(offsetof(cm_Command, length) == 1 && offsetof(cm_Command, sender) == 3);
static_assert(offsetof(cm_Command, slot) == 4 && offsetof(cm_Command, Count) == 8);
static_assert(offsetof(cm_Command, next_part) == 12 && offsetof(cm_Command, payload) == CM_PAYLOAD);
static_assert(offsetof(cm_Command, prev) == CM_WIRE_MAX);

// A request slot: how a requester learns what became of its request.
struct cm_RequestSlot {
  uint8_t state;   // CM_STATE_*
  uint8_t kind;    // CM_RESULT_*, for some types a reason code
  int32_t number;  // the slot's own number while in use, -1 before first use
  uint32_t result; // handle of the record produced (by kind), or 0
};
static_assert(sizeof(cm_RequestSlot) == 10);

#pragma pack(pop)

enum : uint8_t { CM_STATE_PENDING = 0, CM_STATE_DONE = 1, CM_STATE_FAILED = 2 };

// What a slot's result word holds.
enum : uint8_t {
  CM_RESULT_NONE = 0,
  CM_RESULT_CHARACTER = 1, // a person
  CM_RESULT_GEBAEUDE = 2,  // a building instance
  CM_RESULT_OBJEKT = 3,    // an object instance
  CM_RESULT_HE = 4,        // a scheduled action
  CM_RESULT_PFLANZE = 5,   // a plant-map slot
  CM_RESULT_STRAFTAT = 6,  // a crime record (type 18: reason of a failed creation)
  CM_RESULT_FIGUR = 7,     // a person's 3D figure
  CM_RESULT_CUTINFO = 8,   // a cutscene player block (type 18: reason for nothing produced)
  CM_RESULT_CUTSCENE = 9,  // a cutscene instance
};

extern cm_RequestSlot cm_RequestSlots[CM_REQUEST_SLOTS];

// State of a slot, -1 outside 0 to 32767; result of a slot, 0 outside.
int32_t cm_GetRequestState(int32_t slot);
uint32_t cm_GetRequestResult(int32_t slot);
// An executor reports success: state done with kind and result. Null slot: nothing.
void cm_SlotDone(cm_RequestSlot* slot, uint8_t kind, uint32_t result);
// Marks the request slot (a negative slot is none) finished without success.
void cm_SlotFailed(int32_t slot);
// Every slot back to done with number -1.
void cm_ResetRequestSlots();

// Newest ids made by commands (-1 at start; saved with the game).
extern int32_t cm_LastCharacterId; // types 11, 12, 73
extern int32_t cm_LastGebaeudeId;  // types 10, 76
extern int32_t cm_LastObjektId;    // types 17, 21, 45, 94
// -2, -3 and -4 become the newest person, building, object id; any other value stays.
int32_t cm_ResolveId(int32_t id);
// Resolves the 32-bit id at a record offset in place and returns it (-1 outside the record).
int32_t cm_ResolveIdField(cm_Command* cmd, int offset);

// Zeroes all 153 bytes and sets the type: every builder starts here, so no unwritten byte
// carries memory to the peers.
void cm_ClearCommand(cm_Command* cmd, uint8_t type);

// Little-endian fields at record offsets. Writers do nothing and return 0 when the field
// does not lie inside the 145 wire bytes; readers then return 0.
int cm_Put8(cm_Command* cmd, int offset, uint8_t value);
int cm_Put16(cm_Command* cmd, int offset, uint16_t value);
int cm_Put32(cm_Command* cmd, int offset, int32_t value);
int cm_PutFloat(cm_Command* cmd, int offset, float value);
int cm_PutBytes(cm_Command* cmd, int offset, const void* data, int size);
// Copies at most bound characters of text (null: empty) and a terminator when it fits the bound.
int cm_PutText(cm_Command* cmd, int offset, const char* text, int bound);
uint8_t cm_Get8(const cm_Command* cmd, int offset);
uint16_t cm_Get16(const cm_Command* cmd, int offset);
int32_t cm_Get32(const cm_Command* cmd, int offset);
float cm_GetFloat(const cm_Command* cmd, int offset);

// The wire length of a record by its type and payload, always within 3 to 145.
uint16_t cm_GetCommandSize(const cm_Command* cmd);

// Executors take the command and the requester's slot (null for other machines' commands);
// their result is not used. Validators return 0 to accept, 1 to reject.
using cm_ExecProc = int32_t (*)(cm_Command* cmd, cm_RequestSlot* slot);
using cm_ValidateProc = int32_t (*)(cm_Command* cmd);

// The state a type's slot ends in after a normal execution.
enum : uint8_t { CM_END_DONE = 1, CM_END_FAILED = 2, CM_END_BY_OUTCOME = 3 };

// The counters that network id fields set.
enum : uint8_t {
  CM_NET_NONE = 0,
  CM_NET_OBJEKTE,  // gm_IdCounter: persons, buildings, objects
  CM_NET_HE,       // the action serial counter
  CM_NET_STRAFTAT, // st_id
  CM_NET_CUTSCENE, // the cutscene id counter
  CM_NET_PFLANZE,  // the plant-slot id counter
  CM_NET_COUNTERS
};

// One row of the type table.
struct cm_TypeInfo {
  std::string_view builder;   // "" when the layer or the server makes it, or none exists
  std::string_view executor;
  std::string_view validator; // "" for cm_ValidateNone
  cm_ExecProc exec;
  cm_ValidateProc validate;   // null for cm_ValidateNone
  uint8_t slot_end;           // CM_END_*
  uint8_t result_kind;        // CM_RESULT_*
  uint8_t net_offset;         // record offset of the network id field, 0 none
  uint8_t net_counter;        // CM_NET_*
};

// The row of a type; types outside 0 to 95 read as an empty row.
const cm_TypeInfo& cm_GetTypeInfo(int type);

extern cm_ExecProc cm_ExecTable[CM_TYPES];
extern cm_ValidateProc cm_ValidateTable[CM_TYPES];

// Fills both tables from the type table (start-up), and the counters of the network ids.
void cm_RegisterCommands();
// Replaces one entry (a module that brings its executor later, or a test); 0 for a bad type.
int cm_RegisterExecutor(int type, cm_ExecProc exec);
int cm_RegisterValidator(int type, cm_ValidateProc validate);
// The counter a network id field sets; gm_IdCounter is registered by cm_RegisterCommands.
int cm_RegisterNetCounter(uint8_t counter, int32_t* value);
// With a connection open, sets the type's counter from its network id field before the
// executor runs; a single-player game keeps its local counters. 1 when a counter was set.
int cm_TakeNetId(const cm_Command* cmd);
