// What a new player reads on the game screen, headless game-ddraw on the demo data set after
// the quick creation of a carpenter, keys and clicks only.
#include <gtest/gtest.h>

#include <string>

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
  EXPECT_NE(line.find("Ratssaal"), std::string::npos) << line; // the hall's own name
  EXPECT_NE(line.find("Condition: "), std::string::npos) << line;
}

} // namespace
