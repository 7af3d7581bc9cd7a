// 3D tools over objects: scene objects found and animated by name, universe slot lookups,
// heights, boxes and placing a building on the floor, vertex colour overrides and buffers.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// ---- lookup and animations ----

// The result slot of the name search, read by other subsystems.
extern d3_Object* d3t_FoundObject;

// The first object of the current universe whose whole name matches (ASCII case ignored);
// flags 0x02 also finds hidden objects and dummies. Stored in d3t_FoundObject too.
d3_Object* d3t_FindSceneObject(const char* name, int32_t flags);
// A named morph stream on the object's first level (loaded when it is not in the stock), else
// the key-frame file of the bare name. Caller flags: 0x02 hold, 0x01 run on (wins), 0x04
// reversed, 0x10 keep, 0x20 spline. 1 attached, 0 when nothing could be.
int32_t d3t_AttachObjectAnim(d3_Object* obj, const char* name, int32_t flags);
// Detaches the first level's streams of that name (ASCII case ignored), or all; always 1.
int32_t d3t_RemoveObjectAnim(d3_Object* obj, const char* name);
int32_t d3t_RemoveObjectAnims(d3_Object* obj);

// ---- universes ----

// The first slot neither loaded nor kept deflated, -1 when none.
int32_t d3t_GetFreeUniverse();
// The index of a record of the universe table, -1 for any other pointer.
int32_t d3t_GetUniverseIndex(const d3_Universe* universe);

// ---- queries and placement ----

// Lowest and highest y of a mesh's box corners in the current camera's space: 0 done, 1 not.
int32_t d3t_GetObjectHeightRange(d3_Object* obj, float* lowest, float* highest);
bool d3t_GetObjectCenter(d3_Object* obj, d3_Object* reference, d3_Vec3* centre, float* radius);
// The mean of the walk grid's heights over the 8 × 8 cells around the position; 0.0 without
// a walk grid or off it.
float d3t_GetMeanGroundHeight(const d3_Vec3* pos);
// Rests a building on the current floor (mode 1 only), on the lowest or the highest floor
// height under its footprint: 0 placed, 1 not.
int32_t d3t_PlaceOnGround(d3_Object* obj, int32_t mode, int32_t highest);
// World box of the object's and its descendants' boxes; untouched without geometry in use.
void d3t_GetSubtreeBox(d3_Object* obj, d3_Vec3* min, d3_Vec3* max);

// ---- colours and buffers ----

// (0, 0, 0) gives the object back to the lighting.
d3_Object* d3t_SetObjectColor(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b);
d3_Object* d3t_SetObjectGrey(d3_Object* obj, int32_t on);
int32_t d3t_SetSubtreeColor(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b);
void d3t_InflateSubtree(d3_Object* obj);
