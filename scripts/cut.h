// Cutscenes: the cutscene id counter and the cutscene that is running now.
#pragma once
#include <cstdint>

extern int32_t cut_NextId; // the id the next cutscene takes (saved with the game)

// The id of the running cutscene, -1 when none runs.
int32_t cut_GetRunningId();

// The save game's calls (stand-in bodies in cut_save.cpp until cutscenes come): the live
// cutscene of an id, the reference that names one (slot index + 1, 0 none) and back, its id.
struct cut_Cutscene;
cut_Cutscene* cut_FindCutscene(int32_t id);
uint32_t cut_GetRef(const cut_Cutscene* cutscene);
cut_Cutscene* cut_FromRef(uint32_t ref);
int32_t cut_GetId(const cut_Cutscene* cutscene);
