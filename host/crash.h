// The crash filter's signal plumbing: catches the fault signals on an alternate stack, puts
// each into the exception codes the crash report names, and offers the few signal-safe
// services the report needs (memory map, clock, raw file writes). Nothing here allocates.
#pragma once
#include <cstddef>
#include <cstdint>

enum host_Exception : uint8_t {
  HOST_EXC_NONE = 0, // a signal that is no exception of the table (sent by kill, raise)
  HOST_EXC_BREAKPOINT,
  HOST_EXC_SINGLE_STEP,
  HOST_EXC_ACCESS_VIOLATION,
  HOST_EXC_IN_PAGE_ERROR,
  HOST_EXC_ILLEGAL_INSTRUCTION,
  HOST_EXC_NONCONTINUABLE_EXCEPTION,
  HOST_EXC_INVALID_DISPOSITION,
  HOST_EXC_ARRAY_BOUNDS_EXCEEDED,
  HOST_EXC_FLT_DENORMAL_OPERAND,
  HOST_EXC_FLT_DIVIDE_BY_ZERO,
  HOST_EXC_FLT_INEXACT_RESULT,
  HOST_EXC_FLT_INVALID_OPERATION,
  HOST_EXC_FLT_OVERFLOW,
  HOST_EXC_FLT_STACK_CHECK,
  HOST_EXC_FLT_UNDERFLOW,
  HOST_EXC_INT_DIVIDE_BY_ZERO,
  HOST_EXC_INT_OVERFLOW,
  HOST_EXC_PRIV_INSTRUCTION,
  HOST_EXC_STACK_OVERFLOW,
};

struct host_CrashInfo {
  int signo;
  int code;            // the signal's si_code
  host_Exception exception;
  bool write;          // access violation: the page-fault error code's write bit
  uint64_t address;    // the faulting data address (si_addr)
  uint64_t pc;         // the faulting instruction
  uint64_t sp;         // the stack pointer at the fault
};

// Runs on the alternate stack of the faulting thread with every fault signal back at its
// default action; after it returns the signal is raised again and ends the process.
using host_CrashHandler = void (*)(const host_CrashInfo* info);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP, with an alternate
// stack for the calling thread; a later call only replaces the handler. Also takes the
// local time offset that host_CrashLocalTime uses.
void host_CrashInstall(host_CrashHandler handler);
// The mapping of signal and code to exception (the handler's own rule, for tests).
host_Exception host_CrashException(int signo, int code, uint64_t address, uint64_t sp);

// One mapping of /proc/self/maps.
struct host_MemRange {
  uint64_t start, end;
  bool read, write, exec;
};
// Reads the memory map into out (at most max ranges, in address order); signal-safe.
int host_CrashMemoryMap(host_MemRange* out, int max);
// The load base of the program file (0 for a program that is not position-independent);
// not signal-safe, read it at start.
uint64_t host_ProgramLoadBase();

struct host_DateTime {
  int year, month, day, weekday; // month 1..12, weekday 0 = Sunday
  int hour, minute, second;
};
// The local time, from the offset to UTC taken at host_CrashInstall; signal-safe.
void host_CrashLocalTime(host_DateTime* out);

// Raw file writes for the report. OpenReport creates or opens the file for writing and stands
// one byte before its end (at 0 when empty); -1 when it cannot be opened.
int host_CrashOpenReport(const char* name);
void host_CrashWrite(int fd, const void* data, size_t size);
void host_CrashClose(int fd);
