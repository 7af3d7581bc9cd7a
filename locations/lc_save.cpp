// Locations: stand-in bodies of the save game's calls until the scenes come.
#include "locations/lc.h"

void init_FreeScenes() {}
void init_SetupCityScene() {}
void init_RebuildQuadtree() {}
void init_SetupCityView() {}
void init_ApplyFloorDetail(d3_fl_Floor*, int32_t) {}
