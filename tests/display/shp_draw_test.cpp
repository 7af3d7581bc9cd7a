// Shape drawing: the draw modes on a 565 memory surface, clipping on every edge and to the
// target's size, raw shapes, invalid shape numbers, grey and reduced drawing, darkening.
#include "display/shp_draw.h"

#include "display_fixture.h"
#include "tests/fixtures/shp_writer.h"

namespace {

using Draw = DisplayTest;

const uint16_t WHITE = 0xffff;
// Halves all three channels of a 5-6-5 pixel in one shift. The mask clears the bits that slid into
// the neighbouring channel: 0xffff becomes 0x7fff, then 0x7BEF.
const uint16_t HALF_WHITE = (0xffff >> 1) & 0x7BEF;

// Wraps a single shape as number 0 of a bank, the number the drawing tests pass.
std::vector<uint8_t> one_bank(const shpw_Shape& s) {
  shpw_Bank b;
  b.name = "one";
  b.shapes = {s};
  return shpw_Build(b);
}

// Only reinterprets the vector's bytes, so the vector must outlive the returned pointer and must
// not be resized meanwhile.
const shp_Bank* as_bank(const std::vector<uint8_t>& img) { return reinterpret_cast<const shp_Bank*>(img.data()); }

TEST_F(Draw, Modes) {
  const uint16_t red = rgb(255, 0, 0), target = rgb(200, 100, 40);
  // Set once for both the solid mode and the solid call, which read the same colour.
  shp_SetSolidColour(0, 0, 255);
  // under fills the canvas before drawing, and expect is the colour of the covered pixels
  // afterwards.
  struct Case {
    const char* what;
    uint8_t mode;
    int call; // 0 own mode, 1 shadow, 2 bright, 3 solid
    uint16_t under;
    uint16_t expect;
  };
  // Blending cannot overflow a channel, since both parts are halved first: red 0xF800 is stored as
  // 0x7800, and with 0x7BEF from the white target gives 0xF3EF. The last three rows store the copy
  // mode but use a call that forces another one.
  const Case cases[] = {
      {"copy", SHP_MODE_COPY, 0, target, red},
      {"blend halves the target and adds the stored half", SHP_MODE_BLEND, 0, WHITE,
       uint16_t(HALF_WHITE + ((red >> 1) & 0x7BEF))},
      {"mode 4 as mode 1", SHP_MODE_BLEND2, 0, WHITE, uint16_t(HALF_WHITE + ((red >> 1) & 0x7BEF))},
      {"shadow halves white", SHP_MODE_SHADOW, 0, WHITE, HALF_WHITE},
      {"bright over black", SHP_MODE_BRIGHT, 0, 0, rgb(48, 48, 48)},
      {"solid colour", SHP_MODE_SOLID, 0, target, rgb(0, 0, 255)},
      {"unknown mode copies", 9, 0, target, red},
      {"shadow call", SHP_MODE_COPY, 1, WHITE, HALF_WHITE},
      {"bright call", SHP_MODE_COPY, 2, 0, rgb(48, 48, 48)},
      {"solid call", SHP_MODE_COPY, 3, target, rgb(0, 0, 255)},
  };
  for (const Case& c : cases) {
    // Mode 1 shapes hold halved pixels.
    uint32_t v = (c.mode == SHP_MODE_BLEND || c.mode == SHP_MODE_BLEND2) ? uint32_t((red >> 1) & 0x7BEF) : red;
    // Each width is drawn at column 1, so column 0 and the columns behind the run show a write
    // outside it.
    for (int w : {1, 2, 3, 5}) { // odd and even runs
      std::vector<uint8_t> img = one_bank(shpw_Solid(w, 1, v, 1, c.mode));
      Canvas cv(8, 1, c.under);
      int r = c.call == 0   ? shp_ShowShapeFromBank(1, 0, &cv.s, as_bank(img), 0)
              : c.call == 1 ? shp_ShowShapeShadow(1, 0, &cv.s, as_bank(img), 0)
              : c.call == 2 ? shp_ShowShapeBright(1, 0, &cv.s, as_bank(img), 0)
                            : shp_ShowShapeSolid(1, 0, &cv.s, as_bank(img), 0);
      EXPECT_EQ(r, 1) << c.what;
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(cv.at(x, 0), (x >= 1 && x <= w) ? c.expect : c.under) << c.what << " w=" << w << " x=" << x;
      EXPECT_EQ(shp_ShapeMode(shp_GetShape(as_bank(img), 0)), c.mode); // the bank is left as it was
    }
  }
}

TEST_F(Draw, TransparentRunsAreSkipped) {
  shpw_Shape s = shpw_Solid(5, 2, 0x1111);
  // Indexes count row by row at five pixels a row: 1 and 2 are a gap inside row 0, and 9 is the
  // last pixel of row 1, so gaps inside and at the end of a row are both covered.
  s.pixels[1] = s.pixels[2] = s.pixels[9] = SHPW_CLEAR;
  std::vector<uint8_t> img = one_bank(s);
  Canvas c(5, 2, 0x7777);
  shp_ShowShapeFromBank(0, 0, &c.s, as_bank(img), 0);
  const uint16_t want[10] = {0x1111, 0x7777, 0x7777, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x7777};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.px[size_t(i)], want[i]) << i;
  // The recorded size is that of the whole shape, transparent pixels included.
  EXPECT_EQ(shp_LastWidth, 5);
  EXPECT_EQ(shp_LastHeight, 2);
}

// Copied runs of every length from 1 to 40 pixels, at even and odd columns, and a row of runs
// between clear gaps: each pixel lands in its own place and nothing beside a run is written.
TEST_F(Draw, CopiedRunsOfEveryLength) {
  for (int w = 1; w <= 40; ++w)
    for (int x : {1, 2}) {
      // Two clear columns on each side put the run away from the shape's edges, so its start
      // depends on the skip being applied.
      shpw_Shape s = shpw_Solid(w + 4, 1, 0);
      // The value grows with the column, so a run that is shifted, or has two pixels swapped,
      // fails and not only one of the wrong length.
      for (int c = 0; c < w + 4; ++c) s.pixels[size_t(c)] = c < 2 || c >= w + 2 ? SHPW_CLEAR : uint32_t(0x100 + c);
      std::vector<uint8_t> img = one_bank(s);
      // The shape ends at column w + 5 at the latest, which leaves at least four columns behind it
      // to catch an overrun.
      Canvas cv(w + 10, 1, 0x7777);
      shp_ShowShapeFromBank(x, 0, &cv.s, as_bank(img), 0);
      for (int t = 0; t < w + 10; ++t) {
        const int c = t - x;
        ASSERT_EQ(cv.at(t, 0), c >= 2 && c < w + 2 ? 0x100 + c : 0x7777) << "w=" << w << " x=" << x << " at " << t;
      }
    }
  shpw_Shape s = shpw_Solid(60, 1, 0);
  // Nine opaque and four clear columns repeat; the 60 columns end inside the fifth run, which has
  // only eight pixels (52 to 59).
  for (int c = 0; c < 60; ++c) s.pixels[size_t(c)] = (c % 13) < 9 ? uint32_t(0x200 + c) : SHPW_CLEAR;
  std::vector<uint8_t> img = one_bank(s);
  Canvas cv(64, 1, 0x7777);
  shp_ShowShapeFromBank(3, 0, &cv.s, as_bank(img), 0);
  for (int t = 0; t < 64; ++t) {
    const int c = t - 3;
    ASSERT_EQ(cv.at(t, 0), c >= 0 && c < 60 && (c % 13) < 9 ? 0x200 + c : 0x7777) << t;
  }
}

// A 10×6 shape whose pixel (c, r) is 100 + 10 r + c drawn against a 20×20 canvas.
struct Clip : Draw {
  // Held by the fixture because as_bank points into it for as long as a test draws.
  std::vector<uint8_t> img;
  void SetUp() override {
    // The base fixture has to be set up before a bank is built and drawn.
    Draw::SetUp();
    shpw_Shape s = shpw_Solid(10, 6, 0);
    // The values run from 100 to 159 and are never 0, so a 0 on the canvas means an untouched
    // pixel.
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 10; ++c) s.pixels[size_t(r * 10 + c)] = uint32_t(100 + 10 * r + c);
    img = one_bank(s);
  }
  // Every pixel of the canvas is either the shape's own pixel or untouched.
  void check(const Canvas& cv, int x, int y, int x0, int y0, int x1, int y1, const char* what) {
    for (int ty = 0; ty < cv.s.height; ++ty)
      for (int tx = 0; tx < cv.s.width; ++tx) {
        // Maps the canvas position back into the shape, so one formula covers shapes that start
        // left of or above the canvas.
        int c = tx - x, r = ty - y;
        // x1 and y1 are the first column and row outside the window.
        bool in = c >= 0 && c < 10 && r >= 0 && r < 6 && tx >= x0 && tx < x1 && ty >= y0 && ty < y1;
        ASSERT_EQ(cv.at(tx, ty), in ? 100 + 10 * r + c : 0) << what << " at " << tx << "," << ty;
      }
  }
};

TEST_F(Clip, EveryEdge) {
  struct Case {
    const char* what;
    int x, y;
  };
  // The window covers columns 5 to 15 and rows 5 to 14. At x = 2 the shape's columns 0 to 2 fall
  // away and column 3 lands on 5; at x = 11 only its first five columns remain. The row at y = 15
  // starts just outside, the tightest case of drawing nothing.
  const Case cases[] = {
      {"left edge, 3 columns cut", 2, 8}, {"at the left edge", 5, 8},     {"right edge", 11, 8},
      {"top edge", 7, 2},                 {"bottom edge", 7, 12},         {"top-left corner", 1, 1},
      {"bottom-right corner", 12, 13},    {"wholly left", -6, 8},          {"wholly below", 7, 15},
  };
  for (const Case& c : cases) {
    // The arguments are two corners, the second exclusive, and check gets the same four numbers.
    shp_SetClipWindow(5, 5, 16, 15);
    Canvas cv(20, 20);
    shp_ShowShapeFromBank(c.x, c.y, &cv.s, as_bank(img), 0);
    check(cv, c.x, c.y, 5, 5, 16, 15, c.what);
  }
  // Raw shapes clip alike.
  shpw_Shape raw = shpw_Solid(10, 6, 0);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 10; ++c) raw.pixels[size_t(r * 10 + c)] = uint32_t(100 + 10 * r + c);
  // The pixels equal those of the run-coded shape, so the same check applies to the other storage.
  raw.raw = true;
  img = one_bank(raw);
  for (const Case& c : cases) {
    shp_SetClipWindow(5, 5, 16, 15);
    Canvas cv(20, 20);
    shp_ShowShapeFromBank(c.x, c.y, &cv.s, as_bank(img), 0);
    check(cv, c.x, c.y, 5, 5, 16, 15, c.what);
  }
}

TEST_F(Clip, ToTheTargetSize) {
  // The screen-wide window is cut to a small target, such as a slider's track.
  shp_SetClipWindow(0, 0, 800, 600);
  // At (-2, -1) columns 2 to 8 and rows 1 to 4 of the shape fill the 7×4 target; the rest must be
  // cut although the clip window would allow it.
  Canvas cv(7, 4);
  shp_ShowShapeFromBank(-2, -1, &cv.s, as_bank(img), 0);
  check(cv, -2, -1, 0, 0, 7, 4, "small target");
  shp_DarkenRect(0, 0, 800, 600, &cv.s); // stays inside too
}

TEST_F(Draw, InvalidShapeNumbersAndTargets) {
  std::vector<uint8_t> img = one_bank(shpw_Solid(2, 2, 5));
  Canvas c(4, 4);
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, &c.s, as_bank(img), 1), 0); // number = count
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, &c.s, nullptr, 0), 0);
  EXPECT_EQ(shp_ShowShapeShadow(0, 0, &c.s, as_bank(img), 200), 0);
  EXPECT_EQ(host_MessageBoxCount(), 0); // formatted, not shown
  // The refused calls must not have written a single pixel.
  for (uint16_t p : c.px) EXPECT_EQ(p, 0);
  // A copy of the surface description, so c itself keeps its pixels.
  gfx_Surface none = c.s;
  none.pixels = nullptr;
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, &none, as_bank(img), 0), 0);
  EXPECT_EQ(shp_DrawShape(0, 0, &c.s, nullptr), 0);
}

TEST_F(Draw, RawShapes) {
  shpw_Shape s = shpw_Solid(3, 1, 0x1234);
  s.pixels[1] = SHPW_CLEAR; // stored as 0: transparent
  s.raw = true;
  struct Case {
    uint8_t mode;
    uint16_t under, expect;
  };
  // Raw shapes can be copied, shadowed and brightened; in modes 1 and 5 they leave the target as
  // it was.
  for (const Case c : {Case{0, WHITE, 0x1234}, Case{2, WHITE, HALF_WHITE}, Case{3, 0, rgb(48, 48, 48)},
                       Case{1, WHITE, WHITE}, Case{5, WHITE, WHITE}}) {
    s.mode = c.mode;
    std::vector<uint8_t> img = one_bank(s);
    Canvas cv(3, 1, c.under);
    shp_ShowShapeFromBank(0, 0, &cv.s, as_bank(img), 0);
    EXPECT_EQ(cv.at(0, 0), c.expect) << int(c.mode);
    EXPECT_EQ(cv.at(1, 0), c.under) << int(c.mode);
    EXPECT_EQ(cv.at(2, 0), c.expect) << int(c.mode);
  }
  // A 24-bit shape is never drawn but succeeds; an 8-bit raw one fails.
  shpw_Shape s24 = shpw_Solid(2, 1, 0x102030, 2);
  s24.raw = true;
  // Builds a lone shape record without a bank, as shp_DrawShape takes one directly.
  std::vector<uint8_t> i24 = shpw_BuildShape(s24);
  Canvas cv(2, 1);
  EXPECT_EQ(shp_DrawShape(0, 0, &cv.s, reinterpret_cast<const shp_Shape*>(i24.data())), 1);
  EXPECT_EQ(cv.at(0, 0), 0);
  shpw_Shape s8 = shpw_Solid(2, 1, 3, 0);
  s8.raw = true;
  std::vector<uint8_t> i8 = shpw_BuildShape(s8);
  EXPECT_EQ(shp_DrawShape(0, 0, &cv.s, reinterpret_cast<const shp_Shape*>(i8.data())), 0);
}

TEST_F(Draw, GreyAndScaled) {
  std::vector<uint8_t> img = one_bank(shpw_Solid(4, 4, rgb(255, 255, 255)));
  Canvas c(8, 8);
  EXPECT_EQ(shp_ShowShapeGrey(0, 0, &c.s, as_bank(img), 0), 1);
  int32_t r, g, b;
  // Unpacks white through the screen format, so the expected grey starts from the same channel
  // values as the drawn one.
  dd_UnpackRGB(0xffff, &r, &g, &b);
  // The weights add up to 99 of 100, so even white comes out slightly darker.
  const int32_t grey = (20 * r + 59 * g + 20 * b) / 100; // 0.2, 0.59, 0.2, truncated
  EXPECT_EQ(c.at(3, 3), rgb(grey, grey, grey));
  Canvas h(8, 8);
  // A scale of -2 takes every second pixel both ways: 4×4 becomes 2×2, covering (1, 1) to (2, 2).
  shp_ShowShapeScaled(1, 1, &h.s, as_bank(img), 0, -2, 0);
  int drawn = 0;
  for (uint16_t p : h.px) drawn += p != 0;
  EXPECT_EQ(drawn, 4);
  EXPECT_EQ(h.at(1, 1), 0xffff);
  EXPECT_EQ(h.at(2, 2), 0xffff);
  EXPECT_EQ(h.at(3, 3), 0);
  Canvas none(8, 8);
  // A positive factor is refused; only reduction is drawn.
  EXPECT_EQ(shp_ShowShapeScaled(1, 1, &none.s, as_bank(img), 0, 2, 0), 0);
  for (uint16_t p : none.px) EXPECT_EQ(p, 0);
}

TEST_F(Draw, DarkenRect) {
  Canvas c(5, 3, WHITE);
  // Here the last two numbers are width and height, unlike the corners of shp_SetClipWindow: one
  // column, three rows.
  shp_DarkenRect(2, 0, 1, 3, &c.s);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.at(x, y), x == 2 ? HALF_WHITE : WHITE);
  shp_SetClipWindow(0, 0, 4, 2);
  shp_DarkenRect(0, 0, 5, 3, &c.s);
  // Column 4 and row 2 lie just outside the 4×2 window, and the first call did not touch these
  // pixels either.
  EXPECT_EQ(c.at(4, 0), WHITE);
  EXPECT_EQ(c.at(0, 2), WHITE);
  // The last pixel inside the window. Column 2 would not do, as it has been halved twice by now.
  EXPECT_EQ(c.at(3, 1), HALF_WHITE);
}

} // namespace
