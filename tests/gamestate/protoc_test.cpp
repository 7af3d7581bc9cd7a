// The prototype builder's slot requirements and action-point column: a good line is read into
// the slot values and byte 64, and a bad line fails the build.
#ifdef VOBRA_PROTOC
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/gamestate/gm_fixture.h"

namespace {

class Protoc : public GmModel {
protected:
  // Writes the two tables (one building line, the objects) and runs the builder on them.
  int Run(const std::string& slots, const std::string& extra_object = "", const std::string& workers = "0",
          const std::string& wages = "") {
    std::ofstream(dir + "geb.txt") << "4 | 2 | Wohnsitz | 2 | 3 | 2 | 2 | 0 0 3 | 0 | " << workers << " | " << wages
                                   << " | " << slots << "\n";
    std::ofstream(dir + "obj.txt") << "19 | 2 | ob_ARBEITSZIMMER | 0 | 0 | 0 | 6 |\n"
                                   << "60 | 7 | Pult | 0 | 0 | 0 | 25 |\n61 | 7 | Schrank | 0 | 0 | 0 | 40 | | 3\n"
                                   << extra_object;
    const std::string cmd = std::string(VOBRA_PROTOC) + " " + dir + "geb.txt " + dir + "obj.txt " + dir +
                            " > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

TEST_F(Protoc, RequirementsAndActionPointsAreRead) {
  ASSERT_EQ(Run("+19 60 61<60> 62<60,61>", "62 | 7 | Globus | 0 | 0 | 0 | 60 |\n"), 0);
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  const gm_GebaeudeProt* g = gm_GebProt(4);
  ASSERT_EQ(int(g->slot_count), 4);
  EXPECT_EQ(int(g->slots[0]), int(int16_t(19 | 0x8000)));
  EXPECT_EQ(int(g->slot_werte[1][0]), 0);
  EXPECT_EQ(int(g->slot_werte[2][0]), 60);
  EXPECT_EQ(int(g->slot_werte[2][1]), 0);
  EXPECT_EQ(int(g->slot_werte[3][0]), 60);
  EXPECT_EQ(int(g->slot_werte[3][1]), 61);
  EXPECT_EQ(int(gm_ObjProt(61)->extra), 3);
  EXPECT_EQ(int(gm_ObjProt(60)->extra), 0);
}

TEST_F(Protoc, BadRequirementsFailTheBuild) {
  for (const char* slots : {"+19 61<60", "+19 61<60,60,60>", "+19 61<731>", "+19 61<>", "+19 61>60<",
                            "+19 61<60>>", "+19 61<x>", "+19 61<60><60>"})
    EXPECT_EQ(Run(slots), 1) << slots;
  EXPECT_EQ(Run("+19", "63 | 7 | Kaputt | 0 | 0 | 0 | 1 | | 256\n"), 1);
}

// The wage column: the two workplaces' wages, maybe the six professions' after them; the second
// worker type beside the first.
TEST_F(Protoc, WagesAndTheSecondWorkerTypeAreRead) {
  ASSERT_EQ(Run("+19", "", "1 26 2 1", "1 2 3 4 5 6 7 8"), 0);
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  const gm_GebaeudeProt* g = gm_GebProt(4);
  EXPECT_EQ(int(g->arbeiter[0]), 1);
  EXPECT_EQ(int(g->arbeiter[1]), 26);
  EXPECT_EQ(int(g->arbeiter[2]), 2);
  EXPECT_EQ(int(g->arbeiter[3]), 1);
  EXPECT_EQ(int(g->lohn_slot[0]), 1);
  EXPECT_EQ(int(g->lohn_slot[1]), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(int(g->lohn_art[i]), 3 + i) << i;
  ASSERT_EQ(Run("+19", "", "1 2 1", "2 1"), 0);
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  g = gm_GebProt(4);
  EXPECT_EQ(int(g->lohn_slot[0]), 2);
  EXPECT_EQ(int(g->lohn_slot[1]), 1);
  EXPECT_EQ(int(g->lohn_art[0]), 0);
  EXPECT_EQ(int(g->arbeiter[1]), 0);
}

TEST_F(Protoc, BadWagesFailTheBuild) {
  for (const char* wages : {"1", "1 1 1", "1 1 1 1 1 1 1", "1 1 1 1 1 1 1 1 1", "256 1", "-1 1", "x 1"})
    EXPECT_EQ(Run("+19", "", "0", wages), 1) << wages;
}

} // namespace
#endif
