// The town dungeon's rooms: the jailer's room with the prison plan, and the cell, where an
// imprisoned player may bribe the jailer (the empty room runs lc_ScreenLeer).
#pragma once
#include <cstdint>

#include "locations/lc_diebe.h"

extern const lc_HotSpot lc_KerkerplanSpot;
extern const lc_HotSpot lc_BestechenSpot;
// The cell's flag word while the player is imprisoned: the screen word without bit 11.
constexpr int32_t LC_WORD_ZELLE = 0x677FF;

int32_t lc_ScreenKerker(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenKerkerZelle(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// One frame of the cell: the bribe spot while the local player is imprisoned (a click opens
// the bribe when the building has an operator); the flag word of the next frame.
int32_t lc_KerkerZelleFrame(gm_GebaeudeInst* geb);
