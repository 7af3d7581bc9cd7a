// The driver's court and pressure test on the demo town: every action is created, the trial
// finds the staged evidence and requests its cutscene, and the log's replay prints the same
// events and ends with the same checksum.
#include <gtest/gtest.h>

#include "tests/driver/drv_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

class DriverCourt : public DriverRun {
 protected:
  // The lines of the test's events, and the checksum line.
  std::string Events(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::string kept;
    for (std::string line; std::getline(f, line);) {
      const bool event = line.find(" type ") != std::string::npos || line.find(" text to ") != std::string::npos ||
                         line.find(" favour ") != std::string::npos || line.find(" cutscene ") != std::string::npos ||
                         line.find(" flags ") != std::string::npos;
      if ((event && line.rfind("round ", 0) == 0) || line.rfind("checksum ", 0) == 0) kept += line + "\n";
    }
    return kept;
  }
};

TEST_F(DriverCourt, EveryActionIsCreatedTheTrialReachesItsCutsceneAndTheReplayAgrees) {
  ASSERT_EQ(Start("--new-game Augsburg --seed 7 --rounds 3 --crime-test court --log '" + dir + "/c.log'", "run.txt"),
            0);
  ASSERT_EQ(Start("--new-game Augsburg --seed 7 --rounds 3 --crime-test court --replay '" + dir + "/c.log'",
                  "replay.txt"),
            0);
  const std::string run = Events("run.txt");
  EXPECT_EQ(run, Events("replay.txt"));
  for (int type : {44, 46, 47, 53, 69, 71, 75})
    EXPECT_NE(run.find(" type " + std::to_string(type) + " serial "), std::string::npos) << type << "\n" << run;
  EXPECT_NE(run.find("cutscene type 2 participants 5"), std::string::npos) << run;
  EXPECT_NE(run.find("mask 0x200 set 0x200"), std::string::npos) << run; // the blackmail's victim
  EXPECT_NE(run.find("Your accusation against"), std::string::npos) << run;
}

} // namespace
