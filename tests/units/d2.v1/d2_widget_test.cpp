/*
 * Exercises sliders, radio groups, text buttons and raw images by opening them, setting their
 * state through calls or directly in the tables, and reading back fields or pixels of the work
 * surface. Drawing tests clear that surface, lock it around the draw call and then compare single
 * pixels with the solid colours of the fixture's shapes. Radio tests feed one frame of input and
 * then update the group, because the update reads the key and mouse position of that frame. The
 * last tests follow the reference counts of graphics: they force unreferenced data out of memory
 * and check that what a widget draws from is still there.
 */
#include <vector>

#include "display/io_hooks.h"
#include "tests/units/d2.v1/d2_ui_fixture.h"
#include "units/d2.v1/d2_cursor.h"

// The fill is the track length times the value's share of the range, held between 0 and the
// length. Value 1 of 0 to 100 on 200 pixels gives 2. Value 1 of 0 to 1000 would round to 0 and is
// lifted to 1, and 150 of 100 stops at 200. With minimum and maximum both 5 there is nothing to
// divide by: value 5 gives an empty track and 6 a full one.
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
    // Written straight into the table so that the case's numbers hold for the fill, whatever
    // d2_SetObjValue made of a value outside its range such as 150 of 100.
    d2_Sliders[h].minimum = c.minimum, d2_Sliders[h].maximum = c.maximum, d2_Sliders[h].value = c.value;
    EXPECT_EQ(d2_SliderFill(h), c.fill) << c.length << " " << c.value;
    // The object is the track plus two end pieces of 4 pixels: 208 for a track of 200, and still 8
    // for a track of 0.
    EXPECT_EQ(d2_GetObj(h)->width, c.length + 8);
    gfx_LockSurface(d2_WorkSurface);
    // No pixel is checked here. The draw has to get through the same odd ranges and the
    // zero-length track as the fill.
    d2_DrawSlider(h, d2_WorkSurface);
    gfx_UnlockSurface(d2_WorkSurface);
    d2_FreeSlider(h);
    d2_DeleteObj(h);
  }
}

// A caption left of the slider stays clear of a wide knob at the minimum.
TEST_F(D2UiTest, ALeftCaptionEndsBeforeTheKnobAtTheMinimum) {
  int32_t h = d2_OpenSlider(100, 100, 200, 0, 100, gfx("SLIDER_WIDE"), D2_SF_HORIZONTAL | D2_SF_CAPTION_LEFT);
  ASSERT_GE(h, 0);
  d2_SetSliderCaption(h, "MMMMMMMM");
  gfx_ClearSurface(d2_WorkSurface);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawSlider(h, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  // At the minimum the knob is centred on the start of the track: 100 for the slider, plus 4 for
  // the first end piece, minus half of the 30-pixel knob gives 89.
  const int32_t knob_left = 100 + 4 - 15;
  int32_t caption = 0;
  // Caption pixels are counted on rows 90 to 119, but the knob's colour is required only on rows
  // 100 to 111 and columns 89 to 96. A caption running over the knob would replace that colour.
  for (int32_t y = 90; y < 120; ++y) {
    for (int32_t x = knob_left; x < knob_left + 8; ++x) // the knob's left part, left of its label
      if (y >= 100 && y < 112) EXPECT_EQ(px(x, y), 0x4444) << x << "," << y;
    // The surface was cleared and the slider's own shapes start at column 89, so a pixel set
    // further left can only come from the caption.
    for (int32_t x = 0; x < knob_left; ++x) caption += px(x, y) != 0;
  }
  EXPECT_GT(caption, 0) << "the caption is drawn";
  d2_DeleteObj(h);
}

// The last argument of d2_SetObjValue is the reference. Without D2_SF_REFERENCE it is dropped and
// the 60 from opening stays, while minimum, maximum and value are taken in both cases.
TEST_F(D2UiTest, SliderTakesAReferenceValueOnlyWhenItDrawsOne) {
  struct Case {
    uint32_t flags;
    int32_t reference;
  } cases[] = {{D2_SF_HORIZONTAL, 60}, {D2_SF_HORIZONTAL | D2_SF_REFERENCE, 80}};
  for (const Case& c : cases) {
    int32_t h = d2_OpenSlider(100, 100, 200, 10, 120, gfx("SLIDER"), c.flags);
    ASSERT_GE(h, 0);
    EXPECT_EQ(d2_Sliders[h].reference, 60); // half the maximum
    d2_SetObjValue(h, 0, 100, 50, 80);
    EXPECT_EQ(d2_Sliders[h].reference, c.reference) << c.flags;
    EXPECT_EQ(d2_Sliders[h].value, 50);
    EXPECT_EQ(d2_Sliders[h].maximum, 100);
    d2_DeleteObj(h);
  }
}

// With ends of 4 pixels the track covers columns 104 to 303 and the second end starts at 304.
// Value 50 of 100 fills 100 pixels, so the filled look ends at column 204, where the knob is
// centred. Columns 110 and 290 are well away from the 6-pixel knob and show the two track looks.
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
  // As a percentage the text is the value's share of the maximum: 50 of 200 gives 25%.
  d2_SetSliderFlags(h, D2_SF_HORIZONTAL | D2_SF_PERCENT);
  d2_Sliders[h].maximum = 200;
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "25%");
  // A maximum of 0 has no percentage, so the text falls back to the plain number although the flag
  // is still set.
  d2_Sliders[h].maximum = 0;
  d2_SliderText(h, text, sizeof text);
  EXPECT_STREQ(text, "50");
}

// The labels are passed as a count and that many strings, and are kept as one string with a bar
// after each. The value picks a label counting from 0, so 2 gives the third one, "high".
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
  // All 33 are real objects, so the refusal below is due to their number and not to a bad handle.
  for (int32_t& h : handles) h = d2_OpenObj(0, 0, gfx("TOGGLE"));
  EXPECT_EQ(d2_CreateRadioGroup(33, handles[0], handles[1], handles[2], handles[3], handles[4], handles[5],
                                handles[6], handles[7], handles[8], handles[9], handles[10], handles[11], handles[12],
                                handles[13], handles[14], handles[15], handles[16], handles[17], handles[18],
                                handles[19], handles[20], handles[21], handles[22], handles[23], handles[24],
                                handles[25], handles[26], handles[27], handles[28], handles[29], handles[30],
                                handles[31], handles[32]),
            -1);
  EXPECT_EQ(boxes("d2_CreateRadioGroup: Too many objecthandles..."), 1);
  // Groups are handed out from the lowest free slot, so the results run 0, 1, 2 and so on until
  // the table is full and the next call gives -1.
  for (int32_t g = 0; g < D2_MAX_RADIO; g++) EXPECT_EQ(d2_CreateRadioGroup(1, handles[g]), g);
  EXPECT_EQ(d2_CreateRadioGroup(1, handles[8]), -1);
  EXPECT_EQ(boxes("d2_CreateRadioGroup"), 1);
  // Joining a group turns the object into a toggle. A newly made group of one member has no
  // selection yet, shown as -1.
  EXPECT_EQ(d2_GetObj(handles[0])->toggle, 1);
  EXPECT_EQ(d2_RadioGroups[0].selected, -1);
  // Clearing one group in the middle frees its slot, and the next group made gets that same number
  // 3.
  d2_ClearRadioGroup(3);
  EXPECT_EQ(d2_CreateRadioGroup(1, handles[9]), 3);
}

// Key 200 steps back, key 208 steps forward and key 28 confirms. With three members and selection
// 0, the first 200 wraps to 2, then 208 wraps to 0 and goes on to 1, 2 and 0 again. The frames put
// the mouse at 700, 500, far from the members, so that only the keys move the selection.
TEST_F(D2UiTest, RadioKeysWrapAndReturnClicksTheSelection) {
  int32_t a = d2_OpenObj(10, 10, gfx("TOGGLE")), b = d2_OpenObj(50, 10, gfx("TOGGLE"));
  int32_t cancel = d2_OpenTextButton(100, 10, gfx("TBUTTON"), "Cancel");
  // The flag makes a confirmed selection of this button report D2_ID_CANCEL_BUTTON, as checked
  // after the key steps.
  d2_GetObj(cancel)->display_flags |= D2_DF_CANCEL;
  int32_t g = d2_CreateRadioGroup(2, a, b);
  d2_AddToRadioGroup(g, cancel);
  EXPECT_EQ(d2_RadioGroups[g].selected, 0);
  // A member added to a group loses D2_DF_MOUSE.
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
  // The last step left the selection on member 2, the cancel button. Confirming turns the key into
  // a mouse click on it: the button becomes the hovered object, the left button counts as pressed,
  // and the key is set to 0 so that nothing handles it a second time.
  frame(700, 500, 0, 28);
  d2_UpdateRadioGroup(g);
  EXPECT_EQ(d2_ClickId, D2_ID_CANCEL_BUTTON);
  EXPECT_EQ(d2_HoverObj, cancel);
  EXPECT_EQ(inp_Frame.left_pressed, 1);
  EXPECT_EQ(inp_LastKey, 0);
  // The mouse over a member selects it.
  frame(52, 12);
  d2_UpdateRadioGroup(g);
  // The point 52, 12 lies in the second toggle, which covers 30 pixels each way from 50, 10.
  // Hovering alone moves the selection, without a click.
  EXPECT_EQ(d2_RadioGroups[g].selected, 1);
}

TEST_F(D2UiTest, TextButtonsAndRawImagesDraw) {
  int32_t t = d2_OpenTextButton(100, 100, gfx("TBUTTON"), "OK");
  ASSERT_GE(t, 0);
  const d2_Obj* o = d2_GetObj(t);
  EXPECT_EQ(o->height, 20);
  // The width follows the text in the normal font, with 20 pixels added for the pieces around it.
  EXPECT_EQ(o->width, 8 + d2_GetTextWidth("OK", gfx("_FONT")) + 8 + 4);
  uint16_t pixels[4 * 3];
  // Each pixel holds its own index, so a colour read back names the source pixel: row 1, column 3
  // is index 7, or 0x0a07.
  for (int32_t i = 0; i < 12; i++) pixels[i] = uint16_t(0x0a00 + i);
  int32_t r = d2_OpenRawImage(300, 300, 4, 3, pixels);
  ASSERT_GE(r, 0);
  // A raw image has no entry in the archive, so its id is -1. A width of 0 is refused with -1 as a
  // handle.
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
  // Hovering is enough to change the look: the next draw takes the second set of three shapes, and
  // the left edge turns from 0x0101 to 0x0201.
  d2_HoverObj = t;
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawTextButton(t, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(px(100, 100), 0x0201);
  // A raw image drawn at the size of its copy, not at a size given to the object later.
  d2_SetObjWidth(r, 300);
  d2_GetObj(r)->height = 40;
  // Opens the clip that was cut at row 302 above, so that only the size of the copy can limit the
  // draw. Index 11, the last pixel, now appears at 303, 302, and nothing is drawn at column 304 or
  // row 303.
  d2_GetObj(r)->clip_y1 = 600;
  gfx_ClearSurface(d2_WorkSurface);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawRawImage(r, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(px(303, 302), 0x0a0b);
  EXPECT_EQ(px(304, 300), 0);
  EXPECT_EQ(px(300, 303), 0);
}

// A raw image on a list's entry that reaches past the list's bottom draws only inside the
// list: the draw pass cuts it by the windows around it.
TEST_F(D2UiTest, ARawImageOnAnEntryStaysInsideItsList) {
  // The list covers rows 100 to 199. The image starts at row 160 and is 80 high, so its rows 200
  // to 239 are still inside the entry but below the list.
  const int32_t list = d2_OpenWin(100, 100, 200, 100, 0);
  ASSERT_GE(list, 0);
  const int32_t entry = d2_AddSubWin(0, 60, 180, 130, 0, list); // from y 160 to 290
  ASSERT_GE(entry, 0);
  std::vector<uint16_t> pixels(size_t(20) * 80, 0x07e0);
  ASSERT_GE(d2_AddRawImage(10, 0, 20, 80, pixels.data(), entry), 0);
  gfx_ClearSurface(d2_WorkSurface);
  gfx_LockSurface(d2_WorkSurface);
  // The draw pass is called, not d2_DrawRawImage, because the cut by the surrounding windows is
  // part of the pass.
  d2_DrawAllDd();
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(px(115, 160), 0x07e0);
  EXPECT_EQ(px(115, 199), 0x07e0); // the list's last row
  EXPECT_EQ(px(115, 200), 0);      // below the list
  EXPECT_EQ(px(115, 239), 0);
  d2_CloseWin(list);
}

namespace {

// Lets every unreferenced graphic go, as a full budget would.
void drop_all_unreferenced() {
  tb_Ticks.fetch_add(10);
  // With a budget of 0 nothing fits, so the loop drops one graphic after another until none can
  // go. The normal budget is put back because it is global and later tests load graphics too.
  d2_GfxBudget = 0;
  while (d2_DropOneGfx()) {
  }
  d2_GfxBudget = D2_GFX_BUDGET;
}

} // namespace

// A shape of a multi-shape bank: the bank it is drawn from keeps the reference, whatever the id.
TEST_F(D2UiTest, SetObjGfxHoldsTheBankItDrawsFrom) {
  // Shape 7 of the slider is asked for as slider + 7, and the shape number is added once more to
  // the id. Counting references by that id would hold an entry the object does not draw from.
  const int32_t slider = gfx("SLIDER"), button = gfx("BUTTON");
  int32_t h = d2_OpenObj(100, 100, button);
  ASSERT_GE(h, 0);
  d2_SetObjGfx(h, slider + 7); // the id becomes slider + 14, an entry of another bank
  EXPECT_EQ(d2_GetObj(h)->id, slider + 14);
  EXPECT_EQ(d2_GetObj(h)->kind_value, 7);
  // The slider bank gains the one reference, the old button bank gives up its own, and neither the
  // entry the id points at nor the pulldown bank is touched.
  EXPECT_EQ(d2_FileObjs[slider].refcount, 1);
  EXPECT_EQ(d2_FileObjs[button].refcount, 0);
  EXPECT_EQ(d2_FileObjs[slider + 14].refcount, 0);
  EXPECT_EQ(d2_FileObjs[gfx("_BUTTON_PULLDOWN")].refcount, 0);
  drop_all_unreferenced();
  EXPECT_NE(d2_FileObjs[slider].data, nullptr);
  pass();
  // 0x7778 is the colour of shape 7 in the slider bank, so the draw used the right bank and its
  // data outlived the forced drop.
  EXPECT_EQ(px(101, 101), 0x7778);
  d2_DeleteObj(h);
  EXPECT_EQ(d2_FileObjs[slider].refcount, 0);
  EXPECT_EQ(boxes("d2_SubRefcount: invalid refcount!"), 0);
}

// On 1024- and 1152-wide screens a graphic with screen-width variants draws its second or
// third entry: that entry is the one referenced, for buttons, fields and the cursor alike.
TEST_F(D2UiTest, WideScreensHoldTheVariantDrawn) {
  std::vector<gfxw_Entry> e(1);
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "_FONT_SMALL", D2_KIND_FONT, fontw_Build());
  // The three entries must follow each other, because a variant is found by its distance from the
  // base. VBUTTON has seven letters, so name[7] is the closing zero only for the base name, which
  // alone gets D2_GFX_VARIANTS.
  for (const char* name : {"VBUTTON", "VBUTTON_1024", "VBUTTON_1152"})
    gfxw_AddBank(e, name, D2_KIND_SINGLE,
                 d2t_Bank(0, {shpw_Solid(8, 20, 0x0101), shpw_Solid(8, 20, 0x0102), shpw_Solid(4, 20, 0x0103),
                              shpw_Solid(8, 20, 0x0201), shpw_Solid(8, 20, 0x0202), shpw_Solid(4, 20, 0x0203)}),
                 name[7] ? 0 : D2_GFX_VARIANTS);
  // The same arrangement for an animation: name[5] is zero only for VANIM. The two frames have
  // different shapes.
  for (const char* name : {"VANIM", "VANIM_1024", "VANIM_1152"}) {
    shpw_Bank a;
    a.type = 1;
    a.shapes = {shpw_Solid(6, 6, 0x0505), shpw_Solid(6, 6, 0x0606)};
    a.frames = {{0, 1}, {1, 1}};
    gfxw_AddBank(e, name, D2_KIND_ANIM, shpw_Build(a), name[5] ? 0 : D2_GFX_VARIANTS);
  }
  ASSERT_EQ(reopen(e, 1024, 768), 1);
  const int32_t button = gfx("VBUTTON"), anim = gfx("VANIM");
  // One row for each kind of user: make takes the reference and returns a handle, draw uses the
  // graphic, and undo gives the reference back. The lambdas capture nothing, so they fit plain
  // function pointers.
  struct Case {
    const char* what;
    int32_t graphic;
    int32_t (*make)(int32_t graphic);
    void (*draw)(int32_t handle);
    void (*undo)(int32_t handle);
  };
  const Case cases[] = {
      {"text button", button, [](int32_t g) { return d2_OpenTextButton(10, 10, g, "OK"); },
       [](int32_t h) {
         gfx_LockSurface(d2_WorkSurface);
         d2_DrawTextButton(h, d2_WorkSurface);
         gfx_UnlockSurface(d2_WorkSurface);
       },
       [](int32_t h) { d2_DeleteObj(h); }},
      {"input field", button, [](int32_t g) { return d2_OpenInputIconGfx(10, 10, g, D2_FF_NUMBER); },
       [](int32_t) { pass(); }, [](int32_t h) { d2_DeleteObj(h); }},
      {"cursor", anim,
       [](int32_t g) {
         // The cursor is set, not opened, so its slot number stands in as the handle. Its draw and
         // undo steps ignore that number.
         d2_SetMouseCursor(0, g);
         return d2_MouseCursorSlot();
       },
       [](int32_t) { d2_DrawMouseCursor(0, 0); }, [](int32_t) { d2_SetMouseCursor(0, 0); }},
  };
  for (const Case& c : cases) {
    int32_t h = c.make(c.graphic);
    ASSERT_GE(h, 0) << c.what;
    EXPECT_EQ(d2_FileObjs[c.graphic].refcount, 0) << c.what;
    EXPECT_EQ(d2_FileObjs[c.graphic + 1].refcount, 1) << c.what;
    // Dropping comes between making and drawing. If the base entry held the reference, the
    // variant's data would be gone by the time the draw needs it.
    drop_all_unreferenced();
    EXPECT_NE(d2_FileObjs[c.graphic + 1].data, nullptr) << c.what;
    c.draw(h);
    c.undo(h);
    EXPECT_EQ(d2_FileObjs[c.graphic + 1].refcount, 0) << c.what;
  }
  EXPECT_EQ(boxes("d2_SubRefcount: invalid refcount!"), 0);
}
