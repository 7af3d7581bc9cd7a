#include "platform/tb.h"

#include "host/system.h"
#include "host/timer.h"
#include "platform/err.h"
#include "platform/rnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

std::atomic<uint32_t> runs[4];
std::atomic<uint32_t> last_tick[4];

template <int I>
void counter() {
  runs[I].fetch_add(1);
  last_tick[I].store(tb_Ticks.load());
}

// Time base stepped by hand: no timer thread, every event is a call of tb_TimerProc.
struct TimeBase : ::testing::Test {
  void SetUp() override {
    host_TimerSetManual(true);
    tb_Reset();
    for (int i = 0; i < 4; ++i) runs[i] = 0, last_tick[i] = 0;
  }
  void TearDown() override {
    tb_Reset();
    err_Stop();
  }
  static void step(uint32_t events) {
    for (uint32_t i = 0; i < events; ++i) tb_TimerProc();
  }
  // The error handler shows err_Message texts as recorded boxes.
  static void record_messages() {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start([] {}, [](int) {}, nullptr, ERR_FLAG_MSGBOX);
  }
};

TEST_F(TimeBase, DivisorsRunAtTheirTicks) {
  struct Case {
    uint32_t divisor;
    uint32_t events;
    uint32_t runs;
    uint32_t last_tick;
  };
  const Case cases[] = {
      {7, 71, 11, 70},  // ticks 0, 7, ..., 70
      {71, 71, 1, 0},   // only tick 0
      {71, 72, 2, 71},
      {70, 141, 3, 140},
      {1, 10, 10, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    tb_Reset();
    runs[0] = 0;
    ASSERT_EQ(tb_OpenFunction(counter<0>, c.divisor), 1);
    step(c.events);
    EXPECT_EQ(runs[0], c.runs);
    EXPECT_EQ(last_tick[0], c.last_tick);
    EXPECT_EQ(tb_Ticks, c.events);
    EXPECT_EQ(tb_Calls, c.events);
  }
  // Ticks 0, 3, 6 of the first nine are multiples of 3.
  tb_Reset();
  step(9);
  EXPECT_EQ(tb_Thirds, 3u);
}

TEST_F(TimeBase, FreezeStopsTicksButNotCalls) {
  ASSERT_EQ(tb_OpenFunction(counter<0>, 5), 1);
  step(3); // ticks 0..2: ran at 0
  tb_Frozen = 1;
  step(10);
  EXPECT_EQ(tb_Ticks, 3u);
  EXPECT_EQ(tb_Calls, 13u);
  EXPECT_EQ(runs[0], 1u);
  tb_Frozen = 0;
  step(3); // ticks 3, 4, 5: runs at 5
  EXPECT_EQ(tb_Ticks, 6u);
  EXPECT_EQ(runs[0], 2u);
  EXPECT_EQ(last_tick[0], 5u);
}

TEST_F(TimeBase, PausedProcedureResumesAtItsNextTick) {
  ASSERT_EQ(tb_OpenFunction(counter<0>, 7), 1);
  ASSERT_EQ(tb_OpenFunction(counter<1>, 7), 1);
  step(3);
  EXPECT_EQ(tb_PauseFunction(counter<0>, 1), 1);
  EXPECT_EQ(tb_IsFunctionPaused(counter<0>), 1);
  EXPECT_EQ(tb_IsFunctionPaused(counter<1>), 0);
  step(17); // ticks 3..19: the other one runs at 7 and 14
  EXPECT_EQ(runs[0], 1u);
  EXPECT_EQ(runs[1], 3u);
  EXPECT_EQ(tb_PauseFunction(counter<0>, 0), 1);
  EXPECT_EQ(tb_IsFunctionPaused(counter<0>), 0);
  step(2); // ticks 20, 21
  EXPECT_EQ(runs[0], 2u);
  EXPECT_EQ(last_tick[0], 21u);

  EXPECT_EQ(tb_CloseFunction(counter<0>), 1);
  EXPECT_EQ(tb_CloseFunction(counter<0>), 0);
  EXPECT_EQ(tb_PauseFunction(counter<0>, 1), 0);
  EXPECT_EQ(tb_IsFunctionPaused(counter<0>), 0);
  step(7);
  EXPECT_EQ(runs[0], 2u);
  EXPECT_EQ(runs[1], 5u);
}

TEST_F(TimeBase, ThirtyThirdRegistrationFails) {
  record_messages();
  // The same procedure twice takes two slots.
  for (int i = 0; i < TB_MAX_PROCS; ++i) ASSERT_EQ(tb_OpenFunction(counter<0>, 1), 1);
  EXPECT_EQ(host_MessageBoxCount(), 0);
  EXPECT_EQ(tb_OpenFunction(counter<1>, 1), 0);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_EQ(std::string(host_MessageBoxText(0)), "tb_OpenFunction: Too many TimeBaseProcs!");
  step(1);
  EXPECT_EQ(runs[0], uint32_t(TB_MAX_PROCS));
  EXPECT_EQ(runs[1], 0u);
  // A free slot takes the next one.
  EXPECT_EQ(tb_CloseFunction(counter<0>), 1);
  EXPECT_EQ(tb_OpenFunction(counter<1>, 1), 1);
}

TEST_F(TimeBase, BadDivisorAndPeriodAreRefused) {
  record_messages();
  EXPECT_EQ(tb_OpenFunction(counter<0>, 0), 0);
  EXPECT_EQ(host_MessageBoxCount(), 1);
  EXPECT_EQ(tb_OpenFunction(nullptr, 7), 0);
  step(1);
  EXPECT_EQ(runs[0], 0u);

  EXPECT_EQ(tb_Open(0, 0), 0);
  EXPECT_EQ(tb_IsOpen(), 0);
  EXPECT_EQ(tb_Open(HOST_TIMER_MAX_PERIOD_MS + 1, 0), 0);
  EXPECT_EQ(tb_IsOpen(), 0);
  EXPECT_EQ(tb_Open(1, 0), 1);
  EXPECT_EQ(tb_Open(14, 0), 0); // one timer at a time
  tb_Close();
  EXPECT_EQ(tb_IsOpen(), 0);
  tb_Close(); // harmless
}

TEST_F(TimeBase, OpenSeedsTheGeneratorFromTheClock) {
  rnd_Seed(0);
  uint32_t before = host_TimeGetTime();
  ASSERT_EQ(tb_Open(14, 0), 1);
  uint32_t after = host_TimeGetTime();
  EXPECT_LE(rnd_GetState() - before, after - before); // wraps alike
}

// An event running on another thread: closing or pausing its procedure waits for it.
TEST_F(TimeBase, CloseWaitsForTheRunningEvent) {
  static std::atomic<int> entered, release, calling, closed, closed_early;
  entered = release = calling = closed = closed_early = 0;
  tb_Proc slow = [] {
    entered = 1;
    while (!release) std::this_thread::yield();
    closed_early = closed.load();
  };
  ASSERT_EQ(tb_OpenFunction(slow, 1), 1);
  std::thread event([] { tb_TimerProc(); });
  while (!entered) std::this_thread::yield();
  std::thread closer([slow] {
    calling = 1;
    EXPECT_EQ(tb_CloseFunction(slow), 1);
    closed = 1;
  });
  while (!calling) std::this_thread::yield();
  for (int i = 0; i < 10000; ++i) std::this_thread::yield(); // time for a close that would not wait
  release = 1;
  event.join();
  closer.join();
  EXPECT_EQ(closed_early, 0);
  step(1);
  EXPECT_EQ(tb_Calls, 2u);
  EXPECT_EQ(entered, 1);
}

// A procedure may remove itself from inside the event without waiting on itself.
TEST_F(TimeBase, ProcedureClosesItself) {
  static tb_Proc self;
  self = [] {
    runs[2].fetch_add(1);
    tb_CloseFunction(self);
  };
  ASSERT_EQ(tb_OpenFunction(self, 1), 1);
  step(3);
  EXPECT_EQ(runs[2], 1u);
}

// The real timer thread, periodic and one-shot: it advances within a generous limit and
// stands still once closed.
TEST_F(TimeBase, RealTimerAdvances) {
  host_TimerSetManual(false);
  for (int one_shot : {0, 1}) {
    SCOPED_TRACE(one_shot);
    tb_Reset();
    runs[0] = 0;
    ASSERT_EQ(tb_OpenFunction(counter<0>, 1), 1);
    ASSERT_EQ(tb_Open(1, one_shot), 1);
    EXPECT_TRUE(host_TimerRunning());
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tb_Ticks < 5 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tb_Close();
    EXPECT_FALSE(host_TimerRunning());
    EXPECT_GE(tb_Ticks, 5u);
    uint32_t calls = tb_Calls;
    EXPECT_EQ(runs[0], tb_Ticks.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tb_Calls, calls);
  }
  host_TimerSetManual(true);
}

} // namespace
