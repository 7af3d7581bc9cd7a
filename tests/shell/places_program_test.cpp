// The town's places as a new player reaches them by his own input: headless game-ddraw on the
// demo data set after the quick creation of a carpenter, keys and clicks only.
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

// F2 takes him into the council hall, whose left table opens the buildings for sale; the icon of
// the list's one row (the art joinery of a computer master, dearer than the start money) is a
// button: its click chooses the building, and the money check answers with its box.
TEST_F(MenuProgram, TheCouncilHallsSaleListAnswersAClickOnARowsIcon) {
  std::string script = QuickCreation() + Reports();
  script += Key(60) + "none 80\n" + ClickAt(160, 240) + "none 40\n" + ClickAt(125, 180) + "none 20\nshot box.png\n";
  script += "key 28\nnone 20\nrclick 400 300\nnone 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const size_t chosen = log.find("sale list: building ");
  ASSERT_NE(chosen, std::string::npos) << log;
  int building = 0, price = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + chosen, "sale list: building %d for %d chosen", &building, &price), 2) << log;
  EXPECT_GT(price, 500);
  EXPECT_FALSE(ftree_ReadFile(dir + "/box.png").empty());
}

} // namespace
