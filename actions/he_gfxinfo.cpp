// Scheduled actions: the 3D state icons.
#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_event.h"

void he_UpdateGfxInfo(HE*) {}
void he_CheckGfxInfos() {}

void he_ClearEventTables() { he_ClearApEvents(); }
