// The program as a new user runs it: headless game-ddraw on the demo data set, keys only,
// through the main menu, the city choice, the difficulty, the history, the player data and
// the quick creation; it ends normally with the choices in game.INI.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"

namespace {

using namespace program_fixture;

TEST_F(MenuProgram, TheQuickCreationStartsAGameAndTheProgramEndsNormally) {
  std::string script = QuickCreation();
  script += Key(kEscape);           // the menu again after the game: the end
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string ini = ftree_ReadFile(dir + "/game.INI");
  for (const char* key : {"difficulty=3", "Name=konrad", "Familienname=Nachname", "Wappen=0", "Geschlecht=0",
                          "Glauben=0"})
    EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
}

// The day's first reports answered, the pointer on the player's carpentry (the town camera
// starts at its view, the building ahead below the middle), a double click into its work room, a right click back out to the town;
// the script's end quits the program, which ends normally.
TEST_F(MenuProgram, TheCarpenterWalksIntoHisWorkshopAndOutAgain) {
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "rclick 400 300\nnone 100\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  // The program's debug log names every room it entered: one, the carpentry's work room.
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const std::string mark = "lc_EnterGebaeude(): ";
  const size_t at = log.find(mark);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(mark, at + 1), std::string::npos) << log;
  int building = 0, building_prot = 0, op = 0, room = 0, room_prot = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at + mark.size(), "building %d prototype %d operator %d room %d prototype %d",
                        &building, &building_prot, &op, &room, &room_prot),
            5)
      << log;
  // The demo town's first carpentry, which the new carpenter runs (its operator the player's
  // slot), and its work room; the council hall's rooms and the corporation house before it in
  // the scene take the ids up to 61.
  EXPECT_EQ(building, 62);
  EXPECT_EQ(building_prot, 41);
  EXPECT_EQ(op, 1);
  EXPECT_EQ(room, 63);
  EXPECT_EQ(room_prot, 133);
  // The dynasties' families (the town file's spouses and children) stand at their homes: one
  // line for each figure placed.
  EXPECT_NE(log.find("family figure: person "), std::string::npos) << log;
}

// The day's first reports answered, a click on the square's notice board (at the left edge of
// the carpenter's start view) opens the pamphlet board, a right click closes it; then the
// bard's stand beside it opens the bard, and a right click closes that too.
TEST_F(MenuProgram, TheSquaresNoticeBoardAndStandOpenTheirPanels) {
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\nmove 30 330\nnone 3\nclick 30 330\nnone 60\nrclick 400 300\nnone 40\n";
  script += "move 195 330\nnone 3\nclick 195 330\nnone 60\nrclick 400 300\nnone 40\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  size_t at = 0;
  for (const char* line : {"panel opened: misc\\pamphlet_brett", "panel closed: misc\\pamphlet_brett",
                           "panel opened: special\\barde", "panel closed: special\\barde"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
}

// In his work room the carpenter clicks the personnel book lying open on the right: the camera
// flies to it, the book opens; the right arrow key turns to the next double page and a right
// click closes it. The run ends normally with the open book taken as a picture.
TEST_F(MenuProgram, TheCarpenterOpensHisPersonnelBookTurnsAPageAndClosesIt) {
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 530 239\nnone 5\nclick 530 239\nnone 40\nshot book.png\n";
  script += "key 205\nnone 80\nrclick 400 300\nnone 60\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  EXPECT_FALSE(ftree_ReadFile(dir + "/book.png").empty());
  EXPECT_EQ(ftree_ReadFile(dir + "/_error.log").find("could not be loaded"), std::string::npos);
}

// A new game's keys hold the market (F1), the player's home (F3) and his workshop (F4): inside
// the carpentry F1 flies out to the market, F4 brings him back into the work room, where the
// info panel's Options button opens the work room's tech tree (a right click closes it); F3
// then takes him home.
TEST_F(MenuProgram, TheFunctionKeysJumpToTheMarketBackAndHomeAndOptionsOpenTheTechTree) {
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 400 300\nkey 59\nnone 80\nkey 62\nnone 80\n";
  // Options, and a right click that closes the tree again.
  script += ClickAt(745, 418) + "none 20\nrclick 400 300\nnone 20\nmove 400 300\nkey 61\nnone 80\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const std::string entry = "lc_EnterGebaeude(): building 62 prototype 41 operator 1 room 63";
  const size_t first = log.find(entry);
  ASSERT_NE(first, std::string::npos) << log;
  const size_t again = log.find(entry, first + 1);
  ASSERT_NE(again, std::string::npos) << "F4 did not bring him back\n" << log;
  const size_t tree = log.find("tech tree opened: building 62 room prototype 133", again);
  ASSERT_NE(tree, std::string::npos) << log;
  const size_t home = log.find("lc_EnterGebaeude(): building ", tree);
  ASSERT_NE(home, std::string::npos) << "F3 did not take him home\n" << log;
  const std::string home_line = log.substr(home, log.find('\n', home) - home);
  EXPECT_NE(home_line.find("prototype 4 operator 1 room"), std::string::npos) << home_line;
}

// The first run plays into the first day, whose start writes the autosave; the second takes
// the main menu's Load entry by the keys, clicks the autosave's slot (the list's first entry)
// and resumes that game, which its log names.
TEST_F(MenuProgram, TheDaysAutosaveIsLoadedFromTheMainMenusLoadEntry) {
  const std::string data = OwnGameData(dir);
  ASSERT_FALSE(data.empty());
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 20\nmove 400 300\nnone 5\nshot new.png\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  ASSERT_TRUE(ftree_Exists(data + "Saves/Autosave.SAV")) << ftree_ReadFile(dir + "/_error.log");

  script = "none 40\n" + Key(kDown) + Key(kReturn) + "none 20\nmove 356 156\nnone 3\nclick 356 156\nnone 200\n";
  script += "move 400 300\nnone 5\nshot loaded.png\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  EXPECT_NE(log.find("loaded Saves\\AUTOSAVE.SAV: Augsburg, round 0"), std::string::npos) << log;
  // The loaded game's display shows what a new game's does: the frame's right-hand column
  // with the coat of arms, the compass and the map buttons, drawn over by nothing.
  const Picture fresh = ReadPicture(dir + "/new.png"), loaded = ReadPicture(dir + "/loaded.png");
  ASSERT_EQ(fresh.width, 800);
  ASSERT_EQ(loaded.width, 800);
  struct Area {
    const char* what;
    int32_t x, y, w, h;
  } areas[] = {{"coat of arms", 690, 91, 60, 60}, {"compass", 726, 214, 64, 64}, {"money and map buttons", 700, 470, 95, 126}};
  for (const Area& a : areas) EXPECT_EQ(fresh.Crop(a.x, a.y, a.w, a.h), loaded.Crop(a.x, a.y, a.w, a.h)) << a.what;
}

// Saved inside the workshop by the quick save, the game loads from the main menu's Load
// entry (the quick save's slot, the list's second entry) inside the workshop again.
TEST_F(MenuProgram, AGameSavedInsideTheWorkshopLoadsInsideIt) {
  const std::string data = OwnGameData(dir);
  ASSERT_FALSE(data.empty());
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 400 300\nnone 3\nkey 16\nnone 40\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string entry = "lc_EnterGebaeude(): building 62 prototype 41";
  ASSERT_NE(ftree_ReadFile(dir + "/_dbg.log").find(entry), std::string::npos) << "the workshop was not entered";
  ASSERT_TRUE(ftree_Exists(data + "Saves/Quicksave.SAV")) << ftree_ReadFile(dir + "/_error.log");

  script = "none 40\n" + Key(kDown) + Key(kReturn) + "none 20\nmove 356 286\nnone 3\nclick 356 286\nnone 300\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const size_t loaded = log.find("loaded Saves\\QUICKSAVE.SAV");
  ASSERT_NE(loaded, std::string::npos) << log;
  EXPECT_NE(log.find(entry, loaded), std::string::npos) << log;
}

// The main menu's Tutorial entry by the keys, chapter 1 ticked and started by clicks: the
// tutorial game starts on the tutorial's town; Return on the guide window takes the main intro
// and the chapter's intro; its first step wants the view turned to the north, which the north
// key does; the next step waits, and the options' "leave the game" ends the game back in the
// main menu, whose Escape ends the program.
TEST_F(MenuProgram, TheTutorialsFirstStepsPassAndTheMenuReturns) {
  std::string script = "none 40\n" + Key(kDown, 2) + Key(kReturn); // Tutorial
  // The centred choice: chapter 1's toggle first in its list, the start button sixth.
  script += "none 10\nmove 387 214\nnone 3\nclick 387 214\nnone 5\n";
  script += "move 387 369\nnone 3\nclick 387 369\nnone 5\n";
  script += "none 300\n";                                              // into the game
  script += Key(kReturn) + "none 200\n" + Key(kReturn) + "none 200\n"; // the intros
  script += Key(kReturn) + "none 20\n" + "move 400 300\ndown 49\nnone 3\nup 49\nnone 300\n"; // north
  script += Key(kReturn) + "none 40\n";                                 // the next step's text read
  script += Key(kEscape) + "none 60\n" + Key(kDown, 5) + Key(kReturn) + "none 20\n" + Key(kReturn) + "none 120\n";
  script += Key(kEscape);                                               // the menu: the end
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  size_t at = 0;
  for (const char* line : {"FT 'INTR' FTViewing", "FT 'INTR' FTEndSuccsess", "FT 'ntr1' FTEndSuccsess",
                           "FT 'c1sA' FTIdle", "FT 'c1sA' FTSuccsess", "FT 'c1sA' FTEndSuccsess", "FT 'c1sC' FTViewing",
                           "FT 'c1sC' FTDisabled"}) { // the game's end stops the tutorial at its step
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
}

// The second chapter played by the pointer and the keys. The main menu's Tutorial entry, chapter
// 2 ticked and started; Return takes each text of the guide window as it comes (a Return with
// no text shown does nothing). The cursor key scrolls the view to the town's south edge, where
// the stalls stand at the top left: a click opens one, a right click closes it. The town map (its
// key) flies the view to the council hall, whose model then stands below the middle: a double
// click enters it at its hall; the ground plan's office room (top right) is taken and left by a
// right click, and a second one leaves the hall. The map flies to the farmstead, the player's
// residence and his smithy in turn: each entered by a double click, the first two left by a right
// click. The chapter's outro and the main outro follow, and the game ends by itself. Forty ticks a
// frame keep the frames few.
TEST_F(MenuProgram, TheTutorialsSecondChapterIsPlayedThroughToTheMainOutro) {
  auto text = Texts;
  auto click = [](int x, int y, bool twice = false) { return ClickAt(x, y, twice); };
  auto fly_by_map = [&](int x, int y) { return "move 400 300\ndown 50\nup 50\nnone 2\n" + click(x, y) + "none 12\n"; };
  const std::string out = "rclick 400 300\n";
  std::string script = "none 40\n" + Key(kDown, 2) + Key(kReturn); // Tutorial
  // The centred choice: chapter 2's toggle second in its list, the start button sixth.
  script += "none 10\n" + click(387, 245) + "none 5\n" + click(387, 369) + "none 5\n";
  script += "none 8\n" + text(18);                                     // the intros, the first step's text
  script += "move 400 300\ndown 208\nnone 3\nup 208\nnone 2\n";       // the south edge
  script += click(32, 240) + "none 10\n" + out + text(7);             // c2sA: a stall
  script += fly_by_map(385, 243) + click(400, 530, true) + "none 6\n" + text(6); // c2sB: the hall
  script += click(764, 127) + text(8);                                  // c2sC: the office room
  script += out + text(6);                                              // c2sD: left again
  script += out + "none 6\n";                                           // out of the hall
  script += fly_by_map(360, 476) + click(400, 480, true) + "none 12\n" + out + text(10); // c2sE: the farmstead
  script += fly_by_map(232, 209) + click(400, 480, true) + "none 12\n" + out + text(10); // c2sF: the residence
  script += fly_by_map(456, 209) + click(400, 480, true) + "none 6\n" + text(12);        // c2sG: the smithy
  script += "none 20\n";                                                // the menu again: the end
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1", 40), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  size_t at = 0;
  for (const char* tag : {"INTR", "ntr2", "c2sA", "c2sB", "c2sC", "c2sD", "c2sE", "c2sF", "c2sG", "utr2", "OUTR"}) {
    at = log.find(std::string("FT '") + tag + "' FTEndSuccsess", at);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << log;
  }
  EXPECT_NE(log.find("FT '----' FTDisabled", at), std::string::npos) << log; // the game ended
  EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
}

// The third chapter up to the personnel book, by the pointer. Chapter 3 ticked and started; the
// intro jumps into the player's smithy. Its storage (the stall on the left) opens the storage
// panel and the explanation, whose three entries each take the next button of the explanation's
// form at the top left once read; the guide window's next text is closed by its OK button. The
// work bench (the stall at the back) opens the production; after its two entries the worker in
// the player bar and the second row's product icon set him to work. The book on the right opens
// with its three entries (the book turned forward and back); on its right-hand page the second
// slot, a free one, is clicked and its hire button below.
TEST_F(MenuProgram, TheTutorialsThirdChapterIsPlayedUpToThePersonnelBook) {
  const std::string next = ClickAt(148, 137) + "none 20\n", ok = ClickAt(390, 388) + "none 5\n";
  std::string script = "none 40\n" + Key(kDown, 2) + Key(kReturn); // Tutorial
  // The centred choice: chapter 3's toggle third in its list, the start button sixth.
  script += "none 10\n" + ClickAt(387, 276) + "none 5\n" + ClickAt(387, 369) + "none 5\n";
  script += "none 8\n" + Texts(18);                                   // the intros, the first step's text
  script += ClickAt(110, 340) + "none 20\n" + next + next + next + "none 50\n";  // c3s1: the storage
  script += ok + ClickAt(410, 240) + "none 20\n" + next + next;                  // c3s2: the production
  script += ClickAt(745, 335) + "none 3\n" + ClickAt(425, 262) + "none 60\n";   // the worker to the product
  script += ok + ClickAt(530, 239) + "none 20\n" + next + next + next;          // c3s4: the book
  script += "none 30\n" + ClickAt(525, 200) + "none 10\n" + ClickAt(425, 252) + "none 60\n"; // a hire
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1", 40), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  size_t at = 0;
  for (const char* tag : {"INTR", "ntr3", "c3s1", "c3s2", "c3s4"}) {
    at = log.find(std::string("FT '") + tag + "' FTEndSuccsess", at);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << log;
  }
  EXPECT_NE(log.find("FT 'c3s6' FTStart", at), std::string::npos) << log;
  EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
}

// The full creation by the pointer: the player data as in the quick creation, then Return on the
// creation choice takes the full one. In the ancestry hall a woman offered as father and a man
// as mother are refused; the craftsman and the craftswoman are taken. The six points go to
// negotiation by its plus button, Return confirms; the carpenters' group is clicked, the figure
// screen's right arrow shows the second body and its button takes it; the game starts in the
// town, whose first reports are answered.
TEST_F(MenuProgram, TheFullCreationTakesBothParentsTheTalentsATradeAndAFigureIntoTheTown) {
  std::string script = QuickCreation();
  const std::string quick = Key(kDown) + Key(kReturn) + Key(kDown, 2) + Key(kReturn) + "none 60\n";
  const size_t cut = script.rfind(quick);
  ASSERT_NE(cut, std::string::npos);
  script = script.substr(0, cut) + Key(kReturn) + "none 150\n";          // the full creation
  script += ClickAt(620, 300) + "none 20\n" + ClickAt(342, 300) + "none 150\n"; // the father
  script += "move 300 300\nnone 3\nshot mother.png\n";
  script += ClickAt(275, 300) + "none 20\n" + ClickAt(457, 300) + "none 200\n"; // the mother
  for (int i = 0; i < 6; ++i) script += ClickAt(565, 155) + "none 5\n";          // negotiation's plus
  script += Key(kReturn) + "none 20\n" + ClickAt(450, 215) + "none 100\n";       // the carpenters
  script += ClickAt(496, 385) + "none 40\n" + ClickAt(431, 428) + "none 200\n";  // the second body
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  const size_t made = log.find("full creation: father line 1, mother line 1, talents 126 126 0 0 0, figure wirt2_DICKER");
  ASSERT_NE(made, std::string::npos) << log;
  EXPECT_LT(log.find("profession group chosen: 3 (Carpenters)"), made) << log;
  EXPECT_NE(ftree_ReadFile(dir + "/_dbg.log").find("family figure: person "), std::string::npos) << "no town";
  // The mother's choice shows the women in the hall, not the fog's colour.
  const Picture mother = ReadPicture(dir + "/mother.png");
  ASSERT_EQ(mother.width, 800);
  const std::vector<uint8_t> row = mother.Crop(100, 260, 600, 60);
  int far = 0;
  for (size_t i = 0; i + 2 < row.size(); i += 3)
    far += std::abs(row[i] - 0x40) + std::abs(row[i + 1] - 0x38) + std::abs(row[i + 2] - 0x30) > 60;
  EXPECT_GT(far, int(row.size() / 3 / 10)) << "the mother's choice shows fog";
}

// The main menu's sound options by the keys: a click on the master slider's track sets its
// middle; accept writes it to game.INI, cancel leaves the file as it was.
TEST_F(MenuProgram, TheSoundOptionsWriteTheMasterVolumeOnlyWhenAccepted) {
  // The volume slider's track runs 180 pixels from x 402 on its row at y 119; accept and
  // cancel sit in the bottom row of the centred menu.
  const std::string options = "none 40\n" + Key(kDown, 6) + Key(kReturn) + "none 10\nmove 492 119\nnone 2\nclick 492 119\nnone 5\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", options + "move 477 515\nnone 2\nclick 477 515\nnone 10\n"));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string kept = ftree_ReadFile(dir + "/game.INI");
  EXPECT_EQ(kept.find("master_vol=64"), std::string::npos) << kept;
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", options + "move 320 515\nnone 2\nclick 320 515\nnone 10\n"));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string ini = ftree_ReadFile(dir + "/game.INI");
  EXPECT_NE(ini.find("master_vol=64"), std::string::npos) << ini;
}

// In the carpenter's game Escape opens the options; the cursor keys and Return take "leave the
// game" and yes, and the main menu is back: its sound options take a click and are accepted.
TEST_F(MenuProgram, LeavingTheGameFromTheOptionsReturnsToTheMainMenu) {
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += Key(kEscape) + "none 60\n" + Key(kDown, 5) + Key(kReturn) + "none 20\n" + Key(kReturn) + "none 120\n";
  script += Key(kDown, 6) + Key(kReturn) + "none 10\nmove 492 119\nnone 2\nclick 492 119\nnone 5\n";
  script += "move 320 515\nnone 2\nclick 320 515\nnone 10\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string ini = ftree_ReadFile(dir + "/game.INI");
  EXPECT_NE(ini.find("master_vol=64"), std::string::npos) << ini;
}

} // namespace

// With the movies switched on and the start money of MO_MONEY: the intro plays through, the
// new game takes the missions of level 1 and "wealth of 40000", and in the first hours the
// money meets the goal: the result window's success sequence, the outro, the next-level
// choice's "no further mission" (three up from the next level), and the game goes on.
TEST_F(MenuProgram, AMissionMetShowsItsResultPlaysTheOutroAndTheGameGoesOn) {
  ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", std::string("[General]\r\nGfxPath=") + VOBRA_GAMEDATA_BASE +
                                                     "\r\nGamePath=" + VOBRA_GAMEDATA_BASE + "\r\nMoviePath=" +
                                                     VOBRA_GAMEDATA_BASE + "movie/\r\nxxxxxxxxxx=1\r\n"
                                                     "Bildmodus=DIRECTWINDOW\r\nLanguage=english\r\n"));
  std::filesystem::create_symlink(VOBRA_MOVIE_LIB, dir + "/moveolvit.so");
  std::string script;
  for (int i = 0; i < 160; ++i) script += "none 1\n"; // the intro's passes, a line each
  script += "none 40\n";
  script += Key(kReturn);          // New game
  script += Key(kReturn);          // the town of the settings
  script += Key(kDown, 2) + Key(kReturn);
  script += Key(kReturn);          // the history: the level choice
  script += Key(kDown, 2) + Key(kReturn); // level 1
  script += Key(kReturn);          // its first mission: wealth of 40000
  script += Key(kReturn);          // taken
  script += Key(kBackspace, 12);
  script += Key(37) + Key(24) + Key(49) + Key(19) + Key(30) + Key(32) + Key(kReturn);
  script += Key(kReturn) + Key(kReturn, 3);
  script += Key(kDown) + Key(kReturn) + Key(kDown, 2) + Key(kReturn) + "none 60\n";
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  for (int i = 0; i < 600; ++i) script += "none 1\n"; // the result, its success and the outro
  script += Key(200, 3) + Key(kReturn) + "none 100\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1", 10, "MO_MONEY"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_error.log");
  size_t at = 0;
  for (const char* line : {"movie ", "kavune.mpg", "movie ", "tolmo.mpg", "movie ", "intro.mpg", "mission 5 met by ",
                           "movie ", "outro.mpg", "mission decision: end 0 type 0"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("mission 5 met by ", log.find("mission 5 met by ") + 1), std::string::npos) << log;
}
