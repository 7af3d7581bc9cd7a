// Time base. Keeps the procedure table and the clock counters; the host timer calls
// tb_TimerProc every period on its own thread. The main thread writes the table and
// tb_Frozen, the timer thread the counters; every shared word is an atomic.
#include "platform/tb.h"

#include "host/timer.h"
#include "platform/err.h"
#include "platform/rnd.h"

#include <thread>

std::atomic<uint32_t> tb_Ticks{0};
std::atomic<uint32_t> tb_Calls{0};
std::atomic<uint32_t> tb_Thirds{0};
std::atomic<uint32_t> tb_Frozen{0};

namespace {

struct TimeBaseProc {
  std::atomic<tb_Proc> proc{nullptr}; // null: free slot
  std::atomic<uint32_t> divisor{0};
  std::atomic<int32_t> paused{0};
};

TimeBaseProc procs[TB_MAX_PROCS];
std::atomic<int32_t> busy{0}; // an event is running
std::atomic<int32_t> open{0};
std::atomic<int32_t> one_shot{0};
thread_local bool in_event = false;

// After a slot was cleared or paused: wait for the event that may still be calling it.
// The cleared word is written before busy is read, and an event sets busy before it reads
// the slot, so an event that starts later sees the change.
void wait_for_event() {
  if (in_event) return; // a procedure changing the table from inside the event
  while (busy.load() != 0) std::this_thread::yield();
}

TimeBaseProc* find(tb_Proc proc) {
  if (!proc) return nullptr;
  for (TimeBaseProc& slot : procs)
    if (slot.proc.load() == proc) return &slot;
  return nullptr;
}

} // namespace

int tb_Open(uint32_t period_ms, int one_shot_flag) {
  if (open.load()) return 0;
  if (period_ms < HOST_TIMER_MIN_PERIOD_MS) return 0;
  one_shot.store(one_shot_flag ? 1 : 0);
  open.store(1);
  if (!host_TimerStart(period_ms, one_shot.load(), tb_TimerProc)) {
    open.store(0);
    return 0;
  }
  rnd_Seed(host_TimeGetTime());
  return 1;
}

void tb_Close() {
  if (!open.load()) return;
  open.store(0);
  host_TimerStop();
}

int tb_IsOpen() { return open.load(); }

int tb_OpenFunction(tb_Proc proc, uint32_t divisor) {
  if (!proc) return 0;
  if (divisor == 0) {
    err_Message("tb_OpenFunction: Divisor 0 refused!");
    return 0;
  }
  for (TimeBaseProc& slot : procs) {
    if (slot.proc.load() != nullptr) continue;
    slot.divisor.store(divisor);
    slot.paused.store(0);
    slot.proc.store(proc); // last: an event sees the slot whole or not at all
    return 1;
  }
  err_Message("tb_OpenFunction: Too many TimeBaseProcs!");
  return 0;
}

int tb_CloseFunction(tb_Proc proc) {
  TimeBaseProc* slot = find(proc);
  if (!slot) return 0;
  slot->proc.store(nullptr);
  wait_for_event();
  return 1;
}

int tb_PauseFunction(tb_Proc proc, int pause) {
  TimeBaseProc* slot = find(proc);
  if (!slot) return 0;
  slot->paused.store(pause);
  if (pause) wait_for_event();
  return 1;
}

int tb_IsFunctionPaused(tb_Proc proc) {
  TimeBaseProc* slot = find(proc);
  return slot && slot->paused.load() != 0 ? 1 : 0;
}

void tb_TimerProc() {
  if (busy.exchange(1) != 0) return;
  in_event = true;
  tb_Calls.fetch_add(1);
  if (tb_Frozen.load() == 0) {
    // The divisor test uses the tick before the increment: at tick 0 every procedure runs.
    uint32_t tick = tb_Ticks.load();
    for (TimeBaseProc& slot : procs) {
      tb_Proc proc = slot.proc.load();
      if (!proc) continue;
      uint32_t divisor = slot.divisor.load();
      if (divisor == 0 || tick % divisor != 0 || slot.paused.load() != 0) continue;
      proc();
    }
    if (tick % 3 == 0) tb_Thirds.fetch_add(1);
    tb_Ticks.store(tick + 1);
  }
  if (one_shot.load() && open.load()) host_TimerRearm();
  in_event = false;
  busy.store(0);
}

void tb_Reset() {
  tb_Close();
  for (TimeBaseProc& slot : procs) {
    slot.proc.store(nullptr);
    slot.divisor.store(0);
    slot.paused.store(0);
  }
  wait_for_event();
  one_shot.store(0);
  tb_Ticks.store(0);
  tb_Calls.store(0);
  tb_Thirds.store(0);
  tb_Frozen.store(0);
}
