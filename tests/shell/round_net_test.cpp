// A network game of the round loop: a host and one joining machine, each a process of its own
// (round_net_peer) with its own program folder and its own copy of the game data's folders,
// play through the game server on loopback. After every round begin both machines meet at a
// sync point and tell their state checksums, which must be equal; only the host's autosave
// message makes a machine save; a machine that drops out ends the other's game with the
// network error text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/file_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Past this the machines are killed and the test fails; it never decides a result.
constexpr auto kLimit = std::chrono::seconds(240);

struct Peer {
  std::string name, prog, data, out;
  pid_t pid = -1;
  int status = -1;
};

class RoundNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("round_net");
    ASSERT_FALSE(dir.empty());
    start = Clock::now();
    for (Peer* p : {&host, &joiner}) {
      p->name = p == &host ? "host" : "joiner";
      p->prog = dir + "/" + p->name + "/prog";
      p->data = dir + "/" + p->name + "/data";
      p->out = dir + "/" + p->name + ".out";
      std::error_code ec;
      fs::create_directories(p->prog, ec);
      fs::create_directories(p->data, ec);
      ASSERT_FALSE(ec) << ec.message();
      fs::create_directory_symlink(VOBRA_SERVER_DIR, p->prog + "/Server", ec);
      ASSERT_FALSE(ec) << ec.message();
      // Every folder of the game data but the saves: what a machine writes stays its own.
      for (const fs::directory_entry& e : fs::directory_iterator(VOBRA_GAMEDATA_BASE)) {
        const std::string n = e.path().filename().string();
        if (n == "Saves") continue;
        fs::create_symlink(e.path(), p->data + "/" + n, ec);
        ASSERT_FALSE(ec) << n << ": " << ec.message();
      }
    }
  }
  void TearDown() override {
    for (Peer* p : {&host, &joiner})
      if (p->pid > 0 && p->status < 0) {
        kill(p->pid, SIGKILL);
        waitpid(p->pid, nullptr, 0);
      }
    ftree_Remove(dir);
  }

  bool TimeLeft() const { return Clock::now() - start < kLimit; }

  bool Spawn(Peer& p, const std::vector<std::string>& args) {
    std::vector<std::string> all = {VOBRA_ROUND_NET_PEER, "--data", p.data + "/", "--gfx", VOBRA_GAMEDATA_BASE,
                                    "--program-dir", p.prog};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (p.out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&p.pid, VOBRA_ROUND_NET_PEER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  static std::vector<std::string> Lines(const Peer& p) {
    std::vector<std::string> lines;
    std::istringstream in(ftree_ReadFile(p.out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The host's port, once it is connected to its own server; 0 when it ended or time ran out.
  int HostPort() {
    while (TimeLeft()) {
      for (const std::string& line : Lines(host))
        if (line.rfind("port ", 0) == 0) return std::stoi(line.substr(5));
      if (waitpid(host.pid, &host.status, WNOHANG) == host.pid) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  // Waits for both machines to end; false when time ran out (then they are killed).
  bool WaitBoth() {
    while (TimeLeft()) {
      bool running = false;
      for (Peer* p : {&host, &joiner})
        if (p->status < 0 && waitpid(p->pid, &p->status, WNOHANG) != p->pid) running = true;
      if (!running) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Play(const std::vector<std::string>& joiner_args, const std::vector<std::string>& host_args = {}) {
    std::vector<std::string> first = {"--host"};
    first.insert(first.end(), host_args.begin(), host_args.end());
    ASSERT_TRUE(Spawn(host, first));
    const int port = HostPort();
    ASSERT_GT(port, 0) << ftree_ReadFile(host.out + ".err");
    std::vector<std::string> args = {"--join", std::to_string(port)};
    args.insert(args.end(), joiner_args.begin(), joiner_args.end());
    ASSERT_TRUE(Spawn(joiner, args));
    ASSERT_TRUE(WaitBoth()) << "the game did not end in time\nhost:\n"
                            << Tail(host) << "joiner:\n"
                            << Tail(joiner);
  }

  // The last lines a machine printed and its error output, for a game that did not end.
  static std::string Tail(const Peer& p) {
    const std::vector<std::string> lines = Lines(p);
    std::string tail;
    for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i) tail += lines[i].substr(0, 120) + "\n";
    return tail + ftree_ReadFile(p.out + ".err");
  }

  static std::map<int, std::string> Checksums(const Peer& p) {
    std::map<int, std::string> sums;
    for (const std::string& line : Lines(p)) {
      int round = 0;
      char sum[16] = {};
      if (std::sscanf(line.c_str(), "round %d checksum %15s", &round, sum) == 2) sums[round] = sum;
    }
    return sums;
  }
  static int Count(const Peer& p, const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines(p))
      if (line == text) ++n;
    return n;
  }
  static bool ExitedWith(const Peer& p, int code) { return WIFEXITED(p.status) && WEXITSTATUS(p.status) == code; }

  std::string dir;
  Clock::time_point start;
  Peer host, joiner;
};

TEST_F(RoundNetwork, HostAndJoinerPlayThreeRoundsInStep) {
  // The joining machine's menus made no player: its names come from its settings.
  ASSERT_TRUE(ftree_WriteFile(joiner.prog + "/game.INI", "[Network]\nName=Anton\nFamilienname=Welser\n"));
  Play({"--no-new-player"});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ExitedWith(host, 0)) << ftree_ReadFile(host.out + ".err");
  EXPECT_TRUE(ExitedWith(joiner, 0)) << ftree_ReadFile(joiner.out + ".err");
  const std::map<int, std::string> sums = Checksums(host);
  ASSERT_EQ(sums.size(), 3u) << ftree_ReadFile(host.out);
  EXPECT_EQ(sums.begin()->first, 1);
  EXPECT_EQ(Checksums(joiner), sums) << "host:\n" << ftree_ReadFile(host.out) << "joiner:\n" << ftree_ReadFile(joiner.out);
  for (const Peer* p : {&host, &joiner}) {
    SCOPED_TRACE(p->name);
    EXPECT_EQ(Count(*p, "player Jakob Fugger"), 1);
    EXPECT_EQ(Count(*p, "player Anton Welser"), 1);
    EXPECT_EQ(Count(*p, "game over rounds 3"), 1);
    // Each morning the host's autosave message, and no save of a machine's own.
    EXPECT_EQ(Count(*p, "network save AUTOSAVE"), 3);
    EXPECT_FALSE(ftree_Exists(p->data + "/Saves/Autosave.SAV"));
  }
  // The names chosen go back into each machine's settings.
  const std::string ini = ftree_ReadFile(host.prog + "/game.INI");
  EXPECT_NE(ini.find("Name=Jakob"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Familienname=Fugger"), std::string::npos) << ini;
}

// A host that played and left a single game as a thief before it hosts starts the network
// game as a fresh machine does: every round's checksum parts agree with the joiner's.
TEST_F(RoundNetwork, AHostThatPlayedASingleGameFirstStaysInStep) {
  Play({}, {"--single-first"});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ExitedWith(host, 0)) << ftree_ReadFile(host.out + ".err");
  EXPECT_TRUE(ExitedWith(joiner, 0)) << ftree_ReadFile(joiner.out + ".err");
  EXPECT_EQ(Count(host, "single game over rounds 2"), 1) << ftree_ReadFile(host.out);
  auto parts = [](const Peer& p) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(p))
      if (line.rfind("round ", 0) == 0 && line.find(" parts ") != std::string::npos) out.push_back(line);
    return out;
  };
  const std::vector<std::string> want = parts(host);
  ASSERT_EQ(want.size(), 3u) << ftree_ReadFile(host.out);
  EXPECT_EQ(parts(joiner), want);
  EXPECT_EQ(Count(host, "player Veit Dieb"), 1);
  EXPECT_EQ(Count(joiner, "player Veit Dieb"), 1);
}

// What one machine does for itself (its sounds and music, a visit to a building, the floor
// detail) changes nothing the machines share: a busy host and an idle joiner stay in step. The
// host is the busy one because its days run for as many frames as it takes to request their
// hours; a joining machine that runs behind may meet the evening in its day's first frame.
TEST_F(RoundNetwork, AMachineWithSoundThatVisitsABuildingStaysInStepWithAnIdleOne) {
  Play({}, {"--busy"});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ExitedWith(host, 0)) << ftree_ReadFile(host.out + ".err");
  EXPECT_TRUE(ExitedWith(joiner, 0)) << ftree_ReadFile(joiner.out + ".err");
  int entered = 0;
  for (const std::string& line : Lines(host)) entered += line.rfind("visit entered ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(entered, 1) << ftree_ReadFile(host.out);
  EXPECT_EQ(Count(host, "visit left"), 1) << ftree_ReadFile(host.out);
  EXPECT_GE(Count(host, "busy round"), 2) << ftree_ReadFile(host.out);
  const std::map<int, std::string> sums = Checksums(host);
  ASSERT_EQ(sums.size(), 3u) << ftree_ReadFile(host.out);
  EXPECT_EQ(Checksums(joiner), sums) << "host:\n" << ftree_ReadFile(host.out) << "joiner:\n" << ftree_ReadFile(joiner.out);
}

// The joiner sends nothing after the first sync of its first day until the host has ended
// that day and waits at a sync: the host's evening then comes in ahead of the joiner's own
// requests and runs while the joiner waits for them, before its game screen is up. The joiner
// still ends its day, and the game plays on in step.
TEST_F(RoundNetwork, AJoinerThatRunsBehindStillEndsItsDay) {
  const std::string mark = dir + "/day.mark";
  Play({"--day-mark", mark}, {"--day-mark", mark});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ExitedWith(host, 0)) << ftree_ReadFile(host.out + ".err");
  EXPECT_TRUE(ExitedWith(joiner, 0)) << ftree_ReadFile(joiner.out + ".err");
  EXPECT_TRUE(ftree_Exists(mark));
  const std::map<int, std::string> sums = Checksums(host);
  ASSERT_EQ(sums.size(), 3u) << ftree_ReadFile(host.out);
  EXPECT_EQ(Checksums(joiner), sums) << "host:\n" << ftree_ReadFile(host.out) << "joiner:\n" << ftree_ReadFile(joiner.out);
  for (const Peer* p : {&host, &joiner}) EXPECT_EQ(Count(*p, "game over rounds 3"), 1) << p->name;
}

// The host's morning save, written for real: each machine reads the game data through a
// folder of its own (the network saves' folder a real one), and both leave ".SAV" and ".SRV"
// of one name whose headers list the same two players' checks.
TEST_F(RoundNetwork, TheHostsSaveLeavesTheSameNetworkSaveOnBothMachines) {
  std::vector<std::string> gfx_args[2];
  int n = 0;
  for (Peer* p : {&host, &joiner}) {
    const std::string gfx = dir + "/" + p->name + "/gfx";
    std::error_code ec;
    fs::create_directories(gfx + "/network", ec);
    ASSERT_FALSE(ec) << ec.message();
    for (const fs::directory_entry& e : fs::directory_iterator(VOBRA_GAMEDATA_BASE)) {
      const std::string name = e.path().filename().string();
      if (name == "Saves" || name == "network") continue;
      fs::create_symlink(e.path(), gfx + "/" + name, ec);
      ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(VOBRA_GAMEDATA_BASE) + "network")) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() == ".SAV" || e.path().extension() == ".SRV") continue;
      fs::create_symlink(e.path(), gfx + "/network/" + name, ec);
      ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    gfx_args[n++] = {"--gfx", gfx + "/", "--rounds", "1", "--real-save"};
  }
  std::vector<std::string> joiner_args = gfx_args[1];
  joiner_args.push_back("--no-new-player");
  ASSERT_TRUE(ftree_WriteFile(joiner.prog + "/game.INI", "[Network]\nName=Anton\nFamilienname=Welser\n"));
  Play(joiner_args, gfx_args[0]);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ExitedWith(host, 0)) << ftree_ReadFile(host.out + ".err");
  EXPECT_TRUE(ExitedWith(joiner, 0)) << ftree_ReadFile(joiner.out + ".err");
  std::string saved[2];
  n = 0;
  for (const Peer* p : {&host, &joiner}) {
    SCOPED_TRACE(p->name);
    for (const std::string& line : Lines(*p))
      if (line.rfind("saved AUTOSAVE ", 0) == 0) saved[n] = line;
    EXPECT_TRUE(ftree_Exists(dir + "/" + p->name + "/gfx/network/AUTOSAVE.SAV"));
    EXPECT_TRUE(ftree_Exists(dir + "/" + p->name + "/gfx/network/AUTOSAVE.SRV"));
    ++n;
  }
  ASSERT_FALSE(saved[0].empty()) << ftree_ReadFile(host.out);
  EXPECT_EQ(saved[0], saved[1]);
  // Two players' checks, the other six pairs empty; the flags of a network save.
  int flags = 0, checks[8] = {}, srv = 0;
  ASSERT_EQ(std::sscanf(saved[0].c_str(), "saved AUTOSAVE flags %d checks %d %d %d %d %d %d %d %d srv %d", &flags,
                        &checks[0], &checks[1], &checks[2], &checks[3], &checks[4], &checks[5], &checks[6], &checks[7],
                        &srv),
            10)
      << saved[0];
  EXPECT_EQ(flags, 5);
  EXPECT_EQ(srv, 1);
  EXPECT_NE(checks[0], -1);
  EXPECT_NE(checks[1], -1);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(checks[i], -1) << i;
}

TEST_F(RoundNetwork, ADroppedConnectionEndsTheGameWithTheNetworkErrorText) {
  Play({"--drop-after", "2"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(Checksums(joiner).size(), 2u);
  EXPECT_EQ(Count(joiner, "game over rounds 2"), 0); // it died at once
  // The survivor ends its game after the same two rounds, with the text, and returns.
  EXPECT_TRUE(ExitedWith(host, 0)) << ftree_ReadFile(host.out + ".err");
  EXPECT_EQ(Count(host, "end text Connection has been dropped"), 1) << ftree_ReadFile(host.out);
  EXPECT_EQ(Count(host, "game over rounds 2"), 1) << ftree_ReadFile(host.out);
}

} // namespace
