// What a new player reads on the game screen, headless game-ddraw on the demo data set after
// the quick creation of a carpenter, keys and clicks only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"
#include "units/net/net.h"

extern char** environ;

namespace {

using namespace program_fixture;

// The day's first reports answered.
std::string Reports() {
  std::string s;
  for (int i = 0; i < 4; ++i) s += "move 4 4\nkey 28\nnone 40\n";
  return s + "none 100\n";
}

constexpr int kF2 = 60;

// F2 takes him into the council hall, whose info panel offers "View": its click opens the
// hall's options panel, whose heading names the owner, the building and its value.
TEST_F(MenuProgram, TheCouncilHallsViewNamesItsOwnerAndTheBuilding) {
  std::string script = QuickCreation() + Reports();
  script += Key(kF2) + "none 80\n" + ClickAt(740, 415) + "none 30\nrclick 400 300\nnone 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const size_t at = log.find("building options: building ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  const size_t owner = line.find("Owner: ");
  ASSERT_NE(owner, std::string::npos) << line;
  EXPECT_NE(line.compare(owner + 7, 1, "?"), 0) << line;
  EXPECT_NE(line.find("Ratssaal"), std::string::npos) << line; // the hall's own name
  EXPECT_NE(line.find("Condition: "), std::string::npos) << line;
}

// Every display size the options offer draws the game screen's frame: the right-hand panel
// reaches the screen's right edge and its bottom, the same colour near the lower right corner
// at 800, 1024 and 1152 pixels.
TEST_F(MenuProgram, EveryDisplaySizeDrawsTheRightHandFrame) {
  const std::string ini = ftree_ReadFile(dir + "/game.INI");
  struct Case {
    int cur_res, width, height;
  } cases[] = {{0, 800, 600}, {1, 1024, 768}, {2, 1152, 864}};
  std::vector<uint8_t> panel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", ini + "[Gfx]\r\ncur_res=" + std::to_string(c.cur_res) + "\r\n"));
    ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", QuickCreation() + Reports() + "shot frame.png\n"));
    ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
    const Picture shot = ReadPicture(dir + "/frame.png");
    ASSERT_EQ(shot.width, c.width);
    ASSERT_EQ(shot.height, c.height);
    const std::vector<uint8_t> here = shot.Crop(c.width - 14, c.height - 60, 1, 1);
    if (panel.empty()) panel = here;
    EXPECT_EQ(here, panel);
  }
}

// ---- the network start as the waiting player reads it ----

namespace fs = std::filesystem;

// A hang guard only: past it the programs are killed and the test fails; it decides nothing.
constexpr auto kLimit = std::chrono::seconds(600);
constexpr int kSearches = 60;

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

struct Machine {
  std::string run, data;
  pid_t pid = -1;
  int status = -1;
};

// Two headless programs, each with its own run folder and copy of the game data; the host
// hosts a new game for two players by the keys, the joiner joins it through the search.
class NetStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("display_net");
    ASSERT_FALSE(dir.empty());
    search_port = FreeUdpPort();
    ASSERT_GT(search_port, 0);
    for (Machine* m : {&host, &joiner}) {
      const std::string name = m == &host ? "host" : "joiner";
      m->run = dir + "/" + name;
      m->data = dir + "/" + name + "_data/";
      ASSERT_TRUE(ftree_MakeDirs(m->run));
      ASSERT_TRUE(MirrorGameData(m->data));
      std::string ini = "[General]\r\nGfxPath=" + m->data + "\r\nGamePath=" + m->data +
                        "\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n[Network]\r\nBroadcast=127.0.0.1\r\nSearchPort=" +
                        std::to_string(search_port) + "\r\n";
      if (m == &host) ini += "Port=0\r\n";
      ASSERT_TRUE(ftree_WriteFile(m->run + "/game.INI", ini));
    }
    std::error_code ec;
    fs::create_directory_symlink(VOBRA_SERVER_DIR, host.run + "/Server", ec);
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

  bool Spawn(Machine& m) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& v : {std::string("VOBRA_HEADLESS=1"), std::string("VOBRA_TICKS_PER_FRAME=10"),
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

  void StartGuard() {
    guard = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex);
      if (wake.wait_for(lock, kLimit, [this] { return finished; })) return;
      timed_out = true;
      for (Machine* m : {&host, &joiner})
        if (m->pid > 0) kill(m->pid, SIGKILL);
    });
  }

  // The host's game on the search port, awaited by searches that each wait for datagrams.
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

  std::string dir;
  uint16_t search_port = 0;
  Machine host, joiner;
  std::thread guard;
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  std::atomic<bool> timed_out{false};
};

// While the host gets the game going, each machine's loading screen says what it waits for:
// the players with their number, the host's sending, the receiving, the host's set-up and the
// local preparation, in that order.
TEST_F(NetStart, TheLoadingScreenSaysWhatEachMachineWaitsFor) {
  std::string host_script = "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kReturn) + Key(kReturn) + Key(kReturn);
  host_script += "none 200\n";
  ASSERT_TRUE(ftree_WriteFile(host.run + "/input.txt", host_script));
  std::string join_script = "none 40\n" + Key(kDown, 3) + Key(kReturn) + Key(kDown) + Key(kReturn);
  join_script += "none 5\n" + Key(kDown) + "move 216 520\nnone 2\nclick 216 520\nnone 200\n";
  ASSERT_TRUE(ftree_WriteFile(joiner.run + "/input.txt", join_script));
  StartGuard();
  ASSERT_TRUE(Spawn(host));
  ASSERT_TRUE(HostAnnounced()) << ftree_ReadFile(host.run + "/err.txt");
  ASSERT_TRUE(Spawn(joiner));
  waitpid(joiner.pid, &joiner.status, 0);
  waitpid(host.pid, &host.status, 0);
  ASSERT_FALSE(timed_out) << "the game did not end";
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

} // namespace
