// The portrait card the cutscenes and the court's dialogs draw through the game's hook: drawn
// from the demo data's graphics, its frame lit or not, drawn again in place of itself.
#include "panels/ob_portrait.h"

#include <gtest/gtest.h>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_hooks.h"
#include "tests/fixtures/model_records.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_widget.h"

namespace {

struct PortraitHook : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(reopen_on(VOBRA_GAMEDATA_BASE));
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetHooks();
  }
  void TearDown() override {
    gm_ResetHooks();
    gm_ClearCharacters();
    gm_Reset();
    D2Test::TearDown();
  }
  static int InUse() {
    int n = 0;
    for (int32_t i = 0; i < D2_MAX_OBJS; ++i) n += d2_Objs[i].in_use ? 1 : 0;
    return n;
  }
};

TEST_F(PortraitHook, TheInstalledHookDrawsACardLitOrNotAndAgainInItsOwnPlace) {
  EXPECT_EQ(gm_Hook.ob_PortraitCard(0, 1, 0, 0, 0), 0); // the default draws nothing
  ob_InstallHooks();
  gm_Character* p = fx_Person(3, 7);
  const int32_t window = d2_OpenWin(0, 0, 400, 300, 0);
  ASSERT_GE(window, 0);
  const int empty = InUse();
  ASSERT_EQ(gm_Hook.ob_PortraitCard(window, p->id, 40, 20, 1), 1);
  const int one = InUse();
  EXPECT_GT(one, empty + 1); // the frame, the portrait and more
  int lit = 0, frames = 0;
  for (int32_t i = 0; i < D2_MAX_OBJS; ++i)
    if (d2_Objs[i].in_use && d2_Objs[i].ref_entry == OB_GFX_KARTE) ++frames, lit += d2_Objs[i].highlighted;
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(lit, 1);
  // Again at its place, unlit: one card still; at another place a second one.
  ASSERT_EQ(gm_Hook.ob_PortraitCard(window, p->id, 40, 20, 0), 1);
  EXPECT_EQ(InUse(), one);
  lit = 0;
  for (int32_t i = 0; i < D2_MAX_OBJS; ++i)
    if (d2_Objs[i].in_use && d2_Objs[i].ref_entry == OB_GFX_KARTE) lit += d2_Objs[i].highlighted;
  EXPECT_EQ(lit, 0);
  ASSERT_EQ(gm_Hook.ob_PortraitCard(window, p->id, 240, 20, 0), 1);
  EXPECT_EQ(InUse(), 2 * one - empty);
  // Nobody, or no window: nothing drawn.
  EXPECT_EQ(gm_Hook.ob_PortraitCard(window, 999999, 40, 120, 0), 0);
  EXPECT_EQ(gm_Hook.ob_PortraitCard(-1, p->id, 40, 120, 0), 0);
  EXPECT_EQ(InUse(), 2 * one - empty);
  // The window closed with its cards: a card drawn afterwards into a new window is whole.
  d2_CloseWin(window);
  const int32_t next = d2_OpenWin(0, 0, 400, 300, 0);
  ASSERT_GE(next, 0);
  const int base = InUse();
  ASSERT_EQ(gm_Hook.ob_PortraitCard(next, p->id, 40, 20, 0), 1);
  EXPECT_EQ(InUse(), base + one - empty);
  d2_CloseWin(next);
}


// The favour slider under a named card: its track alone, no knob with the value on it, so
// nothing of it reaches the row a dialog writes below the card (the frame's height + 43).
TEST_F(PortraitHook, TheFavourSliderUnderANamedCardLeavesTheRowBelowItFree) {
  ob_InstallHooks();
  gm_Character* p = fx_Person(3, 4);
  const int32_t window = d2_OpenWin(0, 0, 400, 300, 0);
  ASSERT_GE(window, 0);
  PortraitCard card{};
  card.person = p->slot;
  constexpr int32_t x = 40, y = 20;
  ASSERT_EQ(ob_DrawPortraitText(x, y, 'E', &card, 0, window), 0);
  ASSERT_GE(card.slider, 0);
  d2_SetObjValue(card.slider, 0, 100, 57, 0); // a favour of two digits
  int32_t fw = 0, fh = 0;
  ob_GfxSize(OB_GFX_KARTE, &fw, &fh);
  ASSERT_GT(fh, 0);
  fill(d2_WorkSurface, [](int32_t, int32_t) -> uint16_t { return 0x0421; });
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawSlider(card.slider, d2_WorkSurface);
  gfx_UnlockSurface(d2_WorkSurface);
  int drawn = 0, below = 0;
  for (int32_t row = y + fh + 20; row < y + fh + 70; ++row)
    for (int32_t col = x - 20; col < x + fw + 20; ++col)
      if (px(col, row) != 0x0421) ++drawn, below += row >= y + fh + 43 ? 1 : 0;
  EXPECT_GT(drawn, 0);   // the track is there
  EXPECT_EQ(below, 0);   // and nothing below it
  d2_CloseWin(window);
}

} // namespace
