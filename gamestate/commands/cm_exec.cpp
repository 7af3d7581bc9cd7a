// Command execution: the walk over the received list, groups, the lost connection and the
// polling of marked request ranges.
#include "gamestate/commands/cm_exec.h"

#include <cstring>

#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_hooks.h"
#include "units/net/net.h"

int32_t cm_MarkedBegin = 0;
int32_t cm_MarkedEnd = 0;
int32_t cm_UnwindCount = 0;
uint8_t cm_ExecWaiting = 0;

namespace {

constexpr uint8_t kTypeGroupOk = 1;
constexpr uint8_t kTypeReject = 2;
constexpr uint8_t kTypeGroupBegin = 5;
constexpr uint8_t kTypeGroupEnd = 6;
constexpr uint8_t kTypePart = 7;
constexpr uint8_t kTypeSysMessage = 32;
constexpr uint8_t kSysSync = 14;

// Every request fails and the game is left, once.
void lost_connection() {
  while (cm_Command* c = cm_FirstReceived()) {
    cm_SlotFailed(c->slot);
    cm_FreeReceived(c);
  }
  for (cm_RequestSlot& s : cm_RequestSlots) s.state = CM_STATE_FAILED;
  if (!main_QuitGame) {
    main_QuitGame = 1;
    ++cm_UnwindCount;
    gm_Hook.sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
  }
}

void run(cm_Command* c) {
  // The executor gets a copy: a buffer on the free list may be taken again while it runs
  // (an executor may pump the layer).
  if (c->next_part != 0)
    cm_JoinLongPayload(c);
  else
    cm_LongPayloadLength = 0;
  cm_Command cmd;
  memcpy(&cmd, c, sizeof cmd);
  cm_FreeReceived(c);
  if (cmd.type >= CM_TYPES) return;
  cm_TakeNetId(&cmd);
  cm_ExecProc exec = cm_ExecTable[cmd.type];
  cm_RequestSlot* slot = nullptr;
  if (cmd.slot >= 0) {
    slot = &cm_RequestSlots[cmd.slot & CM_SLOT_MASK];
    slot->state = CM_STATE_FAILED;
    slot->kind = CM_RESULT_NONE;
    slot->result = 0;
  }
  if (exec) exec(&cmd, slot);
}

void retype(cm_Command* c, uint8_t type) {
  c->type = type;
  if (type == kTypeReject) c->next_part = 0; // its parts are rejected with it
}

// A group is its sender's records from the begin to its end. The server relays the other
// machines' records in between (their syncs too): they wait with the group but are neither
// validated nor rejected with it, and their group ends do not close it. The server holds a
// sync until every machine has sent one, so the sender's own sync queued before the begin
// may come inside its group too: it is no member either.
bool ends_group(const cm_Command* c, const cm_Command* begin) {
  return c->type == kTypeGroupEnd && c->sender == begin->sender;
}

bool member(const cm_Command* c, const cm_Command* begin) {
  if (c->sender != begin->sender) return false;
  const bool sync = c->type == kTypeSysMessage && c->payload[0] == kSysSync;
  return !(sync && c->Count < begin->Count);
}

cm_Command* group_end(cm_Command* begin) {
  for (cm_Command* c = cm_NextReceived(begin); c; c = cm_NextReceived(c))
    if (ends_group(c, begin)) return c;
  return nullptr;
}

} // namespace

void cm_ResetExec() {
  cm_MarkedBegin = cm_MarkedEnd = 0;
  cm_UnwindCount = 0;
  cm_ExecWaiting = 0;
}

int cm_ValidateGroup(cm_Command* begin) {
  if (!begin) return 1;
  cm_Command* end = group_end(begin);
  bool reject = end && end->payload[CM_GROUP_BROKEN_OFFSET - CM_PAYLOAD] != 0;
  for (cm_Command* c = cm_NextReceived(begin); c && c != end && !reject; c = cm_NextReceived(c)) {
    if (!member(c, begin)) continue;
    cm_ValidateProc validate = c->type < CM_TYPES ? cm_ValidateTable[c->type] : nullptr;
    if (validate && validate(c) != 0) reject = true;
  }
  uint8_t type = reject ? kTypeReject : kTypeGroupOk;
  retype(begin, type);
  if (end) retype(end, type);
  if (reject)
    for (cm_Command* c = cm_NextReceived(begin); c && c != end; c = cm_NextReceived(c))
      if (member(c, begin)) retype(c, kTypeReject);
  return 1;
}

int cm_ExecCommand(int32_t stop_after) {
  if (nt_ConnLost) lost_connection();
  cm_Command* group = nullptr;
  cm_Command* c = cm_FirstReceived();
  while (c) {
    cm_Command* next = cm_NextReceived(c);
    if (group) {
      if (ends_group(c, group)) {
        cm_ValidateGroup(group);
        next = group; // the begin, the members and the end run now, in order
        group = nullptr;
      }
      c = next;
      continue;
    }
    if (c->type == kTypeGroupBegin) {
      group = c;
      c = next;
      continue;
    }
    if (c->type == kTypePart) { // a part that no command before it claims
      cm_SlotFailed(c->slot);
      cm_FreeReceived(c);
      c = next;
      continue;
    }
    int chain = cm_IsCommandComplete(c);
    // Parts may interleave with other machines' commands: running what lies behind a
    // missing part would change the order between machines, so the walk waits here.
    if (chain == CM_CHAIN_MISSING) {
      cm_ExecWaiting = 1;
      return 0;
    }
    if (chain == CM_CHAIN_BROKEN) {
      cm_DropBrokenChain(c);
      c = cm_FirstReceived(); // everything before it has run
      continue;
    }
    bool last = stop_after >= 0 && c->slot == stop_after;
    run(c);
    if (last) break;
    c = next;
  }
  cm_ExecWaiting = group != nullptr; // a group whose end has not come holds what lies behind
  return 0;
}

int32_t cm_MarkRequestsBegin() { return cm_MarkedBegin = cm_RequestCount + 1; }

int32_t cm_MarkRequestsEnd() { return cm_MarkedEnd = cm_RequestCount + 1; }

int cm_GetMarkedRequestsState() { return cm_GetRequestRangeState(cm_MarkedBegin, cm_MarkedEnd); }

int cm_GetRequestRangeState(int32_t begin, int32_t end) {
  int result = 1;
  int32_t steps = 0;
  for (int32_t n = begin; n < end && steps < CM_REQUEST_SLOTS; ++n, ++steps) {
    uint8_t state = cm_RequestSlots[n & CM_SLOT_MASK].state;
    if (state == CM_STATE_PENDING) return 0;
    if (state == CM_STATE_FAILED) result = -1;
  }
  return result;
}
