// The town's animals on a small grid with grazing spots: the maximum by detail, spawns by
// season and kind, removal in and out of view, the age floor, barking and grazing, targets
// near home, and records that never outlive their figures. Every draw is the local stream's.
#include <map>
#include <set>
#include <string>

#include "engine3d/d3_universe.h"
#include "gamestate/gm_date.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

// Builds on FigTest's world: each test gets six animal models, a walk grid, four grazing spots and
// a fixed local seed. Time moves only when a test adds to tb_Ticks, so ages and spawn attempts are
// exact. Records come either from the update's own spawns or from animal(), which fills one by
// hand.
struct AnmTest : FigTest {
  std::vector<d3_Vec3> spots;
  void SetUp() override {
    FigTest::SetUp();
    for (const char* m : {"hund_HUND", "katze_KATZE", "schaf_SCHAF", "kuh_KUH", "schwein_SCHWEIN", "pferd_PFERD"})
      put(std::string("objects/character/") + m + ".bgf", bgfw_Make(fig_Model()));
    // The file system is closed and opened again on root once the models have been put there, and
    // before anm_Init.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
    grid(0);
    float x = 15;
    // The order matters: spots is later indexed as 0 sheep, 1 cow, 2 pig, 3 horse. The spots lie
    // at x 15, 30, 45 and 60 and differ in nothing else.
    for (const char* name : {"dummy_SHEEP", "dummy_COW", "dummy_PIG", "dummy_HORSE"}) {
      d3_Object* o = make(D3_TYPE_DUMMY, name);
      const d3_Vec3 p{x, 5, -35};
      d3_SetObjectPos(o, &p);
      spots.push_back(p);
      x += 15;
    }
    gm_CurrentDate = gm_Date{1, 12, 0, 0}; // summer
    rnd_LocalSeed(11);
    ASSERT_EQ(anm_Init(), 1);
    anm_MaxAnimals = ANM_MAX_ANIMALS;
  }
  // The maximum and the date are globals, so they are reset here to keep one test's setting out of
  // the next.
  void TearDown() override {
    anm_Free();
    anm_MaxAnimals = 0;
    gm_CurrentDate = gm_Date{};
    FigTest::TearDown();
  }
  // Frames of the town view, a spawn attempt due at each.
  static void frames(int n, uint32_t ticks = 351) {
    for (int i = 0; i < n; ++i) {
      tb_Ticks += ticks;
      anm_Update();
    }
  }
  // A record made by hand (dogs and cats need houses, which this test has none of).
  anm_Animal* animal(uint8_t kind) {
    const d3_Vec3 at{35, 5, -35};
    ch_Character* c = figure(at);
    // Takes the first record without a figure and raises anm_Count itself, since anm_Spawn is
    // bypassed. The result is null if no figure could be made or every record is taken.
    for (int i = 0; c && i < ANM_MAX_ANIMALS; ++i)
      if (!anm_Animals[i].figure) {
        anm_Animals[i] = anm_Animal{c, kind, 0, at, tb_Ticks};
        ++anm_Count;
        return &anm_Animals[i];
      }
    return nullptr;
  }
  static std::string head_anim(ch_Character* c) { return c->queue ? ch_AreaName(c->queue, CH_AREA_ANIM) : ""; }
};

TEST(AnmDetail, TheMostAnimalsFollowTheDetailSetting) {
  const int32_t expect[][2] = {{0, 0}, {1, 16}, {2, 32}, {3, 32}};
  for (auto [detail, most] : expect) EXPECT_EQ(anm_MaxForDetail(detail), most) << detail;
}

TEST(AnmThreshold, AnimalsLiveAWhileAndAllGoSoonerOrLater) {
  const struct {
    uint32_t age;
    float threshold;
  } cases[] = {{0, 1.0f}, {2100, 1.0f}, {202100, 0.5f}, {402100, 0.0f}, {1000000, 0.0f}};
  // The expected values are 1 up to an age of 2100 ticks, then fall evenly to 0 over 400000 more:
  // at 202100 half of that span has passed, giving 0.5. Later ages stay at 0.
  for (const auto& k : cases) EXPECT_FLOAT_EQ(anm_RemoveThreshold(k.age), k.threshold) << k.age;
}

TEST_F(AnmTest, SpawnsFollowTheDetailTheSeasonAndTheSpots) {
  struct Case {
    const char* what;
    int32_t detail, round;
    bool spawns;
  } cases[] = {
      {"summer at detail 2", 2, 1, true},
      {"summer at detail 1", 1, 1, true},
      {"detail 0", 0, 1, false},
      {"winter", 2, 3, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Deleting the figures also empties the animal records, so each case counts from zero; the
    // cases that expect no spawn rely on this.
    ch_DeleteAll();
    anm_MaxAnimals = anm_MaxForDetail(k.detail);
    gm_CurrentDate.round = k.round;
    const uint32_t shared = rnd_GetState();
    std::set<int> kinds;
    int32_t most = 0;
    for (int i = 0; i < 200; ++i) {
      frames(1);
      most = std::max(most, anm_Count);
      // Kinds are gathered at every frame, as an animal may be gone again before the last one.
      for (int j = 0; j < ANM_MAX_ANIMALS; ++j)
        if (anm_Animals[j].figure) kinds.insert(anm_Animals[j].kind);
    }
    EXPECT_EQ(rnd_GetState(), shared) << "the shared generator is never drawn from";
    EXPECT_LE(most, anm_MaxAnimals);
    if (!k.spawns) {
      EXPECT_EQ(most, 0);
      continue;
    }
    EXPECT_GT(most, 2);
    for (int kind : kinds) EXPECT_TRUE(kind == ANM_COW || kind == ANM_SHEEP || kind == ANM_PIG || kind == ANM_HORSE) << kind;
    for (int j = 0; j < ANM_MAX_ANIMALS; ++j) {
      const anm_Animal& a = anm_Animals[j];
      if (!a.figure) continue;
      const d3_Vec3& spot = spots[a.kind == ANM_SHEEP ? 0 : a.kind == ANM_COW ? 1 : a.kind == ANM_PIG ? 2 : 3];
      // Comparing x is enough to tell the spots apart.
      EXPECT_FLOAT_EQ(a.home.x, spot.x) << a.kind;
      EXPECT_EQ(a.figure->kind & CH_KIND_HORSE, 0) << "no horse walks at the horses' speeds";
    }
  }
}

TEST_F(AnmTest, KindsWithoutABodyOrASpotSpawnNothing) {
  for (int kind : {int(ANM_BIRD), int(ANM_CHICK), int(ANM_DOG), int(ANM_CAT), 8, -1}) {
    EXPECT_EQ(anm_Spawn(kind), nullptr) << kind;
    EXPECT_EQ(anm_Count, 0);
  }
  anm_Animal* sheep = anm_Spawn(ANM_SHEEP);
  ASSERT_NE(sheep, nullptr);
  EXPECT_EQ(anm_Count, 1);
  EXPECT_FLOAT_EQ(sheep->figure->speed, 1.5f);
  ASSERT_NE(sheep->figure->queue, nullptr);
  EXPECT_EQ(sheep->figure->queue->code, '8') << "it fades in";
}

TEST_F(AnmTest, RemovalWaitsForTheViewUnlessWinterOrTooMany) {
  struct Case {
    const char* what;
    bool in_view, winter;
    int32_t most;
    bool removed;
  } cases[] = {
      {"flagged in view", true, false, 32, false},
      {"flagged out of view", false, false, 32, true},
      {"winter in view", true, true, 32, true},
      {"more than the maximum, in view", true, false, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ch_DeleteAll();
    // A fresh start puts the sheep in record 0 and the update's turn there too, so the single
    // frame below reaches it.
    anm_Free();
    ASSERT_EQ(anm_Init(), 1);
    anm_Animal* a = animal(ANM_SHEEP);
    ASSERT_NE(a, nullptr);
    // Kept separately because removal clears the record's own pointer; afterwards it serves only
    // as a search key, and it is followed only where the animal stayed.
    ch_Character* fig = a->figure;
    a->spawn_tick = tb_Ticks - 500000; // old enough for a threshold of 0
    fig->object->draw->cull_stamp = -1;
    fig->object->draw->clip = k.in_view ? 0 : 0x40;
    gm_CurrentDate.round = k.winter ? 3 : 1;
    anm_MaxAnimals = k.most;
    frames(1, 1); // record 0, no spawn attempt yet
    EXPECT_EQ(anm_FindByFigure(fig) == nullptr, k.removed);
    EXPECT_EQ(anm_Count, k.removed ? 0 : 1);
    if (!k.removed) {
      EXPECT_EQ(a->remove, 1);
      fig->object->draw->clip = 0x40; // out of view: gone at its next turn
      // The update takes the records in turn, so a full round of frames is needed to be sure of
      // reaching this one again.
      frames(ANM_MAX_ANIMALS, 1);
      EXPECT_EQ(anm_Count, 0);
    }
  }
}

TEST_F(AnmTest, NoAnimalIsFlaggedBeforeItsFirst2100Ticks) {
  anm_Animal* a = animal(ANM_COW);
  ASSERT_NE(a, nullptr);
  // With 32 records, 128 frames give this one several turns, yet 128 * 16 = 2048 stays below 2100.
  for (int i = 0; i < 4 * ANM_MAX_ANIMALS; ++i) frames(1, 16); // 2048 ticks
  EXPECT_EQ(a->remove, 0);
}

TEST_F(AnmTest, DogsBarkCatsNeverGrazersEatAndAllStayNearHome) {
  anm_Animal* dog = animal(ANM_DOG);
  anm_Animal* cat = animal(ANM_CAT);
  anm_Animal* pig = animal(ANM_PIG);
  ASSERT_TRUE(dog && cat && pig);
  std::map<uint8_t, std::set<std::string>> anims;
  int walks = 0;
  int32_t hx = 0, hy = 0;
  // animal() gives all three the same home, so the dog's grid cell serves for the cat and the pig
  // as well.
  ASSERT_TRUE(d3sm_3D2SuperMap(d3_Universes[0].walk_grid, &dog->home, &hx, &hy, nullptr));
  for (int i = 0; i < 300; ++i)
    for (anm_Animal* a : {dog, cat, pig}) {
      // Emptied first, so that the entries read below come from this one update.
      ch_ClearQueue(a->figure);
      if (a->kind == ANM_PIG)
        anm_UpdateSheep(a);
      else
        anm_UpdateCat(a);
      for (ch_Action* e = a->figure->queue; e; e = e->next) {
        if (e->code == CH_ACTION_WALK) {
          ++walks;
          EXPECT_EQ(e->Data[2], 0) << "walks in the town";
          EXPECT_LE(std::abs(e->Data[0] - hx), 5);
          EXPECT_LE(std::abs(e->Data[1] - hy), 5);
        } else {
          anims[a->kind].insert(ch_AreaName(e, CH_AREA_ANIM));
        }
      }
    }
  EXPECT_GT(walks, 0);
  EXPECT_TRUE(anims[ANM_DOG].count("bewegung/bellen"));
  EXPECT_TRUE(anims[ANM_DOG].count("bewegung/stehen"));
  EXPECT_EQ(anims[ANM_CAT], std::set<std::string>{"bewegung/stehen"});
  EXPECT_TRUE(anims[ANM_PIG].count("bewegung/fressen"));
  EXPECT_TRUE(anims[ANM_PIG].count("bewegung/stehen"));
  EXPECT_FALSE(anims[ANM_PIG].count("bewegung/bellen"));
}

TEST_F(AnmTest, NoRecordOutlivesItsFigure) {
  anm_Animal* a = animal(ANM_HORSE);
  ASSERT_NE(animal(ANM_SHEEP), nullptr);
  ASSERT_NE(a, nullptr);
  // Only the figure is deleted; the record stays in its array, so a can still be read afterwards.
  ch_Delete(a->figure);
  EXPECT_EQ(a->figure, nullptr);
  EXPECT_EQ(anm_Count, 1);
  ch_DeleteAll(); // a new game or a loaded save
  EXPECT_EQ(anm_Count, 0);
  for (int i = 0; i < ANM_MAX_ANIMALS; ++i) EXPECT_EQ(anm_Animals[i].figure, nullptr);
  frames(ANM_MAX_ANIMALS, 1); // and the update touches no freed figure
}

} // namespace
