// The demo data set holds what the main menu and the new-game chain name: their forms with
// the windows they use, their graphics at their numbers, their texts, and texts whose codes
// create the objects the screens count on.
#include <cctype>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "platform/txt.h"
#include "shell/menus/choose_player.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/new_game.h"
#include "shell/missions/main_auftrag.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using MenuData = MenuTest;

TEST_F(MenuData, HoldsTheFormsWithTheirWindows) {
  struct Case {
    const char* name;
    int32_t windows;
  } cases[] = {
      {MAIN_MENU_FORM, 1},   {MAIN_FORM_CITY_HEADER, 1}, {MAIN_FORM_CITY, 3},       {MAIN_FORM_INTRO, 1},
      {MAIN_FORM_HISTORY, 1}, {MAIN_FORM_PLAYER, 7},     {MAIN_FORM_PROFESSION, 1}, {MAIN_FORM_TALENT, 2},
      {MAIN_FORM_CHOOSE_MISSION, 3}, {MAIN_FORM_MISSION, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t form = d2_LoadForm(0, 0, c.name);
    ASSERT_GT(form, 0);
    ASSERT_GE(d2_GetForm(form)->window_count, c.windows);
    for (int32_t i = 0; i < c.windows; ++i) EXPECT_NE(d2_GetWin(d2_GetFormWin(form, i)), nullptr) << i;
    d2_CloseForm(form);
  }
  // Coats of arms in a row: the player window leaves room for at least one.
  int32_t form = d2_LoadForm(0, 0, MAIN_FORM_PLAYER);
  ASSERT_GT(form, 0);
  EXPECT_GE(d2_GetWin(d2_GetFormWin(form, 5))->width, 80);
  d2_CloseForm(form);
}

TEST_F(MenuData, HoldsTheGraphicsAtTheirNumbers) {
  // The talent bar (1156) is the second state of the message boxes' close button (1155) in
  // this data set; the icon bars that draw it do not exist yet.
  std::vector<int32_t> entries = {MAIN_GFX_RIGHT, MAIN_GFX_LEFT, MAIN_MENU_BUTTON_GFX, MAIN_GFX_MINUS, MAIN_GFX_PLUS,
                                  MAIN_GFX_FIGURE_OK};
  for (int32_t i = 0; i < MAIN_WAPPEN_COUNT; ++i) entries.push_back(MAIN_WAPPEN_FIRST + i);
  for (uint8_t g : MAIN_GROUP) entries.push_back(MAIN_GFX_GROUP_BASE + g);
  for (int32_t entry : entries) {
    SCOPED_TRACE(entry);
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_FileObjs[entry].offset, 0); // an entry of its own, not a bank's sub-entry
    EXPECT_TRUE(d2_FileObjs[entry].kind == D2_KIND_SINGLE || d2_FileObjs[entry].kind == D2_KIND_MULTI);
    EXPECT_NE(d2_GetGfx(entry), nullptr);
  }
  EXPECT_EQ(d2_FileObjs[MAIN_MENU_BUTTON_GFX].kind, D2_KIND_MULTI); // three parts, twice
  EXPECT_GE(d2_FindGfx("_BUTTON_RED"), 0);
  EXPECT_EQ(d2_FileObjs[MAIN_MENU_PICTURE].kind, D2_KIND_PICTURE);
}

TEST_F(MenuData, HoldsTheTexts) {
  std::vector<int32_t> ids = {MAIN_TXT_OK, MAIN_TXT_CITY_OK, MAIN_TXT_BACK, MAIN_TXT_HISTORY_NONE, MAIN_TXT_CITY_TITLE,
                              MAIN_TXT_DIFFICULTY, MAIN_TXT_HISTORY, MAIN_TXT_HISTORY_A, MAIN_TXT_HISTORY_B};
  for (const main_MenuEntry& e : MAIN_MENU_ENTRY) ids.push_back(e.label);
  for (int32_t id = 446; id <= 457; ++id) ids.push_back(id);
  for (int32_t id = 4810; id <= 4814; ++id) ids.push_back(id);
  for (int32_t id = 5852; id <= 5864; ++id) ids.push_back(id);
  for (int32_t id = 5868; id <= 5875; ++id) ids.push_back(id);
  for (int32_t id = 5879; id <= 5895; ++id) ids.push_back(id);
  for (const main_Candidate& c : MAIN_CANDIDATE) ids.push_back(c.tooltip);
  // The mission windows' texts, and every mission's title, description and success text.
  for (int32_t id = MAIN_TXT_LEVEL_CHOICE; id <= MAIN_TXT_MISSION_LIST; ++id)
    if (id != MAIN_TXT_LEVEL_CHOICE + 1) ids.push_back(id);
  for (int32_t id = MAIN_TXT_RESULT_OWN; id <= MAIN_TXT_NEXT_LEVEL; ++id) ids.push_back(id);
  for (const main_AuftragTypRow& t : main_AuftragTyp)
    if (t.type) ids.insert(ids.end(), {t.text, t.text + 1, t.text + 2});
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  int32_t beschr = menu_FindLabel("_STADTAUSWAHL_VOBRA_BESCHR+0");
  ASSERT_GE(beschr, 0);
  EXPECT_NE(txt_Texts[beschr + 1][0], 0); // the paragraph printed after it
  EXPECT_GE(menu_FindLabel("_stadtauswahl_vobra_info+0"), 0);
  EXPECT_EQ(menu_FindLabel("_STADTAUSWAHL_NOWHERE_INFO+0"), -1);
  EXPECT_EQ(menu_FindLabel(""), -1);
}

// Each text printed alone into the intro form's window: the objects it creates, in order.
TEST_F(MenuData, TextsCreateTheObjectsTheScreensCount) {
  enum Kind : char { BUTTON = 'a', CANCEL = 'n', INPUT = 't' };
  struct Case {
    int32_t text;
    std::vector<int32_t> args;
    std::string kinds;
  } cases[] = {
      {MAIN_TXT_DIFFICULTY, {}, "aaaaan"},
      {MAIN_TXT_HISTORY,
       {MAIN_TXT_HISTORY_A, MAIN_TXT_HISTORY_B, MAIN_TXT_HISTORY_A, MAIN_TXT_HISTORY_B, MAIN_TXT_HISTORY_NONE},
       "aaa"},
      {MAIN_TXT_INTRO, {}, ""},
      {MAIN_TXT_INTRO_MISSION, {}, ""},
      {MAIN_TXT_INTRO_CHOICE, {}, "an"},
      {MAIN_TXT_FIRST_NAME, {MAIN_TXT_FIRST_FIELD}, "t"},
      {MAIN_TXT_FAMILY_NAME, {MAIN_TXT_FAMILY_FIELD}, "t"},
      {MAIN_TXT_CITY_OK, {}, "a"},
      {MAIN_TXT_BACK, {}, "a"},
      {MAIN_TXT_TALENT_OK, {}, "a"},
      {MAIN_TXT_LEVEL_CHOICE, {5844, 5845, 5846, 5847, 5848, 5849}, "aaaaaa"},
      {MAIN_TXT_LEVEL_SHARED, {}, "a"},
      {MAIN_TXT_NEXT_LEVEL, {}, "aaaaaaa"},
      {MAIN_TXT_RESULT_OPTION, {MAIN_TXT_RESULT_STOP}, "a"},
  };
  int32_t form = d2_LoadForm(0, 0, MAIN_FORM_INTRO);
  ASSERT_GT(form, 0);
  int32_t window = d2_GetFormWin(form, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    d2_ClearWin(window, 0);
    ASSERT_TRUE(d2_SetForm(form, 0));
    std::vector<io_Arg> args;
    for (int32_t id : c.args) args.push_back(io_Id(id));
    int32_t first = io_Text(c.text, std::span<const io_Arg>(args));
    ASSERT_GE(first, 0);
    const d2_Win* w = d2_GetWin(window);
    std::string kinds;
    for (int32_t i = first; i < w->object_count; ++i) {
      const d2_Obj* o = d2_GetObj(w->objects[i]);
      if (o->kind == D2_OBJ_TEXTBUTTON) kinds += (o->display_flags & D2_DF_CANCEL) ? 'n' : 'a';
      if (o->kind == D2_OBJ_INPUT) kinds += 't';
    }
    EXPECT_EQ(kinds, c.kinds);
  }
  d2_CloseForm(form);
}

// A person's name code "%<case><form>N" names one of the eight forms; any other form prints
// nothing where the text means a name.
TEST_F(MenuData, NameCodesNameAForm) {
  int32_t codes = 0;
  for (int32_t id = 0; id < TXT_MAX_TEXTS; ++id) {
    const char* t = txt_Texts[id];
    if (!t) continue;
    for (const char* c = strchr(t, '%'); c && c[1]; c = strchr(c + 1, '%')) {
      if (!isdigit(uint8_t(c[1])) || c[2] != 'N' || !isdigit(uint8_t(c[3]))) continue;
      ++codes;
      EXPECT_TRUE(c[3] >= '1' && c[3] <= '8') << id << ": " << t;
    }
  }
  EXPECT_GT(codes, 500);
}

// The credits keep every line in the window (a clear code inside would leave the last one).
TEST_F(MenuData, TheCreditsKeepEveryLine) {
  int32_t form = d2_LoadForm(0, 0, MAIN_FORM_INTRO);
  ASSERT_GT(form, 0);
  const int32_t window = d2_GetFormWin(form, 0);
  const int32_t current = d2_CurrentWin;
  d2_CurrentWin = window;
  io_Text(7135);
  d2_CurrentWin = current;
  const d2_Win* w = d2_GetWin(window);
  ASSERT_TRUE(w && w->text);
  for (const char* line : {"Vobra", "Programming", "Thank you for playing."})
    EXPECT_NE(strstr(w->text, line), nullptr) << line << ": " << w->text;
  d2_CloseForm(form);
}

} // namespace
