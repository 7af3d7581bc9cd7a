#include "tests/units/d2.v1/d2_ui_fixture.h"

namespace {

d2_InputIcon* field(int32_t handle) { return d2_GetInputIcon(d2_GetObj(handle)->kind_value); }

} // namespace

TEST_F(D2UiTest, NumberFieldsShowPiecesAndWeights) {
  struct Case {
    uint32_t flags;
    int32_t value, multiplier;
    const char* text;
  } cases[] = {
      {D2_FF_NUMBER | D2_FF_WEIGHT, 1500, 1, "1.5 kg"},
      {D2_FF_NUMBER | D2_FF_WEIGHT, 2500000, 1, "2.5 t"},
      {D2_FF_NUMBER | D2_FF_WEIGHT, 999, 1, "999 g"},
      {D2_FF_NUMBER | D2_FF_WEIGHT, 5, 1000, "5.0 kg"},
      {D2_FF_NUMBER | D2_FF_PIECES, 7, 1, "007 Stk."},
      {D2_FF_NUMBER, 42, 3, "42"},
  };
  for (const Case& c : cases) {
    int32_t h = d2_OpenInputIcon(10, 10, 40, 20, c.flags);
    ASSERT_GE(h, 0);
    d2_InputIcon* f = field(h);
    EXPECT_EQ(f->maximum, 999);
    EXPECT_EQ(f->digits, 3);
    f->value = c.value;
    f->multiplier = c.multiplier;
    pass(); // the object pass, or the field's own drawing below, stores the shown text
    gfx_LockSurface(d2_WorkSurface);
    d2_DrawInputIcon(f->slot, d2_WorkSurface);
    gfx_UnlockSurface(d2_WorkSurface);
    EXPECT_STREQ(f->text, c.text);
    EXPECT_EQ(f->width, 3 * 14 + 12); // digits × 14 and both caps of the frame
    d2_DeleteInputIcon(h);
  }
}

TEST_F(D2UiTest, TheHundredTwentyEighthFieldFails) {
  for (int32_t i = 1; i < D2_MAX_INPUTS; i++) ASSERT_GE(d2_OpenInputIcon(0, 0, 10, 10, D2_FF_NUMBER), 0) << i;
  EXPECT_EQ(d2_OpenInputIcon(0, 0, 10, 10, D2_FF_NUMBER), -1);
  EXPECT_EQ(boxes("d2_OpenInputIcon(): Too many inputs on screen..."), 1);
}

TEST_F(D2UiTest, TextFieldsAreBoundedAndAtLeast48Wide) {
  int32_t w = d2_OpenWin(100, 100, 300, 100, 0);
  int32_t h = d2_AddInputIcon(10, 10, 0, 0, D2_FF_TEXT, w);
  ASSERT_GE(h, 0);
  d2_InputIcon* f = field(h);
  EXPECT_EQ(f->maximum, D2_INPUT_TEXT_LEN);
  EXPECT_EQ(f->x, 110);
  EXPECT_EQ(f->max_width, 300 - 4 - 10);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawInputIcon(f->slot, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(f->width, D2_INPUT_MIN_WIDTH);
  EXPECT_EQ(d2_GetObj(h)->width, D2_INPUT_MIN_WIDTH);
  std::string longer(400, 'x');
  d2_CopyInputText(f, longer.c_str());
  EXPECT_EQ(strlen(f->text), size_t(D2_INPUT_TEXT_LEN));
  f->maximum = 100000; // whatever the maximum says, the record holds 255
  d2_CopyInputText(f, longer.c_str());
  EXPECT_EQ(strlen(f->text), size_t(D2_INPUT_MAX_LEN));
  // Drawn a long text grows to the window's right edge only.
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawInputIcon(f->slot, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(f->width, f->max_width);
}

// An inline field's shown text replaces its place in the window's text; a place that a
// shortened text no longer reaches is left alone.
TEST_F(D2UiTest, InlineFieldTextReplacesItsPlace) {
  struct Case {
    const char* text;
    int32_t start, len;
    const char* after;
  } cases[] = {
      {"a [old] b", 2, 5, "a Hello b"},
      {"a [old]", 2, 50, "a Hello"},  // a length past the end takes the rest
      {"abc", 100, 5, "abc"},         // the text became shorter than the place
      {"", 1, 0, ""},
  };
  const int32_t id = txt_GetLabelIndex("LABEL_B");
  ASSERT_GE(id, 0);
  for (const Case& c : cases) {
    int32_t w = d2_OpenWin(0, 0, 300, 100, D2_WF_TEXT);
    int32_t h = d2_AddInputIcon(0, 0, 8, 10, D2_FF_CYCLE, w);
    ASSERT_GE(h, 0);
    d2_InputIcon* f = field(h);
    snprintf(d2_Wins[w].text, D2_WIN_TEXT_SIZE, "%s", c.text);
    f->text_place = d2_Wins[w].text + c.start;
    f->text_place_len = c.len;
    d2_SetInputText(f->slot, id);
    EXPECT_STREQ(d2_Wins[w].text, c.after) << c.text;
    EXPECT_STREQ(f->text, "Hello");
    d2_CloseWin(w);
  }
}

TEST_F(D2UiTest, FieldsOnAFullWindowAreRefused) {
  int32_t w = d2_OpenWin(0, 0, 100, 100, 0);
  d2_Wins[w].object_count = D2_WIN_OBJS;
  EXPECT_EQ(d2_AddInputIcon(0, 0, 10, 10, D2_FF_NUMBER, w), -1);
  EXPECT_EQ(boxes("Too many objects on window!"), 1);
  d2_Wins[w].object_count = 0;
  EXPECT_EQ(d2_AddInputIcon(0, 0, 10, 10, D2_FF_NUMBER, 95), -1);
  int32_t g = d2_OpenInputIconGfx(0, 0, gfx("TOGGLE"), D2_FF_NUMBER | D2_FF_MIN25);
  ASSERT_GE(g, 0);
  EXPECT_EQ(field(g)->width, 30);
  EXPECT_EQ(field(g)->graphic_sized, 1);
  EXPECT_EQ(d2_GetObj(g)->id, gfx("TOGGLE"));
}
