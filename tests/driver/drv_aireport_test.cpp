// The driver's --ai-report: two runs of one seed print the same methods; the computer persons
// carry out more than the placeholders (saving action points, goods for an extension, study,
// items bought at the market's stalls and used);
// the report leaves the game's state alone, and a logged run replays to its checksum.
#include <gtest/gtest.h>

#include "tests/driver/drv_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

class DriverAiReport : public DriverRun {
 protected:
  static std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  }
};

TEST_F(DriverAiReport, TheMethodsRunAlikeAndLeaveTheStateAsWithoutTheReport) {
  const std::string game = "--new-game Augsburg --seed 7 --rounds 3";
  ASSERT_EQ(Start(game + " --ai-report --log '" + dir + "/run.log'", "a.txt"), 0);
  ASSERT_EQ(Start(game + " --ai-report", "b.txt"), 0);
  ASSERT_EQ(Start(game, "plain.txt"), 0);
  const std::string a = Read("a.txt");
  EXPECT_EQ(a, Read("b.txt"));
  EXPECT_EQ(LastLine(a), LastLine(Read("plain.txt"))); // the same checksum
  std::map<int, long> executed;
  std::istringstream in(a);
  for (std::string line; std::getline(in, line);) {
    int round = 0, id = 0;
    long count = 0;
    char name[64] = {};
    if (line.find(" ai method ") == std::string::npos) continue;
    // The name may hold blanks: the count follows the word "count".
    ASSERT_EQ(std::sscanf(line.c_str(), "round %d ai method %d %63s", &round, &id, name), 3) << line;
    const size_t at = line.find(" count ");
    ASSERT_NE(at, std::string::npos) << line;
    count = std::strtol(line.c_str() + at + 7, nullptr, 10);
    EXPECT_NE(line.find(" commands "), std::string::npos) << line;
    if (id == 12) {
      EXPECT_NE(line.find(" 17:"), std::string::npos) << line; // the purchase
    }
    executed[id] += count;
  }
  EXPECT_GT(executed[26], 0);                     // saving action points
  EXPECT_GT(executed[11], 0);                     // goods for an extension
  EXPECT_GT(executed[4] + executed[5], 0);        // study
  EXPECT_GT(executed[12], 0);                     // an item bought at a stall
  EXPECT_GT(executed[28] + executed[30] + executed[35] + executed[36], 0); // and used
  // The logged run replays to its checksum (exit status 0).
  EXPECT_EQ(Start("--new-game Augsburg --replay '" + dir + "/run.log'", "replay.txt"), 0);
  EXPECT_EQ(LastLine(Read("replay.txt")), LastLine(a));
}

} // namespace
