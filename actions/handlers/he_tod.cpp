// Dying (113) and the killing with its succession (114). Every copy takes the figure down on
// its own machine; the deciding copy plays a head's death cutscene, finds the heir and asks
// for the removal. Follower copies wait until the removal reaches them (or the head lives
// on), so that every machine holds the action as long as the others.
#include <cstring>

#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "ai/ai_antworten.h"
#include "ai/ai_persons.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_commands.h"

namespace {

constexpr int kCutscene = 4;    // the death cutscene's id, -1 none
constexpr int kCutRequest = 8;  // its request slot, -1 none
constexpr int32_t kFollowing = 8; // a follower's wait for the removal
constexpr int32_t kRemoving = 9;  // the deciding copy's wait for its removal
constexpr uint8_t kDeathCutscene = 8;
constexpr uint8_t kCutFlags = 160;
constexpr char kFall[] = "bewegung/zu_boden_sinken";

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool head(const gm_Character* p) { return p->kind == 6 || p->kind == 7; }

// The action's person, null when his slot holds another or nobody.
gm_Character* person_of(const HE* a) {
  gm_Character* p = gm_CharacterAt(a->character_slot);
  return p && p->id == a->character_id ? p : nullptr;
}

bool runs_script(const gm_Character* p) {
  ch_Character* fig = gm_GetCharFigur(p);
  return fig && evt_GetScriptById(ch_GetScriptId(fig)) != nullptr;
}

void stop_script(const gm_Character* p) {
  ch_Character* fig = gm_GetCharFigur(p);
  if (evt_Script* s = fig ? evt_GetScriptById(ch_GetScriptId(fig)) : nullptr) evt_StopScript(s);
}

void leave_action(const gm_Character* p) { gm_Hook.sv_ChangePlayerHE(nullptr, nullptr, p->slot, nullptr); }

void fall(const gm_Character* p) {
  ch_Character* fig = gm_GetCharFigur(p);
  if (!fig) return;
  d3_Hook.ch_AbortActions(fig);
  d3_Hook.ch_AddPlayAnim(fig, kFall, 1);
}

void later(HE* a, int32_t hours, int32_t minutes) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, hours, minutes, 0);
}

// The heir takes the dynasty; buildings the dead man owns while another runs them go to the
// heir as well, so that no new person in his slot finds them his.
void pass_on(HE* a, gm_Character* p, gm_Character* heir) {
  if (heir) {
    for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OWNER, int(p->slot)); g; g = gm_FindNextGebaeude()) {
      if (g->betreiber == p->slot) continue;
      const gm_Character* op = gm_CharacterAt(g->betreiber);
      cm_RequestChangeGebOwner(g->id, heir->id, op ? op->id : heir->id);
    }
    gm_UpdateDynastie(p, heir);
  }
  cm_RequestRemoveChr(p->id, gm_IsUngebunden(p));
  a->phase = kRemoving;
}

void request_cutscene(HE* a, const gm_Character* p) {
  gm_Date start = gm_CurrentDate;
  gm_AddTime(&start, 0, 30, 0);
  const cut_Cutscene r = cut_NewRequest(kDeathCutscene, {p->id}, start, kCutFlags);
  he_SetData32(a, kCutRequest, cm_RequestCutscene(&r));
}

} // namespace

void he_AllocDiePlayer(HE* a) {
  gm_Character* p = person_of(a);
  if (!p) {
    err_Message("he_AllocDiePlayer: player not found!");
    he_Free(a);
    return;
  }
  p->active = 0;
  a->next_run = gm_CurrentDate;
}

void he_RunDiePlayer(HE* a) {
  gm_Character* p = person_of(a);
  if (!p || a->phase < 0) {
    he_End(a);
    return;
  }
  switch (a->phase) {
    case 0:
      // The person's own fields change here, where every copy runs at the same tick; the
      // steps after wait for this machine's figure.
      stop_script(p);
      p->active = 0;
      leave_action(p);
      p->arbeitsplatz = 0;
      a->phase = 1;
      return;
    case 1:
      if (!runs_script(p)) a->phase = 2;
      return;
    case 2:
      fall(p);
      later(a, 1, 0);
      a->phase = 3;
      return;
    default:
      if (deciding(a)) cm_RequestRemoveChr(p->id, 1);
      he_End(a);
      return;
  }
}

void he_AllocKillPlayer(HE* a) {
  gm_Character* p = person_of(a);
  if (!p) {
    err_Message("he_AllocKillPlayer: player not found!");
    he_Free(a);
    return;
  }
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* o = he_OrderAt(rank);
    if (o != a && o->type == a->type && o->character_slot == a->character_slot && o->phase >= 0) {
      he_Free(a);
      return;
    }
  }
  he_SetData32(a, kCutscene, -1);
  he_SetData32(a, kCutRequest, -1);
  a->next_run = gm_CurrentDate;
  a->pending_change = -1;
}

void he_RunKillPlayer(HE* a) {
  gm_Character* p = person_of(a);
  if (!p || a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (a->phase == kFollowing || a->phase == kRemoving) {
    // Gone by the removal (he_CheckCharacter), or a head who lived through his cutscene.
    if (p->active && p->kind != 15) he_End(a);
    return;
  }
  if (a->phase != 6 && cut_GetCharacterCutscene(p) != -1) {
    later(a, 0, 5);
    return;
  }
  switch (a->phase) {
    case 0:
      // Every copy leaves the work alike; only the fall waits for a figure of this machine.
      stop_script(p);
      leave_action(p);
      p->arbeitsplatz = 0;
      if (gm_GetCharFigur(p)) a->phase = 1;
      else a->phase = deciding(a) ? 3 : kFollowing;
      return;
    case 1:
      if (!runs_script(p)) a->phase = 2;
      return;
    case 2:
      fall(p);
      later(a, 0, 30);
      a->phase = deciding(a) ? 3 : kFollowing;
      return;
    case 3:
      if (head(p)) {
        request_cutscene(a, p);
        gm_AddTime(&a->next_run, 0, 1, 0);
        a->phase = 6;
      } else {
        gm_AddTime(&a->next_run, 0, 2, 0);
        a->phase = 4;
      }
      return;
    case 4:
      if (gm_Character* heir = ai_WaehleNachfolger(p)) return pass_on(a, p, heir);
      a->phase = 5;
      return;
    case 5: return pass_on(a, p, gm_StadtCharacter);
    case 6: {
      const int32_t slot = he_GetData32(a, kCutRequest);
      const int32_t state = cm_GetRequestState(slot);
      if (state == CM_STATE_PENDING) return;
      const cut_Cutscene* c = state == CM_STATE_DONE ? cut_FromRef(cm_GetRequestResult(slot)) : nullptr;
      if (!c) {
        a->next_run = gm_CurrentDate;
        a->phase = 4;
        return;
      }
      he_SetData32(a, kCutscene, cut_GetId(c));
      later(a, 2, 0);
      a->phase = 7;
      return;
    }
    case 7:
      if (p->active) {
        he_End(a);
        return;
      }
      if (cut_FindCutscene(he_GetData32(a, kCutscene))) {
        later(a, 2, 0);
        return;
      }
      he_SetData32(a, kCutscene, -1);
      he_SetData32(a, kCutRequest, -1);
      a->next_run = gm_CurrentDate;
      a->phase = 4;
      return;
    default: he_End(a); return;
  }
}
