// Crash filter plumbing: sigaction on the fault signals with an alternate stack. On entry
// every fault signal goes back to its default action, so a fault during the report ends the
// process; after the report the signal is raised again. Only signal-safe calls in here.
#include "host/crash.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Turns fatal signals on x86-64 Linux into a filled-in crash record, hands it to one registered
// callback and then lets the process die of the same signal. Installation does ahead of time what
// a signal handler cannot do safely, such as looking up the time zone, and leaves the result in
// globals that the handler and the clock read later. The remaining functions are services for the
// callback, built on plain system calls; finding the load base uses stdio and so belongs before
// any fault.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr size_t kAltStackSize = 256 * 1024;
constexpr uint64_t kStackGuardSpan = 64 * 1024; // a fault this close to the stack pointer

alignas(64) char g_alt_stack[kAltStackSize];
// Null is allowed: the signal is then raised again without a report.
host_CrashHandler volatile g_handler;
bool g_installed;
long g_utc_offset; // seconds east of UTC, taken at install

void restore_defaults() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

void on_signal(int signo, siginfo_t* si, void* context) {
  int saved_errno = errno;
  restore_defaults();
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  host_CrashInfo info;
  info.signo = signo;
  info.code = si->si_code;
  info.address = uint64_t(reinterpret_cast<uintptr_t>(si->si_addr));
  // Registers come from the interrupted context; the handler's own stack pointer would lie in the
  // alternate stack and spoil the overflow test.
  info.pc = uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
  info.sp = uint64_t(uc->uc_mcontext.gregs[REG_RSP]);
  info.write = signo == SIGSEGV && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  info.exception = host_CrashException(signo, si->si_code, info.address, info.sp);
  host_CrashHandler handler = g_handler;
  if (handler) handler(&info);
  // Pending until the handler returns; the default action then ends the process.
  raise(signo);
  errno = saved_errno;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int* y, int* m, int* d) {
  // Day 0 becomes 0000-03-01, so a leap day falls at the end of its year. For z = 0: era 4, doe
  // 135080, yoe 369, doy 306, mp 10, which gives 1 January 1970.
  z += 719468;
  // Division truncates towards zero, so negative days are shifted first to round down and keep doe
  // within 0 to 146096.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yoe + era * 400 + (*m <= 2));
}

} // namespace

host_Exception host_CrashException(int signo, int code, uint64_t address, uint64_t sp) {
  if (code <= 0) return HOST_EXC_NONE; // sent by kill, raise or a queue: no fault of ours
  switch (signo) {
  case SIGSEGV:
    // Tests both sides of the stack pointer: with sp 0x50000, addresses from 0x40000 up to but
    // excluding 0x60000 count as stack overflow.
    if (address + kStackGuardSpan >= sp && address < sp + kStackGuardSpan) return HOST_EXC_STACK_OVERFLOW;
    return HOST_EXC_ACCESS_VIOLATION;
  case SIGBUS: return HOST_EXC_IN_PAGE_ERROR;
  case SIGILL: return code == ILL_PRVOPC ? HOST_EXC_PRIV_INSTRUCTION : HOST_EXC_ILLEGAL_INSTRUCTION;
  case SIGTRAP: return code == TRAP_TRACE ? HOST_EXC_SINGLE_STEP : HOST_EXC_BREAKPOINT;
  case SIGFPE:
    switch (code) {
    case FPE_INTDIV: return HOST_EXC_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF: return HOST_EXC_INT_OVERFLOW;
    case FPE_FLTDIV: return HOST_EXC_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF: return HOST_EXC_FLT_OVERFLOW;
    case FPE_FLTUND: return HOST_EXC_FLT_UNDERFLOW;
    case FPE_FLTRES: return HOST_EXC_FLT_INEXACT_RESULT;
    case FPE_FLTINV: return HOST_EXC_FLT_INVALID_OPERATION;
    case FPE_FLTSUB: return HOST_EXC_ARRAY_BOUNDS_EXCEEDED;
    default: return HOST_EXC_NONE;
    }
  default: return HOST_EXC_NONE;
  }
}

void host_CrashInstall(host_CrashHandler handler) {
  g_handler = handler;
  time_t now = time(nullptr);
  struct tm local;
  // localtime_r is not signal-safe, so the offset is fixed here; a later change of daylight saving
  // shows only after another install call.
  if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;
  if (g_installed) return;
  g_installed = true;
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_signal;
  // SA_ONSTACK matters most for a stack overflow, where the normal stack has no room left for a
  // handler frame.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  // Blocking the whole set keeps a second fault signal from nesting the handler.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

// Parses one character at a time with the state kept outside the read loop, so a line split
// between two 4096-byte reads is still whole. "1000-2000 r-xp" gives start 0x1000, end 0x2000,
// read and exec set. Lines past max are read but dropped.
int host_CrashMemoryMap(host_MemRange* out, int max) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[4096];
  int count = 0;
  int field = 0; // 0 start, 1 end, 2 permissions, 3 rest of the line
  int perm = 0;
  host_MemRange r{};
  bool bad = false;
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (c == '\n') {
        // Ranges count only once all four permission characters were seen; malformed or empty ones
        // are skipped.
        if (!bad && field == 3 && count < max && r.end > r.start) out[count++] = r;
        field = perm = 0;
        r = host_MemRange{};
        bad = false;
        continue;
      }
      if (field == 0 || field == 1) {
        int h = hex_digit(c);
        uint64_t& v = field == 0 ? r.start : r.end;
        if (h >= 0) v = v << 4 | uint64_t(h);
        else if (field == 0 && c == '-') field = 1;
        else if (field == 1 && c == ' ') field = 2;
        else bad = true;
      } else if (field == 2) {
        if (perm == 0) r.read = c == 'r';
        if (perm == 1) r.write = c == 'w';
        if (perm == 2) r.exec = c == 'x';
        // The fourth character, private or shared, is passed over.
        if (++perm == 4) field = 3;
      }
    }
  }
  close(fd);
  return count;
}

uint64_t host_ProgramLoadBase() {
  char exe[4096];
  ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink writes no terminator, hence the byte held back above.
  if (len <= 0) return 0;
  exe[len] = 0;
  FILE* f = fopen("/proc/self/maps", "r");
  if (!f) return 0;
  char line[8192];
  uint64_t base = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, f)) {
    unsigned long long start = 0, end = 0, offset = 0;
    int path_at = -1;
    // Neither skipped fields nor %n count towards the result, so 3 means both addresses and the
    // offset; path_at stays -1 if the line ends before the inode.
    if (sscanf(line, "%llx-%llx %*4s %llx %*s %*s %n", &start, &end, &offset, &path_at) < 3 || path_at < 0)
      continue;
    char* path = line + path_at;
    path[strcspn(path, "\n")] = 0;
    // The mapping at file offset 0 holds the ELF header, which is read from memory below.
    if (offset == 0 && strcmp(path, exe) == 0) {
      base = start;
      found = true;
    }
  }
  fclose(f);
  if (!found) return 0;
  // A program that is not position-independent keeps its link addresses.
  Elf64_Ehdr header;
  memcpy(&header, reinterpret_cast<const void*>(uintptr_t(base)), sizeof header);
  return header.e_type == ET_DYN ? base : 0;
}

void host_CrashLocalTime(host_DateTime* out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t t = int64_t(ts.tv_sec) + g_utc_offset;
  // Rounds down before 1970 too: t = -1 gives day -1 and second 86399, that is 23:59:59.
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  int64_t secs = t - days * 86400;
  civil_from_days(days, &out->year, &out->month, &out->day);
  // Adding 11 keeps the sum positive for negative days: day 0 gives 4, day -1 gives 3.
  out->weekday = int(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
  out->hour = int(secs / 3600);
  out->minute = int(secs / 60 % 60);
  out->second = int(secs % 60);
}

int host_CrashOpenReport(const char* name) {
  // No O_TRUNC, so earlier reports stay; O_APPEND would force each write to the end and defeat the
  // seek below.
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  off_t end = lseek(fd, 0, SEEK_END);
  if (end > 0) lseek(fd, -1, SEEK_END); // over the previous report's closing NUL
  return fd;
}

// Continues after partial writes and interruptions; any other error drops the rest without telling
// the caller.
void host_CrashWrite(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= size_t(n);
  }
}

void host_CrashClose(int fd) { close(fd); }
