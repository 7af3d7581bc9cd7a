/*
 * Checks which object, window or hot rectangle the mouse reaches and what a click or wheel step
 * does to it. Tests place objects at known pixels, then either ask d2_HitTest directly or run a
 * whole input frame, and read the answer from the layer's hover and click globals. Those globals
 * keep their values between calls, so the order of the frames matters.
 */
#include "tests/units/d2.v1/d2_ui_fixture.h"

TEST_F(D2UiTest, HitTestTakesTheTopmostEnabledClickableObject) {
  // The point 120, 110 lies in both buttons. A disabled upper button passes the hit to the one
  // below, but d2_TopHover still names the upper one.
  int32_t lower = d2_OpenObj(100, 100, gfx("BUTTON"));
  int32_t upper = d2_OpenObj(110, 105, gfx("BUTTON"));
  EXPECT_EQ(d2_HitTest(120, 110), gfx("BUTTON"));
  EXPECT_EQ(d2_HoverObj, upper);
  d2_GetObj(upper)->disabled = 1;
  d2_HitTest(120, 110);
  EXPECT_EQ(d2_HoverObj, lower);
  EXPECT_EQ(d2_TopHover, upper);
  d2_GetObj(lower)->hidden = 1;
  EXPECT_EQ(d2_HitTest(120, 110), -1);
  EXPECT_EQ(d2_HoverObj, -1);
  EXPECT_EQ(d2_TopHover, upper);
  // This graphic is not clickable by itself; the flag alone turns the same point into a hit.
  int32_t plain = d2_OpenObj(300, 300, gfx("SINGLE"));
  EXPECT_EQ(d2_HitTest(310, 310), -1);
  d2_GetObj(plain)->clickable = 1;
  EXPECT_EQ(d2_HitTest(310, 310), gfx("SINGLE"));
}

TEST_F(D2UiTest, ObjectsOnAWindowAreHitOnlyInsideIt) {
  int32_t w = d2_OpenWin(100, 100, 100, 60, 0);
  int32_t big = d2_AddObj(50, 40, gfx("BUTTON"), w); // reaches out to 190 × 160
  d2_Wins[w].scroll_amount = 48;
  EXPECT_EQ(d2_HitTest(160, 150), gfx("BUTTON"));
  EXPECT_EQ(d2_HoverWin, w);
  EXPECT_EQ(d2_WheelWin, w);
  // d2_AddObj takes an offset inside the window, but d2_MoveObj takes screen coordinates: the
  // button now covers x 160 to 200 and y 150 to 170.
  d2_MoveObj(160, 150, big);
  EXPECT_EQ(d2_HitTest(195, 158), gfx("BUTTON"));
  EXPECT_EQ(d2_HitTest(205, 158), -1);
  // Still inside the button, but below the window's bottom edge at 160, so the window cuts it off.
  EXPECT_EQ(d2_HitTest(195, 165), -1);
  EXPECT_EQ(d2_WindowAt(150, 130), w);
  EXPECT_EQ(d2_WindowAt(250, 130), -1);
}

TEST_F(D2UiTest, ClicksFlipTogglesAndPlayTheirSounds) {
  int32_t f = load("clicks", {}, 2);
  int32_t w = d2_OpenWin(0, 0, 400, 300, 0);
  // The loaded form has no windows, so this one is tied to it by hand through its placeholder;
  // clicks inside can then report f.
  d2_GetObj(d2_Wins[w].placeholder)->form = d2_GetForm(f);
  int32_t toggle = d2_AddObj(10, 10, gfx("TOGGLE"), w);
  d2_GetObj(toggle)->toggle = 1;
  int32_t plain = d2_AddTextButton(10, 100, gfx("TBUTTON"), "OK", w);
  int32_t cancel = d2_AddTextButton(10, 150, gfx("TBUTTON"), "Cancel", w);
  d2_GetObj(cancel)->display_flags |= D2_DF_CANCEL;
  struct Case {
    int32_t handle;
    int32_t id;
    const char* sound;
  } cases[] = {
      {toggle, gfx("TOGGLE"), "MausclickLinks_s_01"},
      {plain, D2_ID_TEXT_BUTTON, "MausclickLinks_s_01"},
      {cancel, D2_ID_CANCEL_BUTTON, "MausclickRechts_s_01"},
  };
  for (const Case& c : cases) {
    const d2_Obj* o = d2_GetObj(c.handle);
    d2u_Sounds.clear();
    frame(o->x + 2, o->y + 2, 1);
    EXPECT_EQ(d2_ClickId, c.id);
    EXPECT_EQ(d2_ClickForm, f);
    EXPECT_EQ(d2_ClickObj, o);
    EXPECT_EQ(inp_ClickTaken, 1);
    ASSERT_EQ(d2u_Sounds.size(), 1u);
    EXPECT_EQ(d2u_Sounds[0], c.sound);
    // A frame without a click clears the click globals, while the hover id stays because the mouse
    // has not moved.
    frame(o->x + 2, o->y + 2, 0);
    EXPECT_EQ(d2_ClickId, -1);
    EXPECT_EQ(d2_ClickObj, nullptr);
    EXPECT_EQ(d2_HoverId, c.id);
  }
  EXPECT_EQ(d2_GetObj(toggle)->state, 1);
  EXPECT_EQ(d2_GetObj(toggle)->highlighted, 1);
  frame(12, 12, 1);
  EXPECT_EQ(d2_GetObj(toggle)->state, 0);
  // A disabled form keeps the last click form.
  d2_ClickForm = 99;
  d2_GetForm(f)->enabled = 0;
  frame(12, 12, 1);
  EXPECT_EQ(d2_ClickForm, 99);
}

TEST_F(D2UiTest, ClickingARadioMemberSelectsItAlone) {
  int32_t a = d2_OpenObj(10, 10, gfx("TOGGLE")), b = d2_OpenObj(50, 10, gfx("TOGGLE")),
          c = d2_OpenObj(90, 10, gfx("TOGGLE"));
  int32_t g = d2_CreateRadioGroup(3, a, b, c);
  ASSERT_EQ(g, 0);
  // Starting on the first member makes the click do both halves of the work: clear a and set c,
  // which is member 2 counted from 0.
  d2_SetRadioSelection(g, 0);
  frame(95, 15, 1);
  EXPECT_EQ(d2_RadioGroups[g].selected, 2);
  EXPECT_EQ(d2_GetObj(a)->state, 0);
  EXPECT_EQ(d2_GetObj(b)->state, 0);
  EXPECT_EQ(d2_GetObj(c)->state, 1);
  frame(95, 15, 1); // a second click keeps it selected
  EXPECT_EQ(d2_GetObj(c)->state, 1);
}

TEST_F(D2UiTest, HotRectanglesTakeTheFirstFreeNumber) {
  // Numbers start at 1, which leaves 0 free to report a full table.
  EXPECT_EQ(d2_AddHotRect(0, 0, 10, 10, 7), 1);
  EXPECT_EQ(d2_AddHotRect(20, 0, 10, 10, 8), 2);
  EXPECT_EQ(d2_AddHotRect(40, 0, 10, 10, 9), 3);
  d2_RemoveHotRect(1);
  EXPECT_EQ(d2_HotRectCount, 2);
  EXPECT_EQ(d2_AddHotRect(60, 0, 10, 10, 10), 1); // the old rule gave 3 and overwrote it
  EXPECT_EQ(d2_HotRect[3].x, 40);
  frame(45, 5, 1);
  EXPECT_EQ(d2_HotRectHover, 3);
  EXPECT_EQ(d2_HotRectClick, 3);
  frame(45, 5, 0);
  EXPECT_EQ(d2_HotRectClick, -1);
  for (int32_t n = 4; n <= D2_MAX_HOTRECTS; n++) EXPECT_EQ(d2_AddHotRect(200, 200, 10, 10, n), n);
  EXPECT_EQ(d2_AddHotRect(0, 0, 1, 1, 0), 0);
  // Only the rectangles from D2_HOTRECT_TESTED upwards are left under the point 205, 205, so a
  // hover could come from nowhere else.
  for (int32_t n = 4; n < D2_HOTRECT_TESTED; n++) d2_RemoveHotRect(n);
  frame(205, 205, 1); // rectangles 32 and above are never reported
  EXPECT_EQ(d2_HotRectHover, -1);
}

TEST_F(D2UiTest, WheelScrollsTheWindowUnderTheMouse) {
  int32_t w = d2_OpenWin(100, 100, 100, 60, 0);
  d2_Wins[w].scroll_amount = 20;
  // Content far taller than the 60 pixel window leaves room to scroll, so the request is one full
  // scroll_amount.
  d2_Wins[w].content_bottom = 400;
  inp_Frame = {};
  inp_Frame.x = 150, inp_Frame.y = 130;
  inp_Frame.wheel_down = 1;
  d2_HandleInput();
  EXPECT_EQ(d2_Wins[w].scroll_req_y, 20);
  d2_ResetInput();
  EXPECT_EQ(d2_ClickId, -1);
  EXPECT_EQ(inp_LastKey, 0);
}
