// The tutorial's step machine on a step list built here, through a recording view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/he_event.h"
#include "gamestate/gm_beruf.h"
#include "platform/tb.h"
#include "shell/menus/new_player.h"
#include "shell/menus/tutorial.h"
#include "shell/tutorial/ft.h"

namespace {

// Two halves share this record: the tests set window, open, ok, next and open_answer as the view's
// answers, and read the rest to see what the step machine asked the view to do. The window counts
// as open from the start, so a test that doesn't care about opening it needs no extra step.
struct Fake {
  bool window = true;
  bool open = false;
  bool ok = false;
  bool next = false;
  bool next_enabled = false;
  int32_t open_answer = 0;
  int32_t line1 = 0, reminder = 0, aux = 0, script_text = 0, progress = -1;
  std::vector<std::string> log;
  std::vector<std::string> spoken;
} fake;

// FTView is filled by position, so the order here must be the order of its members. Neighbours of
// the same signature, such as the reminder's and the aux text's, would swap without a compile
// error. The lambdas capture nothing and reach their state through the namespace-scope fake.
void install_fake() {
  ft_View = FTView{
      [](HE*) { return fake.open_answer; },
      [](HE*) { fake.window = false; },
      [](HE*) { return fake.window; },
      [](HE*) { return fake.window && fake.open; },
      [](HE*, bool open) { fake.open = open; },
      [] { return std::exchange(fake.ok, false); },
      [](int32_t l1, int32_t) { fake.line1 = l1; },
      [](const char* s) { fake.spoken.push_back(s); },
      [] {},
      [](bool) {},
      [](int32_t t) { fake.reminder = t; },
      [](int32_t t) { fake.aux = t; },
      [](int32_t, int32_t t) { fake.script_text = t; },
      [](bool e) { fake.next_enabled = e; },
      [] { return std::exchange(fake.next, false); },
      [](int32_t v) { fake.progress = v; },
      [] { return int32_t(1); },
      [](bool, float, float, bool) {},
      [] { return false; },
      [] {},
      [] {},
      [](int32_t) {},
      [] {},
      [](const char* line) { fake.log.push_back(line); },
  };
}

// The step the next start builds; the builder used for the main intro.
FTStep proto;
// The next start's step list gets one step with proto's contents. Set proto before FTStart, since
// it is copied while the list is built.
int32_t one_step(FTStepList* list) {
  FTStep* s = list->add(1, "test", proto.kind);
  // The copy below replaces the whole step, its link included, so the link that add left there is
  // kept aside and put back.
  FTStep* keep_next = s->next;
  *s = proto;
  s->next = keep_next;
  return 0;
}
// Adds no step but reports success. A negative answer instead would make FTStart fail.
int32_t none(FTStepList*) { return 0; }

// A made-up address which must not be dereferenced. It serves as a non-null action, and the fake
// view ignores the HE* it is handed.
HE* const kAction = reinterpret_cast<HE*>(0x10);

class TutorialFramework : public ::testing::Test {
 protected:
  // Each test starts with a fake view, builders that add nothing, chapter 1 ticked and a clock
  // that only the tests move.
  void SetUp() override {
    fake = Fake{};
    install_fake();
    // The real builders must be saved before the fill overwrites them; TearDown puts them back,
    // and the intro and outro test takes two of them from here.
    std::copy(std::begin(ft_Builders), std::end(ft_Builders), saved);
    std::fill(std::begin(ft_Builders), std::end(ft_Builders), none);
    std::fill(std::begin(ft_ChapterFlags), std::end(ft_ChapterFlags), 0);
    // Without a ticked chapter FTStart answers -2, so one is ticked even though its builder adds
    // no step.
    ft_ChapterFlags[0] = 1;
    proto = FTStep{};
    tb_Ticks = 1000;
    he_GamePaused = 0;
  }
  void TearDown() override {
    // The stop comes while the fake view is still installed, so whatever it sends to the view
    // lands there and not in the default view.
    FTStop();
    ft_DefaultView();
    std::copy(std::begin(saved), std::end(saved), ft_Builders);
    std::fill(std::begin(ft_ChapterFlags), std::end(ft_ChapterFlags), 0);
    he_GamePaused = 0;
  }
  // Starts on the prototype step and views it: the state after OK.
  void StartOnStep() {
    // The first update takes the step from its start to FT_VIEWING, the second consumes the OK and
    // leaves that state. No ticks pass on the way. An ASSERT in here leaves only this helper, not
    // the calling test, which is why some tests check exec again afterwards.
    ft_Builders[0] = one_step;
    ASSERT_EQ(FTStart(), 0);
    ASSERT_EQ(FTSetEventHE(kAction), 0);
    ASSERT_EQ(FTUpdate(), 0);
    ASSERT_EQ(ft_State.exec, FT_VIEWING);
    fake.ok = true;
    ASSERT_EQ(FTUpdate(), 0);
  }
  // Moves the clock only; the machine notices at the next FTUpdate or FTReportEvent.
  static void Wait(uint32_t ticks) { tb_Ticks += ticks; }
  FTBuilder saved[FT_BUILDERS];
};

// Each row puts the step into a goal and script phase, lets time pass, reports one event and
// checks both states. The timer's limit is strict: with a duration of 71, 71 ticks change nothing
// and 72 give success. In the row "not while viewing" exec is already idle and only the goal says
// viewing, yet the event is ignored, so the goal decides.
TEST_F(TutorialFramework, ReportsMoveTheStepByKindAndGoal) {
  struct Case {
    const char* name;
    uint8_t kind, expected, next;
    int32_t partial, duration;
    uint8_t goal, script_phase;
    uint32_t wait;
    int32_t event, phase;
    uint8_t exec_after, goal_after;
  } cases[] = {
      {"timer not yet", FT_KIND_ACTION, FT_EVENT_TIMER, FT_SUCCESS, 0, 71, FT_IDLE, 0, 71, 0, 0, FT_IDLE, FT_IDLE},
      {"timer after its duration", FT_KIND_ACTION, FT_EVENT_TIMER, FT_SUCCESS, 0, 71, FT_IDLE, 0, 72, 0, 0, FT_SUCCESS,
       FT_SUCCESS},
      {"expected, phase 0", FT_KIND_ACTION, 12, FT_BEGIN_SUCCESS, 0, 0, FT_IDLE, 0, 0, 12, 0, FT_BEGIN_SUCCESS,
       FT_BEGIN_SUCCESS},
      {"expected, phase 1", FT_KIND_ACTION, 12, FT_BEGIN_SUCCESS, 0, 0, FT_IDLE, 0, 0, 12, 1, FT_SUCCESS, FT_SUCCESS},
      {"another event", FT_KIND_ACTION, 12, FT_BEGIN_SUCCESS, 0, 0, FT_IDLE, 0, 0, 13, 0, FT_IDLE, FT_IDLE},
      {"not while viewing", FT_KIND_ACTION, 12, FT_BEGIN_SUCCESS, 0, 0, FT_VIEWING, 0, 0, 12, 0, FT_IDLE, FT_VIEWING},
      {"armed, phase 0", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_IDLE, 1, 0, 6, 0, FT_BEGIN_SCRIPT,
       FT_BEGIN_SCRIPT},
      {"armed, closed before the script", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_IDLE, 1, 0, 6, 1, FT_IDLE,
       FT_IDLE},
      {"script running", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_IDLE, 2, 0, 6, 0, FT_IDLE, FT_IDLE},
      {"ended, the partial event", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_PARTIAL_SUCCESS, 3, 0, 7, 0,
       FT_BEGIN_SUCCESS, FT_BEGIN_SUCCESS},
      {"ended, closed in partial success", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_PARTIAL_SUCCESS, 3, 0, 6, 1,
       FT_IDLE, FT_IDLE},
      {"ended, closed in begin success", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_BEGIN_SUCCESS, 3, 0, 6, 1,
       FT_SUCCESS, FT_SUCCESS},
      {"ended, opened again", FT_KIND_PARTIAL, 6, FT_PARTIAL_SUCCESS, 7, 0, FT_IDLE, 3, 0, 6, 0, FT_PARTIAL_SUCCESS,
       FT_PARTIAL_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A start while the tutorial runs is refused with -3, so the previous row's run has to end
    // first.
    FTStop();
    proto = FTStep{};
    proto.kind = c.kind;
    proto.expected_event = c.expected;
    proto.next_state = c.next;
    proto.partial_event = c.partial;
    proto.duration = c.duration;
    StartOnStep();
    // Goal and script phase are written directly, which spares each row from playing a script to
    // get there. This must follow StartOnStep, which passes through the earlier states itself.
    ft_State.goal = c.goal;
    ft_State.script_phase = c.script_phase;
    uint32_t start = tb_Ticks;
    // The wait is measured from here, so c.wait is exactly the time the step has spent in its
    // state.
    ft_State.state_clock = start;
    Wait(c.wait);
    FTReportEvent(c.event, nullptr, c.phase, 0);
    EXPECT_EQ(ft_State.exec, c.exec_after);
    EXPECT_EQ(ft_State.goal, c.goal_after);
  }
}

// Both limits are strict. The step goes idle at tick 1000: at 2065 nothing shows yet, at 2066 the
// reminder appears, at 2634 it still stands and at 2635 it is gone.
TEST_F(TutorialFramework, AReminderShowsAfterItsIntervalAndHidesAfter568Ticks) {
  proto.expected_event = 22;
  proto.reminder_text = 7366;
  proto.reminder_sample = "CHAPTER_1_A_REMIND";
  proto.reminder_interval = 1065;
  StartOnStep();
  ASSERT_EQ(ft_State.exec, FT_IDLE);
  Wait(1065);
  FTUpdate();
  EXPECT_EQ(fake.reminder, 0);
  Wait(1);
  FTUpdate();
  EXPECT_EQ(fake.reminder, 7366);
  EXPECT_EQ(fake.spoken.back(), "CHAPTER_1_A_REMIND");
  Wait(568);
  FTUpdate();
  EXPECT_EQ(fake.reminder, 7366);
  Wait(1);
  FTUpdate();
  EXPECT_EQ(fake.reminder, 0);
}

TEST_F(TutorialFramework, ReopeningTheEntryShowsTheTextAgainAndOkReturnsToTheGoal) {
  proto.expected_event = 22;
  proto.main_text = 7364;
  StartOnStep();
  ASSERT_EQ(ft_State.exec, FT_IDLE);
  EXPECT_FALSE(fake.open);
  // Stands for the player opening the event bar's entry again; the OK in StartOnStep had closed
  // it.
  fake.open = true;
  FTUpdate();
  EXPECT_EQ(ft_State.exec, FT_REVIEWING);
  // A second update without an OK must not leave the review.
  FTUpdate();
  EXPECT_EQ(ft_State.exec, FT_REVIEWING);
  fake.ok = true;
  FTUpdate();
  EXPECT_FALSE(fake.open);
  EXPECT_EQ(ft_State.exec, FT_IDLE);
}

// The script's two entries are played in order: event 6 begins it, each entry enables Next and
// pauses the game once its wait is over, and after the last one the game runs on in partial
// success until event 7.
TEST_F(TutorialFramework, WhileAScriptEntryWaitsTheGameIsPausedAndEveryGateSaysNo) {
  proto.kind = FT_KIND_PARTIAL;
  proto.expected_event = 6;
  proto.partial_event = 7;
  // All bits are set in both masks, so the refusals further down can only come from the waiting
  // script and not from the step's own limits.
  proto.window_mask = 0xffff;
  proto.contact_mask = 0xffff;
  proto.aux_text = 7370;
  proto.script = {{10, 0, 8001, ""}, {10, 1, 8002, ""}};
  StartOnStep();
  EXPECT_EQ(FTIsWindowAllowed(1), 1);
  FTReportEvent(6, nullptr, 0, 0);
  EXPECT_EQ(ft_State.exec, FT_BEGIN_SCRIPT);
  // Input is already blocked when the script begins, before the game is paused.
  EXPECT_EQ(FTIsInputFree(), 0);
  FTUpdate();
  ASSERT_EQ(ft_State.exec, FT_IDLE_SCRIPT);
  EXPECT_EQ(fake.script_text, 8001);
  FTUpdate();
  EXPECT_FALSE(fake.next_enabled);
  EXPECT_EQ(he_GamePaused, 0);
  // One tick more than the entry's 10; the update before it, with no time passed, neither enabled
  // Next nor paused the game.
  Wait(11);
  FTUpdate();
  EXPECT_TRUE(fake.next_enabled);
  EXPECT_EQ(he_GamePaused, 1);
  EXPECT_EQ(FTInScriptPhase(), 1);
  EXPECT_EQ(FTIsActionAllowed(5, nullptr, 0, 0), 0);
  EXPECT_EQ(FTIsWindowAllowed(1), 0);
  EXPECT_EQ(FTIsContactAllowed(0x10), 0);
  EXPECT_EQ(FTIsInputFree(), 0);
  fake.next = true;
  FTUpdate();
  EXPECT_EQ(fake.script_text, 8002);
  // The second entry has a wait of its own, so Next has to be earned again.
  Wait(11);
  FTUpdate();
  fake.next = true;
  FTUpdate();
  EXPECT_EQ(ft_State.exec, FT_END_SCRIPT);
  // Leaving the script takes an update of its own: FT_END_SCRIPT is seen first, and only this
  // update releases the pause and frees the input.
  FTUpdate();
  EXPECT_EQ(he_GamePaused, 0);
  EXPECT_EQ(ft_State.exec, FT_PARTIAL_SUCCESS);
  EXPECT_EQ(FTIsInputFree(), 1);
  FTUpdate();
  EXPECT_EQ(fake.aux, 7370);
  FTReportEvent(7, nullptr, 0, 0);
  EXPECT_EQ(ft_State.exec, FT_BEGIN_SUCCESS);
  FTUpdate();
  EXPECT_EQ(fake.aux, 0); // hidden once the state left partial success
}

// No test step is started here. The gates must let everything through, even with the game paused,
// or a game without the tutorial would be blocked; calls that need a running tutorial answer -4.
TEST_F(TutorialFramework, GatesAllowEverythingWhileNotRunning) {
  EXPECT_EQ(FTIsOff(), 1);
  EXPECT_EQ(FTIsActionAllowed(5, nullptr, 0, 0), 1);
  EXPECT_EQ(FTIsWindowAllowed(0x40), 1);
  EXPECT_EQ(FTIsContactAllowed(0x8), 1);
  EXPECT_EQ(FTIsInputFree(), 1);
  EXPECT_EQ(FTInScriptPhase(), 0);
  EXPECT_EQ(FTUpdate(), -4);
  EXPECT_EQ(FTSetEventHE(kAction), -4);
  he_GamePaused = 1;
  EXPECT_EQ(FTIsActionAllowed(5, nullptr, 0, 0), 1);
  FTReportEvent(22, nullptr, 0, 0); // ignored
  EXPECT_EQ(ft_State.exec, FT_DISABLED);
}

// A gate opens when the asked bit is in the step's mask: 0x10 lies in 0x0011 and 0x20 does not,
// 0x200 lies in 0x0e00 and 0x8 does not. Actions go through the filter, which here accepts only
// the word 9.
TEST_F(TutorialFramework, TheStepMasksAndFilterAnswerTheGates) {
  proto.expected_event = 22;
  proto.window_mask = 0x0011;
  proto.contact_mask = 0x0e00;
  proto.action_filter = [](const FTEvent* e) { return int32_t(FTEventWord(e) == 9); };
  StartOnStep();
  EXPECT_EQ(FTIsOff(), 0);
  EXPECT_EQ(FTIsWindowAllowed(0x10), 1);
  EXPECT_EQ(FTIsWindowAllowed(0x20), 0);
  EXPECT_EQ(FTIsContactAllowed(0x200), 1);
  EXPECT_EQ(FTIsContactAllowed(0x8), 0);
  int16_t nine = 9, eight = 8;
  EXPECT_EQ(FTIsActionAllowed(32, &nine, 0, 0), 1);
  EXPECT_EQ(FTIsActionAllowed(32, &eight, 0, 0), 0);
  EXPECT_EQ(FTIsActionAllowed(32, nullptr, 0, 0), 0); // no data never matches
  // The pause overrides mask and filter: both questions below were answered with 1 before it.
  he_GamePaused = 1;
  EXPECT_EQ(FTIsActionAllowed(32, &nine, 0, 0), 0);
  EXPECT_EQ(FTIsWindowAllowed(0x10), 0);
}

// Records the order in which the builders are called, apart from the order in which their steps
// end up linked.
std::vector<std::string> built;
int32_t tagged(FTStepList* list, const char* tag) {
  built.push_back(tag);
  list->add(0, tag, FT_KIND_INTRO);
  return 0;
}

// Builder 0 is the intro, 1 to 5 are the chapters and 6 is the outro, while the flags count from
// 0: flag 3 belongs to builder 4. Chapter 1 has a builder too but no tick, so "ntr1" must appear
// in neither the calls nor the chain.
TEST_F(TutorialFramework, StartRefusesWithoutAChapterAndTwiceAndJoinsIntroChaptersOutro) {
  ft_ChapterFlags[0] = 0;
  EXPECT_EQ(FTStart(), -2);
  ft_ChapterFlags[3] = 2; // only 1 counts
  EXPECT_EQ(FTStart(), -2);
  ft_ChapterFlags[3] = 1;
  built.clear();
  ft_Builders[0] = [](FTStepList* l) { return tagged(l, "INTR"); };
  ft_Builders[1] = [](FTStepList* l) { return tagged(l, "ntr1"); };
  ft_Builders[4] = [](FTStepList* l) { return tagged(l, "ntr4"); };
  ft_Builders[6] = [](FTStepList* l) { return tagged(l, "OUTR"); };
  ASSERT_EQ(FTStart(), 0);
  EXPECT_EQ(built, (std::vector<std::string>{"INTR", "ntr4", "OUTR"}));
  std::string chain;
  for (const FTStep* s = ft_State.step; s; s = s->next) chain += s->tag;
  EXPECT_EQ(chain, "INTRntr4OUTR");
  EXPECT_EQ(ft_State.exec, FT_START);
  EXPECT_EQ(FTStart(), -3);
  FTStop();
  // A builder that fails makes the whole start fail, and the intro's step built before it must not
  // remain as the current one.
  ft_Builders[4] = [](FTStepList*) { return int32_t(-1); };
  EXPECT_EQ(FTStart(), -1);
  EXPECT_EQ(FTIsOff(), 1);
  EXPECT_EQ(ft_State.step, nullptr);
}

TEST_F(TutorialFramework, ThePointerFollowsTheCubicCurve) {
  // The first eight numbers are four points: start (0,0), controls (0,100) and (100,100), end
  // (100,0). At t = 0.5 they weigh 1/8, 3/8, 3/8 and 1/8, so x = 37.5 + 12.5 = 50 and y = 37.5 +
  // 37.5 = 75.
  FTAnim a{0, 0, 0, 100, 100, 100, 100, 0, 0, 10, 0};
  struct Case {
    float t, x, y;
  } cases[] = {{0, 0, 0}, {0.5f, 50, 75}, {1, 100, 0}};
  for (const Case& c : cases) {
    float x, y;
    ft_Bezier(a, c.t, &x, &y);
    EXPECT_FLOAT_EQ(x, c.x) << c.t;
    EXPECT_FLOAT_EQ(y, c.y) << c.t;
  }
}

// The bar's full value is 400, scaled by the time left: after 50 of 200 ticks it is 400 * 150 /
// 200 = 300. At 201 ticks the duration is exceeded and the step succeeds; the update after that
// reports -1, which takes the bar away.
TEST_F(TutorialFramework, TheProgressBarShrinksWithTheRemainingDuration) {
  proto.expected_event = 12;
  proto.next_state = FT_BEGIN_SUCCESS;
  proto.duration = 200;
  proto.success_delay = 10;
  StartOnStep();
  FTReportEvent(12, nullptr, 0, 0);
  FTUpdate();
  EXPECT_EQ(fake.progress, 400);
  Wait(50);
  FTUpdate();
  EXPECT_EQ(fake.progress, 300);
  Wait(151);
  FTUpdate(); // past the duration: success
  EXPECT_EQ(ft_State.exec, FT_SUCCESS);
  FTUpdate();
  EXPECT_EQ(fake.progress, -1);
}

TEST_F(TutorialFramework, MainIntroAndOutroPassTheirStatesIntoTheLogAndEndTheTutorial) {
  ft_Builders[0] = saved[0]; // the chosen chapter adds no step here
  ft_Builders[FT_BUILDERS - 1] = saved[FT_BUILDERS - 1];
  ASSERT_EQ(FTStart(), 0);
  ASSERT_EQ(FTSetEventHE(kAction), 0);
  int frames = 0;
  int32_t r = 0;
  // The limit of 100 frames keeps a stuck machine from hanging the test; r is then still 0 and the
  // check for -4, the answer of a tutorial no longer running, fails.
  while ((r = FTUpdate()) == 0 && frames++ < 100) {
    if (ft_State.exec == FT_VIEWING) fake.ok = true;
    Wait(20);
  }
  EXPECT_EQ(r, -4);
  auto has = [&](const char* line) { return std::find(fake.log.begin(), fake.log.end(), line) != fake.log.end(); };
  for (const char* tag : {"INTR", "OUTR"})
    for (const char* state : {"FTStart", "FTViewing", "FTSuccsess", "FTEndSuccsess"}) {
      std::string line = std::string("FT '") + tag + "' " + state;
      EXPECT_TRUE(has(line.c_str())) << line;
    }
  EXPECT_EQ(fake.spoken, (std::vector<std::string>{"TUTORIAL_MAIN_INTRO", "TUTORIAL_MAIN_OUTRO"}));
}

TEST_F(TutorialFramework, AMainWindowThatDoesNotOpenAnswersMinusOne) {
  ft_Builders[0] = one_step;
  ASSERT_EQ(FTStart(), 0);
  EXPECT_EQ(FTOpenMainWindow(), -4); // no action bound
  ASSERT_EQ(FTSetEventHE(kAction), 0);
  // With the window still counted as open the answer would be -4, and the view's own failure could
  // not be told apart.
  fake.window = false;
  fake.open_answer = -1;
  EXPECT_EQ(FTOpenMainWindow(), -1);
  fake.open_answer = 0;
  EXPECT_EQ(FTOpenMainWindow(), 0);
  fake.window = true;
  EXPECT_EQ(FTOpenMainWindow(), -4); // already open
}

} // namespace

namespace {

TEST(TutorialPlayer, IsTheFixedCharacterWithTheProfessionsDefaultTalents) {
  // Every byte gets a non-zero pattern first, so a field the function leaves out can't pass by
  // being zero already. The names' terminators at the end are found only if they were really
  // written.
  std::memset(&main_NewPlayer, 0x5a, sizeof main_NewPlayer);
  main_SetTutorialPlayer(0);
  const main_NewPlayerRecord& p = main_NewPlayer;
  EXPECT_EQ(p.vater_aussehen, 75);
  EXPECT_EQ(p.mutter_aussehen, 24);
  EXPECT_EQ(p.alter, 16);
  EXPECT_EQ(p.beruf, 51);
  EXPECT_EQ(p.wappen, 1342);
  EXPECT_EQ(p.geschlecht, 0);
  EXPECT_EQ(p.glauben, 0);
  EXPECT_EQ(p.figur_id, 1549);
  EXPECT_EQ(p.figur_modell[0], 0);
  EXPECT_EQ(p.auftrag, MAIN_NO_MISSION);
  // The expected talents are looked up by the same profession number, 51, instead of being written
  // out here.
  uint8_t row[6] = {};
  gm_GetColorEntry(51, row);
  EXPECT_EQ(std::memcmp(p.talente, row, sizeof p.talente), 0);
  EXPECT_NE(std::memchr(p.vorname, 0, sizeof p.vorname), nullptr);
  EXPECT_NE(std::memchr(p.familienname, 0, sizeof p.familienname), nullptr);
}

} // namespace

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_types.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "platform/txt.h"
#include "shell/tutorial/ft.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

using TutorialForms = Shell;

// The guide window's two texts are its windows' own texts, which the layout breaks into lines
// inside the window (a step text is longer than its window is wide).
TEST_F(TutorialForms, TheGuideWindowsTextsAreLaidOutInsideItsWindows) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  he_Init();
  // Empties the event bar, so that the slot found for the action below can only come from opening
  // the guide window.
  for (he_EventBarSlot& s : he_EventBar) s = {nullptr, -1, -1};
  HE* action = &he_Table[0];
  action->type = 135;
  action->flags |= HE_FLAG_EVENTBAR;
  ft_DefaultView();
  // The tutorial is not started; the default view gets its action by hand, and the pointer is
  // cleared again before the table it points into is reset.
  ft_State.action = action;
  EXPECT_EQ(ft_View.open_main(action), 0);
  const he_EventBarSlot* slot = he_EventBarSlotOf(action);
  const int32_t form = slot ? slot->form : -1;
  EXPECT_GT(form, 0);
  constexpr int32_t kIntro = 7356; // the main intro's two lines
  if (form > 0) {
    ft_View.show_text(kIntro, kIntro + 1);
    for (int32_t n : {1, 2}) {
      SCOPED_TRACE(n);
      const d2_Win* w = d2_GetWin(d2_GetFormWin(form, n));
      char want[1024] = {};
      // Window 1 holds text 7356 and window 2 text 7357.
      io_TextBuffer(want, sizeof want, kIntro + n - 1);
      // A missing window is compared as an empty text, so an empty expected text would let it
      // pass; this check rules that out.
      EXPECT_GT(std::strlen(want), 0u);
      EXPECT_STREQ(w && w->text ? w->text : "", want);
    }
    ft_View.close_main(action);
  }
  ft_State.action = nullptr;
  for (he_EventBarSlot& s : he_EventBar) s = {nullptr, -1, -1};
  he_ResetTable();
  txt_CloseAll();
}

TEST_F(TutorialForms, TheDemoDataHoldsEveryTutorialFormWithItsWindows) {
  struct Case {
    const char* name;
    int32_t windows;
  } cases[] = {{"tutorial\\main", 4},       {"tutorial\\inline_form", 2}, {"tutorial\\aux_form", 2},
               {"tutorial\\left_form", 3},  {"tutorial\\right_form", 3},  {"tutorial\\top_form", 3},
               {"tutorial\\bottom_form", 3}, {"tutorial\\progress", 1}, {"special\\CHOOSE_MISSION", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t form = d2_LoadForm(0, 0, c.name);
    // A form that fails to load ends the test, since its windows can't be asked for, while a
    // missing window is only noted and the others are still checked.
    ASSERT_GT(form, 0);
    ASSERT_GE(d2_GetForm(form)->window_count, c.windows);
    for (int32_t w = 0; w < c.windows; ++w) EXPECT_NE(d2_GetWin(d2_GetFormWin(form, w)), nullptr) << w;
    d2_CloseForm(form);
  }
  // The pointing hand, the choice's, intro's and outro's texts.
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  ASSERT_NE(d2_FileObjs, nullptr);
  // The graphic's number is an index from 0, so the count has to be greater than it.
  ASSERT_GT(d2_FileObjCount, FT_POINTER_GRAPHIC);
  EXPECT_NE(d2_GetGfx(FT_POINTER_GRAPHIC), nullptr);
  for (int32_t id : {7346, 7347, 7351, 7352, 7353, 7354, 7355, 7356, 7357, 7359, 7360, 7531, 7532})
    EXPECT_TRUE(txt_Texts[id] && txt_Texts[id][0]) << id;
  txt_CloseAll();
}

} // namespace
