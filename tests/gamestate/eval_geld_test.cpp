// Money, wealth, bankruptcy, credit offers, ranking and the round account.
#include "gamestate/eval_geld.h"

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/gamestate/eval_fixture.h"

#include <cstring>

namespace {

using namespace evt;
using Geld = Model;

constexpr int32_t kBankWert = 3840; // the bank prototype's value at condition 100

// Money is counted at three widths: a list sums both currencies, 300 + 50 = 350, a person's cash
// is kGeld alone, 300, and the fortune adds the value of buildings to that cash, 300 + 3840 =
// 4140. A slot with nobody in it gives -1, which keeps it apart from a person with 0.
TEST_F(Geld, MoneyInListsAndPersons) {
  gm_Character* p = Mensch(1);
  Obj(p->id, kGeld, 300);
  Obj(p->id, 277, 50); // money of another currency
  Obj(p->id, kApfel, 7);
  EXPECT_EQ(eval_GetAllGeld(gm_CharObjekte(p)), 350);
  EXPECT_EQ(eval_GetCharGeld(p), 300);
  EXPECT_EQ(eval_GetCharWaehrung(p, 0), 300);
  EXPECT_EQ(eval_GetCharWaehrung(p, 7), 0);
  EXPECT_EQ(eval_GetSlotGeld(1), 350);
  EXPECT_EQ(eval_GetSlotGeld(5), -1);
  EXPECT_EQ(eval_GetSlotGeld(GM_SLOT_NONE), -1);
  EXPECT_EQ(eval_GetVermoegen(p), 300);
  EXPECT_EQ(eval_GetVermoegen(nullptr), -1);
  EXPECT_EQ(eval_GetVermoegen(&gm_Characters[5]), -1);
  gm_CreateGebaeude(kBank, 1);
  EXPECT_EQ(eval_GetVermoegen(p), 300 + kBankWert);
}

TEST_F(Geld, BankruptcyThresholds) {
  struct Case {
    uint8_t kind;
    int32_t cash, change;
    bool assets;
    int pleite;
  };
  // The measure is debt over assets, with the change added to the cash first: 300 / 3840 = 0.078.
  // The person's kind picks the limit, 0.07 for kinds 6 and 7 and 0.2 for kind 3, so the same -300
  // ruins one and not the other.
  const Case cases[] = {
      {7, -300, 0, true, 1},   // 0.078 above 0.07
      {6, -260, 0, true, 0},   // 0.068
      {3, -300, 0, true, 0},   // below 0.2
      {3, -800, 0, true, 1},   // 0.208
      {6, 100, 0, true, 0},    // cash above 0: never, whatever the assets
      {6, 100, -400, true, 1}, // the change makes the cash -300
      {3, -1, 0, false, 1},    // debts and nothing to cover them
      {3, 0, 0, false, 0},     // nothing at all is not ruin
  };
  uint16_t slot = 1;
  for (const Case& c : cases) {
    gm_Character* p = Mensch(slot, c.kind);
    if (c.cash != 0) Obj(p->id, kGeld, c.cash);
    if (c.assets) gm_CreateGebaeude(kBank, slot);
    EXPECT_EQ(eval_IsPleite(p, c.change), c.pleite) << int(c.kind) << " " << c.cash << " " << c.change;
    ++slot;
  }
}

// A bank with 100000 in its till, run by the person in slot 2. Tests change its money through
// kasse and make the customer themselves in slot 1.
class Kredit : public Model {
protected:
  void SetUp() override {
    Model::SetUp();
    Mensch(2); // the banker, not a dynasty head
    bank = gm_CreateGebaeude(kBank, 2);
    ASSERT_NE(bank, nullptr);
    kasse = Obj(bank->id, kGeld, 100000);
    gm_SetInt32(bank->klassen_daten, 0, 10); // base rate
    gm_CurrentDate.round = 10;
  }
  // The offers the local stream gives for a base amount, drawn as the bank draws them.
  void Expect(uint32_t seed, int32_t base, const eval_KreditAngebot* got, int n) {
    // The same seed gives the same draws only if they are taken in the bank's order: for each
    // offer first the cut, then the duration. One draw more or less would shift the offers after
    // it.
    eval_SeedLocalRand(seed);
    for (int i = 0; i < n; ++i) {
      int32_t r = eval_LocalRand() % 30;
      int32_t betrag = int32_t((1.0 - r * 0.01) * base);
      // The amount is cut to a whole number before the quarter is taken, and again after it. With
      // base 12000 and r = 10 that is 10800, then 2700.
      if (i == 0) betrag = int32_t(betrag * 0.25);
      if (i == 1) betrag = int32_t(betrag * 0.5);
      int32_t dauer = 2 + eval_LocalRand() % 6;
      EXPECT_EQ(+got[i].betrag, betrag) << i;
      EXPECT_EQ(+got[i].dauer, dauer) << i;
      // Durations run from 2 to 7 and the rate grows with them: 2 gives 9.67, stored as 9, and 7
      // gives 16.33, stored as 16.
      EXPECT_EQ(+got[i].zins, int32_t(7.0 + dauer * (1.0 / 6.0) * 8.0)) << i;
    }
  }
  gm_GebaeudeInst* bank = nullptr;
  gm_ObjektInst* kasse = nullptr;
};

TEST_F(Kredit, OffersAreAQuarterAndAHalfOfTheThird) {
  gm_Character* p = Mensch(1);
  Obj(p->id, kGeld, 40000); // base: min(40000 x 0.3, 100000 x 0.5)
  eval_KreditAngebot out[4];
  eval_SeedLocalRand(99);
  ASSERT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 3);
  Expect(99, 12000, out, 3);
  EXPECT_LE(+out[0].betrag, 3000);
  EXPECT_GE(+out[0].betrag, 2100);
  EXPECT_LE(+out[1].betrag, 6000);
  EXPECT_GE(+out[2].betrag, 8520);
  kasse->amount = 10000; // base: half the bank's money
  eval_SeedLocalRand(5);
  // The result stays at 3 with four offers asked for, but Expect compares four entries, so the
  // fourth must be filled as well.
  ASSERT_EQ(eval_CalcKreditAngebote(bank, p, 4, out), 3);
  Expect(5, 5000, out, 4);
  EXPECT_EQ(eval_CalcKreditAngebote(bank, p, 0, out), 0);
  EXPECT_EQ(eval_CalcKreditAngebote(bank, nullptr, 3, out), 0);
  bank->betreiber = GM_SLOT_NONE;
  EXPECT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 0);
}

TEST_F(Kredit, AHumanPlayersOffersAreStoredThroughACommand) {
  StartLayer();
  gm_Character* p = Mensch(1, 6);
  Obj(p->id, kGeld, 40000);
  eval_KreditAngebot out[3];
  ASSERT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 3);
  uint8_t zero[36] = {};
  EXPECT_EQ(std::memcmp(bank->klassen_daten + EVAL_KREDIT_OFFSET, zero, 36), 0); // not written here
  std::vector<cm_Command> got = Requests();
  ASSERT_EQ(got.size(), 1u);
  // The command names the building at byte 16, the place inside its record at byte 23 and the
  // offers from byte 25. These offsets count from the start of the command, hence the CM_PAYLOAD
  // taken off below.
  const cm_Command& c = got[0];
  EXPECT_EQ(c.type, 23);
  EXPECT_EQ(cm_Get32(&c, 16), int32_t(bank->id));
  EXPECT_EQ(cm_Get8(&c, 20), 1);
  EXPECT_EQ(cm_Get8(&c, 21), 4);
  EXPECT_EQ(cm_Get8(&c, 22), 9);
  EXPECT_EQ(cm_Get16(&c, 23), int(offsetof(gm_GebaeudeInst, klassen_daten)) + EVAL_KREDIT_OFFSET);
  EXPECT_EQ(std::memcmp(c.payload + 25 - CM_PAYLOAD, out, 36), 0);

  // Once every machine holds them, the player sees the same offers again, the ones the bank
  // can no longer pay withdrawn.
  eval_KreditAngebot stored[3] = {{5000, 3, 9}, {200000, 4, 10}, {0, 0, 0}};
  // The test writes the offers itself, in place of the command being carried out. 5000 is within
  // the 100000 in the till and comes back unchanged; 200000 is not and becomes -1, as does the
  // empty third entry.
  std::memcpy(bank->klassen_daten + EVAL_KREDIT_OFFSET, stored, sizeof stored);
  ASSERT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 3);
  EXPECT_EQ(+out[0].betrag, 5000);
  EXPECT_EQ(+out[0].zins, 9);
  EXPECT_EQ(+out[1].betrag, -1);
  EXPECT_EQ(+out[2].betrag, -1);
  EXPECT_TRUE(Requests().empty());
}

// A banker with nine running credits makes no new offers; below that he does.
TEST_F(Kredit, NoNewOffersAfterNineCredits) {
  ASSERT_EQ(he_Init(), 0);
  auto keep = [](HE*) {};
  he_Register(EVAL_HE_KREDIT, keep, keep);
  gm_Character* p = Mensch(1);
  Obj(p->id, kGeld, 40000);
  eval_KreditAngebot out[3];
  // Offers are asked for before each new credit, so the loop covers 0 to 8 running ones and the
  // call after it meets the ninth.
  for (int n = 0; n < EVAL_MAX_KREDITE; ++n) {
    EXPECT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 3) << n << " credits";
    HE_request r{};
    r.type = EVAL_HE_KREDIT;
    r.person_id = -1;
    r.flags = HE_FLAG_RESTRICTED;
    gm_SetInt32(r.data, 0, bank->id);
    gm_SetInt32(r.data, 4, 500 + n); // a debtor
    ASSERT_NE(he_Create(&r), nullptr);
  }
  EXPECT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 0);
  he_Exit();
}

TEST_F(Kredit, TheTownsBankIsHelpedInTheFirstRounds) {
  StartLayer();
  gm_CurrentDate.round = 0;
  kasse->amount = 1000;
  gm_Character* p = Mensch(1, 6);
  Obj(p->id, kGeld, 400000); // a fifth is 80000, held at 64000
  eval_KreditAngebot out[3];
  ASSERT_EQ(eval_CalcKreditAngebote(bank, p, 3, out), 3);
  std::vector<cm_Command> got = Requests();
  // The money for the bank is sent first, then the offers. 1000 + 64000 makes 65000, and half of
  // that, 32500, is below 0.3 x 400000 = 120000, so the bank's side sets the base.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, 15);
  EXPECT_EQ(cm_Get32(&got[0], 16), int32_t(bank->id));
  EXPECT_EQ(cm_Get32(&got[0], 20), -1);
  EXPECT_EQ(cm_Get32(&got[0], 29), 64000);
  EXPECT_EQ(got[1].type, 23);
  EXPECT_LE(+out[2].betrag, 32500); // half of the grown money
}

TEST_F(Geld, RankingWithItsMargin) {
  struct Row {
    uint16_t slot;
    uint8_t kind;
    int32_t score;
  };
  const Row rows[] = {{1, 7, 5000}, {2, 5, 3000}, {3, 3, 3000}, {4, 0, 100}, {5, 10, 99999}, {6, 6, 4500}};
  for (const Row& r : rows) Mensch(r.slot, r.kind)->aktion[7] = r.score;
  struct Case {
    uint16_t slot;
    int32_t margin, rang;
  };
  // A rank is 1 plus the number of others whose score is at least the person's own plus the
  // margin. Slots 2 and 3 tie at 3000, so each counts the other and both get 4; slot 6 with 1000
  // added reaches 5500 and passes 5000. Kind 10 is not counted despite its 99999.
  const Case cases[] = {{1, 0, 1}, {2, 0, 4}, {3, 0, 4}, {4, 1000, 5}, {6, 1000, 1}, {6, 0, 2}, {800, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(eval_GetRang(c.slot, c.margin), c.rang) << c.slot << " " << c.margin;

  uint16_t slots[EVAL_TOP_CHR];
  int32_t scores[EVAL_TOP_CHR];
  eval_ListTopChr(slots, scores);
  const uint16_t want_slots[] = {1, 6, 2, 3, 4};
  const int32_t want_scores[] = {5000, 4500, 3000, 3000, 100};
  for (int i = 0; i < EVAL_TOP_CHR; ++i) {
    EXPECT_EQ(slots[i], want_slots[i]) << i;
    EXPECT_EQ(scores[i], want_scores[i]) << i;
  }
  // Three ways out of the list: kind 15, an id of -1 and no slot. Slots 6 and 4 move up, and the
  // places left over hold GM_SLOT_NONE and a score of 0.
  gm_Characters[1].kind = 15;
  gm_Characters[2].id = -1;
  gm_Characters[3].slot = GM_SLOT_NONE;
  eval_ListTopChr(slots, scores);
  EXPECT_EQ(slots[0], 6);
  EXPECT_EQ(slots[1], 4);
  EXPECT_EQ(slots[2], GM_SLOT_NONE);
  EXPECT_EQ(scores[4], 0);
}

TEST_F(Geld, SortByFirstName) {
  const char* names[] = {"Otto", "Anna", "berta", "Zeno"};
  uint16_t list[4];
  for (uint16_t i = 0; i < 4; ++i) {
    std::strncpy(Mensch(uint16_t(i + 1))->vorname, names[i], 16);
    list[i] = uint16_t(i + 1);
  }
  // With 1 as the last argument Otto in slot 1 stays ahead of Anna, so first names do not decide;
  // with 0 they do.
  eval_SortNachName(4, list, 1);
  EXPECT_EQ(list[0], 1);
  eval_SortNachName(4, list, 0);
  const uint16_t want[] = {2, 1, 4, 3}; // plain byte order: capitals first
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i], want[i]) << i;
}

TEST_F(Geld, TreasuryAndRoundAccount) {
  StartLayer();
  EXPECT_EQ(eval_TakeSonderGebGeld(500), -1);
  gm_GebaeudeInst* rat = gm_CreateGebaeude(kRathaus, GM_SLOT_NONE);
  gm_ObjektInst* schatz = Obj(rat->id, 277, 9000);
  Requests();
  EXPECT_GE(eval_TakeSonderGebGeld(500), 0);
  std::vector<cm_Command> got = Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, 16);
  EXPECT_EQ(cm_Get32(&got[0], 16), -1);
  EXPECT_EQ(cm_Get32(&got[0], 20), int32_t(schatz->id));

  gm_Character* p = Mensch(1);
  gm_GebaeudeInst* g = gm_CreateGebaeude(41, 1);
  eval_Betriebe b;
  // Filled with a pattern first, so the zeros below prove that the call writes the fields itself.
  std::memset(&b, 0x5a, sizeof b);
  EXPECT_EQ(eval_ListBetriebe(1, &b), 0);
  EXPECT_EQ(+b.wohnt, 0);
  EXPECT_EQ(+b.n, 0);
  gm_SetArbeitsplatz(p, g);
  eval_ListBetriebe(1, &b);
  EXPECT_EQ(+b.wohnt, 14);
  EXPECT_EQ(+b.wohnt2, 14);
}

} // namespace
