// Locations: the room the player stands in.
#include "locations/lc.h"

gm_ObjektInst* lc_CurrentRaum = nullptr;
