// The figure script commands against a figure fake: waits in single-step mode, the camera
// presets and the messages of missing figures.
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "platform/mem.h"
#include "scripts/evt_room.h"
#include "tests/scripts/evt_fixture.h"

namespace {

std::vector<std::string> g_calls;
ch_Action g_busy{}; // what a queued action looks like from the figure

struct CharCommands : ScriptTest {
  void SetUp() override {
    ScriptTest::SetUp();
    g_calls.clear();
    figure = static_cast<ch_Character*>(m_alloc_debug(sizeof(ch_Character), "test:figure"));
    dummy = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "test:dummy"));
    ASSERT_TRUE(figure && dummy);
    figure->slot = CH_MAX_CHARACTERS - 1; // a live figure of the table
    ch_Characters[figure->slot] = figure;
    d3_Hook.ch_WalkToObject = [](ch_Character* f, d3_Object*, int32_t) {
      g_calls.push_back("walk");
      f->queue = &g_busy;
      return &g_busy;
    };
    d3_Hook.ch_AddPlayAnim = [](ch_Character* f, const char* anim, int32_t loops) {
      g_calls.push_back(std::string("anim ") + anim + " " + std::to_string(loops));
      f->queue = &g_busy;
      return int32_t(1);
    };
    d3_Hook.ch_SetCameraPreset = [](ch_Character*, int32_t n) { g_calls.push_back("preset " + std::to_string(n)); };
    d3_Hook.ch_FlyCameraToPreset = [](ch_Character*, int32_t n, int32_t frames) {
      g_calls.push_back("fly " + std::to_string(n) + " " + std::to_string(frames));
    };
    fig = evt_MakeHandle(EVT_H_FIGURE, figure);
    obj = evt_MakeHandle(EVT_H_OBJECT, dummy);
  }
  void TearDown() override {
    evt_ReleaseHandle(figure);
    evt_ReleaseHandle(dummy);
    ch_Characters[CH_MAX_CHARACTERS - 1] = nullptr;
    m_free_debug(figure);
    m_free_debug(dummy);
    ScriptTest::TearDown();
  }
  std::string with_handles(const std::string& body) {
    return "void main() { int f; int d; f = " + std::to_string(fig) + "; d = " + std::to_string(obj) + "; " + body +
           " }\n";
  }
  ch_Character* figure = nullptr;
  d3_Object* dummy = nullptr;
  int32_t fig = 0, obj = 0;
};

TEST_F(CharCommands, ASingleStepWaitEndsInTheStepAfterTheQueueEmpties) {
  struct Case {
    const char* command;
    const char* call;
  } cases[] = {{"WalkToDummy(f, d);", "walk"}, {"PlayAnimation(f, \"bow\", 2);", "anim bow 2"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    g_calls.clear();
    outs().clear();
    figure->queue = nullptr;
    ASSERT_NE(start(with_handles(std::string("Out(0); ") + k.command + " Out(1); #singlestep\n " + k.command +
                                 " Out(2);")),
              nullptr);
    for (int i = 0; i < 20 && outs().size() < 2; ++i) steps(1); // normal mode: on while the figure is busy
    EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_calls, std::vector<std::string>{k.call}) << evt_LastError();
    steps(6); // single step: it queues and waits
    EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_calls, (std::vector<std::string>{k.call, k.call}));
    figure->queue = nullptr;
    run_out();
    EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(g_calls.size(), 2u); // resuming queued nothing more
  }
}

TEST_F(CharCommands, OnlyTheFourCameraPresetsMoveTheCamera) {
  ASSERT_NE(start(with_handles("SetCharacterCamera(f, \"EGO\"); SetCharacterCamera(f, \"ego\");"
                               " SetCharacterCamera(f, \"BIRD\"); MoveCharacterCamera(f, \"LEFT_SHOULDER\", 30);"
                               " MoveCharacterCamera(f, \"\", 30);")),
            nullptr);
  run_out();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"preset 3", "fly 1 30"}));
  EXPECT_FALSE(ring_has("SetCharacterCamera(): Invalid character"));
}

TEST_F(CharCommands, AFigureOfThisRoomBlocksTheDummyOneOfAnotherRoomDoesNot) {
  // Two more figures with 3D objects: one of another room on the dummy, one of this room
  // 30 units off on one axis.
  ch_Character* others[2];
  d3_Object* bodies[2];
  for (int i = 0; i < 2; ++i) {
    others[i] = static_cast<ch_Character*>(m_alloc_debug(sizeof(ch_Character), "test:figure"));
    bodies[i] = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "test:body"));
    ASSERT_TRUE(others[i] && bodies[i]);
    others[i]->slot = i;
    others[i]->object = bodies[i];
    others[i]->universe = d3_CurrentUniversePtr;
    ch_Characters[i] = others[i];
  }
  dummy->pos = {100.0f, 0.0f, 50.0f};
  bodies[0]->pos = dummy->pos;
  others[0]->room_id = 7;
  bodies[1]->pos = {130.0f, 0.0f, 50.0f};
  others[1]->room_id = evt_CurrentRoom;
  figure->room_id = 99; // the walker stands elsewhere
  const int32_t near = evt_MakeHandle(EVT_H_FIGURE, others[1]);
  ASSERT_NE(start(with_handles("Out(DummyBlocked(d, 20)); Out(DummyBlocked(d, 30)); Out(DummyBlocked(0, 30));"
                               " WalkToDummyVerified(f, d, 30); WalkToDummyVerified(f, d, 29);")),
            nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, near, 0}));
  EXPECT_TRUE(ring_has("DummyBlocked(): invalid dummy"));
  EXPECT_TRUE(ring_has("WalkToDummyVerified(): dummy blocked"));
  EXPECT_EQ(g_calls, std::vector<std::string>{"walk"}); // only the walk that was free
  for (int i = 0; i < 2; ++i) {
    evt_ReleaseHandle(others[i]);
    ch_Characters[i] = nullptr;
    m_free_debug(others[i]);
    m_free_debug(bodies[i]);
  }
}

// The script a frame starts: the name's length is checked before anything is queued.
ch_Action g_hooked{};
void (*g_hook)(ch_Action*) = nullptr;

TEST_F(CharCommands, AnAnimationStartsItsScriptAtTheFrameAndANameOf95IsRefused) {
  d3_Hook.ch_AddActionAnim = [](ch_Character*, void (*hook)(ch_Action*), int32_t start, int32_t code, int32_t arg) {
    g_calls.push_back("anim " + std::to_string(code) + " at " + std::to_string(start) + " x" + std::to_string(arg));
    g_hook = hook;
    g_hooked = ch_Action{};
    return &g_hooked;
  };
  const std::string name94 = std::string(90, 'a') + ".esc", name95 = std::string(91, 'a') + ".esc";
  write(name94, "void main(int v) { Out(v); }\n");
  ASSERT_NE(start(with_handles("PlayAnimationScript(f, \"bow\", 1, 12, \"" + name95 + "\");"
                               " PlayAnimationScriptInt(f, \"bow\", 2, 7, \"" + name94 + "\", 41);")),
            nullptr);
  run_out();
  EXPECT_TRUE(ring_has("PlayCharacterAniScript(): script name too long"));
  EXPECT_EQ(g_calls, std::vector<std::string>{"anim 46 at 7 x2"}); // only the 94-character name
  EXPECT_STREQ(reinterpret_cast<const char*>(g_hooked.area + CH_AREA_ANIM), "bow");
  ASSERT_NE(g_hook, nullptr);
  g_hook(&g_hooked); // the frame comes
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{41});
  g_hook(&g_hooked); // once only
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{41});
}

TEST_F(CharCommands, MissingFiguresAreRecordedAndTheScriptGoesOn) {
  ASSERT_NE(start("void main() { WalkToDummy(0, 0); PlayAnimation(0, \"x\", 1); Out(CharacterIdle(0));"
                  " Out(GetCharacterHandle(\"nobody\")); Out(7); }\n"),
            nullptr);
  run_out();
  EXPECT_TRUE(ring_has("WalkToDummy(): invalid character or dummy"));
  EXPECT_TRUE(ring_has("PlayCharacterAni(): invalid character or dummy"));
  EXPECT_TRUE(ring_has("CharacterIdle(): Invalid character"));
  EXPECT_TRUE(ring_has("GetCharacterHandle(): character 'nobody' not found"));
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, 0, 7}));
  EXPECT_TRUE(g_calls.empty());
}

} // namespace
