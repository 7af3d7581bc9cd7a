// Least bodies until effect scripts run; the history-text round counter.
#include "scripts/evt_commands.h"

int32_t hst_RoundCounter = 0;

void evt_StartEffectScript(const char*, const d3_Vec3*, float, float) {}
