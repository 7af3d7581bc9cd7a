// Texture fades on the timer's event count, and paint boxes.
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_fade.h"

namespace {

// Runs fades and paint boxes against the in-memory display. A fade's progress shows only when it
// is drawn, so each check goes through blend_at, which sets the timer count, draws and turns one
// pixel into a blend fraction. The paint tests build on the same set-up and compare the set pixels
// of a window's background surface with exact point lists.
struct FadeTest : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so this check keeps the
    // rest from running without an open layer.
    if (HasFatalFailure()) return;
    d2_ResetFades();
  }
  void TearDown() override {
    // Fades go before the base closes the layer and checks that no memory block is left.
    d2_RemoveFades();
    D2Test::TearDown();
  }
  static uint16_t white(int32_t, int32_t) { return 0xffff; }
  // Draws the fades at timer event t over white; the blend read at (x, y), 0 ... 1.
  static float blend_at(uint32_t t, int32_t x = 150, int32_t y = 150) {
    fill(d2_WorkSurface, white);
    tb_Calls = t;
    d2_DrawFades(d2_WorkSurface);
    int32_t r, g, b, full;
    dd_UnpackRGB(0xffff, &full, &g, &b);
    dd_UnpackRGB(px(x, y), &r, &g, &b);
    return 1.0f - float(r) / float(full);
  }
};

TEST_F(FadeTest, FadeInReachesOneAndStallsAdvanceThree) {
  // Set before the fade is added, so that its steps count from 1000.
  tb_Calls = 1000;
  d2_FadeInfo* f = d2_AddFade(100, 100, 100, 100, "BLACK", 30, D2_FADE_IN);
  ASSERT_NE(f, nullptr);
  for (uint32_t t = 1001; t <= 1010; t++) blend_at(t);
  EXPECT_NEAR(blend_at(1010), 10.0f / 30.0f, 0.04f);
  EXPECT_NEAR(blend_at(1110), 13.0f / 30.0f, 0.04f); // a stall of 100: three further
  EXPECT_NEAR(blend_at(1111), 14.0f / 30.0f, 0.04f); // and on from there
  EXPECT_EQ(f->flags & D2_FADE_DONE, 0);
  // 14 steps are done at 1111; the fifteen drawings up to 1126 make 29 of 30, and 1127 completes
  // the fade.
  for (uint32_t t = 1112; t < 1127; t++) blend_at(t);
  EXPECT_LT(blend_at(1126), 1.0f);
  EXPECT_FLOAT_EQ(blend_at(1127), 1.0f);
  EXPECT_NE(f->flags & D2_FADE_DONE, 0);
  EXPECT_FLOAT_EQ(blend_at(1200), 1.0f); // it stays, fully blended
  EXPECT_EQ(d2_Fades[0], f);
  EXPECT_FLOAT_EQ(blend_at(1201, 99, 150), 0.0f); // nothing outside its rectangle
}

TEST_F(FadeTest, FadeOutEndsAtZero) {
  d2_FadeInfo* f = d2_AddFade(100, 100, 100, 100, "BLACK", 2, D2_FADE_OUT);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(blend_at(0), 1.0f);
  EXPECT_NEAR(blend_at(1), 0.5f, 0.04f);
  EXPECT_FLOAT_EQ(blend_at(2), 0.0f);
  EXPECT_NE(f->flags & D2_FADE_DONE, 0);
}

TEST_F(FadeTest, RemovedOnTheDrawingAfterTheEnd) {
  d2_NoRestoreRect = {0, 0, 400, 600};
  int32_t refs = d2_Transparency->refs;
  d2_FadeInfo* f = d2_AddFade(300, 100, 200, 100, "BLACK", 4, D2_FADE_IN | D2_FADE_REMOVE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(d2_Transparency->refs, refs + 1);
  for (uint32_t t = 1; t <= 4; t++) blend_at(t, 350, 150);
  EXPECT_NE(d2_Fades[0], nullptr);
  int32_t list = d2_RedrawList();
  // Emptied so that entry 0 can only come from the removal in the next drawing.
  d2_RedrawCount[list] = 0;
  EXPECT_FLOAT_EQ(blend_at(5, 350, 150), 1.0f); // drawn a last time
  EXPECT_EQ(d2_Fades[0], nullptr);
  EXPECT_EQ(d2_Transparency->refs, refs);
  // The part right of the no-restore rectangle is damaged.
  ASSERT_GE(d2_RedrawCount[list], 1);
  // The fade covers x 300 to 499, yet the damage expected is the whole screen right of x = 400, at
  // full height.
  const d2_Rect& r = d2_RedrawInfo[list][0];
  EXPECT_EQ(r.x, 400);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 400);
  EXPECT_EQ(r.height, 600);
  EXPECT_FLOAT_EQ(blend_at(6, 350, 150), 0.0f);
}

TEST_F(FadeTest, SlotsAndRemoval) {
  d2_FadeInfo* fades[D2_MAX_FADES];
  // These fades lie in the top left corner, away from the pixel at (150, 150) that blend_at reads,
  // so they can hold the slots without affecting the checks below.
  for (d2_FadeInfo*& f : fades) ASSERT_NE(f = d2_AddFade(0, 0, 10, 10, "BLACK", 10, D2_FADE_IN), nullptr);
  EXPECT_EQ(d2_AddFade(0, 0, 10, 10, "BLACK", 10, D2_FADE_IN), nullptr);
  d2_RemoveFade(fades[5]);
  EXPECT_EQ(d2_Fades[5], nullptr);
  d2_FadeInfo stranger = {};
  d2_RemoveFade(&stranger); // in no slot: left alone
  // A missing texture or no duration: the fade runs without drawing, or ends at once.
  d2_FadeInfo* missing = d2_AddFade(100, 100, 100, 100, "NO_SUCH", 10, D2_FADE_IN);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->texture, nullptr);
  EXPECT_FLOAT_EQ(blend_at(1), 0.0f);
  d2_RemoveFade(missing);
  d2_FadeInfo* instant = d2_AddFade(100, 100, 100, 100, "BLACK", 0, D2_FADE_IN);
  EXPECT_FLOAT_EQ(blend_at(2), 1.0f);
  EXPECT_NE(instant->flags & D2_FADE_DONE, 0);
}

struct PaintTest : FadeTest {
  int32_t win = -1;
  gfx_Surface* box = nullptr;
  void SetUp() override {
    FadeTest::SetUp();
    if (HasFatalFailure()) return;
    win = d2_OpenWin(10, 10, 100, 80, D2_WF_BACKGROUND);
    ASSERT_GE(win, 0);
    box = d2_Wins[win].background_surface;
    ASSERT_NE(box, nullptr);
    d2_CurrentWin = win;
  }
  // Scans row by row, so expected lists must be ordered by y, then x.
  std::vector<std::pair<int32_t, int32_t>> plotted() {
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t y = 0; y < box->height; y++)
      for (int32_t x = 0; x < box->width; x++)
        if (px(x, y, box)) points.push_back({x, y});
    return points;
  }
};

TEST_F(PaintTest, PenSizes) {
  using P = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    uint8_t pen;
    int32_t x, y;
    size_t count;
  };
  // The edges differ: a centre closer to the left edge than the pen size plots nothing, while at
  // the right edge only the points outside are lost.
  const Case cases[] = {{0, 0, 0, 1},   {0, 100, 80, 0}, // x = width is outside the surface
                        {1, 0, 5, 0},   {1, 1, 5, 5},    {1, 99, 5, 4}, {1, 5, 80, 0}, // (100, 5) is off the surface
                        {2, 1, 5, 0},   {2, 2, 5, 13},   {2, 50, 40, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.pen) << " at " << c.x << "," << c.y);
    gfx_ClearSurface(box);
    d2_PenSize = c.pen;
    d2_Plot(c.x, c.y, 255, 255, 255);
    EXPECT_EQ(plotted().size(), c.count);
  }
  gfx_ClearSurface(box);
  d2_PenSize = 1;
  d2_Plot(1, 5, 255, 255, 255);
  EXPECT_EQ(plotted(), (P{{1, 4}, {0, 5}, {1, 5}, {2, 5}, {1, 6}}));
}

TEST_F(PaintTest, Lines) {
  using P = std::vector<std::pair<int32_t, int32_t>>;
  // Horizontal and vertical lines leave out the end with the larger coordinate, whichever way they
  // are drawn; sloping lines include both ends.
  d2_Line(20, 10, 10, 10, 255, 255, 255);
  P row;
  for (int32_t x = 10; x < 20; x++) row.push_back({x, 10});
  EXPECT_EQ(plotted(), row);
  gfx_ClearSurface(box);
  d2_Line(0, 0, 3, 1, 255, 255, 255);
  // y rises by a third per column: 0, 0.33, 0.67, 1, rounded to 0, 0, 1, 1.
  EXPECT_EQ(plotted(), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  gfx_ClearSurface(box);
  d2_Line(5, 5, 5, 8, 255, 255, 255);
  EXPECT_EQ(plotted(), (P{{5, 5}, {5, 6}, {5, 7}}));
  gfx_ClearSurface(box);
  d2_Line(3, 0, 0, 3, 255, 255, 255); // a diagonal backwards
  EXPECT_EQ(plotted(), (P{{3, 0}, {2, 1}, {1, 2}, {0, 3}}));
  d2_ClearPaintboxRect(0, 0, 2, 4);
  // Columns 0 and 1 are cleared, column 2 is not.
  EXPECT_EQ(plotted(), (P{{3, 0}, {2, 1}}));
  d2_ClearPaintbox();
  EXPECT_TRUE(plotted().empty());
}

TEST_F(PaintTest, WindowsWithoutPaintbox) {
  int32_t plain = d2_OpenWin(200, 200, 50, 50, 0);
  d2_CurrentWin = plain;
  d2_Plot(5, 5, 255, 255, 255);
  d2_ClearPaintbox();
  d2_ClearPaintboxRect(0, 0, 5, 5);
  EXPECT_EQ(boxes("d2_Plot:Window is not a paintbox!"), 1);
  // Two, because clearing a rectangle reports under the same text as clearing the whole box.
  EXPECT_EQ(boxes("d2_ClearPaintbox:Window has no paintbox!"), 2);
  d2_CurrentWin = -1;
  d2_ClearPaintbox();
  d2_Plot(5, 5, 255, 255, 255);
  EXPECT_EQ(boxes("d2_ClearPaintbox:Invalidate window!"), 1);
  // Still the one from the plain window: without a current window d2_Plot does nothing and reports
  // nothing.
  EXPECT_EQ(boxes("d2_Plot:"), 1);
}

} // namespace
