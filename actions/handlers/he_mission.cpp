/*
 * Polls the mission record of one player and turns a met goal into system message 8. Phase 0 tests
 * the goal, phase 1 sends the message, and phase 2 waits for the request's outcome: a day's pause
 * and phase 0 when it is done, phase 1 for a new try when it failed. Waits are added to next_run
 * itself, not to the current date.
 */
#include "actions/handlers/he_mission.h"

#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_auftrag.h"

namespace {

void later(HE* a, int32_t hours, int32_t minutes) { gm_AddTime(&a->next_run, hours, minutes, 0); }

} // namespace

void he_AllocMission(HE* a) {
  a->next_run = a->start_date;
  a->work_date = a->start_date;
  a->phase = 0;
  he_SetData32(a, HE_MISSION_MSG_SLOT, -1);
  later(a, 0, 10);
}

void he_RunMission(HE* a) {
  if (main_AuftragModus < 0) {
    he_End(a);
    return;
  }
  main_AuftragRec* r = main_FindAuftrag(a->character_id);
  if (!r) {
    later(a, 0, 30);
    return;
  }
  const bool before_night = gm_CurrentDate.hour < 22;
  switch (a->phase) {
    case 0:
      if (r->done || !before_night || !main_CheckAuftragErfuellt(r)) {
        later(a, 0, 10);
        return;
      }
      // Marked before the message goes out, so phase 0 can't report the same goal again.
      r->done = 1;
      later(a, 0, 1);
      a->phase = 1;
      return;
    case 1: {
      // This minute also counts when the send is held back: the wait is then 1 hour 1 minute.
      later(a, 0, 1);
      if (r->done == 1 && before_night && main_AuftragPending == -1) {
        uint8_t data[124] = {};
        std::memcpy(data, &r->owner, 4);
        he_SetData32(a, HE_MISSION_MSG_SLOT, cm_RequestSysMessage(8, data));
        a->phase = 2;
      } else {
        later(a, 1, 0);
      }
      return;
    }
    case 2: {
      later(a, 0, 1);
      const int state = cm_GetRequestState(he_GetData32(a, HE_MISSION_MSG_SLOT));
      if (state == CM_STATE_DONE) {
        a->phase = 0;
        later(a, 24, 0);
      } else if (state != CM_STATE_PENDING) {
        a->phase = 1;
      }
      return;
    }
    default:
      he_End(a);
  }
}

int32_t he_RequestMission(int32_t person_id) {
  HE_request q = {};
  q.type = HE_MISSION_SUPERVISOR;
  q.person_id = person_id;
  q.owner = person_id;
  q.start_date = gm_CurrentDate;
  q.flags = HE_FLAG_RESTRICTED;
  for (int32_t& p : q.participant) p = -1;
  return cm_RequestAllocHE(&q);
}
