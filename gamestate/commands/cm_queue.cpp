// Command queues and transport: the send ring and send list, the receive buffers with the
// free and received lists, the long-payload stage and the joining of parts on arrival.
#include "gamestate/commands/cm_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/err.h"
#include "platform/tb.h"
#include "units/net/net.h"

cm_Command cm_SendRing[CM_SEND_RING];
cm_Command cm_ReceiveBuffers[CM_RECEIVE_BUFFERS];
cm_Command cm_ReceiveRecord;
int32_t cm_RequestCount = 0;
int32_t cm_LastSyncCount = 0;
int32_t cm_PlayerId = -1;
uint32_t cm_NextPollTick = 0;
uint8_t cm_LongPayload[CM_LONG_PAYLOAD_SIZE];
uint32_t cm_LongPayloadLength = 0;
int32_t cm_DroppedChains = 0;

namespace {

constexpr int kStageSize = CM_LONG_PAYLOAD_MAX + 2;
constexpr int kFirstPartData = CM_PART_BYTES - 2;
constexpr uint8_t kTypeGroupBegin = 5;
constexpr uint8_t kTypeGroupEnd = 6;
constexpr uint8_t kTypePart = 7;
constexpr uint8_t kTypeEcho = 3;

// A list of records of one pool, linked through the records' own links.
struct List {
  uint32_t head, tail;
  int32_t count;
};

List g_send;
List g_received;
uint32_t g_free_head;
int32_t g_free_count;
bool g_on_send[CM_SEND_RING];
bool g_on_received[CM_RECEIVE_BUFFERS];

uint8_t g_stage[kStageSize];
uint32_t g_stage_size; // length + 2, 0 when nothing is staged

enum GroupState : uint8_t { GROUP_NONE, GROUP_OPEN, GROUP_FAILED, GROUP_PENDING_END };
GroupState g_group;
int32_t g_group_depth;  // nested begins folded into the open (or failed) group
bool g_group_broken;    // a member was refused
int32_t g_group_first;  // Count of the open group's begin
cm_Command g_pending_end;

void list_clear(List& l) { l = {CM_LINK_NONE, CM_LINK_NONE, 0}; }

void list_append(List& l, cm_Command* pool, uint32_t i) {
  pool[i].prev = l.tail;
  pool[i].next = CM_LINK_NONE;
  if (l.tail == CM_LINK_NONE)
    l.head = i;
  else
    pool[l.tail].next = i;
  l.tail = i;
  ++l.count;
}

void list_remove(List& l, cm_Command* pool, uint32_t i) {
  uint32_t p = pool[i].prev, n = pool[i].next;
  if (p == CM_LINK_NONE)
    l.head = n;
  else
    pool[p].next = n;
  if (n == CM_LINK_NONE)
    l.tail = p;
  else
    pool[n].prev = p;
  pool[i].prev = pool[i].next = CM_LINK_NONE;
  --l.count;
}

// A ring entry may take a new command unless it still waits on the send list or the socket
// layer is sending it.
bool entry_free(int32_t count) {
  uint32_t i = uint32_t(count) & CM_SLOT_MASK;
  if (g_on_send[i]) return false;
  return !(nt_Socket >= 0 && nt_SendCmd == &cm_SendRing[i]);
}

bool room_free(int32_t entries) {
  for (int32_t k = 1; k <= entries; ++k)
    if (!entry_free(cm_RequestCount + k)) return false;
  return true;
}

void clear_stage() {
  g_stage_size = 0;
  memset(g_stage, 0, sizeof g_stage);
}

int32_t stage_parts() { return int32_t((g_stage_size + CM_PART_BYTES - 1) / CM_PART_BYTES); }

void append_send(uint32_t slot) {
  g_on_send[slot] = true;
  list_append(g_send, cm_SendRing, slot);
}

void mark_pending(uint32_t slot) { cm_RequestSlots[slot] = {CM_STATE_PENDING, CM_RESULT_NONE, int32_t(slot), 0}; }

// The staged bytes as type-7 parts behind the command; the first part's running number.
int32_t split_long_payload() {
  int32_t first = cm_RequestCount + 1;
  cm_Command* previous = nullptr;
  for (uint32_t pos = 0; pos < g_stage_size; pos += CM_PART_BYTES) {
    ++cm_RequestCount;
    uint32_t slot = uint32_t(cm_RequestCount) & CM_SLOT_MASK;
    cm_Command* part = &cm_SendRing[slot];
    cm_ClearCommand(part, kTypePart);
    uint32_t n = g_stage_size - pos < uint32_t(CM_PART_BYTES) ? g_stage_size - pos : uint32_t(CM_PART_BYTES);
    memcpy(part->payload, g_stage + pos, n);
    part->length = cm_GetCommandSize(part);
    part->slot = int32_t(slot);
    part->Count = cm_RequestCount;
    if (previous) previous->next_part = part->Count;
    previous = part;
    mark_pending(slot);
    append_send(slot);
  }
  clear_stage();
  return first;
}

// Queues one command with the staged payload; every entry it needs is checked first, and
// any refusal queues nothing and drops the stage.
int32_t queue_command(const cm_Command* cmd) {
  if (nt_ConnLost || cmd->type >= CM_TYPES) {
    clear_stage();
    return -1;
  }
  for (int32_t k = 0; k <= stage_parts(); ++k) {
    if (!entry_free(cm_RequestCount + 1 + k)) {
      clear_stage();
      return -1;
    }
  }
  uint32_t slot = uint32_t(cm_RequestCount + 1) & CM_SLOT_MASK;
  cm_Command* target = &cm_SendRing[slot];
  memcpy(target, cmd, CM_WIRE_MAX);
  ++cm_RequestCount;
  target->length = cm_GetCommandSize(target);
  memset(reinterpret_cast<uint8_t*>(target) + target->length, 0, size_t(CM_WIRE_MAX - target->length));
  target->sender = 0;
  target->next_part = 0;
  target->slot = int32_t(slot);
  target->Count = cm_RequestCount;
  if (target->type == 32 && target->payload[0] == 14) cm_LastSyncCount = target->Count;
  mark_pending(slot);
  append_send(slot);
  if (g_stage_size) target->next_part = split_long_payload();
  return int32_t(slot);
}

void retry_pending_end() {
  if (g_group != GROUP_PENDING_END) return;
  if (nt_ConnLost) {
    g_group = GROUP_NONE;
    return;
  }
  // A payload staged meanwhile belongs to a later request, not to the end.
  uint8_t keep[kStageSize];
  uint32_t keep_size = g_stage_size;
  memcpy(keep, g_stage, sizeof keep);
  g_stage_size = 0;
  if (queue_command(&g_pending_end) >= 0) g_group = GROUP_NONE;
  memcpy(g_stage, keep, sizeof keep);
  g_stage_size = keep_size;
}

bool add_to_received(const cm_Command* src) {
  if (g_free_head == CM_LINK_NONE) {
    if (nt_Socket >= 0) nt_Disconnect();
    return false;
  }
  uint32_t i = g_free_head;
  cm_Command* dst = &cm_ReceiveBuffers[i];
  g_free_head = dst->next;
  --g_free_count;
  memcpy(dst, src, CM_WIRE_MAX);
  dst->length = cm_GetCommandSize(dst);
  g_on_received[i] = true;
  list_append(g_received, cm_ReceiveBuffers, i);
  return true;
}

int32_t buffer_index(const cm_Command* cmd) {
  if (cmd < cm_ReceiveBuffers || cmd >= cm_ReceiveBuffers + CM_RECEIVE_BUFFERS) return -1;
  return int32_t(cmd - cm_ReceiveBuffers);
}

// A sync message: the server holds it until every machine has sent one, so it may come
// behind records its sender queued after it.
bool is_sync(const cm_Command* r) { return r->type == 32 && r->payload[0] == 14; }

// Walks a command's chain of parts in arrival order. A sender queues its parts right behind
// their command and the server relays one machine's records in the order they came, so the
// sender's next record is the part; only a sync it queued before the command may come in
// between. Anything else of the sender there means the part is lost. Counts are the
// sender's own and are not trusted for more than telling such a sync apart.
template <typename Visit>
int walk_chain(const cm_Command* cmd, Visit visit) {
  if (cmd->type == kTypePart || cmd->next_part == 0) return CM_CHAIN_COMPLETE;
  int32_t expected = cmd->next_part;
  uint32_t total = 0, covered = 0;
  int parts = 0;
  for (const cm_Command* r = cm_NextReceived(cmd); r; r = cm_NextReceived(r)) {
    if (r->sender != cmd->sender) continue;
    if (r->type != kTypePart || r->Count != expected) {
      if (is_sync(r) && r->Count < cmd->Count) continue;
      return CM_CHAIN_BROKEN;
    }
    if (++parts > CM_LONG_PARTS_MAX) return CM_CHAIN_BROKEN;
    if (parts == 1) {
      total = uint32_t(r->payload[0] | (r->payload[1] << 8));
      if (total > uint32_t(CM_LONG_PAYLOAD_MAX)) return CM_CHAIN_BROKEN;
    }
    visit(const_cast<cm_Command*>(r), parts);
    covered += parts == 1 ? kFirstPartData : CM_PART_BYTES;
    if (covered >= total) return CM_CHAIN_COMPLETE;
    expected = r->next_part;
    if (expected == 0) return CM_CHAIN_BROKEN; // the chain ends before its length
  }
  return CM_CHAIN_MISSING;
}

void common_reset() {
  list_clear(g_send);
  list_clear(g_received);
  memset(g_on_send, 0, sizeof g_on_send);
  memset(g_on_received, 0, sizeof g_on_received);
  for (int i = 0; i < CM_RECEIVE_BUFFERS; ++i) {
    cm_ReceiveBuffers[i].type = 0;
    cm_ReceiveBuffers[i].prev = CM_LINK_NONE;
    cm_ReceiveBuffers[i].next = i + 1 < CM_RECEIVE_BUFFERS ? uint32_t(i + 1) : CM_LINK_NONE;
  }
  g_free_head = 0;
  g_free_count = CM_RECEIVE_BUFFERS;
  cm_ClearCommand(&cm_ReceiveRecord, 0);
  cm_RequestCount = 0;
  cm_LastSyncCount = 0;
  cm_ResetRequestSlots();
  clear_stage();
  g_group = GROUP_NONE;
  g_group_depth = 0;
  g_group_broken = false;
  g_group_first = 0;
  memset(cm_LongPayload, 0, sizeof cm_LongPayload);
  cm_LongPayloadLength = 0;
  cm_DroppedChains = 0;
  cm_LastCharacterId = cm_LastGebaeudeId = cm_LastObjektId = -1;
  cm_ResetExec();
  cm_ResetRequests();
  cm_ResetSys();
  nt_SetSyncCountSource(&cm_LastSyncCount);
}

} // namespace

void cm_Start() {
  cm_RegisterCommands();
  cm_PlayerId = -1;
  common_reset();
}

int cm_Init() {
  cm_PlayerId = -1;
  common_reset();
  cm_SeedLocalStreamFromClock(); // a game starts: its seeds differ from every earlier game's
  nt_RecvCmd = &cm_ReceiveRecord;
  cm_Command echo;
  cm_ClearCommand(&echo, kTypeEcho);
  cm_Put32(&echo, CM_PAYLOAD, int32_t(CM_ECHO_MARKER));
  int ok = 0;
  if (cm_AddRequest(&echo) >= 0) {
    cm_Command* back = cm_WaitForCommand(kTypeEcho, CM_ECHO_TICKS);
    if (back && uint32_t(cm_Get32(back, CM_PAYLOAD)) == CM_ECHO_MARKER) {
      cm_SlotFailed(back->slot); // an echo ends at 2, as if it had run
      cm_FreeReceived(back);
      ok = 1;
    }
  }
  if (!ok) nt_Disconnect();
  cm_NextPollTick = tb_Ticks.load();
  return ok;
}

void cm_Reset() { common_reset(); }

void cm_Close() { common_reset(); }

int32_t cm_AddRequest(const cm_Command* cmd) {
  if (!cmd) return -1;
  if (g_group == GROUP_PENDING_END) { // nothing may pass the waiting end
    clear_stage();
    return -1;
  }
  if (cmd->type == kTypeGroupBegin) {
    if (g_group != GROUP_NONE) { // folded into the group already open
      ++g_group_depth;
      clear_stage();
      return -1;
    }
    if (nt_ConnLost || !room_free(CM_GROUP_ROOM)) {
      g_group = GROUP_FAILED;
      clear_stage();
      return -1;
    }
    int32_t slot = queue_command(cmd);
    g_group = slot >= 0 ? GROUP_OPEN : GROUP_FAILED;
    g_group_broken = false;
    g_group_first = cm_RequestCount;
    return slot;
  }
  if (cmd->type == kTypeGroupEnd) {
    if (g_group == GROUP_NONE || g_group_depth > 0) { // no group of ours to close
      if (g_group_depth > 0) --g_group_depth;
      clear_stage();
      return -1;
    }
    if (g_group == GROUP_FAILED) {
      g_group = GROUP_NONE;
      clear_stage();
      return -1;
    }
    cm_Command end;
    memcpy(&end, cmd, sizeof end);
    end.payload[CM_GROUP_BROKEN_OFFSET - CM_PAYLOAD] = g_group_broken ? 1 : 0;
    int32_t slot = queue_command(&end);
    if (slot >= 0 || nt_ConnLost) {
      g_group = GROUP_NONE;
      return slot;
    }
    // No room: the end waits and every later request is refused, so its slot is known.
    memcpy(&g_pending_end, &end, sizeof end);
    g_group = GROUP_PENDING_END;
    slot = (cm_RequestCount + 1) & CM_SLOT_MASK;
    cm_RequestSlots[slot].state = CM_STATE_PENDING;
    return slot;
  }
  if (g_group == GROUP_FAILED) {
    clear_stage();
    return -1;
  }
  // A member stays inside the room its group reserved (the begin is its first entry, the
  // last is kept for the end): the end always finds its entry, and a group never outgrows
  // the receive buffers.
  if (g_group == GROUP_OPEN && cm_RequestCount + 1 + stage_parts() - g_group_first > CM_GROUP_ROOM - 2) {
    g_group_broken = true;
    clear_stage();
    return -1;
  }
  int32_t slot = queue_command(cmd);
  if (slot < 0 && g_group == GROUP_OPEN) g_group_broken = true;
  return slot;
}

int cm_AddToReceived(const cm_Command* cmd) {
  if (!cmd) return 1;
  return add_to_received(cmd) ? 0 : 1;
}

int cm_SetLongPayload(uint32_t length, const void* data) {
  if (g_stage_size || length > uint32_t(CM_LONG_PAYLOAD_MAX) || (!data && length)) return 0;
  g_stage[0] = uint8_t(length);
  g_stage[1] = uint8_t(length >> 8);
  if (length) memcpy(g_stage + 2, data, length);
  g_stage_size = length + 2;
  return 1;
}

int cm_GroupOpen() { return g_group == GROUP_OPEN || g_group == GROUP_PENDING_END; }

int cm_SendQueue() {
  retry_pending_end();
  if (nt_ConnLost) {
    // Nothing goes out any more; the queued requests fail.
    while (g_send.head != CM_LINK_NONE) {
      uint32_t i = g_send.head;
      list_remove(g_send, cm_SendRing, i);
      g_on_send[i] = false;
      cm_SlotFailed(cm_SendRing[i].slot);
    }
    return 0;
  }
  if (nt_Socket < 0) { // single-player: straight back
    while (g_send.head != CM_LINK_NONE) {
      uint32_t i = g_send.head;
      if (!add_to_received(&cm_SendRing[i])) return 1;
      list_remove(g_send, cm_SendRing, i);
      g_on_send[i] = false;
    }
    retry_pending_end();
    return 0;
  }
  for (;;) {
    // A record sent only in part is resumed even when nothing else waits behind it.
    if (nt_SendCmd) {
      nt_Send();
      if (nt_SendCmd) return 0;
    }
    if (g_send.head == CM_LINK_NONE || nt_Socket < 0) break;
    uint32_t i = g_send.head;
    list_remove(g_send, cm_SendRing, i);
    g_on_send[i] = false;
    nt_SendCmd = &cm_SendRing[i];
    nt_Send();
  }
  retry_pending_end();
  return 0;
}

int cm_ReceiveCommands() {
  retry_pending_end();
  if (nt_Socket < 0) return 0;
  // A record is in when the layer cleared nt_RecvCmd after filling it; a length of 0 means
  // nothing was asked for yet (after a reset or a new connection).
  // A round's stream can hold more records than the buffers: what does not fit waits in the
  // socket (and the server) until the executors have freed buffers. A pass waiting for a part
  // or a group's end gets one record more a call, and the next pass tells whether it runs.
  if (!nt_RecvCmd && cm_ReceiveRecord.length < CM_WIRE_MIN) {
    if (g_free_count <= CM_RECEIVE_RESERVE && !cm_ExecWaiting) return 0;
    nt_RecvCmd = &cm_ReceiveRecord;
  }
  if (nt_RecvCmd) {
    nt_Recv();
    if (nt_RecvCmd) return 0;
  }
  while (!nt_RecvCmd && cm_ReceiveRecord.length >= CM_WIRE_MIN) {
    if (!add_to_received(&cm_ReceiveRecord)) return 1;
    cm_ReceiveRecord.type = 0;
    cm_ReceiveRecord.length = 0;
    if (nt_Socket < 0 || g_free_count <= CM_RECEIVE_RESERVE) break;
    nt_RecvCmd = &cm_ReceiveRecord;
    nt_Recv();
  }
  retry_pending_end();
  return 0;
}

cm_Command* cm_WaitForCommand(uint8_t type, uint32_t ticks) {
  // The monotonic clock: tb_Ticks stands still while the time base is frozen.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uint64_t(ticks) * CM_TICK_MS);
  for (;;) {
    cm_SendQueue();
    cm_ReceiveCommands();
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c))
      if (c->type == type) return c;
    if (nt_ConnLost || std::chrono::steady_clock::now() >= deadline) return nullptr;
  }
}

cm_Command* cm_FirstReceived() {
  return g_received.head == CM_LINK_NONE ? nullptr : &cm_ReceiveBuffers[g_received.head];
}

cm_Command* cm_NextReceived(const cm_Command* cmd) {
  int32_t i = buffer_index(cmd);
  if (i < 0 || !g_on_received[i] || cmd->next == CM_LINK_NONE) return nullptr;
  return &cm_ReceiveBuffers[cmd->next];
}

void cm_FreeReceived(cm_Command* cmd) {
  int32_t i = buffer_index(cmd);
  if (i < 0 || !g_on_received[i]) return;
  list_remove(g_received, cm_ReceiveBuffers, uint32_t(i));
  g_on_received[i] = false;
  cmd->next = g_free_head;
  g_free_head = uint32_t(i);
  ++g_free_count;
}

int32_t cm_ReceivedCount() { return g_received.count; }
int32_t cm_FreeCount() { return g_free_count; }
int32_t cm_SendListCount() { return g_send.count; }

int cm_IsCommandComplete(const cm_Command* cmd) {
  if (!cmd) return CM_CHAIN_BROKEN;
  return walk_chain(cmd, [](cm_Command*, int) {});
}

uint32_t cm_JoinLongPayload(cm_Command* cmd) {
  cm_LongPayloadLength = 0;
  if (!cmd || cmd->next_part == 0 || cmd->type == kTypePart) return 0;
  uint8_t joined[CM_LONG_PAYLOAD_SIZE] = {};
  uint32_t total = 0, filled = 0;
  cm_Command* parts[CM_LONG_PARTS_MAX];
  int found = 0;
  int state = walk_chain(cmd, [&](cm_Command* part, int index) {
    if (index == 1) total = uint32_t(part->payload[0] | (part->payload[1] << 8));
    const uint8_t* from = index == 1 ? part->payload + 2 : part->payload;
    uint32_t n = index == 1 ? kFirstPartData : CM_PART_BYTES;
    if (filled + n > total) n = total - filled;
    memcpy(joined + filled, from, n);
    filled += n;
    parts[found++] = part;
  });
  if (state != CM_CHAIN_COMPLETE) return 0;
  for (int i = 0; i < found; ++i) {
    parts[i]->next_part = 0;
    parts[i]->type = 0;
  }
  cmd->next_part = 0;
  memcpy(cm_LongPayload, joined, sizeof joined);
  cm_LongPayloadLength = total;
  return total;
}

void cm_DropBrokenChain(cm_Command* cmd) {
  if (!cmd) return;
  ++cm_DroppedChains;
  char text[128];
  snprintf(text, sizeof text, "cm_DropBrokenChain(): type %u of machine %u, Count %d, first part %d dropped",
           unsigned(cmd->type), unsigned(cmd->sender), int(cmd->Count), int(cmd->next_part));
  err_Log("cm_DropBrokenChain", __LINE__, text, ERR_CH_ERROR);
  cm_Command* parts[CM_LONG_PARTS_MAX];
  int found = 0;
  walk_chain(cmd, [&](cm_Command* part, int) { parts[found++] = part; });
  for (int i = 0; i < found; ++i) {
    parts[i]->type = 0;
    cm_SlotFailed(parts[i]->slot);
    cm_FreeReceived(parts[i]);
  }
  cmd->type = 0;
  cmd->next_part = 0;
  cm_SlotFailed(cmd->slot);
  cm_FreeReceived(cmd);
}

const uint8_t* cm_LongPayloadData(uint32_t need) {
  return cm_LongPayloadLength >= need ? cm_LongPayload : nullptr;
}

// ---- the save game's command section ----

namespace {

constexpr int32_t kRingSince = 65596; // the full send ring and request slots from this version
constexpr int kOldRing = 8192;
constexpr uint32_t kSlotRecord = 10;

constexpr ls_Field kCommandForm[] = {
    ls_Int(LS_M(cm_Command, type)),      ls_Int(LS_M(cm_Command, length)),    ls_Int(LS_M(cm_Command, sender)),
    ls_Int(LS_M(cm_Command, slot)),      ls_Int(LS_M(cm_Command, Count)),     ls_Int(LS_M(cm_Command, next_part)),
    ls_Bytes(LS_M(cm_Command, payload)), ls_Int(LS_M(cm_Command, prev)),      ls_Int(LS_M(cm_Command, next)),
};
static_assert(ls_FitsRecord(kCommandForm, sizeof(cm_Command)));

constexpr ls_Field kSlotForm[] = {
    ls_Int(LS_M(cm_RequestSlot, state)),
    ls_Int(LS_M(cm_RequestSlot, kind)),
    ls_Int(LS_M(cm_RequestSlot, number)),
    ls_Int(LS_M(cm_RequestSlot, result)),
};
static_assert(ls_FitsRecord(kSlotForm, sizeof(cm_RequestSlot)));

// A pool whose records are their memory in the file goes as one block.
bool plain_pool() {
  return sizeof(cm_Command) == CM_SAVE_SIZE && ls_IsPlainRecord(kCommandForm, std::size(kCommandForm), CM_SAVE_SIZE);
}

void write_pool(ls_Writer* w, const cm_Command* pool, int n) {
  if (plain_pool()) {
    ls_WriteBytes(w, pool, uint32_t(n) * CM_SAVE_SIZE);
    return;
  }
  for (int i = 0; i < n && !w->failed; ++i) ls_WriteRecord(w, kCommandForm, &pool[i]);
}

// Each record through the table from its 153 bytes; a type outside the table refuses.
bool read_pool(ls_Reader* r, cm_Command* pool, int n) {
  if (plain_pool()) {
    if (!ls_ReadBytes(r, pool, uint32_t(n) * CM_SAVE_SIZE)) return false;
    for (int i = 0; i < n; ++i)
      if (pool[i].type >= CM_TYPES) return false;
    return true;
  }
  for (int i = 0; i < n; ++i) {
    uint8_t bytes[CM_SAVE_SIZE];
    if (!ls_ReadBytes(r, bytes, sizeof bytes)) return false;
    ls_Reader one;
    ls_ReaderMemory(&one, bytes, sizeof bytes);
    if (!ls_ReadRecord(&one, kCommandForm, &pool[i]) || pool[i].type >= CM_TYPES) return false;
  }
  return true;
}

// Walks a doubly linked list from its head: every link inside the pool, each previous link
// naming the entry before, no entry twice. Marks the entries and sets the list.
bool walk_list(cm_Command* pool, int n, uint32_t head, bool* on, List& l) {
  list_clear(l);
  uint32_t before = CM_LINK_NONE;
  for (uint32_t i = head; i != CM_LINK_NONE; i = pool[i].next) {
    if (i >= uint32_t(n) || on[i] || pool[i].prev != before) return false;
    on[i] = true;
    pool[i].length = cm_GetCommandSize(&pool[i]);
    before = i;
    ++l.count;
  }
  l.head = head;
  l.tail = before;
  return true;
}

// The free list is linked through `next` alone; no buffer of the received list may be on it.
bool walk_free(uint32_t head, const bool* received) {
  static bool seen[CM_RECEIVE_BUFFERS];
  memset(seen, 0, sizeof seen);
  g_free_count = 0;
  for (uint32_t i = head; i != CM_LINK_NONE; i = cm_ReceiveBuffers[i].next) {
    if (i >= uint32_t(CM_RECEIVE_BUFFERS) || seen[i] || received[i]) return false;
    seen[i] = true;
    ++g_free_count;
  }
  g_free_head = head;
  return g_free_count + g_received.count == CM_RECEIVE_BUFFERS;
}

// Empty lists and pools; with read_ring >= 0 the pools a plain read overwrites whole (every
// receive buffer, the send ring's first read_ring records) are left for the read to fill.
void lists_to_start(int read_ring = -1) {
  list_clear(g_send);
  list_clear(g_received);
  memset(g_on_send, 0, sizeof g_on_send);
  memset(g_on_received, 0, sizeof g_on_received);
  const int kept = read_ring >= 0 && plain_pool() ? std::min(read_ring, CM_SEND_RING) : 0;
  memset(&cm_SendRing[kept], 0, sizeof(cm_Command) * size_t(CM_SEND_RING - kept)); // type 0
  if (!kept) memset(cm_ReceiveBuffers, 0, sizeof cm_ReceiveBuffers);
  for (int i = 0; i < CM_RECEIVE_BUFFERS; ++i) {
    cm_ReceiveBuffers[i].prev = CM_LINK_NONE;
    cm_ReceiveBuffers[i].next = i + 1 < CM_RECEIVE_BUFFERS ? uint32_t(i + 1) : CM_LINK_NONE;
  }
  g_free_head = 0;
  g_free_count = CM_RECEIVE_BUFFERS;
  cm_RequestCount = 0;
  cm_ResetRequestSlots();
}

bool read_commands(ls_Reader* r, int32_t version) {
  int ring = version >= kRingSince ? CM_SEND_RING : kOldRing;
  uint32_t received_head, free_head, send_head, count;
  if (!read_pool(r, cm_ReceiveBuffers, CM_RECEIVE_BUFFERS) || !ls_ReadU32(r, &received_head) ||
      !ls_ReadU32(r, &free_head) || !read_pool(r, cm_SendRing, ring) || !ls_ReadU32(r, &send_head) ||
      !ls_ReadU32(r, &count))
    return false;
  cm_RequestCount = int32_t(count);
  for (int i = 0; i < ring; ++i) {
    uint8_t bytes[kSlotRecord];
    ls_Reader one;
    if (!ls_ReadBytes(r, bytes, sizeof bytes)) return false;
    ls_ReaderMemory(&one, bytes, sizeof bytes);
    cm_RequestSlot& s = cm_RequestSlots[i];
    if (!ls_ReadRecord(&one, kSlotForm, &s) || s.state > CM_STATE_FAILED || s.kind > CM_RESULT_CUTSCENE) return false;
  }
  uint32_t tail[5];
  for (uint32_t& v : tail)
    if (!ls_ReadU32(r, &v)) return false;
  cm_MarkedBegin = int32_t(tail[0]);
  cm_MarkedEnd = int32_t(tail[1]);
  cm_LastCharacterId = int32_t(tail[2]);
  cm_LastGebaeudeId = int32_t(tail[3]);
  cm_LastObjektId = int32_t(tail[4]);
  return walk_list(cm_ReceiveBuffers, CM_RECEIVE_BUFFERS, received_head, g_on_received, g_received) &&
         walk_free(free_head, g_on_received) && walk_list(cm_SendRing, ring, send_head, g_on_send, g_send);
}

} // namespace

int cm_SaveCommands(tp_vfs_file* file) {
  if (cm_GroupOpen()) return 0;
  ls_Writer w;
  ls_WriterOpen(&w, file);
  int ring = ls_Version >= kRingSince ? CM_SEND_RING : kOldRing;
  write_pool(&w, cm_ReceiveBuffers, CM_RECEIVE_BUFFERS);
  ls_WriteU32(&w, g_received.head);
  ls_WriteU32(&w, g_free_head);
  write_pool(&w, cm_SendRing, ring);
  ls_WriteU32(&w, g_send.head);
  ls_WriteU32(&w, uint32_t(cm_RequestCount));
  for (int i = 0; i < ring && !w.failed; ++i) ls_WriteRecord(&w, kSlotForm, &cm_RequestSlots[i]);
  for (int32_t v : {cm_MarkedBegin, cm_MarkedEnd, cm_LastCharacterId, cm_LastGebaeudeId, cm_LastObjektId})
    ls_WriteU32(&w, uint32_t(v));
  return ls_Flush(&w) ? 1 : 0;
}

int cm_LoadCommands(tp_vfs_file* file, int32_t version) {
  lists_to_start(version >= kRingSince ? CM_SEND_RING : kOldRing);
  clear_stage();
  g_group = GROUP_NONE;
  g_group_depth = 0;
  g_group_broken = false;
  g_group_first = 0;
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  if (read_commands(&r, version)) return 1;
  lists_to_start();
  cm_MarkedBegin = cm_MarkedEnd = 0;
  cm_LastCharacterId = cm_LastGebaeudeId = cm_LastObjektId = -1;
  return 0;
}
