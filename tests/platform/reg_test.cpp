/*
 * Checks the settings registry from both ends: values go in through the reg_ calls, are looked at
 * with host_Reg calls or as raw file text, and come back through the reg_ calls. The fixture
 * points XDG_CONFIG_HOME at a temporary folder for each test, so the file starts out absent. The
 * usual path is an open for writing, the writes, a close, then a new open for reading. A failed
 * open gives -1, a good write gives 0 and a good read gives 1, so success looks different from
 * call to call.
 */
#include "platform/reg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/registry.h"

namespace {

struct Reg : ::testing::Test {
  std::string dir;
  void SetUp() override {
    // mkdtemp writes the folder name over the six X characters, so the template has to be a
    // writable array.
    char tmpl[] = "/tmp/regtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    // The reset follows the change of the environment, so that the test starts on the new folder
    // and not on the state of an earlier test.
    reg_Reset();
  }
  void TearDown() override {
    reg_Reset();
    std::filesystem::remove_all(dir);
  }
  std::string file_text() {
    std::ifstream f(dir + "/config/vobra/registry.ini", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(Reg, OpenKeyModes) {
  EXPECT_EQ(reg_OpenKey("dd_vesa", REG_MODE_READ), -1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/config")); // reading creates nothing
  EXPECT_EQ(reg_OpenKey("dd_vesa", 0), -1);
  EXPECT_EQ(reg_OpenKey("dd_vesa", 3), -1);
  EXPECT_EQ(reg_OpenKey("", REG_MODE_WRITE), -1);
  int32_t key = reg_OpenKey("dd_vesa", REG_MODE_WRITE);
  ASSERT_GE(key, 0);
  reg_CloseKey(key);
  EXPECT_EQ(file_text(), "[dd_vesa]\n");
  key = reg_OpenKey("DD_VESA", REG_MODE_READ); // key names ignore case
  EXPECT_GE(key, 0);
  reg_CloseKey(key);
}

TEST_F(Reg, ValuesRoundTripThroughTheFile) {
  int32_t key = reg_OpenKey("d3", REG_MODE_WRITE);
  ASSERT_GE(key, 0);
  // Mixes characters that have a meaning in the file (=, brackets, semicolon, backslash) with
  // bytes above 0x7f and control characters. These come out as \x and two hex digits; braces and
  // spaces stay plain.
  const char text[] = "{a=b} [x]; \\ \xE4\xF6\xFC\t\n";
  EXPECT_EQ(reg_WriteDword(key, "d3_screen_res_x", 800), 0);
  EXPECT_EQ(reg_WriteString(key, "dd_Guid", text), 0);
  EXPECT_EQ(reg_WriteFloat(key, "d3_gamma", 1.5f), 0);
  EXPECT_EQ(reg_WriteDword(key, "D3_SCREEN_RES_X", 1024), 0); // replaces, names ignore case
  reg_CloseKey(key);

  key = reg_OpenKey("d3", REG_MODE_READ);
  ASSERT_GE(key, 0);
  uint32_t x = 0;
  EXPECT_EQ(reg_ReadDword(key, "d3_screen_res_x", &x), 1);
  EXPECT_EQ(x, 1024u);
  EXPECT_EQ(reg_GetDword(key, "d3_screen_res_x"), 1024u);
  char s[REG_STRING_LEN];
  EXPECT_EQ(reg_ReadString(key, "dd_guid", s), 1);
  EXPECT_STREQ(s, text);
  float f = 0;
  EXPECT_EQ(reg_ReadFloat(key, "d3_gamma", &f), 1);
  EXPECT_EQ(f, 1.5f);

  // The float is stored as its "%f" text with the terminator.
  uint8_t raw[64];
  uint32_t type = 0, size = sizeof raw;
  ASSERT_EQ(host_RegQueryValue(key, "d3_gamma", &type, raw, &size), HOST_REG_OK);
  EXPECT_EQ(type, HOST_REG_SZ);
  // The length 9 is given so that the string takes in the zero after the 8 characters of 1.500000.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), size), std::string("1.500000", 9));
  reg_CloseKey(key);

  // Comparing the whole text also fixes the order and the spelling: the second write of the number
  // changed the value to 0x400 (1024) but kept the first position and the lower-case name.
  EXPECT_EQ(file_text(), "[d3]\n"
                         "d3_screen_res_x=dword:00000400\n"
                         "dd_Guid=sz:{a\\x3db} \\x5bx\\x5d\\x3b \\x5c \\xe4\\xf6\\xfc\\x09\\x0a\\x00\n"
                         "d3_gamma=sz:1.500000\\x00\n");
}

TEST_F(Reg, MissingValueLeavesOutputsUntouched) {
  int32_t key = reg_OpenKey("dd_vesa", REG_MODE_WRITE);
  ASSERT_GE(key, 0);
  EXPECT_EQ(reg_GetDword(key, "none"), 0u);
  uint32_t x = 77;
  EXPECT_EQ(reg_ReadDword(key, "none", &x), 0);
  EXPECT_EQ(x, 77u);
  char s[REG_STRING_LEN] = "keep";
  EXPECT_EQ(reg_ReadString(key, "none", s), 0);
  EXPECT_STREQ(s, "keep");
  float f = 2.5f;
  EXPECT_EQ(reg_ReadFloat(key, "none", &f), 0);
  EXPECT_EQ(f, 2.5f);
  // A text that is no number gives 0 too; a real zero gives 1.
  reg_WriteString(key, "word", "abc");
  reg_WriteString(key, "zero", "0.0");
  EXPECT_EQ(reg_ReadFloat(key, "word", &f), 0);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(reg_ReadFloat(key, "zero", &f), 1);
  EXPECT_EQ(f, 0.0f);
  // A key that is not open reads nothing and writes nothing.
  EXPECT_EQ(reg_GetDword(HOST_REG_MAX_KEYS, "word"), 0u);
  // -1 is what a failed open returns, so a caller that writes without checking it gets an error
  // back.
  EXPECT_NE(reg_WriteDword(-1, "x", 1), 0);
  reg_CloseKey(key);
}

TEST_F(Reg, NumberReadOfTextTakesItsFirstBytes) {
  int32_t key = reg_OpenKey("k", REG_MODE_WRITE);
  ASSERT_GE(key, 0);
  reg_WriteString(key, "long", "abcdef");
  reg_WriteString(key, "short", "ab"); // 3 bytes with the terminator; the fourth is zero
  // The bytes 61 62 63 64 are read with the lowest first, which gives 0x64636261; "ab" supplies 61
  // 62 00 and a zero is added on top.
  EXPECT_EQ(reg_GetDword(key, "long"), 0x64636261u);
  EXPECT_EQ(reg_GetDword(key, "short"), 0x00006261u);
  int32_t x = 0;
  EXPECT_EQ(reg_ReadDword(key, "long", &x), 1);
  EXPECT_EQ(x, 0x64636261);
  // And a text read of a number gives its 4 bytes.
  reg_WriteDword(key, "num", 0x00434241);
  // Stored as the bytes 41 42 43 00, so the zero top byte of the number ends the text "ABC".
  char s[REG_STRING_LEN];
  EXPECT_EQ(reg_ReadString(key, "num", s), 1);
  EXPECT_STREQ(s, "ABC");
  reg_CloseKey(key);
}

TEST_F(Reg, ReadStringKeepsToItsBuffer) {
  struct Case {
    uint32_t size; // bytes stored, all 'x' but for a final zero when terminated
    bool terminated;
    int32_t result;
    size_t length; // of the text read
  };
  const Case cases[] = {
      {128, true, 1, 127},  // 127 characters and the terminator
      {128, false, 1, 127}, // cut to 127 so the terminator fits
      {129, true, 0, 0},    // too long: nothing read
      {5, false, 1, 5},     // terminated after the bytes stored
      {1, true, 1, 0},
  };
  int32_t key = reg_OpenKey("k", REG_MODE_WRITE);
  ASSERT_GE(key, 0);
  for (const Case& c : cases) {
    uint8_t data[256];
    memset(data, 'x', sizeof data);
    if (c.terminated) data[c.size - 1] = 0;
    // Stored through the host call, because reg_WriteString adds a terminator and could not make
    // the unterminated cases.
    ASSERT_EQ(host_RegSetValue(key, "v", HOST_REG_SZ, data, c.size), HOST_REG_OK);
    char out[REG_STRING_LEN + 8];
    memset(out, '#', sizeof out);
    EXPECT_EQ(reg_ReadString(key, "v", out), c.result) << c.size;
    // A refused read need not leave a terminator in out, which is filled with '#', so strlen may
    // run only after a good one.
    if (c.result) {
      EXPECT_EQ(strlen(out), c.length) << c.size;
    }
    for (size_t i = REG_STRING_LEN; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << c.size;
  }
  reg_CloseKey(key);
}

TEST_F(Reg, SettingsFolderFollowsXdgThenHome) {
  char path[1024];
  ASSERT_TRUE(host_RegFilePath(path, sizeof path));
  EXPECT_EQ(std::string(path), dir + "/config/vobra/registry.ini");
  const char* home = getenv("HOME");
  // Copied, because the text getenv points to may not outlive the setenv and unsetenv calls below;
  // later the pointer is only tested for null.
  std::string saved = home ? home : "";
  setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
  setenv("HOME", dir.c_str(), 1);
  ASSERT_TRUE(host_RegFilePath(path, sizeof path));
  EXPECT_EQ(std::string(path), dir + "/.config/vobra/registry.ini");
  // With a relative XDG path and no HOME there is no base folder left, so the path call and the
  // open for writing both fail.
  unsetenv("HOME");
  EXPECT_FALSE(host_RegFilePath(path, sizeof path));
  EXPECT_EQ(reg_OpenKey("k", REG_MODE_WRITE), -1);
  if (home) setenv("HOME", saved.c_str(), 1);
}

} // namespace
