// The trial cutscene on one machine with the single-player command layer as the loop-back
// stream: the pre-check's reasons in role order and the reopening of the crimes, the
// severity by law 0, the course after the plea, the fees, the judges' vote, answers from
// other machines held to their range, and a silent run alike a visible one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/cut.h"
#include "scripts/cut_prozess.h"
#include "tests/fixtures/model_records.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

// Runs the trial cutscene from its request to its last decision and compares what it asked and
// sent with what is expected. The fixture builds a fresh game with six roles, Request sends the
// cutscene through the command queue, and Play seeds the shared draws and calls the main function.
// During the run scripted answers from g_answer and g_votes, and it shares g_log with the two
// recording executors, so decisions and commands stand in one ordered list. Laws, crimes and
// answers must be set after SetUp, which resets them, and before Play.
constexpr int32_t kSerial = 4711;

int32_t id_of(const gm_Character* p) { return p->id; }

std::vector<std::string> g_log; // commands and decisions in order
std::vector<cut_ProzessKontext> g_contexts;
// The scripted answer of each decision kind (the same for every participant it names).
int32_t g_answer[6] = {0, 0, 0, 0, 1, -1};
// A judge's vote by slot (2, 3, 4) for kind 4.
int32_t g_votes[3] = {1, 1, 1};

// Takes the place of the executor of command 16, so a fee is logged but not booked. The request
// slot still has to be closed here, as the executor is what reports the command done.
int32_t record_16(cm_Command* cmd, cm_RequestSlot* slot) {
  g_log.push_back("16 to " + std::to_string(cm_Get32(cmd, 16)) + " from " + std::to_string(cm_Get32(cmd, 20)));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
int32_t record_60(cm_Command* cmd, cm_RequestSlot* slot) {
  g_log.push_back("60 " + std::to_string(cm_Get32(cmd, 16)) + " " + std::to_string(cm_Get32(cmd, 20)) + " " +
                  std::to_string(cm_Get32(cmd, 24)) + " " + std::to_string(cm_Get32(cmd, 28)));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// Called once per participant record of a decision, with cut_CurIndex naming the record. The kind
// in art indexes g_answer directly, so a kind above 5 would need a longer table there and in
// SetUp.
void scripted(cut_Info* info, const void* context) {
  const auto* k = static_cast<const cut_ProzessKontext*>(context);
  if (cut_CurIndex == 0) { // the first record asked: once a decision
    g_log.push_back("decision " + std::to_string(k->art));
    g_contexts.push_back(*k);
  }
  int32_t a = g_answer[k->art];
  // The three judges may differ in the verdict, so their slots read g_votes instead: index 3, for
  // example, takes g_votes[1]. Other records keep the common answer of the kind.
  if (k->art == CUT_URTEIL && cut_CurIndex >= CUT_RICHTER && cut_CurIndex <= CUT_BEISITZER2)
    a = g_votes[cut_CurIndex - CUT_RICHTER];
  cut_SetProzessAntwort(info, a);
}

class Trial : public testing::Test {
 protected:
  // Tests with several cases also call this and TearDown by hand, so it must bring back whatever a
  // case may change, down to the answers and votes. The recording executors are registered after
  // cm_RegisterCommands, which fills the table they replace entries in.
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(1024);
    tb_Reset();
    nt_Reset();
    cm_Start();
    cm_RegisterCommands();
    cm_RegisterExecutor(16, record_16);
    cm_RegisterExecutor(60, record_60);
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetDate();
    cm_ResetRequests();
    gm_ResetHooks();
    cut_Init();
    gs_ResetGesetze();
    gs_ResetStraftaten();
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    rnd_LocalSeed(7); // the deciding machine's own draws, alike in every run
    cut_DecisionCount = 0;
    g_log.clear();
    g_contexts.clear();
    const int32_t answers[6] = {0, 0, 0, 0, 1, -1};
    memcpy(g_answer, answers, sizeof answers);
    g_votes[0] = g_votes[1] = g_votes[2] = 1;
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) { return false; };
    // Role 0 requests the trial and is the local player, 1 is the accused, 2 to 4 are the judges
    // and 5 is the torturer. The index is also the participant slot that Request fills.
    for (int r = 0; r < 6; ++r) role[r] = Alive(uint16_t(1 + r), r == 0 ? 6 : 3);
    gm_CurrentPlayer = role[0];
    cut_Typ[2].human = cut_Typ[2].computer = scripted;
  }
  void TearDown() override {
    cut_Init();
    gm_ResetHooks();
    gm_CurrentPlayer = nullptr;
    main_GameMode = 0;
    gs_ResetStraftaten();
    gs_ResetGesetze();
    gm_ClearCharacters();
    cm_Close();
    nt_Reset();
    d3_StartCore();
    m_shutdown();
    err_Stop();
  }
  static gm_Character* Alive(uint16_t slot, uint8_t kind) {
    gm_Character* p = fx_Person(slot, kind);
    p->active = 100;
    return p;
  }
  // Crimes of the accused attached to the trial, of the laws given.
  void Crimes(std::initializer_list<uint8_t> laws) {
    // Rows are filled from 0 on each call, so a second call overwrites the first. The status holds
    // the serial that Request writes into daten, and this is what ties the crimes to the trial.
    int row = 0;
    for (uint8_t law : laws) {
      gs_Straftat& s = Straftat[row];
      s.st_id = 100 + row;
      s.taeter = role[1]->id;
      s.opfer = -1;
      s.law = law;
      s.lifetime = 5;
      s.status = kSerial;
      ++row;
    }
  }
  static void Law0(int32_t value) {
    // The record is packed: a person id of -1 in bytes 0 to 3, the law number in byte 4 and the
    // new value in bytes 5 to 8, which is unaligned and so copied with memcpy.
    uint8_t r[9] = {};
    const int32_t nobody = -1;
    memcpy(r, &nobody, 4);
    r[4] = 0;
    memcpy(r + 5, &value, 4);
    ASSERT_EQ(gs_ExGesetzAenderung(r), 1);
  }
  static float Points(int law) {
    int32_t w[TOWN_GESETZ_WORTE] = {};
    gs_GetGesetz(law, w);
    return float(w[3]);
  }
  cut_Cutscene* Request(int roles = 6, uint32_t seed = 9) {
    // Unused participant slots stay -1, so five roles give a trial without a torturer. The request
    // travels as a command, hence the polls before its result can be turned into a pointer, which
    // is null on failure. The seed is overwritten afterwards so that the shared draws repeat from
    // run to run.
    cut_Cutscene r;
    memset(&r, 0, sizeof r);
    r.type = 2;
    r.master = id_of(role[0]);
    r.subject = -1;
    r.start = gm_CurrentDate;
    for (int32_t& t : r.teilnehmer) t = -1;
    for (int i = 0; i < roles; ++i) r.teilnehmer[r.count++] = id_of(role[i]);
    memcpy(r.daten, &kSerial, 4);
    const int32_t slot = cm_RequestCutscene(&r);
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
    cut_Cutscene* c = cut_FromRef(cm_GetRequestResult(slot));
    if (c) c->seed = int32_t(seed);
    return c;
  }
  static void Play(cut_Cutscene* c) {
    cut_Current = c;
    cut_randseed(uint32_t(c->seed));
    cut_MainProzess(c);
    cut_Current = nullptr;
  }
  std::vector<int> Kinds() const {
    std::vector<int> k;
    for (const cut_ProzessKontext& x : g_contexts) k.push_back(x.art);
    return k;
  }
  gm_Character* role[6] = {};
};

// Two laws with penalty points, for crimes whose severity shows.
std::vector<uint8_t> laws_with_points() {
  std::vector<uint8_t> out;
  // Law 0 is left out because its value sets the harshness factor. Fewer than two hits give a
  // shorter list, which the caller checks.
  for (int n = 1; n < TOWN_GESETZE && out.size() < 2; ++n) {
    int32_t w[TOWN_GESETZ_WORTE] = {};
    gs_GetGesetz(n, w);
    if (w[3] > 0) out.push_back(uint8_t(n));
  }
  return out;
}

TEST_F(Trial, ThePreCheckNamesTheFirstFailingRoleAndReopensTheCrimes) {
  struct Case {
    int role;     // the role that cannot come
    bool held;    // held instead of gone
    int32_t reason;
    int32_t text;
  };
  // A role that is gone has its own reason, with the two assessors in roles 3 and 4 sharing reason
  // 4. A held role gives 7, whichever of the two tested roles it is.
  const Case cases[] = {{0, false, 1, 3642}, {1, false, 2, 3643}, {2, false, 3, 3644}, {3, false, 4, 3645},
                        {4, false, 4, 3645}, {5, false, 5, 3646}, {1, true, 7, 3648},  {0, true, 7, 3648}};
  for (const Case& k : cases) {
    SetUp();
    cut_Cutscene* c = Request();
    ASSERT_NE(c, nullptr);
    // A later role failing too does not decide.
    role[5]->active = 0;
    if (k.role < 5) role[5]->active = 100;
    if (k.held) role[k.role]->handlung_byte = 1;
    else role[k.role]->active = 0;
    // Adds a second failure behind the tested one. With role 1 gone and role 4 held, the result
    // must still be reason 2 with text 3643 and the id of role 1.
    if (k.role < 4) role[4]->handlung_byte = 1;
    int32_t who = -1, text = 0;
    EXPECT_EQ(cut_PreProzessGrund(c, &who, &text), k.reason) << k.role;
    EXPECT_EQ(who, id_of(role[k.role]));
    EXPECT_EQ(text, k.text);
    EXPECT_EQ(cut_PreProzess(c), 0);
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
    // The failed pre-check must send exactly one command 60, with the id of role 0 twice, then the
    // serial and 0. The polls above deliver it to record_60.
    const std::string reopen = "60 " + std::to_string(id_of(role[0])) + " " + std::to_string(id_of(role[0])) + " " +
                               std::to_string(kSerial) + " 0";
    EXPECT_EQ(g_log, std::vector<std::string>{reopen}) << k.role;
    TearDown();
  }
  SetUp();
  cut_Cutscene* c = Request(5);
  ASSERT_NE(c, nullptr);
  role[5]->active = 0; // no torturer slot: not checked
  EXPECT_EQ(cut_PreProzessGrund(c, nullptr, nullptr), 0);
  EXPECT_EQ(cut_PreProzess(c), 1);
}

TEST_F(Trial, TheSeverityCountsEachLawOnceByTheHarshnessOfLawZero) {
  const std::vector<uint8_t> laws = laws_with_points();
  ASSERT_EQ(laws.size(), 2u);
  for (auto [value, factor] : {std::pair{4, 0.6f}, std::pair{0, 1.4f}}) {
    SetUp();
    Law0(value);
    // Three crimes under two laws: the repeated law adds no points but still counts in straftaten.
    // If the laws had 10 and 5 points, value 4 would give 15 * 0.6 = 9 and value 0 would give 15 *
    // 1.4 = 21.
    Crimes({laws[0], laws[1], laws[0]});
    cut_Cutscene* c = Request();
    ASSERT_NE(c, nullptr);
    Play(c);
    ASSERT_FALSE(g_contexts.empty());
    EXPECT_FLOAT_EQ(g_contexts[0].schwere, (Points(laws[0]) + Points(laws[1])) * factor) << value;
    EXPECT_EQ(g_contexts[0].straftaten, 3);
    TearDown();
  }
  // The loop has torn its last case down, so the fixture is built once more for the TearDown that
  // gtest runs after the test body.
  SetUp();
}

TEST_F(Trial, TheCourseAfterThePlea) {
  struct Case {
    const char* name;
    int roles, crimes;
    int32_t plea, demand;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {"confession", 6, 3, 1, 1, {0, 4, 5}},
      {"no torturer", 5, 3, 0, 1, {0, 4, 5}},
      {"two crimes", 6, 2, 0, 1, {0, 4, 5}},
      {"declined", 6, 3, 0, 0, {0, 1, 4, 5}},
      {"torture", 6, 3, 0, 1, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& k : cases) {
    SetUp();
    // The crimes share one law, so the step from two to three shows that the torture question
    // depends on the number of crimes and not on that of different laws.
    std::vector<uint8_t> laws(size_t(k.crimes), uint8_t(1));
    int row = 0;
    for (uint8_t law : laws) {
      gs_Straftat& s = Straftat[row];
      s.st_id = 100 + row++;
      s.taeter = id_of(role[1]);
      s.law = law;
      s.lifetime = 5;
      s.status = kSerial;
    }
    g_answer[CUT_PLEA] = k.plea;
    g_answer[CUT_FOLTER_FORDERN] = k.demand;
    // A guilty verdict is needed for the punishment, kind 5, to be asked at the end of each
    // course.
    g_votes[0] = g_votes[1] = g_votes[2] = 0; // guilty
    cut_Cutscene* c = Request(k.roles);
    ASSERT_NE(c, nullptr);
    Play(c);
    EXPECT_EQ(Kinds(), k.kinds) << k.name;
    if (k.kinds.size() == 6) {
      // The fee of the torture is paid to the three judges before the instrument is chosen, and
      // holding out lowers the severity by a fifth.
      std::vector<std::string> fees;
      for (int r = 2; r <= 4; ++r) fees.push_back("16 to " + std::to_string(id_of(role[r])) + " from " +
                                                   std::to_string(id_of(role[0])));
      fees.push_back("decision 2");
      auto at = std::find(g_log.begin(), g_log.end(), "decision 1");
      ASSERT_NE(at, g_log.end());
      EXPECT_EQ(std::vector<std::string>(at + 1, at + 5), fees);
      EXPECT_FLOAT_EQ(g_contexts[4].schwere, g_contexts[0].schwere * 0.8f);
      EXPECT_EQ(g_contexts[4].gefordert, 1);
    }
    TearDown();
  }
  SetUp();
}

TEST_F(Trial, AnyTwoAcquittalsAcquitAndTheLoserPaysTheJudges) {
  struct Case {
    int32_t votes[3];
    bool acquitted;
  };
  const Case cases[] = {{{0, 1, 1}, true}, {{1, 0, 1}, true}, {{1, 0, 0}, false}, {{0, 0, 0}, false},
                        {{7, 1, -3}, false}}; // out of range counts as no acquittal
  for (const Case& k : cases) {
    SetUp();
    // With a single crime the torture question is not asked, so the log holds no torture fees and
    // the three commands 16 found below are those of the verdict.
    Crimes({1});
    memcpy(g_votes, k.votes, sizeof g_votes);
    cut_Cutscene* c = Request();
    ASSERT_NE(c, nullptr);
    Play(c);
    const std::vector<int> want = k.acquitted ? std::vector<int>{0, 4} : std::vector<int>{0, 4, 5};
    EXPECT_EQ(Kinds(), want) << k.votes[0] << k.votes[1] << k.votes[2];
    const int32_t payer = id_of(role[k.acquitted ? 0 : 1]);
    std::vector<std::string> fees;
    for (const std::string& s : g_log)
      if (s.rfind("16 ", 0) == 0) fees.push_back(s);
    ASSERT_EQ(fees.size(), 3u);
    for (int r = 0; r < 3; ++r)
      EXPECT_EQ(fees[size_t(r)], "16 to " + std::to_string(id_of(role[2 + r])) + " from " + std::to_string(payer));
    TearDown();
  }
  SetUp();
}

TEST_F(Trial, AnswersFromOtherMachinesAreHeldToTheirRange) {
  struct Case {
    int32_t raw;
    int32_t yes_no, instrument, punishment; // punishment with class 2
  };
  // The instruments fit the low four bits of the raw value, capped at 6: 0x13 gives 3, -1 gives 15
  // and so 6, and 1 << 30 gives 0. Yes needs the whole value to be 1, so 0x80000001 is a no.
  // Punishments 2 and 4 are kept, while values outside 2 to 4 become 3 for class 2.
  const Case cases[] = {{0, 0, 0, 3},          {1, 1, 1, 3},  {2, 0, 2, 2},     {4, 0, 4, 4},  {6, 0, 6, 3},
                        {7, 0, 6, 3},          {15, 0, 6, 3}, {0x13, 0, 3, 3},  {-1, 0, 6, 3}, {1 << 30, 0, 0, 3},
                        {int32_t(0x80000001), 0, 1, 3}};
  for (const Case& k : cases) {
    cut_Info info{};
    cut_SetProzessAntwort(&info, k.raw);
    EXPECT_EQ(cut_ProzessJaNein(&info), k.yes_no) << k.raw;
    EXPECT_EQ(cut_ProzessWerkzeug(&info), k.instrument) << k.raw;
    EXPECT_EQ(cut_ProzessStrafe(&info, 2), k.punishment) << k.raw;
  }
  // The strength is a float in bytes 4 to 7 of the answer. Values that are not finite must come
  // out as 1000, since they would spoil later arithmetic.
  for (float f : {NAN, INFINITY, -INFINITY}) {
    cut_Info info{};
    memcpy(info.antwort + 4, &f, 4);
    EXPECT_EQ(cut_ProzessStaerke(&info), 1000.0f);
  }
}

TEST_F(Trial, ASilentRunSendsAndDrawsWhatAVisibleRunDoes) {
  std::vector<std::string> runs[2];
  uint32_t seeds[2] = {};
  for (int silent = 0; silent < 2; ++silent) {
    SetUp();
    Crimes({1, 1, 2});
    g_answer[CUT_FOLTER_FORDERN] = 1;
    g_votes[0] = 0;
    cut_Cutscene* c = Request(6, 31);
    ASSERT_NE(c, nullptr);
    cut_Silent = silent;
    Play(c);
    cut_Silent = 0;
    // The state of the shared draws after the run shows whether both runs drew equally often, even
    // where a draw leaves no trace in the log.
    seeds[silent] = cut_getrandseed();
    runs[silent] = g_log;
    TearDown();
  }
  SetUp();
  // Guards against two runs that are equal because little happened. Decisions 0 to 4 and the three
  // torture fees make eight entries, so nine requires a fee after the verdict too.
  EXPECT_GE(runs[0].size(), 9u);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(seeds[0], seeds[1]);
}

} // namespace
