// Executors of person, dynasty and building commands: creation with the newest ids, homes
// and their resident counts, upgrades, and the kinds of player heads.
#include "gamestate/commands/cm_ex_persons.h"

#include <cstring>

#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "host/system.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

using namespace cms;

// Sends person, dynasty and building commands through the request layer and checks what their
// executors leave in the model. A command is either queued by a request function and carried out
// by cmt::pump(), or built from words and passed to Run, which returns the request slot whose
// state the tests read. Tests that need building prototypes call OpenModel first. New persons are
// found again through cm_LastCharacterId, a global that follows the newest one.
class Persons : public Executors {
 protected:
  // Command 57 takes the building's id first and the person's second. The returned request slot is
  // what callers hand to cm_GetRequestState.
  int32_t Move(gm_Character* p, gm_GebaeudeInst* geb) { return Run(words(57, geb->id, +(p->id))); }
};

// Both requests are queued before the single pump, so the person's id is not known yet when the
// building is asked for. The building names its owner by CM_ID_LAST_CHARACTER instead, which works
// only because the person's request runs first.
TEST_F(Persons, AllocGebWithOwnerMinus2TakesTheNewPerson) {
  OpenModel();
  int32_t chr = cm_RequestCreateChr(3, -1, -1, 30, -1, 0, 0, 0);
  uint8_t area[48];
  // The bytes run from 1 to 48, all different and none zero, so a shifted or shortened copy shows
  // in the memcmp below.
  for (int i = 0; i < 48; ++i) area[i] = uint8_t(i + 1);
  int32_t geb = cm_RequestAllocGeb(kVilla, CM_ID_LAST_CHARACTER, 1, area);
  cmt::pump();
  ASSERT_EQ(cm_GetRequestState(chr), CM_STATE_DONE);
  ASSERT_EQ(cm_GetRequestState(geb), CM_STATE_DONE);
  EXPECT_EQ(cm_RequestSlots[geb].kind, CM_RESULT_GEBAEUDE);
  gm_Character* p = gm_FindCharacter(cm_LastCharacterId);
  gm_GebaeudeInst* g = gm_GebaeudeFromHandle(cm_GetRequestResult(geb));
  ASSERT_TRUE(p && g);
  // A created person reports his slot plus 1, so slot 0 comes back as 1. The building's result is
  // a handle instead and has to go through gm_GebaeudeFromHandle.
  EXPECT_EQ(cm_GetRequestResult(chr), uint32_t(p->slot) + 1);
  EXPECT_EQ(+(g->id), cm_LastGebaeudeId);
  EXPECT_EQ(+(g->besitzer), +(p->slot));
  EXPECT_EQ(+(g->betreiber), +(p->slot));
  EXPECT_EQ(+(g->status), 1);
  EXPECT_EQ(memcmp(g->klassen_daten, area, 48), 0);
}

TEST_F(Persons, AllocGebForAMissingOwnerFails) {
  OpenModel();
  int32_t geb = cm_RequestAllocGeb(kVilla, 4711, 0, nullptr);
  cmt::pump();
  EXPECT_EQ(cm_GetRequestState(geb), CM_STATE_FAILED);
  // The refusal must leave no half-made building behind.
  EXPECT_EQ(gm_FindFirstGebaeude(1, GM_GQ_ALL), nullptr);
}

TEST_F(Persons, AFullDwellingHouseRefusesAndAResidenceNever) {
  OpenModel();
  gm_GebaeudeInst* haus = gm_CreateGebaeude(kHaus, GM_SLOT_NONE);
  gm_GebaeudeInst* villa = gm_CreateGebaeude(kVilla, GM_SLOT_NONE);
  gm_Character* p[3] = {NewPerson(), NewPerson(), NewPerson()};
  ASSERT_TRUE(haus && villa && p[0] && p[1] && p[2]);
  // All three start in the villa, so a later refusal can be told from a move: the refused person
  // must still live there. It also shows the villa taking more people than the house, which is
  // full at two.
  for (gm_Character* c : p) EXPECT_EQ(cm_GetRequestState(Move(c, villa)), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(Move(p[0], haus)), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(Move(p[1], haus)), CM_STATE_DONE);
  EXPECT_EQ(gm_GetBewohner(haus), 2);
  EXPECT_EQ(cm_GetRequestState(Move(p[2], haus)), CM_STATE_FAILED); // full
  EXPECT_EQ(gm_GetWohnsitz(p[2]), villa);
  // The house is full at this point, yet its own resident is not refused, and he is not counted a
  // second time.
  EXPECT_EQ(cm_GetRequestState(Move(p[1], haus)), CM_STATE_DONE); // within the same house
  EXPECT_EQ(gm_GetBewohner(haus), 2);
  EXPECT_EQ(cm_GetRequestState(Move(p[0], villa)), CM_STATE_DONE); // moving out counts down
  EXPECT_EQ(gm_GetBewohner(haus), 1);
  EXPECT_EQ(gm_GetBewohner(villa), 0); // residences count nothing
}

// The count lives in the first byte of the house's class area; a removed dweller leaves it,
// whether his slot is kept (mode 0) or freed (mode 1).
TEST_F(Persons, RemovingADwellerFreesHisPlaceInTheHouse) {
  OpenModel();
  // Each mode gets a fresh house and fresh persons, so the counts start from zero both times.
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    gm_GebaeudeInst* haus = gm_CreateGebaeude(kHaus, GM_SLOT_NONE);
    gm_Character* p[3] = {NewPerson(), NewPerson(), NewPerson()};
    ASSERT_TRUE(haus && p[0] && p[1] && p[2]);
    ASSERT_EQ(cm_GetRequestState(Move(p[0], haus)), CM_STATE_DONE);
    ASSERT_EQ(cm_GetRequestState(Move(p[1], haus)), CM_STATE_DONE);
    EXPECT_EQ(+(haus->klassen_daten[0]), 2);
    EXPECT_EQ(cm_GetRequestState(Run(words(33, p[0]->id, mode))), CM_STATE_DONE);
    EXPECT_EQ(gm_GetBewohner(haus), 1);
    EXPECT_EQ(+(haus->klassen_daten[0]), 1);
    // The third person would be refused if the count had stayed at 2. It goes 2, 1 and back to 2.
    EXPECT_EQ(cm_GetRequestState(Move(p[2], haus)), CM_STATE_DONE); // the freed place
    EXPECT_EQ(gm_GetBewohner(haus), 2);
  }
}

struct UpgradeCase {
  uint8_t before, after;
};

TEST_F(Persons, UpgradeRaisesConditionAndLeaves3DAloneWithoutItsGroup) {
  OpenModel();
  static uint8_t fake3d[64];
  // The buffer only lends an address to compare with; no real 3D object stands behind it.
  d3_Object* old = reinterpret_cast<d3_Object*>(fake3d);
  // Each result is halfway from the old condition to 100, rounded down: (60 + 100) / 2 = 80, (99 +
  // 100) / 2 = 99 and (0 + 100) / 2 = 50.
  for (UpgradeCase c : {UpgradeCase{60, 80}, UpgradeCase{99, 99}, UpgradeCase{0, 50}}) {
    gm_GebaeudeInst* geb = gm_CreateGebaeude(kWerk1, GM_SLOT_NONE);
    ASSERT_NE(geb, nullptr);
    geb->zustand = c.before;
    gm_SetGeb3DObjekt(geb, old);
    int32_t slot = Run(words(58, geb->id));
    // A failed state does not mean an untouched building here: the prototype and the condition
    // have already changed, and only the 3D object stays as it was.
    EXPECT_EQ(cm_GetRequestState(slot), CM_STATE_FAILED); // the type always ends at 2
    EXPECT_EQ(+(geb->prototype), kWerk2);
    EXPECT_EQ(+(geb->zustand), c.after);
    EXPECT_EQ(gm_GetGeb3DObjekt(geb), old);
    // The made-up pointer is taken out again so that nothing later treats the buffer as a 3D
    // object.
    gm_SetGeb3DObjekt(geb, nullptr);
  }
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(Persons, UpgradeAtTheTopLevelReportsAndChangesNothing) {
  OpenModel();
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kWerk2, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  // With a level left to climb, 60 would have become 80, so an unchanged 60 proves that the
  // condition is not raised either.
  geb->zustand = 60;
  Run(words(58, geb->id));
  EXPECT_EQ(+(geb->prototype), kWerk2);
  EXPECT_EQ(+(geb->zustand), 60);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_STREQ(host_MessageBoxText(0), "cm_ExSetGebUpgrade(): already highest level");
}

TEST_F(Persons, GroupFilesAreFoundBelowTheBuildingFolder) {
  OpenModel();
  char name[CM_GROUP_NAME_SIZE], path[CM_GROUP_PATH_SIZE];
  EXPECT_EQ(cm_FindGebGroup(kAnders, name, path), 1);
  EXPECT_STREQ(name, "gb_ANDERS");
  EXPECT_STREQ(path, "gebaeude/*gb_ANDERS.ogr");
  // The name is filled in even when no group file is found; only the return value tells the two
  // cases apart.
  EXPECT_EQ(cm_FindGebGroup(kWerk2, name, path), 0);
  EXPECT_STREQ(name, "gb_WERK2");
}

TEST_F(Persons, PlayerHeadOfThisMachineIsKind6AndOfAnotherKind7) {
  int32_t mine = cm_RequestCreatePlayer(-1, -1, 20, 0, 1345, 0, 1, "Jakob", "Fugger");
  cmt::pump();
  ASSERT_EQ(cm_GetRequestState(mine), CM_STATE_DONE);
  gm_Character* own = gm_FindCharacter(cm_LastCharacterId);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(+(own->kind), 6);
  EXPECT_STREQ(own->vorname, "Jakob");
  EXPECT_STREQ(own->nachname, "Fugger");
  EXPECT_EQ(+(own->farbe), 1345);
  EXPECT_EQ(+(own->klasse), 1); // the religion byte
  gm_Dynastie* d = gm_GetDynastie(own);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "Fugger");
  float mark;
  // The field is read as raw bytes because it holds a float's bit pattern, and copying avoids
  // reading it through a pointer of another type.
  memcpy(&mark, &d->letztes, 4);
  EXPECT_EQ(mark, -1.0f);

  cm_Command other;
  cm_ClearCommand(&other, 12);
  // Of the 19 letters, 16 fill the field up to P. The executor keeps 15, up to O, and gives the
  // last place to the terminator.
  cm_PutText(&other, 37, "ABCDEFGHIJKLMNOPQRS", 16); // a first name without terminator
  // Arrive delivers the command as coming from another machine, which is what makes this head kind
  // 7 and not 6.
  Arrive(other);
  gm_Character* head = gm_FindCharacter(cm_LastCharacterId);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(+(head->kind), 7);
  EXPECT_STREQ(head->vorname, "ABCDEFGHIJKLMNO");
}

TEST_F(Persons, DeleteRemovesPersonsAndBuildingsNotObjects) {
  OpenModel();
  gm_Character* p = NewPerson();
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kVilla, GM_SLOT_NONE);
  ASSERT_TRUE(p && geb);
  // The ids are saved now because p and geb must not be read once the commands have deleted them.
  int32_t pid = p->id, gid = geb->id;
  gm_ObjektInst* room = gm_FirstObjekt(geb);
  ASSERT_NE(room, nullptr);
  // The room is tried while its building still stands, so the failure comes from its being an
  // object and not from a missing id.
  EXPECT_EQ(cm_GetRequestState(Run(words(14, room->id))), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(Run(words(14, pid))), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(Run(words(14, gid))), CM_STATE_DONE);
  EXPECT_EQ(gm_FindCharacter(pid), nullptr);
  EXPECT_EQ(gm_FindGebaeude(gid), nullptr);
}

} // namespace
