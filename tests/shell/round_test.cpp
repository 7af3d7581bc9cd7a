// The round loop on the demo town, headless: a new single-player game played for three
// rounds, its start money, the end of the game at round 800 and what the game's exit leaves.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "actions/he_apevent.h"
#include "actions/he_event.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "display/io_layout.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_savegame.h"
#include "locations/init_scene.h"
#include "panels/ob_karte.h"
#include "platform/path.h"
#include "scripts/cut.h"
#include "shell/ingame/sv_scroll.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

int32_t g_day_end_boxes = 0;
int32_t (*g_real_confirm)(int32_t, int32_t) = nullptr;

struct DayLog {
  std::set<int32_t> rounds;          // game rounds seen on the game screen
  std::vector<gm_Date> first_seen;   // the first game-screen date of each round
  int32_t beyond = 0;                // seconds past 23:00 at most
  int32_t game_frames = 0;
  int32_t bar_hidden_frames = 0;     // game-screen frames without the event bar
  int32_t message_requested = -1;    // the frame a message to the player was sent
  int32_t message_shown = -1;        // the frame it stood in the event bar
  bool ap_event_registered = false;
  int32_t reports_listing_it = 0;    // day reports that list the player's action-point event
  bool row_registered = false;       // a building event of the player's round account
  int32_t reports_listing_row = 0;   // day reports that list it with its value
};

TEST_F(RoundGame, ThreeRoundsOfANewGame) {
  DayLog log;
  static DayLog* g_log = nullptr;
  g_log = &log;
  g_day_end_boxes = 0;
  g_real_confirm = sv_Op.sv_MessageBoxConfirm;
  sv_Op.sv_MessageBoxConfirm = [](int32_t text, int32_t flags) {
    if (text == SV_TXT_DAY_END) ++g_day_end_boxes;
    return g_real_confirm(text, flags);
  };
  roundt::g_observer = [] {
    DayLog& l = *g_log;
    // The day report lists the player's action-point events with their reasons.
    const sv_ScreenId top = sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0;
    if (top == sv_ScreenIdOf(main_SpielerTag) && sv_ScrollForm >= 0 && l.ap_event_registered) {
      const d2_Win* w = d2_GetWin(d2_GetFormWin(sv_ScrollForm, 1));
      if (w && w->text && std::strstr(w->text, "Lessons with the scribe") && std::strstr(w->text, "-2")) {
        ++l.reports_listing_it;
        l.ap_event_registered = false; // one count a day
      }
    }
    if (top == sv_ScreenIdOf(main_SpielerTag) && sv_ScrollForm >= 0 && l.row_registered) {
      const d2_Win* w = d2_GetWin(d2_GetFormWin(sv_ScrollForm, 1));
      if (w && w->text && std::strstr(w->text, "Roof repairs$R250")) {
        ++l.reports_listing_row;
        l.row_registered = false;
      }
    }
    if (!InGameScreen()) return;
    if (!l.row_registered && l.reports_listing_row == 0 && gm_CurrentPlayer) {
      he_GebEvent& e = he_GebEvents[HE_GEB_EVENTS - 1]; // the last row, as a saved game may hold it
      e = {};
      e.key = 1;
      e.age = 3;
      e.active = 1;
      e.building = gm_CurrentPlayer->slot;
      e.value = 250;
      std::snprintf(e.text, sizeof e.text, "%s", "Roof repairs");
      l.row_registered = true;
    }
    if (!l.ap_event_registered && l.reports_listing_it == 0 && gm_CurrentPlayer)
      l.ap_event_registered = he_RegisterApEvent(gm_CurrentPlayer->slot, "Lessons with the scribe", 0, -2) != nullptr;
    ++l.game_frames;
    if (he_EventBarShown < 0) ++l.bar_hidden_frames;
    if (l.message_requested < 0 && gm_CurrentPlayer) {
      EXPECT_GE(he_MessageBox(gm_CurrentPlayer->id, -1, "Welcome to town", 0, 1412), 0);
      l.message_requested = l.game_frames;
    } else if (l.message_shown < 0 && he_EventBar[0].action) {
      l.message_shown = l.game_frames;
    }
    const gm_Date d = gm_CurrentDate;
    if (l.rounds.insert(d.round).second) {
      l.first_seen.push_back(d);
      if (l.rounds.size() == 3) main_Runde = MAIN_MAX_ROUNDS - 1; // this round is the last
    }
    if (d.hour >= 23) {
      const int32_t past = (d.hour - 23) * 3600 + d.minute * 60 + d.second;
      if (past > l.beyond) l.beyond = past;
    }
  };
  // The file system writes new names in its own case: the name on disk is looked up each time.
  const std::string autosave_name = std::string(VOBRA_GAMEDATA_BASE) + "Saves/Autosave.SAV";
  char autosave[PATH_MAX_LEN];
  ASSERT_GT(path_Resolve(autosave_name.c_str(), autosave, sizeof autosave), 0);
  std::remove(autosave); // this game's own save, not one an earlier run left
  ASSERT_EQ(main_Runde, 0);
  main_RunGame(0);

  EXPECT_EQ(log.rounds.size(), 3u);
  for (const gm_Date& d : log.first_seen) {
    const int32_t round = d.round, hour = d.hour, seconds = d.minute * 60 + d.second;
    SCOPED_TRACE(round);
    EXPECT_EQ(hour, 6); // each morning starts at 06:00 (the first frame may add one step)
    EXPECT_LE(seconds, 50);
  }
  EXPECT_LE(log.beyond, 50) << "the clock passed 23:00 by more than one step";
  EXPECT_EQ(g_day_end_boxes, 3);
  // The day report and the round end each waited once a day for Return.
  EXPECT_GE(roundt::g_return_presses, 6);
  EXPECT_EQ(main_Runde, MAIN_MAX_ROUNDS);
  // About 1224 frames a day at speed 0.
  EXPECT_GT(log.game_frames, 3 * 1200);
  EXPECT_LT(log.game_frames, 3 * 1300);
  EXPECT_EQ(log.bar_hidden_frames, 0); // the event bar is shown for the player's day
  // A message to the player enters the bar within a few frames of the game screen.
  EXPECT_GT(log.message_shown, log.message_requested);
  EXPECT_LT(log.message_shown, log.message_requested + 30);
  EXPECT_EQ(log.reports_listing_it, 1); // the next morning's report, before the event ages out
  EXPECT_EQ(log.reports_listing_row, 1); // and the row of his round account with its value
  ASSERT_GT(path_Resolve(autosave_name.c_str(), autosave, sizeof autosave), 0);
  EXPECT_TRUE(ftree_Exists(autosave));

  // The game's exit leaves nothing behind.
  EXPECT_EQ(main_InGame, 0);
  EXPECT_EQ(gm_CurrentPlayer, nullptr);
  EXPECT_EQ(main_LocalPlayer, MAIN_NO_PLAYER);
  for (const gm_Character& c : gm_Characters) EXPECT_EQ(int32_t(c.slot), int32_t(GM_SLOT_NONE));
  for (int32_t i = 0; i < GM_MAX_GEBAEUDE; ++i) EXPECT_EQ(int32_t(lpGebaeudeINST[i].prototype), 0) << i;
  for (int32_t i = 0; i < GM_MAX_OBJEKTE; ++i) ASSERT_EQ(int32_t(lpObjekteINST[i].prototype), 0) << i;
  EXPECT_EQ(he_OrderCount(), 0);
  EXPECT_EQ(he_EventBarForm, -1);
  EXPECT_EQ(tb_PauseFunction(main_ClockProc, 0), 0); // no longer on the time base
  g_log = nullptr;
}

} // namespace

namespace {

std::vector<int32_t> g_started; // types of the town's actions created

TEST_F(RoundGame, ANewGameStartsTheTownsLongRunningActionsOnce) {
  static bool recording = false;
  recording = false;
  g_started.clear();
  roundt::g_observer = [] {
    // After the game's action records are set up: the types record their creations.
    if (main_InGame && !recording) {
      recording = true;
      for (int32_t type : {107, 109, 122})
        he_Register(type, [](HE* a) { g_started.push_back(a->type); }, he_RunNone);
    }
    if (InGameScreen()) main_Runde = MAIN_MAX_ROUNDS - 1; // one day
  };
  main_RunGame(0);
  std::sort(g_started.begin(), g_started.end());
  EXPECT_EQ(g_started, (std::vector<int32_t>{107, 109, 122}));
}

struct EndLog {
  bool lent = false;
  std::string column; // the round end's second column
  std::string account; // and its first
};
EndLog* g_end = nullptr;

TEST_F(RoundGame, TheRoundEndListsTheDaysInterestOfficeTaxesAndDebts) {
  EndLog log;
  g_end = &log;
  // The second office's tax, and debts of kinds 2 and 5.
  main_RoundOp.amt_OfficeTax = [](uint16_t, int32_t index, int32_t* office) {
    *office = index == 1 ? 3 : 0;
    return index == 1 ? 250 : 0;
  };
  main_RoundOp.stadt_Debt = [](uint16_t, int32_t kind, int32_t* rate) {
    *rate = kind == 2 ? 7 : 4;
    return kind == 2 ? 1200 : kind == 5 ? 30 : 0;
  };
  roundt::g_observer = [] {
    EndLog& l = *g_end;
    const sv_ScreenId top = sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0;
    if (top == sv_ScreenIdOf(main_RundenEnde) && sv_ScrollForm >= 0 && l.column.empty()) {
      const d2_Win* w3 = d2_GetWin(d2_GetFormWin(sv_ScrollForm, 3));
      const d2_Win* w1 = d2_GetWin(d2_GetFormWin(sv_ScrollForm, 1));
      if (w3 && w3->text) l.column = w3->text;
      if (w1 && w1->text) l.account = w1->text;
    }
    if (!InGameScreen() || l.lent || !gm_CurrentPlayer) return;
    l.lent = true;
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
    gm_CurrentPlayer->aktion[GM_AKTION_EINNAHMEN] = 777; // the day's income; nothing spent
    gm_CurrentPlayer->aktion[GM_AKTION_AUSGABEN] = 0;
    // A loan of 10000 at 5 % from a building someone else runs; the credit stays alive.
    he_Register(35, he_AllocNone, he_RunNone);
    const gm_GebaeudeInst* bank = nullptr;
    for (int32_t i = 0; i < GM_MAX_GEBAEUDE && !bank; ++i) {
      const gm_GebaeudeInst& g = lpGebaeudeINST[i];
      if (g.prototype && g.betreiber != gm_CurrentPlayer->slot && gm_CharacterAt(g.besitzer)) bank = &g;
    }
    ASSERT_NE(bank, nullptr);
    HE_request r = {};
    r.type = 35;
    r.person_id = gm_CharacterAt(bank->besitzer)->id;
    r.owner = bank->id;
    r.flags = 0x12;
    r.start_date = gm_CurrentDate;
    for (int32_t& q : r.participant) q = -1;
    const int32_t principal = 10000, rate = 5;
    std::memcpy(r.data + 0, &bank->id, 4);
    std::memcpy(r.data + 4, &gm_CurrentPlayer->id, 4);
    std::memcpy(r.data + 8, &principal, 4);
    std::memcpy(r.data + 20, &rate, 4);
    EXPECT_GE(cm_RequestAllocHE(&r), 0);
  };
  main_RunGame(0);
  g_end = nullptr;
  EXPECT_TRUE(log.lent);
  EXPECT_NE(log.column.find("Interest on your loans"), std::string::npos) << log.column;
  EXPECT_NE(log.column.find("$R-500"), std::string::npos) << log.column;
  EXPECT_NE(log.column.find("Running costs"), std::string::npos) << log.column;
  EXPECT_NE(log.column.find("Taxes of your office"), std::string::npos) << log.column;
  const std::string percent(1, IO_CHAR_PERCENT);
  EXPECT_NE(log.column.find("Guild members' tax 7" + percent + ":"), std::string::npos) << log.column;
  EXPECT_NE(log.column.find("Tithe 4" + percent + ":"), std::string::npos) << log.column;
  EXPECT_EQ(log.column.find("Income tax"), std::string::npos) << log.column; // none of that kind
  EXPECT_NE(log.account.find("Income today:$R777"), std::string::npos) << log.account;
  EXPECT_EQ(log.account.find("Spending today"), std::string::npos) << log.account;
  EXPECT_NE(log.account.find("Balance:$R777"), std::string::npos) << log.account; // the day's, before the rest
  EXPECT_NE(log.account.find("Balance"), std::string::npos) << log.account;
  EXPECT_NE(log.account.find("Money left"), std::string::npos) << log.account;
}

// A day on which nothing moved: the player runs nothing, earns and spends nothing.
TEST_F(RoundGame, AQuietDaysAccountSaysSoOnceAndNoAmountReadsMinusZero) {
  EndLog log;
  g_end = &log;
  roundt::g_observer = [] {
    EndLog& l = *g_end;
    const sv_ScreenId top = Top();
    if (top == sv_ScreenIdOf(main_RundenEnde)) {
      if (sv_ScrollForm >= 0 && l.column.empty()) {
        const d2_Win* w3 = d2_GetWin(d2_GetFormWin(sv_ScrollForm, 3));
        const d2_Win* w1 = d2_GetWin(d2_GetFormWin(sv_ScrollForm, 1));
        if (w3 && w3->text) l.column = w3->text;
        if (w1 && w1->text) l.account = w1->text;
      }
      return;
    }
    gm_Character* p = gm_CurrentPlayer;
    if (!p) return;
    if (InGameScreen()) main_Runde = MAIN_MAX_ROUNDS - 1; // one day
    p->aktion[GM_AKTION_EINNAHMEN] = p->aktion[GM_AKTION_AUSGABEN] = 0;
    for (int32_t i = 0; i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype && lpGebaeudeINST[i].betreiber == p->slot) lpGebaeudeINST[i].betreiber = GM_SLOT_NONE;
  };
  main_RunGame(0);
  g_end = nullptr;
  ASSERT_FALSE(log.account.empty());
  const std::string zero = "Nothing was earned or spent today.$A";
  const size_t first = log.account.find(zero);
  ASSERT_NE(first, std::string::npos) << log.account;
  EXPECT_EQ(log.account.find(zero, first + 1), std::string::npos) << log.account; // the day's only
  const size_t balance = log.account.find("Balance:$R0");
  EXPECT_NE(balance, std::string::npos) << log.account; // the final one, as an amount
  EXPECT_GT(balance, first) << log.account;
  EXPECT_EQ(log.account.find("Balance", balance + 1), std::string::npos) << log.account;
  EXPECT_EQ(log.account.find("grew"), std::string::npos) << log.account;
  EXPECT_EQ(log.account.find("shrank"), std::string::npos) << log.account;
  EXPECT_NE(log.column.find("Running costs:$R0"), std::string::npos) << log.column;
  EXPECT_EQ(log.column.find("-0"), std::string::npos) << log.column;
  EXPECT_EQ(log.account.find("-0"), std::string::npos) << log.account;
}

struct StatLog {
  int32_t day = 0;      // game-screen days seen
  int32_t round = -1;   // the round of the last one
  std::string account;  // the first round end's first column
  gm_DynRunde after{};  // the statistics on the second day's first frame
};
StatLog* g_stat = nullptr;

TEST_F(RoundGame, TheDynastysRoundStatisticsAreShownAndTotalledAtTheRoundEnd) {
  StatLog log;
  g_stat = &log;
  roundt::g_observer = [] {
    StatLog& l = *g_stat;
    gm_Character* p = gm_CurrentPlayer;
    gm_Dynastie* d = p ? gm_GetDynastie(p) : nullptr;
    if (!d) return;
    if (Top() == sv_ScreenIdOf(main_RundenEnde)) {
      const d2_Win* w1 = sv_ScrollForm >= 0 ? d2_GetWin(d2_GetFormWin(sv_ScrollForm, 1)) : nullptr;
      if (l.account.empty() && w1 && w1->text) l.account = w1->text;
      return;
    }
    if (InGameScreen() && gm_CurrentDate.round != l.round) {
      l.round = gm_CurrentDate.round;
      if (++l.day == 2) {
        l.after = d->runde;
        main_Runde = MAIN_MAX_ROUNDS - 1;
        // This machine's own: the state every machine compares leaves them out.
        const uint32_t crc = gm_StateCrc();
        d->runde.summe[GM_RUNDE_BESTECHUNGEN] += 7;
        d->runde.posten[0] = 3;
        EXPECT_EQ(gm_StateCrc(), crc);
        d->runde = l.after;
      }
    }
    if (l.day != 1 || !InGameScreen()) return; // the first day's game screen
    p->aktion[GM_AKTION_EINNAHMEN] = 300;
    p->aktion[GM_AKTION_AUSGABEN] = 100;
    d->runde.tag[GM_RUNDE_INVESTITIONEN] = 900;
    d->runde.summe[GM_RUNDE_INVESTITIONEN] = 50;
    d->runde.posten[GM_POSTEN_TILGUNG] = 55;
    d->runde.gesamt = 0;
  };
  main_RunGame(0);
  g_stat = nullptr;
  ASSERT_EQ(log.day, 2);
  EXPECT_NE(log.account.find("Investments:$R900"), std::string::npos) << log.account;
  EXPECT_NE(log.account.find("Credits repaid:$R55"), std::string::npos) << log.account;
  EXPECT_NE(log.account.find("Running total:$R200"), std::string::npos) << log.account;
  EXPECT_EQ(log.account.find("bribes"), std::string::npos) << log.account; // 0: not shown
  EXPECT_EQ(log.after.tag[GM_RUNDE_INVESTITIONEN], 0);
  EXPECT_EQ(log.after.summe[GM_RUNDE_INVESTITIONEN], 950);
  EXPECT_EQ(log.after.posten[GM_POSTEN_TILGUNG], 0);
  EXPECT_EQ(log.after.gesamt, 200);
}

// Between the game screen's end and the round end (the day's end box) a quick jump is still
// pending and the camera has moved: the round end ends the jump and keeps the outdoor view.
struct JumpLog {
  bool set_up = false;
  bool jump_pending = false;
  int32_t clears = 0;
  bool saved_view = false, saved_view_is_moved = false, jump_ended = false;
};
JumpLog* g_jump = nullptr;
d3_Object g_camera{};

// The town map's picture is loaded for the game of the demo town and freed at its end.
TEST_F(RoundGame, TheTownMapsPictureGoesWithItsGame) {
  static bool loaded;
  loaded = false;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  roundt::g_observer = [] {
    if (!InGameScreen()) return;
    loaded = ob_KartenBild != nullptr;
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  };
  main_RunGame(0);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(ob_KartenBild, nullptr);
}

TEST_F(RoundGame, TheRoundEndEndsAPendingQuickJumpAndKeepsTheOutdoorView) {
  JumpLog log;
  g_jump = &log;
  const auto real_get = gm_Hook.sv_GetQuickJump;
  const auto real_clear = gm_Hook.sv_ClearQuickJump;
  gm_Hook.sv_GetQuickJump = [](gm_GebaeudeInst** geb, gm_ObjektInst** room) {
    if (geb) *geb = nullptr;
    if (room) *room = nullptr;
    return g_jump->jump_pending;
  };
  gm_Hook.sv_ClearQuickJump = [] {
    ++g_jump->clears;
    g_jump->jump_pending = false;
  };
  roundt::g_observer = [] {
    JumpLog& l = *g_jump;
    gm_Character* p = gm_CurrentPlayer;
    if (!p) return;
    if (InGameScreen()) main_Runde = MAIN_MAX_ROUNDS - 1; // one day
    if (Top() == sv_ScreenIdOf(main_RundenEnde) && l.set_up && d3_MainCamera == &g_camera) {
      d3_Vec3 pos{}, angles{};
      l.saved_view = init_GetSavedCamera(p, &pos, &angles, nullptr);
      l.saved_view_is_moved = pos.x == 4321.0f && angles.y == 0.75f;
      l.jump_ended = !l.jump_pending;
      d3_MainCamera = nullptr;
      return;
    }
    // The demo town has no scene: a camera of the test's stands over it meanwhile.
    if (!l.set_up && !InGameScreen() && !d3_MainCamera && d3_CurrentUniverse == 0 && gm_CurrentDate.hour >= 23) {
      g_camera.pos.x = 4321.0f;
      g_camera.angles.y = 0.75f;
      d3_MainCamera = &g_camera;
      l.jump_pending = true;
      l.set_up = true;
    }
  };
  main_RunGame(0);
  if (d3_MainCamera == &g_camera) d3_MainCamera = nullptr;
  gm_Hook.sv_GetQuickJump = real_get;
  gm_Hook.sv_ClearQuickJump = real_clear;
  g_jump = nullptr;
  ASSERT_TRUE(log.set_up);
  EXPECT_TRUE(log.jump_ended);
  EXPECT_EQ(log.clears, 1);
  EXPECT_TRUE(log.saved_view);
  EXPECT_TRUE(log.saved_view_is_moved);
}

struct LoadLog {
  int32_t day_reports = 0;          // frames the day report waited on, by round below
  std::vector<int32_t> reports_before_round; // day reports seen before each new round's game screen
  std::vector<int32_t> ap_at_start;          // the player's action points on each round's first frame
  std::set<int32_t> rounds;
  bool saved = false;
  int32_t cutscene = -1;        // the one the new game saved
  bool cutscene_loaded = false; // and the loaded game held on its first frame
};
LoadLog* g_load = nullptr;

std::vector<uint8_t> cutscene_request() {
  std::vector<uint8_t> r(sizeof(cut_Cutscene), 0);
  cut_Cutscene c{};
  c.master = c.subject = -1;
  c.start = gm_CurrentDate;
  c.count = 1; // one participant who has left it
  for (int32_t& t : c.teilnehmer) t = -1;
  std::memcpy(r.data(), &c, sizeof c);
  return r;
}

int32_t cutscenes_in_use() {
  int32_t n = 0;
  for (const cut_Cutscene& c : cut_Cutscenes) n += c.id != -1;
  return n;
}

TEST_F(RoundGame, ALoadedGameSkipsItsFirstDayStart) {
  LoadLog log;
  g_load = &log;
  // A new game saved on its first game-screen frame, then ended. It starts without the
  // cutscene a game before it left, and saves one of its own.
  cut_AllocCutscene(cutscene_request().data());
  roundt::g_observer = [] {
    if (!InGameScreen() || g_load->saved) return;
    g_load->saved = true;
    EXPECT_EQ(cutscenes_in_use(), 0);
    g_load->cutscene = cut_AllocCutscene(cutscene_request().data())->id;
    EXPECT_EQ(ls_SaveGame("Saves\\Roundtest.SAV", "round test", LS_FLAG_SAVE), 1);
    g_load->ap_at_start.push_back(gm_CurrentPlayer ? gm_CurrentPlayer->aktion[1] : -1);
    main_QuitGame = 1;
    sv_CloseScreensTo(sv_ScreenIdOf(main_RunGame));
  };
  main_RunGame(0);
  ASSERT_TRUE(log.saved);
  ASSERT_EQ(log.ap_at_start.size(), 1u);
  const int32_t saved_ap = log.ap_at_start[0];

  // Loaded: two rounds.
  log.ap_at_start.clear();
  main_GameMode = MAIN_MODE_LOADED | MAIN_MODE_DECIDES;
  snprintf(main_LoadGameName, sizeof main_LoadGameName, "%s", "Saves\\Roundtest.SAV");
  roundt::g_frames = 0;
  roundt::g_observer = [] {
    LoadLog& l = *g_load;
    const sv_ScreenId top = Top();
    if (top == sv_ScreenIdOf(main_SpielerTag)) ++l.day_reports;
    if (!InGameScreen()) return;
    if (l.rounds.empty()) l.cutscene_loaded = cutscenes_in_use() == 1 && cut_FindCutscene(l.cutscene);
    if (l.rounds.insert(gm_CurrentDate.round).second) {
      l.reports_before_round.push_back(l.day_reports);
      l.ap_at_start.push_back(gm_CurrentPlayer ? gm_CurrentPlayer->aktion[1] : -1);
      if (l.rounds.size() == 2) main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  std::remove((std::string(VOBRA_GAMEDATA_BASE) + "Saves/Roundtest.SAV").c_str());
  ASSERT_EQ(log.rounds.size(), 2u);
  EXPECT_EQ(log.reports_before_round[0], 0); // no day report in the first round
  EXPECT_GT(log.reports_before_round[1], 0); // the second runs like a new game's
  EXPECT_EQ(log.ap_at_start[0], saved_ap);   // and no action points were granted
  EXPECT_TRUE(log.cutscene_loaded);          // the game's start kept the cutscene it read
  EXPECT_EQ(main_FailText, 0);
  g_load = nullptr;
}

} // namespace
