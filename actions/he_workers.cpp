/*
 * Changes a person's current action by a command when the old or the new action is shared, and
 * otherwise directly through the hook.
 */
#include "actions/he_workers.h"

#include "actions/he.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"

namespace {

// No action counts as not shared, so going from none to a restricted action takes the direct way.
bool shared(const HE* a) { return a && !(a->flags & HE_FLAG_RESTRICTED); }

} // namespace

void he_RequestChangePlayerHE(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action) {
  const gm_Character* p = gm_CharacterAt(slot);
  if (!p) return;
  HE* old = he_FromRef(p->handlung);
  if (old == action) return;
  if (shared(old) || shared(action)) {
    cm_RequestChangePlayerHe(p->id, action ? action->serial : 0, target ? target->id : 0);
    return;
  }
  gm_Hook.sv_ChangePlayerHE(geb, target, slot, action);
}
