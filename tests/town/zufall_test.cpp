// The day's random events: the draw from the local stream, and the slots over persons of the
// small model against the executed commands.
#include <gtest/gtest.h>

#include <cstring>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "host/timer.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/town/town_fixture.h"
#include "town/ew_persons.h"
#include "town/zufall.h"

namespace {

constexpr uint8_t kAllocHE = 28, kMoney = 16, kTalent = 93;

// The draw's own recurrence, written out.
struct Lcg {
  uint32_t state;
  int32_t step(int32_t n) {
    state = state * 1103515245u + 12345u;
    return int32_t(((state >> 16) % 32767u) % uint32_t(n));
  }
};

class Zufall : public twt::Town {
 protected:
  void SetUp() override {
    Town::SetUp();
    gm_CurrentDate = {8, 9, 0, 0};
    rnd_LocalSeed(11);
  }
  void TearDown() override {
    he_FreeAll(); // the events and messages the executors made
    host_TimeClearFake();
    zufall_Reset();
    Town::TearDown();
  }
  // The event record of a slot for the person.
  static void Record(uint8_t* out, int32_t id, uint16_t slot) {
    std::memcpy(out, &id, 4);
    std::memcpy(out + 4, &slot, 2);
  }
  int Run(const gm_Character* p, uint16_t slot) {
    uint8_t data[8];
    Record(data, p ? p->id : 4711, slot);
    twt::sent().clear();
    const int r = zufall_RunEvent(data);
    Drain();
    return r;
  }
  // The action types requested (the message boxes are type 17).
  std::vector<uint8_t> Actions() const {
    std::vector<uint8_t> out;
    for (const twt::Sent& s : Of(kAllocHE)) out.push_back(s.data.size() > 4 ? s.data[4] : 0);
    return out;
  }
};

// A word of the local stream seeded with seed, as the draw takes it; the stream is seeded
// alike again for the draw.
uint32_t LocalWord(uint32_t seed) {
  rnd_LocalSeed(seed);
  const uint32_t w = rnd_LocalWord();
  rnd_LocalSeed(seed);
  return w;
}

TEST_F(Zufall, TheFirstDayDrawsNothingAndTheNextDaysCountComesFromTheLocalWordItLeft) {
  gm_Character* p = Living(3, 6);
  zufall_Reset();
  host_TimeSetFake(777); // the clock feeds nothing: a seeded game draws alike at any hour
  const uint32_t first = LocalWord(1);
  EXPECT_EQ(zufall_TriggerEvents(3, p->id), 0);
  Drain();
  EXPECT_TRUE(Of(kAllocHE).empty());
  EXPECT_EQ(zufall_GetState(), first);
  // The next day: the count from the word it left, then the slots from a new word.
  Lcg lcg{first};
  const int32_t count = lcg.step(4);
  ASSERT_GT(count, 0) << "pick another seed";
  host_TimeSetFake(90210);
  lcg.state = LocalWord(6);
  EXPECT_EQ(zufall_TriggerEvents(3, p->id), count);
  Drain();
  const std::vector<twt::Sent> made = Of(kAllocHE);
  ASSERT_EQ(int32_t(made.size()), count);
  const int32_t id = p->id;
  for (const twt::Sent& s : made) {
    EXPECT_EQ(s.data[4], ZUFALL_HE_TYPE);
    EXPECT_EQ(s.word(16 + 8), id);       // the person
    EXPECT_EQ(s.word(16 + 12), -1);      // no owner
    EXPECT_EQ(s.data[54], HE_FLAG_RESTRICTED);
    EXPECT_EQ(s.word(16 + 88), id);      // the record: person, slot
    uint16_t slot;
    std::memcpy(&slot, s.data.data() + 88 + 4, 2);
    EXPECT_EQ(int32_t(slot), lcg.step(ZUFALL_SLOTS));
  }
  // A negative range draws none.
  EXPECT_EQ(zufall_TriggerEvents(-1, p->id), 0);
}

TEST_F(Zufall, SlotsApplyOnlyWhereTheirConditionsHold) {
  gm_Character* plain = Living(3, 6);
  Money(plain, 100000);
  gm_Character* warden = Living(4, 6);
  Money(warden, 100000);
  warden->amt = 14;
  struct Case {
    gm_Character* who;
    uint16_t slot;
    int result;
    bool money;
  } const kCases[] = {
      {warden, 1, ZUFALL_NOT_APPLICABLE, false}, {warden, 3, ZUFALL_NOT_APPLICABLE, false},
      {warden, 12, ZUFALL_NOT_APPLICABLE, false}, {plain, 1, ZUFALL_DONE, true},
      {plain, 3, ZUFALL_DONE, true},              {plain, 12, ZUFALL_DONE, true},
      {plain, 16, ZUFALL_NOT_APPLICABLE, false},  {plain, 40, ZUFALL_NOT_APPLICABLE, false},
      {plain, 53, ZUFALL_NOT_APPLICABLE, false},  {plain, 54, ZUFALL_NOT_APPLICABLE, false},
      {plain, 55, ZUFALL_NOT_APPLICABLE, false},  {plain, 45, ZUFALL_DONE, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(Run(c.who, c.slot), c.result);
    EXPECT_EQ(Of(kMoney).size(), c.money ? 1u : 0u);
    if (!c.money) EXPECT_TRUE(twt::sent().empty()) << "nothing at all, no message";
    else EXPECT_EQ(Actions(), std::vector<uint8_t>{17}); // the message
  }
  // Slot 12: the person pays nobody.
  Run(plain, 12);
  ASSERT_EQ(Of(kMoney).size(), 1u);
  EXPECT_EQ(Of(kMoney)[0].word(16), -1);
  const int32_t id = plain->id;
  EXPECT_EQ(Of(kMoney)[0].word(20), id);
  EXPECT_GT(Of(kMoney)[0].word(29), 0);
}

TEST_F(Zufall, TalentFallsStopAtZero) {
  gm_Character* p = Living(3, 6);
  for (uint8_t& t : p->talente) t = 3;
  EXPECT_EQ(Run(p, 59), ZUFALL_DONE);
  ASSERT_EQ(Of(kTalent).size(), 1u);
  EXPECT_EQ(Of(kTalent)[0].word(24), -3);
  for (uint8_t& t : p->talente) t = 0;
  EXPECT_EQ(Run(p, 59), ZUFALL_NOT_APPLICABLE);
  EXPECT_TRUE(twt::sent().empty());
}

TEST_F(Zufall, SlotThirtyKillsOneOfThreeWorkers) {
  gm_Character* owner = Living(3, 6);
  gm_GebaeudeProt* prot = gm_GebProt(cmx::kGebWerkstatt);
  ASSERT_NE(prot, nullptr);
  const uint8_t klasse = prot->klasse;
  prot->klasse = 21; // a workshop (building kind 1)
  gm_GebaeudeInst* shop = Building(cmx::kGebWerkstatt, owner);
  gm_Character* hands[3];
  for (int i = 0; i < 3; ++i) {
    hands[i] = Living(uint16_t(10 + i), 0);
    for (int k = 0; k < 4; ++k) hands[i]->vitalitaet[k] = 50.0f; // past the peak age: 50
    ASSERT_GT(ew_GetVitalitaet(hands[i]), 0.0f);
    gm_SetArbeitsplatz(hands[i], shop);
  }
  // Half of the runs pass by; the first that acts kills one of the three.
  int killed = -1;
  for (uint32_t seed = 1; seed < 40 && killed < 0; ++seed) {
    rnd_LocalSeed(seed);
    ASSERT_EQ(Run(owner, 30), ZUFALL_DONE);
    for (int i = 0; i < 3; ++i)
      if (hands[i]->active == 0 || !(ew_GetVitalitaet(hands[i]) > 0.0f)) killed = i;
  }
  ASSERT_GE(killed, 0);
  int dead = 0;
  for (gm_Character* h : hands) dead += h->active == 0 || !(ew_GetVitalitaet(h) > 0.0f);
  EXPECT_EQ(dead, 1);
  // With two workers the slot does not apply.
  gm_SetArbeitsplatz(hands[killed], nullptr);
  hands[killed]->slot = GM_SLOT_NONE;
  EXPECT_EQ(Run(owner, 30), ZUFALL_NOT_APPLICABLE);
  prot->klasse = klasse;
}

TEST_F(Zufall, RecordsAndRoundsThatRunNothing) {
  gm_Character* p = Living(3, 6);
  Money(p, 100000);
  EXPECT_EQ(zufall_RunEvent(nullptr), -1);
  EXPECT_EQ(Run(p, 69), -2);
  EXPECT_EQ(Run(p, 0xffff), -2);
  EXPECT_EQ(Run(nullptr, 0), ZUFALL_GONE); // nobody has that id
  gm_CurrentDate.round = 7;
  for (uint16_t s = 0; s < ZUFALL_SLOTS + 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Run(p, s), 0);
    EXPECT_TRUE(twt::sent().empty());
  }
}

} // namespace
