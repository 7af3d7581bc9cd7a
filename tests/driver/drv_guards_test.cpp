// The driver's guards and agents test on the demo town: the guards are hired into a guard
// house made by command, the patrol, the spy and the saboteur are created and change their
// phases, and the log's replay prints the same events and ends with the same checksum.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

class DriverGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drv_guardsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  int Start(const std::string& args, const std::string& out) {
    std::string line = std::string("'") + VOBRA_DRIVER + "' --data '" + VOBRA_GAMEDATA_DIR + "' " + args + " > '" +
                       dir + "/" + out + "' 2>/dev/null";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The shared events (creation, broadcast phases, detections, texts) and the checksum line.
  std::string Events(const std::string& name, bool local = false) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::string kept;
    for (std::string line; std::getline(f, line);) {
      const bool event = line.find(" guards ") != std::string::npos &&
                         (local || line.find(" guards local ") == std::string::npos);
      if ((event && line.rfind("round ", 0) == 0) || line.rfind("checksum ", 0) == 0) kept += line + "\n";
    }
    return kept;
  }
  std::string dir;
};

TEST_F(DriverGuards, ThePatrolTheSpyAndTheSaboteurRunAndTheReplayAgrees) {
  ASSERT_EQ(Start("--new-game Augsburg --seed 7 --rounds 2 --crime-test guards --log '" + dir + "/g.log'", "run.txt"),
            0);
  ASSERT_EQ(Start("--new-game Augsburg --seed 7 --rounds 2 --crime-test guards --replay '" + dir + "/g.log'",
                  "replay.txt"),
            0);
  const std::string run = Events("run.txt");
  EXPECT_EQ(run, Events("replay.txt"));
  for (int type : {67, 24})
    EXPECT_NE(run.find(" guards type " + std::to_string(type) + " serial "), std::string::npos) << type << "\n" << run;
  EXPECT_NE(run.find(" guards type 67 serial"), std::string::npos) << run;
  EXPECT_NE(run.find("Your guards are back from their patrol"), std::string::npos) << run;
  const std::string all = Events("run.txt", true);
  EXPECT_NE(all.find(" guards local type 25 "), std::string::npos) << all;
}

} // namespace
