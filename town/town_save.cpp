// Town life: stand-in bodies of the save game's calls and the records it stores, until the
// census and building sites come.
#include "town/gs.h"
#include "town/town_services.h"

int32_t StadtZensus[TOWN_ZENSUS] = {};
stadt_Status stadt_State = {};
stadt_Bezirk Bezirk[TOWN_BEZIRKE][TOWN_BEZIRKE] = {};
stadt_Bauplatz stadt_Bauplaetze[TOWN_MAX_BAUPLAETZE] = {};
int32_t stadt_BauplatzCount = 0;
