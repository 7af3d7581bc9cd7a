// Town life for persons: stand-in bodies until the town comes; no office exists, and the
// vitality change is not applied (0 comes back).
#include "town/ew_persons.h"

void ew_SelectTextur(gm_Character*) {}
void ew_SelectKopf(gm_Character*) {}
float ew_ChangeVitalitaet(uint16_t, float) { return 0.0f; }
int amt_GetAmtTyp(uint8_t, amt_AmtTyp*) { return 0; }
void amt_RemoveCharacter(gm_Character*) {}
