// The starters, the round supervisors, the subsidy and the town balance.
#include <functional>
#include <string>
#include <vector>

#include "actions/he_start.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/actions/he_world.h"

namespace {

using namespace hew;

// Tests set up buildings, persons and the clock by hand, call one starter or round function
// directly, and then read back the actions, money or record fields it caused. What such a function
// asks for goes out as requests, so Pump has to run before the result can be seen; a look before
// Pump shows only what the function did at once. The round in gm_CurrentDate and main_Difficulty
// are globals that steer the outcome, so a test that depends on them sets them before the call.
// The numbers below are building prototypes, which the fixture registers with their classes.
constexpr int kKirche = 60;  // class 7
constexpr int kTaverne = 61; // class 22
constexpr int kBad = 62;     // class 9
constexpr int kLaden = 63;   // class 5
constexpr int kPacht = 30;   // a resource site
constexpr int kGarten = 32;  // class 7 like a church
// Types whose two handlers SetUp replaces with keep, so that the tests see the action as it was
// requested and not what its real handlers make of it. A starter tested here for a further type
// needs that type in this list.
constexpr uint8_t kStarted[] = {HE_GOTTESDIENST, HE_SIM_PERSONAL, HE_MARKT_SUPERVISOR, HE_PACHT, HE_BARDE,
                                HE_SIM_EINWANDERUNG, HE_NACHTWAECHTER, HE_SIM_POLITIKER, HE_TYPE_134};

class Rounds : public World {
 protected:
  // Extends the base set, so World's own prototypes stay available. A basis_wert is set where a
  // test depends on a value, such as 41 and 21, whose worth decides a new owner's money.
  void Prototypes(fx_ProtoSet* s) override {
    World::Prototypes(s);
    fx_SetGebaeude(s, kKirche, 7, "Kirche")->basis_wert = 5;
    fx_SetGebaeude(s, kTaverne, 22, "Taverne");
    fx_SetGebaeude(s, kBad, 9, "Bad");
    fx_SetGebaeude(s, kLaden, 5, "Laden");
    // Two sites, so the lease test can give one to the town and the other to a private owner.
    for (int p = 30; p <= 31; ++p) fx_SetGebaeude(s, p, 3, "Pacht")->basis_wert = 2;
    fx_SetGebaeude(s, kGarten, 7, "Garten"); // the churches' class, told apart by prototype
    fx_SetGebaeude(s, 20, 7, "Kapelle")->basis_wert = 3;
    fx_SetGebaeude(s, 21, 7, "Dom")->basis_wert = 4;
    fx_SetGebaeude(s, 41, 18, "Wirt")->basis_wert = 10;
    for (int o : {HE_PROT_TISCH, HE_PROT_DUNKLE_ECKE, HE_PROT_STAMMTISCH}) fx_SetObjekt(s, o, 2, "Tisch");
  }
  void SetUp() override {
    World::SetUp();
    for (uint8_t t : kStarted) he_Register(t, keep, keep);
  }
  gm_GebaeudeInst* Geb(int prototype, uint16_t owner) {
    gm_GebaeudeInst* g = gm_CreateGebaeude(prototype, owner);
    // A fatal ASSERT works only in a function returning void, so a failed creation is reported
    // here and the null still goes back to the caller.
    EXPECT_NE(g, nullptr);
    return g;
  }
  // Persons of kind 4 the balance created since the slot.
  static std::vector<gm_Character*> NewOwners(uint16_t from) {
    // The result is in slot order, which lets a test take got[0] as the first owner created.
    // Persons a test makes itself must have another kind than 4, or they would be counted too.
    std::vector<gm_Character*> out;
    for (int i = from; i < GM_MAX_CHARACTERS; ++i)
      if (gm_Characters[i].slot != GM_SLOT_NONE && gm_Characters[i].kind == 4) out.push_back(&gm_Characters[i]);
    return out;
  }
  // Copies bytes instead of casting the pointer, because the records are packed and offsets such
  // as 101 are not aligned for an int32_t.
  static void Put32(uint8_t* at, int32_t v) { memcpy(at, &v, 4); }
  static int32_t Rec32(const gm_GebaeudeInst* g, int offset) {
    int32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(g) + offset, 4);
    return v;
  }
  static int16_t Rec16(const gm_GebaeudeInst* g, int offset) {
    int16_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(g) + offset, 2);
    return v;
  }
};

// ---- starters ----

TEST_F(Rounds, EachStarterRequestsItsActionOnce) {
  struct Case {
    const char* name;
    int32_t (*start)();
    uint8_t type;
    bool town; // the town's person, else the local player
    // 0x02 asks for a shared action, whose copies on other connected machines carry 0x04 instead;
    // 0x01 asks for a restricted one.
    uint8_t flags;
    bool now;  // start date the clock, else zero
  } cases[] = {
      {"Einwanderung", he_StartEinwanderung, HE_SIM_EINWANDERUNG, false, 0x02, true},
      {"Barde", he_StartBarde, HE_BARDE, false, 0x02, true},
      {"Politiker", he_StartSimPoliticians, HE_SIM_POLITIKER, false, 0x02, true},
      {"134", he_StartType134, HE_TYPE_134, true, 0x02, true},
      {"Markt", he_StartMarktSupervisor, HE_MARKT_SUPERVISOR, false, 0x01, true},
      {"Nachtwaechter", he_StartNachtwaechter, HE_NACHTWAECHTER, true, 0x01, true},
  };
  // Any date but zero will do: it keeps "the clock" and "zero" apart in the start date check
  // below.
  gm_CurrentDate = {5, 7, 30, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.start(), 0);
    Pump();
    c.start(); // again: nothing new, or the old one freed first
    Pump();
    std::vector<HE*> got = Of(c.type);
    ASSERT_EQ(got.size(), 1u);
    const HE* a = got[0];
    EXPECT_EQ(a->character_slot, c.town ? stadt->slot : player->slot);
    EXPECT_EQ(a->owner, -1);
    EXPECT_EQ(a->flags, c.flags);
    gm_Date want = c.now ? gm_CurrentDate : gm_Date{};
    EXPECT_EQ(gm_CompareDate(&a->start_date, &want), 0);
  }
  // The staff action ends itself each day: its starter asks every time, from date zero.
  he_StartSimPersonal();
  Pump();
  ASSERT_EQ(Of(HE_SIM_PERSONAL).size(), 1u);
  EXPECT_EQ(Of(HE_SIM_PERSONAL)[0]->start_date.round, 0);
  EXPECT_EQ(Of(HE_SIM_PERSONAL)[0]->flags, 0x01);
}

TEST_F(Rounds, TheMarketAndNightWatchStartersFreeTheOldActionFirst) {
  for (auto start : {he_StartMarktSupervisor, he_StartNachtwaechter}) {
    start();
    Pump();
  }
  // Serials are kept, not pointers: a freed slot is taken again, so an old pointer could show the
  // new action.
  int32_t old_markt = Of(HE_MARKT_SUPERVISOR)[0]->serial, old_nacht = Of(HE_NACHTWAECHTER)[0]->serial;
  he_StartMarktSupervisor();
  he_StartNachtwaechter();
  EXPECT_EQ(he_FindSerial(old_markt), nullptr); // freed before the request goes out
  EXPECT_EQ(he_FindSerial(old_nacht), nullptr);
  Pump();
  EXPECT_EQ(Of(HE_MARKT_SUPERVISOR).size(), 1u);
  EXPECT_EQ(Of(HE_NACHTWAECHTER).size(), 1u);
}

TEST_F(Rounds, EveryChurchWithoutAServiceGetsOne) {
  gm_GebaeudeInst* a = Geb(kKirche, stadt->slot);
  // The result is the number of services asked for. Pump must follow, so that this church has its
  // service when the next call looks for churches without one.
  EXPECT_EQ(he_StartGottesdienste(), 1);
  Pump();
  // A church without an owner counts as well; its service still runs under the town's person.
  gm_GebaeudeInst* b = Geb(kKirche, GM_SLOT_NONE);
  Geb(kTaverne, stadt->slot); // not a church
  Geb(kGarten, stadt->slot);  // nor is a garden
  EXPECT_EQ(he_StartGottesdienste(), 1);
  Pump();
  std::vector<HE*> got = Of(HE_GOTTESDIENST);
  ASSERT_EQ(got.size(), 2u);
  const int32_t ida = a->id, idb = b->id; // packed records: compared through locals
  EXPECT_EQ(got[0]->owner, ida);
  EXPECT_EQ(got[1]->owner, idb);
  EXPECT_EQ(got[1]->character_slot, stadt->slot);
  EXPECT_EQ(got[1]->flags, 0x02);
  EXPECT_EQ(he_GetData32(got[1], 4), 0);
  EXPECT_EQ(he_StartGottesdienste(), 0);
}

TEST_F(Rounds, TheLeaseComesFromRoundEightWhileNoneRuns) {
  gm_GebaeudeInst* site = Geb(kPacht, stadt->slot);
  Put32(site->klassen_daten + 0, 100);
  Put32(site->klassen_daten + 4, 200);
  Geb(31, player->slot); // a site of a private owner is never leased
  gm_CurrentDate.round = 7;
  // Forty tries, so that the round and not an unlucky draw explains why no lease appears.
  for (int i = 0; i < 40; ++i) he_StartRandomPacht();
  Pump();
  EXPECT_TRUE(Of(HE_PACHT).empty());
  gm_CurrentDate.round = 8;
  int asked = 0;
  for (int i = 0; i < 40; ++i) {
    // Pump stays inside the loop: the lease has to exist before the next try for the starter to
    // find it running.
    asked += he_StartRandomPacht() >= 0;
    Pump();
  }
  EXPECT_EQ(asked, 1); // a draw of 0..3 lets it through; then one runs
  std::vector<HE*> got = Of(HE_PACHT);
  ASSERT_EQ(got.size(), 1u);
  const int32_t site_id = site->id;
  EXPECT_EQ(got[0]->owner, site_id);
  EXPECT_EQ(he_GetData32(got[0], 0), site_id);
  // Law 7 at its starting 2: ((5 - 2) x 0.1 + 0.7) x 0.5 x (100 + 200) = 150, on top of the
  // second value.
  EXPECT_EQ(he_GetData32(got[0], 4), 350);
}

// ---- round supervisors ----

TEST_F(Rounds, TavernSupervisorsClearDarkCornersAndDropGoneMembers) {
  gm_GebaeudeInst* tavern = Geb(kTaverne, player->slot);
  gm_ObjektInst* table = Obj(tavern->id, HE_PROT_TISCH, 1);
  // The corner and the regulars' table hang below another table, not directly in the building, so
  // the supervisors have to search deeper than the first level.
  gm_ObjektInst* corner = Obj(table->id, HE_PROT_DUNKLE_ECKE, 1);
  gm_ObjektInst* regulars = Obj(table->id, HE_PROT_STAMMTISCH, 1);
  gm_Character* dead = Mensch(30, 15);
  gm_Character* idle = Mensch(31, 4);
  idle->active = 0;
  gm_Character* alive = Mensch(32, 4);
  alive->active = 1;
  // One member of each sort: kind 15, an empty place, an active person and an inactive one. Only
  // the first and the last are to be dropped, in list order.
  const int32_t members[4] = {dead->id, -1, alive->id, idle->id};
  memcpy(regulars->class_data, members, sizeof members);
  gm_CurrentDate.round = 10;
  struct Case {
    // Measured against round 10: a value of 9 is one round back and nothing happens, 8 is two
    // rounds back and the corner is cleared.
    int32_t cleared;
    bool clears;
  } cases[] = {{9, false}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cleared);
    Put32(corner->class_data + 12, c.cleared); // object offset 40
    // Called to empty the queue, so that got holds only what the two supervisors ask for in this
    // case.
    Requests();
    he_DunkleEckeSupervisor();
    he_StammtischSupervisor();
    std::vector<cm_Command> got = Requests();
    std::vector<std::vector<int32_t>> dunkle, stamm;
    for (const cm_Command& cmd : got) {
      if (cmd.type == 83) dunkle.push_back({cm_Get32(&cmd, 16), cm_Get32(&cmd, 20), cm_Get32(&cmd, 24), cm_Get32(&cmd, 28)});
      if (cmd.type == 84) stamm.push_back({cm_Get32(&cmd, 16), cm_Get32(&cmd, 20), cm_Get32(&cmd, 24)});
    }
    std::vector<std::vector<int32_t>> want_dunkle;
    if (c.clears) want_dunkle.push_back({1668048242, -1, tavern->id, -1});
    EXPECT_EQ(dunkle, want_dunkle);
    // The same in both cases, since the corner's round has no bearing on the members.
    std::vector<std::vector<int32_t>> want_stamm = {{1818583414, dead->id, tavern->id},
                                                    {1818583414, idle->id, tavern->id}};
    EXPECT_EQ(stamm, want_stamm);
  }
}

TEST_F(Rounds, TheTavernReportTellsTheOwnerAndResetsTheCounters) {
  Texts(5296, {"SCHLECHT", "GUT"});
  struct Case {
    // Goes to offset 107, beside a fixed 4 at offset 105: 1 against 4 gives the bad text with
    // speech, 2 against 4 the good one without.
    int16_t second;
    const char* text;
    bool speech;
  } cases[] = {{1, "SCHLECHT", true}, {2, "GUT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gm_GebaeudeInst* tavern = Geb(kTaverne, player->slot);
    gm_GebaeudeInst* quiet = Geb(kTaverne, player->slot);
    quiet->status |= 0x01; // no report for this one
    uint8_t* rec = reinterpret_cast<uint8_t*>(tavern);
    Put32(rec + 101, 500);
    const int16_t counts[2] = {4, c.second};
    memcpy(rec + 105, counts, sizeof counts);
    // Takes over the value at 101 and both counters at 105 and 107, so the two taverns differ only
    // in the status bit.
    memcpy(reinterpret_cast<uint8_t*>(quiet) + 101, rec + 101, 8);
    // The next action gets this serial, so the message can be found by it, and serial + 1 shows
    // whether a second one was made.
    int32_t serial = he_NextSerial;
    he_RoundWorkshopReport();
    Pump();
    HE* a = he_FindSerial(serial);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Text(a), c.text);
    EXPECT_EQ((a->data[HE_MSG_FLAGS] & HE_BOX_SPEECH) != 0, c.speech);
    const int32_t tavern_id = tavern->id;
    EXPECT_EQ(he_GetData32(a, HE_MSG_TARGET), tavern_id);
    EXPECT_EQ(he_GetData32(a, HE_MSG_ICON), HE_ICON_NACHRICHT);
    EXPECT_EQ(he_FindSerial(serial + 1), nullptr); // one message
    // The value moves from offset 101 to 109 before 101 and the counters go back to zero.
    EXPECT_EQ(Rec32(tavern, 109), 500);
    EXPECT_EQ(Rec32(tavern, 101), 0);
    EXPECT_EQ(Rec16(tavern, 105), 0);
    EXPECT_EQ(Rec16(tavern, 107), 0);
    EXPECT_EQ(Rec32(quiet, 101), 500);
    // Without this clean-up the next case would find this tavern again and its message count would
    // be off.
    he_Free(a);
    gm_DeleteGebaeude(tavern);
    gm_DeleteGebaeude(quiet);
  }
}

// ---- subsidy ----

TEST_F(Rounds, TheSubsidyRaisesThePoorToTheFloorInItsRounds) {
  struct Case {
    int32_t round;
    uint8_t difficulty;
    bool pays;
  } cases[] = {{0, 1, true}, {11, 1, false}, {12, 2, true}, {13, 0, false}, {22, 0, false}, {21, 0, true}};
  // Runs on through all cases, so each case checks fresh persons without money while those of
  // earlier cases stay in the world.
  uint16_t slot = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    gm_CurrentDate.round = c.round;
    main_Difficulty = c.difficulty;
    // For example 32000 at difficulty 0 and 32000 + 8000 x 2 = 48000 at difficulty 2.
    int32_t floor = 32000 + 8000 * c.difficulty;
    gm_Character* poor = Mensch(slot++, 4);
    gm_Character* rich = Mensch(slot++, 5);
    gm_AddObjekt(rich->id, evt::kGeld, floor + 5);
    gm_Character* kind2 = nullptr;
    // Looks for a person of kind 2 whose id matches the round modulo 4; in round 12 the id must be
    // divisible by 4. Those passed over become kind 3. The step also runs after the match, so slot
    // is free again for the next case.
    for (; !kind2; ++slot) {
      gm_Character* p = Mensch(slot, 2);
      if (p->id % 4 == c.round % 4) kind2 = p;
      else p->kind = 3;
    }
    // Tells whether the subsidy paid, not how many persons got money: two are raised here and the
    // result is still 1.
    EXPECT_EQ(he_RoundSubsidy(), c.pays ? 1 : 0);
    Pump();
    EXPECT_EQ(eval_GetCharGeld(poor), c.pays ? floor : 0);
    EXPECT_EQ(eval_GetCharGeld(kind2), c.pays ? floor : 0);
    EXPECT_EQ(eval_GetCharGeld(rich), floor + 5);
  }
}

// ---- town balance ----

TEST_F(Rounds, AMissingKindOfBusinessGetsAnOwnerWhateverTheChance) {
  gm_CurrentDate.round = 2; // season 2: classes 18, 21, 20 and 14, none built
  main_Difficulty = 0;
  EXPECT_EQ(he_RoundTownBalance(), 4);
  Pump();
  std::vector<gm_Character*> got = NewOwners(2);
  ASSERT_EQ(got.size(), 4u);
  const gm_Character* wirt = got[0]; // class 18 comes first
  const int beruf = wirt->beruf, kind = wirt->kind, titel = wirt->titel, age = wirt->age;
  EXPECT_EQ(beruf, gm_GetBerufId(1, 1));
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(titel, 2);
  EXPECT_GE(age, 15);
  EXPECT_LE(age, 18);
  EXPECT_EQ(eval_GetCharGeld(wirt), 2 * eval_GetProtWert(41));
  // Without this, a prototype worth 0 would let the money check above pass with 0 on both sides.
  EXPECT_GT(eval_GetProtWert(41), 0);
}

TEST_F(Rounds, SeasonOneServesOneClassWithItsFixedProfession) {
  // The season is the round modulo 4, so round 5 falls in season 1.
  gm_CurrentDate.round = 5;
  EXPECT_EQ(he_RoundTownBalance(), 1);
  Pump();
  std::vector<gm_Character*> got = NewOwners(2);
  ASSERT_EQ(got.size(), 1u);
  int b = got[0]->beruf;
  EXPECT_TRUE(b == 6 || b == 57 || b == 45) << b;
  const int sex = got[0]->sex;
  EXPECT_EQ(sex, 0);
}

TEST_F(Rounds, ANewChurchOwnerTakesTheRarerFaith) {
  // Every other class of season 0 has owners enough; two churches of Catholic owners.
  gm_Character* owner = Mensch(10, 5);
  owner->klasse = 0;
  for (int p : {kBad, kBad, kLaden, kLaden, kKirche, kKirche}) Geb(p, owner->slot);
  gm_CurrentDate.round = 396; // a late year: the chance is 100/101
  // Difficulty 4 gives the smallest constant of the balance, 1.0.
  main_Difficulty = 4;
  EXPECT_EQ(he_RoundTownBalance(), 1);
  Pump();
  std::vector<gm_Character*> got = NewOwners(2);
  ASSERT_EQ(got.size(), 1u);
  const int faith = got[0]->klasse, beruf = got[0]->beruf;
  // Both churches belong to an owner of klasse 0, so 1 is the rarer.
  EXPECT_EQ(faith, 1);
  EXPECT_EQ(beruf, gm_GetBerufId(7, 3)); // no free church: the great one as fallback
  EXPECT_EQ(eval_GetCharGeld(got[0]), 2 * eval_GetProtWert(21));
}

TEST_F(Rounds, AFailedCreationServesNothingMore) {
  // Fills every slot from 2 up, so no creation can find a free one.
  for (int i = 2; i < GM_MAX_CHARACTERS; ++i) Mensch(uint16_t(i), 3);
  gm_CurrentDate.round = 2;
  int32_t count = cm_RequestCount;
  // Counts owners, not requests: four creations go out and none succeeds.
  EXPECT_EQ(he_RoundTownBalance(), 0);
  Pump();
  EXPECT_EQ(cm_RequestCount - count, 4); // the four creations, no money, no fields
}

TEST_F(Rounds, TheConstantOfTheBalanceIsClamped) {
  const double want[] = {4.0, 4.0, 3.0, 2.5, 1.5, 1.0, 1.0};
  // Index d + 1 maps -1 to the first entry and 5 to the last; both lie outside 0 to 4 and get the
  // value of the nearest end. The values are exact in binary, so comparing doubles with EXPECT_EQ
  // holds.
  for (int d = -1; d <= 5; ++d) EXPECT_EQ(he_BalanceK(d), want[d + 1]) << d;
}

} // namespace
