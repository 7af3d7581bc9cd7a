// The in-game options and the settings menus on the demo data set, driven by keys and clicks:
// which entries each kind of game allows and whether the clock stands, accept and cancel of
// the settings menus against game.INI, and the credits' scrolling by frame rate.
#include <string>

#include "host/input.h"
#include "host/window.h"
#include "platform/tb.h"
#include "shell/game_run.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/main_menu.h"
#include "shell/winproc.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/net/net.h"

namespace {

const sv_ScreenId kOptions = sv_ScreenIdOf(ls_IngameOptions);
const sv_ScreenId kGame = sv_ScreenIdOf(ls_GameOptions);
const sv_ScreenId kGfx = sv_ScreenIdOf(ls_GfxOptions);

// The button or slider of the menu on top under the pointer, pressed and released there.
void ClickAt(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  ASSERT_NE(o, nullptr);
  host_Window* window = host_WindowMain();
  host_InputSetCursorPos(window, o->x + o->width / 2, o->y + o->height / 2);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  menu_test::g_wait = 3;
}

// The settings menu's sliders in their order (no other screen has any open), and a click on
// its accept button (the text button of the bottom row at the left).
struct Menu {
  int32_t sliders[16] = {};
  int32_t count = 0;
};
Menu TopMenu() {
  Menu m;
  for (int32_t h = 0; h < D2_MAX_OBJS && m.count < 16; ++h)
    if (const d2_Obj* o = d2_GetObj(h); o && o->kind == D2_OBJ_SLIDER) m.sliders[m.count++] = h;
  return m;
}
void Accept() {
  int32_t best = -1;
  for (int32_t h = 0; h < D2_MAX_OBJS; ++h)
    if (const d2_Obj* o = d2_GetObj(h); o && o->kind == D2_OBJ_TEXTBUTTON && o->y > 450)
      if (best < 0 || o->x < d2_GetObj(best)->x) best = h;
  ASSERT_GE(best, 0) << "no accept button";
  ClickAt(best);
}

class Options : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    sv_MasterFlags = SV_WORD_MENU;
    main_InGame = 0;
    main_GameMode = 0;
  }
  void TearDown() override {
    main_InGame = 0;
    main_GameMode = 0;
    MenuTest::TearDown();
  }
  std::string Ini() const { return ftree_ReadFile(dir + "/game.INI"); }
};

struct Kind {
  const char* name;
  uint16_t mode;
  bool load, save, frozen;
};

// Load only in a game of one's own, save also as the host of a network game, nothing in the
// tutorial; the clock stands only in a game of one's own, and runs again once they close.
TEST_F(Options, EachKindOfGameAllowsItsEntriesAndStopsTheClockOnlyAlone) {
  const Kind kinds[] = {
      {"single player", MAIN_MODE_NEW, true, true, true},
      {"network host", MAIN_MODE_NETWORK | MAIN_MODE_HOST, false, true, false},
      {"network client", MAIN_MODE_NETWORK, false, false, false},
      {"tutorial", MAIN_MODE_TUTORIAL, false, false, true},
  };
  static const Kind* now = nullptr;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    menu_test::g_steps.clear();
    menu_test::g_next = 0;
    menu_test::g_frames = 0;
    main_InGame = 1;
    main_GameMode = k.mode;
    now = &k;
    Probe(kOptions, [] {
      const d2_Obj* load = d2_GetObj(ls_OptionsButton(0));
      const d2_Obj* save = d2_GetObj(ls_OptionsButton(1));
      ASSERT_NE(load, nullptr);
      ASSERT_NE(save, nullptr);
      EXPECT_EQ(load->disabled == 0, now->load);
      EXPECT_EQ(save->disabled == 0, now->save);
      EXPECT_EQ(tb_Frozen.load() != 0, now->frozen);
      EXPECT_TRUE(ls_IngameOptionsOpen());
    });
    Key(kOptions, menu_test::kEscape);
    ls_IngameOptions();
    ExpectAllPlayed();
    EXPECT_FALSE(ls_IngameOptionsOpen());
    EXPECT_EQ(tb_Frozen.load(), 0u);
    EXPECT_EQ(main_QuitGame, 0);
  }
}

// Moved sliders and cancel: game.INI stays byte for byte; moved and accepted: the values are
// written, the hidden mouse switch as 0.
TEST_F(Options, TheGameOptionsWriteOnlyWhatIsAccepted) {
  ASSERT_TRUE(ls_WriteGameIni());
  const std::string before = Ini();
  const int32_t speed = ls_Settings.speed;
  Probe(kGame, [] {
    Menu m = TopMenu();
    ASSERT_GE(m.count, 1);
    d2_Sliders[m.sliders[0]].value = 40; // the speed, as a drag leaves it
  });
  Right(kGame);
  ls_GameOptions();
  ExpectAllPlayed();
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(ls_Settings.speed, speed);

  menu_test::g_steps.clear();
  menu_test::g_next = 0;
  ls_Settings.invert_mouse = 1;
  Probe(kGame, [] { d2_Sliders[TopMenu().sliders[0]].value = 40; });
  Probe(kGame, Accept);
  ls_GameOptions();
  ExpectAllPlayed();
  EXPECT_EQ(ls_Settings.speed, 40);
  EXPECT_EQ(ls_Settings.invert_mouse, 0);
  EXPECT_NE(Ini().find("speed=40"), std::string::npos) << Ini();
}

// The fog slider shows 100 minus the stored value, and its value goes back the same way.
TEST_F(Options, TheViewDistanceIsShownAndStoredAsAHundredLessTheFog) {
  ls_Settings.fog_plane = 20;
  Probe(kGfx, [] {
    Menu m = TopMenu();
    ASSERT_GE(m.count, 8);
    EXPECT_EQ(d2_Sliders[m.sliders[7]].value, 80);
    d2_Sliders[m.sliders[7]].value = 70;
  });
  Probe(kGfx, Accept);
  ls_GfxOptions();
  ExpectAllPlayed();
  EXPECT_EQ(ls_Settings.fog_plane, 30);
  EXPECT_EQ(main_QuitGame, 0); // the display size stayed: no new display
  EXPECT_EQ(main_DisplayOptionsChanged, 0);
}

// Every step of the graphics options' step sliders is named: a word on the knob, not a number
// (the view distance alone shows its number).
TEST_F(Options, TheGraphicsOptionsStepsAreNamed) {
  Probe(kGfx, [] {
    Menu m = TopMenu();
    ASSERT_GE(m.count, 9);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 8}) {
      d2_Slider& s = d2_Sliders[m.sliders[i]];
      const int32_t was = s.value;
      for (int32_t v = s.minimum; v <= s.maximum; ++v) {
        s.value = v;
        char text[64] = {};
        d2_SliderText(m.sliders[i], text, int32_t(sizeof text));
        const std::string t = text;
        EXPECT_TRUE(!t.empty() && t.find_first_not_of("0123456789%") != std::string::npos)
            << "slider " << i << " at " << v << ": " << t;
      }
      s.value = was;
    }
  });
  Probe(kGfx, Accept);
  ls_GfxOptions();
  ExpectAllPlayed();
}

// The window's deactivation adds its own hold and its reactivation takes only that one back.
TEST_F(Options, AHeldClockStaysHeldAcrossTheWindowsDeactivation) {
  const uint8_t open = main_EngineOpen;
  main_EngineOpen = 1;
  host_Window* window = host_WindowMain();
  ls_HoldClock(true);
  main_WindowActivate(window, 0);
  EXPECT_EQ(tb_Frozen.load(), 2u);
  main_WindowActivate(window, 1);
  EXPECT_EQ(tb_Frozen.load(), 1u);
  ls_HoldClock(false);
  EXPECT_EQ(tb_Frozen.load(), 0u);
  ls_HoldClock(false); // no hold left: nothing to take back
  EXPECT_EQ(tb_Frozen.load(), 0u);
  main_EngineOpen = open;
}

TEST(Credits, ScrollAPixelEveryFourTwoOrOneFramesByTheFrameRate) {
  const struct {
    float rate;
    int32_t frames;
  } cases[] = {{120.0f, 4}, {80.0f, 4}, {79.0f, 2}, {31.0f, 2}, {30.0f, 1}, {12.0f, 1}};
  for (const auto& c : cases) EXPECT_EQ(ls_CreditsFrames(c.rate), c.frames) << c.rate;
}

} // namespace
