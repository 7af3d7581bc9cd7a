// The hints and the help events: the hint action's order, pace and pause while the setting is
// off; the help-definition reader on files written here (hostile ones too) and the help
// events shown at their dates.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "actions/handlers/he_hilfe.h"
#include "host/system.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"

namespace {

// Kept outside the fixture because the hook is a lambda without captures; tests switch the
// settings by writing here.
int32_t g_hints = 1, g_help = 1;

class HintWorld : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // before player is used.
    if (HasFatalFailure()) return;
    g_hints = g_help = 1;
    gm_Hook.ls_GameSetting = [](int32_t which) {
      return which == GM_SETTING_HINTS ? g_hints : which == GM_SETTING_HELP_EVENTS ? g_help : 0;
    };
    player->beruf = 46; // profession group 1: the craftsmen's help file
    gm_CurrentDate = {1, 7, 0, 0};
    // A fixed seed makes the drawn hint order the same in each run of the test.
    rnd_LocalSeed(5);
  }
  // Files below the game folder, then the folder opened with texts labelled HELP_A, HELP_B.
  void Folder(const std::vector<std::pair<std::string, std::string>>& files) {
    ASSERT_TRUE(ftree_MakeDirs(dir + "tutorial"));
    for (const auto& [name, bytes] : files) {
      // Binary mode keeps the carriage returns and the zero byte of the test files exactly as
      // written.
      std::ofstream out(dir + "tutorial/" + name, std::ios::binary);
      out << bytes;
    }
    std::string folder = dir + "textbin_german";
    ASSERT_TRUE(ftree_MakeDirs(folder));
    // The label lookup walks from text 0: the file begins there.
    std::vector<resw_Text> t = {{"", 255, "zero"}, {"HELP_A", 255, "Help A"}, {"HELP_B", 255, "Help B"}};
    ASSERT_TRUE(resw_WriteFile((folder + "/help.res").c_str(), resw_Build(0, t)));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    txt_Reset();
    ASSERT_EQ(txt_LoadTextFile("help"), 1);
    txt_EngineOpen = true;
    texts = true;
  }
  static std::vector<he_HelpEvent> Table() {
    std::vector<he_HelpEvent> out;
    for (const he_HelpEvent& e : he_HelpEvents) {
      // Label 0 marks the end of the filled part. An undefined label is stored as -1 and so does
      // not end the table; a full table has no end mark and stops at the array's end.
      if (e.label == 0) break;
      out.push_back(e);
    }
    return out;
  }
  // Compares the whole flags byte: help events are counted with 0x40, hints with 0.
  static int32_t Boxes(uint8_t flags) {
    int32_t n = 0;
    for (HE* m : Of(HE_MESSAGEBOX)) n += m->data[HE_MSG_FLAGS] == flags;
    return n;
  }
  static constexpr int32_t kA = 1, kB = 2; // the labels' text ids
};

using HelpEvents = HintWorld;
using Hints = HintWorld;

TEST_F(HelpEvents, TheReaderTakesEachLineByItsRulesWhateverTheFileHolds) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += "HELP_B:" + std::to_string(i) + ":9:0\n";
  // The zero byte is added as a single char because a literal would be cut off there. The reader
  // sees just HELP_A on that line, hence the expected label with three zeros.
  std::string nul = std::string("HELP_A") + '\0' + ":3:9:0\nHELP_B:4:8:0\n";
  Folder({{"empty_first.ini", "\nHELP_A:1:9:0\n"},
          {"undefined.ini", "NOPE:1:9:30\nHELP_A:1:10:0\n\nHELP_B:2:0:0\n"},
          {"comments.ini", "HELP_A:1:9:0 // later\n// a note\nHELP_B:2:8:15:99\r\n"},
          {"many.ini", many},
          {"long.ini", "HELP_A:1:9:" + std::string(989, '7') + "\nHELP_B:2:8:0\n"},
          {"nul.ini", nul},
          {"numbers.ini", "HELP_A:x:12abc::\nHELP_B:99999999999:-3\n" + std::string(120, 'L') + "\n"}});
  struct Case {
    const char* file;
    std::vector<he_HelpEvent> want;
  };
  const int32_t seven = 2147483647; // 989 sevens: past what 32 bits hold
  // An empty line ends the reading, so a file that begins with one gives no entries. A line with a
  // comment mark is dropped whole, even if an entry precedes the mark, and a fourth number is
  // ignored. An unknown label keeps its numbers under -1. The long line has 11 + 989 = 1000
  // characters and arrives in four pieces, the last three without label or numbers. In "numbers",
  // x reads as 0, 12abc as 12, a missing field as 0, and 99999999999 stops at the 32-bit maximum.
  const Case cases[] = {
      {"empty_first", {}},
      {"undefined", {{1, 9, 30, -1}, {1, 10, 0, kA}}},
      {"comments", {{2, 8, 15, kB}}},
      {"long", {{1, 9, seven, kA}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {2, 8, 0, kB}}},
      {"nul", {{0, 0, 0, kA}, {4, 8, 0, kB}}},
      {"numbers", {{0, 12, 0, kA}, {seven, -3, 0, kB}, {0, 0, 0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(he_OpenHelpEvents(c.file), 1);
    // The files are read one after another into the same table, so entries left from a longer one
    // would show here: "nul" expects two after the five of "long".
    const std::vector<he_HelpEvent> got = Table();
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(+got[i].round, c.want[i].round) << i;
      EXPECT_EQ(+got[i].hour, c.want[i].hour) << i;
      EXPECT_EQ(+got[i].minute, c.want[i].minute) << i;
      EXPECT_EQ(got[i].label, c.want[i].label) << i;
    }
  }
  // 200 lines fill the 128 entries and no more.
  ASSERT_EQ(he_OpenHelpEvents("many"), 1);
  EXPECT_EQ(Table().size(), size_t(HE_HELP_EVENTS_MAX));
  // The lines count from 0, so the last entry kept is the one numbered 127.
  EXPECT_EQ(+he_HelpEvents[HE_HELP_EVENTS_MAX - 1].round, HE_HELP_EVENTS_MAX - 1);
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(HelpEvents, AMissingFileOrAPathForANameIsReportedOnceAndLeavesTheTableEmpty) {
  Folder({{"help_events_hw.ini", "HELP_A:1:9:0\n"}});
  for (const char* name : {"absent", "..\\textbin_german\\help", "a/b"}) {
    SCOPED_TRACE(name);
    // A good file is loaded first, so the empty table afterwards shows that the failed call
    // cleared it.
    ASSERT_EQ(he_OpenHelpEvents("help_events_hw"), 1);
    host_ClearMessageBoxes();
    EXPECT_EQ(he_OpenHelpEvents(name), 0);
    EXPECT_TRUE(Table().empty());
    ASSERT_EQ(host_MessageBoxCount(), 1);
    EXPECT_STREQ(host_MessageBoxText(0), "he_OpenHelpEvents(): Could not open help-definition!");
    EXPECT_STREQ(host_MessageBoxTitle(0), "Error");
    EXPECT_EQ(host_MessageBoxKind(0), HOST_MB_WARNING);
  }
}

TEST_F(HelpEvents, EachDatedEntryShowsAsAHelpMessageWhileTheSettingIsOn) {
  Folder({{"help_events_hw.ini", "HELP_A:1:9:0\nNOPE:1:10:0\nHELP_B:2:8:30\nHELP_A:2:9:0\n"}});
  HE_request r = he_NewRequest(HE_HELP_EVENTS, player->id, HE_FLAG_RESTRICTED);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->next_run.round, 1);
  EXPECT_EQ(+a->next_run.hour, 9);
  he_RunHelpEvents(a); // HELP_A
  Pump();
  EXPECT_EQ(Boxes(0x40), 1);
  EXPECT_EQ(+a->next_run.hour, 10);
  // The run at 10:00 shows nothing but still moves the schedule on to the third entry, round 2 at
  // 8:30.
  he_RunHelpEvents(a); // the undefined label keeps its place
  Pump();
  EXPECT_EQ(Boxes(0x40), 1);
  EXPECT_EQ(+a->next_run.round, 2);
  EXPECT_EQ(+a->next_run.minute, 30);
  g_help = 0;
  // An entry that falls due while the setting is off is passed over, not kept: the next run shows
  // the fourth entry and, with none left, sets phase 1.
  he_RunHelpEvents(a); // HELP_B, switched off
  Pump();
  EXPECT_EQ(Boxes(0x40), 1);
  g_help = 1;
  he_RunHelpEvents(a);
  Pump();
  EXPECT_EQ(Boxes(0x40), 2);
  EXPECT_EQ(a->phase, 1);
  // A profession group without a help file: the first run shows nothing and ends the schedule.
  player->beruf = 0;
  HE* b = he_Create(&r);
  ASSERT_NE(b, nullptr);
  he_RunHelpEvents(b);
  EXPECT_EQ(b->phase, 1);
}

TEST_F(Hints, TwentySixHintsInANewOrderEachGameThenNothing) {
  Folder({});
  std::vector<std::vector<int32_t>> orders;
  // The seed is set once in SetUp, so the second game draws on from where the first stopped and
  // gets another order.
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    HE_request r = he_NewRequest(HE_HINTS, player->id, HE_FLAG_RESTRICTED);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(+a->next_run.round, gm_CurrentDate.round);
    EXPECT_EQ(+a->next_run.hour, 8);
    std::vector<int32_t> shown;
    // 30 runs are more than the 26 hints, so the last ones must add no box.
    for (int i = 0; i < 30; ++i) {
      // The clock jumps to the action's own date, which makes the distance to the following date
      // the pause after this hint.
      gm_CurrentDate = a->next_run;
      const size_t before = Of(HE_MESSAGEBOX).size();
      he_RunType132(a);
      Pump();
      const std::vector<HE*> now = Of(HE_MESSAGEBOX);
      if (now.size() == before) continue;
      ASSERT_EQ(now.size(), before + 1);
      const int32_t hours = gm_DiffMinutes(&gm_CurrentDate, &a->next_run) / 60;
      EXPECT_GE(hours, 8);
      EXPECT_LE(hours, 11);
      // The size before the push is the index of the hint just shown; the set below then proves
      // that none came twice.
      shown.push_back(he_HintOrder[shown.size()]);
    }
    EXPECT_EQ(shown.size(), size_t(HE_HINT_ORDER));
    EXPECT_EQ(std::set<int32_t>(shown.begin(), shown.end()).size(), size_t(HE_HINT_ORDER));
    EXPECT_EQ(a->phase, 1);
    orders.push_back(shown);
    // The boxes of this game are freed before the next one starts; Of returns a list of its own,
    // so freeing does not disturb the loop.
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    he_Free(a);
  }
  EXPECT_NE(orders[0], orders[1]);
}

TEST_F(Hints, SwitchedOffTheyWaitAnHourAtATimeAndGoOnWhereTheyStopped) {
  Folder({});
  HE_request r = he_NewRequest(HE_HINTS, player->id, HE_FLAG_RESTRICTED);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  gm_CurrentDate = a->next_run;
  he_RunType132(a);
  // The first data word counts the hints shown and so is the place to go on from.
  EXPECT_EQ(he_GetData32(a, 0), 1);
  g_hints = 0;
  for (int i = 0; i < 3; ++i) {
    gm_CurrentDate = a->next_run;
    const gm_Date now = gm_CurrentDate;
    he_RunType132(a);
    // With the setting off a run moves the date by 60 minutes and leaves the count at 1, so no
    // hint is lost.
    EXPECT_EQ(gm_DiffMinutes(&now, &a->next_run), 60);
    EXPECT_EQ(he_GetData32(a, 0), 1);
  }
  g_hints = 1;
  gm_CurrentDate = a->next_run;
  he_RunType132(a);
  Pump();
  EXPECT_EQ(he_GetData32(a, 0), 2);
  // Five runs give two boxes: the three made while the setting was off added none.
  EXPECT_EQ(Boxes(0), 2);
  // A help-events action puts the first hint four rounds later.
  HE_request h = he_NewRequest(HE_HELP_EVENTS, player->id, HE_FLAG_RESTRICTED);
  // The help-events action has to exist before the hint action is created, as the first date is
  // looked at right after creation.
  ASSERT_NE(he_Create(&h), nullptr);
  HE* later = he_Create(&r);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(+later->next_run.round, gm_CurrentDate.round + 4);
}

} // namespace
