// The main menu and the new-game chain over the demo data set's forms and texts: the whole
// quick creation as a user clicks through it, the main menu's entries and ways out, the
// chain's ways back, the player data against hostile settings.
#include <cstring>
#include <string>

#include "gamestate/gm_beruf.h"
#include "shell/menus/choose_player.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/new_game.h"
#include "tests/shell/menu_fixture.h"

namespace {

using namespace menu_test;

const sv_ScreenId kMenu = sv_ScreenIdOf(main_Menue);
const sv_ScreenId kCity = sv_ScreenIdOf(main_ChooseStadt);
const sv_ScreenId kLevel = sv_ScreenIdOf(main_ChooseSchwierigkeit);
const sv_ScreenId kHistory = sv_ScreenIdOf(main_ChooseHistorie);
const sv_ScreenId kPlayer = sv_ScreenIdOf(main_ChoosePlayer);
const sv_ScreenId kIntro = sv_ScreenIdOf(main_ChooseIntro);
const sv_ScreenId kProfession = sv_ScreenIdOf(main_ChooseBeruf);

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
  Entry(MAIN_ITEM_NEW);
  Key(kCity, kReturn);
  Key(kLevel, kDown, 3);
  Key(kLevel, kReturn);
  Key(kHistory, kReturn);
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
  Right(kPlayer); // the player data's first step: cancelled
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

// The intro choice's back reopens the player data without the mission choice; the full
// creation falls back to the player data too while the ancestry scene has no parents.
TEST_F(Menu, TheIntroChoiceGoesBackToThePlayerData) {
  Entry(MAIN_ITEM_NEW);
  Key(kCity, kReturn);
  Key(kLevel, kEscape); // cancelled: written back all the same
  Key(kCity, kReturn);
  Key(kLevel, kDown);
  Key(kLevel, kReturn);
  Key(kHistory, kReturn);
  PlayerData("ada", "hanse");
  Right(kIntro);
  PlayerData("berta", "hanse");
  Key(kIntro, kReturn); // the full creation: no candidates stand in the empty scene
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
