// Cutscenes: the cutscene id counter and the cutscene that is running now.
#pragma once
#include <cstdint>

extern int32_t cut_NextId; // the id the next cutscene takes (saved with the game)

// The id of the running cutscene, -1 when none runs.
int32_t cut_GetRunningId();
