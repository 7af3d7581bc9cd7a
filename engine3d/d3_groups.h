// 3D engine as the building and system commands call it: object groups, buffers, centres,
// season textures, relighting, the town's walk grid and the figures' scene
// marker. The engine modules that own them replace these least bodies.
#pragma once
#include <cstdint>

#include "engine3d/d3.h"
#include "engine3d/d3sm.h"

extern d3sm_SuperMap* d3sm_TownGrid; // the town scene's walk grid, null when none
extern d3_fl_Floor* d3_TownFloor;    // universe 0's floor, null when none
extern uint8_t ch_SceneChanged;      // set for the figures when a scene changed

// Loads an object group file (.ogr), from the open file when one is given, into the current
// universe: its roots as the parent's last children, or as roots. The first object read, or
// null (a damaged group leaves nothing behind).
struct tp_vfs_file;
d3_Object* d3_LoadGroup(const char* name, tp_vfs_file* file, d3_Object* parent);
void d3_SetSeasonTextures(d3_Object* obj, uint8_t season);
void d3_RelightSubtree(d3_Object* obj);

// The save game's calls (d3_fl.cpp): the floor texture cache's tile size; the floor's first
// 32-bit field (64 gives a walk grid of 128 cells a side); its 3-bit detail level, bits 2 to
// 4 of its flag byte (a fixed step for every block when not 0).
void d3_fl_SetTextureSize(int32_t size);
int32_t d3_fl_GetKind(const d3_fl_Floor* floor);
void d3_fl_SetDetail(d3_fl_Floor* floor, uint8_t level);
