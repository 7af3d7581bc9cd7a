// Key-frame animation of one object: keys of position and angles played linearly or along
// Hermite splines, with loop counts, ping-pong, reverse, hold and keep; created in code or read
// from .oam files. d3_AnimateObject steps it with the object's textures, morph slots and
// relighting. The flags word is shared with the morph slots.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine3d/d3_types.h"

// One key; the same 88 bytes as a key record of an .oam file.
struct d3_AnimKey {
  int32_t duration; // of the segment starting here, in clock ticks (file units × 3 once loaded)
  float pos[3];
  uint8_t reserved0[4];
  float angles[3];
  float pos_out[3]; // outgoing position tangent
  uint8_t reserved1[4];
  float pos_in[3]; // incoming position tangent of the next key, for this segment
  uint8_t reserved2[4];
  float ang_out[3];
  float ang_in[3];
};
static_assert(sizeof(d3_AnimKey) == 88);
static_assert(offsetof(d3_AnimKey, pos) == 4 && offsetof(d3_AnimKey, reserved0) == 16 &&
              offsetof(d3_AnimKey, angles) == 20 && offsetof(d3_AnimKey, pos_out) == 32 &&
              offsetof(d3_AnimKey, reserved1) == 44 && offsetof(d3_AnimKey, pos_in) == 48 &&
              offsetof(d3_AnimKey, reserved2) == 60 && offsetof(d3_AnimKey, ang_out) == 64 &&
              offsetof(d3_AnimKey, ang_in) == 76);

// The flags word, byte by byte.
enum : uint8_t {
  // byte 1
  D3_AF_PINGPONG = 0x01,
  D3_AF_REVERSED = 0x02,
  D3_AF_SPLINE = 0x04,
  D3_AF_KEEP = 0x08,
  D3_AF_HOLD = 0x10,
  D3_AF_FINISHED = 0x20,
  D3_AF_ROOTPOS = 0x40,    // morph slots: apply the root position
  D3_AF_ROOTANGLES = 0x80, // morph slots: apply the root angles
  // byte 2
  D3_AF_SHORTEST = 0x01,
  D3_AF_PLAYING = 0x02,
  D3_AF_STOPTARGET = 0x04, // morph slots
  D3_AF_REACHED = 0x08,    // morph slots
  D3_AF_FIRSTPASS = 0x10,
  D3_AF_ENDCLEARED = 0x20,
  D3_AF_FOLLOWACTIVE = 0x40, // morph slots
};
struct d3_AnimFlags {
  uint8_t b[4];
  uint8_t& loops() { return b[0]; }
  uint8_t loops() const { return b[0]; }
  bool has1(uint8_t bit) const { return b[1] & bit; }
  bool has2(uint8_t bit) const { return b[2] & bit; }
  void set1(uint8_t bit, bool on) { b[1] = uint8_t(on ? b[1] | bit : b[1] & ~bit); }
  void set2(uint8_t bit, bool on) { b[2] = uint8_t(on ? b[2] | bit : b[2] & ~bit); }
  static d3_AnimFlags of(uint32_t word) { return {{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)}}; }
  uint32_t word() const { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
};

struct d3_ObjAnim {
  int32_t count;
  int32_t current;
  int32_t next;
  int32_t time;
  int32_t relight_interval;
  d3_Vec3 base_pos, base_angles;
  d3_AnimFlags flags;
  float speed;
  float fraction;
  d3_AnimKey* keys;
};

constexpr uint32_t D3_OAM_MAGIC = 0x3A610001u;

// The key after current in the playing direction.
int32_t d3_NextAnimFrame(const d3_AnimFlags& flags, int32_t current, int32_t first, int32_t last, int32_t count);
// A new animation of a camera or mesh from count keys (copied), or null (fewer than 2 keys,
// another type). Durations below 1 count as 1.
d3_ObjAnim* CreateObjAnim(d3_Object* obj, uint32_t flags, int32_t count, const d3_AnimKey* keys);
void d3_SetupObjAnimTangents(d3_ObjAnim* anim);
void d3_CalcKeyTangents(d3_AnimKey* a, d3_AnimKey* b, const d3_AnimKey* c);
// Reads "*" + name + ".oam" below the object directory into a new animation of the object.
d3_ObjAnim* d3_LoadObjectAnim(const char* name, d3_Object* obj, bool start);
