// A family's actions in a small model: courting by the answer of the may-court check, its
// gifts, engagement and wedding; children by the conception weight; training, study and
// talent training; the master's examination and its certificate; and type data from
// elsewhere that names nobody or nothing.
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_familie.h"
#include "actions/he_apevent.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_dynastie.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "panels/ob_studium.h"
#include "tests/actions/he_world.h"

namespace {

// These globals are the test's side of the hooks that SetUp installs: g_may and g_needed are the
// answers the hooks give, and the others record what the actions asked for. SetUp resets them, so
// a test changes one only after the fixture is ready.
int32_t g_may = 1;
int32_t g_needed = 3;
// Pairs in the order of the calls, suitor first and courted second.
std::vector<std::pair<int32_t, int32_t>> g_asked;
int g_study_calls = 0;
std::vector<std::string> g_queued;

// The fixture for a player and a few persons without relatives. A test makes one action with Make
// or Court, then drives it by its kind: Next for actions with a due time, RoundStart for those run
// at a round start, and he_RunEventBar directly for bar entries. Actions are followed by serial,
// since an ended one is taken away.
class Familie : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A failed ASSERT in World::SetUp leaves only that function, so without this check the lines
    // below would work on a world that is half built.
    if (HasFatalFailure()) return;
    // The wedding tests scan the whole cutscene table and expect nothing left there from an
    // earlier test, hence the call here and again in TearDown.
    cut_Init();
    g_may = 1;
    g_needed = 3;
    g_asked.clear();
    g_study_calls = 0;
    g_queued.clear();
    gm_Hook.ob_MayWerbung = [](int32_t a, int32_t b) {
      g_asked.push_back({a, b});
      return g_may;
    };
    gm_Hook.ob_CalcWerbungDauer = [](int32_t, int32_t) { return g_needed; };
    // Keeps the names in queueing order and returns no voice, so a test can check the order of
    // fanfare and speech without playing sound.
    gm_Hook.snd_QueueSpeech = [](int32_t, tp_sb_bank*, const char* name, int32_t, int32_t) -> tp_sb_voice* {
      g_queued.push_back(name);
      return nullptr;
    };
    gm_Hook.sv_MainViewOpen = [] { return true; };
    player->active = stadt->active = 1;
    player->sex = 0;
    // -1 means no relative. As the tests below use the places, 0 is the spouse or betrothed, 1 the
    // father, 2 the mother and 3 to 7 the children.
    for (int r = 0; r < 8; ++r) player->verwandte[r] = -1;
    gm_CurrentDate = {3, 7, 0, 0};
    // Bracketed marks stand in for the real texts, so a test can tell from a message which texts
    // it was put together from and in which order.
    Texts(6379, {"[address %0N0 %1N0]", "[rank]", "[rank why]", "[promised]", "[promised why]", "[close]",
                 "[courted]", "[guardian]", "[day]", "[left %0N0 %i %i %i]"});
  }
  void TearDown() override {
    cut_Init();
    World::TearDown();
  }
  // Clears relatives and flags as well, so that a person starts unmarried, childless and not
  // engaged; tests then set only the ties they need.
  gm_Character* Alive(uint16_t slot, uint8_t kind, uint8_t sex) {
    gm_Character* p = Mensch(slot, kind);
    p->active = 1;
    p->sex = sex;
    p->age = 25;
    for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
    p->flags = 0;
    return p;
  }
  // Words go into the type data first and bytes after them, each at its byte offset, so a byte
  // overwrites a word that covers the same place. A null person becomes id -1. The result is null
  // when creation is refused, and may also be an action that has already ended, so tests check for
  // both.
  HE* Make(uint8_t type, const gm_Character* person, uint8_t flags, std::vector<std::pair<int, int32_t>> words = {},
           std::vector<std::pair<int, uint8_t>> bytes = {}) {
    HE_request r = he_NewRequest(type, person ? person->id : -1, flags);
    r.owner = -1;
    for (auto [at, v] : words) std::memcpy(r.data + at, &v, 4);
    for (auto [at, v] : bytes) r.data[at] = v;
    HE* a = he_Create(&r);
    Pump();
    return a;
  }
  HE* Court(const gm_Character* suitor, const gm_Character* courted) {
    return Make(65, suitor, HE_FLAG_DECIDING, {{HE_WERBUNG_SUITOR, +suitor->id}, {HE_WERBUNG_COURTED, +courted->id}});
  }
  // Sets the clock to one second past the action's own due time, so it is surely due however far
  // off that was. Anything else due by then runs too.
  static void Next(const HE* a) {
    gm_CurrentDate = a->next_run;
    gm_AddTime(&gm_CurrentDate, 0, 0, 1);
    he_RunScheduled();
    Pump();
  }
  static void RoundStart() {
    he_RunRoundHEs();
    Pump();
  }
  // A negative phase counts as gone even while the serial can still be found: an ended action may
  // stay listed until a later run removes it.
  static bool Live(int32_t serial, uint8_t type) {
    const HE* a = he_FindSerial(serial);
    return a && a->type == type && a->phase >= 0;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (HE* m : Of(HE_MESSAGEBOX)) out.push_back(Text(m));
    return out;
  }
  static int ApEvents(uint16_t slot) {
    int n = 0;
    for (const he_ApEvent& e : he_ApEvents)
      if (!he_ApEventFree(&e) && e.person == slot) ++n;
    return n;
  }
};

// ---- courting ----

TEST_F(Familie, EachMorningTheCourtingActsByTheMayCourtAnswer) {
  // The field steps is the count of courting steps after one morning and is checked only where the
  // courting goes on.
  struct Case {
    int32_t code;
    bool goes_on;
    int steps;
    const char* message; // part of the suitor's message, "" none
  };
  // Of the answers, 1 counts a step, while -1028 keeps the courting but counts none. The middle
  // number of the message is the steps left: 3 - 1 = 2 for the first, 3 - 0 = 3 for the second. 0
  // and -1027 end it with their reasons, and -1024 to -1026 end it silently.
  const Case cases[] = {
      {1, true, 1, " 93 2 93]"},
      {0, false, 0, "[rank][courted][rank why][close]"},
      {-1027, false, 0, "[promised][courted][promised why][close]"},
      {-1024, false, 0, ""},
      {-1025, false, 0, ""},
      {-1026, false, 0, ""},
      {-1028, true, 0, " 93 3 93]"},
  };
  uint16_t slot = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    he_FreeAll();
    gm_CurrentDate = {3, 7, 0, 0};
    // Each case courts a new woman in the next slot, so nothing the previous case left on a person
    // can decide this one.
    gm_Character* her = Alive(slot++, 4, 1);
    HE* a = Court(player, her);
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    // Made in round 3 at 7:00, the courting first acts in round 4 at 8:00, not an hour later on
    // the same day.
    EXPECT_EQ(+a->next_run.round, 4);
    EXPECT_EQ(+a->next_run.hour, 8);
    EXPECT_EQ(+a->data[HE_WERBUNG_NEEDED], 3);
    EXPECT_EQ(+a->data[HE_WERBUNG_OFFER], 0);
    g_may = c.code;
    g_asked.clear();
    Next(a);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], std::make_pair(+player->id, +her->id));
    const std::vector<std::string> m = Messages();
    if (*c.message) {
      ASSERT_EQ(m.size(), 1u);
      EXPECT_NE(m[0].find(c.message), std::string::npos) << m[0] << " / " << c.message;
    } else {
      EXPECT_TRUE(m.empty());
    }
    if (c.goes_on) {
      ASSERT_TRUE(Live(serial, 65));
      EXPECT_EQ(+a->data[HE_WERBUNG_DONE], c.steps);
      // The offer is marked on each morning that goes on, even for -1028, where no step was
      // counted.
      EXPECT_EQ(+a->data[HE_WERBUNG_OFFER], 1);
      EXPECT_EQ(+a->next_run.round, 5);
      EXPECT_EQ(+a->next_run.hour, 8);
    } else {
      // A refused courting may need one more run after its message before it ends.
      if (Live(serial, 65)) Next(a);
      EXPECT_FALSE(Live(serial, 65));
    }
    for (HE* msg : Of(HE_MESSAGEBOX)) he_Free(msg);
  }
}

TEST_F(Familie, GiftPricesCountEveryWealthAsAtLeast32000) {
  gm_Character* her = Alive(10, 4, 1);
  // 10000 is below the floor of 32000, and she is given no money at all, so both count as 32000
  // and the sum is 64000. One price unit is then 64000 x 0.0015625 = 100.
  Obj(player->id, evt::kGeld, 10000);
  HE* a = Court(player, her);
  ASSERT_NE(a, nullptr);
  // Office level 0: the offers are 0..16 less one; (number + 1) x 64000 x 0.0015625.
  for (int round = 0; round < 20; ++round) {
    // The offers are drawn at random, so the ranges are checked over twenty draws.
    he_WerbungOptions(a, player, her);
    for (int i = 0; i < 3; ++i) {
      // The type data is unsigned bytes: the offer -1 is stored as 255 and needs the signed cast.
      // Its price is (-1 + 1) x 100 = 0, and the highest offer, 15, costs 1600.
      const int8_t gift = int8_t(a->data[HE_WERBUNG_GIFTS + i]);
      EXPECT_GE(gift, -1);
      EXPECT_LE(gift, 15);
      EXPECT_EQ(he_GetData32(a, HE_WERBUNG_PRICES + 4 * i), (gift + 1) * 100);
      if (gift == 3) { EXPECT_EQ(he_GetData32(a, HE_WERBUNG_PRICES + 4 * i), 400); }
    }
    EXPECT_NE(a->data[HE_WERBUNG_GIFTS], a->data[HE_WERBUNG_GIFTS + 1]);
    EXPECT_NE(a->data[HE_WERBUNG_GIFTS + 1], a->data[HE_WERBUNG_GIFTS + 2]);
  }
}

TEST_F(Familie, TwoStepsEngageAndTheNextStepAsksForTheWedding) {
  gm_Character* her = Alive(10, 4, 1);
  // The two dynasties differ at the start, so the check after the engagement shows that she takes
  // his and not the reverse.
  her->dynastie = 0;
  player->dynastie = 0x8003;
  g_needed = 2;
  HE* a = Court(player, her);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  Next(a); // first morning
  EXPECT_EQ(a->phase, 0);
  Next(a); // second morning: enough steps
  // Reaching the needed steps only moves the phase to 1. The ties, marks and dynasty change in the
  // run after that, which goes to phase 5.
  EXPECT_EQ(a->phase, 1);
  Next(a); // the engagement
  EXPECT_EQ(a->phase, 5);
  EXPECT_EQ(+her->verwandte[0], +player->id);
  EXPECT_EQ(+player->verwandte[0], +her->id);
  EXPECT_EQ(+her->dynastie, 0x8003);
  EXPECT_TRUE(player->flags & HE_FLAG_VERLOBT);
  EXPECT_TRUE(her->flags & HE_FLAG_VERLOBT);
  Next(a); // the wedding
  EXPECT_EQ(a->phase, 4);
  EXPECT_EQ(eval_GetGunst(player, her), 127);
  EXPECT_EQ(eval_GetGunst(her, player), 127);
  // The wedding is a cutscene of its own, found by type because its place in the table is not
  // fixed; id -1 marks a free entry.
  const cut_Cutscene* cut = nullptr;
  for (const cut_Cutscene& c : cut_Cutscenes)
    if (c.id != -1 && c.type == HE_WEDDING_CUT) cut = &c;
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->teilnehmer[0], +player->id);
  EXPECT_EQ(cut->teilnehmer[1], +her->id);
  EXPECT_EQ(+cut->flags, 178);
  // The courting's next run is set to the very start of the cutscene, so it wakes when the wedding
  // begins.
  EXPECT_EQ(gm_CompareDate(&cut->start, &a->next_run), 0);
  Next(a); // the wedding begins: the courting ends
  Next(a);
  EXPECT_FALSE(Live(serial, 65));
  EXPECT_TRUE(player->flags & HE_FLAG_VERLOBT); // both still live: the marks stay
}

TEST_F(Familie, AnEngagementBrokenBeforeTheWeddingEndsTheCourtingWithItsReason) {
  gm_Character* her = Alive(10, 4, 1);
  // With one step needed, the first run completes the courting and the second makes the
  // engagement, so phase 5 is reached after two.
  g_needed = 1;
  HE* a = Court(player, her);
  const int32_t serial = a->serial;
  Next(a);
  Next(a);
  ASSERT_EQ(a->phase, 5);
  // The new tie is written straight into both persons. She keeps the mark from the first
  // engagement, and the player still points at her, so only her own entry shows that the promise
  // is broken.
  gm_Character* him = Alive(11, 4, 0); // she is promised to him since
  her->verwandte[0] = him->id;
  him->verwandte[0] = her->id;
  him->flags |= HE_FLAG_VERLOBT;
  Next(a);
  const std::vector<std::string> m = Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].find("[courted][promised][promised why]"), std::string::npos) << m[0];
  // The jilted suitor is free again; she and the other keep their engagement.
  EXPECT_FALSE(player->flags & HE_FLAG_VERLOBT);
  EXPECT_EQ(+player->verwandte[0], -1);
  EXPECT_TRUE(her->flags & HE_FLAG_VERLOBT);
  EXPECT_EQ(+her->verwandte[0], +him->id);
  EXPECT_TRUE(him->flags & HE_FLAG_VERLOBT);
  Next(a);
  EXPECT_FALSE(Live(serial, 65));
  // The broken engagement must not have left a wedding behind.
  for (const cut_Cutscene& c : cut_Cutscenes) EXPECT_EQ(c.id, -1);
}

TEST_F(Familie, AWeddingStartsTwoHoursOnAtTheFullHourButNotAtNight) {
  struct Case {
    gm_Date now, start;
  };
  // Two hours are added, then the minutes dropped: 8:01 gives 10:01 and so 10:00, and 20:59 gives
  // 22:59 and so 22:00, which is still allowed. 21:10 gives 23:10, too late, so it moves to 11:00
  // of the next round. 3:30 gives 5:30, too early, so it becomes 11:00 of the same round.
  const Case cases[] = {
      {{5, 8, 1, 0}, {5, 10, 0, 0}},
      {{5, 23, 10, 0}, {6, 11, 0, 0}},
      {{5, 21, 10, 0}, {6, 11, 0, 0}},
      {{5, 3, 30, 0}, {5, 11, 0, 0}},
      {{5, 20, 59, 0}, {5, 22, 0, 0}},
  };
  for (const Case& c : cases) {
    const gm_Date d = he_WeddingStart(c.now);
    EXPECT_EQ(gm_CompareDate(&d, &c.start), 0) << c.now.hour << ":" << c.now.minute << " -> " << d.round << " "
                                                << d.hour;
  }
}

TEST_F(Familie, ASuitorWhoIsCourtedHimselfIsRefused) {
  gm_Character* her = Alive(10, 4, 1);
  gm_Character* other = Alive(11, 4, 0);
  HE* first = Court(her, other); // she courts him... of the same sex? no: 1 and 0
  ASSERT_NE(first, nullptr);
  HE* second = Court(other, her);
  ASSERT_NE(second, nullptr);
  // other is courted by her: his own courting ends.
  EXPECT_EQ(second->phase, HE_PHASE_ENDED);
  EXPECT_EQ(first->phase, 0);
  HE* same = Court(player, Alive(12, 4, 0)); // the same sex
  EXPECT_EQ(same->phase, HE_PHASE_ENDED);
}

TEST_F(Familie, APersonRemovedDuringTheEngagementFreesTheOther) {
  gm_Character* her = Alive(10, 4, 1);
  g_needed = 1;
  HE* a = Court(player, her);
  const int32_t serial = a->serial;
  Next(a);
  Next(a);
  ASSERT_EQ(a->phase, 5);
  ASSERT_TRUE(player->flags & HE_FLAG_VERLOBT);
  // The actions are told of the removal first, while she is still a person, and only then does her
  // kind change. The clock moves by one minute rather than to the courting's due time.
  he_SimCharacterRemoved(her->slot);
  Pump();
  her->kind = 15;
  gm_AddTime(&gm_CurrentDate, 0, 1, 0);
  he_RunScheduled();
  Pump();
  EXPECT_FALSE(Live(serial, 65));
  EXPECT_FALSE(player->flags & HE_FLAG_VERLOBT);
}

// ---- children ----

TEST_F(Familie, ConceptionFollowsTheWeightAndThreeDaysLaterAChildIsBorn) {
  gm_Character* wife = Alive(10, 4, 1);
  gm_Character* man = Alive(11, 4, 0);
  wife->verwandte[0] = man->id;
  man->verwandte[0] = wife->id;
  struct Case {
    int children;
    float weight;
  };
  // With w = ((5 - children) / 5) squared, a child is conceived when draw + 1 - w < w x weight. No
  // children and weight 0.5 need a draw below 0.5, and weight 1.5 is certain. Four children give w
  // = 0.04: weight 20 can never reach 0.96, while 30 gives 1.2 and needs a draw below 0.24.
  const Case cases[] = {{0, 0.0f}, {0, 0.5f}, {0, 1.5f}, {4, 20.0f}, {4, 30.0f}, {2, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    he_FreeAll();
    for (int r = 3; r < 8; ++r) wife->verwandte[r] = r - 3 < c.children ? Alive(uint16_t(20 + r), 8, 0)->id : -1;
    HE* a = Make(93, wife, HE_FLAG_RESTRICTED);
    ASSERT_NE(a, nullptr);
    he_SetDataFloat(a, 0, c.weight);
    // Draws the number the action will get, then puts the generator back. This holds only while
    // the action's first local draw is the one for conception.
    const uint32_t state = rnd_LocalState();
    const float r = rnd_LocalGetFloat();
    rnd_LocalSeed(state);
    const float q = float(5 - c.children) * 0.2f, w = q * q;
    const bool conceives = !(r + (1.0f - w) >= w * c.weight);
    const int32_t round = a->next_run.round;
    Next(a);
    EXPECT_EQ(a->phase, conceives ? 1 : 0);
    // A miss raises the weight by w x 0.1, so 0.5 becomes 0.6 with no children. A conception sets
    // it to 0, because the same place counts the days in phase 1.
    EXPECT_FLOAT_EQ(he_GetDataFloat(a, 0), conceives ? 0.0f : c.weight + w * 0.1f);
    // After a miss the next try still falls in the same round; after a conception the action waits
    // for the next one.
    EXPECT_EQ(+a->next_run.round, round + (conceives ? 1 : 0));
  }
  // Five children: no more.
  for (int r = 3; r < 8; ++r) wife->verwandte[r] = Alive(uint16_t(30 + r), 8, 0)->id;
  HE* full = Make(93, wife, HE_FLAG_RESTRICTED);
  const int32_t serial = full->serial;
  Next(full);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  // A shared copy asks for nothing.
  for (int r = 3; r < 8; ++r) wife->verwandte[r] = -1;
  // The places for children are empty again, so only the flags can be what ends this one.
  HE* shared = Make(93, wife, HE_FLAG_DECIDING);
  const int32_t shared_serial = shared->serial;
  Next(shared);
  EXPECT_EQ(he_FindSerial(shared_serial), nullptr);
}

TEST_F(Familie, TheChildOfAMotherHasTheFatherFirst) {
  gm_Character* wife = Alive(10, 4, 1);
  gm_Character* man = Alive(11, 4, 0);
  wife->verwandte[0] = man->id;
  man->verwandte[0] = wife->id;
  HE* a = Make(93, wife, HE_FLAG_RESTRICTED);
  // Put straight into the waiting phase, so the birth does not depend on a draw. Three runs count
  // the days 1, 2 and 3, and the fourth brings the child.
  a->phase = 1;
  for (int day = 0; day < 3; ++day) {
    Next(a);
    EXPECT_EQ(a->phase, 1);
    EXPECT_FLOAT_EQ(he_GetDataFloat(a, 0), float(day + 1));
  }
  const int32_t round = a->next_run.round;
  Next(a);
  EXPECT_EQ(a->phase, 0);
  EXPECT_GE(+a->next_run.round, round + 1);
  EXPECT_LE(+a->next_run.round, round + 8);
  const gm_Character* child = nullptr;
  // Nobody else in this test is made with kind 8, so the kind alone finds the newborn.
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 8) child = &c;
  ASSERT_NE(child, nullptr);
  // The action belongs to the mother, yet the father goes into place 1 and she into place 2.
  EXPECT_EQ(+child->verwandte[1], +man->id);
  EXPECT_EQ(+child->verwandte[2], +wife->id);
}

// ---- training, study, talents ----

TEST_F(Familie, TrainingTakesThreeRoundStartsAndGraduatesAtTheFourth) {
  gm_Character* worker = Alive(10, 1, 0);
  worker->beruf = 21;
  worker->talente[0] = 100;
  worker->talente[1] = 245; // stops at 252
  const int32_t beruf = 20;  // group 6: talents 0 and 1
  HE* a = Make(94, worker, HE_FLAG_DECIDING | HE_FLAG_ROUND, {{0, +player->id}, {4, beruf}, {8, 2}});
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  // A worker already in training cannot start a second one: it ends at creation and the first
  // keeps its count.
  HE* twice = Make(94, worker, HE_FLAG_DECIDING | HE_FLAG_ROUND, {{0, +player->id}, {4, beruf}, {8, 2}});
  EXPECT_EQ(twice->phase, HE_PHASE_ENDED);
  for (int round = 1; round <= 3; ++round) {
    RoundStart();
    EXPECT_EQ(+a->data[12], round);
    EXPECT_EQ(+worker->beruf, 21);
  }
  EXPECT_EQ(a->phase, 1);
  EXPECT_GE(ApEvents(player->slot), 1);
  RoundStart();
  EXPECT_EQ(+worker->beruf, beruf);
  // The gain lies between 16 and 31. For the second talent even the least gain, 245 + 16 = 261,
  // passes the top of 252, so its result is exact.
  EXPECT_GE(+worker->talente[0], 116);
  EXPECT_LE(+worker->talente[0], 131);
  EXPECT_EQ(+worker->talente[1], 252);
  EXPECT_EQ(Of(HE_MESSAGEBOX).size(), 1u);
  RoundStart();
  EXPECT_EQ(he_FindSerial(serial), nullptr);
}

TEST_F(Familie, StudyTakesFiveRoundsAndCountsForTheOrderer) {
  gm_Character* student = Alive(10, 1, 1);
  // Replaces the real talent step with a counter. Five rounds with the two talents given in bytes
  // 12 and 13 make 10 calls.
  gm_Hook.ob_StudiumTalent = [](gm_Character*, int32_t) { ++g_study_calls; };
  HE* a = Make(95, student, HE_FLAG_DECIDING | HE_FLAG_ROUND, {{0, +player->id}, {8, 1}}, {{12, 2}, {13, 4}});
  ASSERT_NE(a, nullptr);
  gm_Dynastie* d = gm_GetDynastie(player);
  // The player may have no dynasty in this world, so the count of studies is compared only when
  // there is one.
  const int32_t before = d ? d->worte[GM_DYN_STUDIEN] : 0;
  for (int round = 1; round <= 5; ++round) RoundStart();
  EXPECT_EQ(g_study_calls, 10);
  EXPECT_EQ(a->phase, 1);
  RoundStart();
  if (d) { EXPECT_EQ(d->worte[GM_DYN_STUDIEN], before + 1); }
  EXPECT_EQ(Of(HE_MESSAGEBOX).size(), 1u);
}

TEST_F(Familie, AStudyStepGainsLessTheHigherTheTalent) {
  gm_Character* student = Alive(10, 1, 0);
  for (const uint8_t t : {0, 100, 230, 250, 251, 252}) {
    SCOPED_TRACE(+t);
    student->talente[3] = t;
    const uint32_t state = rnd_LocalState();
    const float h = rnd_LocalGetFloat();
    rnd_LocalSeed(state);
    const float o = float(252 - t) / 252.0f, r = 0.6f * o + 0.2f;
    // For talent 0, o is 1 and r is 0.8, so a draw of 0.5 gives 0.6 x 42 + 1 = 26.2, cut to 26. At
    // 250 the product stays below 1 and the gain is 1. At 252 the formula would still yield 1,
    // hence the separate case for 0.
    int32_t gain = t >= 252 ? 0 : int32_t((h * r + 1.0f - r) * 42.0f * o + 1.0f);
    if (t + gain > 252) gain = 252 - t;
    ob_StudiumTalent(student, 3);
    Pump();
    EXPECT_EQ(+student->talente[3], t + gain);
    EXPECT_LE(+student->talente[3], 252);
  }
  ob_StudiumTalent(student, 9); // no such talent
  ob_StudiumTalent(nullptr, 0);
  Pump();
}

TEST_F(Familie, TalentTrainingGainsAndTellsANewLevel) {
  struct Case {
    uint8_t talent;
    uint8_t after;
    bool notice;
    int32_t level;
  };
  // The draw 0 gains 21. 41 + 21 = 62 goes from level 0 to 62 / 42 = 1, and 250 stops at 252,
  // level 6. 100 becomes 121, both level 2, so an ordinary message comes instead of the notice.
  const Case cases[] = {{41, 62, true, 1}, {250, 252, true, 6}, {100, 121, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(+c.talent);
    he_FreeAll();
    player->talente[2] = c.talent;
    uint32_t seed = 1;
    // The range must be the one the action draws from, or the draw would not be 0: talent 41 gives
    // 6, talent 250 gives 16.
    for (;; ++seed) { // the best gain: the draw 0
      rnd_LocalSeed(seed);
      if (rnd_LocalGet(uint32_t((c.talent / 42 + 1) * 2 + 4)) == 0) break;
    }
    HE* a = Make(96, player, HE_FLAG_RESTRICTED, {}, {{2, 2}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(+a->data[1], (c.talent / 42 + 1) * 2 + 4);
    // Seeded again right before the run, since the search has used up the draw and creating the
    // action may have used others.
    rnd_LocalSeed(seed);
    Next(a);
    EXPECT_EQ(+player->talente[2], c.after);
    const std::vector<HE*> notices = Of(106);
    EXPECT_EQ(notices.size(), c.notice ? 1u : 0u);
    EXPECT_EQ(Of(HE_MESSAGEBOX).size(), c.notice ? 0u : 1u);
    if (c.notice && !notices.empty()) { EXPECT_EQ(he_GetData32(notices[0], 4), c.level); }
  }
  player->talente[2] = 252;
  // At the top talent there is nothing to gain, and creation gives null rather than an action that
  // has ended.
  EXPECT_EQ(Make(96, player, HE_FLAG_RESTRICTED, {}, {{2, 2}}), nullptr);
}

TEST_F(Familie, TheLevelNoticeSpeaksInOrderAndCloses) {
  HE* a = Make(106, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{4, 2}}, {{0, 1}});
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  he_RunEventBar();
  ASSERT_EQ(a->phase, 1);
  const std::vector<std::string> order = {"FanfarePositivHeldenhaftKurz", "_TALENT_MAIN", "_TALENT_STUFE",
                                          "MausclickLinks_s_01"};
  EXPECT_EQ(g_queued, order);
  // The request to close goes to the selected entry, so the notice has to be selected first.
  he_SelectEventBarEntry(he_EventBarSlotOf(a));
  he_CloseSelectedRequest = 1;
  he_RunEventBar();
  EXPECT_EQ(he_FindSerial(serial), nullptr);
}

// ---- the master's examination ----

TEST_F(Familie, TheExaminationRaisesOneGradeWhicheverPathTheCertificateTakes) {
  // A lower number is a higher grade here: 24 is grade 1, 23 grade 2 and 22 grade 3.
  player->beruf = 24; // grade 1 of group 6
  player->kind = 6;
  HE* exam = Make(36, player, HE_FLAG_RESTRICTED | HE_FLAG_ROUND, {{0, +player->id}, {8, 1}});
  ASSERT_NE(exam, nullptr);
  RoundStart();
  EXPECT_EQ(+player->beruf, 23);
  std::vector<HE*> certs = Of(38);
  ASSERT_EQ(certs.size(), 1u);
  // Bytes 4 and 5 carry the profession before and after. By them the certificate knows that the
  // examination has already raised the grade.
  EXPECT_EQ(+certs[0]->data[4], 24);
  EXPECT_EQ(+certs[0]->data[5], 23);
  for (int i = 0; i < 3; ++i) {
    he_RunEventBar();
    Pump();
  }
  EXPECT_EQ(+player->beruf, 23); // not lowered a second time
  EXPECT_EQ(g_queued.front(), "FanfarePositivKurz");
  // The craft hall's path: the certificate takes the profession itself.
  g_queued.clear();
  he_FreeAll();
  // Without bytes 4 and 5 the certificate raises the grade itself, from the 23 left by the first
  // half to 22.
  HE* hall = Make(38, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{0, +player->id}});
  ASSERT_NE(hall, nullptr);
  for (int i = 0; i < 3; ++i) {
    he_RunEventBar();
    Pump();
  }
  EXPECT_EQ(+player->beruf, 22);
  EXPECT_EQ(g_queued.front(), "FanfarePositivMittel"); // grade 3 after
}

TEST_F(Familie, TheWatcherInvitesOnceUntilTheCertificate) {
  player->beruf = 20;
  HE* w = Make(124, player, HE_FLAG_RESTRICTED);
  ASSERT_NE(w, nullptr);
  he_SetPruefungAngeboten(player->slot, false);
  gm_Date done;
  // Whether the training is complete is asked of the game's own calculation, so the test holds
  // either way: one invitation and the mark set, or neither.
  const bool complete = gm_CalcAusbildung(player->slot, &done) >= 1.0f;
  Next(w);
  EXPECT_EQ(Of(37).size(), complete ? 1u : 0u);
  EXPECT_EQ(he_PruefungAngeboten(player->slot), complete);
  // With the mark set by hand, the next run must add no invitation, complete or not.
  he_SetPruefungAngeboten(player->slot, true);
  const size_t invitations = Of(37).size();
  Next(w);
  EXPECT_EQ(Of(37).size(), invitations);
  EXPECT_EQ(+w->next_run.hour, uint16_t((gm_CurrentDate.hour + 4) % 24));
}

// ---- type data from elsewhere ----

TEST_F(Familie, TypeDataNamingNobodyOrNothingEndsTheAction) {
  gm_Character* worker = Alive(10, 1, 0);
  struct Case {
    const char* what;
    uint8_t type, flags;
    std::vector<std::pair<int, int32_t>> words;
    std::vector<std::pair<int, uint8_t>> bytes;
    const gm_Character* person;
  };
  const uint8_t round = HE_FLAG_DECIDING | HE_FLAG_ROUND, bar = HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR;
  // Each case breaks one thing the action must look up: a person's id, a profession, a talent or a
  // level. The rest of its data is ordinary, so the bad value alone must end it.
  const Case cases[] = {
      {"courting an unknown id", 65, HE_FLAG_DECIDING, {{0, +player->id}, {4, 987654}}, {}, player},
      {"training for profession 200", 94, round, {{0, +player->id}, {4, 200}}, {}, worker},
      {"training by an unknown orderer", 94, round, {{0, 987654}, {4, 20}}, {}, worker},
      {"study of talent 9", 95, round, {{0, +player->id}}, {{12, 9}}, worker},
      {"study by an unknown orderer", 95, round, {{0, 987654}}, {}, worker},
      {"talent training of talent 9", 96, HE_FLAG_RESTRICTED, {}, {{2, 9}}, player},
      {"a notice of talent 9", 106, bar, {{4, 1}}, {{0, 9}}, player},
      {"a notice of level 0", 106, bar, {{4, 0}}, {}, player},
      {"a certificate of profession 200", 38, bar, {{0, +player->id}}, {{4, 200}, {5, 199}}, player},
      {"an invitation of an unknown id", 37, bar, {{0, 987654}}, {}, player},
      {"an examination of an unknown id", 36, HE_FLAG_RESTRICTED | HE_FLAG_ROUND, {{0, 987654}}, {}, player},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_FreeAll();
    const uint8_t beruf = player->beruf = 20;
    HE* a = Make(c.type, c.person, c.flags, c.words, c.bytes);
    int32_t serial = a ? a->serial : -1;
    // The types are run in different ways, so each pass drives all three: due times, round starts
    // and the event bar. Four passes leave room for an action that needs several steps to end. One
    // refused at creation has serial -1 and skips the loop.
    for (int i = 0; i < 4 && serial >= 0 && he_FindSerial(serial); ++i) {
      if (HE* b = he_FindSerial(serial)) gm_CurrentDate = b->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 1, 0);
      he_RunScheduled();
      he_RunRoundHEs();
      he_RunEventBar();
      Pump();
    }
    // The examination is held only to the checks below: no profession may change.
    if (serial >= 0 && c.type != 36) { EXPECT_EQ(he_FindSerial(serial), nullptr); }
    EXPECT_EQ(+player->beruf, beruf);
    EXPECT_EQ(+worker->beruf, 0);
  }
}

} // namespace
