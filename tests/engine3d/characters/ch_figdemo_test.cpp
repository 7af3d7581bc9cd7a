// The worker's walk across the demo town in tools/figdemo: every waypoint taken in order, the
// walk ending on the goal, the strip of eight moments pinned as CRC-32 of its pixels (the
// strip is written beside the test, for a person to look at when the checksum moves).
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
  EXPECT_NE(out.find("crc32 934F048A"), std::string::npos) << "the strip is in " << shot << "\n" << out;
}

} // namespace
