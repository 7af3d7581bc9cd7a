// The tavern's guest room: after the visitor's purchase spot, the dice game against the house,
// the regulars' table and the dark corner; a click opens the spot's dialog through gm_Hook.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

enum : int { LC_WIRTSHAUS_WUERFEL, LC_WIRTSHAUS_STAMMTISCH, LC_WIRTSHAUS_ECKE, LC_WIRTSHAUS_SPOTS };
extern const lc_HotSpot lc_WirtshausSpots[LC_WIRTSHAUS_SPOTS];

int32_t lc_ScreenWirtshaus(gm_GebaeudeInst* geb, gm_ObjektInst* room);
