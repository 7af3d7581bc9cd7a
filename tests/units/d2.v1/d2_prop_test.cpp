// Object property accessors: the stepped number range, size factors, showing whole windows,
// values of toggles, fonts and their spacing.
#include "d2_fixture.h"

namespace {

using D2Prop = D2Test;

// The maximum is rounded down to a multiple of the step and held to 25 steps counted from 0, but
// never below the minimum. A span of 2499 gives step 100 and 2599 gives step 200, yet both end at
// 2400. The value is rounded down too, 567 to 500, and raised to the minimum; D2_IF_NO_VALUE lets
// -1 stand.
TEST(D2Steps, StepTable) {
  struct Case {
    int32_t lo, hi, value;
    uint32_t flags;
    int32_t step, want_hi, want_value;
  } cases[] = {
      {0, 1234, 567, D2_IF_STEPPED, 100, 1200, 500},
      {0, 130000, 1, D2_IF_STEPPED, 10000, 130000, 0},
      {0, 3000, 0, D2_IF_STEPPED, 200, 3000, 0},
      {0, 6000, 0, D2_IF_STEPPED, 500, 6000, 0},
      {0, 40000, 0, D2_IF_STEPPED, 2000, 40000, 0},
      {0, 2600, 0, D2_IF_STEPPED, 200, 2600, 0},
      {0, 2499, 0, D2_IF_STEPPED, 100, 2400, 0},
      {0, 2599, 0, D2_IF_STEPPED, 200, 2400, 0},
      {10, 90, 5, D2_IF_STEPPED, 1, 25, 10},        // 80 steps: 25 steps from 0
      {200, 299, 250, D2_IF_STEPPED, 1, 200, 250},  // never below the minimum
      {0, 99, -1, D2_IF_STEPPED | D2_IF_NO_VALUE, 1, 25, -1},
      {50, 550, -1, D2_IF_STEPPED, 50, 550, 50},
  };
  for (const Case& c : cases) {
    // The step depends on the span, not the maximum: 10 to 90 counts as 80.
    EXPECT_EQ(d2_StepFor(c.hi - c.lo), c.step) << c.hi;
    int32_t lo = c.lo, hi = c.hi, v = c.value;
    d2_StepRange(&lo, &hi, &v, c.flags);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.want_hi) << c.lo << ".." << c.hi;
    EXPECT_EQ(v, c.want_value) << c.lo << ".." << c.hi;
  }
}

TEST_F(D2Prop, ScaleChangesTheSize) {
  int32_t h = d2_OpenObj(0, 0, E_SINGLE);
  d2_SetObjScale(h, 2);
  EXPECT_EQ(d2_GetObj(h)->width, 200);
  EXPECT_EQ(d2_GetObj(h)->height, 100);
  // A negative factor divides, and always from the graphic's own 100 by 50, not the current size:
  // 100 / 3 = 33 and 50 / 3 = 16.
  d2_SetObjScale(h, -3);
  EXPECT_EQ(d2_GetObj(h)->width, 33);
  EXPECT_EQ(d2_GetObj(h)->height, 16);
  // Factor 1 is stored but does not bring the original size back.
  d2_SetObjScale(h, 1);
  EXPECT_EQ(d2_GetObj(h)->width, 33);
  EXPECT_EQ(d2_GetObj(h)->scale, 1);
  int32_t t = d2_OpenText(0, 0, "abc");
  int32_t before = d2_GetObj(t)->width;
  d2_SetObjScale(t, 4); // no graphic size
  EXPECT_EQ(d2_GetObj(t)->width, before);
  EXPECT_EQ(d2_GetObj(t)->scale, 0);
  int32_t w, ht;
  EXPECT_EQ(d2_GetGfxSize(-1, &w, &ht), 0);
  d2_SetObjScale(-1, 2);
}

TEST_F(D2Prop, ShowingAWindowShowsEverythingInside) {
  int32_t outer = d2_OpenWin(0, 0, 300, 300, 0);
  int32_t a = d2_AddObj(0, 0, E_SINGLE, outer);
  int32_t inner = d2_AddSubWin(0, 100, 100, 100, 0, outer);
  int32_t b = d2_AddObj(0, 0, E_SINGLE, inner);
  // Hiding goes through the placeholder and down into the nested window, reaching its placeholder
  // and objects.
  d2_ShowObj(d2_Wins[outer].placeholder, 0);
  for (int32_t h : {d2_Wins[outer].placeholder, a, d2_Wins[inner].placeholder, b}) EXPECT_TRUE(d2_GetObj(h)->hidden);
  int32_t c = d2_AddObj(0, 0, E_SINGLE, inner); // takes the window's hidden state
  EXPECT_TRUE(d2_GetObj(c)->hidden);
  d2_ShowObj(d2_Wins[outer].placeholder, 1);
  EXPECT_FALSE(d2_GetObj(b)->hidden);
}

TEST_F(D2Prop, ValuesOfTogglesAndOthers) {
  int32_t h = d2_OpenObj(0, 0, E_BUTTON);
  EXPECT_EQ(d2_GetObjValue(h), -1);
  d2_GetObj(h)->toggle = 1;
  // Reads back as 1, so the higher bit is not part of the value.
  d2_SetObjValue(h, 0x101);
  EXPECT_EQ(d2_GetObjValue(h), 1);
  EXPECT_EQ(d2_GetObj(h)->highlighted, 1);
  EXPECT_EQ(d2_GetObjValue(-1), -1);
  // One past 510, the highest handle an object can get.
  EXPECT_EQ(d2_GetObjValue(511), -1);
  d2_SetObjValue(-1, 1);
}

TEST_F(D2Prop, FontsSetTheirSpacing) {
  struct Case {
    int32_t entry;
    int32_t word;
  } cases[] = {{E_FONT, 8}, {E_FONT_SMALL, 4}, {E_FONT_BIG, 8}};
  for (const Case& c : cases) {
    ASSERT_NE(d2_SetFont(c.entry), nullptr);
    EXPECT_EQ(d2_FontEntry, c.entry);
    EXPECT_EQ(d2_WordSpacing, c.word);
    EXPECT_EQ(d2_LetterSpacing, 2);
    EXPECT_EQ(d2_LineHeight, 10);
  }
  // A graphic that is no font is refused, and the last font from the loop stays selected.
  EXPECT_EQ(d2_SetFont(E_SINGLE), nullptr);
  EXPECT_EQ(d2_FontEntry, E_FONT_BIG);
  int32_t w = d2_OpenWin(0, 0, 100, 100, 0);
  // A window's placeholder passes the font on to the window itself.
  d2_SetObjFont(d2_Wins[w].placeholder, E_FONT_SMALL);
  EXPECT_EQ(d2_Wins[w].font, E_FONT_SMALL);
}

} // namespace
