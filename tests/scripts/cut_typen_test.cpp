// The duel, family, execution, auction and salon cutscenes on one machine with the
// single-player command layer as the loop-back stream: the duel's hit chances, acting order,
// outcome and treatment, and the vitality it asks for on the master's machine only; the
// death's heir choice; the execution's sky; the auction's bids, rounds and payment split; the
// light set by the hour; the salon's favour once.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "engine3d/d3_scenevals.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/cut_typen.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/model_records.h"
#include "tests/fixtures/proto_writer.h"
#include "town/amt.h"
#include "town/gs.h"
#include "units/net/net.h"

namespace {

// Only record_27 appends here, one line per command 27 in the form "27 a b c". SetUp empties it,
// and a test that plays several times clears it before each run whose count it checks.
std::vector<std::string> g_log; // the commands in order

// Takes the place of the ordinary executor for command 27. It copies the three 32-bit values at
// offsets 16, 20 and 24 into the log, changes no game state, and closes the request slot so the
// request counts as answered.
int32_t record_27(cm_Command* cmd, cm_RequestSlot* slot) {
  g_log.push_back("27 " + std::to_string(cm_Get32(cmd, 16)) + " " + std::to_string(cm_Get32(cmd, 20)) + " " +
                  std::to_string(cm_Get32(cmd, 24)));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// A match must begin at position 0, so "27 " counts all the logged commands. The end is open: a
// prefix ending in " 15" would also match a value of 150.
int count(const std::string& prefix) {
  int n = 0;
  for (const std::string& s : g_log) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The duellists' scripted choices: the first decision, then one per round.
uint8_t g_first[2] = {0, 0};
// Indexed by side, then by round. The choices are single bytes, which is why the tests can fill
// the whole table with one memset.
uint8_t g_round[2][3] = {};
// A null context marks the first decision; otherwise the running decision count picks the round. A
// count of 1 reads entry 0, 3 reads entry 2, and 4 wraps to entry 0 again, so the count must be at
// least 1 by then. For a side other than 0 or 1 the answer stays as it was.
void scripted(cut_Info* info, const void* context) {
  const int side = cut_CurIndex;
  if (side < 0 || side > 1) return;
  info->antwort[0] = context ? g_round[side][(cut_DecisionCount - 1) % 3] : g_first[side];
}

int32_t modifier_of(const gm_Character* p) { return cmb_GetModifier(p); }

// Shared by the groups below through aliases. Nearly everything it touches is global, so SetUp
// builds the state anew for each test and TearDown takes it down again. role[0] is both the local
// player and the master of each instance, which makes this machine the master's unless a test
// changes gm_CurrentPlayer.
class Cutscenes : public testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(1024);
    tb_Reset();
    nt_Reset();
    cm_Start();
    cm_RegisterCommands();
    // Has to follow cm_RegisterCommands, so that the recorder and not the ordinary executor is the
    // one left standing for 27.
    cm_RegisterExecutor(27, record_27);
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetDate();
    cm_ResetRequests();
    gm_ResetHooks();
    cut_Init();
    gs_ResetGesetze();
    gs_ResetStraftaten();
    amt_InitAemter();
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    // A fixed local seed keeps the draws that do not come from the cutscene's own generator the
    // same on each run.
    rnd_LocalSeed(7);
    g_log.clear();
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) { return false; };
    // role[0] gets kind 6 and the other five kind 3, in slots 1 to 6. The duel's pre-check depends
    // on this difference, since two people of kind 3 are refused.
    for (int r = 0; r < 6; ++r) role[r] = Alive(uint16_t(1 + r), r == 0 ? 6 : 3);
    gm_CurrentPlayer = role[0];
    // Type 4 is the duel. Both handlers are set, so a side follows the script whether it is played
    // by a human or by the computer.
    cut_Typ[4].human = cut_Typ[4].computer = scripted;
  }
  // Runs roughly against the order of SetUp: the player pointer is dropped before the characters
  // are cleared, and the memory module and then the error module stop last, after everything that
  // may still use them.
  void TearDown() override {
    cut_Init();
    gm_ResetHooks();
    gm_CurrentPlayer = nullptr;
    main_GameMode = 0;
    gs_ResetStraftaten();
    gs_ResetGesetze();
    amt_InitAemter();
    gm_ClearCharacters();
    cm_Close();
    nt_Reset();
    d3_StartCore();
    m_shutdown();
    err_Stop();
  }
  // A grown person of vitality 100 (a damage point costs him a point), every talent at 1.0.
  static gm_Character* Alive(uint16_t slot, uint8_t kind) {
    gm_Character* p = fx_Person(slot, kind);
    p->active = 100;
    p->age = 30;
    for (int i = 0; i < 6; ++i) p->vitalitaet[i] = 0.0f;
    p->vitalitaet[0] = p->vitalitaet[3] = 100.0f;
    p->vitalitaet[4] = 20.0f;
    memset(p->talente, 252, sizeof p->talente);
    return p;
  }
  // Builds a cutscene record by hand. The order of the list sets the sides: the first person is
  // side 0 and the second is side 1. Unused places hold -1, the mark for nobody. The list must fit
  // into teilnehmer, as its length is not checked here.
  cut_Cutscene Instance(uint8_t type, std::initializer_list<gm_Character*> who, uint32_t seed = 11) {
    cut_Cutscene c;
    memset(&c, 0, sizeof c);
    c.id = 77;
    c.type = type;
    c.master = int32_t(role[0]->id);
    c.subject = -1;
    c.start = gm_CurrentDate;
    c.seed = int32_t(seed);
    for (int32_t& t : c.teilnehmer) t = -1;
    for (gm_Character* p : who) c.teilnehmer[c.count++] = p->id;
    return c;
  }
  // Runs one cutscene from start to end the way a machine would. Seeding from the record is what
  // makes two runs with the same seed draw alike, and the decision count must start at 0 for the
  // scripted rounds to line up.
  static void Play(cut_Cutscene* c, void (*main)(cut_Cutscene*)) {
    cut_Current = c;
    cut_DecisionCount = 0;
    cut_randseed(uint32_t(c->seed));
    main(c);
    // The cutscene only queues its commands. These polls carry them through the loop-back stream,
    // so that their effects are in place before the test looks; cut_Current stays set meanwhile.
    for (int i = 0; i < 64; ++i) gm_Hook.sv_PollCommands();
    cut_Current = nullptr;
  }
  gm_Character* role[6] = {};
};

using DuelRun = Cutscenes;
using FamilyRun = Cutscenes;
using SalonRun = Cutscenes;
using ExecutionRun = Cutscenes;

// ---- duel ----

TEST(DuelShot, HitChanceByTalentItemAndNerve) {
  struct Case {
    float talent;
    bool item, unsettled;
    float chance;
  };
  // The rows fit talent * 0.8, times 1.5 with the item, times 0.66 when unsettled: 0.5 * 0.8 * 1.5
  // * 0.66 = 0.396. The third row shows that the chance is not capped at 1, since 0.8 * 1.5 = 1.2
  // is returned as it is.
  const Case cases[] = {{1.0f, false, false, 0.8f}, {1.0f, false, true, 0.528f}, {1.0f, true, false, 1.2f},
                        {0.5f, true, true, 0.396f},  {0.0f, true, false, 0.0f}};
  for (const Case& k : cases)
    EXPECT_NEAR(cut_DuellTrefferchance(k.talent, k.item, k.unsettled), k.chance, 1e-5f)
        << k.talent << " " << k.item << " " << k.unsettled;
}

TEST(DuelShot, BActsFirstWhenHeMocksOrBraces) {
  const struct {
    uint8_t choice;
    int32_t b_first;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {200, 0}};
  // Only choices 2 and 3 put B first. The value 200 stands for an answer outside the known choices
  // and must fall back to A first.
  for (const auto& k : cases) EXPECT_EQ(cut_DuellBErst(k.choice), k.b_first) << int(k.choice);
}

TEST(DuelShot, TheHonestWoundedRegainsFivePointsPerDamagePoint) {
  // The result grows in a straight line with no cap of its own: 88 damage points give 440.
  for (int32_t d : {0, 1, 7, 44, 88}) EXPECT_EQ(cut_DuellBehandlung(d), 5 * d);
}

// With no shot fired there is no loser, shown as -1, and so no vitality request and no change to
// the office set on role[1] beforehand.
TEST_F(DuelRun, ThreeRoundsOfMockingEndUndecidedWithNoOfficeLost) {
  g_first[0] = g_first[1] = CUT_DUELL_FAIR;
  memset(g_round, CUT_DUELL_LAESTERN, sizeof g_round);
  role[1]->amt = 11;
  cut_Cutscene c = Instance(4, {role[0], role[1]});
  Play(&c, cut_MainDuell);
  EXPECT_EQ(cut_Duell.runden, 3);
  EXPECT_EQ(cut_Duell.schuesse, 0);
  EXPECT_EQ(cut_Duell.verlierer, -1);
  EXPECT_EQ(cut_Duell.vitalitaet_requests, 0);
  EXPECT_EQ(role[1]->amt, 11);
  // The favour rises by 15 each way.
  EXPECT_EQ(count("27 " + std::to_string(int32_t(role[0]->id)) + " " + std::to_string(int32_t(role[1]->id)) + " 15"), 1);
  EXPECT_EQ(count("27 " + std::to_string(int32_t(role[1]->id)) + " " + std::to_string(int32_t(role[0]->id)) + " 15"), 1);
}

// Whether anybody is hit depends on the draws, so the test searches for a seed that hurts both
// sides and leaves both standing. It then compares the cheater's final modifier with the honest
// man's.
TEST_F(DuelRun, TheCheaterIsNeverTreatedTheHonestWoundedIs) {
  // A cheats and both shoot every round: seeds where both were hit show both sides.
  bool seen = false;
  for (uint32_t seed = 1; seed < 60 && !seen; ++seed) {
    // The duel before this one left its damage and treatment behind, so both must be whole again
    // or the modifiers checked below would add up over the seeds.
    for (int s = 0; s < 2; ++s) {
      cmb_SetModifier(role[s], 0);
      role[s]->active = 100;
    }
    g_log.clear();
    g_first[0] = CUT_DUELL_BETRUG;
    g_first[1] = CUT_DUELL_FAIR;
    memset(g_round, CUT_DUELL_SCHIESSEN, sizeof g_round);
    cut_Cutscene c = Instance(4, {role[0], role[1]}, seed);
    Play(&c, cut_MainDuell);
    const cut_DuellStand& d = cut_Duell;
    if (d.schaden[0] == 0 || d.schaden[1] == 0 || d.gefallen) continue;
    seen = true;
    EXPECT_EQ(d.betrueger[0], 1);
    EXPECT_EQ(d.betrueger[1], 0);
    // Each hit took its damage (vitality 100: a point a point); only B got his treatment.
    EXPECT_EQ(modifier_of(role[0]), -d.schaden[0]);
    // With 7 points of damage, B goes to -7 and is then given 5 * 7 = 35, ending at 28, while A
    // would stay at -7.
    EXPECT_EQ(modifier_of(role[1]), -d.schaden[1] + 5 * d.schaden[1]);
    // One request per hit on either side, plus a single one for B's treatment.
    EXPECT_EQ(d.vitalitaet_requests, d.treffer + 1);
  }
  // Fails the test if no seed gave the wanted case; otherwise the checks inside the loop could be
  // skipped without notice.
  EXPECT_TRUE(seen);
}

TEST_F(DuelRun, TheFallenLoserLosesHisOffice) {
  // Both shoot every round; a seed where somebody falls ends the rounds early.
  bool seen = false;
  for (uint32_t seed = 1; seed < 200 && !seen; ++seed) {
    // An earlier seed may already have closed the office, so the offices are reset and role[1] is
    // put back into office 14 before each duel.
    amt_InitAemter();
    // The office change record is filled by byte offset: the office at 0, the new holder's id at
    // 1, the status at 5 and a second id, here nobody, at 7. The ids start at odd offsets, hence
    // memcpy instead of a pointer cast.
    uint8_t r[15] = {};
    r[0] = 14;
    const int32_t holder = int32_t(role[1]->id), nobody = -1;
    memcpy(r + 1, &holder, 4);
    r[5] = AMT_BESETZT;
    r[6] = 255;
    memcpy(r + 7, &nobody, 4);
    amt_ExAmtChange(r);
    for (int s = 0; s < 2; ++s) role[s]->active = 100;
    cmb_SetModifier(role[0], 0);
    cmb_SetModifier(role[1], -60); // weakened: a hit or two fells him
    g_first[0] = g_first[1] = CUT_DUELL_FAIR;
    memset(g_round, CUT_DUELL_SCHIESSEN, sizeof g_round);
    cut_Cutscene c = Instance(4, {role[0], role[1]}, seed);
    Play(&c, cut_MainDuell);
    // Only a fall of side 1 is of use, because role[1] is the one who holds office 14.
    if (!cut_Duell.gefallen || cut_Duell.verlierer != 1) continue;
    seen = true;
    amt_Slot s{};
    amt_GetSlot(14, &s);
    EXPECT_EQ(s.status, AMT_GESCHLOSSEN);
    EXPECT_EQ(s.inhaber, -1);
  }
  EXPECT_TRUE(seen);
}

// The lower value in talente[3] loses, and a tie goes against the first man: 100 against 99 makes
// side 1 the loser, 100 against 100 makes it side 0. Each pair is checked on the function itself
// and again through a silent duel.
TEST_F(DuelRun, SilentLoserByShootingTalent) {
  struct Case {
    uint8_t a, b;
    int32_t loser;
  } cases[] = {{100, 100, 0}, {100, 99, 1}, {99, 100, 0}, {0, 252, 0}};
  for (const Case& k : cases) {
    role[0]->talente[3] = k.a;
    role[1]->talente[3] = k.b;
    EXPECT_EQ(cut_DuellStillerVerlierer(role[0], role[1]), k.loser) << int(k.a) << " " << int(k.b);
    cut_Cutscene c = Instance(4, {role[0], role[1]});
    g_log.clear();
    // A global switch, so it is put back directly after the run to keep the next pass and later
    // tests from playing silently.
    cut_Silent = 1;
    Play(&c, cut_MainDuell);
    cut_Silent = 0;
    EXPECT_EQ(cut_Duell.verlierer, k.loser);
    EXPECT_EQ(count("27 "), 0); // no favour in a silent duel
  }
}

// Plays the same duel twice with seed 23, first as the master's machine and then as another one.
// The draws and the outcome must agree, while requests and favour commands may come from the first
// run only; otherwise each change would be applied once per machine.
TEST_F(DuelRun, TwoMachinesDrawAlikeAndOnlyTheMasterAsksForVitality) {
  g_first[0] = CUT_DUELL_FAIR;
  g_first[1] = CUT_DUELL_BETRUG;
  memset(g_round, CUT_DUELL_SCHIESSEN, sizeof g_round);
  // Whole copies of both duellists, written back before each run, so that the damage of the first
  // does not change the course of the second.
  const gm_Character a = *role[0], b = *role[1];
  cut_DuellStand runs[2];
  int favours[2];
  int32_t modifier[2][2];
  for (int machine = 0; machine < 2; ++machine) {
    *role[0] = a;
    *role[1] = b;
    g_log.clear();
    // The second machine's player is one of the others: the master is the first's.
    gm_CurrentPlayer = machine == 0 ? role[0] : role[2];
    cut_Cutscene c = Instance(4, {role[0], role[1]}, 23);
    Play(&c, cut_MainDuell);
    runs[machine] = cut_Duell;
    favours[machine] = count("27 ");
    modifier[machine][0] = modifier_of(role[0]);
    modifier[machine][1] = modifier_of(role[1]);
  }
  EXPECT_GT(runs[0].schuesse, 0);
  EXPECT_EQ(runs[0].schuesse, runs[1].schuesse);
  EXPECT_EQ(runs[0].treffer, runs[1].treffer);
  EXPECT_EQ(runs[0].schaden[0], runs[1].schaden[0]);
  EXPECT_EQ(runs[0].schaden[1], runs[1].schaden[1]);
  EXPECT_EQ(runs[0].gefallen, runs[1].gefallen);
  EXPECT_EQ(runs[0].blut_winkel, runs[1].blut_winkel);
  // One vitality change per hit, and the honest wounded's treatment, on the master's machine.
  EXPECT_GT(runs[0].treffer, 0);
  EXPECT_GT(runs[0].vitalitaet_requests, 0);
  EXPECT_LE(runs[0].vitalitaet_requests, runs[0].treffer + 1);
  EXPECT_EQ(runs[1].vitalitaet_requests, 0);
  EXPECT_EQ(favours[0], 2);
  EXPECT_EQ(favours[1], 0);
  // The second machine works out the same damage but applies none by itself, so the modifiers stay
  // at 0 there.
  EXPECT_EQ(modifier[1][0], 0);
  EXPECT_EQ(modifier[1][1], 0);
}

TEST_F(DuelRun, PreCheckStopsTheHeldAndTheSpent) {
  cut_Cutscene c = Instance(4, {role[0], role[1]});
  EXPECT_EQ(cut_PreDuell(&c), 1);
  // A modifier of -100 uses up the whole vitality of 100 that Alive gave him.
  cmb_SetModifier(role[1], -100); // no vitality left
  EXPECT_EQ(cut_PreDuell(&c), 0);
  // Put back first, so that the next refusal comes from the two kinds and not from spent vitality.
  cmb_SetModifier(role[1], 0);
  role[0]->kind = role[1]->kind = 3; // nobody to tell
  EXPECT_EQ(cut_PreDuell(&c), 0);
  c.teilnehmer[1] = -1;
  EXPECT_EQ(cut_PreDuell(&c), 0);
}

// ---- family ----

TEST_F(FamilyRun, DeathWithLivingChildrenOpensTheFamilyTree) {
  // Static so that the lambda can write to it without a capture. As it outlives the test body, it
  // is set again on the next line for repeated runs.
  static int32_t opened = -1;
  opened = -1;
  gm_Hook.ob_OpenStammbaum = [](int32_t person, int32_t flags, int32_t title, int32_t) {
    EXPECT_EQ(flags, 10);
    EXPECT_EQ(title, 5823);
    opened = person;
  };
  // The link holds the child's id, not a pointer. A living child of 8 is enough for the family
  // tree to open, and then the dead man stays active and the game goes on.
  role[0]->verwandte[GM_VERWANDTE_KINDER] = int32_t(role[3]->id);
  role[3]->age = 8;
  main_QuitGame = 0;
  cut_Cutscene c = Instance(8, {role[0]});
  Play(&c, cut_MainTod);
  EXPECT_EQ(opened, int32_t(role[0]->id));
  EXPECT_EQ(main_QuitGame, 0);
  EXPECT_NE(int(role[0]->active), 0);
  // Without children the single-player game ends.
  role[0]->verwandte[GM_VERWANDTE_KINDER] = -1;
  opened = -1;
  Play(&c, cut_MainTod);
  EXPECT_EQ(opened, -1);
  EXPECT_EQ(main_QuitGame, 1);
  EXPECT_EQ(int(role[0]->active), 0);
  // A global flag that the second death set; cleared so that later tests do not start in a game
  // that is ending.
  main_QuitGame = 0;
}

TEST_F(FamilyRun, TheWeddingClearsBothEngagementsAndTheBirthMakesTheChildBorn) {
  role[0]->sex = 0;
  role[1]->sex = 1;
  // 0x40000 is the engagement mark. The extra bit 0x1 shows that the wedding clears just that mark
  // and keeps the other flags.
  for (int s = 0; s < 2; ++s) role[s]->flags = 0x40000 | 0x1;
  cut_Cutscene w = Instance(6, {role[0], role[1]});
  EXPECT_EQ(cut_PreHochzeit(&w), 1);
  Play(&w, cut_MainHochzeit);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(uint32_t(role[s]->flags), 0x1u) << s;
  // Partners of one sex do not marry.
  role[1]->sex = 0;
  role[1]->flags = 0x40000;
  EXPECT_EQ(cut_PreHochzeit(&w), 0);
  // A refused wedding also ends the engagement. The pre-check only sends that change, so it must
  // be polled through before the flag can be read as 0.
  for (int i = 0; i < 64; ++i) gm_Hook.sv_PollCommands();
  EXPECT_EQ(uint32_t(role[1]->flags), 0u);
  // The birth: the child becomes a born child; his name is sent from the parent's machine.
  role[0]->verwandte[0] = int32_t(role[1]->id);
  // The unborn child has kind 9; the birth turns it into kind 8 and must leave the name as it was.
  role[3]->kind = 9;
  snprintf(role[3]->vorname, sizeof role[3]->vorname, "%s", "Anna");
  cut_Cutscene b = Instance(7, {role[0], role[3]});
  EXPECT_EQ(cut_PreGeburt(&b), 1);
  Play(&b, cut_MainGeburt);
  EXPECT_EQ(int(role[3]->kind), 8);
  EXPECT_STREQ(role[3]->vorname, "Anna");
}

// The target holds 16 bytes, 15 for the name and one for the terminator, so a name of 21 letters
// ends after "Maximilianus Au". A null pointer, a negative length or an empty text gives an empty
// name.
TEST(FamilyBirth, APeersNameIsCutAtFifteenAndTerminated) {
  struct Case {
    const char* sent;
    int32_t length;
    const char* name;
  } cases[] = {{"Anna", 16, "Anna"},
               {"Maximilianus Augustus", 21, "Maximilianus Au"},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 16, "ABCDEFGHIJKLMNO"},
               {"", 16, ""},
               {"Jakob", -4, ""},
               {nullptr, 16, ""}};
  for (const Case& k : cases) {
    char out[16];
    // Filled with a visible letter so that a terminator the function failed to write would be
    // noticed.
    memset(out, 'x', sizeof out);
    cut_GeburtName(out, reinterpret_cast<const uint8_t*>(k.sent), k.length);
    EXPECT_EQ(out[15], 0);
    EXPECT_STREQ(out, k.name);
  }
}

// The pairs 7 and 8, 9 and 10, 17 and 18 stand on either side of a step, so they pin the hours at
// which the set changes. After the last step it stays at 6 until midnight.
TEST(FamilyLight, TheSetCountsTheHoursReached) {
  const struct {
    int32_t hour, set;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {9, 1}, {10, 2}, {12, 3}, {15, 4}, {17, 4}, {18, 5}, {20, 6}, {23, 6}};
  for (const auto& k : cases) EXPECT_EQ(cut_LichtsetByHour(k.hour), k.set) << k.hour;
}

// ---- execution ----

TEST_F(ExecutionRun, InRainShowsOneOfTheDarkSkiesAlikeOnEveryRun) {
  std::vector<int32_t> skies;
  for (uint32_t seed = 1; seed < 400; ++seed) {
    cut_randseed(seed);
    // Keeps only the seeds whose first draw from three values is 1. That draw moves the generator
    // on, so the replay below must reseed and repeat it before asking for the sky again.
    if (cut_rnd(3) != 1) continue;
    const int32_t sky = cut_HinrichtungHimmel(1);
    cut_randseed(seed);
    cut_rnd(3);
    EXPECT_EQ(cut_HinrichtungHimmel(1), sky); // the same draws give the same sky
    skies.push_back(sky);
  }
  ASSERT_FALSE(skies.empty());
  bool all[3] = {};
  for (int32_t s : skies) {
    ASSERT_GE(s, 7);
    ASSERT_LE(s, 9);
    all[s - 7] = true;
  }
  // Each of the skies 7, 8 and 9 has to turn up at least once over all the seeds, so a choice
  // stuck on one of them would fail.
  EXPECT_TRUE(all[0] && all[1] && all[2]);
  EXPECT_STREQ(cut_HimmelNamen[7], "sky_schwer_01");
  EXPECT_STREQ(cut_HimmelNamen[9], "sky_dunkel_01");
  // The condemned dies on the master's machine.
  cut_Cutscene c = Instance(5, {role[1], role[2], role[3], role[4]});
  // The first participant, role[1], is the condemned. The master role[0] takes no part, yet the
  // death is carried out because this is his machine.
  Play(&c, cut_MainHinrichtung);
  EXPECT_EQ(int(role[1]->active), 0);
}

// ---- auction ----

TEST(AuctionBid, APeersBidIsTakenWithinThePriceAndHisMoney) {
  // Both limits are inclusive: with a price of 1000 and money of 5000, bids of 1000 and 5000 are
  // taken, 999 and 5001 are not. A refusal is -1, and money of -1 lets no bid through.
  const struct {
    int32_t bid, price, money, taken;
  } cases[] = {{1000, 1000, 5000, 1000}, {5000, 1000, 5000, 5000}, {999, 1000, 5000, -1},
               {5001, 1000, 5000, -1},   {-1, 1000, 5000, -1},     {INT_MAX, 1000, 5000, -1},
               {INT_MIN, 0, 5000, -1},   {2000, 1000, -1, -1}};
  for (const auto& k : cases) EXPECT_EQ(cut_AuktionPruefeGebot(k.bid, k.price, k.money), k.taken) << k.bid;
}

// A tenth is taken off once the office has a holder, rounded down: 333 gives 33 to the office and
// 300 to the town. With holder 1 the town still gets 9000 of 10000, but the tenth is not reported
// as the office's share; with -1 the town gets it all.
TEST(AuctionBid, ThePaymentSplitsByOfficeEleven) {
  const struct {
    int32_t bid, holder, town, office;
  } cases[] = {{10000, -1, 10000, 0}, {10000, 1, 9000, 0}, {10000, 0, 9000, 1000}, {333, 0, 300, 33}};
  for (const auto& k : cases) {
    int32_t town = -1, office = -1;
    cut_AuktionAufteilung(k.bid, k.holder, &town, &office);
    EXPECT_EQ(town, k.town) << k.holder;
    EXPECT_EQ(office, k.office) << k.holder;
  }
}

TEST(AuctionBid, TheComputersTopStaysWithinTwiceThePriceAndTheRoundsLimit) {
  int bids = 0;
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    cut_randseed(seed);
    // The remainders by 7 and 13 run through all 91 pairs of price and money, from 1000 to 301000
    // and from 50000 to 4850000.
    const int32_t price = 1000 + int32_t(seed % 7) * 50000, money = 50000 + int32_t(seed % 13) * 400000;
    int32_t top = -1;
    const int32_t bid = cut_AuktionAiGebot(price, money, 10, &top);
    if (bid < 0) continue;
    ++bids;
    EXPECT_LE(top, 2 * price) << seed;
    EXPECT_LE(top, price + 320000) << seed;
    EXPECT_GE(bid, price) << seed;
  }
  // The computer may decline, which comes back as a negative bid and is skipped, so this makes
  // sure that enough real bids were checked.
  EXPECT_GT(bids, 100);
}

// Packs an answer as a bidder's machine would send it. The second value is the bid flag, and only
// 1 counts as a bid.
cut_Info bid_info(int32_t bid, int32_t bids) {
  cut_Info i;
  memset(&i, 0, sizeof i);
  cut_SetAuktionAntwort(&i, bid, bids);
  return i;
}

// A round with n bidders whose ids start at 1000. A gebot of 0 means still in the auction and -1
// means out, which is also what the empty places get.
cut_AuktionKontext context(int n, int32_t price) {
  cut_AuktionKontext k;
  memset(&k, 0, sizeof k);
  k.anzahl = n;
  k.preis = price;
  for (int i = 0; i < 8; ++i) {
    k.bieter[i] = i < n ? 1000 + i : -1;
    k.gebot[i] = i < n ? 0 : -1;
  }
  return k;
}

// From a price of 1000 the first bidder passes, the second offers 1500 and the third's 900 is
// under the price. One valid bid remains, so 1 is returned, the price rises to 1500 and the other
// two are marked out.
TEST(AuctionRound, ALoneBidderLeadsAtHisBidAndEndsTheAuction) {
  cut_AuktionKontext k = context(3, 1000);
  cut_Info infos[CUT_INFOS] = {bid_info(0, 0), bid_info(1500, 1), bid_info(900, 1)}; // the third bids too low
  const int32_t money[8] = {5000, 5000, 5000, -1, -1, -1, -1, -1};
  int32_t leader = -1;
  EXPECT_EQ(cut_AuktionSammle(&k, infos, money, &leader), 1);
  EXPECT_EQ(leader, 1);
  EXPECT_EQ(k.preis, 1500);
  EXPECT_EQ(k.gebot[0], -1);
  EXPECT_EQ(k.gebot[2], -1);
}

TEST(AuctionRound, TheHighestLeadsTheFirstOnATieAndTheAbsentAreOut) {
  cut_AuktionKontext k = context(4, 1000);
  cut_Info infos[CUT_INFOS] = {bid_info(2000, 1), bid_info(3000, 1), bid_info(3000, 1), bid_info(4000, 1)};
  const int32_t money[8] = {5000, 5000, 5000, -1, -1, -1, -1, -1}; // the fourth does not exist
  int32_t leader = -1;
  // Three bids are valid: 2000 and twice 3000. The later 3000 does not displace the equal one
  // before it, so index 1 leads. The fourth's 4000 is ignored because his money is -1.
  EXPECT_EQ(cut_AuktionSammle(&k, infos, money, &leader), 3);
  EXPECT_EQ(leader, 1);
  EXPECT_EQ(k.preis, 3000);
  EXPECT_EQ(k.gebot[3], -1);
  // Hostile answers: a bid above his money or a bid flag other than 1 gives no bid.
  cut_Info hostile[CUT_INFOS] = {bid_info(INT_MAX, 1), bid_info(3500, 7), bid_info(3500, 1)};
  // Goes on with the same context, so the price to reach is now 3000. INT_MAX is above the 5000 he
  // has, and flag 7 is no bid, which leaves index 2 with 3500.
  EXPECT_EQ(cut_AuktionSammle(&k, hostile, money, &leader), 1);
  EXPECT_EQ(leader, 2);
  EXPECT_EQ(k.preis, 3500);
}

// The won lease lands in the site's class area on every machine: the round at record offset
// 101, the price at 105, through the field-change command.
TEST_F(Cutscenes, TheWonLeaseKeepsItsRoundAndPriceInTheSite) {
  const std::string dir = ftree_MakeTemp("vobra_lease");
  ASSERT_FALSE(dir.empty());
  auto set = std::make_unique<fx_ProtoSet>();
  fx_ClearProtos(set.get());
  fx_SetGebaeude(set.get(), 30, 11, "Wald");
  ASSERT_TRUE(fx_WriteProtos(set.get(), (dir + "/").c_str()));
  ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
  // The prototype files are needed only while gm_Open reads them, so the folder can go at once.
  ftree_Remove(dir);
  // Opening the tables replaced the characters made in SetUp, so the player must be created again
  // before he can own a site.
  role[0] = Alive(1, 6);
  gm_CurrentPlayer = role[0];
  gm_GebaeudeInst* site = gm_CreateGebaeude(30, role[0]->slot);
  ASSERT_NE(site, nullptr);
  gm_CurrentDate.round = 9;
  cut_SetPachtFelder(site, 123456);
  for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
  int32_t round = -1, price = -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(site);
  // The fields are read by their raw record offsets. Both offsets are odd, so the bytes are copied
  // out and not read through an int32_t pointer.
  memcpy(&round, bytes + 101, 4);
  memcpy(&price, bytes + 105, 4);
  EXPECT_EQ(round, 9);
  EXPECT_EQ(price, 123456);
  cut_SetPachtFelder(nullptr, 1); // no site: nothing is sent
  gm_Close(); // the tables go before the memory module stops
}

// ---- salon ----

TEST_F(SalonRun, FavourIsAskedOnceOnTheMastersMachine) {
  cut_Cutscene c = Instance(11, {role[0], role[1], role[2]});
  Play(&c, cut_MainSalon);
  // Two commands per guest: two guests give 4 here, and the single guest of the next test gives 2.
  EXPECT_EQ(count("27 "), 4);
  EXPECT_EQ(count("27 " + std::to_string(int32_t(role[0]->id)) + " " + std::to_string(int32_t(role[1]->id)) + " 10"), 1);
  g_log.clear();
  gm_CurrentPlayer = role[3]; // another machine plays it too
  Play(&c, cut_MainSalon);
  EXPECT_EQ(count("27 "), 0);
}

// A salon whose subject is the host's home plays in that home's salon room: set up the way
// entering it does, left again at the end; the favour is the same.
std::vector<std::string> g_scene_calls;
TEST_F(SalonRun, TheHostsHomeIsEnteredInItsSalonRoomAndLeftAgain) {
  const std::string dir = ftree_MakeTemp("vobra_salon");
  ASSERT_FALSE(dir.empty());
  auto set = std::make_unique<fx_ProtoSet>();
  fx_ClearProtos(set.get());
  fx_SetGebaeude(set.get(), 1, 1, "Wohnhaus");
  fx_SetObjekt(set.get(), 23, 3, "Salon");
  ASSERT_TRUE(fx_WriteProtos(set.get(), (dir + "/").c_str()));
  ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
  ftree_Remove(dir);
  for (int r = 0; r < 2; ++r) role[r] = Alive(uint16_t(1 + r), r == 0 ? 6 : 3); // the tables came anew
  gm_CurrentPlayer = role[0];
  gm_GebaeudeInst* home = gm_CreateGebaeude(1, role[0]->slot);
  ASSERT_NE(home, nullptr);
  gm_ObjektInst* salon = gm_CreateObjekt(home->id, 23, 1);
  ASSERT_NE(salon, nullptr);
  // The salon room is found by looking for prototype 23 in the home's tree. If that search failed,
  // the scene would have no room to enter and the checks below would mean nothing.
  ASSERT_EQ(lc_FindInTree(home, 23), salon);
  g_scene_calls.clear();
  lc_SceneOp.init_IsUniverseDeflated = [](int32_t) { return true; };
  lc_SceneOp.init_LoadGebaeudeScene = [](gm_GebaeudeInst*) { return int32_t(3); };
  // Stands in for the real room setup: besides logging the call, it changes the player's place,
  // the interior pointers and the outdoor flag, so that the cutscene has something to restore at
  // the end.
  lc_SceneOp.init_SetupRoomScene = [](gm_GebaeudeInst* geb, gm_ObjektInst* room) {
    g_scene_calls.push_back(room && room->prototype == 23 ? "setup salon" : "setup other");
    // Entering moves the player's place into the room.
    lc_SetLocationIds(geb->id, room ? room->id : -1, -1);
    init_InteriorGebaeude = geb;
    init_RoomObjekt = room;
    d3_Scene.outdoor = 0;
  };
  lc_SceneOp.init_FireSceneEvent = [](int32_t e) { g_scene_calls.push_back("event " + std::to_string(e)); };
  lc_SceneOp.init_LeaveRoomScene = [] { g_scene_calls.push_back("leave"); };
  cut_Cutscene c = Instance(11, {role[0], role[1]});
  c.subject = home->id;
  // The 5 in the last place differs from the empty value -1, so a place that was merely cleared
  // and not restored would be noticed.
  lc_SetLocationIds(-1, -1, 5);
  init_InteriorGebaeude = nullptr;
  init_RoomObjekt = nullptr;
  d3_Scene.outdoor = 1;
  Play(&c, cut_MainSalon);
  // The order counts: the room is set up first, events 4 and 5 follow, and leaving comes last.
  EXPECT_EQ(g_scene_calls, (std::vector<std::string>{"setup salon", "event 4", "event 5", "leave"}));
  // Where the player was is his place again.
  EXPECT_EQ(lc_LocationIds[0], -1);
  EXPECT_EQ(lc_LocationIds[1], -1);
  EXPECT_EQ(lc_LocationIds[2], 5);
  EXPECT_EQ(init_InteriorGebaeude, nullptr);
  EXPECT_EQ(init_RoomObjekt, nullptr);
  EXPECT_EQ(d3_Scene.outdoor, 1);
  d3_Scene.outdoor = 0;
  lc_SetLocationIds(-1, -1, -1);
  EXPECT_EQ(count("27 "), 2);
  // Silent: no room is entered.
  g_scene_calls.clear();
  cut_Silent = 1;
  Play(&c, cut_MainSalon);
  cut_Silent = 0;
  EXPECT_TRUE(g_scene_calls.empty());
  lc_ResetSceneOps();
  d3_StartCore();
}

} // namespace
