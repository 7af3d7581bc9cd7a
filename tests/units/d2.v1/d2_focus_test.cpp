// Keyboard focus, typing, number drags and slider tracking.
#include <vector>

#include "tests/units/d2.v1/d2_ui_fixture.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_focus.h"

namespace {

struct FocusTest : D2UiTest {
  int32_t win = -1;
  void SetUp() override {
    D2UiTest::SetUp();
    if (HasFatalFailure()) return;
    d2_ResetFocus();
    d2_ResetMouseCursor();
    win = d2_OpenWin(100, 100, 400, 300, 0);
    ASSERT_GE(win, 0);
    inp_CharTable[int('a')] = 30;
    inp_CharTable[int('b')] = 48;
    for (int32_t d = 1; d <= 9; d++) inp_CharTable['0' + d] = d + 1;
    inp_CharTable[int('0')] = 11;
  }
  void TearDown() override {
    d2_DropInputFocus();
    d2_ResetFocus();
    D2UiTest::TearDown();
  }
  // One frame of the dispatch's first two steps: the hit test, then the focus step.
  static void step(int32_t x, int32_t y, int32_t pressed, int32_t held, int32_t key = 0) {
    inp_Frame = {};
    inp_Frame.x = int16_t(x);
    inp_Frame.y = int16_t(y);
    inp_Frame.left_pressed = pressed;
    inp_Frame.left_held = held;
    inp_LastKey = key;
    d2_HoverId = d2_HitTest(x, y);
    d2_HandleFocusInput();
  }
  static d2_InputIcon* field(int32_t h) { return d2_GetInputIcon(d2_GetObj(h)->kind_value); }
  int32_t text_field(int32_t row) { return d2_AddInputIcon(10, 10 + row * 30, 60, 16, D2_FF_TEXT, win); }
  int32_t number_field(uint32_t flags, int32_t lo, int32_t hi, int32_t value) {
    int32_t h = d2_AddInputIcon(50, 50, 60, 16, D2_FF_NUMBER | flags, win);
    d2_SetObjValue(h, lo, hi, value);
    return h;
  }
};

TEST_F(FocusTest, TabAndShiftTabOrder) {
  // F: input field, H: hidden input field, X: a text object.
  struct Case {
    const char* layout;
    int32_t from;
    bool shift;
    int32_t to;
  };
  const Case cases[] = {
      {"FXF", 0, false, 2}, {"FXF", 2, false, 0}, // the last of the list: from the start
      {"FXF", 0, true, 2},                        // position 0 backwards: from the end
      {"FXF", 2, true, 0},  {"FFX", 1, false, 1}, // nothing after the last field: it stays
      {"FHF", 0, false, 2}, {"XFF", 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " from " + std::to_string(c.from));
    d2_ClearWin(win, 1);
    std::vector<int32_t> handles;
    for (int32_t i = 0; c.layout[i]; i++) {
      int32_t h = c.layout[i] == 'X' ? d2_AddText(10, 10 + i * 30, "x", win) : text_field(i);
      if (c.layout[i] == 'H') d2_ShowObj(h, 0);
      handles.push_back(h);
    }
    d2_SetInputFocus(handles[size_t(c.from)]);
    inp_KeyDown[D2_KEY_LSHIFT] = c.shift ? 1 : 0;
    step(0, 0, 0, 0, D2_KEY_TAB);
    EXPECT_EQ(d2_FocusObj, handles[size_t(c.to)]);
    EXPECT_EQ(inp_LastKey, 0);
    EXPECT_EQ(d2_GetObj(handles[size_t(c.to)])->highlighted, 1);
    if (c.to != c.from) {
      EXPECT_EQ(d2_GetObj(handles[size_t(c.from)])->highlighted, 0);
    }
    inp_KeyDown[D2_KEY_LSHIFT] = 0;
    d2_DropInputFocus();
  }
}

TEST_F(FocusTest, TextFieldKeys) {
  int32_t h = text_field(0);
  d2_SetInputMax(h, 3);
  d2_SetInputFocus(h);
  step(0, 0, 0, 0, D2_KEY_BACKSPACE); // empty: nothing happens
  EXPECT_STREQ(field(h)->text, "");
  EXPECT_EQ(d2_FocusObj, h);
  for (int32_t key : {30, 48, 30, 48}) step(0, 0, 0, 0, key); // the fourth is past the maximum
  EXPECT_STREQ(field(h)->text, "aba");
  EXPECT_EQ(inp_LastKey, 0);
  step(0, 0, 0, 0, D2_KEY_BACKSPACE);
  EXPECT_STREQ(field(h)->text, "ab");
  step(0, 0, 0, 0, D2_KEY_ESC); // not for the field
  EXPECT_EQ(inp_LastKey, D2_KEY_ESC);
  step(0, 0, 0, 0, D2_KEY_RETURN);
  EXPECT_EQ(d2_FocusObj, -1);
  EXPECT_EQ(inp_LastKey, D2_KEY_RETURN); // the screen still sees it
  EXPECT_EQ(d2_GetObj(h)->highlighted, 0);
}

// A preset name: keys that leave it (Return, Tab, Escape) keep it; the first that edits the
// field replaces it, Backspace by nothing; later keys append.
TEST_F(FocusTest, ThePresetGoesWithTheFirstEditingKey) {
  struct Case {
    std::vector<int32_t> keys;
    const char* text;
  };
  const Case cases[] = {
      {{30, 48}, "ab"},
      {{D2_KEY_BACKSPACE}, ""},
      {{D2_KEY_BACKSPACE, 30}, "a"},
      {{D2_KEY_ESC, 48}, "b"},
      {{D2_KEY_TAB}, "Vorname"},
      {{D2_KEY_RETURN}, "Vorname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    d2_ClearWin(win, 1);
    int32_t h = text_field(0);
    d2_SetInputPreset(field(h), "Vorname");
    d2_SetInputFocus(h);
    for (int32_t key : c.keys) step(0, 0, 0, 0, key);
    EXPECT_STREQ(field(h)->text, c.text);
    d2_DropInputFocus();
  }
  // A text put in without a preset is appended to.
  d2_ClearWin(win, 1);
  int32_t h = text_field(0);
  d2_CopyInputText(field(h), "An");
  d2_SetInputFocus(h);
  step(0, 0, 0, 0, 30);
  EXPECT_STREQ(field(h)->text, "Ana");
}

TEST_F(FocusTest, NumberFieldKeys) {
  struct Case {
    int32_t value;
    int32_t key;
    bool shift;
    int32_t expect;
    bool consumed;
  };
  const Case cases[] = {
      {12, 6, false, 125, true},    // digit 5
      {12, 30, false, 12, false},   // a letter is refused and reaches the screen
      {12, 6, true, 12, false},     // so is a shifted digit
      {123, 6, false, 123, true},   // three digits for a maximum of 999
      {12, D2_KEY_BACKSPACE, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int32_t h = number_field(0, 0, 999, 0);
    d2_SetInputFocus(h);
    EXPECT_EQ(field(h)->value, 1); // focusing by call starts a number at 1
    field(h)->value = c.value;
    snprintf(field(h)->text, sizeof field(h)->text, "%i", c.value);
    inp_KeyDown[D2_KEY_LSHIFT] = c.shift ? 1 : 0;
    step(0, 0, 0, 0, c.key);
    EXPECT_EQ(field(h)->value, c.expect);
    EXPECT_EQ(inp_LastKey, c.consumed ? 0 : c.key);
    inp_KeyDown[D2_KEY_LSHIFT] = 0;
    d2_DeleteObj(h);
    d2_DropInputFocus();
  }
}

TEST_F(FocusTest, DraggingStepsAndClamps) {
  int32_t h = number_field(D2_IF_STEPPED, 0, 1000, 300);
  const d2_Obj* o = d2_GetObj(h);
  int32_t x = o->x + 2, y = o->y + 5;
  int32_t limits[4] = {inp_MinX, inp_MaxX, inp_MinY, inp_MaxY};
  step(x, y, 1, 1);
  ASSERT_EQ(d2_FocusObj, h);
  EXPECT_EQ(d2_NumberDragActive(), 1);
  EXPECT_EQ(field(h)->value, 300); // no graphic: the click adds nothing
  // Step 100: the mouse may go 28 pixels up (to 1000) and 12 down (to 0).
  EXPECT_EQ(inp_MinY, y - 28);
  EXPECT_EQ(inp_MaxY, y + 12);
  EXPECT_EQ(field(h)->anchor_y, y + 12);
  step(x, y - 12, 0, 1);
  EXPECT_EQ(field(h)->value, 600);
  EXPECT_STREQ(field(h)->text, "600");
  step(x + 50, y - 400, 0, 1);
  EXPECT_EQ(field(h)->value, 1000);
  step(x, y + 400, 0, 1);
  EXPECT_EQ(field(h)->value, 0);
  step(x, y - 5, 0, 0); // the release ends the drag and the focus
  EXPECT_EQ(d2_FocusObj, -1);
  EXPECT_EQ(d2_NumberDragActive(), 0);
  int32_t now[4] = {inp_MinX, inp_MaxX, inp_MinY, inp_MaxY};
  for (int32_t i = 0; i < 4; i++) EXPECT_EQ(now[i], limits[i]);
}

TEST_F(FocusTest, ClickOnFramedNumberAddsOneStep) {
  int32_t h = d2_AddInputIconGfx(50, 50, gfx("SINGLE"), D2_FF_NUMBER, win);
  d2_SetObjValue(h, 0, 1000, 950);
  const d2_Obj* o = d2_GetObj(h);
  step(o->x + 5, o->y + 5, 1, 1);
  EXPECT_EQ(field(h)->value, 1000); // one step of 100, held at the maximum
  step(o->x + 5, o->y + 5, 0, 0);
  step(o->x + 5, o->y + 5, 1, 1);
  EXPECT_EQ(field(h)->value, 1000);
}

TEST_F(FocusTest, OptionalFieldWithoutRangeShowsNoValue) {
  for (int32_t carried : {0, 1}) {
    SCOPED_TRACE(carried);
    d2_ClearMouseItems();
    if (carried) d2_AddMouseItem(gfx("SINGLE"), 5);
    int32_t h = number_field(D2_IF_NO_VALUE, 0, 0, 0);
    const d2_Obj* o = d2_GetObj(h);
    step(o->x + 2, o->y + 5, 1, 1);
    EXPECT_EQ(d2_FocusObj, h);
    EXPECT_EQ(field(h)->value, carried ? 0 : -1);
    step(o->x + 2, o->y + 5, 0, 0);
    d2_DeleteObj(h);
  }
}

TEST_F(FocusTest, SliderFollowsTheMouseAndItsArrows) {
  // Ends 4 pixels wide, track 200: the track starts at the window's x + 20 + 4.
  int32_t h = d2_AddSlider(20, 100, 200, 0, 100, gfx("SLIDER"), D2_SF_HORIZONTAL, win);
  ASSERT_GE(h, 0);
  const d2_Obj* o = d2_GetObj(h);
  int32_t track = o->x + 4, y = o->y + 5;
  struct Case {
    int32_t along;
    uint16_t flags;
    int32_t expect;
  };
  const Case cases[] = {{100, D2_SF_HORIZONTAL, 50}, {0, D2_SF_HORIZONTAL, 0}, {200, D2_SF_HORIZONTAL, 100},
                        {199, D2_SF_HORIZONTAL, 100}, {100, D2_SF_HORIZONTAL | D2_SF_REFERENCE, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.along);
    d2_SetSliderFlags(h, c.flags); // the reference is taken with flag 0x10 only
    d2_SetObjValue(h, 0, 100, 77, 30);
    step(track + c.along, y, 0, 1);
    EXPECT_EQ(d2_GetObjValue(h), c.expect);
  }
  d2_SetSliderFlags(h, D2_SF_HORIZONTAL);
  d2_SetObjValue(h, 0, 100, 50, 50);
  step(track + 100, y, 0, 0); // not held: it stays
  EXPECT_EQ(d2_GetObjValue(h), 50);
  // The drawing notes the end under the mouse; a press there moves the value by one.
  for (int32_t end : {0, 1}) {
    int32_t ex = end ? o->x + o->width - 2 : o->x + 1;
    step(ex, y, 0, 0);
    pass();
    step(ex, y, 1, 1);
  }
  EXPECT_EQ(d2_GetObjValue(h), 50); // one down, one up
  int32_t ex = o->x + o->width - 2;
  step(ex, y, 0, 0);
  pass();
  step(ex, y, 1, 1);
  EXPECT_EQ(d2_GetObjValue(h), 51);
}

TEST_F(FocusTest, CyclingFieldTurnsAndWraps) {
  int32_t h = d2_AddInputIcon(10, 10, 60, 16, D2_FF_CYCLE, win);
  d2_InputIcon* f = field(h);
  f->first_entry = f->shown_entry = 5;
  f->choice_count = 2;
  const d2_Obj* o = d2_GetObj(h);
  const int32_t shown[] = {6, 5, 6};
  for (int32_t want : shown) {
    step(o->x + 2, o->y + 5, 1, 1);
    EXPECT_EQ(f->shown_entry, want);
    step(o->x + 2, o->y + 5, 0, 0);
  }
  EXPECT_EQ(d2_FocusObj, h);
}

} // namespace
