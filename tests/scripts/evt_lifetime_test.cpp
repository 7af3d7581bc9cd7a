// The interpreter's bounds of time and the lifetimes of its slots: a step that does not end
// is cut, an exit that does not end ends its script, an included script is not freed while
// its includer runs and a stale include entry never frees the slot's next script, and an
// expression's time grows with its length alone.
#include <string>
#include <vector>

#include "tests/scripts/evt_fixture.h"

namespace {

TEST_F(ScriptTest, AMultiStepLoopIsCutAtTheStepsBoundAndGoesOnNextStep) {
  evt_Script* sc = start("int i; void main() { #multistep\n while (1) { i = i + 1; } }\n");
  ASSERT_NE(sc, nullptr);
  steps(1);
  EXPECT_TRUE(ring_has("evt_StepScript: Too many statements in one step..."));
  const int32_t first = global(sc, "i");
  // Three statements a pass: the while, the assignment and the "}".
  EXPECT_GE(first, EVT_STEP_WORK / 3 - 1);
  EXPECT_LE(first, EVT_STEP_WORK / 3 + 1);
  EXPECT_TRUE(sc->flags & EVT_F_RUNNING);
  steps(1);
  EXPECT_GT(global(sc, "i"), first);
  EXPECT_EQ(evt_StopScript(sc), 1);
  EXPECT_EQ(evt_CountScripts(), 0);
}

// A lower bound in force for the test's time; the default one again afterwards.
struct LowerStepWork {
  LowerStepWork() { evt_StepWork = 3000; }
  ~LowerStepWork() { evt_StepWork = EVT_STEP_WORK; }
};

TEST_F(ScriptTest, AnExitThatDoesNotEndEndsItsScriptWithinTheStop) {
  LowerStepWork lower;
  // The host's stop (a loop with braces and one without), and the room's kill.
  const char* const exits[] = {"void exit() { while (1) { i = i + 1; } }\n",
                               "void exit() { while (1) i = i + 1; }\n"};
  for (const char* exit_fn : exits) {
    evt_Script* sc = start(std::string("int i; void main() { Sleep(-1); }\n") + exit_fn);
    ASSERT_NE(sc, nullptr);
    steps(2);
    EXPECT_EQ(evt_StopScript(sc), 0); // exit was started
    EXPECT_TRUE(ring_has("evt_StepScript: exit did not end in its step..."));
    EXPECT_EQ(evt_CountScripts(), 0) << exit_fn;
  }
  evt_Script* victim = start("int i; void main() { Sleep(-1); } void exit() { while (1) { i = i + 1; } }\n", "v.esc");
  ASSERT_NE(victim, nullptr);
  evt_Script* killer = start("void main() { KillLocalScripts(); Out(1); Sleep(-1); }\n", "k.esc");
  ASSERT_NE(killer, nullptr);
  steps(2);
  EXPECT_EQ(outs(), std::vector<int32_t>{1});
  EXPECT_EQ(evt_CountScripts(), 1);
  evt_KillAllScripts();
}

TEST_F(ScriptTest, AStopOfAnIncludeWhileItsCodeRunsLeavesItToItsIncluder) {
  write("lib", "int v = 7; void f() { StopScript(FindScript(\"lib\")); Out(lib.v); Out(2); }\n");
  evt_Script* sc = start("#include \"lib\"\nvoid main() { lib.f(); Out(3); }\n");
  ASSERT_NE(sc, nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{7, 2, 3}));
  EXPECT_TRUE(ring_has("evt_StopScript: An included script ends with its includer..."));
  EXPECT_EQ(evt_CountScripts(), 0); // the include went with its includer
  // The include's own code does not see its globals unqualified: the unknown name stops the
  // script after the refused stop, and nothing reads a freed text.
  write("lib", "int v = 7; void f() { StopScript(FindScript(\"lib\")); Out(v); Out(2); }\n");
  ASSERT_NE(start("#include \"lib\"\nvoid main() { lib.f(); Out(3); }\n"), nullptr);
  run_out();
  EXPECT_TRUE(ring_has("Unknown symbol: 'v'"));
  EXPECT_EQ(evt_CountScripts(), 0);
}

TEST_F(ScriptTest, AStaleIncludeEntryNeverFreesTheSlotsNextScript) {
  write("lib", "void f() { Out(1); }\n");
  evt_Script* a = start("#include \"lib\"\nvoid main() { Sleep(-1); }\n", "a.esc");
  ASSERT_NE(a, nullptr);
  evt_Script* lib = evt_FindScriptByName("lib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(evt_StopScript(lib), 0); // refused: it ends with a.esc
  ASSERT_EQ(evt_FindScriptByName("lib"), lib);
  // The host frees the include's slot and the next script takes it.
  evt_FreeScript(lib);
  evt_Script* victim = start("void main() { Sleep(-1); }\n", "victim.esc");
  ASSERT_EQ(victim, lib);
  const int32_t id = victim->id;
  EXPECT_EQ(evt_StopScript(a), 1);
  ASSERT_EQ(evt_GetScriptById(id), victim);
  EXPECT_TRUE(victim->flags & EVT_F_RUNNING);
  EXPECT_EQ(evt_CountScripts(), 1);
  evt_KillAllScripts();
}

TEST_F(ScriptTest, AnExpressionOfTheLongestFileRunsInOneStep) {
  // A chain of sums as long as a file may be, and one joined by "&&" and "||": each operand
  // is searched past once. Read quadratically they took minutes.
  struct Case {
    const char* op;
    int32_t per; // what each further operand adds
  };
  for (const Case& c : {Case{"+", 1}, Case{"-", -1}}) {
    std::string sum = "1";
    int32_t expect = 1;
    while (sum.size() < EVT_MAX_SOURCE - 200) {
      sum += c.op;
      sum += "1";
      expect += c.per;
    }
    evt_Script* sc = start("int a; int n; void main() { while (n < 4) { a = " + sum + "; n++; } Out(a); }\n");
    ASSERT_NE(sc, nullptr);
    run_out(20);
    EXPECT_EQ(outs(), std::vector<int32_t>{expect}) << c.op;
    outs().clear();
  }
  std::string logic = "1";
  while (logic.size() < EVT_MAX_SOURCE - 300) logic += "+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1";
  evt_Script* sc = start("void main() { if (" + logic + " && 1 || 0) Out(1); Out(2); }\n");
  ASSERT_NE(sc, nullptr);
  run_out(20);
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 2}));
}

} // namespace
