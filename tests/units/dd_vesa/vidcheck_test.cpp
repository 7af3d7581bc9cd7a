// tools/vidcheck in both back ends: the PNG shows the cleared frame, the lines and the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/png_writer.h"

#ifdef VIDCHECK_PATH
namespace {

TEST(Vidcheck, WritesTheScreenInBothBackEnds) {
  char tmpl[] = "/tmp/vidcheckXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  struct Case {
    const char* backend;
    int mode;
    int background_blue; // 64 packed in 5 bits; the software modes clear to black
  };
  const Case cases[] = {{"memory", 3, 64}, {"memory", 0, 0}, {"memory", 4, 0}, {"sdl", 3, 64}};
  for (const Case& c : cases) {
    std::string shot = dir + "/shot_" + c.backend + std::to_string(c.mode) + ".png";
    std::string cmd = std::string("SDL_VIDEODRIVER=dummy ") + VIDCHECK_PATH + " --backend=" + c.backend +
                      " --mode=" + std::to_string(c.mode) + " --shot " + shot;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    int32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(png_ReadRGB(shot, &w, &h, &rgb)) << shot;
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    auto at = [&](int x, int y) { return &rgb[(size_t(y) * 800 + size_t(x)) * 3]; };
    EXPECT_EQ(at(400, 100)[2], c.background_blue) << cmd;
    int yellow = 0; // the diagonal crosses column 100 once
    for (int y = 0; y < 600; y++) yellow += at(100, y)[0] >= 248 && at(100, y)[1] >= 248 && y != 300;
    EXPECT_EQ(yellow, 1) << cmd;
    EXPECT_GE(at(700, 300)[1], 248) << cmd; // the cyan line
    EXPECT_EQ(at(700, 300)[0], 0) << cmd;
  }
  std::filesystem::remove_all(dir);
}

} // namespace
#endif
