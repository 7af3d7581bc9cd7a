// Laws, crimes and evidence: stand-in until town life comes; only the crime id counter.
#include "town/gs.h"

int32_t st_id = 0;

int32_t gs_SumStrafpunkte(const gm_Character*) { return 0; }
