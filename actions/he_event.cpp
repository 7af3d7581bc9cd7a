// Least bodies of the event bar and the state icons: nothing is shown yet.
#include "actions/he_event.h"

void he_RemoveFromEventBar(HE*) {}
void he_UpdateGfxInfo(HE*) {}
void he_CheckGfxInfos() {}
void he_ClearEventTables() {}
