// Figure commands on a recording fake of the figure hooks: the operation each type makes, a
// missing figure, and peer records of any bytes.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_figures.h"
#include "gamestate/gm_character.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"

namespace cmx {
namespace {

// A coordinate as the recorder keeps it; a peer's bytes may give any float.
int32_t whole(float v) { return v > -2e9f && v < 2e9f ? int32_t(v) : INT32_MIN; }

// One recorded hook call. The meaning of the numbers depends on op: code, x and y for an action;
// x, z and the relight flag for a position; the loop count in a for an animation.
struct Call {
  std::string op;
  int32_t a, b, c;
  std::string text;
  // The defaulted comparison lets EXPECT_EQ compare whole lists of calls, including their order
  // and number.
  bool operator==(const Call&) const = default;
};

ch_Character g_figure{}; // a zeroed record: the executors only read its fields
ch_Character* const kFigur = &g_figure;
std::string g_name; // the one figure's name
std::vector<Call> g_calls;

// Replaces the figure hooks with recorders. The lambdas capture nothing, so what they look up and
// what they record has to live in the globals above, and SetUp must renew both for each test.
class Figures : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    person = Person(2, 3);
    g_name = "sp_1002";
    g_calls.clear();
    // A lookup succeeds only for the name in g_name. The person sits in slot 2 and has the id
    // 1002, so he has a figure while g_name is sp_1002 and lacks one as soon as a test changes it.
    d3_Hook.ch_FindByName = [](const char* name) { return name && g_name == name ? kFigur : nullptr; };
    d3_Hook.ch_AddAction = [](ch_Character* f, int32_t code, int32_t x, int32_t y, int32_t) -> ch_Action* {
      EXPECT_EQ(f, kFigur);
      g_calls.push_back({"action", code, x, y, ""});
      return nullptr;
    };
    d3_Hook.ch_AbortActions = [](ch_Character*) { g_calls.push_back({"abort", 0, 0, 0, ""}); };
    // The height is not recorded, so a wrong y would go unnoticed here.
    d3_Hook.ch_SetPosition = [](ch_Character*, const d3_Vec3* p, int32_t relight) {
      g_calls.push_back({"position", whole(p->x), whole(p->z), relight, ""});
    };
    d3_Hook.ch_AddPlayAnim = [](ch_Character*, const char* anim, int32_t loops) {
      g_calls.push_back({"anim", loops, 0, 0, anim});
      return int32_t(1);
    };
    d3_Hook.ch_Delete = [](ch_Character*) {
      g_calls.push_back({"delete", 0, 0, 0, ""});
      return int32_t(1);
    };
  }
  void TearDown() override {
    // The hooks are reset before the base takes the model down, so that its cleanup does not run
    // into the recorders.
    d3_ResetHooks();
    Model::TearDown();
  }
  gm_Character* person = nullptr;
};

TEST_F(Figures, EachTypeMakesItsOperation) {
  // In want_state, CM_STATE_FAILED is also what the slot starts with. For the types that expect
  // it, the recorded call is what shows the work was done.
  struct Case {
    uint8_t type;
    void (*fill)(cm_Command*);
    int want_state;
    std::vector<Call> want;
  } cases[] = {
      {46, [](cm_Command* c) { cm_Put32(c, CM_FIG_X, 7), cm_Put32(c, CM_FIG_Y, 9), cm_Put32(c, CM_FIG_SCENE, 3); },
       CM_STATE_FAILED, {{"action", '-', 7, 9, ""}}},
      {49, [](cm_Command*) {}, CM_STATE_FAILED, {{"abort", 0, 0, 0, ""}}},
      {50, [](cm_Command* c) { cm_PutFloat(c, CM_FIG_POS, 4.0f), cm_PutFloat(c, CM_FIG_POS + 8, -6.0f); },
       CM_STATE_FAILED, {{"position", 4, -6, 1, ""}}},
      {51, [](cm_Command* c) { cm_Put32(c, CM_FIG_RICHTUNG, 1); }, CM_STATE_FAILED, {{"action", '8', 1, 0, ""}}},
      {55, [](cm_Command* c) {
         cm_PutText(c, CM_FIG_ANIM, "sitzend/trinken", CM_FIG_ANIM_LEN);
         cm_Put8(c, CM_FIG_ANZAHL, 3);
       }, CM_STATE_FAILED, {{"anim", 3, 0, 0, "sitzend/trinken"}}},
      {52, [](cm_Command*) {}, CM_STATE_FAILED, {}}, // no building: no figure placed
      {77, [](cm_Command*) {}, CM_STATE_DONE, {}},
      {87, [](cm_Command*) {}, CM_STATE_DONE, {{"delete", 0, 0, 0, ""}}},
  };
  for (const Case& k : cases) {
    for (bool with_figure : {true, false}) {
      g_calls.clear();
      // Renaming the one known figure makes the lookup by sp_1002 miss, which plays the case of a
      // person without a figure.
      g_name = with_figure ? "sp_1002" : "sp_1003";
      cm_Command c;
      cm_ClearCommand(&c, k.type);
      cm_Put32(&c, CM_FIG_PERSON, person->id);
      k.fill(&c);
      cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
      // The executor is called straight from the table, with no queue and no validator before it,
      // so it has to cope with the missing figure by itself.
      cm_ExecTable[k.type](&c, &s);
      if (with_figure) {
        EXPECT_EQ(g_calls, k.want) << int(k.type);
        EXPECT_EQ(s.state, k.want_state) << int(k.type);
      } else {
        EXPECT_TRUE(g_calls.empty()) << int(k.type);
        // Type 77 reports success with or without a figure; type 87 does so only when it had one
        // to delete.
        EXPECT_EQ(s.state, k.type == 77 ? CM_STATE_DONE : CM_STATE_FAILED) << int(k.type);
      }
    }
  }
}

TEST_F(Figures, RemovingClearsThePersonsFigure) {
  gm_SetCharFigur(person, kFigur);
  cm_Command c;
  cm_ClearCommand(&c, 87);
  cm_Put32(&c, CM_FIG_PERSON, person->id);
  cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
  cm_ExRemoveFigur(&c, &s);
  EXPECT_EQ(gm_GetCharFigur(person), nullptr);
  // The stored field is checked along with the getter, because a getter could also answer null for
  // a stale handle.
  EXPECT_EQ(+person->figur, 0u);
}

TEST_F(Figures, GroupNamesGiveModelAndAnimationSet) {
  // The model is the part before the first underscore, and the set runs from there to the next
  // underscore or the end: mann_BAUER_01 gives mann and BAUER. A leading underscore gives an empty
  // model but still counts as named. Without an underscore both results are empty.
  struct Case {
    const char* group;
    bool named;
    const char* model;
    const char* set;
  } cases[] = {{"mann_BAUER_01", true, "mann", "BAUER"}, {"frau_MAGD", true, "frau", "MAGD"},
               {"kind", false, "", ""}, {"_x_", true, "", "x"}, {"", false, "", ""}};
  for (const Case& c : cases) {
    // The buffers are left unset on purpose: the empty strings expected for an unnamed group have
    // to be written by the function.
    char model[33], set[33];
    EXPECT_EQ(cm_SplitGruppenName(c.group, model, sizeof model, set, sizeof set), c.named) << c.group;
    EXPECT_STREQ(model, c.model);
    EXPECT_STREQ(set, c.set);
  }
}

// A figure without a 3D object, or a group that does not load, changes nothing.
TEST_F(Figures, AGroupThatCannotBeMadeChangesNothing) {
  // Static, because the hook lambdas below capture nothing. Statics outlive the test body, hence
  // the fresh values assigned right after.
  static d3_Object* body = nullptr;
  static int replaced = 0;
  body = nullptr;
  replaced = 0;
  d3_Hook.ch_GetLocation = [](const ch_Character*, int32_t* s, int32_t* b, int32_t* r) { *s = 0, *b = -1, *r = -1; };
  d3_Hook.ch_GetObject = [](ch_Character*) { return body; };
  d3_Hook.ch_SetObject = [](ch_Character*, d3_Object*) { ++replaced; };
  auto play = [&](const char* group) {
    cm_Command c;
    cm_ClearCommand(&c, 62);
    cm_Put32(&c, CM_FIG_PERSON, person->id);
    cm_PutText(&c, CM_FIG_GRUPPE, group, CM_FIG_GRUPPE_LEN);
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    cm_ExSetObjektGruppe(&c, &s);
    return s;
  };
  // body is still null, so the figure is found but has no 3D object. The slot names a character as
  // its result kind even though the command fails.
  cm_RequestSlot s = play("mann_BAUER");
  EXPECT_EQ(s.state, CM_STATE_FAILED);
  EXPECT_EQ(s.kind, CM_RESULT_CHARACTER);
  // Now there is an object to replace, and only the group is missing. The old object must still be
  // found by its name afterwards, so it may not be given up before the new one is loaded.
  body = SpawnObject(D3_TYPE_DUMMY, "sp_1002");
  d3_LinkRoot(body);
  play("gibt_es_nicht");
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(d3_FindObject(nullptr, 0xffffffffu, "sp_1002", nullptr), body);
}

// Records of all zero bytes, all 0xff and a pseudo-random stream with the figure present: the
// animation name stays inside its field and is terminated.
TEST_F(Figures, PeerRecordsOfAnyBytesStayInsideTheirFields) {
  // Takes the place of the recorder from SetUp and checks the length of the name at the moment it
  // is handed over.
  d3_Hook.ch_AddPlayAnim = [](ch_Character*, const char* anim, int32_t) {
    EXPECT_LE(std::strlen(anim), size_t(CM_FIG_ANIM_LEN));
    return int32_t(1);
  };
  // The fixed seed makes the stream the same in each run, so a failure can be repeated.
  uint32_t x = 99;
  for (int fill = 0; fill < 3; ++fill)
    for (int round = 0; round < 20; ++round)
      for (uint8_t type : {46, 49, 50, 51, 52, 55, 62, 77, 87}) {
        cm_Command cmd;
        cm_ClearCommand(&cmd, type);
        for (uint8_t& b : cmd.payload)
          b = fill == 0 ? 0 : fill == 1 ? 0xff : uint8_t((x = x * 1103515245u + 12345u) >> 16);
        // Odd rounds name the real person, so the executors get past the lookup and work on the
        // remaining bytes. Even rounds leave the id to the fill as well.
        if (round % 2) cm_Put32(&cmd, CM_FIG_PERSON, person->id);
        cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
        // An executor must also run without a slot to report to, so each record is played both
        // ways.
        cm_ExecTable[type](&cmd, nullptr);
        cm_ExecTable[type](&cmd, &slot);
      }
}

// A position from a peer that is not a finite number does not reach the figure; a building
// to be placed at one is not made.
TEST_F(Figures, APositionThatIsNotFiniteMovesNothingAndPlacesNoBuilding) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis)
    for (float bad : {nan, inf, -inf}) {
      g_calls.clear();
      cm_Command c;
      cm_ClearCommand(&c, 50);
      cm_Put32(&c, CM_FIG_PERSON, person->id);
      // One coordinate at a time is bad, so a check of x alone would not pass.
      cm_PutFloat(&c, CM_FIG_POS + 4 * axis, bad);
      cm_ExecTable[50](&c, nullptr);
      EXPECT_TRUE(g_calls.empty()) << axis;
    }
  // The id counter would move if a building were made and then given up again, which the failed
  // state alone would not tell.
  const int32_t before = gm_IdCounter;
  // Each of the four offsets gets the NaN in a fresh command, so each needs its own check.
  for (int at : {25, 33, 41, 49}) {
    cm_Command c;
    cm_ClearCommand(&c, 76);
    cm_Put32(&c, 16, person->id);
    cm_Put8(&c, 24, uint8_t(kGebSonder));
    cm_PutFloat(&c, at, nan);
    cm_RequestSlot s{CM_STATE_FAILED, 0, 0, 0};
    cm_ExecTable[76](&c, &s);
    EXPECT_EQ(s.state, CM_STATE_FAILED) << at;
  }
  EXPECT_EQ(gm_IdCounter, before);
  cm_Command c; // the same command at a finite place makes the building
  cm_ClearCommand(&c, 76);
  cm_Put32(&c, 16, person->id);
  cm_Put8(&c, 24, uint8_t(kGebSonder));
  cm_RequestSlot s{CM_STATE_FAILED, 0, 0, 0};
  cm_ExecTable[76](&c, &s);
  // Person and prototype are the same as above, so the refusals came from the NaN alone.
  EXPECT_EQ(s.state, CM_STATE_DONE);
}

} // namespace
} // namespace cmx
