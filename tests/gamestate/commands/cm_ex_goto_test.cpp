// Figure commands that change scenes, on a recording fake of the figure hooks and real scene
// objects: each command's action sequence compared with a golden list.
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_figures.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"

namespace cmx {
namespace {

alignas(8) char g_figure_bytes[16];
ch_Character* const kFigur = reinterpret_cast<ch_Character*>(g_figure_bytes);
std::vector<std::string> g_log;
// The place that the ch_GetLocation hook reports, and whether the figure has a cart. Tests set
// these by hand; no fake action moves the figure, so a command sees the same place from start to
// end. Scene 0 is the town, and -1 means no building or no room.
int32_t g_scene = 0, g_building = -1, g_room = -1, g_cart = 0;

// The returned handle is the line's position counted from one, so the first action gives 1 and not
// a null pointer, which ch_SetActionText would skip. It is a number in disguise and must not be
// dereferenced.
ch_Action* record(std::string line) {
  g_log.push_back(std::move(line));
  return reinterpret_cast<ch_Action*>(uintptr_t(g_log.size()));
}
// Turns a handle back into its line: handle 1 is g_log[0]. Clearing the log ends the life of all
// handles given out before; at() throws when one points past the end.
std::string& entry(ch_Action* a) { return g_log.at(size_t(reinterpret_cast<uintptr_t>(a)) - 1); }

// Fixture for the figure commands. A test sets the figure's place, fills a command record and
// calls the executor; the executor's hook calls append lines to g_log, and later calls add texts
// or an arrival point to a line already there. The finished lines are then compared in order, so
// both the choice of actions and their sequence are fixed.
class Goto : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    person = Person(2, 3);
    g_log.clear();
    // These are globals, not members, so without this reset a place or cart set by one test would
    // carry over into the next.
    g_scene = 0, g_building = -1, g_room = -1, g_cart = 0;
    d3_Hook.ch_FindByName = [](const char* name) { return std::string(name) == "sp_1002" ? kFigur : nullptr; };
    // The action code is printed as a character, the three arguments as numbers: code 56 with
    // arguments 1, 0, 0 becomes "8 1 0 0". In the golden lists the first sign of such a line is
    // therefore the code's character, not its number.
    d3_Hook.ch_AddAction = [](ch_Character*, int32_t code, int32_t a, int32_t b, int32_t c) {
      char t[64];
      snprintf(t, sizeof t, "%c %d %d %d", char(code), int(a), int(b), int(c));
      return record(t);
    };
    d3_Hook.ch_AddStandUp = [](ch_Character*) { return record("stand"); };
    d3_Hook.ch_WalkToObject = [](ch_Character*, d3_Object* o, int32_t scene) {
      return record("walk " + std::to_string(scene) + " " + o->name);
    };
    d3_Hook.ch_UseGate = [](ch_Character*, const char* from, const char* to, int32_t scene, int32_t b, int32_t r) {
      return record(std::string("gate ") + from + ">" + to + " " + std::to_string(scene) + " " + std::to_string(b) +
                    " " + std::to_string(r));
    };
    // Extends the line of an action already recorded. Either text may be null and then leaves no
    // trace; when both come in one call, " d=" stands before " l=", and the golden lists rely on
    // that order.
    d3_Hook.ch_SetActionText = [](ch_Action* a, const char* dummy, const char* label) {
      if (!a) return;
      if (dummy) entry(a) += std::string(" d=") + dummy;
      if (label) entry(a) += std::string(" l=") + label;
    };
    // Height is left out, and x and z are cut to whole numbers, so the positions chosen below are
    // small integers that print exactly.
    d3_Hook.ch_SetArrival = [](ch_Action* a, const d3_Vec3* p) {
      entry(a) += " @" + std::to_string(int(p->x)) + "," + std::to_string(int(p->z));
    };
    d3_Hook.ch_GetLocation = [](const ch_Character*, int32_t* s, int32_t* b, int32_t* r) {
      *s = g_scene, *b = g_building, *r = g_room;
    };
    d3_Hook.ch_HasCart = [](const ch_Character*) { return g_cart; };

    werk = Building(kGebWerkstatt, nullptr);
    werk_raum = Store(werk, kWerkstatt);
    ASSERT_NE(werk_raum, nullptr);
    // Same class as werk but never given a 3D object, for the case where no door position can be
    // worked out.
    kahl = Building(kGebWerkstatt, nullptr); // no 3D object
    schenke = Building(kGebSonder + 2, nullptr); // class 16: public
    ASSERT_TRUE(gm_IsOeffentlich(schenke));
    halle = Put(schenke->id, kHalle, 1);
    stube = Put(schenke->id, kRaum, 1);
    ASSERT_TRUE(halle && stube);
    // The door hangs below the building's object, so its place in the town is the sum of both: 5+1
    // and 7+2 give 6,9 here, and 20+2 and 30+3 give 22,33 for schenke. The arrival points in the
    // golden lists come from these sums.
    gm_SetGeb3DObjekt(werk, Object(0, nullptr, "geb_werk", 5, 7));
    Object(0, gm_GetGeb3DObjekt(werk), "dummy_TUER", 1, 2);
    gm_SetGeb3DObjekt(schenke, Object(0, nullptr, "geb_schenke", 20, 30));
    Object(0, gm_GetGeb3DObjekt(schenke), "dummy_TUER", 2, 3);
    // Scene numbers are handed out at run time, so the tests build their expected lines from these
    // variables. They must be above 0, or an interior could not be told from the town.
    innen = init_GetGebaeudeUniverse(schenke);
    stube_scene = init_GetObjektUniverse(stube);
    werk_scene = init_GetObjektUniverse(werk_raum);
    ASSERT_GT(innen, 0);
    ASSERT_GT(stube_scene, 0);
    ASSERT_GT(werk_scene, 0);
    for (const char* n : {"dummy_TRANSPORTER_ENTRY", "dummy_EINGANG", "dummy_TRANSPORTER"}) Object(innen, nullptr, n, 0, 0);
    Object(werk_scene, nullptr, "dummy_EINGANG", 0, 0);
    g_log.clear();
  }
  void TearDown() override {
    d3_ResetHooks();
    init_ResetSceneSlots();
    Model::TearDown();
  }
  // A dummy in a universe (below the parent when given), at (x, 0, z) from it.
  d3_Object* Object(int32_t scene, d3_Object* parent, const char* name, float x, float z) {
    // The current universe is global state: it is switched before the object is spawned and set
    // back to the town at the end, so that callers can go on without restoring it themselves.
    d3_Hook.d3_SetUniverse(scene, true);
    d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
    d3_SetObjectPos3f(o, x, 0, z);
    d3_LinkObject(parent, o);
    d3_Hook.d3_SetUniverse(0, true);
    return o;
  }
  std::string S(int32_t v) const { return std::to_string(v); }
  // Runs one type 53 command and returns the slot's state. With no_room set to 1 the figure is to
  // stop at the door even if a room is named. The fixed label "L" shows in each golden line
  // whether the executor labelled that action.
  int Goto53(int32_t building, int32_t room, int no_room, const char* dummy = "") {
    cm_Command c;
    cm_ClearCommand(&c, 53);
    cm_Put32(&c, CM_FIG_PERSON, person->id);
    cm_Put32(&c, CM_FIG_GEBAEUDE, building);
    cm_Put32(&c, CM_FIG_RAUM, room);
    cm_Put8(&c, CM_GOTO_OHNE_RAUM, uint8_t(no_room));
    cm_PutText(&c, CM_GOTO_DUMMY, dummy, CM_FIG_DUMMY_LEN);
    cm_PutText(&c, CM_GOTO_LABEL, "L", CM_GOTO_LABEL_LEN);
    // The slot starts as failed, so a result of CM_STATE_DONE can only have been written by the
    // executor. The log is emptied just before the call and afterwards holds this command's
    // actions alone.
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    g_log.clear();
    cm_ExChrGotoBuilding(&c, &s);
    return s.state;
  }
  gm_Character* person = nullptr;
  gm_GebaeudeInst *werk = nullptr, *kahl = nullptr, *schenke = nullptr;
  gm_ObjektInst *werk_raum = nullptr, *halle = nullptr, *stube = nullptr;
  int32_t innen = -1, stube_scene = -1, werk_scene = -1;
};

using Lines = std::vector<std::string>;

// The figure starts in the town. Entering takes five actions: the walk to the door, the "3" line
// with scene, building and room between "8 0 0 0" and "8 1 0 0", and a closing "9" line for the
// new scene. The second call ends at the door because of no_room; the third names no room, so it
// also stays in the town but still gets the closing "9 0 0 0".
TEST_F(Goto, FromTheTownIntoAWorkshopRoomAndOnlyToItsDoor) {
  EXPECT_EQ(Goto53(werk->id, werk_raum->id, 0), CM_STATE_DONE);
  const std::string W = S(werk->id), R = S(werk_raum->id), WS = S(werk_scene);
  EXPECT_EQ(g_log, (Lines{"walk 0 dummy_TUER l=L", "8 0 0 0 l=L", "3 " + WS + " " + W + " " + R + " l=L", "8 1 0 0 l=L",
                          "9 " + WS + " 0 0 l=L"}));
  EXPECT_EQ(Goto53(werk->id, werk_raum->id, 1), CM_STATE_DONE);
  EXPECT_EQ(g_log, (Lines{"walk 0 dummy_TUER l=L"}));
  EXPECT_EQ(Goto53(werk->id, CM_ID_NONE, 0), CM_STATE_DONE);
  EXPECT_EQ(g_log, (Lines{"walk 0 dummy_TUER l=L", "9 0 0 0 l=L"}));
}

// No walk to the town door is expected, as the figure's building is already the target. In the
// workshop the change of scene remains; in the public building a single gate action leads from the
// hall to the other room.
TEST_F(Goto, IntoTheBuildingItIsInOnlyChoosesTheRoom) {
  g_building = werk->id;
  g_scene = werk_scene;
  EXPECT_EQ(Goto53(werk->id, werk_raum->id, 0), CM_STATE_DONE);
  const std::string WS = S(werk_scene);
  EXPECT_EQ(g_log, (Lines{"8 0 0 0 l=L", "3 " + WS + " " + S(werk->id) + " " + S(werk_raum->id) + " l=L", "8 1 0 0 l=L",
                          "9 " + WS + " 0 0 l=L"}));
  g_building = schenke->id;
  g_room = halle->id;
  EXPECT_EQ(Goto53(schenke->id, stube->id, 0), CM_STATE_DONE);
  EXPECT_EQ(g_log, (Lines{"gate dummy_EINGANG>dummy_gate_ob_STUBE " + S(stube_scene) + " " + S(schenke->id) + " " +
                          S(stube->id) + " l=L"}));
}

// The command names no room, yet the "3" line carries the hall's id: the executor picks the hall
// itself. The cart changes only the last walk, to dummy_TRANSPORTER instead of dummy_EINGANG.
TEST_F(Goto, IntoAPublicBuildingWithAndWithoutACart) {
  const std::string I = S(innen), P = S(schenke->id), H = S(halle->id);
  for (int cart : {0, 1}) {
    g_cart = cart;
    EXPECT_EQ(Goto53(schenke->id, CM_ID_NONE, 0), CM_STATE_DONE);
    EXPECT_EQ(g_log, (Lines{"walk 0 dummy_TUER l=L", "8 0 0 0 l=L", "3 " + I + " " + P + " " + H +
                                                                        " d=dummy_TRANSPORTER_ENTRY l=L",
                            "8 1 0 0 l=L",
                            "walk " + I + (cart ? " dummy_TRANSPORTER l=L" : " dummy_EINGANG l=L")}))
        << cart;
  }
}

// Leaving goes in stages: through the gate into the hall, to the transporter entry, then to scene
// 0 with building and room -1. The arrival 22,33 is the tavern's door, 20+2 and 30+3, from where
// the figure walks to the workshop's door.
TEST_F(Goto, OutOfAPublicRoomThroughTheTransporter) {
  g_building = schenke->id;
  g_room = stube->id;
  g_scene = stube_scene;
  EXPECT_EQ(Goto53(werk->id, CM_ID_NONE, 1), CM_STATE_DONE);
  const std::string I = S(innen);
  EXPECT_EQ(g_log, (Lines{"gate dummy_gate_ob_STUBE>dummy_gate_ob_AUSSEN_RAUM " + I + " " + S(schenke->id) + " " +
                              S(halle->id) + " l=L",
                          "walk " + I + " dummy_TRANSPORTER_ENTRY l=L", "8 0 0 0 l=L", "3 0 -1 -1 l=L @22,33",
                          "8 1 0 0 l=L", "walk 0 dummy_TUER l=L"}));
}

// Without a 3D object there is no door position to compute, so the "3" line names dummy_TUER in
// place of an "@" point. The walk out uses the scene the figure reports, here werk_scene, although
// its building is kahl.
TEST_F(Goto, OutOfAWorkshopWithoutA3DObject) {
  g_building = kahl->id;
  g_scene = werk_scene;
  EXPECT_EQ(Goto53(werk->id, CM_ID_NONE, 1), CM_STATE_DONE);
  EXPECT_EQ(g_log, (Lines{"stand l=L", "walk " + S(werk_scene) + " dummy_EINGANG l=L", "8 0 0 0 l=L",
                          "3 0 -1 -1 d=dummy_TUER l=L", "8 1 0 0 l=L", "walk 0 dummy_TUER l=L"}));
  EXPECT_EQ(Goto53(123456, CM_ID_NONE, 1), CM_STATE_FAILED); // no such building
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Goto, MoveIntoAScene) {
  // Returns the slot's kind, which starts at 0; the 2 for an unknown building and the 3 for an
  // unknown room below are thus set by the executor.
  auto move = [&](int32_t building, int32_t room, const char* dummy) {
    cm_Command c;
    cm_ClearCommand(&c, 48);
    cm_Put32(&c, CM_FIG_PERSON, person->id);
    cm_Put32(&c, CM_FIG_GEBAEUDE, building);
    cm_Put32(&c, CM_FIG_RAUM, room);
    cm_PutText(&c, CM_FIG_DUMMY, dummy, CM_FIG_DUMMY_LEN);
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    g_log.clear();
    cm_ExChrMoveToUniverse(&c, &s);
    return s.kind;
  };
  move(werk->id, werk_raum->id, "dummy_EINGANG");
  EXPECT_EQ(g_log, (Lines{"8 0 0 0", "3 " + S(werk_scene) + " " + S(werk->id) + " " + S(werk_raum->id) + " d=dummy_EINGANG",
                          "8 1 0 0"}));
  move(schenke->id, halle->id, "dummy_EINGANG"); // a public building's hall: its interior
  EXPECT_EQ(g_log, (Lines{"8 0 0 0", "3 " + S(innen) + " " + S(schenke->id) + " " + S(halle->id) + " d=dummy_EINGANG",
                          "8 1 0 0"}));
  // The command falls back to scene 0, drops building and room to -1 and turns the named door into
  // a point: 5+1 and 7+2 give 6,9.
  gm_ObjektInst* werk_halle = Put(werk->id, kHalle, 1);
  move(werk->id, werk_halle->id, "dummy_TUER"); // a non-public building's hall: the town
  EXPECT_EQ(g_log, (Lines{"8 0 0 0", "3 0 -1 -1 @6,9", "8 1 0 0"}));
  EXPECT_EQ(move(123456, -1, ""), 2);
  EXPECT_EQ(move(werk->id, 999999, ""), 3);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Goto, WalkToADummyAndPassAGate) {
  auto walk = [&](int32_t building, int32_t object, const char* dummy) {
    cm_Command c;
    cm_ClearCommand(&c, 47);
    cm_Put32(&c, CM_FIG_PERSON, person->id);
    cm_Put32(&c, CM_FIG_GEBAEUDE, building);
    cm_Put32(&c, CM_FIG_OBJEKT, object);
    cm_PutText(&c, CM_FIG_DUMMY, dummy, CM_FIG_DUMMY_LEN);
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    g_log.clear();
    cm_ExChrWalkToDummy(&c, &s);
    return std::make_pair(int(s.state), int(s.kind));
  };
  // The interior has to be inflated before a figure can walk in it; a deflated scene is refused
  // with kind 3, as the table below shows for stube.
  init_SetDeflated(innen, false);
  EXPECT_EQ(walk(schenke->id, -1, "dummy_EINGANG"), std::make_pair(int(CM_STATE_DONE), 0));
  EXPECT_EQ(g_log, (Lines{"stand", "walk " + S(innen) + " dummy_EINGANG l=cm_ExChrWalkToDummy"}));
  // With no building, no object and an empty dummy there is no target, and the command still
  // succeeds: the figure stands up and gets "9 0 0 0".
  EXPECT_EQ(walk(-1, -1, ""), std::make_pair(int(CM_STATE_DONE), 0));
  EXPECT_EQ(g_log, (Lines{"stand", "9 0 0 0"}));
  // Kind 2 covers an unknown building as well as an unknown object, 3 a deflated scene and 4 a
  // dummy missing from the scene. Each must be found out before the first action, so the log stays
  // empty.
  struct Fail {
    int32_t building, object;
    const char* dummy;
    int kind;
  } fails[] = {{123456, -1, "", 2}, {-1, 999999, "", 2}, {-1, stube->id, "", 3}, {schenke->id, -1, "dummy_NIRGENDS", 4}};
  init_SetDeflated(stube_scene, true);
  for (const Fail& f : fails) {
    EXPECT_EQ(walk(f.building, f.object, f.dummy), std::make_pair(int(CM_STATE_FAILED), f.kind)) << f.kind;
    EXPECT_TRUE(g_log.empty());
  }

  // Passes a null slot, which the executor must accept, so the log is the only sign of what
  // happened.
  auto gate = [&](int32_t room) {
    cm_Command c;
    cm_ClearCommand(&c, 54);
    cm_Put32(&c, CM_FIG_PERSON, person->id);
    cm_Put32(&c, CM_FIG_GEBAEUDE, schenke->id);
    cm_Put32(&c, CM_FIG_RAUM, room);
    g_log.clear();
    cm_ExChrUseGate(&c, nullptr);
  };
  // A figure in the building but in no room starts from dummy_gate_ob_AUSSEN_RAUM, the same gate
  // that leads to the hall on the way back.
  g_building = schenke->id;
  g_room = -1;
  gate(stube->id);
  EXPECT_EQ(g_log, (Lines{"gate dummy_gate_ob_AUSSEN_RAUM>dummy_gate_ob_STUBE " + S(stube_scene) + " " + S(schenke->id) +
                          " " + S(stube->id)}));
  g_room = stube->id;
  gate(halle->id);
  EXPECT_EQ(g_log, (Lines{"gate dummy_gate_ob_STUBE>dummy_gate_ob_AUSSEN_RAUM " + S(innen) + " " + S(schenke->id) + " " +
                          S(halle->id)}));
  gate(999999);
  EXPECT_TRUE(g_log.empty());
}

// Records of any bytes through the scene-changing types with the figure present.
TEST_F(Goto, PeerRecordsOfAnyBytesStayInsideTheirFields) {
  uint32_t x = 7;
  for (int fill = 0; fill < 3; ++fill)
    for (int round = 0; round < 30; ++round)
      for (uint8_t type : {47, 48, 53, 54}) {
        cm_Command cmd;
        cm_ClearCommand(&cmd, type);
        // The three fills are all zero, all 0xff and a fixed stream that repeats exactly on each
        // run. Seed 7 gives 3429651764 after wrapping at 32 bits, and its bits 16 to 23 make the
        // first byte 108.
        for (uint8_t& b : cmd.payload)
          b = fill == 0 ? 0 : fill == 1 ? 0xff : uint8_t((x = x * 1103515245u + 12345u) >> 16);
        // Written after the fill, so the record names a real person and gets beyond the figure
        // lookup. Two rounds in three also name a real building; the others keep whatever the fill
        // left.
        cm_Put32(&cmd, CM_FIG_PERSON, person->id);
        if (round % 3 == 1) cm_Put32(&cmd, CM_FIG_GEBAEUDE, schenke->id);
        if (round % 3 == 2) cm_Put32(&cmd, CM_FIG_GEBAEUDE, werk->id);
        // The figure's own place is taken from the payload too, so the executors also meet
        // buildings, rooms and scenes that may not exist.
        g_building = round % 2 ? schenke->id : int32_t(cm_Get32(&cmd, 40));
        g_room = int32_t(cm_Get32(&cmd, 44));
        g_scene = int32_t(cm_Get32(&cmd, 48));
        cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
        cm_ExecTable[type](&cmd, nullptr);
        cm_ExecTable[type](&cmd, &slot);
        // Clearing waits until both calls are over, because action handles are positions in this
        // log.
        g_log.clear();
      }
}

} // namespace
} // namespace cmx
