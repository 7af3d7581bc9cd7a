// The records of the character figures, read by the game model and written by the figure
// library (engine3d/characters): the figure, its cart, the action queue entry and the saved
// image of a queue entry; the figure table and the action pool, which the figure library
// fills; small accessors that only read or write fields. The operations are engine3d/
// characters/ch.h, reached from below it through d3_Hook.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine3d/d3_types.h"

constexpr int32_t CH_MAX_CHARACTERS = 512;
constexpr int32_t CH_ID_NONE = -1;
constexpr int32_t CH_POOL_SIZE = 1280;
constexpr int32_t CH_POOL_USABLE = 1279; // the last entry is never handed out
constexpr int32_t CH_ACTION_CODES = 64;
constexpr int32_t CH_DATA_WORDS = 48;
constexpr int32_t CH_SAVED_WORDS = 16; // Data words a save game keeps
constexpr int32_t CH_AREA_SIZE = 160;
constexpr int32_t CH_NAME_SIZE = 35;
constexpr int32_t CH_PREFIX_SIZE = 48;
constexpr int32_t CH_MODEL_SIZE = 64;
constexpr int32_t CH_AVOID_PARTNERS = 16;
// Codes of queue entries the figure commands add: a walk to a walk-grid cell, a follow along
// path points.
constexpr int32_t CH_ACTION_WALK = '-';
constexpr int32_t CH_ACTION_FOLLOW = ':';

// A follow action's path as the figure-path command writes it: the index of the next point,
// the length in use and the points (x, y bytes), at most CH_PATH_POINTS of them.
constexpr int32_t CH_PATH_POINTS = 256;
struct ch_Path {
  int32_t next;
  int32_t length;
  uint8_t points[2 * CH_PATH_POINTS];
};

// Figure flags.
enum : uint8_t {
  CH_F_BUSY = 0x02,
  CH_F_PAUSED = 0x04,
  CH_F_SEATED = 0x10,
  CH_F_HIDDEN = 0x20,
  CH_F_FADING = 0x40,
};
// Second figure flags.
enum : uint8_t {
  CH_F2_IDLE_NOISES = 0x10,
  CH_F2_NOISE_PLAYING = 0x20,
  CH_F2_FADE_DONE = 0x40,
  CH_F2_NO_AVOID = 0x80,
};
// Figure kinds.
enum : uint8_t {
  CH_KIND_PERSON = 1,
  CH_KIND_ANIMAL = 2,
  CH_KIND_HORSE = 8,
};

// Offsets of the entry's code-specific area.
enum : int32_t {
  CH_AREA_ANIM = 0,       // 64 bytes: animation name; arrival dummy name (code '3')
  CH_AREA_NAME2 = 64,     // 64 bytes: item stock name, gate object name
  CH_AREA_UNIVERSE = 128, // target universe (code '4')
  CH_AREA_LOCATION = 132, // location id (code '4')
  CH_AREA_ROOM = 136,     // room id (code '4'); play speed, a float (codes 23 and '.')
  CH_AREA_POS_GIVEN = 140, // one byte (code '3'); from here four user words of a frame hook
  CH_AREA_POS = 144,      // three floats (code '3')
  CH_AREA_OPTIONS = 156,  // options word (code '/')
  CH_AREA_USER = 140,
  CH_AREA_NAME_SIZE = 64,
  CH_AREA_WALK_TARGET = 68, // three floats: a running walk's goal once planned (code '-')
};

struct ch_Character;
struct ch_Action;
using ch_ActionProc = void (*)(ch_Action* entry);

struct ch_Transport {
  d3_Object* object;
  d3_Vec3 last; // figure position at the last cart update
};

struct ch_AvoidPartner {
  ch_Character* figure;
  uint8_t flags;
};

struct ch_Character {
  int32_t slot; // -1 once deleted
  uint8_t kind;
  char name[CH_NAME_SIZE];
  int32_t script_id;
  int32_t location_id;
  int32_t room_id;
  d3_Object* object;
  d3_Vec3 position;
  uint32_t position_word;
  d3_Vec3 angles;
  d3_Object* right_hand;
  d3_Object* left_hand;
  d3_Object* head_item;
  d3_MorphSlot* CurrentAnimStream;
  d3_MorphSlot* sit_anim;
  d3_ObjAnim* turn_anim;
  d3_MorphSlot* morph_anim;
  tp_veranimstream* NextAnim;
  uint8_t next_loops;
  uint8_t hook_loop;
  d3_Universe* universe;
  uint8_t flags;
  uint8_t flags2;
  uint8_t avoid_timer;
  ch_AvoidPartner avoid_partners[CH_AVOID_PARTNERS];
  ch_Transport* cart;
  ch_Action* queue;
  void* owner;
  char model[CH_MODEL_SIZE];
  char prefix[CH_PREFIX_SIZE];
  float speed;
  float speed_factor;
  char right_hand_name[D3_NAME_SIZE];
  void (*on_delete)(ch_Character* figure);
  uint8_t texture_variant;
  uint8_t cost_set;
};

struct ch_Action {
  ch_ActionProc handler; // null: free entry
  ch_ActionProc frame_hook;
  uint8_t hook_start;
  uint8_t code;
  int32_t phase;
  uint8_t flags;
  ch_Character* figure;
  float turn[3];
  ch_Action* prev;
  ch_Action* next;
  int32_t Data[CH_DATA_WORDS];
  uint8_t area[CH_AREA_SIZE];
  uint8_t finish; // 1: asked to end at its next chance
};

// A queue entry as a save game keeps it: links and the figure as indices, -1 for none.
struct ch_SavedAction {
  uint8_t used;
  uint8_t code;
  int32_t phase;
  int32_t slot;
  int32_t prev, next;
  int32_t Data[CH_SAVED_WORDS];
  uint8_t area[CH_AREA_SIZE];
  uint8_t finish;
};

// The figure table and the action pool (null before the figures open).
extern ch_Character* ch_Characters[CH_MAX_CHARACTERS];
extern ch_Action* ch_ActionPool;

// ---- the area's little-endian fields ----

inline int32_t ch_GetArea32(const ch_Action* a, int32_t offset) {
  const uint8_t* p = a->area + offset;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline void ch_PutArea32(ch_Action* a, int32_t offset, int32_t value) {
  uint8_t* p = a->area + offset;
  const uint32_t v = uint32_t(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline float ch_GetAreaFloat(const ch_Action* a, int32_t offset) {
  const uint32_t v = uint32_t(ch_GetArea32(a, offset));
  float f;
  memcpy(&f, &v, 4);
  return f;
}
inline void ch_PutAreaFloat(ch_Action* a, int32_t offset, float value) {
  uint32_t v;
  memcpy(&v, &value, 4);
  ch_PutArea32(a, offset, int32_t(v));
}
// A name field of the area (64 bytes), always terminated when read through here.
inline const char* ch_AreaName(ch_Action* a, int32_t offset) {
  a->area[offset + CH_AREA_NAME_SIZE - 1] = 0;
  return reinterpret_cast<const char*>(a->area + offset);
}
static_assert(CH_AREA_ANIM + CH_AREA_NAME_SIZE == CH_AREA_NAME2);
static_assert(CH_AREA_NAME2 + CH_AREA_NAME_SIZE == CH_AREA_UNIVERSE);
static_assert(CH_AREA_UNIVERSE + 4 == CH_AREA_LOCATION && CH_AREA_LOCATION + 4 == CH_AREA_ROOM);
static_assert(CH_AREA_ROOM + 4 == CH_AREA_POS_GIVEN && CH_AREA_POS_GIVEN + 4 == CH_AREA_POS);
static_assert(CH_AREA_POS + 12 == CH_AREA_OPTIONS && CH_AREA_OPTIONS + 4 == CH_AREA_SIZE);
static_assert(CH_AREA_USER + 16 == CH_AREA_OPTIONS);

// ---- save images ----

// The pool index of an entry, -1 for null or any pointer that is not an entry's start.
inline int32_t ch_ActionIndex(const ch_Action* a) {
  if (!a || !ch_ActionPool) return -1;
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i)
    if (&ch_ActionPool[i] == a) return i;
  return -1;
}
// The save image of pool entry i (a free entry gives an unused image). No address goes into
// it: links and the figure become indices, code '5' keeps its object by the name in its area
// (Data[0] is written 0), a walk's list and followed figure (area offsets 4 and 32) are 0.
inline void ch_MakeSavedAction(int32_t i, ch_SavedAction* out) {
  *out = ch_SavedAction{};
  out->slot = out->prev = out->next = -1;
  if (!ch_ActionPool || i < 0 || i >= CH_POOL_SIZE) return;
  const ch_Action& a = ch_ActionPool[i];
  if (!a.handler || !a.figure) return;
  out->used = 1;
  out->code = a.code;
  out->phase = a.phase;
  out->slot = a.figure->slot;
  out->prev = ch_ActionIndex(a.prev);
  out->next = ch_ActionIndex(a.next);
  memcpy(out->Data, a.Data, sizeof out->Data);
  memcpy(out->area, a.area, sizeof out->area);
  out->finish = a.finish;
  if (a.code == '5') out->Data[0] = 0;
  if (a.code == '-') {
    memset(out->area + 4, 0, 4);
    memset(out->area + 32, 0, 4);
  }
}

// ---- accessors ----

inline d3_Object* ch_GetObject(const ch_Character* c) { return c ? c->object : nullptr; }
inline d3_Object* ch_GetTransport(const ch_Character* c) { return c && c->cart ? c->cart->object : nullptr; }
int32_t d3_UniverseIndex(const d3_Universe* u); // engine3d/d3_universe.h
// The index of the figure's universe, -1 for none.
inline int32_t ch_GetUniverse(const ch_Character* c) { return c ? d3_UniverseIndex(c->universe) : -1; }
inline void ch_SetLocation(ch_Character* c, int32_t location_id, int32_t room_id) {
  if (!c) return;
  c->location_id = location_id;
  c->room_id = room_id;
}
inline int32_t ch_GetBuildingId(const ch_Character* c) { return c ? c->location_id : CH_ID_NONE; }
// The mesh object's name, "" for none.
inline const char* ch_GetName(const ch_Character* c) { return c && c->object ? c->object->name : ""; }
inline int32_t ch_GetScriptId(const ch_Character* c) { return c ? c->script_id : -1; }
inline int32_t ch_GetSlot(const ch_Character* c) { return c ? c->slot : -1; }
inline bool ch_QueueEmpty(const ch_Character* c) { return !c || !c->queue; }
inline bool ch_IsCart(const ch_Character* c) { return c && c->cart; }
inline ch_Character* ch_GetFigureAt(int32_t slot) {
  return slot >= 0 && slot < CH_MAX_CHARACTERS ? ch_Characters[slot] : nullptr;
}
inline void ch_GetPosition(const ch_Character* c, d3_Vec3* out) {
  if (out) *out = c && c->object ? c->object->pos : d3_Vec3{0.0f, 0.0f, 0.0f};
}
// The one flags word and 32-character name of the game model's records.
inline uint16_t ch_GetFlagsWord(const ch_Character* c) { return c ? uint16_t(c->flags | c->flags2 << 8) : 0; }
inline void ch_GetShortName(const ch_Character* c, char out[33]) {
  out[0] = 0;
  if (!c) return;
  memcpy(out, c->name, 32);
  out[32] = 0;
}
