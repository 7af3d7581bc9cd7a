// Windows and the layer's start and end: the window table's limit, failed surfaces, the
// below-content flag, scroll limits, objects on scrolled windows, clearing, screen modes,
// closing with an own surface, text limits.
#include "d2_fixture.h"

namespace {

using D2Win = D2Test;

// A window handle is its index in the table, and the lowest free slot is used. Closing 5 in a full
// table therefore makes 5 the next handle, and closing it twice gives 0 the second time. Each
// window also has a placeholder object whose id is D2_WIN_ID_BASE plus the handle.
TEST_F(D2Win, The97thWindowFails) {
  for (int32_t i = 0; i < D2_MAX_WINS; i++) ASSERT_EQ(d2_OpenWin(0, 0, 10, 10, 0), i);
  EXPECT_EQ(d2_OpenWin(0, 0, 10, 10, 0), -1);
  EXPECT_EQ(d2_Objs[d2_Wins[5].placeholder].id, D2_WIN_ID_BASE + 5);
  EXPECT_EQ(d2_CloseWin(5), 1);
  EXPECT_EQ(d2_CloseWin(5), 0);
  EXPECT_EQ(d2_OpenWin(0, 0, 10, 10, 0), 5);
}

// A width of 0 makes the surface fail. The next window gets handle 0, so the failed one kept no
// slot, and the block count at the end shows that neither of them left memory behind.
TEST_F(D2Win, AWindowWhoseSurfaceFailsIsNotOpened) {
  int32_t before = m_GetStats().cur_blocks;
  EXPECT_EQ(d2_OpenWin(0, 0, 0, 10, D2_WF_SURFACE), -1);
  EXPECT_EQ(d2_OpenWin(0, 0, 10, 10, D2_WF_SURFACE | D2_WF_BACKGROUND | D2_WF_TRANSLUCENT), 0);
  d2_CloseWin(0);
  EXPECT_EQ(m_GetStats().cur_blocks, before);
}

// Scroll is subtracted from an object's position, so a start of -80 in a window 80 high places the
// content just below its visible part.
TEST_F(D2Win, BelowFlagStartsOneHeightUp) {
  d2_Win* w = d2_GetWin(d2_OpenWin(0, 0, 100, 80, D2_WF_BELOW));
  EXPECT_EQ(w->scroll_y, -80);
  EXPECT_EQ(w->applied_scroll_y, -80);
  EXPECT_EQ(w->content_bottom, 80);
}

// The request may take the scroll position no lower than 0 and no higher than the content's bottom
// minus the window height. From 40 a step of -100 is cut to -40; from 0 with content 300 and
// height 100, a step of 500 is cut to 200. An earlier vertical request of -10 gives way to the new
// -5, whereas the horizontal requests add up: five calls with 7 make 35.
TEST_F(D2Win, ScrollRequestsStopAtTheTopAndAtTheContentBottom) {
  struct Case {
    int32_t scroll, request, content, dy, want;
  } cases[] = {
      {40, 0, 300, -100, -40}, // up stops at the top
      {40, -10, 300, -5, -5},
      {0, 0, 300, 500, 200},  // down stops when the bottom reaches the content
      {0, 0, 60, 30, 0},      // shorter content than the window
      {0, 0, 300, -20, 0},    // at the top already
  };
  int32_t h = d2_OpenWin(0, 0, 100, 100, 0);
  d2_Win* w = d2_GetWin(h);
  for (const Case& c : cases) {
    w->scroll_y = c.scroll, w->scroll_req_y = c.request, w->content_bottom = c.content;
    d2_ScrollWin(7, c.dy, h);
    EXPECT_EQ(w->scroll_req_y, c.want) << c.scroll << " " << c.dy;
  }
  EXPECT_EQ(w->scroll_req_x, 35);
}

TEST_F(D2Win, ObjectsOnAScrolledWindowSitHigher) {
  int32_t h = d2_OpenWin(100, 100, 300, 300, 0);
  d2_Win* w = d2_GetWin(h);
  int32_t plain = d2_AddObj(10, 20, E_SINGLE, h);
  // Set after the first object is added. Only objects added from here on are shifted, so the two
  // can be compared.
  w->scroll_y = 30, w->scroll_x = 5;
  int32_t scrolled = d2_AddObj(10, 20, E_SINGLE, h);
  int32_t scaled = d2_AddObjScaled(10, 20, E_SINGLE, h, 2);
  EXPECT_EQ(d2_GetObj(plain)->y - d2_GetObj(scrolled)->y, 30);
  EXPECT_EQ(d2_GetObj(scrolled)->x, 105);
  EXPECT_EQ(d2_GetObj(scaled)->x, 110); // no horizontal scroll
  EXPECT_EQ(d2_GetObj(scaled)->height, 100);
  // The content's bottom is measured in the window without its scroll: 20 for the position plus
  // 100 for the scaled height.
  EXPECT_EQ(w->content_bottom, 120);
  EXPECT_EQ(d2_GetObj(scaled)->owner, w);
}

TEST_F(D2Win, ClearingWithoutSubWindowsKeepsThem) {
  int32_t h = d2_OpenWin(0, 0, 400, 400, D2_WF_TEXT);
  d2_AddObj(0, 0, E_SINGLE, h);
  int32_t sub = d2_AddSubWin(0, 100, 100, 100, 0, h);
  int32_t inner = d2_AddObj(0, 0, E_SINGLE, sub);
  strcpy(d2_Wins[h].text, "text");
  EXPECT_EQ(d2_ClearWin(h, 0), 1);
  // The one object left is the entry that stands for the sub-window. The plain object and the
  // window's text are gone.
  EXPECT_EQ(d2_Wins[h].object_count, 1);
  EXPECT_NE(d2_GetWin(sub), nullptr);
  EXPECT_NE(d2_GetObj(inner), nullptr);
  EXPECT_EQ(d2_Wins[h].text[0], 0);
  EXPECT_EQ(d2_Wins[h].applied_scroll_y, -1);
  // With 1 as second argument the sub-window goes too, and the objects on it go with it.
  EXPECT_EQ(d2_ClearWin(h, 1), 1);
  EXPECT_EQ(d2_GetWin(sub), nullptr);
  EXPECT_EQ(d2_GetObj(inner), nullptr);
  EXPECT_EQ(d2_ClearWin(95, 1), 0);
}

// The scale is the width over 800, so 1024 gives 1.28, and this width sets mode 1 by itself. At
// 1280 the mode chosen before opening is kept.
TEST_F(D2Win, ScreenWidthSetsModeAndScale) {
  d2_Close();
  ASSERT_EQ(open(1024, 768), 1);
  EXPECT_EQ(d2_ScreenMode, 1);
  EXPECT_FLOAT_EQ(d2_ScreenScale, 1.28f);
  EXPECT_EQ(open(1024, 768), 0); // already open
  d2_Close();
  d2_ScreenMode = 2;
  ASSERT_EQ(open(1280, 1024), 1);
  EXPECT_EQ(d2_ScreenMode, 2);
}

TEST_F(D2Win, AMissingArchiveFailsTheStartAndLeavesNothing) {
  d2_Close();
  // Counted after closing, so that the comparison sees only what the failed start took. The
  // successful open that follows shows that the failure left no half-open state.
  int32_t before = m_GetStats().cur_blocks;
  EXPECT_EQ(d2_Open(dd_DD, 800, 600, "/nonexistent/"), 0);
  EXPECT_EQ(d2_IsOpen(), 0);
  EXPECT_EQ(m_GetStats().cur_blocks, before);
  ASSERT_EQ(open(800, 600), 1);
  EXPECT_EQ(d2_GfxFont, E_FONT);
  EXPECT_EQ(d2_GfxWinBorder, E_BORDER);
  EXPECT_EQ(d2_GfxMisc, -1);
  EXPECT_NE(d2_Transparency, nullptr);
}

TEST_F(D2Win, OwnSurfaceGoesBackOnlyWhenCaptured) {
  fill(d2_WorkSurface, pattern);
  int32_t a = d2_OpenWin(50, 60, 20, 20, D2_WF_SURFACE);
  int32_t b = d2_OpenWin(150, 60, 20, 20, D2_WF_SURFACE);
  EXPECT_EQ(px(0, 0, d2_Wins[a].surface), 0); // new surfaces are clear
  // The refresh count makes the next background draw copy what lies under the window into its
  // surface. The second window has none and stays uncaptured.
  d2_Wins[a].refresh_count = 2;
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawWinBackground(a, d2_WorkSurface);
  d2_DrawWinBackground(b, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_TRUE(d2_Wins[a].captured);
  EXPECT_FALSE(d2_Wins[b].captured);
  // Closing writes a captured surface into the back store at the window's position. The uncaptured
  // window must write nothing, or its cleared surface would wipe that area.
  d2_CloseWin(a);
  d2_CloseWin(b);
  EXPECT_EQ(px(55, 65, d2_BackStore), pattern(55, 65)); // at the window's place
  EXPECT_EQ(px(0, 0, d2_BackStore), 0);
  EXPECT_EQ(px(155, 65, d2_BackStore), 0);
}

// Object texts are cut at D2_TEXT_CHARS on opening and on a later change alike, and the width is
// measured on the cut text.
TEST_F(D2Win, TextsAreCutToTheirBuffers) {
  std::string long_text(300, 'x');
  int32_t t = d2_OpenText(0, 0, long_text.c_str());
  EXPECT_EQ(strlen(d2_GetObj(t)->text), size_t(D2_TEXT_CHARS));
  d2_SetObjText(t, std::string(1000, 'y').c_str());
  EXPECT_EQ(strlen(d2_GetObj(t)->text), size_t(D2_TEXT_CHARS));
  EXPECT_EQ(d2_GetObj(t)->width, d2_GetTextWidth(d2_GetObj(t)->text, E_FONT));

  int32_t h = d2_OpenWin(0, 0, 400, 400, D2_WF_TEXT);
  d2_Win* w = d2_GetWin(h);
  // Leaves room for nine more characters before the closing zero. Replacing the 2-character span
  // with 200 is therefore cut to 2 + 9 = 11, and the old text goes on at 100 + 11 = 111.
  memset(w->text, 'z', D2_WIN_TEXT_SIZE - 10);
  w->text[D2_WIN_TEXT_SIZE - 10] = 0;
  int32_t link = d2_AddTextLink(0, 0, "ab", h);
  d2_Obj* o = d2_GetObj(link);
  o->span_start = 100, o->span_len = 2;
  d2_SetTextLinkText(link, std::string(200, 'q').c_str());
  EXPECT_EQ(strlen(w->text), size_t(D2_WIN_TEXT_SIZE - 1));
  EXPECT_EQ(o->span_len, 2 + 9);
  EXPECT_EQ(w->text[100], 'q');
  EXPECT_EQ(w->text[111], 'z');
  // A shorter text closes the gap: the span shrinks from 11 characters to 1 and the whole text by
  // 10.
  d2_SetTextLinkText(link, "r");
  EXPECT_EQ(strlen(w->text), size_t(D2_WIN_TEXT_SIZE - 1 - 10));
  o->span_start = D2_WIN_TEXT_SIZE; // a span outside the text changes nothing
  d2_SetTextLinkText(link, "s");
  EXPECT_EQ(w->text[100], 'r');
}

// Texts count towards the same limit as images, and each refused object shows its own message box.
TEST_F(D2Win, TooManyObjectsOnAWindow) {
  int32_t h = d2_OpenWin(0, 0, 100, 100, 0);
  for (int32_t i = 0; i < D2_WIN_OBJS; i++) ASSERT_GE(d2_AddObj(0, 0, E_SINGLE, h), 0);
  EXPECT_EQ(d2_AddObj(0, 0, E_SINGLE, h), -1);
  EXPECT_EQ(d2_AddText(0, 0, "a", h), -1);
  EXPECT_EQ(boxes("Too many objects on window!"), 2);
}

} // namespace
