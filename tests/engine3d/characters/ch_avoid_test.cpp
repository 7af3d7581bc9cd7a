// Stepping aside on a hand-made corridor of 60-unit cells (one figure-map cell each): the
// placements that ask for a detour, slow a walker down or refuse, the grid's terrain equal to
// its copy after every call, the walk paused and tried again, two walkers passing each other,
// and a rebuilt grid's copy taken over so that a restore never brings back the old bytes.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "platform/bio.h"
#include "platform/tb.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

constexpr int kN = 16;
constexpr float kCell = 60.0f;

// A walk that moves 3 units forward every 2 ticks, 20 frames a loop.
std::string walk_anim() {
  bafw_File f;
  for (int k = 0; k < 20; ++k) {
    bafw_Frame fr;
    bafw_Mesh m;
    m.time = 2 * k;
    for (bafw_Vec p : fig_RestPoints()) {
      p[2] += 3.0f * float(k);
      m.points.push_back(p);
    }
    fr.meshes.push_back(m);
    fr.root_pos = {0, 0, 3.0f * float(k)};
    f.frames.push_back(fr);
  }
  f.loop_first = 0;
  f.loop_last = 19;
  return bafw_Make(f);
}

uint32_t terrain_crc(const d3sm_SuperMap* g) {
  std::vector<uint8_t> t(size_t(g->n * g->n));
  for (size_t i = 0; i < t.size(); ++i) t[i] = g->cells[i].terrain;
  return crc32(t.data(), uint32_t(t.size()));
}

struct AvoidTest : FigTest {
  d3sm_SuperMap* g = nullptr;
  void SetUp() override {
    FigTest::SetUp();
    put("animations/character/TEST/bewegung/gehen_TEST.baf", walk_anim());
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  }
  // Universe 0's grid: rows from..to open, every other cell a wall.
  void corridor(int from, int to) {
    g = d3sm_Create(nullptr, kN, D3SM_WALK_GRID);
    g->origin_x = g->origin_y = g->origin_z = 0;
    g->cell_x = kCell;
    g->cell_z = -kCell;
    g->height_scale = 1;
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) {
        g->heights[y * kN + x] = 5;
        const bool open = y >= from && y <= to && x >= 1 && x <= kN - 2;
        g->cells[y * kN + x].terrain = open ? D3SM_DEFAULT : D3SM_BORDER;
      }
    d3_Universes[0].walk_grid = g;
    d3_Universes[0].walk_grid_side = kN;
    ch_CopyTerrainMap(g);
  }
  static d3_Vec3 centre(float x, float y) { return {x * kCell + kCell / 2, 5, -(y * kCell + kCell / 2)}; }
  // A figure in the middle of cell (x, y), kept from wandering off on its own.
  ch_Character* at_cell(float x, float y) {
    ch_Character* c = figure(centre(x, y));
    if (c) c->object->anim_tick = tb_Ticks;
    if (c) c->flags2 |= CH_F2_NO_AVOID;
    return c;
  }
  static void run(int frames, int ticks = 3) {
    for (int i = 0; i < frames; ++i) {
      tb_Ticks += uint32_t(ticks);
      ch_Update();
      for (ch_Character* c : ch_Characters)
        if (c && c->object) d3_AnimateObject(c->object, tb_Ticks);
    }
  }
  // Walks planned without stepping aside yet (every figure an animal for the planning frame).
  struct Walk {
    ch_Character* c;
    int x, y;
  };
  static void plan_walks(std::initializer_list<Walk> walks) {
    for (const Walk& w : walks) {
      w.c->kind = CH_KIND_ANIMAL;
      ASSERT_NE(ch_AddAction(w.c, '-', std::vector<int32_t>{w.x, w.y, 0}), nullptr);
    }
    run(1);
    for (const Walk& w : walks) {
      w.c->kind = CH_KIND_PERSON;
      ASSERT_TRUE(w.c->queue && ch_SideOf(w.c->queue)->path);
    }
  }
  static void plan_walk(ch_Character* c, int x, int y) { plan_walks({{c, x, y}}); }
  static bool path_has(const ch_Character* c, int x, int y) {
    int32_t next = 0, length = 0;
    const uint8_t* p = ch_GetPath(c, &next, &length);
    for (int i = 0; p && i < length; ++i)
      if (p[2 * i] == x && p[2 * i + 1] == y) return true;
    return false;
  }
  int32_t ask(ch_Character* c) {
    ch_Character* near[CH_AVOID_PARTNERS];
    const int32_t n = ch_CollectNearFigures(c, near);
    return ch_GetNewPath(c, n, near);
  }
};

TEST_F(AvoidTest, PlacementsThatAskForADetourOrRefuseIt) {
  struct Case {
    const char* what;
    int open_from, open_to; // corridor rows
    float bx, by;           // the other figure's cell
    bool cart;              // the other's cart stands on the walker's next cell instead
    int expect;             // 1: a detour, -1 refused
  };
  const Case cases[] = {
      {"a standing figure on the next cell", 5, 9, 3, 7, false, 1},
      {"both on one coarse cell", 5, 9, 2.3f, 7, false, 1},
      {"a cart on the next cell", 1, 14, 3, 5, true, 1},
      {"a figure that cannot be passed", 7, 7, 3, 7, false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    corridor(k.open_from, k.open_to);
    const uint32_t before = terrain_crc(g);
    ch_Character* a = at_cell(2, 7);
    ch_Character* b = at_cell(k.bx, k.by);
    ASSERT_TRUE(a && b);
    plan_walk(a, 13, 7);
    if (k.cart) {
      d3_Object* cart = d3_CreateObjectFromStock(nullptr, &b->object->pos, &b->object->angles, "ob_item");
      ASSERT_NE(ch_AttachTransport(b, cart), nullptr);
      const d3_Vec3 p = centre(3, 7);
      d3_SetObjectPos(cart, &p);
    }
    const int32_t r = ask(a);
    EXPECT_EQ(terrain_crc(g), before) << "the grid keeps no obstacle";
    if (k.expect > 0) {
      EXPECT_GT(r, 0);
      EXPECT_FALSE(path_has(a, 3, 7)) << "the detour leads round the other";
      EXPECT_TRUE(path_has(a, 13, 7)) << "the rest of the old list follows";
      EXPECT_GE(a->speed_factor, 0.5f);
      EXPECT_EQ(a->avoid_timer, 4);
      EXPECT_EQ(a->avoid_partners[0].figure, b);
      EXPECT_EQ(a->avoid_partners[0].flags, 5);
    } else {
      EXPECT_EQ(r, -1);
    }
    ch_DeleteAll();
    d3sm_Free(g);
    d3_Universes[0].walk_grid = g = nullptr;
  }
}

TEST_F(AvoidTest, OneWalkerSlowsTheOtherStepsAsideSoNeitherWaits) {
  corridor(5, 9);
  const uint32_t before = terrain_crc(g);
  ch_Character* a = at_cell(4, 7);
  ch_Character* b = at_cell(5, 7);
  plan_walks({{a, 13, 7}, {b, 1, 7}});
  // The other stands on a's next cell and walks: a slows down and marks it.
  EXPECT_EQ(ask(a), 0);
  EXPECT_LT(a->speed_factor, 1.0f);
  EXPECT_EQ(a->avoid_partners[0].figure, b);
  EXPECT_EQ(a->avoid_partners[0].flags, 2);
  // b finds itself among a's partners with the slow-down flag: it steps aside instead.
  EXPECT_GT(ask(b), 0);
  EXPECT_EQ(b->avoid_partners[0].flags, 1);
  EXPECT_EQ(terrain_crc(g), before);
}

TEST_F(AvoidTest, TwoWalkersTowardsEachOtherBothArrive) {
  corridor(5, 9);
  const uint32_t before = terrain_crc(g);
  ch_Character* a = at_cell(2, 7);
  ch_Character* b = at_cell(13, 7);
  ASSERT_NE(ch_AddAction(a, '-', std::vector<int32_t>{13, 7, 0}), nullptr);
  ASSERT_NE(ch_AddAction(b, '-', std::vector<int32_t>{2, 7, 0}), nullptr);
  bool stepped_aside = false;
  for (int i = 0; i < 3000 && (a->queue || b->queue); ++i) {
    run(1);
    stepped_aside = stepped_aside || a->avoid_timer > 0 || b->avoid_timer > 0;
    ASSERT_EQ(terrain_crc(g), before) << "frame " << i;
  }
  EXPECT_TRUE(stepped_aside);
  int32_t x = 0, y = 0;
  d3sm_3D2SuperMap(g, &a->object->pos, &x, &y, nullptr);
  EXPECT_LE(std::abs(x - 13) + std::abs(y - 7), 1) << x << "," << y;
  d3sm_3D2SuperMap(g, &b->object->pos, &x, &y, nullptr);
  EXPECT_LE(std::abs(x - 2) + std::abs(y - 7), 1) << x << "," << y;
}

TEST_F(AvoidTest, ARefusedDetourPausesTheWalkAndTriesAgain) {
  corridor(7, 7);
  ch_Character* a = at_cell(2, 7);
  ch_Character* b = at_cell(3, 7);
  plan_walk(a, 13, 7);
  run(1);
  const int32_t paused = ch_GetArea32(a->queue, CH_WALK_PAUSE);
  ASSERT_NE(paused, -1) << "the refusal pauses the walk";
  EXPECT_FLOAT_EQ(a->CurrentAnimStream->speed, 0.01f);
  run(70); // 210 ticks: still waiting
  EXPECT_EQ(ch_GetArea32(a->queue, CH_WALK_PAUSE), paused);
  run(10); // past 225: tried again, refused again
  const int32_t again = ch_GetArea32(a->queue, CH_WALK_PAUSE);
  EXPECT_NE(again, -1);
  EXPECT_NE(again, paused);
  ch_Delete(b); // the way is free: the walk goes on
  for (int i = 0; i < 3000 && a->queue; ++i) run(1);
  int32_t x = 0, y = 0;
  d3sm_3D2SuperMap(g, &a->object->pos, &x, &y, nullptr);
  EXPECT_LE(std::abs(x - 13), 1);
}

// A rebuilt grid's new bytes are what a later detour restores, not the old ones.
TEST_F(AvoidTest, ARebuiltGridIsWhatTheRestoreBringsBack) {
  corridor(5, 9);
  run(1); // the frame update's copy
  // The grid is built again with a new wall (a finished building) while the town is current.
  for (int x = 6; x <= 8; ++x) g->cells[9 * kN + x].terrain = D3SM_BLOCKED;
  for (int x = 6; x <= 8; ++x) g->cells[5 * kN + x].terrain = D3SM_BLOCKED;
  d3_Hook.ch_CopyTerrainMap(g); // what the builder calls at its end
  const uint32_t rebuilt = terrain_crc(g);
  ch_Character* a = at_cell(5, 7);
  ch_Character* b = at_cell(7, 7);
  ASSERT_TRUE(a && b);
  plan_walk(a, 13, 7);
  ask(a);
  EXPECT_EQ(terrain_crc(g), rebuilt);
  EXPECT_EQ(g->cells[9 * kN + 7].terrain, D3SM_BLOCKED);
}

TEST_F(AvoidTest, TheGridBuilderHandsItsGridToTheCopy) {
  static const d3sm_SuperMap* seen = nullptr;
  seen = nullptr;
  d3_Hook.ch_CopyTerrainMap = [](const d3sm_SuperMap* grid) { seen = grid; };
  d3sm_SuperMap* m = d3sm_Create(nullptr, 8, D3SM_WALK_GRID);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(seen, m);
  seen = nullptr;
  d3sm_Build(m, nullptr);
  EXPECT_EQ(seen, m);
  d3sm_Free(m);
}

TEST_F(AvoidTest, BlockingWritesOnlyTheTownAndTheCurrentGridWithinItsBorder) {
  corridor(1, 14);
  d3sm_SuperMap* other = grid(5);
  const uint32_t other_before = terrain_crc(other);
  ch_BlockCells(1, 1, 0, 13, 2);
  EXPECT_EQ(g->cells[1 * kN + 1].terrain, 13);
  EXPECT_EQ(g->cells[1 * kN + 3].terrain, 13);
  EXPECT_EQ(g->cells[2 * kN + 3].terrain, D3SM_DEFAULT) << "outside the diamond";
  EXPECT_EQ(g->cells[0 * kN + 1].terrain, D3SM_BORDER) << "row 0 is never written";
  ch_BlockCells(3, 3, 5, 13, 1); // universe 5 is not current
  EXPECT_EQ(terrain_crc(other), other_before);
  ch_RestoreCells(g);
  EXPECT_EQ(g->cells[1 * kN + 1].terrain, D3SM_DEFAULT);
  EXPECT_EQ(g->cells[1 * kN + 3].terrain, D3SM_DEFAULT);
}

} // namespace
