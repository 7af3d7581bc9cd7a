// Locations: stand-in bodies until the location screens come; no interiors, no names.
#include "locations/lc.h"

gm_ObjektInst* lc_CurrentRaum = nullptr;

int32_t init_GetGebaeudeUniverse(gm_GebaeudeInst*) { return -1; }
void init_BindSceneObject(d3_Object*, void*, int32_t) {}
