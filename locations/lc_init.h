// The town template and the game start: the town definition file read into the town records,
// the template set up from the town scene, the new game's population and businesses, the
// network start, and the local data every machine derives after the set-up. The game run
// calls these in its order.
#pragma once
#include <cstdint>

// Reads a town's definition file into town record `nr`; record 0 first clears all four and
// then reads the neighbour towns as well. Returns 1.
int32_t init_ReadStadtIni(const char* stadt, int32_t nr);
// Builds the town template from the definition and the town scene: 0, or 1 when the scene
// did not load.
int32_t init_SetupStadt(const char* stadt);
// Requests the first stock of a town's market stalls.
void init_SetupMarkt(int32_t stadt_nr);
// The new-game population and businesses of a town; returns 1.
int32_t init_SetupNewGame(int32_t stadt_nr);
// Network start on the template: 0 done, 1 the master failed to send, 2 receiving failed.
int32_t init_SetupNetworkGame(const char* name);
// Network load of a saved game: 0, or 1 when the master failed to send the server file.
int32_t init_LoadNetworkGame(const char* name);
// Markets, prices and judges every machine derives after the set-up.
int32_t init_LocalData();
// The scene slot of the first building of class 11, or -1.
int32_t init_GetFirstKlasse11Universe();
// The seed the next init_SetupNewGame draws with; 0 takes the millisecond clock.
void init_SetSetupSeed(uint32_t seed);
