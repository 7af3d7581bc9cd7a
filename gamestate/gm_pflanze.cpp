// Plant maps: stand-in until the plant maps come; only the plant id counter.
#include "gamestate/gm_pflanze.h"

int32_t init_PflanzenId = 0;

int32_t init_LoadPflanzenMap(uint8_t*) { return 0; }
int32_t init_RemovePflanzenMap(uint8_t*) { return 0; }
