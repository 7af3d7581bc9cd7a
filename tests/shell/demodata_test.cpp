// Every form, text and numbered graphic the shell names is in the built demo data set.
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "display/shp.h"
#include "platform/txt.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_sync.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "shell/menus/main_menu.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

using DemoData = Shell;

// Walks a list of text ids and requires each to have a non-empty string once the English text file
// is loaded.
TEST_F(DemoData, HoldsTheShellsTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // The casts give the braced list a single element type, which the range-for needs to deduce it.
  for (int32_t id : {int32_t(MAIN_TXT_LOADING), int32_t(SV_TXT_DAY_END), int32_t(SV_TXT_PLAYER_DEAD),
                     int32_t(SV_TXT_SYNC_STATUS), int32_t(SV_TXT_NO_AP), int32_t(SV_TXT_NO_GELD),
                     int32_t(SV_TXT_NO_GELD_ZUNFT), int32_t(SV_TXT_NO_GELD_RAT), int32_t(SV_TXT_MEISTER_WEG),
                     int32_t(SV_TXT_SYNC_WAIT)}) {
    // A missing entry ends the test here, before the next line reads its first character.
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

// The goods' names are nouns with their plurals: a count before a name takes the plural.
TEST_F(DemoData, TheGoodsNamesHaveTheirPlurals) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  struct Case {
    int32_t prototype, count;
    const char* shown;
  };
  const Case cases[] = {{341, 1, "1 walking stick"}, {341, 2, "2 walking sticks"}, {468, 2, "2 boards"},
                        {343, 3, "3 caskets"},       {1, 5, "5 Gulden"},        {346, 1, "1 strongbox chest"}};
  for (const Case& c : cases) {
    char line[64] = {};
    // Each prototype takes two text ids from 2151 on, so 341 reads id 2833 and 468 reads 3087. The
    // count goes in first and the name follows by id, which lets the formatter pick singular or
    // plural: 341 with 2 must give "2 walking sticks".
    io_TextBuffer(line, sizeof line, io_TextRef("%i %s"), {io_Int(c.count), io_Id(2151 + 2 * c.prototype)});
    EXPECT_STREQ(line, c.shown) << c.prototype;
    // The plural is required even where the case shows a count of 1, as for 346, whose line above
    // would not reveal a missing one.
    EXPECT_NE(txt_GetPart(txt_Texts[2151 + 2 * c.prototype], 1, TXT_PART_PLURAL)[0], 0) << c.prototype;
  }
  txt_CloseAll();
}

// A building prototype's texts: its kind name, its description, then the candidates for its
// buildings' own names, none of them the kind name.
TEST_F(DemoData, TheBuildingKindsHaveTheirNamesBeforeTheirOwnNames) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  struct Case {
    int32_t prototype;
    const char* kind;
    const char* first_name; // null: no own names
  };
  const Case cases[] = {{1, "Hut", "Hut by the Wall"},          {4, "Residence", "House of the Stag"},
                        {38, "Council hall", "Council Hall on the Perlach"}, {41, "Carpentry", "Carpentry by the Lech"},
                        {50, "Smithy", "Smithy by the Lech"},     {70, "Market place", "Perlach Market"},
                        {44, "Town guard", nullptr},              {55, "Hostelry", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prototype);
    // Each prototype owns a block of 14 consecutive ids. For prototype 1 the base is 1092: the
    // kind name is 1092, the description 1093, the own names 1094 to 1105, and prototype 2 starts
    // at 1106.
    const int32_t base = 1078 + 14 * c.prototype;
    ASSERT_NE(txt_Texts[base], nullptr);
    EXPECT_STREQ(txt_Texts[base], c.kind);
    ASSERT_NE(txt_Texts[base + 1], nullptr);
    EXPECT_GT(std::strlen(txt_Texts[base + 1]), 0u);
    const char* first = txt_Texts[base + 2];
    if (c.first_name) {
      ASSERT_NE(first, nullptr);
      EXPECT_STREQ(first, c.first_name);
    } else {
      // Both a null entry and an empty string count as having no own name.
      EXPECT_TRUE(!first || !first[0]) << first;
    }
    // Covers the rest of the block, offsets 2 to 13; unused entries may be null and are skipped.
    for (int32_t i = 2; i < 14; ++i)
      if (txt_Texts[base + i]) EXPECT_STRNE(txt_Texts[base + i], c.kind) << i;
  }
  txt_CloseAll();
}

TEST_F(DemoData, HoldsTheLoadingForm) {
  int32_t form = d2_LoadForm(0, 0, MAIN_LOADING_FORM);
  ASSERT_GT(form, 0);
  // Window 1 is read next, so the form needs at least windows 0 and 1.
  ASSERT_GE(d2_GetForm(form)->window_count, 2);
  const d2_Win* text = d2_GetWin(d2_GetFormWin(form, 1));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->text, nullptr); // the loading text is printed into it
  d2_CloseForm(form);
}

TEST_F(DemoData, HoldsTheMessageBoxForms) {
  struct Case {
    const char* name;
    int32_t windows; // the highest window the boxes print into, plus one
  } cases[] = {{"misc\\Messagebox", 1},          {"misc\\Messagebox_Autosize", 1},
               {"misc\\Messagebox_BIG", 1},      {"misc\\Messagebox_VERY_BIG", 1},
               {"misc\\Messagebox_NONE_PERGA", 2}, {"misc\\MessageBoxGreen", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t form = d2_LoadForm(0, 0, c.name);
    ASSERT_GT(form, 0);
    // A form may have more windows than the boxes use; only too few is an error.
    ASSERT_GE(d2_GetForm(form)->window_count, c.windows);
    for (int32_t w = 0; w < c.windows; ++w) EXPECT_NE(d2_GetWin(d2_GetFormWin(form, w)), nullptr) << w;
    d2_CloseForm(form);
  }
}

TEST_F(DemoData, HoldsTheCountdownSlider) {
  // The index is checked against the archive's count before it is used on the table.
  ASSERT_LT(SV_MB_SLIDER_GFX, d2_FileObjCount);
  EXPECT_LT(d2_FileObjs[SV_MB_SLIDER_GFX].kind, 16); // a bank of shapes, not a picture
  const shp_Bank* bank = static_cast<const shp_Bank*>(d2_GetGfx(SV_MB_SLIDER_GFX));
  ASSERT_NE(bank, nullptr);
  // Shape 3 is not among those required here.
  for (uint8_t n : {0, 1, 2, 4, 5}) EXPECT_GT(shp_BankShapeWidth(bank, n), 0) << int(n);
}

TEST_F(DemoData, HoldsTheNumberedGraphics) {
  struct Case {
    int32_t entry;
    int32_t kind;
    int16_t width, height;
  } cases[] = {{MAIN_MENU_PICTURE, D2_KIND_PICTURE, 800, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_LT(c.entry, d2_FileObjCount);
    const d2_FileObj& e = d2_FileObjs[c.entry];
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    ASSERT_NE(d2_GetGfx(c.entry), nullptr);
    // An uncompressed true-colour picture of 16-bit pixels, all there.
    const uint8_t* tga = d2_FileObjs[c.entry].data;
    ASSERT_NE(tga, nullptr);
    // In the TGA header byte 2 is the image type and byte 16 the bits per pixel.
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 16);
    // The 18 header bytes plus two bytes a pixel: 800 x 600 needs at least 960018. More is
    // accepted, since a TGA may carry further data such as a footer.
    EXPECT_GE(int64_t(d2_FileObjs[c.entry].size), 18 + int64_t(c.width) * c.height * 2);
  }
}

// The camera's shapes: the eight step arrows of a room, the eight scroll cursors.
TEST_F(DemoData, HoldsTheCameraShapes) {
  struct Case {
    const shp_Bank* bank;
    int32_t first, count, width, height;
  } cases[] = {
      {static_cast<const shp_Bank*>(d2_GetGfx(SV_GFX_CAMERA_ARROWS)), 0, 8, 32, 32},
      {static_cast<const shp_Bank*>(d2_GetGfx(d2_FindGfx("_MOUSE_CURSOR"))), 1, 8, 40, 48},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.bank, nullptr);
    // The range starts at first, so the cursors, shapes 1 to 8, need a bank of at least 9, while
    // the arrows, 0 to 7, need 8.
    ASSERT_GE(shp_BankCount(c.bank), c.first + c.count);
    for (int32_t n = c.first; n < c.first + c.count; ++n) {
      EXPECT_EQ(shp_BankShapeWidth(c.bank, n), c.width) << n;
      EXPECT_EQ(shp_BankShapeHeight(c.bank, n), c.height) << n;
    }
  }
}

} // namespace
