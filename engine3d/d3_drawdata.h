// Draw data of mesh objects: up to four levels of detail, each an instance of a stock
// geometry with its own points, polygons and texture table. Here: creating it, resetting and
// freeing a level, freeing the whole record (what disposal and cloning need). Transparency and
// the rebuild of a level's buffers keep their least bodies until the stock-objects issue.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Gives the object draw data; nothing when it has some.
void AddObjectDrawData(d3_Object* obj);
void d3_InitLOD(d3_LOD* lod, d3_Object* owner);
void d3_FreeLOD(d3_LOD* lod);
// Every level in use and the fourth, then the record; the level in use becomes null.
void d3_FreeDrawData(d3_Object* obj);

// Least bodies: the level's alpha (low byte; 0x10000 forces the transparent path), the
// rebuild of an object's point and polygon arrays from its geometry.
void ChangeObjectTransparency(d3_Object* obj, d3_LOD* lod, uint32_t value);
void InflateObject(d3_Object* obj);
