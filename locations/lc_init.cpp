// Least bodies of the town template and the game start until their module is built.
#include "locations/lc_init.h"

int32_t init_ReadStadtIni(const char*, int32_t) { return 1; }
int32_t init_SetupStadt(const char*) { return 1; }
void init_SetupMarkt(int32_t) {}
int32_t init_SetupNewGame(int32_t) { return 1; }
int32_t init_SetupNetworkGame(const char*) { return 2; }
int32_t init_LoadNetworkGame(const char*) { return 1; }
int32_t init_LocalData() { return 0; }
int32_t init_GetFirstKlasse11Universe() { return -1; }
void init_SetSetupSeed(uint32_t) {}
