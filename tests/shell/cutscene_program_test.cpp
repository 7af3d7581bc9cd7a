// The camera flights of the running program on the demo data set, as a player sees them: the
// city choice's flight over the map table, entered by the keys of a new game, ends with the
// table in view, not in the flat colour of the fog.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"

namespace {

using namespace program_fixture;

// The share of a rectangle's pixels within a small distance of the fog's colour 0x8090A0.
double fog_share(const Picture& p, int32_t x, int32_t y, int32_t w, int32_t h) {
  const std::vector<uint8_t> px = p.Crop(x, y, w, h);
  if (px.empty()) return 1.0;
  size_t fog = 0;
  for (size_t i = 0; i + 2 < px.size(); i += 3) {
    const int dr = px[i] - 0x80, dg = px[i + 1] - 0x90, db = px[i + 2] - 0xA0;
    if (std::abs(dr) < 24 && std::abs(dg) < 24 && std::abs(db) < 24) ++fog;
  }
  return double(fog) / double(px.size() / 3);
}

TEST_F(MenuProgram, TheCityChoicesFlightEndsLookingAtTheMapTable) {
  std::string script = "# the start's fade, the menu's entry\nnone 40\n";
  script += Key(kReturn);                   // New game: the city choice and its flight
  script += "none 80\nshot city.png\n";     // long after the flight's end
  script += Key(kEscape, 3);                // back out of the menus: the end
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", script));
  ASSERT_EQ(Start(), 0) << ftree_ReadFile(dir + "/err.txt");
  const Picture p = ReadPicture(dir + "/city.png");
  ASSERT_GT(p.width, 0);
  ASSERT_GT(p.height, 0);
  // Left and right of the town panel, below the prompt: the board and its houses.
  const int32_t w = p.width / 4, h = p.height / 2, y = p.height / 4;
  EXPECT_LT(fog_share(p, 8, y, w, h), 0.5);
  EXPECT_LT(fog_share(p, p.width - w - 8, y, w, h), 0.5);
}

} // namespace
