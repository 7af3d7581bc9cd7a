// Target filters on the demo data set's prototype tables: the person predicate's steps and
// bits (each failing case a different step), the owner modes and class-mask bits of both
// building predicates, and the order of a building's people list.
#include "panels/ob_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/model_records.h"
#include "town/amt.h"

namespace {

// Asks the person and building predicates directly, without a target chooser, and compares their 1
// or 0 with tables of expected answers. SetUp loads the demo prototype tables, because class rules
// need real building records; P makes the people, ProtOf finds a prototype of a class and F starts
// a filter that excludes nobody. Most tests change one thing at a time on the same people or
// buildings, so earlier assignments still apply further down.
class Filters : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(8192);
    gm_Reset();
    // Without the tables ProtOf would find nothing, so a failed load ends the test here.
    ASSERT_EQ(gm_Open(VOBRA_GAMEDATA_DIR), 0);
    gm_ClearCharacters();
    amt_InitAemter();
  }
  void TearDown() override {
    // Cleared before the character records, so these globals do not point at people who are gone.
    gm_StadtCharacter = nullptr;
    gm_CurrentPlayer = nullptr;
    gm_ClearCharacters();
    gm_Reset();
    err_Stop();
  }
  // A living person (id 1000 + slot, no relatives).
  static gm_Character* P(uint16_t slot, uint8_t kind, uint8_t sex = 0) {
    gm_Character* c = fx_Person(slot, kind);
    c->active = 100;
    c->sex = sex;
    // Small numbers that differ by slot, so nobody is related by accident to the families 0x8001
    // and 0x8002 that a test sets by hand.
    c->dynastie = uint16_t(100 + slot); // a family of its own
    for (int k = 0; k < 8; ++k) c->verwandte[k] = -1;
    return c;
  }
  // The first building prototype of a class, 0 when the tables have none.
  static int ProtOf(int klasse) {
    // Starts at 1 because 0 is the answer for "not found"; callers have to check for it before
    // creating a building.
    for (int p = 1; p < GM_MAX_GEB_PROT; ++p)
      if (gm_GebProt(p) && gm_GebProt(p)->name[0] && gm_GebProt(p)->klasse == klasse) return p;
    return 0;
  }
  static ob_TargetFilter F(uint32_t bits) {
    ob_TargetFilter f{};
    f.character_bits = bits;
    // The zeroed filter would name slot 0 in the excluded places, which is the chooser in these
    // tests. GM_SLOT_NONE marks them as empty.
    for (uint16_t& s : f.excluded) s = GM_SLOT_NONE;
    return f;
  }
};

TEST_F(Filters, PersonStepsAndBits) {
  gm_Character* me = P(0, 6);
  // The chooser shares this number with the son, which makes the two a family without any entry
  // among the relatives.
  me->dynastie = 0x8001;
  gm_Character* man = P(1, 3, 0);
  gm_Character* woman = P(2, 3, 1);
  gm_Character* son = P(3, 5, 0);
  son->dynastie = 0x8001;
  gm_Character* head = P(4, 7, 0);
  head->dynastie = 0x8002;
  gm_Character* worker = P(5, 1, 0);
  gm_Character* busy = P(6, 3, 0);
  busy->arbeit_byte = 1;
  gm_Character* stadt = P(7, 10, 0);
  gm_StadtCharacter = stadt;
  gm_Character* wife = P(8, 3, 1);
  wife->verwandte[0] = me->id; // married to the chooser: of his family
  gm_Character* widow = P(9, 3, 1);
  // The id belongs to nobody here. The entry alone does not make her married; the spouse must be
  // found, so the unmarried test passes for her.
  widow->verwandte[0] = 5555; // a spouse who no longer exists
  gm_Character* kid0 = P(10, 0, 0);
  kid0->job = 3;
  gm_Character* lover = P(11, 3, 0);
  lover->flags = 0x800000;
  gm_Character* duty = P(12, 3, 0);
  duty->flags = 0x40000000;
  gm_Character* marked = P(13, 3, 0);
  // Writes the value 1, low byte first, as the 32-bit word eight bytes into werte4, which the
  // status bit tests.
  std::memcpy(reinterpret_cast<uint8_t*>(marked) + offsetof(gm_Character, werte4) + 8, "\x01\0\0\0", 4);
  P(14, 12, 0);
  // Entered on both sides and both active, so the woman counts as married, in contrast to the
  // widow.
  woman->verwandte[0] = man->id; // married to an active person
  man->verwandte[0] = woman->id;

  const uint32_t kAll = 0;
  // Single bits add up as conditions that must all hold, so male with female passes nobody. The
  // kind group bits are alternatives instead: kind 0 with heads passes the head in slot 4, though
  // he is not of kind 0.
  struct Case {
    const char* what;
    uint32_t bits;
    uint16_t target;
    int want;
  } cases[] = {
      {"no bits: any idle used slot", kAll, 1, 1},
      {"no bits: the town person never", kAll, 7, 0},
      {"no bits: a special person of kind 12 passes", kAll, 14, 1},
      {"a bit: the kind 12 person fails", OB_CF_MANN, 14, 0},
      {"no bits: a person never matches himself", kAll, 0, 0},
      {"a busy person never", kAll, 6, 0},
      {"a free slot never", kAll, 200, 0},
      {"male", OB_CF_MANN, 1, 1},
      {"male, a woman", OB_CF_MANN, 2, 0},
      {"male and female pass nobody", OB_CF_MANN | OB_CF_FRAU, 1, 0},
      {"male and female pass nobody (2)", OB_CF_MANN | OB_CF_FRAU, 2, 0},
      {"family: same dynasty", OB_CF_FAMILIE, 3, 1},
      {"family: the target's spouse is the chooser", OB_CF_FAMILIE, 8, 1},
      {"family: a stranger", OB_CF_FAMILIE, 1, 0},
      {"not family", OB_CF_FREMD, 3, 0},
      {"not family, a stranger", OB_CF_FREMD, 1, 1},
      {"occupied kind 0", OB_CF_BESCHAEFTIGT, 10, 1},
      {"occupied, kind 3", OB_CF_BESCHAEFTIGT, 1, 0},
      {"not on duty", OB_CF_NICHT_IM_DIENST, 12, 0},
      {"worker", OB_CF_ARBEITER, 5, 1},
      {"status word set", OB_CF_STATUS, 13, 1},
      {"status word clear", OB_CF_STATUS, 1, 0},
      {"important: a dynasty member", OB_CF_WICHTIG, 4, 1},
      {"important: a citizen", OB_CF_WICHTIG, 1, 0},
      {"not young (nobody is young yet)", OB_CF_ALT, 1, 1},
      {"young", OB_CF_JUNG, 1, 0},
      {"unmarried: married to an active person", OB_CF_LEDIG, 2, 0},
      {"unmarried: the spouse is gone", OB_CF_LEDIG, 9, 1},
      {"no figure", OB_CF_OHNE_FIGUR, 1, 1},
      {"not dynasty", OB_CF_KEINE_DYNASTIE, 4, 0},
      {"dynasty", OB_CF_DYNASTIE, 4, 1},
      {"dynasty and not dynasty pass nobody", OB_CF_DYNASTIE | OB_CF_KEINE_DYNASTIE, 4, 0},
      {"dynasty and not dynasty pass nobody (2)", OB_CF_DYNASTIE | OB_CF_KEINE_DYNASTIE, 1, 0},
      {"office holder: none", OB_CF_AMTSINHABER, 1, 0},
      {"a home: none", OB_CF_WOHNSITZ, 1, 0},
      {"not held by a lover", OB_CF_NICHT_GELIEBT, 11, 0},
      {"kind group heads alone restrict", OB_CF_GRUPPE_KOPF, 1, 0},
      {"kind group heads", OB_CF_GRUPPE_KOPF, 4, 1},
      {"kind group family", OB_CF_GRUPPE_FAMILIE, 3, 1},
      {"kind group townspeople", OB_CF_GRUPPE_NPC, 1, 1},
      {"kind group townspeople without kind 5", OB_CF_GRUPPE_NPC, 3, 0},
      {"kind group kind 0", OB_CF_GRUPPE_ART0, 10, 1},
      {"one of two groups", OB_CF_GRUPPE_ART0 | OB_CF_GRUPPE_KOPF, 4, 1},
      {"a bit test still needs the kind below 10", OB_CF_MANN, 7, 0},
  };
  for (const Case& c : cases) {
    const ob_TargetFilter f = F(c.bits);
    EXPECT_EQ(ob_MatchCharacterFilter(me->slot, c.target, &f, nullptr), c.want) << c.what;
  }
  // No filter at all: like character bits 0.
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, man->slot, nullptr, nullptr), 1);
  // The busy person fails even without a filter, so being idle is a basic demand and does not
  // depend on a bit.
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, busy->slot, nullptr, nullptr), 0);
  // The excluded slots count only with option bit 1.
  ob_TargetFilter f = F(OB_CF_MANN);
  // The third place is used, with empty ones before it, to show that the search does not stop at
  // the first empty entry.
  f.excluded[2] = man->slot;
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, man->slot, &f, nullptr), 1);
  f.options = OB_FO_EXCLUDE_PERSONS;
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, man->slot, &f, nullptr), 0);
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, kid0->slot, &f, nullptr), 1); // not excluded
  f.character_bits = OB_CF_ARBEITER;
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, worker->slot, &f, nullptr), 1);
}

TEST_F(Filters, OfficeDistanceAndFavour) {
  gm_Character* me = P(0, 6);
  gm_Character* equal = P(1, 3);
  gm_Character* member = P(2, 5);
  gm_Character* head = P(3, 7);
  gm_Character* member_chooser = P(4, 5);
  // A high office for the three targets: level + 1 against the chooser's 1.
  amt_AmtTyp high{};
  int type = 0;
  // Takes the first office of level 3 or more; type stays 0 if the tables have none, which the
  // next ASSERT catches.
  for (int t = 1; t < AMT_TOWN_TYPES && !type; ++t)
    if (amt_GetAmtTyp(uint8_t(t), &high) && high.level >= 3) type = t;
  ASSERT_NE(type, 0);
  member->amt = head->amt = uint8_t(type);
  const uint32_t d0 = ob_MakeCharacterFilter(me, 0, 0);
  EXPECT_EQ(d0, OB_CF_DISTANZ_TEST);
  // A second argument of 1 switches the test off, giving no bits at all. With 0 the distance is
  // stored from bit 22 on, next to the bit that asks for the test.
  EXPECT_EQ(ob_MakeCharacterFilter(me, 1, 4), 0u);
  EXPECT_EQ(ob_MakeCharacterFilter(me, 0, 4), (4u << 22) | 0x8000000u);
  ob_TargetFilter f = F(d0);
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, equal->slot, &f, nullptr), 1);  // distance 0, equal levels
  // The chooser holds no office and the distance is 0, yet the member passes, because dynasty
  // members are let through among themselves. The citizen in slot 1 fails against the same target
  // on the next line.
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, member->slot, &f, nullptr), 1); // both dynasty members
  EXPECT_EQ(ob_MatchCharacterFilter(equal->slot, member->slot, &f, nullptr), 0);
  EXPECT_EQ(ob_MatchCharacterFilter(member_chooser->slot, head->slot, &f, nullptr), 1);
  // 31 is the largest distance that fits below the test bit: 31 << 22 fills bits 22 to 26, and the
  // test sits in bit 27. That is wide enough for the citizen who failed at distance 0.
  f = F(ob_MakeCharacterFilter(me, 0, 31));
  EXPECT_EQ(ob_MatchCharacterFilter(equal->slot, member->slot, &f, nullptr), 1);
  // The favour test: the chooser's favour toward the target within [min, max].
  gm_GunstMatrix[0][1] = 65; // 192 / 255: 75.3
  f = F(OB_CF_MANN);
  f.favour_test = 1;
  f.favour_min = 75.0f;
  f.favour_max = 100.0f;
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, equal->slot, &f, nullptr), 1);
  gm_GunstMatrix[0][1] = 64; // 74.9
  EXPECT_EQ(ob_MatchCharacterFilter(me->slot, equal->slot, &f, nullptr), 0);
  gm_GunstMatrix[0][1] = 0;
}

TEST_F(Filters, BuildingOwnerModesAndClassBits) {
  gm_Character* me = P(0, 6);
  gm_Character* other = P(1, 7);
  gm_Character* stadt = P(2, 10);
  gm_StadtCharacter = stadt;
  const int tavern = ProtOf(22), workshop = ProtOf(11), market = ProtOf(10);
  // The product is 0 as soon as one of the three prototypes is missing.
  ASSERT_NE(tavern * workshop * market, 0);
  gm_GebaeudeInst* mine = fx_Building(workshop, me);
  gm_GebaeudeInst* theirs = fx_Building(workshop, other);
  gm_GebaeudeInst* town = fx_Building(tavern, stadt);
  gm_GebaeudeInst* nobody = fx_Building(market, nullptr);
  // Sets the owner to none explicitly, as the modes tell a building without an owner from one that
  // belongs to the town.
  nobody->besitzer = GM_SLOT_NONE;
  ASSERT_TRUE(mine && theirs && town && nobody);
  // Read as a table, the modes mean: 0 takes all four, 1 unowned, 2 owned, 3 mine or unowned, 4
  // mine, 5 not mine, 6 owned but not mine, 7 another person's but not the town's. The value 8
  // lies past the last of these and matches nothing.
  struct Mode {
    uint8_t mode;
    int mine, theirs, town, nobody;
  } modes[] = {{0, 1, 1, 1, 1}, {1, 0, 0, 0, 1}, {2, 1, 1, 1, 0}, {3, 1, 0, 0, 1}, {4, 1, 0, 0, 0},
               {5, 0, 1, 1, 1}, {6, 0, 1, 1, 0}, {7, 0, 1, 0, 0}, {8, 0, 0, 0, 0}};
  for (const Mode& m : modes) {
    ob_TargetFilter f = F(0);
    f.owner_mode = m.mode;
    const int want[4] = {m.mine, m.theirs, m.town, m.nobody};
    const gm_GebaeudeInst* gebs[4] = {mine, theirs, town, nobody};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, gebs[i]), want[i]) << "mode " << int(m.mode) << " building " << i;
      EXPECT_EQ(ob_MatchKartenFilter(me, &f, gebs[i]), want[i]) << "map, mode " << int(m.mode) << " building " << i;
    }
  }
  // No filter passes, no building or character fails, an empty building part passes.
  EXPECT_EQ(ob_MatchGebaeudeFilter(me, nullptr, mine), 1);
  ob_TargetFilter f = F(0);
  EXPECT_EQ(ob_MatchGebaeudeFilter(nullptr, &f, mine), 0);
  EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, nullptr), 0);
  EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, mine), 1);
  // The building is a workshop of class 11, so its bit is 1 << 11. The two predicates differ in
  // the third row: one wants a scene object, which this building lacks, the other is content with
  // a status of 0.
  struct Bits {
    const char* what;
    uint32_t mask;
    uint16_t status;
    int geb, karte;
  } bits[] = {
      {"its class", 1u << 11, 0, 1, 1},
      {"another class", 1u << 12, 0, 0, 0},
      {"bit 31: no scene object (the map asks only active)", (1u << 11) | OB_KM_AKTIV, 0, 0, 1},
      {"bit 31: inactive", (1u << 11) | OB_KM_AKTIV, 1, 0, 0},
      {"bit 30 keeps class 11 on the map", (1u << 11) | OB_KM_KARTE_AUSWAHL, 0, 1, 1},
  };
  for (const Bits& b : bits) {
    f = F(0);
    f.class_mask = b.mask;
    // The same building is used for all rows, so its status is set each time and must return to 0
    // before the checks that follow.
    mine->status = b.status;
    EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, mine), b.geb) << b.what;
    EXPECT_EQ(ob_MatchKartenFilter(me, &f, mine), b.karte) << b.what;
  }
  mine->status = 0;
  // Bit 30 removes the town hall (class 15) from the map only; the market (class 10) stays.
  f = F(0);
  // The class part admits both buildings, as the other predicate shows for the town hall, so bit
  // 30 alone explains why the map leaves it out.
  f.class_mask = OB_KM_KARTE_AUSWAHL | OB_KM_KLASSEN;
  EXPECT_EQ(ob_MatchKartenFilter(me, &f, nobody), 1);
  if (const int hall = ProtOf(15)) {
    gm_GebaeudeInst* rathaus = fx_Building(hall, stadt);
    EXPECT_EQ(ob_MatchKartenFilter(me, &f, rathaus), 0);
    EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, rathaus), 1);
  }
  // Owner exclusion with option bit 0.
  f = F(0);
  f.owner_mode = 2;
  // Mode 2 accepts every owned building, and the entry has no effect until the option is set
  // below. Then just the excluded owner's workshop drops out and the chooser's own still passes.
  f.excluded[0] = other->slot;
  EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, theirs), 1);
  f.options = OB_FO_EXCLUDE_OWNERS;
  EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, theirs), 0);
  EXPECT_EQ(ob_MatchGebaeudeFilter(me, &f, mine), 1);
}

TEST_F(Filters, TheBuildingPeopleListsOperatorOwnerThenWorkersOnce) {
  const int workshop = ProtOf(11);
  ASSERT_NE(workshop, 0);
  gm_Character* owner = P(0, 6);
  gm_Character* master = P(1, 2);
  gm_Character* w1 = P(2, 1);
  gm_Character* w2 = P(3, 1);
  gm_GebaeudeInst* geb = fx_Building(workshop, master);
  ASSERT_NE(geb, nullptr);
  // Separates owner from operator: the master in slot 1 keeps running the workshop that now
  // belongs to slot 0.
  geb->besitzer = owner->slot;
  // Hired in mixed order on purpose, since the list must give the workers by slot. The master is
  // hired too, so he could appear twice: the result 1, 0, 2, 3 has him once, in front as operator.
  for (gm_Character* w : {w2, master, w1}) gm_SetArbeitsplatz(w, geb);
  uint16_t slots[OB_GEB_PERSONEN] = {};
  const int n = ob_ListGebaeudeKandidaten(geb, slots, OB_GEB_PERSONEN);
  EXPECT_EQ(std::vector<uint16_t>(slots, slots + n), (std::vector<uint16_t>{1, 0, 2, 3}));
  // The owner who runs it himself is listed once.
  geb->betreiber = owner->slot;
  const int m = ob_ListGebaeudeKandidaten(geb, slots, OB_GEB_PERSONEN);
  EXPECT_EQ(std::vector<uint16_t>(slots, slots + m), (std::vector<uint16_t>{0, 1, 2, 3}));
  // A special building lists nobody and opens nothing.
  if (const int hall = ProtOf(15)) {
    gm_GebaeudeInst* rathaus = fx_Building(hall, owner);
    // The hall does have an owner, so the null comes from its class and not from an empty list of
    // people.
    EXPECT_EQ(ob_ChooseGebaeudePerson(rathaus, nullptr, 0, nullptr), nullptr);
  }
}

} // namespace
