// The tutorial's chapter choice over the demo data's form, from the main menu's Tutorial
// entry: the start takes no click while no chapter is ticked, cancelling keeps the chapter
// flags, and starting with a chapter ticked keeps the choice and sets the tutorial game up.
#include <cstring>
#include <string>

#include "display/io_text.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/tutorial.h"
#include "shell/settings.h"
#include "shell/tutorial/ft.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"

namespace {

using namespace menu_test;

const sv_ScreenId kMenu = sv_ScreenIdOf(main_Menue);
const sv_ScreenId kChoice = sv_ScreenIdOf(main_ChooseTutorialChapters);

// The choice's buttons by their labels: chapters 1 to 5, start (5), cancel (6); null missing.
const d2_Obj* Button(int32_t n) {
  char label[D2_BUTTON_LABEL] = "";
  io_TextBuffer(label, sizeof label, 7347 + n);
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i)
    if (d2_Objs[i].in_use && !d2_Objs[i].hidden && label[0] && !std::strcmp(d2_Objs[i].label, label)) return &d2_Objs[i];
  return nullptr;
}

template <int32_t N>
void Click() {
  const d2_Obj* o = Button(N);
  if (!o) {
    ADD_FAILURE() << "no button " << N;
    return;
  }
  host_InputSetCursorPos(host_WindowMain(), o->x + o->width / 2, o->y + o->height / 2);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  g_wait = 3;
}

int32_t g_start_disabled = -1;
int32_t g_toggled = 0; // the toggles that were on, one bit each
void Look() {
  const d2_Obj* start = Button(5);
  g_start_disabled = start ? start->disabled : -1;
  g_toggled = 0;
  for (int32_t i = 0; i < FT_CHAPTERS; ++i)
    if (const d2_Obj* t = Button(i); t && t->toggle && t->state) g_toggled |= 1 << i;
}

class TutorialChoice : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    g_start_disabled = -1;
    g_toggled = 0;
  }
  void TearDown() override {
    for (int32_t& f : ft_ChapterFlags) f = 0;
    MenuTest::TearDown();
  }
  void Flags(const int32_t (&f)[FT_CHAPTERS]) { std::memcpy(ft_ChapterFlags, f, sizeof f); }
  void ExpectFlags(const int32_t (&f)[FT_CHAPTERS]) {
    for (int i = 0; i < FT_CHAPTERS; ++i) EXPECT_EQ(ft_ChapterFlags[i], f[i]) << "chapter " << i + 1;
  }
};

TEST_F(TutorialChoice, WithoutAChapterTheStartTakesNoClickAndOnlyCancelLeaves) {
  Flags({0, 0, 0, 0, 0});
  Key(kMenu, kDown, MAIN_ITEM_TUTORIAL);
  Key(kMenu, kReturn);
  Probe(kChoice, Look);
  Probe(kChoice, Click<5>); // start: disabled, the screen stays
  Key(kChoice, kEscape);
  Key(kMenu, kEscape);
  main_Menue();
  ExpectAllPlayed();
  EXPECT_EQ(g_start_disabled, 1);
  EXPECT_EQ(g_toggled, 0);
  EXPECT_EQ(main_GameMode & MAIN_MODE_TUTORIAL, 0);
  ExpectFlags({0, 0, 0, 0, 0});
}

TEST_F(TutorialChoice, TheTogglesShowTheFlagsAndCancelKeepsThem) {
  Flags({0, 0, 0, 1, 0});
  Key(kMenu, kDown, MAIN_ITEM_TUTORIAL);
  Key(kMenu, kReturn);
  Probe(kChoice, Look);
  Probe(kChoice, Click<0>); // chapter 1 ticked, then cancelled
  Probe(kChoice, Click<6>);
  Key(kMenu, kEscape);
  main_Menue();
  ExpectAllPlayed();
  EXPECT_EQ(g_start_disabled, 0);
  EXPECT_EQ(g_toggled, 1 << 3);
  EXPECT_EQ(main_GameMode & MAIN_MODE_TUTORIAL, 0);
  ExpectFlags({0, 0, 0, 1, 0});
}

TEST_F(TutorialChoice, StartingKeepsTheTickedChaptersAndSetsTheTutorialGameUp) {
  const ls_StartRecord saved = ls_Start;
  char own[sizeof ls_Settings.stadt];
  memcpy(own, ls_Settings.stadt, sizeof own);
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg"); // the start's town
  snprintf(ls_Settings.stadt, sizeof ls_Settings.stadt, "%s", "Augsburg");
  Flags({0, 0, 0, 1, 0});
  Key(kMenu, kDown, MAIN_ITEM_TUTORIAL);
  Key(kMenu, kReturn);
  Probe(kChoice, Click<0>);
  Probe(kChoice, Click<3>); // chapter 4 off again
  Probe(kChoice, Click<5>);
  main_Menue();
  ExpectAllPlayed();
  ExpectFlags({1, 0, 0, 0, 0});
  EXPECT_NE(main_GameMode & MAIN_MODE_TUTORIAL, 0);
  EXPECT_EQ(main_NewPlayer.beruf, 51);
  EXPECT_STREQ(ls_Start.stadt, MAIN_TUTORIAL_CITY); // the town the game sets up
  // The settings, which game.INI keeps, still name the player's own town for his next game.
  EXPECT_STREQ(ls_Settings.stadt, "Augsburg");
  ls_Start = saved;
  memcpy(ls_Settings.stadt, own, sizeof own);
}

} // namespace
