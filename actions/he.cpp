// Scheduled actions: the table of 1024 actions, its event list and the index of its slots in
// serial order, creation and freeing. The serial index lets every walk of the table run in
// the same order on every machine, though restricted actions take slots on one machine only.
#include "actions/he.h"

#include <cstring>

#include "actions/he_event.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "platform/bio.h"
#include "platform/mem.h"
#include "units/net/net.h"

HE he_Table[HE_MAX];
int32_t he_SharedRoomRefusals = 0;
int32_t Handlungen_LAST = 0;
int32_t he_LiveCount = 0;
HE* he_EventList[HE_EVENT_LIST];
int32_t he_EventListLast = 0;
int32_t he_NextSerial = 0;

namespace {

constexpr uint8_t kTypeItemEffect = 118;

int16_t order[HE_MAX]; // slots of live actions, ascending serial
int32_t order_count = 0;

int32_t rank_above(int64_t serial) {
  int32_t lo = 0, hi = order_count;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (int64_t(he_Table[order[mid]].serial) <= serial) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void order_insert(int32_t slot) {
  int32_t at = rank_above(he_Table[slot].serial);
  memmove(order + at + 1, order + at, sizeof(int16_t) * size_t(order_count - at));
  order[at] = int16_t(slot);
  ++order_count;
}

void order_remove(int32_t slot) {
  for (int32_t i = 0; i < order_count; ++i) {
    if (order[i] != slot) continue;
    memmove(order + i, order + i + 1, sizeof(int16_t) * size_t(order_count - i - 1));
    --order_count;
    return;
  }
}

bool valid_flags(uint8_t flags) {
  if (flags & ~0x1f) return false;
  int copies = !!(flags & HE_FLAG_RESTRICTED) + !!(flags & HE_FLAG_DECIDING) + !!(flags & HE_FLAG_FOLLOWER);
  if (copies != 1) return false;
  return (flags & (HE_FLAG_EVENTBAR | HE_FLAG_ROUND)) != (HE_FLAG_EVENTBAR | HE_FLAG_ROUND);
}

bool data_field(int32_t offset, int32_t size) { return offset >= 0 && offset <= HE_TYPE_DATA_SIZE - size; }

} // namespace

void he_ResetTable() {
  for (HE& a : he_Table)
    if (a.text) m_free_debug(a.text);
  memset(he_Table, 0, sizeof he_Table);
  memset(he_EventList, 0, sizeof he_EventList);
  Handlungen_LAST = 0;
  he_LiveCount = 0;
  he_SharedRoomRefusals = 0;
  he_EventListLast = 0;
  order_count = 0;
}

void he_RebuildTable() {
  Handlungen_LAST = 0;
  he_LiveCount = 0;
  he_EventListLast = 0;
  order_count = 0;
  memset(he_EventList, 0, sizeof he_EventList);
  for (int32_t i = 0; i < HE_MAX; ++i) {
    HE& a = he_Table[i];
    if (!a.type) continue;
    // An end asked for before the save comes no more: the copy runs and asks again.
    if (he_EndAsked(&a)) a.next_run = gm_Date{};
    Handlungen_LAST = i;
    ++he_LiveCount;
    order_insert(i);
    if (a.flags & HE_FLAG_EVENTBAR) {
      int32_t e = 0;
      while (e < HE_EVENT_LIST && he_EventList[e]) ++e;
      if (e < HE_EVENT_LIST) {
        he_EventList[e] = &a;
        he_EventListLast = e;
      }
    }
  }
}

HE_request he_NewRequest(uint8_t type, int32_t person_id, uint8_t flags) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = type;
  r.person_id = person_id;
  r.owner = -1;
  r.flags = flags;
  r.start_date = gm_CurrentDate;
  for (int32_t& t : r.participant) t = -1;
  return r;
}

// The first free slot an action of these flags may take: a restricted action lives on one
// machine only, so restricted and shared actions each keep to their share of the table; -1.
static int32_t free_slot(uint8_t flags) {
  const bool own = (flags & HE_FLAG_RESTRICTED) != 0;
  int32_t slot = -1, own_slots = 0, shared_slots = 0;
  for (int32_t i = 0; i < HE_MAX; ++i) {
    if (!he_Table[i].type) {
      if (slot < 0) slot = i;
    } else if (he_Table[i].flags & HE_FLAG_RESTRICTED) {
      ++own_slots;
    } else {
      ++shared_slots;
    }
  }
  return own ? (own_slots >= HE_RESTRICTED_MAX ? -1 : slot) : (shared_slots >= HE_MAX - HE_RESTRICTED_MAX ? -1 : slot);
}

bool he_HasRoom(uint8_t flags) { return free_slot(flags) >= 0; }

HE* he_Create(const HE_request* request, he_CreateResult* result) {
  if (result) *result = HE_REFUSED;
  if (!request || request->type >= HE_TYPES || !he_TypeUsable(request->type)) return nullptr;
  // No serial is left past the last one; a counter set outside the range gives none either.
  if (he_NextSerial < 0 || he_NextSerial > HE_LAST_SERIAL) return nullptr;
  if (!valid_flags(request->flags)) return nullptr;
  gm_Character* person = nullptr;
  if (request->person_id != -1) {
    person = gm_FindCharacter(request->person_id);
    if (!person) return nullptr;
  }
  // A restricted action lives on one machine only, so it takes at most its share of the table
  // and of the event list: whether a shared one finds room then depends on the shared ones
  // alone, alike on every machine.
  const bool own = (request->flags & HE_FLAG_RESTRICTED) != 0;
  const int32_t slot = free_slot(request->flags);
  if (slot < 0) {
    // Only as alike as the shared actions every copy still holds.
    if (!own) ++he_SharedRoomRefusals;
    return nullptr;
  }
  int32_t entry = -1;
  if (request->flags & HE_FLAG_EVENTBAR) {
    int32_t own_entries = 0, shared_entries = 0;
    for (int32_t e = 0; e < HE_EVENT_LIST; ++e) {
      if (!he_EventList[e]) {
        if (entry < 0) entry = e;
      } else if (he_EventList[e]->flags & HE_FLAG_RESTRICTED) {
        ++own_entries;
      } else {
        ++shared_entries;
      }
    }
    if (entry < 0 || (own ? own_entries >= HE_EVENT_LIST / 2 : shared_entries >= HE_EVENT_LIST / 2)) return nullptr;
  }

  HE& a = he_Table[slot];
  memset(&a, 0, sizeof a);
  a.type = request->type;
  a.serial = he_NextSerial++;
  a.character_slot = person ? person->slot : HE_NO_CHARACTER;
  a.character_id = person ? person->id : -1;
  a.owner = request->owner;
  memcpy(a.param, reinterpret_cast<const uint8_t*>(request) + offsetof(HE_request, param), sizeof a.param);
  a.start_date = request->start_date;
  a.phase = 0;
  a.event_slot = -1;
  a.flags = request->flags;
  a.pending_change = -1;
  a.icon = -1;
  memcpy(a.participant, request->participant, sizeof a.participant);
  memcpy(a.data, request->data, sizeof a.data);
  if (slot > Handlungen_LAST) Handlungen_LAST = slot;
  if (entry >= 0) {
    he_EventList[entry] = &a;
    if (entry > he_EventListLast) he_EventListLast = entry;
  }
  order_insert(slot);
  // Counted before the alloc handler, so a handler that frees its action leaves the count.
  ++he_LiveCount;
  he_Types[a.type].alloc(&a);
  if (!a.type) {
    if (result) *result = HE_FREED_AT_ONCE;
    return nullptr;
  }
  if (result) *result = HE_CREATED;
  return &a;
}

void he_Free(HE* action) {
  int32_t slot = he_SlotOf(action);
  if (slot < 0) return;
  HE& a = he_Table[slot];
  if (a.text) m_free_debug(a.text);
  a.text = nullptr;
  if (a.flags & HE_FLAG_EVENTBAR) {
    for (int32_t e = 0; e < HE_EVENT_LIST; ++e) {
      if (he_EventList[e] != &a) continue;
      if (a.event_slot >= 0) he_RemoveFromEventBar(&a);
      he_EventList[e] = nullptr;
      if (e == he_EventListLast) {
        while (he_EventListLast > 0 && !he_EventList[he_EventListLast]) --he_EventListLast;
      }
      break;
    }
  }
  order_remove(slot);
  --he_LiveCount;
  memset(&a, 0, sizeof a);
  // A person still naming the slot would take its next action for his own; the slots of one
  // action differ between machines, so that next action would differ too.
  const uint32_t ref = uint32_t(slot) + 1;
  for (gm_Character& c : gm_Characters)
    if (c.handlung == ref) c.handlung = 0;
  if (slot == Handlungen_LAST) {
    while (Handlungen_LAST > 0 && !he_Table[Handlungen_LAST].type) --Handlungen_LAST;
  }
}

namespace {

// A copy that asked for its end runs no more step of its own: the command brings every copy
// the phase and the date at one place of the stream.
constexpr gm_Date kParked = {INT32_MAX, 0, 0, 0};

void send_end(HE* action) {
  if (he_EndAsked(action)) return;
  const gm_Date kept = action->next_run;
  action->next_run = gm_CurrentDate;
  const int32_t slot = cm_RequestSetHE(255, action);
  action->next_run = slot < 0 ? kept : kParked;
  if (slot >= 0) action->pending_change = slot;
}

} // namespace

void he_EndNow(HE* action) {
  if (he_SlotOf(action) < 0) return;
  if (action->flags & HE_FLAG_DECIDING) return send_end(action);
  action->next_run = gm_CurrentDate;
}

void he_SendPhase(HE* action, uint8_t phase) {
  if (he_SlotOf(action) < 0) { // a copy outside the table, which no command reaches
    action->phase = int8_t(phase);
    return;
  }
  if (action->flags & HE_FLAG_FOLLOWER) return;
  if (action->flags & HE_FLAG_DECIDING) action->pending_change = cm_RequestSetHE(phase, action);
  else action->phase = int8_t(phase);
}

bool he_Waiting(HE* action) {
  if (he_SlotOf(action) < 0 || action->pending_change < 0) return false;
  if (cm_GetRequestState(action->pending_change) == CM_STATE_PENDING) return true;
  action->pending_change = -1;
  return false;
}

bool he_EndAsked(const HE* action) { return action && action->next_run.round == kParked.round; }

bool he_AskEnd(HE* action) {
  // Without a connection the copy is the only one.
  if (he_SlotOf(action) < 0 || action->phase < 0 || !(action->flags & (HE_FLAG_DECIDING | HE_FLAG_FOLLOWER)) ||
      nt_Socket < 0)
    return false;
  // Any copy may ask: the first end to come ends them all.
  send_end(action);
  return true;
}

void he_End(HE* action) {
  if (!he_AskEnd(action)) he_Free(action);
}

void he_SetCharacter(HE* action, uint16_t slot) {
  if (he_SlotOf(action) < 0) return;
  action->character_slot = slot;
  action->character_id = -1;
  if (slot < GM_MAX_CHARACTERS && gm_Characters[slot].slot != 0xffff) action->character_id = gm_Characters[slot].id;
  else action->character_slot = HE_NO_CHARACTER;
}

int32_t he_SlotOf(const HE* action) {
  if (!action || action < he_Table || action >= he_Table + HE_MAX) return -1;
  if (!action->type) return -1;
  return int32_t(action - he_Table);
}

HE* he_FromRef(uint32_t ref) {
  if (ref == 0 || ref > uint32_t(HE_MAX)) return nullptr;
  HE* a = &he_Table[ref - 1];
  return a->type ? a : nullptr;
}

uint32_t he_ToRef(const HE* action) {
  int32_t slot = he_SlotOf(action);
  return slot < 0 ? 0 : uint32_t(slot) + 1;
}

HE* he_FindSerial(int32_t serial) {
  int32_t at = rank_above(int64_t(serial) - 1);
  if (at < order_count && he_Table[order[at]].serial == serial) return &he_Table[order[at]];
  return nullptr;
}

int32_t he_OrderCount() { return order_count; }
HE* he_OrderAt(int32_t rank) { return rank >= 0 && rank < order_count ? &he_Table[order[rank]] : nullptr; }
int32_t he_OrderAbove(int64_t serial) { return rank_above(serial); }

uint8_t he_GetFlagsByte(const HE* action) { return he_SlotOf(action) < 0 ? 0 : action->flags; }
void he_SetRequest(HE* action, int32_t request) {
  if (he_SlotOf(action) >= 0) action->pending_change = request;
}
void he_SetNextRun(HE* action, const gm_Date* date) {
  if (he_SlotOf(action) >= 0 && date) action->next_run = *date;
}
int32_t he_GetSerial(const HE* action) { return he_SlotOf(action) < 0 ? 0 : action->serial; }
uint8_t he_GetType(const HE* action) { return he_SlotOf(action) < 0 ? 0 : action->type; }
const gm_Date* he_GetDate(const HE* action, int index) {
  if (he_SlotOf(action) < 0) return nullptr;
  switch (index) {
    case 0: return &action->start_date;
    case 1: return &action->next_run;
    case 2: return &action->work_date;
    default: return nullptr;
  }
}
const uint8_t* he_GetTypeData(const HE* action) { return he_SlotOf(action) < 0 ? nullptr : action->data; }

int32_t he_GetData32(const HE* action, int32_t offset) {
  if (!action || !data_field(offset, 4)) return 0;
  const uint8_t* p = action->data + offset;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void he_SetData32(HE* action, int32_t offset, int32_t value) {
  if (!action || !data_field(offset, 4)) return;
  uint8_t* p = action->data + offset;
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(value) >> (8 * i));
}
void he_SetDataByte(HE* action, int32_t offset, uint8_t value) {
  if (action && data_field(offset, 1)) action->data[offset] = value;
}
int16_t he_GetData16(const HE* action, int32_t offset) {
  if (!action || !data_field(offset, 2)) return 0;
  return int16_t(uint16_t(action->data[offset] | action->data[offset + 1] << 8));
}
void he_SetData16(HE* action, int32_t offset, int16_t value) {
  if (!action || !data_field(offset, 2)) return;
  action->data[offset] = uint8_t(uint16_t(value));
  action->data[offset + 1] = uint8_t(uint16_t(value) >> 8);
}
gm_Date he_GetDataDate(const HE* action, int32_t offset) {
  gm_Date d{};
  if (action && data_field(offset, int32_t(sizeof d))) memcpy(&d, action->data + offset, sizeof d);
  return d;
}
void he_SetDataDate(HE* action, int32_t offset, const gm_Date* date) {
  if (action && date && data_field(offset, int32_t(sizeof *date))) memcpy(action->data + offset, date, sizeof *date);
}

float he_GetDataFloat(const HE* action, int32_t offset) {
  const int32_t bits = he_GetData32(action, offset);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}
void he_SetDataFloat(HE* action, int32_t offset, float value) {
  int32_t bits;
  memcpy(&bits, &value, sizeof bits);
  he_SetData32(action, offset, bits);
}

int32_t he_CheckedIndex(int32_t value, int32_t size) { return value >= 0 && value < size ? value : -1; }

uint32_t he_StateCrc() {
  uint32_t crc = 0;
  for (int32_t rank = 0; rank < order_count; ++rank) {
    const HE& a = he_Table[order[rank]];
    if ((a.flags & HE_FLAG_RESTRICTED) || a.phase < 0) continue;
    // The item effect over a building (118) is made on every machine but ends on each by its
    // own particle system: a machine without a screen ends it at once.
    if (a.type == kTypeItemEffect) continue;
    he_StateRecord shared{};
    shared.serial = a.serial;
    shared.character_id = a.character_id;
    memcpy(shared.param, a.param, sizeof shared.param);
    memcpy(shared.participant, a.participant, sizeof shared.participant);
    shared.character_slot = a.character_slot;
    shared.type = a.type;
    shared.flags = uint8_t(a.flags & ~HE_FLAG_FOLLOWER) | ((a.flags & HE_FLAG_FOLLOWER) ? HE_FLAG_DECIDING : 0);
    crc = gm_CrcRecord(crc, GM_CRC_HANDLUNGEN, a.serial, &shared, sizeof shared);
  }
  return crc;
}
