// Multimedia timer stand-in. The thread sleeps to absolute deadlines of the monotonic clock,
// so the period does not drift with the time the procedure takes.
#include "host/timer.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace {

constexpr int64_t NS_PER_MS = 1000000;
// Longest single sleep: a stop request is seen at least this often.
constexpr int64_t SLICE_NS = 50 * NS_PER_MS;
// A thread that falls further behind than this many periods (a stopped process, a loaded
// machine) drops the events it missed instead of firing them in a burst.
constexpr int64_t MAX_LATE_PERIODS = 8;

std::atomic<int> manual_mode{-1}; // -1 not decided yet
std::mutex control;
pthread_t worker;
bool worker_joinable = false;
std::atomic<bool> running{false};
std::atomic<bool> stop_requested{false};
std::atomic<bool> rearm_requested{false};
uint32_t timer_period = 0;
bool timer_one_shot = false;
host_TimerProc timer_proc = nullptr;
thread_local bool on_timer_thread = false;
std::atomic<bool> fake_set{false};
std::atomic<uint32_t> fake_ms{0};

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sleeps until the deadline; false when a stop was asked for meanwhile.
bool sleep_until(int64_t deadline) {
  for (;;) {
    if (stop_requested.load()) return false;
    int64_t now = now_ns();
    if (now >= deadline) return true;
    int64_t target = deadline - now > SLICE_NS ? now + SLICE_NS : deadline;
    timespec ts;
    ts.tv_sec = time_t(target / 1000000000);
    ts.tv_nsec = long(target % 1000000000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr); // EINTR: sleep again
  }
}

void* run(void*) {
  on_timer_thread = true;
  const int64_t period = int64_t(timer_period) * NS_PER_MS;
  const int64_t start = now_ns();
  int64_t k = 1;
  int64_t deadline = start + period;
  while (sleep_until(deadline)) {
    timer_proc();
    if (timer_one_shot) {
      if (!rearm_requested.exchange(false)) break;
      deadline = now_ns() + period;
      continue;
    }
    ++k;
    int64_t now = now_ns();
    if (now - (start + k * period) > MAX_LATE_PERIODS * period) k = (now - start) / period + 1;
    deadline = start + k * period;
  }
  return nullptr;
}

void join_worker() {
  if (!worker_joinable) return;
  pthread_join(worker, nullptr);
  worker_joinable = false;
}

} // namespace

uint32_t host_TimeGetTime() {
  if (fake_set.load()) return fake_ms.load();
  return uint32_t(uint64_t(now_ns()) / NS_PER_MS);
}

void host_TimeSetFake(uint32_t ms) {
  fake_ms.store(ms);
  fake_set.store(true);
}

void host_TimeAdvanceFake(uint32_t ms) { fake_ms.fetch_add(ms); }

void host_TimeClearFake() { fake_set.store(false); }

void host_TimerSetManual(bool manual) { manual_mode.store(manual ? 1 : 0); }

bool host_TimerIsManual() {
  int mode = manual_mode.load();
  if (mode < 0) {
    const char* env = getenv("VOBRA_TEST");
    mode = env && env[0] ? 1 : 0;
    int unset = -1;
    manual_mode.compare_exchange_strong(unset, mode);
    mode = manual_mode.load();
  }
  return mode == 1;
}

int host_TimerStart(uint32_t period_ms, int one_shot, host_TimerProc proc) {
  if (period_ms < HOST_TIMER_MIN_PERIOD_MS || period_ms > HOST_TIMER_MAX_PERIOD_MS || !proc) return 0;
  if (on_timer_thread) return 0;
  std::lock_guard<std::mutex> lock(control);
  if (running.load()) return 0;
  join_worker(); // a thread asked to end from its own procedure
  timer_period = period_ms;
  timer_one_shot = one_shot != 0;
  timer_proc = proc;
  stop_requested.store(false);
  rearm_requested.store(false);
  if (!host_TimerIsManual()) {
    if (pthread_create(&worker, nullptr, run, nullptr) != 0) return 0;
    worker_joinable = true;
  }
  running.store(true);
  return 1;
}

void host_TimerRearm() { rearm_requested.store(true); }

void host_TimerStop() {
  stop_requested.store(true);
  if (on_timer_thread) {
    // Joining ourselves would never end; the thread ends after this event.
    running.store(false);
    return;
  }
  std::lock_guard<std::mutex> lock(control);
  join_worker();
  running.store(false);
}

bool host_TimerRunning() { return running.load(); }

bool host_TimerOnTimerThread() { return on_timer_thread; }

namespace {
std::atomic<bool> sleep_on{true};
} // namespace

void host_Sleep(uint32_t ms) {
  if (!sleep_on.load() || ms == 0) return;
  timespec t = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void host_SetSleepEnabled(bool on) { sleep_on.store(on); }
bool host_SleepEnabled() { return sleep_on.load(); }
