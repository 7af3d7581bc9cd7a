// Town life: the records the save game stores (census, town state, districts, building sites).
#include "town/gs.h"
#include "town/town_services.h"

int32_t StadtZensus[TOWN_ZENSUS] = {};
stadt_Status stadt_State = {};
stadt_Bezirk Bezirk[TOWN_BEZIRKE][TOWN_BEZIRKE] = {};
stadt_Bauplatz stadt_Bauplaetze[TOWN_MAX_BAUPLAETZE] = {};
int32_t stadt_BauplatzCount = 0;
