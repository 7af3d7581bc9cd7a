// Command binding: registration and its failures, the local random stream, time, starting
// scripts from scripts, host callbacks by id, handles of records that are gone, and the
// sound commands that reach the speech queue.
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "tests/scripts/evt_fixture.h"

namespace {

// A command body for tests that care about the registration alone; no script here calls it.
int32_t nothing(evt_Script*, const evt_Call&) { return 0; }

TEST_F(ScriptTest, RegistrationFailsOnLongNamesTwinsAndAFullTable) {
  // The two names sit on either side of the length bound: 31 characters are accepted, 32 are
  // refused.
  const std::string n31(31, 'c'), n32(32, 'c');
  // Emptied first so that boxes 0 and 1 are the two refusals below, the long name and then the
  // second Sleep.
  host_ClearMessageBoxes();
  EXPECT_EQ(evt_ImportCommand(n31.c_str(), nothing, EVT_T_VOID, 0, nullptr), 1);
  EXPECT_EQ(evt_ImportCommand(n32.c_str(), nothing, EVT_T_VOID, 0, nullptr), 0);
  EXPECT_EQ(evt_ImportCommand("Sleep", nothing, EVT_T_VOID, 0, nullptr), 0);
  ASSERT_EQ(host_MessageBoxCount(), 2);
  EXPECT_STREQ(host_MessageBoxText(0), "evt_ImportCommand: Commandnamelength is invalid...");
  EXPECT_STREQ(host_MessageBoxText(1), "evt_ImportCommand: Commandname already exists...");
  EXPECT_NE(evt_FindCommand(n31.c_str()), nullptr);
  EXPECT_EQ(evt_FindCommand(n32.c_str()), nullptr);
  int32_t added = 0;
  // Up to the first refusal: the message boxes kept are bounded, the table's fill is not.
  for (int i = 0; i < EVT_COMMANDS; ++i) {
    // The names c0, c1 and so on clash neither with each other nor with the 31 times 'c' above, so
    // the refusal that ends the loop comes from the full table.
    if (!evt_ImportCommand(("c" + std::to_string(i)).c_str(), nothing, EVT_T_VOID, 0, nullptr)) break;
    ++added;
  }
  // The commands registered in SetUp and the 31-character one already take up entries, so fewer
  // than EVT_COMMANDS can be added.
  EXPECT_LT(added, EVT_COMMANDS);
  EXPECT_STREQ(host_MessageBoxText(host_MessageBoxCount() - 1), "evt_ImportCommand: Too many commands!");
}

// Checks the range of rnd(n): rnd(0) gives 0 and rnd(6) gives 0 to 5. With 60 even draws the
// chance that one of the six values stays away is about one in ten thousand, so the test can ask
// for all of them.
TEST_F(ScriptTest, RndDrawsFromTheLocalStream) {
  const uint32_t shared = rnd_GetState();
  std::string text = "void main() { Out(rnd(0));";
  for (int i = 0; i < 60; ++i) text += " Out(rnd(6));";
  ASSERT_NE(start(text + " }\n"), nullptr);
  run_out(100);
  ASSERT_EQ(outs().size(), 61u);
  EXPECT_EQ(outs()[0], 0);
  bool seen[6] = {};
  for (size_t i = 1; i < outs().size(); ++i) {
    ASSERT_GE(outs()[i], 0);
    ASSERT_LT(outs()[i], 6);
    seen[outs()[i]] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_EQ(rnd_GetState(), shared); // the shared generator is untouched
}

TEST_F(ScriptTest, GetTimeIsTicksInMilliseconds) {
  // SetUp resets the time base and it moves only through this call, so the result is exact: 10
  // ticks of 14 ms are 140.
  ticks(10);
  ASSERT_NE(start("void main() { Out(GetTime()); }\n"), nullptr);
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{140});
}

// The starter reports 1 because FindScript ignores case, and the child reports 7. The three zeros
// belong to counted.esc with its text argument, the script that does not exist and the search
// after StopScript. Sleep(-1) keeps the child alive so that there is something to find and to
// stop.
TEST_F(ScriptTest, ScriptsStartFindAndStopScripts) {
  write("child.esc", "void main(int v) { Out(v); Sleep(-1); }\n");
  write("named.esc", "void main(string s) { OutS(s); Sleep(-1); }\n");
  write("counted.esc", "void main(int v) { Out(v); }\n");
  ASSERT_NE(start("int h; void main() { h = RunScriptInt(\"child.esc\", 7); Out(h == FindScript(\"CHILD.ESC\"));"
                  " RunScriptString(\"named.esc\", \"hi\"); RunScriptString(\"counted.esc\", \"hi\");"
                  " Out(RunScript(\"missing.esc\")); StopScript(h); Out(FindScript(\"child.esc\")); }\n"),
            nullptr);
  run_out();
  // The child runs behind its starter in the same pass; an int parameter given a text gets 0.
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 7, 0, 0, 0}));
  EXPECT_EQ(texts(), std::vector<std::string>{"hi"});
}

// The callback below is a lambda without captures, so it reaches its record through this static.
// The record outlives a test and has to be cleared before use.
std::vector<std::pair<int32_t, int32_t>>& calls() {
  static std::vector<std::pair<int32_t, int32_t>> v;
  return v;
}

TEST_F(ScriptTest, HostCallbacksAreIdsNeverAddresses) {
  calls().clear();
  // An id is above 0, which leaves 0 free to mean no function; the script below tries that value
  // and expects a refusal.
  const int32_t id = evt_RegisterUserFunction([](int32_t a, int32_t b) { calls().push_back({a, b}); });
  ASSERT_GT(id, 0);
  // CallUserFunction passes one value and the callback sees 0 as its second, so the record is {5,
  // 0} and then {6, 7}. The last id is too large for 32 bits and must be refused, not cut down to
  // some valid id.
  evt_Script* sc = load("void main(int f) { Out(CallUserFunction(f, 5)); Out(CallUserFunctionExtended(f, 6, 7));"
                        " Out(CallUserFunction(0, 1)); Out(CallUserFunctionExtended(140737488355, 1, 2)); }\n");
  const intptr_t args[1] = {id};
  ASSERT_EQ(evt_RunScriptArgs(sc, 1, args), 1);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 1, 0, 0}));
  EXPECT_EQ(calls(), (std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {6, 7}}));
  EXPECT_TRUE(ring_has("CallUserFunction(): Invalid userfunction"));
  EXPECT_TRUE(ring_has("CallUserFunctionExtended(): Invalid userfunction"));
}

// Follows one handle through the life of its record. The same record gives the same handle again,
// and a handle resolves only under the kind it was made for.
TEST_F(ScriptTest, AHandleOfARecordThatIsGoneResolvesToNothing) {
  d3_Object* obj = SpawnObject(D3_TYPE_MESH, "lamp");
  const int32_t h = evt_MakeHandle(EVT_H_OBJECT, obj);
  ASSERT_NE(h, 0);
  EXPECT_EQ(evt_MakeHandle(EVT_H_OBJECT, obj), h);
  EXPECT_EQ(evt_MakeHandle(EVT_H_OBJECT, nullptr), 0);
  void* got = nullptr;
  EXPECT_TRUE(evt_ResolveHandle(nullptr, EVT_H_OBJECT, h, &got));
  EXPECT_EQ(got, obj);
  EXPECT_FALSE(evt_ResolveHandle(nullptr, EVT_H_FIGURE, h, &got)); // another kind
  // Handle 0 stands for no record and resolves with success to null, so a true result alone does
  // not mean that there is an object.
  EXPECT_TRUE(evt_ResolveHandle(nullptr, EVT_H_OBJECT, 0, &got));
  EXPECT_EQ(got, nullptr);
  d3_DisposeObject(obj);
  EXPECT_FALSE(evt_ResolveHandle(nullptr, EVT_H_OBJECT, h, &got));
  EXPECT_EQ(got, nullptr);
  // A new record in the old place gets a new handle; the old one stays stale.
  d3_Object* again = SpawnObject(D3_TYPE_MESH, "lamp");
  const int32_t h2 = evt_MakeHandle(EVT_H_OBJECT, again);
  EXPECT_NE(h2, h);
  EXPECT_FALSE(evt_ResolveHandle(nullptr, EVT_H_OBJECT, h, &got));
  // A script passing the stale handle gets an error and no sound.
  evt_Script* sc = load("void main(int o) { Out(PlaySample3D(o, 100, \"x\", 1)); }\n");
  // The stale handle goes in as a plain int argument, the way a script would hold on to it after
  // the object is gone.
  const intptr_t args[1] = {h};
  ASSERT_EQ(evt_RunScriptArgs(sc, 1, args), 1);
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{0});
  EXPECT_TRUE(ring_has("Invalid handle"));
  // Numbers that a script could make up, small, negative or large, must be refused as well.
  for (int32_t bad : {1, -1, 0x7FFF0400, 12345})
    EXPECT_FALSE(evt_ResolveHandle(nullptr, EVT_H_OBJECT, bad, &got)) << bad;
  d3_DisposeObject(again);
}

// The name is kept as a string of its own, since the pointer handed to the hook need not outlive
// the call.
struct Speech {
  int32_t speaker, variation, delay;
  std::string name;
};
std::vector<Speech>& speech() {
  static std::vector<Speech> v;
  return v;
}

TEST_F(ScriptTest, SpeechGoesToTheQueueWithTheSpeakerConstants) {
  speech().clear();
  const auto saved = gm_Hook.snd_QueueSpeech;
  // The hook records the request and returns no voice. It has no captures either, so it writes to
  // the static list.
  gm_Hook.snd_QueueSpeech = [](int32_t s, tp_sb_bank*, const char* n, int32_t v, int32_t d) -> tp_sb_voice* {
    speech().push_back({s, v, d, n});
    return nullptr;
  };
  ASSERT_NE(start("void main() { SpeechQueued(SND_HS, 0, \"GRUSS\", 2, 500); SND_HS = 3;"
                  " SpeechQueued(SND_HS, 0, \"ENDE\", 0 - 1, 0); Out(LoadSampleBank(\"none.sbf\") != 0);"
                  " Out(PlaySample(\"none\", 1) == GetSampleHandle(0, \"none\")); }\n"),
            nullptr);
  run_out();
  // Put back before the next ASSERT, which would leave the test at once on a failure.
  gm_Hook.snd_QueueSpeech = saved;
  ASSERT_EQ(speech().size(), 2u);
  // SND_HS starts as -6. The script then assigns 3 to it, and the second request carries the new
  // value.
  EXPECT_EQ(speech()[0].speaker, -6);
  EXPECT_EQ(speech()[0].name, "GRUSS");
  EXPECT_EQ(speech()[0].variation, 2);
  EXPECT_EQ(speech()[0].delay, 500);
  EXPECT_EQ(speech()[1].speaker, 3); // the constants live in host storage
  EXPECT_EQ(speech()[1].variation, -1);
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 1})); // without sound: the stand-in bank and voice
  EXPECT_EQ(ecmd_Speakers[5], 3);
}

int32_t g_walks = 0, g_resumed = 0;
// Stands in for a command that takes several steps. By setting wait to itself it asks to be called
// again, which it does until the fourth call.
int32_t walk(evt_Script* sc, const evt_Call&) {
  ++g_walks;
  if (evt_IsResumed()) ++g_resumed;
  if (g_walks < 4) sc->wait = walk; // the figure is still walking
  return 0;
}

TEST_F(ScriptTest, OnlySingleStepModeWaitsForAFigureCommand) {
  // The globals outlive a test, so the counts start again here.
  g_walks = g_resumed = 0;
  ASSERT_EQ(evt_ImportCommand("Walk", walk, EVT_T_VOID, 0, nullptr), 1);
  evt_Script* sc = start("void main() { Walk(); Out(0); #singlestep\n Walk(); Out(1); }\n");
  ASSERT_NE(sc, nullptr);
  steps(2); // normal mode: the walk starts and the script goes on
  EXPECT_EQ(g_walks, 1);
  EXPECT_EQ(outs(), std::vector<int32_t>{0});
  steps(1); // single step: the walk waits
  // The second Walk is call 2 and leaves itself pending. Calls 3 and 4 are resumed ones, and call
  // 4 no longer sets wait, so the counts end at 4 walks and 2 resumed, and Out(1) follows.
  EXPECT_EQ(g_walks, 2);
  EXPECT_NE(sc->pending, nullptr);
  run_out();
  EXPECT_EQ(g_walks, 4);
  EXPECT_EQ(g_resumed, 2);
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, 1}));
}

} // namespace
