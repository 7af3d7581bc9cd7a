// Queues and loop-back: numbering, long payloads, refusals, the receive pool, the echo.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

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


// A round's stream may hold more records than the receive buffers. Below the reserve the
// receiving leaves the rest in the socket until commands have run (before, it read on until no
// buffer was free and closed the connection); a pass that waits for a part behind them still
// gets it, one record a call.
void listed_add(const cm_Command& c) { ASSERT_EQ(cm_AddToReceived(&c), 0); }

class Flow : public Layer {
 protected:
  void SetUp() override {
    Layer::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
    nt_Socket = fds[0];
  }
  void TearDown() override {
    if (nt_Socket == fds[0]) nt_Socket = -1;
    close(fds[1]);
    if (!nt_ConnLost) close(fds[0]);
    nt_ConnLost = 0;
    Layer::TearDown();
  }
  void Send(cm_Command c) {
    c.length = cm_GetCommandSize(&c);
    ASSERT_EQ(write(fds[1], &c, c.length), ssize_t(c.length));
  }
  // Pumps until the count of commands ran (everything is in the socket already).
  void PumpUntil(size_t count) {
    for (int i = 0; i < 100000 && ran().size() < count && !nt_ConnLost; ++i) {
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
  }
  int fds[2] = {-1, -1};
};

TEST_F(Flow, RecordsBeyondTheReserveWaitInTheSocket) {
  const int listed = CM_RECEIVE_BUFFERS - 20, sent = 200;
  for (int i = 0; i < listed; ++i) listed_add(cmt::arrived(49, 2, i + 1, 0, i));
  for (int i = 0; i < sent; ++i) Send(cmt::arrived(49, 2, listed + i + 1, 0, listed + i));
  cm_ReceiveCommands();
  EXPECT_EQ(nt_ConnLost, 0);
  EXPECT_EQ(cm_ReceivedCount(), listed); // nothing taken below the reserve
  PumpUntil(size_t(listed + sent));
  EXPECT_EQ(nt_ConnLost, 0);
  ASSERT_EQ(ran().size(), size_t(listed + sent));
  for (int i = 0; i < listed + sent; ++i) ASSERT_EQ(ran()[size_t(i)].word, i);
}

TEST_F(Flow, APartBehindTheReserveStillComes) {
  // The head waits for its part; the buffers are down to the reserve behind it.
  listed_add(cmt::arrived(38, 1, 5, 6));
  const int listed = CM_RECEIVE_BUFFERS - CM_RECEIVE_RESERVE;
  for (int i = 1; i < listed; ++i) listed_add(cmt::arrived(49, 2, i, 0, i));
  cm_ExecCommand();
  EXPECT_TRUE(ran().empty());
  for (int i = 0; i < 40; ++i) Send(cmt::arrived(49, 3, i + 1, 0, listed + i));
  Send(cmt::part(1, 6, 0, 50));
  PumpUntil(size_t(listed + 40));
  EXPECT_EQ(nt_ConnLost, 0);
  ASSERT_EQ(ran().size(), size_t(listed + 40));
  EXPECT_EQ(ran()[0].Count, 5);
  EXPECT_EQ(ran()[0].long_length, 50u);
}

} // namespace
