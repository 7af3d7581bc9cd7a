// The figure script commands against a figure fake: waits in single-step mode, the camera
// presets and the messages of missing figures.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "platform/mem.h"
#include "scripts/evt_room.h"
#include "tests/scripts/evt_fixture.h"

namespace {

// The fakes are lambdas that capture nothing, so what they record has to live at namespace scope
// instead of in the fixture. SetUp clears the list, and a test that loops over cases has to clear
// it again itself.
std::vector<std::string> g_calls;
ch_Action g_busy{}; // what a queued action looks like from the figure

// Builds one figure and one dummy, gives both script handles, and replaces the figure hooks with
// fakes that log a line. The queueing fakes also point the figure's queue at g_busy, so the figure
// looks busy until a test sets the queue back to null; nothing here finishes an action by itself.
struct CharCommands : ScriptTest {
  void SetUp() override {
    ScriptTest::SetUp();
    g_calls.clear();
    figure = static_cast<ch_Character*>(m_alloc_debug(sizeof(ch_Character), "test:figure"));
    dummy = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "test:dummy"));
    ASSERT_TRUE(figure && dummy);
    // The last slot leaves the low ones free: several tests enter further figures at 0 and 1.
    // TearDown clears this same entry.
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
    d3_Hook.ch_AddTakeRight = [](ch_Character* f, const char* anim, d3_Object*, int32_t frame) {
      g_calls.push_back(std::string("take R ") + anim + " " + std::to_string(frame));
      f->queue = &g_busy;
      return int32_t(1);
    };
    // The target is logged in quotes so that an empty one is still visible. A script passing 0 for
    // it is expected to arrive here as an empty string, giving "drop L put 3 ''".
    d3_Hook.ch_AddDropLeft = [](ch_Character* f, const char* anim, const char* target, int32_t frame) {
      g_calls.push_back(std::string("drop L ") + anim + " " + std::to_string(frame) + " '" + target + "'");
      f->queue = &g_busy;
      return int32_t(1);
    };
    d3_Hook.ch_AddSitDown = [](ch_Character* f, const char* anim) -> ch_Action* {
      g_calls.push_back(std::string("sit ") + anim);
      f->queue = &g_busy;
      return &g_busy;
    };
    // The callback is ignored here, and the numbers are logged as code, start, then arg.
    // PlayAnimationSound(f, "bow", 1, 4, "ding") therefore shows up as "hooked 46 at 4 x1".
    d3_Hook.ch_AddActionAnim = [](ch_Character* f, void (*)(ch_Action*), int32_t start, int32_t code, int32_t arg) {
      g_calls.push_back("hooked " + std::to_string(code) + " at " + std::to_string(start) + " x" + std::to_string(arg));
      f->queue = &g_busy;
      return &g_busy;
    };
    fig = evt_MakeHandle(EVT_H_FIGURE, figure);
    obj = evt_MakeHandle(EVT_H_OBJECT, dummy);
  }
  // Handles and the table entry go before the memory, so neither the handle table nor
  // ch_Characters is left pointing at a freed record. The base fixture comes down last.
  void TearDown() override {
    evt_ReleaseHandle(figure);
    evt_ReleaseHandle(dummy);
    ch_Characters[CH_MAX_CHARACTERS - 1] = nullptr;
    m_free_debug(figure);
    m_free_debug(dummy);
    ScriptTest::TearDown();
  }
  // Wraps a body in a main whose f and d already hold the two handles as plain numbers. With fig 5
  // and obj 6, the body "Out(1);" becomes "void main() { int f; int d; f = 5; d = 6; Out(1); }".
  std::string with_handles(const std::string& body) {
    return "void main() { int f; int d; f = " + std::to_string(fig) + "; d = " + std::to_string(obj) + "; " + body +
           " }\n";
  }
  ch_Character* figure = nullptr;
  d3_Object* dummy = nullptr;
  int32_t fig = 0, obj = 0;
};

// Runs every command twice in one script, first in normal mode and then after #singlestep. The
// values 0, 1 and 2 mark how far the script has come, and g_calls tells how often the command
// really queued something.
TEST_F(CharCommands, ASingleStepWaitEndsInTheStepAfterTheQueueEmpties) {
  struct Case {
    const char* command;
    const char* call;
  } cases[] = {{"WalkToDummy(f, d);", "walk"},
               {"PlayAnimation(f, \"bow\", 2);", "anim bow 2"},
               {"TakeObject(f, \"grab\", 5, d);", "take R grab 5"},
               {"DropObjectLeft(f, \"put\", 3, 0);", "drop L put 3 ''"},
               {"SitDown(f, \"sit\");", "sit sit"},
               {"PlayAnimationSound(f, \"bow\", 1, 4, \"ding\");", "hooked 46 at 4 x1"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    g_calls.clear();
    outs().clear();
    // The fakes leave the queue pointing at g_busy, so the case has to begin with an idle figure.
    figure->queue = nullptr;
    ASSERT_NE(start(with_handles(std::string("Out(0); ") + k.command + " Out(1); #singlestep\n " + k.command +
                                 " Out(2);")),
              nullptr);
    // Stepping one at a time stops as soon as the 1 appears. Running on would let the second
    // command queue too, and the check for a single call below would fail.
    for (int i = 0; i < 20 && outs().size() < 2; ++i) steps(1); // normal mode: on while the figure is busy
    EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_calls, std::vector<std::string>{k.call}) << evt_LastError();
    // Six steps are more than the command needs to queue, yet the 2 must not appear while the
    // queue is still set. A command that started over in every waiting step would show here as a
    // third call.
    steps(6); // single step: it queues and waits
    EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_calls, (std::vector<std::string>{k.call, k.call}));
    // Clearing the queue by hand plays the part of the action coming to its end.
    figure->queue = nullptr;
    run_out();
    EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(g_calls.size(), 2u); // resuming queued nothing more
  }
}

TEST_F(CharCommands, OnlyTheFourCameraPresetsMoveTheCamera) {
  // Only the first and fourth calls leave a record: "EGO" maps to preset 3 and "LEFT_SHOULDER" to
  // 1 with its 30 frames passed on. Lower case "ego", the unknown "BIRD" and the empty name reach
  // no hook, and they are not reported as an invalid character either.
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
    // The slot must agree with the index used in ch_Characters below. Object, universe and room
    // are filled in as well, since these figures are meant to be candidates for blocking.
    others[i]->slot = i;
    others[i]->object = bodies[i];
    others[i]->universe = d3_CurrentUniversePtr;
    ch_Characters[i] = others[i];
  }
  dummy->pos = {100.0f, 0.0f, 50.0f};
  // Standing exactly on the dummy, this figure would block at any radius if its room were ignored.
  bodies[0]->pos = dummy->pos;
  others[0]->room_id = 7;
  // The distance is 130 - 100 = 30, which sets up the boundary: radius 20 and 29 leave the dummy
  // free, while radius 30 counts as blocked, so the limit itself is included.
  bodies[1]->pos = {130.0f, 0.0f, 50.0f};
  others[1]->room_id = evt_CurrentRoom;
  figure->room_id = 99; // the walker stands elsewhere
  // DummyBlocked answers with the handle of the blocking figure, not just with 1, so the handle is
  // made beforehand for the comparison.
  const int32_t near = evt_MakeHandle(EVT_H_FIGURE, others[1]);
  // Expected in order: 0 at radius 20, the near figure's handle at 30, and 0 plus a message for
  // the missing dummy. Then the verified walk is refused at 30 and goes through at 29, which
  // leaves one "walk" in the log.
  ASSERT_NE(start(with_handles("Out(DummyBlocked(d, 20)); Out(DummyBlocked(d, 30)); Out(DummyBlocked(0, 30));"
                               " WalkToDummyVerified(f, d, 30); WalkToDummyVerified(f, d, 29);")),
            nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, near, 0}));
  EXPECT_TRUE(ring_has("DummyBlocked(): invalid dummy"));
  EXPECT_TRUE(ring_has("WalkToDummyVerified(): dummy blocked"));
  EXPECT_EQ(g_calls, std::vector<std::string>{"walk"}); // only the walk that was free
  // TearDown knows only the fixture's own figure and dummy, so these four blocks and two table
  // entries are given back here.
  for (int i = 0; i < 2; ++i) {
    evt_ReleaseHandle(others[i]);
    ch_Characters[i] = nullptr;
    m_free_debug(others[i]);
    m_free_debug(bodies[i]);
  }
}

// The script a frame starts: the name's length is checked before anything is queued.
ch_Action g_hooked{};
// The callback the fake received, kept so that the test can call it in place of the animation
// reaching its frame.
void (*g_hook)(ch_Action*) = nullptr;

TEST_F(CharCommands, AnAnimationStartsItsScriptAtTheFrameAndANameOf95IsRefused) {
  // Unlike the fixture's version, this one leaves the figure's queue alone. It resets g_hooked
  // before returning it, so whatever the area holds afterwards was written by the command after
  // the hook returned.
  d3_Hook.ch_AddActionAnim = [](ch_Character*, void (*hook)(ch_Action*), int32_t start, int32_t code, int32_t arg) {
    g_calls.push_back("anim " + std::to_string(code) + " at " + std::to_string(start) + " x" + std::to_string(arg));
    g_hook = hook;
    g_hooked = ch_Action{};
    return &g_hooked;
  };
  // Four characters of extension make 90 + 4 = 94 and 91 + 4 = 95. The pair sits on both sides of
  // the limit: 94 is the longest name still accepted.
  const std::string name94 = std::string(90, 'a') + ".esc", name95 = std::string(91, 'a') + ".esc";
  write(name94, "void main(int v) { Out(v); }\n");
  // The refused command comes first, so the second one also shows that the script goes on after
  // the message. Its 41 must travel through the action to the parameter v of the started script.
  ASSERT_NE(start(with_handles("PlayAnimationScript(f, \"bow\", 1, 12, \"" + name95 + "\");"
                               " PlayAnimationScriptInt(f, \"bow\", 2, 7, \"" + name94 + "\", 41);")),
            nullptr);
  run_out();
  EXPECT_TRUE(ring_has("PlayCharacterAniScript(): script name too long"));
  EXPECT_EQ(g_calls, std::vector<std::string>{"anim 46 at 7 x2"}); // only the 94-character name
  EXPECT_STREQ(reinterpret_cast<const char*>(g_hooked.area + CH_AREA_ANIM), "bow");
  ASSERT_NE(g_hook, nullptr);
  // The hook only gets the script going; run_out is needed before its output can be checked. The
  // second call further down uses the same action and must not add another 41.
  g_hook(&g_hooked); // the frame comes
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{41});
  g_hook(&g_hooked); // once only
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{41});
}

TEST_F(CharCommands, AFigureWalkingToTheDummyBlocksItFromAfar) {
  ch_Character* walker = static_cast<ch_Character*>(m_alloc_debug(sizeof(ch_Character), "test:figure"));
  d3_Object* body = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "test:body"));
  ASSERT_TRUE(walker && body);
  walker->slot = 0;
  walker->object = body;
  walker->universe = d3_CurrentUniversePtr;
  walker->room_id = evt_CurrentRoom;
  // Far outside the radius of 10 used below, so the body's own position cannot be what blocks the
  // dummy.
  body->pos = {900.0f, 0.0f, 900.0f};
  ch_Characters[0] = walker;
  dummy->pos = {100.0f, 0.0f, 50.0f};
  ch_Action walk{};
  walk.code = CH_ACTION_WALK;
  // Stores the target as three floats four bytes apart. The indexing from pos.x relies on x, y and
  // z lying directly behind one another in d3_Vec3.
  for (int i = 0; i < 3; ++i) ch_PutAreaFloat(&walk, CH_AREA_WALK_TARGET + 4 * i, (&dummy->pos.x)[i]);
  walker->queue = &walk;
  const int32_t handle = evt_MakeHandle(EVT_H_FIGURE, walker);
  ASSERT_NE(start(with_handles("Out(DummyBlocked(d, 10));")), nullptr);
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{0}); // not planned yet: no goal
  // The same query is repeated with phase 1, and now the walk's target counts as the figure's
  // place. The earlier output is not cleared, so the new handle follows the first 0.
  walk.phase = 1;
  ASSERT_NE(start(with_handles("Out(DummyBlocked(d, 10));")), nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, handle}));
  evt_ReleaseHandle(walker);
  ch_Characters[0] = nullptr;
  m_free_debug(walker);
  m_free_debug(body);
}

TEST_F(CharCommands, AFigurePutAtADummyStandsThereFacingItsWay) {
  d3_Object* body = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "test:body"));
  ASSERT_TRUE(body);
  // Statics, because the lambdas below capture nothing and could not reach ordinary locals. The
  // figure is assigned in a separate statement so that it is set anew whenever the test body runs.
  static d3_Vec3 placed{};
  static ch_Character* made = nullptr;
  made = figure;
  figure->object = body;
  // Hands out the fixture's figure instead of a new one, which is why the script's comparison with
  // f is expected to give 1. This fake and the position fake both write to placed, so the checks
  // do not depend on which hook brought the final position.
  d3_Hook.ch_CreateWithMesh = [](const char*, const d3_Vec3* pos) {
    placed = *pos;
    return made;
  };
  d3_Hook.ch_SetPosition = [](ch_Character*, const d3_Vec3* pos, int32_t) { placed = *pos; };
  dummy->pos = {40.0f, 2.0f, -8.0f};
  // The dummy turned a quarter about the vertical axis: its (0, 0, 1) points along +x.
  dummy->matrix = d3_Matrix{};
  dummy->matrix.m[0][2] = -1.0f;
  dummy->matrix.m[1][1] = 1.0f;
  dummy->matrix.m[2][0] = 1.0f;
  dummy->matrix.m[3][3] = 1.0f;
  ASSERT_NE(start(with_handles("Out(CreateCharacterAtDummy(\"mann\", d, \"Bote\") == f);"
                               " Out(CreateCharacterAtDummy(\"mann\", 0, \"x\"));")),
            nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(ring_has("CreateCharacterAtDummy(): invalid dummy"));
  EXPECT_STREQ(figure->name, "Bote");
  EXPECT_STREQ(body->name, "Bote");
  EXPECT_FLOAT_EQ(placed.x, 40.0f);
  EXPECT_FLOAT_EQ(placed.z, -8.0f);
  // The row (1, 0, 0) set above turns the forward direction to the side, giving an angle of size
  // pi / 2, about 1.5708. Taking the absolute value leaves the direction of rotation open.
  EXPECT_NEAR(std::fabs(body->angles.y), D3_PI / 2, 1e-4);
  EXPECT_EQ(body->angles.x, 0.0f);
  // Put at a dummy facing straight ahead: angle 0.
  body->angles = {0.3f, 1.0f, 0.2f};
  dummy->pos = {5.0f, 0.0f, 6.0f};
  dummy->matrix = d3_Matrix{};
  for (int i = 0; i < 4; ++i) dummy->matrix.m[i][i] = 1.0f;
  ASSERT_NE(start(with_handles("SetCharacterToDummy(f, d); SetCharacterToDummy(0, d);")), nullptr);
  run_out();
  EXPECT_FLOAT_EQ(placed.x, 5.0f);
  EXPECT_NEAR(body->angles.y, 0.0f, 1e-6);
  EXPECT_EQ(body->angles.x, 0.0f);
  EXPECT_TRUE(ring_has("SetCharacterToDummy(): invalid character or dummy"));
  // The body is freed next, and the figure lives on until TearDown, so the link between them is
  // cut first.
  figure->object = nullptr;
  m_free_debug(body);
}

// The queue as the figure holds it: a running action and two behind it.
int g_unlinked = 0;

TEST_F(CharCommands, KillingTheAnimationsEndsTheRunningOneAndDropsTheRest) {
  // The three actions lie on the stack, linked in both directions as 0, 1, 2. Nothing may free
  // them, and the figure has to let go of them before the test returns.
  ch_Action queue[3]{};
  for (int i = 0; i < 2; ++i) {
    queue[i].next = &queue[i + 1];
    queue[i + 1].prev = &queue[i];
  }
  figure->queue = &queue[0];
  figure->flags = CH_F_SEATED;
  g_unlinked = 0;
  // Takes the action out of the chain for real, so the command sees the queue shrink. Two calls
  // remove queue[1] and queue[2]; queue[0] stays in place with finish set to 1 and no successor.
  d3_Hook.ch_UnlinkAction = [](ch_Action* a) {
    ++g_unlinked;
    if (a->prev) a->prev->next = a->next;
    if (a->next) a->next->prev = a->prev;
    return int32_t(1);
  };
  // A seated figure could be made to stand up when its animations are killed. This fake would log
  // that, and the empty g_calls below shows that it did not happen.
  d3_Hook.ch_AddStandUp = [](ch_Character*) -> ch_Action* {
    g_calls.push_back("stand up");
    return nullptr;
  };
  ASSERT_NE(start(with_handles("KillCharacterAnimations(f); KillCharacterAnimations(0);")), nullptr);
  run_out();
  EXPECT_EQ(queue[0].finish, 1);
  EXPECT_EQ(queue[0].next, nullptr);
  EXPECT_EQ(g_unlinked, 2);
  EXPECT_TRUE(g_calls.empty()); // seated, and it stays so
  EXPECT_TRUE(ring_has("DeleteCharacterAnimations(): Invalid character"));
  // With the default entry, which takes nothing off, the command still ends.
  d3_ResetHooks();
  // The first part cut this link. With it restored and an unlink that changes nothing, a loop
  // waiting for the queue to shrink would not end; the 3 in the output shows that the command
  // returned.
  queue[0].next = &queue[1];
  ASSERT_NE(start(with_handles("KillCharacterAnimations(f); Out(3);")), nullptr);
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{3});
  figure->queue = nullptr;
}

TEST_F(CharCommands, LookingAtAFigureQueuesATurnByWholeDegrees) {
  d3_Object* bodies[2];
  for (d3_Object*& b : bodies) {
    b = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "test:body"));
    ASSERT_TRUE(b);
    // An identity matrix makes the body face along +z, the direction from which the expected
    // angles are measured.
    for (int i = 0; i < 4; ++i) b->matrix.m[i][i] = 1.0f;
  }
  ch_Character* other = static_cast<ch_Character*>(m_alloc_debug(sizeof(ch_Character), "test:figure"));
  ASSERT_TRUE(other);
  figure->object = bodies[0];
  other->object = bodies[1];
  other->slot = 1;
  ch_Characters[1] = other;
  bodies[1]->pos = {10.0f, 0.0f, 0.0f}; // a quarter turn to the side
  dummy->pos = {0.0f, 0.0f, 10.0f};      // straight ahead
  static std::vector<int32_t> turns;
  turns.clear();
  // Logs three numbers per queued action, so the two valid commands yield six entries and the two
  // with a missing figure or target add none.
  d3_Hook.ch_AddAction = [](ch_Character*, int32_t code, int32_t x, int32_t y, int32_t) -> ch_Action* {
    turns.insert(turns.end(), {code, x, y});
    return nullptr;
  };
  const int32_t t = evt_MakeHandle(EVT_H_FIGURE, other);
  ASSERT_NE(start(with_handles("LookAtCharacter(f, " + std::to_string(t) +
                               "); LookAtObject(f, d); LookAtCharacter(f, 0); LookAtObject(0, d);")),
            nullptr);
  run_out();
  ASSERT_EQ(turns.size(), 6u) << evt_LastError();
  EXPECT_EQ(turns[0], 7);
  // From (0, 0, 0) facing +z, a target at (10, 0, 0) lies 90 degrees to the side. The check leaves
  // the sign open and allows one degree for the conversion to whole numbers.
  EXPECT_NEAR(std::abs(turns[1]), 90, 1);
  EXPECT_EQ(turns[3], 7);
  // A target straight ahead still queues action 7, with an angle of 0; the command does not skip
  // the turn.
  EXPECT_EQ(turns[4], 0);
  EXPECT_TRUE(ring_has("LookAtCharacter(): invalid dest- or targetcharacter"));
  EXPECT_TRUE(ring_has("LookAtObject(): invalid dest- or targetobject"));
  evt_ReleaseHandle(other);
  ch_Characters[1] = nullptr;
  figure->object = nullptr;
  m_free_debug(other);
  for (d3_Object* b : bodies) m_free_debug(b);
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
  // The two zeros are the values of CharacterIdle and GetCharacterHandle without a figure, and the
  // 7 shows that no failed command ended the script.
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, 0, 7}));
  EXPECT_TRUE(g_calls.empty());
  // The newer commands: their messages and values without a figure or object.
  ASSERT_NE(start("void main() { Out(TakeObject(0, \"a\", 1, 0)); Out(TakeObjectLeft(0, \"a\", 1, 0));"
                  " Out(TakeObjectScript(0, \"a\", 1, 0, 2, \"s.esc\")); Out(DropObject(0, \"a\", 1, 0));"
                  " Out(SitDownAtOnce(0, \"a\")); Out(GetCharacterSubObjectHandle(0, \"d3_Head\"));"
                  " SetCharacterTransperancy(0, 128); PlayAnimationSound(0, \"a\", 1, 1, \"s\"); }\n"),
            nullptr);
  run_out();
  // Output from the first script is still in front. After it come five ones, from the three take
  // commands, DropObject and SitDownAtOnce, which give 1 even without a figure, and a 0 for the
  // missing sub-object handle.
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, 0, 7, 1, 1, 1, 1, 1, 0}));
  for (const char* m : {"TakeObject(): Invalid character", "TakeObjectLeft(): Invalid character",
                        "TakeObjectScript(): Invalid character", "DropObject(): Invalid character",
                        "SitDown(): Invalid character", "GetCharacterSubObjectHandle(): invalid character",
                        "PlayCharacterAniSound(): invalid character"})
    EXPECT_TRUE(ring_has(m)) << m;
}

} // namespace
