// Scripted input: scripts are checked whole at open; a good one feeds its frames through the
// headless window and the input devices and ends with a quit request.
#include "host/input_script.h"

#include <gtest/gtest.h>

#include <string>

#include "host/input.h"
#include "host/window.h"
#include "tests/fixtures/file_tree.h"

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.text), 0);
    EXPECT_STRNE(host_ScriptError(), "");
    EXPECT_EQ(host_ScriptActive(), 0);
  }
  EXPECT_EQ(host_ScriptOpen((dir + "/missing.txt").c_str()), 0);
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

} // namespace
