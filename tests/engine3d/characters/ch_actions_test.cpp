// The built-in actions at their edges: turns with and without animation, facing an object,
// the refused moves, fades, the fade that waits for a figure in the way, sitting and
// standing up, items, gates and the wait; the figure commands' entries.
#include <climits>
#include <cmath>
#include <string>

#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

// A turn animation: three frames, the root turned by yaw radians in the last one.
std::string turn_anim(float yaw) {
  std::vector<std::vector<bafw_Vec>> frames(3, fig_RestPoints());
  bafw_File f = bafw_Simple({0, 20, 40}, frames);
  f.frames[2].root_angles = {0, yaw, 0};
  return bafw_Make(f);
}

int32_t queue_length(const ch_Character* c) {
  int32_t n = 0;
  for (const ch_Action* a = c->queue; a; a = a->next) ++n;
  return n;
}

struct ActionTest : FigTest {
  void SetUp() override {
    FigTest::SetUp();
    put("animations/character/TEST/bewegung/dreh_90_links_TEST.baf", turn_anim(D3_PI / 2));
    put("animations/character/TEST/bewegung/dreh_90_rechts_TEST.baf", turn_anim(-D3_PI / 2));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  }
  void TearDown() override {
    ch_ShownLocation = ch_ShownRoom = CH_ID_NONE;
    FigTest::TearDown();
  }
  ch_Character* fig(d3_Vec3 at = {0, 0, 0}) {
    ch_Character* c = figure(at);
    if (c) c->object->anim_tick = tb_Ticks;
    return c;
  }
  // Frames until the figure's queue is empty; the ticks that took (-1: it never emptied).
  static int32_t run_until_idle(ch_Character* c, int frames = 400, int ticks = 1) {
    const uint32_t start = tb_Ticks;
    for (int i = 0; i < frames; ++i) {
      tb_Ticks += uint32_t(ticks);
      ch_Update();
      for (ch_Character* f : ch_Characters)
        if (f && f->object) d3_AnimateObject(f->object, tb_Ticks);
      if (!c->queue) return int32_t(tb_Ticks - start);
    }
    return -1;
  }
  static d3_Object* place(const char* name, d3_Vec3 at) {
    d3_Object* o = make(D3_TYPE_DUMMY, name);
    d3_SetObjectPos(o, &at);
    return o;
  }
  // An entry as a save game brings it back: its arguments unchecked.
  static ch_Action* raw(ch_Character* c, int32_t code, std::vector<int32_t> data) {
    ch_Action* a = ch_AppendEntry(c);
    a->handler = ch_Actions[code].handler;
    a->code = uint8_t(code);
    for (size_t i = 0; i < data.size(); ++i) a->Data[i] = data[i];
    return a;
  }
};

TEST_F(ActionTest, FacingAnObjectBehindTurnsHalfRoundWithTheQuarterAnimation) {
  ch_Character* c = fig();
  d3_Object* behind = place("dummy_BEHIND", {0, 0, -50});
  ASSERT_NE(d3_Hook.ch_AddFaceObject(c, behind), nullptr); // the callers' way in
  ch_RunHeadAction(c);
  ASSERT_NE(c->queue, nullptr);
  EXPECT_EQ(c->queue->code, 7);
  const int32_t deg = c->queue->Data[0];
  EXPECT_TRUE(deg == 180 || deg == -180) << deg;
  EXPECT_EQ(c->queue->Data[1], 0);
  ch_RunHeadAction(c);
  ASSERT_NE(c->CurrentAnimStream, nullptr);
  const std::string want = deg > 0 ? "bewegung/dreh_90_links_TEST" : "bewegung/dreh_90_rechts_TEST";
  EXPECT_EQ(std::string(c->CurrentAnimStream->stream->name), want);
  // The key-frame animation covers what the animation's own quarter leaves.
  ASSERT_NE(c->object->anim, nullptr);
  EXPECT_EQ(c->object->anim, c->turn_anim);
  EXPECT_NEAR(c->object->anim->keys[1].angles[1], deg > 0 ? D3_PI / 2 : -D3_PI / 2, 1e-4f);
  EXPECT_EQ(c->object->anim->keys[0].duration, 3 * 40 - 30); // the animation ends at 120 ticks
  EXPECT_GT(run_until_idle(c), 0);
  EXPECT_NEAR(std::fabs(c->object->angles.y), D3_PI, 1e-4f);
  EXPECT_EQ(c->object->anim, nullptr);
}

TEST_F(ActionTest, ASmallTurnPlaysNoAnimationAndEndsWithItsKeys) {
  ch_Character* c = fig();
  ASSERT_NE(ch_AddAction(c, 7, std::vector<int32_t>{10, 0}), nullptr);
  const uint32_t start = tb_Ticks;
  ch_RunHeadAction(c);
  EXPECT_EQ(c->CurrentAnimStream, nullptr);
  ASSERT_NE(c->object->anim, nullptr);
  EXPECT_EQ(c->object->anim->keys[0].duration, 9); // 8 ticks in whole keys of three
  const int32_t took = run_until_idle(c);
  EXPECT_GE(took, 9);
  EXPECT_LE(took, 10);
  EXPECT_GE(tb_Ticks - start, 9u);
  EXPECT_NEAR(c->object->angles.y, 10.0f * D3_PI / 180.0f, 1e-4f);
  // Absolute: facing -90 degrees from any start.
  ASSERT_NE(ch_AddAction(c, 7, std::vector<int32_t>{-90, 1}), nullptr);
  EXPECT_GT(run_until_idle(c), 0);
  EXPECT_NEAR(c->object->angles.y, D3_PI / 2, 1e-3f);
}

TEST_F(ActionTest, MovesWithIdsThatDoNotFitTheUniverseAreRefused) {
  struct Case {
    int32_t universe, location;
    const char* message;
  };
  const Case cases[] = {
      {0, 5, "(Action->Data[0]==0 && Action->Data[1]!=CH_ID_NONE)"},
      {3, -1, "(Action->Data[0]!=0 && Action->Data[1]==CH_ID_NONE)"},
      {-1, -1, "ch_Move2Universe(): Invalid universe (<0)!"},
      {64, 2, "ch_Move2Universe(): Could not change universe..."},
  };
  ch_Character* c = fig();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    host_ClearMessageBoxes();
    raw(c, '3', {k.universe, k.location, 1});
    ch_RunHeadAction(c);
    EXPECT_EQ(c->queue, nullptr);
    EXPECT_TRUE(messaged(k.message));
    EXPECT_EQ(c->universe, &d3_Universes[0]);
  }
}

TEST_F(ActionTest, AFadeOfAFigureNotShownOnlySetsItsVisibility) {
  struct Case {
    int32_t shown, location, fade_in;
    bool visible;
  };
  const Case cases[] = {
      {-1, 7, 1, false}, // inside a building while the town is shown
      {3, -1, 1, true},  // in the town while a building is shown
      {3, -1, 0, false},
  };
  ch_Character* c = fig();
  for (const Case& k : cases) {
    ch_ShownLocation = k.shown;
    c->location_id = k.location;
    ch_SetVisible(c, !k.visible);
    ASSERT_NE(ch_AddAction(c, '8', std::vector<int32_t>{k.fade_in}), nullptr);
    ch_RunHeadAction(c);
    EXPECT_EQ(c->queue, nullptr);
    EXPECT_EQ((c->flags & CH_F_HIDDEN) == 0, k.visible);
  }
}

TEST_F(ActionTest, AFadeInNextToAStandingFigureWaitsOnceThenFades) {
  ch_Character* c = fig();
  ch_Character* other = fig({10, 0, 10});
  ASSERT_TRUE(c && other);
  ASSERT_NE(ch_AddAction(c, '8', std::vector<int32_t>{1}), nullptr);
  tb_Ticks += 1;
  ch_Update();
  ASSERT_NE(c->queue, nullptr);
  EXPECT_EQ(c->queue->code, ';');
  EXPECT_EQ(c->queue->Data[0], 75);
  EXPECT_EQ(c->flags & CH_F_HIDDEN, CH_F_HIDDEN); // out of sight while it waits
  bool half = false;
  int32_t took = 0;
  for (; took < 400 && c->queue; ++took) {
    tb_Ticks += 1;
    ch_Update();
    half |= c->queue && c->queue->code == '8' && ch_Lod(c)->transparency > 0 && ch_Lod(c)->transparency < 255;
  }
  EXPECT_TRUE(half);
  EXPECT_GE(took, 75 + 45);
  EXPECT_LE(took, 75 + 55);
  EXPECT_EQ(c->flags & (CH_F_HIDDEN | CH_F_FADING), 0);
  EXPECT_EQ(ch_Lod(c)->transparency, 255u);
  // Alone, a fade-out takes its 50 ticks and hides the figure.
  ch_Delete(other);
  ASSERT_NE(ch_AddAction(c, '8', std::vector<int32_t>{0}), nullptr);
  took = run_until_idle(c);
  EXPECT_GE(took, 49);
  EXPECT_LE(took, 51);
  EXPECT_EQ(c->flags & CH_F_HIDDEN, CH_F_HIDDEN);
}

TEST_F(ActionTest, SittingAndStandingUp) {
  ch_Character* c = fig();
  EXPECT_EQ(ch_AddStandUp(c, "arbeiten/hammer"), 0); // standing: nothing to do
  EXPECT_EQ(d3_Hook.ch_AddStandUp(c), nullptr);
  EXPECT_EQ(c->queue, nullptr);
  ASSERT_NE(ch_AddSitDown(c, "arbeiten/hammer"), nullptr);
  ASSERT_GT(run_until_idle(c, 400, 3), 0);
  EXPECT_EQ(c->flags & (CH_F_SEATED | CH_F_BUSY), CH_F_SEATED);
  EXPECT_NE(c->sit_anim, nullptr);
  ASSERT_EQ(ch_AddStandUp(c, "arbeiten/hammer"), 1);
  ASSERT_GT(run_until_idle(c, 400, 3), 0);
  EXPECT_EQ(c->flags & CH_F_SEATED, 0);
  EXPECT_EQ(c->sit_anim, nullptr);
  // Without its animation the stand-up still frees the figure from the seat.
  ASSERT_NE(ch_AddSitDown(c, "arbeiten/hammer"), nullptr);
  ASSERT_GT(run_until_idle(c, 400, 3), 0);
  ch_Action* up = d3_Hook.ch_AddStandUp(c);
  ASSERT_NE(up, nullptr);
  EXPECT_STREQ(ch_AreaName(up, CH_AREA_ANIM), "sitzend/aufstehen");
  ASSERT_GT(run_until_idle(c, 400, 3), 0);
  EXPECT_EQ(c->flags & CH_F_SEATED, 0);
}

TEST_F(ActionTest, ItemsComeAndGoAtTheirFrame) {
  ch_Character* c = fig();
  ASSERT_EQ(ch_AddDropLeft(c, nullptr, nullptr, 0), 1);
  ch_AttachItem(c, 2, "ob_item");
  d3_Object* held = c->right_hand;
  ch_RunHeadAction(c); // the left hand holds nothing
  EXPECT_EQ(c->queue, nullptr);
  EXPECT_EQ(c->right_hand, held);

  const d3_Vec3 zero{0, 0, 0};
  d3_Object* source = d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(ch_AddTakeLeft(c, "arbeiten/hammer", nullptr, 1), 0);
  ASSERT_EQ(ch_AddTakeLeft(c, "arbeiten/hammer", source, 1), 1);
  EXPECT_STREQ(ch_AreaName(c->queue, CH_AREA_NAME2), "ob_item");
  ASSERT_GT(run_until_idle(c, 400, 3), 0);
  EXPECT_NE(c->left_hand, nullptr);
  ASSERT_EQ(ch_AddDropRight(c, nullptr, "any", 0), 1); // no animation: at once
  ch_RunHeadAction(c);
  EXPECT_EQ(c->right_hand, nullptr);
  EXPECT_NE(c->left_hand, nullptr);
}

TEST_F(ActionTest, AGateWalksFadesMovesAndFadesIn) {
  grid(0);
  ch_Character* c = fig({15, 5, -15});
  place("gate_TUER", {55, 5, -45});
  host_ClearMessageBoxes();
  // The callers name the gate they leave by first, the arrival second.
  ch_Action* g = d3_Hook.ch_UseGate(c, "gate_TUER", "dummy_ANKUNFT", 2, 5, -1);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(messaged("ch_UseGate: room_id == ID_NONE"));
  ch_RunHeadAction(c);
  std::vector<int32_t> codes;
  for (const ch_Action* a = c->queue; a; a = a->next) codes.push_back(a->code);
  ASSERT_EQ(codes, (std::vector<int32_t>{'-', '8', '3', '8'}));
  const ch_Action* walk = c->queue;
  EXPECT_EQ(walk->Data[0], 5);
  EXPECT_EQ(walk->Data[1], 4);
  EXPECT_EQ(walk->next->Data[0], 0);
  ch_Action* move = walk->next->next;
  EXPECT_EQ(move->Data[0], 2);
  EXPECT_EQ(move->Data[1], 5);
  EXPECT_STREQ(ch_AreaName(move, CH_AREA_ANIM), "dummy_ANKUNFT");
  EXPECT_EQ(move->next->Data[0], 1);
  ch_ClearQueue(c);
  // Into its own universe: nothing.
  ASSERT_NE(ch_UseGate(c, "dummy_ANKUNFT", "gate_TUER", 0, -1, 4), nullptr);
  ch_RunHeadAction(c);
  EXPECT_EQ(c->queue, nullptr);
}

TEST_F(ActionTest, AWaitCountsElapsedTicks) {
  struct Case {
    int32_t ticks;
    uint32_t start;
    uint32_t later; // ticks after the start
    bool ended;
  };
  const Case cases[] = {
      {10, 100, 10, false},
      {10, 100, 11, true},
      {INT32_MAX, 100, 10, false},  // a sum would wrap and end it at once
      {INT32_MAX, 0xFFFFFF00u, 0x200, false},
      {-5, 7, 1, true},                        // a negative wait counts as none
      {-5, 7, 0, false},
  };
  ch_Character* c = fig();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ticks);
    tb_Ticks = k.start;
    ASSERT_NE(ch_AddAction(c, ';', std::vector<int32_t>{k.ticks}), nullptr);
    ch_RunHeadAction(c);
    tb_Ticks = k.start + k.later;
    ch_RunHeadAction(c);
    EXPECT_EQ(c->queue == nullptr, k.ended);
    ch_ClearQueue(c);
  }
  ch_AddAction(c, ';', std::vector<int32_t>{INT32_MAX});
  ch_RunHeadAction(c);
  ch_AbortActions(c); // the finish request ends it
  ch_RunHeadAction(c);
  EXPECT_EQ(c->queue, nullptr);
}

TEST_F(ActionTest, TheFigureCommandsReadWhereTheFigureIsAndSetTheArrival) {
  ch_Character* c = fig();
  c->location_id = 12;
  c->room_id = 3;
  int32_t scene = -2, building = -2, room = -2;
  d3_Hook.ch_GetLocation(c, &scene, &building, &room);
  EXPECT_EQ(scene, 0);
  EXPECT_EQ(building, 12);
  EXPECT_EQ(room, 3);
  EXPECT_EQ(d3_Hook.ch_HasCart(c), 0);
  ch_Action* move = ch_AddAction(c, '3', std::vector<int32_t>{0, -1, -1});
  const d3_Vec3 at{40, 5, -30};
  d3_Hook.ch_SetArrival(move, &at);
  EXPECT_EQ(move->area[CH_AREA_POS_GIVEN], 1);
  EXPECT_FLOAT_EQ(ch_GetAreaFloat(move, CH_AREA_POS), 40.0f);
  EXPECT_FLOAT_EQ(ch_GetAreaFloat(move, CH_AREA_POS + 8), -30.0f);
  ch_RunHeadAction(c);
  EXPECT_FLOAT_EQ(c->object->pos.x, 40.0f);
  EXPECT_FLOAT_EQ(c->object->pos.z, -30.0f);
  EXPECT_EQ(c->location_id, -1);
  ch_Action* wait = ch_AddAction(c, ';', std::vector<int32_t>{1});
  d3_Hook.ch_SetArrival(wait, &at); // only a move takes one
  EXPECT_EQ(wait->area[CH_AREA_POS_GIVEN], 0);
}

} // namespace
