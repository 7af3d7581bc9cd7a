// The robbers' camp (a public building): its twelve spots, the public rooms' handling every
// frame, and the key R that opens the raid map as well.
#pragma once
#include <cstdint>

#include "locations/lc_diebe.h"

constexpr int LC_RAEUBER_SPOTS = 12;
extern const lc_JobSpot lc_RaeuberSpots[LC_RAEUBER_SPOTS];
constexpr int32_t LC_RAEUBER_KEY_RAUBZUG = 19; // scan code of R
constexpr int16_t LC_OBJ_ZIELSCHEIBE = 52, LC_OBJ_STROHPUPPE = 53;

int32_t lc_ScreenRaeuberlager(gm_GebaeudeInst* geb);
// One frame of the camp's screen after its spots: the raid map on the key R.
void lc_RaeuberKeys(gm_GebaeudeInst* geb);
