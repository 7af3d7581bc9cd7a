// The golden frames of tools/d3view on the memory back end: its scene alone, with a
// translucent window and a fade over it, and the demo town from its camera. Pinned as CRC-32
// of the screen's 565 pixels; the frame is written as PNG beside the test, for a person to
// look at when a checksum moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The checksum the program printed, or an empty string when it failed.
std::string run_d3view(const std::string& args, const std::string& shot) {
  const std::string line = std::string("'") + VOBRA_D3VIEW + "' --backend=memory " + args + " --shot '" + shot + "'";
  FILE* p = popen(line.c_str(), "r");
  if (!p) return "";
  char text[64] = {};
  unsigned crc = 0;
  const bool read = fscanf(p, "crc32 %8X", &crc) == 1;
  const int status = pclose(p);
  if (!read || status != 0) return "";
  snprintf(text, sizeof text, "%08X", crc);
  return text;
}

TEST(D3View, GoldenFrames) {
  struct Case {
    const char* name;
    const char* args;
    const char* crc;
  } cases[] = {
      {"scene", "--3d-only", "1F5733E4"},       // the house, the stall, four boxes, fog
      {"screen", "", "0388821B"},               // the same with the window and the fade
      // houses and the market stalls apart under closed roofs on the sunlit town floor: meadow, paths, the paved
      // square, the river under its water
      {"town", "--scene stadt_Augsburg --3d-only", "69A61D3F"},
      // the same under the fair sky's clouds, above the far roofs
      {"sky", "--scene stadt_Augsburg --sky Sky_Schoen_01 --3d-only", "C9C3E949"},
  };
  for (const Case& c : cases) {
    const std::string shot = std::string(VOBRA_SHOT_DIR) + "/d3view_" + c.name + ".png";
    EXPECT_EQ(run_d3view(c.args, shot), c.crc) << c.name << ": the frame is in " << shot;
  }
}

} // namespace
