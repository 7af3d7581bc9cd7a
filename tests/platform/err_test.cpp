// Error handler: channel files and banner, message and log formats, the not-started box,
// and the crash report of a real fault.
#include "platform/err.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/crash.h"
#include "host/system.h"
#include "platform/symfile.h"

// The crash tests need our own fault handler to run under the address sanitizer, also when
// this binary runs without ASAN_OPTIONS; an ASAN_OPTIONS setting still wins.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allow_user_segv_handler=1";
}

namespace {

// A missing file gives an empty string, so tests that care about the difference ask exists()
// instead.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const std::string& path, size_t n) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(n, 'x');
}

void exit_proc() {}
// Runs inside the fault handler, so it uses only write(), which is allowed in a signal handler,
// and no stdio. With a report open, fd is its descriptor and the line lands in the report; with -1
// it goes to stderr, where a death test can match it. The length leaves out the terminating NUL.
void crash_proc(int fd) {
  if (fd >= 0) {
    static const char line[] = "crash callback\r\n";
    (void)!write(fd, line, sizeof line - 1);
  } else {
    static const char line[] = "crash callback -1\n";
    (void)!write(2, line, sizeof line - 1);
  }
}

// The files the handler opens in the program directory when logging is on.
const char* const kFiles[] = {"_error.log", "_ai.log",    "_sim.log",     "_dbg.log",
                              "_script.log", "_cutscene.log", "_meister.log", "_d3.log",
                              "_stats.log",  "_msx.log",      "___tracker.log", "_meister2.log"};
// The fixed start of the banner; the date after it changes from run to run.
const char kBannerHead[] = "* ------------------------------------------------------------ *\n[], Date: ";

// Gives each test an empty program directory and a stopped error handler. The tests start the
// handler themselves with the flags they need, then look at the files and at the headless boxes.
class ErrTest : public testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/err_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The handler's state belongs to the process, so a handler still running from an earlier test
    // is stopped here. Otherwise the test of calls before the start would not see the not-started
    // box.
    err_Stop();
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    host_SetProgramDir(dir_.c_str());
  }
  void TearDown() override {
    // Stopping closes the channel files before their directory is removed, and the program
    // directory is reset so that no later code points at the deleted path.
    err_Stop();
    host_SetProgramDir(nullptr);
    host_ClearMessageBoxes();
    std::filesystem::remove_all(dir_);
  }
  std::string file(const char* name) const { return read_file(dir_ + "/" + name); }
  bool exists(const char* name) const { return std::filesystem::exists(dir_ + "/" + name); }
  std::string dir_;
};

TEST_F(ErrTest, BeforeStartBothCallsShowTheNotStartedBox) {
  err_Message("x_Func(): lost");
  err_Log("x.cpp", 1, "lost", ERR_CH_ERROR);
  ASSERT_EQ(host_MessageBoxCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(host_MessageBoxTitle(i), "Error!");
    EXPECT_STREQ(host_MessageBoxText(i), "ERROR-Handler has not been started...");
  }
  EXPECT_FALSE(exists("_error.log"));
}

TEST_F(ErrTest, StartWritesBannerToTwelveFilesAndEmptiesOnlyOversizedOnes) {
  // The limit lies between these two sizes: 65536 bytes are kept and appended to, 65537 are thrown
  // away.
  write_bytes(dir_ + "/_ai.log", 65536);
  write_bytes(dir_ + "/_sim.log", 65537);
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_LOGFILES);
  for (const char* name : kFiles) {
    std::string text = file(name);
    size_t at = text.find(kBannerHead);
    ASSERT_NE(at, std::string::npos) << name;
    // The banner ends with ctime's line feed, and the channel adds one.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << name;
  }
  std::string ai = file("_ai.log");
  // The old content still fills the first 65536 bytes, so the banner starts right behind it.
  EXPECT_EQ(ai.find(kBannerHead), 65536u);
  EXPECT_EQ(ai.find("LogFile has been deleted!"), std::string::npos);
  std::string sim = file("_sim.log");
  // rfind with position 0 can match only at the start, so this means "begins with": the notice of
  // deletion comes first and the banner follows it directly.
  EXPECT_EQ(sim.rfind(std::string("LogFile has been deleted!\n") + kBannerHead, 0), 0u);
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(ErrTest, LogGoesToItsChannelOrFallsBackToErrorFile) {
  struct Case {
    uint32_t channel;
    const char* file;
  };
  // 3, 4096 and 0 name no channel of their own, so their entries must land in the error file and
  // not get lost.
  const Case cases[] = {{ERR_CH_ERROR, "_error.log"}, {3, "_error.log"},     {ERR_CH_AI, "_ai.log"},
                        {ERR_CH_MEISTER2, "_meister2.log"}, {4096, "_error.log"}, {0, "_error.log"}};
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_LOGFILES);
  for (const Case& c : cases) {
    std::string line = "tModule 'src.cpp':\tLine:42:\tchannel " + std::to_string(c.channel) + "\n";
    err_Log("src.cpp", 42, ("channel " + std::to_string(c.channel)).c_str(), c.channel);
    EXPECT_NE(file(c.file).find(line), std::string::npos) << c.channel;
  }
}

TEST_F(ErrTest, LogWithTimeStampAndTextThatLooksLikeAFormat) {
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_LOGFILES | ERR_FLAG_TIMESTAMP);
  // The text holds %s and %n and must come out unchanged, which shows it is never used as a format
  // string. The line number is the largest 32-bit value and would print as -1 if it were treated
  // as signed.
  err_Log("a.cpp", 4294967295u, "100%s %n", ERR_CH_DBG);
  std::string text = file("_dbg.log");
  // The banner precedes the entry, so the match starts at the entry's own time field.
  size_t at = text.find("Time:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(testing::internal::RE::PartialMatch(text.substr(at),
      testing::internal::RE("^Time:[ 0-9]{8,10}\tModule 'a.cpp':\tLine:4294967295:\t100%s %n\n$")));
}

TEST_F(ErrTest, MessageWritesTheErrorChannelAndShowsNoBoxWithoutFlag2) {
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_LOGFILES);
  err_Message("ch_InsertAction(): 50%s %d");
  EXPECT_NE(file("_error.log").find("MESSAGE: ch_InsertAction(): 50%s %d\n\n"), std::string::npos);
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(ErrTest, Flags2OnlyShowsTheBoxAndWritesNothing) {
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
  err_Message("d2_LoadForm(): no form");
  err_Messagef("%s(): %d", "vfs_Tfopen", 7);
  err_Log("a.cpp", 1, "nothing", ERR_CH_ERROR);
  // Three calls but two boxes: log entries don't go to boxes, only messages do.
  ASSERT_EQ(host_MessageBoxCount(), 2);
  EXPECT_STREQ(host_MessageBoxTitle(0), "Message:");
  EXPECT_STREQ(host_MessageBoxText(0), "d2_LoadForm(): no form");
  EXPECT_EQ(host_MessageBoxKind(0), HOST_MB_WARNING);
  EXPECT_STREQ(host_MessageBoxText(1), "vfs_Tfopen(): 7");
  // Without the log flag the channel files are not even created.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ErrTest, Flags0WritesAndShowsNothing) {
  err_Start(exit_proc, crash_proc, nullptr, 0);
  err_Message("silent");
  err_Log("a.cpp", 1, "silent", ERR_CH_ERROR);
  EXPECT_EQ(host_MessageBoxCount(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ErrTest, EntryLongerThanTheBufferIsCut) {
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_LOGFILES);
  std::string big(3 * ERR_BUFFER_SIZE, 'a');
  err_Message(big.c_str());
  err_Messagef("%s", big.c_str());
  std::string text = file("_error.log");
  // The buffer holds the prefix, the text and a terminator. "MESSAGE: " takes 9 characters and the
  // terminator one, so ERR_BUFFER_SIZE - 10 letters survive, and the line feed still follows the
  // cut text.
  std::string cut = "MESSAGE: " + big.substr(0, ERR_BUFFER_SIZE - 1 - 9) + "\n";
  size_t first = text.find(cut);
  ASSERT_NE(first, std::string::npos);
  // The second hit comes from the formatting call, which must cut at the same place as the plain
  // one.
  EXPECT_NE(text.find(cut, first + cut.size()), std::string::npos);
  EXPECT_EQ(text.find(std::string(ERR_BUFFER_SIZE, 'a')), std::string::npos);
}

TEST_F(ErrTest, StopClosesEveryChannelOnce) {
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_LOGFILES);
  err_Stop();
  // A second stop must do nothing; the loop below finds the closing line just once in each file.
  err_Stop();
  for (const char* name : kFiles) {
    std::string text = file(name);
    size_t at = text.find("Error-Handler closed.\n\n");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(text.find("Error-Handler closed.", at + 1), std::string::npos) << name;
  }
  err_Message("after stop");
  // After a stop the handler counts as not started, so the message brings up the box again.
  EXPECT_EQ(host_MessageBoxCount(), 1);
}

// ---- symbol file ----

TEST(SymFile, RoundTripAndDamagedFiles) {
  const char names[] = "err_Message\0(char const*)\0main\0";
  // The last two fields are offsets into names: "err_Message" and its NUL fill 0 to 11, so the
  // parameter list starts at 12; its 13 characters and NUL end at 25, so "main" starts at 26.
  // SYM_NO_NAME marks an entry without a parameter list.
  const sym_Entry entries[] = {{0x1000, 0x40, 0, 12}, {0x1040, 0x10, 26, SYM_NO_NAME}};
  std::vector<uint8_t> file(sym_FileSize(2, sizeof names));
  sym_PutHeader(file.data(), 2, sizeof names);
  for (uint32_t i = 0; i < 2; ++i) sym_PutEntry(file.data(), i, entries[i]);
  memcpy(sym_NamesArea(file.data(), 2), names, sizeof names);
  // Scrambling covers the whole file, so it comes after header, entries and names are all in
  // place.
  sym_Scramble(file.data(), file.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data()) + 16, 11).find("err_"), std::string::npos);

  // Decoding takes a writable buffer, so it gets a copy; the scrambled original is needed again
  // for the damaged files below.
  std::vector<uint8_t> copy = file;
  sym_Table t;
  ASSERT_TRUE(sym_Decode(copy.data(), copy.size(), &t));
  struct Case {
    uint64_t offset;
    bool found;
    uint64_t start;
  };
  // A function covers its start up to, but not including, start plus length: 0x1000 with length
  // 0x40 ends at 0x103f and 0x1040 belongs to the next entry. 0x1050 lies just past the last one
  // and must not be given to it.
  const Case cases[] = {{0xfff, false, 0}, {0x1000, true, 0x1000}, {0x103f, true, 0x1000},
                        {0x1040, true, 0x1040}, {0x1050, false, 0}};
  for (const Case& c : cases) {
    sym_Entry e;
    ASSERT_EQ(sym_Find(t, c.offset, &e), c.found) << c.offset;
    if (c.found) {
      EXPECT_EQ(e.start, c.start);
    }
  }
  sym_Entry e;
  ASSERT_TRUE(sym_Find(t, 0x1001, &e));
  EXPECT_STREQ(t.names + e.name, "err_Message");
  EXPECT_STREQ(t.names + e.name2, "(char const*)");

  // Even one missing byte at the end makes the file unusable as a whole.
  std::vector<uint8_t> cut(file.begin(), file.end() - 1);
  EXPECT_FALSE(sym_Decode(cut.data(), cut.size(), &t));
  std::vector<uint8_t> bad_count = file;
  bad_count[8] ^= 0x40; // count, scrambled in place
  EXPECT_FALSE(sym_Decode(bad_count.data(), bad_count.size(), &t));
}

TEST(SymFile, SplitsTheParameterList) {
  struct Case {
    const char* name;
    size_t len;
  };
  // The result is the length of the name without its parameter list and whatever follows that,
  // such as const or &&. Parentheses that belong to the name must not end it: "(anonymous
  // namespace)" is 21 characters, and with "::f" the split is at 24. The same holds for the
  // template argument "void ()" and for operator().
  const Case cases[] = {{"main", 4},
                        {"err_Message(char const*)", 11},
                        {"(anonymous namespace)::f(int (*)(int))", 24},
                        {"std::function<void ()>::operator()() const", 34},
                        {"a::b() &&", 4}};
  for (const Case& c : cases) EXPECT_EQ(sym_SplitName(c.name), c.len) << c.name;
}

// ---- crash report ----

struct Page {
  // Null when the mapping failed.
  char* data;
};

// A mapped page without any access rights: touching it faults for certain, at an address the test
// knows beforehand and can look for in the report.
Page protected_page() {
  void* p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return Page{p == MAP_FAILED ? nullptr : static_cast<char*>(p)};
}

// The fault functions are kept out of line so that each has a frame and a symbol of its own. The
// volatile access keeps the compiler from dropping a store or load whose result nobody uses.
__attribute__((noinline)) void WriteProtectedPage(char* page) {
  *reinterpret_cast<volatile char*>(page + 16) = 1;
}
__attribute__((noinline)) int ReadProtectedPage(char* page) {
  return *reinterpret_cast<volatile char*>(page + 8);
}
__attribute__((noinline)) void HitBreakpoint(char*) { asm volatile("int3"); }
__attribute__((noinline)) void RunUndefinedInstruction(char*) { asm volatile("ud2"); }
// Done in assembly because division by zero is undefined in C++ and the compiler could remove it.
// EDX:EAX holds 1 and ECX 0, so div traps.
__attribute__((noinline)) void DivideByZero(char*) {
  asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\txor %%edx, %%edx\n\tdiv %%ecx" ::: "eax", "ecx", "edx");
}
// The signal is sent by a call, not caused by a memory access, so the report has no address to
// name and no exception line is expected.
__attribute__((noinline)) void RaiseSegv(char*) {
  raise(SIGSEGV);
  asm volatile("" ::: "memory"); // keeps the call from becoming a jump
}
// Volatile, so the compiler can't work out whether the recursion ends. At 256 bytes or more per
// frame, 2^30 levels would need over 256 GiB, and a normal stack runs out long before that.
volatile int g_depth_limit = 1 << 30;
__attribute__((noinline)) int RecurseForever(int depth) {
  volatile char frame[256];
  frame[0] = char(depth);
  if (depth >= g_depth_limit) return frame[0];
  // The addition after the call keeps it from being turned into a loop, which would use no stack.
  return RecurseForever(depth + 1) + frame[0];
}
void OverflowStack(char*) { RecurseForever(0); }

// Called in the child process of a death test, so the handler it starts never touches the parent.
void start_for_crash(uint8_t flags) {
  host_SetHeadless(true);
  err_Start(exit_proc, crash_proc, nullptr, flags);
}

// Runs a death test inside its own temporary current directory and returns that directory.
class CrashTest : public testing::Test {
protected:
  void SetUp() override {
    // In the fast style the child is a plain fork: it inherits the current directory and the
    // mapped page at the same address, which the expected report lines rely on.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this directory
    char tmpl[] = "/tmp/err_crash.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    page_ = protected_page();
    ASSERT_NE(page_.data, nullptr);
  }
  void TearDown() override {
    // Leave the directory before deleting it.
    EXPECT_EQ(chdir(old_), 0);
    munmap(page_.data, 4096);
    std::filesystem::remove_all(dir_);
  }
  std::string report() const { return read_file(dir_ + "/_crashdump.log"); }
  std::string dir_;
  char old_[4096];
  Page page_;
};

std::string hex_address(const char* p) {
  char text[32];
  // At least eight upper-case digits after 0x, the form the report uses for addresses.
  snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

TEST_F(CrashTest, FaultsWriteTheReportWithTheirExceptionLine) {
  char* page = page_.data;
  struct Case {
    void (*fault)(char*);
    int signo;
    std::string line; // empty: no exception line
    const char* function;
  };
  const Case cases[] = {
      {WriteProtectedPage, SIGSEGV, "ACCESS_VIOLATION WRITE " + hex_address(page + 16), "WriteProtectedPage"},
      {[](char* p) { ReadProtectedPage(p); }, SIGSEGV, "ACCESS_VIOLATION READ " + hex_address(page + 8),
       "ReadProtectedPage"},
      {HitBreakpoint, SIGTRAP, "BREAKPOINT", "HitBreakpoint"},
      {RunUndefinedInstruction, SIGILL, "ILLEGAL_INSTRUCTION", "RunUndefinedInstruction"},
      {DivideByZero, SIGFPE, "INT_DIVIDE_BY_ZERO", "DivideByZero"},
      {RaiseSegv, SIGSEGV, "", "RaiseSegv"},
      {OverflowStack, SIGSEGV, "STACK_OVERFLOW", "RecurseForever"},
  };
  for (const Case& c : cases) {
    // Reports are appended to an existing file, so the one from the previous case has to go first.
    std::filesystem::remove(dir_ + "/_crashdump.log");
    // The child must die by the original signal: after writing the report the handler may not
    // swallow the fault or exit by itself.
    EXPECT_EXIT(
        {
          start_for_crash(ERR_FLAG_STACKWALK);
          ASSERT_TRUE(err_LoadSymbols(nullptr));
          c.fault(page);
        },
        testing::KilledBySignal(c.signo), "");
    std::string text = report();
    ASSERT_EQ(text.rfind("------------------------\r\n", 0), 0u) << c.function;
    // The dashed line is 24 characters plus its line ending, so the second line starts at 26. It
    // is skipped, and rest begins with the exception line if there is one.
    size_t head_end = text.find("\r\n", 26);
    ASSERT_NE(head_end, std::string::npos);
    std::string rest = text.substr(head_end + 2);
    if (c.line.empty()) {
      EXPECT_EQ(rest.find("ACCESS_VIOLATION"), std::string::npos);
      // The innermost frames of a raised signal lie in the C library, so the function may stand
      // anywhere in the walk, not just first.
      EXPECT_NE(rest.find(c.function), std::string::npos) << rest.substr(0, 400);
    } else {
      ASSERT_EQ(rest.rfind(c.line + "\r\n", 0), 0u) << rest.substr(0, 80);
      // The first frame is the faulting function itself.
      std::string frame = rest.substr(c.line.size() + 2, rest.find("\r\n", c.line.size() + 2) - c.line.size() - 2);
      EXPECT_NE(frame.find(c.function), std::string::npos) << frame;
    }
    EXPECT_NE(text.find("crash callback\r\n"), std::string::npos);
    // The report is closed with one NUL byte behind the callback's line.
    EXPECT_EQ(text.back(), '\0');
  }
}

TEST_F(CrashTest, TwoFaultsLeaveOneClosingNul) {
  char* page = page_.data;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EXIT(
        {
          start_for_crash(0);
          ASSERT_TRUE(err_LoadSymbols(nullptr));
          WriteProtectedPage(page);
        },
        testing::KilledBySignal(SIGSEGV), "");
  }
  std::string text = report();
  ASSERT_FALSE(text.empty());
  // The first NUL found is the last byte of the file, so the second run must have removed or
  // overwritten the one left by the first before adding its own text.
  EXPECT_EQ(text.find('\0'), text.size() - 1);
  size_t first = text.find("------------------------\r\n");
  ASSERT_EQ(first, 0u);
  EXPECT_NE(text.find("------------------------\r\n", 1), std::string::npos);
}

// A symbol file whose one function covers WriteProtectedPage under the given names.
void write_symbols_for_fault(const std::string& path, const std::string& name, const std::string& name2) {
  std::string names = name + '\0' + (name2.empty() ? "" : name2 + '\0');
  // The table stores offsets from where the program was loaded, not absolute addresses, so the
  // load base is taken off. The length of 512 is meant to reach past the faulting instruction.
  uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(&WriteProtectedPage)) - host_ProgramLoadBase();
  // The second name starts behind the first and its NUL, thus at name.size() + 1.
  sym_Entry e{start, 512, 0, name2.empty() ? SYM_NO_NAME : uint32_t(name.size() + 1)};
  std::vector<uint8_t> file(sym_FileSize(1, uint32_t(names.size())));
  sym_PutHeader(file.data(), 1, uint32_t(names.size()));
  sym_PutEntry(file.data(), 0, e);
  memcpy(sym_NamesArea(file.data(), 1), names.data(), names.size());
  sym_Scramble(file.data(), file.size());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// However long a frame's name, its line keeps the line ending and is cut before it.
TEST_F(CrashTest, LongFrameNamesKeepTheirLineEnding) {
  char* page = page_.data;
  struct Case {
    size_t name, name2; // lengths; 0: no second name
  };
  // 1022 characters is the longest name that stays whole: 1021 and 1022 pass uncut, 1023 loses
  // one. In the last case 1000 + 1 + 100 = 1101 characters are cut to 1022, which leaves 21 of the
  // second name.
  const Case cases[] = {{1021, 0}, {1022, 0}, {1023, 0}, {1024, 0}, {1500, 0}, {5000, 0}, {1000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name(c.name, 'n'), name2(c.name2, '2');
    std::string symbols = dir_ + "/long.dbg";
    write_symbols_for_fault(symbols, name, name2);
    std::filesystem::remove(dir_ + "/_crashdump.log");
    EXPECT_EXIT(
        {
          start_for_crash(0);
          ASSERT_TRUE(err_LoadSymbols(symbols.c_str()));
          WriteProtectedPage(page);
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string text = report();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    // Without the stack walk flag a single frame is written, so the lines are: dashes, the heading
    // line, the exception, the frame, the callback.
    ASSERT_EQ(lines.size(), 5u) << text.substr(0, 200);
    EXPECT_EQ(lines[2].rfind("ACCESS_VIOLATION WRITE ", 0), 0u);
    std::string whole = name2.empty() ? name : name + " " + name2;
    EXPECT_EQ(lines[3], whole.substr(0, 1022));
    EXPECT_EQ(lines[4], "crash callback");
    // The length is given because the text contains a NUL, at which the one-argument constructor
    // would stop.
    EXPECT_EQ(text.substr(text.size() - 3), std::string("\r\n\0", 3));
  }
}

TEST_F(CrashTest, WithoutSymbolFileNoReportAndCallbackGetsMinusOne) {
  char* page = page_.data;
  // Without a symbol table no report file is made even though the stack walk is asked for. The
  // callback still runs, gets -1 and writes to stderr, which is what the pattern matches.
  EXPECT_EXIT(
      {
        start_for_crash(ERR_FLAG_STACKWALK);
        err_LoadSymbols((dir_ + "/missing.dbg").c_str());
        WriteProtectedPage(page);
      },
      testing::KilledBySignal(SIGSEGV), "crash callback -1");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/_crashdump.log"));
  // Put the program's own table back for the tests after this one.
  EXPECT_TRUE(err_LoadSymbols(nullptr));
}

} // namespace
