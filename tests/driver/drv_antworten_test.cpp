// The driver's --ai-answers: two runs of one seed print the same law choices and dice game;
// every computer person has a choice for each of the 26 laws, and the game ends with a
// winner and the pot of what both paid.
#include <gtest/gtest.h>

#include "tests/driver/drv_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

class DriverAnswers : public DriverRun {
 protected:
};

TEST_F(DriverAnswers, TwoRunsPrintTheSameLawChoicesAndDiceGame) {
  const std::string args = "--new-game Augsburg --seed 7 --rounds 4 --ai-answers";
  ASSERT_EQ(Start(args, "a.txt"), 0);
  ASSERT_EQ(Start(args, "b.txt"), 0);
  const std::string a = Read("a.txt");
  EXPECT_EQ(a, Read("b.txt"));
  int persons = 0, moves = 0, ends = 0;
  long pot = 0, paid = 0, stake = 0;
  std::istringstream in(a);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("round 4 laws ", 0) == 0) {
      ++persons;
      std::istringstream fields(line.substr(line.find(':') + 1));
      int n = 0;
      for (std::string f; fields >> f;) ++n;
      EXPECT_EQ(n, 26) << line;
    }
    if (line.rfind("round 4 dice stake ", 0) == 0) std::sscanf(line.c_str(), "round 4 dice stake %ld", &stake);
    if (line.find(" move ") != std::string::npos) ++moves;
    if (line.rfind("round 4 dice end ", 0) == 0) {
      ++ends;
      char winner[16] = {};
      int phase = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "round 4 dice end phase %d pot %ld winner %15s head paid %ld", &phase, &pot,
                            winner, &paid),
                4)
          << line;
      EXPECT_TRUE(phase == 5 || phase == 6) << line;
      EXPECT_NE(std::string(winner), "nobody");
    }
  }
  EXPECT_GT(persons, 10);
  EXPECT_GE(moves, 2);
  EXPECT_EQ(ends, 1);
  EXPECT_GT(stake, 0);
  EXPECT_GE(paid, stake); // the head's bet at least
  EXPECT_GE(pot, 2 * stake);
}

} // namespace
