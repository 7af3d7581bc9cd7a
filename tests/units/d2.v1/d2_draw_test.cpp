// Window drawing: scroll steps from the scroll amount, smooth scrolling limits, the scroll
// arrows' enabling, layout-only drawing, border tiles and their snapping, translucent
// darkening.
#include "d2_fixture.h"

namespace {

using D2Draw = D2Test;

TEST_F(D2Draw, ScrollStepFollowsTheScrollAmount) {
  struct Case {
    // The even amounts above 0 get a step that divides them exactly, 12 by 6 or 10 by 2; 9 and 0
    // get 4.
    int32_t amount, step;
  } cases[] = {{12, 6}, {10, 2}, {9, 4}, {16, 8}, {0, 4}};
  for (const Case& c : cases) {
    int32_t h = d2_OpenWin(0, 0, 50, 50, 0);
    d2_Wins[h].scroll_amount = c.amount;
    d2_DrawWin(h, d2_WorkSurface);
    EXPECT_EQ(d2_Wins[h].scroll_step, c.step) << c.amount;
    d2_CloseWin(h);
  }
}

TEST_F(D2Draw, SmoothScrollingMovesObjectsAndStops) {
  int32_t h = d2_OpenWin(0, 0, 100, 100, 0);
  d2_Win* w = d2_GetWin(h);
  int32_t o = d2_AddObj(0, 300, E_SINGLE, h);
  w->scroll_step = 8;
  // The position counts as already applied, so the object's 300 is its place with 4 scrolled off.
  w->scroll_y = 4, w->applied_scroll_y = 4, w->scroll_req_y = -20;
  d2_ScrollWinStep(h);
  // A full step would lead to 4 - 8 = -4. It stops at 0 and drops the rest of the request, and the
  // object comes down by the 4 really scrolled.
  EXPECT_EQ(w->scroll_y, 0);
  EXPECT_EQ(w->scroll_req_y, 0);
  EXPECT_EQ(d2_GetObj(o)->y, 304);
  w->scroll_req_y = 20;
  for (int32_t i = 0; i < 2; i++) d2_ScrollWinStep(h);
  EXPECT_EQ(w->scroll_y, 16);
  d2_ScrollWinStep(h);
  // The request of 20 goes as 8, 8 and a last 4, which leaves the object at 304 - 20 = 284.
  EXPECT_EQ(w->scroll_y, 20);
  EXPECT_EQ(w->scroll_req_y, 0);
  EXPECT_EQ(d2_GetObj(o)->y, 284);
  EXPECT_EQ(w->applied_scroll_y, 20);
}

// Scrolling leaves the window's icons in place, as many as were made: none when the archive
// has no icons, fewer when one was deleted.
TEST_F(D2Draw, ScrollingPassesOverTheIconsThatWereMade) {
  struct Case {
    bool icons;
    uint32_t flags;
    int32_t made;
    bool delete_first;
  } cases[] = {
      {true, 0, 0, false},
      {true, D2_WF_CLOSE_ICON, 1, false},
      {true, D2_WF_TWO_ICONS, 2, false},
      {true, D2_WF_CLOSE_ICON | D2_WF_TWO_ICONS, 3, false},
      {true, D2_WF_CLOSE_ICON | D2_WF_TWO_ICONS, 3, true},
      {false, D2_WF_CLOSE_ICON, 0, false},
      {false, D2_WF_CLOSE_ICON | D2_WF_TWO_ICONS, 0, false},
  };
  std::vector<gfxw_Entry> without = d2t_Entries();
  // Cuts the list off at the icons, so the entries before them keep their indices.
  without.resize(E_ICONS);
  for (const Case& c : cases) {
    if (!c.icons) { ASSERT_EQ(reopen(without), 1); }
    int32_t h = d2_OpenWin(0, 0, 200, 200, c.flags);
    d2_Win* w = d2_GetWin(h);
    ASSERT_EQ(w->object_count, c.made);
    // A copy of the handles, taken before the deletion and the new object below change the
    // window's own list.
    std::vector<int32_t> icons(w->objects, w->objects + w->object_count);
    if (c.delete_first) {
      d2_DeleteObj(icons[0]);
      icons.erase(icons.begin());
    }
    int32_t o = d2_AddObj(0, 20, E_SINGLE, h);
    w->scroll_step = 8;
    w->scroll_req_y = 40;
    // Five steps of 8 use up the request of 40: the object goes from 20 to -20, while an icon that
    // moved along would end 40 higher than it was made.
    for (int32_t i = 0; i < 5; i++) d2_ScrollWinStep(h);
    EXPECT_EQ(d2_GetObj(o)->y, -20) << c.flags << " " << c.icons;
    for (int32_t icon : icons) EXPECT_GE(d2_GetObj(icon)->y, 3) << c.flags;
    d2_CloseWin(h);
    // The next case expects the full archive again.
    if (!c.icons) { ASSERT_EQ(reopen(d2t_Entries()), 1); }
  }
}

TEST_F(D2Draw, ArrowsFollowTheScrolledWindow) {
  int32_t h = d2_OpenWin(0, 0, 200, 100, 0);
  d2_AddObj(0, 0, E_SINGLE, h); // 50 high: shorter than the window
  d2_AddScrollArrows(-1, -1, h, h, E_BUTTON);
  d2_Win* w = d2_GetWin(h);
  EXPECT_EQ(w->scroll_amount, 48);
  // The arrows are set from the right edge inwards, 32 apart: 200 - 32 = 168, then 136.
  EXPECT_EQ(d2_GetObj(w->scroll_arrows[0])->x, 168);
  EXPECT_EQ(d2_GetObj(w->scroll_arrows[1])->x, 136);
  // Drawing without a surface still brings the arrows up to date. With 50 of content in a height
  // of 100 there is nowhere to scroll, so neither arrow is usable.
  d2_DrawWin(h, nullptr);
  EXPECT_TRUE(d2_GetObj(w->scroll_arrows[0])->disabled);
  EXPECT_TRUE(d2_GetObj(w->scroll_arrows[1])->dimmed);
  // Content down to 400 with 48 scrolled off leaves something to scroll to in both directions.
  w->content_bottom = 400;
  w->scroll_y = 48, w->applied_scroll_y = 48;
  d2_DrawWin(h, nullptr);
  EXPECT_FALSE(d2_GetObj(w->scroll_arrows[0])->disabled);
  EXPECT_FALSE(d2_GetObj(w->scroll_arrows[1])->disabled);
}

TEST_F(D2Draw, LayoutOnlyDrawsNothing) {
  int32_t h = d2_OpenWin(100, 100, 48, 40, D2_WF_BORDER | D2_WF_OUTLINE | D2_WF_TRANSLUCENT);
  fill(d2_WorkSurface, pattern);
  d2_LayoutOnly = 1;
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawWin(h, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  // Reset before the checks, because a failing ASSERT leaves the test at once and the global flag
  // would stay set for later ones.
  d2_LayoutOnly = 0;
  for (int32_t y = 100; y < 140; y += 3)
    for (int32_t x = 100; x < 148; x += 3) ASSERT_EQ(px(x, y), pattern(x, y));
}

TEST_F(D2Draw, BorderTilesLieAtTheirShapesAndPlaces) {
  int32_t h = d2_OpenWin(100, 100, 48, 40, D2_WF_BORDER | D2_WF_CORNERS);
  pass();
  // Each shape has its own colour, D2T_BORDER plus its number, so a pixel tells which tile lies
  // there. The window covers 100 to 147 across and 100 to 139 down, which puts the right tiles at
  // 140 and the bottom ones at 132.
  struct Case {
    int32_t x, y, shape;
  } cases[] = {
      {106, 106, 0}, {140, 100, 1}, {100, 132, 2}, {140, 132, 3}, {108, 100, 5}, {132, 104, 5},
      {108, 132, 8}, {100, 108, 11}, {100, 124, 11}, {140, 108, 13},
      {104, 104, 16}, {146, 138, 16}, // corner pieces, cut to the window
  };
  for (const Case& c : cases) EXPECT_EQ(px(c.x, c.y), D2T_BORDER + c.shape) << c.x << "," << c.y;
  // Just outside the window's corner, where the corner piece must not reach.
  EXPECT_EQ(px(98, 98), 0);
  // Sizes snap to whole edge tiles.
  d2_ResizeWin(61, 45, h);
  // 61 by 45 comes down to 56 by 40, and the placeholder object takes the new width too.
  EXPECT_EQ(d2_Wins[h].width, 56);
  EXPECT_EQ(d2_Wins[h].height, 40);
  EXPECT_EQ(d2_GetObj(d2_Wins[h].placeholder)->width, 56);
}

TEST_F(D2Draw, TranslucentWindowsDarkenAtEveryDraw) {
  fill(d2_WorkSurface, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
  int32_t h = d2_OpenWin(10, 10, 40, 40, D2_WF_TRANSLUCENT);
  // Keeps columns 10 to 13 out of the darkening, which the pixel at x = 12 checks.
  d2_Wins[h].insets[0] = 4;
  pass();
  int32_t r, g, b;
  dd_UnpackRGB(px(20, 20), &r, &g, &b);
  // White unpacks to 248 in red, and black at 0.65 lets 0.35 of it through, about 87.
  EXPECT_NEAR(r, 248 * 0.35, 10); // the "BLACK" texture at alpha 0.65
  EXPECT_EQ(px(12, 20), 0xFFFF);  // inside the left inset
  pass();
  int32_t r2, g2, b2;
  dd_UnpackRGB(px(20, 20), &r2, &g2, &b2);
  EXPECT_LT(r2, r); // nothing restores it here: darker again
  // Without the texture the shape layer darkens.
  d3_ReleaseTexture2D(d2_Transparency);
  // The released texture must not be used again, and the null pointer is what selects the other
  // way of darkening.
  d2_Transparency = nullptr;
  fill(d2_WorkSurface, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
  pass();
  // Asks only that the white changed, not by how much.
  EXPECT_NE(px(20, 20), 0xFFFF);
}

} // namespace
