// Town life for persons: stand-in bodies until the town comes; the vitality change is not
// applied (0 comes back).
#include "town/ew_persons.h"

void ew_SelectTextur(gm_Character*) {}
void ew_SelectKopf(gm_Character*) {}
float ew_ChangeVitalitaet(uint16_t, float) { return 0.0f; }
