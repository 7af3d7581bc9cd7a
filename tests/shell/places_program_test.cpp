// The town's places as a new player reaches them by his own input: headless game-ddraw on the
// demo data set after the quick creation of a carpenter, keys and clicks only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Into the carpentry (a double click on it in the start view), a click on the production spot
// (the work room's middle bench) opens the production panel; a click on the worker's portrait in
// the bar and one on the walking stick's row set him to make walking sticks from the boards the
// workshop starts with. Eighty ticks a frame play the day to its account; the panel, open all
// day, closes with the day and the log tells the store's stock then, and the day's wages of the
// journeyman hired with the workshop. The second day is played to its account as well: neither
// day finds a product of his workshop that cannot be made.
TEST_F(MenuProgram, TheCarpenterSetsHisWorkerToWalkingSticksAndTheDayMakesThem) {
  std::string script = QuickCreation() + Reports();
  script += "move 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n"; // into the work room
  script += ClickAt(420, 250) + "none 60\n";                                    // the production panel
  script += ClickAt(727, 335) + "none 10\n" + ClickAt(425, 262) + "none 30\n"; // the worker, walking sticks
  script += "none 1800\nshot day.png\n" + Reports() + "none 3000\n" + Reports();
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1", 80), 0) << ftree_ReadFile(dir + "/err.txt");
  EXPECT_NE(ftree_ReadFile(dir + "/_dbg.log").find("day ends: round 1 "), std::string::npos);
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  int workers = 0, product = 0, building = 0;
  const size_t set = log.find("production: ");
  ASSERT_NE(set, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + set, "production: %d worker(s) set to product %d in building %d", &workers,
                        &product, &building),
            3)
      << log;
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(product, 341);
  // The stock as the day closed the panel: walking sticks made of the boards.
  const std::string closed = "production panel closed: building " + std::to_string(building) + " holds";
  const size_t at = log.find(closed, set);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string stock = log.substr(at + closed.size(), log.find('\n', at) - at - closed.size());
  const size_t sticks = stock.find(" 341 x ");
  ASSERT_NE(sticks, std::string::npos) << stock;
  EXPECT_GT(std::atoi(stock.c_str() + sticks + 7), 0) << stock;
  const size_t wages = stock.find("; wages ");
  ASSERT_NE(wages, std::string::npos) << stock;
  int pay = 0, money = 0;
  ASSERT_EQ(std::sscanf(stock.c_str() + wages, "; wages %d, the operator's money %d", &pay, &money), 2) << stock;
  EXPECT_GT(pay, 0) << stock;
  EXPECT_EQ(log.find("cannot be made"), std::string::npos) << log;
  EXPECT_FALSE(ftree_ReadFile(dir + "/day.png").empty());
}

// The build menu (the button at the bottom left), its workshops, the carpentry (352 of the start
// money's 500): the placement opens the town map, which offers the free workshop sites only; a
// click on the one right of the road (the computer dynasty's workshop took the other) flies the
// view there, where the preview rests on the site until the pointer moves. A click asks the
// price, Return answers yes, and the construction is paid and begins.
TEST_F(MenuProgram, TheBuildMenusCarpentryGoesUpOnASitePickedOnTheMap) {
  std::string script = QuickCreation() + Reports();
  script += ClickAt(30, 565) + "none 40\n" + ClickAt(105, 161) + "none 20\n"; // the menu, its workshops
  script += ClickAt(297, 155) + "none 40\n";                                   // the carpentry: the map
  script += ClickAt(405, 205) + "none 80\n";                                   // the site
  script += ClickAt(405, 205) + "none 20\nshot ask.png\n" + Key(kReturn) + "none 100\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  const size_t menu = log.find("build menu kind 1 offers: Carpentry (41)");
  ASSERT_NE(menu, std::string::npos) << log;
  const size_t asked = log.find("build requested: building 41 on bk_HANDWERK_02 for 352", menu);
  ASSERT_NE(asked, std::string::npos) << log;
  const size_t paid = log.find(" phase 3: paid, the building record made", asked);
  ASSERT_NE(paid, std::string::npos) << log;
  EXPECT_NE(log.find(" phase 5: stages ", paid), std::string::npos) << log;
  EXPECT_FALSE(ftree_ReadFile(dir + "/ask.png").empty());
}

// The town hall beside the square, under the pointer in the carpenter's start view, is the
// council hall: a double click takes him into its hall, the ground plan's top right room into
// its office room, and two right clicks back out to the town.
TEST_F(MenuProgram, TheTownHallBesideTheSquareTakesHimIntoTheCouncilHallsRooms) {
  std::string script = QuickCreation() + Reports();
  script += "move 400 300\nnone 5\nclick 400 300\nclick 400 300\nnone 150\nshot hall.png\n";
  script += ClickAt(760, 120) + "none 60\nrclick 400 300\nnone 60\nrclick 400 300\nnone 100\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const std::string mark = "lc_EnterGebaeude(): building ";
  const size_t hall = log.find(mark);
  ASSERT_NE(hall, std::string::npos) << log;
  int building = 0, prototype = 0, op = 0, room = 0, room_prot = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + hall + mark.size(), "%d prototype %d operator %d room %d prototype %d", &building,
                        &prototype, &op, &room, &room_prot),
            5)
      << log;
  EXPECT_EQ(prototype, 38);
  EXPECT_EQ(room_prot, 270);
  const std::string office = mark + std::to_string(building) + " prototype 38 operator " + std::to_string(op) + " room ";
  const size_t in_office = log.find(office, hall + 1);
  ASSERT_NE(in_office, std::string::npos) << log;
  EXPECT_NE(log.find(" prototype 272", in_office + office.size()), std::string::npos) << log;
  EXPECT_FALSE(ftree_ReadFile(dir + "/hall.png").empty());
}

} // namespace
