// The new game on the small town under a fixed seed: computer dynasties by the players'
// count and professions, their workshops, the strongbox, judges, office holders, marriages;
// the resident count of a home when a person leaves.
#include <cstring>
#include <utility>
#include <vector>

#include "actions/handlers/he_mission.h"
#include "actions/he.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/eval_geld.h"
#include "host/system.h"
#include "gamestate/commands/cm_ex_system.h"
#include "units/net/net.h"
#include "locations/lc_init.h"
#include "tests/locations/lc_fixture.h"

namespace {

using namespace lct;

class NewGame : public Town {
 protected:
  void Start(int max_player, bool tutorial = false, int human_beruf = -1) {
    Open();
    WriteIni("Augsburg", "[A - ALLGEMEIN]\nStadtname=Augsburg\nMaxPlayer=" + std::to_string(max_player) + "\n");
    ASSERT_EQ(init_SetupStadt("Augsburg"), 0);
    if (human_beruf >= 0) {
      ASSERT_EQ(init_Await(cm_RequestCreatePlayer(-1, -1, 20, uint8_t(human_beruf), 1342, 0, 0, "Hans", "Vobra")), 1);
    }
    if (tutorial) main_GameMode |= MAIN_MODE_TUTORIAL;
    EXPECT_EQ(init_SetupNewGame(0), 1);
  }
  static int Count(uint8_t kind) {
    int n = 0;
    for (const gm_Character& c : gm_Characters) n += c.slot != GM_SLOT_NONE && c.kind == kind;
    return n;
  }
};

TEST_F(NewGame, ComputerDynastiesFillTheFreePlaces) {
  struct Case {
    int max_player;
    bool tutorial;
    int human_beruf; // -1: no human
    int heads;
  } cases[] = {{2, false, -1, 2}, {1, false, 6, 0}, {3, false, 24, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_player);
    TearDown();
    SetUp();
    Start(c.max_player, c.tutorial, c.human_beruf);
    EXPECT_EQ(Count(5), c.heads);
    for (const gm_Character& p : gm_Characters)
      if (p.slot != GM_SLOT_NONE && p.kind == 5 && c.human_beruf > 0) { EXPECT_NE(+p.beruf, c.human_beruf); }
  }
}

TEST_F(NewGame, TutorialDynastiesAreOfProfession18) {
  Start(3, true);
  ASSERT_EQ(Count(5), 3);
  for (const gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && p.kind == 5) { EXPECT_EQ(+p.beruf, 18); }
}

TEST_F(NewGame, RivalRunsAWorkshopOfHisProfession) {
  Start(2);
  int running = 0;
  for (const gm_Character& p : gm_Characters) {
    if (p.slot == GM_SLOT_NONE || p.kind != 5) continue;
    for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
      const gm_GebaeudeInst& b = lpGebaeudeINST[g];
      if (!b.prototype || b.betreiber != p.slot || gm_GebKlasse(&b) != 4) continue;
      const gm_GebaeudeProt* gp = gm_GebProt(b.prototype);
      bool fits = false;
      for (int8_t x : gp->berufe) fits = fits || (x && uint8_t(x) == p.beruf);
      EXPECT_TRUE(fits);
      ++running;
    }
    EXPECT_NE(gm_GetWohnsitz(&p), nullptr); // and lives in a residence
  }
  EXPECT_GE(running, 1);
}

TEST_F(NewGame, StrongboxJudgesAndOfficeHolders) {
  Start(2);
  gm_GebaeudeInst* rathaus = nullptr;
  for (int g = 0; g < GM_MAX_GEBAEUDE && !rathaus; ++g)
    if (lpGebaeudeINST[g].prototype == kRathaus) rathaus = &lpGebaeudeINST[g];
  ASSERT_NE(rathaus, nullptr);
  gm_ObjektInst* kasse = gm_FindInTree(gm_FirstObjekt(rathaus), kKasse);
  ASSERT_NE(kasse, nullptr);
  EXPECT_EQ(eval_GetAllGeld(gm_Children(kasse)), 480000);

  init_LocalData();
  ASSERT_NE(gm_RichterKatholisch, nullptr);
  ASSERT_NE(gm_RichterEvangelisch, nullptr);
  EXPECT_EQ(+gm_RichterKatholisch->klasse, 0);
  EXPECT_EQ(+gm_RichterEvangelisch->klasse, 1);
  EXPECT_EQ(init_StadtvolkCount, 8);

  // Thirty office holders; kind 16 only from the fourteenth on, at most three.
  EXPECT_EQ(init_Info.amtsinhaber, 30);
  int k16 = Count(16);
  EXPECT_LE(k16, 3);
  int index = 0, first16 = -1;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || (c.kind != 3 && c.kind != 16 && (c.kind < 2 || c.kind > 4))) continue;
    if (c.kind == 16 && first16 < 0) first16 = index;
    ++index;
  }
  if (k16) { EXPECT_GE(first16, 13); }

  // Spouses name each other; a wife above 23 has a child 18 years younger.
  EXPECT_GE(init_Info.ehen, 1);
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.sex != 1 || c.verwandte[0] == -1 || c.kind == 8) continue;
    const gm_Character* mann = gm_FindCharacter(c.verwandte[0]);
    ASSERT_NE(mann, nullptr);
    EXPECT_EQ(+mann->verwandte[0], +c.id);
    int kinder = 0;
    for (const gm_Character& k : gm_Characters)
      if (k.slot != GM_SLOT_NONE && k.kind == 8 && k.verwandte[2] == c.id) {
        ++kinder;
        EXPECT_EQ(k.age + 18, +c.age);
      }
    EXPECT_EQ(kinder, c.age > 23 ? 1 : 0);
  }
}

TEST_F(NewGame, MissingJudgeIsReported) {
  Open();
  host_ClearMessageBoxes();
  init_LocalData();
  EXPECT_EQ(gm_RichterKatholisch, nullptr);
  EXPECT_GE(host_MessageBoxCount(), 1);
}

TEST_F(NewGame, SameSeedSameTown) {
  Start(2);
  uint32_t first = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) first = first * 31u + uint32_t(c.kind) * 7u + c.age + c.beruf;
  TearDown();
  SetUp();
  Start(2);
  uint32_t second = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) second = second * 31u + uint32_t(c.kind) * 7u + c.age + c.beruf;
  EXPECT_EQ(first, second);
}

// In the shared mission mode the town set-up gives this machine's human head the supervisor;
// in a single mode it is the day start's, and without a human nobody gets one.
TEST_F(NewGame, SharedMissionModeGivesTheHumanHeadTheSupervisor) {
  struct Case {
    int8_t mode;
    int human_beruf;
    int supervisors;
  } cases[] = {{MAIN_AUFTRAG_GEMEINSAM, 6, 1}, {0, 6, 0}, {MAIN_AUFTRAG_NONE, 6, 0}, {MAIN_AUFTRAG_GEMEINSAM, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TearDown();
    SetUp();
    main_AuftragModus = c.mode;
    Start(2, false, c.human_beruf);
    int32_t human = -1;
    for (const gm_Character& p : gm_Characters)
      if (p.slot != GM_SLOT_NONE && p.kind == 6) human = p.id;
    int n = 0;
    for (int32_t i = 0; i < he_OrderCount(); ++i) {
      const HE* a = he_OrderAt(i);
      if (!a || a->type != HE_MISSION_SUPERVISOR) continue;
      ++n;
      EXPECT_EQ(a->character_id, human);
      EXPECT_EQ(a->owner, human);
    }
    EXPECT_EQ(n, c.supervisors);
  }
  main_AuftragModus = MAIN_AUFTRAG_NONE;
}

TEST_F(Town, RemovedResidentLowersTheCount) {
  struct Case {
    int full;
    uint8_t before, after;
  } cases[] = {{0, 3, 2}, {1, 3, 2}, {1, 0, 0}};
  Open();
  gm_GebaeudeInst* haus = gm_CreateGebaeude(kWohnKl, GM_SLOT_NONE);
  ASSERT_NE(haus, nullptr);
  lpGebaeudePROT[kWohnKl].klasse = 1; // a dwelling house, which counts its residents
  for (const Case& c : cases) {
    uint16_t slot = gm_CreateCharacter(3, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_SLOT_NONE);
    gm_SetWohnsitz(gm_CharacterAt(slot), haus);
    gm_SetBewohner(haus, c.before);
    gm_RemoveCharacter(slot, c.full);
    EXPECT_EQ(gm_GetBewohner(haus), c.after) << c.full;
  }
}

} // namespace

namespace {

// The network start ends instead of waiting forever: without a role and with the connection
// gone it returns its failure values; a master whose game cannot be sent returns 1.
using lct::Town;

TEST_F(Town, NetworkStartEndsOnALostConnection) {
  Open();
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  cm_MasterAssigned = 0;
  nt_ConnLost = 1;
  EXPECT_EQ(init_SetupNetworkGame(nullptr), 2);
  EXPECT_EQ(init_LoadNetworkGame("Spiel"), 1);
  nt_ConnLost = 0;
  EXPECT_EQ(init_SetupNetworkGame(nullptr), 2); // no connection, no role ever comes
  cm_MasterAssigned = 1;
  cm_NetGameFlags = CM_NET_MASTER;
  EXPECT_EQ(init_SetupNetworkGame(nullptr), 1);
  cm_NetGameFlags = CM_NET_NOT_MASTER;
  EXPECT_EQ(init_SetupNetworkGame(nullptr), 2);
  EXPECT_EQ(init_LoadNetworkGame("../Spiel"), 1);
  cm_MasterAssigned = 0;
  cm_NetGameFlags = 0;
}

// The waiting player is told what he waits for: the players first (with their number), a
// master's sending, the receiving; the box closes however the start ends.
std::vector<std::pair<int32_t, int32_t>> g_waits;

TEST_F(Town, NetworkStartShowsWhatItWaitsForAndClosesItsBox) {
  Open();
  gm_Hook.main_ShowWaitText = [](int32_t text, int32_t value) { g_waits.push_back({text, value}); };
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  init_NetPlayer.players = 3;
  struct Case {
    const char* what;
    int32_t assigned, flags, lost;
    int (*start)();
    std::vector<std::pair<int32_t, int32_t>> shown;
  };
  const Case cases[] = {
      {"no role before the connection went", 0, 0, 1, [] { return int(init_SetupNetworkGame(nullptr)); },
       {{6341, 3}, {0, 0}, {0, 0}}},
      {"a master whose game cannot be sent", 1, CM_NET_MASTER, 0,
       [] { return int(init_SetupNetworkGame(nullptr)); }, {{6341, 3}, {6337, 0}, {0, 0}, {0, 0}}},
      {"a joiner that receives nothing", 1, CM_NET_NOT_MASTER, 0,
       [] { return int(init_SetupNetworkGame(nullptr)); }, {{6341, 3}, {6338, 0}, {0, 0}, {0, 0}}},
      {"a saved game's master", 1, CM_NET_MASTER, 0, [] { return int(init_LoadNetworkGame("Spiel")); },
       {{6341, 3}, {6337, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_waits.clear();
    cm_MasterAssigned = c.assigned;
    cm_NetGameFlags = c.flags;
    nt_ConnLost = c.lost;
    EXPECT_NE(c.start(), 0);
    EXPECT_EQ(g_waits, c.shown);
  }
  cm_MasterAssigned = 0;
  cm_NetGameFlags = 0;
  nt_ConnLost = 0;
  gm_ResetHooks();
}

} // namespace

namespace {

// The start's waits answer the window: every pass pumps its messages, and a close asked for
// while it waits ends the game's start as the game screen's frames end the game.
int g_pumps = 0;
int32_t g_window_open = 1;

TEST_F(Town, TheStartsWaitsPumpTheWindowAndItsCloseEndsTheStart) {
  Open();
  gm_Hook.sv_PumpMessages = [] {
    ++g_pumps;
    return g_window_open;
  };
  main_QuitGame = 0;
  g_pumps = 0;
  init_PumpOnce();
  EXPECT_EQ(g_pumps, 1);
  EXPECT_EQ(main_QuitGame, 0);
  g_window_open = 0;
  init_PumpOnce();
  EXPECT_EQ(g_pumps, 2);
  EXPECT_EQ(main_QuitGame, 1);
  main_QuitGame = 0;
  g_window_open = 1;
  gm_ResetHooks();
}

} // namespace
