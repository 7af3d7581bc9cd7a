/*
 * Checks how form files become open windows and objects, and how an open form is placed, selected,
 * hidden, disabled and closed. Most tests build the same two-window form in memory, load it under
 * a short name, then read the result back from the layer's tables through form, window and object
 * handles. Those tables are shared, so the tests that reload a form close the first one and reset
 * the fields in between.
 */
#include "tests/units/d2.v1/d2_ui_fixture.h"

namespace {

// A window with a graphic, a toggle, a text, a number field, and a sub-window at (150, 120).
std::vector<formw_Win> sample_form() {
  formw_Win top;
  top.x = 100, top.y = 100, top.width = 300, top.height = 200;
  top.flags = D2_WF_TEXT;
  top.title = "TITLE_A";
  top.objects = {{10, 10, 1, "SINGLE", 0, 0},
                 {20, 80, 8, "TOGGLE", D2_FORM_TOGGLE, 0},
                 {5, 60, 'C', "LABEL_B", 0, 0},
                 {50, 150, 'A', "", D2_FF_NUMBER | 40u << 8 | 20u << 16, 0}};
  formw_Win sub;
  // Both windows use the same coordinates, so the place inside the parent is a difference: 150 -
  // 100 = 50 across and 120 - 100 = 20 down.
  sub.x = 150, sub.y = 120, sub.width = 100, sub.height = 50;
  // Parents are numbered from 1 here, while d2_GetFormWin counts the same windows from 0.
  sub.parent = 1;
  sub.objects = {{4, 4, 8, "BUTTON", D2_FORM_BUTTON, 0}};
  return {top, sub};
}

// Holds plain copies of the values, so one layout can still be compared after its form is closed
// and another is loaded.
struct Shape {
  int32_t kind, x, y, width, height, toggle, button, id;
};

// Walks the windows by number until d2_GetFormWin turns negative, putting each window's row before
// the rows of its objects.
std::vector<Shape> layout(int32_t form) {
  std::vector<Shape> out;
  for (int32_t n = 0; d2_GetFormWin(form, n) >= 0; n++) {
    const d2_Win* w = d2_GetWin(d2_GetFormWin(form, n));
    // A window's row is marked '@' and carries the font in the id column, so a differing font
    // shows up in the id comparison.
    out.push_back({'@', w->x, w->y, w->width, w->height, 0, 0, w->font});
    for (int32_t i = 0; i < w->object_count; i++) {
      const d2_Obj* o = d2_GetObj(w->objects[i]);
      out.push_back({o->kind, o->x, o->y, o->width, o->height, o->toggle, o->button, o->id});
    }
  }
  return out;
}

} // namespace

TEST_F(D2UiTest, VersionZeroAndTwoGiveTheSameLayout) {
  int32_t f2 = load("v2", sample_form(), 2);
  ASSERT_GT(f2, 0);
  std::vector<Shape> a = layout(f2);
  d2_CloseForm(f2);
  d2_ResetFields();
  int32_t f0 = load("v0", sample_form(), 0);
  ASSERT_GT(f0, 0);
  std::vector<Shape> b = layout(f0);
  // The first window gives its own row, four objects and the placeholder, six in all; the
  // sub-window adds its row and one button. Asserting the sizes first keeps b[i] in range in the
  // loop.
  ASSERT_EQ(a.size(), 8u); // two windows, five objects and the sub-window's placeholder
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].kind, b[i].kind) << i;
    EXPECT_EQ(a[i].x, b[i].x) << i;
    EXPECT_EQ(a[i].y, b[i].y) << i;
    EXPECT_EQ(a[i].width, b[i].width) << i;
    EXPECT_EQ(a[i].toggle, b[i].toggle) << i;
    EXPECT_EQ(a[i].button, b[i].button) << i;
    EXPECT_EQ(a[i].id, b[i].id) << i;
  }
  // The text carries its label's id, the title went into the buffer, the toggle is one.
  const d2_Win* w = d2_GetWin(d2_GetFormWin(f0, 0));
  EXPECT_EQ(w->title_id, 0);
  EXPECT_STREQ(w->text, "Title");
  // Objects count from 0 within their window in the order of sample_form, so 2 is the text and 1
  // the toggle.
  EXPECT_EQ(d2_GetObj(d2_GetFormObj(f0, 0, 2))->id, 1);
  EXPECT_EQ(d2_GetObj(d2_GetFormObj(f0, 0, 1))->toggle, 1);
  EXPECT_EQ(d2_GetObj(d2_GetFormObj(f0, 0, 1))->form, d2_GetForm(f0));
}

TEST_F(D2UiTest, SubWindowIsPlacedRelativeToItsParent) {
  int32_t f = load("sub", sample_form(), 2);
  const d2_Win* parent = d2_GetWin(d2_GetFormWin(f, 0));
  const d2_Win* sub = d2_GetWin(d2_GetFormWin(f, 1));
  ASSERT_TRUE(parent && sub);
  EXPECT_EQ(sub->x - parent->x, 50);
  EXPECT_EQ(sub->y - parent->y, 20);
  // The placeholder stands for the sub-window among the parent's objects, hence its owner is the
  // parent.
  EXPECT_EQ(d2_GetObj(sub->placeholder)->owner, parent);
  // Moving the form moves the sub-window along.
  d2_CloseForm(f);
  d2_ResetFields();
  f = load("sub", sample_form(), 2, 300, 40);
  parent = d2_GetWin(d2_GetFormWin(f, 0));
  sub = d2_GetWin(d2_GetFormWin(f, 1));
  EXPECT_EQ(parent->x, 300);
  EXPECT_EQ(sub->x, 350);
  EXPECT_EQ(sub->y, 60);
}

TEST_F(D2UiTest, PositionIsKeptWithAZeroAndCutAtTheRightEdge) {
  // One zero is enough to drop the whole requested position: the 50 is ignored too and the form
  // stays at 100, 100.
  int32_t f = load("pos", sample_form(), 2, 0, 50);
  EXPECT_EQ(d2_GetWin(d2_GetFormWin(f, 0))->x, 100);
  EXPECT_EQ(d2_GetWin(d2_GetFormWin(f, 0))->y, 100);
  d2_CloseForm(f);
  d2_ResetFields();
  // At 700 a form 300 wide would end at 1000; it is moved back to 500 so that it ends at 800. The
  // height fits, 300 + 200 = 500, so y stays.
  f = load("pos", sample_form(), 2, 700, 300);
  EXPECT_EQ(d2_GetWin(d2_GetFormWin(f, 0))->x, 500);
  EXPECT_EQ(d2_GetWin(d2_GetFormWin(f, 0))->y, 300);
}

TEST_F(D2UiTest, SetFormChecksTheWindowNumber) {
  int32_t f = load("set", sample_form(), 2);
  // The form has windows 0 and 1, which makes 2 the first number to be refused.
  EXPECT_EQ(d2_SetForm(f, 2), 0);
  EXPECT_EQ(boxes("d2_SetForm(): invalid win number"), 1);
  // Cleared so that the next check can only pass if d2_SetForm itself selects the window. Form
  // number 0 ends up at the open form f here.
  d2_CurrentWin = -1;
  EXPECT_EQ(d2_SetForm(0, 0), 1);
  EXPECT_EQ(d2_CurrentWin, d2_GetFormWin(f, 0));
  EXPECT_EQ(d2_SetForm(f, 1), 1);
  EXPECT_EQ(d2_CurrentWin, d2_GetFormWin(f, 1));
  // A refused number leaves the earlier selection in place.
  EXPECT_EQ(d2_SetForm(f, -1), 0);
  EXPECT_EQ(d2_CurrentWin, d2_GetFormWin(f, 1));
}

// The fault often sits in the second window or its objects, so the window check after each load
// shows that the valid first window is not left open either.
TEST_F(D2UiTest, DamagedFormsAreRefusedWhole) {
  std::vector<formw_Win> wins = sample_form();
  std::vector<formw_Win> bad_parent = wins;
  bad_parent[1].parent = 2; // names itself
  std::vector<formw_Win> first_parent = wins;
  first_parent[0].parent = 1;
  std::vector<formw_Win> negative_parent = wins;
  negative_parent[1].parent = -1;
  std::vector<formw_Win> many_objects = wins;
  // The count is set apart from the list, so the file claims 49 objects while the list has one.
  many_objects[1].object_count = 49;
  std::vector<formw_Win> negative_objects = wins;
  negative_objects[0].object_count = -2;
  // Some cases lie about the window count instead: "short version 0" claims 3 windows over a list
  // of two.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"97 windows", formw_Build(wins, 2, 97)},
      {"negative count", formw_Build(wins, 2, -5)},
      {"short file", formw_Build(wins, 2, -1, D2_FORM_V2_SIZE + 100)},
      {"short version 0", formw_Build(wins, 0, 3)},
      {"parent not made yet", formw_Build(bad_parent, 2)},
      {"first names a parent", formw_Build(first_parent, 0)},
      {"negative parent", formw_Build(negative_parent, 2)},
      {"49 objects", formw_Build(many_objects, 2)},
      {"negative objects", formw_Build(negative_objects, 2)},
      {"no count", {'F', 'R', 'M', '2', 1}},
  };
  for (const Case& c : cases) {
    write_form("bad", c.bytes);
    EXPECT_EQ(d2_LoadForm(0, 0, "bad"), -1) << c.what;
    EXPECT_EQ(windows_open(), 0) << c.what;
  }
  EXPECT_EQ(d2_LoadForm(0, 0, "missing"), -1);
}

TEST_F(D2UiTest, NamesAreReadWithinTheirFields) {
  std::vector<formw_Win> wins = sample_form();
  wins[0].title = d2u_LongLabel; // fills the field, no terminator
  wins[0].font = "_FONT_SMALL";
  int32_t f = load("names", wins, 2);
  const d2_Win* w = d2_GetWin(d2_GetFormWin(f, 0));
  // A label id is found even though the name runs to the very end of its field, so the read stops
  // at the field's size.
  EXPECT_EQ(w->title_id, 2);
  EXPECT_EQ(w->font, gfx("_FONT_SMALL"));
}

TEST_F(D2UiTest, ShowAndEnableReachEveryObject) {
  int32_t f = load("show", sample_form(), 2);
  d2_ShowForm(f, 0);
  // The whole object table is scanned, so the sub-window's objects and the placeholders are
  // covered as well.
  for (int32_t i = 0; i < D2_MAX_OBJS; i++) {
    if (d2_Objs[i].in_use) {
      EXPECT_EQ(d2_Objs[i].hidden, 1) << i;
    }
  }
  d2_ShowForm(f, 1);
  for (int32_t i = 0; i < D2_MAX_OBJS; i++) {
    if (d2_Objs[i].in_use) {
      EXPECT_EQ(d2_Objs[i].hidden, 0) << i;
    }
  }
  d2_EnableForm(f, 0);
  EXPECT_EQ(d2_GetObj(d2_GetFormObj(f, 0, 1))->disabled, 1);
  EXPECT_EQ(d2_GetForm(f)->enabled, 0);
  d2_CloseForm(f);
  EXPECT_EQ(windows_open(), 0);
  EXPECT_EQ(d2_GetForm(f), nullptr);
}

// The window's centre keeps its distance from the screen's centre, unchanged across and multiplied
// by d2_ScreenScale down. Flag 1 moves x, flag 2 moves y and 3 does both.
TEST_F(D2UiTest, ScaleWinPosKeepsTheCentreDistance) {
  d2_ScreenWidth = 1024, d2_ScreenHeight = 768;
  d2_ScreenCentreX = 512, d2_ScreenCentreY = 384;
  // Gives 1.28.
  d2_ScreenScale = 1024.0f * 0.00125f;
  // First case: the centre x of 200 is 200 left of 400, so 512 - 200 - 100 = 212. The centre y of
  // 150 is 150 above 300, so 384 - 150 * 1.28 - 50 = 142. In the last case x would be 1012, and is
  // cut to 1024 - 200 = 824.
  struct Case {
    int32_t x, y, width, height, flags, want_x, want_y;
  } cases[] = {
      {100, 100, 200, 100, 3, 212, 142},
      {100, 7, 200, 101, 2, 100, 22}, // 101 / 2 halves as an integer (23 with 50.5)
      {100, 100, 200, 100, 1, 212, 100},
      {900, 700, 200, 100, 3, 824, 668}, // cut to the screen
  };
  for (const Case& c : cases) {
    int32_t w = d2_OpenWin(c.x, c.y, c.width, c.height, 0);
    d2_ScaleWinPos(w, c.flags);
    EXPECT_EQ(d2_GetWin(w)->x, c.want_x) << c.y;
    EXPECT_EQ(d2_GetWin(w)->y, c.want_y) << c.y;
    d2_CloseWin(w);
  }
}

TEST_F(D2UiTest, TextureFormsAreHiddenAndNotHit) {
  int32_t f = d2_LoadTextureForm(0, 0, "none");
  EXPECT_EQ(f, -1);
  write_form("book", formw_Build(sample_form(), 2));
  f = d2_LoadTextureForm(0, 0, "book");
  ASSERT_GT(f, 0);
  d2_Form* form = d2_GetForm(f);
  EXPECT_EQ(form->texture_form, 1);
  ASSERT_NE(form->drawing, nullptr);
  // The drawing takes the width of the form's first window.
  EXPECT_EQ(form->drawing->width, 300);
  const d2_Obj* toggle = d2_GetObj(d2_GetFormObj(f, 0, 1));
  EXPECT_EQ(toggle->hidden, 1);
  // The point lies inside the toggle, so only its hidden state keeps it from being hit.
  EXPECT_EQ(d2_HitTest(toggle->x + 2, toggle->y + 2), -1);
  EXPECT_EQ(d2_SetFormTextures(f, "page1", "page2"), 1);
  // An ordinary form has no pages to set, so the same call must return 0 for it.
  int32_t screen = load("screen", sample_form(), 2);
  EXPECT_EQ(d2_SetFormTextures(screen, "page1", "page2"), 0);
  d2_DrawTextureForm(f);
  d2_CloseForm(f);
  EXPECT_EQ(d2_GetForm(f), nullptr);
}

// A form still open when the layer closes goes with it: the next open starts with no form.
TEST_F(D2UiTest, AFormLeftOpenGoesWhenTheLayerCloses) {
  ASSERT_GT(load("left", sample_form(), 2), 0);
  auto open_forms = [] {
    int n = 0;
    for (const d2_Form& f : d2_Forms) n += f.in_use ? 1 : 0;
    return n;
  };
  EXPECT_EQ(open_forms(), 1);
  d2_Close();
  EXPECT_EQ(open_forms(), 0);
  ASSERT_EQ(open(800, 600), 1);
  EXPECT_EQ(open_forms(), 0);
}
