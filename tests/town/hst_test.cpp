// The history texts: the date parser and the bracket rule, the due entries over the rounds
// on a town file held in the text table, placeholders and their groups, the command line's
// tokens and who sends them, and the saved labels from outside.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/inp.h"
#include "platform/txt.h"
#include "scripts/evt_commands.h"
#include "scripts/hst.h"
#include "tests/town/town_fixture.h"
#include "town/amt.h"

namespace {

constexpr int32_t kFirst = 12000;
constexpr uint8_t kCmdAllocHE = 28, kCmdTransfer = 16, kCmdSystem = 32;
constexpr int kSlotFile = TXT_MAX_FILES - 1;

// The town file as the text table holds it once loaded: a slot with its range and the texts.
struct HistoryFile {
  std::vector<std::string> texts;
  char data[1] = {};
  explicit HistoryFile(std::vector<std::string> t) : texts(std::move(t)) {
    tp_txt_file& f = txt_Files[kSlotFile];
    std::snprintf(f.name, sizeof f.name, "%s", "historie\\text_H_Testburg");
    f.first = kFirst;
    f.last = kFirst + int32_t(texts.size()) - 1;
    f.data = data; // loaded
    for (size_t i = 0; i < texts.size(); ++i) txt_Texts[kFirst + i] = texts[i].c_str();
  }
  ~HistoryFile() {
    for (size_t i = 0; i < texts.size(); ++i) txt_Texts[kFirst + i] = nullptr;
    txt_Files[kSlotFile] = tp_txt_file{};
  }
};

std::vector<std::string> g_shown; // the texts the scroll showed, in order
int g_frames = 0;
int g_turns = 0; // the frames the scroll's rolls were turned

class History : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    txt_EngineOpen = true; // the texts expand without a text file
    hst_Historie = {};
    g_shown.clear();
    g_frames = 0;
    g_turns = 0;
    gm_Hook.sv_OpenScroll = [] { return int32_t(1); };
    gm_Hook.sv_AnimateScroll = [] { ++g_turns; };
    gm_Hook.sv_CloseScroll = [] {};
    gm_Hook.sv_CloseTopScreens = [](int32_t) { g_frames = 1000; };
    // Every frame of the scroll records its text and presses Return.
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) {
      if (g_frames >= 1000 || ++g_frames > 50) return false;
      if (g_shown.empty() || g_shown.back() != hst_ScrollText()) g_shown.push_back(hst_ScrollText());
      inp_LastKey = 28;
      return true;
    };
  }
  void TearDown() override {
    inp_LastKey = 0;
    txt_EngineOpen = false;
    hst_Historie = {};
    twt::Town::TearDown();
  }
  // Opens the file in the mode and shows what is due at the begin of the round.
  void Round(int32_t round, int32_t execute = 1) {
    gm_CurrentDate = {round, 0, 0, 0};
    g_frames = 0;
    hst_ShowDueTexts(execute);
  }
};

TEST(HistoryParse, DatesAndBrackets) {
  struct DateCase {
    const char* text;
    int ok;
    int32_t round;
    const char* line;
  };
  const DateCase dates[] = {
      {"05.03.1401", 1, 1, ", 5 ? 1401"}, // no month texts in this test: the name is empty
      {"00.03.1400", 1, 0, ", ? 1400"},  {"00.00.1402", 1, 2, ", 1402"}, {"5.03.1401", 0, 0, ""},
      {"05.03.14011", 0, 0, ""},         {"0a.03.1401", 0, 0, ""},     {"05-03-1401", 0, 0, ""},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.text);
    HistoryFile file({c.text});
    hst_LabelStart[0] = kFirst;
    hst_LabelLast = kFirst;
    int32_t round = -1;
    char line[256] = {};
    EXPECT_EQ(hst_ParseDate(kFirst, HST_DATE_KEEP | HST_DATE_LINE, &round, line), c.ok);
    if (c.ok) {
      EXPECT_EQ(round, c.round);
      EXPECT_NE(std::string(line).find(std::string(c.line).substr(std::string(c.line).rfind(' '))), std::string::npos)
          << line;
    }
  }
  struct BracketCase {
    const char* text;
    int ok;
    const char* plain;
    const char* generated;
  };
  const BracketCase brackets[] = {
      {"x [a#b] y", 1, "x a y", "x b y"}, {"no brackets", 1, "no brackets", "no brackets"},
      {"[a b]", 0, "", ""},               {"a#b", 0, "", ""},
      {"[a#b#c]", 0, "", ""},            {"[a#b", 0, "", ""},
      {"a]", 0, "", ""},                  {"[a[b#c]]", 0, "", ""},
  };
  for (const BracketCase& c : brackets) {
    SCOPED_TRACE(c.text);
    HistoryFile file({c.text});
    hst_LabelStart[0] = kFirst;
    hst_LabelLast = kFirst;
    char out[HST_MAX_TEXT + 1];
    EXPECT_EQ(hst_ParseText_Real(out, kFirst), c.ok);
    if (c.ok) {
      EXPECT_STREQ(out, c.plain);
    }
    EXPECT_EQ(hst_ParseText_Fake_1st_Pass(out, kFirst), c.ok);
    if (c.ok) {
      EXPECT_STREQ(out, c.generated);
    }
  }
  hst_LabelStart[0] = -1;
  hst_LabelLast = -1;
}

TEST(HistoryParse, TablesFindTheLongerNamesFirst) {
  int32_t n = 0;
  EXPECT_EQ(hst_FindBefehl("GESETZ_REL-PLUS_AEMTEREINKOMMEN_1", &n), 14);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(hst_FindBefehl("GESETZ-AEMTEREINKOMMEN_1", &n), 13);
  EXPECT_EQ(hst_FindBefehl("VERMOEGEN_STEUER-5", &n), 6);
  EXPECT_EQ(hst_FindBefehl("NICHTS", &n), -1);
  EXPECT_EQ(hst_FindRolle("RND_AMTSTRAEGERIN-%1N3-1", &n), 3);
  EXPECT_EQ(hst_FindRolle("RND_AMTSTRAEGER-%1N3-1", &n), 4);
  char format[64];
  ASSERT_TRUE(hst_ParamFormat("-Herr%1N3 und%i-2", format, sizeof format));
  EXPECT_STREQ(format, "Herr %1N3 und %i");
  EXPECT_EQ(hst_ParamSelector("-%1N3-2", 1), 2);
  EXPECT_EQ(hst_ParamSelector("-%1N3-", 1), 1);
  EXPECT_FALSE(hst_ParamFormat("%1N3", format, sizeof format));
}

TEST_F(History, DueEntriesShowOneRoundLateSkipTheOlderAndEndAtABadDate) {
  HistoryFile file({"01.01.1400", "first", "none",  //
                    "01.01.1401", "second", "none", //
                    "01.01.1402", "third", "none",  //
                    "01.01.1403", "fourth", "none", //
                    "no date", "never", "none"});
  hst_SetHistorieEnabled(HST_REAL);
  hst_OpenHistorie();
  ASSERT_EQ(hst_Modus(), HST_REAL);
  Round(0); // the first entry's own round: not yet
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(Of(kCmdSystem).size(), 1u); // the seed went out and came back
  EXPECT_EQ(hst_RoundCounter, 1); // cleared by the seed, armed again for the next round
  Round(1);
  EXPECT_EQ(g_shown, (std::vector<std::string>{"first"}));
  EXPECT_EQ(g_turns, 1); // the rolls turn in each frame the scroll shows
  g_shown.clear();
  Round(3); // "second" lies two rounds back: skipped
  EXPECT_EQ(g_shown, (std::vector<std::string>{"third"}));
  g_shown.clear();
  Round(5); // "fourth" is past, then the bad date turns the history off
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(hst_Modus(), HST_AUS);
}

TEST_F(History, GeneratedEntriesFillTheirPlaceholdersAndOnlyTheDecidingMachineSends) {
  gm_ObjektInst* treasury = Rathaus();
  Put(treasury->id, cmx::kGulden, 1000);
  gm_Character* rich = Living(5, 3);
  Money(rich, 5000);
  gm_Character* poor = Living(6, 3);
  Money(poor, 10);
  gm_StadtCharacter = Living(7, 9);
  HistoryFile file({"01.01.1400", "[plain#_NEW_0_REICHSTER_EINWOHNER-%i-0 gives]",
                    "H_SET_0 __VERMOEGEN-PLUS_10 __STADTKASSE-PLUS_50 __FEST-1", //
                    "01.01.1400", "[plain#_USE_0_REICHSTER_EINWOHNER-%i-0 again]", "H_USE_0 __FEST-0"});
  hst_SetHistorieEnabled(HST_GENERIERT);
  hst_OpenHistorie();
  Round(1, 0); // not the deciding machine: the same texts, no requests
  Drain();
  EXPECT_EQ(g_shown, (std::vector<std::string>{"5 gives", "5 again"}));
  EXPECT_TRUE(Of(kCmdAllocHE).empty());
  EXPECT_TRUE(Of(kCmdTransfer).empty());
  EXPECT_EQ(hst_Historie.groups[0].slot_value[0], +rich->id);
  EXPECT_EQ(hst_Historie.groups[0].slot_byte[0], 6);

  hst_SetHistorieEnabled(HST_GENERIERT); // the file's end turned it off: the same game once more
  hst_OpenHistorie();
  g_shown.clear();
  Round(1, 1);
  // The slotless VERMOEGEN fails; the treasury's half and the feast go out all the same.
  Drain();
  EXPECT_EQ(AmountIn(treasury->id, cmx::kGulden), 1500);
  ASSERT_EQ(Of(kCmdAllocHE).size(), 1u);
  EXPECT_EQ(g_shown.size(), 2u);
}

TEST_F(History, PlaceholdersNeedAGroupASlotAndAPersonWhoStillFits) {
  gm_Character* mayor = Living(3, 3);
  amt_InitAemter();
  amt_Slot s{};
  ASSERT_EQ(amt_FindSlotByTyp(15, &s), 1);
  uint8_t seat[15] = {s.index};
  std::memcpy(seat + 1, &mayor->id, 4);
  seat[5] = 1;
  seat[6] = 255;
  const int32_t none = -1;
  std::memcpy(seat + 7, &none, 4);
  ASSERT_EQ(amt_ExAmtChange(seat), 1);
  char out[256];
  EXPECT_EQ(hst_ParseContext("_NEW_8_BUERGERMEISTER-%i-1", out, sizeof out, 0), 0);
  EXPECT_EQ(hst_ParseContext("_NEW_0_BUERGERMEISTER-%i-1", out, sizeof out, -1), 0);
  EXPECT_EQ(hst_ParseContext("_NEW_0_NIEMAND-%i-1", out, sizeof out, 0), 0);
  ASSERT_EQ(hst_ParseContext("_NEW_0_BUERGERMEISTER-%i-1", out, sizeof out, 0), 1);
  EXPECT_STREQ(out, "3");
  ASSERT_EQ(hst_ParseContext("_BUERGERMEISTER-%i-1", out, sizeof out, -1), 1);
  // He loses the office: "_USE" fails and the entry's group is no longer valid.
  seat[1] = seat[2] = seat[3] = seat[4] = 0xff;
  seat[5] = 3;
  ASSERT_EQ(amt_ExAmtChange(seat), 1);
  HistoryFile file({"01.01.1400", "[a#_USE_0_BUERGERMEISTER-%i-1]", "none"});
  hst_LabelStart[0] = kFirst;
  hst_LabelLast = kFirst + 2;
  hst_Historie.groups[0].value = 1;
  char text[HST_MAX_TEXT + 1] = "_USE_0_BUERGERMEISTER-%i-1";
  EXPECT_EQ(hst_ParseText_Fake_2nd_Pass(text, kFirst + 1, 0), 0);
  EXPECT_EQ(hst_Historie.groups[0].value, 0);
  // A role byte from a saved game that names no role counts as none.
  hst_Historie.groups[1].slot_byte[2] = 200;
  hst_Historie.groups[1].slot_value[2] = mayor->id;
  EXPECT_EQ(hst_ParseContext("_USE_2_BUERGERMEISTER-%i-1", out, sizeof out, 1), 0);
  // A placeholder without digits after its second '-' is a syntax error.
  char bad[HST_MAX_TEXT + 1] = "x _REICHSTER_EINWOHNER-%i- y";
  EXPECT_EQ(hst_ParseText_Fake_2nd_Pass(bad, kFirst + 1, 0), 0);
  amt_InitAemter();
}

TEST_F(History, SavedLabelsOutsideTheFileTurnTheHistoryOff) {
  HistoryFile file({"01.01.1400", "first", "none", "01.01.1401", "second", "none"});
  struct Case {
    int32_t offset;
    uint8_t modus;
  };
  for (Case c : {Case{3, HST_REAL}, Case{6, HST_REAL}, Case{9, HST_AUS}, Case{-1, HST_AUS}, Case{100000, HST_AUS}}) {
    SCOPED_TRACE(c.offset);
    hst_SetHistorieEnabled(HST_REAL);
    hst_OpenHistorie();
    hst_RestoreLabels(c.offset, 0);
    EXPECT_EQ(hst_Modus(), c.modus);
    EXPECT_EQ(hst_Historie.label[1], -1);
    if (c.modus != HST_AUS) {
      EXPECT_EQ(hst_LabelOffset(0), c.offset);
    }
  }
  // Without the town's file the history is off.
  txt_Files[kSlotFile].name[0] = 0;
  hst_SetHistorieEnabled(HST_REAL);
  hst_OpenHistorie();
  EXPECT_EQ(hst_Modus(), HST_AUS);
}

} // namespace
