// Least body until the staff day routine brings the tavern choice: no tavern is picked.
#include "actions/he_persons.h"

int he_StaffChoose(const gm_Character*, int32_t, gm_GebaeudeInst* const*, int32_t*, int32_t*) { return 0; }
