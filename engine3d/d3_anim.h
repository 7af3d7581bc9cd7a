// Key-frame and morph animation as the engine core calls it; the key-frame animation is
// engine3d/d3_objanim.*, the morph streams engine3d/d3_morph.*.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Frees the object's key-frame animation; nothing when it has none.
void d3_FreeObjAnim(d3_Object* obj);
// One animation step of the object at the tick (bit 31: an object of another universe):
// textures, morph slots, tagged children, the key-frame animation, relighting.
bool d3_AnimateObject(d3_Object* obj, uint32_t time);
// The step of the morph slots of the object's levels (true when one is due for relighting),
// the placing of children at the tags of its first level.
bool d3_StepMorphSlots(d3_Object* obj, uint32_t time, int32_t elapsed);
void d3_PlaceTaggedChildren(d3_Object* obj);
// A morph slot back to free: no stream, no follow, no bound tags.
void d3_ResetMorphSlot(d3_MorphSlot* slot);
// Drops one reference of a stream; forced, or past the budget of unused streams, frees it.
void d3_ReleaseAnimStream(tp_veranimstream* stream, bool force);
// The morph-blended points of a level transformed by m; false when nothing was blended.
bool d3_BlendMorphPoints(d3_LOD* lod, const d3_Matrix* m);
// The box over the current frames of the used slots; false when there is none.
bool d3_MorphBox(const d3_LOD* lod, d3_Vec3* min, d3_Vec3* max);
// The packed normals of the dominant slot's current frame, or null.
const uint8_t* d3_DominantPackedNormals(const d3_LOD* lod);
