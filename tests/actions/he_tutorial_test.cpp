// The tutorial's event-bar action: its phases through a recording tutorial.
#include <string>
#include <vector>

#include "tests/actions/he_world.h"

namespace {

using namespace hew;

// The tutorial hooks are replaced by lambdas that append their name to one list, so a case can
// check the order of calls across hooks. Make() creates the action, which binds at once; each
// later he_RunHandler stands for one frame. The bind, open and update hooks return the answers
// below, and a negative one ends the action at that stage.
std::vector<std::string> calls;
// Set by a case before the call it should affect; SetUp puts them back to 0, the answer that lets
// the action go on.
int32_t bind_answer, open_answer, update_answer;

class TutorialAction : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    calls.clear();
    bind_answer = open_answer = update_answer = 0;
    gm_Hook.FTSetEventHE = [](HE*) { calls.push_back("bind"); return bind_answer; };
    gm_Hook.FTOpenMainWindow = [] { calls.push_back("open"); return open_answer; };
    gm_Hook.FTUpdate = [] { calls.push_back("update"); return update_answer; };
    gm_Hook.FTCloseMainWindow = [] { calls.push_back("close"); };
    gm_Hook.FTClearEventHE = [] { calls.push_back("unbind"); };
    gm_Hook.sv_CloseScreensTo = [](sv_ScreenId) { calls.push_back("screens"); };
    main_InGame = 1;
    main_QuitGame = 0;
  }
  void TearDown() override {
    main_InGame = 0;
    main_QuitGame = 0;
    World::TearDown();
  }
  HE* Make() {
    HE_request r = {};
    r.type = 135;
    r.person_id = player->id;
    r.owner = -1;
    r.flags = HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR;
    for (int32_t& p : r.participant) p = -1;
    he_CreateResult result;
    return he_Create(&r, &result);
  }
};

TEST_F(TutorialAction, WithoutARunningTutorialTheActionIsFreedAtOnce) {
  bind_answer = -4;
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"bind"}));
}

TEST_F(TutorialAction, OpensUpdatesEveryFrameAndEndsTheGameWhenTheTutorialIsOver) {
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->phase, 0);
  // Menus over the game: nothing happens.
  main_InGame = 0;
  he_RunHandler(a);
  // The one call is the bind made during creation.
  EXPECT_EQ(calls.size(), 1u);
  main_InGame = 1;
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 1);
  he_RunHandler(a);
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(main_QuitGame, 0);
  // The failing update only moves the action to phase 2; closing, unbinding and main_QuitGame
  // follow in the next run.
  update_answer = -4;
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 2);
  he_RunHandler(a);
  EXPECT_EQ(calls, (std::vector<std::string>{"bind", "open", "update", "update", "update", "close", "unbind", "screens"}));
  EXPECT_LT(he_SlotOf(a), 0);
  EXPECT_EQ(main_QuitGame, 1);
}

TEST_F(TutorialAction, AWindowThatCannotOpenEndsTheGameAtTheNextFrame) {
  // The failed open is followed by the closing calls without an update between them.
  open_answer = -1;
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  he_RunHandler(a);
  EXPECT_EQ(main_QuitGame, 0);
  he_RunHandler(a);
  EXPECT_EQ(calls, (std::vector<std::string>{"bind", "open", "close", "unbind", "screens"}));
  EXPECT_EQ(main_QuitGame, 1);
  EXPECT_LT(he_SlotOf(a), 0);
}

} // namespace
