// What a new player reads on the game screen, headless game-ddraw on the demo data set after
// the quick creation of a carpenter, keys and clicks only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"

namespace {

using namespace program_fixture;

// The day's first reports answered.
std::string Reports() {
  std::string s;
  for (int i = 0; i < 4; ++i) s += "move 4 4\nkey 28\nnone 40\n";
  return s + "none 100\n";
}

constexpr int kF2 = 60;

// F2 takes him into the council hall, whose info panel offers "View": its click opens the
// hall's options panel, whose heading names the owner, the building and its value.
TEST_F(MenuProgram, TheCouncilHallsViewNamesItsOwnerAndTheBuilding) {
  std::string script = QuickCreation() + Reports();
  script += Key(kF2) + "none 80\n" + ClickAt(740, 415) + "none 30\nrclick 400 300\nnone 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const size_t at = log.find("building options: building ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  const size_t owner = line.find("Owner: ");
  ASSERT_NE(owner, std::string::npos) << line;
  EXPECT_NE(line.compare(owner + 7, 1, "?"), 0) << line;
  EXPECT_NE(line.find("Council Hall on the Perlach"), std::string::npos) << line; // the hall's own name
  EXPECT_NE(line.find("Condition: "), std::string::npos) << line;
}

// Every display size the options offer draws the game screen's frame: the right-hand panel
// reaches the screen's right edge and its bottom, the same colour near the lower right corner
// at 800, 1024 and 1152 pixels.
TEST_F(MenuProgram, EveryDisplaySizeDrawsTheRightHandFrame) {
  const std::string ini = ftree_ReadFile(dir + "/game.INI");
  struct Case {
    int cur_res, width, height;
  } cases[] = {{0, 800, 600}, {1, 1024, 768}, {2, 1152, 864}};
  std::vector<uint8_t> panel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", ini + "[Gfx]\r\ncur_res=" + std::to_string(c.cur_res) + "\r\n"));
    ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", QuickCreation() + Reports() + "shot frame.png\n"));
    ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
    const Picture shot = ReadPicture(dir + "/frame.png");
    ASSERT_EQ(shot.width, c.width);
    ASSERT_EQ(shot.height, c.height);
    const std::vector<uint8_t> here = shot.Crop(c.width - 14, c.height - 60, 1, 1);
    if (panel.empty()) panel = here;
    EXPECT_EQ(here, panel);
  }
}

} // namespace
