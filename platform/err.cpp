// Error handler: twelve log channels (one file each, next to the program), message boxes,
// the debugger's output and the console, and the crash report. Every module reports here;
// the shared text buffer belongs to the main thread (a lock keeps a stray thread from
// tearing it). The symbol table is loaded at start, so the crash report itself only reads
// memory and writes with raw file calls.
#include "platform/err.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "host/crash.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "platform/symfile.h"

namespace {

// Sizes the two tables below, which are paired by index: the channel with id kChannelIds[i] is
// written to kChannelFiles[i]. A channel added to one must be added to the other at the same
// place.
constexpr int kChannels = 12;
constexpr int kChannelNameSize = 32;
constexpr uint32_t kChannelIds[kChannels] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
constexpr char kChannelFiles[kChannels][kChannelNameSize] = {
    "_error.log", "_ai.log",    "_sim.log",  "_dbg.log",     "_script.log",    "_cutscene.log",
    "_meister.log", "_d3.log", "_stats.log", "_msx.log", "___tracker.log", "_meister2.log",
};
// Checked only in err_Start, so a log may grow past this while the program runs. A file of exactly
// 65536 bytes is kept, one of 65537 is emptied at the next start.
constexpr long kMaxLogSize = 65536;
constexpr int kPathSize = 4096;
constexpr int kTitleSize = 257;

// Also the mark of a started handler: while it is null, err_Message and err_Log show the "not
// started" box and write nothing. err_Start therefore needs a non-null exit_proc.
err_ExitProc g_exit;
err_CrashProc g_crash;
host_Window* g_window;
uint8_t g_flags;
// Held apart from g_flags, which err_Stop clears, so the crash report's stack setting outlives
// err_Stop.
uint8_t g_stackwalk;
char g_dir[kPathSize];
char g_buffer[ERR_BUFFER_SIZE];
// Recursive because the entry points nest: err_Start calls err_LoadSymbols and err_WriteChannel,
// and err_Message calls err_WriteChannel, with the lock already held.
std::recursive_mutex g_lock;

uint8_t* g_symfile;
sym_Table g_symbols;
bool g_have_symbols;
// Subtracted from a run-time address before the symbol lookup, and added to a symbol's start to
// compare it with a call target.
uint64_t g_load_base;


// g_dir is empty until err_Start fills it, so an earlier write falls back to the host's answer.
const char* program_dir() { return g_dir[0] ? g_dir : host_ProgramDir(); }

FILE* open_in_dir(const char* name, const char* mode) {
  char path[kPathSize + kChannelNameSize + 1];
  // snprintf returns the length it wanted, so a path that would be cut is refused here instead of
  // opening some other file.
  int n = snprintf(path, sizeof path, "%s/%s", program_dir(), name);
  if (n < 0 || n >= int(sizeof path)) return nullptr;
  return fopen(path, mode);
}

// Matches one whole id, not a mask: 4 gives "_sim.log", but 3 (1 and 2 together) gives null, and
// err_WriteChannel then uses the error log.
const char* channel_file(uint32_t channel) {
  for (int i = 0; i < kChannels; ++i)
    if (kChannelIds[i] == channel) return kChannelFiles[i];
  return nullptr;
}

void not_started() {
  host_MessageBox("Error!", "ERROR-Handler has not been started...", HOST_MB_WARNING);
}

// Formats into the shared buffer; an entry longer than the buffer is cut at its end.
void format_shared(const char* format, ...) __attribute__((format(printf, 1, 2)));
void format_shared(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(g_buffer, sizeof g_buffer, format, args);
  va_end(args);
  if (n < 0) g_buffer[0] = 0;
}

void crash_report(const host_CrashInfo* info);

} // namespace

// A null path means the program's own path with ".dbg" added. On success the file's bytes stay
// allocated beside the decoded table until the next load; on failure both the block and
// g_have_symbols are cleared.
bool err_LoadSymbols(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // Cleared before the old block is freed, so that each failing return below leaves the table
  // marked as absent.
  g_have_symbols = false;
  free(g_symfile);
  g_symfile = nullptr;
  char own[kPathSize + 8];
  if (!path) {
    snprintf(own, sizeof own, "%s.dbg", host_ProgramPath());
    path = own;
  }
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  bool ok = false;
  // Stays -1 when the seek fails, which the size test below rejects together with an empty file.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  // The largest size the symbol format's limits allow; it bounds the allocation before anything of
  // the file is decoded.
  size_t limit = sym_FileSize(SYM_MAX_ENTRIES, SYM_MAX_NAMES);
  if (size > 0 && size_t(size) <= limit && fseek(f, 0, SEEK_SET) == 0) {
    g_symfile = static_cast<uint8_t*>(malloc(size_t(size)));
    if (g_symfile && fread(g_symfile, 1, size_t(size), f) == size_t(size))
      ok = sym_Decode(g_symfile, size_t(size), &g_symbols);
  }
  fclose(f);
  if (!ok) {
    free(g_symfile);
    g_symfile = nullptr;
    return false;
  }
  g_load_base = host_ProgramLoadBase();
  g_have_symbols = true;
  return true;
}

void err_Start(err_ExitProc exit_proc, err_CrashProc crash_proc, host_Window* window, uint8_t flags) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_exit = exit_proc;
  g_crash = crash_proc;
  g_window = window;
  g_flags = flags;
  g_stackwalk = (flags & ERR_FLAG_STACKWALK) ? 1 : 0;

  // Symbols come before the crash handler, because the report cannot load them itself. A table
  // already loaded through err_LoadSymbols is kept.
  if (!g_have_symbols) err_LoadSymbols(nullptr);
  host_CrashInstall(crash_report);

  time_t now = time(nullptr);
  char title[kTitleSize];
  host_GetWindowTitle(window, title, sizeof title);
  snprintf(g_dir, sizeof g_dir, "%s", host_ProgramDir());
  char date[64];
  struct tm local;
  // asctime_r ends its text with a newline, so the substitute does too and the header format below
  // adds none.
  if (!localtime_r(&now, &local) || !asctime_r(&local, date)) snprintf(date, sizeof date, "?\n");

  if (flags & ERR_FLAG_LOGFILES) {
    for (int i = 0; i < kChannels; ++i) {
      // Append mode creates a missing log and leaves an existing one as it is while its size is
      // taken.
      FILE* f = open_in_dir(kChannelFiles[i], "a");
      if (!f) continue;
      long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : 0;
      fclose(f);
      // Opening with "w" empties the file; the line written next tells the reader why older
      // entries are gone.
      if (size > kMaxLogSize && (f = open_in_dir(kChannelFiles[i], "w"))) {
        fputs("LogFile has been deleted!\n", f);
        fclose(f);
      }
    }
  }
  if (flags & ERR_FLAG_CONSOLE) host_ConsoleOpen();

  format_shared("* ------------------------------------------------------------ *\n[%s], Date: %s", title, date);
  for (int i = 0; i < kChannels; ++i) err_WriteChannel(g_buffer, g_flags, kChannelIds[i]);
}

// The closing lines go out first, since they need g_flags and the open console. g_crash and the
// symbols stay set, so a later crash report can still use them.
void err_Stop() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  for (int i = 0; i < kChannels; ++i) err_WriteChannel("Error-Handler closed.\n", g_flags, kChannelIds[i]);
  if (g_flags & ERR_FLAG_CONSOLE) host_ConsoleClose();
  g_exit = nullptr;
  g_window = nullptr;
  g_flags = 0;
}

void err_Message(const char* text) {
  if (!text) text = "";
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_exit) {
    not_started();
    return;
  }
  // Started with no flags means silent: neither a log entry nor a box.
  if (!g_flags) return;
  if (g_flags & (ERR_FLAG_LOGFILES | ERR_FLAG_DEBUGGER | ERR_FLAG_CONSOLE)) {
    format_shared("MESSAGE: %s\n", text);
    err_WriteChannel(g_buffer, g_flags, ERR_CH_ERROR);
  }
  if (g_flags & ERR_FLAG_MSGBOX) host_MessageBox("Message:", text, HOST_MB_WARNING);
}

void err_Messagef(const char* format, ...) {
  // A local buffer, because err_Message formats this text into g_buffer, and vsnprintf must not
  // read from the buffer it writes.
  char text[ERR_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) text[0] = 0;
  err_Message(text);
}

void err_Log(const char* source, uint32_t line, const char* text, uint32_t channel) {
  if (!source) source = "";
  if (!text) text = "";
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_exit) {
    not_started();
    return;
  }
  // The log-file flag gates the whole entry: without it the debugger and the console get nothing
  // either, though err_WriteChannel would serve them.
  if (!(g_flags & ERR_FLAG_LOGFILES)) return;
  if (g_flags & ERR_FLAG_TIMESTAMP)
    format_shared("Time:%8" PRIu32 "\tModule '%s':\tLine:%" PRIu32 ":\t%s", host_TimeGetTime(), source, line, text);
  else
    format_shared("tModule '%s':\tLine:%" PRIu32 ":\t%s", source, line, text);
  err_WriteChannel(g_buffer, g_flags, channel);
}

// Works from the flags passed in and does not ask whether the handler is started. It adds its own
// newline, so text that already ends in one leaves a blank line.
void err_WriteChannel(const char* text, uint8_t flags, uint32_t channel) {
  if (!text) text = "";
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (flags & ERR_FLAG_LOGFILES) {
    const char* name = channel_file(channel);
    FILE* f = name ? open_in_dir(name, "a") : nullptr;
    // An unknown channel, or a log that cannot be opened, falls back to the first file, the error
    // log.
    if (!f) f = open_in_dir(kChannelFiles[0], "a");
    if (f) {
      fputs(text, f);
      fputs("\n", f);
      // Opened and closed for each entry, so nothing written waits in a stdio buffer if the
      // program crashes later.
      fclose(f);
    }
  }
  if (flags & ERR_FLAG_DEBUGGER) {
    host_DebugOutput(text);
    host_DebugOutput("\n");
  }
  if (flags & ERR_FLAG_CONSOLE) {
    host_ConsoleWrite(text);
    host_ConsoleWrite("\n");
  }
}

// ---- crash report: runs in the signal handler, so no heap, no stdio, no locks ----

namespace {

constexpr int kMaxRanges = 8192;
constexpr int kMaxFrames = 2048;
constexpr int kCallBytes = 8; // the longest call form with a REX prefix

// Static because the handler may not allocate. find_range's binary search relies on the ranges
// being in ascending order without overlap.
host_MemRange g_ranges[kMaxRanges];
int g_range_count;

// Line assembly for the report. A long line is cut, but the last two bytes stay for its
// line ending, so the next line never runs onto it.
struct Line {
  char text[1024];
  size_t len;
  static constexpr size_t kRoom = sizeof text - 2;
  void add(const char* s) {
    while (*s && len < kRoom) text[len++] = *s++;
  }
  // Digits are produced lowest first and then copied backwards. width is a minimum filled with
  // zeros: 7 with width 2 gives "07", 2024 with width 1 gives "2024". A 64-bit value has at most
  // 20 digits, so d holds it.
  void dec(uint64_t v, int width) {
    char d[24];
    int n = 0;
    do {
      d[n++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (n < width) d[n++] = '0';
    while (n && len < kRoom) text[len++] = d[--n];
  }
  void hex(uint64_t v, int width) {
    char d[24];
    int n = 0;
    do {
      d[n++] = "0123456789ABCDEF"[v & 15];
      v >>= 4;
    } while (v);
    while (n < width) d[n++] = '0';
    while (n && len < kRoom) text[len++] = d[--n];
  }
  // add, dec and hex stop at kRoom, so these two bytes fit even after a cut line. The length is
  // reset for the next line.
  void flush(int fd) {
    text[len++] = '\r';
    text[len++] = '\n';
    host_CrashWrite(fd, text, len);
    len = 0;
  }
};

// Null for HOST_EXC_NONE and for unlisted values; write_head then leaves the line out. The space
// after ACCESS_VIOLATION separates it from the READ or WRITE that follows.
const char* exception_text(host_Exception e) {
  switch (e) {
  case HOST_EXC_BREAKPOINT: return "BREAKPOINT";
  case HOST_EXC_SINGLE_STEP: return "SINGLE_STEP";
  case HOST_EXC_ACCESS_VIOLATION: return "ACCESS_VIOLATION ";
  case HOST_EXC_IN_PAGE_ERROR: return "IN_PAGE_ERROR";
  case HOST_EXC_ILLEGAL_INSTRUCTION: return "ILLEGAL_INSTRUCTION";
  case HOST_EXC_NONCONTINUABLE_EXCEPTION: return "NONCONTINUABLE_EXCEPTION";
  case HOST_EXC_INVALID_DISPOSITION: return "INVALID_DISPOSITION";
  case HOST_EXC_ARRAY_BOUNDS_EXCEEDED: return "ARRAY_BOUNDS_EXCEEDED";
  case HOST_EXC_FLT_DENORMAL_OPERAND: return "FLT_DENORMAL_OPERAND";
  case HOST_EXC_FLT_DIVIDE_BY_ZERO: return "FLT_DIVIDE_BY_ZERO";
  case HOST_EXC_FLT_INEXACT_RESULT: return "FLT_INEXACT_RESULT";
  case HOST_EXC_FLT_INVALID_OPERATION: return "FLT_INVALID_OPERATION";
  case HOST_EXC_FLT_OVERFLOW: return "FLT_OVERFLOW";
  case HOST_EXC_FLT_STACK_CHECK: return "FLT_STACK_CHECK";
  case HOST_EXC_FLT_UNDERFLOW: return "FLT_UNDERFLOW";
  case HOST_EXC_INT_DIVIDE_BY_ZERO: return "INT_DIVIDE_BY_ZERO";
  case HOST_EXC_INT_OVERFLOW: return "INT_OVERFLOW";
  case HOST_EXC_PRIV_INSTRUCTION: return "PRIV_INSTRUCTION";
  case HOST_EXC_STACK_OVERFLOW: return "STACK_OVERFLOW";
  case HOST_EXC_NONE: break;
  }
  return nullptr;
}

// Finds the first range whose end lies above a, then checks that it starts at or below a. Ends are
// exclusive: with 1000-2000 and 5000-6000, address 2000 selects the second range, whose start is
// too high, so the answer is null.
const host_MemRange* find_range(uint64_t a) {
  int lo = 0, hi = g_range_count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (g_ranges[mid].end <= a) lo = mid + 1;
    else hi = mid;
  }
  return (lo < g_range_count && g_ranges[lo].start <= a) ? &g_ranges[lo] : nullptr;
}

// Reads of the stack and of code: the stack's red zones are poisoned for the sanitizer, and
// every address read here was checked against the memory map first.
__attribute__((noinline, no_sanitize("address"))) uint64_t read_word(uint64_t a) {
  return *reinterpret_cast<const volatile uint64_t*>(a);
}
__attribute__((noinline, no_sanitize("address"))) uint8_t read_byte(uint64_t a) {
  return *reinterpret_cast<const volatile uint8_t*>(a);
}

enum CallKind { NOT_A_CALL, DIRECT_CALL, INDIRECT_CALL };

// Does the code before a return address end in a call? E8 rel32 gives its target; the FF /2
// forms (register, [reg], [reg+disp8], [reg+disp32], [rip+disp32], with or without an index
// byte) have none.
CallKind decode_call(uint64_t c, const host_MemRange* r, uint64_t* target) {
  // Never looks back past the start of the range, since the bytes before it may not be mapped.
  int avail = int(c - r->start < kCallBytes ? c - r->start : kCallBytes);
  uint8_t b[kCallBytes + 1] = {};
  // b[k] is the byte k places before the return address, so a call of n bytes has its opcode in
  // b[n].
  for (int back = 1; back <= avail; ++back) b[back] = read_byte(c - uint64_t(back));
  if (avail >= 5 && b[5] == 0xE8) {
    // The displacement is little-endian, signed and relative to the return address: E8 FB FF FF FF
    // is -5 and gives c - 5, the call instruction itself.
    uint32_t rel = uint32_t(b[4]) | uint32_t(b[3]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 24;
    *target = c + uint64_t(int64_t(int32_t(rel)));
    return DIRECT_CALL;
  }
  static constexpr int kLengths[] = {2, 3, 4, 6, 7};
  for (int len : kLengths) {
    if (len > avail || b[len] != 0xFF) continue;
    uint8_t m = b[len - 1];
    int mod = m >> 6, reg = (m >> 3) & 7, rm = m & 7;
    if (reg != 2) continue;
    // The length the ModRM byte implies; the match counts only if FF stands exactly that far back.
    // FF D0 has mod 3 and reg 2, so 2 bytes. FF 55 08 has mod 1 and rm 5, so 3. With mod 0 and rm
    // 4 an index byfollows, and a base of 5 there adds a 4-byte displacement, making 7.
    int want = 0;
    if (mod == 3) want = 2;
    else if (mod == 0) want = rm == 4 ? ((len >= 3 && (b[len - 2] & 7) == 5) ? 7 : 3) : rm == 5 ? 6 : 2;
    else if (mod == 1) want = rm == 4 ? 4 : 3;
    else want = rm == 4 ? 7 : 6;
    if (want == len) return INDIRECT_CALL;
  }
  return NOT_A_CALL;
}

struct Walk {
  int fd;
  int printed;
  bool have_prev;
  sym_Entry prev;
  Line line;
};

// name and name2 are offsets into the table's names; the second is printed only when the entry has
// one.
void print_frame(Walk& w, const sym_Entry& e, const char* prefix) {
  w.line.add(prefix);
  w.line.add(g_symbols.names + e.name);
  if (e.name2 != SYM_NO_NAME) {
    w.line.add(" ");
    w.line.add(g_symbols.names + e.name2);
  }
  w.line.flush(w.fd);
  ++w.printed;
}

// Prints an address as a frame if it is readable code, follows a call and has a symbol. The crash
// address itself (first) is no return address and skips the call test.
void walk_candidate(Walk& w, uint64_t c, bool first) {
  const host_MemRange* r = find_range(c);
  if (!r || !r->exec || !r->read) return;
  CallKind call = NOT_A_CALL;
  uint64_t target = 0;
  if (!first) {
    call = decode_call(c, r, &target);
    if (call == NOT_A_CALL) return;
  }
  sym_Entry e;
  // The comparison comes first because the subtraction would wrap for an address below the load
  // base.
  if (c < g_load_base || !sym_Find(g_symbols, c - g_load_base, &e)) return;
  bool chained = w.have_prev && call == DIRECT_CALL && target == g_load_base + w.prev.start;
  if (w.printed == 0 || chained) {
    print_frame(w, e, "");
    w.prev = e;
    w.have_prev = true;
  } else if (g_stackwalk) {
    print_frame(w, e, "??? ");
  }
}

void write_head(Line& line, int fd, const host_CrashInfo* info) {
  static constexpr const char* kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[12] = {"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
  line.add("------------------------");
  line.flush(fd);
  host_DateTime t;
  host_CrashLocalTime(&t);
  line.add(kDays[t.weekday % 7]);
  line.add(", ");
  // Months count from 1: 1 + 11 = 12 gives index 0, January, and 12 gives index 11, December.
  line.add(kMonths[(t.month + 11) % 12]);
  line.add(" ");
  line.dec(uint64_t(t.day), 1);
  line.add(", ");
  line.dec(uint64_t(t.year), 4);
  line.add(" ");
  line.dec(uint64_t(t.hour), 2);
  line.add(":");
  line.dec(uint64_t(t.minute), 2);
  line.add(":");
  line.dec(uint64_t(t.second), 2);
  line.flush(fd);
  const char* name = exception_text(info->exception);
  if (!name) return;
  line.add(name);
  if (info->exception == HOST_EXC_ACCESS_VIOLATION) {
    line.add(info->write ? "WRITE " : "READ ");
    line.add("0x");
    // 8 is the minimum width; a longer 64-bit address is printed whole.
    line.hex(info->address, 8);
  }
  line.flush(fd);
}

// Scans the stack upwards word by word instead of following frame pointers. g_crash runs once
// either way: with the open report, or with -1 when there are no symbols or the file could not be
// opened.
void crash_report(const host_CrashInfo* info) {
  bool called = false;
  if (g_have_symbols) {
    int fd = host_CrashOpenReport("_crashdump.log");
    if (fd >= 0) {
      // Static to keep the line buffer off the handler's stack, which is why its fields are set by
      // hand here.
      static Walk w;
      w.fd = fd;
      w.printed = 0;
      w.have_prev = false;
      w.line.len = 0;
      write_head(w.line, fd, info);
      // Must precede the walk, as find_range answers from this map.
      g_range_count = host_CrashMemoryMap(g_ranges, kMaxRanges);
      walk_candidate(w, info->pc, true);
      const host_MemRange* stack = find_range(info->sp);
      if (stack && stack->read) {
        // Rounds the stack pointer up to a multiple of 8 (0x1001 becomes 0x1008) and stops where a
        // whole word no longer fits in the range.
        for (uint64_t a = (info->sp + 7) & ~uint64_t(7); a + 8 <= stack->end && w.printed < kMaxFrames; a += 8)
          walk_candidate(w, read_word(a), false);
      }
      // Called before the close, so the program's callback can add its own lines to the report.
      if (g_crash) g_crash(fd);
      called = true;
      // Writes the empty string's terminating zero as the report's last byte.
      host_CrashWrite(fd, "", 1);
      host_CrashClose(fd);
    }
  }
  if (!called && g_crash) g_crash(-1);
}

} // namespace
