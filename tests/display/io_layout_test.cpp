// Text layout: alignment, line ends, inline buttons, justified and hyphenated lines, tabs,
// colours, the line-start table and auto-sized windows. The test font draws glyph c as a
// 6 x 10 block of its own colour, 8 pixels apart; the window's text starts at (104, 104).
#include "tests/display/io_fixture.h"

namespace {

constexpr int32_t LEFT = 104, TOP = 104, RIGHT = 396, ROW = TOP + 1, LINE = 10;

struct AlignCase {
  const char* text;
  int32_t a_x;
};

} // namespace

TEST_F(IoTest, AlignmentCodes) {
  const AlignCase cases[] = {
      {"abc", LEFT},
      {"$Rabc", RIGHT - 26},
      {"$Zabc", LEFT + (RIGHT - LEFT - 26) / 2},
      {"$3Tabc", LEFT + 9 * 10}, // three tab units of "M" (10 pixels)
      {"$2>abc", LEFT + 2 * 2 * 10},
      {"$Qabc", LEFT + 8}, // the unknown code's letter begins the word
  };
  for (const AlignCase& c : cases) {
    clear(win);
    d2_CurrentWin = win;
    ASSERT_EQ(io_Text(c.text), 0);
    draw(win);
    EXPECT_EQ(glyph_x('a', ROW), c.a_x) << c.text;
  }
  EXPECT_EQ(glyph_x('Q', ROW), LEFT);
  clear(win);
  d2_CurrentWin = win;
  io_Text("%N %Y");
  draw(win);
  EXPECT_EQ(glyph_x('N', ROW), LEFT);
  EXPECT_GT(glyph_x('Y', ROW), LEFT);
}

TEST_F(IoTest, LineEndsAndInlineButtonHeight) {
  struct Case {
    const char* text;
    int32_t b_row;
  } cases[] = {
      {"a$Ab", TOP + LINE},
      {"a$2Ab", TOP + 2 * LINE},
      {"a$9Ab", TOP + LINE},
      {"a$Nb", TOP + LINE * 3 / 2},
      {"a$Yb", TOP + LINE / 2},
      {"%ia[OK] a$Ab", TOP + IOT_BUTTON_H + 7},
  };
  for (const Case& c : cases) {
    clear(win);
    d2_CurrentWin = win;
    ASSERT_EQ(io_Text(c.text), 0);
    draw(win);
    EXPECT_EQ(glyph_y('b'), c.b_row) << c.text;
  }
}

TEST_F(IoTest, JustifiedLinesSpreadButNotTheLast) {
  std::string t = "$B";
  for (int i = 0; i < 12; i++) t += "ab ";
  ASSERT_EQ(io_Text(t.c_str()), 0);
  draw(win);
  int32_t last_b = -1;
  for (int32_t x = 0; x < 800; x++)
    if (px(x, ROW) == fontw_GlyphColour('b')) last_b = x;
  EXPECT_EQ(last_b, RIGHT - 18 + 8 + 5); // the eleventh word ends at the right edge
  EXPECT_EQ(glyph_x('a', ROW + LINE), LEFT); // the twelfth stands alone, unspread
  EXPECT_EQ(glyph_x('b', ROW + LINE), LEFT + 8);
}

TEST_F(IoTest, HyphenationAtTildeAndDash) {
  int32_t narrow = d2_OpenWin(100, 100, 60, 100, D2_WF_TEXT);
  ASSERT_GE(narrow, 0);
  d2_CloseWin(win);
  d2_CurrentWin = narrow;
  ASSERT_EQ(io_Text("aaaa~bbbb"), 0);
  draw(narrow);
  EXPECT_EQ(glyph_x('-', ROW), LEFT + 32); // the break point drawn as a hyphen
  EXPECT_EQ(glyph_x('b', ROW + LINE), LEFT);
  clear(narrow);
  d2_CurrentWin = narrow;
  io_Text("cc~dd");
  draw(narrow);
  EXPECT_EQ(glyph_x('~', ROW), -1); // an unused break point is not drawn
  EXPECT_EQ(glyph_x('d', ROW), LEFT + 16);
}

TEST_F(IoTest, ColoursAndLiteralCharacters) {
  ASSERT_EQ(io_Text("$5FFa $9FFb"), 0);
  draw(win);
  EXPECT_EQ(px(LEFT, ROW), uint16_t(dd_PackRGB(255, 255, 255)));
  EXPECT_GT(glyph_x('b', ROW), LEFT);
  // A chat line: the codes around the typed text act, the typed ones are shown.
  clear(win);
  d2_CurrentWin = win;
  ASSERT_EQ(io_Text("$9FF %s$A", {io_Str("5% $Ax")}), 0);
  EXPECT_STREQ(text(), "$9FF 5\x16 \x15" "Ax$A");
  draw(win);
  EXPECT_EQ(glyph_x('5', ROW), LEFT);
  EXPECT_GT(glyph_x(IO_CHAR_PERCENT, ROW), LEFT);
  EXPECT_GT(glyph_x('$', ROW), LEFT);
  EXPECT_GT(glyph_x('A', ROW), LEFT);
  EXPECT_EQ(glyph_y('x'), TOP); // no line end inside the typed text
}

TEST_F(IoTest, LineStartTableAndAutoHeight) {
  int32_t w = d2_OpenWin(100, 100, 300, 50, D2_WF_TEXT | D2_WF_AUTO_HEIGHT);
  ASSERT_GE(w, 0);
  d2_CurrentWin = w;
  ASSERT_EQ(io_Text("a$Ab$Ac"), 0);
  draw(w);
  EXPECT_EQ(d2_WinLineStart(w, 0), 0);
  EXPECT_EQ(d2_WinLineStart(w, 1), 3);
  EXPECT_EQ(d2_WinLineStart(w, 2), 6);
  EXPECT_EQ(d2_WinLineStart(w, 3), -1);
  EXPECT_EQ(d2_Wins[w].height, 4 + 2 * LINE + LINE - 8 + 4);
}

TEST_F(IoTest, LongLinesLoseNoWordsAndButtonsAreEqualised) {
  int32_t wide = d2_OpenWin(50, 100, 700, 100, D2_WF_TEXT);
  ASSERT_GE(wide, 0);
  d2_CurrentWin = wide;
  std::string t;
  for (int i = 0; i < 36; i++) t += "a ";
  t += "z";
  ASSERT_EQ(io_Text(t.c_str()), 0);
  draw(wide);
  EXPECT_EQ(glyph_x('a', ROW), 54);
  EXPECT_GE(glyph_y('z'), TOP); // past the 33 entries of one line buffer, still drawn

  d2_CurrentWin = win;
  ASSERT_EQ(io_Text("%ia[A] %in[Abbrechen]"), 0);
  const d2_Win& wr = d2_Wins[win];
  ASSERT_EQ(wr.object_count, 2);
  for (int i = 0; i < 2; i++) EXPECT_EQ(d2_GetObj(wr.objects[i])->width, 128);
  EXPECT_TRUE(d2_GetObj(wr.objects[1])->display_flags & D2_DF_CANCEL);
}

// Widening short buttons to the common width moves the ones after them on the same row, so
// none covers the one before it (and its label); one that would pass the right margin goes
// below, to the left margin.
TEST_F(IoTest, EqualisedButtonsKeepTheirGapsAndMargins) {
  struct Case {
    const char* text;
    bool no_below; // the second button on a row of its own
  };
  const Case cases[] = {
      {"ab %ia[Yes] %in[No]", false},
      {"abcdefghijklmnop %ia[Yes] %in[No]", true},
  };
  for (const Case& c : cases) {
    clear(win);
    d2_CurrentWin = win;
    ASSERT_EQ(io_Text(c.text), 0);
    draw(win);
    const d2_Win& w = d2_Wins[win];
    ASSERT_EQ(w.object_count, 2) << c.text;
    const d2_Obj* yes = d2_GetObj(w.objects[0]);
    const d2_Obj* no = d2_GetObj(w.objects[1]);
    for (const d2_Obj* o : {yes, no}) EXPECT_LE(o->x + o->width, RIGHT) << c.text;
    if (c.no_below) {
      EXPECT_EQ(no->x, LEFT) << c.text;
      EXPECT_GE(no->y, yes->y + yes->height) << c.text;
    } else {
      EXPECT_EQ(no->y, yes->y) << c.text;
      EXPECT_GT(no->x, yes->x + yes->width) << c.text;
    }
  }
  clear(win);
  d2_CurrentWin = win;
  ASSERT_EQ(io_Text("ab$A%ia[Ok]"), 0);
  draw(win);
  EXPECT_EQ(d2_GetObj(d2_Wins[win].objects[0])->x, LEFT); // a row of its own starts at the left margin
}
