// Plant maps of garden buildings: the plant id counter.
#pragma once
#include <cstdint>

extern int32_t init_PflanzenId; // the id the next plant takes (0 at program start)

// A garden's plants in the current scene: the missing 3D objects made and all shown; all
// hidden. 0 for a null map. Least bodies until the plant maps come: nothing is made, 0.
int32_t init_LoadPflanzenMap(uint8_t* map);
int32_t init_RemovePflanzenMap(uint8_t* map);
