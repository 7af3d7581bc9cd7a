// The mission windows over the demo data's forms and texts, with the speech and the outro
// movie recorded: the level choice, the mission list and its presentation, the success
// sequence, the next-level choice, and the result screens with their message 10 through the
// single-player command layer (a network game's connection stands in by a socket number that
// is never written to: its screens are driven up to the point where they send or wait).
#include <cstring>
#include <string>
#include <vector>

#include "display/io_text.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "shell/game_run.h"
#include "shell/missions/main_auftrag.h"
#include "shell/sv_ops.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/net/net.h"

namespace {

using namespace menu_test;

// Each scripted step names the window it is meant for by one of these ids, so a key lands in the
// list or in the description on purpose and the order of the steps also proves the order of the
// windows.
const sv_ScreenId kLevels = sv_ScreenIdOf(main_ChooseAuftragLevel);
const sv_ScreenId kList = sv_ScreenIdOf(main_ChooseAuftrag);
const sv_ScreenId kGive = sv_ScreenIdOf(main_ShowAuftragVergabe);
const sv_ScreenId kShow = sv_ScreenIdOf(main_ShowAuftragTyp);
const sv_ScreenId kNext = sv_ScreenIdOf(main_ChooseNextLevel);
const sv_ScreenId kResult = sv_ScreenIdOf(main_ShowAuftragResult);
const sv_ScreenId kOver = sv_ScreenIdOf(main_AuftragBeendet);

constexpr int32_t kPlayerId = 4711, kOtherId = 4712;
constexpr int32_t kFakeSocket = 1000;
// The result screens' word: the window system's input, no command poll (nothing answers).
constexpr int32_t kWord = SV_MF_2D_INPUT;

// The recording speech: every line started by name (a variation as "#n"), the stops, the
// bank's loads and releases; a started line plays on while `hold` is set.
struct Speech {
  std::vector<std::string> played;
  int32_t stops = 0, loads = 0, kills = 0;
  bool hold = false;
  bool library = true;
};
// The recorder is global because the fake operations below are lambdas without captures and can
// reach nothing else.
Speech g_speech;
int32_t g_outros = 0;
// Only the addresses of the two tokens matter: they are non-null handles for a voice and a bank,
// and the fakes never read through them.
alignas(8) char g_voice_token[8];
alignas(8) char g_bank_token[8];

const main_AuftragOps kFakeOps = {
    .load_bank = [](const char*, int32_t) {
      ++g_speech.loads;
      return reinterpret_cast<tp_sb_bank*>(g_bank_token);
    },
    .kill_bank = [](tp_sb_bank*) {
      ++g_speech.kills;
      return int32_t(0);
    },
    .play_voice = [](int32_t, tp_sb_bank*, const char* stem, int32_t variation) {
      std::string name = stem;
      // A negative variation means a line with a name of its own and gets no suffix. Variation 2
      // of AUFTRAEGE_ALLGEMEIN is recorded as "AUFTRAEGE_ALLGEMEIN#2".
      if (variation >= 0) name += "#" + std::to_string(variation);
      g_speech.played.push_back(name);
      return reinterpret_cast<tp_sb_voice*>(g_voice_token);
    },
    .is_playing = [](const tp_sb_voice*) { return g_speech.hold ? int32_t(-1) : int32_t(0); },
    .stop_sample = [](tp_sb_voice*, int32_t) { ++g_speech.stops; },
    .library_active = [] { return g_speech.library ? int32_t(1) : int32_t(0); },
};

// The visible text buttons: their count, and the one of a label.
int32_t Buttons() {
  int32_t n = 0;
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i)
    n += d2_Objs[i].in_use && !d2_Objs[i].hidden && d2_Objs[i].kind == D2_OBJ_TEXTBUTTON;
  return n;
}
// Looks the text up by its number, so the tests do not depend on the label's wording. An empty
// label is refused, as it would match the first visible object without one. Null means no match.
const d2_Obj* ButtonOf(int32_t text) {
  char label[D2_LABEL_SIZE] = "";
  io_TextBuffer(label, sizeof label, text);
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i)
    if (d2_Objs[i].in_use && !d2_Objs[i].hidden && label[0] && !std::strcmp(d2_Objs[i].label, label))
      return &d2_Objs[i];
  return nullptr;
}
void ClickOn(const d2_Obj* o) {
  if (!o) {
    ADD_FAILURE() << "no such button";
    return;
  }
  // The cursor moves to the button's centre first, then the press and the release are injected as
  // two events.
  host_InputSetCursorPos(host_WindowMain(), o->x + o->width / 2, o->y + o->height / 2);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  g_wait = 3;
}

// -1 means that the probe never ran, which tells it apart from a window without buttons.
int32_t g_buttons = -1;
void CountButtons() { g_buttons = Buttons(); }

// The next-level choice as seen: its options' disabled flags (one bit each) and the selection.
int32_t g_disabled = -1, g_selected = -1;
// Bit k stands for the k-th visible text button in table order. Disabled buttons count too, so the
// options keep their positions: 0b0000110 means that the second and third options are disabled.
void LookAtNext() {
  g_disabled = 0;
  g_selected = -1;
  int32_t k = 0;
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i) {
    const d2_Obj& o = d2_Objs[i];
    if (!o.in_use || o.hidden || o.kind != D2_OBJ_TEXTBUTTON) continue;
    if (o.disabled) g_disabled |= 1 << k;
    ++k;
  }
  // The window's radio group is recognised by its number of options alone; if there is none, the
  // selection stays -1.
  for (const d2_RadioGroup& r : d2_RadioGroups)
    if (r.count == MAIN_NEXT_OPTIONS) g_selected = r.selected;
}

class AuftragWindows : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // A fatal failure in the base fixture only leaves the base's own function, so it has to be
    // checked here before more is built on it.
    if (HasFatalFailure()) return;
    nt_Reset();
    cm_Start();
    ASSERT_EQ(cm_Init(), 1);
    gm_ClearCharacters();
    main_ClearAuftraege();
    main_AuftragPending = -1;
    main_AuftragSeed = 99;
    main_QuitGame = 0;
    g_speech = {};
    g_outros = 0;
    g_buttons = g_disabled = g_selected = -1;
    main_AuftragOp = kFakeOps;
    sv_Op.main_PlayOutro = [] { ++g_outros; };
  }
  void TearDown() override {
    // The speech is released while the fakes are still installed, so that a bank token handed out
    // by the fake load does not reach the real functions.
    main_ReleaseAuftragSpeech();
    main_ResetAuftragOps();
    // The made-up socket number is dropped before the command layer and the network are shut down,
    // so neither of them sees it as a connection.
    nt_Socket = -1;
    nt_ConnLost = 0;
    cm_Close();
    nt_Reset();
    main_ClearAuftraege();
    main_AuftragPending = -1;
    main_QuitGame = 0;
    gm_CurrentPlayer = nullptr;
    gm_ClearCharacters();
    MenuTest::TearDown();
  }
  // Fills the table entry in place and returns a pointer into gm_Characters, which
  // gm_ClearCharacters makes stale. The slot is both the index and the entry's own field. Kind 6
  // is what the level choice counts as a human.
  static gm_Character* Human(uint16_t slot, int32_t id) {
    gm_Character& c = gm_Characters[slot];
    c.slot = slot;
    c.id = id;
    c.kind = 6;
    return &c;
  }
  // The local player with a mission of the type, its success pending through message 8.
  void Succeeded(int32_t type) {
    gm_CurrentPlayer = Human(0, kPlayerId);
    // The mode follows from the type's row, as when the player had chosen that level: type 1 gives
    // 0, type 13 gives 2 and type 21 gives 3.
    main_AuftragModus = int8_t(main_GetAuftragTyp(type)->level);
    ASSERT_NE(main_AllocAuftrag(kPlayerId, type), nullptr);
    // Message 8 carries the player's id in its first four bytes; the rest stays zero. Once it is
    // executed, main_AuftragPending holds that id, which is the state the result screens start
    // from.
    uint8_t data[CM_SYSMSG_DATA] = {};
    std::memcpy(data, &kPlayerId, 4);
    ASSERT_EQ(main_WaitRequest(cm_RequestSysMessage(8, data)), CM_STATE_DONE);
    ASSERT_EQ(main_AuftragPending, kPlayerId);
  }
};

TEST_F(AuftragWindows, TheLevelChoiceOffersASeventhOptionOnlyToSeveralHumans) {
  struct Case {
    int32_t humans;
    int32_t buttons; // the options and the back member
  };
  for (const Case c : {Case{1, 7}, Case{2, 8}}) {
    SCOPED_TRACE(c.humans);
    gm_ClearCharacters();
    for (int32_t i = 0; i < c.humans; ++i) Human(uint16_t(i), 100 + i);
    // SetUp runs once for the whole test, so each pass of the loop has to reset the script, its
    // position and the frame count itself.
    g_steps.clear(), g_next = 0, g_frames = 0, g_timed_out = false, g_buttons = -1;
    Probe(kLevels, CountButtons);
    Key(kLevels, kEscape);
    EXPECT_EQ(main_ChooseAuftragLevel(), MAIN_AUFTRAG_CANCELLED);
    ExpectAllPlayed();
    EXPECT_EQ(g_buttons, c.buttons);
  }
}

TEST_F(AuftragWindows, TheLevelChoiceSetsTheModeAndTakesTheMissionOfTheList) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t result;
    int8_t mode;
  };
  // The choice opens on "no mission", with level 0 and level 1 below it, and Up from there wraps
  // to the back member. Two Downs therefore reach level 1, whose first mission is type 5.
  // Cancelling the list leads back to the level choice, where Return gives 0 again because "no
  // mission" is selected anew.
  const std::vector<Case> cases = {
      {"no mission", {{kLevels, KEY, kReturn}}, 0, MAIN_AUFTRAG_NONE},
      {"back", {{kLevels, KEY, kUp}, {kLevels, KEY, kReturn}}, MAIN_AUFTRAG_CANCELLED, MAIN_AUFTRAG_NONE},
      {"level 1, its first mission",
       {{kLevels, KEY, kDown}, {kLevels, KEY, kDown}, {kLevels, KEY, kReturn}, {kList, KEY, kReturn},
        {kGive, KEY, kReturn}},
       5, 1},
      {"level 0, the list cancelled, then no mission",
       {{kLevels, KEY, kDown}, {kLevels, KEY, kReturn}, {kList, KEY, kEscape}, {kLevels, KEY, kReturn}},
       0, MAIN_AUFTRAG_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left its level here, and a case must not pass on the mode of the
    // one before.
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    g_steps = c.steps, g_next = 0, g_frames = 0, g_timed_out = false;
    EXPECT_EQ(main_ChooseAuftragLevel(), c.result);
    ExpectAllPlayed();
    EXPECT_EQ(main_AuftragModus, c.mode);
  }
}

TEST_F(AuftragWindows, CancellingTheDescriptionKeepsTheListOpenAndItsSpeechStops) {
  g_speech.hold = true; // every line still plays when its window closes
  Key(kList, kReturn);  // the first mission of level 1 (type 5)
  Key(kGive, kEscape);
  Probe(kList, CountButtons);
  // A single Down is enough to reach type 6, which shows that the list kept its selection on the
  // first mission while the description was open.
  Key(kList, kDown);
  Key(kList, kReturn); // the second (type 6)
  Key(kGive, kReturn);
  EXPECT_EQ(main_ChooseAuftrag(1), 6);
  ExpectAllPlayed();
  EXPECT_EQ(g_buttons, 8) << "the eight missions of level 1";
  const std::vector<std::string> lines = {"_AUFTRAEGE_VERGABE_HS_00", "_AUFTRAEGE_VERGABE_HS_03"};
  EXPECT_EQ(g_speech.played, lines);
  // One stop for each description, the cancelled one and the accepted one, since both close with
  // their line still playing.
  EXPECT_EQ(g_speech.stops, 2);
  EXPECT_EQ(g_speech.loads, 1) << "the bank is loaded when a window first speaks";
}

TEST_F(AuftragWindows, TheNextLevelChoiceDisablesTheLowerLevels) {
  struct Case {
    int32_t level;
    int32_t disabled; // bits of the seven options
    int32_t selected;
  };
  // Option 0 is no further mission, options 1 to 5 are levels 0 to 4 and option 6 ends the game.
  // Level 2 thus disables bits 1 and 2 and preselects option 3. Levels 5 and 255 leave no level to
  // choose, so bits 1 to 5 are set and option 0 is selected.
  for (const Case c : {Case{5, 0b0111110, 0}, Case{2, 0b0000110, 3}, Case{255, 0b0111110, 0}}) {
    SCOPED_TRACE(c.level);
    g_steps.clear(), g_next = 0, g_frames = 0, g_timed_out = false;
    Probe(kNext, LookAtNext);
    // As many Ups as the preselected index lead back to option 0, so Return gives 0 in every case.
    for (int32_t i = 0; i < c.selected; ++i) Key(kNext, kUp);
    Key(kNext, kReturn);
    // A level is set beforehand, so that the check for no mode below proves that the choice
    // overwrote it.
    main_AuftragModus = 3;
    EXPECT_EQ(main_ChooseNextLevel(c.level), 0);
    EXPECT_EQ(g_disabled, c.disabled);
    EXPECT_EQ(g_selected, c.selected);
    EXPECT_EQ(main_AuftragModus, MAIN_AUFTRAG_NONE);
  }
}

TEST_F(AuftragWindows, TheSuccessSequenceWaitsOnEachLineOrWithoutTheLibraryOnTheTicks) {
  struct Case {
    bool library;
    int32_t min_frames, max_frames;
  };
  const main_AuftragTypRow* row = main_GetAuftragTyp(1);
  // With the library and no line held, each of the four lines needs at least one frame. Without
  // it, each line waits the full MAIN_AUFTRAG_WAIT_TICKS instead. The 40 extra frames are slack.
  // The lines are requested in both cases, so the same four are recorded.
  for (const Case c : {Case{true, 4, 40}, Case{false, 4 * MAIN_AUFTRAG_WAIT_TICKS, 4 * MAIN_AUFTRAG_WAIT_TICKS + 40}}) {
    SCOPED_TRACE(c.library);
    g_speech = {};
    g_speech.library = c.library;
    g_steps.clear(), g_next = 0, g_frames = 0, g_timed_out = false;
    main_AuftragErfolg(row, kWord);
    EXPECT_GE(g_frames, c.min_frames);
    EXPECT_LE(g_frames, c.max_frames);
    const std::vector<std::string> lines = {"AUFTRAEGE_ALLGEMEIN#0", "AUFTRAEGE_ALLGEMEIN#1", "AUFTRAEGE_ALLGEMEIN#2",
                                            "_AUFTRAEGE_ERFOLG_HS_03"};
    EXPECT_EQ(g_speech.played, lines);
  }
}

// The single-player result of a level-0 mission: the next level (1) is preselected.
TEST_F(AuftragWindows, TheSinglePlayerResultSendsTheDecisionAsMessage10) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int8_t mode;
    uint8_t quit;        // message 10's end flag: the game ends
    int32_t new_type;    // the player's mission afterwards, 0 none
  };
  // The choice starts on option 2, level 1. Two Ups reach option 0, no further mission; four Downs
  // reach option 6, the end of the game; Return alone opens the list of level 1, whose first
  // mission is type 5.
  const std::vector<Case> cases = {
      {"no further mission", {{kNext, KEY, kUp}, {kNext, KEY, kUp}, {kNext, KEY, kReturn}}, MAIN_AUFTRAG_NONE, 0, 0},
      {"end the game",
       {{kNext, KEY, kDown}, {kNext, KEY, kDown}, {kNext, KEY, kDown}, {kNext, KEY, kDown}, {kNext, KEY, kReturn}},
       MAIN_AUFTRAG_NONE, 1, 0},
      {"a mission of level 1", {{kNext, KEY, kReturn}, {kList, KEY, kReturn}, {kGive, KEY, kReturn}}, 1, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_ClearAuftraege();
    main_QuitGame = 0;
    g_outros = 0;
    // This also sets the mode back to level 0, which the preselection of level 1 depends on.
    Succeeded(1);
    g_steps = c.steps, g_next = 0, g_frames = 0, g_timed_out = false;
    main_ShowAuftragResult(kWord);
    ExpectAllPlayed();
    EXPECT_EQ(main_AuftragPending, -1) << "message 10 done";
    EXPECT_EQ(main_AuftragModus, c.mode);
    EXPECT_EQ(main_QuitGame, c.quit);
    EXPECT_EQ(g_outros, 1);
    const main_AuftragRec* rec = main_FindAuftrag(kPlayerId);
    // A missing record counts as type 0, so a player without a mission and a new mission are
    // checked by the same line.
    EXPECT_EQ(rec ? rec->type : 0, c.new_type);
    EXPECT_FALSE(main_AuftragWindowOpen());
  }
}

TEST_F(AuftragWindows, ANetworkResultOffersAFurtherMissionOnlyBelowLevel3AndEndsTheGameOnALostConnection) {
  struct Case {
    int32_t type;
    int32_t buttons;
  };
  // Below level 3 there is one button more, the one for a further mission: three at level 2, two
  // at level 3.
  for (const Case c : {Case{13, 3}, Case{21, 2}}) { // levels 2 and 3
    SCOPED_TRACE(c.type);
    main_ClearAuftraege();
    main_QuitGame = 0;
    nt_ConnLost = 0;
    Succeeded(c.type);
    // The socket is set only after Succeeded, because its message 8 has to be executed by the
    // single-player layer.
    nt_Socket = kFakeSocket;
    g_steps.clear(), g_next = 0, g_frames = 0, g_timed_out = false;
    Probe(kResult, CountButtons);
    Probe(kResult, [] {
      // The loss is flagged before the click, so the decision already meets a broken connection
      // and nothing has to be sent over the made-up socket.
      nt_ConnLost = 1; // the connection breaks while the player decides
      ClickOn(ButtonOf(MAIN_TXT_RESULT_STOP));
    });
    main_ShowAuftragResult(kWord);
    nt_Socket = -1;
    ExpectAllPlayed();
    EXPECT_EQ(g_buttons, c.buttons);
    EXPECT_EQ(g_outros, 0) << "no outro in a network game";
    EXPECT_EQ(main_QuitGame, 1);
    EXPECT_EQ(main_AuftragPending, -1);
    EXPECT_EQ(main_FindAuftrag(kPlayerId), nullptr);
  }
}

TEST_F(AuftragWindows, AWatchingScreenClosesOnMessage10OrALostConnection) {
  struct Case {
    const char* name;
    bool shared;
    bool lost;
    std::vector<Step> after; // the screens that follow
    uint8_t quit;
  };
  const std::vector<Case> cases = {
      {"levels, decided", false, false, {}, 0},
      {"levels, connection lost", false, true, {}, 1},
      {"shared, a further mission", true, false, {{kShow, KEY, kReturn}}, 0},
      {"shared, the missions over", true, false, {{kOver, KEY, kReturn}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_ClearAuftraege();
    main_QuitGame = 0;
    nt_ConnLost = 0;
    gm_ClearCharacters();
    gm_CurrentPlayer = Human(0, kPlayerId);
    Human(1, kOtherId);
    main_AuftragModus = c.shared ? MAIN_AUFTRAG_GEMEINSAM : 1;
    if (c.shared) main_SetSharedAuftrag(kOtherId, 43);
    // The pending success belongs to the other player, which makes the local one a watcher who can
    // only wait for the decision.
    main_AuftragPending = kOtherId;
    nt_Socket = kFakeSocket;
    g_speech = {};
    g_steps.clear(), g_next = 0, g_frames = 0, g_timed_out = false;
    // The probe is a lambda without captures, so it can read the case only through statics. They
    // are assigned separately because a static's initialiser would run for the first case only.
    static bool lost, further;
    lost = c.lost;
    // The first following screen is looked at only in the shared cases, as the list is empty in
    // the others.
    further = c.shared && c.after[0].screen == kShow;
    Probe(kResult, [] {
      // Here the pending id is left as it is: on a lost connection the screen itself has to clear
      // it and end the game, as checked below.
      if (lost) {
        nt_ConnLost = 1;
        return;
      }
      // Message 10 as every machine executes it: record 0 becomes the new type or none.
      main_AuftragPending = -1;
      // Type 44 leads to the screen that shows the new mission, type 0 to the one that says the
      // missions are over. With separate levels nothing is set and the screen just closes.
      if (main_AuftragModus == MAIN_AUFTRAG_GEMEINSAM) main_SetSharedAuftrag(kPlayerId, further ? 44 : 0);
    });
    // The following screens are queued behind the probe, since they open only once it has let the
    // result screen close.
    for (const Step& s : c.after) g_steps.push_back(s);
    main_ShowAuftragResult(kWord);
    nt_Socket = -1;
    ExpectAllPlayed();
    EXPECT_EQ(main_QuitGame, c.quit);
    EXPECT_EQ(main_AuftragPending, -1);
    EXPECT_EQ(g_speech.played.empty(), !c.shared) << "the watchers of the shared mode see the success too";
    EXPECT_EQ(g_speech.kills, c.shared ? 1 : 0) << "the bank goes after a shared result";
  }
}

} // namespace
