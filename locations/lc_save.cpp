// Locations: stand-in bodies of the save game's calls until the town set-up comes.
#include "locations/lc.h"

void init_SetupCityScene() {}
