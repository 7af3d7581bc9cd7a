// Offices: stand-in bodies until the offices are built; no seat is held and nobody votes.
#include "town/amt.h"
#include "town/town_services.h"

int amt_ListGruppeBesetzt(int, int, gm_Character**) { return 0; }
int amt_ListWaehler(int, int, gm_Character**) { return 0; }
int amt_CheckZunfthaus(int) { return 0; }

int32_t amt_ExBewerbung(const uint8_t*) { return 0; }
int32_t amt_ExAmtChange(const uint8_t*) { return 0; }
int32_t amt_ExSesselTausch(const uint8_t*) { return 0; }
int32_t amt_ValidateBewerbung(const uint8_t*) { return 0; }
int32_t amt_ValidateAmtChange(const uint8_t*) { return 0; }
