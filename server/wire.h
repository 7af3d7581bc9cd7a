// What the server knows of the command record on the wire: the header fields it rewrites,
// the system messages it sends and holds, and per command type the network id field it
// fills, with the counter the field belongs to and the stride by which that counter moves.
#pragma once
#include <array>
#include <cstdint>

constexpr int SRV_WIRE_MAX = 145;
constexpr int SRV_HEADER = 3;
constexpr int SRV_TYPES = 96;

// Header offsets.
constexpr int SRV_OFF_TYPE = 0;
constexpr int SRV_OFF_LENGTH = 1;
constexpr int SRV_OFF_SENDER = 3;
constexpr int SRV_OFF_SLOT = 4;
constexpr int SRV_OFF_COUNT = 8;
constexpr int SRV_OFF_NEXT = 12;
constexpr int SRV_OFF_PAYLOAD = 16;

constexpr uint8_t SRV_TYPE_NONE = 0;   // does nothing on any machine
constexpr uint8_t SRV_TYPE_REJECT = 2; // fails its requester's slot on every machine
constexpr uint8_t SRV_TYPE_ECHO = 3;
constexpr uint8_t SRV_TYPE_FLAGS = 4;
constexpr uint8_t SRV_TYPE_SYSMSG = 32;
constexpr uint8_t SRV_TYPE_PART = 7;
constexpr uint8_t SRV_TYPE_CUTSCENE = 39;
constexpr uint8_t SRV_SYS_MASTER = 2;
constexpr uint8_t SRV_SYS_VALUE = 7;
constexpr uint8_t SRV_SYS_SYNC = 14;
constexpr int SRV_LEN_FLAGS = 17;
constexpr int SRV_LEN_SYSMSG = 141;
constexpr uint8_t SRV_FLAG_MASTER = 0x01;
constexpr uint8_t SRV_FLAG_READY = 0x04;
constexpr int SRV_CUTSCENE_SEED = 20; // command 39: the seed word behind the id

// Long payloads: a command names its first part by running number (its own + 1); the parts
// follow it at once, each naming the next, the last naming none. The first part begins with
// the 16-bit data length; 2 + length bytes fill 128-byte parts.
constexpr uint32_t SRV_LONG_MAX = 1022;
constexpr uint32_t SRV_PART_BYTES = 128;

// The player count claim: before its start-up echo a machine may send a type-4 record of its
// own whose flag byte is the player count it was started for. Flags are the server's, so a
// machine's type-4 record never travels on. A claim that differs from the game's count is
// answered with a system message of sub-type 7 (data word 0: the game's count, data word 1:
// the claimed count); that machine's echo comes back with its marker inverted, so its start
// fails, and nothing else of it is relayed.
constexpr int SRV_OFF_DATA = SRV_OFF_PAYLOAD + 1; // data words of a system message

// The id counters the machines keep alike.
enum srv_Counter : uint8_t {
  SRV_CNT_NONE = 0,
  SRV_CNT_OBJECTS, // persons, buildings and objects share one counter
  SRV_CNT_ACTIONS,
  SRV_CNT_CUTSCENES,
  SRV_CNT_PLANTS,
  SRV_COUNTERS
};

// A building takes its own id, and its rooms and objects one each; the object table (8192
// records) bounds how many one command can make. A sale may open a room with its objects and
// two money objects (below 128); an upgrade makes the production store and ten workshop
// objects. Every other creating command makes at most three records.
constexpr uint32_t SRV_STRIDE_BUILDING = 16384;
constexpr uint32_t SRV_STRIDE_SALE = 128;
constexpr uint32_t SRV_STRIDE_UPGRADE = 16;
constexpr uint32_t SRV_STRIDE_OTHER = 16;

struct srv_IdField {
  uint8_t offset;  // 0: the type carries no field the server fills
  uint8_t counter; // srv_Counter
  uint32_t stride;
};

const std::array<srv_IdField, SRV_TYPES>& srv_IdFields();
