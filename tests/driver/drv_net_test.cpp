// Three machines of the driver, each a process of its own, play one game through the game
// server on loopback: every round ends with the same checksum on every machine. A machine
// that cannot play says why in one line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/driver/drv_dump.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 20;
constexpr int kPlayers = 3;
// Then the watchdog kills the machines: far above a game's time on a loaded machine, below
// the suite's time-out. A machine waiting for a lost peer ends by itself sooner.
constexpr auto kLimit = std::chrono::seconds(240);

class DriverNet : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drv_netXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    start = Clock::now();
    watchdog = std::thread([this] {
      std::unique_lock<std::mutex> l(lock);
      if (!ended.wait_for(l, kLimit, [this] { return done; }))
        for (pid_t pid : pids) kill(pid, SIGKILL);
    });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> l(lock);
      done = true;
    }
    ended.notify_all();
    watchdog.join();
    for (pid_t pid : pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }

  // Starts the driver with the arguments (later ones win), its output into out_fd and its
  // error output into err_fd (-1: none); the process id or -1.
  pid_t Spawn(const std::vector<std::string>& args, int out_fd, int err_fd = -1) {
    std::vector<std::string> all = {VOBRA_DRIVER, "--data", VOBRA_GAMEDATA_DIR, "--rounds", std::to_string(kRounds),
                                    "--players", std::to_string(kPlayers)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (err_fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    else
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, VOBRA_DRIVER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    std::lock_guard<std::mutex> l(lock);
    pids.push_back(pid);
    return pid;
  }

  int Output(const std::string& name) {
    return open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }

  std::string Read(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Waits for the process to end (the watchdog kills it at the time limit); its exit code, or
  // -1 (killed, or signalled).
  int Wait(pid_t pid) {
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> l(lock);
    std::erase(pids, pid);
    if (r != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts count joiners with the arguments after --join address, each writing "m<N>.txt",
  // then reads the host's output from its pipe until it ends or the time limit passes.
  void JoinAndReadHost(const std::string& address, const std::vector<std::string>& args, int host_pipe,
                       std::string& host_out, pid_t* joiners, int count) {
    for (int i = 0; i < count; ++i) {
      int fd = Output("m" + std::to_string(i + 2) + ".txt");
      ASSERT_GE(fd, 0);
      std::vector<std::string> all = {"--join", address};
      all.insert(all.end(), args.begin(), args.end());
      joiners[i] = Spawn(all, fd);
      close(fd);
      ASSERT_GT(joiners[i], 0);
    }
    // The host's output goes on in the pipe; it is small enough never to block it.
    for (char buf[4096];;) {
      pollfd p = {host_pipe, POLLIN, 0};
      if (Clock::now() - start > kLimit) break;
      if (poll(&p, 1, 200) <= 0) continue;
      ssize_t n = read(host_pipe, buf, sizeof buf);
      if (n <= 0) break;
      host_out.append(buf, size_t(n));
    }
  }

  // One game of every machine with the arguments: the host's output into host_out, each
  // joiner's into "m<N>.txt"; every machine has ended normally.
  void PlayAll(const std::vector<std::string>& args, std::string& host_out, int players = kPlayers);

  std::string dir;
  std::vector<pid_t> pids; // under lock: the watchdog reads them
  Clock::time_point start;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog;
};

// The host's first line, "port N", read from its pipe within the time limit; 0 when none.
long ReadPort(int fd, const Clock::time_point& start, std::string& rest) {
  std::string text;
  while (text.find('\n') == std::string::npos && Clock::now() - start < kLimit) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  size_t end = text.find('\n');
  if (end == std::string::npos || text.rfind("port ", 0) != 0) return 0;
  rest = text.substr(end + 1);
  return strtol(text.c_str() + 5, nullptr, 10);
}

void DriverNet::PlayAll(const std::vector<std::string>& given, std::string& host_out, int players) {
  std::vector<std::string> args = given;
  args.insert(args.end(), {"--players", std::to_string(players)});
  std::vector<std::string> host_args = {"--host"};
  host_args.insert(host_args.end(), args.begin(), args.end());
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  pid_t host = Spawn(host_args, pipe_fds[1]);
  close(pipe_fds[1]);
  ASSERT_GT(host, 0);
  long port = ReadPort(pipe_fds[0], start, host_out);
  ASSERT_GT(port, 0) << "the host did not tell its port";
  std::vector<pid_t> joiners(size_t(players - 1));
  JoinAndReadHost("127.0.0.1:" + std::to_string(port), args, pipe_fds[0], host_out, joiners.data(), players - 1);
  if (HasFatalFailure()) return;
  close(pipe_fds[0]);
  EXPECT_EQ(Wait(host), 0);
  for (int i = 0; i < players - 1; ++i) EXPECT_EQ(Wait(joiners[i]), 0) << "machine " << i + 2;
}

// "round R checksum X" lines by round.
std::map<int, std::string> Checksums(const std::string& out) {
  std::map<int, std::string> by_round;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int round = 0;
    char crc[16] = {};
    if (sscanf(line.c_str(), "round %d checksum %15s", &round, crc) == 2) by_round[round] = crc;
  }
  return by_round;
}

// "round R workshop made N cart sold M" lines by round.
std::map<int, std::pair<long, long>> Trade(const std::string& out) {
  std::map<int, std::pair<long, long>> by_round;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int round = 0;
    long made = 0, sold = 0;
    if (sscanf(line.c_str(), "round %d workshop made %ld cart sold %ld", &round, &made, &sold) == 3)
      by_round[round] = {made, sold};
  }
  return by_round;
}

struct Actions {
  int shared, restricted, foreign;
  bool operator==(const Actions&) const = default;
};

// "round R actions shared S restricted X foreign Y" lines by round.
std::map<int, Actions> ActionCounts(const std::string& out) {
  std::map<int, Actions> by_round;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int round = 0;
    Actions a{};
    if (sscanf(line.c_str(), "round %d actions shared %d restricted %d foreign %d", &round, &a.shared, &a.restricted,
               &a.foreign) == 4)
      by_round[round] = a;
  }
  return by_round;
}

// Plain: the scripted players alone. WithActions: each machine also requests actions of every
// flag value for its own head, another machine's head and a computer person.
class ThreeMachines : public DriverNet, public ::testing::WithParamInterface<bool> {};

TEST_P(ThreeMachines, KeepTheSameChecksumEveryRound) {
  const bool actions = GetParam();
  std::vector<std::string> extra = {"--seed", "5"};
  if (actions) extra.push_back("--he-test");
  std::vector<std::string> host_args = {"--host"};
  host_args.insert(host_args.end(), extra.begin(), extra.end());
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  pid_t host = Spawn(host_args, pipe_fds[1]);
  close(pipe_fds[1]);
  ASSERT_GT(host, 0);
  std::string host_out;
  long port = ReadPort(pipe_fds[0], start, host_out);
  ASSERT_GT(port, 0) << "the host did not tell its port";
  std::string address = "127.0.0.1:" + std::to_string(port);
  pid_t joiners[kPlayers - 1];
  JoinAndReadHost(address, extra, pipe_fds[0], host_out, joiners, kPlayers - 1);
  if (HasFatalFailure()) return;
  close(pipe_fds[0]);
  EXPECT_EQ(Wait(host), 0);
  for (int i = 0; i < kPlayers - 1; ++i) EXPECT_EQ(Wait(joiners[i]), 0) << "machine " << i + 2;

  std::map<int, std::string> first = Checksums(host_out);
  EXPECT_NE(host_out.find("template received\n"), std::string::npos); // passed through the stream
  EXPECT_EQ(first.size(), size_t(kRounds));
  for (int round = 1; round <= kRounds; ++round) EXPECT_EQ(first.count(round), 1u) << "round " << round;
  std::vector<std::map<int, Actions>> counts = {ActionCounts(host_out)};
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_NE(out.find("template received\n"), std::string::npos);
    EXPECT_EQ(Checksums(out), first);
    EXPECT_EQ(Trade(out), Trade(host_out));
    counts.push_back(ActionCounts(out));
  }
  // The host's player produced in his workshop, and every machine ran those commands. What
  // his cart sells depends on how the other machines' purchases fell between his steps, which
  // the timing decides; the single-player driver tests pin the sale.
  std::map<int, std::pair<long, long>> trade = Trade(host_out);
  ASSERT_EQ(trade.count(kRounds), 1u) << host_out;
  EXPECT_GT(trade[kRounds].first, 0);
  if (!actions) {
    EXPECT_TRUE(counts[0].empty());
    return;
  }
  // Every machine holds the same shared actions; restricted ones only where the rule puts them.
  int shared = 0;
  for (size_t m = 0; m < counts.size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m + 1));
    ASSERT_EQ(counts[m].size(), size_t(kRounds));
    int restricted = 0;
    for (const auto& [round, a] : counts[m]) {
      EXPECT_EQ(a.foreign, 0) << "round " << round;
      EXPECT_EQ(a.shared, counts[0].at(round).shared) << "round " << round;
      restricted += a.restricted;
      if (m == 0) shared += a.shared;
    }
    EXPECT_GT(restricted, 0);
  }
  EXPECT_GT(shared, 0);
}

INSTANTIATE_TEST_SUITE_P(DriverNet, ThreeMachines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithActions" : "Plain");
                         });

// The demo town's new game, set up alike on every machine: its computer masters plan and trade
// on the machine that decides for each, and every round ends with the same checksum. (A
// workshop that changes hands moves its master to its new owner's machine: in this seed's town
// a machine that ends without a master had none all along.)
TEST_F(DriverNet, TheMastersOfANewGameAreDecidedOnOneMachineEachAndTheMachinesStayEqual) {
  const std::vector<std::string> extra = {"--seed", "2", "--new-game", "Augsburg"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  std::vector<std::string> outs = {host_out};
  for (int i = 0; i < kPlayers - 1; ++i) outs.push_back(Read("m" + std::to_string(i + 2) + ".txt"));

  const std::map<int, std::string> first = Checksums(outs[0]);
  EXPECT_EQ(first.size(), size_t(kRounds));
  // The set-up's workshops get their roads painted alike on every machine.
  auto road_cells = [](const std::string& out) {
    const size_t at = out.find("road cells ");
    return at == std::string::npos ? -1L : std::strtol(out.c_str() + at + 11, nullptr, 10);
  };
  EXPECT_GT(road_cells(outs[0]), 0);
  for (const std::string& o : outs) EXPECT_EQ(road_cells(o), road_cells(outs[0]));
  std::map<int, int> decided; // master id -> machines deciding for him
  long trips = 0;
  for (size_t m = 0; m < outs.size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m + 1));
    EXPECT_EQ(Checksums(outs[m]), first);
    long own_trips = -1, stray = -1;
    int deciding_days = -1;
    std::istringstream in(outs[m]);
    for (std::string line; std::getline(in, line);) {
      int id = 0, days = 0, of = 0, deciding = 0;
      long n = 0, k = 0;
      if (sscanf(line.c_str(), "master %d decided here", &id) == 1) ++decided[id];
      if (sscanf(line.c_str(),
                 "masters' cart trips %ld on %d of %d days, %ld while deciding for no master, %d days deciding for one",
                 &n, &days, &of, &k, &deciding) == 5) {
        own_trips = n;
        stray = k;
        deciding_days = deciding;
      }
    }
    ASSERT_GE(own_trips, 0) << outs[m];
    EXPECT_EQ(stray, 0) << "a machine deciding for no master requests no trips";
    // The masters a machine decides for follow their workshops' owners, which the game may
    // change: a machine that decided for none at the end may have decided for some before.
    if (deciding_days == 0) EXPECT_EQ(own_trips, 0);
    trips += own_trips;
  }
  ASSERT_FALSE(decided.empty()) << outs[0];
  for (const auto& [id, machines] : decided) EXPECT_EQ(machines, 1) << "master " << id;
  EXPECT_GT(trips, 0);
}

// Every machine plays the day's cutscenes after each hour's clock tick, as the game's frames
// do: the computer couples' weddings are readied and clear their engaged mark, and every round
// ends with the same checksum and the same town lines on every machine.
TEST_F(DriverNet, TheCutscenesOfTheDayPlayOnEveryMachineAndTheCouplesWed) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--rounds", "12"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  struct Town {
    int round, alive, births, married, engaged, buildings, offices, readied_weddings;
    bool operator==(const Town&) const = default;
  };
  // "round R alive A dynasties D births B married M engaged E buildings N offices H/30
  // sentences S cutscenes requested T:N ... readied T:N ...".
  auto town = [](const std::string& out) {
    std::vector<Town> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      Town t{};
      int of = 0, dynasties = 0;
      if (sscanf(line.c_str(), "round %d alive %d dynasties %d births %d married %d engaged %d buildings %d offices %d/%d",
                 &t.round, &t.alive, &dynasties, &t.births, &t.married, &t.engaged, &t.buildings, &t.offices, &of) != 9)
        continue;
      const size_t readied = line.find(" readied ");
      std::istringstream words(readied == std::string::npos ? "" : line.substr(readied + 9));
      for (std::string w; words >> w;) {
        int type = 0, n = 0;
        if (sscanf(w.c_str(), "%d:%d", &type, &n) == 2 && type == 6) t.readied_weddings = n;
      }
      lines.push_back(t);
    }
    return lines;
  };
  // The whole round line, every count of it, is the same on every machine.
  auto whole = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      int round = 0;
      char word[8] = {};
      if (sscanf(line.c_str(), "round %d %7s", &round, word) == 2 && std::string(word) == "alive") lines.push_back(line);
    }
    return lines;
  };
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 12u) << host_out;
  const std::vector<Town> lines = town(host_out);
  ASSERT_EQ(lines.size(), 12u) << host_out;
  for (const Town& t : lines) EXPECT_LE(t.engaged, 3) << "round " << t.round << ": engaged couples wait for weddings";
  EXPECT_GE(lines.back().readied_weddings, 1);
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_EQ(town(out), lines);
    EXPECT_EQ(whole(out), whole(host_out));
  }
}

// The staff's day runs on the machine that decides for the game and the night watchman on
// each; their moves travel as commands, so every machine counts the same moves each hour and
// ends each round with the same checksum and the same town lines.
TEST_F(DriverNet, TheStaffsDayKeepsTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "5", "--new-game", "Augsburg", "--staff", "--rounds", "4"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  auto hours = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("day ", 0) == 0 && line.find(" work ") != std::string::npos) lines.push_back(line);
    return lines;
  };
  // The town's daily life with it: each machine's accidents and the host's immigration travel
  // as commands, so every machine counts the same.
  auto town = [](const std::string& out, int* accidents) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      int r = 0, a = 0;
      if (sscanf(line.c_str(), "round %d town accidents %d", &r, &a) != 2) continue;
      lines.push_back(line);
      if (accidents) *accidents += a;
    }
    return lines;
  };
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 4u) << host_out;
  EXPECT_GE(hours(host_out).size(), 72u) << host_out;
  int accidents = 0;
  EXPECT_EQ(town(host_out, &accidents).size(), 4u) << host_out;
  EXPECT_GT(accidents, 0) << host_out;
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_EQ(hours(out), hours(host_out));
    EXPECT_EQ(town(out, nullptr), town(host_out, nullptr));
  }
}

// The market lines of a machine's output, in their order.
std::vector<std::string> MarketLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("day ", 0) == 0 && line.find(" market") != std::string::npos) lines.push_back(line);
  return lines;
}

// The goods of the market lines: "W:stock/demand/price/base" after "day D HH:00 market".
struct MarketGood {
  int ware = 0;
  long stock = 0;
  double demand = 0, price = 0, base = 0;
};

std::vector<MarketGood> MarketGoods(const std::vector<std::string>& lines) {
  std::vector<MarketGood> goods;
  for (const std::string& line : lines) {
    std::istringstream words(line.substr(line.find(" market ") + 8));
    for (std::string w; words >> w;) {
      MarketGood g;
      if (sscanf(w.c_str(), "%d:%ld/%lf/%lf/%lf", &g.ware, &g.stock, &g.demand, &g.price, &g.base) == 5) goods.push_back(g);
    }
  }
  return goods;
}

// Every good of the lines has a stock and a demand that are not negative and a finite price
// within the band the price rule keeps it in: from a quarter of its base price up to five
// times that, or 512 for a cheap good (the price of a good without one).
void ExpectMarketInBand(const std::string& out, const std::string& who) {
  SCOPED_TRACE(who);
  const std::vector<MarketGood> goods = MarketGoods(MarketLines(out));
  EXPECT_FALSE(goods.empty()) << "no traded goods";
  int outside = 0;
  for (const MarketGood& g : goods) {
    const double low = g.base * 0.25 * 0.999, high = std::max(g.base * 5.0, 512.0) * 1.001;
    const bool ok = g.stock >= 0 && std::isfinite(g.demand) && g.demand >= 0 && std::isfinite(g.price) &&
                    g.price >= low && g.price <= high;
    if (!ok && ++outside <= 5)
      ADD_FAILURE() << "good " << g.ware << " stock " << g.stock << " demand " << g.demand << " price " << g.price
                    << " base " << g.base;
  }
  EXPECT_EQ(outside, 0);
}

// The market supervisor lives on the host alone; its changes travel as commands, so every
// machine prints the same market lines and ends each round with the same checksum.
TEST_F(DriverNet, TheMarketSupervisorKeepsTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--market", "--rounds", "3"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 3u) << host_out;
  const std::vector<std::string> host_lines = MarketLines(host_out);
  ASSERT_GE(host_lines.size(), 60u) << host_out;
  EXPECT_NE(host_lines.front(), host_lines.back());
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_EQ(MarketLines(out), host_lines);
  }
}

// A network game of --works --market: each hour's market differences are taken from a record
// without changes of this machine on their way, so the market stays in the band of a single
// game of the same options and seed (which is checked alike), the same on every machine.
// (The machines' checksums are the other network tests' business.) VOBRA_MARKET_SOAK=1 plays
// 2, 3 and 4 machines for 40 rounds and two seeds instead.
TEST_F(DriverNet, AWorksAndMarketGameKeepsItsPricesInTheirBandOnEveryMachine) {
  struct Game {
    int machines, rounds, seed;
  };
  std::vector<Game> games = {{2, 6, 5}};
  if (getenv("VOBRA_MARKET_SOAK"))
    games = {{2, 40, 1}, {3, 40, 1}, {4, 40, 1}, {2, 40, 5}, {3, 40, 5}, {4, 40, 5}};
  for (const Game& game : games) {
    SCOPED_TRACE(std::to_string(game.machines) + " machines, seed " + std::to_string(game.seed));
    start = Clock::now();
    const std::vector<std::string> options = {"--seed", std::to_string(game.seed), "--rounds",
                                              std::to_string(game.rounds), "--works", "--market"};
    int fd = Output("single.txt");
    ASSERT_GE(fd, 0);
    pid_t pid = Spawn(options, fd);
    close(fd);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0);
    ExpectMarketInBand(Read("single.txt"), "the single game");
    std::string host_out;
    PlayAll(options, host_out, game.machines);
    if (HasFatalFailure()) return;
    ExpectMarketInBand(host_out, "the host");
    EXPECT_GE(MarketLines(host_out).size(), size_t(20 * game.rounds)); // about one a game hour
    EXPECT_EQ(Checksums(host_out).size(), size_t(game.rounds));
    for (int i = 0; i < game.machines - 1; ++i) {
      SCOPED_TRACE("machine " + std::to_string(i + 2));
      const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
      const std::vector<std::string> mine = MarketLines(out), host = MarketLines(host_out);
      const auto at = std::mismatch(mine.begin(), mine.end(), host.begin(), host.end());
      EXPECT_TRUE(at.first == mine.end() && at.second == host.end())
          << "first differing market line: " << (at.first == mine.end() ? "(none)" : *at.first) << " against "
          << (at.second == host.end() ? "(none)" : *at.second);
    }
  }
}

// The regulars' table decides on the host; its seats, payments and favour travel as commands,
// so every machine prints the same lines and checksums. (The host's clock ticks come in bursts
// here, and the table waits for each change it sends before its next hourly run, so the
// evening's meeting is seen in the single game's test.)
TEST_F(DriverNet, TheRegularsTableAndTheServiceKeepTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--gatherings", "--rounds", "3"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  auto gatherings = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("round ", 0) == 0 && (line.find(" table ") != std::string::npos || line.find(" church ") != std::string::npos))
        lines.push_back(line);
    return lines;
  };
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 3u) << host_out;
  const std::vector<std::string> host_lines = gatherings(host_out);
  const auto joins = std::count_if(host_lines.begin(), host_lines.end(),
                                   [](const std::string& l) { return l.find(" table join ") != std::string::npos; });
  EXPECT_GE(joins, 4) << host_out; // the two seated citizens, and computer townspeople fill the table
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_EQ(gatherings(out), host_lines);
  }
}

// The feast and the informant decide on the host; the feast object's list, the dark
// corner's crimes and the evidence travel as commands: every machine prints the same lines.
// (The host's clock ticks come in bursts, so the feast may be asked for only in round 2.)
TEST_F(DriverNet, TheFeastAndTheInformantKeepTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--feast", "--rounds", "3"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  auto feast = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("round ", 0) == 0 && (line.find(" feast ") != std::string::npos || line.find(" informant ") != std::string::npos))
        lines.push_back(line);
    return lines;
  };
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 3u) << host_out;
  const std::vector<std::string> host_lines = feast(host_out);
  // The informant's line every round; the feast's from the round its action is first held on.
  const auto spies = std::count_if(host_lines.begin(), host_lines.end(),
                                   [](const std::string& l) { return l.find(" informant ") != std::string::npos; });
  EXPECT_EQ(spies, 3) << host_out;
  EXPECT_GT(host_lines.size(), 3u) << host_out;
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_EQ(feast(out), host_lines);
  }
}

// Two machines set up from different seeds differ from the first round: each learns it from
// the other's sync message, says so and writes its state of that round, and the two dumps
// name the records that differ.
TEST_F(DriverNet, ADifferingRoundIsToldAndItsStateDumpedOnEachMachine) {
  const std::string dumps = dir + "/dumps";
  std::filesystem::create_directories(dumps);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const std::vector<std::string> common = {"--players", "2", "--rounds", "2", "--new-game", "Augsburg",
                                           "--dump", dumps};
  std::vector<std::string> host_args = {"--host", "--seed", "5"};
  host_args.insert(host_args.end(), common.begin(), common.end());
  pid_t host = Spawn(host_args, pipe_fds[1]);
  close(pipe_fds[1]);
  ASSERT_GT(host, 0);
  std::string host_out;
  long port = ReadPort(pipe_fds[0], start, host_out);
  ASSERT_GT(port, 0) << "the host did not tell its port";
  std::vector<std::string> join_args = {"--seed", "6"};
  join_args.insert(join_args.end(), common.begin(), common.end());
  pid_t joiner = -1;
  JoinAndReadHost("127.0.0.1:" + std::to_string(port), join_args, pipe_fds[0], host_out, &joiner, 1);
  if (HasFatalFailure()) return;
  close(pipe_fds[0]);
  Wait(host);
  Wait(joiner);
  const std::string joiner_out = Read("m2.txt");
  EXPECT_NE(host_out.find("round 1 differs: machine 2 "), std::string::npos) << host_out;
  EXPECT_NE(joiner_out.find("round 1 differs: machine 1 "), std::string::npos) << joiner_out;
  drv_Dump a, b;
  ASSERT_TRUE(drv_DumpRead((dumps + "/round-1-machine-1.dump").c_str(), &a));
  ASSERT_TRUE(drv_DumpRead((dumps + "/round-1-machine-2.dump").c_str(), &b));
  EXPECT_EQ(a.round, 1);
  EXPECT_EQ(b.machine, 2);
  EXPECT_NE(a.checksum, b.checksum);
  // Each dump holds the checksum its machine printed for the round.
  EXPECT_EQ(Checksums(host_out)[1], [&] {
    char text[16];
    snprintf(text, sizeof text, "%08X", unsigned(a.checksum));
    return std::string(text);
  }());
  std::vector<drv_DumpDiff> diffs = drv_DumpCompare(a, b, 5);
  ASSERT_FALSE(diffs.empty());
  EXPECT_FALSE(diffs[0].part.empty());
  EXPECT_NE(diffs[0].a, diffs[0].b);
}

// Machines started for another player count are refused at the start with the reason, and
// their places do not hold the game: machines with the host's count then play it.
TEST_F(DriverNet, AnotherPlayerCountIsRefusedAndTheGameGoesOn) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  pid_t host = Spawn({"--host", "--seed", "5", "--rounds", "2"}, pipe_fds[1]);
  close(pipe_fds[1]);
  ASSERT_GT(host, 0);
  std::string host_out;
  long port = ReadPort(pipe_fds[0], start, host_out);
  ASSERT_GT(port, 0) << "the host did not tell its port";
  std::string address = "127.0.0.1:" + std::to_string(port);
  for (int players : {2, 4}) {
    SCOPED_TRACE(players);
    int out = Output("bad.txt"), err = Output("bad.err");
    pid_t bad = Spawn({"--join", address, "--players", std::to_string(players)}, out, err);
    close(out);
    close(err);
    ASSERT_GT(bad, 0);
    EXPECT_EQ(Wait(bad), 6);
    EXPECT_EQ(Read("bad.err"), "vobra_driver: refused: the game is for 3 players, this machine was started for " +
                                   std::to_string(players) + "\n");
  }
  pid_t joiners[kPlayers - 1];
  JoinAndReadHost(address, {"--seed", "5", "--rounds", "2"}, pipe_fds[0], host_out, joiners, kPlayers - 1);
  if (HasFatalFailure()) return;
  close(pipe_fds[0]);
  EXPECT_EQ(Wait(host), 0);
  for (int i = 0; i < kPlayers - 1; ++i) EXPECT_EQ(Wait(joiners[i]), 0) << "machine " << i + 2;
  EXPECT_EQ(Checksums(host_out).size(), 2u);
  for (int i = 0; i < kPlayers - 1; ++i)
    EXPECT_EQ(Checksums(Read("m" + std::to_string(i + 2) + ".txt")), Checksums(host_out)) << "machine " << i + 2;
}

// A joining machine against a stand-in for the server that misbehaves: the line it prints
// tells what happened.
TEST_F(DriverNet, NetworkFailuresSayWhatHappened) {
  enum Act { kNoServer, kClose, kBadRecord, kSilent };
  struct Case {
    const char* what;
    Act act;
    const char* says;
  };
  const Case cases[] = {
      {"nobody listens", kNoServer, "vobra_driver: refused: no game server takes connections at 127.0.0.1:"},
      {"the server closes at once", kClose, "vobra_driver: peer lost: "},
      {"the server sends a record without framing", kBadRecord, "vobra_driver: data error: "},
      {"the server never answers", kSilent, "vobra_driver: time-out: the start-up echo did not come back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t port = 0;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nobody listens: the port stays bound without listening, so it refuses connections and
    // no server of another test running at the same time can take it.
    if (c.act != kNoServer) { ASSERT_EQ(listen(listener, 4), 0); }
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
    int out = Output("j.txt"), err = Output("j.err");
    pid_t joiner = Spawn({"--join", "127.0.0.1:" + std::to_string(port), "--players", "2"}, out, err);
    close(out);
    close(err);
    ASSERT_GT(joiner, 0);
    int peer = -1;
    if (c.act != kNoServer) {
      pollfd p = {listener, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 20000), 1);
      peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(peer, 0);
      close(listener);
      if (c.act == kClose) {
        close(peer);
        peer = -1;
      } else if (c.act == kBadRecord) {
        const uint8_t bad[3] = {200, 20, 0};
        ASSERT_EQ(send(peer, bad, sizeof bad, MSG_NOSIGNAL), 3);
      }
    }
    EXPECT_EQ(Wait(joiner), 6);
    if (c.act == kNoServer) close(listener);
    if (peer >= 0) close(peer);
    std::string said = Read("j.err");
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// The host's player builds a house: every machine builds its own display of it, the deciding
// machine moves them on by its phase changes, and every round ends with the same checksum.
TEST_F(DriverNet, AHouseBuiltInANetworkGameKeepsTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--build", "2", "--rounds", "6"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  // How far it gets in six rounds depends on when each phase change comes back to the host.
  EXPECT_NE(host_out.find(" build serial "), std::string::npos) << host_out;
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 6u) << host_out;
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    EXPECT_EQ(Checksums(Read("m" + std::to_string(i + 2) + ".txt")), first);
  }
}

} // namespace

namespace {

// The guards' test on three machines: the host's head sends a patrol, a spy and a saboteur
// while the computer masters, each decided on one machine, may hire the very persons the
// patrol takes along; every round ends with the same checksum everywhere.
TEST_F(DriverNet, ThePatrolTheSpyAndTheSaboteurKeepTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--crime-test", "guards",
                                          "--rounds", "4"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  for (const char* created : {" guards type 67 serial ", " guards type 24 serial "})
    EXPECT_NE(host_out.find(created), std::string::npos) << created << "\n" << host_out;
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 4u) << host_out;
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_NE(out.find(" guards type 67 serial "), std::string::npos) << out;
  }
}

} // namespace

namespace {

// The thieves' test on three machines: the host's head sends pickpockets, spies and a
// burglary, which live on his machine alone, and a protection demand decided there; every
// round ends with the same checksum everywhere.
TEST_F(DriverNet, ThePickpocketsTheBurglaryAndTheProtectionKeepTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "7", "--new-game", "Augsburg", "--crime-test", "thieves",
                                          "--rounds", "4"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  EXPECT_NE(host_out.find(" thieves type 98 serial "), std::string::npos) << host_out;
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 4u) << host_out;
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
    EXPECT_NE(out.find(" thieves type 98 serial "), std::string::npos) << out;
  }
}

} // namespace

namespace {

// The bands' test on three machines: the host's head kidnaps a computer worker and demands
// his ransom at each round start, which live on his machine alone, and sends a robbery decided
// there and an attack; every round ends with the same checksum everywhere.
TEST_F(DriverNet, TheKidnappingTheRansomAndTheRobberyKeepTheMachinesEqual) {
  const std::vector<std::string> extra = {"--seed", "6", "--new-game", "Augsburg", "--crime-test", "bands",
                                          "--rounds", "4"};
  std::string host_out;
  PlayAll(extra, host_out);
  if (HasFatalFailure()) return;
  EXPECT_NE(host_out.find(" bands local type 60 "), std::string::npos) << host_out;
  const std::map<int, std::string> first = Checksums(host_out);
  EXPECT_EQ(first.size(), 4u) << host_out;
  for (int i = 0; i < kPlayers - 1; ++i) {
    SCOPED_TRACE("machine " + std::to_string(i + 2));
    const std::string out = Read("m" + std::to_string(i + 2) + ".txt");
    EXPECT_EQ(Checksums(out), first);
  }
}

} // namespace
