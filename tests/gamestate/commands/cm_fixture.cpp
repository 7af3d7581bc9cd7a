#include "tests/gamestate/commands/cm_fixture.h"

#include "platform/mem.h"
#include "shell/shell_services.h"
#include "units/net/net.h"

namespace cmt {

std::vector<Ran>& ran() {
  static std::vector<Ran> log;
  return log;
}

int32_t record_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  ran().push_back({cmd->type, cmd->sender, cmd->Count, cm_Get32(cmd, CM_PAYLOAD), cm_LongPayloadLength, slot != nullptr});
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

cm_Command make(uint8_t type, int32_t word) {
  cm_Command c;
  cm_ClearCommand(&c, type);
  cm_Put32(&c, CM_PAYLOAD, word);
  return c;
}

cm_Command arrived(uint8_t type, uint8_t sender, int32_t count, int32_t next_part, int32_t word) {
  cm_Command c = make(type, word);
  c.sender = sender;
  c.slot = -1;
  c.Count = count;
  c.next_part = next_part;
  return c;
}

cm_Command part(uint8_t sender, int32_t count, int32_t next_part, int32_t total) {
  cm_Command c = arrived(7, sender, count, next_part);
  if (total >= 0) cm_Put16(&c, CM_PAYLOAD, uint16_t(total));
  return c;
}

void pump() {
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

void Layer::SetUp() {
  m_init(1024);
  nt_Reset();
  cm_Start();
  main_LeaveGame = 0;
  ran().clear();
  for (int t = 40; t < 60; ++t) cm_RegisterExecutor(t, record_exec);
  cm_RegisterExecutor(38, record_exec);
  cm_RegisterExecutor(28, record_exec);
}

void Layer::TearDown() {
  cm_Close();
  nt_Reset();
}

} // namespace cmt
