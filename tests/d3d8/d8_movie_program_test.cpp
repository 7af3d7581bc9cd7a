// game-d3d8 itself, headless, with the movie switch: the three intro movies (clips of the
// fixture writer in a movie folder of the test) ended by Escape, Space and their end, then the
// quick creation of a carpenter and two screenshots from the game screen with S, written below
// the data set's folder (the graphics folder), from where the test takes them away again.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/movie/movie_writer.h"

namespace {

std::string Key(int scan, int times = 1) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "move 4 4\nkey " + std::to_string(scan) + "\nnone 3\n";
  return s;
}

TEST(D8MovieProgram, TheIntroThenTwoScreenshotsOfTheGame) {
  const std::string dir = ftree_MakeTemp("d8movies");
  ASSERT_FALSE(dir.empty());
  const std::string shots = std::string(VOBRA_GAMEDATA_BASE) + "gamedata/screenshots/";
  for (const char* name : {"vobra0000.bmp", "vobra0001.bmp", "vobra0002.bmp"}) unlink((shots + name).c_str());
  const struct {
    const char* name;
    uint32_t colour;
  } clips[] = {{"kavune.mpg", 0xC02020}, {"tolmo.mpg", 0x20C020}, {"intro.mpg", 0x2020C0}};
  for (const auto& c : clips) {
    fxm_Clip clip;
    clip.frames = 25;
    clip.background = c.colour;
    ASSERT_TRUE(ftree_MakeDirs(dir + "/movie"));
    ASSERT_EQ(fxm_WriteClip(dir + "/movie/" + c.name, clip), 1) << c.name;
  }
  ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", std::string("[General]\r\nxxxxxxxxxx=1\r\nGfxPath=") + VOBRA_GAMEDATA_BASE + "\r\nGamePath=" +
                                                     VOBRA_GAMEDATA_BASE + "\r\nMoviePath=" + dir +
                                                     "/movie/\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n"));
  constexpr int kReturn = 28, kDown = 208, kBackspace = 14;
  // kavune and tolmo ended by a key, the intro (11 passes) to its end.
  std::string script = "none 3\nkey 1\nnone 3\nkey 57\nnone 11\n";
  script += "none 40\n" + Key(kReturn) + Key(kReturn) + Key(kDown, 2) + Key(kReturn) + Key(kReturn);
  script += Key(kReturn) + Key(kBackspace, 12); // the mission choice: no missions
  script += Key(37) + Key(24) + Key(49) + Key(19) + Key(30) + Key(32) + Key(kReturn) + Key(kReturn) + Key(kReturn, 3);
  script += Key(kDown) + Key(kReturn) + Key(kDown, 2) + Key(kReturn) + "none 60\n";
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "key 31\nnone 20\nkey 31\nnone 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  const std::string line = "LIBGL_ALWAYS_SOFTWARE=1 VOBRA_HEADLESS=1 VOBRA_TICKS_PER_FRAME=10 VOBRA_ERR_FLAGS=1 "
                           "VOBRA_INPUT_SCRIPT='" + dir + "/input.txt' VOBRA_PROGRAM_DIR='" + dir +
                           "' XDG_RUNTIME_DIR='" + dir + "' '" + VOBRA_GAME_D3D8 + "' > /dev/null 2> '" + dir +
                           "/err.txt'";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << ftree_ReadFile(dir + "/err.txt");

  const std::string log = ftree_ReadFile(dir + "/_d3.log");
  for (const char* entry : {"movie 666: kavune.mpg", "movie 666: end (Escape)", "movie 667: tolmo.mpg",
                            "movie 667: end (Space)", "movie 668: intro.mpg", "movie 668: end (complete)"})
    EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
  const std::string first = ftree_ReadFile(shots + "vobra0000.bmp");
  ASSERT_EQ(first.size(), 54u + 800 * 600 * 3);
  EXPECT_EQ(first.substr(0, 2), "BM");
  EXPECT_TRUE(ftree_Exists(shots + "vobra0001.bmp"));
  EXPECT_FALSE(ftree_Exists(shots + "vobra0002.bmp"));
  // The game screen, not a black one: many lit pixels.
  int32_t lit = 0;
  for (size_t i = 54; i < first.size(); i += 3) lit += (uint8_t(first[i]) | uint8_t(first[i + 1]) | uint8_t(first[i + 2])) > 0x20;
  EXPECT_GT(lit, 100000);
  for (const char* name : {"vobra0000.bmp", "vobra0001.bmp"}) unlink((shots + name).c_str());
  rmdir(shots.c_str()); // only when empty, and so its parent
  rmdir((std::string(VOBRA_GAMEDATA_BASE) + "gamedata").c_str());
  ftree_Remove(dir);
}

} // namespace
