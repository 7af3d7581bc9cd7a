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

constexpr uint8_t SRV_TYPE_ECHO = 3;
constexpr uint8_t SRV_TYPE_FLAGS = 4;
constexpr uint8_t SRV_TYPE_SYSMSG = 32;
constexpr uint8_t SRV_TYPE_CUTSCENE = 39;
constexpr uint8_t SRV_SYS_MASTER = 2;
constexpr uint8_t SRV_SYS_SYNC = 14;
constexpr int SRV_LEN_FLAGS = 17;
constexpr int SRV_LEN_SYSMSG = 141;
constexpr uint8_t SRV_FLAG_MASTER = 0x01;
constexpr uint8_t SRV_FLAG_READY = 0x04;
constexpr int SRV_CUTSCENE_SEED = 20; // command 39: the seed word behind the id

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
