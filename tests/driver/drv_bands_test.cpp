// The driver's bands test on the demo town: a den and a camp made by command, a kidnapping
// with its ransom demands until the victim pays, a robbery and an attack are created and run,
// and the log's replay prints the same events and ends with the same checksum.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

class DriverBands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drv_bandsXXXXXX";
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
  std::string Events(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::string kept;
    for (std::string line; std::getline(f, line);)
      if ((line.find(" bands ") != std::string::npos && line.rfind("round ", 0) == 0) ||
          line.rfind("checksum ", 0) == 0)
        kept += line + "\n";
    return kept;
  }
  std::string dir;
};

// The seizure is a draw against the victim's strength: this seed's town gives a victim whom the
// band seizes within its six tries and who pays within the four rounds, and a computer-run
// workshop still standing for the attack (sabotage can bring one down). Its attack comes to a
// fight, which the attack's own copy waits for: the replay's copy draws and waits alike.
TEST_F(DriverBands, AKidnappingItsRansomARobberyAndAnAttackRunAndTheReplayAgrees) {
  const std::string args = "--new-game Augsburg --seed 16 --rounds 4 --crime-test bands ";
  ASSERT_EQ(Start(args + "--log '" + dir + "/b.log'", "run.txt"), 0);
  ASSERT_EQ(Start(args + "--replay '" + dir + "/b.log'", "replay.txt"), 0);
  const std::string run = Events("run.txt");
  EXPECT_EQ(run, Events("replay.txt"));
  for (const char* seen : {" bands local type 60 ", " bands type 61 serial ", " bands local type 62 ",
                           " bands payment ", " bands type 72 serial ", " bands local type 73 ",
                           " bands fight requested"})
    EXPECT_NE(run.find(seen), std::string::npos) << seen << "\n" << run;
  // The attack's copy waited for the fight it asked for: its phase 4 runs while the fight lasts.
  bool waited = false;
  std::istringstream lines(run);
  for (std::string line; std::getline(lines, line);)
    waited = waited || (line.find(" bands local type 73 ") != std::string::npos &&
                        line.find(" phase 4") == line.size() - 8);
  EXPECT_TRUE(waited) << run;
}

// On these seeds the town's own actions go other ways: a transport's phase changes carry its
// own request numbers, a saboteur's agent is created with a seed its executor draws (and the
// attack after it decides by the local stream). The replay answers its own requests as the run's commands did
// and prints the same events and checksum.
TEST_F(DriverBands, TheReplayAgreesOnOtherSeeds) {
  for (int seed : {3, 4, 5, 9, 15, 24}) {
    SCOPED_TRACE(seed);
    const std::string args = "--new-game Augsburg --seed " + std::to_string(seed) + " --rounds 4 --crime-test bands ";
    ASSERT_EQ(Start(args + "--log '" + dir + "/b.log'", "run.txt"), 0);
    ASSERT_EQ(Start(args + "--replay '" + dir + "/b.log'", "replay.txt"), 0);
    const std::string run = Events("run.txt");
    EXPECT_NE(run.find("checksum "), std::string::npos) << run;
    EXPECT_EQ(run, Events("replay.txt"));
  }
}

} // namespace
