// game-d3d8 against game-ddraw: the same input script played headless in both programs, each on
// its own copy of the demo data. The quick creation of a carpenter up to the town view, whose
// game screen's 2D parts are compared region by region, pixel by pixel, with room for the tint
// and the brightened runs of the Direct3D 8 build's shapes; and the main menu's fade-in, frame
// by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <string>

#include "tests/fixtures/file_tree.h"
#include "tests/shell/program_fixture.h"

namespace {

using program_fixture::Picture;

// The program on its own data folder in dir; its exit status, -1 when it did not end itself.
int run(const std::string& program, const std::string& dir, const std::string& script) {
  if (program_fixture::OwnGameData(dir).empty() || !ftree_WriteFile(dir + "/input.txt", script)) return -1;
  const std::string line = "LIBGL_ALWAYS_SOFTWARE=1 VOBRA_HEADLESS=1 VOBRA_TICKS_PER_FRAME=10 VOBRA_INPUT_SCRIPT='" + dir +
                           "/input.txt' VOBRA_PROGRAM_DIR='" + dir + "' XDG_RUNTIME_DIR='" + dir + "' '" + program +
                           "' > /dev/null 2> '" + dir + "/err.txt'";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A channel of game-d3d8 matches game-ddraw's v as it is, tinted by 200/255, or as a run
// brightened to full and then tinted (which leaves min(v, 200)).
bool channel_near(int d, int v) {
  constexpr int kTol = 24;
  return std::min({std::abs(d - v), std::abs(d - v * 200 / 255), std::abs(d - std::min(v, 200))}) <= kTol;
}

// The share of the rectangle's pixels where the two pictures differ beyond that.
double differing(const Picture& d8, const Picture& dd, int x0, int y0, int x1, int y1) {
  int n = 0, bad = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const size_t at = (size_t(y) * size_t(d8.width) + size_t(x)) * 3;
      bool near = true;
      for (int c = 0; c < 3; c++) near = near && channel_near(d8.rgb[at + size_t(c)], dd.rgb[at + size_t(c)]);
      n++, bad += near ? 0 : 1;
    }
  return n ? double(bad) / n : 1.0;
}

TEST(D8Compare, TheGameScreensFrameGraphicAndPanelsMatchGameDdraw) {
  const std::string root = ftree_MakeTemp("d8compare");
  ASSERT_FALSE(root.empty());
  std::string script = program_fixture::QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 60\nshot game.png\n";
  ASSERT_EQ(run(VOBRA_GAME_D3D8, root + "/d3d8", script), 0) << ftree_ReadFile(root + "/d3d8/err.txt");
  ASSERT_EQ(run(VOBRA_GAME_DDRAW, root + "/ddraw", script), 0) << ftree_ReadFile(root + "/ddraw/err.txt");
  const Picture d8 = program_fixture::ReadPicture(root + "/d3d8/game.png");
  const Picture dd = program_fixture::ReadPicture(root + "/ddraw/game.png");
  ASSERT_EQ(d8.width, 800);
  ASSERT_EQ(d8.height, 600);
  ASSERT_EQ(dd.width, d8.width);
  ASSERT_EQ(dd.height, d8.height);
  // The 3D view between them differs (its light, its keyed textures): the frame's parts only.
  struct Region {
    const char* name;
    int x0, y0, x1, y1;
  } regions[] = {
      {"top bar parchment", 140, 12, 210, 56}, {"top bar date", 420, 12, 650, 56}, {"clock face", 712, 10, 776, 70},
      {"coat of arms at the plan's place", 692, 92, 796, 200}, {"compass plate", 696, 205, 796, 262},
      {"right-hand panel", 696, 262, 796, 470}, {"money plate", 692, 470, 800, 530},
  };
  for (const Region& r : regions) EXPECT_LT(differing(d8, dd, r.x0, r.y0, r.x1, r.y1), 0.1) << r.name;
  ftree_Remove(root);
}

// Both programs on one script, each on its own data; the two shots named shot of each.
struct Pair {
  Picture d8, dd;
};
Pair play_both(const std::string& root, const std::string& script, const std::string& shot) {
  Pair p;
  EXPECT_EQ(run(VOBRA_GAME_D3D8, root + "/d3d8", script), 0) << ftree_ReadFile(root + "/d3d8/err.txt");
  EXPECT_EQ(run(VOBRA_GAME_DDRAW, root + "/ddraw", script), 0) << ftree_ReadFile(root + "/ddraw/err.txt");
  p.d8 = program_fixture::ReadPicture(root + "/d3d8/" + shot);
  p.dd = program_fixture::ReadPicture(root + "/ddraw/" + shot);
  return p;
}

struct Region {
  const char* name;
  int x0, y0, x1, y1;
  double most; // the largest share of differing pixels
};

void expect_alike(const Pair& p, std::initializer_list<Region> regions) {
  ASSERT_EQ(p.d8.width, 800);
  ASSERT_EQ(p.d8.height, 600);
  ASSERT_EQ(p.dd.width, p.d8.width);
  ASSERT_EQ(p.dd.height, p.d8.height);
  for (const Region& r : regions) {
    const double share = differing(p.d8, p.dd, r.x0, r.y0, r.x1, r.y1);
    std::printf("%s: %.3f\n", r.name, share);
    EXPECT_LT(share, r.most) << r.name;
  }
}

double mean(const Picture& p, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int c = 0; c < 3; c++) sum += p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3 + size_t(c)];
  return sum / (double(x1 - x0) * double(y1 - y0) * 3.0);
}

// The town view at the start of the game's first morning, before dawn: its 3D view as dark as
// game-ddraw's (the sun lights the ground, not the houses). Then key M: the town map's picture in
// its paint box, with the markers over it (the other families' houses may stand elsewhere: the
// two programs draw differently).
TEST(D8Compare, TheTownBeforeDawnAndItsMapMatchGameDdraw) {
  const std::string root = ftree_MakeTemp("d8map");
  ASSERT_FALSE(root.empty());
  std::string script = program_fixture::QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 60\nmove 400 300\nnone 20\nshot town.png\ndown 50\nup 50\nnone 50\nshot map.png\n";
  const Pair town = play_both(root, script, "town.png");
  ASSERT_EQ(town.d8.width, 800);
  ASSERT_EQ(town.dd.width, 800);
  const double d8 = mean(town.d8, 0, 65, 690, 600), dd = mean(town.dd, 0, 65, 690, 600);
  std::printf("the view's mean: game-d3d8 %.1f, game-ddraw %.1f\n", d8, dd);
  EXPECT_GT(dd, 2.0);
  EXPECT_LT(d8, dd * 1.5);
  EXPECT_GT(d8, dd / 1.5);
  Pair map;
  map.d8 = program_fixture::ReadPicture(root + "/d3d8/map.png");
  map.dd = program_fixture::ReadPicture(root + "/ddraw/map.png");
  expect_alike(map, {{"map picture, left", 86, 150, 300, 500, 0.1}, {"map picture, right", 300, 150, 600, 500, 0.1},
                     {"map frame", 12, 72, 668, 140, 0.1}, {"ground plan", 692, 92, 796, 200, 0.1}});
  ftree_Remove(root);
}

// The full creation's "Choose the parents": the camera flies to the father's place, so the
// left stall's roof and the first candidates stand where game-ddraw shows them.
TEST(D8Compare, TheAncestryHallsCameraMatchesGameDdraw) {
  const std::string root = ftree_MakeTemp("d8hall");
  ASSERT_FALSE(root.empty());
  // The quick creation's steps up to the choice of the creation, then the full creation.
  std::string script = program_fixture::QuickCreation();
  using program_fixture::Key;
  const std::string quick = Key(program_fixture::kDown) + Key(program_fixture::kReturn) +
                            Key(program_fixture::kDown, 2) + Key(program_fixture::kReturn) + "none 60\n";
  const size_t at = script.rfind(quick);
  ASSERT_NE(at, std::string::npos);
  script = script.substr(0, at) + Key(program_fixture::kReturn) + "none 150\nshot hall.png\n";
  expect_alike(play_both(root, script, "hall.png"),
               {{"left roof", 0, 70, 140, 110, 0.05}, {"right roof", 680, 70, 800, 110, 0.05},
                {"the first candidates", 130, 250, 380, 340, 0.15}});
  ftree_Remove(root);
}

// The personnel book in the carpentry's work room, in both programs: its pages, drawn by the
// window system into the book's page textures, show on the model (boxes and lines over the
// parchment), not as the plain picture the textures were loaded with.
TEST(D8Compare, ThePersonnelBooksPagesShowOnTheBook) {
  const std::string root = ftree_MakeTemp("d8book");
  ASSERT_FALSE(root.empty());
  std::string script = program_fixture::QuickCreation();
  for (int i = 0; i < 4; ++i) script += "move 4 4\nkey 28\nnone 40\n";
  script += "none 100\nmove 400 500\nnone 5\nclick 400 500\nclick 400 500\nnone 150\n";
  script += "move 530 239\nnone 5\nclick 530 239\nnone 100\nshot book.png\n";
  const struct {
    const char* program;
    const char* dir;
  } programs[] = {{VOBRA_GAME_D3D8, "/d3d8"}, {VOBRA_GAME_DDRAW, "/ddraw"}};
  for (const auto& g : programs) {
    SCOPED_TRACE(g.dir);
    const std::string dir = root + g.dir;
    ASSERT_EQ(run(g.program, dir, script), 0) << ftree_ReadFile(dir + "/err.txt");
    const Picture p = program_fixture::ReadPicture(dir + "/book.png");
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 600);
    // The share of the pages' pixels far from their mean brightness.
    constexpr int x0 = 250, y0 = 200, x1 = 550, y1 = 385;
    const double m = mean(p, x0, y0, x1, y1) * 3.0;
    int far = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const size_t at = (size_t(y) * size_t(p.width) + size_t(x)) * 3;
        far += std::abs(double(p.rgb[at] + p.rgb[at + 1] + p.rgb[at + 2]) - m) > 30.0;
      }
    const double share = double(far) / double((x1 - x0) * (y1 - y0));
    std::printf("%s: the pages' pixels far from their mean: %.3f\n", g.dir + 1, share);
    EXPECT_GT(share, 0.12);
  }
  ftree_Remove(root);
}

double mean(const Picture& p) {
  double sum = 0;
  for (uint8_t v : p.rgb) sum += v;
  return p.rgb.empty() ? 0.0 : sum / double(p.rgb.size());
}

// The frames of a run's shots f1.png... whose brightness lies between a tenth and nine tenths
// of the last one's: the fade's middle.
int mid_fade_frames(const std::string& dir, int shots) {
  const double last = mean(program_fixture::ReadPicture(dir + "/f" + std::to_string(shots) + ".png"));
  int n = 0;
  for (int i = 1; i < shots; i++) {
    const double m = mean(program_fixture::ReadPicture(dir + "/f" + std::to_string(i) + ".png"));
    n += m > 0.1 * last && m < 0.9 * last;
  }
  return last > 20.0 ? n : -1;
}

TEST(D8Compare, TheMainMenuFadesInOverFramesAsInGameDdraw) {
  const std::string root = ftree_MakeTemp("d8fade");
  ASSERT_FALSE(root.empty());
  constexpr int kShots = 26;
  std::string script = "none 2\nkey 1\n"; // past the intro
  for (int i = 1; i <= kShots; i++) script += "none 1\nshot f" + std::to_string(i) + ".png\n";
  ASSERT_EQ(run(VOBRA_GAME_D3D8, root + "/d3d8", script), 0) << ftree_ReadFile(root + "/d3d8/err.txt");
  ASSERT_EQ(run(VOBRA_GAME_DDRAW, root + "/ddraw", script), 0) << ftree_ReadFile(root + "/ddraw/err.txt");
  const int d8 = mid_fade_frames(root + "/d3d8", kShots), dd = mid_fade_frames(root + "/ddraw", kShots);
  EXPECT_GE(dd, 8);
  EXPECT_GE(d8, 8);
  EXPECT_LE(std::abs(d8 - dd), 2) << d8 << " against " << dd;
  ftree_Remove(root);
}

} // namespace
