// The demo town's scene made in memory, until the scene writer builds the town scene file:
// a floor, the market with its stalls, the town hall and the council hall, residences of
// prototypes 4 and 5, the three workshops, four craft sites, a tavern's, a chapel's and a
// residence's site.
// The headless driver and towncheck load it for "Augsburg" when no scene file exists.
#pragma once
#include <cstdint>

// Fills the current scene slot: 1 for the demo town, 0 (nothing made) for any other name.
int32_t tc_BuildDemoScene(const char* stadt);
// The town scene: the scene file when one exists, else the demo scene; 1, or 0.
int32_t tc_LoadTownScene(const char* stadt);
