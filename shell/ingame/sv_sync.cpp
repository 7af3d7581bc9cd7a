// Sync points and the command poll.
#include "shell/ingame/sv_sync.h"

#include <cstdio>
#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "host/timer.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/master.h"
#include "shell/start.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "units/d2.v1/d2_form.h"

int32_t sv_SyncSlot = -1;

namespace {

// Sends the sync message with the text (cut to 123 characters) as its zero-filled payload;
// the request slot, or -1.
int32_t send_sync(const char* text) {
  char data[CM_SYSMSG_DATA] = {};
  if (text) {
    size_t n = strnlen(text, sizeof data - 1);
    memcpy(data, text, n);
  }
  return cm_RequestSysMessage(SV_SYS_SYNC, data);
}

// Every machine has run the same stream up to its own sync message (the others' syncs
// between change nothing): the state checksum there is the one every machine must share.
void log_checksum(const char* text) {
  char line[224];
  snprintf(line, sizeof line, "sync point %s round %d %02d:%02d checksum %08X", text && *text ? text : "-",
           int(gm_CurrentDate.round), int(gm_CurrentDate.hour), int(gm_CurrentDate.minute), unsigned(gm_StateCrc()));
  err_Log("..\\shell\\ingame\\sv_sync", __LINE__, line, ERR_CH_DBG);
}

bool waiting(int32_t slot) { return cm_GetRequestState(slot) == CM_STATE_PENDING && !main_QuitProgram; }

// Runs frames until the request has ended; status goes into the status line every frame;
// with_box shows a wait box once the wait is long.
int32_t wait_for(int32_t slot, int32_t word, const char* status, bool with_box, uint32_t started) {
  int32_t outer = sv_SyncSlot; // a sync inside a wait (a frame's own work) restores the outer one
  sv_SyncSlot = slot;          // before any frame runs, the wait box's too
  int32_t box = -1;
  if (with_box) {
    sv_MasterFlags = word;
    box = sv_OpenWaitBox(SV_TXT_SYNC_WAIT);
    d2_ShowForm(box, 0);
  }
  bool shown = false;
  while (waiting(slot)) {
    if (box >= 0 && !shown && host_TimeGetTime() - started > SV_SYNC_BOX_MS) {
      d2_ShowForm(box, 1);
      shown = true;
    }
    if (status) gm_Hook.sv_SetStatusLine(status);
    MASTER(0, word | SV_MF_WAIT);
  }
  if (with_box) d2_CloseForm(box);
  sv_SyncSlot = outer;
  const int32_t state = cm_GetRequestState(slot);
  if (state == CM_STATE_DONE) log_checksum(status && *status ? status : SV_SYNC_LABEL);
  return state;
}

} // namespace

void sv_NetworkSync(int32_t word) {
  uint32_t started = host_TimeGetTime();
  int32_t slot = send_sync(SV_SYNC_LABEL);
  wait_for(slot, word, nullptr, true, started);
}

void sv_NetworkSyncStatus(int32_t word, const char* text) {
  int32_t slot = send_sync(text);
  wait_for(slot, word, text ? text : "", false, 0);
  gm_Hook.sv_SetStatusLine("");
}

int32_t sv_NetworkSyncCut(const char* text) {
  int32_t slot = send_sync(text);
  return wait_for(slot, SV_WORD_CUT_SYNC, text ? text : "", false, 0);
}

void sv_PollCommands() {
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand(sv_SyncSlot);
}
