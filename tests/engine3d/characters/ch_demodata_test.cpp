// The demo figure built by tools/objc and tools/animc: the model as a stock object with its
// three tags, both animations attached with its point count, the walk's first frame the rest pose.
#include "engine3d/d3_stock.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

// The game data directory and both path prefixes are set before ch_Open, so the short model and
// animation names in the tests resolve inside the built data.
struct DemoFigureTest : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_DIR, VFS_MODE_KEEPCASE), 1);
    d3_SetObjectPath("objects/");
    d3_SetAnimationPath("animations/");
    ASSERT_EQ(ch_Open(), 1);
  }
  // Figures close before the animation and object stocks are freed, because a live figure points
  // into both: its geometry is a stock object and its morph slots hold stock streams.
  void TearDown() override {
    ch_Close();
    d3_StartCore();
    d3_FreeAnimStock();
    d3_FreeStockList();
    vfs_exit(0);
    D3Test::TearDown();
  }
};

TEST_F(DemoFigureTest, TheWorkerLoadsWithItsTagsAndBothAnimations) {
  const d3_Vec3 at{0, 0, 0};
  ch_Character* c = ch_CreateWithMesh("arbeiter_MANN", &at);
  ASSERT_NE(c, nullptr);
  // The word after the underscore is also the suffix of the stream names, as in
  // bewegung/gehen_MANN further down.
  EXPECT_STREQ(c->model, "MANN");
  const d3_StockObject* g = ch_Lod(c)->geometry;
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->tag_count, 3);
  std::vector<std::string> tags;
  for (int i = 0; i < 3; ++i) tags.push_back(g->tags[i].name);
  EXPECT_EQ(tags, (std::vector<std::string>{"d3_RightHand", "d3_LeftHand", "d3_Head"}));
  for (const char* anim : {"bewegung/gehen", "stehen/stehen_newnoise"}) {
    SCOPED_TRACE(anim);
    d3_MorphSlot* slot = ch_AttachAni(c, anim, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->stream->point_count, g->point_count);
    EXPECT_EQ(slot->stream->tag_count, 3);
    // Detaching goes by the stream's own name, not the short name passed to ch_AttachAni. The
    // stream stays in the stock, where the lookup after the loop finds it.
    d3_DetachAnimStream(ch_Lod(c), slot->stream->name);
  }
  tp_veranimstream* walk = d3_FindAnimStream("bewegung/gehen_MANN");
  ASSERT_NE(walk, nullptr);
  EXPECT_GE(walk->frame_count, 25);
  // Frame 0 is the rest pose: no point moves.
  const tp_animframe& f0 = walk->frames[0];
  // Points are packed per axis and decode as packed * scale + offset. The result is a displacement
  // from the rest pose, so it has to be near zero.
  for (int32_t i = 0; i < walk->point_count; ++i)
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(f0.packed[3 * i + a] * f0.scale[a] + f0.offset[a], 0.0f, 0.5f) << i;
  // About 60 units forward a loop.
  EXPECT_NEAR(walk->frames[walk->frame_count - 1].root_pos.z, 59.4f, 1.0f);
}

TEST_F(DemoFigureTest, TheWorkerTurnsSitsStandsUpAndPicksThingsUp) {
  const d3_Vec3 at{0, 0, 0};
  ch_Character* c = ch_CreateWithMesh("arbeiter_MANN", &at);
  ASSERT_NE(c, nullptr);
  struct Case {
    const char* anim;
    float yaw; // root turn of the last frame
  };
  const Case cases[] = {{"bewegung/dreh_90_links", D3_PI / 2},
                        {"bewegung/dreh_90_rechts", -D3_PI / 2},
                        {"sitzend/sitz_newnoise", 0},
                        {"sitzend/aufstehen", 0},
                        {"spezial/einhaendig_vom_boden_nehmen", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.anim);
    d3_MorphSlot* slot = ch_AttachAni(c, k.anim, 0);
    ASSERT_NE(slot, nullptr);
    const tp_veranimstream* s = slot->stream;
    EXPECT_EQ(s->point_count, ch_Lod(c)->geometry->point_count);
    // Yaw is in radians: a left turn ends at plus a quarter circle, a right turn at minus, and the
    // other animations must leave the heading unchanged.
    EXPECT_NEAR(s->frames[s->frame_count - 1].root_angles.y, k.yaw, 1e-3f);
    d3_DetachAnimStream(ch_Lod(c), s->name);
  }
}

} // namespace
