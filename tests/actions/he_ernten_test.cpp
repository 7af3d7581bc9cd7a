// The harvest against the real model: a garden with a small plant map, its store, the worker
// switch and the single-player command layer with its executors.
#include <cstring>
#include <vector>

#include "actions/handlers/he_ernten.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "shell/ingame/sv_workers.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace {

using namespace cmx;

constexpr int kTanne = 439, kEiche = 441; // sizes 3 and 5
constexpr uint8_t kErnten = 40;
constexpr uint32_t kZeit = 40; // the fir's work time: a stage takes 10 minutes

// Each test builds its case from the helpers: Plant puts a plant into the map, Start creates the
// harvest, Seconds moves the clock and runs what is due, Stored reads what reached the store. The
// clock moves only through Seconds, so a test can stop between two steps of the action and look at
// it.
class Harvest : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    // An ASSERT that fails in the base SetUp only leaves that function, so this one has to stop by
    // itself before it builds on a half-made model.
    if (HasFatalFailure()) return;
    // The reset has to come before the install, or it would drop the worker hooks again.
    gm_ResetHooks();
    sv_InstallWorkerHooks();
    ASSERT_EQ(he_Init(), 0);
    he_NextSerial = 0;
    cm_SeedLocalStream(7);
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    for (int k : {kTanne, kEiche}) {
      gm_ObjektProt* p = gm_ObjProt(k);
      std::memset(p, 0, sizeof *p);
      p->klasse = 1;
      p->zeit = kZeit;
      p->preis = 1;
    }
    // The garden keeps the workshop's store.
    gm_GebaeudeProt* g = gm_GebProt(kGebGarten);
    *g = *gm_GebProt(kGebWerkstatt);
    // Set after the copy of the workshop's prototype, which would overwrite it.
    g->klasse = 11;
    owner = Person(1, 5);
    worker = Person(2, 1);
    garten = Building(kGebGarten, owner);
    ASSERT_NE(garten, nullptr);
    Put(garten->id, kHalle, 1);
    store = Store(garten);
    ASSERT_NE(store, nullptr);
    store_id = store->id;
    ASSERT_NE(gm_AllocPlantMap(garten), nullptr);
    map = init_PflanzenMap(gm_GetPlantMap(garten));
    gm_SetArbeitsplatz(worker, garten);
    gm_CurrentDate = {0, 8, 0, 0};
  }
  void TearDown() override {
    he_Exit();
    gm_ResetHooks();
    main_GameMode = 0;
    sv_CurrentGebaeude = nullptr;
    Model::TearDown();
  }
  // The stage goes straight into the new row, so a test can begin with a grown plant.
  init_Pflanze* Plant(int x, int y, int kind, int stage) {
    init_Pflanze* p = init_SetPflanze(map, x, y, kind, 0);
    EXPECT_NE(p, nullptr);
    if (p) p->stage = uint8_t(stage);
    return p;
  }
  // Gives back what he_Create returned, null for a refused harvest, after the commands sent
  // meanwhile were executed. The request's owner field holds the garden's id, not the person's.
  HE* Start(const init_Pflanze* plant, gm_Character* who = nullptr) {
    HE_request r = he_NewRequest(kErnten, owner->id, HE_FLAG_RESTRICTED);
    r.owner = garten->id;
    r.param[0] = 1;
    gm_SetInt32(r.data, HE_ERNTEN_GARTEN, garten->id);
    gm_SetInt32(r.data, HE_ERNTEN_ARBEITER, (who ? who : worker)->id);
    gm_SetInt32(r.data, HE_ERNTEN_PFLANZE, plant->id);
    HE* a = he_Create(&r);
    Pump();
    return a;
  }
  // Several rounds, so that a command sent while another one executes gets its turn too.
  static void Pump() {
    for (int i = 0; i < 8; ++i) cmt::pump();
  }
  // The clock a number of seconds on, what is due run and its commands executed.
  void Seconds(int32_t s) {
    gm_AddTime(&gm_CurrentDate, 0, 0, s);
    he_RunScheduled();
    Pump();
  }
  // Runs until no harvest is left (at most a game day); the minutes it took.
  int32_t Finish() {
    int32_t minutes = 0;
    // The check comes before each step, so with no harvest left the result is 0. One that never
    // ends gives 1440, which breaks the callers' upper bounds instead of hanging the test.
    for (; minutes < 24 * 60 && !Of(kErnten).empty(); ++minutes) Seconds(60);
    return minutes;
  }
  static std::vector<HE*> Of(uint8_t type) {
    std::vector<HE*> out;
    // he_fn_Handlung takes no arguments and goes on with the search he_FindFirst began, so the
    // matches are collected before anything else can start a search.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) out.push_back(a);
    return out;
  }
  // The units sold into the store: a store's new row keeps one more than it was given.
  int32_t Stored(int kind) {
    const int32_t n = AmountIn(store_id, kind);
    // A row of 5 counts as 4 units sold. Zero and the negative answer for a missing row pass
    // unchanged, so -1 still tells that nothing was ever stored.
    return n > 0 ? n - 1 : n;
  }

  gm_Character* owner = nullptr;
  gm_Character* worker = nullptr;
  gm_GebaeudeInst* garten = nullptr;
  gm_ObjektInst* store = nullptr;
  int32_t store_id = -1;
  init_Pflanze* map = nullptr;
};

TEST(HarvestYield, TwoToTheStageLessOneAndNothingBelowStageOne) {
  struct Case {
    // Stage 3 gives 1 << 2 = 4 and stage 8 gives 1 << 7 = 128. From stage 31 on the yield stays at
    // 1 << 30, the largest power of two an int32_t holds.
    int32_t stage, units;
  } const cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {8, 128}, {31, 1 << 30}, {200, 1 << 30}};
  for (const Case& c : cases) EXPECT_EQ(he_ErnteMenge(c.stage), c.units) << c.stage;
}

TEST_F(Harvest, StageThreeYieldsFourUnitsAfterItsTimeWithoutAView) {
  init_Pflanze* fir = Plant(2, 2, kTanne, 3);
  const int32_t id = fir->id;
  HE* a = Start(fir);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gm_HandlungTyp(worker), kErnten);
  // The plant's link carries the serial of the harvest that holds it, and -1 while it is free.
  EXPECT_EQ(int32_t(fir->link), a->serial);
  const int32_t minutes = Finish();
  // Two one-second steps, 3 x 40 x 0.25 minutes, ten more: the last minute's run takes it.
  EXPECT_GE(minutes, 40);
  // 3 x 10 minutes for the stages and ten more make 40; the five above that leave room for the
  // short first steps and the whole-minute clock.
  EXPECT_LE(minutes, 45);
  EXPECT_EQ(Stored(kTanne), 4);
  EXPECT_EQ(init_FindPflanzeById(map, id), nullptr);
  EXPECT_EQ(gm_HandlungTyp(worker), 0);
  EXPECT_EQ(he_FromRef(worker->handlung), nullptr);
}

TEST_F(Harvest, StageOneYieldsOneUnit) {
  Start(Plant(2, 2, kTanne, 1));
  const int32_t minutes = Finish();
  // One stage of 10 minutes and the ten at the end make 20.
  EXPECT_GE(minutes, 20);
  EXPECT_LE(minutes, 25);
  EXPECT_EQ(Stored(kTanne), 1);
}

// Four cells off on both axes is still below the reach of 5, five cells on one axis is not.
TEST_F(Harvest, TheNextPlantIsTheSameKindNearbyOfNoLowerStage) {
  struct Case {
    const char* what;
    int x, y, kind, stage;
    bool taken;
  } const cases[] = {
      {"higher stage beside", 4, 2, kTanne, 4, true},
      {"same stage, four cells off (size 3 + 2 = 5)", 6, 6, kTanne, 3, true},
      {"lower stage beside", 4, 2, kTanne, 2, false},
      {"five cells off", 7, 2, kTanne, 3, false},
      {"another kind beside", 4, 2, kEiche, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees the whole map, so no plant of an earlier case can be chosen as the neighbour.
    for (int e = 0; e < INIT_PFLANZEN; ++e) map[e].stage = INIT_PFLANZE_FREI;
    init_Pflanze* first = Plant(2, 2, kTanne, 3);
    const int32_t next = Plant(c.x, c.y, c.kind, c.stage)->id;
    Start(first);
    // Stops a harvest that never takes its plant; stage 3 needs little more than 40 of these
    // minutes.
    int32_t guard = 0;
    while (init_FindPflanzeById(map, first->id) && ++guard < 100) Seconds(60);
    Pump();
    const std::vector<HE*> left = Of(kErnten);
    if (c.taken) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(he_GetData32(left[0], HE_ERNTEN_PFLANZE), next);
      EXPECT_EQ(he_GetData32(left[0], HE_ERNTEN_ARBEITER), int32_t(worker->id));
      EXPECT_EQ(left[0]->owner, int32_t(garten->id));
      EXPECT_EQ(left[0]->param[1], 0);
      // The next plant must be held as firmly as the first, or a second worker could start on it.
      EXPECT_EQ(int32_t(init_FindPflanzeById(map, next)->link), left[0]->serial);
      EXPECT_EQ(gm_HandlungTyp(worker), kErnten);
    } else {
      EXPECT_TRUE(left.empty());
      EXPECT_EQ(int32_t(init_FindPflanzeById(map, next)->link), -1);
    }
    // Lets the follow-up harvest run out, so the next case finds the worker free.
    Finish();
  }
}

TEST_F(Harvest, APlantHeldByAnotherHarvestRefusesAndReleasesTheWorker) {
  init_Pflanze* fir = Plant(2, 2, kTanne, 2);
  gm_Character* other = Person(3, 1);
  gm_SetArbeitsplatz(other, garten);
  HE* first = Start(fir, other);
  ASSERT_NE(first, nullptr);
  const int32_t held = first->serial;
  ASSERT_EQ(int32_t(fir->link), held);
  // The default worker tries the plant that the other one already holds.
  EXPECT_EQ(Start(fir), nullptr);
  EXPECT_EQ(Of(kErnten).size(), 1u);
  EXPECT_EQ(gm_HandlungTyp(worker), 0);
  // The refused start must leave the holder's serial in the link, not clear or replace it.
  EXPECT_EQ(int32_t(fir->link), held);
  EXPECT_EQ(gm_HandlungTyp(other), kErnten);
}

TEST_F(Harvest, PeerIdsThatNameNothingEndAtOnce) {
  init_Pflanze* fir = Plant(2, 2, kTanne, 2);
  // Each row spoils one id of the three; the last passes the store, an existing object, where the
  // garden's id belongs.
  const int32_t cases[][3] = {{-1, worker->id, fir->id}, {garten->id, 999999, fir->id}, {garten->id, worker->id, 77777},
                              {store->id, worker->id, fir->id}};
  for (const auto& c : cases) {
    HE_request r = he_NewRequest(kErnten, owner->id, HE_FLAG_RESTRICTED);
    r.owner = garten->id;
    gm_SetInt32(r.data, HE_ERNTEN_GARTEN, c[0]);
    gm_SetInt32(r.data, HE_ERNTEN_ARBEITER, c[1]);
    gm_SetInt32(r.data, HE_ERNTEN_PFLANZE, c[2]);
    EXPECT_EQ(he_Create(&r), nullptr);
    Pump();
    EXPECT_EQ(int32_t(fir->link), -1);
  }
}

TEST_F(Harvest, TheWorkerSwitchedAwayEndsItAtTheNextRunAndFreesThePlant) {
  init_Pflanze* fir = Plant(2, 2, kTanne, 3);
  HE* a = Start(fir);
  ASSERT_NE(a, nullptr);
  // Each call goes past one of the two one-second steps, which brings the action to phase 2 with
  // the plant still standing.
  Seconds(2);
  Seconds(2);
  ASSERT_EQ(a->phase, 2);
  sv_ChangePlayerHE(garten, nullptr, worker->slot, nullptr);
  EXPECT_EQ(a->phase, HE_PHASE_ENDED);
  // The switch only marks the action as ended; this run removes it and gives the plant back.
  Seconds(1);
  EXPECT_TRUE(Of(kErnten).empty());
  EXPECT_EQ(int32_t(fir->link), -1);
  // -1 means that the store has no row for firs at all.
  EXPECT_EQ(Stored(kTanne), -1);
  EXPECT_NE(init_FindPflanzeById(map, fir->id), nullptr);
}

} // namespace
