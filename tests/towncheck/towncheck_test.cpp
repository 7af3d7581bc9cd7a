// towncheck on the demo town file and on copies broken one way each: the good one passes,
// every broken one fails with its fault named.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/file_tree.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* what;
  const char* from; // text replaced in the demo file ("" appends `to`)
  const char* to;
  const char* fault; // the line towncheck prints, "" when it passes
};

const Case kCases[] = {
    {"the demo town passes", "", "", ""},
    {"an unknown currency name", "Waehrung=ob_Gulden", "Waehrung=ob_Taler", "resolves to prototype 0"},
    {"a currency not of class 9", "Waehrung=ob_Gulden", "Waehrung=ob_STADTKASSE", "not of class 9"},
    {"a law list longer than its group", "Verfassungsgesetze=1,0,1,0", "Verfassungsgesetze=1,2,3,4,5,6,7,8,9,10,11,12,13",
     "longer than its group"},
    {"a neighbour without its file", "MaxPlayer=2", "MaxPlayer=2\nNachbarStadt=Bremen", "neighbour without its file"},
    {"MaxPlayer above 8", "MaxPlayer=2", "MaxPlayer=9", "MaxPlayer outside"},
    {"curve years not rising", "Einwohner_3=1460,3200", "Einwohner_3=1430,3200", "not rising"},
    {"an Umland building that is no prototype", "", "\n[E - UMLAND]\nUmland0=gb_Nirgends, 2\n", "prototype 0"},
};

class TownCheck : public ::testing::TestWithParam<Case> {};

TEST_P(TownCheck, FaultsAreFound) {
  const Case& c = GetParam();
  std::string text = ftree_ReadFile(VOBRA_TOWN_SOURCE);
  ASSERT_FALSE(text.empty());
  if (c.from[0]) {
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
  } else {
    text += c.to;
  }
  std::string root = ftree_MakeTemp("towncheck");
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/cities/Augsburg.ini", text));
  std::string out = root + "/out.txt";
  std::string cmd = std::string("'") + VOBRA_TOWNCHECK + "' '" + root + "/' '" + VOBRA_GAMEDATA_DIR + "' > '" + out + "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::string said = ftree_ReadFile(out);
  ftree_Remove(root);
  if (!c.fault[0]) {
    EXPECT_EQ(rc, 0) << said;
  } else {
    EXPECT_NE(rc, 0) << said;
    EXPECT_NE(said.find(c.fault), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, TownCheck, ::testing::ValuesIn(kCases));

} // namespace
