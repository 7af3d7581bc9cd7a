// The trial request and the computer persons' evidence and blackmail in a small model: the
// judge, the jurors and the sixth in the request's order, a missing juror, the town without
// a court, the blackmail's chance by the evidence held.
#include "panels/ob_beweise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "actions/handlers/he_justiz.h"
#include "gamestate/gm_gebaeude.h"
#include "panels/ob_hooks.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "town/gs.h"
#include "town/prv.h"

namespace {

// Puts trial and blackmail requests into a small world and reads back the actions that come out of
// them. SetUp provides the accuser, the offender, two judges and a court; a test adds jurors with
// Alive and evidence with Crimes, makes its request and calls Pump, after which TrialIds shows who
// was named. The action table, the crime rows, the favour matrix and the two judge pointers are
// global, so a loop must reset what it reads before the next round, or it counts results of the
// round before.
class Beweise : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // An ASSERT that fails in the base SetUp leaves just that function, so without this check the
    // lines below would run on a half-built world.
    if (HasFatalFailure()) return;
    ob_InstallHooks(); // the person filter of the juror search
    gs_ResetStraftaten();
    accuser = Alive(2, 4, 3);
    offender = Alive(3, 4, 0);
    catholic = Alive(4, 3, 0);
    protestant = Alive(5, 3, 0);
    gm_RichterKatholisch = catholic;
    gm_RichterEvangelisch = protestant;
    court = gm_CreateGebaeude(evt::kRathaus, stadt->slot);
    ASSERT_NE(court, nullptr);
  }
  void TearDown() override {
    // The judge pointers are globals and would otherwise still point at this test's people after
    // the world is torn down.
    gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
    gs_ResetStraftaten();
    World::TearDown();
  }
  gm_Character* Alive(uint16_t slot, uint8_t kind, uint8_t amt) {
    gm_Character* p = Mensch(slot, kind);
    p->active = 1;
    p->age = 40;
    p->amt = amt;
    p->dynastie = slot;
    for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
    return p;
  }
  // n open crimes of the offender, the holder holding evidence of each.
  void Crimes(const gm_Character* of, const gm_Character* holder, int n, int first_row = 0) {
    // Row first_row + i gets id 500 + first_row + i, so a second call with the same first_row
    // overwrites the rows of the first. A failed ASSERT ends this helper but not the test that
    // called it.
    for (int i = 0; i < n; ++i) {
      gs_Straftat& s = Straftat[first_row + i];
      s = gs_Straftat{};
      s.st_id = 500 + first_row + i;
      s.taeter = of->id;
      s.opfer = -1;
      s.law = uint8_t(i % 26);
      s.status = 1;
      s.lifetime = 10;
      ASSERT_EQ(gs_AddBeweis(s.st_id, +holder->id), 1);
    }
  }
  // Six ids are appended per trial found: a size of 6 means exactly one trial, 0 means none, and
  // two trials would give 12.
  static std::vector<int32_t> TrialIds() {
    std::vector<int32_t> ids;
    for (HE* a : Of(HE_PROZESS))
      for (int32_t at : {he_proz::ACCUSER, he_proz::ACCUSED, he_proz::JUDGE, he_proz::JUROR1, he_proz::JUROR2,
                         he_proz::SIXTH})
        ids.push_back(he_GetData32(a, at));
    return ids;
  }
  gm_Character* accuser = nullptr;
  gm_Character* offender = nullptr;
  gm_Character* catholic = nullptr;
  gm_Character* protestant = nullptr;
  gm_GebaeudeInst* court = nullptr;
};

TEST_F(Beweise, TheTrialRequestNamesItsPeopleInOrderAndTheSixthOnlyAboveTwoCrimes) {
  gm_Character* juror = Alive(6, 3, 1); // grown-up office holders
  gm_Character* second = Alive(7, 3, 4);
  gm_Character* sixth = Alive(8, 3, 17);
  // Two and three crimes lie on both sides of the limit: with 2 the last place stays -1, with 3 it
  // holds the sixth's id.
  for (int32_t crimes : {2, 3}) {
    SCOPED_TRACE(crimes);
    he_ResetTable();
    EXPECT_EQ(ob_RequestProzess(accuser, offender, crimes, 1), 0x10);
    Pump();
    const std::vector<int32_t> ids = TrialIds();
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[0], +accuser->id);
    EXPECT_EQ(ids[1], +offender->id);
    EXPECT_EQ(ids[2], +catholic->id); // by faith: the accuser's is 0
    // Compared as sets, so the test leaves open which of the two gets the first juror place.
    EXPECT_EQ((std::set<int32_t>{ids[3], ids[4]}), (std::set<int32_t>{juror->id, second->id}));
    EXPECT_EQ(ids[5], crimes > 2 ? sixth->id : -1);
  }
  // The sixth stays out when the offender holds that office himself; then he may sit.
  he_ResetTable();
  // Five crimes are well above the limit, so the offender's office is the one thing left to
  // explain the -1.
  offender->amt = 17;
  EXPECT_EQ(ob_RequestProzess(accuser, offender, 5, 1), 0x10);
  Pump();
  const std::vector<int32_t> ids = TrialIds();
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[5], -1);
}

TEST_F(Beweise, WithoutAHolderOfTheJudgesOfficeOneOfTheTwoJudgesIsDrawn) {
  Alive(6, 3, 1);
  Alive(7, 3, 4);
  std::set<int32_t> judges;
  // Fixed seeds make the draws repeatable, and 24 of them are enough for both judges to turn up.
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    he_ResetTable();
    rnd_LocalSeed(seed);
    EXPECT_EQ(ob_RequestProzess(accuser, offender, 1, 0), 0x10);
    Pump();
    const std::vector<int32_t> ids = TrialIds();
    ASSERT_EQ(ids.size(), 6u);
    judges.insert(ids[2]);
  }
  EXPECT_EQ(judges, (std::set<int32_t>{catholic->id, protestant->id}));
  // A holder of the office judges, and sits on no jury.
  gm_Character* holder = Alive(9, 3, OB_AMT_RICHTER);
  // Together with slots 6 and 7 this leaves three office holders for the two juror places, so the
  // jury can be filled without the judge.
  Alive(10, 3, 2);
  he_ResetTable();
  EXPECT_EQ(ob_RequestProzess(accuser, offender, 1, 0), 0x10);
  Pump();
  const std::vector<int32_t> ids = TrialIds();
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[2], +holder->id);
  EXPECT_NE(ids[3], +holder->id);
  EXPECT_NE(ids[4], +holder->id);
}

TEST_F(Beweise, AMissingJurorOrCourtSendsNothing) {
  Alive(6, 3, 1); // one juror only
  EXPECT_EQ(ob_RequestProzess(accuser, offender, 1, 1), 0x40);
  Pump();
  EXPECT_TRUE(TrialIds().empty());
  // The second juror removes the reason for the 0x40 above; what stops the next request is the
  // deleted court alone. That call returns 0x10, the same as a request that was sent, so the empty
  // list is the real check.
  Alive(7, 3, 4);
  gm_DeleteGebaeude(court);
  EXPECT_EQ(ob_RequestProzess(accuser, offender, 1, 1), 0x10);
  Pump();
  EXPECT_TRUE(TrialIds().empty());
}

TEST_F(Beweise, TheComputersAccusationNeedsEvidenceAndNoJudge) {
  Alive(6, 3, 1);
  Alive(7, 3, 4);
  PrvEvent e{};
  e.event = PRV_NUTZEN;
  // No person in this world has the id 99999.
  e.first_target = 99999;
  EXPECT_EQ(ob_PrvBeweise(accuser, &e), 0x60);
  e.first_target = offender->id;
  EXPECT_EQ(ob_PrvBeweise(accuser, &e), 0x60); // no evidence
  Crimes(offender, accuser, 2);
  // The evidence is there by now, so this refusal comes from the offender's office; clearing it
  // below lets the accusation through.
  offender->amt = OB_AMT_RICHTER;
  EXPECT_EQ(ob_PrvBeweise(accuser, &e), 0x60);
  offender->amt = 0;
  EXPECT_EQ(ob_PrvBeweise2(accuser, &e), 0x10);
  Pump();
  EXPECT_EQ(TrialIds().size(), 6u);
}

TEST_F(Beweise, TheBlackmailSucceedsAlwaysWithSevenCrimesAndInHalfTheCasesWithThree) {
  struct Case {
    int crimes;
    int low, high; // successes of 200 attempts
  };
  for (const Case& c : {Case{7, 200, 200}, Case{3, 70, 130}}) {
    SCOPED_TRACE(c.crimes);
    int succeeded = 0, failed = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      gs_ResetStraftaten(); // a blackmail takes evidence as its price
      Crimes(offender, accuser, c.crimes);
      // A failed attempt leaves the favour at -26. Unless it goes back to 0 here, the next seed
      // would be counted as a failure whatever happened in it.
      he_ResetTable();
      accuser->flags = offender->flags = 0;
      gm_GunstMatrix[accuser->slot][offender->slot] = 0;
      rnd_LocalSeed(seed);
      PrvEvent e{};
      e.event = PRV_NUTZEN;
      e.first_target = offender->id;
      EXPECT_EQ(ob_PrvErpressung(accuser, &e), 0x10);
      Pump();
      // Success shows as a blackmail action, failure as the favour of -26. The sum of 200 below
      // expects one of the two from an attempt. The bounds 70 to 130 leave 30 on either side of
      // the even half of 100.
      if (!Of(HE_ERPRESSUNG).empty()) ++succeeded;
      if (gm_GunstMatrix[accuser->slot][offender->slot] == -26) ++failed;
    }
    EXPECT_EQ(succeeded + failed, 200);
    EXPECT_GE(succeeded, c.low);
    EXPECT_LE(succeeded, c.high);
  }
  PrvEvent e{};
  e.event = PRV_NUTZEN;
  e.first_target = 99999;
  EXPECT_EQ(ob_PrvErpressung(accuser, &e), 0x60);
}

} // namespace
