// What the demo data's texts look like where the game screen shows them: each line of the
// privileges window is one button whose label holds the whole description and fits the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_handel.h"
#include "panels/ob_privilegien.h"
#include "platform/txt.h"
#include "shell/tutorial/ft.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using DisplayData = Shell;

TEST_F(DisplayData, EachPrivilegeDescriptionIsOneWholeButtonOfThePrivilegesWindow) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  const int32_t form = d2_LoadForm(0, 0, OB_FORM_PRIVILEGIEN);
  ASSERT_GT(form, 0);
  const int32_t window = d2_GetFormWin(form, 2);
  const d2_Win* w = d2_GetWin(window);
  ASSERT_NE(w, nullptr);
  const int32_t room = w->width - w->margins[0] - w->margins[1];
  // The descriptions the privileges' rows write (the running courting's with a long name).
  const int32_t ids[] = {6369, 6451, 6453, 6458, 6468, 6484, 6494, 6496, 6501, 6532, 6534, 6536,
                         6538, 6540, 6542, 6546, 6548, 6550, 6552, 6559, 6561, 6563, 6565, 6567,
                         6569, 6571, 6573, 6582, 6587, 6589, 6591, 6593, 6596, 6598, 6600, 6606,
                         6612, 6614, 6619, 6624, 6627, 6633, 6636, 6645};
  std::vector<std::string> lines;
  for (int32_t id : ids) {
    char line[256] = {};
    io_TextBuffer(line, int32_t(sizeof line), io_TextRef(id));
    EXPECT_NE(line[0], 0) << id;
    lines.push_back(line);
  }
  {
    char line[256] = {};
    std::snprintf(line, sizeof line, "%s", txt_Texts[6370] ? txt_Texts[6370] : "");
    std::string s = line;
    const size_t at = s.find("%1N3");
    ASSERT_NE(at, std::string::npos) << s;
    lines.push_back(s.replace(at, 4, "Freifrau Kunigunde Hohenstaufen"));
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    d2_ClearWin(window, 0);
    ASSERT_GE(d2_SetForm(form, 2), 0);
    io_Text("%ia[%s]", {io_Str(line.c_str())});
    d2_DrawWinText(nullptr, window);
    const d2_Obj* button = nullptr;
    for (int32_t i = 0; i < w->object_count && !button; ++i)
      if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind == D2_OBJ_TEXTBUTTON) button = o;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::string(button->label), line);
    EXPECT_LE(button->width, room);
  }
  d2_CloseForm(form);
  txt_CloseAll();
}

} // namespace

namespace {

// The clock's hover text in font C in its 46 x 20 box: every time of day on one line.
TEST_F(DisplayData, TheClocksDigitalTimeFitsItsBoxOnOneLine) {
  const int32_t font_c = d2_GfxFont + 2;
  ASSERT_GE(d2_GfxFont, 0);
  d2_SetFont(font_c);
  const int32_t line = d2_LineHeight;
  for (const char* time : {"00:00", "06:28", "08:08", "20:59", "23:44"}) {
    SCOPED_TRACE(time);
    d2_DrawText(0, 2, 46, 20, nullptr, time, 0x28);
    EXPECT_EQ(d2_TextMeasure.height, line) << d2_GetTextWidth(time, font_c);
    EXPECT_LE(d2_TextMeasure.width, 46);
  }
}

// A market stall's goods cell writes its two price tags, 10 pixels apart, in a font whose
// line fits that step, so that the tags stand one under the other.
TEST_F(DisplayData, AMarketCellsTwoPriceTagsFitOneUnderTheOther) {
  const int32_t form = d2_LoadForm(0, 0, OB_FORM_PRIVILEGIEN); // any form with a third window
  ASSERT_GT(form, 0);
  lc_ResetHandelSlots();
  lc_WarenSlot& cell = lc_MainSlots[0];
  cell.ware = 341;
  lc_DrawWarenSlot(form, 2, &cell, LC_INPUT_AMOUNTS, LC_PREIS_NIEDRIG | LC_PREIS_GEB, nullptr);
  const d2_Obj* upper = d2_GetObj(cell.price_geb);
  const d2_Obj* lower = d2_GetObj(cell.price_low);
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  ASSERT_EQ(upper->font, lower->font);
  ASSERT_NE(d2_SetFont(upper->font), nullptr);
  EXPECT_LE(upper->y + d2_LineHeight, lower->y) << "line " << d2_LineHeight;
  cell.ware = 0;
  lc_DrawWarenSlot(form, 2, &cell, LC_INPUT_AMOUNTS, LC_PREIS_NIEDRIG | LC_PREIS_GEB, nullptr);
  d2_CloseForm(form);
}

// The fonts the screens name by letter, A to F ("_FONT" and the five entries after it), are
// fonts of the archive, and E's line fits the 14 pixels between a portrait card's two name
// lines.
TEST_F(DisplayData, TheLetteredFontsAreFontsOfTheArchive) {
  ASSERT_GE(d2_GfxFont, 0);
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    SCOPED_TRACE(letter);
    const int32_t entry = d2_GfxFont + (letter - 'A');
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_EQ(d2_FileObjs[entry].kind, D2_KIND_FONT) << d2_FileObjs[entry].name;
    EXPECT_NE(d2_SetFont(entry), nullptr);
    if (letter == 'E') EXPECT_LE(d2_LineHeight, 14);
  }
}

// Every good a market stall trades (the market's table, the goods the data set defines as goods) and
// every input a good is made of has its icon in the archive: the stall's cells and the
// tooltip's "Made of:" line draw it.
TEST_F(DisplayData, EveryGoodOfTheMarketAndEveryInputHasItsIcon) {
  constexpr int32_t kGfxWare = 206;
  // The goods' classes: items, stores' goods and weapons, raw materials, carried items, a
  // line's first good.
  auto is_good = [](uint8_t klasse) { return klasse == 1 || klasse == 12 || klasse == 23 || klasse == 32 || klasse == 37; };
  ASSERT_EQ(gm_Open(VOBRA_GAMEDATA_BASE "data\\"), 0);
  gm_InitMaerkte();
  std::vector<int> goods;
  for (const gm_MarktWare& w : gm_Maerkte[0].waren)
    if (w.ware > 0 && is_good(lpObjektePROT[w.ware].klasse)) goods.push_back(w.ware);
  for (int p : std::vector<int>(goods)) {
    int16_t inputs[4];
    std::memcpy(inputs, &lpObjektePROT[p].inputs, sizeof inputs); // the record is packed
    for (int16_t input : inputs)
      if (input > 0) goods.push_back(input);
  }
  EXPECT_GE(goods.size(), 40u);
  for (int p : goods) {
    SCOPED_TRACE(p);
    const int32_t entry = kGfxWare + p;
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_EQ(d2_FileObjs[entry].kind, D2_KIND_SINGLE) << lpObjektePROT[p].name;
  }
  gm_Close();
}

// The tutorial's explanations at their four places show their button whole and centred in
// the window the form keeps for it; the guide's own window keeps a place as large.
TEST_F(DisplayData, TheTutorialsButtonsStandWholeInTheirWindows) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  ft_DefaultView();
  int32_t widest = 0, tallest = 0;
  for (int32_t position = 0; position < 4; ++position) {
    SCOPED_TRACE(position);
    ft_View.script_form(position, FT_TXT_OK);
    const d2_Obj* button = nullptr;
    for (int32_t h = 0; h < D2_MAX_OBJS; ++h)
      if (d2_Objs[h].kind == D2_OBJ_TEXTBUTTON && d2_Objs[h].owner) button = &d2_Objs[h];
    ASSERT_NE(button, nullptr);
    const d2_Win* w = button->owner;
    EXPECT_GE(button->x, w->x);
    EXPECT_GE(button->y, w->y);
    EXPECT_LE(button->x + button->width, w->x + w->width);
    EXPECT_LE(button->y + button->height, w->y + w->height);
    EXPECT_LE(std::abs((button->x - w->x) - (w->x + w->width - button->x - button->width)), 1);
    widest = std::max<int32_t>(widest, button->width);
    tallest = std::max<int32_t>(tallest, button->height);
  }
  ft_View.script_form(-1, 0);
  const int32_t form = d2_LoadForm(0, 0, "tutorial\\main");
  ASSERT_GT(form, 0);
  const d2_Win* place = d2_GetWin(d2_GetFormWin(form, 3));
  ASSERT_NE(place, nullptr);
  EXPECT_GE(place->width, widest);
  EXPECT_GE(place->height, tallest);
  d2_CloseForm(form);
  txt_CloseAll();
}

} // namespace
