// The slots and the scheduler: ids, the table bound, rooms, the own universe, exit on stop,
// Sleep against the manual time base, argument lines, nested steps and scene events.
#include <string>
#include <utility>
#include <vector>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "host/system.h"
#include "scripts/evt.h"
#include "scripts/evt_room.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/scripts/evt_fixture.h"

namespace {

// Runs small scripts through the interpreter and checks slots, return values and output after each
// move of the scheduler. A script is loaded or started from source text, `steps` lets the
// scheduler run and `ticks` moves the time base, so nothing depends on real time. Results come
// back through `outs` and `texts`, the script's globals and the error ring. The tests share global
// state such as `evt_CurrentRoom` and the current universe, which must be set before a script
// starts because the script takes its own from them.
const char* kCounter = "int n; void main() { while (1) { n = n + 1; } }\n";

TEST_F(ScriptTest, IdsCountFromOneAndMinusOneFindsNothing) {
  evt_Script* a = load("void main() { Sleep(-1); }\n", "a.esc");
  evt_Script* b = load("void main() { Sleep(-1); }\n", "b.esc");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, 1);
  EXPECT_EQ(b->id, 2);
  EXPECT_EQ(evt_GetScriptById(2), b);
  EXPECT_EQ(evt_GetScriptById(-1), nullptr);
  EXPECT_EQ(evt_GetScriptById(3), nullptr);
  EXPECT_EQ(evt_FindScriptByName("A.ESC"), a);
  EXPECT_EQ(evt_CountScripts(), 2);
  EXPECT_GT(evt_GetScriptMemSize(a), 2584);
}

TEST_F(ScriptTest, TheNameCutsTheFolderOnlyWhenThePathStartsWithIt) {
  write("x.esc", "void main() { }\n");
  // A null name marks the path that must not be cut: it may fail to load, but if it loads it keeps
  // the whole path as its name. The other rows show that case and the kind of slash make no
  // difference to the match.
  const std::pair<const char*, const char*> rows[] = {
      {"scripts\\x.esc", "x.esc"}, {"SCRIPTS/x.esc", "x.esc"}, {"scripts/x.esc", "x.esc"}, {"./scripts/x.esc", nullptr}};
  for (const auto& [path, name] : rows) {
    evt_Script* sc = evt_LoadScript(path);
    if (!name) {
      EXPECT_TRUE(sc == nullptr || std::string(sc->name) == path) << path;
    } else {
      ASSERT_NE(sc, nullptr) << path;
      EXPECT_STREQ(sc->name, name) << path;
    }
    evt_KillAllScripts();
  }
  ASSERT_TRUE(ftree_WriteFile(dir + "/sc", "void main() { }\n"));
  vfs_init(dir.c_str(), VFS_MODE_UPPER);
  evt_Script* shorter = evt_LoadScript("sc"); // shorter than the folder: no read past it
  ASSERT_NE(shorter, nullptr);
  EXPECT_STREQ(shorter->name, "sc");
}

TEST_F(ScriptTest, The129thScriptDoesNotLoad) {
  write("s.esc", "void main() { }\n");
  // Loading the same file again takes a new slot each time, so one file is enough to fill the
  // table.
  for (int i = 0; i < EVT_SLOTS; ++i) ASSERT_NE(evt_LoadScriptFile("s.esc"), nullptr) << i;
  host_ClearMessageBoxes();
  EXPECT_EQ(evt_LoadScriptFile("s.esc"), nullptr);
  ASSERT_GE(host_MessageBoxCount(), 1);
  EXPECT_STREQ(host_MessageBoxText(0), "evt_LoadScript: Could not load script scripts\\s.esc, because too many scripts "
                                       "are currently in memory!");
  // The table is still full here, yet the message is about opening the file: a missing file is
  // reported before the lack of a slot.
  EXPECT_EQ(evt_LoadScriptFile("none.esc"), nullptr);
  EXPECT_STREQ(host_MessageBoxText(host_MessageBoxCount() - 1),
               "evt_LoadScript: Could not open t_vfs_file: scripts\\none.esc!");
  evt_KillAllScripts();
  EXPECT_EQ(evt_CountScripts(), 0);
}

TEST_F(ScriptTest, ARoomScriptPausesWhileAnotherRoomShows) {
  evt_CurrentRoom = 5;
  evt_Script* sc = start(kCounter);
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->room, 5);
  // A plain step ends after one assignment, so each step of the counter script adds exactly 1 to
  // `n`.
  steps(1);
  EXPECT_EQ(global(sc, "n"), 1);
  evt_CurrentRoom = 6;
  steps(3);
  EXPECT_EQ(global(sc, "n"), 1);
  evt_CurrentRoom = 5;
  steps(1);
  EXPECT_EQ(global(sc, "n"), 2);
  evt_ClearRoomId();
  EXPECT_EQ(evt_CurrentRoom, -1);
}

// The hook below is a lambda without captures, so what it records has to live in static storage.
// It outlasts a test and is therefore cleared before use.
std::vector<std::pair<int32_t, bool>>& switches() {
  static std::vector<std::pair<int32_t, bool>> v;
  return v;
}

TEST_F(ScriptTest, AnOwnUniverseScriptRunsEverywhereInItsUniverse) {
  switches().clear();
  d3_Hook.d3_SetUniverse = [](int32_t n, bool quick) {
    switches().push_back({n, quick});
    // The real switch still has to happen, as the test reads `d3_CurrentUniverse` at the end. The
    // test's own switches call the engine function directly and so stay out of the record.
    return d3_SetUniverseEngine(n, quick);
  };
  evt_CurrentRoom = 5;
  d3_SetUniverseEngine(3, true);
  evt_Script* sc = start(kCounter);
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->universe, 3);
  sc->own_universe = 1;
  // Both the universe and the room now differ from those at the start; without `own_universe` the
  // change of room alone would pause the script.
  d3_SetUniverseEngine(0, true);
  evt_CurrentRoom = 6;
  steps(2);
  EXPECT_EQ(global(sc, "n"), 2);
  // Each of the two steps enters universe 3 and goes back to 0, which gives four switches.
  EXPECT_EQ(switches(), (std::vector<std::pair<int32_t, bool>>{{3, true}, {0, true}, {3, true}, {0, true}}));
  EXPECT_EQ(d3_CurrentUniverse, 0);
}

TEST_F(ScriptTest, StoppingRunsExitFirst) {
  evt_Script* sc = start("int left; void main() { Sleep(-1); } void exit() { Out(99); left = 1; Out(left); }\n");
  ASSERT_NE(sc, nullptr);
  // The id is kept because the stop frees the slot, after which `sc` must not be read.
  const int32_t id = sc->id;
  steps(3);
  EXPECT_TRUE(outs().empty());
  // 0 says that exit was started, not that the script lives on: exit runs to its end inside this
  // call, with no further step.
  EXPECT_EQ(evt_StopScript(sc), 0);
  EXPECT_EQ(outs(), (std::vector<int32_t>{99, 1}));
  EXPECT_EQ(evt_GetScriptById(id), nullptr);
  EXPECT_TRUE(ring_has("Script done..."));
  // Without exit the slot is freed at once.
  evt_Script* plain = start("void main() { Sleep(-1); }\n");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(evt_StopScript(plain), 1);
  EXPECT_EQ(evt_StopScript(nullptr), 0);
  EXPECT_EQ(evt_CountScripts(), 0);
}

TEST_F(ScriptTest, TheEndOfMainStopsTheScriptAndRunsExit) {
  ASSERT_NE(start("void main() { Out(1); } void exit() { Out(2); }\n"), nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(evt_CountScripts(), 0);
  EXPECT_TRUE(ring_has("Run script: t.esc"));
}

TEST_F(ScriptTest, SleepCountsTicksOfFourteenMilliseconds) {
  ASSERT_NE(start("void main() { Sleep(140); Out(1); }\n"), nullptr);
  steps(1); // the sleep begins at tick 0
  // 140 ms at 14 ms a tick are 10 ticks: after ticks 1 to 9 the script still sleeps, and the tenth
  // wakes it.
  for (int t = 1; t <= 9; ++t) {
    ticks(1);
    steps(1);
    EXPECT_TRUE(outs().empty()) << t;
  }
  ticks(1);
  steps(1);
  EXPECT_EQ(outs(), std::vector<int32_t>{1});
}

TEST_F(ScriptTest, SleepMinusOneWaitsUntilStopped) {
  evt_Script* sc = start("void main() { Sleep(-1); Out(1); }\n");
  ASSERT_NE(sc, nullptr);
  for (int i = 0; i < 50; ++i) {
    ticks(100);
    steps(1);
  }
  EXPECT_TRUE(outs().empty());
  // The script is still held in its Sleep after 5000 ticks.
  EXPECT_NE(sc->pending, nullptr);
  evt_KillAllScripts();
  EXPECT_EQ(evt_CountScripts(), 0);
}

TEST_F(ScriptTest, MultiStepRunsOnWithinTheFrame) {
  evt_Script* sc = start("int n; void main() { #multistep\n n++; n++; n++; #normalstep\n n++; n++; Sleep(-1); }\n");
  ASSERT_NE(sc, nullptr);
  steps(1);
  // Three increments run under `#multistep`; after `#normalstep` the step ends with the next
  // statement, so `n` is 4 and not 5.
  EXPECT_EQ(global(sc, "n"), 4);
}

TEST_F(ScriptTest, ArgumentLinesSplitIntoNumbersAndWords) {
  evt_Script* sc = load("void main(int a, string s) { Out(a); OutS(s); }\n");
  ASSERT_EQ(evt_RunScriptArgLine(sc, "3 abc"), 1);
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{3});
  EXPECT_EQ(texts(), std::vector<std::string>{"abc"});
  evt_Script* wrong = load("void main(int a) { Out(a); }\n", "w.esc");
  // A wrong parameter count also frees the slot, as the count of 0 below shows, so `wrong` is not
  // used again.
  EXPECT_EQ(evt_RunScriptArgLine(wrong, "3 abc"), 0);
  EXPECT_TRUE(ring_has("evt_RunScript:Wrong parameter count..."));
  EXPECT_EQ(evt_CountScripts(), 0);
  evt_Script* many = load("void main() { }\n", "m.esc");
  EXPECT_EQ(evt_RunScriptArgLine(many, "1 2 3 4 5 6 7 8"), 0);
  EXPECT_EQ(many->flags & EVT_F_RUNNING, 0);
}

TEST_F(ScriptTest, MissingMainKeepsTheSlotLoaded) {
  evt_Script* sc = load("void other() { }\n");
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(evt_RunScript(sc), 0);
  EXPECT_TRUE(ring_has("evt_RunScript:No entrypoint(main) found in script..."));
  // Unlike a wrong parameter count, a missing main leaves the slot taken, and it stays so until
  // someone frees it.
  EXPECT_EQ(evt_CountScripts(), 1);
}

// Counts the calls of the command, not the depth reached.
int32_t g_depth_seen = 0;
// Steps the calling script again from inside its own command, so each call nests one level deeper.
int32_t step_self(evt_Script* sc, const evt_Call&) {
  ++g_depth_seen;
  evt_StepScript(sc);
  return 0;
}

TEST_F(ScriptTest, NestedStepsStopAtThirtyTwo) {
  // C++ has no arrays of length zero; the parameter count of 0 passed below means the element is
  // only a placeholder.
  const uint8_t none[1] = {};
  ASSERT_EQ(evt_ImportCommand("StepSelf", step_self, EVT_T_VOID, 0, none), 1);
  g_depth_seen = 0;
  std::string calls; // no ";" between them: each nested step reads the next call
  for (int i = 0; i < 40; ++i) calls += "StepSelf() ";
  ASSERT_NE(start("void main() { " + calls + "}\n"), nullptr);
  steps(1);
  // The bound refuses the deeper step but does not stop the script: the outer levels go on
  // reading, and all 40 calls are made within the one step.
  EXPECT_EQ(g_depth_seen, 40);
  EXPECT_TRUE(ring_has("evt_StepScript: too many nested steps..."));
  run_out();
  EXPECT_EQ(evt_CountScripts(), 0);
}

TEST_F(ScriptTest, SceneEventsStartTheirScripts) {
  write("ev.esc", "void main() { Out(5); }\n");
  EXPECT_EQ(evt_GetEventScriptHandler(nullptr, 4, "ev.esc"), evt_RunEventScript);
  const int32_t id = evt_RunEventScript(nullptr, 4, "ev.esc");
  EXPECT_GT(id, 0);
  EXPECT_EQ(evt_LastEventScriptId, id);
  steps(1);
  // The id is held only until the script has had its step, so a caller must read it before then.
  EXPECT_EQ(evt_LastEventScriptId, -1);
  EXPECT_EQ(outs(), std::vector<int32_t>{5});
  EXPECT_EQ(evt_RunEventScript(nullptr, 4, "missing.esc"), -1);
  EXPECT_EQ(evt_LastEventScriptId, -1);
}

TEST_F(ScriptTest, ErrorRingTurnsAfterThirtyOne) {
  for (int i = 0; i < 40; ++i) evt_RingLine(("line " + std::to_string(i)).c_str());
  EXPECT_STREQ(evt_LastError(), "line 39");
  EXPECT_EQ(evt_ErrorPos, 40 % EVT_ERRORS);
  EXPECT_STREQ(evt_ErrorRing[0].text, "line 31");
  const std::string longer(300, 'e');
  evt_RingLine(longer.c_str());
  // A longer line is cut, not refused, and one byte stays for the terminator.
  EXPECT_EQ(std::string(evt_LastError()), longer.substr(0, EVT_ERROR_TEXT - 1));
}

TEST_F(ScriptTest, KillLocalScriptsStopsTheOthersOfTheRoom) {
  evt_CurrentRoom = 0;
  ASSERT_NE(start("void main() { Sleep(-1); } void exit() { Out(1); }\n", "a.esc"), nullptr);
  ASSERT_NE(start("void main() { Sleep(-1); } void exit() { Out(2); }\n", "b.esc"), nullptr);
  evt_CurrentRoom = 4;
  ASSERT_NE(start("void main() { Sleep(-1); }\n", "c.esc"), nullptr);
  // Back to room 0, so that `k.esc` shares the room of `a.esc` and `b.esc`.
  evt_CurrentRoom = 0;
  ASSERT_NE(start("void main() { KillLocalScripts(); Sleep(-1); }\n", "k.esc"), nullptr);
  // Both exits finish within the caller's single step, in the order the scripts were started.
  steps(1);
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(evt_CountScripts(), 2); // the caller and the script of room 4
}

} // namespace
