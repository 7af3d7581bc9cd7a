// The effects in the demo town through tools/d3view on the memory back end: smoke, an
// explosion, blood and earth clods started at fixed frames on a clock set by hand, and the sun
// rays across the view, rain and snow. Every frame's CRC-32 of the screen's 565 pixels is pinned; the last
// frame is written as PNG beside the test, for a person to look at when a checksum moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The checksums the program printed, one a frame, space-separated; empty when it failed.
std::string run_frames(const std::string& args, const std::string& shot) {
  const std::string line = std::string("'") + VOBRA_D3VIEW + "' --backend=memory --scene stadt_Augsburg --3d-only " +
                           args + " --shot '" + shot + "'";
  FILE* p = popen(line.c_str(), "r");
  if (!p) return "";
  std::string out;
  unsigned crc = 0;
  char text[16], line_text[256];
  // Other lines (the shadows' counts) are passed over.
  while (fgets(line_text, sizeof line_text, p))
    if (sscanf(line_text, "crc32 %8X", &crc) == 1) {
      snprintf(text, sizeof text, "%s%08X", out.empty() ? "" : " ", crc);
      out += text;
    }
  return pclose(p) == 0 ? out : "";
}

TEST(D3ViewEffects, GoldenFrames) {
  struct Case {
    const char* name;
    const char* args;
    const char* crcs;
  } cases[] = {
      // smoke rising at the left, blood at the spot, the explosion with its clods at the right
      {"effects", "--effect smoke,explosion,blood,clods --frames 12",
       "93D20CF1 509F0513 251B7A8C 8E626E3E DF101558 7C08B94D 2891DF35 FDE97D55 52AF38BE F56E0AB9 690EA273 B73FF1D4"},
      // seven beams sloping down across the view, faded in before the first frame; the lamps
      // flicker between the two
      {"sunrays", "--effect sunrays --frames 2", "59C9AE6B 1B9B33EF"},
      // grey streaks of 800 drops slanting with the wind over the town, then white flakes
      {"rain", "--rain 800 --frames 4", "72E5FC45 95C33F1F AF226867 C0183327"},
      {"snow", "--snow 800 --frames 4", "2D941505 0608969A 23C34902 03705241"},
  };
  for (const Case& c : cases) {
    const std::string shot = std::string(VOBRA_SHOT_DIR) + "/d3view_" + c.name + ".png";
    EXPECT_EQ(run_frames(c.args, shot), c.crcs) << c.name << ": the last frame is in " << shot;
  }
}

TEST(D3ViewEffects, RefusesUnknownEffectsAndFrameCounts) {
  for (const char* args : {"--effect smoke,fireworks", "--effect smoke --frames 0", "--rain 100001"})
    EXPECT_EQ(run_frames(args, std::string(VOBRA_SHOT_DIR) + "/d3view_refused.png"), "") << args;
}

} // namespace
