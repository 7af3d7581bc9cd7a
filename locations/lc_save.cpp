// Locations: stand-in bodies of the save game's calls until the town set-up comes.
#include "locations/lc.h"

#include "engine3d/d3_hooks.h"

void init_SetupCityScene() { d3_Hook.d3_SetOutdoorLightParams(); }
