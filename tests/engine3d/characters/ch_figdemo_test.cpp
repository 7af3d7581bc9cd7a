// The worker's walk across the demo town in tools/figdemo: every waypoint taken in order, the
// walk ending on the goal, the strip of eight moments pinned as CRC-32 of its pixels (the
// strip is written beside the test, for a person to look at when the checksum moves). Two
// workers crossing on one row, one stepping aside, both at their goals and the grid as it
// was; the town's animals spawned on the meadow, their shot pinned the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(FigDemo, TheWorkerWalksAcrossTheTownToItsGoal) {
  const std::string shot = std::string(VOBRA_SHOT_DIR) + "/figdemo_walk.png";
  const std::string line = std::string("'") + VOBRA_FIGDEMO +
                           "' --scene stadt_Augsburg --from 20,80 --to 32,68 --frames 400 --shot '" + shot + "' 2>/dev/null";
  FILE* p = popen(line.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  // Twelve waypoints, one a cell along the diagonal, each taken once and in order.
  size_t at = 0;
  for (int k = 1; k <= 12; ++k) {
    char want[64];
    snprintf(want, sizeof want, "waypoint %d of 12: cell %d,%d", k, 20 + k, 80 - k);
    const size_t found = out.find(want, at);
    ASSERT_NE(found, std::string::npos) << want << "\n" << out;
    at = found;
  }
  EXPECT_NE(out.find("end cell 32,68 at the goal"), std::string::npos) << out;
  EXPECT_NE(out.find("crc32 3F7A83A1"), std::string::npos) << "the strip is in " << shot << "\n" << out;
}

std::string run_figdemo(const std::string& args, int* status) {
  const std::string line = std::string("'") + VOBRA_FIGDEMO + "' " + args + " 2>/dev/null";
  FILE* p = popen(line.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  *status = pclose(p);
  return out;
}

TEST(FigDemo, TwoWorkersCrossingOnOneRowBothArriveAndTheGridStaysAsItWas) {
  const std::string shot = std::string(VOBRA_SHOT_DIR) + "/figdemo_crossing.png";
  int status = -1;
  const std::string out = run_figdemo("--scene stadt_Augsburg --crossing --frames 200 --shot '" + shot + "'", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("steps aside"), std::string::npos) << out;
  EXPECT_NE(out.find("figure 0 ends at 54,70 at the goal"), std::string::npos) << out;
  EXPECT_NE(out.find("figure 1 ends at 44,70 at the goal"), std::string::npos) << out;
  const size_t at = out.find("grid crc32 ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at + 11, 8), out.substr(at + 28, 8)) << out;
  EXPECT_NE(out.find("crc32 5068166F"), std::string::npos) << "the shot is in " << shot << "\n" << out;
}

TEST(FigDemo, AnimalsComeToTheMeadowAndTheirShotIsPinned) {
  const std::string shot = std::string(VOBRA_SHOT_DIR) + "/figdemo_animals.png";
  int status = -1;
  const std::string out = run_figdemo("--scene stadt_Augsburg --animals 3000 --shot '" + shot + "'", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(" COW at -2400,8,-1500"), std::string::npos) << out;
  EXPECT_NE(out.find("crc32 D4DECC3E"), std::string::npos) << "the shot is in " << shot << "\n" << out;
}

} // namespace
