// Plant and regulars'-table commands: a garden's plants reserved, released, planted and
// cleared through type 44; members joining, leaving and cleared through type 84; peer records
// of any bytes through both.
#include <cstring>
#include <utility>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_town.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"

namespace cmx {
namespace {

// Two kinds the plant table knows; the tests below use 7 and -5 as kinds it does not.
constexpr int kTanne = 439, kEiche = 441;

// A garden with an owner and its plant map. Play runs the executor directly for exact control over
// the record, and the tests then look into the map itself, which points at the live cells and so
// shows each change at once.
class Garden : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    owner = Person(2, 3);
    garten = Building(kGebGarten, owner);
    ASSERT_NE(garten, nullptr);
    map = init_PflanzenMap(gm_GetPlantMap(garten));
    ASSERT_NE(map, nullptr);
  }
  // Kind, set and serial together choose the action: set 1 reserves for the serial, set 0 with
  // serial -1 plants, set 0 with another serial releases, and kind 0 clears. Values are cut to the
  // field's width, so a kind of -5 is stored as 65531.
  cm_Command Cmd(int32_t garden, int x, int y, int kind, int set, int32_t serial) {
    cm_Command c;
    cm_ClearCommand(&c, 44);
    cm_Put32(&c, CM_PFLANZE_GARTEN, garden);
    cm_Put8(&c, CM_PFLANZE_X, uint8_t(x));
    cm_Put8(&c, CM_PFLANZE_Y, uint8_t(y));
    cm_Put16(&c, CM_PFLANZE_KIND, uint16_t(kind));
    cm_Put8(&c, CM_PFLANZE_SETZEN, uint8_t(set));
    cm_Put32(&c, CM_PFLANZE_ID, serial);
    return c;
  }
  // The executor's slot after one command on this garden.
  cm_RequestSlot Play(int x, int y, int kind, int set, int32_t serial, int32_t garden = 0) {
    // A garden of 0 means the fixture's own, so id 0 itself cannot be tried through this helper;
    // -1 and unknown ids pass through unchanged.
    cm_Command c = Cmd(garden ? garden : garten->id, x, y, kind, set, serial);
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    cm_ExSetPflanze(&c, &s);
    return s;
  }
  gm_Character* owner = nullptr;
  gm_GebaeudeInst* garten = nullptr;
  init_Pflanze* map = nullptr;
};

// Goes the whole way from request to result instead of calling the executor. The new plant takes
// the counter's value 40 and moves it on to 41, and the result is a reference from which the
// plant's id can be recovered.
TEST_F(Garden, PlantingThroughTheLayerTakesTheCounterAndTheOwner) {
  init_PflanzenId = 40;
  int32_t slot = cm_RequestSetPflanze(garten->id, 10, 10, kTanne, 0, -1);
  ASSERT_EQ(Run(slot), CM_STATE_DONE);
  init_Pflanze* fir = init_FindPflanzeAt(map, 10, 10);
  ASSERT_NE(fir, nullptr);
  // The unary plus makes a temporary copy, so the test macro's reference parameter binds to that
  // and not to the struct's field.
  EXPECT_EQ(+fir->id, 40);
  EXPECT_EQ(+fir->kept, +garten->id);
  EXPECT_EQ(cm_GetRequestResult(slot), uint32_t(gm_FindPlantRef(40)));
  EXPECT_EQ(gm_PlantIdFromRef(cm_GetRequestResult(slot)), 40);
  EXPECT_EQ(init_PflanzenId, 41);
}

TEST_F(Garden, ReservingReleasingAndClearing) {
  ASSERT_EQ(Play(10, 10, kTanne, 0, -1).state, CM_STATE_DONE);
  init_Pflanze* fir = init_FindPflanzeAt(map, 10, 10);
  ASSERT_NE(fir, nullptr);
  const int32_t id = fir->id;
  // The steps build on each other and must keep their order: the reservation for 77 is what makes
  // 78 fail, and only the later release with 77 frees the plant. A release with the wrong serial
  // still reports success but leaves the link at 77.
  struct Step {
    int x, kind, set;
    int32_t serial;
    int want_state;
    int32_t want_link;
    uint8_t want_stage;
  } steps[] = {
      {12, kTanne, 0, -1, CM_STATE_FAILED, -1, 1},      // covered by the fir
      {10, kTanne, 1, 77, CM_STATE_DONE, 77, 1},        // reserved for serial 77
      {10, kTanne, 1, 78, CM_STATE_FAILED, 77, 1},      // already reserved
      {10, kTanne, 0, 78, CM_STATE_DONE, 77, 1},        // a wrong serial releases nothing
      {10, kTanne, 0, 77, CM_STATE_DONE, -1, 1},        // released
      {10, 0, 0, -1, CM_STATE_DONE, -1, INIT_PFLANZE_FREI}, // cleared
  };
  for (const Step& s : steps) {
    cm_RequestSlot slot = Play(s.x, 10, s.kind, s.set, s.serial);
    EXPECT_EQ(slot.state, s.want_state) << s.x << " " << s.set << " " << s.serial;
    EXPECT_EQ(slot.kind, CM_RESULT_PFLANZE);
    EXPECT_EQ(+fir->link, s.want_link) << s.serial;
    EXPECT_EQ(+fir->stage, s.want_stage) << s.serial;
    // The id must survive reserving and releasing; once the cell is cleared it is no longer
    // compared.
    if (s.want_stage != INIT_PFLANZE_FREI) { EXPECT_EQ(+fir->id, id); }
  }
  EXPECT_EQ(+Play(13, 10, kTanne, 0, 5).result, 0u); // releasing an empty cell names no plant
  EXPECT_EQ(Play(13, 10, kTanne, 1, 5).state, CM_STATE_FAILED); // nothing to reserve
  EXPECT_EQ(init_FindPflanzeAt(map, 13, 10), nullptr);
}

TEST_F(Garden, OnlyAGardenWithAMapAndAKnownKind) {
  gm_GebaeudeInst* werkstatt = Building(kGebWerkstatt, owner);
  // The first three cases have no usable garden, the last two use the fixture's garden with an
  // unknown kind. In all of them the slot's kind is still set and the result is 0, so a caller can
  // tell which command failed.
  struct Case {
    int32_t garden;
    int kind;
  } cases[] = {{werkstatt->id, kTanne}, {-1, kTanne}, {123456, kTanne}, {0, 7}, {0, -5}};
  for (const Case& c : cases) {
    cm_RequestSlot s = Play(3, 3, c.kind, 0, -1, c.garden);
    EXPECT_EQ(s.state, CM_STATE_FAILED) << c.garden << " " << c.kind;
    EXPECT_EQ(s.kind, CM_RESULT_PFLANZE);
    EXPECT_EQ(+s.result, 0u);
  }
  EXPECT_EQ(init_FindPflanzeAt(map, 3, 3), nullptr);
  // The class word names another slot: the map is not reached.
  gm_SetInt32(garten->klassen_daten, 8, gm_GebaeudeSlot(werkstatt) + 1);
  EXPECT_EQ(Play(3, 3, kTanne, 0, -1).state, CM_STATE_FAILED);
}

TEST_F(Garden, GrowthShowsInTheChecksumButNotTheGroupHandle) {
  ASSERT_EQ(Play(20, 20, kEiche, 0, -1).state, CM_STATE_DONE);
  // Computes all parts of the state checksum and keeps the one for plants, so changes elsewhere do
  // not matter.
  auto part = [] {
    uint32_t parts[GM_CRC_TEILE];
    gm_StateCrcParts(parts);
    return parts[GM_CRC_PFLANZEN];
  };
  uint32_t before = part();
  init_Pflanze* oak = init_FindPflanzeAt(map, 20, 20);
  oak->object = 0x1234; // a handle that names no place is never used
  EXPECT_EQ(part(), before);
  EXPECT_EQ(init_GetPflanzenObjekt(oak), nullptr);
  // One round of growth takes the new oak from stage 1 to 2, and unlike the handle above this must
  // alter the checksum.
  init_GrowAllPflanzen();
  EXPECT_EQ(+oak->stage, 2);
  EXPECT_NE(part(), before);
}

// A tavern with a regulars' table of four members' slots.
class Tisch : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    wirt = Person(2, 3);
    // One guest more than the table has places, so that the fifth join meets a full table.
    for (int i = 0; i < 5; ++i) gast[i] = Person(uint16_t(10 + i), 3);
    taverne = Building(kGebWerkstatt, wirt);
    tisch = Put(taverne->id, GM_STAMMTISCH, 1);
    ASSERT_NE(tisch, nullptr);
    // A free place holds -1, so all must be set before the first join. The ids lie four bytes
    // apart from GM_STAMMTISCH_ID; place 2 is at offset 8 from there.
    for (int i = 0; i < GM_STAMMTISCH_IDS; ++i) gm_SetInt32(tisch->class_data, GM_STAMMTISCH_ID + 4 * i, -1);
  }
  // The array type accepts only literals of four letters plus the closing zero, so a code of
  // another length does not compile. A null person is sent as -1.
  cm_Command Cmd(const char (&code)[5], const gm_Character* p) const {
    cm_Command c;
    cm_ClearCommand(&c, 84);
    cm_Put32(&c, CM_TISCH_CODE, int32_t(cm_FourCC(code)));
    cm_Put32(&c, CM_TISCH_PERSON, p ? p->id : -1);
    cm_Put32(&c, CM_TISCH_GEBAEUDE, taverne->id);
    return c;
  }
  // Validator (0 accepts) and executor's slot state.
  std::pair<int, int> Play(const char (&code)[5], const gm_Character* p) {
    // The validator has to run first, since the executor changes the table: after a successful
    // join it would reject the same record as a duplicate. The executor runs even after a
    // rejection, to show that it refuses by itself.
    cm_Command c = Cmd(code, p);
    int valid = cm_ValidateStammtisch(&c);
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    cm_ExStammtisch(&c, &s);
    return {valid, s.state};
  }
  int32_t Member(int i) const { return gm_GetInt32(tisch->class_data, GM_STAMMTISCH_ID + 4 * i); }
  gm_Character* wirt = nullptr;
  gm_Character* gast[5] = {};
  gm_GebaeudeInst* taverne = nullptr;
  gm_ObjektInst* tisch = nullptr;
};

// Guests take the places in order 0 to 3. Leaving sets place 1 to -1 without moving the others up,
// and the next join fills that gap. Full table, double join, leaving twice and an unknown code are
// refused by validator and executor alike.
TEST_F(Tisch, AFifthJoinIsRejectedAndFails) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Play("join", gast[i]), std::make_pair(0, int(CM_STATE_DONE))) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Member(i), +gast[i]->id);
  EXPECT_EQ(Play("join", gast[4]), std::make_pair(1, int(CM_STATE_FAILED)));
  EXPECT_EQ(Play("join", gast[0]), std::make_pair(1, int(CM_STATE_FAILED))); // a member already
  EXPECT_EQ(Play("leav", gast[1]), std::make_pair(0, int(CM_STATE_DONE)));
  EXPECT_EQ(Member(1), -1);
  EXPECT_EQ(Play("leav", gast[1]), std::make_pair(1, int(CM_STATE_FAILED)));
  EXPECT_EQ(Play("join", gast[4]), std::make_pair(0, int(CM_STATE_DONE)));
  EXPECT_EQ(Member(1), +gast[4]->id);
  EXPECT_EQ(Play("what", gast[4]), std::make_pair(1, int(CM_STATE_FAILED)));
}

// Clearing is refused only while the operator is active with kind 3; an inactive one, or kind 15
// or 10, allows it.
TEST_F(Tisch, ClearingFollowsTheOperator) {
  ASSERT_EQ(Play("join", gast[0]).second, CM_STATE_DONE);
  struct Case {
    uint8_t active, kind;
    int want_valid;
  } cases[] = {{1, 3, 1}, {0, 3, 0}, {1, 15, 0}, {1, 10, 0}};
  for (const Case& c : cases) {
    wirt->active = c.active;
    wirt->kind = c.kind;
    auto got = Play("cler", gast[0]);
    EXPECT_EQ(got.first, c.want_valid) << int(c.active) << " " << int(c.kind);
    EXPECT_EQ(got.second, c.want_valid ? CM_STATE_FAILED : CM_STATE_DONE);
    EXPECT_EQ(Member(0), c.want_valid ? +gast[0]->id : -1);
    // An accepted clear has emptied place 0, so the guest is written back directly. Otherwise the
    // next case would start with an empty table and prove nothing.
    if (!c.want_valid) gm_SetInt32(tisch->class_data, GM_STAMMTISCH_ID, gast[0]->id);
  }
}

// Records of all zero bytes, all 0xff and a fixed pseudo-random stream, from another
// machine and as this machine's request: nothing outside the tables is read or written.
TEST_F(Garden, PeerRecordsOfAnyBytesStayInsideTheTables) {
  // With the table placed in the garden, one building id serves both command types, and odd rounds
  // can aim either of them at real data.
  gm_ObjektInst* tisch = Put(garten->id, GM_STAMMTISCH, 1);
  ASSERT_NE(tisch, nullptr);
  ASSERT_EQ(Play(10, 10, kTanne, 0, -1).state, CM_STATE_DONE);
  uint32_t x = 4711;
  for (int fill = 0; fill < 3; ++fill)
    for (int round = 0; round < 40; ++round)
      for (uint8_t type : {uint8_t(44), uint8_t(84)}) {
        cm_Command cmd;
        cm_ClearCommand(&cmd, type);
        for (uint8_t& b : cmd.payload)
          b = fill == 0 ? 0 : fill == 1 ? 0xff : uint8_t((x = x * 1103515245u + 12345u) >> 16);
        if (round % 2) cm_Put32(&cmd, type == 44 ? CM_PFLANZE_GARTEN : CM_TISCH_GEBAEUDE, garten->id);
        cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
        // The null slot is the case of a record from another machine. The second call then works
        // on whatever the first one changed.
        cm_ExecTable[type](&cmd, nullptr);
        cm_ExecTable[type](&cmd, &slot);
        cm_ValidateTable[type](&cmd);
      }
  // Whatever the records planted, each occupied cell must still have the size of its kind, or 0
  // for a kind without a type entry; a stray write into the map would break this match.
  for (int i = 0; i < INIT_PFLANZEN; ++i)
    if (map[i].stage != INIT_PFLANZE_FREI) {
      const init_PflanzenTyp* t = init_GetPflanzenTyp(map[i].kind);
      EXPECT_EQ(map[i].size, t ? +t->size : 0);
    }
}

} // namespace
} // namespace cmx
