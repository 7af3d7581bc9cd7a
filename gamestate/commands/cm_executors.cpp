// Executors of the layer itself, and the least bodies of the executors and validators whose
// modules come later: they change nothing, so the slot keeps the state 2 set before the call.
// Goods and field executors live in cm_ex_goods.cpp and cm_ex_fields.cpp, those of the
// markets, the census, plants and the tavern objects in cm_ex_town.cpp, the figure commands in
// cm_ex_figures.cpp, those of actions, crimes, offices and laws in
// cm_ex_crime.cpp, those of cutscenes, combat and figure walks in cm_ex_cutscene.cpp.
#include "gamestate/commands/cm_executors.h"

#include <cmath>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_finite.h"

int32_t cm_ValidateNone(cm_Command*) { return 0; }

bool cm_FloatsFinite(const cm_Command* cmd, int offset, int count) {
  if (!cmd || offset < 0 || count < 0 || offset + 4 * count > CM_WIRE_MAX) return false;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(cm_GetFloat(cmd, offset + 4 * i))) return false;
  return true;
}

// Types 0, 5, 6, 7 end done; an echo (type 3) that reaches execution leaves its slot at 2.
int32_t cm_ExNone(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cmd && cmd->type != 3) cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExGroupOk(cm_Command*, cm_RequestSlot* slot) {
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExReject(cm_Command*, cm_RequestSlot*) { return 0; }


