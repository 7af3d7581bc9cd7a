// The driver's thieves test on the demo town: a den and a camp made by command, pickpockets,
// spies, a burglary and a protection demand are created and run, and the log's replay prints
// the same events and ends with the same checksum.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

class DriverThieves : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drv_thievesXXXXXX";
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
  // The shared events; with local, also this machine's own actions (whose draws a replay does
  // not repeat once computer persons run restricted actions of their own).
  std::string Events(const std::string& name, bool local = false) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::string kept;
    for (std::string line; std::getline(f, line);)
      if ((line.find(" thieves ") != std::string::npos && line.rfind("round ", 0) == 0 &&
           (local || line.find(" thieves local ") == std::string::npos)) ||
          line.rfind("checksum ", 0) == 0)
        kept += line + "\n";
    return kept;
  }
  std::string dir;
};

TEST_F(DriverThieves, PickpocketsSpiesABurglaryAndProtectionRunAndTheReplayAgrees) {
  const std::string args = "--new-game Augsburg --seed 7 --rounds 2 --crime-test thieves ";
  ASSERT_EQ(Start(args + "--log '" + dir + "/t.log'", "run.txt"), 0);
  ASSERT_EQ(Start(args + "--replay '" + dir + "/t.log'", "replay.txt"), 0);
  EXPECT_EQ(Events("run.txt"), Events("replay.txt"));
  const std::string run = Events("run.txt", true);
  for (const char* seen : {" thieves local type 97 ", " thieves local type 64 ", " thieves local type 63 ",
                           " thieves type 98 serial ", " thieves report on ", " thieves payment "})
    EXPECT_NE(run.find(seen), std::string::npos) << seen << "\n" << run;
}

} // namespace
