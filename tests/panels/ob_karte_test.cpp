// The town map's arithmetic and its picture: the projection of walk-grid cells and of the
// buildings without a 3D object, the offsets' clamping, the candidate rules, and the picture
// loader over good and hostile files.
#include "panels/ob_karte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// The grid's middle, n / 2, lands on the picture's middle: cell 64 of 128 on a 512 by 360 picture
// gives 256, 180. The edge cells fall outside the picture, at -153 or 665, so the projection must
// not clamp. The town's offsets are plainly added: 10 and -5 turn 256, 180 into 266, 175.
TEST(TownMap, CellsProjectAroundThePicturesCentre) {
  struct Case {
    const char* what;
    int32_t cx, cz, n, w, h, x0, y0, x, y;
  } cases[] = {
      {"the grid's centre", 64, 64, 128, 512, 360, 0, 0, 256, 180},
      {"the west and north edge", 0, 0, 128, 512, 360, 0, 0, -153, -257},
      {"the east and south edge", 128, 128, 128, 512, 360, 0, 0, 665, 617},
      {"the town's offsets", 64, 64, 128, 512, 360, 10, -5, 266, 175},
      {"a larger picture", 74, 54, 128, 800, 800, 0, 0, 460, 339},
      {"no picture: the view's size", 64, 64, 128, 0, 0, 0, 0, 256, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects -1, so a result that was never written cannot pass as a right one.
    int32_t x = -1, y = -1;
    ob_KartenPunkt(c.cx, c.cz, c.n, c.w, c.h, c.x0, c.y0, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// The expected figures fit a span of 682 around the centre 341: the stall's factor gives 341 -
// 0.48 * 682 = 13.64, cut to 13, and the other gives 341 - 0.435 * 682 = 44.33, cut to 44.
TEST(TownMap, TradePostsStandByTheirDirection) {
  struct Case {
    uint8_t direction;
    bool stall, placed;
    int32_t x, y;
  } cases[] = {
      {0, true, true, 341, 13},   // north, the stall's factor 0.48
      {0, false, true, 341, 44},  // north, 0.435
      {3, false, true, 637, 637}, // south-east
      {7, true, true, 13, 13},    // north-west
      {8, false, false, 0, 0},    // past the table: no marker
      {255, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.direction));
    int32_t x = 0, y = 0;
    EXPECT_EQ(ob_KartenRichtung(c.direction, 128, c.stall, &x, &y), c.placed);
    // Past the eight directions only the refusal counts; the coordinates mean nothing then and are
    // not compared.
    if (!c.placed) continue;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(TownMap, OffsetsStayOnThePicture) {
  // The highest offset is the map's extent less the view's, here 800 - 512 = 288.
  EXPECT_EQ(ob_KarteClamp(600, 800, OB_KARTE_VIEW_W), 288); // a wider map scrolls up to its edge
  EXPECT_EQ(ob_KarteClamp(-5, 800, OB_KARTE_VIEW_W), 0);
  EXPECT_EQ(ob_KarteClamp(100, 400, OB_KARTE_VIEW_W), 0); // a smaller one stays at 0
  EXPECT_EQ(ob_KarteClamp(100, OB_KARTE_VIEW_H, OB_KARTE_VIEW_H), 0);
  EXPECT_EQ(ob_KarteClamp(50, 420, OB_KARTE_VIEW_H), 50);
}

class TownMapData : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(8192);
    gm_Reset();
    dir = ftree_MakeTemp("town_map");
    ASSERT_FALSE(dir.empty());
    // The trailing slash belongs to the setting. Together with the town's name below it must lead
    // to the path that Write fills.
    std::snprintf(d2_GfxDir, sizeof d2_GfxDir, "%s/", dir.c_str());
    std::snprintf(gm_Staedte[0].name, sizeof gm_Staedte[0].name, "%s", "Musterstadt");
    sv_CurrentStadt = 0;
    planes = dd_BitPlanes;
    dd_BitPlanes = 16;
  }
  void TearDown() override {
    // The picture is global state. Freed here, it cannot reach the next test, which expects none
    // before its first load.
    ob_FreeStadtKarte();
    dd_BitPlanes = planes;
    d2_GfxDir[0] = 0;
    gm_Reset();
    err_Stop();
  }
  void Write(const std::string& bytes) {
    // A failed assertion leaves only this helper, not the test that called it. Each call replaces
    // the same file.
    ASSERT_TRUE(ftree_WriteFile(dir + "/bmp/maps/Musterstadt.bmp", bytes));
  }
  std::string dir;
  int32_t planes = 0;
};

TEST_F(TownMapData, TheCandidatesLeaveOutHiddenBuildingsAndForeignStalls) {
  gm_GebaeudeInst g{};
  struct Case {
    const char* what;
    uint8_t prototype;
    uint16_t status;
    bool candidate;
  } cases[] = {
      {"a workshop", 1, 0, true},           {"prototype 68", 68, 0, false}, {"prototype 69", 69, 0, false},
      {"state bit 0", 1, 0x01, false},       {"another state bit", 1, 0x02, true},
      {"a stall without a store of the player's", 71, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One record serves all the cases, so both fields are set anew each time.
    g.prototype = c.prototype;
    g.status = c.status;
    EXPECT_EQ(ob_KarteKandidat(&g, nullptr), c.candidate);
  }
  EXPECT_FALSE(ob_KarteKandidat(nullptr, nullptr));
}

TEST_F(TownMapData, ThePictureLoadsOnceAndHostileFilesLeaveTheLastOne) {
  EXPECT_EQ(ob_LoadStadtKarte(), 0); // none there
  EXPECT_EQ(ob_KartenBild, nullptr);
  // Large enough for the biggest picture, 700 by 420 at three bytes a pixel; the smaller ones read
  // only its beginning.
  std::vector<uint8_t> rgb(size_t(700) * 420 * 3, 90);
  Write(bmpw_Encode24(600, 400, rgb.data(), false));
  ASSERT_EQ(ob_LoadStadtKarte(), 1);
  ASSERT_NE(ob_KartenBild, nullptr);
  EXPECT_EQ(ob_KarteW, 600);
  EXPECT_EQ(ob_KarteH, 400);

  // Its size differs from the 600 by 400 already loaded, so a bad file taken by mistake would show
  // in the width and height.
  const std::string good = bmpw_Encode24(64, 48, rgb.data(), false);
  bmpw_Header zero;
  zero.width = 0;
  zero.height = 10;
  // At three bytes a pixel this size comes to 30,000,000,000 bytes, more than 32 bits hold, while
  // only 64 bytes follow the header.
  bmpw_Header huge;
  huge.width = 100000;
  huge.height = 100000;
  // The 16 bytes given with it are just what 4 by 4 pixels of 8 bits need, so the bit depth is the
  // reason for the refusal.
  bmpw_Header eight;
  eight.width = 4;
  eight.height = 4;
  eight.bit_count = 8;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in its pixels", good.substr(0, good.size() / 2)},
      {"cut in its header", good.substr(0, 20)},
      {"a width of 0", bmpw_Make(zero, nullptr, 0, rgb.data(), 30)},
      {"an oversized header", bmpw_Make(huge, nullptr, 0, rgb.data(), 64)},
      {"8 bits", bmpw_Make(eight, nullptr, 0, rgb.data(), 16)},
      {"top-down", bmpw_Encode24(64, 48, rgb.data(), true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    EXPECT_EQ(ob_LoadStadtKarte(), 0);
    EXPECT_EQ(ob_KarteW, 600); // the surface is left as it was
    EXPECT_EQ(ob_KarteH, 400);
  }
  // Runs only where the converter is installed. The new size also shows that a good file still
  // replaces the picture after a row of refused ones.
  if (bmpw_HaveConvert()) { // a file written by a standard tool
    ASSERT_TRUE(bmpw_Convert(dir + "/raw.rgb", 700, 420, rgb.data(), "",
                             "BMP3:" + dir + "/bmp/maps/Musterstadt.bmp"));
    EXPECT_EQ(ob_LoadStadtKarte(), 1);
    EXPECT_EQ(ob_KarteW, 700);
    EXPECT_EQ(ob_KarteH, 420);
  }
}

} // namespace
