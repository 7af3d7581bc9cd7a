// Queues and loop-back: numbering, long payloads, refusals, the receive pool, the echo.
#include <cstring>

#include "tests/gamestate/commands/cm_fixture.h"

namespace {

using cmt::Layer;
using cmt::make;
using cmt::pump;
using cmt::ran;

TEST_F(Layer, SlotsWrapAt32768) {
  cm_RequestCount = 32766;
  cm_Command cmd = make(49);
  EXPECT_EQ(cm_AddRequest(&cmd), 32767);
  EXPECT_EQ(cm_AddRequest(&cmd), 0); // request 32768
  EXPECT_EQ(cm_AddRequest(&cmd), 1);
  EXPECT_EQ(int32_t(cm_SendRing[0].Count), 32768);
  EXPECT_EQ(cm_RequestSlots[1].state, CM_STATE_PENDING);
  EXPECT_EQ(int32_t(cm_RequestSlots[1].number), 1);
}

TEST_F(Layer, LongPayloadsSplitIntoPartsAndJoinBack) {
  struct Case {
    uint32_t length;
    int parts;
  };
  for (Case c : {Case{248, 2}, Case{1022, 8}, Case{0, 1}}) {
    SCOPED_TRACE(c.length);
    ran().clear();
    uint8_t data[CM_LONG_PAYLOAD_MAX];
    for (uint32_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i * 7 + c.length);
    ASSERT_EQ(cm_SetLongPayload(c.length, data), 1);
    EXPECT_EQ(cm_SetLongPayload(4, data), 0); // one at a time
    cm_MarkRequestsBegin();
    cm_Command cmd = make(38, 11);
    int32_t slot = cm_AddRequest(&cmd);
    cm_MarkRequestsEnd();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(cm_SendListCount(), 1 + c.parts);
    EXPECT_EQ(int32_t(cm_SendRing[slot].next_part), cm_SendRing[slot].Count + 1);
    pump();
    ASSERT_EQ(ran().size(), 1u);
    EXPECT_EQ(ran()[0].long_length, c.length);
    EXPECT_EQ(memcmp(cm_LongPayload, data, c.length), 0);
    EXPECT_EQ(cm_GetMarkedRequestsState(), 1); // the command and its parts are done
    EXPECT_EQ(cm_ReceivedCount(), 0);
  }
  EXPECT_EQ(cm_SetLongPayload(1023, nullptr), 0);
}

// The parts' entries are checked before anything is queued; a refusal drops the stage.
TEST_F(Layer, RefusedLongPayloadQueuesNothingAndIsNotCarriedOn) {
  cm_Command cmd = make(49);
  for (int i = 0; i < 32767; ++i) ASSERT_GE(cm_AddRequest(&cmd), 0); // entries 1 to 32767
  uint8_t data[300] = {};
  ASSERT_EQ(cm_SetLongPayload(sizeof data, data), 1);
  cm_Command with = make(38);
  EXPECT_EQ(cm_AddRequest(&with), -1); // entry 0 is free, its parts' entries are not
  EXPECT_EQ(cm_SendListCount(), 32767);
  EXPECT_EQ(cm_RequestCount, 32767);
  int32_t slot = cm_AddRequest(&with);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(int32_t(cm_SendRing[0].next_part), 0);
  EXPECT_EQ(cm_AddRequest(&cmd), -1); // the ring has wrapped onto queued commands
}

TEST_F(Layer, NoFreeReceiveBufferKeepsTheRestQueuedInOrder) {
  const int total = CM_RECEIVE_BUFFERS + 10;
  for (int i = 0; i < total; ++i) {
    cm_Command cmd = make(49, i);
    ASSERT_GE(cm_AddRequest(&cmd), 0);
  }
  EXPECT_EQ(cm_SendQueue(), 1);
  EXPECT_EQ(cm_SendListCount(), 10);
  EXPECT_EQ(cm_FreeCount(), 0);
  cm_ExecCommand();
  pump();
  ASSERT_EQ(ran().size(), size_t(total));
  for (int i = 0; i < total; ++i) ASSERT_EQ(ran()[size_t(i)].word, i);
}

TEST_F(Layer, EchoReturnsInLoopBack) {
  EXPECT_EQ(cm_Init(), 1);
  EXPECT_EQ(cm_ReceivedCount(), 0);
  EXPECT_EQ(cm_SendListCount(), 0);
  EXPECT_EQ(cm_RequestCount, 1);
  EXPECT_EQ(cm_PlayerId, -1);
}

// Unwritten bytes never travel from the ring: behind the wire length everything is zero.
TEST_F(Layer, QueuedRecordsCarryNothingBehindTheirLength) {
  cm_Command cmd = make(49, 5);
  memset(cmd.payload + 4, 0xAB, sizeof cmd.payload - 4);
  cmd.sender = 9;
  cmd.next_part = 77;
  int32_t slot = cm_AddRequest(&cmd);
  ASSERT_GE(slot, 0);
  const cm_Command& q = cm_SendRing[slot];
  EXPECT_EQ(int(q.length), 20);
  EXPECT_EQ(q.sender, 0);
  EXPECT_EQ(int32_t(q.next_part), 0);
  for (int i = 20; i < CM_WIRE_MAX; ++i) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&q)[i], 0) << i;
  cm_Command bad = make(96);
  EXPECT_EQ(cm_AddRequest(&bad), -1); // a type the server would cut the connection for
}

} // namespace
