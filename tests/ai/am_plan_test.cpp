// The method engine with recording stub methods: choosing, executing with its desire
// report and feud counter, the planning stack, and the round permits.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "gamestate/commands/cm_command.h"
#include "tests/ai/ai_fixture.h"

namespace {

// These command kinds are passed to Record and Of. kDesire is recorded for each Engine test, while
// kDelta and kValue are recorded only by the tests that need them.
constexpr uint8_t kDelta = 22;
constexpr uint8_t kValue = 23;
constexpr uint8_t kDesire = 24;

// One entry per method id scripts what eval, prep and exec return. An answer of 0 makes prepare
// refuse, and another id names a sub-step.
struct Stub {
  float s = 0, l = 0;
  bool usable = true;
  uint8_t answer = 0xff; // prepare's answer; 0xff: the method's own id
  bool ok = true;        // execute's answer
};
Stub g_stub[AM_METHODS];
std::vector<uint8_t> g_executed;
// A plain function pointer takes only lambdas without captures, so a hook has to keep its findings
// in static variables.
void (*g_in_prepare)(uint8_t id, uint8_t parent, gm_Character* p) = nullptr;

bool eval(float* s, float* l, uint8_t id, gm_Character*, int32_t, am_PlanNeed* need, am_PlanTarget*) {
  *s = g_stub[id].s;
  *l = g_stub[id].l;
  need->w[0] = id; // what the winner's prepare leaves goes into the plan
  return g_stub[id].usable;
}
// Prepare is not told which method it belongs to, so the id is baked in as a template argument.
// The hook runs before the blocks are written, so this method's own values are the last ones in
// them.
template <uint8_t Id>
uint8_t prep(uint8_t parent, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  if (g_in_prepare) g_in_prepare(Id, parent, p);
  need->kind = 4;
  target->w[1] = Id * 10;
  return g_stub[Id].answer == 0xff ? Id : g_stub[Id].answer;
}
// The tripling is written to the global method table, so the engine has to put the old value back
// after success and failure alike. Method 5 goes from 5 to 15 during the call.
template <uint8_t Id>
bool exec(gm_Character*, am_PlanNeed*, am_PlanTarget*) {
  g_executed.push_back(Id);
  // An execute may rescale its own pending effects for this execution.
  am_Methods[Id].pendingEffects[0].change *= 3.0f;
  return g_stub[Id].ok;
}
// Expands to prep<0>, prep<1> and so on, so that the array index equals the method id and Add can
// pick a function by a runtime id.
template <size_t... I>
constexpr std::array<am_PrepareFn, sizeof...(I)> preps(std::index_sequence<I...>) {
  return {prep<uint8_t(I)>...};
}
template <size_t... I>
constexpr std::array<am_ExecuteFn, sizeof...(I)> execs(std::index_sequence<I...>) {
  return {exec<uint8_t(I)>...};
}
constexpr auto kPreps = preps(std::make_index_sequence<AM_METHODS>());
constexpr auto kExecs = execs(std::make_index_sequence<AM_METHODS>());

class Engine : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    // The stubs, the execution list and the hook are globals that outlive a test, so each test
    // starts by resetting them.
    for (Stub& s : g_stub) s = Stub{};
    g_executed.clear();
    g_in_prepare = nullptr;
    p = Person(2, 200, 3);
    ai_SetAiClass(p, 1);
    Record(kDesire, false);
  }
  // A stub method with one short effect {desire = id mod 13, change = id} and its scores.
  void Add(uint8_t id, float s, float l, uint16_t mask = 0x001) {
    NpcMethod m{};
    m.id = id;
    m.userMask = mask;
    m.evaluate = eval;
    m.prepare = kPreps[id];
    m.execute = kExecs[id];
    // Unused slots need the explicit none marker, because a zeroed slot would name desire 0.
    for (int k = 0; k < AM_EFFECTS; ++k) m.shortEffects[k] = m.longEffects[k] = {AI_DESIRE_NONE, 0.0f};
    // The modulo keeps stub desires within 0 to 12, so an entry for 13 in a report cannot come
    // from a stub's effect.
    m.shortEffects[0] = {uint8_t(id % 13), float(id)};
    m.pendingEffects[0] = m.shortEffects[0];
    for (int k = 1; k < AM_EFFECTS; ++k) m.pendingEffects[k] = m.shortEffects[k];
    ASSERT_EQ(am_RegisterMethod(&m, false), 1);
    g_stub[id].s = s;
    g_stub[id].l = l;
  }
  // The entries of the one desire packet sent.
  std::vector<std::pair<uint8_t, float>> Report() {
    Pump();
    std::vector<std::pair<uint8_t, float>> out;
    auto seen = Of(kDesire);
    EXPECT_EQ(seen.size(), 1u);
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so
    // this guards the access to seen[0].
    if (seen.size() != 1) return out;
    const cm_Command& c = seen[0].cmd;
    EXPECT_EQ(cm_Get32(&c, 16), int32_t(p->id));
    // Entries are five bytes each from offset 21: one byte of desire, then the four bytes of the
    // float. Entry 1 thus has its desire at 26 and its bits at 27.
    for (int i = 0; i < cm_Get8(&c, 20); ++i) {
      int32_t bits = cm_Get32(&c, 22 + 5 * i);
      float f;
      std::memcpy(&f, &bits, 4);
      out.push_back({cm_Get8(&c, 21 + 5 * i), f});
    }
    return out;
  }
  gm_Character* p;
};

struct Choice {
  const char* what;
  std::vector<std::array<float, 2>> scores; // method id i + 1: {short, long}; NaN: not added
  int32_t previous_step;
  uint8_t goal;
};

class Choosing : public Engine, public ::testing::WithParamInterface<Choice> {};

// Checks the stored plan as well as the returned step: eval leaves the id in need and prep ten
// times the id in target, so blocks left over from a losing candidate would show up.
TEST_P(Choosing, PicksTheGoal) {
  const Choice& c = GetParam();
  for (size_t i = 0; i < c.scores.size(); ++i)
    if (c.scores[i][0] == c.scores[i][0]) Add(uint8_t(i + 1), c.scores[i][0], c.scores[i][1]);
  p->ki_schritt = c.previous_step;
  uint8_t step = am_ChooseMethod(p->slot);
  EXPECT_EQ(step, c.goal) << c.what;
  EXPECT_EQ(int32_t(p->ki_ziel), c.goal) << c.what;
  am_PlanNeed need;
  am_PlanTarget target;
  ai_GetPlan(p, &need, &target);
  EXPECT_EQ(int32_t(need.w[0]), c.goal) << c.what;
  EXPECT_EQ(int32_t(target.w[1]), c.goal * 10) << c.what;
}

constexpr float kNo = __builtin_nanf("");
// The best short and the best long candidate are found separately, then compared. With {5, 0} and
// {1, 8} the short best is method 1 with 5 and the long best method 2 with 8, so 2 wins; with {8,
// 0} the two are level and 1 stays.
const Choice kChoices[] = {
    {"ties go to the later id", {{10, 0}, {kNo, 0}, {10, 0}}, 0, 3},
    {"short 0 and long negative choose the long candidate", {{0, -20}, {-1, -5}}, 0, 2},
    {"a better long score wins over the short one", {{5, 0}, {1, 8}}, 0, 2},
    {"the short candidate wins a tie with the long", {{8, 0}, {1, 8}}, 0, 1},
    {"the previous step is skipped even when it scores highest", {{3, 0}, {9, 9}, {2, 0}}, 2, 1},
    {"a goal step out of range counts as none", {{3, 0}, {9, 9}}, 900, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, Choosing, ::testing::ValuesIn(kChoices));

// Each excluded method outscores method 1, so a filter that failed to apply would change the
// answer.
TEST_F(Engine, OnlyOpenUsableAndPreparedMethodsAreChosen) {
  Add(1, 1, 0);
  Add(2, 50, 0, 0x002); // the mask misses class 1
  Add(3, 40, 0);
  g_stub[3].usable = false;
  Add(4, 30, 0);
  g_stub[4].answer = 0; // cannot be done now
  EXPECT_EQ(am_ChooseMethod(p->slot), 1);
  // Class 2 matches mask 0x002, which opens method 2 and closes the others, whose mask is 0x001.
  ai_SetAiClass(p, 2);
  EXPECT_EQ(am_ChooseMethod(p->slot), 2);
}

// Goal and step start at 5 to show that they are really cleared. Method 1 is not the previous
// step, so it drops out only through its refusing prepare.
TEST_F(Engine, NothingQualifiedLeavesGoalAndStepZero) {
  p->ki_ziel = p->ki_schritt = 5;
  Add(1, 1, 1);
  g_stub[1].answer = 0;
  EXPECT_EQ(am_ChooseMethod(p->slot), 0);
  EXPECT_EQ(int32_t(p->ki_ziel), 0);
  EXPECT_EQ(int32_t(p->ki_schritt), 0);
}

// Effects are reported negated and halved: the goal's 5 gives -2.5, and the pending 5, tripled to
// 15 by exec, gives -7.5.
TEST_F(Engine, GoalEqualToStepReportsBothEffectsAndTraegheit500) {
  Add(5, 10, 0);
  ASSERT_EQ(am_ChooseMethod(p->slot), 5);
  ASSERT_EQ(am_ExecuteMethod(p->slot), 1);
  EXPECT_EQ(g_executed, std::vector<uint8_t>{5});
  // The goal's short effect, then the step's pending one as its execute rescaled it.
  std::vector<std::pair<uint8_t, float>> want = {{5, -2.5f}, {5, -7.5f}, {13, 500.0f}};
  EXPECT_EQ(Report(), want);
  EXPECT_EQ(am_Methods[5].pendingEffects[0].change, 5.0f); // copied back
}

// Method 9 wins but its prepare names 3, so only 3 executes. The goal's 9 is not tripled and gives
// -4.5; the step's 3 becomes 9 and gives -4.5 too.
TEST_F(Engine, ASubStepReportsTheGoalAndTheStepAndTraegheit250) {
  Add(3, 0, 0);
  Add(9, 10, 0);
  g_stub[9].answer = 3;
  ASSERT_EQ(am_ChooseMethod(p->slot), 3);
  EXPECT_EQ(int32_t(p->ki_ziel), 9);
  ASSERT_EQ(am_ExecuteMethod(p->slot), 1);
  EXPECT_EQ(g_executed, std::vector<uint8_t>{3});
  std::vector<std::pair<uint8_t, float>> want = {{9, -4.5f}, {3, -4.5f}, {13, 250.0f}};
  EXPECT_EQ(Report(), want);
}

TEST_F(Engine, AFailedExecuteSendsNoDesiresAndLeavesNoRescaledEffects) {
  Add(5, 10, 0);
  g_stub[5].ok = false;
  am_ChooseMethod(p->slot);
  EXPECT_EQ(am_ExecuteMethod(p->slot), 0);
  Pump();
  EXPECT_TRUE(Of(kDesire).empty());
  EXPECT_EQ(am_Methods[5].pendingEffects[0].change, 5.0f);
}

// Against the turn's rival the level rises by 2 when the goal itself succeeds, by 1 for a
// successful sub-step and by 3 on failure. Against anyone else it stays at 10.
TEST_F(Engine, TheFeudCounterMovesOnlyAgainstTheTurnsRival) {
  struct Case {
    bool rival_is_turns;
    uint8_t answer; // the goal's step
    bool ok;
    int want;
  };
  const Case cases[] = {{true, 0xff, true, 2}, {true, 3, true, 1}, {true, 0xff, false, 3},
                        {false, 0xff, true, 0}, {false, 0xff, false, 0}};
  gm_Character* r = Person(7, 700, 6);
  gm_Character* other = Person(8, 800, 6);
  Record(kDelta, true);
  for (const Case& c : cases) {
    am_ClearMethods();
    Add(3, 0, 0);
    Add(9, 10, 0);
    g_stub[9].answer = c.answer;
    g_stub[9].ok = g_stub[3].ok = c.ok;
    // Without this reset, the step chosen in the case before would be skipped as the previous
    // step, and method 9 could not win again.
    p->ki_schritt = 0;
    p->rivale = r->id;
    p->fehde[GM_FEHDE_LEVEL] = 10;
    ai_CurrentRival = c.rival_is_turns ? r : other;
    ASSERT_NE(am_ChooseMethod(p->slot), 0);
    am_ExecuteMethod(p->slot);
    Pump();
    EXPECT_EQ(ai_FeudLevel(p), 10 + c.want);
  }
  // The global would otherwise keep pointing at this test's person when later tests run.
  ai_CurrentRival = nullptr;
}

TEST_F(Engine, ThePlanningStackRefusesACycleAndRestoresItsDepth) {
  static std::vector<std::pair<uint8_t, int32_t>> nested; // (who, depth inside)
  static std::vector<uint8_t> answers;
  nested.clear();
  answers.clear();
  Add(5, 10, 0);
  Add(6, 1, 0);
  // The hook plans with blocks of its own, so the nested search does not write into those of the
  // prepare that called it.
  g_in_prepare = [](uint8_t id, uint8_t, gm_Character* person) {
    if (id != 5) return;
    nested.push_back({id, am_PlanStackDepth});
    am_PlanNeed n{};
    am_PlanTarget t{};
    // Asking with its own id: refused at once while 5 itself is being tried.
    answers.push_back(am_PlanMethod(5, person->slot, 1, &n, &t));
  };
  // As the goal, 5's prepare plans: 5 and 6 are tried as sub-steps, and 5 tried there asks
  // with its own id again: refused at once, since 5 is on the stack.
  EXPECT_EQ(am_ChooseMethod(p->slot), 5);
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0].second, 0); // the goal's prepare
  EXPECT_EQ(nested[1].second, 1); // 5 tried inside its own planning
  // Depths are noted on the way in and answers on the way out, so the inner refusal comes first
  // here although its depth was noted second.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], 0); // the cycle refused
  EXPECT_EQ(answers[1], 5); // the goal's planning found a step
  EXPECT_EQ(am_PlanStackDepth, 0);
}

// Method 6 is open only to class 1, so it can be found only if the class is raised before the
// search. The first class check comes before Pump and thus sees the direct write.
TEST_F(Engine, PlanningSetsAClassOfZeroToOneDirectlyAndByPacket) {
  Record(kValue, true);
  Add(6, 1, 0);
  ai_SetAiClass(p, 0);
  am_PlanNeed n{};
  am_PlanTarget t{};
  n.kind = 18;
  EXPECT_EQ(am_PlanMethod(40, p->slot, 0, &n, &t), 6);
  EXPECT_EQ(ai_AiClass(p), 1);
  EXPECT_EQ(n.kind, 4); // the winner's blocks
  Pump();
  EXPECT_EQ(Of(kValue).size(), 1u);
  EXPECT_EQ(ai_AiClass(p), 1);
}

// No method is registered, and the blocks start with nonzero values so that clearing them is
// visible.
TEST_F(Engine, PlanningWithNothingQualifiedClearsTheBlocks) {
  am_PlanNeed n{};
  am_PlanTarget t{};
  n.kind = 18;
  n.w[1] = 500;
  EXPECT_EQ(am_PlanMethod(40, p->slot, 0, &n, &t), 0);
  EXPECT_EQ(n.kind, 0);
  EXPECT_EQ(int32_t(n.w[1]), 0);
}

TEST_F(Engine, EveryKind3PersonDrawsItsOwnPermitWord) {
  Record(kDelta, true);
  std::vector<gm_Character*> townsmen;
  for (uint16_t s = 10; s < 40; ++s) townsmen.push_back(Person(s, 1000 + s, 3));
  gm_Character* other = Person(50, 5000, 4);
  other->werte4[1] = 77;
  // The fixture's person was created as kind 3 and would draw a word too, making 31 packets
  // instead of 30.
  p->kind = 4;
  am_DrawRoundPermits();
  Pump();
  EXPECT_EQ(Of(kDelta).size(), townsmen.size());
  std::vector<int32_t> words;
  for (gm_Character* t : townsmen) {
    int32_t w = ai_RoundPermits(t);
    EXPECT_EQ(w & 1, 1);
    // Bit 0 is set and nothing above bit 4, which leaves the 16 odd values from 1 to 31. Thirty
    // persons must therefore share some words, so the test asks only for more than one distinct
    // value.
    EXPECT_EQ(w & ~31, 0);
    words.push_back(w);
  }
  // std::unique drops only adjacent duplicates, so the words have to be sorted first.
  std::sort(words.begin(), words.end());
  EXPECT_GT(std::unique(words.begin(), words.end()) - words.begin(), 1); // drawn, not one word
  EXPECT_EQ(ai_RoundPermits(other), 77);
}

} // namespace
