// The mouse cursor with its shadow and the items carried at the pointer.
#include "tests/units/d2.v1/d2_fixture.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_cursor.h"

namespace {

constexpr uint16_t CURSOR = 0x1234, WHITE = 0xffff;

// Each test gets an archive of its own in place of the one D2Test::SetUp opened: a solid 10 by 10
// cursor in one colour, so a single pixel tells cursor, shadow and white ground apart.
struct CursorTest : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here.
    if (HasFatalFailure()) return;
    d2_Close();
    std::vector<gfxw_Entry> e;
    gfxw_Entry dummy;
    dummy.name = "DUMMY";
    e.push_back(dummy);
    gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
    gfxw_AddBank(e, "_FONT_SMALL", D2_KIND_FONT, fontw_Build());
    gfxw_AddBank(e, "_MOUSE_CURSOR", D2_KIND_MULTI, d2t_Bank(0, {shpw_Solid(10, 10, CURSOR)}));
    ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), gfxw_Build(e)));
    ASSERT_EQ(open(800, 600), 1);
    inp_Reset();
    d2_ResetMouseCursor();
    ASSERT_EQ(d2_OpenMouseCursor(), 1);
  }
  void TearDown() override {
    d2_CloseMouseCursor();
    inp_Reset();
    D2Test::TearDown();
  }
  static uint16_t white(int32_t, int32_t) { return WHITE; }
  // Clears the whole input frame first, so that only the position and the left button differ
  // between draws.
  static void draw(int32_t x, int32_t y, int32_t held) {
    fill(d2_WorkSurface, white);
    inp_Frame = {};
    inp_Frame.x = int16_t(x), inp_Frame.y = int16_t(y);
    inp_Frame.left_held = held;
    d2_DrawMouseCursor(0, 0);
  }
};

TEST_F(CursorTest, SeventhItemRefusedAndAmountsAdd) {
  for (int32_t entry = 10; entry < 17; entry++) d2_AddMouseItem(entry, 1);
  EXPECT_EQ(d2_CountMouseItems(), 6);
  // Entries 10 to 15 fill the six slots, and 16 finds none left.
  for (const d2_MouseItemRec& item : d2_MouseItem) EXPECT_NE(item.entry, 16);
  d2_AddMouseItem(12, 4);
  d2_AddMouseItem(13, 0); // nothing
  EXPECT_EQ(d2_MouseItem[2].amount, 5);
  EXPECT_EQ(d2_MouseItem[3].amount, 1);
  d2_AddMouseItem(12, INT32_MAX); // saturates instead of wrapping
  EXPECT_EQ(d2_MouseItem[2].amount, INT32_MAX);
  // The other items keep their slots: 11 lay in slot 1, and 20 is then found there.
  d2_SetMouseItem(11, 0); // frees the slot, which the next kind takes
  EXPECT_EQ(d2_CountMouseItems(), 5);
  d2_SetMouseItem(20, 7);
  EXPECT_EQ(d2_MouseItem[1].entry, 20);
  EXPECT_EQ(d2_MouseItem[1].amount, 7);
  d2_ClearMouseItems();
  EXPECT_EQ(d2_CountMouseItems(), 0);
}

TEST_F(CursorTest, ShadowStaysWhileTheLeftButtonIsHeld) {
  for (int32_t held : {0, 1}) {
    SCOPED_TRACE(held);
    draw(100, 100, held);
    // Holding the button moves the cursor one left and one down, to (99, 101), which uncovers
    // (100, 100).
    int32_t cx = 100 - held, cy = 100 + held;
    EXPECT_EQ(px(cx, cy), CURSOR);
    EXPECT_EQ(px(cx + 9, cy + 9), CURSOR);
    if (held) {
      EXPECT_EQ(px(100, 100), WHITE);
    }
    // The shadow covers (106, 106) ... (115, 115) either way.
    uint16_t shadow = px(115, 115);
    EXPECT_NE(shadow, WHITE);
    EXPECT_NE(shadow, CURSOR);
    EXPECT_EQ(px(112, 106), shadow);
    EXPECT_EQ(px(116, 116), WHITE);
    EXPECT_EQ(px(105, 112), WHITE);
  }
}

TEST_F(CursorTest, HiddenCursorDrawsNothing) {
  d2_CursorHidden = 1;
  draw(100, 100, 0);
  EXPECT_EQ(px(100, 100), WHITE);
  EXPECT_EQ(px(112, 112), WHITE);
}

} // namespace
