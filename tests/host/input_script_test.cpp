// Scripted input: scripts are checked whole at open; a good one feeds its frames through the
// headless window and the input devices and ends with a quit request.
#include "host/input_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/window.h"
#include "host/ddraw.h"
#include "host/system.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/png_writer.h"

namespace {

class Script : public ::testing::Test {
 protected:
  void SetUp() override { dir = ftree_MakeTemp("script_test"); }
  void TearDown() override {
    host_ScriptClose();
    ftree_Remove(dir);
  }
  int Open(const std::string& text) {
    EXPECT_TRUE(ftree_WriteFile(dir + "/s.txt", text));
    return host_ScriptOpen((dir + "/s.txt").c_str());
  }
  std::string dir;
};

TEST_F(Script, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"an unknown word", "jump 1 2\n"},
      {"a position past 16 bits", "move 40000 2\n"},
      {"a missing coordinate", "click 10\n"},
      {"a right click without its place", "rclick\n"},
      {"a word too many", "key 1 2\n"},
      {"scan code 0", "key 0\n"},
      {"a scan code past a byte", "key 256\n"},
      {"an idle count of 0", "none 0\n"},
      {"an idle count past the limit", "none 1000001\n"},
      {"a count that is no number", "none 12x\n"},
      {"a focus of 2", "focus 2\n"},
      {"a line past 256 characters", "none\n# " + std::string(300, 'x') + "\n"},
      {"a binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)},
      {"a held key of scan code 0", "down 0\n"},
      {"a held key past a byte", "down 256\n"},
      {"a released key without its code", "up\n"},
      {"a negative scan code", "up -5\n"},
      {"a right press without its place", "rdown 10\n"},
      {"a left release past 16 bits", "lup 10 70000\n"},
      {"a press with a word too many", "ldown 1 2 3\n"},
      {"a wheel of 0", "wheel 0\n"},
      {"a wheel past the limit", "wheel 101\n"},
      {"a wheel without notches", "wheel\n"},
      {"a shot without a file", "shot\n"},
      {"a shot out of the run folder", "shot ../up.png\n"},
      {"a shot through a parent part", "shot a/../../b.png\n"},
      {"a shot at an absolute path", "shot /tmp/x.png\n"},
      {"a shot that is no PNG", "shot frame.bmp\n"},
      {"a shot with a space", "shot a\tb.png c\n"},
      {"a shot with a backslash", "shot ..\\x.png\n"},
      {"a shot with an empty part", "shot a//b.png\n"},
      {"a shot of a dot part", "shot ./b.png\n"},
      {"a shot name past its limit", "shot " + std::string(130, 'a') + ".png\n"},
      {"a wait without its count", "until log.txt ready\n"},
      {"a wait without its text", "until log.txt 5 \t\n"},
      {"a wait of 0 frames", "until log.txt 0 ready\n"},
      {"a wait past the limit", "until log.txt 1000001 ready\n"},
      {"a wait out of the run folder", "until ../log.txt 5 ready\n"},
      {"a wait at an absolute path", "until /etc/passwd 5 root\n"},
      {"a wait for a text past its limit", "until log.txt 5 " + std::string(129, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.text), 0);
    EXPECT_STRNE(host_ScriptError(), "");
    EXPECT_EQ(host_ScriptActive(), 0);
  }
  EXPECT_EQ(host_ScriptOpen((dir + "/missing.txt").c_str()), 0);
}

// A bad line among good ones fails the open and names its line.
TEST_F(Script, NamesTheLineItRefuses) {
  EXPECT_EQ(Open("none 2\ndown 205\n# fine so far\nshot ../../etc/x.png\nup 205\n"), 0);
  EXPECT_STREQ(host_ScriptError(), "line 4 is not understood");
  EXPECT_EQ(Open("wheel -3\nrdown 1 2\nrup 3 4\nldown 5 6\nlup 7 8\nshot a/b-c_1.png\n"), 1);
}

// Held keys, pressed and released buttons and the wheel reach the devices one datum each, in
// the script's order; the pointer goes to a press's place first.
TEST_F(Script, HoldsKeysAndButtonsAcrossFrames) {
  ASSERT_EQ(Open("down 205\nrdown 30 40\nmove 50 40\nwheel -2\nrup 50 40\nup 205\nldown 3 4\nlup 3 4\n"), 1);
  host_Window* w = host_WindowOpen("script", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  host_InputReset();
  host_Input* in = nullptr;
  ASSERT_EQ(host_InputCreate(HOST_INPUT_VERSION, &in), HOST_INPUT_OK);
  host_InputDevice* dev[2] = {};
  for (int k = 0; k < 2; ++k) {
    const host_InputKind kind = k == 0 ? HOST_INPUT_MOUSE : HOST_INPUT_KEYBOARD;
    ASSERT_EQ(host_InputCreateDevice(in, kind, &dev[k]), HOST_INPUT_OK);
    ASSERT_EQ(host_InputSetDataFormat(dev[k], kind), HOST_INPUT_OK);
    ASSERT_EQ(host_InputSetCooperativeLevel(dev[k], w, HOST_INPUT_NONEXCLUSIVE | HOST_INPUT_BACKGROUND), HOST_INPUT_OK);
    ASSERT_EQ(host_InputSetBufferSize(dev[k], 64), HOST_INPUT_OK);
    ASSERT_EQ(host_InputAcquire(dev[k]), HOST_INPUT_OK);
  }
  struct Step {
    int kind; // 0 mouse, 1 keyboard, -1 nothing
    uint32_t ofs;
    int32_t data;
    int32_t x, y;
  } const steps[] = {
      {1, 205, HOST_INPUT_DOWN, -1, -1},
      {0, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN, 30, 40},
      {-1, 0, 0, 50, 40},
      {0, HOST_MOUSE_WHEEL, -2 * HOST_INPUT_WHEEL_NOTCH, 50, 40},
      {0, HOST_MOUSE_BUTTON1, 0, 50, 40},
      {1, 205, 0, -1, -1},
      {0, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN, 3, 4},
      {0, HOST_MOUSE_BUTTON0, 0, 3, 4},
  };
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(n++);
    host_ScriptStep(w);
    host_InputDatum d[4];
    for (int k = 0; k < 2; ++k) {
      uint32_t count = 4;
      // The mouse's axes follow the cursor; only the buttons and the wheel are looked at.
      ASSERT_EQ(host_InputGetData(dev[k], d, &count), HOST_INPUT_OK);
      int found = 0;
      for (uint32_t i = 0; i < count; ++i) {
        if (k == 0 && (d[i].ofs == HOST_MOUSE_X || d[i].ofs == HOST_MOUSE_Y)) continue;
        ++found;
        EXPECT_EQ(int(k), st.kind);
        EXPECT_EQ(d[i].ofs, st.ofs);
        EXPECT_EQ(d[i].data, st.data);
      }
      EXPECT_EQ(found, st.kind == k ? 1 : 0);
    }
    if (st.x >= 0) {
      int32_t x = 0, y = 0;
      host_InputGetCursorPos(w, &x, &y);
      EXPECT_EQ(x, st.x);
      EXPECT_EQ(y, st.y);
    }
  }
  for (host_InputDevice* d : dev) host_InputReleaseDevice(d);
  host_InputRelease(in);
  host_InputReset();
  host_WindowClose(w);
}

TEST_F(Script, FeedsOneLineAFrameAndEndsWithAQuit) {
  ASSERT_EQ(Open("# a comment\n\nnone 3\nfocus 0\nmove 17 23  # the pointer\n"), 1);
  host_Window* w = host_WindowOpen("script", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  int frames = 0;
  while (frames < 20) {
    host_ScriptStep(w);
    ++frames;
    if (!host_WindowPump(w)) break;
    if (frames == 4) { EXPECT_EQ(host_WindowIsActive(w), 0); }
  }
  EXPECT_EQ(frames, 6); // three idle frames, the focus, the move, then the quit
  int32_t x = 0, y = 0;
  host_InputGetCursorPos(w, &x, &y);
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 23);
  EXPECT_EQ(host_ScriptFrames(), 6);
  host_WindowClose(w);
}

// An "until" runs frames without input until its file holds the text, read on as the file
// grows (a text may come in two writes); past its count the script goes on without it. A file
// that is not there yet is waited for.
TEST_F(Script, AWaitEndsWhenItsFileHoldsTheText) {
  host_SetProgramDir(dir.c_str());
  ASSERT_EQ(Open("until peer/log.txt 50 line  ready  \nmove 9 9\nuntil peer/log.txt 3 never\nmove 11 12\n"), 1);
  host_Window* w = host_WindowOpen("script", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  auto step = [&](int n) {
    for (int i = 0; i < n; ++i) host_ScriptStep(w);
  };
  auto at = [&]() {
    int32_t x = 0, y = 0;
    host_InputGetCursorPos(w, &x, &y);
    return std::to_string(x) + "," + std::to_string(y);
  };
  host_InputSetCursorPos(w, 1, 1);
  step(5); // no file yet
  ASSERT_TRUE(ftree_MakeDirs(dir + "/peer"));
  ASSERT_TRUE(ftree_WriteFile(dir + "/peer/log.txt", std::string(5000, '.') + "line  re"));
  step(5);
  EXPECT_EQ(at(), "1,1");
  ASSERT_TRUE(ftree_WriteFile(dir + "/peer/log.txt", std::string(5000, '.') + "line  ready\n"));
  step(1); // the frame that sees it
  EXPECT_EQ(at(), "1,1");
  step(1);
  EXPECT_EQ(at(), "9,9");
  step(3); // the second wait's three frames
  EXPECT_EQ(at(), "9,9");
  step(1);
  EXPECT_EQ(at(), "11,12");
  EXPECT_EQ(host_ScriptFrames(), 16);
  host_WindowClose(w);
}

} // namespace

namespace {

// A shot writes the screen as shown into the run folder as an RGB PNG; with nothing shown yet
// it writes nothing and the script goes on.
TEST_F(Script, AShotWritesTheScreenIntoTheRunFolder) {
  host_SetProgramDir(dir.c_str());
  host_DDReset();
  ASSERT_EQ(Open("shot early.png\nnone\nshot late.png\n"), 1);
  host_Window* w = host_WindowOpen("script", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  host_ScriptStep(w);
  EXPECT_EQ(host_ScriptShots(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/early.png"));

  host_DD* dd = nullptr;
  ASSERT_EQ(host_DDCreate(nullptr, &dd), HOST_DD_OK);
  ASSERT_EQ(host_DDSetCooperativeLevel(dd, w, HOST_DDSCL_NORMAL), HOST_DD_OK);
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS;
  d.caps = HOST_DDSCAPS_PRIMARYSURFACE;
  host_DDSurface* primary = nullptr;
  ASSERT_EQ(host_DDCreateSurface(dd, &d, &primary), HOST_DD_OK);
  host_DDSurfaceDesc l = {};
  ASSERT_EQ(host_DDSurfaceLock(primary, nullptr, &l, 0), HOST_DD_OK);
  ASSERT_EQ(l.format.bit_count, 16u);
  // Top-left pixel pure red, the next one pure green, the rest black (5-6-5).
  const uint16_t red = 0xF800, green = 0x07E0;
  std::memcpy(l.surface, &red, 2);
  std::memcpy(static_cast<uint8_t*>(l.surface) + 2, &green, 2);
  host_DDSurfaceUnlock(primary, nullptr);

  host_ScriptStep(w); // none
  host_ScriptStep(w);
  EXPECT_EQ(host_ScriptShots(), 2);
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(png_ReadRGB(dir + "/late.png", &width, &height, &rgb));
  EXPECT_EQ(width, l.width);
  EXPECT_EQ(height, l.height);
  ASSERT_GE(rgb.size(), 6u);
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6)), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  host_DDSurfaceRelease(primary);
  host_DDRelease(dd);
  host_DDReset();
  host_WindowClose(w);
  host_SetProgramDir(nullptr);
}

// A program that waits outside its frames (the network start) pumps its window: there a wait
// whose text has come ends and the shots right after it take the screen as it stands; the
// next line waits for a frame, and nothing happens between frames while the text is missing.
TEST_F(Script, BetweenFramesAMetWaitTakesTheShotsAfterItOnly) {
  host_SetProgramDir(dir.c_str());
  host_DDReset();
  ASSERT_EQ(Open("until log.txt 1000 ready\nshot a.png\nshot b.png\nmove 7 8\nshot c.png\n"), 1);
  host_Window* w = host_WindowOpen("script", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  host_DD* dd = nullptr;
  ASSERT_EQ(host_DDCreate(nullptr, &dd), HOST_DD_OK);
  ASSERT_EQ(host_DDSetCooperativeLevel(dd, w, HOST_DDSCL_NORMAL), HOST_DD_OK);
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS;
  d.caps = HOST_DDSCAPS_PRIMARYSURFACE;
  host_DDSurface* primary = nullptr;
  ASSERT_EQ(host_DDCreateSurface(dd, &d, &primary), HOST_DD_OK);
  host_InputSetCursorPos(w, 1, 1);
  host_ScriptBetweenFrames(); // before the first frame: no wait yet
  EXPECT_EQ(host_ScriptShots(), 0);
  host_ScriptStep(w); // the wait begins
  host_ScriptBetweenFrames();
  EXPECT_EQ(host_ScriptShots(), 0);
  ASSERT_TRUE(ftree_WriteFile(dir + "/log.txt", "all ready\n"));
  host_ScriptBetweenFrames();
  EXPECT_EQ(host_ScriptShots(), 2);
  EXPECT_TRUE(std::filesystem::exists(dir + "/a.png"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/b.png"));
  host_ScriptBetweenFrames();
  EXPECT_EQ(host_ScriptShots(), 2);
  int32_t x = 0, y = 0;
  host_InputGetCursorPos(w, &x, &y);
  EXPECT_EQ(x, 1);
  host_ScriptStep(w); // the move
  host_InputGetCursorPos(w, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(host_ScriptShots(), 2);
  host_ScriptStep(w);
  EXPECT_EQ(host_ScriptShots(), 3);
  host_DDSurfaceRelease(primary);
  host_DDRelease(dd);
  host_DDReset();
  host_WindowClose(w);
  host_SetProgramDir(nullptr);
}

} // namespace
