// Town life: stand-in bodies of the save game's calls and the records it stores, until the
// crimes, census and building sites come. No crime exists.
#include "town/gs.h"
#include "town/town_services.h"

int32_t gs_GetStraftatId(uint32_t) { return -1; }
uint32_t gs_FindStraftatRef(int32_t) { return 0; }

int32_t StadtZensus[TOWN_ZENSUS] = {};
stadt_Status stadt_State = {};
stadt_Bezirk Bezirk[TOWN_BEZIRKE][TOWN_BEZIRKE] = {};
stadt_Bauplatz stadt_Bauplaetze[TOWN_MAX_BAUPLAETZE] = {};
int32_t stadt_BauplatzCount = 0;
