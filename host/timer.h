// Multimedia timer and millisecond clock. One timer at a time: a thread that wakes at the
// absolute deadlines start + k x period of the monotonic clock and calls the procedure, or,
// in manual mode, no thread at all (tests call the time base's event procedure by hand).
//
// Manual mode: host_TimerSetManual(true/false) decides. Until it is called, the timer is
// manual when the environment variable VOBRA_TEST is set and not empty (ctest sets it for
// every test binary), real otherwise. A real program calls host_TimerSetManual(false) at
// start, so that a program started by a test still runs on the real clock.
#pragma once
#include <cstdint>

using host_TimerProc = void (*)();

constexpr uint32_t HOST_TIMER_MIN_PERIOD_MS = 1;       // the timer device's minimum period
constexpr uint32_t HOST_TIMER_MAX_PERIOD_MS = 1000000; // and its maximum

// Milliseconds of the monotonic clock, as 32 bits (wraps after about 49 days); while the
// fake clock is set, its value.
uint32_t host_TimeGetTime();
// The fake clock for tests: set to ms, moved on only by host_TimeAdvanceFake, until cleared.
void host_TimeSetFake(uint32_t ms);
void host_TimeAdvanceFake(uint32_t ms);
void host_TimeClearFake();

void host_TimerSetManual(bool manual);
bool host_TimerIsManual();

// Starts the timer: periodic, or one event only when one_shot is set (the procedure then
// asks for the next one with host_TimerRearm). 1 on success; 0 for a period outside
// HOST_TIMER_MIN_PERIOD_MS..HOST_TIMER_MAX_PERIOD_MS, a null procedure, a timer already
// running, or a thread that cannot be created. In manual mode no thread is made.
int host_TimerStart(uint32_t period_ms, int one_shot, host_TimerProc proc);
// One-shot mode: one more event, one period from now. Called from the procedure.
void host_TimerRearm();
// Stops the timer and joins its thread: once this returns, the procedure is not running
// and is never called again. Called from the procedure itself it only asks the thread to end.
void host_TimerStop();
bool host_TimerRunning();
// True on the timer's own thread.
bool host_TimerOnTimerThread();

// Sleeps the calling thread for ms milliseconds; nothing while sleeps are switched off (tests
// and benchmarks switch them off, so a run never waits for the wall clock). On by default.
void host_Sleep(uint32_t ms);
void host_SetSleepEnabled(bool on);
bool host_SleepEnabled();
