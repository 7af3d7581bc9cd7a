// Character figures: the animated 3D figures of persons and carts with their action queues.
#pragma once
#include <cstdint>
#include "engine3d/d3.h"

struct ch_Character;

ch_Character* ch_CreateWithMesh(const char* model, const d3_Vec3* pos);
void ch_Delete(ch_Character* figure);
d3_Object* ch_GetObject(ch_Character* figure);     // the figure's own 3D object
d3_Object* ch_GetTransport(ch_Character* figure);  // the cart model hung behind it, or null
int32_t ch_GetUniverse(const ch_Character* figure); // the universe it stands in
void ch_AddPlayAnim(ch_Character* figure, const char* anim, int32_t count); // count 0 loops
void ch_AttachTransport(ch_Character* figure, d3_Object* cart, int32_t flag);
void ch_SetVisible(ch_Character* figure, int32_t shown);
// The figure's two location ids: building id and room object id.
void ch_SetLocation(ch_Character* figure, int32_t building_id, int32_t room_id);

// The figure of a slot (0 to 511), null when none; whether it pulls a cart; its position set
// (with the ground flag), read, put on the ground; a random wait dummy of the current scene.
ch_Character* ch_GetFigureAt(int32_t slot);
bool ch_IsCart(const ch_Character* figure);
void ch_GetPosition(const ch_Character* figure, d3_Vec3* out);
void ch_SetPosition(ch_Character* figure, const d3_Vec3* pos, int32_t flag);
void ch_SnapToGround(ch_Character* figure, int32_t flag);
d3_Object* ch_GetRndWaitDummy();
// The building the figure stands in (-1 outdoors); its animations preloaded by name.
int32_t ch_GetBuildingId(const ch_Character* figure);
void ch_PreloadAnims(ch_Character* figure, int32_t count, const char* const* names);
// Drops the animation names that queued actions of the universe's figures still point to.
void ch_ClearAnimPointers(d3_Universe* universe);

// The figure's name (empty when none) and the path of its running action: the index of the
// next point and the path length; the points (2 bytes each) or null when it has no path.
const char* ch_GetName(const ch_Character* figure);
const uint8_t* ch_GetPath(const ch_Character* figure, int32_t* next, int32_t* length);
// A follow action's path as the figure-path command writes it: the index of the next point,
// the length in use and the points (x, y bytes), at most CH_PATH_POINTS of them.
constexpr int32_t CH_PATH_POINTS = 80;
struct ch_Path {
  int32_t next;
  int32_t length;
  uint8_t points[2 * CH_PATH_POINTS];
};
// Action codes and flags of queue entries the commands set.
constexpr int32_t CH_ACTION_WALK = '-';
constexpr int32_t CH_ACTION_FOLLOW = ':';

// The action queue: appends an action (its code, scene, building id, target id and a text for
// the queued action); true when the queue is empty; the id of the building the figure is in
// (-1 none); the running script's name (null none) and stopping it.
void ch_AddAction(ch_Character* figure, int32_t code, int32_t scene, int32_t building_id, int32_t target_id,
                  const char* text);
bool ch_QueueEmpty(const ch_Character* figure);
int32_t ch_GetGebaeudeId(const ch_Character* figure);
const char* ch_GetScriptName(const ch_Character* figure);
void ch_StopScript(ch_Character* figure);

// The save game's calls (stand-in bodies in d3_save_stubs.cpp): every figure deleted; a
// figure's slot (0 to 511), -1 for none.
void ch_DeleteAll();
int32_t ch_GetSlot(const ch_Character* figure);
