// The game screen's keys as a player presses them in the demo town, each shown by what it
// leaves behind: the quick save's clock, game.INI, the debug log or the screen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "gamestate/gm_date.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/png_writer.h"
#include "tests/shell/program_fixture.h"

namespace {

using namespace program_fixture;

constexpr int kQ = 16, kNumPlus = 78, kNumMinus = 74, kF1 = 59, kF2 = 60, kShift = 42;

// The day's first reports answered, and a moment in the town.
std::string InTheTown() {
  std::string script = QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  return script + "none 60\n";
}

// A save's header, read by the game's own reader from the unpacked file.
bool SavedHeader(const std::string& path, ls_Header* h) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  gzclose(in);
  if (bytes.empty()) return false;
  m_init(64);
  *h = ls_Header{};
  int ok = 0;
  if (tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rn")) {
    ok = ls_ReadHeader(f, h);
    vfs_fclose(f);
  }
  vfs_exit(0);
  m_shutdown();
  return ok == 1;
}

// The game time a save's header holds, in minutes from the first round's midnight.
int SavedMinutes(const std::string& path) {
  ls_Header h{};
  if (!SavedHeader(path, &h)) return -1;
  return (h.datum.round * 24 + h.datum.hour) * 60 + h.datum.minute;
}

// The share of pixels two screen shots of one size do not have in common; with a least step,
// only those whose colour moved by more than it (the light of the hour changes every pixel a
// little, a view that moves changes some much).
double ChangedShare(const std::string& a, const std::string& b, int least = 0) {
  int32_t wa = 0, ha = 0, wb = 0, hb = 0;
  std::vector<uint8_t> pa, pb;
  if (!png_ReadRGB(a, &wa, &ha, &pa) || !png_ReadRGB(b, &wb, &hb, &pb) || wa != wb || ha != hb || !wa || !ha) return -1;
  int64_t changed = 0;
  for (size_t i = 0; i + 2 < pa.size(); i += 3) {
    const int step = std::abs(pa[i] - pb[i]) + std::abs(pa[i + 1] - pb[i + 1]) + std::abs(pa[i + 2] - pb[i + 2]);
    if (step > least) ++changed;
  }
  return double(changed) / double(int64_t(wa) * ha);
}

// How the clock goes on in one run: Q saves when the run is done and the save tells the time.
struct ClockRun {
  const char* name;
  const char* keys;  // after the town is shown
  int least, most;   // the quick save's minutes after 06:00 of the first round
};

class ClockKeys : public MenuProgram, public ::testing::WithParamInterface<ClockRun> {};

// The town is shown at about 06:20; 300 frames of ten ticks run the clock on by about half an
// hour; in the pause (Space, and Space again) it stands; End runs it fast until the next key.
TEST_P(ClockKeys, TheQuickSaveHoldsTheClocksTime) {
  const ClockRun& run = GetParam();
  const std::string data = OwnGameData(dir);
  ASSERT_FALSE(data.empty());
  std::string script = InTheTown() + "move 400 300\n" + run.keys + Key(kQ) + "none 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  ASSERT_NE(log.find(": quick save"), std::string::npos) << log;
  const int minutes = SavedMinutes(data + "Saves/Quicksave.SAV");
  ASSERT_GE(minutes, 0);
  const int after_six = minutes - 6 * 60;
  std::printf("%s: %d minutes after six\n", run.name, after_six);
  EXPECT_GE(after_six, run.least) << run.name;
  EXPECT_LE(after_six, run.most) << run.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, ClockKeys,
                         ::testing::Values(ClockRun{"Running", "none 300\n", 45, 120},
                                           ClockRun{"Paused", "key 57\nnone 300\nkey 57\nnone 2\n", 0, 30},
                                           ClockRun{"End", "key 207\nnone 300\n", 180, 24 * 60},
                                           ClockRun{"ClickOnTheClock", "move 744 41\nnone 3\nclick 744 41\nnone 300\n",
                                                    180, 24 * 60}),
                         [](const ::testing::TestParamInfo<ClockRun>& info) { return std::string(info.param.name); });

// Numpad plus twice and minus once: the game speed one step up, written back to game.INI.
TEST_F(MenuProgram, TheNumpadKeysSetTheGameSpeedThatGameIniKeeps) {
  ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", ftree_ReadFile(dir + "/game.INI") + "[Game]\r\nspeed=40\r\n"));
  std::string script = InTheTown() + Key(kNumPlus) + Key(kNumPlus) + Key(kNumMinus) + "none 10\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string ini = ftree_ReadFile(dir + "/game.INI");
  EXPECT_NE(ini.find("speed=80"), std::string::npos) << ini;
}

// Inside the carpentry Shift+F2 stores the work room on F2; F1 flies out to the market and F2
// brings him back into the work room.
TEST_F(MenuProgram, ShiftWithAFunctionKeyStoresThePlaceTheKeyThenJumpsTo) {
  std::string script = InTheTown() + "none 40\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 400 300\ndown " + std::to_string(kShift) + "\nkey " + std::to_string(kF2) + "\nup " +
            std::to_string(kShift) + "\nnone 20\n";
  script += "key " + std::to_string(kF1) + "\nnone 80\nkey " + std::to_string(kF2) + "\nnone 80\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  const std::string entry = "lc_EnterGebaeude(): building 62 prototype 41 operator 1 room 63";
  const size_t first = log.find(entry);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(entry, first + 1), std::string::npos) << "F2 did not bring him back\n" << log;
}

// Keys that change what the screen shows: a shot before and one after, against a shot taken
// as long after with no key (the town's figures walk on).
struct ScreenKey {
  const char* name;
  bool inside;  // in the carpentry's work room, else in the town
  const char* keys;
  const char* ini = "";  // lines added to game.INI
};

class ScreenKeys : public MenuProgram, public ::testing::WithParamInterface<ScreenKey> {};

TEST_P(ScreenKeys, ChangeTheScreenMoreThanTheTownsOwnLife) {
  ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", ftree_ReadFile(dir + "/game.INI") + GetParam().ini));
  std::string script = InTheTown();
  if (GetParam().inside) script += "none 40\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 400 300\nnone 20\nshot a.png\nnone 30\nshot b.png\n";
  script += std::string(GetParam().keys) + "shot c.png\nnone 5\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const double idle = ChangedShare(dir + "/a.png", dir + "/b.png");
  const double keyed = ChangedShare(dir + "/b.png", dir + "/c.png");
  ASSERT_GE(idle, 0);
  ASSERT_GE(keyed, 0);
  std::printf("%s: idle %.4f, with the key %.4f\n", GetParam().name, idle, keyed);
  EXPECT_GT(keyed, idle + 0.02) << GetParam().name << ": idle " << idle << ", with the key " << keyed;
}

INSTANTIATE_TEST_SUITE_P(Keys, ScreenKeys,
                         ::testing::Values(ScreenKey{"CursorScrollsTheCamera", false, "down 203\nnone 30\nup 203\n"},
                                           ScreenKey{"F12ListsTheKeys", false, "key 88\nnone 30\n"},
                                           ScreenKey{"MShowsTheTownMap", false, "down 50\nup 50\nnone 20\n"},
                                           ScreenKey{"CtrlShowsTheRoomsLabels", true, "down 29\nnone 30\n"},
                                           ScreenKey{"PointerAtTheEdgeScrolls", false, "move 799 300\nnone 30\nmove 400 300\n"},
                                           // The lowest camera limits hold the zoom still: the wheel and both buttons zoom from the next.
                                           ScreenKey{"WheelZooms", false, "wheel -3\nnone 20\n", "[Gfx]\r\ncamera_limits=1\r\n"},
                                           ScreenKey{"BothButtonsZoom", false,
                                                     "ldown 400 300\nrdown 400 300\nnone 5\nmove 400 320\nnone 2\nmove 400 340\nnone 2\n"
                                                     "move 400 360\nnone 5\nlup 400 360\nrup 400 360\nnone 10\n",
                                                     "[Gfx]\r\ncamera_limits=1\r\n"}),
                         [](const ::testing::TestParamInfo<ScreenKey>& info) { return std::string(info.param.name); });

// Held Tab keeps the camera at its height while the cursor key scrolls it over the town: the
// view rests while Tab stays down, and once it is up the camera climbs or sinks to the
// ground's height, which changes much of the view. Without Tab the camera follows the ground
// while it scrolls, and nothing is left to catch up when the scroll ends.
TEST_F(MenuProgram, HeldTabKeepsTheCameraOffTheGroundUntilItIsUp) {
  constexpr int kMoved = 30;  // a colour step no light change of the hour makes
  std::string script = InTheTown() + "move 400 300\nnone 20\n";
  script += "down 15\ndown 203\nnone 30\nup 203\nnone 40\nshot held_a.png\nnone 30\nshot held_b.png\n";
  script += "up 15\nnone 40\nshot up.png\nnone 40\n";
  script += "down 203\nnone 30\nup 203\nnone 40\nshot free_a.png\nnone 40\nshot free_b.png\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const double held = ChangedShare(dir + "/held_a.png", dir + "/held_b.png", kMoved);
  const double released = ChangedShare(dir + "/held_b.png", dir + "/up.png", kMoved);
  const double free = ChangedShare(dir + "/free_a.png", dir + "/free_b.png", kMoved);
  ASSERT_GE(held, 0);
  ASSERT_GE(released, 0);
  ASSERT_GE(free, 0);
  std::printf("Tab held %.4f, released %.4f, without Tab %.4f\n", held, released, free);
  EXPECT_LT(held, 0.01);
  EXPECT_GT(released, 0.05);
  EXPECT_LT(free, 0.01);
}

// The in-game options by Escape, a slot saved through their Save entry, written where its
// slot's file goes.
constexpr const char* kOptionsSaveSlot2 =
    "move 400 300\nnone 3\nkey 1\nnone 40\n"          // Escape: the options, faded in
    "move 400 181\nnone 3\nclick 400 181\nnone 40\n"  // Save game
    "move 356 392\nnone 3\nclick 356 392\nnone 10\n"  // slot 2, its name input
    "key 28\nnone 30\n"                               // the name as it stands
    "key 1\nnone 40\n";                               // the options closed again

TEST_F(MenuProgram, EscapeOpensTheOptionsWhoseSaveWritesASlot) {
  const std::string data = OwnGameData(dir);
  ASSERT_FALSE(data.empty());
  std::string script = InTheTown() + kOptionsSaveSlot2 + "none 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  EXPECT_NE(log.find("VOBRA_SAVEGAME_2.SAV: slot 2"), std::string::npos) << log;
  ls_Header h{};
  ASSERT_TRUE(SavedHeader(data + "Saves/VOBRA_SAVEGAME_2.SAV", &h)) << ftree_ReadFile(dir + "/_error.log");
  EXPECT_EQ(h.art, 2);
  EXPECT_EQ(std::string(h.stadt), "Augsburg");
}

// A right click steps back one level at a time: in the carpentry's work room it first closes
// the personnel book, and the game saved then (by the options) is still in the room; the next
// one leaves the room and the building, and the quick save after it is outdoors.
TEST_F(MenuProgram, RightClickClosesTheScreenOnTopThenLeavesTheBuilding) {
  const std::string data = OwnGameData(dir);
  ASSERT_FALSE(data.empty());
  std::string script = InTheTown() + "none 40\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 530 239\nnone 5\nclick 530 239\nnone 40\n";  // the personnel book
  script += "rclick 400 300\nnone 60\n";
  script += kOptionsSaveSlot2;
  script += "rclick 400 300\nnone 100\n";
  script += "move 400 300\nnone 3\n" + Key(kQ) + "none 20\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=1"), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string log = ftree_ReadFile(dir + "/_dbg.log");
  ASSERT_NE(log.find("lc_EnterGebaeude(): building 62 prototype 41 operator 1 room 63"), std::string::npos) << log;
  ls_Header inside{}, outside{};
  ASSERT_TRUE(SavedHeader(data + "Saves/VOBRA_SAVEGAME_2.SAV", &inside)) << log;
  ASSERT_TRUE(SavedHeader(data + "Saves/Quicksave.SAV", &outside)) << log;
  EXPECT_EQ(inside.gebaeude_id, 62);
  EXPECT_EQ(inside.objekt_id, 63);
  EXPECT_EQ(outside.objekt_id, -1);
}

}  // namespace
