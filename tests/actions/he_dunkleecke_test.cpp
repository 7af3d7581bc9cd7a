// The dark corner's informant: his walk and report over seeded draws, the crimes the scan may
// and may not report, the day without an informant decided by the operator's talent, and a
// second hire for the same tavern.
#include <algorithm>
#include <string>
#include <vector>

#include "actions/handlers/he_dunkleecke.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/actions/he_world.h"
#include "town/gs.h"

namespace {

using namespace hew;

// Plays hires of a tavern's dark corner to their end and checks what they leave behind. A hire is
// created from a request whose data names tavern and room, then the clock is moved on by hand and
// the scheduled actions run; two tests call the scan directly instead. Results are read from three
// places: the corner's class data, the player's message boxes and the count of temporary persons.
// The tests pump after creating or running an action, before they read these, and look actions up
// again by serial, since a run may end them.
constexpr int kTaverne = 61; // class 22
constexpr int kWerk = 62;    // class 21: a workshop the informant walks to

class Informant : public World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    World::Prototypes(s);
    fx_SetGebaeude(s, kTaverne, 22, "Taverne");
    fx_SetGebaeude(s, kWerk, 21, "Werkstatt");
    fx_SetObjekt(s, HE_PROT_TISCH, 2, "Gastraum");
    fx_SetObjekt(s, HE_PROT_DUNKLE_ECKE, 3, "Ecke");
  }
  void SetUp() override {
    World::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // setup would go on in a half-built world.
    if (HasFatalFailure()) return;
    Texts(HE_TXT_ECKE_FUND, {"FOUND", "NOTHING"});
    gs_ResetStraftaten();
    player->active = 1;
    player->talente[2] = 255;
    other = Mensch(2, 5);
    other->active = 1;
    tavern = gm_CreateGebaeude(kTaverne, player->slot);
    ASSERT_NE(tavern, nullptr);
    tavern->betreiber = player->slot;
    // The chain matters: the room hangs on the tavern's id and the corner on the room's, and a
    // request names only tavern and room.
    room = Obj(tavern->id, HE_PROT_TISCH, 1);
    corner = Obj(room->id, HE_PROT_DUNKLE_ECKE, 1);
    // 77 is neither a crime id of these tests (500 and up) nor the -1 of an empty finding, so a
    // word that was never written shows.
    for (int i = 0; i < GM_ECKE_IDS; ++i) gm_SetInt32(corner->class_data, GM_ECKE_ID + 4 * i, 77);
    for (int i = 0; i < 3; ++i) {
      gm_GebaeudeInst* w = gm_CreateGebaeude(kWerk, other->slot);
      ASSERT_NE(w, nullptr);
      w->betreiber = other->slot;
    }
    gm_CurrentDate = {5, 9, 0, 0};
  }
  // A crime record of the offender, days after the clock's day (negative: before), open or not.
  int32_t Crime(int row, int32_t offender, int32_t days, int32_t status = 1) {
    // The id follows from the row, so row 4 gives 504. The hour is kept from the clock: a crime of
    // day 0 made at the moment of the hire carries exactly the hire's date, which tests the
    // inclusive edge.
    gs_Straftat& s = Straftat[row];
    s.st_id = 500 + row;
    gm_Date d = gm_CurrentDate;
    d.round += days;
    s.date = d;
    s.taeter = offender;
    s.status = status;
    return s.st_id;
  }
  HE* Hire() {
    HE_request r = he_NewRequest(HE_DUNKLE_ECKE, player->id, HE_FLAG_DECIDING);
    r.owner = tavern->id;
    gm_SetInt32(r.data, HE_ECKE_TAVERNE, tavern->id);
    gm_SetInt32(r.data, HE_ECKE_RAUM, room->id);
    HE* a = he_Create(&r);
    Pump();
    return a;
  }
  // Runs the clock on by minutes until the action is gone (at most two days); the visits seen.
  int32_t Until(int32_t serial) {
    // A visit is counted when the remaining number drops across one minute's run. The action is
    // looked up again after the run because it may have ended in it; a drop in that last minute is
    // not counted. The limit of 2880 minutes keeps a stuck action from hanging the test, so
    // callers check for themselves that the serial is gone.
    int32_t visits = 0;
    for (int i = 0; i < 2 * 24 * 60 && he_FindSerial(serial); ++i) {
      HE* a = he_FindSerial(serial);
      const int32_t left = he_GetData32(a, HE_ECKE_BESUCHE);
      gm_AddTime(&gm_CurrentDate, 0, 1, 0);
      he_RunScheduled();
      Pump();
      if ((a = he_FindSerial(serial)) && he_GetData32(a, HE_ECKE_BESUCHE) < left) ++visits;
    }
    return visits;
  }
  int32_t Field(int i) const { return gm_GetInt32(corner->class_data, GM_ECKE_ID + 4 * i); }
  std::vector<std::string> Told() const {
    std::vector<std::string> out;
    for (HE* m : Of(HE_MESSAGEBOX))
      if (m->character_slot == player->slot) out.push_back(Text(m));
    return out;
  }
  int Temporaries() const {
    int n = 0;
    // Kind 13 marks the temporary persons; entries without a slot are free and may hold stale
    // data.
    for (const gm_Character& c : gm_Characters) n += c.slot != GM_SLOT_NONE && c.kind == 13;
    return n;
  }
  gm_Character* other = nullptr;
  gm_GebaeudeInst* tavern = nullptr;
  gm_ObjektInst* room = nullptr;
  gm_ObjektInst* corner = nullptr;
};

TEST_F(Informant, WalksThreeToEightVisitsAndReportsWhatHeFound) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    cm_SeedLocalStream(seed);
    gs_ResetStraftaten();
    // The clock runs on from seed to seed, so the crime is made anew each time to fall on the day
    // of this hire.
    const int32_t crime = Crime(4, other->id, 0);
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    HE* a = Hire();
    ASSERT_NE(a, nullptr);
    // Index GM_ECKE_IDS is one past the findings: the word behind them holds the round of the
    // hire.
    EXPECT_EQ(Field(GM_ECKE_IDS), int32_t(gm_CurrentDate.round)) << "the last hire's round";
    const int32_t serial = a->serial;
    const int32_t visits = Until(serial);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_GE(visits, 3);
    EXPECT_LE(visits, 8);
    EXPECT_EQ(Field(0), crime);
    EXPECT_EQ(Field(1), -1);
    EXPECT_EQ(Field(2), -1);
    EXPECT_EQ(Told(), std::vector<std::string>{"FOUND"});
    EXPECT_EQ(Temporaries(), 0) << "the informant is removed at the end";
  }
}

TEST_F(Informant, TheScanTakesOnlyOpenCrimesOfOthersSinceTheHire) {
  const gm_Date hire = gm_CurrentDate;
  struct Case {
    const char* what;
    int32_t days, status;
    bool own, taken;
  } const cases[] = {
      {"open, the day of the hire", 0, 1, false, true},
      {"open, a day later", 1, 1, false, true},
      {"older than the hire", -1, 1, false, false},
      {"closed", 0, 0, false, false},
      {"under trial", 0, 77, false, false},
      {"the operator's own", 0, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gs_ResetStraftaten();
    const int32_t id = Crime(100, c.own ? player->id : other->id, c.days, c.status);
    EXPECT_EQ(he_EckeScan(&hire, player->id, corner, 3), c.taken ? 1 : 0);
    Pump();
    EXPECT_EQ(Field(0), c.taken ? id : -1);
    EXPECT_EQ(gs_FindBeweisSlot(id, player->id) == -2, c.taken);
  }
}

TEST_F(Informant, FewerCrimesThanFindingsLeaveTheRestEmpty) {
  const gm_Date hire = gm_CurrentDate;
  const int32_t first = Crime(10, other->id, 0), second = Crime(300, other->id, 2);
  EXPECT_EQ(he_EckeScan(&hire, player->id, corner, 3), 2);
  Pump();
  std::vector<int32_t> found = {Field(0), Field(1)};
  // Sorted because the order in which the scan picks crimes is not part of the rule.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int32_t>{first, second}));
  EXPECT_EQ(Field(2), -1);
  // More asked than three: three at most.
  for (int i = 0; i < 6; ++i) Crime(400 + i, other->id, 0);
  EXPECT_EQ(he_EckeScan(&hire, player->id, corner, 9), 3);
}

TEST_F(Informant, WithoutAnInformantTheOperatorsTalentDecidesADayLater) {
  struct Case {
    uint8_t talent;
    const char* told;
    int32_t fields;
  } const cases[] = {{255, "FOUND", 3}, {0, "NOTHING", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    gs_ResetStraftaten();
    for (int i = 0; i < 5; ++i) Crime(20 + i, other->id, 0);
    for (int i = 0; i < GM_ECKE_IDS; ++i) gm_SetInt32(corner->class_data, GM_ECKE_ID + 4 * i, 77);
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    player->talente[2] = c.talent;
    HE_request r = he_NewRequest(HE_DUNKLE_ECKE, player->id, HE_FLAG_DECIDING);
    gm_SetInt32(r.data, HE_ECKE_TAVERNE, tavern->id);
    gm_SetInt32(r.data, HE_ECKE_RAUM, room->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    Pump();
    // The answer to the informant's creation is lost: nobody comes.
    he_SetData32(a, HE_ECKE_SPITZEL, -1);
    const int32_t serial = a->serial;
    const gm_Date hired = gm_CurrentDate;
    Until(serial);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    const int32_t waited = gm_DiffMinutes(&hired, &gm_CurrentDate);
    // Until steps by single minutes, so a few minutes beyond the 1440 are allowed for the phases
    // around the wait.
    EXPECT_GE(waited, 24 * 60);
    EXPECT_LE(waited, 24 * 60 + 5);
    EXPECT_EQ(Told(), std::vector<std::string>{c.told});
    int fields = 0;
    // Crime ids start at 500, so neither the filler 77 nor an empty -1 counts as a finding.
    for (int i = 0; i < GM_ECKE_IDS; ++i) fields += Field(i) >= 500;
    EXPECT_EQ(fields, c.fields);
    Pump();
  }
}

TEST_F(Informant, ASecondHireForTheSameTavernEndsAtOnce) {
  HE* first = Hire();
  ASSERT_NE(first, nullptr);
  const int32_t one = first->serial;
  HE* second = Hire();
  ASSERT_NE(second, nullptr);
  const int32_t two = second->serial;
  gm_AddTime(&gm_CurrentDate, 0, 2, 0);
  he_RunScheduled();
  Pump();
  gm_AddTime(&gm_CurrentDate, 0, 2, 0);
  he_RunScheduled();
  Pump();
  EXPECT_EQ(he_FindSerial(two), nullptr);
  EXPECT_NE(he_FindSerial(one), nullptr);
  // One person is left, the first hire's informant: the second hire must leave none of its own
  // behind.
  EXPECT_EQ(Temporaries(), 1);
}

TEST_F(Informant, ATavernThatIsNoneOrHasNoDarkCornerEndsAtCreation) {
  struct Case {
    const char* what;
    // -3 is a marker too, replaced below by the room's id, which exists only once the fixture is
    // set up.
    int32_t tavern; // 0: the tavern
    bool remove_corner;
  } const cases[] = {{"an id that names nothing", 424242, false},
                     {"the id of the room, not of a building", -3, false},
                     {"the dark corner gone", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.remove_corner) gm_RemoveObjekt(corner);
    // The round is read before the request so that a stamp would show as a change; once the corner
    // is removed its data is no longer touched.
    const int32_t at = c.remove_corner ? 0 : gm_GetInt32(corner->class_data, GM_ECKE_RUNDE);
    HE_request r = he_NewRequest(HE_DUNKLE_ECKE, player->id, HE_FLAG_DECIDING);
    gm_SetInt32(r.data, HE_ECKE_TAVERNE, c.tavern == 0 ? int32_t(tavern->id) : c.tavern == -3 ? int32_t(room->id) : c.tavern);
    gm_SetInt32(r.data, HE_ECKE_RAUM, room->id);
    HE* a = he_Create(&r);
    // Creation still hands back an action here; it is gone after the first scheduled run, two
    // minutes on.
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    Pump();
    gm_AddTime(&gm_CurrentDate, 0, 2, 0);
    he_RunScheduled();
    Pump();
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(Temporaries(), 0);
    if (!c.remove_corner) EXPECT_EQ(gm_GetInt32(corner->class_data, GM_ECKE_RUNDE), at) << "no hire was stamped";
  }
}

} // namespace
