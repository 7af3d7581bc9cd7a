// The network pump in the driver's process against a stand-in server on loopback: a command
// whose parts do not come holds the stream without the pump spinning, and the sender's next
// command settles it.
#include <gtest/gtest.h>

#include "gamestate/commands/cm_queue.h"
#include "tests/units/net/loopback.h"
#include "tools/driver/drv.h"
#include "tools/driver/drv_net.h"
#include "units/net/net.h"

namespace {

bool counted(void* calls) {
  ++*static_cast<int*>(calls);
  return false;
}

bool list_empty(void*) { return cm_ReceivedCount() == 0; }

class DriverPump : public ::testing::Test {
 protected:
  void SetUp() override {
    drv_StartServices();
    nt_Reset();
    cm_Start();
    uint16_t port = 0;
    listener_ = lb::listen_tcp(&port);
    ASSERT_GE(listener_, 0);
    ASSERT_TRUE(drv_NetConnect("127.0.0.1", port));
    peer_ = lb::accept_one(listener_);
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    drv_StopServices();
    if (peer_ >= 0) close(peer_);
    if (listener_ >= 0) close(listener_);
  }
  void relay(uint8_t type, uint16_t length, uint8_t sender, int32_t count, int32_t next_part) {
    uint8_t rec[145];
    lb::make_record(rec, type, length, -1, count);
    rec[3] = sender;
    lb::put32(rec + 12, next_part);
    ASSERT_TRUE(lb::send_all(peer_, rec, length));
  }
  int listener_ = -1, peer_ = -1;
};

TEST_F(DriverPump, AHeldStreamWaitsOnTheSocketAndTheSendersNextCommandFreesIt) {
  relay(38, 24, 1, 5, 6); // its parts never come
  relay(0, 145, 2, 1, 0); // another machine's command waits behind it
  // A pump that ran nothing waits on the socket: over a wait of 300 ms it comes back a few
  // times per DRV_NET_IDLE_MS, not as fast as the processor can loop.
  int calls = 0;
  EXPECT_FALSE(drv_NetPumpUntil(counted, &calls, 300, "a test"));
  EXPECT_EQ(cm_ReceivedCount(), 2);
  EXPECT_LT(calls, 300 / DRV_NET_IDLE_MS * 10);
  EXPECT_EQ(std::string(drv_NetFailure()).rfind("time-out: ", 0), 0u) << drv_NetFailure();
  // The same sender's next command without the part: the chain is dropped, everything runs.
  relay(0, 145, 1, 8, 0);
  EXPECT_TRUE(drv_NetPumpUntil(list_empty, nullptr, 10000, "a test"));
}

} // namespace
