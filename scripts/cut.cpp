// Cutscenes: stand-in bodies until cutscenes come; none ever runs.
#include "scripts/cut.h"

int32_t cut_NextId = 0;

int32_t cut_GetRunningId() { return -1; }

const gm_Date* cut_GetStartDate(const cut_Cutscene*) { return nullptr; }
int cut_HasBegun(const cut_Cutscene*) { return 0; }
int cut_InPerson(const cut_Cutscene*) { return 0; }
void cut_SetConfirmed(cut_Cutscene*) {}
void cut_RemoveTeilnehmer(cut_Cutscene*, gm_Character*) {}
