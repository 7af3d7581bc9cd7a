// Scheduled actions: the accessors the save game reads and writes an action through.
#include "actions/he.h"
#include "actions/he_types.h"

uint32_t he_GetRef(const HE* action) { return he_ToRef(action); }
int32_t he_GetPhase(const HE* action) { return action ? action->phase : HE_PHASE_ENDED; }
void he_SetPhase(HE* action, int32_t phase) {
  if (action) action->phase = phase;
}
int32_t he_GetOwner(const HE* action) { return action ? action->owner : -1; }
uint8_t* he_EditTypeData(HE* action) { return he_SlotOf(action) < 0 ? nullptr : action->data; }
void he_RunHandler(HE* action) {
  if (he_SlotOf(action) < 0 || action->type >= HE_TYPES) return;
  if (he_Handler run = he_Types[action->type].run) run(action);
}
