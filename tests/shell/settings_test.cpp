// The settings file as the start reads it and the shut-down writes it back: names without
// their case, quoted values, the first matching section, every other line kept; a file that
// cannot be read whole is neither believed nor overwritten.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/system.h"
#include "shell/settings.h"
#include "tests/fixtures/file_tree.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("settings_test");
    host_SetProgramDir(dir.c_str());
  }
  void TearDown() override {
    host_SetProgramDir(nullptr);
    ftree_Remove(dir);
  }
  std::string Read() {
    std::ifstream f(ls_SettingsPath(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir;
};

TEST_F(Settings, TheStartReadsTheGeneralKeysAndTheCommandLine) {
  ASSERT_TRUE(ftree_WriteFile(dir + "/GAME.ini",
                              "; made by hand\r\n[general]\r\n  GAMEPATH = \"/data/vobra\" \r\nlanguage=english\r\n"
                              "Bildmodus=FULLSCREEN\r\n[Sound]\r\nsfx=1\r\n[General]\r\nLanguage=german\r\n"));
  ls_ReadStartSettings("stadt=\"Bremen\" directwindow");
  EXPECT_STREQ(ls_Start.game_path, "/data/vobra\\");
  EXPECT_STREQ(ls_Start.language, "english"); // the first [General] counts
  EXPECT_EQ(ls_Start.display_mode, LS_WINDOWED); // the command line wins
  EXPECT_EQ(ls_Start.sfx, 1);
  EXPECT_STREQ(ls_Start.stadt, "Bremen");
  EXPECT_STREQ(ls_Start.sfx_dir, "/data/vobra\\sfx\\");
  ls_CommandLine c = ls_ParseCommandLine("IP=\"10.0.0.1\" FULLSCREEN DIRECTWINDOW");
  EXPECT_TRUE(c.ip_given);
  EXPECT_STREQ(c.host, "10.0.0.1");
  EXPECT_EQ(c.display_mode, LS_FULLSCREEN); // FULLSCREEN wins over DIRECTWINDOW
}

TEST_F(Settings, WritingBackKeepsTheOtherLines) {
  ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", "[General]\r\nGamePath=/x/\r\n\r\n[Gfx]\r\nfoo=1\r\ncur_res=2\r\n"));
  ls_ResetSettings();
  ls_ReadGameIni();
  EXPECT_EQ(ls_Settings.cur_res, 2);
  ls_Settings.cur_res = 1;
  ls_Settings.msx_vol = 40;
  ASSERT_TRUE(ls_WriteGameIni());
  EXPECT_EQ(Read(), "[General]\r\nGamePath=/x/\r\n\r\n[Gfx]\r\nfoo=1\r\ncur_res=1\r\n[Sound]\r\nmaster_vol=127\r\n"
                    "sfx_vol=127\r\nmsx_vol=40\r\n[Game]\r\nstadt=Augsburg\r\n");
}

TEST_F(Settings, OutOfRangeValuesAndDamagedFiles) {
  struct Case {
    const char* what;
    std::string file;
    uint8_t cur_res, master_vol;
    bool written;
  } cases[] = {
      {"values out of range", "[Gfx]\ncur_res=7\n[Sound]\nmaster_vol=-3\n", 0, 127, true},
      {"numbers past 32 bits", "[Gfx]\ncur_res=99999999999999\n", 0, 127, true},
      {"a line past the limit", "[Gfx]\ncur_res=1\n" + std::string(600, 'x') + "\n", 0, 127, false},
      {"no line end at all", std::string(2000, '['), 0, 127, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", c.file));
    ls_ResetSettings();
    ls_ReadGameIni();
    EXPECT_EQ(ls_Settings.cur_res, c.cur_res);
    EXPECT_EQ(ls_Settings.master_vol, c.master_vol);
    EXPECT_EQ(ls_WriteGameIni(), c.written);
    if (!c.written) {
      EXPECT_EQ(Read(), c.file); // left as it was
    }
  }
}

} // namespace
