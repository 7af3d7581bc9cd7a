// The settings file, the command line and the speed settings.
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gamestate/commands/cm_request.h"
#include "host/system.h"
#include "platform/inp.h"
#include "shell/start.h"
#include "tests/fixtures/file_tree.h"

namespace {

// What a shut-down writes without a file: every key with its default, in the game's order.
const char kDefaults[] =
    "[Gfx]\r\ntexture_scale=0\r\ndetails=0\r\nlod_handling=0\r\nshadow_detail=0\r\nfloor_mipmapping=0\r\n"
    "gfx_set=0\r\ncamera_limits=0\r\nfloor_lod=0\r\ncharacter_detail=1\r\nfog_plane=0\r\ncur_res=0\r\n"
    "brightness_r=0\r\nbrightness_g=0\r\nbrightness_b=0\r\nbrightness_a=50\r\n"
    "contrast_r=100\r\ncontrast_g=100\r\ncontrast_b=100\r\ncontrast_a=100\r\n"
    "gamma_r=100\r\ngamma_g=100\r\ngamma_b=100\r\ngamma_a=100\r\n"
    "[Sound]\r\nmaster_vol=0\r\nsfx_vol=0\r\nmsx_vol=0\r\nspeech_vol=0\r\nmsx_freq=0\r\n"
    "[Game]\r\nspeed=0\r\nmouse_speed=0\r\nscroll_speed=0\r\ncamera_speed=0\r\ninvert_mouse=0\r\nnachtwaechter=1\r\n"
    "stadt=Augsburg\r\nhistorie=0\r\nmission=1\r\nnet_mission=1\r\nshow_cursor_txt=1\r\nshow_geb_info=1\r\n"
    "panel_mode=1\r\nhelp_events=1\r\ndifficulty=1\r\nhints=1\r\npanel_help=1\r\n";

// Gives each test an empty temporary folder as the program folder, so that game.INI is read from
// and written to a place of its own.
class Settings : public ::testing::Test {
 public:
  void SetUp() override {
    dir = ftree_MakeTemp("settings");
    ASSERT_FALSE(dir.empty());
    host_SetProgramDir(dir.c_str());
    ls_ResetSettings();
  }
  // The program folder is unset before the directory goes, so that no later code looks for its
  // files in a removed folder.
  void TearDown() override {
    host_SetProgramDir(nullptr);
    ls_ResetSettings();
    ftree_Remove(dir);
  }
  std::string ini() const { return ftree_ReadFile(dir + "/game.INI"); }
  // The value of a key in the written file, "" when absent.
  std::string written(const char* key) const {
    // The leading line break anchors the key at the start of a line; without it "speed" would also
    // match inside "mouse_speed". Sections are not looked at, so the first line with the key
    // counts.
    std::string text = ini(), k = std::string("\n") + key + "=";
    size_t at = text.find(k);
    if (at == std::string::npos) return "";
    size_t from = at + k.size();
    return text.substr(from, text.find('\r', from) - from);
  }
  std::string dir;
};

// One settings file and command line with the check to make afterwards. The check gets the fixture
// so that it can look at the file written back as well as at the globals.
struct Case {
  const char* what;
  std::string file; // game.INI, "": none
  const char* command_line;
  void (*check)(const Settings& t);
};

// Reads the start settings and the record, then writes the record back.
void run(const char* command_line = "") {
  // Mirrors a program run: the start settings with the command line, then the record, then the
  // write of a shut-down.
  ls_ReadStartSettings(command_line);
  ls_ReadGameIni();
  // A fatal assertion in a helper leaves only the helper, so the caller still goes on to its check
  // after a failure here.
  ASSERT_TRUE(ls_WriteGameIni());
}

// The checks are lambdas without captures, since they are stored as plain function pointers; what
// they need comes in through the fixture or the globals.
const Case kCases[] = {
    {"no file", "", "",
     [](const Settings&) {
       EXPECT_EQ(ls_Start.display_mode, LS_FULLSCREEN);
       EXPECT_EQ(ls_Start.display_width, 800);
       EXPECT_EQ(ls_Start.display_height, 600);
       EXPECT_EQ(ls_Start.sfx, 0);
       EXPECT_EQ(ls_Start.msx, 0);
       EXPECT_EQ(ls_Start.weather, 1);
       EXPECT_STREQ(ls_Start.stadt, "Augsburg");
       EXPECT_STREQ(ls_Start.host, "128.0.0.1");
       EXPECT_EQ(ls_Start.port, 7531);
       EXPECT_STREQ(ls_Start.game_path, "\\project\\game\\");
       EXPECT_STREQ(ls_Start.sfx_dir, "\\project\\game\\sfx\\");
       EXPECT_STREQ(ls_Start.server, "Server\\Server.dll");
     }},
    {"display mode in any case", "[General]\r\nBildmodus=directwindow\r\n", "",
     [](const Settings&) { EXPECT_EQ(ls_Start.display_mode, LS_WINDOWED); }},
    {"invert_mouse is read as 0", "[Game]\r\ninvert_mouse=1\r\n", "",
     [](const Settings& t) {
       // The 1 in the file is ignored on reading, and the following write replaces it with 0.
       EXPECT_EQ(ls_Settings.invert_mouse, 0);
       EXPECT_EQ(t.written("invert_mouse"), "0");
     }},
    {"a float setting keeps its value", "[Gfx]\r\nbrightness_r=37\r\ngamma_b=29\r\n", "",
     [](const Settings& t) {
       // The file holds whole hundredths and memory a float. 0.29 is stored slightly below its
       // value, so cutting the exact product with 100 would give 28; the write has to return the
       // 29 that was read.
       EXPECT_FLOAT_EQ(ls_Settings.brightness_r, 0.37f);
       EXPECT_EQ(t.written("brightness_r"), "37");
       EXPECT_EQ(t.written("gamma_b"), "29");
     }},
    {"values out of range take the default",
     "[Gfx]\r\ncamera_limits=7\r\ncur_res=5\r\nlod_handling=2\r\nshadow_detail=3\r\n"
     "[Sound]\r\nmaster_vol=128\r\nsfx_vol=-1\r\n[Game]\r\ndifficulty=9\r\n", "",
     [](const Settings& t) {
       // These settings fall back to their default instead of moving to the nearest limit:
       // difficulty 9 becomes 1, and a volume of 128 or -1 becomes 0. The write then replaces the
       // bad values in the file.
       EXPECT_EQ(ls_Settings.camera_limits, 0);
       EXPECT_EQ(ls_Settings.cur_res, 0);
       EXPECT_EQ(ls_Start.display_width, 800);
       EXPECT_EQ(ls_Settings.lod_handling, 0);
       EXPECT_EQ(ls_Settings.shadow_detail, 0);
       EXPECT_EQ(ls_Settings.master_vol, 0);
       EXPECT_EQ(ls_Settings.sfx_vol, 0);
       EXPECT_EQ(ls_Settings.difficulty, 1);
       EXPECT_EQ(t.written("camera_limits"), "0");
       EXPECT_EQ(t.written("difficulty"), "1");
     }},
    {"a speed below 0 is clamped to 0", "[Game]\r\nspeed=-200\r\n", "",
     [](const Settings& t) {
       // Unlike the settings above, speed is moved to the nearest end of its range. Speed 0 still
       // gives a clock step of 50, so the game does not stand still.
       EXPECT_EQ(ls_Settings.speed, 0);
       EXPECT_EQ(ls_ClockStep(), 50);
       EXPECT_EQ(t.written("speed"), "0");
     }},
    {"a speed above 160 is clamped to 160", "[Game]\r\nspeed=100000\r\n", "",
     [](const Settings& t) {
       // At the upper end the step is 50 + 160 x 100 / 160 = 150.
       EXPECT_EQ(ls_Settings.speed, LS_SPEED_MAX);
       EXPECT_EQ(ls_ClockStep(), 150);
       EXPECT_EQ(t.written("speed"), "160");
     }},
    {"the display size follows cur_res", "[Gfx]\r\ncur_res=2\r\n", "",
     [](const Settings&) {
       // The size is not in the file; it is derived from the resolution index, here 2, and
       // replaces the 800 x 600 of index 0.
       EXPECT_EQ(ls_Start.display_width, 1152);
       EXPECT_EQ(ls_Start.display_height, 864);
       EXPECT_EQ(ls_Settings.cur_res, 2);
     }},
    {"a long path is cut", "[General]\r\nGfxPath=" + std::string(300, 'p') + "\r\n", "",
     [](const Settings&) { EXPECT_EQ(strlen(ls_Start.gfx_path), size_t(LS_PATH_SIZE - 1)); }},
    {"a file by hand keeps its lines",
     "; by hand\r\n[General]\r\nGamePath = /games/vobra/\r\n[Game]\r\nspeed=40\r\nown_key=x\r\n[Sound]\r\nsfx=1\r\n", "",
     [](const Settings& t) {
       // Blanks around the equals sign are not part of the value. The sound folders are formed by
       // appending to the game path as it was given, which is why both kinds of slash occur in one
       // path.
       EXPECT_STREQ(ls_Start.game_path, "/games/vobra/");
       EXPECT_STREQ(ls_Start.sfx_dir, "/games/vobra/sfx\\");
       EXPECT_STREQ(ls_Start.msx_dir, "/games/vobra/msx\\");
       EXPECT_EQ(ls_Start.sfx, 1);
       std::string text = t.ini();
       // A search limited to position 0 makes this a prefix test: the comment, the blanks, the
       // unknown key and the order of the lines must come through the write unchanged.
       EXPECT_EQ(text.rfind("; by hand\r\n[General]\r\nGamePath = /games/vobra/\r\n[Game]\r\nspeed=40\r\nown_key=x\r\n", 0),
                 0u);
       // Keys the section lacks are added after the lines it already has, so sfx=1 stays first and
       // master_vol follows it.
       EXPECT_NE(text.find("[Sound]\r\nsfx=1\r\nmaster_vol=0\r\n"), std::string::npos);
       EXPECT_EQ(t.written("speed"), "40");
     }},
    {"the command line wins", "[General]\r\nStadt=Hamburg\r\n[Network]\r\nPort=9000\r\n",
     "game.exe stadt=\"Bremen\" DirectWindow",
     [](const Settings&) {
       // Values from the command line arrive in upper case, so Bremen becomes BREMEN. The port was
       // not given there and keeps the value from the file.
       EXPECT_STREQ(ls_Start.stadt, "BREMEN");
       EXPECT_EQ(ls_Start.port, 9000);
       EXPECT_EQ(ls_Start.display_mode, LS_WINDOWED);
     }},
};

TEST_F(Settings, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The folder is made anew for each case, since the file written by the previous one would
    // otherwise be read as input.
    ftree_Remove(dir);
    ASSERT_TRUE(ftree_MakeDirs(dir));
    ls_ResetSettings();
    if (!c.file.empty()) {
      ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", c.file));
    }
    run(c.command_line);
    c.check(*this);
  }
}

// Compares the whole file, so an extra key, another order or a section that belongs to the start
// settings would fail. The second run reads its own output and must reproduce it byte for byte.
TEST_F(Settings, NoFileWritesOnlyTheRecordInOrder) {
  run();
  EXPECT_EQ(ini(), kDefaults);
  run(); // a second shut-down changes nothing
  EXPECT_EQ(ini(), kDefaults);
}

TEST_F(Settings, FloatSettingsRoundTripEveryValue) {
  const char* keys[] = {"brightness_r", "brightness_g", "brightness_b", "brightness_a", "contrast_r", "contrast_g",
                        "contrast_b", "contrast_a", "gamma_r", "gamma_g", "gamma_b", "gamma_a"};
  // Twelve keys take twelve values at a time, so that nine files cover 0 to 100.
  for (int first = 0; first <= 100; first += 12) {
    std::string file = "[Gfx]\r\n";
    for (int i = 0; i < 12; ++i) file += std::string(keys[i]) + "=" + std::to_string(std::min(first + i, 100)) + "\r\n";
    ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", file));
    // Only the record is read here; the start settings play no part in the round trip.
    ls_ReadGameIni();
    ASSERT_TRUE(ls_WriteGameIni());
    for (int i = 0; i < 12; ++i) ASSERT_EQ(written(keys[i]), std::to_string(std::min(first + i, 100))) << keys[i];
  }
  // 0.375 lies between two whole steps: 37.5 is written as 37, so the write does not round halves
  // up, although the values read from a file must come back exactly.
  ls_Settings.brightness_g = 0.375f; // a value a menu sets
  ASSERT_TRUE(ls_WriteGameIni());
  EXPECT_EQ(written("brightness_g"), "37");
}

TEST_F(Settings, ExistingFileKeepsItsNameAndTheServerKeyFollowsTheProgram) {
  // The name differs from game.INI in case, so the file has to be found without regard to case.
  ASSERT_TRUE(ftree_WriteFile(dir + "/GAME.ini",
                              "[Network]\r\nServer_TL=tl\\server.dll\r\nName=Hans\r\n[Gfx]\r\nTextureDivider=2\r\n"));
  // The second argument selects the key Server_TL. Without it the other key is looked up, which
  // this file lacks, so the later call yields the built-in default.
  ls_ReadStartSettings("", LS_SERVER_D3D8);
  EXPECT_STREQ(ls_Start.server, "tl\\server.dll");
  EXPECT_EQ(ls_Start.texture_divider, 2);
  ls_ReadStartSettings("");
  EXPECT_STREQ(ls_Start.server, "Server\\Server.dll");
  char name[32];
  // The result is the length of the text, 4 for Hans, without the terminator.
  EXPECT_EQ(ls_ReadNetworkString("Name", LS_DEFAULT_NAME, name, sizeof name), 4);
  EXPECT_STREQ(name, "Hans");
  // The key is not in the file yet, so the caller's default 7 comes back; after the write below
  // the same call returns 1342.
  EXPECT_EQ(ls_ReadNetworkInt("Wappen", 7), 7);
  ASSERT_TRUE(ls_WriteNetworkInt("Wappen", 1342));
  ASSERT_TRUE(ls_WriteNetworkString("Familienname", "Fugger"));
  EXPECT_EQ(ls_ReadNetworkInt("Wappen", 7), 1342);
  // The writes must go into the file that was found and not create a second one under the
  // program's own spelling.
  EXPECT_FALSE(ftree_Exists(dir + "/game.INI"));
  // New keys land at the end of their own section in the order they were written, not at the end
  // of the file, where they would fall under Gfx.
  EXPECT_NE(ftree_ReadFile(dir + "/GAME.ini").find("Name=Hans\r\nWappen=1342\r\nFamilienname=Fugger\r\n"),
            std::string::npos);
}

// What one command line is expected to yield. The given flags are apart from the values because a
// key can be present without a usable value: an unclosed PORT=\"7000 counts as given with port 0.
struct LineCase {
  const char* line;
  int32_t mode;
  bool stadt_given;
  const char* stadt;
  bool ip_given;
  const char* host;
  bool port_given;
  int32_t port;
  bool mo_money;
  // A bit mask of the values that did not fit: 1 for the town and 4 for the port in the last two
  // rows.
  uint8_t cut;
};

TEST(CommandLine, Keys) {
  const std::string long_town = "STADT=\"" + std::string(70, 'a') + "\"";
  const std::string long_port = "PORT=\"" + std::string(300, '1') + "\"";
  // The rows pin down how keys are found: anywhere in the line, even inside a word (SHIP= sets the
  // host, XMO_MONEYX counts), in any case, and with the first of two equal keys winning.
  // FULLSCREEN beats DIRECTWINDOW in either order. Upper-casing leaves the byte f6 as it is.
  const LineCase cases[] = {
      {"", 0, false, "", false, "", false, 0, false, 0},
      {"DIRECTWINDOW FULLSCREEN", LS_FULLSCREEN, false, "", false, "", false, 0, false, 0},
      {"fullscreen directwindow", LS_FULLSCREEN, false, "", false, "", false, 0, false, 0},
      {"-directwindow", LS_WINDOWED, false, "", false, "", false, 0, false, 0},
      {"PORT=\"7000", 0, false, "", false, "", true, 0, false, 0},
      {"port=\"7000\"", 0, false, "", false, "", true, 7000, false, 0},
      {"STADT=\"Bremen\"", 0, true, "BREMEN", false, "", false, 0, false, 0},
      {"STADT=\"k\xf6ln\"", 0, true, "K\xf6LN", false, "", false, 0, false, 0},
      {"XMO_MONEYX", 0, false, "", false, "", false, 0, true, 0},
      {"STADT=\"Ulm\" STADT=\"Bremen\"", 0, true, "ULM", false, "", false, 0, false, 0},
      {"ip=\"host.example\" port=\"12\"", 0, false, "", true, "HOST.EXAMPLE", true, 12, false, 0},
      {"SHIP=\"x\"", 0, false, "", true, "X", false, 0, false, 0},
      {long_town.c_str(), 0, true, nullptr, false, "", false, 0, false, 1},
      {long_port.c_str(), 0, false, "", false, "", true, INT32_MAX, false, 4},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    ls_CommandLine r = ls_ParseCommandLine(c.line);
    EXPECT_EQ(r.display_mode, c.mode);
    EXPECT_EQ(r.stadt_given, c.stadt_given);
    // A null town in the table stands for the cut name: the buffer filled with A up to the
    // terminator.
    std::string stadt = c.stadt ? c.stadt : std::string(LS_NAME_SIZE - 1, 'A');
    EXPECT_EQ(std::string(r.stadt), stadt);
    EXPECT_EQ(r.ip_given, c.ip_given);
    EXPECT_STREQ(r.host, c.host);
    EXPECT_EQ(r.port_given, c.port_given);
    EXPECT_EQ(r.port, c.port);
    EXPECT_EQ(r.mo_money, c.mo_money);
    EXPECT_EQ(r.cut, c.cut);
  }
}

TEST_F(Settings, GameSpeed) {
  // The setting, the game mode and the shared network speed go in; the figure speed and the clock
  // step come out.
  struct SpeedCase {
    int32_t speed;
    uint16_t mode;
    uint8_t shared;
    float figure;
    int32_t clock_step;
  };
  // In a single game the figure speed is 0.25 + speed / 160, so 40 gives 0.5 and 160 gives 1.25.
  // The clock step is 50 + speed x 100 / 160 cut to a whole number: 40 gives 75, and 750 gives
  // 518.75, so 518, which larger speeds do not exceed.
  const SpeedCase cases[] = {
      {0, 0, 2, 0.25f, 50},
      {160, 0, 2, 1.25f, 150},
      {40, 0, 2, 0.5f, 75},
      {160, MAIN_MODE_NETWORK, 2, 0.8f, 150}, // the shared speed, not the setting
      {0, MAIN_MODE_NETWORK | MAIN_MODE_NEW, 4, 1.2f, 50},
      {-200, 0, 2, 0.25f, 50}, // set by hand outside the range: the figures take the ends,
      {100000, 0, 2, 1.25f, 518}, // the clock runs up to the advance-time speed
      {INT32_MIN, 0, 2, 0.25f, 50},
      {INT32_MAX, 0, 2, 1.25f, 518},
      {750, 0, 2, 1.25f, 518},
  };
  uint8_t speed_before = cm_GameSpeed;
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.speed);
    // Written straight into the record, past the clamping of the file reader, so the functions
    // have to cope with the extremes themselves.
    ls_Settings.speed = c.speed;
    main_GameMode = c.mode;
    cm_GameSpeed = c.shared;
    ls_ApplyGameSpeed();
    EXPECT_FLOAT_EQ(ls_FigureSpeed, c.figure);
    EXPECT_EQ(ls_ClockStep(), c.clock_step);
  }
  // The mode must be back to 0 and the shared speed restored, since both are globals that other
  // tests read.
  main_GameMode = 0;
  cm_GameSpeed = speed_before;
  ls_Settings.speed = 0;
  ls_Settings.mouse_speed = 0;
  ls_Settings.camera_speed = 30;
  ls_ApplyGameSpeed();
  EXPECT_EQ(inp_Speed, 192);
  EXPECT_EQ(ls_CameraSpeed, 70);
  ls_Settings.mouse_speed = INT32_MAX; // a file's extreme does not overflow the input layer
  ls_ApplyGameSpeed();
  EXPECT_EQ(inp_Speed, INT32_MAX);
  // The input speed is still at its extreme, and the fixture resets only the settings.
  inp_Reset();
}

} // namespace
