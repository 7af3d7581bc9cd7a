// The object, camera and particle commands over a small scene (dummies, 40 barrels sharing a
// name part, an animated cask) with recording fakes of the flights, the fog and the particle
// layer: script lines and the calls they make, the random pick among the first 32, the waits,
// stale handles, the emitter block and the blood step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "scripts/ecmd_objects.h"
#include "tests/scripts/evt_fixture.h"

namespace {

// What the fakes record for one test or case. The vectors are filled independently: a flight adds
// a time but a fog call does not, so equal indices belong together only where one kind of call was
// made.
struct Log {
  std::vector<std::string> calls;
  std::vector<int32_t> steps;
  std::vector<std::vector<std::string>> names;
  std::vector<d3_Object*> flown;
  std::vector<d3_Vec3> angles, positions;
  std::vector<float> fog_start;
  std::vector<ecmd_EmitterParams> blocks;
  std::vector<uint32_t> flags;
  // Owns the blocks of the fake particle systems. The dispose fake takes its entry out, and
  // TearDown frees those that remain.
  std::vector<void*> systems; // made and not disposed
  // State of the pretended camera flight: set by the fakes that start one, cleared by the stop
  // fake or by the test itself, and read by the running query that waiting commands depend on.
  int32_t running = 0;
  // What the flight through dummies reports back. With 0 the fake still logs the call but leaves
  // running as it was, like a flight that could not start.
  int32_t along_result = 1;
};
Log& log() {
  static Log l;
  return l;
}

// A fake particle system: a tracked block holding the copied parameters.
struct FakeSystem {
  ecmd_EmitterParams params;
};

// Starts with a fresh log, so a test that wants another along_result or running value has to set
// it after this call, not before.
void install_fakes() {
  log() = Log{};
  d3_Hook.d3t_FlyObject = [](d3_Object* o, float x, float y, float z, float ax, float ay, float az, int32_t time,
                             int32_t) {
    log().calls.push_back("fly");
    log().flown.push_back(o);
    log().positions.push_back({x, y, z});
    log().angles.push_back({ax, ay, az});
    log().steps.push_back(time);
    return int32_t(1);
  };
  // Copies the names into strings of its own, so they can be compared after the script and its
  // argument array are gone.
  d3_Hook.d3t_FlyCameraAlong = [](int32_t time, const char* const* names, int32_t count) {
    log().calls.push_back("along");
    log().steps.push_back(time);
    log().names.emplace_back(names, names + count);
    if (log().along_result) log().running = 1;
    return log().along_result;
  };
  // The cast in the return statement gives the lambda the result type d3_ObjAnim*; a bare nullptr
  // would make it std::nullptr_t.
  d3_Hook.d3t_FlyObjectAlong = [](d3_Object* o, int32_t time, d3_Object* const* list, int32_t count) {
    log().calls.push_back("object_along");
    log().flown.push_back(o);
    log().steps.push_back(time);
    std::vector<std::string> n;
    for (int32_t i = 0; i < count; ++i) n.push_back(list[i]->name);
    log().names.push_back(n);
    return static_cast<d3_ObjAnim*>(nullptr);
  };
  d3_Hook.d3t_FlyCameraToView = [](d3_Object* view, int32_t time) {
    log().calls.push_back(std::string("view ") + view->name);
    log().steps.push_back(time);
    log().running = 1;
    return int32_t(1);
  };
  d3_Hook.d3t_CameraFlightRunning = [] { return log().running; };
  d3_Hook.d3t_StopCameraFlight = [] {
    log().calls.push_back("stop");
    log().running = 0;
  };
  // Answers only a search made with flags 2; any other value finds nothing, so a command asking
  // differently would report its dummy as missing.
  d3_Hook.d3t_FindSceneObject = [](const char* name, int32_t flags) {
    log().calls.push_back("find");
    return flags == 2 ? d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr) : nullptr;
  };
  d3_Hook.d3_SetFog = [](float start, float, uint32_t) {
    log().fog_start.push_back(start);
    return uint32_t(0);
  };
  // The parameters are copied twice: into the system's own block, which later setters change, and
  // into blocks, which keeps them as they were at creation. That lets a test check the defaults
  // even after the setters have run.
  d3_Hook.d3_par_CreateAtObject = [](d3_Object*, const d3_Vec3*, int32_t, const char* texture, uint32_t flags,
                                     float, const d3_par_EmitterParams* params) {
    log().calls.push_back(std::string("emitter ") + texture);
    log().flags.push_back(flags);
    auto* s = static_cast<FakeSystem*>(m_alloc_debug(sizeof(FakeSystem), "test:system"));
    std::memcpy(&s->params, params, sizeof s->params);
    log().blocks.push_back(s->params);
    log().systems.push_back(s);
    return reinterpret_cast<d3_ParticleSystem*>(s);
  };
  d3_Hook.d3_par_Create = [](int32_t count, const char* texture, uint32_t flags, float,
                             d3_Object*, bool (*)(d3_ParticleSystem*, uint32_t)) {
    log().calls.push_back(std::string("particles ") + texture + " " + std::to_string(count));
    log().flags.push_back(flags);
    void* s = m_alloc_debug(sizeof(FakeSystem), "test:system");
    log().systems.push_back(s);
    return reinterpret_cast<d3_ParticleSystem*>(s);
  };
  // Returns the live block and not a copy, so a command that writes through this pointer changes
  // what the test later reads from the system.
  d3_Hook.d3_par_GetParams = [](d3_ParticleSystem* s) {
    return reinterpret_cast<d3_par_EmitterParams*>(&reinterpret_cast<FakeSystem*>(s)->params);
  };
  // The entry leaves the list before the memory is freed; otherwise TearDown would free the same
  // block a second time.
  d3_Hook.d3_par_Dispose = [](d3_ParticleSystem* s) {
    log().calls.push_back("dispose");
    std::erase(log().systems, static_cast<void*>(s));
    m_free_debug(s);
  };
  d3_Hook.d3_par_SetPosition = [](d3_ParticleSystem*, const d3_Vec3* pos) {
    log().calls.push_back("par_pos");
    log().positions.push_back(*pos);
  };
}

// The scene the commands work on: two dummies, 40 barrels and a cask. The stream and the lod are
// members of the fixture, not heap blocks, so the cask may borrow the lod but must give it back
// before the scene is taken down.
struct ObjectCommands : ScriptTest {
  tp_veranimstream stream{};
  d3_LOD lod{};
  d3_Object* cask = nullptr;

  void SetUp() override {
    ScriptTest::SetUp();
    d3_CreateEditorCameras();
    install_fakes();
    link(D3_TYPE_DUMMY, "dummy_A", {10, 0, 0});
    link(D3_TYPE_DUMMY, "dummy_B", {20, 0, 0});
    // Forty matches are eight more than the random pick considers, so a pick beyond the limit can
    // be told by its number. The names follow the link order.
    for (int i = 0; i < 40; ++i) link(D3_TYPE_MESH, ("fass_" + std::to_string(i)).c_str(), {float(i), 0, 5});
    cask = link(D3_TYPE_MESH, "cask", {0, 0, 0});
    std::strcpy(stream.name, "roll");
    stream.frame_count = 4;
    lod.owner = cask;
    cask->lod = &lod;
    std::memset(&d3_FogSets, 0, sizeof d3_FogSets);
    // Starts of 100 and 300 give round numbers for the fog blend, and the distance factor of 1
    // below keeps them unscaled.
    d3_FogSets[0] = {0, 100.0f, 200.0f};
    d3_FogSets[1] = {0, 300.0f, 400.0f};
    d3_FogDistanceFactor = 1.0f;
  }
  // The cask drops its borrowed lod before the base fixture clears the scene. Streams entered in
  // the stock and fake systems that were not disposed are freed here too.
  void TearDown() override {
    cask->lod = nullptr;
    d3_FreeAnimStock();
    for (void* s : log().systems) m_free_debug(s);
    log().systems.clear();
    ScriptTest::TearDown();
  }
  static d3_Object* link(uint8_t type, const char* name, d3_Vec3 pos) {
    d3_Object* o = SpawnObject(type, name);
    d3_LinkRoot(o);
    d3_SetObjectPos(o, &pos);
    return o;
  }
  // Runs main's body to its end (or for a few steps when it waits).
  evt_Script* run(const std::string& body, int step_count = 50) {
    // The three globals serve as scratch variables for the bodies: o for objects, e for emitters,
    // r for results. A body that waits is still alive when this returns, so loops over cases kill
    // the scripts before the next round.
    evt_Script* sc = start("int o; int e; int r; void main() { " + body + " }\n");
    steps(step_count);
    return sc;
  }
};

TEST_F(ObjectCommands, ScriptLinesMakeTheirCalls) {
  constexpr float pi = std::numbers::pi_v<float>;
  struct Case {
    const char* body;
    const char* call;
    // Expected time as it reaches the hook. The flight values fit whole-number division: by 17 for
    // CameraFlight, CameraFlightEnhanced and ZoomOnObject (1000 gives 58, 340 gives 20), and by 14
    // for NewCameraFlight and ObjectFlight (1000 gives 71, 700 gives 50). Rotating and moving pass
    // their count unchanged.
    int32_t steps;
    float angle_x; // of the flight's target, NAN when none
  };
  const Case cases[] = {
      {"CameraFlight(1000, \"dummy_A\", \"dummy_B\");", "along", 58, NAN},
      {"NewCameraFlight(1000, \"dummy_A\", \"dummy_B\", \"\", \"\", \"\", \"\");", "along", 71, NAN},
      {"CameraFlightEnhanced(1000, \"dummy_A\", \"\", \"\", \"\", \"\", \"dummy_B\");", "along", 58, NAN},
      {"o = GetObjectHandle(\"fass_3\"); RotateObject(o, 90, 0, 0, 20);", "fly", 20, pi / 2},
      {"o = GetObjectHandle(\"fass_3\"); RotateObjectRelative(o, 0, 45, 0, 5);", "fly", 5, 0.0f},
      {"o = GetObjectHandle(\"fass_3\"); MoveObject(o, 1, 2, 3, 9);", "fly", 9, 0.0f},
      {"o = GetObjectHandle(\"cask\"); ObjectFlight(o, 700, \"dummy_A\", \"nowhere\", \"dummy_B\", \"\", \"\");",
       "object_along", 50, NAN},
      {"ZoomOnObject(340, \"dummy_B\");", "view dummy_B", 20, NAN},
  };
  for (const Case& c : cases) {
    log() = Log{};
    install_fakes();
    run(c.body);
    // Exactly one call is allowed, so a command that also stopped another flight or searched
    // through the hook would fail here.
    ASSERT_EQ(log().calls.size(), 1u) << c.body;
    EXPECT_EQ(log().calls[0], c.call) << c.body;
    EXPECT_EQ(log().steps[0], c.steps) << c.body;
    // NAN marks cases without a target angle. It compares unequal even to itself, so it has to be
    // tested with isnan.
    if (!std::isnan(c.angle_x)) EXPECT_FLOAT_EQ(log().angles[0].x, c.angle_x) << c.body;
    // Also covers the object flight with "nowhere" in its list: a name without an object is left
    // out and no message is given.
    EXPECT_FALSE(ring_has("Could not")) << c.body;
    evt_KillAllScripts();
  }
  // The object flight goes through the named objects that exist, in order.
  install_fakes();
  // dummy_B is named first here although dummy_A was linked first, so the result shows the order
  // of the arguments and not that of the scene.
  run("o = GetObjectHandle(\"cask\"); ObjectFlight(o, 700, \"dummy_B\", \"nowhere\", \"dummy_A\", \"\", \"\");");
  EXPECT_EQ(log().names.at(0), (std::vector<std::string>{"dummy_B", "dummy_A"}));
}

// A script's rain in a running cutscene without one becomes the cutscene's rain (the frame
// driver draws it); a second is only the script's; deleting it leaves the cutscene none.
TEST_F(ObjectCommands, AScriptsRainInACutsceneIsTheCutscenesRain) {
  static std::vector<void*> rains; // live rain records, in the order made
  rains.clear();
  // emplace_back returns a reference to the new element, so the pointer handed to the command is
  // the same one the test finds in rains.
  d3_Hook.d3t_CreateRain = [](int32_t) -> void* { return rains.emplace_back(m_alloc_debug(16, "test:rain")); };
  d3_Hook.d3t_FreeRain = [](void* r) {
    // Expects a record that is still in the list: find would otherwise return end(), which erase
    // must not be given.
    rains.erase(std::find(rains.begin(), rains.end(), r));
    m_free_debug(r);
  };
  cut_Cutscene playing{};
  cut_Current = nullptr;
  run("r = CreateRain(10);"); // no cutscene: no cutscene rain
  EXPECT_EQ(cut_Rain, nullptr);
  cut_Current = &playing;
  // With the rain made before the cutscene, this brings the count to three. The cutscene takes
  // rains[1], the first one made while it plays, and the later one does not replace it.
  run("r = CreateRain(10); e = CreateRain(20);");
  ASSERT_EQ(rains.size(), 3u);
  EXPECT_EQ(cut_Rain, rains[1]);
  // Lets the next script begin without a cutscene rain, while the three earlier records stay
  // alive. Two more are made and one is deleted, 3 + 2 - 1 = 4, and the remaining new rain does
  // not move up to become the cutscene's.
  cut_Rain = nullptr;
  run("r = CreateRain(10); e = CreateRain(20); DeleteRain(r);");
  EXPECT_EQ(rains.size(), 4u);
  EXPECT_EQ(cut_Rain, nullptr);
  cut_Current = nullptr;
  // Frees directly instead of through the fake, which would erase elements from the vector this
  // loop walks over.
  for (void* r : rains) {
    evt_ReleaseHandle(r);
    m_free_debug(r);
  }
  d3_ResetHooks();
}

TEST_F(ObjectCommands, FogBlendsByPercentClampedToOne) {
  struct Case {
    int32_t percent;
    float start;
  };
  // The blend runs from the start of set 0 to that of set 1: 50 percent gives 100 + 0.5 x (300 -
  // 100) = 200. 150 is held at 100 percent and gives 300, and -20 is held at 0 and gives 100.
  for (const Case& c : {Case{150, 300.0f}, Case{-20, 100.0f}, Case{50, 200.0f}}) {
    log().fog_start.clear();
    run("SetFogSet(0, 1, " + std::to_string(c.percent) + ");");
    ASSERT_EQ(log().fog_start.size(), 1u) << c.percent;
    EXPECT_FLOAT_EQ(log().fog_start[0], c.start) << c.percent;
    evt_KillAllScripts();
  }
}

TEST_F(ObjectCommands, RandomPickTakesOnlyTheFirst32Matches) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "Out(GetRndObjectHandle(\"fass_\")); ";
  body += "Out(GetRndObjectHandle(\"nothing\"));";
  // The step limit is raised from the default of 50 to leave room for the 301 output lines.
  run(body, 400);
  ASSERT_EQ(outs().size(), 301u);
  EXPECT_EQ(outs().back(), 0);
  // The walk meets the barrels in link order: the first 32 are fass_0 .. fass_31.
  bool seen[40] = {};
  // Leaves out the last value, the 0 for the name nobody has. Writing it as i + 1 < size avoids
  // subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < outs().size(); ++i) {
    void* record = nullptr;
    ASSERT_TRUE(evt_LookupHandle(EVT_H_OBJECT, outs()[i], &record));
    // Skips the five characters of "fass_", so "fass_17" gives 17. The check below comes before
    // the number is used as an index into seen.
    const int n = std::atoi(static_cast<d3_Object*>(record)->name + 5);
    ASSERT_LT(n, 32) << static_cast<d3_Object*>(record)->name;
    seen[n] = true;
  }
  int distinct = 0;
  for (bool s : seen) distinct += s;
  // An even pick over 300 draws would meet nearly all 32 barrels; asking for more than 20 leaves a
  // wide margin for chance and still catches a pick that favours a few.
  EXPECT_GT(distinct, 20);
}

TEST_F(ObjectCommands, StaleAndUnknownObjectsGiveTheirMessages) {
  // The handle in o goes stale at the first KillObject, and the commands after it keep using it.
  // SetBlocked, RenameObject and the search for the killed barrel give the three zeros, while
  // 12345 tries a number that did not come from a handle command.
  run("o = GetObjectHandle(\"fass_2\"); KillObject(o); SetPos(o, 1.0, 2.0, 3.0); KillObject(o);"
      " Out(SetBlocked(o, 1)); Out(RenameObject(o, \"x\")); RotateObject(12345, 1, 1, 1, 1);"
      " Out(GetObjectHandle(\"fass_2\")); SetCameraToDummy(\"nowhere\");");
  EXPECT_EQ(outs(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(ring_has("ecmd_SetPos: Could not find object to set pos..."));
  EXPECT_TRUE(ring_has("ecmd_KillObject: Could not find object to kill..."));
  EXPECT_TRUE(ring_has("SetBlocked: Illegal object..."));
  EXPECT_TRUE(ring_has("ecmd_RotateObject: Could not find object to rotate..."));
  EXPECT_TRUE(ring_has("GetObjectHandle: Could not find object 'fass_2'"));
  EXPECT_TRUE(ring_has("SetCameraToDummy(): Could not find Cameradummy 'nowhere'!"));
  // The one recorded call is the camera's search for its dummy. RotateObject gave its message
  // without starting a flight.
  EXPECT_TRUE(log().calls.size() == 1 && log().calls[0] == "find"); // nothing flown
}

TEST_F(ObjectCommands, ObjectFlagsNamesAndTheCameraAtADummy) {
  d3_Object* a = d3_FindObject(nullptr, D3_WALK_ALL, "dummy_A", nullptr);
  const d3_Vec3 turned = {0.0f, 0.5f, 0.0f};
  d3_SetObjectAngles(a, &turned);
  const std::string long_name(90, 'n');
  // The arguments 3 and 6 are deliberately not 1: any nonzero value has to work as "on". The
  // 90-character name tests the shortening.
  run("o = GetObjectHandle(\"fass_1\"); Out(SetBlocked(o, 3)); Out(SetTransient(o, 6));"
      " Out(RenameObject(o, \"" + long_name + "\")); SetCameraToDummy(\"dummy_A\");"
      " SetAngle(o, 180.0, 0.0, 0.0);");
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 1, 1}));
  // The object can be found under 63 characters, so that is how much of the longer name was kept.
  d3_Object* o = d3_FindObject(nullptr, D3_WALK_ALL, std::string(63, 'n').c_str(), nullptr);
  ASSERT_NE(o, nullptr);
  // Both flags are set, giving 0x18 under the mask. The mask also covers 0x04, which must stay
  // clear, so neither argument was shifted into the field as it stood.
  EXPECT_EQ(o->flags_c & 0x1C, 0x10 | 0x08);
  EXPECT_NEAR(o->angles.x, std::numbers::pi_v<float>, 1e-5f);
  EXPECT_FLOAT_EQ(d3_CurrentCamera->pos.x, 10.0f);
  EXPECT_FLOAT_EQ(d3_CurrentCamera->angles.y, 0.5f);
}

TEST_F(ObjectCommands, WaitsHoldWhileAFlightRunsInSingleStep) {
  // The flight fake sets running, and in single-step mode the script has to stay at that command,
  // so no output may appear until the test clears the value.
  evt_Script* sc = start("void main() { #singlestep; NewCameraFlight(1000, \"dummy_A\", \"dummy_B\", \"\", \"\", \"\","
                         " \"\"); Out(1); }\n");
  ASSERT_NE(sc, nullptr);
  steps(10);
  EXPECT_TRUE(outs().empty());
  log().running = 0;
  steps(5);
  EXPECT_EQ(outs(), std::vector<int32_t>{1});
  // An animation keeps its script waiting while a slot of the object plays.
  cask->lod->slots[1].stream = &stream;
  // Slot 1 is used to show that the wait looks beyond the object's first slot. The playing bit
  // alone holds the script: clearing it below, with the stream still attached, lets the 2 through.
  cask->lod->slots[1].flags[2] = D3_AF_PLAYING;
  start("void main() { #singlestep; AttachAnim(GetObjectHandle(\"cask\"), \"anims/roll.baf\", 0); Out(2); }\n");
  steps(10);
  EXPECT_EQ(outs(), std::vector<int32_t>{1});
  cask->lod->slots[1].flags[2] = 0;
  steps(5);
  EXPECT_EQ(outs(), (std::vector<int32_t>{1, 2}));
  cask->lod->slots[1].stream = nullptr;
  // In normal mode the flight starts and the script goes on.
  log().running = 1;
  // The running value is already 1 here, and the 3 still arrives within three steps, so in normal
  // mode an active flight does not hold the script.
  start("void main() { NewCameraFlight(14, \"dummy_A\", \"\", \"\", \"\", \"\", \"\"); Out(3); }\n");
  steps(3);
  EXPECT_EQ(outs().back(), 3);
  EXPECT_FALSE(ring_has("Could not"));
}

TEST_F(ObjectCommands, AnimationsTakeTheStockNameWithoutExtensionAndTheirControlBytes) {
  // The three names differ only in what surrounds "roll". A lookup that dropped the directory
  // would confuse them, and one that cut at the first dot would turn "v1.2/roll" into "v1".
  for (const char* name : {"anims/roll", "roll", "v1.2/roll"}) {
    tp_veranimstream* st = d3_NewAnimStream(2, "test:stream", "test:frames");
    std::snprintf(st->name, sizeof st->name, "%s", name);
    d3_AddAnimStream(st);
  }
  struct Case {
    const char* line;
    const char* stream; // null: the slot stays free
    // Expected control bytes flags[0] and flags[1] of the slot. The second fits 0x58 with a bit
    // removed for each of the two low bits in the argument: 0 leaves 0x58, 1 takes off 0x08 and
    // gives 0x50, 3 takes off 0x10 as well and gives 0x40.
    uint8_t repeat, flags;
  };
  const Case cases[] = {
      {"AttachAnim(o, \"anims/roll.baf\", 0);", "anims/roll", 0, 0x58},
      {"AttachAnim(o, \"roll.baf\", 1);", "roll", 0, 0x50},
      {"AttachAnim(o, \"roll\", 1);", "roll", 0, 0x50},
      {"AttachAnim(o, \"v1.2/roll\", 1);", "v1.2/roll", 0, 0x50},
      {"AttachAnimLooped(o, \"roll.baf\", 1);", "roll", 1, 0x50},
      {"AttachAnimLooped(o, \"anims/roll.baf\", 3);", "anims/roll", 3, 0x40},
      {"PreloadAnim(o, \"roll.baf\");", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    // All slots are emptied so that the command lands in slot 0, where the checks look, whatever
    // the case before had attached.
    for (d3_MorphSlot& slot : lod.slots) d3_ResetMorphSlot(&slot);
    run(std::string("o = GetObjectHandle(\"cask\"); ") + c.line);
    d3_MorphSlot& slot = lod.slots[0];
    // Preloading must not occupy a slot, so here the free slot is the expected result.
    if (!c.stream) {
      EXPECT_EQ(slot.stream, nullptr) << c.line;
    } else {
      ASSERT_NE(slot.stream, nullptr) << c.line;
      EXPECT_STREQ(slot.stream->name, c.stream) << c.line;
      EXPECT_EQ(slot.flags[0], c.repeat) << c.line;
      EXPECT_EQ(slot.flags[1], c.flags) << c.line;
      EXPECT_TRUE(slot.flags[2] & D3_AF_PLAYING) << c.line;
    }
    evt_KillAllScripts();
  }
  EXPECT_FALSE(ring_has("Could not find animation-file"));
  for (d3_MorphSlot& slot : lod.slots) d3_ResetMorphSlot(&slot);
  run("AttachAnimLooped(GetObjectHandle(\"cask\"), \"missing.baf\", 1);");
  EXPECT_TRUE(ring_has("AttachAnimLooped(): Could not find animation-file..."));
}

TEST_F(ObjectCommands, CameraFlightReportsMissingDummiesAndStops) {
  // Set after SetUp has installed the fakes, whose fresh log would reset it to 1. Both flights
  // still reach the hook, "nowhere" included: the message follows from the result 0, not from a
  // check of the names beforehand.
  log().along_result = 0;
  run("CameraFlight(100, \"dummy_A\", \"nowhere\"); NewCameraFlight(100, \"nowhere\", \"\", \"\", \"\", \"\", \"\");"
      " StopCameraFlight();");
  EXPECT_TRUE(ring_has("CameraFlight(): Could not find one or few dummies"));
  EXPECT_EQ(log().calls, (std::vector<std::string>{"along", "along", "stop"}));
}

TEST_F(ObjectCommands, EmittersStartWithTheDefaultsAndSettersScale) {
  run("o = GetObjectHandle(\"cask\"); e = CreateEmitter(1, o, 50, 8, \"funken\", 499, 1);"
                       " SetEmitterColor(e, 10, 20, 30, 40); SetEmitterAcceleration(e, 1000, -2000, 3);"
                       " SetEmitterFlags(e, 250, 3, 0, 1, 1, 1); SetEmitterAmplitude(e, 100, 200, 300, 400, 500);"
                       " SetEmitterTimeAndAlpha(e, 1, 2, 3, 99); TriggerEmitter(e); SetParticlePos(e, 1, 2, 3); Out(e);");
  ASSERT_EQ(log().blocks.size(), 1u);
  // 499 is 0x1F3. Its low byte 0xF3 arrives together with 0x30000, and the bit 0x100 does not
  // arrive.
  EXPECT_EQ(log().flags, std::vector<uint32_t>{0x300F3});
  EXPECT_FALSE(ring_has("invalid handle"));
  // This copy dates from the moment of creation, so the following checks see the defaults although
  // the script has long since run its setters.
  const ecmd_EmitterParams& d = log().blocks[0];
  EXPECT_EQ(d.type, 1);
  EXPECT_EQ(std::vector<float>(d.size, d.size + 3), (std::vector<float>{10.0f, 50.0f, 30.0f}));
  EXPECT_EQ(std::vector<float>(d.direction, d.direction + 3), (std::vector<float>{0.0f, 1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(d.max_trigger, 1.0f);
  EXPECT_FLOAT_EQ(d.alpha, 255.0f);
  EXPECT_EQ(std::vector<int32_t>(d.times, d.times + 3), (std::vector<int32_t>{20, 160, 180}));
  EXPECT_EQ(std::vector<uint8_t>(d.colour, d.colour + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
  EXPECT_EQ(d.flags, 0x20);
  EXPECT_EQ(d.control, 0);
  void* record = nullptr;
  ASSERT_TRUE(evt_LookupHandle(EVT_H_PARTICLES, outs().at(0), &record));
  // The live block reached through the script's handle, which carries the setters' changes.
  const ecmd_EmitterParams& p = static_cast<FakeSystem*>(record)->params;
  // The script gave 10, 20, 30, 40; the first three are stored in reverse order and the fourth
  // keeps its place.
  EXPECT_EQ(std::vector<uint8_t>(p.colour, p.colour + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
  // Acceleration is given in thousandths: 1000 becomes 1, -2000 becomes -2 and 3 becomes 0.003.
  EXPECT_FLOAT_EQ(p.acceleration[0], 1.0f);
  EXPECT_FLOAT_EQ(p.acceleration[1], -2.0f);
  EXPECT_FLOAT_EQ(p.acceleration[2], 0.003f);
  // The trigger limit is given in hundredths, so 250 becomes 2.5. The amplitudes below scale the
  // same way, 300 to 3, while times and alpha are taken as they are.
  EXPECT_FLOAT_EQ(p.max_trigger, 2.5f);
  // The default 0x20 is gone, so the setter replaces the flags instead of adding to them.
  EXPECT_EQ(p.flags, 0x03 | 0x40 | 0x80);
  EXPECT_EQ(p.control, 0x01 | 0x02);
  EXPECT_FLOAT_EQ(p.amplitude[2], 3.0f);
  EXPECT_FLOAT_EQ(p.size_amplitude, 4.0f);
  EXPECT_FLOAT_EQ(p.intensity_amplitude, 5.0f);
  EXPECT_EQ(p.times[2], 3);
  EXPECT_FLOAT_EQ(p.alpha, 99.0f);
  EXPECT_EQ(log().positions.back().z, 3.0f);
}

TEST_F(ObjectCommands, DisposedAndHostileEmitterHandlesCallNothing) {
  // The first emitter has no object and is still made. After its disposal the old handle and the
  // number 777 must be stopped before any hook, since the system's block has been freed. A count
  // of 0, a count of 100000 and the unknown object 99 each give 0, which keeps the sum in r at 0.
  run("e = CreateEmitter(0, 0, 10, 1, \"funken\", 0, 0); KillEmitter(e); KillEmitter(e);"
                       " SetEmitterSize(e, 1, 2, 3); TriggerEmitter(777); KillParticle(e);"
                       " r = CreateEmitter(0, 0, 0, 1, \"funken\", 0, 0); r = r + CreateEmitter(0, 0, 100000, 1,"
                       " \"funken\", 0, 0); r = r + CreateEmitter(0, 99, 10, 1, \"funken\", 0, 0); Out(r);");
  // Two calls in total: the second KillEmitter, the later KillParticle and the three refused
  // creations left no trace.
  EXPECT_EQ(log().calls, (std::vector<std::string>{"emitter funken", "dispose"}));
  EXPECT_TRUE(ring_has("KillEmitter: invalid handle..."));
  EXPECT_TRUE(ring_has("SetEmitterSize: invalid handle..."));
  EXPECT_TRUE(ring_has("TriggerEmitter: invalid handle..."));
  EXPECT_TRUE(ring_has("ecmd_KillParticle: invalid handle..."));
  EXPECT_TRUE(ring_has("CreateEmitter: invalid handle..."));
  EXPECT_EQ(outs(), std::vector<int32_t>{0});
}

TEST_F(ObjectCommands, BloodIsMadeAtTheObjectAndKilledByHandle) {
  // The call with object 0 makes no system, so a single entry is expected. The system made for the
  // cask is left for TearDown to free.
  run("CreateParticle(GetObjectHandle(\"cask\")); CreateParticle(0);");
  EXPECT_EQ(log().calls, std::vector<std::string>{"particles blut 100"});
  EXPECT_EQ(log().flags, std::vector<uint32_t>{0x3007F});
}

TEST(BloodStep, FallsRestartsBelowZeroAndFadesWithHeight) {
  // A fixed seed makes the random velocities the same in every run; the checks below still test
  // ranges instead of exact values.
  rnd_LocalSeed(5);
  ecmd_BloodParticle p[ECMD_BLOOD_PARTICLES];
  ecmd_BloodInit(p, ECMD_BLOOD_PARTICLES, 1000);
  for (int i = 0; i < ECMD_BLOOD_PARTICLES; ++i) {
    ASSERT_FLOAT_EQ(p[i].pos.y, 0.16f * float(i));
    ASSERT_GE(p[i].vel.x, -0.1f);
    ASSERT_LE(p[i].vel.x, 0.1f);
    ASSERT_LE(p[i].vel.y, -0.1f);
    ASSERT_GE(p[i].vel.y, -0.3f);
    // The vertical and forward speeds add up to -0.5: a particle with vel.y of -0.2 gets -0.3 in
    // z.
    ASSERT_FLOAT_EQ(p[i].vel.z, -0.5f - p[i].vel.y);
  }
  struct Case {
    float y, vy;
    uint32_t start, now;
    float want_y, want_vy;
    uint8_t alpha;
    bool restarted;
  };
  // Position moves by the old speed, and only then does the speed take on the age: in the second
  // case y goes from 50 to 49 although vy ends at -3. The last two rows surround the point where
  // alpha leaves zero: 13.4 x 1.5 - 20 = 0.1 is cut to 0, and 14 x 1.5 - 20 gives 1. The restarted
  // one has 100 x 1.5 - 20 = 130.
  const Case cases[] = {
      {50.0f, -1.0f, 1000, 1000, 49.0f, -1.0f, 53, false},  // 49 x 1.5 - 20 = 53.5
      {50.0f, -1.0f, 1000, 3000, 49.0f, -3.0f, 53, false},  // two seconds old: vy falls by 2
      {10.0f, -2.0f, 0, 0, 8.0f, -2.0f, 0, false},          // 8 x 1.5 - 20 < 0
      {0.5f, -1.0f, 0, 500, 100.0f, 0.0f, 130, true},       // below 0: back to 100
      {13.4f, 0.0f, 0, 0, 13.4f, 0.0f, 0, false},
      {14.0f, 0.0f, 0, 0, 14.0f, 0.0f, 1, false},
  };
  for (const Case& c : cases) {
    ecmd_BloodParticle q{};
    q.prev = q.pos = {0.0f, c.y, 0.0f};
    q.vel = {0.0f, c.vy, 0.0f};
    q.start = c.start;
    // Differs from the 3 passed to the step, so the two outcomes can be told apart: a restart
    // replaces the life with 3, otherwise it grows from 7.
    q.life = 7.0f;
    ecmd_BloodStep(&q, 1, c.now, 3.0f);
    EXPECT_FLOAT_EQ(q.pos.y, c.want_y) << c.y;
    EXPECT_EQ(q.alpha, c.alpha) << c.y;
    EXPECT_EQ(q.prev.y, q.pos.y) << c.y;
    if (c.restarted) {
      EXPECT_EQ(q.start, c.now);
      EXPECT_FLOAT_EQ(q.life, 3.0f);
      // The restart draws a new random speed, so only its upper bound can be checked.
      EXPECT_LE(q.vel.y, -0.1f);
    } else {
      EXPECT_FLOAT_EQ(q.vel.y, c.want_vy) << c.y;
      // Life grows by twice the age in seconds: for start 1000 and now 3000 that is 7 + 2 x 2 =
      // 11.
      EXPECT_FLOAT_EQ(q.life, 7.0f + 2.0f * float(c.now - c.start) * 0.001f) << c.y;
    }
  }
}

} // namespace
