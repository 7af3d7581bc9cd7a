// A headless game-ddraw on the demo data set, driven by an input script, and the script's
// building blocks: keys, clicks and the quick creation of a carpenter.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/png_writer.h"

namespace program_fixture {

class MenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("menu_program");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", std::string("[General]\r\nGfxPath=") + VOBRA_GAMEDATA_BASE +
                                                       "\r\nGamePath=" + VOBRA_GAMEDATA_BASE +
                                                       "\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n"));
  }
  void TearDown() override { ftree_Remove(dir); }
  int Start(const std::string& env = "", int ticks_per_frame = 10, const std::string& words = "") {
    std::string line = env + " VOBRA_HEADLESS=1 VOBRA_TICKS_PER_FRAME=" + std::to_string(ticks_per_frame) +
                       " VOBRA_INPUT_SCRIPT='" + dir +
                       "/input.txt' VOBRA_PROGRAM_DIR='" + dir + "' XDG_RUNTIME_DIR='" + dir + "' '" +
                       VOBRA_GAME_DDRAW + "' " + words + " > /dev/null 2> '" + dir + "/err.txt'";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string dir;
};

// A screenshot of the run and the bytes of a rectangle of it.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> Crop(int32_t x, int32_t y, int32_t w, int32_t h) const {
    std::vector<uint8_t> out;
    for (int32_t r = y; r < y + h && r < height; ++r)
      for (int32_t c = x; c < x + w && c < width; ++c)
        out.insert(out.end(), rgb.begin() + (size_t(r) * size_t(width) + size_t(c)) * 3,
                   rgb.begin() + (size_t(r) * size_t(width) + size_t(c)) * 3 + 3);
    return out;
  }
};
inline Picture ReadPicture(const std::string& path) {
  Picture p;
  if (!png_ReadRGB(path, &p.width, &p.height, &p.rgb)) p = Picture{};
  return p;
}

// The game data through a tree of its own at root (its folders real, its files links; the
// file system takes no linked folders), without the data set's saves: what a run writes
// stays its own.
inline bool MirrorGameData(const std::string& root) {
  namespace fs = std::filesystem;
  const fs::path base = VOBRA_GAMEDATA_BASE;
  std::error_code ec;
  fs::create_directories(root, ec);
  for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), base);
    if (*rel.begin() == "Saves") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory())
      fs::create_directories(fs::path(root) / rel, ec);
    else
      fs::create_symlink(it->path(), fs::path(root) / rel, ec);
    if (ec) return false;
  }
  return true;
}

// Such a tree in the test's folder and a game.INI there that points at it: the tree's path,
// with its final '/', or empty when it cannot be made.
inline std::string OwnGameData(const std::string& dir) {
  const std::string data = dir + "/data/";
  if (!MirrorGameData(data) ||
      !ftree_WriteFile(dir + "/game.INI", "[General]\r\nGfxPath=" + data + "\r\nGamePath=" + data +
                                              "\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n"))
    return "";
  return data;
}

// One key, the pointer in a corner first (a menu entry under it would take the highlight),
// and frames for the screen to answer.
inline std::string Key(int scan, int times = 1) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "move 4 4\nkey " + std::to_string(scan) + "\nnone 3\n";
  return s;
}

constexpr int kReturn = 28, kDown = 208, kBackspace = 14, kEscape = 1;

// Return every third frame, for the tutorial's texts as they come.
inline std::string Texts(int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "key 28\nnone 2\n";
  return s;
}

// The pointer onto a place, a few frames there, a click (or two).
inline std::string ClickAt(int x, int y, bool twice = false) {
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  return "move " + at + "\nnone 3\nclick " + at + "\n" + (twice ? "click " + at + "\n" : "");
}

// From the start through the quick creation of a carpenter in the demo town.
inline std::string QuickCreation() {
  std::string script = "# the start's fade, the menu's entry\nnone 40\n";
  script += Key(kReturn);           // New game
  script += Key(kReturn);           // the town of the settings
  script += Key(kDown, 2);          // from level 1 to 3
  script += Key(kReturn);
  script += Key(kReturn);           // the history
  script += Key(kReturn);           // the mission choice: no missions
  script += Key(kBackspace, 12);    // the first name of the settings away
  script += Key(37) + Key(24) + Key(49) + Key(19) + Key(30) + Key(32); // "konrad"
  script += Key(kReturn);
  script += Key(kReturn);           // the family name as it stands
  script += Key(kReturn, 3);        // sex, religion, coat of arms
  script += Key(kDown) + Key(kReturn); // the quick creation
  script += Key(kDown, 2) + Key(kReturn); // the third profession group: the carpenters
  return script + "none 60\n";
}

}  // namespace program_fixture
