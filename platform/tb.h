// Time base: the game's clock. A periodic timer advances tb_Ticks and calls the registered
// procedures whose divisor divides the tick. Procedures run on the timer thread.
#pragma once
#include <atomic>
#include <cstdint>

using tb_Proc = void (*)();

constexpr int TB_MAX_PROCS = 32;

extern std::atomic<uint32_t> tb_Ticks;  // stands still while frozen
extern std::atomic<uint32_t> tb_Calls;  // every timer event
extern std::atomic<uint32_t> tb_Thirds; // events at which tb_Ticks was a multiple of 3
extern std::atomic<uint32_t> tb_Frozen; // non-zero freezes the clock

// 1 ok; 0 for a period below 1 ms, a timer already open, or a timer that cannot start.
// Seeds the random generator from the millisecond clock.
int tb_Open(uint32_t period_ms, int one_shot);
void tb_Close();
// 0 when the table is full (reported) or the divisor is 0 (reported) or proc is null.
int tb_OpenFunction(tb_Proc proc, uint32_t divisor);
// A procedure closed or paused never runs again once these return: they wait for a
// running event to end (unless called from a procedure, on the timer's own thread).
int tb_CloseFunction(tb_Proc proc);
int tb_PauseFunction(tb_Proc proc, int pause);
int tb_IsFunctionPaused(tb_Proc proc);
// One timer event; the timer calls it, tests in manual mode call it by hand.
void tb_TimerProc();

// Closes the timer, empties the table and sets the counters and tb_Frozen to 0 (tests).
void tb_Reset();
int tb_IsOpen(); // 1 between a successful tb_Open and tb_Close
