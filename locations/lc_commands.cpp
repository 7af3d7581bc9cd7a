// Least bodies until the building sites exist: no site.
#include "locations/lc_commands.h"

void lc_PlaceOnGround(d3_Object*, const d3_Vec3*) {}
int lc_GetBauplatzName(int, char* out) {
  if (out) out[0] = 0;
  return 0;
}
int lc_GetGebaeudeBauplatz(lc_BauplatzSuche*, gm_GebaeudeInst*) { return 0; }
int lc_FindFreeBauplaetze(const char*, d3_Object**, int) { return 0; }
float lc_GetObjektYaw(const d3_Object*) { return 0.0f; }
void lc_ShowFreeBauplaetze() {}
