// The screenshot on a device of the fake adapter: numbered files from 0000 in a folder made
// when missing, the counter from 0 again after a restart, the status line only after a
// write, and a failure that leaves it empty.
#include <gtest/gtest.h>

#include <string>

#include "d3d8/d8_extra.h"
#include "d3d8/d8_vesa.h"
#include "shell/ingame/sv_status.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "tests/d3d8/d8_support.h"
#include "tests/fixtures/file_tree.h"

using namespace d8;

namespace {

class Screenshots : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(d8test::OpenDevice());
    dir_ = ftree_MakeTemp("d8shot");
    ASSERT_FALSE(dir_.empty());
    snprintf(ls_Start.gfx_path, sizeof ls_Start.gfx_path, "%s/", dir_.c_str());
    d8_ResetAdditions();
    sv_ResetStatusLine();
    sv_MasterFlags = 0; // the frame of the shot runs no part of the game
    host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET, 0xFF336699u, 1.0f, 0);
  }
  void TearDown() override {
    d8_ResetAdditions();
    d8test::CloseDevice();
    ftree_Remove(dir_);
  }
  std::string Shot(int n) const {
    char name[32];
    snprintf(name, sizeof name, "vobra%04d.bmp", n);
    return dir_ + "/gamedata/screenshots/" + name;
  }
  std::string dir_;
};

TEST_F(Screenshots, NumberedFromZeroAgainAfterARestart) {
  ASSERT_EQ(main_SaveScreenshot(), 1);
  EXPECT_STREQ(sv_StatusLine, MAIN_SCREENSHOT_TEXT);
  ASSERT_EQ(main_SaveScreenshot(), 1);
  const std::string first = ftree_ReadFile(Shot(0));
  ASSERT_EQ(first.size(), 54u + d8test::W * d8test::H * 3);
  EXPECT_TRUE(ftree_Exists(Shot(1)));
  EXPECT_FALSE(ftree_Exists(Shot(2)));
  EXPECT_EQ(uint8_t(first[54]), 0x99); // the cleared colour, blue first
  EXPECT_EQ(uint8_t(first[56]), 0x33);
  // A new run counts from 0 and overwrites the old file.
  ftree_Remove(Shot(0));
  d8_ResetAdditions();
  ASSERT_EQ(main_SaveScreenshot(), 1);
  EXPECT_TRUE(ftree_Exists(Shot(0)));
  EXPECT_FALSE(ftree_Exists(Shot(2)));
}

TEST_F(Screenshots, AFailedWriteShowsNoText) {
  // The graphics folder's "gamedata" is a file: the folder cannot be made.
  ASSERT_TRUE(ftree_WriteFile(dir_ + "/gamedata", "not a folder"));
  sv_SetStatusLine("before");
  EXPECT_EQ(main_SaveScreenshot(), 0);
  EXPECT_STREQ(sv_StatusLine, "");
}

} // namespace
