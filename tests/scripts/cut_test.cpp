// Cutscenes on one machine with the single-player command layer as the loop-back stream: the
// shared generator, the scheduler with its handshake and postponements, the round-begin
// queue, the decision points in their three orders and silent runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_scenevals.h"
#include "units/d2.v1/d2_obj.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_cutscene.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
#include "tests/fixtures/model_records.h"
#include "units/net/net.h"

namespace {

std::vector<std::string> g_log; // what the callbacks and recorders saw, in order
int g_frames_left = 0;          // frames the recording frame driver still grants
void (*g_on_frame)() = nullptr;

void note(const std::string& s) { g_log.push_back(s); }

class Cutscene : public testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(1024);
    tb_Reset();
    dir = ftree_MakeTemp("vobra_cut");
    ASSERT_FALSE(dir.empty());
    vfs_init(dir.c_str(), VFS_MODE_UPPER);
    nt_Reset();
    cm_Start();
    cm_RegisterCommands();
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetDate();
    cm_ResetRequests();
    cm_SeedLocalStream(7);
    gm_ResetHooks();
    cut_Init();
    cut_ClearHumanHeads();
    cut_NextId = 0;
    cut_DecisionCount = 0;
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    g_log.clear();
    g_frames_left = 0;
    g_on_frame = nullptr;
    // The frame driver grants a number of frames, each seen by the test.
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) {
      if (g_frames_left <= 0) return false;
      --g_frames_left;
      if (g_on_frame) g_on_frame();
      return true;
    };
    local = fx_Person(1, 6);
    gm_CurrentPlayer = local;
  }
  void TearDown() override {
    cut_Init();
    cut_ClearHumanHeads();
    gm_ResetHooks();
    gm_CurrentPlayer = nullptr;
    main_GameMode = 0;
    gm_ClearCharacters();
    cm_Close();
    nt_Reset();
    d3_StartCore();
    vfs_exit(0);
    m_shutdown();
    err_Stop();
    ftree_Remove(dir);
  }
  static void Pump() {
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
  }
  // An instance made by command 39 as every machine makes it; null when refused.
  static cut_Cutscene* Request(uint8_t type, std::initializer_list<int32_t> persons, const gm_Date& start,
                               uint8_t flags = 0, int32_t master = -1) {
    cut_Cutscene r;
    memset(&r, 0, sizeof r);
    r.type = type;
    r.master = master;
    r.subject = -1;
    r.start = start;
    r.flags = flags;
    for (int32_t& t : r.teilnehmer) t = -1;
    for (int32_t p : persons) r.teilnehmer[r.count++] = p;
    const int32_t slot = cm_RequestCutscene(&r);
    Pump();
    if (cm_GetRequestState(slot) != CM_STATE_DONE) return nullptr;
    return cut_FromRef(cm_GetRequestResult(slot));
  }
  static gm_Date At(int32_t round, int hour, int minute, int second = 0) {
    gm_Date d{};
    d.round = round;
    d.hour = uint16_t(hour);
    d.minute = minute;
    d.second = second;
    return d;
  }
  gm_Character* local = nullptr;
  std::string dir;
};

// ---- the generator ----

TEST_F(Cutscene, RndOfZeroKeepsTheSeedAndEqualSeedsGiveOneSequence) {
  cut_randseed(1);
  EXPECT_EQ(cut_rnd(0), 0u);
  EXPECT_EQ(cut_getrandseed(), 1u);
  EXPECT_EQ(cut_rnd(100), 38u); // (1103527590 >> 16) % 32767 = 16838
  std::vector<uint32_t> a, b;
  for (uint32_t seed : {5u, 5u}) {
    cut_randseed(seed);
    std::vector<uint32_t>& out = a.empty() ? a : b;
    for (int i = 0; i < 12; ++i) out.push_back(i % 3 == 0 ? uint32_t(cut_rndfloat() * 1e6f) : cut_rnd(uint32_t(7 + i)));
  }
  EXPECT_EQ(a, b);
  for (int i = 0; i < 1000; ++i) {
    const float f = cut_rndfloat();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
}

// ---- the scheduler ----

TEST_F(Cutscene, PostponementsPassTheNightToTheNextMorning) {
  gm_Character* busy = fx_Person(2, 7);
  struct Case {
    int hour, minute;
    bool master_changes; // else the handshake is refused
    int want_round, want_hour, want_minute;
  } cases[] = {
      {21, 40, false, 4, 7, 10}, // refused: 22:10, then the next morning
      {23, 50, true, 4, 8, 55},  // a new master: 23:55, then the next morning
      {20, 0, false, 3, 20, 30},
      {12, 0, true, 3, 12, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hour * 100 + k.minute);
    cut_Init();
    gm_Character* other = fx_Person(3, 7);
    cut_SetHumanHead(other, !k.master_changes ? false : true);
    cut_SetCharacterCutscene(busy, k.master_changes ? -1 : 999);
    cut_Cutscene* c = k.master_changes ? Request(0, {other->id}, At(3, k.hour, k.minute), 0, local->id)
                                       : Request(0, {busy->id}, At(3, k.hour, k.minute), CUT_FLAG_NETZ | CUT_FLAG_MASTER);
    ASSERT_NE(c, nullptr);
    gm_CurrentDate = At(3, k.hour, k.minute);
    gm_AddTime(&gm_CurrentDate, 0, -20, 0);
    cut_Schedule();
    EXPECT_EQ(int32_t(c->start.round), k.want_round);
    EXPECT_EQ(int(c->start.hour), k.want_hour);
    EXPECT_EQ(int32_t(c->start.minute), k.want_minute);
    EXPECT_EQ(int32_t(c->ready), 0);
    if (k.master_changes) {
      EXPECT_EQ(int32_t(c->master), int32_t(other->id));
    }
  }
}

struct Recorded {
  static void main(cut_Cutscene* c) {
    note("main " + std::to_string(c->id) + " silent " + std::to_string(cut_Silent));
  }
};

TEST_F(Cutscene, TheHandshakeAndTheRunComeStrictlyAfterTheirTimes) {
  cut_Typ[0].main = Recorded::main;
  gm_Character* guest = fx_Person(2, 7);
  cut_Cutscene* c = Request(0, {local->id, guest->id}, At(2, 10, 0));
  ASSERT_NE(c, nullptr);
  const int32_t id = c->id;
  struct Step {
    gm_Date now;
    int ready;
    size_t ran;
  } steps[] = {
      {At(2, 9, 0), 0, 0},     // one hour before: not yet
      {At(2, 9, 0, 1), 1, 0},  // the handshake binds both
      {At(2, 10, 0), 1, 0},    // the start itself: no run
      {At(2, 10, 0, 1), 1, 1}, // after it: played once, freed
  };
  for (const Step& s : steps) {
    gm_CurrentDate = s.now;
    cut_Schedule();
    Pump();
    EXPECT_EQ(g_log.size(), s.ran);
    if (s.ran == 0) {
      ASSERT_EQ(cut_FindCutscene(id), c);
      EXPECT_EQ(int32_t(c->ready), s.ready);
      EXPECT_EQ(cut_GetCharacterCutscene(guest), s.ready ? id : -1);
    }
  }
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0], "main " + std::to_string(id) + " silent 0");
  EXPECT_EQ(cut_FindCutscene(id), nullptr);
  // The release's end command left nobody bound.
  EXPECT_EQ(cut_GetCharacterCutscene(local), -1);
  EXPECT_EQ(cut_GetCharacterCutscene(guest), -1);
  EXPECT_EQ(cut_Current, nullptr);
}

TEST_F(Cutscene, RoundBeginCutscenesWaitForTheQueueWhichFreesThemAll) {
  cut_Typ[0].main = Recorded::main;
  gm_Character* guest = fx_Person(2, 7);
  cut_Cutscene* mine = Request(0, {local->id}, At(0, 8, 0), CUT_FLAG_RUNDE);
  cut_Cutscene* theirs = Request(0, {guest->id}, At(0, 8, 0), CUT_FLAG_RUNDE);
  ASSERT_TRUE(mine && theirs);
  const int32_t a = mine->id, b = theirs->id;
  gm_CurrentDate = At(0, 12, 0);
  cut_Schedule();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(cut_FindCutscene(a), mine);
  EXPECT_EQ(cut_RunQueued(local->slot), 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"main " + std::to_string(a) + " silent 0"});
  EXPECT_EQ(cut_FindCutscene(a), nullptr);
  EXPECT_EQ(cut_FindCutscene(b), nullptr);
  EXPECT_EQ(cut_GetCharacterCutscene(local), -1);
  EXPECT_EQ(cut_RunQueued(local->slot), 0);
}

// A cutscene among computer persons is played by the machine that decides for everyone,
// silently when it may play without its player, whoever requested it and whether or not this
// machine has a player; a human head among the participants is its master and sees it.
TEST_F(Cutscene, TheDecidingMachinePlaysTheComputerPersonsCutscenesSilently) {
  cut_Typ[0].main = Recorded::main;
  gm_Character* a = fx_Person(2, 5);
  gm_Character* b = fx_Person(3, 3);
  struct Case {
    const char* name;
    bool built;    // made by the request builder, else with this machine's player as master
    bool player;   // this machine has a player of its own
    bool with_me;  // he takes part
    uint8_t flags;
    int silent;    // -1: not played at all
  } cases[] = {
      {"the requesters' old master: a player who takes no part", false, true, false, CUT_FLAG_MASTER, 1},
      {"built", true, true, false, CUT_FLAG_MASTER, 1},
      {"built, on a machine without a player", true, false, false, CUT_FLAG_MASTER, 1},
      {"built, the player takes part", true, true, true, CUT_FLAG_MASTER, 0},
      {"built, only for those who take part", true, true, false, 0, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cut_Init();
    // A type with a pre-check, as every type of these persons has: only the master's machine
    // or the participants' play it.
    cut_Typ[0].main = Recorded::main;
    cut_Typ[0].preCheck = [](cut_Cutscene*) { return int32_t(1); };
    g_log.clear();
    gm_CurrentPlayer = k.player ? local : nullptr;
    std::initializer_list<int32_t> ids = {a->id, b->id};
    std::initializer_list<int32_t> with_me = {a->id, local->id, b->id};
    const gm_Date start = At(2, 10, 30);
    cut_Cutscene r = cut_NewRequest(0, k.with_me ? with_me : ids, start, k.flags);
    EXPECT_EQ(r.master, k.with_me ? local->id : -1);
    if (!k.built) r.master = local->id;
    const int32_t slot = cm_RequestCutscene(&r);
    Pump();
    cut_Cutscene* c = cut_FromRef(cm_GetRequestResult(slot));
    ASSERT_NE(c, nullptr);
    const int32_t id = c->id;
    for (const gm_Date& now : {At(2, 9, 40), At(2, 10, 35), At(2, 11, 0)}) {
      gm_CurrentDate = now;
      cut_Schedule();
      Pump();
    }
    if (k.silent < 0) {
      EXPECT_TRUE(g_log.empty());
    } else {
      EXPECT_EQ(g_log, std::vector<std::string>{"main " + std::to_string(id) + " silent " + std::to_string(k.silent)});
    }
    EXPECT_EQ(cut_FindCutscene(id), nullptr);
    for (const gm_Character* p : {a, b, local}) EXPECT_EQ(cut_GetCharacterCutscene(p), -1);
  }
  gm_CurrentPlayer = local;
}

// The round begin's queue on a machine without a player: the deciding machine plays the
// instances it may play without one, silently, and frees every instance.
TEST_F(Cutscene, TheRoundBeginQueueOfAMachineWithoutAPlayerPlaysWhatItMaySilently) {
  cut_Typ[0].main = Recorded::main;
  gm_Character* a = fx_Person(2, 5);
  gm_CurrentPlayer = nullptr;
  cut_Cutscene* masters = Request(0, {a->id}, At(0, 8, 0), CUT_FLAG_RUNDE | CUT_FLAG_MASTER);
  cut_Cutscene* theirs = Request(0, {a->id}, At(0, 8, 0), CUT_FLAG_RUNDE);
  ASSERT_TRUE(masters && theirs);
  const int32_t m = masters->id, t = theirs->id;
  EXPECT_EQ(cut_RunQueued(GM_SLOT_NONE), 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"main " + std::to_string(m) + " silent 1"});
  EXPECT_EQ(cut_FindCutscene(m), nullptr);
  EXPECT_EQ(cut_FindCutscene(t), nullptr);
  gm_CurrentPlayer = local;
}

TEST_F(Cutscene, ANinetySeventhRequestFailsAndLeavesTheTable) {
  for (int i = 0; i < CUT_INSTANZEN; ++i) ASSERT_NE(Request(0, {local->id}, At(1, 10, 0)), nullptr) << i;
  uint8_t before[sizeof cut_Cutscenes];
  memcpy(before, cut_Cutscenes, sizeof before);
  EXPECT_EQ(Request(0, {local->id}, At(1, 10, 0)), nullptr);
  EXPECT_EQ(memcmp(before, cut_Cutscenes, sizeof before), 0);
  EXPECT_EQ(cut_NextId, CUT_INSTANZEN);
}

TEST_F(Cutscene, TheSeedComesFromThisMachinesStreamAndRepeatsWithIt) {
  std::vector<int32_t> seeds[2];
  for (auto& s : seeds) {
    cut_Init();
    cm_SeedLocalStream(42);
    for (int i = 0; i < 3; ++i) {
      cut_Cutscene* c = Request(0, {local->id}, At(1, 10, 0));
      ASSERT_NE(c, nullptr);
      s.push_back(int32_t(c->seed));
    }
  }
  EXPECT_EQ(seeds[0], seeds[1]);
  EXPECT_NE(seeds[0][0], seeds[0][1]);
}

// ---- decision points ----

struct Ctx {
  int32_t value;
};
void human(cut_Info* info, const void* ctx) {
  note("human " + std::to_string(cut_CurPerson) + " at " + std::to_string(cut_CurIndex));
  cut_rnd(1000); // whatever a callback draws, the shared sequence goes on unchanged
  snprintf(info->text, sizeof info->text, "h%d", static_cast<const Ctx*>(ctx)->value);
}
void computer(cut_Info* info, const void* ctx) {
  note("computer " + std::to_string(cut_CurPerson) + " at " + std::to_string(cut_CurIndex));
  cut_rnd(1000);
  cut_rnd(1000);
  snprintf(info->text, sizeof info->text, "c%d", static_cast<const Ctx*>(ctx)->value);
}

TEST_F(Cutscene, SinglePlayerAsksEveryParticipantInSlotOrderAndPutsTheSeedBack) {
  cut_Typ[1].human = human;
  cut_Typ[1].computer = computer;
  gm_Character* a = fx_Person(2, 7);
  gm_Character* b = fx_Person(3, 3);
  cut_Cutscene* c = Request(1, {a->id, 4711, local->id, b->id}, At(1, 10, 0));
  ASSERT_NE(c, nullptr);
  c->teilnehmer[1] = -1; // removed
  c->teilnehmer[3] = 5555; // gone since
  cut_Current = c;
  cut_randseed(99);
  const Ctx ctx{7};
  cut_Decision(c, &ctx);
  EXPECT_EQ(cut_getrandseed(), 99u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"computer " + std::to_string(a->id) + " at 0",
                                             "human " + std::to_string(local->id) + " at 2"}));
  EXPECT_EQ(int32_t(c->teilnehmer[3]), -1);
  EXPECT_STREQ(cut_Infos[0].text, "c7");
  EXPECT_STREQ(cut_Infos[2].text, "h7");
  EXPECT_EQ(cut_DecisionCount, 1);
}

TEST_F(Cutscene, TheFormsLinesGoToTheCutsceneLogWhenLogFilesAreAsked) {
  host_SetProgramDir(dir.c_str());
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  cut_Typ[1].human = human;
  cut_Cutscene* c = Request(1, {local->id}, At(1, 10, 0));
  ASSERT_NE(c, nullptr);
  cut_Current = c;
  const Ctx ctx{5};
  cut_Decision(c, &ctx);
  cut_Current = nullptr;
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_SetProgramDir(nullptr);
  FILE* f = fopen((dir + "/_cutscene.log").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  fclose(f);
  const std::string want = "cutscene " + std::to_string(c->id) + " type 1 decision 0: h5";
  EXPECT_NE(text.find(want), std::string::npos) << text;
}

// A wide-screen cutscene plays in a band of the 3D view, 75 pixels short at the top and the
// bottom, without the game panels, and gives the whole view back (the panels too, unless
// 0x40 keeps them hidden); a plain one keeps both.
d3_ViewParams g_seen_view{};
d2_Box g_seen_2d{};
void view_main(cut_Cutscene*) {
  g_seen_view = d3_View;
  g_seen_2d = d2_NoRestoreRect;
}

TEST_F(Cutscene, AWideScreenCutscenePlaysInABandOfTheView) {
  d3_SetViewWindow(640.0f, 480.0f, 0.0f, 0.0f, 4.0f, 12000.0f, 512.0f, 640, 480);
  cut_Typ[1] = {view_main, nullptr, nullptr, 0, nullptr};
  static std::vector<int32_t> panels;
  gm_Hook.sv_ShowGamePanels = [](int32_t show) { panels.push_back(show); };
  struct Case {
    uint8_t flags;
    std::vector<int32_t> panels; // the game panels hidden and shown (or kept hidden)
  } cases[] = {{CUT_FLAG_BREIT, {0, 1}}, {CUT_FLAG_BREIT | CUT_FLAG_KLICKS, {0, 0}}, {0, {}}};
  d2_ScreenWidth = 640;
  d2_ScreenHeight = 480;
  for (const Case& k : cases) {
    const uint8_t flags = k.flags;
    SCOPED_TRACE(int(flags));
    panels.clear();
    d2_NoRestoreRect = {0, 0, 640, 480};
    cut_Cutscene* c = Request(1, {local->id}, At(1, 10, 0), flags, local->id);
    ASSERT_NE(c, nullptr);
    g_frames_left = 100000;
    cut_ExecCutscene(c);
    Pump();
    const bool wide = flags != 0;
    EXPECT_EQ(g_seen_view.rect[1], wide ? 75 : 0);
    EXPECT_EQ(g_seen_view.rect[3], wide ? 405 : 480);
    EXPECT_EQ(d3_View.rect[1], 0);
    EXPECT_EQ(d3_View.rect[3], 480);
    EXPECT_EQ(d3_View.rect[2], 640);
    EXPECT_EQ(panels, k.panels);
    // The 2D layer's view window is the same band, and whole again afterwards.
    EXPECT_EQ(g_seen_2d.y0, wide ? 75 : 0);
    EXPECT_EQ(g_seen_2d.y1, wide ? 405 : 480);
    EXPECT_EQ(g_seen_2d.x1, 640);
    EXPECT_EQ(d2_NoRestoreRect.y0, 0);
    EXPECT_EQ(d2_NoRestoreRect.y1, 480);
  }
  d2_ScreenWidth = d2_ScreenHeight = 0;
  d2_NoRestoreRect = {};
}

// A shown cutscene plays with the fog at its full distance and no outdoor lighting, and
// gives back the factor and the flag it found, with the fog of set 0 at that factor; a silent
// run changes neither.
float g_seen_factor = 0.0f;
int32_t g_seen_outdoor = -1;
void fog_main(cut_Cutscene*) {
  g_seen_factor = d3_FogDistanceFactor;
  g_seen_outdoor = d3_Scene.outdoor;
}

TEST_F(Cutscene, AShownCutsceneGivesBackTheFogFactorTheOutdoorFlagAndTheFog) {
  static std::vector<std::string> fogs;
  d3_Hook.d3_SetFog = [](float start, float end, uint32_t colour) {
    fogs.push_back(std::to_string(int(start)) + " " + std::to_string(int(end)) + " " + std::to_string(colour));
    return colour;
  };
  cut_Typ[1] = {fog_main, nullptr, nullptr, 0, nullptr};
  const d3_FogSet kept = d3_FogSets[0];
  d3_FogSets[0] = {0x8090A0u, 1000.0f, 2000.0f};
  gm_Character* head = fx_Person(2, 7);
  for (int silent = 0; silent < 2; ++silent) {
    SCOPED_TRACE(silent);
    fogs.clear();
    d3_FogDistanceFactor = 0.7f;
    d3_Scene.outdoor = 1;
    g_seen_factor = 0.0f;
    g_seen_outdoor = -1;
    cut_Cutscene* c = Request(1, {silent ? head->id : local->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id);
    ASSERT_NE(c, nullptr);
    g_frames_left = 100000;
    cut_ExecCutscene(c);
    Pump();
    EXPECT_FLOAT_EQ(g_seen_factor, silent ? 0.7f : 1.0f);
    EXPECT_EQ(g_seen_outdoor, silent ? 1 : 0);
    EXPECT_FLOAT_EQ(d3_FogDistanceFactor, 0.7f);
    EXPECT_EQ(d3_Scene.outdoor, 1);
    const std::vector<std::string> want = silent ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"700 1400 " + std::to_string(0x8090A0u)};
    EXPECT_EQ(fogs, want);
  }
  d3_FogSets[0] = kept;
  d3_FogDistanceFactor = 1.0f;
  d3_Scene.outdoor = 0;
  d3_ResetHooks();
}

// A cutscene's rain is made only where it is shown and goes with the cutscene's end.
int g_rain = 0, g_rains_made = 0, g_rains_freed = 0;
void rain_main(cut_Cutscene*) { cut_CreateRain(500); }

TEST_F(Cutscene, ACutscenesRainIsMadeWhenShownAndGoesWithItsEnd) {
  g_rains_made = g_rains_freed = 0;
  d3_Hook.d3t_CreateRain = [](int32_t drops) -> void* {
    g_rains_made += drops == 500 ? 1 : 100;
    return &g_rain;
  };
  d3_Hook.d3t_FreeRain = [](void* r) { g_rains_freed += r == &g_rain ? 1 : 100; };
  cut_Typ[1] = {rain_main, nullptr, nullptr, 0, nullptr};
  gm_Character* head = fx_Person(2, 7);
  for (int silent = 0; silent < 2; ++silent) {
    SCOPED_TRACE(silent);
    cut_Cutscene* c = silent ? Request(1, {head->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id)
                             : Request(1, {local->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id);
    ASSERT_NE(c, nullptr);
    g_frames_left = 100000;
    cut_ExecCutscene(c);
    Pump();
    EXPECT_EQ(cut_Rain, nullptr);
  }
  EXPECT_EQ(g_rains_made, 1); // the visible run only
  EXPECT_EQ(g_rains_freed, 1);
  d3_ResetHooks();
}

// The sky a cutscene makes for its scene: one layer of the texture, still, faded in; it takes
// the place of the scene's sky, goes with cut_FreeSky, and a silent run makes none.
TEST_F(Cutscene, ACutscenesSkyHasOneStillLayerFadedInAndNoneInASilentRun) {
  static std::vector<std::string> calls;
  static d3_Sky* made = nullptr;
  calls.clear();
  made = reinterpret_cast<d3_Sky*>(&calls); // a token: only compared, never read
  d3_Hook.d3_sky_Create = [](float h, float base, float scale) {
    calls.push_back("create " + std::to_string(h) + " " + std::to_string(base) + " " + std::to_string(scale));
    return made;
  };
  d3_Hook.d3_sky_CreateLayer = [](d3_Sky*, bool front, const char* tex, uint32_t blend, float rep, float scroll,
                                  float scale, float off) -> d3_sky_Layer* {
    calls.push_back(std::string("layer ") + tex + " " + std::to_string(front) + " " + std::to_string(blend) + " " +
                    std::to_string(rep) + " " + std::to_string(scroll) + " " + std::to_string(scale) + " " +
                    std::to_string(off));
    return reinterpret_cast<d3_sky_Layer*>(&calls);
  };
  d3_Hook.d3_sky_SetLayerSpeed = [](d3_Sky*, d3_sky_Layer*, float v) { calls.push_back("speed " + std::to_string(v)); };
  d3_Hook.d3_sky_FadeLayer = [](d3_Sky*, d3_sky_Layer*, int32_t a, int32_t t) {
    calls.push_back("fade " + std::to_string(a) + " " + std::to_string(t));
  };
  d3_Hook.d3_sky_Free = [](d3_Sky*) { calls.push_back("free old"); };
  d3_Hook.d3_sky_FreeCurrent = [] { calls.push_back("free current"); };
  cut_Silent = 1;
  cut_CreateSky("Sky_Schoen_01");
  cut_FreeSky();
  EXPECT_TRUE(calls.empty());
  cut_Silent = 0;
  d3_Sky* const before = d3_CurrentSky;
  d3_CurrentSky = nullptr;
  cut_CreateSky("Sky_Schoen_01");
  EXPECT_EQ(d3_CurrentSky, made);
  cut_CreateSky("Sky_Mittel_02"); // the first one is freed
  cut_FreeSky();
  const std::vector<std::string> want = {
      "create -2.250000 -0.200000 600.000000",
      "layer Sky_Schoen_01 0 0 3.000000 0.000000 0.800000 -0.250000",
      "speed 0.000000",
      "fade 255 10",
      "create -2.250000 -0.200000 600.000000",
      "layer Sky_Mittel_02 0 0 3.000000 0.000000 0.800000 -0.250000",
      "speed 0.000000",
      "fade 255 10",
      "free old",
      "free current"};
  EXPECT_EQ(calls, want);
  d3_CurrentSky = before;
  if (d3_CurrentUniversePtr) d3_CurrentUniversePtr->sky = before;
  d3_ResetHooks();
}

// Another machine's player answers on the decision's third frame.
int32_t g_remote = -1, g_remote_cut = -1;
void remote_answers() {
  static int frame = 0;
  if (g_remote < 0) return;
  if (++frame < 3) return;
  cut_Info info{};
  info.player_id = g_remote;
  info.valid = 1;
  info.ready = cut_DecisionCount; // the same decision on the other machine
  snprintf(info.text, sizeof info.text, "%s", "remote");
  cm_Command cmd;
  cm_ClearCommand(&cmd, 38);
  cm_Put32(&cmd, CM_CUTINFO_PLAYER, g_remote);
  cm_Put32(&cmd, CM_CUTINFO_CUTSCENE, g_remote_cut);
  memcpy(cm_LongPayload, &info, sizeof info);
  cm_LongPayloadLength = sizeof info;
  cm_ExSendCutInfo(&cmd, nullptr);
  cm_LongPayloadLength = 0;
  note("remote");
  g_remote = -1;
  frame = 0;
}

TEST_F(Cutscene, NetworkDecisionsInBothOrdersAnswerEveryoneButTheHumanHeadsOfOthers) {
  gm_Character* head = fx_Person(2, 7);     // a computer-run dynasty head
  gm_Character* rival = fx_Person(3, 7);    // another machine's player
  gm_Character* citizen = fx_Person(4, 3);
  cut_SetHumanHead(rival, true);
  struct Case {
    uint8_t master_only;
    std::vector<std::string> order;
  } cases[] = {
      {1,
       {"computer " + std::to_string(head->id) + " at 1", "computer " + std::to_string(citizen->id) + " at 4",
        "human " + std::to_string(local->id) + " at 3", "remote"}},
      {0,
       {"computer " + std::to_string(head->id) + " at 1", "remote", "human " + std::to_string(local->id) + " at 3",
        "computer " + std::to_string(citizen->id) + " at 4"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.master_only));
    main_GameMode = MAIN_MODE_NETWORK;
    cut_Typ[1] = {cut_Typ[1].main, human, computer, k.master_only, nullptr};
    g_log.clear();
    cut_Cutscene* c = Request(1, {-1, head->id, rival->id, local->id, citizen->id}, At(1, 10, 0), 0, local->id);
    ASSERT_NE(c, nullptr);
    c->teilnehmer[0] = -1; // a removed slot holds nobody up
    cut_Current = c;
    g_remote = rival->id;
    g_remote_cut = c->id;
    g_on_frame = remote_answers;
    g_frames_left = 200;
    cut_randseed(1234);
    const Ctx ctx{1};
    cut_Decision(c, &ctx);
    EXPECT_EQ(cut_getrandseed(), 1234u);
    EXPECT_EQ(g_log, k.order);
    EXPECT_EQ(cut_AllAnswered(c), 1);
    EXPECT_GT(g_frames_left, 0) << "the decision waited until the frames ran out";
    EXPECT_STREQ(cut_Infos[2].text, "remote");
    cut_Current = nullptr;
    cut_FreeCutscene(c->id);
  }
}

// Another machine answered before this one opened the decision; or the connection is lost and
// nobody answers any more.
TEST_F(Cutscene, ANetworkDecisionTakesAnEarlierAnswerAndEndsOnALostConnection) {
  gm_Character* rival = fx_Person(3, 7); // another machine's player
  cut_SetHumanHead(rival, true);
  for (int lost = 0; lost < 2; ++lost) {
    SCOPED_TRACE(lost);
    main_GameMode = MAIN_MODE_NETWORK;
    cut_Typ[1] = {cut_Typ[1].main, human, computer, 1, nullptr};
    g_log.clear();
    cut_Cutscene* c = Request(1, {rival->id, local->id}, At(1, 10, 0), 0, local->id);
    ASSERT_NE(c, nullptr);
    cut_DecisionCount = 0;
    if (!lost) {
      g_remote = rival->id; // answers at once, while this machine plays nothing yet
      g_remote_cut = c->id;
      for (int i = 0; i < 3; ++i) remote_answers();
      ASSERT_EQ(g_remote, -1);
    }
    nt_ConnLost = lost;
    cut_Current = c;
    g_frames_left = 1000;
    const Ctx ctx{1};
    cut_Decision(c, &ctx);
    nt_ConnLost = 0;
    if (lost) {
      EXPECT_EQ(g_frames_left, 1000) << "a frame ran without the connection";
      EXPECT_EQ(int32_t(cut_Infos[0].valid), 0);
    } else {
      EXPECT_EQ(cut_AllAnswered(c), 1);
      EXPECT_STREQ(cut_Infos[0].text, "remote");
      EXPECT_GT(g_frames_left, 990) << "the decision waited for an answer it had";
      EXPECT_EQ(int32_t(cut_Infos[1].valid), 1); // this machine's own
    }
    EXPECT_EQ(cut_DecisionCount, 1);
    cut_Current = nullptr;
    cut_FreeCutscene(c->id);
  }
}

// A cutscene started inside another between two of its decisions: the outer one's decision
// after it keeps its own number and takes the answer another machine sent for that number.
cut_Cutscene* g_inner = nullptr;
const cut_Cutscene* g_outer = nullptr;
int32_t g_rival_slot = -1;
void note_rival() { note(std::string("outer ") + cut_Infos[g_rival_slot].text); }
void nested_main(cut_Cutscene* c) {
  const Ctx ctx{1};
  if (c != g_outer) { // the inner one decides twice
    cut_Decision(c, &ctx);
    cut_Decision(c, &ctx);
    return;
  }
  cut_Decision(c, &ctx);
  note_rival();
  cut_ExecCutscene(g_inner);
  cut_Decision(c, &ctx);
  note_rival();
}
void send_remote(int32_t person, int32_t cutscene, int32_t decision, const char* text) {
  cut_Info info{};
  info.player_id = person;
  info.valid = 1;
  info.ready = decision;
  snprintf(info.text, sizeof info.text, "%s", text);
  cm_Command cmd;
  cm_ClearCommand(&cmd, 38);
  cm_Put32(&cmd, CM_CUTINFO_PLAYER, person);
  cm_Put32(&cmd, CM_CUTINFO_CUTSCENE, cutscene);
  memcpy(cm_LongPayload, &info, sizeof info);
  cm_LongPayloadLength = sizeof info;
  cm_ExSendCutInfo(&cmd, nullptr);
  cm_LongPayloadLength = 0;
}

TEST_F(Cutscene, ANestedCutsceneLeavesTheOuterDecisionNumbersAlone) {
  gm_Character* rival = fx_Person(3, 7); // another machine's player
  gm_Character* head = fx_Person(2, 7);  // a computer-run dynasty head
  cut_SetHumanHead(rival, true);
  main_GameMode = MAIN_MODE_NETWORK;
  cut_Typ[1] = {nested_main, human, computer, 1, nullptr};
  // Both run here silently: this machine is their master and takes part in neither.
  cut_Cutscene* outer = Request(1, {rival->id, head->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id);
  ASSERT_NE(outer, nullptr);
  g_inner = Request(1, {head->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id);
  ASSERT_NE(g_inner, nullptr);
  g_outer = outer;
  g_rival_slot = 0;
  // The other machine has answered both of the outer's decisions before this one opens them.
  send_remote(rival->id, outer->id, 0, "r0");
  send_remote(rival->id, outer->id, 1, "r1");
  EXPECT_EQ(cm_KeptCutInfoCount(), 2);
  cut_DecisionCount = 5; // whatever ran before, the outermost one counts from 0
  g_log.clear();
  g_frames_left = 1000;
  cut_ExecCutscene(outer);
  const std::string h = "computer " + std::to_string(head->id);
  EXPECT_EQ(g_log, (std::vector<std::string>{h + " at 1", "outer r0", h + " at 0", h + " at 0", h + " at 1",
                                                 "outer r1"}));
  EXPECT_GT(g_frames_left, 900) << "the outer decision waited for an answer it had";
  EXPECT_EQ(cm_KeptCutInfoCount(), 0);
  EXPECT_EQ(cut_DecisionCount, 5);
  Pump();
  g_inner = nullptr;
  g_outer = nullptr;
}

// ---- silent runs ----

struct Trace {
  static void main(cut_Cutscene* c) {
    note("draw " + std::to_string(cut_rnd(1000)));
    note("script " + std::to_string(cut_RunScript("missing.esc")));
    const Ctx ctx{3};
    cut_Decision(c, &ctx);
    note("draw " + std::to_string(cut_rnd(1000)));
    cut_WaitTime(500);
    if (i_decide(c)) cm_RequestCutsceneRemoveChr(c->id, 77);
  }
  static bool i_decide(const cut_Cutscene* c) { return gm_CurrentPlayer && c->master == gm_CurrentPlayer->id; }
};
int32_t record_42(cm_Command* cmd, cm_RequestSlot* slot) {
  note("command 42 for " + std::to_string(cm_Get32(cmd, CM_CUT_PERSON)));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

TEST_F(Cutscene, ASilentRunDrawsAndRequestsWhatAVisibleRunDoesAndShowsNothing) {
  cut_Typ[1] = {Trace::main, human, computer, 0, nullptr};
  cm_RegisterExecutor(42, record_42);
  gm_Character* head = fx_Person(2, 7);
  std::vector<std::string> runs[2];
  int camera_reads[2] = {0, 0};
  std::vector<std::string> figure_calls[2];
  static int* reads = nullptr;
  for (int silent = 0; silent < 2; ++silent) {
    SCOPED_TRACE(silent);
    g_log.clear();
    reads = &camera_reads[silent];
    gm_Hook.sv_GetCameraWords = [](int32_t*) { ++*reads; };
    static std::vector<std::string>* figures = nullptr;
    figures = &figure_calls[silent];
    d3_Hook.ch_SwapWalkSpeed = [](float v) {
      figures->push_back("walk " + std::to_string(v).substr(0, 3));
      return v == 0.6f ? 1.5f : 0.6f;
    };
    d3_Hook.ch_SwapLowPolyMode = [](int32_t m) {
      figures->push_back("low " + std::to_string(m));
      return m == 0 ? int32_t(1) : int32_t(0);
    };
    d3_Hook.ch_PauseAll = [](int32_t p) { figures->push_back("pause " + std::to_string(p)); };
    // A visible run has the player take part; a silent one is the master's without him (his
    // slot holds someone who is gone).
    cut_Cutscene* c = silent ? Request(1, {4242, head->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id)
                             : Request(1, {local->id, head->id}, At(1, 10, 0), CUT_FLAG_MASTER, local->id);
    ASSERT_NE(c, nullptr);
    c->seed = 555;
    g_frames_left = 100000;
    cut_ExecCutscene(c);
    Pump();
    runs[silent] = g_log;
  }
  // The visible run asks its player too; the rest is alike.
  std::vector<std::string> visible;
  for (const std::string& s : runs[0])
    if (s.rfind("human ", 0) != 0) visible.push_back(s);
  EXPECT_EQ(visible, runs[1]);
  EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), "command 42 for 77"), runs[1].end());
  EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), "script 0"), runs[1].end());
  EXPECT_EQ(camera_reads[0], 1);
  EXPECT_EQ(camera_reads[1], 0); // nothing of the screen is touched
  // The visible single-player run pauses the figures, walks them slower and shows them in
  // full, and gives each back its value before; the silent one leaves them.
  EXPECT_EQ(figure_calls[0], (std::vector<std::string>{"pause 1", "walk 0.6", "low 0", "low 1", "pause 0", "walk 1.5"}));
  EXPECT_TRUE(figure_calls[1].empty());
  d3_ResetHooks();
}

} // namespace
