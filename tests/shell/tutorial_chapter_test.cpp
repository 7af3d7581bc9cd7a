// The tutorial's chapters: the built step lists against the chapter table, the filters, the
// event callbacks and the pointer selectors on a small town, and the step callbacks through
// a recorder of the operations they ask for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "shell/tutorial/ft.h"
#include "shell/tutorial/ft_chapters.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/proto_writer.h"
#include "units/d2.v1/d2_obj.h"

namespace {

// The chapter table: tag, kind, texts main/reminder/aux/done, what the step waits for (an
// event id, T a timer, cb its event callback), next state, partial event, windows, contacts,
// step callback, event callback, filter (+ all allowed, - all refused), script entries,
// pointer paths with their selector, delays reminder/success/duration.
const char* const kTable = R"(
INTR 4 7356/0/0/0 - 11 0 0x0 0x0 - - + 0 0- -1/142/0
ntr1 0 7362/0/0/0 - 11 0 0x0 0x0 - - - 0 0- -1/142/0
c1sA 1 7364/7366/0/7367 22 11 0 0x0 0x0 - - - 0 0- 1065/355/0
c1sC 2 7368/7371/7370/7372 6 9 7 0x1 0x0 - - - 0 0- 1065/142/8520
c1sD 2 7373/7376/7375/7377 8 9 9 0x3 0x0 - - - 0 0- 1065/142/8520
c1sE 2 7378/7381/7380/7382 cb 9 0 0x7 0x0 - a - 0 0- 1065/142/8520
c1sF 1 7383/0/0/0 T 11 0 0x7 0x0 - - - 0 0- 1065/71/71
c1sG 1 7385/7387/0/7388 12 10 0 0x17 0x0 - - - 0 0- 1065/142/8520
c1sH 1 7389/7391/0/7392 19 10 0 0x817 0x0 - - - 0 0- 1065/142/8520
c1sI 1 7393/7395/0/7396 20 10 0 0x1817 0x0 - - - 0 0- 1065/142/8520
c1sJ 1 7397/7399/0/7400 cb 10 0 0x1837 0x0 - b - 0 0- 1065/355/8520
utr1 3 7401/0/0/0 - 11 0 0x1837 0x0 - - - 0 0- -1/355/0
ntr2 0 7403/0/0/0 - 11 0 0x1837 0x0 - - - 0 0- -1/142/0
c2sA 1 7405/7407/0/7408 cb 10 0 0x1837 0x0 - c - 0 0- 1065/142/8520
c2sB 1 7409/7411/0/7412 cb 11 0 0x5837 0x0 1 d B 0 0- 1065/213/8520
c2sC 1 7413/7415/0/7416 cb 10 0 0x5837 0xE00 - e C 0 0- 1065/142/8520
c2sD 1 7417/7419/0/7420 cb 10 0 0x5837 0x1E00 - f D 0 0- 1065/142/8520
c2sE 1 7421/7423/0/7424 cb 10 0 0x5837 0x1E00 2 g E 0 0- 1065/142/8520
c2sF 1 7425/7427/0/7428 cb 10 0 0x5837 0x1E00 2 h F 0 0- 1065/142/8520
c2sG 1 7429/7431/0/0 cb 10 0 0x5837 0x1E00 - i G 0 0- 1065/142/1065
utr2 3 7432/0/0/0 - 11 0 0x5837 0x1E00 - - + 0 0- -1/355/0
ntr3 0 7434/0/0/0 - 11 0 0x5837 0x1E00 6 - + 0 0- -1/142/0
c3s1 2 7436/7442/0/7441 29 11 0 0x5837 0x1E10 - - A 3 0- 1065/213/1420
c3s2 2 7443/7448/7447/7449 31 9 32 0x5837 0x1E30 4 - M 2 1- 1065/213/1420
c3s4 2 7450/7456/7455/7457 33 10 34 0x5837 0x1E70 - - A 3 0- 1065/142/1420
c3s6 2 7458/7464/7463/7465 35 9 36 0x5837 0x1F70 - - N 3 2Y 1420/213/1420
c3s7 1 7466/0/0/0 T 11 0 0x5837 0x1F70 - - A 0 0- 1420/71/426
c3s8 2 7468/7471/7470/7472 23 9 36 0x5837 0x1F70 - - P 0 5Z 1065/213/1420
c3s9 1 7473/0/0/0 T 11 0 0x5837 0x1F70 - - - 0 0- 1065/71/355
c3sA 2 7475/0/7477/7479 18 9 38 0x5C37 0x1E70 - - Q 0 1- 1065/213/1420
utr3 3 7480/0/0/0 - 11 0 0x5837 0x1F70 - - + 0 0- -1/355/0
ntr4 0 7482/0/0/0 - 11 0 0x5837 0x1F70 6 - + 0 0- -1/142/0
c4s4 2 7484/7487/7486/7488 cb 10 0 0x5A37 0x1F70 3 k K 0 0- 1065/142/8520
c4s2 2 7489/7492/7491/7493 cb 10 0 0x5B77 0x1F70 3 j J 0 0- 1065/142/8520
c4s5 2 7494/7497/7496/7498 cb 10 0 0x5F77 0x1F70 3 l L 0 0- 1065/142/8520
utr4 3 7499/0/0/0 - 11 0 0x1837 0x1F70 - - + 0 0- -1/355/0
ntr5 0 7501/0/0/0 - 11 0 0x5F77 0x1F70 7 - + 0 0- -1/142/0
c5s1 1 7503/7505/0/7506 44 11 0 0x1877 0x1F78 - - + 0 0- 1065/355/426
c5s3 1 7517/7519/0/7520 15 10 0 0x18F7 0x1F78 - - + 0 0- 1065/142/8520
c5s2 2 7507/7510/7509/7511 23 9 41 0x1877 0x0 5 - O 0 2X 1065/213/1420
c5s2 2 7512/7515/7514/7516 20 9 45 0x1877 0x0 - - + 0 0- 1065/213/8520
c5s4 1 7521/7523/0/7524 46 10 0 0x18F7 0x3F78 8 - + 0 0- 1065/355/8520
c5s5 1 7525/7527/0/7528 47 10 0 0x18F7 0xBF78 9 - + 0 0- 1065/213/8520
c5s6 1 7529/0/0/0 48 11 0 0x18F7 0xBF78 10 - + 0 0- 1065/142/0
OUTR 5 7359/0/0/0 - 11 0 0xFFFFFFF7 0x0 - - + 0 0- -1/0/0
)";

// One row of kTable, its fields read in column order. Texts, masks and delays are split into
// numbers here, while the columns that mix a number with a marker stay as text and are interpreted
// by the table test.
struct Expected {
  std::string tag;
  int kind, main, reminder, aux, done;
  // Either "-", "T", "cb" or an event number in decimal, so it must be tested for the three words
  // before std::stoi sees it.
  std::string waits;
  int next, partial;
  uint32_t windows, contacts;
  std::string step_cb, event_cb, filter;
  int script;
  // Two characters: a digit for the number of pointer paths, then the selector letter or "-". For
  // example "2Y" is two paths with selector Y, and "0-" is no path and no selector.
  std::string paths;
  int interval, success, duration;
};

// Reads kTable line by line, with whitespace parting the fourteen columns. A column may therefore
// hold no blank and may not be left out, or the later ones shift; that is why an empty column is
// written as "-" or 0.
std::vector<Expected> table() {
  std::vector<Expected> rows;
  std::istringstream in(kTable);
  std::string line;
  while (std::getline(in, line)) {
    // The raw string begins with a line break, so the first line read is empty and must not become
    // a row.
    if (line.empty()) continue;
    std::istringstream f(line);
    Expected e;
    std::string texts, windows, contacts, delays;
    f >> e.tag >> e.kind >> texts >> e.waits >> e.next >> e.partial >> windows >> contacts >> e.step_cb >> e.event_cb >>
        e.filter >> e.script >> e.paths >> delays;
    // The four texts share one column: "7364/7366/0/7367" gives main 7364, reminder 7366, no
    // auxiliary text and done 7367.
    std::sscanf(texts.c_str(), "%d/%d/%d/%d", &e.main, &e.reminder, &e.aux, &e.done);
    // Base 16 accepts the 0x prefix. The unsigned conversion is needed because the OUTR row's
    // 0xFFFFFFF7 doesn't fit a signed 32-bit number.
    e.windows = uint32_t(std::stoul(windows, nullptr, 16));
    e.contacts = uint32_t(std::stoul(contacts, nullptr, 16));
    // The order is reminder interval, success delay, duration: "1065/142/8520" gives 1065, 142 and
    // 8520. An interval of -1 is kept as a plain value.
    std::sscanf(delays.c_str(), "%d/%d/%d", &e.interval, &e.success, &e.duration);
    rows.push_back(e);
  }
  return rows;
}

// The sample letters of each chapter's steps, in order.
const char* const kLetters[6][8] = {
    {},
    {"A", "C", "D", "E", "F", "G", "H", "I"}, // J follows
    {"A", "B", "C", "C1", "D", "E", "F"},
    {"A", "B", "D", "E", "F", "G", "H", "I"},
    {"D", "B", "E"},
    {"B", "D", "C", "C1", "E", "F", "G"},
};
// The index counts a chapter's ordinary steps from 0 in list order, so the letter needn't match
// the tag: chapter 2, index 3 is c2sD but gives "C1". Chapter 1 has nine such steps and a row
// holds eight, hence the separate case for index 8. An index past the filled part of a row would
// build a string from a null pointer.
std::string letter_of(int chapter, int index) {
  if (chapter == 1 && index == 8) return "J";
  return kLetters[chapter][index];
}

// Base for the tests that need no town. The step list and the tutorial state are globals, so both
// ends of a test put them back to a known condition.
class TutorialChapter : public ::testing::Test {
 protected:
  // The default operations and view are installed first and the log is replaced after them, since
  // ft_DefaultView would be free to put its own log back.
  void SetUp() override {
    ft_State.list.steps.clear();
    ft_DefaultChapterOps();
    ft_DefaultView();
    ft_View.log = [](const char*) {};
  }
  // Filters, callbacks and selectors read scratch, goal and script_phase, so a value left by one
  // test would change the answers in the next.
  void TearDown() override {
    ft_State.list.steps.clear();
    ft_State.scratch = 0;
    ft_State.script_phase = 0;
    ft_State.goal = FT_DISABLED;
    ft_UnloadBanks();
  }
  // The steps of the selection, built as FTStart builds them.
  static std::vector<const FTStep*> Build(std::initializer_list<int> chapters) {
    // Clearing first lets one test call Build repeatedly. The returned pointers point into
    // ft_State.list, so they may be used only until the next Build or TearDown.
    ft_State.list.steps.clear();
    // Builder 0 adds the main intro and the last builder the main outro, with the chapters between
    // them in the order given. EXPECT is used because ASSERT can't appear in a function that
    // returns a value.
    EXPECT_EQ(ft_Builders[0](&ft_State.list), 0);
    for (int c : chapters) EXPECT_EQ(ft_Builders[c](&ft_State.list), 0);
    EXPECT_EQ(ft_Builders[FT_BUILDERS - 1](&ft_State.list), 0);
    std::vector<const FTStep*> out;
    // The steps are collected through their next links instead of from the vector. The size check
    // after the loop then shows a broken link as a count that differs from the list's.
    for (const FTStep* s = ft_State.list.steps.empty() ? nullptr : ft_State.list.steps.front().get(); s; s = s->next)
      out.push_back(s);
    EXPECT_EQ(out.size(), ft_State.list.steps.size());
    return out;
  }
};

// Gives the chapter as a small number, not as a digit character. Tags that begin with 'c' carry
// the digit at position 1, the chapter intros and outros at position 3: "c3sA" and "utr3" both
// give 3. INTR and OUTR carry no digit and must be caught first; they become 0 and 7.
char chapter_of(const std::string& tag) {
  if (tag == "INTR") return 0;
  if (tag == "OUTR") return 7;
  return char(tag[tag[0] == 'c' ? 1 : 3] - '0');
}

// Compares row i with step i, so a step in the wrong place fails even if its contents are right.
// The trace names tag and position because the tag c5s2 occurs twice.
TEST_F(TutorialChapter, AllChaptersBuildTheTableInListOrder) {
  const std::vector<Expected> rows = table();
  // 45 is the two main steps plus 11, 9, 10, 5 and 8 for chapters 1 to 5. Rows and steps must
  // agree in number before the loop indexes both.
  ASSERT_EQ(rows.size(), 45u);
  const std::vector<const FTStep*> steps = Build({1, 2, 3, 4, 5});
  ASSERT_EQ(steps.size(), rows.size());
  // Counts the ordinary steps met so far in each chapter; chapter intros and outros don't advance
  // it.
  int index[8] = {};
  for (size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = rows[i];
    const FTStep& s = *steps[i];
    SCOPED_TRACE(e.tag + " at " + std::to_string(i));
    EXPECT_EQ(std::string(s.tag), e.tag);
    EXPECT_EQ(s.kind, e.kind);
    EXPECT_EQ(s.main_text, e.main);
    EXPECT_EQ(s.reminder_text, e.reminder);
    EXPECT_EQ(s.aux_text, e.aux);
    EXPECT_EQ(s.done_text, e.done);
    // For "cb" the row asks merely that a callback exists here; which one it is follows from the
    // event callback column below. For "-" the expected event isn't looked at, just the absence of
    // a callback.
    if (e.waits == "T") EXPECT_EQ(s.expected_event, FT_EVENT_TIMER);
    else if (e.waits == "cb") EXPECT_NE(s.event_cb, nullptr);
    else if (e.waits != "-") EXPECT_EQ(s.expected_event, std::stoi(e.waits));
    if (e.waits != "cb") EXPECT_EQ(s.event_cb, nullptr);
    EXPECT_EQ(s.next_state, e.next);
    EXPECT_EQ(s.partial_event, e.partial);
    EXPECT_EQ(s.window_mask, e.windows);
    EXPECT_EQ(s.contact_mask, e.contacts);
    // In this column and the next "-" stands for a null pointer; otherwise the number or letter is
    // looked up and the very same function must be set on the step.
    EXPECT_EQ(s.step_cb, e.step_cb == "-" ? nullptr : ft_StepCallback(std::stoi(e.step_cb)));
    EXPECT_EQ(s.event_cb, e.event_cb == "-" ? nullptr : ft_EventCallback(e.event_cb[0]));
    // Here the null pointer is "+", a step without a filter. "-" is no null: it looks up a real
    // filter, the one that refuses.
    EXPECT_EQ(s.action_filter, e.filter == "+" ? nullptr : ft_Filter(e.filter[0]));
    ASSERT_EQ(s.script.size(), size_t(e.script));
    // The digit character becomes a count by subtracting '0', so this column can express at most
    // nine paths.
    EXPECT_EQ(s.anims.size(), size_t(e.paths[0] - '0'));
    EXPECT_EQ(s.anim_selector, e.paths[1] == '-' ? nullptr : ft_Selector(e.paths[1]));
    EXPECT_EQ(s.reminder_interval, e.interval);
    EXPECT_EQ(s.success_delay, e.success);
    EXPECT_EQ(s.duration, e.duration);
    for (size_t k = 0; k < s.script.size(); ++k) {
      EXPECT_EQ(s.script[k].ticks, 710);
      // Script texts start two after the main text: c3s1 has main text 7436 and three entries,
      // which must carry 7438, 7439 and 7440.
      EXPECT_EQ(s.script[k].text, s.main_text + 2 + int32_t(k));
    }
    // The samples by the pattern; none where there is no text.
    const int c = chapter_of(e.tag);
    if (c == 0) {
      EXPECT_EQ(s.main_sample, "TUTORIAL_MAIN_INTRO");
    } else if (c == 7) {
      EXPECT_EQ(s.main_sample, "TUTORIAL_MAIN_OUTRO");
    } else if (s.kind == FT_KIND_INTRO || s.kind == FT_KIND_OUTRO) {
      EXPECT_EQ(s.main_sample, "CHAPTER_" + std::to_string(c) + (s.kind == FT_KIND_INTRO ? "_INTRO" : "_OUTRO"));
    } else {
      // The counter moves exactly once for each ordinary step, whatever its tag. In chapter 5 the
      // list runs c5s1, c5s3, c5s2, c5s2, which gives B, D, C and C1; a lookup by tag couldn't
      // tell the two c5s2 steps apart.
      const std::string base = "CHAPTER_" + std::to_string(c) + "_" + letter_of(c, index[c]++);
      EXPECT_EQ(s.main_sample, base + "_MAIN");
      // A text number of 0 means no text, and then the sample name must be empty too: c3sA has no
      // reminder, so it may not name a _REMIND sample.
      EXPECT_EQ(s.reminder_sample, s.reminder_text ? base + "_REMIND" : "");
      EXPECT_EQ(s.done_sample, s.done_text ? base + "_DONE" : "");
      // Auxiliary samples are spelled differently from the rest. Dropping the eight characters of
      // "CHAPTER_" turns "CHAPTER_3_B" into "Chapter_3_B_Step_Aux", while "CHAPTER_1_C" becomes
      // "Chapter_1_C_Aux".
      std::string aux = "Chapter_" + base.substr(8) + (c == 3 || c == 5 ? "_Step_Aux" : "_Aux");
      EXPECT_EQ(s.aux_sample, s.aux_text ? aux : "");
    }
    // Intros and outros carry a main sample alone, whatever their chapter.
    if (s.kind == FT_KIND_INTRO || s.kind == FT_KIND_OUTRO || c == 0 || c == 7)
      EXPECT_TRUE(s.reminder_sample.empty() && s.aux_sample.empty() && s.done_sample.empty());
  }
}

// Covers what the chapter table leaves out, the position and sample of each script entry. Position
// 1 goes with RIGHT, 0 with LEFT and 2 with TOP; c3s4 and c3s6 use position 0 twice, the second
// time with NEXT_LEFT.
TEST_F(TutorialChapter, ScriptEntriesTakeTheirPositionsTextsAndSamples) {
  const std::vector<const FTStep*> steps = Build({3});
  struct Case {
    const char* tag;
    std::vector<int32_t> positions;
    std::vector<std::string> samples;
  } cases[] = {
      {"c3s1", {1, 0, 2}, {"CHAPTER_3_A_STEP_RIGHT", "CHAPTER_3_A_STEP_LEFT", "CHAPTER_3_A_STEP_TOP"}},
      {"c3s2", {1, 0}, {"CHAPTER_3_B_STEP_RIGHT", "CHAPTER_3_B_STEP_LEFT"}},
      {"c3s4", {1, 0, 0}, {"CHAPTER_3_D_STEP_RIGHT", "CHAPTER_3_D_STEP_LEFT", "CHAPTER_3_D_STEP_NEXT_LEFT"}},
      {"c3s6", {1, 0, 0}, {"CHAPTER_3_E_STEP_RIGHT", "CHAPTER_3_E_STEP_LEFT", "CHAPTER_3_E_STEP_NEXT_LEFT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const FTStep* s = nullptr;
    // The search by tag is sound here because no tag repeats within chapter 3.
    for (const FTStep* t : steps)
      if (std::strcmp(t->tag, c.tag) == 0) s = t;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->script.size(), c.positions.size());
    for (size_t k = 0; k < c.positions.size(); ++k) {
      EXPECT_EQ(s->script[k].position, c.positions[k]);
      EXPECT_EQ(s->script[k].sample, c.samples[k]);
    }
    // Compares two truth values, so it checks both ways: c3s4 must have a script callback and the
    // other three steps must not.
    EXPECT_EQ(s->script_cb != nullptr, std::strcmp(c.tag, "c3s4") == 0);
  }
}

// The first and last tags leave out the main intro and outro. Chapter 5 has no outro of its own
// and so ends in c5s6, and {2, 4} shows that chapters needn't be adjacent.
TEST_F(TutorialChapter, EachSelectionBuildsIntroItsChaptersInOrderAndOutro) {
  struct Case {
    std::initializer_list<int> chapters;
    const char* first;
    const char* last;
    size_t count;
  } cases[] = {
      {{1}, "ntr1", "utr1", 11}, {{2}, "ntr2", "utr2", 9}, {{3}, "ntr3", "utr3", 10},
      {{4}, "ntr4", "utr4", 5},  {{5}, "ntr5", "c5s6", 8}, {{2, 4}, "ntr2", "utr4", 14},
  };
  for (const Case& c : cases) {
    const std::vector<const FTStep*> steps = Build(c.chapters);
    // The count covers the chapters alone; two more are the main intro and outro. For {2, 4} that
    // is 9 + 5 + 2 = 16 steps.
    ASSERT_EQ(steps.size(), c.count + 2);
    EXPECT_STREQ(steps.front()->tag, "INTR");
    EXPECT_STREQ(steps[1]->tag, c.first);
    EXPECT_STREQ(steps[steps.size() - 2]->tag, c.last);
    EXPECT_STREQ(steps.back()->tag, "OUTR");
    EXPECT_EQ(steps.back()->next, nullptr);
  }
  // Only chapter 4: the main intro, its five steps, the main outro, whose only forbidden
  // window is the advance of time.
  const std::vector<const FTStep*> four = Build({4});
  std::string tags;
  for (const FTStep* s : four) tags += std::string(s->tag) + " ";
  EXPECT_EQ(tags, "INTR ntr4 c4s4 c4s2 c4s5 utr4 OUTR ");
  // ~0x8 is 0xFFFFFFF7, the value in the table's OUTR row: bit 3 is clear and the others are set.
  EXPECT_EQ(four.back()->window_mask, ~uint32_t(0x8));
}

// The path's coordinates are fixed while the chapter is built, so the list has to be built anew
// after each change of the screen size.
TEST_F(TutorialChapter, TheFirstPathOfTheProductionStepFollowsTheScreenWidth) {
  const int32_t w = d2_ScreenWidth, h = d2_ScreenHeight;
  float end_x[3];
  const int32_t widths[3] = {800, 1024, 1600};
  for (int i = 0; i < 3; ++i) {
    d2_ScreenWidth = widths[i];
    d2_ScreenHeight = widths[i] == 1600 ? 1200 : 600;
    const std::vector<const FTStep*> steps = Build({3});
    // x3 is the horizontal coordinate compared for the path; at(0) throws if the step came without
    // one, instead of reading past the end.
    for (const FTStep* s : steps)
      if (std::strcmp(s->tag, "c3s2") == 0) end_x[i] = s->anims.at(0).x3;
  }
  // The screen size is global and is put back before the checks, so their outcome has no influence
  // on later tests.
  d2_ScreenWidth = w, d2_ScreenHeight = h;
  // 1024 must merely differ from 800, whereas 1600 must give exactly twice the coordinate of 800,
  // within float tolerance.
  EXPECT_NE(end_x[0], end_x[1]);
  EXPECT_FLOAT_EQ(end_x[2], end_x[0] * 2); // the other widths scaled from 800
}

// ---- on a town ----

constexpr int kWohnsitz = 4, kMarkt = 70, kBetrieb = 13, kRathaus = 38, kSchmiede = 50;
// These are prototypes of objects inside buildings, unlike the building prototypes above. The two
// sets are numbered separately and go to different functions: Make takes a building, Room an
// object.
constexpr int kStudy = 19, kSmithy = 116, kHall = 270, kOffice = 272, kStore = 278;

// Holds the operations asked for, as text in the order of the calls. It is global because the
// recording lambdas capture nothing and so can't reach the fixture.
struct Recorded {
  std::vector<std::string> calls;
} rec;

// Formats with up to four numbers; a format that uses fewer simply ignores the rest, so one
// function serves every operation.
void record(const char* format, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  rec.calls.push_back(line);
}

// Adds a small town and a player to the base fixture and replaces the chapter operations by
// recorders, so a step callback changes nothing in the town through them and can be judged by its
// calls.
class TutorialChapterTown : public TutorialChapter {
 protected:
  // The base set-up must run first, as it installs the default operations that are replaced below.
  // The prototypes are then written to a temporary directory and loaded from there through
  // gm_Open, before any building can be made.
  void SetUp() override {
    TutorialChapter::SetUp();
    m_init(8192);
    fx_ClearProtos(&set);
    for (int room : {kStudy, kSmithy, kHall, kOffice, 146, 147, 148, 149, 150, 151}) fx_SetObjekt(&set, room, 2, "room");
    fx_SetObjekt(&set, kStore, 5, "ob_LAGERFLAECHE_ALLGEMEIN");
    fx_AddSlot(fx_SetGebaeude(&set, kWohnsitz, 2, "Wohnsitz"), kStudy, true);
    gm_GebaeudeProt* m = fx_SetGebaeude(&set, kMarkt, 10, "Marktplatz");
    // The six stalls are each followed by a storage of the same prototype, so a storage can be
    // told apart only by the stall it belongs to.
    for (int stall = 146; stall <= 151; ++stall) fx_AddSlot(m, stall, true), fx_AddSlot(m, kStore, true);
    fx_SetGebaeude(&set, kBetrieb, 13, "Betrieb");
    gm_GebaeudeProt* r = fx_SetGebaeude(&set, kRathaus, 15, "Ratssaal");
    fx_AddSlot(r, kHall, true);
    fx_AddSlot(r, kOffice, true);
    fx_AddSlot(fx_SetGebaeude(&set, kSchmiede, 18, "Schmiede"), kSmithy, true);
    dir = ftree_MakeTemp("ft_chapter");
    // A fatal failure in SetUp keeps the test body from running, so no test works on a town that
    // failed to load.
    ASSERT_TRUE(fx_WriteProtos(&set, (dir + "/").c_str()));
    ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
    // The player sits in place 3 of the table with slot 3, so Make(prototype, 3) creates a
    // building of the player's. The id 4711 is what the recorded calls show.
    gm_Character& me = gm_Characters[3];
    me.slot = 3;
    me.id = 4711;
    me.kind = 6;
    gm_CurrentPlayer = &me;
    rec = Recorded{};
    // The entries are matched by position, so their order must follow the struct. Where a result
    // is wanted, the comma expression records first and then returns 0.
    ft_ChapterOps = FTChapterOps{
        [](int32_t person, int32_t amount) { return record("money %d %d", person, amount), int32_t(0); },
        [](int32_t id, int32_t offset, int32_t width, int32_t bits, int32_t mask) {
          // The mask is left out of the record, so the tests check place, width and bits but not
          // the mask.
          record("bits %d %d %d %d", id, offset, width, bits);
          (void)mask;
          return int32_t(0);
        },
        [](int32_t storage, int16_t good, int32_t amount) { return record("goods %d %d %d", storage, good, amount), int32_t(0); },
        [](gm_GebaeudeInst* geb, int32_t room) { record("jump %d %d", geb ? geb->id : -1, room); },
        [](int32_t person, int32_t building, int32_t room) { return record("worker %d %d %d", person, building, room), int32_t(0); },
        [](int32_t type) { return record("office %d", type), int32_t(0); },
        [](gm_Character* p, int32_t type) { return record("apply %d %d", p->id, type), int32_t(0); },
        [] { return record("council %d", 0), int32_t(0); },
    };
    // Records whether there was a book as 1 or 0, since an address would differ from run to run.
    ft_TurnBook = [](const void* book, int32_t forward) { record("book %d %d", book ? 1 : 0, forward); };
  }
  // The globals that point at rooms, buildings and the player are cleared before the town is
  // reset, so none of them outlives it. The base teardown comes last, the reverse of SetUp.
  void TearDown() override {
    lc_CurrentRaum = nullptr;
    lc_CurGebaeude = nullptr;
    gm_CurrentPlayer = nullptr;
    gm_Reset();
    ftree_Remove(dir);
    ft_DefaultChapterOps();
    TutorialChapter::TearDown();
  }
  // Without a slot the building belongs to nobody, which the tests use as the foreign case. A
  // failure is reported but not fatal here, so a caller gets the null pointer and must check it if
  // it goes on to use it.
  gm_GebaeudeInst* Make(int prototype, uint16_t slot = GM_SLOT_NONE) {
    gm_GebaeudeInst* g = gm_CreateGebaeude(prototype, slot);
    EXPECT_NE(g, nullptr);
    return g;
  }
  // Searches the building's whole object tree for a prototype. It suits rooms that occur once; for
  // the stalls' storages the search has to start below the stall.
  static gm_ObjektInst* Room(gm_GebaeudeInst* geb, int prototype) { return gm_FindInTree(gm_FirstObjekt(geb), prototype); }
  fx_ProtoSet set;
  std::string dir;
};

// Filters aren't pure: some advance scratch when they allow an event. For P, good 341 moves it
// from 0 to 1, good 464 from 1 to 2 and event 36 on the own smithy from 2 to 3. The same event 39
// with 464 is refused at scratch 0, so the order of the actions is enforced.
TEST_F(TutorialChapterTown, FiltersAnswerByEventBuildingValueAndScratch) {
  gm_GebaeudeInst* own_smithy = Make(kSchmiede, 3);
  gm_GebaeudeInst* smithy = Make(kSchmiede);
  gm_GebaeudeInst* hall = Make(kRathaus);
  gm_GebaeudeInst* home = Make(kWohnsitz, 3);
  gm_GebaeudeInst* markt = Make(kMarkt);
  gm_GebaeudeInst* betrieb = Make(kBetrieb);
  ASSERT_TRUE(own_smithy && smithy && hall && home && markt && betrieb);
  gm_ObjektInst* smithy_room = Room(smithy, kSmithy);
  gm_ObjektInst* hall_room = Room(hall, kHall);
  // The fields up to script_phase are the input and the last two the outcome. A refused event must
  // leave scratch as it was: N with event 36 on the hall at scratch 1 answers 0 and keeps 1.
  struct Case {
    char filter;
    int32_t event;
    const void* data;
    int32_t value;
    gm_ObjektInst* room; // the current room
    int32_t scratch;
    uint8_t script_phase;
    int32_t allowed, scratch_after;
  } cases[] = {
      {'-', 22, nullptr, 0, nullptr, 0, 0, 0, 0},
      {'A', 26, smithy, 0, smithy_room, 0, 0, 0, 0},
      {'A', 26, smithy, 0, nullptr, 0, 0, 1, 0},
      {'A', 26, hall, 0, smithy_room, 0, 0, 1, 0},
      {'A', 29, smithy, 0, smithy_room, 0, 0, 1, 0},
      {'B', 25, hall, kHall, nullptr, 0, 0, 1, 0},
      {'B', 25, hall, kOffice, nullptr, 0, 0, 0, 0},
      {'B', 25, home, kHall, nullptr, 0, 0, 0, 0},
      {'B', 26, hall, 0, hall_room, 0, 0, 0, 0},
      {'B', 26, home, 0, hall_room, 0, 0, 1, 0},
      {'B', 27, betrieb, 0, nullptr, 0, 0, 0, 0},
      {'B', 23, nullptr, 0, nullptr, 0, 0, 1, 0},
      {'C', 25, hall, kOffice, nullptr, 0, 0, 1, 0},
      {'C', 25, hall, kHall, nullptr, 0, 0, 0, 0},
      {'C', 26, hall, kOffice, nullptr, 0, 0, 0, 0},
      {'D', 26, hall, 0, nullptr, 0, 0, 1, 0},
      {'D', 25, hall, kOffice, nullptr, 0, 0, 0, 0},
      {'E', 25, hall, 0, nullptr, 0, 0, 1, 0},
      {'E', 25, home, kStudy, nullptr, 0, 0, 0, 0},
      {'E', 27, betrieb, 0, nullptr, 0, 0, 1, 0},
      {'F', 25, home, kStudy, nullptr, 0, 0, 1, 0},
      {'F', 25, smithy, kSmithy, nullptr, 0, 0, 0, 0},
      {'G', 25, smithy, kSmithy, nullptr, 0, 0, 1, 0},
      {'G', 25, markt, 0, nullptr, 0, 0, 0, 0},
      {'J', 43, own_smithy, 12, nullptr, 0, 0, 1, 0},
      {'J', 43, own_smithy, 479, nullptr, 0, 0, 1, 0},
      {'J', 43, smithy, 12, nullptr, 0, 0, 0, 0},
      {'J', 43, own_smithy, 120, nullptr, 0, 0, 0, 0},
      {'J', 28, betrieb, 0, nullptr, 0, 0, 1, 0},
      {'J', 16, own_smithy, 0, nullptr, 0, 0, 0, 0},
      {'K', 43, own_smithy, 121, nullptr, 0, 0, 1, 0},
      {'K', 26, smithy, 0, smithy_room, 0, 0, 0, 0},
      {'L', 43, home, 8, nullptr, 0, 0, 1, 0},
      {'L', 43, home, 9, nullptr, 0, 0, 0, 0},
      {'L', 43, own_smithy, 2, nullptr, 0, 0, 0, 0},
      {'L', 25, hall, 0, nullptr, 0, 0, 1, 0},
      {'M', 32, own_smithy, 341, nullptr, 0, 2, 0, 0},
      {'M', 32, own_smithy, 341, nullptr, 0, 3, 1, 0},
      {'M', 26, smithy, 0, smithy_room, 0, 3, 0, 0},
      {'N', 37, own_smithy, 341, nullptr, 0, 0, 1, 1},
      {'N', 36, markt, 0, nullptr, 0, 0, 1, 0},  // before the move, as A
      {'N', 36, markt, 0, nullptr, 1, 0, 1, 2},
      {'N', 36, hall, 0, nullptr, 1, 0, 0, 1},
      {'O', 41, markt, 341, nullptr, 0, 0, 1, 1},
      {'O', 41, markt, 464, nullptr, 0, 0, 0, 0},
      {'O', 26, hall, 0, nullptr, 0, 0, 0, 0},
      {'P', 40, markt, 341, nullptr, 0, 0, 1, 1},
      {'P', 39, markt, 464, nullptr, 0, 0, 0, 0},
      {'P', 39, markt, 464, nullptr, 1, 0, 1, 2},
      {'P', 36, own_smithy, 0, nullptr, 2, 0, 1, 3},
      {'P', 36, smithy, 0, nullptr, 2, 0, 0, 2},
      {'P', 26, hall, 0, nullptr, 0, 0, 1, 0},
      {'P', 29, hall, 0, nullptr, 0, 0, 0, 0},
      {'Q', 38, markt, 464, nullptr, 0, 0, 1, 1},
      {'Q', 38, markt, 341, nullptr, 0, 0, 0, 0},
      {'Q', 28, betrieb, 0, nullptr, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.filter) + " event " + std::to_string(c.event) + " value " + std::to_string(c.value));
    // Everything a filter may read besides the event is set anew for each case, because the case
    // before may have changed scratch.
    lc_CurrentRaum = c.room;
    ft_State.scratch = c.scratch;
    ft_State.script_phase = c.script_phase;
    // The third field is the event's phase, 0 throughout this test; the fourth is the value, such
    // as a room, a good or an upgrade.
    const FTEvent e{c.event, c.data, 0, c.value};
    EXPECT_EQ(ft_Filter(c.filter)(&e), c.allowed);
    EXPECT_EQ(ft_State.scratch, c.scratch_after);
  }
}

// A room's reports (25 shown, 26 left) name the room: the callbacks go by its prototype.
TEST_F(TutorialChapterTown, EventCallbacksMoveTheGoalByWhatIsEntered) {
  // The hall has two rooms, so the cases can show that d accepts one of them and e and f the
  // other, though the building is the same.
  gm_GebaeudeInst* hall = Make(kRathaus);
  gm_GebaeudeInst* home = Make(kWohnsitz, 3);
  gm_GebaeudeInst* markt = Make(kMarkt);
  gm_GebaeudeInst* betrieb = Make(kBetrieb);
  gm_GebaeudeInst* smithy = Make(kSchmiede);
  // Two persons that differ in kind alone: callback a moves on for kind 5 and ignores kind 4.
  gm_Character person{};
  person.kind = 5;
  gm_Character other{};
  other.kind = 4;
  // A result of 1 goes with a changed goal and 3 with an untouched one. Callback a in full: event
  // 10 in phase 0 leads from idle to partial success, the right person to begin success, and event
  // 10 in phase 1 to success; closed before the person was met, it falls back to idle.
  struct Case {
    char cb;
    uint8_t goal;
    int32_t event;
    const void* data;
    int32_t phase, value;
    int32_t result;
    uint8_t goal_after;
  } cases[] = {
      {'a', FT_IDLE, 10, nullptr, 0, 0, 1, FT_PARTIAL_SUCCESS},
      {'a', FT_PARTIAL_SUCCESS, 10, nullptr, 1, 0, 1, FT_IDLE},
      {'a', FT_BEGIN_SUCCESS, 10, nullptr, 1, 0, 1, FT_SUCCESS},
      {'a', FT_PARTIAL_SUCCESS, 7, &person, 0, 0, 1, FT_BEGIN_SUCCESS},
      {'a', FT_PARTIAL_SUCCESS, 7, &other, 0, 0, 3, FT_PARTIAL_SUCCESS},
      {'a', FT_IDLE, 7, &person, 0, 0, 3, FT_IDLE},
      {'b', FT_IDLE, 13, markt, 1, 0, 1, FT_SUCCESS},
      {'b', FT_IDLE, 13, hall, 1, 0, 3, FT_IDLE},
      {'b', FT_IDLE, 13, nullptr, 1, 0, 3, FT_IDLE},
      {'c', FT_IDLE, 23, nullptr, 0, 146, 1, FT_BEGIN_SUCCESS},
      {'c', FT_BEGIN_SUCCESS, 24, nullptr, 1, 146, 1, FT_SUCCESS},
      {'d', FT_IDLE, 25, Room(hall, kHall), 0, 0, 1, FT_SUCCESS},
      {'d', FT_IDLE, 25, Room(hall, kOffice), 0, 0, 3, FT_IDLE},
      {'e', FT_IDLE, 25, Room(hall, kOffice), 0, 0, 1, FT_SUCCESS},
      {'f', FT_IDLE, 26, Room(hall, kOffice), 0, kOffice, 1, FT_SUCCESS},
      {'f', FT_IDLE, 26, Room(hall, kHall), 0, kHall, 3, FT_IDLE},
      {'f', FT_IDLE, 25, Room(hall, kOffice), 0, 0, 3, FT_IDLE},
      {'g', FT_IDLE, 27, betrieb, 0, 0, 1, FT_BEGIN_SUCCESS},
      {'g', FT_BEGIN_SUCCESS, 27, betrieb, 0, 0, 3, FT_BEGIN_SUCCESS},
      {'g', FT_BEGIN_SUCCESS, 28, betrieb, 0, 0, 1, FT_SUCCESS},
      {'g', FT_IDLE, 27, hall, 0, 0, 3, FT_IDLE},
      {'h', FT_IDLE, 25, Room(home, kStudy), 0, 0, 1, FT_BEGIN_SUCCESS},
      {'h', FT_BEGIN_SUCCESS, 26, Room(home, kStudy), 0, kStudy, 1, FT_SUCCESS},
      {'h', FT_IDLE, 25, Room(hall, kHall), 0, 0, 3, FT_IDLE},
      {'i', FT_IDLE, 25, Room(smithy, kSmithy), 0, 0, 1, FT_SUCCESS},
      {'i', FT_IDLE, 26, Room(smithy, kSmithy), 0, 0, 3, FT_IDLE},
      {'i', FT_IDLE, 25, nullptr, 0, kSmithy, 3, FT_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.cb) + " event " + std::to_string(c.event));
    // goal and exec start equal, so a case begins in a settled state and not in the middle of a
    // change.
    ft_State.goal = ft_State.exec = c.goal;
    // 500 differs from the clock's starting value 0, so a clock that was restarted can be told
    // from one left alone.
    tb_Ticks = 500;
    ft_State.state_clock = 0;
    const FTEvent e{c.event, c.data, c.phase, c.value};
    EXPECT_EQ(ft_EventCallback(c.cb)(&e), c.result);
    EXPECT_EQ(ft_State.goal, c.goal_after);
    EXPECT_EQ(ft_State.state_clock, c.result == 1 ? 500u : 0u); // a change restarts the clock
  }
}

// j, k, l: the window opened (partial success), the upgrade chosen (begin success, scratch
// 1), the window closed (success); closed without an upgrade back to idle.
TEST_F(TutorialChapterTown, UpgradeCallbacksFollowTheirScratch) {
  // The smithies share a prototype and differ in their owner, which lets the foreign event below
  // fail on ownership and not on the kind of building.
  gm_GebaeudeInst* own_smithy = Make(kSchmiede, 3);
  gm_GebaeudeInst* smithy = Make(kSchmiede);
  gm_GebaeudeInst* home = Make(kWohnsitz, 3);
  // The window is given by its event number and the upgrade by the value sent with event 43. j and
  // k work on the same smithy but wait for different windows and upgrades.
  struct Case {
    char cb;
    gm_GebaeudeInst* geb;
    int32_t window, upgrade;
  } cases[] = {
      {'j', own_smithy, 16, 479}, {'k', own_smithy, 17, 121}, {'l', home, 16, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.cb));
    FTFilterFn cb = ft_EventCallback(c.cb);
    ft_State.scratch = 0;
    ft_State.goal = FT_IDLE;
    // Opening and closing are the same event, told apart by the phase: 0 opens, 1 closes.
    FTEvent open{c.window, c.geb, 0, 0}, close{c.window, c.geb, 1, 0}, upgrade{43, c.geb, 0, c.upgrade};
    FTEvent wrong{43, c.geb, 0, 999}, foreign{c.window, smithy, 0, 0};
    // A building that isn't the player's is ignored by all three callbacks, so the expected answer
    // is 3 in either case.
    EXPECT_EQ(cb(&foreign), c.cb == 'l' ? 3 : 3);
    EXPECT_EQ(ft_State.goal, FT_IDLE);
    EXPECT_EQ(cb(&open), 1);
    EXPECT_EQ(ft_State.goal, FT_PARTIAL_SUCCESS);
    // This is the same event that ends in success further down; without an upgrade in between it
    // takes the goal back to idle.
    EXPECT_EQ(cb(&close), 1);
    EXPECT_EQ(ft_State.goal, FT_IDLE);
    // The window has to be opened again to bring the goal from idle to partial success before an
    // upgrade is tried.
    EXPECT_EQ(cb(&open), 1);
    // An unsuitable upgrade must not touch scratch, or closing the window would count as success
    // without the right one.
    EXPECT_EQ(cb(&wrong), 3);
    EXPECT_EQ(ft_State.scratch, 0);
    EXPECT_EQ(cb(&upgrade), 1);
    EXPECT_EQ(ft_State.scratch, 1);
    EXPECT_EQ(ft_State.goal, FT_BEGIN_SUCCESS);
    EXPECT_EQ(cb(&upgrade), 3); // once
    EXPECT_EQ(cb(&open), 3);    // opened again after the upgrade: nothing
    EXPECT_EQ(cb(&close), 1);
    EXPECT_EQ(ft_State.goal, FT_SUCCESS);
  }
}

// The current room and scratch together choose the path. For Z at scratch 0, stall 146 gives path
// 0 and stall 149 path 3; at scratch 1, stall 149 gives 1 and stall 146 gives 4.
TEST_F(TutorialChapterTown, SelectorsPickThePathByStallAndScratch) {
  gm_GebaeudeInst* markt = Make(kMarkt);
  gm_GebaeudeInst* hall = Make(kRathaus);
  gm_ObjektInst* s146 = Room(markt, 146);
  gm_ObjektInst* s149 = Room(markt, 149);
  gm_ObjektInst* s150 = Room(markt, 150);
  // A path is an index into the step's pointer paths, and -1 means none is shown. The highest
  // results, 1 for X and Y and 4 for Z, fit the two and five paths these selectors have in the
  // chapter table.
  struct Case {
    char sel;
    gm_ObjektInst* room;
    int32_t scratch, path;
  } cases[] = {
      {'X', s146, 0, 0}, {'X', s150, 0, 1}, {'X', s146, 1, -1}, {'X', Room(hall, kHall), 0, -1}, {'X', nullptr, 0, -1},
      {'Y', nullptr, 0, 0}, {'Y', s146, 1, 1},
      {'Z', s146, 0, 0}, {'Z', s149, 0, 3}, {'Z', s149, 1, 1}, {'Z', s146, 1, 4}, {'Z', s150, 2, 2},
      {'Z', s146, 3, -1}, {'Z', nullptr, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.sel) + " scratch " + std::to_string(c.scratch));
    lc_CurrentRaum = c.room;
    ft_State.scratch = c.scratch;
    EXPECT_EQ(ft_Selector(c.sel)(1), c.path);
  }
}

// Both a foreign residence and the player's own exist, so the jump of callback 7 shows that the
// own one is chosen. The smithy belongs to nobody and callback 6 still jumps there.
TEST_F(TutorialChapterTown, StepCallbacksAskForMoneyGoodsBitsAndJumps) {
  gm_GebaeudeInst* markt = Make(kMarkt);
  gm_GebaeudeInst* hall = Make(kRathaus);
  gm_GebaeudeInst* smithy = Make(kSchmiede);
  gm_GebaeudeInst* home = Make(kWohnsitz, 3);
  gm_GebaeudeInst* foreign_home = Make(kWohnsitz);
  ASSERT_TRUE(markt && hall && smithy && home && foreign_home);
  // Good 341 sold at stall 149, whose storage takes it.
  gm_MarktWare* stock = gm_GetMarktWare(0, 341);
  ASSERT_NE(stock, nullptr);
  // The stall is entered by its prototype number, which callback 5 has to trace to the room and on
  // to its storage.
  stock->stand = 149;
  // The search starts at the stall's children because all six stalls have a storage of this
  // prototype; from the building's root it could find another stall's.
  gm_ObjektInst* store = gm_FindInTree(gm_Children(Room(markt, 149)), kStore);
  ASSERT_NE(store, nullptr);
  // The phase matters: callbacks 1 and 3 act in phase 0 and do nothing in phase 1, while callback
  // 2 does the reverse. Jumps name a room by its instance id, not its prototype, and -1 stands for
  // no particular room.
  struct Case {
    int cb;
    int32_t phase;
    std::vector<std::string> calls;
  } cases[] = {
      {1, 0, {"bits " + std::to_string(hall->id) + " 41 2 270"}},
      {1, 1, {}},
      {2, 0, {}},
      {2, 1, {"jump " + std::to_string(markt->id) + " -1"}},
      {3, 0, {"money 4711 11200"}},
      {3, 1, {}},
      {5, 0, {"money 4711 11200", "goods " + std::to_string(store->id) + " 341 3"}},
      {6, 0, {"jump " + std::to_string(smithy->id) + " " + std::to_string(Room(smithy, kSmithy)->id)}},
      {7, 0, {"jump " + std::to_string(home->id) + " " + std::to_string(Room(home, kStudy)->id)}},
      {8, 0, {"bits 4711 " + std::to_string(GM_CHR_FLAGS) + " 4 16384", "money 4711 16000"}},
      {9, 0, {"office 1"}},
      {10, 0, {"council 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("S" + std::to_string(c.cb) + " phase " + std::to_string(c.phase));
    // Cleared for each case, so the comparison also catches calls beyond the expected ones.
    rec = Recorded{};
    ft_StepCallback(c.cb)(c.phase);
    EXPECT_EQ(rec.calls, c.calls);
  }
  // Already inside a smithy or the residence: no jump.
  lc_CurGebaeude = smithy;
  rec = Recorded{};
  ft_StepCallback(6)(0);
  EXPECT_TRUE(rec.calls.empty());
  lc_CurGebaeude = home;
  ft_StepCallback(7)(0);
  EXPECT_TRUE(rec.calls.empty());
}

// A town without the buildings the callbacks name: they ask for nothing (S5 gives only the
// money), and the step goes on.
TEST_F(TutorialChapterTown, StepCallbacksWithoutTheirBuildingDoNothing) {
  Make(kWohnsitz); // somebody else's
  struct Case {
    int cb;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {}}, {4, {}}, {5, {"money 4711 11200"}}, {6, {}}, {7, {}},
  };
  // The callbacks run in phase 0 here. Callback 2 acts in phase 1 and is therefore tried by itself
  // after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE("S" + std::to_string(c.cb));
    rec = Recorded{};
    ft_StepCallback(c.cb)(0);
    EXPECT_EQ(rec.calls, c.calls);
  }
  rec = Recorded{};
  ft_StepCallback(2)(1);
  EXPECT_TRUE(rec.calls.empty());
  // A market without a stall of the good: only the money.
  gm_GebaeudeInst* markt = Make(kMarkt);
  ASSERT_NE(markt, nullptr);
  gm_MarktWare* stock = gm_GetMarktWare(0, 341);
  ASSERT_NE(stock, nullptr);
  // 0 matches none of the stalls 146 to 151, so the market exists but no storage can be found for
  // the good.
  stock->stand = 0;
  rec = Recorded{};
  ft_StepCallback(5)(0);
  EXPECT_EQ(rec.calls, std::vector<std::string>{"money 4711 11200"});
}

// S4: the first worker of a building the player runs, put into its work room; nobody else's.
TEST_F(TutorialChapterTown, TheWorkerStepTakesTheFirstWorkerOfAnOwnBuilding) {
  // The foreign smithy is made first and its worker sits earlier in the character table, at 10
  // before 11. A callback that took the first worker without regard to the owner would ask for 900
  // instead of 901.
  gm_GebaeudeInst* foreign = Make(kSchmiede);
  gm_GebaeudeInst* own = Make(kSchmiede, 3);
  gm_Character& a = gm_Characters[10];
  a.slot = 10, a.id = 900, a.kind = 3;
  gm_SetArbeitsplatz(&a, foreign);
  gm_Character& b = gm_Characters[11];
  b.slot = 11, b.id = 901, b.kind = 3;
  gm_SetArbeitsplatz(&b, own);
  rec = Recorded{};
  ft_StepCallback(4)(0);
  ASSERT_EQ(rec.calls.size(), 1u);
  // Searching backwards from position 0 tests whether the text begins with this prefix. The room
  // number after it is left open, and the closing blank keeps a building id from matching a longer
  // one.
  EXPECT_EQ(rec.calls[0].rfind("worker 901 " + std::to_string(own->id) + " ", 0), 0u) << rec.calls[0];
}

// The book's script: forward after the second entry, back after the third.
TEST_F(TutorialChapterTown, TheBookScriptTurnsForwardThenBack) {
  // Any address that isn't null will do, since the recorder tests the pointer but never reads
  // through it.
  int book = 0;
  ft_State.script_data = &book;
  rec = Recorded{};
  // Four entries are reported but two turns expected, so the other two entries must pass without a
  // call.
  for (int32_t entry = 0; entry <= 3; ++entry) ft_BookScript(entry);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"book 1 1", "book 1 0"}));
  // The pointer refers to a local variable and the fixture's teardown doesn't reset it, so it has
  // to be cleared before the test returns.
  ft_State.script_data = nullptr;
}

} // namespace
