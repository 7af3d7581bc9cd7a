// Host system services: recorded message boxes, the program directory, text leaving the game,
// and the crash plumbing's signal mapping, memory map and report file.
#include "host/system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/crash.h"

namespace {

// Checks the host's system services and crash helpers by calling them directly, without raising a
// signal. Message boxes and the program directory are state shared by the whole process, so those
// tests clear or override it before they read it back. The crash tests feed signal data to the
// exception mapping, look up known addresses in the process's own memory map, write one report
// file in two sessions, and compare the local time with the C library's.
TEST(HostSystem, HeadlessBoxesAreRecordedAndCut) {
  host_SetHeadless(true);
  host_ClearMessageBoxes();
  std::string long_text(HOST_BOX_TEXT_SIZE + 10, 'b');
  host_MessageBox("Error!", "first", HOST_MB_ERROR);
  host_MessageBox("T", long_text.c_str(), HOST_MB_INFO);
  // Two boxes are already recorded, so counting from 2 to HOST_MAX_BOXES + 2 brings the total to
  // three more than are kept.
  for (int i = 2; i < HOST_MAX_BOXES + 3; ++i) host_MessageBox("more", "box", HOST_MB_WARNING);
  EXPECT_EQ(host_MessageBoxCount(), HOST_MAX_BOXES + 3);
  EXPECT_STREQ(host_MessageBoxTitle(0), "Error!");
  EXPECT_STREQ(host_MessageBoxText(0), "first");
  EXPECT_EQ(host_MessageBoxKind(0), HOST_MB_ERROR);
  // The kept text has room for HOST_BOX_TEXT_SIZE bytes with its NUL, so a longer one is cut to
  // one character less.
  EXPECT_EQ(strlen(host_MessageBoxText(1)), size_t(HOST_BOX_TEXT_SIZE - 1));
  EXPECT_STREQ(host_MessageBoxText(HOST_MAX_BOXES - 1), "box");
  EXPECT_STREQ(host_MessageBoxText(HOST_MAX_BOXES), ""); // counted, not kept
  EXPECT_STREQ(host_MessageBoxText(-1), "");
  host_ClearMessageBoxes();
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST(HostSystem, ProgramDirFollowsOverrideThenEnvironmentThenProgramFile) {
  std::string path = host_ProgramPath();
  ASSERT_FALSE(path.empty());
  std::string own = path.substr(0, path.rfind('/'));
  unsetenv("VOBRA_PROGRAM_DIR");
  // Null clears the override. With the variable gone as well, only the program file's own
  // directory is left.
  host_SetProgramDir(nullptr);
  EXPECT_EQ(host_ProgramDir(), own);
  setenv("VOBRA_PROGRAM_DIR", "/tmp/from_env", 1);
  // The directory was already asked for once, so this also shows that the environment is read
  // again and not remembered from the first call.
  EXPECT_STREQ(host_ProgramDir(), "/tmp/from_env");
  host_SetProgramDir("/tmp/by_call/");
  // The override wins although the variable is still set, and its trailing slash is dropped.
  EXPECT_STREQ(host_ProgramDir(), "/tmp/by_call");
  EXPECT_EQ(host_ProgramPath(), path); // the program file never moves
  // An empty override counts as none, just like null, so the environment applies again.
  host_SetProgramDir("");
  EXPECT_STREQ(host_ProgramDir(), "/tmp/from_env");
  unsetenv("VOBRA_PROGRAM_DIR");
  EXPECT_EQ(host_ProgramDir(), own);
}

TEST(HostSystem, Cp1252BecomesUtf8) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The rows cover plain ASCII, letters that become two bytes, the euro sign with three, and 0x81,
  // which has no character in the code page and becomes U+FFFD.
  const Case cases[] = {{"abc", "abc"},
                        {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
                        {"\x80", "\xE2\x82\xAC"},
                        {"\x81", "\xEF\xBF\xBD"}};
  char out[32];
  for (const Case& c : cases) {
    host_Cp1252ToUtf8(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // A character that does not fit whole is left out.
  EXPECT_EQ(host_Cp1252ToUtf8("a\x80", out, 3), 1u);
  // Three bytes hold "a" and the NUL with one to spare, but the euro sign needs three of its own.
  // The result 1 counts the bytes written without the NUL.
  EXPECT_STREQ(out, "a");
}

TEST(HostCrash, SignalsMapToExceptions) {
  struct Case {
    int signo, code;
    // The stack pointer tells two kinds of SIGSEGV apart: a fault at sp - 8 is a stack overflow,
    // one at 0x10, far from the stack, an access violation.
    uint64_t address, sp;
    host_Exception want;
  };
  const uint64_t sp = 0x7ffff0000000;
  // SI_USER and SI_TKILL mark signals sent by a process rather than raised by a fault, so they map
  // to no exception even where the signal number would.
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0x10, sp, HOST_EXC_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_ACCERR, sp - 8, sp, HOST_EXC_STACK_OVERFLOW},
      {SIGSEGV, SI_USER, 0, sp, HOST_EXC_NONE},
      {SIGBUS, BUS_ADRERR, 0x1000, sp, HOST_EXC_IN_PAGE_ERROR},
      {SIGILL, ILL_ILLOPN, 0, sp, HOST_EXC_ILLEGAL_INSTRUCTION},
      {SIGILL, ILL_PRVOPC, 0, sp, HOST_EXC_PRIV_INSTRUCTION},
      {SIGFPE, FPE_INTDIV, 0, sp, HOST_EXC_INT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_INTOVF, 0, sp, HOST_EXC_INT_OVERFLOW},
      {SIGFPE, FPE_FLTDIV, 0, sp, HOST_EXC_FLT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_FLTINV, 0, sp, HOST_EXC_FLT_INVALID_OPERATION},
      {SIGTRAP, TRAP_BRKPT, 0, sp, HOST_EXC_BREAKPOINT},
      {SIGTRAP, SI_KERNEL, 0, sp, HOST_EXC_BREAKPOINT}, // int3 on x86-64
      {SIGTRAP, TRAP_TRACE, 0, sp, HOST_EXC_SINGLE_STEP},
      {SIGTRAP, SI_TKILL, 0, sp, HOST_EXC_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host_CrashException(c.signo, c.code, c.address, c.sp), c.want) << c.signo << "/" << c.code;
}

TEST(HostCrash, MemoryMapShowsCodeAndStack) {
  // Static storage keeps this large array off the stack.
  static host_MemRange ranges[8192];
  int n = host_CrashMemoryMap(ranges, 8192);
  ASSERT_GT(n, 0);
  // A range includes its start but not its end, so an address where two ranges touch belongs to
  // the later one.
  auto find = [&](uint64_t a) -> const host_MemRange* {
    for (int i = 0; i < n; ++i)
      if (ranges[i].start <= a && a < ranges[i].end) return &ranges[i];
    return nullptr;
  };
  // A function's address and a local variable's address serve as known points in code and in the
  // stack.
  const host_MemRange* code = find(reinterpret_cast<uintptr_t>(&host_CrashMemoryMap));
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(code->exec && code->read);
  int local = 0;
  const host_MemRange* stack = find(reinterpret_cast<uintptr_t>(&local));
  ASSERT_NE(stack, nullptr);
  EXPECT_TRUE(stack->read && stack->write && !stack->exec);
  // The ranges must come sorted and without overlap; they may touch.
  for (int i = 1; i < n; ++i) EXPECT_LE(ranges[i - 1].end, ranges[i].start);
  uint64_t base = host_ProgramLoadBase();
  EXPECT_LE(base, reinterpret_cast<uintptr_t>(&host_CrashMemoryMap));
}

TEST(HostCrash, ReportFileStandsOverTheClosingNul) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/host_crash.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string name = std::string(tmpl) + "/_crashdump.log";
  // The first pass leaves "one" and a NUL. The second open must place its writing on that NUL, so
  // "two" replaces it and the file ends as seven bytes, "onetwo" with a single NUL.
  for (const char* part : {"one", "two"}) {
    int fd = host_CrashOpenReport(name.c_str());
    ASSERT_GE(fd, 0);
    host_CrashWrite(fd, part, 3);
    // Length 1 of an empty string writes just its terminator.
    host_CrashWrite(fd, "", 1);
    host_CrashClose(fd);
  }
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // The explicit length keeps the closing NUL in the comparison; without it the expected string
  // would stop at "onetwo".
  EXPECT_EQ(s.str(), std::string("onetwo\0", 7));
  EXPECT_EQ(host_CrashOpenReport((std::string(tmpl) + "/no/such/dir/x").c_str()), -1);
  std::filesystem::remove_all(tmpl);
}

TEST(HostCrash, LocalTimeIsACivilDate) {
  host_CrashInstall(nullptr);
  // Read the C library's local time on both sides, so a minute turning over cannot matter.
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_t before = time(nullptr);
    host_DateTime t;
    host_CrashLocalTime(&t);
    time_t after = time(nullptr);
    // If the first reading falls at 12:00:59 and the second at 12:01:00, the attempt is dropped
    // and a new one made.
    if (before / 60 != after / 60) continue;
    struct tm local;
    localtime_r(&before, &local);
    // The C library counts years from 1900 and months from 0, while host_DateTime holds the full
    // year and months from 1. The weekday is compared without an offset, so both count from Sunday
    // as 0.
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_EQ(t.day, local.tm_mday);
    EXPECT_EQ(t.weekday, local.tm_wday);
    EXPECT_EQ(t.hour, local.tm_hour);
    EXPECT_EQ(t.minute, local.tm_min);
    return;
  }
}

} // namespace
