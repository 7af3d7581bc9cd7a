// The command connection on loopback: framing, partial records, closes and counters.
#include "units/net/net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/units/net/loopback.h"

namespace {

constexpr uint8_t kFill = 0xAA;

struct Record {
  alignas(8) uint8_t bytes[NT_RECORD_SIZE];
  cm_Command* cmd() { return reinterpret_cast<cm_Command*>(bytes); }
};

// A connected pair: the layer's socket and the peer's end.
class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    nt_Reset();
    uint16_t port = 0;
    listen_fd_ = lb::listen_tcp(&port);
    ASSERT_GE(listen_fd_, 0);
    ASSERT_GE(nt_Connect("127.0.0.1", port), 0);
    peer_ = lb::accept_one(listen_fd_);
    ASSERT_GE(peer_, 0);
    memset(rec_.bytes, kFill, sizeof rec_.bytes);
    nt_RecvCmd = rec_.cmd();
  }
  void TearDown() override {
    nt_Reset();
    if (peer_ >= 0) close(peer_);
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  // Lets the bytes reach the layer's socket before it is polled.
  void deliver(const uint8_t* data, size_t n) {
    ASSERT_TRUE(lb::send_all(peer_, data, n));
    ASSERT_TRUE(lb::wait_readable(nt_Socket));
  }
  int listen_fd_ = -1;
  int peer_ = -1;
  Record rec_;
};

TEST(NetConnect, NullHostMakesNoConnection) {
  nt_Reset();
  EXPECT_EQ(nt_Connect(nullptr, NT_DEFAULT_PORT), -1);
  EXPECT_EQ(nt_Socket, -1);
  EXPECT_EQ(nt_ConnLost, 0);
  EXPECT_EQ(nt_Send(), 1);
  EXPECT_EQ(nt_Recv(), 1);
}

TEST(NetConnect, RefusedConnectFails) {
  nt_Reset();
  uint16_t port = 0;
  // Bound without listening: connections are refused, and no server of another test can
  // take the port meanwhile.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = lb::loopback(0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  port = lb::port_of(fd);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(nt_Connect("127.0.0.1", port), -1);
  close(fd);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(nt_Socket, -1);
  EXPECT_LT(ms, NT_CONNECT_WAIT_MS + 500); // refused at once, never taken for a connection
  EXPECT_EQ(nt_LostCause, NT_LOST_ERROR);
  EXPECT_EQ(nt_LostError, 10061u);
  EXPECT_STREQ(nt_ErrorName(nt_LostError), "WSAECONNREFUSED");
}

// A peer may send any running number: the last one at the top of the range, then another.
TEST_F(Connection, RunningNumbersAtTheTopOfTheRangeAreNoFault) {
  nt_LastRequCount = INT32_MAX;
  uint8_t rec[145];
  lb::make_record(rec, 30, 30, 7, INT32_MAX);
  deliver(rec, 30);
  EXPECT_EQ(nt_Recv(), 0);
  EXPECT_EQ(nt_RecvCmd, nullptr);
  EXPECT_EQ(nt_LastRequCount, INT32_MAX);
}

TEST_F(Connection, RecordInThreePiecesCompletesOnThird) {
  uint8_t rec[145];
  lb::make_record(rec, 30, 30, 7, 1);
  for (int i = 16; i < 30; ++i) rec[i] = uint8_t(i);
  deliver(rec, 2);
  EXPECT_EQ(nt_Recv(), 0);
  EXPECT_NE(nt_RecvCmd, nullptr);
  deliver(rec + 2, 1);
  EXPECT_EQ(nt_Recv(), 0);
  EXPECT_NE(nt_RecvCmd, nullptr);
  deliver(rec + 3, 27);
  EXPECT_EQ(nt_Recv(), 0);
  EXPECT_EQ(nt_RecvCmd, nullptr);
  EXPECT_EQ(memcmp(rec_.bytes, rec, 30), 0);
  for (int i = 30; i < NT_WIRE_MAX; ++i) ASSERT_EQ(rec_.bytes[i], 0) << i; // the rest is zeroed
  for (int i = NT_WIRE_MAX; i < NT_RECORD_SIZE; ++i) ASSERT_EQ(rec_.bytes[i], kFill) << i; // the links untouched
  EXPECT_EQ(nt_TypeStats[30].recv_packets, 1u);
  EXPECT_EQ(nt_TotalStats.recv_bytes, 30u);
  EXPECT_EQ(nt_LastRequCount, 1);
}

// Own records as the command layer numbers them, sent whole and read by the peer.
void send_own(uint8_t type, int32_t count, uint8_t sub = 0) {
  Record out;
  lb::make_record(out.bytes, type, type == 32 ? 141 : 30, count & 0x7fff, count);
  out.bytes[16] = sub;
  nt_SendCmd = out.cmd();
  for (int i = 0; i < 1000 && nt_SendCmd; ++i) ASSERT_EQ(nt_Send(), 0);
  ASSERT_EQ(nt_SendCmd, nullptr);
}

// The game server holds a sync until every machine has sent one and relays the rest at once,
// so the sender's later records come back before its sync: no command was lost. A real gap,
// a record of another machine (slot -1) and a new connection's numbers are told apart.
TEST_F(Connection, OwnRecordsBehindAHeldSyncAreNoLostCommands) {
  struct Back {
    int32_t count;
    uint8_t type, sub;
    int32_t slot;
  };
  struct Case {
    const char* what;
    std::vector<int32_t> syncs_sent; // running numbers of own syncs among 1 .. 8 sent
    std::vector<Back> back;
    int32_t lost, last;
  };
  const Case cases[] = {
      {"in order", {2}, {{1, 30, 0, 1}, {2, 32, 14, 2}, {3, 30, 0, 3}}, 0, 3},
      {"behind one held sync", {2}, {{1, 30, 0, 1}, {3, 30, 0, 3}, {4, 30, 0, 4}, {2, 32, 14, 2}}, 0, 4},
      {"behind two held syncs", {2, 3}, {{1, 30, 0, 1}, {4, 30, 0, 4}, {2, 32, 14, 2}, {3, 32, 14, 3}}, 0, 4},
      {"others between", {2}, {{1, 30, 0, 1}, {9, 30, 0, -1}, {3, 30, 0, 3}, {2, 32, 14, 2}}, 0, 3},
      {"a lost command", {2}, {{1, 30, 0, 1}, {2, 32, 14, 2}, {4, 30, 0, 4}}, 1, 4},
      {"a lost command behind a sync", {2}, {{1, 30, 0, 1}, {4, 30, 0, 4}, {2, 32, 14, 2}}, 1, 4},
      {"a sync that was never sent", {}, {{1, 30, 0, 1}, {3, 30, 0, 3}, {2, 32, 14, 2}}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (int32_t n = 1; n <= 8; ++n) {
      bool sync = std::find(c.syncs_sent.begin(), c.syncs_sent.end(), n) != c.syncs_sent.end();
      send_own(sync ? 32 : 30, n, sync ? 14 : 0);
      uint8_t got[145];
      ASSERT_GT(lb::recv_record(peer_, got), 0);
    }
    for (const Back& b : c.back) {
      uint8_t rec[145];
      lb::make_record(rec, b.type, b.type == 32 ? 141 : 30, b.slot, b.count);
      rec[16] = b.sub;
      deliver(rec, rec[1]);
      nt_RecvCmd = rec_.cmd();
      ASSERT_EQ(nt_Recv(), 0);
      ASSERT_EQ(nt_RecvCmd, nullptr);
    }
    EXPECT_EQ(nt_LostCommands, c.lost);
    EXPECT_EQ(nt_LastRequCount, c.last);
  }
}

// The command layer numbers every game's records from 1 again.
TEST_F(Connection, ANewConnectionCountsFromTheStart) {
  nt_LastRequCount = 40;
  ASSERT_GE(nt_Connect("127.0.0.1", lb::port_of(listen_fd_)), 0);
  close(peer_);
  peer_ = lb::accept_one(listen_fd_);
  ASSERT_GE(peer_, 0);
  nt_RecvCmd = rec_.cmd();
  uint8_t rec[145];
  lb::make_record(rec, 3, 20, 1, 1);
  deliver(rec, 20);
  ASSERT_EQ(nt_Recv(), 0);
  EXPECT_EQ(nt_LostCommands, 0);
  EXPECT_EQ(nt_LastRequCount, 1);
}

TEST_F(Connection, PeerCloseGivesLostConnection) {
  close(peer_);
  peer_ = -1;
  ASSERT_TRUE(lb::wait_readable(nt_Socket));
  EXPECT_EQ(nt_Recv(), 1);
  EXPECT_EQ(nt_Socket, -1);
  EXPECT_EQ(nt_ConnLost, 1);
  EXPECT_EQ(nt_LostCause, NT_LOST_CLOSED);
  EXPECT_EQ(nt_Send(), 1);
}

TEST_F(Connection, OwnDisconnectIsTold) {
  nt_Disconnect();
  EXPECT_EQ(nt_LostCause, NT_LOST_LOCAL);
  ASSERT_GE(nt_Connect("127.0.0.1", lb::port_of(listen_fd_)), 0); // a new connection starts clean
  EXPECT_EQ(nt_LostCause, NT_LOST_NONE);
}

// The claim is one whole type-4 record of 17 bytes with the count as its flag byte.
TEST_F(Connection, PlayerClaimGoesOutWhole) {
  EXPECT_EQ(nt_SendPlayerClaim(3), 1);
  EXPECT_EQ(nt_SendCmd, nullptr);
  uint8_t got[145];
  ASSERT_EQ(lb::recv_record(peer_, got), 17);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[16], 3);
  Record busy;
  lb::make_record(busy.bytes, 30, 30, 1, 1);
  nt_SendCmd = busy.cmd(); // a record on its way is not cut into
  EXPECT_EQ(nt_SendPlayerClaim(3), 0);
  nt_SendCmd = nullptr;
}

// The server's refusal: sub-type 7 of its own, with the game's count and the claimed one.
Record refusal(int players, int claimed, uint8_t sender = 0, uint8_t sub = 7, uint16_t length = 141) {
  Record r;
  lb::make_record(r.bytes, 32, length, -1, 0);
  r.bytes[3] = sender;
  r.bytes[16] = sub;
  lb::put32(r.bytes + 17, players);
  lb::put32(r.bytes + 21, claimed);
  return r;
}

TEST(NetClaim, OnlyTheServersRefusalOfThisClaimCounts) {
  struct Case {
    const char* what;
    Record rec;
    int claimed;
    int32_t players;
  };
  Case cases[] = {
      {"too few", refusal(3, 2), 2, 3},
      {"too many", refusal(3, 4), 4, 3},
      {"another machine's claim", refusal(3, 4), 2, 0},
      {"the same count", refusal(3, 3), 3, 0},
      {"a count no game has", refusal(9, 2), 2, 0},
      {"a negative count", refusal(-3, 2), 2, 0},
      {"relayed from a machine", refusal(3, 2, 2), 2, 0},
      {"another sub-type", refusal(3, 2, 0, 2), 2, 0},
      {"another length", refusal(3, 2, 0, 7, 17), 2, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nt_RefusedPlayers(c.rec.cmd(), c.claimed), c.players);
  }
  EXPECT_EQ(nt_RefusedPlayers(nullptr, 2), 0);
}

TEST_F(Connection, BadHeaderClosesConnection) {
  struct Case {
    uint8_t type;
    uint16_t length;
  };
  const Case cases[] = {{96, 20}, {255, 20}, {3, 0}, {3, 2}, {3, 146}, {3, 153}, {3, 0xffff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " length " << c.length);
    TearDown();
    SetUp();
    uint8_t data[160];
    memset(data, 0x55, sizeof data);
    data[0] = c.type;
    lb::put16(data + 1, c.length);
    deliver(data, sizeof data);
    EXPECT_EQ(nt_Recv(), 1);
    EXPECT_EQ(nt_Socket, -1);
    EXPECT_EQ(nt_ConnLost, 1);
    EXPECT_EQ(nt_LostCause, NT_LOST_FRAMING);
    for (int i = NT_HEADER_SIZE; i < NT_RECORD_SIZE; ++i) ASSERT_EQ(rec_.bytes[i], kFill) << i;
  }
}

TEST_F(Connection, SendDeliversWholeRecordAndCounts) {
  Record out;
  lb::make_record(out.bytes, 39, 24, 3, 2);
  nt_SendCmd = out.cmd();
  for (int i = 0; i < 1000 && nt_SendCmd; ++i) ASSERT_EQ(nt_Send(), 0);
  EXPECT_EQ(nt_SendCmd, nullptr);
  uint8_t got[145];
  ASSERT_EQ(lb::recv_record(peer_, got), 24);
  EXPECT_EQ(memcmp(got, out.bytes, 24), 0);
  EXPECT_EQ(nt_TypeStats[39].send_packets, 1u);
  EXPECT_NE(strstr(nt_StatsText(), "Send: 1 Packets w/ 24 bytes"), nullptr);
}

TEST(NetErrors, PosixErrorsMapToTheLogCodes) {
  struct Case {
    int posix;
    uint32_t code;
  };
  const Case cases[] = {{ECONNRESET, 10054}, {EPIPE, 10054}, {EAGAIN, 10035},
                        {ETIMEDOUT, 10060}, {ENOTCONN, 10057}, {ECONNABORTED, 10053},
                        {ECONNREFUSED, 10061}};
  for (const Case& c : cases) EXPECT_EQ(nt_ErrorCode(c.posix), c.code) << c.posix;
}

TEST(NetBroadcast, SendsToTheConfiguredAddress) {
  nt_Reset();
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = lb::loopback(0);
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  nt_SetBroadcastAddress("127.0.0.1");
  nt_OpenBroadcast(lb::port_of(rx));
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  nt_SendBroadcast(data, sizeof data);
  ASSERT_TRUE(lb::wait_readable(rx));
  uint8_t got[64];
  EXPECT_EQ(recv(rx, got, sizeof got, 0), 10);
  EXPECT_EQ(memcmp(got, data, 10), 0);
  nt_CloseBroadcast();
  close(rx);
  nt_Reset();
}

} // namespace
