// The camera flight to a preset, what the figure commands write into walks (the synchronised
// mark, a follow walk's received points, the texts), the walk targets around a point, and an
// item that follows the hand tag of the animation.
#include <string>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_objanim.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_cutscene.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "tests/engine3d/characters/ch_fixture.h"
#include "units/d3_tools/d3t.h"

namespace {

int32_t waypoint_blocks() {
  const tp_m_group* g = m_FindGroup("ch_t:");
  return g ? g->cur_blocks : 0;
}

TEST_F(FigTest, TheCameraFliesToAPresetInPlaceOfARunningFlight) {
  d3t_Reset();
  ch_Character* c = figure({100, 0, 100});
  d3_Object* cam = d3_CurrentCamera;
  ASSERT_NE(cam, nullptr);
  const d3_Vec3 away{5, 5, 5}, zero{0, 0, 0};
  ASSERT_EQ(d3t_FlyObjectTo(cam, &away, &zero, 50, 0), 1);
  d3t_FoundObject = c->object;
  EXPECT_EQ(ch_FlyCameraToPreset(c, 4, 10), 0); // no such preset: the running flight stays
  EXPECT_EQ(d3t_CameraFlight, cam->anim);
  expect_vec(d3t_CameraFlightTargetPos, away);

  ASSERT_EQ(ch_FlyCameraToPreset(c, 0, 10), 1);
  ASSERT_NE(cam->anim, nullptr);
  EXPECT_EQ(d3t_CameraFlight, cam->anim);
  EXPECT_EQ(d3t_CameraFlightRunning, 1);
  EXPECT_EQ(d3t_FoundObject, nullptr);
  expect_vec(d3t_CameraFlightTargetPos, {97, 63, 136});
  EXPECT_NEAR(d3t_CameraFlightTargetAngles.y, D3_PI, 1e-5f);
  EXPECT_EQ(cam->anim->keys[0].duration, 30);
  EXPECT_EQ(ch_FlyCameraToPreset(nullptr, 0, 10), 0);
  d3_FreeObjAnim(cam);
  d3t_Reset();
}

TEST_F(FigTest, AWalkIsMarkedSynchronisedWithTheSecondFiguresName) {
  ch_Character* c = ch_Create();
  struct Case {
    int32_t code;
    const char* second;
    uint8_t flags;
    std::string name;
  };
  const std::string longer(30, 'n');
  const Case cases[] = {
      {CH_ACTION_WALK, nullptr, CH_WALK_SYNC, ""},
      {CH_ACTION_WALK, "", CH_WALK_SYNC, ""},
      {CH_ACTION_WALK, "sp_12", CH_WALK_SYNC | CH_WALK_FOLLOW, "sp_12"},
      {CH_ACTION_WALK, longer.c_str(), CH_WALK_SYNC | CH_WALK_FOLLOW, longer.substr(0, 15)},
      {CH_ACTION_FOLLOW, "sp_12", 0, ""}, // no walk of its own: nothing is marked
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ch_Action* a = d3_Hook.ch_AddAction(c, k.code, 1, 1, 0);
    ASSERT_NE(a, nullptr);
    d3_Hook.ch_SetSynchron(a, k.second);
    EXPECT_EQ(a->area[CH_WALK_FLAGS], k.flags);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->area + CH_WALK_FOLLOW_NAME)), k.name);
    for (int i = CH_WALK_FOLLOW_NAME + CH_WALK_FOLLOW_NAME_SIZE; i < CH_WALK_FLAGS; ++i) EXPECT_EQ(a->area[i], 0);
    ch_UnlinkAction(a);
  }
  d3_Hook.ch_SetSynchron(nullptr, "x");
}

TEST_F(FigTest, AFollowWalksReceivedPointsAreWrittenOnlyWhileItRuns) {
  ch_Character* c = ch_Create();
  EXPECT_EQ(d3_Hook.ch_EditPath(c), nullptr); // idle
  ch_Action* walk = d3_Hook.ch_AddAction(c, CH_ACTION_WALK, 1, 1, 0);
  EXPECT_EQ(ch_ReceivedPath(walk), nullptr); // a planned walk receives nothing
  EXPECT_EQ(d3_Hook.ch_EditPath(c), nullptr);
  ch_UnlinkAction(walk);

  const int32_t before = waypoint_blocks();
  ch_Action* follow = d3_Hook.ch_AddAction(c, CH_ACTION_FOLLOW, 3, 4, 0);
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(d3_Hook.ch_EditPath(c), nullptr); // not started: no buffer yet
  ch_Path* p = ch_ReceivedPath(follow);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ch_ReceivedPath(follow), p);
  EXPECT_EQ(p->length, CH_PATH_POINTS);
  EXPECT_EQ(p->next, 0);
  for (uint8_t b : p->points) ASSERT_EQ(b, 0); // nothing received yet
  EXPECT_EQ(d3_Hook.ch_EditPath(c), p);
  EXPECT_EQ(waypoint_blocks(), before + 1);
  // Behind another entry the walk does not run.
  ch_Action* first = ch_InsertAction(c, follow, ';', std::vector<int32_t>{1});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(d3_Hook.ch_EditPath(c), nullptr);
  ch_ClearQueue(c);
  EXPECT_EQ(waypoint_blocks(), before);
}

// The synchronised walk commands against real figures: the requester's walk is marked and
// names the figure it follows, a follower's started walk takes the carried points.
TEST_F(FigTest, TheWalkCommandsMarkTheWalkAndFillTheFollowersPoints) {
  ch_Character* a = figure({10, 0, -10});
  ch_Character* b = figure({20, 0, -10});
  ASSERT_TRUE(a && b);
  d3_SetObjectName(a->object, "sp_1");
  d3_SetObjectName(b->object, "sp_2");
  cm_Command walk;
  cm_ClearCommand(&walk, 78);
  cm_PutText(&walk, CM_FIGUR_NAME, "sp_1", CM_FIGUR_NAME_SIZE);
  cm_Put32(&walk, CM_FIGUR_X, 4);
  cm_Put32(&walk, CM_FIGUR_Y, 5);
  cm_PutText(&walk, CM_FIGUR_SECOND, "sp_2", CM_FIGUR_SECOND_SIZE);
  cm_RequestSlot slot{CM_STATE_PENDING, 0, 0, 0};
  cm_ExFigurWalk(&walk, &slot); // this machine's request
  ASSERT_NE(a->queue, nullptr);
  EXPECT_EQ(a->queue->code, CH_ACTION_WALK);
  EXPECT_EQ(a->queue->area[CH_WALK_FLAGS], CH_WALK_SYNC | CH_WALK_FOLLOW);
  EXPECT_STREQ(reinterpret_cast<const char*>(a->queue->area + CH_WALK_FOLLOW_NAME), "sp_2");

  cm_PutText(&walk, CM_FIGUR_NAME, "sp_2", CM_FIGUR_NAME_SIZE);
  cm_ExFigurWalk(&walk, nullptr); // another machine's
  ASSERT_NE(b->queue, nullptr);
  EXPECT_EQ(b->queue->code, CH_ACTION_FOLLOW);
  EXPECT_EQ(b->queue->area[CH_WALK_FLAGS], 0);
  ch_Path* received = ch_ReceivedPath(b->queue); // the walk has started

  struct Case {
    int32_t index, length;
    int32_t want_length;
  };
  const Case cases[] = {{3, 10, 10}, {CH_PATH_POINTS - 1, 100000, CH_PATH_POINTS}};
  for (const Case& k : cases) {
    cm_Command path;
    cm_ClearCommand(&path, 79);
    cm_PutText(&path, CM_FIGUR_NAME, "sp_2", CM_FIGUR_NAME_SIZE);
    cm_Put32(&path, CM_PFAD_INDEX, k.index);
    cm_Put32(&path, CM_PFAD_LAENGE, k.length);
    const uint8_t pts[4] = {1, 2, 3, 4};
    cm_PutBytes(&path, CM_PFAD_PUNKTE, pts, 4);
    cm_ExFigurPath(&path, &slot);
    EXPECT_EQ(received->length, k.want_length);
    EXPECT_EQ(received->points[2 * k.index], 1);
    EXPECT_EQ(received->points[2 * k.index + 1], 2);
  }
  EXPECT_EQ(received->points[8], 3); // the second point of the first case, at index 4
  EXPECT_EQ(received->points[9], 4);
}

TEST_F(FigTest, AnEntrysTextsKeepTheWalkAreaWhole) {
  ch_Character* c = ch_Create();
  ch_Action* walk = d3_Hook.ch_AddAction(c, CH_ACTION_WALK, 1, 1, 0);
  ASSERT_NE(walk, nullptr);
  const std::string longer(60, 'L');
  d3_Hook.ch_SetActionText(walk, "dummy_TUER", longer.c_str());
  EXPECT_EQ(std::string(ch_GetActionLabel(walk)), longer.substr(0, CH_LABEL_SIZE - 1));
  for (uint8_t b : walk->area) ASSERT_EQ(b, 0);
  d3_Hook.ch_SetActionText(walk, nullptr, nullptr); // null keeps
  EXPECT_EQ(std::string(ch_GetActionLabel(walk)), longer.substr(0, CH_LABEL_SIZE - 1));

  ch_Action* move = d3_Hook.ch_AddAction(c, '3', 0, -1, -1);
  ASSERT_NE(move, nullptr);
  d3_Hook.ch_SetActionText(move, "dummy_TUER", "cm_Ex");
  EXPECT_STREQ(ch_AreaName(move, CH_AREA_ANIM), "dummy_TUER");
  EXPECT_STREQ(ch_GetActionLabel(move), "cm_Ex");
  // A new entry in the same pool place starts without the old label.
  ch_UnlinkAction(walk);
  ch_Action* again = ch_AddAction(c, ';', std::vector<int32_t>{1});
  EXPECT_STREQ(ch_GetActionLabel(again), "");
  d3_Hook.ch_SetActionText(nullptr, "x", "y");
}

TEST_F(FigTest, WalkTargetsAreFreeCellsAFewCellsFromThePoint) {
  // Column 2 blocked: a target drawn onto it moves to the next free cell of its row.
  std::vector<std::pair<int, int>> blocked;
  for (int z = 0; z < 8; ++z) blocked.push_back({2, z});
  d3sm_SuperMap* g = grid(0, blocked);
  ASSERT_EQ(d3_Hook.ch_GetSuperMap(ch_Create()), nullptr); // a figure without universe has none
  rnd_Seed(7);
  const d3_Vec3 point{35, 0, -35}; // cell (3, 3)
  d3_Vec3 out[40];
  ASSERT_EQ(d3_Hook.anm_FindWalkTargets(&point, 40, out), 40);
  bool moved = false;
  for (const d3_Vec3& p : out) {
    int32_t x = -1, z = -1;
    ASSERT_TRUE(d3sm_3D2SuperMap(g, &p, &x, &z, nullptr));
    EXPECT_GE(x, 1);
    EXPECT_LE(x, 6);
    EXPECT_GE(z, 2);
    EXPECT_LE(z, 6);
    EXPECT_NE(g->cells[z * 8 + x].terrain, D3SM_NO_GROUND) << x << " " << z;
    moved = moved || x != 3 || z != 3;
  }
  EXPECT_TRUE(moved);
  const d3_Vec3 off{500, 0, 500};
  EXPECT_EQ(anm_FindWalkTargets(&off, 3, out), 0);
  EXPECT_EQ(anm_FindWalkTargets(&point, 0, out), 0);
}

TEST_F(FigTest, AnItemFollowsTheHandTagOfTheAnimation) {
  // A carrying animation whose right-hand tag rises by 8 in its middle frame.
  std::vector<std::vector<bafw_Vec>> frames(3, fig_RestPoints());
  bafw_File f = bafw_Simple({0, 10, 20}, frames);
  f.tag_count = 1;
  for (int k = 0; k < 3; ++k) f.frames[size_t(k)].tags = {{"d3_RightHand", {3, k == 1 ? 20.0f : 12.0f, 0}, {}}};
  put("animations/character/TEST/arbeiten/tragen_TEST.baf", bafw_Make(f));
  vfs_exit(0);
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  ch_Character* c = figure();
  ASSERT_NE(c, nullptr);
  ch_AttachItem(c, 2, "ob_item");
  ASSERT_NE(c->right_hand, nullptr);
  ASSERT_NE(ch_AttachAni(c, "arbeiten/tragen", 0), nullptr);
  struct Step {
    int32_t ticks;
    float y;
  };
  // Frame 0 at the tag's rest height, halfway to frame 1, at frame 1.
  const Step steps[] = {{0, 12.0f}, {15, 16.0f}, {15, 20.0f}};
  for (const Step& s : steps) {
    step(c, s.ticks);
    d3_PlaceTaggedChildren(c->object);
    EXPECT_NEAR(c->right_hand->pos.y, s.y, 0.01f) << s.ticks;
    EXPECT_NEAR(c->right_hand->pos.x, 3.0f, 0.01f);
  }
}

} // namespace
