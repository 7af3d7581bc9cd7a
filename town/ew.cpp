// Citizens: stand-in bodies until town life comes; no worker and no home is found.
#include "town/ew.h"

gm_Character* ew_FindArbeiter(gm_GebaeudeInst*, uint8_t, uint8_t) { return nullptr; }
gm_GebaeudeInst* ew_FindWohnung(uint16_t, gm_GebaeudeInst*) { return nullptr; }
