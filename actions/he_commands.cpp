// Executors of the action command (28) and the action-change command (29): the only ways the
// action table changes in a game. Each checks everything the peer sent (payload lengths, type,
// flag value, texts within the payload, the serial) before it changes anything.
#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "platform/mem.h"
#include "units/net/net.h"

namespace {

constexpr int kSerial = 16;     // command 29: record offsets
constexpr int kDates = 20;
constexpr int kPhase = 62;
constexpr int kKeptWord = 16;   // type data of types 12 and 13: this machine's own word
constexpr uint8_t kKeepsWord[] = {12, 13};

bool request_flags(uint8_t flags) {
  switch (flags) {
    case 0x01: case 0x02: case 0x09: case 0x0a: case 0x11: case 0x12: return true;
    default: return false;
  }
}

// Bytes of one terminated text at the front of the span, 0 when it has no terminator.
uint32_t text_bytes(const uint8_t* at, uint32_t avail) {
  const void* zero = memchr(at, 0, avail);
  return zero ? uint32_t(static_cast<const uint8_t*>(zero) - at) + 1 : 0;
}

// The bytes of a message box's texts behind the request (one, or two when the box flags
// ask for it), each with its terminator; 0 when they do not lie whole in the payload.
uint32_t message_texts(const uint8_t* payload, uint32_t length, uint8_t box_flags) {
  if (length <= uint32_t(HE_REQUEST_SIZE)) return 0;
  const uint8_t* at = payload + HE_REQUEST_SIZE;
  uint32_t avail = length - HE_REQUEST_SIZE;
  uint32_t first = text_bytes(at, avail);
  if (!first) return 0;
  uint32_t total = first;
  if (box_flags & HE_BOX_SECOND_TEXT) {
    uint32_t second = text_bytes(at + first, avail - first);
    if (!second) return 0;
    total += second;
  }
  return total <= uint32_t(CM_HE_TEXT_MAX) ? total : 0;
}

} // namespace

int32_t cm_ExAllocHE(cm_Command* cmd, cm_RequestSlot* slot) {
  const uint8_t* payload = cm_LongPayloadData(HE_REQUEST_SIZE);
  if (!cmd || !payload) return 0;
  HE_request request;
  memcpy(&request, payload, sizeof request);
  // Type 0 would fill a slot that counts as free; 29 has no handlers.
  if (request.type == HE_NULL || request.type == HE_GEB_VERMIETEN_DUMMY || request.type >= HE_TYPES) return 0;
  // A plain event-bar or round action would run at frame or round-start times on every machine.
  if (!request_flags(request.flags)) return 0;
  uint32_t text_length = 0;
  if (request.type == HE_MESSAGEBOX) {
    text_length = message_texts(payload, cm_LongPayloadLength, request.data[HE_DATA_BOX_FLAGS]);
    if (!text_length) return 0;
  }
  if (nt_Socket >= 0) {
    if (request.flags & HE_FLAG_RESTRICTED) {
      const gm_Character* person = gm_FindCharacter(request.person_id);
      if (!person || person->kind == 7) return 0;
      if (person->kind != 6 && !slot) return 0;
    }
    if (!slot && (request.flags & HE_FLAG_DECIDING))
      request.flags = uint8_t((request.flags & ~(HE_FLAG_DECIDING | HE_FLAG_FOLLOWER)) | HE_FLAG_FOLLOWER);
  }
  // Serials are unique: one the table already holds would make command 29 ambiguous.
  if (he_FindSerial(he_NextSerial)) return 0;
  he_CreateResult result;
  HE* action = he_Create(&request, &result);
  if (result == HE_FREED_AT_ONCE) {
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
    return 0;
  }
  if (!action) return 0;
  if (action->type == HE_MESSAGEBOX) {
    action->text = static_cast<char*>(m_alloc_debug(text_length, "messagebox"));
    if (action->text) {
      memcpy(action->text, payload + HE_REQUEST_SIZE, text_length);
      action->text_length = int32_t(text_length);
    }
  }
  cm_SlotDone(slot, CM_RESULT_HE, he_ToRef(action));
  return 0;
}

int32_t cm_ExSetHE(cm_Command* cmd, cm_RequestSlot* slot) {
  const uint8_t* data = cm_LongPayloadData(HE_TYPE_DATA_SIZE);
  if (!cmd || !data) return 0;
  HE* action = he_FindSerial(cm_Get32(cmd, kSerial));
  if (!action) return 0;
  gm_Date* dates[3] = {&action->start_date, &action->next_run, &action->work_date};
  for (int i = 0; i < 3; ++i)
    memcpy(dates[i], cmd->payload + (kDates - CM_PAYLOAD) + 14 * i, sizeof(gm_Date));
  action->phase = int8_t(cm_Get8(cmd, kPhase));
  // Types 12 and 13 keep one word of their own per machine (a side block's handle, this
  // machine's stage script); the deciding copy's change must not overwrite it.
  uint8_t kept[4];
  memcpy(kept, action->data + kKeptWord, sizeof kept);
  memcpy(action->data, data, HE_TYPE_DATA_SIZE);
  for (uint8_t t : kKeepsWord)
    if (action->type == t) memcpy(action->data + kKeptWord, kept, sizeof kept);
  cm_SlotDone(slot, CM_RESULT_HE, he_ToRef(action));
  return 0;
}
