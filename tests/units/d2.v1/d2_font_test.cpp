// Font text drawing with the glyph-coded font (glyphs 6 × 10, advance 6; letter spacing 2,
// word spacing 8 for "_FONT"): spacing, forced breaks, long words, full word tables,
// measuring without a surface, the box kept on the screen.
#include "d2_fixture.h"

namespace {

using D2Font = D2Test;

int32_t code_at(int32_t x, int32_t y) { return fontw_GlyphCode(D2Test::px(x, y)); }

// The codes of glyphs whose left edge lies on row y, with their x.
std::vector<std::pair<int32_t, int32_t>> glyphs_on(int32_t y) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t prev = -1;
  for (int32_t x = 0; x < 800; x++) {
    int32_t c = code_at(x, y);
    if (c >= 0 && (c != prev || (out.size() && x - out.back().first >= 6))) out.push_back({x, c});
    prev = c;
  }
  return out;
}

TEST_F(D2Font, WidthsFollowBearingAdvanceAndSpacing) {
  struct Case {
    const char* text;
    int32_t font, width;
  } cases[] = {
      {"ab", E_FONT, 6 + 2 + 6 + 2 + 2},
      {"a~b", E_FONT, 18},
      {"a b", E_FONT, 8 + 16 + 8 + 2},   // a blank adds its advance and the word spacing
      {"ab", E_FONT_SMALL, 7 - 1 + 7 + 2}, // from the second character on, minus the bearing
      {"a b", E_FONT_SMALL, 7 + (7 - 1 + 4) + 7 + 2},
      {"", E_FONT, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(d2_GetTextWidth(c.text, c.font), c.width) << c.text;
}

TEST_F(D2Font, ABlankIsOneWordSpacingNotAGlyph) {
  d2_SetFont(E_FONT);
  gfx_LockSurface(d2_WorkSurface);
  EXPECT_EQ(d2_DrawTextLine(100, 50, d2_WorkSurface, "a b", 0), 10);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(code_at(100, 52), 'a');
  EXPECT_EQ(code_at(108 + 8, 52), 'b');
  for (int32_t x = 106; x < 116; x++) EXPECT_EQ(code_at(x, 52), -1) << x;
  EXPECT_EQ(d2_TextMeasure.width, 24);
}

TEST_F(D2Font, ForcedBreaksLongWordsAndFullLines) {
  d2_SetFont(E_FONT);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawText(0, 0, 400, 100, d2_WorkSurface, "ab~ cd", 0);
  d2_DrawText(0, 100, 50, 100, d2_WorkSurface, "abcdefghijkl", 0); // a word wider than its box
  std::string many;
  for (int32_t i = 0; i < 40; i++) many += "e ";
  int32_t h = d2_DrawText(0, 300, 790, 100, d2_WorkSurface, many.c_str(), 0);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(code_at(0, 2), 'a');
  EXPECT_EQ(code_at(8, 2), 'b');
  EXPECT_EQ(code_at(16, 2), -1); // the '~' is not drawn
  EXPECT_EQ(code_at(0, 12), 'c');
  EXPECT_EQ(code_at(0, 102), 'a');
  auto first = glyphs_on(102), second = glyphs_on(112);
  EXPECT_EQ(first.size(), 6u);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0], std::make_pair(0, int32_t('g')));
  EXPECT_EQ(h, 30); // 16 + 16 + 8 words
  EXPECT_EQ(glyphs_on(302).size(), 16u);
}

TEST_F(D2Font, HugeWordsAndDashBreaks) {
  d2_SetFont(E_FONT);
  std::string huge(400, 'w');
  int32_t h = d2_DrawText(0, 0, 200, 100, nullptr, huge.c_str(), 0);
  EXPECT_GT(h, 0);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawText(0, 0, 60, 100, d2_WorkSurface, "aa bbb-ccc", 0);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(code_at(0, 2), 'a');
  EXPECT_EQ(code_at(24, 2), 'b'); // the head "bbb-" stays on the line
  EXPECT_EQ(code_at(48, 2), '-');
  EXPECT_EQ(code_at(0, 12), 'c');
}

TEST_F(D2Font, MeasuringDrawsNothing) {
  d2_SetFont(E_FONT);
  int32_t h = d2_DrawText(20, 30, 100, 50, nullptr, "abc def ghi jkl", D2_TF_CENTRE);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(d2_TextMeasure.height, 20);
  EXPECT_EQ(d2_TextMeasure.top, 30);
  EXPECT_GT(d2_TextMeasure.width, 50);
  EXPECT_GT(d2_TextMeasure.left, 20);
  for (int32_t x = 0; x < 200; x++) ASSERT_EQ(px(x, 32), 0);
}

TEST_F(D2Font, BackdropBoxIsMovedOntoTheScreen) {
  d2_SetFont(E_FONT);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawText(780, 595, 100, 20, d2_WorkSurface, "ab", D2_TF_BACKDROP_INSIDE);
  gfx_UnlockSurface(d2_WorkSurface);
  EXPECT_EQ(code_at(700, 591), 'a');
  EXPECT_EQ(code_at(708, 599), 'b');
}

// A backdrop darkens the surface the text goes to: the texture where that is the work
// surface, the shape layer's darkening on any other surface; the screen is left alone then.
TEST_F(D2Font, BackdropLandsOnTheSurfaceDrawn) {
  d2_SetFont(E_FONT);
  auto white = [](int32_t, int32_t) { return uint16_t(0xFFFF); };
  gfx_Surface t = {};
  t.width = 200, t.height = 100;
  gfx_Surface* own = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
  ASSERT_NE(own, nullptr);
  struct Case {
    gfx_Surface* target;
  } cases[] = {{d2_WorkSurface}, {own}};
  for (const Case& c : cases) {
    fill(d2_WorkSurface, white);
    fill(own, white);
    gfx_LockSurface(c.target);
    d2_DrawText(20, 20, 100, 20, c.target, "ab", D2_TF_BACKDROP);
    gfx_UnlockSurface(c.target);
    gfx_Surface* other = c.target == own ? d2_WorkSurface : own;
    // Inside the text's box, between the glyphs' ink: darkened on the target only.
    int32_t r, g, b;
    dd_UnpackRGB(px(26, 25, c.target), &r, &g, &b);
    EXPECT_LT(r, 200) << (c.target == own ? "own" : "work");
    EXPECT_EQ(px(26, 25, other), 0xFFFF);
  }
  gfx_FreeSurface(own);
}

// The font in use is the bank of the current font entry, and that bank is never dropped: after
// an object pass (which goes back to "_FONT") and on a wide screen, where a font with screen-width
// variants draws from its second entry.
TEST_F(D2Font, TheCurrentFontBankStaysLoaded) {
  auto drop_all = [] {
    tb_Ticks.fetch_add(10);
    d2_GfxBudget = 0;
    while (d2_DropOneGfx()) {
    }
    d2_GfxBudget = D2_GFX_BUDGET;
  };
  auto draws = [] {
    gfx_LockSurface(d2_WorkSurface);
    d2_DrawTextLine(0, 0, d2_WorkSurface, "A", 0);
    gfx_UnlockSurface(d2_WorkSurface);
    return fontw_GlyphCode(px(1, 1)) == 'A';
  };
  d2_SetFont(E_FONT_SMALL);
  pass();
  EXPECT_EQ(d2_FontEntry, E_FONT);
  EXPECT_EQ(static_cast<void*>(d2_FontBank), d2_GetGfx(d2_FontEntry));
  drop_all();
  EXPECT_NE(d2_FileObjs[E_FONT].data, nullptr);
  EXPECT_TRUE(draws());

  std::vector<gfxw_Entry> e = d2t_Entries();
  const int32_t wide = int32_t(e.size());
  gfxw_AddBank(e, "WIDEFONT", D2_KIND_FONT, fontw_Build(), D2_GFX_VARIANTS);
  gfxw_AddBank(e, "WIDEFONT_1024", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "WIDEFONT_1152", D2_KIND_FONT, fontw_Build());
  ASSERT_EQ(reopen(e, 1024, 768), 1);
  d2_SetFont(wide);
  EXPECT_EQ(static_cast<void*>(d2_FontBank), d2_FileObjs[wide + 1].data);
  drop_all();
  EXPECT_NE(d2_FileObjs[wide + 1].data, nullptr);
  EXPECT_TRUE(draws());
}

} // namespace
