/*
 * Tests the life of person records: creation, inheritance, dynasties, succession, removal and the
 * dates shown for them. The persons live in a fixed table, where a slot is a place and an id is
 * what relatives refer to. Removal has two stages: a plain one keeps the record as kind 15, and a
 * full one frees the slot and cuts the references to it. Creation draws from the seeded generator
 * and the id counter, so results repeat only when both are set back.
 */
#include "gamestate/gm_character.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_persondata.h"
#include "platform/rnd.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class GmPersons : public ::testing::Test {
protected:
  void SetUp() override {
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetDate();
    gm_ResetPersonData();
    rnd_Seed(1234);
  }
  void TearDown() override {
    // The query is a global hook and would otherwise stay installed for later tests.
    gm_SetOpenCrimeQuery(nullptr);
    gm_Reset();
    gm_ResetPersonData();
  }
  // Returns null when no slot was given, so tests must check before using the record.
  gm_Character* Make(uint8_t kind, int32_t p1 = -1, int32_t p2 = -1, uint16_t age = 30) {
    uint16_t s = gm_CreateCharacter(kind, p1, p2, age, nullptr, 0, 0, 2);
    return s == GM_SLOT_NONE ? nullptr : &gm_Characters[s];
  }
};

TEST_F(GmPersons, ReusesARemovedSlotWhenTheTableIsFull) {
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) ASSERT_NE(Make(3), nullptr);
  EXPECT_EQ(gm_CreateCharacter(3, -1, -1, 20, nullptr, 0, 0, 0), GM_SLOT_NONE);
  gm_RemoveCharacter(100, 0);
  EXPECT_EQ(+(gm_Characters[100].kind), 15);
  EXPECT_EQ(gm_CharacterCount, GM_MAX_CHARACTERS);
  // The removed record still counts as a person, so the count stays the same both when 100 is
  // removed and when its slot is given to someone new.
  EXPECT_EQ(gm_CreateCharacter(3, -1, -1, 20, nullptr, 0, 0, 0), 100);
  EXPECT_EQ(gm_CharacterCount, GM_MAX_CHARACTERS);
  EXPECT_EQ(+(gm_Characters[100].kind), 3);
}

// A figure belongs to a record of the table only: a copy elsewhere or an address inside a
// record neither gets nor finds one.
TEST_F(GmPersons, AFigureIsBoundOnlyToARecordOfTheTable) {
  gm_Character* p = Make(3);
  ASSERT_NE(p, nullptr);
  // An invented address will do, because the figure is only stored and compared here, not read.
  auto* fig = reinterpret_cast<ch_Character*>(uintptr_t(0x1000));
  gm_SetCharFigur(p, fig);
  EXPECT_EQ(gm_GetCharFigur(p), fig);
  // The record keeps a number, not a pointer: the table index plus one, so that 0 can mean no
  // figure.
  EXPECT_EQ(p->figur, uint32_t(p - gm_Characters) + 1);
  gm_Character copy = *p;
  EXPECT_EQ(gm_GetCharFigur(&copy), nullptr);
  gm_SetCharFigur(&copy, nullptr);
  EXPECT_EQ(copy.figur, p->figur); // left alone
  const auto* inside = reinterpret_cast<const gm_Character*>(reinterpret_cast<const uint8_t*>(p) + 4);
  EXPECT_EQ(gm_GetCharFigur(inside), nullptr);
  gm_SetCharFigur(p, nullptr);
  EXPECT_EQ(gm_GetCharFigur(p), nullptr);
  EXPECT_EQ(p->figur, 0u);
}

// The query takes only an id, so the victim it should report is passed through this variable.
int32_t g_victim = -1;
int open_crime_against(int32_t id) { return id == g_victim ? 1 : 0; }

TEST_F(GmPersons, WhoIsUnbound) {
  gm_Character* head = Make(7);
  ASSERT_NE(head, nullptr);
  gm_Character* spouse = Make(3);
  gm_Character* child = Make(3);
  gm_Character* plain = Make(3);
  gm_Character* victim = Make(3);
  ASSERT_TRUE(spouse && child && plain && victim);
  // Place 0 is the spouse and places 3 to 7 are the children.
  head->verwandte[0] = spouse->id;
  head->verwandte[3] = child->id;
  gm_SetOpenCrimeQuery(open_crime_against);
  g_victim = victim->id;
  struct Case {
    const char* what;
    const gm_Character* person;
    int kinder; // the head's filled child places
    int want;
  } cases[] = {
      {"a dynasty head", head, 1, 0},
      {"his spouse", spouse, 1, 0},
      {"his child among fewer than five", child, 1, 0},
      {"his child among five", child, 5, 1},
      {"anyone else", plain, 1, 1},
      {"the victim of an open crime", victim, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Place 3 keeps the real child. One child leaves places 4 to 7 at -1; five fill them with ids
    // from 9004 to 9007.
    for (int r = 4; r < 8; ++r) head->verwandte[r] = r < 3 + c.kinder ? 9000 + r : -1;
    EXPECT_EQ(gm_IsUngebunden(c.person), c.want);
  }
  // With fewer than 32 free slots the open crime no longer holds him.
  int free = 0;
  for (const gm_Character& p : gm_Characters) free += p.slot == GM_SLOT_NONE ? 1 : 0;
  // Creates free - 31 persons, which leaves 31 slots, one under the limit.
  for (int i = 0; i < free - (GM_UNGEBUNDEN_FREE_SLOTS - 1); ++i) ASSERT_NE(Make(3), nullptr);
  EXPECT_EQ(gm_IsUngebunden(victim), 1);
  // The removal has to be full: a plain one would keep the slot occupied and leave the number of
  // free slots at 31.
  gm_RemoveCharacter(plain->slot, 1); // 32 free again
  EXPECT_EQ(gm_IsUngebunden(victim), 0);
  gm_SetOpenCrimeQuery(nullptr);
  EXPECT_EQ(gm_IsUngebunden(victim), 1);
}

TEST_F(GmPersons, VitalityAtAgeTwenty) {
  float v = gm_AgeVitalitaet(30.0f, 20);
  // At age 20 the value lies just above 1000 - 8 * 30 = 760, by less than one.
  EXPECT_NEAR(v, 1000.0f - 8 * 30.0f, 1.0f);
  EXPECT_GT(v, 760.0f);
  gm_Character* p = Make(4, -1, -1, 20);
  ASSERT_NE(p, nullptr);
  // Entry 3 is derived from the rate in entry 1 and the age, so it must match the function
  // exactly, whatever rate was drawn.
  EXPECT_FLOAT_EQ(p->vitalitaet[3], gm_AgeVitalitaet(p->vitalitaet[1], 20));
  EXPECT_GE(+(p->vitalitaet[0]), 230.0f);
  EXPECT_LE(+(p->vitalitaet[0]), 429.0f);
  EXPECT_FLOAT_EQ(+(p->vitalitaet[2]), 1000.0f);
  EXPECT_GE(+(p->vitalitaet[1]), 23.0f);
  EXPECT_LE(+(p->vitalitaet[1]), 37.0f);
}

TEST_F(GmPersons, ChildInheritsUnderAFixedSeed) {
  gm_Character* vater = Make(7);
  gm_Character* mutter = Make(3);
  ASSERT_TRUE(vater && mutter);
  std::strcpy(vater->nachname, "Hanse");
  // Each parent gets one high talent in a different place, so the child's halved values show which
  // parent they came from.
  vater->talente[2] = 200;
  mutter->talente[4] = 210;
  rnd_Seed(77);
  gm_Character* kind = Make(5, vater->id, mutter->id, 0);
  ASSERT_NE(kind, nullptr);
  gm_Character first;
  // Copied by bytes, because the record itself is about to be freed and used again, and the
  // comparison below covers it whole, padding included.
  std::memcpy(&first, kind, sizeof first);
  EXPECT_EQ(+(kind->verwandte[1]), +(vater->id));
  EXPECT_EQ(+(kind->verwandte[2]), +(mutter->id));
  EXPECT_EQ(+(vater->verwandte[3]), +(kind->id));
  EXPECT_EQ(+(mutter->verwandte[3]), +(kind->id));
  EXPECT_EQ(+(kind->dynastie), +(vater->dynastie)); // the dynasty parent is parent 1 here
  EXPECT_EQ(+(kind->farbe), +(vater->farbe));
  EXPECT_EQ(+(kind->generation), 2);
  EXPECT_STREQ(kind->nachname, "Hanse");
  EXPECT_EQ(+(kind->talente[2]), 100); // parent 1's best talent, halved
  EXPECT_EQ(+(kind->talente[4]), 105); // parent 2's best talent, halved
  EXPECT_GE(+(gm_GunstMatrix[kind->slot][vater->slot]), 96);
  // The same seed makes the same child.
  gm_RemoveCharacter(kind->slot, 1);
  // The record contains its slot, its id and the parents' ids. For an equal copy the slot must be
  // free, the parents' child places empty, and the counter back at the first child's id.
  vater->verwandte[3] = mutter->verwandte[3] = -1;
  gm_IdCounter = first.id;
  rnd_Seed(77);
  gm_Character* again = Make(5, vater->id, mutter->id, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::memcmp(again, &first, sizeof first), 0);
}

TEST_F(GmPersons, SixteenDynastiesThenNoMore) {
  const uint8_t kinds[3] = {5, 6, 7};
  for (int i = 0; i < GM_MAX_HUMAN_DYNASTIEN; ++i) {
    gm_Character* p = Make(kinds[i % 3]);
    ASSERT_NE(p, nullptr) << i;
    // The top bit marks a dynasty and the low bits are its index: the third founder has 0x8002.
    EXPECT_EQ(+(p->dynastie), 0x8000 | i);
    EXPECT_EQ(gm_GetDynastie(p), &gm_Dynastien[i]);
    EXPECT_EQ(+(gm_Dynastien[i].in_use), +(p->dynastie));
  }
  int32_t count = gm_CharacterCount, ids = gm_IdCounter;
  // The refusal comes before anything is used up: neither the count nor the id counter moves, so
  // later ids do not shift.
  EXPECT_EQ(gm_CreateCharacter(6, -1, -1, 20, nullptr, 0, 0, 0), GM_SLOT_NONE);
  EXPECT_EQ(gm_CharacterCount, count);
  EXPECT_EQ(gm_IdCounter, ids);
  EXPECT_NE(Make(3), nullptr); // townspeople still come
}

TEST_F(GmPersons, HeadsTakeColoursAlikeWhateverTheirKind) {
  Make(3); // a townsman wears the base shape 1342
  gm_Character* a = Make(6);
  gm_Character* b = Make(7);
  EXPECT_EQ(+(a->farbe), 1343);
  EXPECT_EQ(+(b->farbe), 1344);
  // The same head seen as 7 elsewhere compares alike.
  uint32_t crc = gm_CharacterStateCrc();
  a->kind = 7;
  EXPECT_EQ(gm_CharacterStateCrc(), crc);
  // Only 6 and 7 are treated as equal. The kind still belongs to the checksum, as the change to 5
  // shows.
  a->kind = 5;
  EXPECT_NE(gm_CharacterStateCrc(), crc);
}

TEST_F(GmPersons, JoinDynastieSwapsSlotsAndRelatives) {
  gm_Character* head = Make(6);
  gm_Character* heir = Make(3);
  gm_Character* other = Make(3);
  uint16_t hs = head->slot, es = heir->slot;
  int32_t head_id = head->id, heir_id = heir->id;
  std::strcpy(heir->vorname, "Erbe");
  heir->age = 18;
  other->verwandte[0] = head_id;
  other->verwandte[1] = heir_id;
  // -1 reports an unknown head and -2 an unknown heir; success returns the head's slot.
  EXPECT_EQ(gm_JoinDynastie(999, heir_id), -1);
  EXPECT_EQ(gm_JoinDynastie(head_id, 999), -2);
  EXPECT_EQ(gm_JoinDynastie(head_id, heir_id), hs);
  EXPECT_STREQ(gm_Characters[hs].vorname, "Erbe");
  // The persons change places but the ids stay with the slots: the heir now answers to the head's
  // id, and the old head to the heir's.
  EXPECT_EQ(+(gm_Characters[hs].id), head_id);
  EXPECT_EQ(+(gm_Characters[hs].kind), 6);
  EXPECT_EQ(+(gm_Characters[hs].age), 18);
  EXPECT_EQ(+(gm_Characters[hs].aktion[1]), 4);
  EXPECT_EQ(+(gm_Characters[es].kind), 15); // the old record, removed but kept (head of kind 6)
  EXPECT_EQ(+(gm_Characters[es].id), heir_id);
  // Since the ids now name other persons, each relative's entry is exchanged as well. The entry
  // that meant the old head must become heir_id to go on meaning him.
  EXPECT_EQ(+(other->verwandte[0]), heir_id);
  EXPECT_EQ(+(other->verwandte[1]), head_id);
}

TEST_F(GmPersons, RemoveWithAndWithoutFull) {
  gm_Character* a = Make(3);
  gm_Character* b = Make(3);
  int32_t id = a->id;
  b->verwandte[0] = id;
  gm_RemoveCharacter(a->slot, 0);
  EXPECT_EQ(+(a->kind), 15);
  EXPECT_EQ(+(a->active), 0);
  // After a plain removal the dead can still be found by id, and relatives keep their link. Only
  // the full removal sets that link to -1 and lowers the count.
  EXPECT_EQ(+(b->verwandte[0]), id);
  EXPECT_EQ(gm_FindCharacter(id), a);
  gm_RemoveCharacter(a->slot, 1);
  EXPECT_EQ(+(b->verwandte[0]), -1);
  EXPECT_EQ(+(a->slot), GM_SLOT_NONE);
  EXPECT_EQ(gm_FindCharacter(id), nullptr);
  EXPECT_EQ(gm_CharacterCount, 1);
}

TEST_F(GmPersons, BirthAndDeathDates) {
  gm_Character* p = Make(3);
  std::memcpy(p->vorname, "Anna", 5);
  p->age = 30;
  gm_CurrentDate.round = 40;
  // The first four letters of the name, lowest byte first, are the fixed part of the pseudo-random
  // date.
  uint32_t a = uint32_t('A') | uint32_t('n') << 8 | uint32_t('n') << 16 | uint32_t('a') << 24;
  gm_DisplayDate d{};
  gm_GetGeburtsdatum(p, &d);
  // Round 40 less age 30 gives birth round 10, so 1410. For Anna, (x >> 3) % 13 is 6 and (6 + 10)
  // % 12 + 1 makes May; (x >> 5) % 28 is 26, so day 27. Days stop at 28, which exists in every
  // month.
  uint32_t x = a ^ uint32_t(1400 + 10);
  EXPECT_EQ(+(d.year), 1410);
  EXPECT_EQ(+(d.month), ((x >> 3) % 13 + 10 % 11) % 12 + 1);
  EXPECT_EQ(+(d.day), (x >> 5) % 28 + 1);
  EXPECT_EQ(gm_GetTodesdatum(p, &d), 0);
  gm_RemoveCharacter(p->slot, 0);
  // Fifty rounds later the birth year must still be 1410, which is why the death round 40 is used
  // and not the current one.
  gm_CurrentDate.round = 90; // the birth counts from the death round now
  gm_GetGeburtsdatum(p, &d);
  EXPECT_EQ(+(d.year), 1410);
  ASSERT_EQ(gm_GetTodesdatum(p, &d), 1);
  // Death uses the same letters with its own year and other divisors: (3 + 2) % 12 + 1 is June,
  // and 27 + 1 is day 28.
  uint32_t y = a ^ uint32_t(1400 + 40);
  EXPECT_EQ(+(d.year), 1440);
  EXPECT_EQ(+(d.month), ((y >> 3) % 7 + 40 % 19) % 12 + 1);
  EXPECT_EQ(+(d.day), (y >> 5) % 28 + 1);
}

} // namespace
