// Scheduled actions: the clock, event-bar and round runners and the person check. The clock
// and round runners walk the actions in ascending serial order, the same order for every
// shared action on every machine; each step looks up the next serial above the last one run,
// so a handler that frees its action or another one does not disturb the walk.
#include "actions/he_tick.h"

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"

namespace {

// Types that end when their person is no longer active.
bool needs_active(uint8_t type) {
  switch (type) {
    case 22: case 24: case 25: case 26: case 45: case 46: case 47: case 53: case 54: case 55: case 56:
    case 65: case 69: case 70: case 71: case 74: case 75: case 94: case 95: case 96: case 105: case 106:
    case 111: case 126:
      return true;
    default: return false;
  }
}

// Walks the live actions in serial order and runs those the filter takes.
template <typename Take>
void walk(Take take) {
  int64_t last = INT64_MIN;
  for (;;) {
    HE* a = he_OrderAt(he_OrderAbove(last));
    if (!a) return;
    last = a->serial;
    take(a);
  }
}

// The person check's test: the action names a person who is gone, or inactive where the
// type needs him active.
bool person_gone(const HE* action) {
  if (he_SlotOf(action) < 0 || action->character_slot == HE_NO_CHARACTER) return false;
  if (action->character_slot >= GM_MAX_CHARACTERS) return true;
  const gm_Character& p = gm_Characters[action->character_slot];
  return p.slot == 0xffff || p.id != action->character_id || p.kind == 15 || (!p.active && needs_active(action->type));
}

bool shared_event_bar(const HE* a) {
  return (a->flags & HE_FLAG_EVENTBAR) && !(a->flags & (HE_FLAG_RESTRICTED | HE_FLAG_ROUND));
}

} // namespace

void he_CheckCharacter(HE* action) {
  if (!person_gone(action)) return;
  action->phase = HE_PHASE_GONE;
  action->next_run = gm_CurrentDate;
}

void he_RunScheduled() {
  he_CheckGfxInfos();
  walk([](HE* a) {
    // A shared action's person check runs here on every copy, whatever its own next run, so
    // that every copy ends at one place of the stream; the frames only run an event-bar
    // action's handler.
    const bool shared = !(a->flags & (HE_FLAG_RESTRICTED | HE_FLAG_ROUND));
    if (shared && a->phase >= 0) he_CheckCharacter(a);
    if (a->flags & (HE_FLAG_EVENTBAR | HE_FLAG_ROUND)) return;
    he_UpdateGfxInfo(a);
    // An ended shared action runs at once on every copy: the copies' next runs differ while
    // a deciding copy's change is under way. An ended one waits for no change of its own:
    // that change finds no copy once all have ended.
    if (shared && a->phase < 0) {
      if (a->phase == HE_PHASE_ENDED) a->pending_change = -1;
      return he_RunHandler(a);
    }
    // A deciding copy waits for its last change, which every copy takes at one place.
    if ((a->flags & HE_FLAG_DECIDING) && a->pending_change >= 0 &&
        cm_GetRequestState(a->pending_change) == CM_STATE_PENDING)
      return;
    if (gm_CompareDate(&gm_CurrentDate, &a->next_run) <= 0) return;
    he_CheckCharacter(a);
    he_RunHandler(a);
  });
}

void he_RunEventBar() {
  for (int32_t e = 0; e <= he_EventListLast && e < HE_EVENT_LIST; ++e) {
    HE* a = he_EventList[e];
    if (!a) continue;
    if (shared_event_bar(a)) {
      // Until the clock's check or the asked end ends it.
      if (a->phase >= 0 && (person_gone(a) || he_EndAsked(a))) continue;
    } else {
      he_CheckCharacter(a);
    }
    he_RunHandler(a);
  }
}

void he_RunRoundHEs() {
  walk([](HE* a) {
    if (!(a->flags & HE_FLAG_ROUND)) return;
    he_CheckCharacter(a);
    he_RunHandler(a);
  });
}
