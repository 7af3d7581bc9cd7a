// The frame driver: the screen stack, the flag words against the steps they run, the command
// cadence on the manual time base, the inactive application, the status line and the quit
// request.
#include <string>
#include <vector>

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_date.h"
#include "engine3d/d3.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "ai/am_plan.h"
#include "locations/lc.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "shell/menus/menu_ops.h"
#include "shell/round_ops.h"
#include "host/sound.h"
#include "platform/sfx.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_status.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d3_tools/d3t.h"
#include "units/net/net.h"

namespace {

std::vector<std::string> g_ran;
bool Ran(const char* step) {
  for (const std::string& s : g_ran)
    if (s == step) return true;
  return false;
}

// Every step operation of interest records its name.
#define REC(entry, ...) sv_Op.entry = [](__VA_ARGS__) { g_ran.push_back(#entry); }
void InstallRecorder() {
  REC(he_UpdateEventBar);
  REC(he_RunEventBar);
  REC(evt_RunScripts);
  REC(sv_UpdateDayLight, const gm_Date*);
  REC(d3_RenderFrame);
  REC(sv_UpdateWeatherHour);
  REC(sv_HoverPick, int32_t);
  REC(sv_HandleObjects);
  REC(sv_ClickCommands);
  REC(sv_UpdateTooltip);
  REC(sv_RightClickStep, int32_t);
  REC(main_GameKeys);
  REC(ls_NetworkSave, const char*, const char*);
  REC(sv_NetworkSyncStatus, int32_t, const char*);
}
#undef REC

class Master : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    g_ran.clear();
    InstallRecorder();
    // The clock and its target as a new game has them, whatever ran before in this process.
    gm_ResetDate();
    cm_SetClockTarget(gm_CurrentDate);
  }
  void TearDown() override {
    if (commands) {
      cm_Close();
      nt_Reset();
    }
    main_InGame = 0;
    Shell::TearDown();
  }
  // The command layer in single-player mode.
  void StartCommands() {
    nt_Reset();
    cm_Start();
    ASSERT_EQ(cm_Init(), 1);
    commands = true;
  }
  // Whether the last frame damaged the status line's box (its drawing adds it).
  static bool StatusLineDrawn(int32_t word) {
    int32_t x, y;
    sv_StatusLineBox(word, &x, &y);
    const int32_t list = d2_RedrawList();
    for (int32_t i = 0; i < d2_RedrawCount[list]; ++i) {
      const d2_Rect& r = d2_RedrawInfo[list][i];
      if (r.x == x && r.y == y && r.width == SV_STATUS_BOX_WIDTH && r.height == SV_STATUS_BOX_HEIGHT) return true;
    }
    return false;
  }
  bool commands = false;
};

// One table: each case a sequence of calls and requests on a fresh stack.
TEST_F(Master, TheScreenStackOpensAndClosesInTheCallersOrder) {
  enum Op { CALL, SET_CLOSE, CLOSE_TO };
  struct Step {
    Op op;
    sv_ScreenId id;
    bool result; // CALL: what MASTER answers
    int32_t top, close;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* error; // reported on the way, or null
  } cases[] = {
      {"a close count of 3 with four screens ends the top three in three calls",
       {{CALL, 1, true, 1, 0}, {CALL, 2, true, 2, 0}, {CALL, 3, true, 3, 0}, {CALL, 4, true, 4, 0},
        {SET_CLOSE, 3, true, 4, 3}, {CALL, 4, false, 3, 2}, {CALL, 3, false, 2, 1}, {CALL, 2, false, 1, 0},
        {CALL, 1, true, 1, 0}},
       nullptr},
      {"closing to the top closes nothing",
       {{CALL, 1, true, 1, 0}, {CALL, 2, true, 2, 0}, {CLOSE_TO, 2, true, 2, 0}, {CALL, 2, true, 2, 0}},
       nullptr},
      {"closing to the bottom closes the rest",
       {{CALL, 1, true, 1, 0}, {CALL, 2, true, 2, 0}, {CALL, 3, true, 3, 0}, {CLOSE_TO, 1, true, 3, 2},
        {CALL, 3, false, 2, 1}, {CALL, 2, false, 1, 0}, {CALL, 1, true, 1, 0}},
       nullptr},
      {"closing to an identity not on the stack changes nothing",
       {{CALL, 1, true, 1, 0}, {CLOSE_TO, 9, true, 1, 0}, {CALL, 1, true, 1, 0}}, nullptr},
      {"identity 0 never ends and never touches the stack",
       {{CALL, 1, true, 1, 0}, {SET_CLOSE, 1, true, 1, 1}, {CALL, 0, true, 1, 1}, {CALL, 0, true, 1, 1},
        {CALL, 1, false, 0, 0}, {CALL, 0, true, 0, 0}},
       nullptr},
      {"an identity already on the stack is refused",
       {{CALL, 1, true, 1, 0}, {CALL, 2, true, 2, 0}, {CALL, 1, false, 2, 0}, {CALL, 2, true, 2, 0}},
       "MASTER(): Function already registrated!"},
      {"a new identity while screens close is refused and not pushed",
       {{CALL, 1, true, 1, 0}, {CALL, 2, true, 2, 0}, {SET_CLOSE, 1, true, 2, 1}, {CALL, 3, false, 2, 1},
        {CALL, 2, false, 1, 0}, {CALL, 3, true, 2, 0}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv_ResetMaster();
    sv_SetFrameProc(tick);
    host_ClearMessageBoxes();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(i);
      if (s.op == CALL)
        EXPECT_EQ(MASTER(s.id, 0), s.result);
      else if (s.op == SET_CLOSE)
        sv_CloseTopScreens(int32_t(s.id));
      else
        sv_CloseScreensTo(s.id);
      EXPECT_EQ(sv_MasterTop, s.top);
      EXPECT_EQ(sv_MasterCloseCount, s.close);
    }
    EXPECT_EQ(c.error != nullptr, host_MessageBoxCount() > 0);
    if (c.error) {
      EXPECT_TRUE(Reported(c.error));
    }
  }
}

// The stack has 127 places; the 128th screen is refused and the stack stays as it was.
TEST_F(Master, TheHundredAndTwentyEighthScreenIsRefused) {
  for (sv_ScreenId id = 1; id <= SV_MASTER_ENTRIES - 1; ++id) ASSERT_TRUE(MASTER(id, 0)) << id;
  EXPECT_EQ(sv_MasterTop, SV_MASTER_ENTRIES - 1);
  EXPECT_FALSE(MASTER(SV_MASTER_ENTRIES, 0));
  EXPECT_TRUE(Reported("MASTER(): Too many screens!"));
  EXPECT_EQ(sv_MasterTop, SV_MASTER_ENTRIES - 1);
  EXPECT_EQ(sv_MasterStack[SV_MASTER_ENTRIES - 1].identity, sv_ScreenId(SV_MASTER_ENTRIES - 1));
  EXPECT_TRUE(MASTER(SV_MASTER_ENTRIES - 1, 0)); // the top goes on
}

// A box opened by a panel does not see the click or the press that opened it.
TEST_F(Master, TheClickThatOpensABoxDoesNotReachIt) {
  const sv_ScreenId panel = 1, box = 2;
  for (bool on_press : {false, true}) {
    SCOPED_TRACE(on_press ? "opened on the press" : "opened on the click");
    sv_ResetMaster();
    sv_SetFrameProc(tick);
    ASSERT_TRUE(MASTER(panel, SV_WORD_PANEL));
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
    if (!on_press) host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
    bool opens = false;
    for (int frame = 0; frame < 5 && !opens; ++frame) {
      ASSERT_TRUE(MASTER(panel, SV_WORD_PANEL));
      opens = on_press ? inp_Frame.left_pressed != 0 : inp_Frame.left_released != 0;
    }
    ASSERT_TRUE(opens);
    ASSERT_TRUE(MASTER(box, SV_WORD_BOX));
    EXPECT_EQ(inp_Frame.left_released, 0);
    EXPECT_EQ(inp_Frame.left_pressed, 0);
    EXPECT_EQ(inp_Frame.left_held, 0);
    if (on_press) host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(MASTER(box, SV_WORD_BOX));
  }
}

// The standard words and their waiting forms against the steps they run. A game is running;
// a network save and a synchronisation are pending in every case.
TEST_F(Master, FlagWordsChooseTheSteps) {
  StartCommands();
  main_InGame = 1;
  struct Case {
    int32_t word;
    std::vector<const char*> runs, skips;
    bool draws;
  };
  const std::vector<const char*> input = {"sv_HoverPick", "sv_HandleObjects", "sv_ClickCommands", "sv_RightClickStep",
                                          "main_GameKeys"};
  std::vector<Case> cases = {
      {SV_WORD_MENU,
       {"he_RunEventBar", "sv_HoverPick", "main_GameKeys", "sv_UpdateWeatherHour"},
       {"he_UpdateEventBar", "evt_RunScripts", "d3_RenderFrame", "sv_HandleObjects", "sv_ClickCommands",
        "sv_UpdateTooltip", "sv_RightClickStep"},
       true},
      {SV_WORD_ROUND,
       {"he_RunEventBar", "sv_HoverPick", "main_GameKeys"},
       {"d3_RenderFrame", "sv_UpdateWeatherHour", "evt_RunScripts", "sv_HandleObjects", "sv_UpdateTooltip"},
       false},
      {SV_WORD_GAME,
       {"he_UpdateEventBar", "he_RunEventBar", "evt_RunScripts", "sv_UpdateDayLight", "d3_RenderFrame",
        "sv_UpdateWeatherHour", "sv_HoverPick", "sv_HandleObjects", "sv_ClickCommands", "sv_UpdateTooltip",
        "sv_RightClickStep", "main_GameKeys"},
       {},
       true},
      {SV_WORD_BOX,
       {"evt_RunScripts", "d3_RenderFrame", "sv_HoverPick", "sv_UpdateTooltip", "sv_RightClickStep", "main_GameKeys"},
       {"he_RunEventBar", "sv_UpdateDayLight", "sv_UpdateWeatherHour", "sv_HandleObjects", "sv_ClickCommands"},
       true},
  };
  // The waiting forms: no input to the game at all, the rest as without.
  for (size_t i = 0, n = cases.size(); i < n; ++i) {
    Case w = cases[i];
    w.word |= SV_MF_WAIT;
    std::vector<const char*> runs;
    for (const char* s : w.runs) {
      bool is_input = false;
      for (const char* in : input) is_input = is_input || std::string(in) == s;
      if (!is_input) runs.push_back(s);
    }
    w.runs = runs;
    w.skips.insert(w.skips.end(), input.begin(), input.end());
    cases.push_back(w);
  }
  for (const Case& c : cases) {
    char name[32];
    snprintf(name, sizeof name, "word 0x%X", unsigned(c.word));
    SCOPED_TRACE(name);
    g_ran.clear();
    sv_LastWeatherHour = -1;
    cm_SaveRequestPending = 1;
    snprintf(cm_SaveRequestFile, sizeof cm_SaveRequestFile, "AUTOSAVE");
    snprintf(cm_SaveRequestName, sizeof cm_SaveRequestName, "autumn");
    cm_PendingCutSyncs = 1;
    const uint32_t passes = d2_DrawPasses, presents = host_DDPresentCount();
    EXPECT_TRUE(MASTER(0, c.word));
    for (const char* s : c.runs) EXPECT_TRUE(Ran(s)) << s;
    for (const char* s : c.skips) EXPECT_FALSE(Ran(s)) << s;
    EXPECT_EQ(d2_DrawPasses - passes, c.draws ? 1u : 0u);
    EXPECT_EQ(host_DDPresentCount() - presents, c.draws ? 1u : 0u);
    // Bit 21 holds the network save and the synchronisation back.
    const bool held = (c.word & SV_MF_NO_KEYS) != 0;
    EXPECT_EQ(Ran("ls_NetworkSave"), !held);
    EXPECT_EQ(Ran("sv_NetworkSyncStatus"), !held);
    EXPECT_EQ(cm_PendingCutSyncs, held ? 1 : 0);
    EXPECT_EQ(cm_SaveRequestPending, held ? 1 : 0);
  }
  cm_ClearSaveRequest();
  cm_PendingCutSyncs = 0;
}

// The 3D step ends a finished camera flight before the scene is drawn.
TEST_F(Master, TheThreeDStepFreesAFinishedCameraFlight) {
  StartCommands();
  main_InGame = 1;
  d3t_Reset();
  d3_Object* own = d3_CurrentCamera ? nullptr : SpawnObject(D3_TYPE_CAMERA, "cam");
  if (own) d3_LinkRoot(own);
  d3_Object* cam = d3_CurrentCamera;
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(d3t_FlyObject(cam, 1, 2, 3, 0, 0, 0, 5, 0), 1);
  cam->anim->flags.set1(D3_AF_FINISHED, true);
  ASSERT_TRUE(MASTER(0, SV_WORD_ROUND)); // no 3D step
  EXPECT_EQ(d3t_CameraFlightRunning, 1);
  ASSERT_TRUE(MASTER(0, SV_WORD_GAME));
  EXPECT_EQ(cam->anim, nullptr);
  EXPECT_EQ(d3t_CameraFlightRunning, 0);
  if (own) d3_KillObject(own);
}

// A screen's closing frame and the frames of a quick jump draw nothing.
TEST_F(Master, ClosingFramesDrawNothing) {
  ASSERT_TRUE(MASTER(1, SV_WORD_GAME));
  sv_CloseTopScreens(1);
  g_ran.clear();
  const uint32_t passes = d2_DrawPasses, presents = host_DDPresentCount();
  EXPECT_FALSE(MASTER(1, SV_WORD_GAME));
  EXPECT_FALSE(Ran("d3_RenderFrame"));
  EXPECT_EQ(d2_DrawPasses, passes);
  EXPECT_EQ(host_DDPresentCount(), presents);
  EXPECT_EQ(sv_NoDraw, 0); // the next frame draws again
  sv_Op.sv_QuickJumpPending = [] { return true; };
  EXPECT_TRUE(MASTER(0, SV_WORD_GAME));
  EXPECT_EQ(d2_DrawPasses, passes);
  EXPECT_EQ(host_DDPresentCount(), presents);
}

// The stream is polled when the tick count has passed the next poll tick, then 7 ticks later
// again; a single-player game asks for its clock tick at the same cadence.
TEST_F(Master, CommandsArePolledEverySevenTicksWithTheClockTick) {
  StartCommands();
  main_InGame = 1;
  struct Case {
    int32_t ticks_per_frame, frames, polls;
  } cases[] = {{1, 24, 3}, {10, 5, 5}, {7, 6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks_per_frame);
    ticks_per_frame = c.ticks_per_frame;
    cm_NextPollTick = tb_Ticks.load();
    int32_t polls = 0, requests = 0;
    for (int32_t f = 0; f < c.frames; ++f) {
      cm_ClockTarget.minute += 1; // the clock procedure moves the target on
      const uint32_t next = cm_NextPollTick;
      const int32_t count = cm_RequestCount;
      ASSERT_TRUE(MASTER(0, SV_WORD_ROUND));
      polls += cm_NextPollTick != next;
      requests += cm_RequestCount - count;
      if (cm_NextPollTick != next) {
        EXPECT_EQ(cm_NextPollTick, tb_Ticks.load() + SV_POLL_TICKS);
      }
    }
    EXPECT_EQ(polls, c.polls);
    EXPECT_EQ(requests, c.polls);
  }
  EXPECT_EQ(gm_CompareDate(&gm_CurrentDate, &cm_ClockTarget) <= 0, true);
}

// A quit request while the window is inactive still closes every screen.
TEST_F(Master, AQuitWhileInactiveClosesTheScreens) {
  main_QuitProgram = main_QuitGame = 0;
  host_Window* window = host_WindowMain();
  ASSERT_TRUE(MASTER(1, SV_WORD_MENU));
  ASSERT_TRUE(MASTER(2, SV_WORD_MENU));
  ASSERT_EQ(sv_MasterTop, 2);
  host_WindowInjectActivate(window, 0);
  EXPECT_TRUE(MASTER(2, SV_WORD_MENU));
  ASSERT_EQ(main_AppInactive, 1);
  EXPECT_EQ(sv_MasterTop, 2);
  host_WindowInjectQuit(window);
  EXPECT_FALSE(MASTER(2, SV_WORD_MENU));
  EXPECT_FALSE(MASTER(1, SV_WORD_MENU));
  EXPECT_EQ(sv_MasterTop, 0);
  EXPECT_EQ(main_QuitProgram, 1);
  EXPECT_EQ(main_AppInactive, 1);
  main_QuitProgram = main_QuitGame = 0;
}

// Reopening the display frees every scene: the contacts into them go with them, and a
// later registration of the same name finds nothing instead of a freed object.
TEST_F(Master, ReopeningTheDisplayLetsTheContactsGo) {
  d3_Hook.d3_SetUniverse(0, false);
  d3_Object* spot = SpawnObject(D3_TYPE_MESH, "ob_CONTACT_SPOT");
  ASSERT_NE(spot, nullptr);
  d3_LinkRoot(spot);
  ASSERT_EQ(RegisterStatusText("ob_CONTACT_SPOT", 0, 14), spot);
  ASSERT_EQ(sv_StatusText[0].object, spot);
  ASSERT_EQ(main_ReopenDisplay(), 1) << main_FailedStep();
  for (const sv_Contact& c : sv_StatusText) EXPECT_EQ(c.object, nullptr);
  EXPECT_EQ(RegisterStatusText("ob_CONTACT_SPOT", 0, 14), nullptr);
}

// The shell's operations of modules that are built reach their owners.
int32_t g_floor_restores = 0;
TEST_F(Master, TheOperationsOfBuiltModulesReachTheirOwners) {
  sv_ResetOps();
  main_ResetRoundOps();
  main_ResetMenuOps();
  EXPECT_EQ(sv_Op.d3_CreateEditorCameras, &d3_CreateEditorCameras);
  EXPECT_EQ(main_RoundOp.init_RebuildQuadtree, &init_RebuildQuadtree);
  EXPECT_EQ(main_RoundOp.am_DrawRoundPermits, &am_DrawRoundPermits);
  EXPECT_EQ(main_MenuOp.sv_ResetStatusTexts, &sv_ResetStatusTexts);
  // The weather's thunder step runs while the town's scene is loaded, indoors too.
  d3_fl_Floor* const town = d3_TownFloor;
  alignas(8) static unsigned char town_floor[64];
  d3_TownFloor = nullptr;
  EXPECT_FALSE(sv_Op.lc_TownScenePresent());
  d3_TownFloor = reinterpret_cast<d3_fl_Floor*>(town_floor);
  EXPECT_TRUE(sv_Op.lc_TownScenePresent());
  d3_TownFloor = town;
  shell_InstallHooks();
  EXPECT_EQ(gm_Hook.sv_UpdateDayLight, &sv_UpdateDayLight);
  EXPECT_EQ(gm_Hook.sv_UpdateGameCamera, &sv_UpdateGameCamera);
  // The fight's drag box is the town's.
  gm_Hook.sv_BeginDragBox();
  EXPECT_TRUE(gm_Hook.sv_DragBoxOpen());
  EXPECT_TRUE(sv_DragBoxActive());
  gm_Hook.sv_EndDragBox();
  EXPECT_FALSE(gm_Hook.sv_DragBoxOpen());
  // The activation after a lost surface restores the floor's textures too.
  const auto hook = d3_Hook.d3_fl_RestoreTextures;
  d3_fl_Floor* const floor = d3_CurrentFloor;
  alignas(8) static unsigned char fake[4096];
  d3_CurrentFloor = reinterpret_cast<d3_fl_Floor*>(fake);
  g_floor_restores = 0;
  d3_Hook.d3_fl_RestoreTextures = [](d3_fl_Floor* f) {
    EXPECT_EQ(f, reinterpret_cast<d3_fl_Floor*>(fake));
    return ++g_floor_restores;
  };
  sv_Op.d3_RestoreTextures(1);
  EXPECT_EQ(g_floor_restores, 1);
  sv_Op.d3_RestoreTextures(0);
  EXPECT_EQ(g_floor_restores, 1);
  d3_Hook.d3_fl_RestoreTextures = hook;
  d3_CurrentFloor = floor;
}

// Inactive, MASTER returns at once and the time base stands still; the sound device and the
// mouse are given up once and taken back on activation, which redraws and presents once.
TEST_F(Master, AnInactiveApplicationStandsStill) {
  sfx_Reset();
  host_SndSelectBackend(HOST_SND_FAKE);
  host_SndFakeReset();
  ASSERT_EQ(sfx_Startup(), 0);
  tp_sfx_output* out = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0);
  uint32_t sample = 0;
  ASSERT_EQ(sfx_AllocSample(out, &sample), 0);
  main_EngineOpen = 1;
  host_Window* window = host_WindowMain();
  struct Case {
    const char* what;
    void (*lose)(host_Window*);
    void (*gain)(host_Window*);
  } cases[] = {
      {"focus", [](host_Window* w) { host_WindowInjectActivate(w, 0); },
       [](host_Window* w) { host_WindowInjectActivate(w, 1); }},
      {"minimise", [](host_Window* w) { host_WindowInjectMinimise(w, 1); },
       [](host_Window* w) { host_WindowInjectMinimise(w, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
    c.lose(window);
    g_ran.clear();
    EXPECT_TRUE(MASTER(1, SV_WORD_GAME));
    EXPECT_EQ(main_AppInactive, 1);
    EXPECT_EQ(sv_MasterTop, 0); // nothing of the frame ran: not even the stack
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(host_SndGetInfo(sample).driver_released, 1);
    const uint32_t ticks = tb_Ticks.load(), calls = host_SndCalls();
    const uint32_t presents = host_DDPresentCount();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(MASTER(0, SV_WORD_GAME));
    EXPECT_EQ(tb_Ticks.load(), ticks);
    EXPECT_EQ(host_DDPresentCount(), presents);
    main_WindowActivate(window, 0); // a second loss
    EXPECT_EQ(host_SndCalls(), calls);
    // The mouse is released: a button now is lost.
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);

    c.gain(window);
    sv_PumpMessages();
    EXPECT_EQ(main_AppInactive, 0);
    EXPECT_EQ(host_DDPresentCount(), presents + 1);
    EXPECT_EQ(host_SndGetInfo(sample).driver_released, 0);
    EXPECT_EQ(tb_Frozen.load(), 0u);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
    EXPECT_GT(tb_Ticks.load(), ticks);
    EXPECT_EQ(inp_Frame.left_held, 0);
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
    EXPECT_EQ(inp_Frame.left_held, 1); // taken back
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
  }
  main_EngineOpen = 0;
  sfx_Reset();
  host_SndFakeReset();
  host_SndSelectBackend(HOST_SND_REAL);
}

// A status line set at tick t is drawn in every frame up to the first frame at or after
// t + 350, in which it is drawn once more, and is empty afterwards.
TEST_F(Master, TheStatusLineLastsThreeHundredAndFiftyTicks) {
  ticks_per_frame = 10;
  ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
  sv_SetStatusLine("A line of more than 127 characters is cut: 0123456789 0123456789 0123456789 0123456789 "
                   "0123456789 0123456789 0123456789 0123456789");
  EXPECT_EQ(strlen(sv_StatusLine), size_t(SV_STATUS_LINE_SIZE - 1));
  const uint32_t t = sv_StatusLineTick;
  uint32_t last_drawn = 0;
  int frames = 0;
  while (sv_StatusLine[0] && frames < 100) {
    ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
    ++frames;
    ASSERT_TRUE(StatusLineDrawn(SV_WORD_MENU)) << tb_Ticks.load();
    if (sv_StatusLine[0]) {
      EXPECT_LT(tb_Ticks.load() - t, SV_STATUS_LINE_TICKS);
    }
    last_drawn = tb_Ticks.load();
  }
  EXPECT_GE(last_drawn - t, SV_STATUS_LINE_TICKS);
  EXPECT_LT(last_drawn - t, SV_STATUS_LINE_TICKS + 10);
  ASSERT_TRUE(MASTER(0, SV_WORD_MENU));
  EXPECT_FALSE(StatusLineDrawn(SV_WORD_MENU));
}

// The pump of the waits outside the frames tells them of a quit request.
TEST_F(Master, TheStandAlonePumpReportsAQuitRequest) {
  main_QuitProgram = 0;
  EXPECT_EQ(sv_PumpMessages(), 1);
  EXPECT_EQ(main_QuitProgram, 0);
  host_WindowInjectQuit(host_WindowMain());
  EXPECT_EQ(sv_PumpMessages(), 0);
  EXPECT_EQ(main_QuitProgram, 1);
  main_QuitProgram = main_QuitGame = 0;
}

// A quit request with a panel and a box over it ends both loops, the game and the program.
TEST_F(Master, AQuitRequestEndsEveryScreen) {
  const sv_ScreenId panel = 1, box = 2;
  ASSERT_TRUE(MASTER(panel, SV_WORD_PANEL));
  ASSERT_TRUE(MASTER(box, SV_WORD_BOX));
  host_WindowInjectQuit(host_WindowMain());
  EXPECT_FALSE(MASTER(box, SV_WORD_BOX));
  EXPECT_FALSE(MASTER(panel, SV_WORD_PANEL));
  EXPECT_EQ(sv_MasterTop, 0);
  EXPECT_EQ(main_QuitProgram, 1);
  EXPECT_EQ(main_QuitGame, 1);
  EXPECT_TRUE(MASTER(0, SV_WORD_MENU)); // waits on identity 0 end by their own conditions
}

} // namespace
