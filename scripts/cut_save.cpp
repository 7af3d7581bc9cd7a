// Cutscenes: stand-in bodies of the save game's calls until cutscenes come; none exists.
#include "scripts/cut.h"

cut_Cutscene* cut_FindCutscene(int32_t) { return nullptr; }
uint32_t cut_GetRef(const cut_Cutscene*) { return 0; }
cut_Cutscene* cut_FromRef(uint32_t) { return nullptr; }
int32_t cut_GetId(const cut_Cutscene*) { return -1; }
