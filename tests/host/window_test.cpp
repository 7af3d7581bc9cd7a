/*
 * Runs headless windows through the host API and checks what comes back: posted messages,
 * activation changes, the call record and the sleep of an idle pump. The tests post or inject
 * first and then call host_WindowPump, which gives 1 while the window goes on and 0 once a quit is
 * taken. The callbacks write to file-level variables, which a test clears before it registers its
 * callback.
 */
#include "host/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::vector<uint32_t> delivered;

// Folds the message and both parameters into one number, so one comparison checks order and
// arguments together: message 200 with 1 and 2 is kept as 203.
void record(host_Window*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  delivered.push_back(message + uint32_t(wparam) + uint32_t(lparam));
}

TEST(WindowPosted, DeliveredInOrderAtThePumpUntilTheQueueIsFull) {
  host_Window* w = host_WindowOpen("posted", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  delivered.clear();
  host_WindowSetMessageProc(w, record);
  for (int i = 0; i < HOST_WINDOW_MAX_POSTED; i++) EXPECT_EQ(host_WindowPostMessage(w, 100 * i, 1, 2), 1);
  // The queue is full, so this post is refused; the size check after the pump shows that it left
  // nothing behind.
  EXPECT_EQ(host_WindowPostMessage(w, 7, 0, 0), 0);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(host_WindowPump(w), 1);
  ASSERT_EQ(delivered.size(), size_t(HOST_WINDOW_MAX_POSTED));
  for (int i = 0; i < HOST_WINDOW_MAX_POSTED; i++) EXPECT_EQ(delivered[i], uint32_t(100 * i + 3));
  EXPECT_EQ(host_WindowPostMessage(w, 7, 0, 0), 1);
  host_WindowClose(w);
  EXPECT_EQ(host_WindowPostMessage(w, 7, 0, 0), 0);
}

} // namespace

namespace {

std::vector<int> activations;
void on_activate(host_Window*, int active) { activations.push_back(active); }

// Focus and minimising both move the activation; repeats are not passed on.
TEST(WindowActivation, FocusAndMinimiseDeactivateAndActivateOnce) {
  host_Window* w = host_WindowOpen("activation", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  activations.clear();
  host_WindowSetActivateProc(w, on_activate);
  // The loss of focus reports 0, minimising then changes nothing, restoring reports 1 without a
  // focus event, the focus event repeats that, and the last minimise reports 0.
  host_WindowInjectActivate(w, 0);
  host_WindowInjectMinimise(w, 1); // already inactive
  host_WindowInjectMinimise(w, 0);
  host_WindowInjectActivate(w, 1);
  host_WindowInjectMinimise(w, 1);
  EXPECT_EQ(host_WindowPump(w), 1);
  EXPECT_EQ(activations, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(host_WindowIsActive(w), 0);
  host_WindowInjectQuit(w);
  EXPECT_EQ(host_WindowCheckQuit(w, 10), 1); // seen before the pump takes it
  EXPECT_EQ(host_WindowPump(w), 0);
  host_WindowClose(w);
}

// The headless screen saver and window calls are counted for tests.
TEST(WindowRecord, ScreenSaverAndWindowCalls) {
  host_WindowResetRecord();
  EXPECT_EQ(host_ScreenSaverIsEnabled(), 1);
  host_ScreenSaverDisable();
  EXPECT_EQ(host_ScreenSaverIsEnabled(), 0);
  host_Window* w = host_WindowOpen("record", 64, 48, HOST_WINDOW_HEADLESS);
  host_WindowShowCursor(w, 0);
  host_WindowMinimise(w);
  host_WindowClose(w);
  host_ScreenSaverEnable();
  const host_WindowCalls* r = host_WindowRecord();
  EXPECT_EQ(r->saver_queries, 2);
  EXPECT_EQ(r->saver_disables, 1);
  EXPECT_EQ(r->saver_enables, 1);
  EXPECT_EQ(r->saver_enabled, 1);
  EXPECT_EQ(r->opens, 1);
  EXPECT_EQ(r->closes, 1);
  EXPECT_EQ(r->minimises, 1);
  EXPECT_EQ(r->cursor_hides, 1);
}

// An inactive headless window's pump sleeps until the next injected event or quit request,
// which another thread may give.
std::mutex idle_lock;
std::condition_variable idle_cv;
// Guarded by idle_lock while the pump thread runs; the test's plain reset comes before that thread
// starts.
int idle_waits = 0;
void on_idle(host_Window*) {
  {
    std::lock_guard<std::mutex> lock(idle_lock);
    ++idle_waits;
  }
  idle_cv.notify_all();
}

TEST(WindowIdle, AnInactivePumpWaitsForTheNextEventFromAnotherThread) {
  struct Case {
    const char* what;
    void (*wake)(host_Window*);
    int pumped, active;
  } cases[] = {
      {"quit", host_WindowInjectQuit, 0, 0},
      {"quit request", host_WindowRequestQuit, 0, 0},
      {"activation", [](host_Window* w) { host_WindowInjectActivate(w, 1); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_Window* w = host_WindowOpen("idle", 64, 48, HOST_WINDOW_HEADLESS);
    ASSERT_NE(w, nullptr);
    host_WindowInjectActivate(w, 0);
    ASSERT_EQ(host_WindowPump(w), 1);
    ASSERT_EQ(host_WindowIsActive(w), 0);
    idle_waits = 0;
    host_WindowSetIdleWaitProc(on_idle);
    std::atomic<bool> stop{false};
    // A plain int will do: the pump thread writes it and the test reads it after the join. stop is
    // atomic because both threads use it at once.
    int pumped = -1;
    std::thread pump([&] {
      // The wait is bounded; a slow wake is one more round.
      do pumped = host_WindowPump(w);
      while (pumped == 1 && !host_WindowIsActive(w) && !stop);
    });
    bool waited;
    {
      std::unique_lock<std::mutex> lock(idle_lock);
      // The count is tested under the lock, so a wait that began before this line is not missed
      // and a spurious wake does not pass.
      waited = idle_cv.wait_for(lock, std::chrono::seconds(60), [] { return idle_waits > 0; });
    }
    EXPECT_TRUE(waited);
    if (waited) c.wake(w);
    // If the pump never waited, no wake is sent and stop ends its loop, so that join can return.
    // After a wake the loop ends by itself, on a result of 0 or on the window turning active.
    stop = !waited;
    pump.join();
    host_WindowSetIdleWaitProc(nullptr);
    if (waited) {
      EXPECT_EQ(pumped, c.pumped);
      EXPECT_EQ(host_WindowIsActive(w), c.active);
    }
    host_WindowClose(w);
  }
}

} // namespace

