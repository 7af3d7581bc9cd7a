// Laws, crimes and evidence.
#pragma once
#include <cstdint>

extern int32_t st_id; // the id the next crime takes (saved with the game)

struct tp_vfs_file;

// The save game's calls (stand-in bodies in town_save.cpp until laws and crimes come): the
// laws section written and read (1 or 0); the id of the crime a row reference names (slot
// index + 1) or -1, and the reference of the live crime with an id or 0.
int gs_fio_SaveGesetze(tp_vfs_file* file);
int gs_fio_LoadGesetze(tp_vfs_file* file);
int32_t gs_GetStraftatId(uint32_t ref);
uint32_t gs_FindStraftatRef(int32_t id);
// The penalty points of the person's open crimes (stand-in: 0 until crimes are built).
struct gm_Character;
int32_t gs_SumStrafpunkte(const gm_Character* person);
