// The golden frames of tools/d3view on the memory back end: its scene alone, with a
// translucent window and a fade over it, the demo town from its camera with its shadows, lamps
// and sky, a group over the height grid and the joinery's room with its mirror. Pinned as CRC-32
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
  char text[64] = {}, line_text[256];
  unsigned crc = 0, next = 0;
  bool read = false;
  // A run of several frames prints a line each: the last frame is the shot.
  while (fgets(line_text, sizeof line_text, p))
    if (sscanf(line_text, "crc32 %8X", &next) == 1) crc = next, read = true;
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
      // houses, the council hall behind the town hall and the market stalls apart under closed roofs on the sunlit town floor: meadow, paths, the paved
      // square, the river under its water
      // the stall beside the lamp warmer by its light; the front stalls' and the town hall's
      // shadows on the ground away from the sun
      {"town", "--scene stadt_Augsburg --3d-only", "02E0DA1D"},
      // the same under the fair sky's clouds, above the far roofs
      {"sky", "--scene stadt_Augsburg --sky Sky_Schoen_01 --3d-only", "A2852E6B"},
      // thirty frames of the flickering lamps under the sky, with the window and the fade
      {"lit", "--scene stadt_Augsburg --sky Sky_Schoen_01 --frames 30", "8615E157"},
      // the town with the window and the fade: the shadows under them as well
      {"shadows", "--scene stadt_Augsburg", "B2FD7629"},
      // the hut on ground slabs without a floor, its shadow on the height grid towards the camera
      {"group", "--group gb_HUETTE --3d-only", "B7768D25"},
      // the joinery's work room under its bench lamp, the stall before the back wall in its mirror, the
      // personnel book lying open on the right
      {"mirror", "--scene ob_ob_TISCHLEREI --3d-only", "608DD9D6"},
  };
  for (const Case& c : cases) {
    const std::string shot = std::string(VOBRA_SHOT_DIR) + "/d3view_" + c.name + ".png";
    EXPECT_EQ(run_d3view(c.args, shot), c.crc) << c.name << ": the frame is in " << shot;
  }
}

} // namespace
