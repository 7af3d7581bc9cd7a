// The millisecond clock's fake for tests: it stands still until moved, and clearing it gives
// the monotonic clock back.
#include "host/timer.h"

#include <gtest/gtest.h>

namespace {

TEST(HostTimer, FakeClockMovesOnlyWhenTold) {
  uint32_t real = host_TimeGetTime();
  host_TimeSetFake(0xFFFFFF00u);
  EXPECT_EQ(host_TimeGetTime(), 0xFFFFFF00u);
  EXPECT_EQ(host_TimeGetTime(), 0xFFFFFF00u);
  host_TimeAdvanceFake(0x180); // wraps as the 32-bit clock does
  EXPECT_EQ(host_TimeGetTime(), 0x80u);
  host_TimeClearFake();
  EXPECT_GE(host_TimeGetTime() - real, 0u);
  EXPECT_LT(host_TimeGetTime() - real, 0x80000000u); // the monotonic clock again, not the fake
}

} // namespace
