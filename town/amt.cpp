// Offices: stand-in bodies until the offices are built; no seat is held and nobody votes.
#include "town/amt.h"

int amt_ListGruppeBesetzt(int, int, gm_Character**) { return 0; }
int amt_ListWaehler(int, int, gm_Character**) { return 0; }
