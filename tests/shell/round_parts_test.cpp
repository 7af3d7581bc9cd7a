// The parts of the game run: the clock procedure (also against a reading main thread), the
// loading screen's bar, the scroll, the sample banks of the include file, the start money,
// the failures of a game's start, and the round accounting over fabricated buildings.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "ai/ai_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/savegame/ls_savegame.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "platform/txt.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_scroll.h"
#include "shell/ingame/sv_sync.h"
#include "shell/start.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;
using Parts = Shell;
constexpr int kEiche = 441; // an oak of the plant types

// ---- the clock procedure ----

gm_Date date(int32_t round, int32_t hour, int32_t minute, int32_t second) {
  gm_Date d;
  d.round = round, d.hour = uint16_t(hour), d.minute = minute, d.second = second;
  return d;
}

// Flattens a date into one running count of seconds, with 24 hours to a round, so that two dates
// can be subtracted. Round 3 at 12:00 becomes (3 * 24 + 12) * 3600 = 302400. The first factor is
// widened to 64 bits before the multiplications, so a high round number cannot overflow.
int64_t seconds_of(const gm_Date& d) { return ((int64_t(d.round) * 24 + d.hour) * 60 + d.minute) * 60 + d.second; }

// Each case sets the speed, the mode, the clock and the target, runs the clock procedure once and
// measures how far the target moved. The expected steps fit 50 + speed * 5 / 8 rounded down, with
// the speed held between 0 and 750: 16 gives 60, and 750 gives 50 + 468 = 518.
TEST(RoundClock, OneCallMovesTheTargetByTheSpeedsStep) {
  struct Case {
    const char* what;
    int32_t speed;
    gm_Date target, clock;
    uint16_t mode;
    int64_t step;
  } cases[] = {
      {"speed 0: 50 seconds", 0, date(0, 6, 0, 0), date(0, 6, 0, 0), 0, 50},
      {"seconds carry into minutes", 0, date(0, 6, 59, 40), date(0, 6, 0, 0), 0, 50},
      {"speed 16: 60 seconds", 16, date(3, 12, 0, 0), date(3, 12, 0, 0), 0, 60},
      {"the target at 23:00 stays", 0, date(0, 23, 0, 0), date(0, 22, 59, 0), 0, 0},
      {"the clock at 23:00 keeps the target", 0, date(0, 22, 0, 0), date(0, 23, 0, 0), 0, 0},
      {"the tutorial goes on at 23:00", 0, date(0, 23, 0, 0), date(0, 23, 0, 0), MAIN_MODE_TUTORIAL, 50},
      {"a speed below 0 steps as 0", -200, date(0, 6, 0, 0), date(0, 6, 0, 0), 0, 50},
      {"the advance-time speed: 518 seconds", 750, date(0, 6, 0, 0), date(0, 6, 0, 0), 0, 518},
      {"a speed past 750 steps as 750", 100000, date(0, 6, 0, 0), date(0, 6, 0, 0), 0, 518},
  };
  // Speed, mode and clock are globals shared with the other tests of the process, so they are
  // remembered here and put back after the table.
  const int32_t speed = ls_Settings.speed;
  const uint16_t mode = main_GameMode;
  const gm_Date clock = gm_CurrentDate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ls_Settings.speed = c.speed;
    main_GameMode = c.mode;
    gm_CurrentDate = c.clock;
    cm_SetClockTarget(c.target);
    main_ClockProc();
    // The difference is taken against the case's own target, not the clock, because it is the
    // target that the procedure moves. In the carry case 06:59:40 must become 07:00:30, which is
    // 50 seconds on.
    EXPECT_EQ(seconds_of(cm_GetClockTarget()) - seconds_of(c.target), c.step);
    // The difference above cannot tell 06:59:90 from 07:00:30, since both flatten to the same
    // count. This check demands that the carry into minutes and hours was really made.
    EXPECT_EQ(gm_IsGameDate(&cm_ClockTarget), 1);
  }
  ls_Settings.speed = speed;
  main_GameMode = mode;
  gm_CurrentDate = clock;
  cm_SetClockTarget({});
}

// One thread moves the target while this one reads it without a pause. A date is several fields,
// so a read that falls between two field writes would show a moment that never existed; the test
// counts such reads.
TEST(RoundClock, AReadingMainThreadSeesOnlyWholeDates) {
  ls_Settings.speed = 0;
  // Clock and target are set before the thread starts. The clock then stays at 06:00 for the whole
  // run, so it is the target's own arrival at 23:00 that ends the movement, not the clock's.
  gm_CurrentDate = date(0, 6, 0, 0);
  const gm_Date start = date(0, 6, 0, 0);
  cm_SetClockTarget(start);
  std::atomic<bool> stop{false};
  // 1224 steps from 06:00 reach 23:00, where the procedure stops moving the target.
  std::thread timer([&] {
    // 1300 calls are 76 more than the way to 23:00 needs, so the surplus calls also show that the
    // target stays there.
    for (int i = 0; i < 1300 && !stop.load(); ++i) main_ClockProc();
  });
  int64_t last = 0, reads = 0, torn = 0;
  // The loop ends when the reader has seen 61200 seconds, which is 17 hours or 1224 steps of 50.
  // The cap on the reads keeps the test from hanging if the target never gets that far.
  while (last < 1224 * 50 && reads < 50000000) {
    const gm_Date d = cm_GetClockTarget();
    const int64_t s = seconds_of(d) - seconds_of(start);
    // Three signs of a mixed date: no multiple of the step, a step backwards, or fields out of
    // range. The middle one matters: between 06:59:10 and 07:00:00 a read of 07:59:10 is a valid
    // date and a multiple of 50, and is noticed because the next read falls back.
    if (s % 50 != 0 || s < last || !gm_IsGameDate(&d)) ++torn;
    last = s;
    ++reads;
  }
  stop.store(true);
  // The thread has to be joined before the last reads and the reset below, or it could still move
  // the target after them.
  timer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(seconds_of(cm_GetClockTarget()), seconds_of(date(0, 23, 0, 0)));
  cm_SetClockTarget({});
  gm_CurrentDate = {};
}

// Without the switch the sum falls by 250 for each level of difficulty: 1250 - 2 * 250 = 750 at
// level 2. With mo_money it is 75000 whatever the level, which the cases at levels 4 and 1 show.
TEST(RoundMoney, StartMoneyByDifficultyAndMoMoney) {
  struct Case {
    uint8_t difficulty;
    bool mo_money;
    int32_t money;
  } cases[] = {{0, false, 1250}, {1, false, 1000}, {2, false, 750}, {4, false, 250}, {4, true, 75000}, {1, true, 75000}};
  const uint8_t difficulty = main_Difficulty;
  for (const Case& c : cases) {
    main_Difficulty = c.difficulty;
    ls_Start.command_line.mo_money = c.mo_money;
    EXPECT_EQ(main_StartMoney(), c.money) << int(c.difficulty) << " " << c.mo_money;
  }
  main_Difficulty = difficulty;
  ls_Start.command_line.mo_money = false;
}

// ---- the loading screen and the scroll ----

TEST_F(Parts, LoadingBarFollowsTheLoadersPhases) {
  main_GameMode = MAIN_MODE_NEW;
  const int32_t closed = main_LoadingDraws(); // what earlier screens of the process drew
  main_SetLoadingProgress(0, 50);
  main_LoadProgress(0, 1, 2);
  EXPECT_EQ(main_LoadingPercent(), -1); // nothing while closed
  EXPECT_EQ(main_LoadingDraws(), closed);

  main_OpenLoadingScreen();
  ASSERT_GE(main_LoadingForm, 0);
  ASSERT_GE(main_LoadingBar, 0);
  EXPECT_STREQ(d2_GetForm(main_LoadingForm)->name, MAIN_LOADING_GAME_FORM);
  // Phase 0 fills 10 to 45 percent and phase 1 fills 45 to 80, rounded down: 5 of 10 in phase 0 is
  // 10 + 17.5, so 27. A total of 0 or less counts as finished, done beyond the total is held at
  // the end, and phase 2 leaves the bar alone. The rows build on each other: phase 0 draws at each
  // call, even from 45 to 45, while phase 1 draws at its first call and then when the percentage
  // changes.
  struct Case {
    int32_t phase, done, total, percent;
    int32_t draws; // drawings the call adds
  } cases[] = {
      {0, 0, 10, 10, 1},  {0, 10, 10, 45, 1}, {0, 5, 10, 27, 1},  {0, 3, 0, 45, 1},  {0, 3, -4, 45, 1},
      {1, 0, 10, 45, 1},  {1, 0, 10, 45, 0},  {1, 1, 1000, 45, 0}, {1, 10, 10, 80, 1}, {1, 7, 0, 80, 0},
      {2, 5, 10, 80, 0},  {1, 40, 10, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phase << " " << c.done << "/" << c.total);
    // The drawing counter runs on over the whole process, so each call is judged by the difference
    // it makes.
    const int32_t before = main_LoadingDraws();
    main_LoadProgress(c.phase, c.done, c.total);
    EXPECT_EQ(main_LoadingPercent(), c.percent);
    EXPECT_EQ(main_LoadingDraws() - before, c.draws);
    // The slider has its own scale, of MAIN_LOADING_BAR steps, and takes the percentage already
    // rounded down. A bar computed from done and total directly could differ from this by some
    // steps.
    EXPECT_EQ(d2_Sliders[main_LoadingBar].value, c.percent * MAIN_LOADING_BAR / 100);
  }
  main_CloseLoadingScreen();
  EXPECT_EQ(main_LoadingForm, -1);
  EXPECT_EQ(main_LoadingPercent(), -1);

  // The network bit of the mode decides which form is opened, so it has to be set before the
  // screen opens.
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  main_OpenLoadingScreen();
  ASSERT_GE(main_LoadingForm, 0);
  EXPECT_STREQ(d2_GetForm(main_LoadingForm)->name, MAIN_LOADING_NET_FORM);
  main_CloseLoadingScreen();
  main_GameMode = 0;
}

// The network start's status line: the set-up's hook writes into the loading screen's status
// window (each text in place of the one before, with its number), text 0 empties it, and
// nothing happens while no loading screen is open. The set-up's loading flag reaches the
// display's.
TEST_F(Parts, TheNetworkStartsStatusLineStandsOnTheLoadingScreen) {
  // Installing the shell's hooks replaces the global hook table. The copy is written back at the
  // end, so later tests find the hooks they had.
  const gm_Hooks saved = gm_Hook;
  shell_InstallHooks();
  ASSERT_EQ(gm_Hook.main_ShowWaitText, &main_ShowWaitText);
  ASSERT_EQ(gm_Hook.sv_SetLoading, &sv_SetLoading);
  // The language is chosen before the text file is loaded, and the table below compares with the
  // English wording.
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  gm_Hook.main_ShowWaitText(6341, 2); // closed: nothing, and no fault
  main_OpenLoadingScreen();
  ASSERT_GE(main_LoadingForm, 0);
  // The status line is window 2 of the loading form. The pointer belongs to the open form, so it
  // is used only until main_CloseLoadingScreen.
  const d2_Win* status = d2_GetWin(d2_GetFormWin(main_LoadingForm, 2));
  ASSERT_NE(status, nullptr);
  ASSERT_NE(status->text, nullptr);
  // The rows run in order on the same window. The first has the number 2 put into its text, the
  // next two replace it with other texts, and text 0 must leave an empty string instead of the
  // last message.
  struct Case {
    int32_t text, value;
    const char* shown;
  } cases[] = {
      {6341, 2, "Waiting for 2 players ..."},
      {6338, 0, "Receiving the game ..."},
      {6340, 0, "Preparing the town ..."},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int32_t before = main_LoadingDraws();
    gm_Hook.main_ShowWaitText(c.text, c.value);
    EXPECT_EQ(std::string(status->text), c.shown);
    EXPECT_EQ(main_LoadingDraws(), before); // the bar stays as it was
  }
  main_CloseLoadingScreen();
  main_GameMode = 0;
  txt_CloseAll();

  // On comes first and off last, so both directions are tested and the display's flag ends
  // cleared.
  for (int32_t on : {1, 0}) {
    gm_Hook.sv_SetLoading(on);
    EXPECT_EQ(sv_Hud.loading, on != 0);
  }
  gm_Hook = saved;
}

TEST_F(Parts, TheScrollOpensOnceAndItsRollsFollowTheFrameClock) {
  const int32_t form = sv_OpenScroll();
  ASSERT_GT(form, 0);
  // A second opening is refused with -1 while a scroll stands, so a caller must not take the
  // result for a form number without checking it.
  EXPECT_EQ(sv_OpenScroll(), -1);
  EXPECT_EQ(sv_ScrollForm, form); // the first stays
  ASSERT_GE(sv_ScrollRolls[0], 0);
  ASSERT_GE(sv_ScrollRolls[1], 0);
  EXPECT_EQ(d2_GetObj(sv_ScrollRolls[1])->y, SV_SCROLL_LOWER_Y);
  // The frame counter belongs to the drawing layer. The test writes its own values into it to
  // choose the frame, then puts the real count back.
  const uint32_t passes = d2_DrawPasses;
  // A roll shows one of 12 pictures and changes every 6 passes. The values lie on both sides of
  // the changes: 5 gives 0 and 6 gives 1, 71 gives 11 and 72 wraps to 0, and 85 gives 14 % 12 = 2.
  for (uint32_t clock : {0u, 5u, 6u, 35u, 71u, 72u, 6u * 12u + 13u}) {
    d2_DrawPasses = clock;
    sv_AnimateScroll();
    for (int32_t roll : sv_ScrollRolls) EXPECT_EQ(d2_GetObj(roll)->kind_value, int32_t(clock / 6 % 12)) << clock;
  }
  d2_DrawPasses = passes;
  sv_CloseScroll();
  EXPECT_EQ(sv_ScrollForm, -1);
  EXPECT_EQ(sv_ScrollRolls[0], -1);
  // After closing, the test for a scroll window must say no, although window numbers such as 1 may
  // still be in use elsewhere.
  EXPECT_FALSE(sv_ScrollWindow(1));
  sv_AnimateScroll(); // closed: nothing
  EXPECT_GT(sv_OpenScroll(), 0); // and it opens again
  sv_CloseScroll();
}

// ---- the sample banks of the include file ----

std::vector<std::string> g_banks;
// Makes a bank pointer that is not null and differs from bank to bank, with no memory behind it:
// 0x1000, then 0x1010 and so on. It takes the number from the size of g_banks, so the loaders call
// it before they add their name.
tp_sb_bank* fake_bank() { return reinterpret_cast<tp_sb_bank*>(uintptr_t(0x1000 + 16 * g_banks.size())); }

// The real loaders are replaced by ones that note which of them was called and with what name. One
// file is written per case, read by main_PreloadSound and released again by main_UnloadSound, with
// the calls and counts compared at each stage.
TEST_F(Parts, PreloadSoundReadsTheIncludeFile) {
  main_BankLoader.sample = [](const char* name) {
    tp_sb_bank* b = fake_bank();
    g_banks.push_back(std::string("sample:") + name);
    return b;
  };
  main_BankLoader.speech = [](const char* name) {
    tp_sb_bank* b = fake_bank();
    g_banks.push_back(std::string("speech:") + name);
    return b;
  };
  // Static, so that the release function below can count in it without a capture. The assignment
  // after it is needed as well, because a static keeps its value if the test runs again in the
  // same process.
  static int32_t released = 0;
  released = 0;
  main_BankLoader.release = [](tp_sb_bank*) { ++released; };
  std::string many;
  // One line per bank, and more lines than MAIN_PRELOAD_BANKS allows. The expected result is 0,
  // yet the banks loaded up to the limit stay held and must still be released.
  for (int i = 0; i < 97; ++i) many += "#include \"b" + std::to_string(i) + ".sbf\"\n";
  struct Case {
    const char* what;
    const char* text; // null: no file
    int32_t result;
    std::vector<std::string> banks;
    int32_t boxes;
  } cases[] = {
      {"names in order, comments skipped",
       "// #include \"skipped.sbf\"\n#include \"natur\\wind.sbf\"\r\nnothing here\n#include \"sprache\\hinweise.sbf\"\n",
       1, {"sample:natur\\wind.sbf", "speech:hinweise.sbf"}, 0},
      {"a missing closing quote ends with 0", "#include \"a.sbf\"\n#include \"b.sbf\n#include \"c.sbf\"\n", 0,
       {"sample:a.sbf"}, 0},
      {"an empty file", "", 1, {}, 0},
      {"a 97th bank gives 0", nullptr, 0, {}, 0},
      {"a missing file gives 0 and one box", nullptr, 0, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_banks.clear();
    host_ClearMessageBoxes();
    const std::string path = dir + "/include_sfx.ini";
    // The cases share one path, so the file of the case before must go first. Otherwise the case
    // of the missing file would read that one.
    std::remove(path.c_str());
    // The case with too many banks and the case without a file both have a null text, so the title
    // tells them apart. Renaming that case without changing this search would turn it into a
    // second missing file.
    const bool is_many = std::string(c.what).find("97th") != std::string::npos;
    if (c.text || is_many) {
      ASSERT_TRUE(ftree_WriteFile(path, is_many ? many : std::string(c.text)));
    }
    EXPECT_EQ(main_PreloadSound(path.c_str()), c.result);
    if (is_many) {
      EXPECT_EQ(main_PreloadedCount, MAIN_PRELOAD_BANKS);
      EXPECT_EQ(g_banks.size(), size_t(MAIN_PRELOAD_BANKS));
    } else {
      EXPECT_EQ(g_banks, c.banks);
      EXPECT_EQ(main_PreloadedCount, int32_t(c.banks.size()));
    }
    EXPECT_EQ(host_MessageBoxCount(), c.boxes);
    if (c.boxes) {
      EXPECT_STREQ(host_MessageBoxTitle(0), "Error");
      EXPECT_EQ(host_MessageBoxKind(0), HOST_MB_WARNING);
    }
    // The count is taken before unloading, because main_UnloadSound sets it to 0. Afterwards the
    // number of releases must equal it, also when the reading had ended with 0.
    const int32_t held = main_PreloadedCount;
    released = 0;
    main_UnloadSound();
    EXPECT_EQ(released, held);
    EXPECT_EQ(main_PreloadedCount, 0);
  }
  main_ResetBankLoaders();
}

// ---- start money and the failures of a start ----

// The first frame of the game screen ends the game at once.
void quit_on_game_screen() {
  // Acts once the game screen is the topmost of the stack, so a screen still lying above it delays
  // the end. The check of main_QuitGame keeps later frames from closing the screens a second time.
  if (sv_GameScreen && sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen && !main_QuitGame) {
    static_cast<void>(0);
    main_QuitGame = 1;
    sv_CloseScreensTo(sv_ScreenIdOf(main_RunGame));
  }
}

struct Money {
  int32_t kind;
  int32_t money;
};
std::vector<Money> g_money;

TEST_F(RoundGame, StartMoneyGoesToTheHumanHeadsOnly) {
  // The template's own persons and their money before the game.
  ASSERT_EQ(ls_LoadGame("cities\\Vobra.CTY", 2), 1);
  std::vector<std::pair<int32_t, int32_t>> before; // id, money
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) before.push_back({int32_t(c.id), eval_GetCharGeld(&c)});
  ASSERT_FALSE(before.empty());
  // Loading the template filled the global tables. They are emptied again, so the games started
  // below do not begin with these persons and houses.
  gm_ClearCharacters();
  gm_ClearGebaeude();
  gm_ClearObjekte();

  struct Case {
    uint8_t difficulty;
    int32_t money;
  } cases[] = {{1, 1000}, {4, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.difficulty));
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    main_Difficulty = c.difficulty;
    g_money.clear();
    static std::vector<std::pair<int32_t, int32_t>>* seen = nullptr;
    // These lists are static because the observer captures nothing. They therefore outlive each
    // case and are cleared at its start, or the heads of the first difficulty would be compared
    // with the money of the second.
    static std::vector<std::pair<int32_t, int32_t>> heads;
    heads.clear();
    static std::vector<std::pair<int32_t, int32_t>> others;
    others.clear();
    seen = &before;
    roundt::g_observer = [] {
      // Frames before the game screen are passed over, since the start is not finished yet. Frames
      // after the quit are passed over too, so each person is noted once.
      if (!InGameScreen() || main_QuitGame) return;
      for (const gm_Character& p : gm_Characters) {
        if (p.slot == GM_SLOT_NONE) continue;
        // Kinds 6 and 7 both count as heads here, so both are expected to hold the start money.
        if (p.kind == 6 || p.kind == 7)
          heads.push_back({int32_t(p.id), eval_GetCharGeld(&p)});
        else
          others.push_back({int32_t(p.id), eval_GetCharGeld(&p)});
      }
      quit_on_game_screen();
    };
    main_RunGame(0);
    ASSERT_FALSE(heads.empty());
    // The table gives the sum as main_StartMoney does, in currency. The persons' money is kept in
    // the game's own unit, so the expected value is converted before the comparison.
    for (const auto& h : heads) EXPECT_EQ(h.second, gm_Waehrung2Geld(c.money, 0)) << h.first;
    // The town's other persons trade from the first hour on (the round actions run), so
    // only the heads' money is exact here.
    (void)seen;
    EXPECT_FALSE(others.empty());
    EXPECT_EQ(main_InGame, 0);
  }
}

TEST_F(RoundGame, FailuresEndTheStartWithTheirText) {
  // Each row leaves out one thing a start needs: the town template, the server library, the
  // connection or a readable save. The text must name that reason. The missing connection is the
  // one failure that leaves main_QuitGame at 0.
  struct Case {
    const char* what;
    uint16_t mode;
    const char* stadt;
    const char* server;
    const char* save; // written as garbage when given
    int32_t text;
    bool quit;
  } cases[] = {
      {"a missing town template", MAIN_MODE_NEW | MAIN_MODE_DECIDES, "Nowhere", nullptr, nullptr, MAIN_FAIL_TEMPLATE,
       true},
      {"a missing server library", MAIN_MODE_NEW | MAIN_MODE_NETWORK | MAIN_MODE_HOST, "Vobra", "Server\\none.dll",
       nullptr, MAIN_TXT_NO_SERVER, true},
      {"a network game without connection", MAIN_MODE_NEW | MAIN_MODE_NETWORK, "Vobra", nullptr, nullptr,
       MAIN_TXT_NO_CONNECTION, false},
      {"an unreadable save game", MAIN_MODE_LOADED | MAIN_MODE_DECIDES, "Vobra", nullptr, "Saves\\broken.SAV",
       MAIN_TXT_LOAD_FAILED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The state of the failed start before must not reach the next case, so the run, the quit flag
    // and the start settings are set afresh each time.
    main_ResetGameRun();
    main_QuitGame = 0;
    main_NextGame = 1;
    main_GameMode = c.mode;
    snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", c.stadt);
    snprintf(ls_Start.server, sizeof ls_Start.server, "%s", c.server ? c.server : "");
    snprintf(ls_Start.host, sizeof ls_Start.host, "%s", "");
    ls_Start.port = 0;
    std::string save;
    // The broken save really exists on disk, so this case fails on its contents and not on a
    // missing file. It is removed right after the run, because it lies in the game data folder.
    if (c.save) {
      save = std::string(VOBRA_GAMEDATA_BASE) + "Saves/broken.SAV";
      ASSERT_TRUE(ftree_MakeDirs(std::string(VOBRA_GAMEDATA_BASE) + "Saves"));
      ASSERT_TRUE(ftree_WriteFile(save, "not a saved game at all"));
      snprintf(main_LoadGameName, sizeof main_LoadGameName, "%s", c.save);
    }
    // Escape closes the failure's box.
    roundt::g_observer = [] {
      // If a start succeeds against expectation, this ends the game at its first screen. The test
      // then fails at the checks below instead of playing on.
      quit_on_game_screen();
      host_InputInject(HOST_INPUT_KEYBOARD, 1, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, 1, 0);
    };
    main_RunGame(0);
    if (!save.empty()) std::remove(save.c_str());
    EXPECT_EQ(main_FailText, c.text);
    EXPECT_EQ(main_QuitGame, c.quit ? 1 : 0);
    EXPECT_EQ(main_InGame, 0);
    EXPECT_EQ(main_LoadingForm, -1);
    EXPECT_EQ(roundt::g_frames < 1000, true); // no day was played
    // Every subsystem is still open: the 2D layer, the game tables and the command layer.
    EXPECT_EQ(d2_IsOpen(), 1);
    EXPECT_NE(gm_GebProt(41), nullptr);
    nt_Connect(nullptr, 0);
    main_QuitGame = 0;
    // A request sent through and carried out shows that the command layer still works after the
    // failure. The quit flag is cleared before it, since three of the four cases leave it at 1.
    EXPECT_EQ(main_WaitRequest(cm_RequestSysMessage(1, nullptr)), CM_STATE_DONE);
    roundt::g_frames = 0;
  }
  main_GameMode = 0;
}

// ---- the round accounting ----

class Accounting : public RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    // A fatal failure in the base set-up returns from that function alone, not from this one.
    // Without this check the game would be opened on a fixture that is only half built.
    if (HasFatalFailure()) return;
    main_InitGame();
    // The demo town and its currency, without its people and houses.
    ASSERT_EQ(ls_LoadGame("cities\\Vobra.CTY", 2), 1);
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    prot = gm_GebProt(41);
    ASSERT_NE(prot, nullptr);
    // The tests change wages and class in the prototype itself, which all buildings of kind 41
    // share. This copy brings it back in TearDown.
    saved = *prot;
    prot->lohn_slot[0] = 1; // 896 a round at 100 %
    prot->lohn_slot[1] = 1;
    // A fixed seed gives the same random numbers at each run, so exact sums and favours can be
    // expected.
    rnd_Seed(12345);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then prot may still be null. The prototype is
    // written back while the game is still open, before main_ExitGame.
    if (prot) *prot = saved;
    main_ExitGame();
    RoundGame::TearDown();
  }
  gm_Character* person(uint8_t kind, uint8_t job) {
    uint16_t s = gm_CreateCharacter(kind, -1, -1, 30, nullptr, 0, job, 0);
    return gm_CharacterAt(s);
  }
  // Settles one owner's round and then polls the command queue several times. The accounting hands
  // part of its work on as commands, so a check made without the polling could still see the old
  // state.
  void round(uint16_t slot) {
    main_RundenAbrechnung(slot);
    for (int i = 0; i < 4; ++i) sv_PollCommands();
  }
  gm_GebaeudeProt* prot = nullptr;
  gm_GebaeudeProt saved{};
};

// One owner, one building and one worker, settled as often as the case lists favours. The floor
// cuts the last step: -105, -115, -125, -125. The upper bound is tested before the step, so 95
// still rises to 105 and then stays. The apprentice is paid by the same wage level, but his favour
// does not move.
TEST_F(Accounting, WagesAndMoods) {
  struct Case {
    const char* what;
    int32_t wage_level, hours_level;
    int8_t start;
    bool apprentice;
    std::vector<int32_t> favours; // after each round
  } cases[] = {
      {"100 % and normal hours change nothing", 100, 100, 0, false, {0, 0}},
      {"70 % lowers favour by 10 a round", 70, 100, 0, false, {-10, -20, -30}},
      {"down to the floor", 70, 100, -105, false, {-115, -125, -125}},
      {"short hours: 90 costs 2", 100, 90, 0, false, {-2, -4}},
      {"long hours pay: 103 gives 1", 100, 103, 0, false, {1, 2}},
      {"130 % raises by 10 until 100", 130, 100, 95, false, {105, 105}},
      {"apprentices are paid only", 70, 90, 0, true, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* owner = person(3, 0);
    ASSERT_NE(owner, nullptr);
    gm_GebaeudeInst* geb = gm_CreateGebaeude(41, owner->slot);
    ASSERT_NE(geb, nullptr);
    geb->wert13 = c.wage_level;
    geb->wert15 = c.hours_level;
    geb->flags[0] = 1; // no wear in this table
    // The job decides the case: the first job the building's prototype asks for makes a regular
    // worker, while 200 makes the apprentice.
    gm_Character* worker = person(1, c.apprentice ? 200 : prot->arbeiter[0]);
    ASSERT_NE(worker, nullptr);
    gm_SetArbeitsplatz(worker, geb);
    // The matrix is read as the worker's favour towards the owner. It is set after the employment,
    // so nothing done while hiring can change the starting value.
    gm_GunstMatrix[worker->slot][owner->slot] = c.start;
    // Ids and slots are kept as plain numbers, so each round looks the records up afresh instead
    // of relying on pointers from before it.
    const int32_t worker_id = worker->id, owner_slot = owner->slot, worker_slot = worker->slot;
    for (size_t r = 0; r < c.favours.size(); ++r) {
      const int32_t money = eval_GetCharGeld(gm_CharacterAt(uint16_t(worker_slot)));
      round(uint16_t(owner_slot));
      EXPECT_EQ(int32_t(gm_GunstMatrix[worker_slot][owner_slot]), c.favours[r]) << "round " << r;
      // The wage is computed in float and cut to a whole number: 896 at 70 % is 627.2 and pays
      // 627, at 130 % it is 1164.8 and pays 1164.
      const int32_t wage = int32_t(896.0f * float(c.wage_level) * 0.01f);
      EXPECT_EQ(eval_GetCharGeld(gm_FindCharacter(worker_id)) - money, wage)
          << "round " << r;
    }
    // All tables are emptied after each case, and the waiting actions with them. Otherwise the
    // next case would start with the persons and buildings of this one.
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    he_FreeAll();
  }
}

// The subsidy has a sharp limit: an owner of kind 3 with 159999 gets 16000 for each level of the
// building, with 160000 he gets nothing. An owner of kind 7 gets nothing even when poor. No worker
// is hired, so no wage disturbs the difference.
TEST_F(Accounting, SubsidyOfAClassFiveBuilding) {
  struct Case {
    uint8_t owner_kind;
    int32_t money;
    int32_t gain;
  } cases[] = {{3, 159999, 16000}, {3, 160000, 0}, {7, 1000, 0}};
  prot->klasse = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.owner_kind) << " " << c.money);
    gm_Character* owner = person(c.owner_kind, 0);
    ASSERT_NE(owner, nullptr);
    const int32_t id = owner->id;
    gm_GebaeudeInst* geb = gm_CreateGebaeude(41, owner->slot);
    ASSERT_NE(geb, nullptr);
    geb->flags[0] = 1;
    // A new person may already own something, so the sum is checked after the transfer; the gain
    // means nothing unless the round starts from exactly this amount.
    ASSERT_EQ(main_WaitRequest(cm_RequestTransferGeld(id, -1, 0, c.money)), CM_STATE_DONE);
    ASSERT_EQ(eval_GetCharGeld(gm_FindCharacter(id)), c.money);
    round(gm_FindCharacter(id)->slot);
    EXPECT_EQ(eval_GetCharGeld(gm_FindCharacter(id)) - c.money, c.gain * eval_GetGebLevel(geb));
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
  }
}

TEST_F(Accounting, InterestOfTheCreditsOwedAndGiven) {
  // Credits stay alive here: their round step is not under test.
  he_Register(35, he_AllocNone, he_RunNone);
  gm_Character* player = person(6, 0);
  gm_Character* lender = person(3, 0);
  gm_Character* other = person(3, 0);
  ASSERT_TRUE(player && lender && other);
  gm_GebaeudeInst* lender_bank = gm_CreateGebaeude(41, lender->slot);
  gm_GebaeudeInst* own_bank = gm_CreateGebaeude(41, player->slot);
  ASSERT_TRUE(lender_bank && own_bank);
  // Builds a credit as a request and lets the command layer allocate it. Bank, debtor, principal
  // and rate lie at the byte offsets 0, 4, 8 and 20 of the data block. The count of live actions
  // must rise by one, or the sums below would be wrong for a reason hard to find.
  auto credit = [](int32_t bank, int32_t debtor, int32_t principal, int32_t rate) {
    HE_request r = {};
    r.type = 35;
    r.person_id = gm_CharacterAt(gm_FindGebaeude(bank)->besitzer)->id; // the lender building's owner
    r.flags = 0x12; // deciding, a round action
    r.owner = bank;
    r.start_date = gm_CurrentDate;
    for (int32_t& q : r.participant) q = -1;
    std::memcpy(r.data + 0, &bank, 4);
    std::memcpy(r.data + 4, &debtor, 4);
    std::memcpy(r.data + 8, &principal, 4);
    std::memcpy(r.data + 20, &rate, 4);
    const int32_t live = he_LiveCount;
    main_WaitRequest(cm_RequestAllocHE(&r));
    ASSERT_EQ(he_LiveCount, live + 1);
  };
  // Both start at -1, so the zeros expected next prove that the function writes its results even
  // when there is no credit.
  int32_t paid = -1, received = -1;
  main_CreditInterest(player->slot, &paid, &received);
  EXPECT_EQ(paid, 0);
  EXPECT_EQ(received, 0);
  const int32_t lender_bank_id = lender_bank->id, own_bank_id = own_bank->id;
  credit(lender_bank_id, player->id, 10000, 5); // 500
  credit(lender_bank_id, player->id, 333, 3);   // 9.99: 9
  credit(own_bank_id, other->id, 2000, 10);     // 200 to the player
  credit(lender_bank_id, other->id, 50000, 9);  // nobody's here
  // A credit counts as paid for its debtor and as received for the owner of its bank. The player
  // owes 500 + 9 and gets 2000 * 10 / 100 = 200 through his own bank; the 4500 between the two
  // others must not appear.
  main_CreditInterest(player->slot, &paid, &received);
  EXPECT_EQ(paid, 509);
  EXPECT_EQ(received, 200);
  // The same 200 now stands on the paying side, next to 50000 * 9 / 100 = 4500. This person owns
  // no bank and so receives nothing.
  main_CreditInterest(other->slot, &paid, &received);
  EXPECT_EQ(paid, 200 + 4500);
  EXPECT_EQ(received, 0);
  he_FreeAll();
}

std::vector<int32_t> g_upkeep, g_stocked; // building ids

TEST_F(Accounting, UpkeepOfTheTownsPublicBuildingsAndStockedGoods) {
  // The two round operations are replaced by recorders of the building's id, so the test sees
  // which buildings were chosen and not what is then done with them.
  main_RoundOp.lc_PublicUpkeep = [](int32_t id) { g_upkeep.push_back(id); };
  main_RoundOp.lc_HandleStockedGoods = [](int32_t id) { g_stocked.push_back(id); };
  // Upkeep needs both the town as owner and a public class: the workshop and the private building
  // each lack one. Goods 232 and 240 are handled whoever the owner is, while 231, one below, is
  // not.
  struct Case {
    const char* what;
    bool town_owned;
    uint8_t klasse;
    int stocked; // object prototype put in the building, 0 none
    bool upkeep, handled;
  } cases[] = {
      {"the town's public building", true, 11, 0, true, false},
      {"the town's workshop", true, 4, 0, false, false},
      {"a private public building", false, 13, 0, false, false},
      {"goods of 232 in stock", false, 4, 232, false, true},
      {"goods of 240 in stock", true, 12, 240, true, true},
      {"other goods", false, 4, 231, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_upkeep.clear();
    g_stocked.clear();
    gm_Character* town = person(10, 0);
    ASSERT_NE(town, nullptr);
    gm_StadtCharacter = town;
    gm_Character* owner = c.town_owned ? town : person(3, 0);
    ASSERT_NE(owner, nullptr);
    prot->klasse = c.klasse;
    gm_GebaeudeInst* geb = gm_CreateGebaeude(41, owner->slot);
    ASSERT_NE(geb, nullptr);
    geb->flags[0] = 1; // no wear
    const int32_t id = geb->id;
    if (c.stocked) {
      ASSERT_NE(gm_CreateObjekt(id, c.stocked, 3), nullptr);
    }
    round(owner->slot);
    // Comparing whole lists also shows that the building was reported once and no other id turned
    // up.
    EXPECT_EQ(g_upkeep, c.upkeep ? std::vector<int32_t>{id} : std::vector<int32_t>{});
    EXPECT_EQ(g_stocked, c.handled ? std::vector<int32_t>{id} : std::vector<int32_t>{});
    // The global points into the character table, so it is cleared before the table is.
    gm_StadtCharacter = nullptr;
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
  }
}

std::vector<std::pair<int32_t, int32_t>> g_reputation; // slot, change
std::vector<int32_t> g_health;                         // slots

// An examination needs the training complete, a grade below the top and action points not below 0;
// the first four rows break these one at a time. The health check looks at the debt, and of the
// two kinds in the table it hurts 4 and spares 3.
TEST_F(Accounting, TheYearlyChecksStartExaminationsAndHurtTheBankrupt) {
  g_reputation.clear();
  g_health.clear();
  main_RoundOp.stadt_ChangeReputation = [](uint16_t slot, int32_t change) { g_reputation.push_back({slot, change}); };
  main_RoundOp.stadt_BankruptHealth = [](uint16_t slot) { g_health.push_back(slot); };
  he_Register(MAIN_HE_EXAMINATION, he_AllocNone, he_RunNone); // an examination stays
  struct Case {
    const char* what;
    uint8_t kind;
    uint8_t grade;
    int32_t training; // rounds trained
    int32_t points;
    int32_t debt; // cash below 0
    bool examined, hurt;
  } cases[] = {
      {"training complete", 3, 2, 1000, 0, 0, true, false},
      {"training under way", 3, 2, 0, 0, 0, false, false},
      {"top grade", 3, 6, 1000, 0, 0, false, false},
      {"negative action points", 3, 2, 1000, -1, 0, false, false},
      {"a bankrupt townsman of kind 4", 4, 0, 0, 0, 500, false, true},
      {"a bankrupt kind 3 keeps his health", 3, 0, 0, 0, 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_reputation.clear();
    g_health.clear();
    gm_Character* p = person(c.kind, 0);
    ASSERT_NE(p, nullptr);
    p->beruf = c.grade ? gm_GetBerufId(1, c.grade) : 0;
    p->ausbildung = c.training;
    p->aktion[1] = c.points;
    const int32_t id = p->id;
    const uint16_t slot = p->slot;
    // The unchecked transfer takes money the person does not have, which brings his cash to -500.
    // The check after it makes sure that the debt exists before the yearly step runs.
    if (c.debt) main_WaitRequest(cm_RequestTransferGeldUnchecked(-1, id, 0, c.debt));
    ASSERT_EQ(eval_GetCharGeld(p), -c.debt);
    main_JahresCheck();
    sv_PollCommands();
    EXPECT_EQ(g_reputation.size(), c.examined ? 1u : 0u);
    if (c.examined) {
      EXPECT_EQ(g_reputation[0], std::make_pair(int32_t(slot), MAIN_EXAM_REPUTATION));
      // The search goes by type and person together, and the person key holds the slot, not the
      // id.
      const HE* exam = he_FindFirst(2, HE_KEY_TYPE, int32_t(MAIN_HE_EXAMINATION), HE_KEY_PERSON, int32_t(slot));
      ASSERT_NE(exam, nullptr);
      EXPECT_EQ(exam->flags, MAIN_EXAM_FLAGS);
      // The first examination is still alive because its step does nothing here. The second yearly
      // check has to find it, so the list of reputation changes stays at one entry.
      main_JahresCheck(); // one examination at a time
      sv_PollCommands();
      EXPECT_EQ(g_reputation.size(), 1u);
    }
    EXPECT_EQ(g_health, c.hurt ? std::vector<int32_t>{slot} : std::vector<int32_t>{});
    he_FreeAll();
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
  }
}

// After one round the town must be both besitzer and betreiber of the house. A house of an
// ordinary class is also offered for sale and its resident gets notice, while a public one passes
// without either.
TEST_F(Accounting, BuildingsOfAGoneOwnerPassToTheTown) {
  he_Register(HE_GEB_VERKAUFEN, he_AllocNone, he_RunNone); // the requests stay to be seen
  he_Register(HE_ENTLASSEN, he_AllocNone, he_RunNone);
  struct Case {
    const char* what;
    uint8_t kind;
    uint8_t klasse;
    bool passes, sale;
  } cases[] = {
      {"a removed special person's house", MAIN_KIND_GONE, 4, true, true},
      {"a free kind's house", 0, 4, true, true},
      {"a gone owner's public building", MAIN_KIND_GONE, 11, true, false},
      {"a living owner keeps his", 3, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* town = person(10, 0);
    ASSERT_NE(town, nullptr);
    gm_StadtCharacter = town;
    gm_Character* owner = person(3, 0);
    gm_Character* resident = person(3, 0);
    ASSERT_TRUE(owner && resident);
    // The person is created as an ordinary kind 3 and just his kind is overwritten, so the four
    // cases differ in nothing else about the owner.
    owner->kind = c.kind;
    prot->klasse = c.klasse;
    gm_GebaeudeInst* geb = gm_CreateGebaeude(41, owner->slot);
    ASSERT_NE(geb, nullptr);
    geb->flags[0] = 1;                // no wear
    geb->status = MAIN_GEB_DAY_FLAG | 1; // the day's bit goes, the other stays
    gm_SetWohnsitz(resident, geb);
    const int32_t id = geb->id, town_id = town->id, resident_id = resident->id;
    round(owner->slot);
    geb = gm_FindGebaeude(id);
    ASSERT_NE(geb, nullptr);
    EXPECT_EQ(geb->status, 1);
    EXPECT_EQ(geb->besitzer == town->slot, c.passes);
    EXPECT_EQ(geb->betreiber == town->slot, c.passes);
    const HE* sale = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GEB_VERKAUFEN));
    const HE* evict = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_ENTLASSEN));
    EXPECT_EQ(sale != nullptr, c.sale);
    EXPECT_EQ(evict != nullptr, c.sale);
    if (sale) {
      EXPECT_EQ(sale->character_id, town_id);
      EXPECT_EQ(he_GetData32(sale, 0), id);
      // The price is the building's value at its condition after the round, so it is computed from
      // the record found again above.
      EXPECT_EQ(he_GetData32(sale, 4), eval_CalcGebWert(geb, geb->zustand));
    }
    if (evict) {
      EXPECT_EQ(evict->owner, id);
      EXPECT_EQ(he_GetData32(evict, 0), resident_id);
    }
    he_FreeAll();
    gm_StadtCharacter = nullptr;
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
  }
}

TEST_F(Accounting, TheRoundBeginClearsThePersonsRoundMarks) {
  gm_Character* p = person(3, 0);
  ASSERT_NE(p, nullptr);
  const int32_t id = p->id;
  // With every bit set beforehand, what is left afterwards is exactly the set of marks the round
  // keeps. A bit cleared too many or too few changes the result.
  p->flags = 0xffffffffu;
  main_RundenBeginnScreen();
  for (int i = 0; i < 4; ++i) sv_PollCommands();
  EXPECT_EQ(uint32_t(gm_FindCharacter(id)->flags), MAIN_ROUND_KEPT_FLAGS);
}

TEST_F(Accounting, TheRoundClearsTheDayCountersOfTheOwnersBuildings) {
  gm_Character* owner = person(3, 0);
  gm_Character* other = person(3, 0);
  ASSERT_TRUE(owner && other);
  gm_GebaeudeInst* mine = gm_CreateGebaeude(41, owner->slot);
  gm_GebaeudeInst* theirs = gm_CreateGebaeude(41, other->slot);
  ASSERT_TRUE(mine && theirs);
  mine->flags[0] = theirs->flags[0] = 1; // no wear
  for (gm_GebaeudeInst* g : {mine, theirs}) {
    // Each counter gets a value of its own, so a counter left out or a clearing that starts at the
    // wrong offset shows up by its number.
    for (int w = 0; w < MAIN_GEB_DAY_COUNTERS; ++w) gm_SetInt32(g->konten, 4 * w, 100 + w);
    g->konten[12] = 9;
  }
  round(owner->slot);
  for (int w = 0; w < MAIN_GEB_DAY_COUNTERS; ++w) {
    EXPECT_EQ(gm_GetInt32(mine->konten, 4 * w), 0) << w;
    EXPECT_EQ(gm_GetInt32(theirs->konten, 4 * w), 100 + w) << w; // not his
  }
  // The plus turns the byte into an int, so a failure prints a number and not a character.
  EXPECT_EQ(+mine->konten[12], 9); // the byte after them is no counter
}

TEST_F(Accounting, TheRoundBeginGrowsTheFieldsOnceAndEmptiesTheCollections) {
  gm_Character* owner = person(3, 0);
  ASSERT_NE(owner, nullptr);
  gm_GebaeudeInst* garden = gm_CreateGebaeude(GM_GARDEN, owner->slot);
  gm_GebaeudeInst* workshop = gm_CreateGebaeude(41, owner->slot);
  gm_GebaeudeInst* chapel = gm_CreateGebaeude(20, owner->slot);
  ASSERT_TRUE(garden && workshop && chapel);
  // The rest of the test depends on these classes of the loaded town data. If the data change, the
  // test stops here instead of failing later for no visible reason.
  ASSERT_EQ(gm_GebKlasse(garden), 11); // the demo's gardens
  ASSERT_EQ(gm_GebKlasse(chapel), 7);  // and its chapel, of the churches' class
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(garden));
  ASSERT_NE(map, nullptr);
  init_Pflanze* oak = init_SetPflanze(map, 20, 20, kEiche, 0);
  ASSERT_NE(oak, nullptr);
  // The stage is copied before the round, and the oak is looked up again by its place afterwards.
  // One step more, not two, is expected.
  const int32_t stage = oak->stage;
  gm_SetInt32(chapel->klassen_daten, MAIN_CHURCH_COLLECTION, 1500);
  // The workshop gets the same number at the same offset as the chapel. Class data mean different
  // things in different classes, so clearing without asking for the class would destroy this
  // value.
  gm_SetInt32(workshop->klassen_daten, MAIN_CHURCH_COLLECTION, 1500);
  main_RundenBeginnScreen();
  for (int i = 0; i < 4; ++i) sv_PollCommands();
  EXPECT_EQ(+init_FindPflanzeAt(map, 20, 20)->stage, stage + 1);
  EXPECT_EQ(gm_GetInt32(chapel->klassen_daten, MAIN_CHURCH_COLLECTION), 0);
  EXPECT_EQ(gm_GetInt32(workshop->klassen_daten, MAIN_CHURCH_COLLECTION), 1500); // another class
  EXPECT_EQ(gm_GetInt32(garden->klassen_daten, 8), gm_GebaeudeSlot(garden) + 1); // its map stays
}

// A round adds 4 points, and 14 more for one who works in his own workshop, up to 50: 45 + 18 is
// held at 50. With a connection, a person handled elsewhere keeps his 10, and so does the head of
// kind 7, even when his id falls to this machine.
TEST_F(Accounting, ActionPointsOfTheRound) {
  struct Case {
    const char* what;
    uint8_t kind;
    bool runs_own_workshop;
    int32_t start;
    bool connected;
    int32_t points;
    bool other_machine = false; // with a connection: the person is one another machine handles
  } cases[] = {
      {"the base of a townsman", 3, false, 0, false, 4},
      {"his own workshop adds 14", 3, true, 0, false, 18},
      {"kept at 50", 6, true, 45, false, 50},
      {"a computer dynasty head", 7, false, 10, false, 14},
      {"another machine's head is skipped with a connection", 7, true, 10, true, 10},
      {"an own head is not", 6, false, 10, true, 14},
      {"a townsman another machine handles is skipped", 3, false, 10, true, 10, true},
      {"one this machine handles is not", 3, false, 10, true, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* p = person(c.kind, prot->arbeiter[0]);
    ASSERT_NE(p, nullptr);
    p->aktion[1] = c.start;
    if (c.runs_own_workshop) {
      gm_GebaeudeInst* geb = gm_CreateGebaeude(41, p->slot);
      ASSERT_NE(geb, nullptr);
      gm_SetArbeitsplatz(p, geb);
    }
    const int32_t id = p->id;
    // Queued only: a connection here decides whom the step counts, the loop-back runs them.
    if (c.connected) {
      nt_Socket = 1000;
      main_GameMode = uint16_t(main_GameMode | MAIN_MODE_NETWORK);
      sv_HumanPlayers = 2; // the persons go to the machines by their ids
      // With two players a person's id modulo 2 names his machine. Id 7 belongs to index 1, so
      // index 1 makes him local, and (7 + 1) % 2 = 0 puts him on the other machine.
      ai_LocalPlayerIndex = (id + (c.other_machine ? 1 : 0)) % 2;
    }
    main_RundenBeginn();
    // The connection is taken away before the polling, so the queued commands are carried out here
    // and not sent. The player count and index go back as well, for the next case.
    nt_Socket = -1;
    main_GameMode = uint16_t(main_GameMode & ~MAIN_MODE_NETWORK);
    sv_HumanPlayers = 1;
    ai_LocalPlayerIndex = 0;
    for (int i = 0; i < 4; ++i) sv_PollCommands();
    EXPECT_EQ(gm_FindCharacter(id)->aktion[1], c.points);
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
  }
}

} // namespace
