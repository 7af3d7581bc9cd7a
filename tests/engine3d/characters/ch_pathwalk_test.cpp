// Walking on the hand-made grid: the thinned waypoints, the goal next to a blocked cell, the
// exact target, a figure pushed off its leg, the speed by ground, footsteps, the walk along
// a peer's points with the hostile ones left out, the waiting places.
#include <cmath>
#include <string>

#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_cutscene.h"
#include "platform/rnd.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

// A walk that moves 1 unit forward every 2 ticks, 26 frames a loop.
std::string walk_anim() {
  bafw_File f;
  for (int k = 0; k < 26; ++k) {
    bafw_Frame fr;
    bafw_Mesh m;
    m.time = 2 * k;
    for (bafw_Vec p : fig_RestPoints()) {
      p[2] += float(k);
      m.points.push_back(p);
    }
    fr.meshes.push_back(m);
    fr.root_pos = {0, 0, float(k)};
    f.frames.push_back(fr);
  }
  f.loop_first = 0;
  f.loop_last = 25;
  return bafw_Make(f);
}

struct Played {
  d3_Object* at;
  int32_t volume;
  float range;
};
std::vector<Played>& played() {
  static std::vector<Played> p;
  return p;
}

struct WalkTest : FigTest {
  void SetUp() override {
    FigTest::SetUp();
    for (const char* word : {"TEST", "PFERD", "RATTE"})
      put(std::string("animations/character/") + word + "/bewegung/gehen_" + word + ".baf", walk_anim());
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
    played().clear();
    d3_Hook.d3snd_PlayAt = [](void*, d3_Object* o, int32_t volume, float range) {
      played().push_back({o, volume, range});
    };
  }
  void TearDown() override {
    ch_FootstepBank = nullptr;
    ch_WalkSpeed = 1.0f;
    ch_ShownLocation = ch_ShownRoom = CH_ID_NONE;
    FigTest::TearDown();
  }
  // A figure standing in the middle of cell (x, y) of the grid.
  ch_Character* at_cell(int x, int y, const char* model = "ch_TEST") {
    ch_Character* c = figure({x * 10.0f + 5, 5, -(y * 10.0f + 5)}, model);
    if (c) c->object->anim_tick = tb_Ticks;
    return c;
  }
  // Frames of the game: the figures' update and their animation step.
  static void run(int frames, int ticks = 3) {
    for (int i = 0; i < frames; ++i) {
      tb_Ticks += uint32_t(ticks);
      ch_Update();
      for (ch_Character* c : ch_Characters)
        if (c && c->object) d3_AnimateObject(c->object, tb_Ticks);
    }
  }
  static d3_Object* place(const char* name, d3_Vec3 at) {
    d3_Object* o = make(D3_TYPE_DUMMY, name);
    d3_SetObjectPos(o, &at);
    return o;
  }
  static void cell_of(const ch_Character* c, int32_t* x, int32_t* y) {
    d3sm_3D2SuperMap(d3_CurrentUniversePtr->walk_grid, &c->object->pos, x, y, nullptr);
  }
  // Into universe 1, a room with its own grid.
  void indoors(std::vector<std::pair<int, int>> blocked = {}) {
    ASSERT_TRUE(d3_Hook.d3_SetUniverse(1, true));
    if (!d3_Universes[1].walk_grid) grid(1, blocked);
  }
};

TEST(ThinPath, TakesEveryStepthCellAfterTheStartAndTheGoal) {
  struct Case {
    int32_t length;
    float cell;
    std::vector<int> indices;
  };
  const Case cases[] = {
      {2, 10, {1}},             // one waypoint: the goal
      {9, 6, {1, 3, 5, 7, 8}},  // step 2
      {5, 4, {1, 4}},           // step 3, the goal already taken
      {4, 30, {1, 2, 3}},       // a step below 1 counts as 1
      {1, 10, {}},              // start on the goal: no waypoint
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    uint8_t cells[64], out[64];
    for (int i = 0; i < 32; ++i) cells[2 * i] = uint8_t(i), cells[2 * i + 1] = uint8_t(100 + i);
    const int32_t n = ch_ThinPath(cells, k.length, k.cell, out, 32);
    ASSERT_EQ(n, int32_t(k.indices.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[2 * i], k.indices[size_t(i)]);
      EXPECT_EQ(out[2 * i + 1], 100 + k.indices[size_t(i)]);
    }
  }
  uint8_t out[4];
  EXPECT_EQ(ch_ThinPath(nullptr, 5, 10, out, 2), 0);
}

TEST_F(WalkTest, AWalkReachesTheGoalCellAndEnds) {
  grid(0);
  ch_Character* c = at_cell(1, 1);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(ch_AddAction(c, '-', std::vector<int32_t>{6, 5, 0}), nullptr);
  run(1);
  int32_t next = -1, length = 0;
  const uint8_t* path = ch_GetPath(c, &next, &length);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(length, 5); // cell size 10: every cell after the start
  EXPECT_EQ(path[2 * (length - 1)], 6);
  EXPECT_EQ(path[2 * (length - 1) + 1], 5);
  for (int i = 0; i < 400 && c->queue; ++i) run(1);
  EXPECT_EQ(c->queue, nullptr);
  int32_t x = -1, y = -1;
  cell_of(c, &x, &y);
  EXPECT_LE(std::abs(x - 6), 1);
  EXPECT_LE(std::abs(y - 5), 1);
}

TEST_F(WalkTest, ABlockedGoalEndsAtTheNearestWalkableCell) {
  grid(0, {{6, 5}});
  ch_Character* c = at_cell(1, 5);
  ASSERT_NE(ch_AddAction(c, '-', std::vector<int32_t>{6, 5, 0}), nullptr);
  run(1);
  int32_t next = 0, length = 0;
  const uint8_t* path = ch_GetPath(c, &next, &length);
  ASSERT_NE(path, nullptr);
  const int gx = path[2 * (length - 1)], gy = path[2 * (length - 1) + 1];
  EXPECT_EQ(std::abs(gx - 6) + std::abs(gy - 5), 1) << gx << " " << gy;
}

TEST_F(WalkTest, AWalkToAnObjectEndsOnItsPoint) {
  grid(0);
  ch_Character* c = at_cell(1, 1);
  const d3_Vec3 spot{52, 5, -47};
  d3_Object* dummy = place("dummy_SPOT", spot);
  ch_Action* a = d3_Hook.ch_WalkToObject(c, dummy, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->area[CH_WALK_FLAGS] & CH_WALK_EXACT_TARGET, CH_WALK_EXACT_TARGET);
  for (int i = 0; i < 600 && c->queue; ++i) run(1);
  EXPECT_EQ(c->queue, nullptr);
  EXPECT_LE(std::fabs(c->object->pos.x - spot.x), 5.0f);
  EXPECT_LE(std::fabs(c->object->pos.z - spot.z), 5.0f);
  d3_Object* far = place("dummy_FAR", {500, 0, 500});
  EXPECT_EQ(d3_Hook.ch_WalkToObject(c, far, 0), nullptr); // outside the grid
}

// The script's walk with a turn: on the object's point, facing where the object faces.
TEST_F(WalkTest, AWalkAndTurnEndsFacingLikeTheObject) {
  grid(0);
  const d3_Vec3 spot{52, 5, -47};
  for (float yaw : {1.2f, -2.0f}) {
    SCOPED_TRACE(yaw);
    ch_Character* c = at_cell(1, 1);
    d3_Object* dummy = place(yaw > 0 ? "dummy_LEFT" : "dummy_RIGHT", spot);
    const d3_Vec3 turned{0, yaw, 0};
    d3_SetObjectAngles(dummy, &turned);
    ASSERT_NE(d3_Hook.ch_WalkToObjectAndTurn(c, dummy, 0), nullptr);
    ASSERT_NE(c->queue->next, nullptr);
    EXPECT_EQ(c->queue->next->code, 7);
    EXPECT_EQ(c->queue->next->Data[1], 1); // absolute
    for (int i = 0; i < 800 && c->queue; ++i) run(1);
    EXPECT_EQ(c->queue, nullptr);
    EXPECT_LE(std::fabs(c->object->pos.x - spot.x), 5.0f);
    EXPECT_LE(std::fabs(c->object->pos.z - spot.z), 5.0f);
    const float off = std::remainder(ch_FacingYaw(c->object) - ch_FacingYaw(dummy), 2.0f * D3_PI);
    EXPECT_LT(std::fabs(off), 0.03f) << ch_FacingYaw(c->object) << " " << ch_FacingYaw(dummy);
    ch_Delete(c);
  }
}

// Planned on the cell it stands on, a walk has no waypoint: it ends there, or on the exact
// point after a short final approach.
TEST_F(WalkTest, AWalkFromItsOwnGoalCellEnds) {
  grid(0);
  struct Case {
    const char* name;
    d3_Vec3 spot; // the object walked to; y < 0: a plain walk to the figure's cell
  };
  const Case cases[] = {{"plain", {0, -1, 0}}, {"on the point", {35, 5, -35}}, {"in the cell", {38, 5, -32}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ch_Character* c = at_cell(3, 3);
    ASSERT_NE(c, nullptr);
    if (k.spot.y < 0)
      ASSERT_NE(ch_AddAction(c, '-', std::vector<int32_t>{3, 3, 0}), nullptr);
    else
      ASSERT_NE(d3_Hook.ch_WalkToObject(c, place("dummy_HERE", k.spot), 0), nullptr);
    for (int i = 0; i < 200 && c->queue; ++i) run(1);
    EXPECT_EQ(c->queue, nullptr);
    if (k.spot.y >= 0) {
      EXPECT_LE(std::fabs(c->object->pos.x - k.spot.x), 5.0f);
      EXPECT_LE(std::fabs(c->object->pos.z - k.spot.z), 5.0f);
    }
    ch_Delete(c);
  }
}

TEST_F(WalkTest, AFigurePushedOffItsLegCountsTheWaypointAsReached) {
  grid(0);
  ch_Character* c = at_cell(1, 1);
  ASSERT_NE(ch_AddAction(c, '-', std::vector<int32_t>{5, 1, 0}), nullptr);
  run(1);
  ch_Action* a = c->queue;
  ASSERT_NE(a, nullptr);
  d3_MorphSlot* slot = c->CurrentAnimStream;
  ASSERT_NE(slot, nullptr);
  struct Case {
    float push;
    bool last;
    bool reached;
  };
  // Leg 10 to the next waypoint; the figure faces it (turn left 0).
  const Case cases[] = {{13.0f, false, false}, {15.0f, false, true}, {15.0f, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.push);
    const d3_Vec3 next{35, 5, -15};
    for (int i = 0; i < 3; ++i) ch_PutAreaFloat(a, CH_WALK_NEXT_POS + 4 * i, (&next.x)[i]);
    ch_PutAreaFloat(a, CH_WALK_TURN, 0.0f);
    ch_PutAreaFloat(a, CH_WALK_LEG, 10.0f);
    ch_PutArea32(a, CH_WALK_INDEX, k.last ? ch_GetArea32(a, CH_WALK_COUNT) : 1);
    const d3_Vec3 pushed{35 - k.push, 5, -15};
    d3_SetObjectPos(c->object, &pushed);
    slot->flags[2] &= uint8_t(~D3_AF_REACHED);
    ch_WalkOnPathRotation(a);
    EXPECT_EQ((slot->flags[2] & D3_AF_REACHED) != 0, k.reached);
    EXPECT_FLOAT_EQ(c->object->pos.x, k.last ? 35.0f : 35.0f - k.push);
  }
}

TEST_F(WalkTest, TheWalkingSpeedFollowsGroundKindAndSetting) {
  struct Case {
    const char* model;
    uint8_t terrain;
    int32_t location;
    float want; // times the figure's speed
  };
  ch_WalkSpeed = 1.5f;
  const Case cases[] = {
      {"ch_TEST", D3SM_DEFAULT, 4, 0.7f * 2.2f},  {"ch_TEST", 6, 4, 0.7f * 2.5f},
      {"ch_TEST", D3SM_BLOCKED, 4, 0.7f * 2.5f},   {"ch_PFERD", D3SM_DEFAULT, 4, 0.7f * 1.7f},
      {"ch_PFERD", 6, 4, 0.7f * 1.9f},             {"ch_TEST", D3SM_DEFAULT, -1, 1.5f * 2.2f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.model) + " " + std::to_string(k.terrain));
    d3sm_SuperMap* g = grid(0);
    for (int i = 0; i < 64; ++i) g->cells[i].terrain = k.terrain;
    ch_Character* c = at_cell(1, 1, k.model);
    ASSERT_NE(c, nullptr);
    c->location_id = k.location;
    ASSERT_NE(ch_AddAction(c, '-', std::vector<int32_t>{5, 1, 0}), nullptr);
    run(1);
    ASSERT_NE(c->queue, nullptr);
    ASSERT_NE(c->CurrentAnimStream, nullptr);
    EXPECT_NEAR(c->CurrentAnimStream->speed, k.want * c->speed_factor, 1e-4f);
    ch_Delete(c);
    d3sm_Free(g);
    d3_Universes[0].walk_grid = nullptr;
  }
}

TEST_F(WalkTest, FootstepsSoundIndoorsAtTheirFramesAtMostThreeAnUpdate) {
  int bank_stand_in = 0;
  ch_FootstepBank = reinterpret_cast<tp_sb_bank*>(&bank_stand_in);
  struct Case {
    bool town;
    const char* model;
    std::vector<std::vector<int>> updates; // the walk frames seen in each update
    int want;
  };
  const Case cases[] = {
      {false, "ch_TEST", {{3, 4, 4, 5, 12}}, 2},
      {false, "ch_TEST", {{4, 12, 18, 24, 4}}, 3}, // the fourth waits for the next update
      {false, "ch_TEST", {{4, 12}, {18, 24}}, 4},
      {false, "ch_RATTE", {{4, 12}}, 0}, // animals walk quietly
      {true, "ch_TEST", {{4, 12}}, 0},   // never in the town
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.want);
    if (k.town)
      d3_Hook.d3_SetUniverse(0, true);
    else
      indoors();
    ch_Character* c = at_cell(2, 2, k.model);
    ASSERT_NE(c, nullptr);
    ch_Action* a = ch_AddAction(c, '-', std::vector<int32_t>{5, 5, d3_CurrentUniverse});
    ASSERT_NE(a, nullptr);
    d3_MorphSlot* slot = ch_AttachAni(c, "bewegung/gehen", 1);
    ASSERT_NE(slot, nullptr);
    played().clear();
    for (const std::vector<int>& update : k.updates) {
      ch_FootstepCount = 0;
      for (int frame : update) {
        slot->current = frame;
        ch_Footsteps(a, D3SM_DEFAULT);
      }
    }
    EXPECT_EQ(int(played().size()), k.want);
    for (const Played& p : played()) {
      EXPECT_EQ(p.at, c->object);
      EXPECT_EQ(p.volume, 40);
      EXPECT_FLOAT_EQ(p.range, 500.0f);
    }
    ch_Delete(c);
  }
  // Without a bank nothing sounds.
  ch_FootstepBank = nullptr;
  indoors();
  ch_Character* c = at_cell(2, 2);
  ch_Action* a = ch_AddAction(c, '-', std::vector<int32_t>{5, 5, 1});
  ch_AttachAni(c, "bewegung/gehen", 1)->current = 4;
  played().clear();
  ch_Footsteps(a, D3SM_DEFAULT);
  EXPECT_TRUE(played().empty());
}

// A follower walks the points the leading machine sends; points it cannot use are skipped.
TEST_F(WalkTest, AFollowWalkWaitsForPointsAndSkipsHostileOnes) {
  grid(0);
  ch_Character* c = at_cell(1, 1);
  d3_SetObjectName(c->object, "sp_7");
  ASSERT_NE(ch_AddAction(c, ':', std::vector<int32_t>{6, 1, 0}), nullptr);
  const d3_Vec3 start = c->object->pos;
  run(20);
  ASSERT_NE(c->CurrentAnimStream, nullptr);
  EXPECT_EQ(c->CurrentAnimStream->flags[2] & D3_AF_PLAYING, 0); // nothing received: it waits
  EXPECT_NEAR(c->object->pos.x, start.x, 0.01f);

  auto send = [](const std::string& name, int32_t index, int32_t length, std::vector<uint8_t> pts) {
    cm_Command path;
    cm_ClearCommand(&path, 79);
    cm_PutText(&path, CM_FIGUR_NAME, name.c_str(), CM_FIGUR_NAME_SIZE);
    cm_Put32(&path, CM_PFAD_INDEX, index);
    cm_Put32(&path, CM_PFAD_LAENGE, length);
    pts.resize(4);
    cm_PutBytes(&path, CM_PFAD_PUNKTE, pts.data(), 4);
    cm_ExFigurPath(&path, nullptr);
  };
  struct Hostile {
    std::string name;
    int32_t index, length;
    std::vector<uint8_t> pts;
  };
  const Hostile hostile[] = {
      {"sp_7" + std::string(40, 'x'), 0, 3, {2, 1, 3, 1}}, // cut name: no such figure
      {"sp_99", 0, 3, {2, 1, 3, 1}},                       // unknown figure
      {"sp_7", -5, 3, {2, 1, 3, 1}},                       // index below the list
      {"sp_7", 300, 400, {2, 1, 3, 1}},                    // index beyond the 256 places
      {"sp_7", 0, 3, {0, 0, 7, 7}},                        // not received, and the grid's edge
      {"sp_7", 1, 3, {200, 3, 3, 250}},                    // outside the grid
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name + " " + std::to_string(h.index));
    send(h.name, h.index, h.length, h.pts);
    run(5);
    ASSERT_NE(c->queue, nullptr);
    EXPECT_EQ(c->queue->code, ':');
    EXPECT_EQ(c->CurrentAnimStream->flags[2] & D3_AF_PLAYING, 0);
    EXPECT_NEAR(c->object->pos.x, start.x, 0.01f);
  }
  // Good points: it walks on and ends at the last of them.
  send("sp_7", 0, 3, {3, 1, 5, 1});
  send("sp_7", 2, 3, {6, 1});
  run(10);
  EXPECT_GT(c->object->pos.x, start.x + 5.0f);
  for (int i = 0; i < 400 && c->queue; ++i) run(1);
  EXPECT_EQ(c->queue, nullptr);
  int32_t x = -1, y = -1;
  cell_of(c, &x, &y);
  EXPECT_LE(std::abs(x - 6), 1);
  EXPECT_EQ(y, 1);
}

// A walk that follows another figure goes on to its goal when that figure is deleted.
TEST_F(WalkTest, AFollowedFigureThatGoesAwayIsForgotten) {
  grid(0);
  ch_Character* lead = at_cell(6, 6);
  ch_Character* c = at_cell(1, 1);
  d3_SetObjectName(lead->object, "sp_lead");
  ch_Action* a = ch_AddAction(c, '-', std::vector<int32_t>{6, 5, 0});
  ch_SetSynchron(a, "sp_lead");
  run(3);
  ASSERT_NE(c->queue, nullptr);
  EXPECT_EQ(ch_SideOf(c->queue)->followed, lead);
  ch_Delete(lead);
  for (int i = 0; i < 400 && c->queue; ++i) run(1);
  EXPECT_EQ(c->queue, nullptr);
}

TEST_F(WalkTest, AWaitingPlaceIsADummyNamedForIt) {
  grid(0);
  EXPECT_EQ(ch_GetRndWaitDummy(), nullptr);
  EXPECT_EQ(d3_Hook.ch_GetRndWaitDummy(), nullptr);
  const d3_Vec3 p1{45, 5, -45}, p2{25, 5, -55};
  place("dummy_wait", p1); // the names are matched with case
  make(D3_TYPE_MESH, "dummy_WAIT_mesh");
  EXPECT_EQ(ch_GetRndWaitDummy(), nullptr);
  d3_Object* a = place("dummy_WAIT", p1);
  d3_Object* b = place("x_dummy_PAUSE2", p2);
  const uint32_t shared = rnd_GetState();
  bool seen_a = false, seen_b = false;
  for (int i = 0; i < 40; ++i) {
    d3_Object* w = ch_GetRndWaitDummy();
    ASSERT_TRUE(w == a || w == b);
    seen_a |= w == a;
    seen_b |= w == b;
  }
  EXPECT_TRUE(seen_a && seen_b);
  EXPECT_EQ(rnd_GetState(), shared); // the shared generator is left alone

  // '9' queues the walk to one of them with its exact point.
  ch_Character* c = at_cell(1, 1);
  ASSERT_NE(ch_AddAction(c, '9', std::vector<int32_t>{0}), nullptr);
  ch_RunHeadAction(c);
  ASSERT_NE(c->queue, nullptr);
  EXPECT_EQ(c->queue->code, '-');
  EXPECT_EQ(c->queue->area[CH_WALK_FLAGS] & CH_WALK_EXACT_TARGET, CH_WALK_EXACT_TARGET);
  const float ex = ch_GetAreaFloat(c->queue, CH_WALK_EXACT);
  EXPECT_TRUE(ex == p1.x || ex == p2.x);
  ch_ClearQueue(c);
  ASSERT_NE(ch_AddAction(c, '9', std::vector<int32_t>{3}), nullptr); // another universe: nothing
  ch_RunHeadAction(c);
  EXPECT_EQ(c->queue, nullptr);
}

} // namespace
