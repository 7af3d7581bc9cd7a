// The end of a cutscene's scene: its scripts bound to the cutscene room stopped, and frames
// without drawing until the last is gone, within a bound, so that a script that never ends
// cannot hold the game.
#include <gtest/gtest.h>

#include "gamestate/gm_hooks.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_room.h"
#include "tests/scripts/evt_fixture.h"

namespace {

int g_frames = 0;           // frames run
int g_grant = 0;            // frames the driver still grants
int32_t g_word = 0;         // the flag word of the last frame

struct SceneScripts : ScriptTest {
  void SetUp() override {
    ScriptTest::SetUp();
    gm_ResetHooks();
    cut_Init();
    g_frames = 0;
    g_grant = 100000;
    g_word = 0;
    // Each frame the time goes on by one of its frames and every script steps.
    gm_Hook.MASTER = [](sv_ScreenId, int32_t word) {
      if (g_grant <= 0) return false;
      --g_grant;
      ++g_frames;
      g_word = word;
      ticks(1);
      evt_RunScripts();
      return true;
    };
  }
  void TearDown() override {
    evt_CurrentRoom = -1;
    cut_Init();
    gm_ResetHooks();
    ScriptTest::TearDown();
  }
  static int BoundToCutscene() {
    int n = 0;
    for (int i = 0; i < EVT_SLOTS; ++i)
      n += evt_Scripts[i].id != -1 && evt_Scripts[i].name[0] && evt_Scripts[i].room == -2 ? 1 : 0;
    return n;
  }
};

TEST_F(SceneScripts, StoppingEndsThemAndTheWaitEndsWhenTheLastIsGoneOrAtItsBound) {
  evt_CurrentRoom = -2;
  // A script that sleeps for good: stopped, it is gone, and the wait needs no frame.
  ASSERT_NE(start("void main() { Sleep(-1); }\n", "a.esc"), nullptr);
  ASSERT_EQ(BoundToCutscene(), 1);
  cut_StopSceneScripts();
  EXPECT_EQ(BoundToCutscene(), 0);
  EXPECT_EQ(cut_WaitSceneScripts(), 1);
  EXPECT_EQ(g_frames, 0);
  // One that ends by itself after a few steps: frames without drawing until it is gone.
  ASSERT_NE(start("int i; void main() { while (i < 5) { i = i + 1; Sleep(1); } }\n", "b.esc"), nullptr);
  EXPECT_EQ(cut_WaitSceneScripts(), 1);
  EXPECT_EQ(BoundToCutscene(), 0);
  EXPECT_GT(g_frames, 0);
  EXPECT_LT(g_frames, CUT_SCENE_WAIT_FRAMES);
  EXPECT_EQ(g_word, CUT_FRAMES_NO_DRAW);
  // One that never ends: the wait gives up at its bound and the script is left to the caller.
  g_frames = 0;
  ASSERT_NE(start("int i; void main() { while (1) { i = i + 1; Sleep(1); } }\n", "c.esc"), nullptr);
  EXPECT_EQ(cut_WaitSceneScripts(), 0);
  EXPECT_EQ(g_frames, CUT_SCENE_WAIT_FRAMES);
  EXPECT_EQ(BoundToCutscene(), 1);
  cut_StopSceneScripts();
  EXPECT_EQ(BoundToCutscene(), 0);
  // A script of another room is not the cutscene's.
  evt_CurrentRoom = 7;
  ASSERT_NE(start("void main() { Sleep(-1); }\n", "d.esc"), nullptr);
  cut_StopSceneScripts();
  EXPECT_EQ(evt_CountScripts(), 1);
}

} // namespace
