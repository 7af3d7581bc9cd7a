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

int tb_Open(uint32_t period_ms, int one_shot); // 1 ok, 0 failure
void tb_Close();
int tb_OpenFunction(tb_Proc proc, uint32_t divisor);
int tb_CloseFunction(tb_Proc proc);
int tb_PauseFunction(tb_Proc proc, int pause);
int tb_IsFunctionPaused(tb_Proc proc);
// One timer event; the timer calls it, tests in manual mode call it by hand.
void tb_TimerProc();
