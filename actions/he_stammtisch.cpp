/*
 * Defines he_StammtischAction with an empty body, so calls have no effect.
 */
#include "actions/he_stammtisch.h"

void he_StammtischAction(uint32_t, gm_GebaeudeInst*, gm_ObjektInst*, gm_Character*) {}
