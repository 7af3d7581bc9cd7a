/*
 * Tests the missions from draw to save: a seeded generator picks a type, a record is given to an
 * owner, events raise its count, and a check compares the goal with the game's state. The records,
 * the mode, the seed and the town figures are globals, so tests put them back to a known start.
 * Goals that must last some time depend on repeated checks, since the first one only starts their
 * timer. Loading validates the section's length first and then each record by itself.
 */
#include "gamestate/gm_auftrag.h"

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "tests/gamestate/gm_fixture.h"
#include "town/stadt.h"
#include "town/town_services.h"

namespace {

void reset_missions() {
  main_ClearAuftraege();
  main_AuftragModus = MAIN_AUFTRAG_NONE;
  main_AuftragSeed = 0;
  main_AuftragPending = -1;
  stadt_Einwohner = 0.0f;
  std::memset(StadtZensus, 0, sizeof StadtZensus);
}

TEST(AuftragRnd, FirstDrawsFromSeedZero) {
  main_AuftragSeed = 0;
  const struct {
    int32_t n, value;
    uint32_t seed;
  } draws[] = {{4, 0, 12345u}, {32767, 21469, 3554416254u}, {1000, 989, 2802067423u}, {7, 5, 3596950572u}};
  // Each seed follows from the one before, so the order of the rows matters. The values agree with
  // seed / 65536 modulo 32767, then modulo n: for the second row 3554416254 / 65536 = 54236, and
  // 54236 % 32767 = 21469.
  for (const auto& d : draws) {
    EXPECT_EQ(main_AuftragRnd(d.n), d.value);
    EXPECT_EQ(main_AuftragSeed, d.seed);
  }
}

TEST(AuftragTyp, TableHoldsEveryTypeButTwo) {
  std::set<int> types;
  for (const main_AuftragTypRow& t : main_AuftragTyp) types.insert(t.type);
  EXPECT_EQ(types.size(), size_t(MAIN_AUFTRAG_TYPEN));
  EXPECT_EQ(main_AuftragTyp[0].level, -1);
  EXPECT_EQ(*types.begin(), 0);
  EXPECT_EQ(*types.rbegin(), 49);
  EXPECT_EQ(types.count(23) + types.count(42), 0u);
  EXPECT_EQ(main_GetAuftragTyp(42), nullptr);
  // Type 0 does occur in the table, yet a lookup refuses it: it marks a free record, not a
  // mission.
  EXPECT_EQ(main_GetAuftragTyp(0), nullptr);
  EXPECT_EQ(main_GetAuftragTyp(50), nullptr);
}

TEST(AuftragTyp, PickStaysInsideItsLevel) {
  const struct {
    int level, lo, hi, kinds;
  } cases[] = {{0, 1, 4, 4}, {5, 43, 49, 7}, {6, 255, 255, 1}, {-1, 255, 255, 1}};
  // Levels without missions give 255, even -1, which is the level of the table's first row. With
  // the seed fixed at 0, the 200 draws are repeatable and reach each kind of the level.
  for (const auto& c : cases) {
    main_AuftragSeed = 0;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
      const int t = main_PickAuftragTyp(c.level);
      EXPECT_GE(t, c.lo);
      EXPECT_LE(t, c.hi);
      seen.insert(t);
    }
    EXPECT_EQ(int(seen.size()), c.kinds) << "level " << c.level;
  }
}

TEST(AuftragAlloc, FillsFreeRecordsAndSharesRecordZero) {
  reset_missions();
  for (int i = 0; i < MAIN_AUFTRAEGE; ++i) ASSERT_EQ(main_AllocAuftrag(100 + i, 1), &main_Auftrag[i]);
  EXPECT_EQ(main_AllocAuftrag(999, 1), nullptr);
  EXPECT_FALSE(main_HasAuftrag(999));
  EXPECT_EQ(main_FindAuftrag(105), &main_Auftrag[5]);
  main_AuftragModus = MAIN_AUFTRAG_GEMEINSAM;
  main_Auftrag[0].count = 7;
  // In the shared mode a full table is no obstacle: record 0 is handed to the new owner with its
  // progress kept. A type without a row is still refused.
  EXPECT_EQ(main_AllocAuftrag(999, 45), &main_Auftrag[0]);
  // The unary plus passes a promoted copy, so the macro binds no reference to the record's field
  // and a uint8_t prints as a number.
  EXPECT_EQ(+main_Auftrag[0].owner, 999);
  EXPECT_EQ(+main_Auftrag[0].count, 7); // left as it was
  EXPECT_EQ(main_AllocAuftrag(999, 23), nullptr); // no row
  EXPECT_EQ(main_AllocAuftrag(999, MAIN_AUFTRAG_KEIN_TYP), nullptr);
  reset_missions();
}

TEST(AuftragCount, CountsOnlyItsOwnEvent) {
  const struct {
    uint8_t type;
    int32_t event;
    int result, count;
  } cases[] = {{19, 11, 1, 0}, {19, 19, 1, 1}, {11, 11, 1, 1}, {28, 28, 1, 1}, {40, 40, 1, 1},
               {23, 23, 1, 1}, {11, 12, 0, 0}, {0, 11, 0, 0}};
  gm_Character p{};
  p.id = 77;
  // The result alone does not prove that something was counted: type 19 answers 1 to event 11
  // while its count stays 0. The type is written straight into the record because 23 has no table
  // row and could not be allocated.
  for (const auto& c : cases) {
    reset_missions();
    main_Auftrag[3].type = c.type;
    main_Auftrag[3].owner = 77;
    EXPECT_EQ(main_AuftragCountEvent(&p, c.event), c.result) << +c.type << "/" << c.event;
    EXPECT_EQ(+main_Auftrag[3].count, c.count) << +c.type << "/" << c.event;
  }
  EXPECT_EQ(main_AuftragCountEvent(nullptr, 11), 0);
  reset_missions();
}

class Auftrag : public GmModel {
 protected:
  // The building prototypes are set before Open() loads them, and the owner is made after the
  // persons are cleared. His dynastie 0x8000 leads to gm_Dynastien[0], which the money goals below
  // write to.
  void SetUp() override {
    GmModel::SetUp();
    fx_SetGebaeude(set.get(), 6, 2, "LADEN");
    fx_SetGebaeude(set.get(), 7, 6, "WACHE");
    ASSERT_EQ(Open(), 0);
    reset_missions();
    gm_CurrentDate = {};
    gm_ClearCharacters();
    owner = Person(0, 100, 6);
    owner->dynastie = 0x8000;
    gm_CurrentPlayer = owner;
  }
  void TearDown() override {
    reset_missions();
    gm_CurrentPlayer = nullptr;
    GmModel::TearDown();
  }
 public:
  using GmModel::Person;
  // Public, like Person, because the goal lambdas go through an Auftrag pointer, which protected
  // access would refuse inside the derived test class. betreiber is the slot of a person, not his
  // id; 0xffff means nobody.
  gm_GebaeudeInst* Geb(int i, uint8_t prototype, uint16_t betreiber) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    g.prototype = prototype;
    g.id = 5000 + i;
    g.betreiber = betreiber;
    return &g;
  }
  main_AuftragRec* Give(int type) { return main_AllocAuftrag(owner->id, type); }
  gm_Character* owner = nullptr;
};

TEST_F(Auftrag, GoalsAreMetJustAtTheirThreshold) {
  // Each goal is set up twice, once just short of its threshold and once just past or on it. The
  // state function writes only what its goal reads.
  struct Case {
    int type;
    std::function<void(Auftrag*, bool meet)> state;
  };
  auto dyn = [](int word, int32_t v) { gm_Dynastien[0].worte[word] = v; };
  const std::vector<Case> cases = {
      {1, [&](Auftrag*, bool m) { dyn(9, m ? 10001 : 10000); }},             // A: offset 56
      {20, [&](Auftrag*, bool m) { dyn(6, 20000), dyn(8, m ? 20001 : 20000); }}, // J: 44 + 52
      {26, [&](Auftrag*, bool m) { dyn(7, m ? 70001 : 70000); }},            // K: 48
      {27, [&](Auftrag*, bool m) { dyn(10, m ? 80001 : 80000); }},           // L: 60
      {4, [](Auftrag* t, bool m) {                                           // D: 3 talents at level 4
         const uint8_t v[5] = {168, 168, uint8_t(m ? 168 : 167), 20, 0};
         std::memcpy(t->owner->talente, v, 5);
       }},
      {11, [](Auftrag* t, bool m) { main_FindAuftrag(t->owner->id)->count = m ? 3 : 2; }}, // G
      {41, [](Auftrag* t, bool m) {                                          // Q: 90 percent
         // The owner counts too, so the loop makes 9 or 8 of 10. Were the kind 10 person included,
         // the good case would be 9 of 11, about 82 percent, and fail.
         for (int i = 1; i < 10; ++i) t->Person(uint16_t(i), 200 + i, 3)->klasse = i < (m ? 9 : 8) ? 0 : 1; // with the owner: 9 or 8 of 10
         t->Person(20, 300, 10)->klasse = 1; // kind 10 not counted
       }},
      {47, [](Auftrag* t, bool m) {                                          // X: 60 percent
         t->Person(1, 201, 7);
         // Three of five operated buildings are exactly 60 percent and enough; two are 40 percent.
         for (int i = 0; i < 5; ++i) t->Geb(i, 1, i < (m ? 3 : 2) ? 1 : 0xffff);
       }},
      {49, [](Auftrag* t, bool m) { t->Geb(0, 7, t->Person(1, 201, m ? 3 : 5)->slot); }}, // Z
      {8, [](Auftrag* t, bool m) {                                           // F: more than 7200 minutes
         // The class data hold the owner's id at byte 0 and the start date at byte 4. From round 1
         // to round 6 is 5 * 1440 = 7200 minutes, which is not yet more than 7200; one minute
         // later it is.
         gm_GebaeudeInst* g = t->Geb(0, 6, 0);
         gm_SetInt32(g->klassen_daten, 0, t->owner->id);
         const gm_Date since{1, 0, 0, 0};
         std::memcpy(g->klassen_daten + 4, &since, sizeof since);
         gm_CurrentDate = {6, 0, m ? 1 : 0, 0};
       }},
      {45, [](Auftrag*, bool m) {                                            // V
         stadt_Zensus z{};
         z.stadtIndex = m ? 0.1f : 0.11f;
         z.arbeitslosenQuote = z.kriminalitaet = z.obdachlosenQuote = 0.3f;
         std::memcpy(StadtZensus, &z, sizeof z);
         stadt_Einwohner = 1000.0f;
       }},
      {46, [](Auftrag*, bool m) {                                            // W, D 1440 held from 0
         gm_CurrentDate = {m ? 10 : 9, 0, 0, 0};
         stadt_Einwohner = 500.0f;
       }},
  };
  for (const Case& c : cases)
    for (bool meet : {false, true}) {
      // A fresh model for each run, so that what one case wrote cannot help the next one to its
      // goal.
      TearDown();
      SetUp();
      main_AuftragRec* r = Give(c.type);
      ASSERT_NE(r, nullptr);
      c.state(this, meet);
      bool met = main_CheckAuftragErfuellt(r);
      if (c.type == 46 && met == false && meet) { // a timer goal: held for its D
        gm_AddTime(&gm_CurrentDate, 24, 0, 0);
        met = main_CheckAuftragErfuellt(r);
      }
      EXPECT_EQ(met, meet) << "type " << c.type;
    }
}

TEST_F(Auftrag, CensusGoalsWaitForACensus) {
  gm_CurrentDate = {20, 0, 0, 0};
  for (int type : {45, 46}) {
    main_ClearAuftraege();
    main_AuftragRec* r = Give(type);
    // Round 20 is well past the round that type 46 asks for, and three days would outlast its 1440
    // minutes. Only the empty town figures hold the goals back.
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(main_CheckAuftragErfuellt(r)) << type;
      gm_AddTime(&gm_CurrentDate, 24, 0, 0);
    }
  }
}

TEST_F(Auftrag, TimerIsHeldBrokenAndStartsAfresh) {
  main_AuftragRec* r = Give(3); // C: title 3 for 2880 minutes
  gm_CurrentDate = {0, 10, 0, 0};
  owner->titel = 3;
  // This check starts the timer at 10:00. Time passing alone changes nothing in the record; the
  // goal is judged when it is checked.
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  gm_AddTime(&gm_CurrentDate, 47, 59, 0);
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  owner->titel = 2; // broken a minute early
  gm_AddTime(&gm_CurrentDate, 0, 1, 0);
  // By now the full 48 hours have passed, but the title is wrong at this check, which drops the
  // time gained. The next check with title 3 starts again from zero.
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  owner->titel = 3;
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  gm_AddTime(&gm_CurrentDate, 47, 59, 0);
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  gm_AddTime(&gm_CurrentDate, 0, 1, 0);
  EXPECT_TRUE(main_CheckAuftragErfuellt(r));
}

TEST_F(Auftrag, NotMetWithoutOwnerRowOrGame) {
  main_AuftragRec* r = Give(11);
  r->count = 10;
  EXPECT_TRUE(main_CheckAuftragErfuellt(r));
  // One condition is broken at a time and mended before the next, so each refusal has a single
  // cause.
  gm_CurrentPlayer = nullptr;
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  gm_CurrentPlayer = owner;
  r->owner = 4242;
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
  r->owner = owner->id;
  r->type = 42;
  EXPECT_FALSE(main_CheckAuftragErfuellt(r));
}

TEST_F(Auftrag, RestartClearsTheProgress) {
  main_AuftragRec* r = Give(11);
  r->count = 2, r->spare = 9, r->done = 1;
  gm_CurrentDate = {3, 4, 5, 0};
  main_AuftragRestart(owner);
  EXPECT_EQ(+r->count, 0);
  EXPECT_EQ(+r->spare, 0);
  EXPECT_EQ(+r->done, 0);
  // A timed goal must not profit from time before the restart, so the timer takes the current
  // date.
  EXPECT_EQ(gm_CompareDate(&r->timer, &gm_CurrentDate), 0);
}

TEST_F(Auftrag, SaveSectionRoundTripsAndRefusesHostileBytes) {
  // Loading drops records whose owner is not a living record in the person table, so the second
  // owner has to exist.
  Person(1, 101, 7);
  main_AuftragModus = 3;
  Give(11)->count = 2;
  main_AllocAuftrag(101, 49)->done = 1;
  std::vector<uint8_t> saved(MAIN_AUFTRAG_SAVE_SIZE);
  main_AuftraegeToBytes(saved.data());
  // One mode byte and 128 records of 28 bytes: 1 + 128 * 28 = 3585.
  ASSERT_EQ(saved.size(), 3585u);

  reset_missions();
  ASSERT_EQ(main_AuftraegeFromBytes(saved.data(), saved.size()), 1);
  EXPECT_EQ(+main_AuftragModus, 3);
  EXPECT_EQ(+main_FindAuftrag(100)->count, 2);
  EXPECT_EQ(+main_FindAuftrag(101)->done, 1);

  // A length of 29 holds the mode and one whole record and is still refused. The length is judged
  // before the mode is stored.
  for (size_t cut : {size_t(0), size_t(1), size_t(29), saved.size() - 1}) {
    main_AuftragModus = 1;
    EXPECT_EQ(main_AuftraegeFromBytes(saved.data(), cut), 0) << cut;
    EXPECT_EQ(+main_AuftragModus, 1) << cut; // nothing taken over
  }
  std::vector<uint8_t> bad = saved;
  bad[0] = 6;             // no such mode
  bad[1] = 42;            // record 0: a type without a row
  // Record 1 begins at byte 29 with its type, and its owner id follows at byte 30. The low byte
  // turns 101 into 85. Such damage costs only the record concerned, and the load still returns 1.
  bad[1 + 28 + 1] = 0x55; // record 1: an owner id no person has
  ASSERT_EQ(main_AuftraegeFromBytes(bad.data(), bad.size()), 1);
  EXPECT_EQ(+main_AuftragModus, +MAIN_AUFTRAG_NONE);
  EXPECT_EQ(+main_Auftrag[0].type, 0);
  EXPECT_EQ(+main_Auftrag[1].type, 0);
  EXPECT_FALSE(main_HasAuftrag(100));
}

} // namespace
