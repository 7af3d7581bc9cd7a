// The game start's small state: the injected set-up seed, and the network start, which waits
// on the save-game transfer that does not exist yet: the master cannot send the game and a
// joiner cannot receive it, so the game run ends the game.
#include "locations/lc_init.h"

#include "gamestate/gm_hooks.h"

namespace {
uint32_t setup_seed = 0;
} // namespace

void init_SetSetupSeed(uint32_t seed) { setup_seed = seed; }
uint32_t init_GetSetupSeed() { return setup_seed; }

int32_t init_SetupNetworkGame(const char*) { return (main_GameMode & MAIN_MODE_HOST) ? 1 : 2; }
int32_t init_LoadNetworkGame(const char*) { return 1; }
