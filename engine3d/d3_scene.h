// Scene files (.ed3) and object group files (.ogr): a universe's camera, colours, fog, light
// sets, object trees, floor and event bindings, written field by field and read back for
// every version from 0x3A6C0001 on. Locations, cutscenes and the save game load scenes; the
// game modules load groups. Every count and structure read is checked before it is used:
// scenes travel inside save games between machines.
#pragma once
#include <cstdint>

#include "engine3d/d3.h"
#include "platform/vfs.h"

constexpr uint32_t D3_SCENE_VERSION = 0x3A6C00BB;
constexpr int32_t D3_SCENE_MAX_DEPTH = 256; // child levels a reader follows

// Above 0 while a scene loads; the frame's object step runs only at 0.
extern int32_t d3_Busy;

// Writes one object record with its stored children and siblings; false when a write failed.
bool wr_object(tp_vfs_file* file, d3_Object* obj);
// Reads one object record (with its chain) below parent (none: roots); the first object, or
// null (also for a freed placeholder). *ok turns false on a damaged record.
d3_Object* rd_object(tp_vfs_file* file, d3_Object* parent, uint32_t version, bool upload, bool* ok = nullptr);
bool d3_WriteFloor(tp_vfs_file* file, const d3_fl_Floor* floor);
d3_fl_Floor* d3_ReadFloor(tp_vfs_file* file, uint32_t version);
