// Two headless game-ddraw processes on one machine play a network game of the demo town from
// the menus: the first hosts a new game of Augsburg for two players by the keys, the second
// joins it through the server search and its connect button. Each has its own run folder,
// XDG_RUNTIME_DIR and copy of the game data's folders; the announcements go to 127.0.0.1 on a
// UDP port free for this test, the server takes a free TCP port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"
#include "units/net/net.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A hang guard only: past it the programs are killed and the test fails; it decides nothing.
constexpr auto kLimit = std::chrono::seconds(600);
constexpr int kSearches = 60; // the host's announcement awaited by at most this many searches

struct Machine {
  std::string run, data;
  pid_t pid = -1;
  int status = -1;
};

uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// One key, the pointer in a corner first, and frames for the screen to answer.
std::string Key(int scan, int times = 1) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "move 4 4\nkey " + std::to_string(scan) + "\nnone 3\n";
  return s;
}

constexpr int kReturn = 28, kDown = 208;

class NetMenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("net_menu_program");
    ASSERT_FALSE(dir.empty());
    search_port = FreeUdpPort();
    ASSERT_GT(search_port, 0);
    for (Machine* m : {&host, &joiner}) {
      const std::string name = m == &host ? "host" : "joiner";
      m->run = dir + "/" + name;
      m->data = dir + "/" + name + "_data/";
      ASSERT_TRUE(ftree_MakeDirs(m->run));
      ASSERT_TRUE(program_fixture::MirrorGameData(m->data));
      std::string ini = "[General]\r\nGfxPath=" + m->data + "\r\nGamePath=" + m->data +
                        "\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n[Network]\r\nBroadcast=127.0.0.1\r\nSearchPort=" +
                        std::to_string(search_port) + "\r\n";
      if (m == &host) ini += "Port=0\r\n";
      ASSERT_TRUE(ftree_WriteFile(m->run + "/game.INI", ini));
    }
    std::error_code ec;
    fs::create_directory_symlink(VOBRA_SERVER_DIR, host.run + "/Server", ec);
    ASSERT_FALSE(ec) << ec.message();
    // Each machine's script may wait on what the other's run folder holds.
    fs::create_directory_symlink(joiner.run, host.run + "/peer", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::create_directory_symlink(host.run, joiner.run + "/peer", ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    wake.notify_all();
    if (guard.joinable()) guard.join();
    for (Machine* m : {&host, &joiner})
      if (m->pid > 0 && m->status < 0) {
        kill(m->pid, SIGKILL);
        waitpid(m->pid, nullptr, 0);
      }
    ftree_Remove(dir);
  }

  bool Spawn(Machine& m, int ticks_per_frame = 10) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& v : {std::string("VOBRA_HEADLESS=1"),
                                 "VOBRA_TICKS_PER_FRAME=" + std::to_string(ticks_per_frame),
                                 std::string("VOBRA_ERR_FLAGS=1"), "VOBRA_INPUT_SCRIPT=" + m.run + "/input.txt",
                                 "VOBRA_PROGRAM_DIR=" + m.run, "XDG_RUNTIME_DIR=" + m.run})
      env.push_back(v);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = VOBRA_GAME_DDRAW;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (m.run + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&m.pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  // Kills both programs when the game has not ended long after it should have.
  void StartGuard() {
    guard = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex);
      if (wake.wait_for(lock, kLimit, [this] { return finished; })) return;
      timed_out = true;
      for (Machine* m : {&host, &joiner})
        if (m->pid > 0) kill(m->pid, SIGKILL);
    });
  }

  // The host's game on the search port, awaited by searches that each wait for datagrams; false
  // when the host ended first or no search found it.
  bool HostAnnounced() {
    for (int i = 0; i < kSearches && !timed_out; ++i) {
      if (waitpid(host.pid, &host.status, WNOHANG) == host.pid) return false;
      nt_ServerEntry table[8];
      const int n = nt_SearchServers(search_port, 3000, table, 8);
      for (int k = 0; k < n; ++k)
        if (std::strncmp(reinterpret_cast<const char*>(table[k].data) + 6, "Augsburg", 32) == 0) return true;
    }
    return false;
  }

  // Both programs started, the host first, and ended.
  void Play(int ticks_per_frame = 10) {
    StartGuard();
    ASSERT_TRUE(Spawn(host, ticks_per_frame));
    ASSERT_TRUE(HostAnnounced()) << ftree_ReadFile(host.run + "/err.txt") << ftree_ReadFile(host.run + "/_error.log");
    ASSERT_TRUE(Spawn(joiner, ticks_per_frame));
    waitpid(joiner.pid, &joiner.status, 0);
    waitpid(host.pid, &host.status, 0);
    ASSERT_FALSE(timed_out) << "the game did not end";
  }

  static int ExitCode(const Machine& m) { return WIFEXITED(m.status) ? WEXITSTATUS(m.status) : -1; }

  std::string dir;
  uint16_t search_port = 0;
  Machine host, joiner;
  std::thread guard;
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  std::atomic<bool> timed_out{false};
};

TEST_F(NetMenuProgram, AHostThroughTheMenuAndAJoinThroughTheSearchReachTheSameFirstDay) {
  // The host: the main menu's network entry, host a new game, two players, the settings' town.
  std::string host_script = "none 40\n" + Key(kDown, 3) + Key(kReturn);
  host_script += Key(kReturn) + Key(kReturn) + Key(kReturn);
  host_script += "none 200\n";
  ASSERT_TRUE(ftree_WriteFile(host.run + "/input.txt", host_script));
  // The joiner: the network entry, join a game; the search's list has the host's game, Down
  // selects it, and the connect button (the row's first, at the bottom of the search) takes it.
  std::string join_script = "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kDown) + Key(kReturn);
  join_script += "none 5\n" + Key(kDown) + "move 216 520\nnone 2\nclick 216 520\nnone 200\n";
  ASSERT_TRUE(ftree_WriteFile(joiner.run + "/input.txt", join_script));

  StartGuard();
  ASSERT_TRUE(Spawn(host));
  ASSERT_TRUE(HostAnnounced()) << ftree_ReadFile(host.run + "/err.txt") << ftree_ReadFile(host.run + "/_error.log");
  ASSERT_TRUE(Spawn(joiner));
  waitpid(joiner.pid, &joiner.status, 0);
  waitpid(host.pid, &host.status, 0);
  ASSERT_FALSE(timed_out) << "the game did not end";
  EXPECT_EQ(ExitCode(host), 0) << ftree_ReadFile(host.run + "/err.txt");
  EXPECT_EQ(ExitCode(joiner), 0) << ftree_ReadFile(joiner.run + "/err.txt");
  for (const Machine* m : {&host, &joiner}) {
    const std::string log = ftree_ReadFile(m->run + "/_dbg.log");
    EXPECT_NE(log.find("network game Augsburg, 2 players"), std::string::npos) << m->run << "\n" << log;
  }
  // The joiner found the host at the address it connected to, and keeps it.
  EXPECT_NE(ftree_ReadFile(joiner.run + "/game.INI").find("Host=127.0.0.1"), std::string::npos);
}

} // namespace

namespace {

// The network entry of the main menu, then hosting a new game of two players in the settings'
// town; and joining the game the search finds.
std::string HostByTheMenu() { return "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kReturn) + Key(kReturn) + Key(kReturn); }
std::string JoinByTheMenu() {
  return "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kDown) + Key(kReturn) + "none 5\n" + Key(kDown) +
         "move 216 520\nnone 2\nclick 216 520\n";
}

std::string ClickAt(int x, int y, bool twice = false) {
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  return "move " + at + "\nnone 3\nclick " + at + "\n" + (twice ? "click " + at + "\n" : "");
}

// Both machines start with the same arms: the first to reach the town after the morning's save
// gets the arms chooser, the other one too when the first's choice has not reached it yet.
// Each machine answers a chooser that may be open with arms of its own (the chooser's second
// or third and its button) a few times over; where none is open the clicks only pick in the
// town. The day's first screen is taken by Return once the start's sync point has passed.
// A wait for what the other machine must do first: its bound is the hang guard, not frames,
// since a machine starved on a loaded host runs few frames while this one runs many.
const std::string kAwait = "until _dbg.log 1000000 ";
constexpr int kArmsY = 287, kBlueX = 276, kGreenX = 323, kTakeX = 292, kTakeY = 404, kNumPlus = 78;
std::string FirstMorning(int arms_x) {
  std::string s = kAwait + "sync point sv_NetworkSync round 0\nnone 20\nmove 4 4\nkey 28\n";
  s += kAwait + "network save of 2 players\n";
  for (int i = 0; i < 4; ++i) s += "none 40\n" + ClickAt(arms_x, kArmsY) + "none 5\n" + ClickAt(kTakeX, kTakeY);
  return s + "none 20\nrclick 400 300\nnone 20\n";
}

// The day's end box and the day's account taken by Return, each Return followed by a wait for
// the next morning's sync point.
std::string ToTheNextMorning() {
  std::string s = kAwait + "day ends: round 0\nnone 20\n";
  for (int i = 0; i < 5; ++i) s += "move 4 4\nkey 28\nuntil _dbg.log 400 round 1 \n";
  return s + "none 20\n";
}

// The "sync point" lines of a log, each without its module head.
std::vector<std::string> SyncLines(const std::string& log) {
  std::vector<std::string> out;
  for (size_t at = log.find("sync point "); at != std::string::npos; at = log.find("sync point ", at + 1))
    out.push_back(log.substr(at, log.find('\n', at) - at));
  return out;
}

} // namespace

// A whole day of two machines joined through the menu: the host, with sound on, speeds the game
// up, goes into the council hall by F2 and opens the town map there; the joining machine stays
// idle in the town. At every sync point up to the next morning both
// machines log the same state checksum.
TEST_F(NetMenuProgram, AWholeDayKeepsOneChecksumAtEverySyncPoint) {
  ASSERT_TRUE(ftree_WriteFile(host.run + "/game.INI", ftree_ReadFile(host.run + "/game.INI") + "[Sound]\r\nsfx=1\r\nmsx=1\r\n"));
  std::string host_script = HostByTheMenu() + FirstMorning(kGreenX) + Key(kNumPlus, 3);
  host_script += Key(60) + "none 80\nmove 400 300\ndown 50\nup 50\nnone 20\n"; // inside, the map
  host_script += ToTheNextMorning();
  ASSERT_TRUE(ftree_WriteFile(host.run + "/input.txt", host_script));
  ASSERT_TRUE(ftree_WriteFile(joiner.run + "/input.txt", JoinByTheMenu() + FirstMorning(kBlueX) + ToTheNextMorning()));
  Play(50);
  EXPECT_EQ(ExitCode(host), 0) << ftree_ReadFile(host.run + "/err.txt");
  EXPECT_EQ(ExitCode(joiner), 0) << ftree_ReadFile(joiner.run + "/err.txt");
  const std::string host_log = ftree_ReadFile(host.run + "/_dbg.log"), join_log = ftree_ReadFile(joiner.run + "/_dbg.log");
  EXPECT_NE(host_log.find("lc_EnterGebaeude()"), std::string::npos) << host_log;
  // The first machine to end its script ends the game: the other may have met one sync point
  // more. Every one both met agrees, the day's end and the next morning among them.
  std::vector<std::string> a = SyncLines(host_log), b = SyncLines(join_log);
  const size_t both = std::min(a.size(), b.size());
  a.resize(both);
  b.resize(both);
  EXPECT_EQ(a, b) << host_log << "\n" << join_log;
  auto met = [&](const char* when) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& l) { return l.find(when) != std::string::npos; });
  };
  EXPECT_TRUE(met("round 0 23:00")) << host_log << "\n" << join_log;
  EXPECT_TRUE(met("round 1 ")) << host_log << "\n" << join_log;
  EXPECT_EQ(host_log.find("Lost a Command"), std::string::npos);
  EXPECT_EQ(join_log.find("Lost a Command"), std::string::npos);
}

// Return in the town of a network game opens the chat console; the line typed there and sent
// by Return shows on the other machine, whose script waits for it in the sender's log's stead
// in its own.
TEST_F(NetMenuProgram, ReturnOpensTheChatWhoseLineTheOtherMachineShows) {
  // "hallo" by its scan codes.
  const std::string typed = Key(35) + Key(30) + Key(38) + Key(38) + Key(24);
  std::string join_script = JoinByTheMenu() + FirstMorning(kBlueX);
  join_script += Key(kReturn) + "none 10\n" + ClickAt(604, 164) + "none 5\n" + typed + Key(kReturn) + "none 20\n"; // the host's box
  join_script += "until peer/_dbg.log 1000000 chat shown:\nnone 10\n";
  std::string host_script = HostByTheMenu() + FirstMorning(kGreenX) + kAwait + "chat shown:\nnone 10\n";
  ASSERT_TRUE(ftree_WriteFile(host.run + "/input.txt", host_script));
  ASSERT_TRUE(ftree_WriteFile(joiner.run + "/input.txt", join_script));
  Play(50);
  EXPECT_EQ(ExitCode(host), 0) << ftree_ReadFile(host.run + "/err.txt");
  EXPECT_EQ(ExitCode(joiner), 0) << ftree_ReadFile(joiner.run + "/err.txt");
  const std::string host_log = ftree_ReadFile(host.run + "/_dbg.log");
  const size_t at = host_log.find("chat shown:");
  ASSERT_NE(at, std::string::npos) << host_log;
  EXPECT_NE(host_log.find("hallo", at), std::string::npos) << host_log;
}

// While the host gets the game going, each machine's loading screen says what it waits for:
// the players with their number, the host's sending, the receiving, the host's set-up and the
// local preparation, in that order.
TEST_F(NetMenuProgram, TheLoadingScreenSaysWhatEachMachineWaitsFor) {
  std::string host_script = "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kReturn) + Key(kReturn) + Key(kReturn);
  host_script += "none 200\n";
  ASSERT_TRUE(ftree_WriteFile(host.run + "/input.txt", host_script));
  std::string join_script = "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kDown) + Key(kReturn);
  join_script += "none 5\n" + Key(kDown) + "move 216 520\nnone 2\nclick 216 520\nnone 200\n";
  ASSERT_TRUE(ftree_WriteFile(joiner.run + "/input.txt", join_script));
  Play();
  struct Case {
    const Machine* m;
    std::vector<const char*> lines;
  } cases[] = {
      {&host, {"Waiting for 2 players ...", "Sending the game to the other players ...", "Receiving the game ...",
               "Setting up the town ...", "Preparing the town ..."}},
      {&joiner, {"Waiting for 2 players ...", "Receiving the game ...", "Preparing the town ..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m->run);
    const std::string log = ftree_ReadFile(c.m->run + "/_dbg.log");
    size_t at = 0;
    for (const char* line : c.lines) {
      at = log.find(std::string("loading screen status: ") + line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
  }
}

namespace {

// The joiner's loading screen as its player sees it while the start waits for the players:
// its shot, taken while the start waits outside its frames, holds the status line's letters
// in the status window of the loading panel (600 x 96, 48 pixels above the bottom edge; the
// window 52 pixels down in it, 36 high, its inside
// without the border).
TEST_F(NetMenuProgram, TheJoinersLoadingScreenShowsItsStatusLineWhileItWaits) {
  ASSERT_TRUE(ftree_WriteFile(host.run + "/input.txt", HostByTheMenu() + "none 200\n"));
  std::string join_script = JoinByTheMenu();
  join_script += kAwait + "loading screen status: Waiting for 2 players\nshot waiting.png\nnone 200\n";
  ASSERT_TRUE(ftree_WriteFile(joiner.run + "/input.txt", join_script));
  Play();
  const program_fixture::Picture shot = program_fixture::ReadPicture(joiner.run + "/waiting.png");
  ASSERT_EQ(shot.width, 800) << ftree_ReadFile(joiner.run + "/err.txt");
  ASSERT_EQ(shot.height, 600);
  // The window's background is its most frequent colour; the letters are the pixels of others.
  const std::vector<uint8_t> status = shot.Crop(112, 600 - 48 - 96 + 52 + 4, 576, 20);
  std::map<uint32_t, int> colours;
  for (size_t i = 0; i + 2 < status.size(); i += 3)
    ++colours[uint32_t(status[i]) << 16 | uint32_t(status[i + 1]) << 8 | status[i + 2]];
  int most = 0;
  for (const auto& [colour, n] : colours) most = std::max(most, n);
  const int letters = int(status.size() / 3) - most;
  EXPECT_GT(letters, 150) << "the status window is plain";
}

} // namespace
