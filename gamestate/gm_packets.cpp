// Field-change commands of the persons module, filled the way the packet builders lay them out.
#include "gamestate/gm_packets.h"

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"

namespace {

// Builds field-change commands in a local cm_Command and hands them to cm_AddRequest, whose result
// goes back to the caller. The value and delta senders share send_field and differ only in the
// type, 23 or 22; the float and deletion senders write fixed layouts of their own. The record
// itself is not touched here.
int32_t send_field(uint8_t type, int32_t record_id, int32_t offset, int32_t width, int32_t value) {
  if (width != 1 && width != 2 && width != 4) return -1;
  // The offset travels in 16 bits at byte 23, so a larger one is refused instead of being cut.
  if (offset < 0 || offset > 0xffff) return -1;
  cm_Command cmd;
  cm_ClearCommand(&cmd, type);
  cm_Put32(&cmd, 16, record_id);
  cm_Put8(&cmd, 20, 1); // one entry
  cm_Put8(&cmd, 21, uint8_t(width));
  cm_Put8(&cmd, 22, 1); // one element
  cm_Put16(&cmd, 23, uint16_t(offset));
  // The value takes width bytes from byte 25 on, low bits only: a delta of -1 at width 1 travels
  // as 255.
  if (width == 1) cm_Put8(&cmd, 25, uint8_t(value));
  else if (width == 2) cm_Put16(&cmd, 25, uint16_t(value));
  else cm_Put32(&cmd, 25, value);
  return cm_AddRequest(&cmd);
}

} // namespace

int32_t gm_SendValueField(int32_t record_id, int32_t offset, int32_t width, int32_t value) {
  return send_field(23, record_id, offset, width, value);
}

int32_t gm_SendDeltaField(int32_t record_id, int32_t offset, int32_t width, int32_t delta) {
  return send_field(22, record_id, offset, width, delta);
}

int32_t gm_SendAddFloat(int32_t record_id, int32_t offset, float value) {
  cm_Command cmd;
  cm_ClearCommand(&cmd, 26);
  cm_Put32(&cmd, 16, record_id);
  cm_Put32(&cmd, 20, offset);
  cm_PutFloat(&cmd, 24, value);
  return cm_AddRequest(&cmd);
}

int32_t gm_SendDeleteObjekt(int32_t holder_id, int32_t room_id, int32_t object_id) {
  cm_Command cmd;
  cm_ClearCommand(&cmd, 43);
  cm_Put32(&cmd, 16, holder_id);
  cm_Put32(&cmd, 20, room_id);
  cm_Put32(&cmd, 24, object_id);
  return cm_AddRequest(&cmd);
}
