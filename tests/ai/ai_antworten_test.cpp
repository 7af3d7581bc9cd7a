// The computer's answers: the trial (plea, punishment class and punishment, votes, the
// torture on the cutscene generator, missing participants), the church company's packet,
// the heir, the university offers, feasts, charm and the beating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/ai.h"
#include "ai/ai_antworten.h"
#include "ai/aip_prozess.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "scripts/cut_prozess.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/amt.h"
#include "town/gs.h"

namespace {

// Fixture for the trial, church, heir, university and feast answers. Each test starts from reset
// laws and a local stream seeded with 1; a test that needs a certain draw reseeds for itself.
// Answers that change the world go out as commands, so their effects show only after Pump().
class Answers : public cmx::Model {
 protected:
  void SetUp() override {
    cmx::Model::SetUp();
    gs_ResetGesetze();
    ai_SeedRnd(1);
  }
  // Undone in the reverse order of SetUp: the laws first, then the model beneath them.
  void TearDown() override {
    gs_ResetGesetze();
    cmx::Model::TearDown();
  }
  // An adult without rival or relatives. The links are set to -1, so a test sees only the ties it
  // makes itself.
  gm_Character* Alive(uint16_t slot, uint8_t kind = 3) {
    gm_Character* p = Person(slot, kind);
    p->active = 1;
    p->age = 30;
    p->rivale = -1;
    for (int i = 0; i < 8; ++i) p->verwandte[i] = -1;
    return p;
  }
  // A trial of persons in slots 1 to 6 (accuser, accused, judge, two assessors, torturer).
  cut_ProzessKontext Trial(float severity, bool torturer = true) {
    // Zeroed first, so neither confession flag is set until a test sets it.
    cut_ProzessKontext k{};
    k.schwere = severity;
    k.widerstand = 1000.0f;
    // Participant i is the person in slot i + 1, which is why the tests can reach the favour
    // matrix through accused->slot and judge->slot.
    for (int i = 0; i < 6; ++i) k.teilnehmer[i] = Alive(uint16_t(i + 1))->id;
    if (!torturer) k.teilnehmer[CUT_FOLTERKNECHT] = -1;
    return k;
  }
  // Runs the queued commands. Without it, a check after a successful request would still read the
  // old state.
  void Pump() {
    for (int i = 0; i < 16; ++i) cmt::pump();
  }
};

// A plea of 1 is a confession. Severities 3 and 18 are tried under 19 seeds to show that no draw
// changes the answer at either end.
TEST_F(Answers, ThePleaByTheSeverity) {
  cut_ProzessKontext k = Trial(3.0f);
  for (uint32_t seed = 1; seed < 20; ++seed) {
    ai_SeedRnd(seed);
    k.schwere = 3.0f;
    EXPECT_EQ(ai_ProzessAngeklagter(&k), 0);
    k.schwere = 18.0f;
    EXPECT_EQ(ai_ProzessAngeklagter(&k), 1);
  }
  // Between them a weak accused (strength 0) confesses.
  k.schwere = 10.0f;
  EXPECT_EQ(ai_ProzessAngeklagter(&k), 1);
  // A missing accused answers 0; a severity no trial makes too.
  k.teilnehmer[CUT_ANGEKLAGTER] = 99999;
  // Severity 18 gave 1 above with the accused present, so the 0 below can only come from his
  // absence.
  k.schwere = 18.0f;
  EXPECT_EQ(ai_ProzessAngeklagter(&k), 0);
  // The accused of slot 2 is back, leaving the NaN as the only reason for the 0.
  k.teilnehmer[CUT_ANGEKLAGTER] = 1002;
  k.schwere = NAN;
  EXPECT_EQ(ai_ProzessAngeklagter(&k), 0);
  EXPECT_EQ(ai_ProzessAngeklagter(nullptr), 0);
}

TEST_F(Answers, ThePunishmentClassRoundsTheSeverity) {
  struct Case {
    float s;
    int32_t klasse;
  };
  // The pairs sit on the rounding edges: 4.49 rounds to 4 and gives class 0, 4.5 rounds to 5 and
  // gives class 1; 12.6 and 13.4 both round to 13 and share class 5. Negative severities end at 0
  // and large ones at 7.
  const Case cases[] = {{0.0f, 0},  {-7.0f, 0}, {3.0f, 0},  {4.49f, 0}, {4.5f, 1},  {6.6f, 2},
                        {12.6f, 5}, {13.4f, 5}, {15.0f, 6}, {17.4f, 6}, {17.5f, 7}, {90.0f, 7}};
  cut_ProzessKontext k{};
  for (const Case& c : cases) {
    k.schwere = c.s;
    EXPECT_EQ(ai_ProzessStrafklasse(&k), c.klasse) << c.s;
  }
  // None of these fits an int32_t, and converting such a float directly is undefined in C++. The
  // test therefore asks only for a class within 0 to 7, not for a particular one.
  for (float bad : {NAN, INFINITY, -INFINITY, 3e38f}) {
    k.schwere = bad;
    const int32_t got = ai_ProzessStrafklasse(&k);
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 7);
  }
  struct Rounds {
    float s;
    int32_t n;
  };
  for (Rounds r : {Rounds{3.0f, 2}, Rounds{12.6f, 3}, Rounds{20.0f, 5}, Rounds{40.0f, 6}}) {
    k.schwere = r.s;
    EXPECT_EQ(ai_ProzessFolterRunden(&k), r.n) << r.s;
  }
}

// The class from the severity is corrected downwards by the accused's office and title, and raised
// when the judge dislikes him. The steps build on each other: office and title set early stay in
// force for the later checks.
TEST_F(Answers, ThePunishmentAndItsTwoCorrections) {
  cut_ProzessKontext k = Trial(12.6f);
  gm_Character* accused = gm_FindCharacter(k.teilnehmer[CUT_ANGEKLAGTER]);
  gm_Character* judge = gm_FindCharacter(k.teilnehmer[CUT_RICHTER]);
  gm_GunstMatrix[accused->slot][judge->slot] = 127; // liked: no raise
  // Guards the setup: if the favour formula changes and the matrix entry no longer yields this
  // much, the test stops here and not at a puzzling punishment number.
  ASSERT_GT(eval_CalcGunst(accused, judge, 1), 66.67f);
  // Severity 12.6 is class 5, but the accused holds no office yet, so it drops to 4.
  EXPECT_EQ(ai_ProzessStrafe(judge, &k), 4); // 5 needs an office
  accused->amt = 12;
  EXPECT_EQ(ai_ProzessStrafe(judge, &k), 5);
  k.schwere = 17.5f; // class 7
  accused->titel = 1;
  // Class 7 needs more than title 1: with 1 it drops to 6, with 2 it stands.
  EXPECT_EQ(ai_ProzessStrafe(judge, &k), 6);
  accused->titel = 2;
  EXPECT_EQ(ai_ProzessStrafe(judge, &k), 7);
  // Disliked: two steps up, within 9.
  gm_GunstMatrix[accused->slot][judge->slot] = -127;
  ASSERT_LT(eval_CalcGunst(accused, judge, 1), 33.33f);
  // Office and title still allow class 7, so the dislike gives 7 + 2 = 9.
  EXPECT_EQ(ai_ProzessStrafe(judge, &k), 9);
  EXPECT_EQ(ai_ProzessStrafe(nullptr, &k), -1);
  k.teilnehmer[CUT_ANGEKLAGTER] = -1;
  EXPECT_EQ(ai_ProzessStrafe(judge, &k), -1);
  // The matrix is global, so the entry is put back to neutral.
  gm_GunstMatrix[accused->slot][judge->slot] = 0;
}

// A judge's vote of 1 acquits. A confession, free or under torture, outweighs favour; the two
// flags are set one at a time so that each is shown to be enough alone.
TEST_F(Answers, VotesAndTheTorturerWithMissingParticipants) {
  cut_ProzessKontext k = Trial(3.0f);
  gm_Character* judge = gm_FindCharacter(k.teilnehmer[CUT_RICHTER]);
  gm_Character* accused = gm_FindCharacter(k.teilnehmer[CUT_ANGEKLAGTER]);
  gm_Character* torturer = gm_FindCharacter(k.teilnehmer[CUT_FOLTERKNECHT]);
  gm_GunstMatrix[accused->slot][judge->slot] = 127;
  EXPECT_EQ(ai_ProzessRichterStimme(judge, &k), 1); // liked, the accuser is not: acquit
  k.gestanden = 1;
  EXPECT_EQ(ai_ProzessRichterStimme(judge, &k), 0);
  k.gestanden = 0;
  k.gestanden_folter = 1;
  EXPECT_EQ(ai_ProzessRichterStimme(judge, &k), 0);
  // Cleared so that the 0 for the null judge below is not owed to a confession.
  k.gestanden_folter = 0;
  EXPECT_EQ(ai_ProzessRichterStimme(nullptr, &k), 0); // a missing judge votes 0
  // The torturer sides with whom he likes; without a torturer the pain is halved.
  gm_GunstMatrix[accused->slot][torturer->slot] = 127;
  EXPECT_EQ(ai_ProzessFolterknecht(&k), 1);
  gm_GunstMatrix[accused->slot][torturer->slot] = -127;
  EXPECT_EQ(ai_ProzessFolterknecht(&k), 0);
  // The torturer's dislike is still in the matrix and would give 0, so the 1 comes from his
  // absence. An id of -1 and an id nobody has count alike.
  k.teilnehmer[CUT_FOLTERKNECHT] = -1;
  EXPECT_EQ(ai_ProzessFolterknecht(&k), 1);
  k.teilnehmer[CUT_FOLTERKNECHT] = 424242;
  EXPECT_EQ(ai_ProzessFolterknecht(&k), 1);
  // The accuser's coins are the local stream's; a missing accuser answers 0.
  for (uint32_t seed = 1; seed < 30; ++seed) {
    ai_SeedRnd(seed);
    // Declarators are initialised left to right, so the coin takes the stream's first draw and the
    // tool the second. The replay below must draw in that same order.
    const int32_t coin = ai_ProzessKlaegerMuenze(&k), tool = ai_ProzessKlaegerWahl(&k);
    rnd_LocalSeed(seed);
    EXPECT_EQ(coin, rnd_LocalGet(2));
    EXPECT_EQ(tool, rnd_LocalGet(7));
  }
  k.teilnehmer[CUT_KLAEGER] = -1;
  EXPECT_EQ(ai_ProzessKlaegerWahl(&k), 0);
  for (int s = 0; s < 6; ++s) gm_GunstMatrix[accused->slot][s] = 0;
}

TEST_F(Answers, TheTortureDrawsOnlyTheCutsceneGenerator) {
  struct Outcome {
    int32_t result;
    float pain;
  };
  // Runs one torture on a fresh trial. The shared and the local generator get known states, 77 and
  // 78, and must still hold them afterwards; only the cutscene generator takes the seed under
  // test.
  auto torture = [&](uint32_t seed, uint8_t method, int32_t halved, float resistance) {
    cut_ProzessKontext k = Trial(20.0f);
    k.werkzeug = method;
    // Severity 20 gives 5 rounds.
    k.runden = ai_ProzessFolterRunden(&k);
    k.halber_schmerz = halved;
    k.widerstand = resistance;
    rnd_Seed(77);
    ai_SeedRnd(78);
    cut_randseed(seed);
    const int32_t r = ai_ProzessFolter(&k);
    EXPECT_EQ(rnd_GetState(), 77u);        // the shared generator is not touched
    EXPECT_EQ(rnd_LocalState(), 78u);      // nor the local stream
    EXPECT_EQ(r, k.gestanden_folter);
    // Pain is kept as zero or a negative number; more pain is further below zero.
    EXPECT_LE(k.schmerz, 0.0f);
    return Outcome{r, k.schmerz};
  };
  int confessed = 0, held_out = 0;
  for (uint32_t seed = 1; seed < 60; ++seed)
    for (uint8_t method : {0, 3, 6}) {
      // The same torture twice: equal results show that nothing but the arguments and the cutscene
      // seed decides. Odd seeds run with halved pain.
      const Outcome a = torture(seed, method, seed & 1, 1000.0f);
      const Outcome b = torture(seed, method, seed & 1, 1000.0f);
      EXPECT_EQ(a.result, b.result);
      EXPECT_EQ(a.pain, b.pain);
      (a.result ? confessed : held_out)++;
    }
  // Both outcomes must occur, otherwise the loop would have compared only one branch.
  EXPECT_GT(confessed, 0);
  EXPECT_GT(held_out, 0);
  // A first round's pain above a third of a small resistance: the total stops at a third.
  const Outcome weak = torture(5, 6, 0, 300.0f);
  EXPECT_EQ(weak.result, 1);
  // 300 x 0.33 = 99, so the pain stops at -99 and the accused confesses.
  EXPECT_FLOAT_EQ(weak.pain, -300.0f * 0.33f);
  // A method outside the table takes the last row.
  const Outcome a = torture(9, 200, 0, 1000.0f), b = torture(9, 6, 0, 1000.0f);
  // Tool 200 with the same seed hurts exactly as much as tool 6, the last row.
  EXPECT_EQ(a.pain, b.pain);
}

TEST_F(Answers, TheTrialAmountsStartFromTenThousand) {
  gm_Character* a = Alive(1);
  gm_Character* b = Alive(2);
  EXPECT_EQ(ai_ProzessKosten(a, b), 6400);
  EXPECT_EQ(ai_ProzessKostenHalb(a, b), 3200);
  // The amounts do not depend on the persons being there: null pointers give the same 6400.
  EXPECT_EQ(ai_ProzessKosten(nullptr, nullptr), 6400);
}

TEST_F(Answers, TheChurchCompanyIsOnePacketOnTheServiceObject) {
  gm_Character* p = Alive(1);
  gm_ObjektInst* service = Put(p->id, cmx::kSonder, 1);
  // Zeroed so that the 255s checked below can only have been written by the packet.
  std::memset(service->class_data, 0, sizeof service->class_data);
  p->aktion[GM_AKTION_PUNKTE] = 5;
  p->ki_wunsch = -1;
  EXPECT_EQ(ai_WaehleGottesdienstPartner(p, service), 0); // no main desire
  p->ki_wunsch = 3;
  p->aktion[GM_AKTION_PUNKTE] = 1;
  EXPECT_EQ(ai_WaehleGottesdienstPartner(p, service), 0); // too tired
  p->aktion[GM_AKTION_PUNKTE] = 5;
  // A return of 1 means the packet was requested; the object itself changes in Pump().
  ASSERT_EQ(ai_WaehleGottesdienstPartner(p, service), 1); // money: alone
  Pump();
  int32_t partner;
  // Copied bytewise because the partner id is addressed by a byte offset into the object, not
  // through a typed field.
  std::memcpy(&partner, reinterpret_cast<uint8_t*>(service) + AI_GOTTESDIENST_PARTNER, 4);
  EXPECT_EQ(partner, -1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(service)[AI_GOTTESDIENST_FLAG], 1);
  EXPECT_EQ(service->class_data[0], 255);
  EXPECT_EQ(service->class_data[1], 255);
  // Another desire without a partner: alone only on the first draw's 0.
  p->ki_wunsch = 5;
  for (uint32_t seed = 1; seed < 30; ++seed) {
    // The expected draw is taken first and the stream then seeded again, since both calls use the
    // same local stream.
    rnd_LocalSeed(seed);
    const bool alone = rnd_LocalGet(3) == 0;
    ai_SeedRnd(seed);
    EXPECT_EQ(ai_WaehleGottesdienstPartner(p, service), alone ? 1 : 0) << seed;
  }
  Pump();
}

// An heir must be a relative who is old enough: the child of 20 is taken, the one of 8 is not. The
// tests for kind 5 also show a side effect, a link cleared by command.
TEST_F(Answers, TheHeirOfKindsFiveAndSix) {
  gm_Character* head = Alive(1, 6);
  EXPECT_EQ(ai_WaehleNachfolger(head), nullptr); // no spouse, no children
  gm_Character* child = Alive(2, 3);
  child->age = 20;
  head->verwandte[3] = child->id;
  child->verwandte[1] = head->id;
  EXPECT_EQ(ai_WaehleNachfolger(head), child);
  gm_Character* member = Alive(3, 5);
  EXPECT_EQ(ai_WaehleNachfolger(member), nullptr);
  gm_Character* young = Alive(4, 3);
  young->age = 8;
  young->verwandte[2] = member->id;
  member->verwandte[4] = young->id;
  EXPECT_EQ(ai_WaehleNachfolger(member), nullptr);
  Pump();
  // Only visible after Pump(). The unary plus hands gtest a copy of the value and not a reference
  // to the field.
  EXPECT_EQ(+young->verwandte[2], -1); // the kind-5 parent's link goes
  // The grown child still names the head as his relative, not this member; the member's own link
  // is enough.
  member->verwandte[5] = child->id;
  EXPECT_EQ(ai_WaehleNachfolger(member), child);
  EXPECT_EQ(ai_WaehleNachfolger(nullptr), nullptr);
}

TEST_F(Answers, TheUniversityOffersCostByDistance) {
  gm_Character* p = Alive(1);
  Money(p, 40000);
  // A fortieth of the wealth, cut to a whole number: 40000 would give 1000. It is computed in
  // float here so that the comparison below can be exact.
  const int32_t budget = int32_t(float(eval_GetVermoegen(p)) * 0.025f);
  int32_t keep[4][2];
  for (int t = 0; t < 4; ++t) std::memcpy(keep[t], gm_Staedte[t].karten_position, sizeof keep[t]);
  // From town 0 the others lie 5, 10 and 0 away. An offer costs budget x distance / largest
  // distance, hence half, all and nothing below.
  const int32_t pos[4][2] = {{0, 0}, {3, 4}, {6, 8}, {0, 0}};
  for (int t = 0; t < 4; ++t) std::memcpy(gm_Staedte[t].karten_position, pos[t], sizeof pos[t]);
  ai_StudienAngebot o[AI_STUDIEN_ANGEBOTE];
  ai_CalcStudium(p, o);
  const uint8_t subjects[3] = {4, 3, 2};
  const uint8_t variants[3][3] = {{0, 3, 1}, {1, 2, 0}, {0, 4, 1}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(o[k].fach, subjects[k]);
    EXPECT_TRUE(o[k].variante == variants[k][0] || o[k].variante == variants[k][1] ||
                o[k].variante == variants[k][2]);
  }
  EXPECT_EQ(o[0].kosten, budget / 2);
  EXPECT_EQ(o[1].kosten, budget);
  EXPECT_EQ(o[2].kosten, 0);
  // Now the largest distance is 0 as well, and the costs must come out as 0 without a division by
  // it.
  for (int t = 0; t < 4; ++t) std::memcpy(gm_Staedte[t].karten_position, pos[0], sizeof pos[0]);
  ai_CalcStudium(p, o); // all towns in one place
  for (int k = 0; k < 3; ++k) EXPECT_EQ(o[k].kosten, 0);
  // The town positions are global. The checks above are EXPECTs, which carry on after a failure;
  // an ASSERT among them would leave the test before this restore.
  for (int t = 0; t < 4; ++t) std::memcpy(gm_Staedte[t].karten_position, keep[t], sizeof keep[t]);
}

TEST_F(Answers, FeastsRateTheirGuestsAndSendFavourAndCost) {
  gm_Character* host = Alive(1);
  gm_Character* guest = Alive(2);
  gm_Character* other = Alive(3);
  ai_Fest f{};
  f.gastgeber = host->id;
  f.essen = f.trinken = 5;
  f.anzahl = 2;
  f.gaeste[0] = guest->id;
  f.gaeste[1] = other->id;
  EXPECT_EQ(ai_CalcFest(&f, 0), 0);
  EXPECT_EQ(f.wertung[0], 0);
  EXPECT_EQ(f.kosten, 0);
  for (uint32_t seed = 1; seed < 50; ++seed) {
    ai_SeedRnd(seed);
    for (int r = -2; r <= 2; ++r) {
      // Bounds by rating, index r + 2, both ends included: -2 gives -31 to -16, 2 gives 24 to 39.
      // Neighbouring ranges may overlap, as 16 to 31 and 24 to 39 do.
      const int32_t lo[5] = {-31, -15, 8, 16, 24}, hi[5] = {-16, -8, 15, 31, 39};
      const int32_t g = ai_FestGunst(r);
      EXPECT_GE(g, lo[r + 2]);
      EXPECT_LE(g, hi[r + 2]);
    }
  }
  struct Bad {
    int32_t host;
    uint8_t food, drink, count;
    int32_t guest;
    int32_t code;
  };
  // Each row breaks one rule and names its code. Host 1001 has to exist, or the later rows would
  // all stop at -2.
  const Bad bad[] = {{424242, 0, 0, 1, 1002, -2}, {1001, 6, 0, 1, 1002, -3}, {1001, 0, 6, 1, 1002, -4},
                     {1001, 0, 0, 0, 1002, -5}, {1001, 0, 0, 5, 1002, -5},  {1001, 0, 0, 1, -1, -6}};
  for (const Bad& b : bad) {
    ai_Fest x{};
    x.gastgeber = b.host;
    x.essen = b.food;
    x.trinken = b.drink;
    x.anzahl = b.count;
    for (int32_t& g : x.gaeste) g = b.guest;
    EXPECT_EQ(ai_CalcFest(&x, 1), b.code);
  }
  EXPECT_EQ(ai_CalcFest(nullptr, 1), -1);
  // Plain food: the best rating, and the host pays 10 x 0.001 x wealth x guests.
  Money(host, 100000);
  // The scale runs downwards: level 0 is the dearest and best rated, level 5 above cost nothing
  // and rated 0. A wealth of 100000 would give 10 x 0.001 x 100000 x 2 = 2000.
  f.essen = f.trinken = 0;
  const int8_t before = gm_GunstMatrix[guest->slot][host->slot] + gm_GunstMatrix[host->slot][guest->slot];
  ASSERT_EQ(ai_CalcFest(&f, 1), 0);
  EXPECT_EQ(f.wertung[0], 2);
  EXPECT_EQ(f.kosten, int32_t(10.0f * 0.001f * float(eval_GetVermoegen(host)) * 2.0f));
  // Read before Pump(), because the host pays by command.
  const int32_t money = AmountIn(host->id, cmx::kGulden);
  Pump();
  EXPECT_EQ(AmountIn(host->id, cmx::kGulden), money - f.kosten);
  EXPECT_GT(gm_GunstMatrix[guest->slot][host->slot] + gm_GunstMatrix[host->slot][guest->slot], before);
}

TEST_F(Answers, InvitationsCharmAndBeatings) {
  gm_Character* host = Alive(1);
  gm_Character* guest = Alive(2);
  gm_GunstMatrix[guest->slot][host->slot] = 127;
  for (uint32_t seed = 1; seed < 30; ++seed) {
    ai_SeedRnd(seed);
    EXPECT_EQ(ai_FestEinladungAnnehmen(guest, host), 1);
  }
  // The guest's favour is still 127, so the rivalry alone turns the answer to 0.
  host->rivale = guest->id;
  EXPECT_EQ(ai_FestEinladungAnnehmen(guest, host), 0);
  gm_GunstMatrix[guest->slot][host->slot] = 0;
  // At neutral favour the gain is 10 for each step of the last argument.
  EXPECT_EQ(ai_CalcBecircenGain(host, guest, 3), 30);
  EXPECT_EQ(ai_CalcBecircenGain(host, guest, 1), 10);
  EXPECT_EQ(ai_CalcBecircenGain(host, guest, 0), 0);
  // The beating: the victim's title 5 or 6 (privilege 13) takes 0.25 off, title 4
  // (privilege 10) adds 0.1.
  const float cmp = gm_CompareTalent(host, guest, 3);
  struct Case {
    uint8_t titel;
    float change;
    int32_t code;
  };
  for (Case c : {Case{0, 0.0f, 47}, Case{5, -0.25f, 13}, Case{4, 0.1f, 10}}) {
    guest->titel = c.titel;
    for (uint32_t seed = 1; seed < 200; ++seed) {
      rnd_LocalSeed(seed);
      // The same sum as the beating's, replayed from the same seed. If cmp were 0.5, title 0 would
      // need a draw above 0.5, title 5 one above 0.75 and title 4 one above 0.4.
      const bool wins = rnd_LocalGetFloat() + cmp + c.change > 1.0f;
      ai_SeedRnd(seed);
      int32_t code = 0;
      EXPECT_EQ(ai_CalcPruegelSieg(host, guest, &code), wins ? 1 : 0) << seed;
      EXPECT_EQ(code, c.code);
    }
  }
}

} // namespace

// ---- the feast's outcome and the invitation's answer ----

namespace {

// Fixture for feasts where offices matter. The office table is set up first, because OfficeOfLevel
// searches it, and everyone starts without an office.
class FeastAnswer : public cmx::Model {
 protected:
  void SetUp() override {
    cmx::Model::SetUp();
    amt_InitAemter();
    ai_SeedRnd(3);
  }
  gm_Character* Alive(uint16_t slot) {
    gm_Character* p = Person(slot, 5);
    p->active = 1;
    p->rivale = -1;
    for (int i = 0; i < 8; ++i) p->verwandte[i] = -1;
    p->amt = 0;
    return p;
  }
  // An office type of that level, 0 when the table has none.
  static uint8_t OfficeOfLevel(int level) {
    // Starts at 1, since 0 stands for no office and is also the answer when nothing is found.
    for (int t = 1; t < AMT_TYPES; ++t)
      if (amt_GetLevel(t) == level) return uint8_t(t);
    return 0;
  }
  static ai_Fest Feast(int32_t host, uint8_t essen, uint8_t trinken, std::initializer_list<int32_t> guests) {
    ai_Fest f{};
    f.gastgeber = host;
    f.essen = essen;
    f.trinken = trinken;
    // Appends without a bound, so a list must fit into gaeste; the tests here pass at most four.
    for (int32_t g : guests) f.gaeste[f.anzahl++] = g;
    return f;
  }
};

// Rows with more than one fault fix the order of the checks: food and drink both at 255 answer -3,
// so food is tested before drink. The row with a missing second guest shows that the search does
// not stop at the first.
TEST_F(FeastAnswer, TheErrorCodesInTheirOrder) {
  const int32_t host = Alive(1)->id, guest = Alive(2)->id;
  struct Case {
    const char* what;
    ai_Fest f;
    int32_t code;
  } const cases[] = {
      {"no host", Feast(424242, 0, 0, {guest}), -2},
      {"food above 5", Feast(host, 6, 0, {guest}), -3},
      {"a peer's food byte", Feast(host, 255, 255, {guest}), -3},
      {"drink above 5", Feast(host, 5, 6, {guest}), -4},
      {"no guests", Feast(host, 0, 0, {}), -5},
      {"a missing guest after a present one", Feast(host, 0, 0, {guest, 777777}), -6},
      {"levels 5 and 5 are allowed", Feast(host, 5, 5, {guest}), 0},
  };
  for (const Case& c : cases) {
    // A copy, because the cases are const and ai_CalcFest writes ratings and cost into the feast.
    ai_Fest f = c.f;
    EXPECT_EQ(ai_CalcFest(&f, 0), c.code) << c.what;
  }
  ai_Fest five = Feast(host, 0, 0, {guest, guest, guest, guest});
  // Only the count is raised; there is no fifth guest entry, so the count must be refused before
  // the guests are read.
  five.anzahl = 5;
  EXPECT_EQ(ai_CalcFest(&five, 0), -5);
  EXPECT_EQ(ai_CalcFest(nullptr, 1), -1);
}

TEST_F(FeastAnswer, RatingsByTheOfficeLevelsOfHostAndGuest) {
  // Between two office holders the host's lead decides: 3 - 3 = 0 gives -2, 2 - 1 = 1 gives 0, 5 -
  // 1 = 4 gives 1, 9 - 2 = 7 gives 2. A host with office and a guest without rate 2, the reverse
  // -2, and neither 0.
  struct Case {
    int host_level, guest_level; // -1 no office
    int8_t rating;               // at food and drink levels 5: the levels alone
  } const cases[] = {
      {-1, -1, 0}, {3, -1, 2}, {3, 3, -2}, {-1, 1, -2}, {5, 1, 1}, {9, 2, 2}, {2, 1, 0},
  };
  gm_Character* host = Alive(1);
  gm_Character* guest = Alive(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.host_level) + " " + std::to_string(c.guest_level));
    host->amt = c.host_level < 0 ? 0 : OfficeOfLevel(c.host_level);
    guest->amt = c.guest_level < 0 ? 0 : OfficeOfLevel(c.guest_level);
    // Without this, a level missing from the table would become office 0 and quietly test the case
    // without an office.
    ASSERT_TRUE(c.host_level < 0 || host->amt != 0);
    ASSERT_TRUE(c.guest_level < 0 || guest->amt != 0);
    ai_Fest f = Feast(host->id, 5, 5, {guest->id});
    ASSERT_EQ(ai_CalcFest(&f, 0), 0);
    EXPECT_EQ(f.wertung[0], c.rating);
  }
}

TEST_F(FeastAnswer, TheInvitationNeverComesFromARivalOrNobody) {
  gm_Character* host = Alive(1);
  gm_Character* guest = Alive(2);
  EXPECT_EQ(ai_FestEinladungAnnehmen(nullptr, host), 0);
  EXPECT_EQ(ai_FestEinladungAnnehmen(guest, nullptr), 0);
  // Full favour, so that only the rivalry can refuse. It is one-sided: the host names the guest,
  // while the guest's own rivale stays -1.
  gm_GunstMatrix[guest->slot][host->slot] = 127;
  host->rivale = guest->id;
  EXPECT_EQ(ai_FestEinladungAnnehmen(guest, host), 0);
}

} // namespace
