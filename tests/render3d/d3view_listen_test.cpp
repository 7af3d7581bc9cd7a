// tools/d3view --listen over the demo town: the river's water and the market ambience as the
// camera hears them, nearer and farther.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Heard {
  int type = -1, water = -1, water_pan = -1, market = -1, market_pan = -1;
};

// What the last of three frames printed.
Heard listen(const char* camera) {
  const std::string line = std::string("'") + VOBRA_D3VIEW +
                           "' --backend=memory --scene stadt_Augsburg --listen --frames 3 --camera " + camera;
  FILE* p = popen(line.c_str(), "r");
  Heard h;
  if (!p) return h;
  char text[512];
  while (fgets(text, sizeof text, p)) {
    const std::string s = text;
    if (s.rfind("frame 2 ", 0) != 0) continue;
    std::sscanf(text, "frame 2 water (type %d volume %d pan %d)", &h.type, &h.water, &h.water_pan);
    if (size_t at = s.find("market volume"); at != std::string::npos)
      std::sscanf(s.c_str() + at, "market volume %d pan %d", &h.market, &h.market_pan);
  }
  EXPECT_EQ(pclose(p), 0) << camera;
  return h;
}

TEST(D3ViewListen, TheRiverFlowsAndTheMarketFadesWithDistance) {
  const Heard over = listen("1600,300,0"), beside = listen("600,300,0");
  // Over the river: its flowing water straight ahead, the market far to the left.
  EXPECT_EQ(over.type, 2);
  EXPECT_GT(over.water, 0);
  EXPECT_EQ(over.water_pan, 63);
  EXPECT_GT(over.market, 0);
  EXPECT_EQ(over.market_pan, 0);
  // Nearer the market, away from the river: the water softer and on the right.
  EXPECT_EQ(beside.type, 2);
  EXPECT_LT(beside.water, over.water);
  EXPECT_GT(beside.water_pan, 63);
  EXPECT_GT(beside.market, over.market);
}

} // namespace
