// The town's animals in a headless game on the demo town: at the highest detail they appear
// within a minute of play at their spots (dogs and cats at house doors, grazers on the
// meadow), at detail 0 none ever does; they are this machine's own and no save keeps them.
#include <set>

#include "engine3d/characters/ch.h"
#include "shell/settings.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr int kMinuteFrames = 4286 / roundt::kTicksPerFrame; // 60 s of 14 ms ticks

struct Watch {
  int frames = 0;
  int32_t most = 0;
  std::set<int> kinds;
};
Watch* g_watch = nullptr;

struct AnimalGame : RoundGame {
  void run_town(int32_t details) {
    ls_Settings.details = uint8_t(details);
    roundt::g_observer = [] {
      Watch& w = *g_watch;
      if (!InGameScreen()) return;
      w.most = std::max(w.most, anm_Count);
      for (int i = 0; anm_Animals && i < ANM_MAX_ANIMALS; ++i)
        if (anm_Animals[i].figure) w.kinds.insert(anm_Animals[i].kind);
      if (++w.frames >= kMinuteFrames) {
        main_QuitGame = 1;
        sv_CloseTopScreens(sv_MasterTop);
      }
    };
    snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
    main_RunGame(0);
  }
  void TearDown() override {
    ls_Settings.details = 0;
    g_watch = nullptr;
    RoundGame::TearDown();
  }
};

TEST_F(AnimalGame, AnimalsComeWithinAMinuteAtTheHighestDetail) {
  Watch w;
  g_watch = &w;
  run_town(2);
  EXPECT_GE(w.frames, kMinuteFrames) << "the town view never ran a minute";
  EXPECT_GT(w.most, 0);
  EXPECT_LE(w.most, ANM_MAX_ANIMALS);
  EXPECT_EQ(anm_Animals, nullptr) << "the records go with the game";
  std::string kinds;
  for (int k : w.kinds) kinds += std::string(anm_KindName(k)) + " ";
  EXPECT_FALSE(w.kinds.empty()) << kinds;
  RecordProperty("kinds", kinds);
  RecordProperty("most", w.most);
}

TEST_F(AnimalGame, NoAnimalAtDetailZero) {
  Watch w;
  g_watch = &w;
  run_town(0);
  EXPECT_GE(w.frames, kMinuteFrames);
  EXPECT_EQ(w.most, 0);
}

} // namespace
