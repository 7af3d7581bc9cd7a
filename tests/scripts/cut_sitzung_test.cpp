// The council session cutscene on one machine with the single-player command layer as the
// loop-back stream: the dismissal count and the favour it costs, the elections with one
// candidate, without voter and with a tie, the seating of watchers, the record put back,
// answers from other machines held to their range, and a silent run alike a visible one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_crime.h"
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
#include "scripts/cut_sitzung.h"
#include "tests/fixtures/model_records.h"
#include "town/amt.h"
#include "town/gs.h"
#include "units/net/net.h"

namespace {

// Plays council sessions on a freshly built set of offices and checks votes, commands and the
// holders left in the slots. Change and Apply write office changes and applications straight
// through their executors, Session then requests the cutscene by command, and Play runs it with a
// fixed seed. The recorders for commands 69 and 27 log and pass on to the real executors, so the
// offices do change during the run and At can read the outcome. Offices, applications and scripted
// votes have to be in place before Play, and g_log then holds the session's commands after those
// of its preparation, if there were any.
int32_t id_of(const gm_Character* p) { return p->id; }

std::vector<std::string> g_log; // the session's commands and draws, in order
cm_ExecProc g_real69 = nullptr, g_real27 = nullptr;

// Reads the packed office record: slot in byte 0, holder in bytes 1 to 4, state in byte 5, as
// Change writes it. The real executor closes the request and makes the change, without which the
// checks through At would see the old holder.
int32_t record_69(cm_Command* cmd, cm_RequestSlot* slot) {
  const uint8_t* r = cmd->payload + (CM_AMT_RECORD - 16);
  int32_t holder;
  memcpy(&holder, r + 1, 4);
  g_log.push_back("69 slot " + std::to_string(r[0]) + " holder " + std::to_string(holder) + " state " +
                  std::to_string(r[5]));
  return g_real69(cmd, slot);
}

int32_t record_27(cm_Command* cmd, cm_RequestSlot* slot) {
  g_log.push_back("27 " + std::to_string(cm_Get32(cmd, 16)) + " to " + std::to_string(cm_Get32(cmd, 20)) + " by " +
                  std::to_string(cm_Get32(cmd, 24)));
  return g_real27(cmd, slot);
}

// Scripted answers: the vote of each person id; the weight 1.
std::vector<std::pair<int32_t, int32_t>> g_votes;
int g_asked = 0;
uint8_t g_count_seen = 0;
// The participants as they stood during the decision. They must be captured here because the
// session puts its record back before it returns.
std::vector<int32_t> g_seen;
void scripted(cut_Info* info, const void*) {
  ++g_asked;
  g_count_seen = cut_Current ? cut_Current->count : 0;
  g_seen.assign(cut_Current->teilnehmer, cut_Current->teilnehmer + cut_Current->count);
  // The default for a person not listed in g_votes: -1 for both vote and weight, which the range
  // checks also give for an invalid answer. A listed person overwrites it with the vote and weight
  // 1.
  cut_SetSitzungAntwort(info, -1, -1);
  for (auto [id, vote] : g_votes)
    if (id == info->player_id) cut_SetSitzungAntwort(info, vote, 1);
}

class Council : public testing::Test {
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
    // The real executors must be read between cm_RegisterCommands and the two registrations below.
    // Read later, these pointers would hold the recorders, which would then call themselves
    // without end.
    g_real69 = cm_ExecTable[69];
    g_real27 = cm_ExecTable[27];
    cm_RegisterExecutor(69, record_69);
    cm_RegisterExecutor(27, record_27);
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetDate();
    cm_ResetRequests();
    gm_ResetHooks();
    cut_Init();
    amt_InitAemter();
    gs_ResetGesetze();
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    rnd_LocalSeed(7); // the deciding machine's own draws, alike in every run
    g_log.clear();
    g_votes.clear();
    g_asked = 0;
    cut_DecisionCount = 0;
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) { return false; };
    local = Alive(1, 6);
    gm_CurrentPlayer = local;
  }
  void TearDown() override {
    cut_Init();
    gm_ResetHooks();
    gm_CurrentPlayer = nullptr;
    main_GameMode = 0;
    amt_InitAemter();
    gm_ClearCharacters();
    cm_Close();
    nt_Reset();
    d3_StartCore();
    m_shutdown();
    err_Stop();
  }
  static gm_Character* Alive(uint16_t slot, uint8_t kind = 3) {
    gm_Character* p = fx_Person(slot, kind);
    p->active = 100;
    return p;
  }
  static void Change(int slot, const gm_Character* holder, uint8_t state, const gm_Character* accuser = nullptr) {
    // A null holder or accuser is written as id -1, which makes a slot vacant or leaves the change
    // without an accuser. The ids lie at bytes 1 and 7, unaligned, and are therefore copied with
    // memcpy.
    uint8_t r[15] = {};
    r[0] = uint8_t(slot);
    const int32_t h = holder ? id_of(holder) : -1, a = accuser ? id_of(accuser) : -1;
    memcpy(r + 1, &h, 4);
    r[5] = state;
    r[6] = 255;
    memcpy(r + 7, &a, 4);
    ASSERT_EQ(amt_ExAmtChange(r), 1);
  }
  static void Apply(gm_Character* p, int type) {
    uint8_t r[7] = {};
    memcpy(r, &p->id, 4);
    // 255 marks an empty slot field. An application names up to two slots of its type.
    r[4] = r[5] = 255;
    for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
      amt_Slot x{};
      amt_GetSlot(s, &x);
      // The first slot of the type goes into r[4] and a further one into r[5]. For a type with one
      // slot, say 26, the record holds 26 and 255.
      if (x.typ == type) (r[4] == 255 ? r[4] : r[5]) = uint8_t(s);
    }
    r[6] = uint8_t(type);
    ASSERT_EQ(amt_ExBewerbung(r), 1);
  }
  static amt_Slot At(int s) {
    amt_Slot x{};
    amt_GetSlot(s, &x);
    return x;
  }
  // The session as the round loop requests it: every dynasty head takes part.
  cut_Cutscene* Session(uint32_t seed = 5) {
    cut_Cutscene r;
    memset(&r, 0, sizeof r);
    r.type = 1;
    r.master = id_of(local);
    r.subject = -1;
    r.start = gm_CurrentDate;
    r.flags = CUT_FLAG_RUNDE;
    for (int32_t& t : r.teilnehmer) t = -1;
    // Heads are taken in the order of gm_Characters until the list is full. The watcher test
    // relies on this order, with the local player in front.
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7) && r.count < CUT_TEILNEHMER)
        r.teilnehmer[r.count++] = c.id;
    const int32_t slot = cm_RequestCutscene(&r);
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
    cut_Cutscene* c = cut_FromRef(cm_GetRequestResult(slot));
    if (c) c->seed = int32_t(seed);
    return c;
  }
  // The main function as the execution calls it: the instance current, its seed set.
  static void Play(cut_Cutscene* c) {
    // Unlike the seed, cut_Current is not local to the run: it stays set on return, and the tests
    // clear it once they have read their results.
    cut_Current = c;
    cut_randseed(uint32_t(c->seed));
    cut_MainSitzung(c);
  }
  // Group 4 (slots 12 to 17): the player and five more members; the holder in 14 faces the
  // motion of the accuser in 12.
  void MotionCouncil() {
    acc = Alive(2);
    holder = Alive(3);
    Change(12, acc, AMT_BESETZT);
    Change(13, local, AMT_BESETZT);
    Change(14, holder, AMT_BESETZT);
    for (int i = 0; i < 3; ++i) Change(15 + i, others[i] = Alive(uint16_t(4 + i)), AMT_BESETZT);
    // Slot 14 was first filled as an ordinary seat, and this second change turns it into a motion
    // against the same holder, naming the accuser.
    Change(14, holder, AMT_ANKLAGE, acc);
  }
  gm_Character* local = nullptr;
  gm_Character* acc = nullptr;
  gm_Character* holder = nullptr;
  gm_Character* others[3] = {};
};

std::vector<std::string> only(const std::vector<std::string>& log, const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& s : log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

TEST_F(Council, DismissalsNeedMoreDismissThanKeepVotesAndCostFavourByVote) {
  struct Case {
    int32_t votes[6]; // accuser, player, holder, three others
    bool dismissed;
  };
  // Vote 0 dismisses, 1 keeps, 2 abstains and -1 is no answer. The last row shows that one vote to
  // dismiss is enough when nobody votes to keep.
  const Case cases[] = {
      {{0, 0, 1, 1, 2, 2}, false}, // two against two, whatever the abstentions
      {{0, 0, 0, 1, 1, 2}, true},
      {{0, 2, 1, 2, 2, -1}, false}, // one each
      {{0, -1, -1, -1, -1, -1}, true},
  };
  for (const Case& k : cases) {
    SetUp();
    MotionCouncil();
    cut_Typ[1].human = cut_Typ[1].computer = scripted;
    const gm_Character* who[6] = {acc, local, holder, others[0], others[1], others[2]};
    for (int i = 0; i < 6; ++i) g_votes.push_back({id_of(who[i]), k.votes[i]});
    cut_Cutscene* c = Session();
    ASSERT_NE(c, nullptr);
    cut_Current = c;
    Play(c);
    EXPECT_EQ(g_asked, 6);
    std::vector<std::string> want;
    // The change of favour for a vote to dismiss, to keep, and for the rest. In the third case the
    // motion fails, so the log must show 5, 5, 5, 5 and then -40 for the accuser, with no entry
    // for the holder.
    static constexpr int32_t kAbgesetzt[3] = {-40, 10, -20}, kBehalten[3] = {-40, 10, 5};
    const int32_t* gunst = k.dismissed ? kAbgesetzt : kBehalten;
    // The members in listing order, slot 17 down to 12.
    const gm_Character* members[6] = {others[2], others[1], others[0], holder, local, acc};
    const int32_t vote_of[6] = {k.votes[5], k.votes[4], k.votes[3], k.votes[2], k.votes[1], k.votes[0]};
    for (int i = 0; i < 6; ++i) {
      if (members[i] == holder) continue;
      const int32_t v = vote_of[i];
      want.push_back("27 " + std::to_string(id_of(members[i])) + " to " + std::to_string(id_of(holder)) + " by " +
                     std::to_string(gunst[v == 0 ? 0 : v == 1 ? 1 : 2]));
    }
    want.push_back(k.dismissed ? "69 slot 14 holder -1 state 3"
                               : "69 slot 14 holder " + std::to_string(id_of(holder)) + " state 1");
    std::vector<std::string> got = g_log;
    // Commands after the office change are not compared. A log that is too short keeps its length
    // and so still fails.
    got.resize(std::min(got.size(), want.size()));
    EXPECT_EQ(got, want);
    EXPECT_EQ(int32_t(At(14).inhaber), k.dismissed ? -1 : id_of(holder));
    cut_Current = nullptr;
    TearDown();
  }
  // Leaves a built fixture for the TearDown that gtest runs after the body, since the last case
  // has been torn down already.
  SetUp();
}

TEST_F(Council, ElectionsWithOneCandidateWithoutVotersAndOnATie) {
  // Type 24 in slot 26 (group 6): one candidate is appointed without a decision.
  {
    gm_Character* a = Alive(2);
    Change(27, local, AMT_BESETZT);
    Change(26, nullptr, AMT_OFFEN);
    a->amt_extra[0] = 20;
    Apply(a, 24);
    cut_Typ[1].computer = cut_Typ[1].human = scripted;
    cut_Cutscene* c = Session();
    ASSERT_NE(c, nullptr);
    cut_Current = c;
    Play(c);
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(cut_DecisionCount, 0);
    EXPECT_EQ(int32_t(At(26).inhaber), id_of(a));
    cut_Current = nullptr;
  }
  // Type 2 (slot 2, group 1) is elected by the top seat, which is vacant: the shared draw picks,
  // the same on every run of one seed, and each candidate for some seed.
  std::set<int32_t> winners;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    int32_t w[2];
    for (int run = 0; run < 2; ++run) {
      SetUp();
      gm_Character* a = Alive(2);
      gm_Character* b = Alive(3);
      local->amt = 1;
      Change(0, local, AMT_BESETZT);
      Change(2, nullptr, AMT_OFFEN);
      a->amt_extra[0] = b->amt_extra[0] = 1;
      Apply(a, 2);
      Apply(b, 2);
      // Without this the test could pass through a vote instead of the draw that it is about.
      ASSERT_EQ(amt_HasWaehler(2), 0);
      cut_Cutscene* c = Session(seed);
      ASSERT_NE(c, nullptr);
      cut_Current = c;
      Play(c);
      w[run] = int32_t(At(2).inhaber);
      // Repeats the session's draw from the same seed: 0 stands for the first applicant, 1 for the
      // second. This holds as long as the election is the first to draw in the session, so a new
      // draw before it would break the expectation.
      cut_randseed(seed);
      EXPECT_EQ(w[run], cut_rnd(2) == 0 ? id_of(a) : id_of(b)) << seed;
      cut_Current = nullptr;
      TearDown();
    }
    EXPECT_EQ(w[0], w[1]);
    winners.insert(w[0]);
  }
  // Both applicants must win for some of the eight seeds, which a fixed choice would not manage.
  EXPECT_EQ(winners.size(), 2u);
  SetUp();
}

TEST_F(Council, ATieGoesForwardFromTheDrawnCandidate) {
  // Group 4's slot 16 (type 14) is open with three candidates; the four members give two
  // votes each to the first and the third.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SetUp();
    gm_Character* m[3] = {Alive(2), Alive(3), Alive(4)};
    Change(12, m[0], AMT_BESETZT);
    Change(13, local, AMT_BESETZT);
    Change(14, m[1], AMT_BESETZT);
    Change(17, m[2], AMT_BESETZT); // type 15 votes on type 14
    Change(16, nullptr, AMT_OFFEN);
    gm_Character* cand[3] = {Alive(10), Alive(11), Alive(12)};
    amt_Slot open = At(16);
    for (gm_Character* x : cand) {
      x->amt_extra[0] = 20;
      Apply(x, open.typ);
    }
    ASSERT_EQ(int32_t(At(16).bewerber), 3);
    // The first and third candidates get two votes each and the second none, so the search has a
    // candidate in the middle that it must pass over.
    g_votes = {{id_of(m[0]), id_of(cand[0])}, {id_of(local), id_of(cand[2])}, {id_of(m[1]), id_of(cand[0])}, {id_of(m[2]), id_of(cand[2])}};
    cut_Typ[1].computer = cut_Typ[1].human = scripted;
    cut_Cutscene* c = Session(seed);
    ASSERT_NE(c, nullptr);
    cut_Current = c;
    Play(c);
    cut_randseed(seed);
    // The draw picks where the search starts, among all three candidates and not just the tied
    // ones. Start 0 gives the first and 2 the third, while 1 has no votes and moves on to the
    // third.
    const int start = int(cut_rnd(3));
    const int32_t want = start == 1 ? id_of(cand[2]) : start == 0 ? id_of(cand[0]) : id_of(cand[2]);
    EXPECT_EQ(int32_t(At(16).inhaber), want) << seed;
    cut_Current = nullptr;
    TearDown();
  }
  SetUp();
}

TEST_F(Council, AtMostEightWatchersSitAndTheRecordComesBack) {
  MotionCouncil();
  // Ten heads and the player make eleven participants, more than the eight that are considered for
  // watching.
  for (int i = 0; i < 10; ++i) Alive(uint16_t(30 + i), 7);
  cut_Typ[1].human = cut_Typ[1].computer = scripted;
  cut_Cutscene* c = Session();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->count, 11);
  const cut_Cutscene before = *c;
  cut_Current = c;
  Play(c);
  // Six members, then the first eight heads that are not members: the player is one.
  EXPECT_EQ(g_count_seen, 6 + 7);
  ASSERT_EQ(g_seen.size(), 13u);
  // The player is head 0 and already sits as a member, so of the first eight heads seven are
  // added. Heads 1 to 7 take places 6 to 12, and heads 8 to 10 get none.
  EXPECT_EQ(g_seen[6], before.teilnehmer[1]);
  EXPECT_EQ(g_seen[12], before.teilnehmer[7]);
  // The comparison covers the whole record byte by byte, seed included, so a field that the
  // session changes for its own use must be restored before it returns.
  EXPECT_EQ(memcmp(c, &before, sizeof before), 0);
  cut_Current = nullptr;
}

TEST_F(Council, AnswersFromOtherMachinesAreHeldToTheirRange) {
  cut_SitzungKontext motion{};
  motion.art = CUT_SITZUNG_ABSETZUNG;
  motion.person[0] = 1003;
  motion.person[1] = 1002;
  motion.person[2] = motion.person[3] = -1;
  cut_SitzungKontext wahl{};
  wahl.art = CUT_SITZUNG_WAHL;
  const int32_t cands[4] = {1010, 1011, -1, -1};
  memcpy(wahl.person, cands, sizeof cands);
  struct Case {
    const cut_SitzungKontext* ctx;
    int32_t vote, weight;
    int32_t valid;
    int32_t want_vote, want_weight;
  };
  // A motion takes votes 0 to 2. An election takes the id of a listed candidate, so 2 is not read
  // as an index and 1003 is refused. Weights 1 and 2 are kept and others become -1, apart from the
  // vote: a refused vote can still carry weight 1. The valid flag does not alter either result.
  const Case cases[] = {
      {&motion, 0, 1, 1, 0, 1},         {&motion, 2, 2, 1, 2, 2},        {&motion, 3, 3, 1, -1, -1},
      {&motion, -7, 0, 1, -1, -1},      {&motion, 1 << 30, -1, 1, -1, -1}, {&motion, 1, 1, 0, 1, 1},
      {&wahl, 1011, 1, 1, 1011, 1},     {&wahl, 1003, 1, 1, -1, 1},      {&wahl, -1, 7, 1, -1, -1},
      {&wahl, 2, 2, 1, -1, 2},
  };
  for (const Case& k : cases) {
    cut_Info info{};
    info.valid = k.valid;
    cut_SetSitzungAntwort(&info, k.vote, k.weight);
    EXPECT_EQ(cut_SitzungGueltig(&info, k.ctx), k.want_vote) << k.vote;
    EXPECT_EQ(cut_SitzungGewicht(&info), k.want_weight) << k.weight;
  }
}

TEST_F(Council, ASilentRunSendsAndDrawsWhatAVisibleRunDoes) {
  std::vector<std::string> runs[2];
  uint32_t seeds[2] = {0, 0};
  for (int silent = 0; silent < 2; ++silent) {
    SetUp();
    MotionCouncil();
    // An election in group 4 as well: slot 16 open, two candidates.
    gm_Character* x = Alive(20);
    gm_Character* y = Alive(21);
    // MotionCouncil has seated a member in this slot, so it is vacated before the two
    // applications, and the session then has both a motion and an election to handle.
    Change(16, nullptr, AMT_OFFEN);
    x->amt_extra[0] = y->amt_extra[0] = 20;
    Apply(x, At(16).typ);
    Apply(y, At(16).typ);
    // No scripted answers are installed here, so the decisions are the cutscene's own. They repeat
    // because SetUp seeds the local draws alike for both runs.
    cut_Cutscene* c = Session(77);
    ASSERT_NE(c, nullptr);
    cut_Current = c;
    cut_Silent = silent;
    Play(c);
    cut_Silent = 0;
    seeds[silent] = cut_getrandseed();
    runs[silent] = g_log;
    cut_Current = nullptr;
    TearDown();
  }
  SetUp();
  // Two empty logs would also be equal, so at least one office change is required first.
  EXPECT_FALSE(only(runs[0], "69").empty());
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(seeds[0], seeds[1]);
}

} // namespace
