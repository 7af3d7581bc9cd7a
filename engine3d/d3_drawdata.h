// Draw data of mesh objects: up to four levels of detail, each an instance of a stock
// geometry with its own points, polygons and texture table: creating and freeing it, meshes
// from stock, texture sets, transparency, tags of the parent, model variants, transforms
// outside the frame, and deflating and inflating a universe's buffers.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Gives the object draw data; nothing when it has some.
void AddObjectDrawData(d3_Object* obj);
void d3_InitLOD(d3_LOD* lod, d3_Object* owner);
void d3_FreeLOD(d3_LOD* lod);
// Every level in use and the fourth, then the record; the level in use becomes null.
void d3_FreeDrawData(d3_Object* obj);

// The level's point (count + 8) and polygon arrays for its counts, replacing earlier ones;
// nothing for a count of 0.
void d3_AllocObjectPolys(d3_LOD* lod);
// The level's alpha (low byte; 0x10000 forces the transparent path): transparent copies of its
// textures the first time, the opaque textures back at exactly 255.
void ChangeObjectTransparency(d3_Object* obj, d3_LOD* lod, uint32_t value);
// The same for every level of every mesh of the subtree (the object and its descendants).
void d3_SetTreeTransparency(d3_Object* obj, uint32_t value);
// Rebuilds the object's point and polygon arrays from its geometry where they were dropped.
void InflateObject(d3_Object* obj);
// Per-object buffers of the current universe dropped (bit 0) and rebuilt; true.
bool d3_DeflateUniverse(uint8_t flags);
bool d3_InflateUniverse(uint8_t flags);
// Frees the draw data and the object's light relations (before another model is loaded).
void d3_DisposeObjectDrawData(d3_Object* obj);
// Another model for the object: its children are disposed (its siblings stay), the stock
// geometry of that name attached and relit; false when none loads.
bool d3_ReplaceObject(d3_Object* obj, const char* name);
// Reloads the models of the objects of one detail group (those the walk mask selects) at the
// current model detail: the variant suffix ("_0", "_1", "_S") is cut off the geometry's name
// and the base name loaded again; then every texture is uploaded and the lights recomputed.
using d3_ProgressProc = void (*)(int32_t done, int32_t index, int32_t total);
void d3_ReloadDetailGroup(uint32_t mask, int32_t group, d3_ProgressProc progress);
// Outside the frame: installs the object's level of detail and transforms its points into
// the current camera (the world for a screen-fixed object); false without a level.
bool d3_TransformObjectPoints(d3_Object* obj);
// The same for every mesh of the current universe.
void d3_TransformAllMeshes();
// The object follows the named tag of its parent's geometry; false (no tag followed) when
// the parent's geometry has none of that name.
bool d3_BindToParentTag(d3_Object* obj, const char* tag);
// Switches the level to texture row `set`; true when every name loaded (or the row is in use).
bool SelectTextureSet(d3_Object* obj, d3_LOD* lod, int32_t set, bool upload);
// A mesh object showing the stock geometry of that name (loaded with its variants when it is
// not in the stock), under the parent or as a root, textures uploaded; null when none loads.
d3_Object* d3_CreateObjectFromStock(d3_Object* parent, const d3_Vec3* pos, const d3_Vec3* angles,
                                    const char* stock_name);
