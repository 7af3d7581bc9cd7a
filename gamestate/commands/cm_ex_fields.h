// Executors of record field changes and favour: field-change packets (22 deltas, 23
// values), desires (24), bits (25), float addends (26), the favour matrices (27), action
// points (90), the punishment byte (91) and talents (93), with the validators of 22 and 25.
// Offsets that peers send are checked against the record they address: each write lies
// inside the record, has width 1, 2 or 4 and touches neither its id, a handle field nor the
// prototype that marks the slot used; a person's kind does not become or leave kind 15.
// The names are declared in cm_executors.h; this header adds the bounds and the check.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/commands/cm_executors.h"
#include "gamestate/gm.h"

constexpr int CM_AP_MAX = 50;
constexpr int CM_TALENT_MAX = 252;
constexpr int CM_TALENTE = 5;
constexpr int CM_WUENSCHE = 14;
constexpr float CM_WUNSCH_MAX = 1000.0f;
constexpr int CM_GUNST_MAX = 127;
constexpr int CM_PACKET_END = 145; // packet walks stop at the last wire byte
// The action points: the second word of the action-point block.
constexpr size_t CM_CHARACTER_AP = offsetof(gm_Character, aktion) + 4;
// The punishment (prison) byte.
constexpr size_t CM_CHARACTER_KERKER = offsetof(gm_Character, handlung_byte);
// The person's flag word, whose bit 23 marks a lover (one at a time).
constexpr size_t CM_CHARACTER_FLAGS = GM_CHR_FLAGS;
constexpr uint32_t CM_FLAG_GELIEBTE = 1u << 23;
// The person's kind and the kind of a removed person, whose slot a new person may take.
constexpr size_t CM_CHARACTER_KIND = offsetof(gm_Character, kind);
constexpr uint8_t CM_KIND_REMOVED = 15;
// The partner: the first relative.
constexpr size_t CM_CHARACTER_PARTNER = offsetof(gm_Character, verwandte);

// The record a field command addresses: building, else object, else person.
struct cm_FieldRecord {
  uint8_t* bytes;
  int size;
  gm_GebaeudeInst* geb;
  gm_ObjektInst* obj;
  gm_Character* chr;
};
// 1 and the record when the id names one, else 0.
int cm_FindFieldRecord(int32_t id, cm_FieldRecord* out);
// 1 when width bytes x count at offset may be written in that record: width 1, 2 or 4,
// inside the record, not touching its id, a handle field or the prototype of a building or
// an object.
int cm_FieldWritable(const cm_FieldRecord* rec, int32_t offset, int32_t width, int32_t count);
