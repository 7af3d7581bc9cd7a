#include "tests/units/d2.v1/d2_ui_fixture.h"

TEST_F(D2UiTest, SliderFillFollowsTheValueAndNeverDividesByZero) {
  struct Case {
    int32_t length, minimum, maximum, value, fill;
  } cases[] = {
      {200, 0, 100, 50, 100},
      {200, 0, 100, 0, 0},
      {200, 0, 100, 1, 2},
      {200, 0, 1000, 1, 1},  // positive is at least one pixel
      {200, 0, 100, 150, 200},
      {200, 5, 5, 5, 0},    // no range
      {200, 5, 5, 6, 200},
      {0, 0, 100, 50, 0},   // a version-0 slider has no track
  };
  for (const Case& c : cases) {
    int32_t h = d2_OpenSlider(100, 100, c.length, c.value, c.maximum, gfx("SLIDER"), D2_SF_HORIZONTAL);
    ASSERT_GE(h, 0);
    d2_SetObjValue(h, c.minimum, c.maximum, c.value, c.maximum / 2);
    d2_Sliders[h].minimum = c.minimum, d2_Sliders[h].maximum = c.maximum, d2_Sliders[h].value = c.value;
    EXPECT_EQ(d2_SliderFill(h), c.fill) << c.length << " " << c.value;
    EXPECT_EQ(d2_GetObj(h)->width, c.length + 8);
    gfx_LockSurface(d2_WorkSurface);
    d2_DrawSlider(h, d2_WorkSurface);
    gfx_UnlockSurface(d2_WorkSurface);
    d2_FreeSlider(h);
    d2_DeleteObj(h);
  }
}

TEST_F(D2UiTest, SliderDrawsItsTrackAndKnob) {
  int32_t h = d2_OpenSlider(100, 100, 200, 50, 100, gfx("SLIDER"), D2_SF_HORIZONTAL);
  gfx_ClearSurface(d2_WorkSurface);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawSlider(h, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(px(100, 105), 0x1111);     // first end
  EXPECT_EQ(px(110, 102), 0x3333);     // filled part
  EXPECT_EQ(px(290, 102), 0x2222);     // the rest
  EXPECT_EQ(px(305, 105), 0x6666);     // second end
  EXPECT_EQ(px(104 + 100, 100), 0x4444); // the knob at the end of the fill
  char text[32];
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "50");
  d2_SetSliderFlags(h, D2_SF_HORIZONTAL | D2_SF_PERCENT);
  d2_Sliders[h].maximum = 200;
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "25%");
  d2_Sliders[h].maximum = 0;
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "50");
}

TEST_F(D2UiTest, SliderShowsTheStepLabelOfItsValue) {
  int32_t h = d2_OpenSlider(0, 0, 100, 2, 2, gfx("SLIDER"), D2_SF_HORIZONTAL);
  d2_SetSliderLabels(h, 3, "low", "mid", "high");
  EXPECT_STREQ(d2_Sliders[h].labels, "low|mid|high|");
  char text[32];
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "high");
  d2_Sliders[h].value = 7; // past the labels: the number
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "7");
}

TEST_F(D2UiTest, RadioGroupsAreLimited) {
  int32_t handles[33];
  for (int32_t& h : handles) h = d2_OpenObj(0, 0, gfx("TOGGLE"));
  EXPECT_EQ(d2_CreateRadioGroup(33, handles[0], handles[1], handles[2], handles[3], handles[4], handles[5],
                                handles[6], handles[7], handles[8], handles[9], handles[10], handles[11], handles[12],
                                handles[13], handles[14], handles[15], handles[16], handles[17], handles[18],
                                handles[19], handles[20], handles[21], handles[22], handles[23], handles[24],
                                handles[25], handles[26], handles[27], handles[28], handles[29], handles[30],
                                handles[31], handles[32]),
            -1);
  EXPECT_EQ(boxes("d2_CreateRadioGroup: Too many objecthandles..."), 1);
  for (int32_t g = 0; g < D2_MAX_RADIO; g++) EXPECT_EQ(d2_CreateRadioGroup(1, handles[g]), g);
  EXPECT_EQ(d2_CreateRadioGroup(1, handles[8]), -1);
  EXPECT_EQ(boxes("d2_CreateRadioGroup"), 1);
  EXPECT_EQ(d2_GetObj(handles[0])->toggle, 1);
  EXPECT_EQ(d2_RadioGroups[0].selected, -1);
  d2_ClearRadioGroup(3);
  EXPECT_EQ(d2_CreateRadioGroup(1, handles[9]), 3);
}

TEST_F(D2UiTest, RadioKeysWrapAndReturnClicksTheSelection) {
  int32_t a = d2_OpenObj(10, 10, gfx("TOGGLE")), b = d2_OpenObj(50, 10, gfx("TOGGLE"));
  int32_t cancel = d2_OpenTextButton(100, 10, gfx("TBUTTON"), "Cancel");
  d2_GetObj(cancel)->display_flags |= D2_DF_CANCEL;
  int32_t g = d2_CreateRadioGroup(2, a, b);
  d2_AddToRadioGroup(g, cancel);
  EXPECT_EQ(d2_RadioGroups[g].selected, 0);
  EXPECT_EQ(d2_GetObj(cancel)->display_flags & D2_DF_MOUSE, 0);
  struct Step {
    int32_t key, selected;
  } steps[] = {{200, 2}, {208, 0}, {208, 1}, {208, 2}, {208, 0}, {200, 2}};
  for (const Step& s : steps) {
    frame(700, 500, 0, s.key);
    d2_UpdateRadioGroup(g);
    EXPECT_EQ(d2_RadioGroups[g].selected, s.selected) << s.key;
    EXPECT_EQ(d2_GetObj(d2_RadioGroups[g].members[s.selected])->state, 1);
  }
  frame(700, 500, 0, 28);
  d2_UpdateRadioGroup(g);
  EXPECT_EQ(d2_ClickId, D2_ID_CANCEL_BUTTON);
  EXPECT_EQ(d2_HoverObj, cancel);
  EXPECT_EQ(inp_Frame.left_pressed, 1);
  EXPECT_EQ(inp_LastKey, 0);
  // The mouse over a member selects it.
  frame(52, 12);
  d2_UpdateRadioGroup(g);
  EXPECT_EQ(d2_RadioGroups[g].selected, 1);
}

TEST_F(D2UiTest, TextButtonsAndRawImagesDraw) {
  int32_t t = d2_OpenTextButton(100, 100, gfx("TBUTTON"), "OK");
  ASSERT_GE(t, 0);
  const d2_Obj* o = d2_GetObj(t);
  EXPECT_EQ(o->height, 20);
  EXPECT_EQ(o->width, 8 + d2_GetTextWidth("OK", gfx("_FONT")) + 8 + 4);
  uint16_t pixels[4 * 3];
  for (int32_t i = 0; i < 12; i++) pixels[i] = uint16_t(0x0a00 + i);
  int32_t r = d2_OpenRawImage(300, 300, 4, 3, pixels);
  ASSERT_GE(r, 0);
  EXPECT_EQ(d2_GetObj(r)->id, -1);
  EXPECT_EQ(d2_OpenRawImage(0, 0, 0, 3, pixels), -1);
  d2_GetObj(r)->clip_y1 = 302; // the last row lies outside its clip
  gfx_ClearSurface(d2_WorkSurface);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawTextButton(t, d2_WorkSurface);
  d2_DrawRawImage(r, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(px(100, 100), 0x0101);
  EXPECT_EQ(px(o->x + o->width - 1, 100), 0x0102);
  EXPECT_EQ(px(303, 301), 0x0a07);
  EXPECT_EQ(px(303, 302), 0);
  d2_HoverObj = t;
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawTextButton(t, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(px(100, 100), 0x0201);
}
