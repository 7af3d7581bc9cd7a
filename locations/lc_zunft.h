// The craft hall's three rooms: level 1 (a market price raised or lowered), level 2 (the workers
// of a building stirred up) and level 3 (office holders acted against, and the corporation's
// treasury). A level's spot stands while the player's availability code for it is not 0; a
// click opens the level's dialog through gm_Hook, which makes the entry checks.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

extern const lc_HotSpot lc_ZunftLevel1Spot;
extern const lc_HotSpot lc_ZunftLevel2Spot;
extern const lc_HotSpot lc_ZunftkasseSpot;
// The level-3 spot's status text by the player's corporation office (30 to 33), 0 for others.
int32_t lc_ZunftLevel3Text(int32_t office);

int32_t lc_ScreenZunfthausLevel1(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenZunfthausLevel2(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenZunfthausLevel3(gm_GebaeudeInst* geb, gm_ObjektInst* room);
