// The main menu and the new-game chain over the demo data set's forms and texts: the whole
// quick creation as a user clicks through it, the main menu's entries and ways out, the
// chain's ways back, the player data against hostile settings.
#include <cstring>
#include <string>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_frame.h"
#include "gamestate/gm_beruf.h"
#include "shell/menus/choose_player.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/new_game.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_obj.h"

namespace {

using namespace menu_test;

const sv_ScreenId kMenu = sv_ScreenIdOf(main_Menue);
const sv_ScreenId kCity = sv_ScreenIdOf(main_ChooseStadt);
const sv_ScreenId kLevel = sv_ScreenIdOf(main_ChooseSchwierigkeit);
const sv_ScreenId kHistory = sv_ScreenIdOf(main_ChooseHistorie);
const sv_ScreenId kLevels = sv_ScreenIdOf(main_ChooseAuftragLevel);
const sv_ScreenId kPlayer = sv_ScreenIdOf(main_ChoosePlayer);
const sv_ScreenId kIntro = sv_ScreenIdOf(main_ChooseIntro);
const sv_ScreenId kProfession = sv_ScreenIdOf(main_ChooseBeruf);
const sv_ScreenId kParents = sv_ScreenIdOf(main_ChooseEltern);
const sv_ScreenId kTalents = sv_ScreenIdOf(main_ChooseTalente);
const sv_ScreenId kFigure = sv_ScreenIdOf(main_ChooseFigur);

std::vector<std::string> g_scripts;
int32_t g_missions = 0;
int32_t g_entry_calls = 0;

class Menu : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    g_scripts.clear();
    g_missions = 0;
    g_entry_calls = 0;
    main_MenuOp.evt_RunCameraScript = [](const char* name) { g_scripts.push_back(name); };
    main_MenuOp.main_ChooseAuftragLevel = [] {
      ++g_missions;
      return main_ChooseAuftragLevel();
    };
  }
  // The main menu's entry item: from the first entry's highlight, down item times and Return.
  void Entry(int32_t item) {
    Key(kMenu, kDown, item);
    Key(kMenu, kReturn);
  }
  // The player data from its first step to its end: the names typed, the second sex, the
  // first religion, the third coat of arms.
  void PlayerData(const char* first, const char* family) {
    Key(kPlayer, kBackspace, MAIN_NAME_CHARS); // the names of the settings away
    Type(kPlayer, first);
    Key(kPlayer, kReturn);
    Key(kPlayer, kBackspace, MAIN_NAME_CHARS);
    Type(kPlayer, family);
    Key(kPlayer, kReturn);
    Key(kPlayer, kDown);
    Key(kPlayer, kReturn);
    Key(kPlayer, kReturn);
    Key(kPlayer, kDown, 2);
    Key(kPlayer, kReturn);
  }
  std::string Ini() const { return ftree_ReadFile(dir + "/game.INI"); }
};

// New game, OK on the town of the settings, difficulty 3, the history, the player data,
// the quick creation and the last profession group (11).
TEST_F(Menu, TheQuickCreationLeavesThePlayerForTheGame) {
  ls_Settings.difficulty = 0;
  const std::string town = ls_Settings.stadt;
  const ls_StartRecord saved = ls_Start;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Elsewhere"); // the start's town
  Entry(MAIN_ITEM_NEW);
  Key(kCity, kReturn);
  Key(kLevel, kDown, 3);
  Key(kLevel, kReturn);
  Key(kHistory, kReturn);
  Key(kLevels, kReturn); // no missions
  PlayerData("konradkonradko", "hanse");
  Key(kIntro, kDown);
  Key(kIntro, kReturn); // the quick creation
  Key(kProfession, kUp); // the highlight wraps to the last group
  Key(kProfession, kReturn);
  main_Menue();
  ExpectAllPlayed();

  EXPECT_EQ(main_GameMode, MAIN_MODE_NEW | MAIN_MODE_DECIDES);
  EXPECT_EQ(main_QuitProgram, 0);
  const main_NewPlayerRecord& p = main_NewPlayer;
  EXPECT_EQ(p.alter, 18);
  EXPECT_EQ(p.beruf, gm_GetBerufId(11, 1));
  EXPECT_NE(p.beruf, 0);
  uint8_t row[6];
  gm_GetColorEntry(p.beruf, row);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.talente[i], row[i]) << i;
  EXPECT_EQ(p.figur_id, MAIN_QUICK_FIGURE_ID);
  EXPECT_EQ(p.figur_modell[0], 0);
  EXPECT_EQ(p.vater_aussehen, 0);
  EXPECT_EQ(p.mutter_aussehen, 0);
  EXPECT_STREQ(p.vorname, "konradkonrad"); // the input takes 12 characters
  EXPECT_STREQ(p.familienname, "hanse");
  EXPECT_EQ(p.geschlecht, 1);
  EXPECT_EQ(p.glauben, 0);
  EXPECT_EQ(p.wappen, MAIN_WAPPEN_FIRST + 2);
  EXPECT_EQ(p.auftrag, 0); // no mission
  EXPECT_EQ(ls_Settings.stadt, town);
  EXPECT_EQ(ls_Start.stadt, town); // the town the game sets up
  ls_Start = saved;
  EXPECT_EQ(ls_Settings.difficulty, 3);
  EXPECT_EQ(g_missions, 1);

  ASSERT_TRUE(ls_WriteGameIni());
  const std::string ini = Ini();
  for (const char* key : {"difficulty=3", "Name=konradkonrad", "Familienname=hanse", "Wappen=2", "Geschlecht=1",
                          "Glauben=0"})
    EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
}

int32_t g_network_mode = 0;

// The main menu's ways out and its entries whose menus come later.
TEST_F(Menu, TheEntriesCloseTheMenuOrLeaveItOpen) {
  struct Case {
    const char* name;
    int32_t item;        // -1: Escape at once
    bool escape_after;   // the menu stays: Escape ends it
    uint16_t mode;
    uint8_t quit_program, quit_game, display_changed;
    int32_t calls;
  } cases[] = {
      {"Escape", -1, false, 0, 1, 0, 0, 0},
      {"Quit", MAIN_ITEM_QUIT, false, 0, 1, 1, 0, 0},
      {"the network menu's 0 clears its bits", MAIN_ITEM_NETWORK, true, 0, 1, 0, 0, 1},
      {"the graphics options with a changed display", MAIN_ITEM_GFX_OPTIONS, false, 0, 0, 0, 1, 1},
      {"the graphics options without", MAIN_ITEM_GFX_OPTIONS, true, 0, 1, 0, 0, 1},
      {"a cancelled tutorial", MAIN_ITEM_TUTORIAL, true, 0, 1, 0, 0, 1},
      {"a cancelled load menu", MAIN_ITEM_LOAD, true, 0, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_QuitProgram = main_QuitGame = main_DisplayOptionsChanged = 0;
    g_steps.clear();
    g_next = 0;
    g_entry_calls = 0;
    g_network_mode = MAIN_MODE_NETWORK | MAIN_MODE_HOST;
    main_MenuOp.main_NetworkMenu = [] {
      ++g_entry_calls;
      main_GameMode = uint16_t(g_network_mode);
      return 0;
    };
    main_MenuOp.ls_GfxOptions = [] { ++g_entry_calls; };
    main_MenuOp.main_ChooseTutorialChapters = [] {
      ++g_entry_calls;
      return 0;
    };
    main_MenuOp.ls_LoadMenu = [] {
      ++g_entry_calls;
      return 0;
    };
    if (c.display_changed) {
      main_MenuOp.ls_GfxOptions = [] {
        ++g_entry_calls;
        main_DisplayOptionsChanged = 1;
      };
    }
    if (c.item < 0) {
      Key(kMenu, kEscape);
    } else if (c.item == MAIN_ITEM_QUIT) {
      Key(kMenu, kUp); // the highlight wraps to the last entry
      Key(kMenu, kReturn);
    } else {
      Entry(c.item);
    }
    if (c.escape_after) Key(kMenu, kEscape);
    main_Menue();
    ExpectAllPlayed();
    EXPECT_EQ(main_GameMode, c.mode);
    EXPECT_EQ(main_QuitProgram, c.quit_program);
    EXPECT_EQ(main_QuitGame, c.quit_game);
    EXPECT_EQ(main_DisplayOptionsChanged, c.display_changed);
    EXPECT_EQ(g_entry_calls, c.calls);
    EXPECT_EQ(main_MenuTrack, nullptr); // no music: no track, no wait
  }
}

// Each screen backs out to the one below; the menu stays open with no game.
TEST_F(Menu, RightClicksBackOutOfTheChain) {
  Entry(MAIN_ITEM_NEW);
  Key(kCity, kReturn);
  Right(kLevel); // back to the city choice
  Key(kCity, kReturn);
  Key(kLevel, kReturn);
  Key(kHistory, kReturn);
  Key(kLevels, kReturn); // no missions
  Right(kPlayer); // the player data's first step: cancelled
  Key(kLevels, kReturn); // the mission choice again, no missions
  Right(kPlayer); // offered again at once: cancelled again
  Right(kHistory); // the mission choice, offered a third time, was cancelled: the form stays
  Right(kCity);
  Key(kMenu, kEscape);
  ls_Settings.difficulty = 2;
  main_MenuOp.main_ChooseAuftragLevel = [] {
    ++g_missions;
    return g_missions < 3 ? main_ChooseAuftragLevel() : int32_t(MAIN_AUFTRAG_CANCELLED);
  };
  main_Menue();
  ExpectAllPlayed();
  EXPECT_EQ(main_GameMode, 0);
  EXPECT_EQ(main_QuitProgram, 1);
  EXPECT_EQ(ls_Settings.difficulty, 2); // Return without a click on a level keeps it
  // The mission choice ran again without a click after each cancelled player data, each
  // time after the city's camera script.
  EXPECT_EQ(g_missions, 3);
  std::vector<std::string> want = {MAIN_SCRIPT_CITY, MAIN_SCRIPT_PERSONAL, MAIN_SCRIPT_CITY, MAIN_SCRIPT_PERSONAL,
                                   MAIN_SCRIPT_CITY};
  EXPECT_EQ(g_scripts, want);
}

// The intro choice's back reopens the player data without the mission choice; so does a
// right click in the ancestry scene.
TEST_F(Menu, TheIntroChoiceGoesBackToThePlayerData) {
  Entry(MAIN_ITEM_NEW);
  Key(kCity, kReturn);
  Key(kLevel, kEscape); // cancelled: written back all the same
  Key(kCity, kReturn);
  Key(kLevel, kDown);
  Key(kLevel, kReturn);
  Key(kHistory, kReturn);
  Key(kLevels, kReturn); // no missions
  PlayerData("ada", "hanse");
  Right(kIntro);
  PlayerData("berta", "hanse");
  Key(kIntro, kReturn); // the full creation
  Right(kParents);
  PlayerData("clara", "hanse");
  Key(kIntro, kDown);
  Key(kIntro, kReturn);
  Key(kProfession, kReturn); // the first group is highlighted
  ls_Settings.difficulty = 1;
  main_Menue();
  ExpectAllPlayed();
  EXPECT_EQ(main_GameMode, MAIN_MODE_NEW | MAIN_MODE_DECIDES);
  EXPECT_EQ(ls_Settings.difficulty, 2);
  EXPECT_EQ(g_missions, 1);
  EXPECT_STREQ(main_NewPlayer.vorname, "clara");
  EXPECT_EQ(main_NewPlayer.beruf, gm_GetBerufId(1, 1));
}

// A left click at a screen point, its press and release a frame each.
void ClickAt(int32_t x, int32_t y) {
  host_Window* window = host_WindowMain();
  host_InputSetCursorPos(window, x, y);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  g_wait = 3;
}

// The candidate of the model, clicked where the last frame drew it.
template <const char* kModel>
void ClickCandidate() {
  for (ch_Character* c : ch_Characters) {
    int32_t r[4];
    if (!c || std::string(c->prefix) + "_" + c->model != kModel || !d3_GetObjectScreenRect(ch_GetObject(c), r)) continue;
    ClickAt((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    return;
  }
  ADD_FAILURE() << "no candidate " << kModel << " on the screen";
}

// The talent screen's first plus button that takes a click.
void ClickFirstPlus() {
  const d2_Obj* best = nullptr;
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i) {
    const d2_Obj& o = d2_Objs[i];
    if (o.in_use && o.id == MAIN_GFX_PLUS && !o.disabled && !o.hidden && (!best || o.y < best->y)) best = &o;
  }
  if (best) ClickAt(best->x + best->width / 2, best->y + best->height / 2);
  else ADD_FAILURE() << "no plus button takes a click";
}

void Settle() { g_wait = 2 * MAIN_CAMERA_TICKS; } // the camera's flight and the walks

constexpr char kThief[] = "dieb_MANN2", kGypsy[] = "zigeunerin_FRAU";
constexpr char kCraftsman[] = "handwerker_MANN", kCraftswoman[] = "handwerkerin2_FRAU";

// The menus on the program's own bodies, installed before its graphics open as its start does:
// the 3D device draws the scenes with their fog, which ends, and the view with it, where the
// view leaves the scene's floor.
class ProgramMenu : public Menu {
 protected:
  void SetUp() override {
    shell_InstallHooks();
    Menu::SetUp();
  }
};

// The full creation as a user clicks through it: a woman offered as father and a man as
// mother are refused; both parents of the craft line give craftsmanship 126, the free points
// all go to negotiation, the first trade group and the first woman's figure are taken.
TEST_F(ProgramMenu, TheFullCreationTakesTheParentsTheTalentsATradeAndAFigure) {
  Entry(MAIN_ITEM_NEW);
  Key(kCity, kReturn);
  Key(kLevel, kReturn);
  Key(kHistory, kReturn);
  Key(kLevels, kReturn); // no missions
  PlayerData("ada", "hanse"); // the second sex: a woman
  Key(kIntro, kReturn);
  Probe(kParents, Settle);
  Probe(kParents, ClickCandidate<kGypsy>); // not a father
  Probe(kParents, ClickCandidate<kCraftsman>);
  Probe(kParents, Settle);
  Probe(kParents, ClickCandidate<kThief>); // not a mother
  Probe(kParents, ClickCandidate<kCraftswoman>);
  Key(kTalents, kReturn); // refused: points are left
  for (int i = 0; i < 6; ++i) Probe(kTalents, ClickFirstPlus);
  Key(kTalents, kReturn);
  Key(kProfession, kReturn);
  Key(kFigure, kReturn);
  main_Menue();
  ExpectAllPlayed();

  EXPECT_EQ(main_GameMode, MAIN_MODE_NEW | MAIN_MODE_DECIDES);
  EXPECT_EQ(main_Abstammung[MAIN_SLOT_FATHER], 1);
  EXPECT_EQ(main_Abstammung[MAIN_SLOT_MOTHER], 1);
  const main_NewPlayerRecord& p = main_NewPlayer;
  const int32_t want[5] = {126, 126, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.talente[i], want[i]) << i;
  EXPECT_EQ(p.vater_aussehen, MAIN_FATHER_LOOKS[1]);
  EXPECT_EQ(p.mutter_aussehen, MAIN_MOTHER_LOOKS[1]);
  EXPECT_EQ(p.beruf, gm_GetBerufId(1, 1));
  EXPECT_STREQ(p.figur_modell, MAIN_FEMALE_MODEL[0].name);
  EXPECT_EQ(p.figur_id, MAIN_FIGURE_BASE + MAIN_FEMALE_MODEL[0].number);
  for (ch_Character* c : ch_Characters) EXPECT_EQ(c, nullptr) << "a figure of the creation is left";
}

// The player data over hostile settings: a long name is cut by the input, values outside
// their tables take 0, and the settings are written also when the screen is cancelled.
TEST_F(Menu, ThePlayerDataKeepsTheSettingsInTheirTables) {
  struct Case {
    const char* name;
    bool finish;
    int32_t result;
  } cases[] = {{"finished", true, 1}, {"cancelled after a step back", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ls_WriteNetworkString("Name", "Maximilianusthegreat"));
    ASSERT_TRUE(ls_WriteNetworkInt("Wappen", 9));
    ASSERT_TRUE(ls_WriteNetworkInt("Geschlecht", 5));
    ASSERT_TRUE(ls_WriteNetworkInt("Glauben", -1));
    g_steps.clear();
    g_next = 0;
    Key(kPlayer, kReturn);
    if (c.finish) {
      Key(kPlayer, kReturn, 4);
    } else {
      Key(kPlayer, kEscape);
      Key(kPlayer, kEscape);
    }
    EXPECT_EQ(main_ChoosePlayer(MAIN_WORD_CHAIN, 0), c.result);
    ExpectAllPlayed();
    EXPECT_STREQ(main_NewPlayer.vorname, "Maximilianus");
    EXPECT_EQ(main_NewPlayer.wappen, MAIN_WAPPEN_FIRST);
    EXPECT_EQ(main_NewPlayer.geschlecht, 0);
    EXPECT_EQ(main_NewPlayer.glauben, 0);
    EXPECT_EQ(main_NewPlayer.alter, c.finish ? 18 : 0);
    const std::string ini = Ini();
    for (const char* key : {"Name=Maximilianus", "Wappen=0", "Geschlecht=0", "Glauben=0", "Familienname=Nachname"})
      EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
    EXPECT_EQ(ini.find("Maximilianust"), std::string::npos);
    main_ClearNewPlayer();
  }
}

// The talents: both parents of one line, and the buttons' limits.
TEST(MenuTalents, ThePointsStayBetweenTheMinimaAndTheTop) {
  main_TalentState same = main_TalentsStart(3, 3);
  EXPECT_EQ(same.value[3], 126);
  EXPECT_EQ(same.free, 126);
  EXPECT_FALSE(main_TalentCanPlus(same, 3)); // already at the top
  EXPECT_FALSE(main_TalentCanMinus(same, 3)); // at its minimum

  main_TalentState s = main_TalentsStart(0, 4);
  EXPECT_EQ(s.value[0], 63);
  EXPECT_EQ(s.value[4], 63);
  EXPECT_FALSE(main_TalentCanConfirm(s));
  for (int i = 0; i < 5; ++i) main_TalentPlus(s, 1); // 0 -> 105, the last refused: 126 at most
  EXPECT_EQ(s.value[1], 105);
  EXPECT_EQ(s.free, 21);
  EXPECT_FALSE(main_TalentCanConfirm(s));
  main_TalentPlus(s, 1);
  EXPECT_EQ(s.value[1], 126);
  EXPECT_EQ(s.free, 0);
  EXPECT_TRUE(main_TalentCanConfirm(s));
  main_TalentPlus(s, 2); // no points left
  EXPECT_EQ(s.value[2], 0);
  for (int i = 0; i < 8; ++i) main_TalentMinus(s, 1);
  EXPECT_EQ(s.value[1], 0);
  EXPECT_EQ(s.free, 126);
  main_TalentMinus(s, 0); // at the father's minimum
  EXPECT_EQ(s.value[0], 63);
}

TEST(MenuFigures, TheArrowsWrapAroundTheModelLists) {
  struct Case {
    int32_t sex, index, delta, count, want;
  } cases[] = {{0, 0, -1, 8, 7}, {0, 7, 1, 8, 0}, {1, 0, -1, 7, 6}, {1, 6, 1, 7, 0}, {1, 3, 1, 7, 4}};
  for (const Case& c : cases) {
    int32_t count = 0;
    const main_FigureModel* list = main_FigureModels(c.sex, &count);
    ASSERT_EQ(count, c.count);
    EXPECT_EQ(main_FigureStep(c.index, c.delta, count), c.want);
    EXPECT_NE(list[0].name, nullptr);
  }
  EXPECT_STREQ(MAIN_MALE_MODEL[MAIN_MALE_MODELS - 1].name, "handwerker2_MANN");
  EXPECT_EQ(MAIN_FEMALE_MODEL[MAIN_FEMALE_MODELS - 1].number, 116);
}

} // namespace
