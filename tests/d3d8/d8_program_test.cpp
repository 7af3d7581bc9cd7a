// game-d3d8 itself, headless on the demo data set: the main menu over its picture, then the
// quick creation of a carpenter up to the game screen's 2D parts, each written by the input
// script's shots and probed; the program ends normally.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"

namespace {

// The RGB pixels of a PNG as the input script writes it: 8-bit RGB, rows with filter 0.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int32_t x, int32_t y) const {
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

bool read_png(const std::string& bytes, Image* out) {
  std::string idat;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t len = be32(bytes, at);
    if (at + 12 + len > bytes.size()) return false;
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "IHDR") out->width = int32_t(be32(bytes, at + 8)), out->height = int32_t(be32(bytes, at + 12));
    if (type == "IDAT") idat += bytes.substr(at + 8, len);
    at += 12 + len;
  }
  if (out->width <= 0 || out->height <= 0 || out->width > 4096 || out->height > 4096) return false;
  const size_t row = size_t(out->width) * 3 + 1;
  std::vector<uint8_t> raw(row * size_t(out->height));
  uLongf size = uLongf(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
      size != raw.size())
    return false;
  out->rgb.clear();
  for (int32_t y = 0; y < out->height; y++) {
    if (raw[size_t(y) * row] != 0) return false;
    out->rgb.insert(out->rgb.end(), raw.begin() + int64_t(size_t(y) * row + 1), raw.begin() + int64_t((size_t(y) + 1) * row));
  }
  return true;
}

std::string key(int scan, int times = 1) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "move 4 4\nkey " + std::to_string(scan) + "\nnone 3\n";
  return s;
}

int32_t lit(const Image& im, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; y++)
    for (int32_t x = x0; x < x1; x++) n += (im.at(x, y) & 0xF0F0F0) != 0;
  return n;
}

TEST(D8Program, TheMenuAndTheGameScreenShowTheir2DParts) {
  const std::string dir = ftree_MakeTemp("d8program");
  ASSERT_FALSE(dir.empty());
  // Its own game data: the new game's autosave stays out of the shared folder's menu.
  ASSERT_FALSE(program_fixture::OwnGameData(dir).empty());
  constexpr int kReturn = 28, kDown = 208, kBackspace = 14;
  std::string script = "none 40\nshot menu.png\n";
  script += key(kReturn) + key(kReturn) + key(kDown, 2) + key(kReturn) + key(kReturn);
  script += key(kReturn) + key(kBackspace, 12); // the mission choice: no missions
  script += key(37) + key(24) + key(49) + key(19) + key(30) + key(32) + key(kReturn) + key(kReturn) + key(kReturn, 3);
  script += key(kDown) + key(kReturn) + key(kDown, 2) + key(kReturn) + "none 60\n";
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 60\nshot game.png\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  const std::string line = "LIBGL_ALWAYS_SOFTWARE=1 VOBRA_HEADLESS=1 VOBRA_TICKS_PER_FRAME=10 VOBRA_INPUT_SCRIPT='" + dir +
                           "/input.txt' VOBRA_PROGRAM_DIR='" + dir + "' XDG_RUNTIME_DIR='" + dir + "' '" +
                           VOBRA_GAME_D3D8 + "' > /dev/null 2> '" + dir + "/err.txt'";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << ftree_ReadFile(dir + "/err.txt");

  Image menu, game;
  ASSERT_TRUE(read_png(ftree_ReadFile(dir + "/menu.png"), &menu));
  ASSERT_TRUE(read_png(ftree_ReadFile(dir + "/game.png"), &game));
  ASSERT_EQ(menu.width, 800);
  ASSERT_EQ(game.height, 600);
  // The menu picture covers the screen; the first entry's button is brown (red above blue).
  EXPECT_GT(lit(menu, 0, 0, 800, 600), 400000);
  const uint32_t button = menu.at(300, 130);
  EXPECT_GT(int32_t(button >> 16), int32_t(button & 0xFF) + 20) << std::hex << button;
  // The game screen: the player bar's portrait at the top left and the panel at the right,
  // over the 3D view.
  EXPECT_GT(lit(game, 30, 15, 80, 60), 1000);
  EXPECT_GT(lit(game, 690, 260, 795, 450), 10000);
  ftree_Remove(dir);
}

} // namespace
