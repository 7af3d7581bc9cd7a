// 3D engine: the object tree. Objects are spawned, linked into trees and the root list of their
// universe, cloned, found by name, hidden and shown, moved and turned (with the invalidation of
// their transforms), reparented keeping their world pose, and disposed with their subtrees.
// The game model, the 2D layer and the 3D libraries above reach the engine through here and the
// headers it includes; the calls up go through d3_Hook.
#pragma once
#include <cstdint>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"

struct host_Window;

// Life cycle. Spawned objects are not linked; their universe is the current one.
d3_Object* SpawnObject(uint8_t type, const char* name);
void d3_InitObject(d3_Object* obj);
void d3_LinkRoot(d3_Object* obj);
void d3_LinkObject(d3_Object* parent, d3_Object* obj); // null parent: a root
void d3_AppendSibling(d3_Object* sibling, d3_Object* obj);
void d3_UnlinkObject(d3_Object* obj);
void d3_UnlinkRoot(d3_Object* obj);
d3_Object* d3_NextSibling(d3_Object* obj);
// Frees the object with its subtree; a still linked child takes its later siblings with it
// (the chain ends before it). Null is ignored.
void d3_DisposeObject(d3_Object* obj);
// Unlinks, then disposes only the object and its subtree; false for null.
bool d3_KillObject(d3_Object* obj);
// A copy without children, not linked; null for null.
d3_Object* CloneObject(d3_Object* obj);

// By name (a leading '!' of a stored name skipped) and/or by object, below start or in the
// whole current universe; null when none.
d3_Object* d3_FindObject(d3_Object* start, uint32_t mask, const char* name, d3_Object* obj);
d3_Object* d3_FindObjectNoCase(d3_Object* start, uint32_t mask, const char* name, d3_Object* obj);

bool d3_ShowObject(d3_Object* obj, bool show);
bool d3_ShowObjectTree(d3_Object* obj, bool show);
bool d3_ReparentObject(d3_Object* obj, d3_Object* new_parent);
// engine3d's body of d3_Hook.d3_WorldToParent.
void d3_WorldToParentEngine(d3_Object* obj, const d3_Vec3* world_pos, const d3_Matrix* world_rot, d3_Vec3* out_pos,
                            d3_Vec3* out_angles);
void d3_SetObjectWorldTransform(d3_Object* obj, const d3_Vec3* world_pos, const d3_Matrix* world_rot);

// Transforms.
void d3_SetObjectPos(d3_Object* obj, const d3_Vec3* pos);
void d3_SetObjectPos3f(d3_Object* obj, float x, float y, float z);
void d3_SetObjectOffset(d3_Object* obj, const d3_Vec3* offset);
void d3_SetObjectAngles(d3_Object* obj, const d3_Vec3* angles);
void d3_SetObjectAngles3f(d3_Object* obj, float x, float y, float z);
// Flags the object (for a child also its later siblings) with their subtrees dirty.
void d3_InvalidateObject(d3_Object* obj, bool with_world);
// engine3d's body of d3_Hook.d3_InvalidateObjectCb; always true.
bool d3_InvalidateObjectCbEngine(d3_Object* obj, bool with_world);
// Every object of the current universe, the sky and the floor (the camera moved).
void d3_InvalidateUniverse(bool with_world);
float d3_GetTurnAngleTo(d3_Object* obj, const d3_Vec3* point);

// Small accessors of the game model: position and angles fields, the name (cut to 63
// characters), the user value.
void d3_GetObjectPos(const d3_Object* obj, d3_Vec3* out);
void d3_GetObjectAngles(const d3_Object* obj, d3_Vec3* out);
void d3_SetObjectName(d3_Object* obj, const char* name);
uint32_t d3_GetUserWord(const d3_Object* obj);

// Meshes from stock geometry and their texture sets (engine3d/d3_drawdata.h).
#include "engine3d/d3_drawdata.h"

// Scene files (d3_scene.cpp): the current universe written into the file of that name or
// into the open file, or read from it into the current universe (which the caller cleared)
// with the progress callback (stage, items done, items in all) and the universe's new name;
// 1 or 0.
struct tp_vfs_file;
using d3_ProgressProc = void (*)(int32_t stage, int32_t done, int32_t all);
int32_t d3_SaveScene(const char* name, tp_vfs_file* file);
int32_t d3_LoadScene(const char* name, tp_vfs_file* file, d3_ProgressProc progress,
                     const char* scene_name = nullptr);
// Sets and then clears bits of the object's flag byte C, the one the game marks (bit 0: the
// object of a running room action; bit 2: a building's object, cleared on the meshes after a
// scene load until the town's set-up marks the buildings again).
void d3_ChangeFlagByte(d3_Object* obj, uint8_t set, uint8_t clear);

struct host_Window;
// The engine's start record, as the shell fills it (never leaves memory).
struct d3_Settings {
  int32_t screen_width, screen_height, bits;
  uint8_t mode; // display mode 0 ... 4 of the video layer
  int32_t hardware;
  uint8_t mode_option;
  int32_t polygon_capacity, texture_count, frame_counter, mip_shift, z_depth;
  char compressed_format[4];
  int32_t floor_divide_shift, floor_tile_shift, floor_detail;
  uint8_t texture_detail;
  int32_t shadow_size;
  float view_width, view_height, view_left, view_top, near_z, far_z, focal;
  // Filled by game-d3d8's start-up only (game-ddraw leaves them 0): windowed flag, hi-colour
  // table capacity, floor flag value, a reserved word (unused, kept 0), texture divider.
  int32_t windowed, hicolour_capacity, floor_flag, reserved, texture_divider;
};

// Engine start: opens the display in the record's mode and size; false when it cannot.
bool d3_Open(const d3_Settings* settings, host_Window* window, void* instance);
// Engine end: disposes of every universe and closes the display mode; nothing when not open.
void d3_DisposeAllUniverses();
bool d3_IsOpen();
// The hardware flag becomes on and device present; the textures go up again on a change.
bool d3_SetHardwareMode(bool on);
void d3_ApplyGfxOptions(int32_t floor_detail, int32_t floor_texture_size, int32_t texture_detail, int32_t shadow_mode,
                        void (*progress)(int32_t done, int32_t index, int32_t total));
// Makes the textures of the current universe resident on the device.
void d3_RestoreTextures(bool with_floor);
// The floor drawing's table of random bytes, filled at start-up.
extern uint8_t d3_RandomTable[256][256];
