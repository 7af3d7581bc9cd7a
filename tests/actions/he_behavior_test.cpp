// Idle behaviour of an action's participants: only in the town, only for idle figures of
// existing persons, two gestures or one to three walks to free cells near the point, drawn
// from this machine's own stream.
#include <set>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_behavior.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm_character.h"
#include "platform/rnd.h"
#include "tests/gamestate/eval_fixture.h"

namespace {

struct Play {
  ch_Character* figure;
  std::string anim;
  int32_t loops;
};
struct Walk {
  ch_Character* figure;
  int32_t code, x, y, scene;
  std::string label;
};
struct Calls {
  std::vector<Play> plays;
  std::vector<Walk> walks;
  std::vector<int32_t> asked; // cells asked for, per stroll
  ch_Action entries[16];
  int used = 0;
  d3sm_SuperMap* grid = nullptr;
};
Calls g;

// An 8 × 8 grid of 10-unit cells from (0, 0) towards -z.
d3sm_SuperMap* make_grid() {
  d3sm_SuperMap* m = d3sm_Create(nullptr, 8, D3SM_WALK_GRID);
  m->origin_x = m->origin_y = m->origin_z = 0;
  m->cell_x = 10;
  m->cell_z = -10;
  m->height_scale = 1;
  return m;
}

class Behavior : public evt::Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    if (HasFatalFailure()) return;
    g = Calls{};
    g.grid = make_grid();
    d3_Hook.ch_AddPlayAnim = [](ch_Character* f, const char* anim, int32_t loops) {
      g.plays.push_back({f, anim, loops});
      return 1;
    };
    d3_Hook.ch_AddAction = [](ch_Character* f, int32_t code, int32_t x, int32_t y, int32_t scene) {
      g.walks.push_back({f, code, x, y, scene, ""});
      return &g.entries[g.used++ % 16];
    };
    d3_Hook.ch_SetActionText = [](ch_Action* a, const char* dummy, const char* label) {
      ASSERT_EQ(dummy, nullptr);
      ASSERT_FALSE(g.walks.empty());
      ASSERT_EQ(a, &g.entries[(g.used - 1) % 16]);
      g.walks.back().label = label ? label : "";
    };
    d3_Hook.ch_GetSuperMap = [](ch_Character*) { return g.grid; };
    // Target k lies in cell (k + 1, k + 2); the second one lies off the grid.
    d3_Hook.anm_FindWalkTargets = [](const d3_Vec3* point, int32_t n, d3_Vec3* out) {
      EXPECT_FLOAT_EQ(point->x, 35.0f);
      g.asked.push_back(n);
      for (int32_t k = 0; k < n; ++k) out[k] = {float(k + 1) * 10 + 5, 0, -(float(k + 2) * 10 + 5)};
      if (n > 1) out[1] = {-500, 0, 0};
      return n;
    };
    idle = Mensch(1);
    busy = Mensch(2);
    Mensch(3); // no figure
    gm_SetCharFigur(idle, &idle_figure);
    busy_figure.queue = &queued;
    gm_SetCharFigur(busy, &busy_figure);
    for (int32_t& p : action.participant) p = -1;
    action.participant[0] = busy->id;
    action.participant[2] = 103;
    action.participant[3] = 4711; // nobody
    action.participant[5] = idle->id;
    he_SeedBehavior(1);
  }
  void TearDown() override {
    gm_SetCharFigur(idle, nullptr);
    gm_SetCharFigur(busy, nullptr);
    d3sm_Free(g.grid);
    g.grid = nullptr;
    d3_ResetHooks();
    d3_CurrentUniverse = 0;
    Model::TearDown();
  }
  gm_Character* idle = nullptr;
  gm_Character* busy = nullptr;
  ch_Character idle_figure{}, busy_figure{};
  ch_Action queued{};
  HE action{};
  const d3_Vec3 point{35, 0, -35};
};

TEST_F(Behavior, OnlyIdleFiguresOfExistingPersonsGestureOrStroll) {
  int gestures = 0, strolls = 0;
  std::set<std::string> anims;
  std::set<int32_t> loops, asked;
  for (int round = 0; round < 200; ++round) {
    g.plays.clear();
    g.walks.clear();
    g.asked.clear();
    he_CharacterBehavior(&action, &point);
    for (const Play& p : g.plays) {
      EXPECT_EQ(p.figure, &idle_figure);
      anims.insert(p.anim);
      loops.insert(p.loops);
    }
    if (!g.plays.empty()) {
      ++gestures;
      EXPECT_EQ(g.plays.size(), 2u);
      EXPECT_TRUE(g.walks.empty());
      EXPECT_TRUE(g.asked.empty());
      continue;
    }
    ++strolls;
    ASSERT_EQ(g.asked.size(), 1u);
    const int32_t n = g.asked[0];
    asked.insert(n);
    // The target off the grid gets no walk.
    ASSERT_EQ(int32_t(g.walks.size()), n == 1 ? 1 : n - 1);
    for (const Walk& w : g.walks) {
      EXPECT_EQ(w.figure, &idle_figure);
      EXPECT_EQ(w.code, CH_ACTION_WALK);
      EXPECT_EQ(w.scene, 0);
      EXPECT_EQ(w.label, "he_CharacterBehavior");
      EXPECT_EQ(w.y, w.x + 1);
      EXPECT_NE(w.x, 2); // the second target's cell
    }
  }
  EXPECT_EQ(gestures + strolls, 200);
  EXPECT_GT(gestures, 90); // 59 in 100
  EXPECT_LT(gestures, 150);
  EXPECT_EQ(anims, (std::set<std::string>{HE_GESTURES[0], HE_GESTURES[1], HE_GESTURES[2]}));
  EXPECT_EQ(loops, (std::set<int32_t>{1, 2, 3}));
  EXPECT_EQ(asked, (std::set<int32_t>{1, 2, 3}));
}

TEST_F(Behavior, NothingHappensOutsideTheTownOrWithoutAnAction) {
  d3_CurrentUniverse = 4;
  he_CharacterBehavior(&action, &point);
  d3_CurrentUniverse = 0;
  he_CharacterBehavior(nullptr, &point);
  he_CharacterBehavior(&action, nullptr);
  EXPECT_TRUE(g.plays.empty());
  EXPECT_TRUE(g.walks.empty());
  EXPECT_TRUE(g.asked.empty());
}

// The figures' idle draws never move the generator that the commands draw from, and they do
// not depend on it: two machines in any shared state choose by their own stream.
TEST_F(Behavior, TheSharedGeneratorIsLeftAsItWas) {
  std::vector<std::string> seen[2];
  for (int run = 0; run < 2; ++run) {
    he_SeedBehavior(99);
    rnd_Seed(run == 0 ? 5u : 123456u);
    for (int round = 0; round < 20; ++round) {
      g.plays.clear();
      g.walks.clear();
      const uint32_t shared = rnd_GetState();
      he_CharacterBehavior(&action, &point);
      ASSERT_EQ(rnd_GetState(), shared);
      for (const Play& p : g.plays) seen[run].push_back(p.anim + std::to_string(p.loops));
      for (const Walk& w : g.walks) seen[run].push_back(std::to_string(w.x));
      rnd_Rand(); // the shared stream moves on between calls
    }
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_FALSE(seen[0].empty());
}

// With the figure library installed: the gestures become play entries of the three counts,
// the strolls walks in the town to free cells of its grid, labelled.
TEST_F(Behavior, RealFiguresQueuePlaysAndLabelledWalks) {
  d3_ResetHooks();
  ch_InstallHooks();
  ASSERT_EQ(ch_Open(), 1);
  d3sm_SuperMap* town = make_grid();
  for (int32_t i = 0; i < 64; ++i) town->cells[i].terrain = D3SM_DEFAULT;
  for (int32_t z = 0; z < 8; ++z) town->cells[z * 8 + 4].terrain = D3SM_NO_GROUND; // a wall
  d3_Universes[0].walk_grid = town;
  d3_Universes[0].walk_grid_side = 8;
  ch_Character* fig = ch_Create();
  ASSERT_NE(fig, nullptr);
  fig->universe = &d3_Universes[0];
  gm_SetCharFigur(idle, fig);
  gm_SetCharFigur(busy, nullptr);
  int plays = 0, walks = 0;
  for (int round = 0; round < 40; ++round) {
    he_CharacterBehavior(&action, &point);
    ASSERT_NE(fig->queue, nullptr);
    he_CharacterBehavior(&action, &point); // busy now: nothing more
    for (ch_Action* a = fig->queue; a; a = a->next) {
      if (a->code == '.') {
        ++plays;
        EXPECT_GE(a->Data[0], 1);
        EXPECT_LE(a->Data[0], 3);
        const std::string anim = ch_AreaName(a, CH_AREA_ANIM);
        EXPECT_TRUE(anim == HE_GESTURES[0] || anim == HE_GESTURES[1] || anim == HE_GESTURES[2]) << anim;
        continue;
      }
      ++walks;
      ASSERT_EQ(a->code, CH_ACTION_WALK);
      EXPECT_STREQ(ch_GetActionLabel(a), HE_BEHAVIOR_LABEL);
      EXPECT_EQ(a->Data[2], 0);
      ASSERT_TRUE(a->Data[0] >= 0 && a->Data[0] < 8 && a->Data[1] >= 0 && a->Data[1] < 8);
      EXPECT_NE(town->cells[a->Data[1] * 8 + a->Data[0]].terrain, D3SM_NO_GROUND);
    }
    ch_ClearQueue(fig);
  }
  EXPECT_GT(plays, 0);
  EXPECT_GT(walks, 0);
  EXPECT_EQ(plays % 2, 0);
  gm_SetCharFigur(idle, nullptr);
  ch_Close();
  d3sm_Free(town);
  d3_Universes[0].walk_grid = nullptr;
  d3_Universes[0].walk_grid_side = 0;
}

} // namespace
