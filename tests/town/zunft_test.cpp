// The craft corporations: the chairs filled at the round's beginning from a fixture of
// workshops and masters, the missing house's request, the availability tests and the three
// powers with their costs, flags and commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "tests/town/town_fixture.h"
#include "town/amt.h"

namespace {

using twt::sent;

constexpr uint8_t kCmAmtChange = 69, kCmAllocHE = 28, kCmGunst = 27, kCmSetBits = 25;
constexpr int kHaus = 65;                  // the carpenters' house, level 1
constexpr int kWerkstatt = cmx::kGebWerkstatt; // a carpentry (class 21 here)
constexpr int kSchmiede = cmx::kGebGarten;     // class 4 here: the chair 28 trade
constexpr int kKraemer = cmx::kGebSonder + 2;  // class 16: the chair 29 trade

class Zunft : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    gm_GebProt(kWerkstatt)->klasse = 21;
    gm_GebProt(kSchmiede)->klasse = 4;
    gm_GebProt(kHaus)->klasse = 26;
    gm_GebProt(kHaus)->level = 1;
    amt_InitAemter();
  }
  // A master of the profession with the money; his workshops are nobody's property, so his
  // wealth is his money.
  gm_Character* Master(uint16_t slot, uint8_t beruf, int32_t money) {
    gm_Character* p = Living(slot, 5);
    p->beruf = beruf;
    if (money > 0) Money(p, money);
    return p;
  }
  gm_GebaeudeInst* Shop(gm_Character* op, int prototype = kWerkstatt) {
    gm_GebaeudeInst* g = Building(prototype, op);
    g->besitzer = GM_SLOT_NONE;
    return g;
  }
  gm_GebaeudeInst* House(int level = 1) {
    gm_GebProt(kHaus)->level = uint8_t(level);
    gm_GebaeudeInst* g = Building(kHaus, nullptr);
    return g;
  }
  static int32_t Holder(int slot) {
    amt_Slot s{};
    amt_GetSlot(slot, &s);
    return s.inhaber;
  }
  void Seat(int slot, gm_Character* p) {
    Run(amt_RequestAmtChange(slot, p, nullptr, AMT_BESETZT, AMT_UNCHECKED));
    ASSERT_EQ(Holder(slot), int32_t(p->id));
  }
  void Round() {
    amt_UpdateZunftAemter();
    Drain();
  }
  // Seeds the local stream so that its first float lies on the side of 0.3 asked for.
  static void DrawAbove(bool above) {
    for (uint32_t s = 1;; ++s) {
      rnd_LocalSeed(s);
      if ((rnd_LocalGetFloat() > 0.3f) == above) {
        rnd_LocalSeed(s);
        return;
      }
    }
  }
};

TEST_F(Zunft, TwoWorkshopsGiveNoMasterThreeDo) {
  House();
  gm_Character* a = Master(1, 64, 500);
  gm_Character* b = Master(2, 65, 900);
  Shop(a);
  Shop(b);
  Master(3, 66, 100); // a master without a workshop is no candidate
  Round();
  EXPECT_EQ(Holder(35), -1);
  EXPECT_TRUE(Of(kCmAmtChange).empty());
  // A third operated workshop, its operator outside the trade: now the trade is large enough.
  Shop(Master(4, 12, 5000));
  Round();
  EXPECT_EQ(Holder(35), int32_t(b->id));
  EXPECT_EQ(b->amt_extra[2], 33);
}

TEST_F(Zunft, EqualWealthKeepsTheHolderAndTheFirstOfEqualsWins) {
  House();
  gm_Character* a = Master(1, 64, 300);
  gm_Character* b = Master(2, 65, 700);
  gm_Character* c = Master(3, 66, 700);
  Shop(a);
  Shop(b);
  Shop(c);
  Round();
  EXPECT_EQ(Holder(35), int32_t(b->id)); // c is as wealthy, found later
  Money(a, 400);                // a now equals the holder
  Round();
  EXPECT_EQ(Holder(35), int32_t(b->id));
  Money(c, 1);
  Round();
  EXPECT_EQ(Holder(35), int32_t(c->id));
  EXPECT_EQ(b->amt_extra[2], 0);
}

TEST_F(Zunft, ChairOfTwoTradesMovesToTheOtherSlot) {
  gm_Character* r = Master(1, 3, 400);
  Shop(r, kSchmiede);
  Shop(Master(2, 4, 100), kSchmiede);
  gm_Character* s = Master(3, 42, 100);
  Shop(s, kKraemer);
  Round();
  EXPECT_EQ(Holder(30), int32_t(r->id));
  EXPECT_EQ(Holder(31), -1);
  Money(s, 1000);
  Round();
  EXPECT_EQ(Holder(30), -1);
  EXPECT_EQ(Holder(31), int32_t(s->id));
  EXPECT_EQ(s->amt_extra[2], 29);
  EXPECT_EQ(r->amt_extra[2], 0);
}

TEST_F(Zunft, HolderOutsideTheTradeIsReplacedInTheSameCall) {
  House();
  gm_Character* a = Master(1, 64, 900);
  gm_Character* b = Master(2, 65, 500);
  Shop(a);
  Shop(b);
  Shop(Master(3, 66, 100));
  Round();
  ASSERT_EQ(Holder(35), int32_t(a->id));
  a->beruf = 12;
  sent().clear();
  Round();
  EXPECT_EQ(Holder(35), int32_t(b->id));
  // The removal came first, closed; then the new master.
  auto changes = Of(kCmAmtChange);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].data[0], 35);
  EXPECT_EQ(changes[0].word(17), -1);
  EXPECT_EQ(changes[0].data[5], AMT_GESCHLOSSEN);
  EXPECT_EQ(changes[1].word(17), int32_t(b->id));
}

TEST_F(Zunft, SuspensionLeavesTheHouseChairsEmpty) {
  House();
  Shop(Master(1, 64, 900));
  Shop(Master(2, 65, 500));
  Shop(Master(3, 66, 100));
  ASSERT_EQ(he_Register(128, he_AllocNone, he_RunNone), 0);
  HE_request r = he_NewRequest(128, -1, HE_FLAG_DECIDING);
  HE* hold = he_Create(&r);
  he_Register(128, nullptr, nullptr);
  ASSERT_NE(hold, nullptr);
  Round();
  EXPECT_EQ(Holder(35), -1);
  EXPECT_EQ(amt_CheckZunfthaus(3), 0);
  he_Free(hold);
  EXPECT_EQ(amt_CheckZunfthaus(3), 1);
  EXPECT_EQ(amt_CheckZunfthaus(4), 0); // a group without a house
}

TEST_F(Zunft, MissingHouseIsRequestedOnTheFreeSiteAndTheChairWaits) {
  gm_StadtCharacter = Living(40, 10);
  Shop(Master(1, 64, 900));
  Shop(Master(2, 65, 500));
  Shop(Master(3, 66, 100));
  Round(); // no site: nothing requested
  EXPECT_TRUE(Of(kCmAllocHE).empty());
  d3_Object* site = SpawnObject(D3_TYPE_DUMMY, "bk_ZUNFTHAUS_01");
  d3_LinkObject(nullptr, site);
  site->pos = {300.0f, 8.0f, -200.0f};
  Round();
  auto he = Of(kCmAllocHE);
  ASSERT_EQ(he.size(), 1u);
  HE_request req;
  ASSERT_GE(he[0].data.size(), sizeof req);
  std::memcpy(&req, he[0].data.data(), sizeof req);
  EXPECT_EQ(req.type, 13);
  EXPECT_EQ(req.person_id, int32_t(gm_StadtCharacter->id));
  EXPECT_EQ(req.owner, -1);
  int32_t words[3];
  float pos[3];
  std::memcpy(words, req.data, sizeof words);
  std::memcpy(pos, req.data + 40, sizeof pos);
  EXPECT_EQ(words[0], int32_t(gm_StadtCharacter->id));
  EXPECT_EQ(words[1], kHaus);
  EXPECT_EQ(words[2], 0);
  EXPECT_EQ(pos[0], 300.0f);
  EXPECT_EQ(pos[2], -200.0f);
  EXPECT_EQ(Holder(35), -1);
  // Once the house stands, the chair is filled.
  House();
  Round();
  EXPECT_NE(Holder(35), -1);
  gm_StadtCharacter = nullptr;
}

TEST_F(Zunft, AvailabilityByChairHouseFlagAndPoints) {
  gm_Character* p = Master(1, 64, 0);
  gm_GebaeudeInst* h = House(2);
  p->aktion[GM_AKTION_PUNKTE] = 5;
  EXPECT_EQ(amt_CanZunftAktion1(p), 0); // no chair
  p->amt_extra[2] = 33;
  EXPECT_EQ(amt_CanZunftAktion1(p), 1);
  EXPECT_EQ(amt_CanZunftAktion2(p), 1);
  EXPECT_EQ(amt_CanZunftAktion3(p), 0); // the house is of level 2
  p->aktion[GM_AKTION_PUNKTE] = 4;
  EXPECT_EQ(amt_CanZunftAktion2(p), -2);
  p->flags |= AMT_ZUNFT_FLAG1;
  EXPECT_EQ(amt_CanZunftAktion1(p), -1);
  h->status |= 0x01;
  EXPECT_EQ(amt_CanZunftAktion2(p), 0);
  p->amt_extra[2] = 34; // a chair without a house has no powers
  EXPECT_EQ(amt_CanZunftAktion1(p), 0);
}

TEST(ZunftPreis, FactorsAtTheEndsOfTalentAndDraw) {
  const struct {
    int dir;
    float t, r, want;
  } cases[] = {{1, 0, 0, 1.2f}, {1, 1, 1, 2.0f}, {1, 1, 0, 1.6f}, {1, 0, 1, 1.2f},
               {-1, 0, 0, 0.8f}, {-1, 1, 1, 0.2f}, {-1, 1, 0, 0.5f}, {-1, 0, 1, 0.8f}};
  for (const auto& c : cases) EXPECT_NEAR(amt_ZunftPreisFaktor(c.dir, c.t, c.r), c.want, 1e-5f) << c.dir << c.t << c.r;
}

TEST_F(Zunft, PriceActionOnAOneGoodTradeChangesThatGoodOnly) {
  gm_Character* p = Master(1, 64, 0);
  p->amt_extra[2] = 33;
  // A garden of class 7 (trade group 7) makes one good, 455, in the production table.
  gm_GebProt(kSchmiede)->klasse = 7;
  gm_GebProt(kSchmiede)->level = 1;
  Shop(Master(2, 13, 0), kSchmiede);
  gm_MarktWare* w = gm_GetMarktWare(0, 455);
  for (gm_MarktWare& x : gm_Maerkte[0].waren)
    if (!w && x.ware == 0) w = &x;
  ASSERT_NE(w, nullptr);
  // Without a market record of the good nothing is spent.
  w->ware = 0;
  amt_ZunftAktion a{AMT_ZA_PREISE, 7, 1, -5, -5};
  EXPECT_EQ(amt_ZunftPreise(p, &a), 0);
  EXPECT_EQ(a.ware1, 0);
  EXPECT_TRUE(Of(kCmSetBits).empty());
  w->ware = 455;
  w->referenz = 10.0f;
  w->normal = 10.0f;
  EXPECT_EQ(amt_ZunftPreise(p, &a), 0);
  Drain();
  EXPECT_EQ(a.ware1, 455);
  EXPECT_EQ(a.ware2, 0);
  EXPECT_GE(w->normal / w->referenz, 1.2f - 1e-4f);
  EXPECT_LE(w->normal / w->referenz, 2.0f + 1e-4f);
  EXPECT_EQ(p->flags & AMT_ZUNFT_FLAG1, AMT_ZUNFT_FLAG1);
  // Refusals: a direction of 2, a group outside 1 to 7.
  for (amt_ZunftAktion bad : {amt_ZunftAktion{AMT_ZA_PREISE, 7, 2, 0, 0}, amt_ZunftAktion{AMT_ZA_PREISE, 8, 1, 0, 0},
                              amt_ZunftAktion{AMT_ZA_AUFWIEGELN, 7, 1, 0, 0}}) {
    sent().clear();
    amt_ZunftPreise(p, &bad);
    Drain();
    EXPECT_TRUE(sent().empty());
  }
}

TEST_F(Zunft, StirringUpTheOperatorsOwnShopPaysNobody) {
  gm_Character* p = Master(1, 64, 1000);
  gm_Character* op = Master(2, 65, 0);
  gm_GebaeudeInst* g = Shop(op);
  const int32_t before = MoneyOf(p);
  amt_ZunftAktion a{AMT_ZA_AUFWIEGELN, g->id, 200, 0, 0};
  EXPECT_EQ(amt_ZunftAufwiegeln(p, &a), 1);
  Drain();
  EXPECT_EQ(MoneyOf(p), before - 200);
  EXPECT_TRUE(Of(kCmGunst).empty());
  EXPECT_EQ(p->flags & AMT_ZUNFT_FLAG2, AMT_ZUNFT_FLAG2);
  // A negative amount, the actor's own shop and a building id that names nothing refuse.
  sent().clear();
  for (amt_ZunftAktion bad : {amt_ZunftAktion{AMT_ZA_AUFWIEGELN, g->id, -500, 0, 0},
                              amt_ZunftAktion{AMT_ZA_AUFWIEGELN, Shop(p)->id, 10, 0, 0},
                              amt_ZunftAktion{AMT_ZA_AUFWIEGELN, 987654, 10, 0, 0}}) {
    EXPECT_EQ(amt_ZunftAufwiegeln(p, &bad), 0);
  }
  Drain();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(MoneyOf(p), before - 200);
}

TEST_F(Zunft, FailedLevelThreeStillSpendsAndSetsItsFlag) {
  gm_Character* p = Master(1, 64, 0);
  p->amt_extra[2] = 30;
  p->aktion[GM_AKTION_PUNKTE] = 10;
  gm_Character* v = Living(2, 5);
  amt_Slot s{};
  ASSERT_TRUE(amt_FindSlotByTyp(1, &s));
  Seat(s.index, v);
  DrawAbove(false);
  amt_ZunftAktion a{AMT_ZA_PERSON, v->id, 0, 0, 0};
  EXPECT_EQ(amt_ZunftAktionStufe3(p, &a), -1);
  Drain();
  EXPECT_EQ(Holder(s.index), int32_t(v->id));
  EXPECT_EQ(p->aktion[GM_AKTION_PUNKTE], 2);
  EXPECT_EQ(p->flags & AMT_ZUNFT_FLAG3, AMT_ZUNFT_FLAG3);
  // The same with a good draw unseats him; the actor himself is refused.
  DrawAbove(true);
  EXPECT_EQ(amt_ZunftAktionStufe3(p, &a), 1);
  Drain();
  EXPECT_EQ(Holder(s.index), -1);
  amt_ZunftAktion self{AMT_ZA_PERSON, p->id, 0, 0, 0};
  EXPECT_EQ(amt_ZunftAktionStufe3(p, &self), 0);
}

TEST_F(Zunft, DiscordChangesEachPairBothWaysAndNeverTheActor) {
  gm_Character* p = Master(1, 64, 0);
  p->amt_extra[2] = 31;
  amt_Slot list[6];
  const int n = amt_ListGruppe(1, 6, list);
  ASSERT_GE(n, 3);
  gm_Character* x = Living(2, 5);
  gm_Character* y = Living(3, 5);
  Seat(list[0].index, x);
  Seat(list[1].index, p);
  Seat(list[2].index, y);
  sent().clear();
  DrawAbove(true);
  amt_ZunftAktion a{AMT_ZA_GRUPPE, 1, 0, 0, 0};
  EXPECT_EQ(amt_ZunftAktionStufe3(p, &a), 1);
  Drain();
  std::set<std::pair<int32_t, int32_t>> pairs;
  for (const twt::Sent& s : Of(kCmGunst)) {
    EXPECT_LT(s.word(24), 0);
    pairs.insert({s.word(16), s.word(20)});
  }
  const int32_t xi = x->id, yi = y->id;
  const std::set<std::pair<int32_t, int32_t>> want = {{xi, yi}, {yi, xi}};
  EXPECT_EQ(pairs, want);
  // Another kind or group refuses.
  amt_ZunftAktion bad{AMT_ZA_GRUPPE, 7, 0, 0, 0};
  EXPECT_EQ(amt_ZunftAktionStufe3(p, &bad), 0);
}

TEST_F(Zunft, NewsGoToTheDynastyHeadsOnlyAndOnlyOfMastersAndHeads) {
  gm_Character* head = Living(10, 6);
  gm_Character* other = Living(11, 7);
  Living(12, 3);
  auto boxes_to = [&] {
    std::vector<int32_t> to;
    for (const twt::Sent& s : Of(kCmAllocHE)) {
      HE_request r;
      if (s.data.size() < sizeof r) continue;
      std::memcpy(&r, s.data.data(), sizeof r);
      to.push_back(r.person_id);
    }
    std::sort(to.begin(), to.end());
    return to;
  };
  amt_NotifyAmtsantritt(Master(1, 64, 0), 33);
  Drain();
  const int32_t h = head->id, o = other->id;
  EXPECT_EQ(boxes_to(), (std::vector<int32_t>{h, o}));
  sent().clear();
  amt_NotifyAmtsverlust(Living(2, 3), 33); // a worker's news is nobody's
  amt_NotifyAmtsverlust(nullptr, 33);
  Drain();
  EXPECT_TRUE(boxes_to().empty());
}

TEST_F(Zunft, HasZunftmeisterOnlyForAnExistingHolder) {
  EXPECT_EQ(amt_HasZunftmeister(), 0);
  gm_Character* m = Master(1, 13, 0);
  Seat(36, m);
  EXPECT_EQ(amt_HasZunftmeister(), 1);
  m->slot = GM_SLOT_NONE; // the person went away without the table noticing
  EXPECT_EQ(amt_HasZunftmeister(), 0);
}

} // namespace
