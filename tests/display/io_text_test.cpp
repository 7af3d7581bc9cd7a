// Code expansion into a window and into a buffer.
#include "tests/display/io_fixture.h"

#include <string>

#include "gamestate/eval_preis.h"
#include "gamestate/gm_date.h"

namespace {

using std::string;

// The same text and arguments are expanded twice, once into a window and once into a buffer,
// because the two differ in grouping digits and in some codes.
struct Case {
  const char* text;
  std::vector<io_Arg> args;
  string window;
  const char* buffer; // null: as in the window
};

// Both records live outside cases() because the rows hold arguments made from their addresses and
// are used after it has returned.
gm_GebaeudeInst g_geb;
gm_Date g_date;

std::vector<Case> cases() {
  g_geb = {};
  g_geb.prototype = IOTW_GEB;
  // snprintf turns %% into one percent sign, so the stored name is Gut%s$A. The %G rows expect its
  // % as \x16 and its $ as \x15, which shows that codes inside inserted names are not expanded
  // again.
  snprintf(g_geb.name, sizeof g_geb.name, "Gut%%s$A");
  g_date = {};
  g_date.round = 5;
  return {
      {"%i", {io_Int(1234567)}, "1.234.567", "1234567"},
      {"%i", {io_Int(-1234)}, "-1.234", "-1234"},
      {"%3i", {io_Int(5)}, "005", nullptr},
      {"%4i", {io_Int(12)}, "0.012", "0012"},
      {"%I", {io_Int(1234567)}, "1234567", "1.234.567"},
      {"%I", {io_Int(-1234)}, "-1234", "-1.234"},
      {"%%", {}, "\x16", nullptr},
      {"%a", {io_Int(5)}, "5\x14", nullptr},
      {"$a", {}, "\x14", nullptr},
      {"%f", {io_Float(2.25)}, "2.25", "2"},
      {"%f3", {io_Float(2.25)}, "2.250", nullptr},
      {"%i %s", {io_Int(1), io_Id(IOTW_NOUN_M)}, "1 Apfel", nullptr},
      {"%i %s", {io_Int(2), io_Id(IOTW_NOUN_M)}, "2 \xc4pfel", nullptr},
      {"%i %s", {io_Int(0), io_Id(IOTW_NOUN_M)}, "0 \xc4pfel", nullptr},
      {"%I %s", {io_Int(2), io_Id(IOTW_NOUN_M)}, "2 Apfel", "2 \xc4pfel"},
      {"%S", {io_Id(IOTW_NOUN_M)}, "\xc4pfel", nullptr},
      {"%2s", {io_Id(IOTW_NOUN_S)}, "Schwertes", nullptr},
      {"%b%s", {io_Id(IOTW_NOUN_M)}, "der Apfel", nullptr},
      {"%b%s", {io_Id(IOTW_NOUN_W)}, "die Kuh", nullptr},
      {"%b%2s", {io_Id(IOTW_NOUN_S)}, "des Schwertes", nullptr},
      {"%u%s", {io_Id(IOTW_NOUN_W)}, "eine Kuh", nullptr},
      {"%e%i %s", {io_Int(3), io_Id(IOTW_NOUN_M)}, "keine 3 \xc4pfel", nullptr},
      {"%e%i %s", {io_Int(1234), io_Id(IOTW_NOUN_M)}, "keine 1.234 \xc4pfel", "keine 1234 \xc4pfel"},
      {"%b%s", {io_Str("Hanse")}, "Hanse", nullptr},
      {"$S|", {io_Id(IOTW_NOUN_M)}, "          |", "\xc4pfel|"},
      {"$b%s", {io_Id(IOTW_NOUN_M)}, "$bApfel", "der Apfel"},
      {"$B$T$2N$F$A%F", {}, "$B$T$2N$F$A%F", nullptr},
      {"%s", {io_Id(IOTW_NOUN_CODE), io_Int(7)}, "Stein7", nullptr},
      {"%s|%i", {io_Str("50%i $A"), io_Int(3)}, "50\x16i \x15" "A|3", nullptr},
      {"%G", {io_Geb(&g_geb)}, "Hof >Gut\x16s\x15" "A<", nullptr},
      {"%b%G", {io_Geb(&g_geb)}, "der Hof >Gut\x16s\x15" "A<", nullptr},
      {"%D", {io_Dat(&g_date)}, "Sommer 1405", nullptr},
      {"%w", {io_Int(0)}, "Taler", nullptr},
      {"%X|", {}, "  |", "%X|"},
      {"%vv%i", {io_Int(1), io_Int(2)}, "%vv2", nullptr},
      {"%i %s", {}, "? ?", nullptr},
      {"%s %i", {io_Int(5), io_Int(6)}, "? 6", nullptr},
      {"%D", {io_Int(5)}, "?", nullptr},
      {"%ii%l%t", {io_Int(4), io_Str("x"), io_Id(1)}, "%ii%lx%t", "%ii%l%t"}, // the layout put the link in
      {"%it", {io_Int(9)}, "%it", "9t"},
  };
}

} // namespace

TEST_F(IoTest, ExpansionTable) {
  int n = 0;
  for (const Case& c : cases()) {
    // io_Text appends to the current window, so without clearing it a row would also see the text
    // of the rows before.
    clear(win);
    d2_CurrentWin = win;
    int32_t r = io_Text(c.text, std::span<const io_Arg>(c.args));
    EXPECT_EQ(r, 0) << c.text;
    EXPECT_EQ(string(text()), c.window) << "case " << n << ": " << c.text;
    // The old content makes a call that writes nothing show up as a mismatch.
    char buf[256] = "untouched";
    io_TextBuffer(buf, sizeof buf, c.text, std::span<const io_Arg>(c.args));
    EXPECT_EQ(string(buf), c.buffer ? string(c.buffer) : c.window) << "buffer case " << n << ": " << c.text;
    n++;
  }
}

TEST_F(IoTest, MoneyNamesAndTheTownsCurrency) {
  char money[32];
  // The expected amount comes from the money formatter itself, so the test does not depend on the
  // currency in force.
  eval_Geld2Text(123456, 0, money, sizeof money);
  ASSERT_EQ(io_Text("%T", {io_Int(123456)}), 0);
  EXPECT_EQ(string(text()), money);
  gm_Character& c = person(3, "Hans%s", "Fuchs$A");
  (void)c;
  clear(win);
  d2_CurrentWin = win;
  // The 7 is read as the name form and does not appear in the output; %i then takes the second
  // argument. The codes in the person's names come out masked, as in the table above.
  io_Text("%1N7|%i", {io_Int(3), io_Int(4)});
  EXPECT_EQ(string(text()), "Hans\x16s Fuchs\x15" "A|4");
}

TEST_F(IoTest, IconListAndFullList) {
  // %X: the screen is redrawn instead of the window laid out; the redraw lays the text out,
  // which turns the graphic and text entries into the window's inline objects.
  ASSERT_EQ(io_Text("%X%ia %in %ii %it %l %t %2mt %m", {io_Int(-1), io_Str("link"), io_Id(IOTW_NOUN_M), io_Id(6269),
                                                     io_Id(6269)}),
            0);
  const io_WinText* t = io_GetWinText(win);
  // Stops the test here if the count is off, before entries are read by index.
  ASSERT_EQ(t->icon_count, 9);
  EXPECT_EQ(t->icons[0].kind, IO_ICON_NONE);
  EXPECT_EQ(string(t->icons[4].text), "link");
  EXPECT_GT(d2_GetWin(win)->object_count, 0);

  clear(win);
  d2_CurrentWin = win;
  std::string many;
  std::vector<io_Arg> args;
  // One entry more than the list holds, each with its own argument.
  for (int i = 0; i < 65; i++) many += "%ii", args.push_back(io_Int(-1));
  ASSERT_EQ(io_Text(many.c_str(), std::span<const io_Arg>(args)), 0);
  // The surplus entry is dropped with one message, while the call itself still returns 0.
  EXPECT_EQ(io_GetWinText(win)->icon_count, 64);
  EXPECT_EQ(boxes("io_Text(): too many icons before redraw!"), 1);
}

TEST_F(IoTest, InlineButtonIsTheReturnedObjectAndClicks) {
  // Three objects come first so that the button gets index 3, which tells a returned index apart
  // from a plain success of 0.
  for (int i = 0; i < 3; i++) ASSERT_GE(d2_AddObj(200, 150, d2_FindGfx("SINGLE"), win), 0);
  d2_CurrentWin = win;
  int32_t r = io_Text("Weiter? %ia[Ja]");
  ASSERT_EQ(r, 3);
  // The returned number counts within the window and has to be turned into a handle before
  // d2_GetObj can use it.
  int32_t h = d2_GetFormObj(-1, win, r);
  const d2_Obj* b = d2_GetObj(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, D2_OBJ_TEXTBUTTON);
  EXPECT_STREQ(b->label, "Ja");
  EXPECT_EQ(string(text()), "Weiter? %ia"); // the label went to the button
  // A second pass makes no second button.
  draw(win);
  EXPECT_EQ(d2_Wins[win].object_count, 4);
  // The pointer rests on the button's centre for one frame before the press in the next.
  frame(b->x + b->width / 2, b->y + b->height / 2);
  frame(b->x + b->width / 2, b->y + b->height / 2, 1);
  EXPECT_EQ(d2_ClickId, D2_ID_TEXT_BUTTON);
}

TEST_F(IoTest, WindowSwitchAndNoArgs) {
  int32_t other = d2_OpenWin(100, 400, 300, 100, D2_WF_TEXT);
  ASSERT_GE(other, 0);
  d2_Form& f = d2_Forms[1];
  f = {};
  // The form lists both windows in order, so the switch inside the text has a second window to go
  // to.
  f.index = 1, f.in_use = 1, f.window_count = 2, f.windows[0] = win, f.windows[1] = other;
  d2_CurrentWin = win;
  EXPECT_EQ(io_Text(IOTW_SWITCH, {io_Int(5)}), 0);
  EXPECT_EQ(string(text()), "vorne  ");
  EXPECT_EQ(string(d2_Wins[other].text), "hinten 5");
  // The switch outlasts the call: later text would go to the second window until d2_CurrentWin is
  // set back.
  EXPECT_EQ(d2_CurrentWin, other);

  d2_CurrentWin = win;
  clear(win);
  EXPECT_EQ(io_TextNoArgs(IOTW_NOARGS), 0);
  // Without arguments this call fills in sample values, where io_Text with an empty list prints
  // question marks.
  EXPECT_EQ(string(text()), "999 9999 4\x14 Spielername XXXXXXXXX M\xfchle Fr\xfchling 1404 Gulden %ib");
  EXPECT_EQ(io_GetWinText(win)->icon_count, 1); // 1210, not in this archive: passed over
}

TEST_F(IoTest, RandomTexts) {
  // A text shown on this machine draws from its local stream; the shared generator stays.
  rnd_Seed(5);
  // Draws once from the seed to learn the number, then seeds again so that io_Text draws the same
  // one; k from 0 to 2 picks the expected word.
  rnd_LocalSeed(777);
  int32_t k = rnd_LocalGet(3);
  rnd_LocalSeed(777);
  ASSERT_EQ(io_Text(IOTW_RANDOM), 0);
  const char* words[] = {"eins", "zwei", "drei"};
  EXPECT_EQ(string(text()), string("Heute: ") + words[k]);
  EXPECT_EQ(rnd_GetState(), 5u);
  uint32_t state = rnd_LocalState();
  clear(win);
  d2_CurrentWin = win;
  io_Text(IOTW_RANDOM_ONE);
  EXPECT_EQ(string(text()), "eins");
  EXPECT_EQ(rnd_LocalState(), state); // no draw for a count of 0
  clear(win);
  d2_CurrentWin = win;
  io_Text(IOTW_RANDOM_FAR);
  // A range that cannot be resolved stays in the text as it was written.
  EXPECT_EQ(string(text()), "{r1,20000}");
  clear(win);
  d2_CurrentWin = win;
  io_Text("Heute: {r1,3}");
  EXPECT_EQ(string(text()), "Heute: {r1,3}");
  EXPECT_EQ(boxes("io_Text(): Missing Random-Text"), 1);
}

TEST_F(IoTest, FailuresAppendNothing) {
  // One text exactly at the limit and one a single character above it.
  std::string longest(IO_MAX_TEXT, 'x'), too_long(IO_MAX_TEXT + 1, 'x');
  EXPECT_EQ(io_Text(too_long.c_str()), -1);
  EXPECT_EQ(io_Text(3000), -1); // no text
  std::string big(6000, 'y');
  std::string name(200, 'n');
  // The format is about 6005 characters and passes the length check; only the inserted name takes
  // it to 6200, over the limit. The icon behind it must not be listed either.
  EXPECT_EQ(io_Text((big + "%s%ii").c_str(), {io_Str(name.c_str()), io_Int(4)}), -1); // past the working buffer
  EXPECT_EQ(io_GetWinText(win)->icon_count, 0);
  EXPECT_STREQ(text(), "");
  EXPECT_EQ(io_Text(longest.c_str()), 0);
  // The window is already full to the limit, so the whole text is refused and nothing is cut to
  // fit.
  EXPECT_EQ(io_Text("0123456789abcdef"), -1); // the window would pass 6095 characters
  EXPECT_EQ(int32_t(strlen(text())), IO_MAX_TEXT);
  txt_EngineOpen = false;
  EXPECT_EQ(io_Text("a"), -1);
  char buf[8] = "keep";
  io_TextBuffer(buf, sizeof buf, "a");
  // With the engine closed the buffer keeps its old content and is not even emptied.
  EXPECT_STREQ(buf, "keep");
  txt_EngineOpen = true;
  // In a buffer %i does not group, so nine digits are cut to seven and the terminator.
  io_TextBuffer(buf, sizeof buf, "%i", {io_Int(123456789)});
  EXPECT_STREQ(buf, "1234567"); // cut to the buffer
  d2_CurrentWin = -1;
  EXPECT_EQ(io_Text("a"), -1);
}
