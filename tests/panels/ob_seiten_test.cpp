// The person pages' collect rules and the office cards' layouts: friends and enemies ranked by
// favour in a fixed number of cards, the nearest trial, the courted spouse once, the
// dynasty rows and the council pyramids.
#include "panels/ob_seiten.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actions/he.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "host/system.h"
#include "panels/ob_amt.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/model_records.h"
#include "town/amt.h"

namespace {

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(8192);
    gm_Reset();
    ASSERT_EQ(gm_Open(VOBRA_GAMEDATA_DIR), 0);
    gm_ClearCharacters();
    amt_InitAemter();
    he_ResetTable();
    std::memset(gm_GunstMatrix, 0, sizeof gm_GunstMatrix);
    me = P(0, 6);
    gm_CurrentPlayer = me;
  }
  void TearDown() override {
    he_ResetTable();
    std::memset(gm_GunstMatrix, 0, sizeof gm_GunstMatrix);
    gm_CurrentPlayer = nullptr;
    gm_ClearCharacters();
    gm_Reset();
    err_Stop();
  }
  static gm_Character* P(uint16_t slot, uint8_t kind, uint8_t sex = 0) {
    gm_Character* c = fx_Person(slot, kind);
    c->active = 100;
    c->sex = sex;
    c->dynastie = uint16_t(100 + slot);
    for (int k = 0; k < 8; ++k) c->verwandte[k] = -1;
    return c;
  }
  // A running action of the type with 32-bit words at the start of its type data.
  static HE* Action(int at, uint8_t type, int32_t serial, std::initializer_list<int32_t> words) {
    HE& a = he_Table[at];
    a = HE{};
    a.type = type;
    a.serial = serial;
    a.character_slot = HE_NO_CHARACTER;
    a.character_id = -1;
    a.event_slot = -1;
    a.pending_change = -1;
    a.icon = -1;
    int off = 0;
    for (int32_t w : words) std::memcpy(a.data + 4 * off++, &w, 4);
    he_RebuildTable();
    return &a;
  }
  static void TrialRound(HE* a, int32_t round) {
    gm_Date d{};
    d.round = round;
    d.hour = 10;
    std::memcpy(a->data + 25, &d, sizeof d);
  }
  static std::vector<uint16_t> Slots(const PortraitCard* cards, int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(cards[i].person);
    return out;
  }
  gm_Character* me = nullptr;
};

TEST_F(Pages, FriendsBestFirstInSixteenCardsEnemiesWorstFirst) {
  // Favour (g + 127) / 255 x 100: g 65 is 75.3, g 64 is 74.9; g -43 is 32.9, g -42 is 33.3.
  const int8_t raw[] = {70, 100, 100, 65, 64, 80, 90, 127, 66, 67, 68, 69, 71, 72, 73, 74, 75, 76, 77, 78};
  for (int i = 0; i < 20; ++i) {
    P(uint16_t(1 + i), 3);
    gm_GunstMatrix[0][1 + i] = raw[i];
  }
  gm_Character* rival = P(30, 7);
  rival->rivale = me->id;
  gm_GunstMatrix[0][30] = 127; // liked, but his rival: no friend, an enemy at 0
  gm_Character* cold = P(31, 3);
  gm_GunstMatrix[0][31] = -43;
  gm_Character* cool = P(32, 3);
  gm_GunstMatrix[0][32] = -42;
  gm_Character* worker = P(33, 1); // kind 1 is not listed
  gm_GunstMatrix[0][33] = 127;
  EXPECT_EQ(ob_CollectFreunde(me, 0, nullptr, nullptr), 19); // all but 74.9
  PortraitCard cards[OB_SEITE_KARTEN];
  ASSERT_EQ(ob_CollectFreunde(me, OB_SEITE_KARTEN, cards, nullptr), 16);
  // 127, the two 100s in the order found, then falling; the three lowest fall off.
  EXPECT_EQ(Slots(cards, 3), (std::vector<uint16_t>{8, 2, 3}));
  for (int i = 1; i < 16; ++i) EXPECT_GE(cards[i - 1].wert, cards[i].wert) << i;
  EXPECT_GE(cards[15].wert, 75);
  for (const PortraitCard& k : cards) {
    EXPECT_NE(k.person, rival->slot);
    EXPECT_NE(k.person, worker->slot);
    EXPECT_NE(k.person, 5); // 74.9
    EXPECT_EQ(k.pickable, 1); // no filter: everybody
  }
  EXPECT_EQ(ob_CollectFeinde(me, 0, nullptr, nullptr), 2);
  ASSERT_EQ(ob_CollectFeinde(me, OB_SEITE_KARTEN, cards, nullptr), 2);
  EXPECT_EQ(Slots(cards, 2), (std::vector<uint16_t>{rival->slot, cold->slot}));
  EXPECT_EQ(cards[0].wert, 0);
  EXPECT_EQ(cards[2].person, GM_SLOT_NONE);
  (void)cool;
}

TEST_F(Pages, TheTrialPageShowsTheNearestTrialWithinTwoHundredRounds) {
  for (uint16_t s = 1; s <= 6; ++s) P(s, 3);
  gm_CurrentDate.round = 20;
  const int32_t ids[6] = {1001, me->id, 1003, 1004, 1005, 1006};
  HE* late = Action(0, OB_HE_PROZESS, 50, {ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]});
  TrialRound(late, 20 + 250);
  PortraitCard cards[OB_SEITE_KARTEN];
  // Only the far one: counted, but not shown.
  EXPECT_EQ(ob_CollectProzess(me, 0, nullptr, nullptr), 6);
  EXPECT_EQ(ob_CollectProzess(me, OB_SEITE_KARTEN, cards, nullptr), 0);
  HE* near = Action(1, OB_HE_PROZESS, 51, {1002, 1001, me->id, 1003, 1004, -1});
  TrialRound(near, 20 + 10);
  HE* broken = Action(2, OB_HE_PROZESS, 52, {me->id, 1001, 1002, 9999, 1003, 1004}); // a missing juror
  TrialRound(broken, 21);
  EXPECT_EQ(ob_CollectProzess(me, 0, nullptr, nullptr), 6 + 5);
  ASSERT_EQ(ob_CollectProzess(me, OB_SEITE_KARTEN, cards, nullptr), 5);
  EXPECT_EQ(Slots(cards, 5), (std::vector<uint16_t>{2, 1, 0, 3, 4}));
  const int32_t roles[5] = {0, 1, 2, 3, 3};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cards[i].wert, roles[i]);
    EXPECT_EQ(cards[i].extra, 51);
  }
  gm_CurrentDate.round = 0;
}

TEST_F(Pages, TheCourtedSpouseIsListedOnceAsSpouse) {
  gm_Character* wife = P(1, 3, 1);
  gm_Character* father = P(2, 7, 0);
  gm_Character* cousin = P(3, 5, 1);
  me->verwandte[0] = wife->id;
  me->verwandte[1] = father->id;
  me->verwandte[5] = 7777; // a child who no longer exists
  cousin->dynastie = me->dynastie;
  cousin->generation = me->generation;
  Action(0, OB_HE_WERBUNG, 10, {me->id, wife->id});
  PortraitCard cards[OB_SEITE_KARTEN];
  EXPECT_EQ(ob_CollectFamilie(me, 0, nullptr, nullptr), 4); // counting takes the courting as it is
  ASSERT_EQ(ob_CollectFamilie(me, OB_SEITE_KARTEN, cards, nullptr), 3);
  EXPECT_EQ(Slots(cards, 3), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(cards[0].wert, 5); // wife
  EXPECT_EQ(cards[1].wert, 0); // first parent
  EXPECT_EQ(cards[2].wert, 3); // a woman of the family
  // Courting somebody else adds her.
  gm_Character* other = P(4, 3, 1);
  Action(0, OB_HE_WERBUNG, 10, {me->id, other->id});
  ASSERT_EQ(ob_CollectFamilie(me, OB_SEITE_KARTEN, cards, nullptr), 4);
  EXPECT_EQ(cards[3].person, other->slot);
  EXPECT_EQ(cards[3].wert, 9);
}

TEST_F(Pages, OfficeCardLayouts) {
  int32_t xs[OB_AMT_KARTEN], ys[OB_AMT_KARTEN];
  struct Case {
    int count;
    std::vector<int32_t> x, y;
  } cases[] = {
      {1, {202}, {128}},
      {2, {101, 303}, {128, 128}},
      {4, {101, 303, 101, 303}, {64, 64, 192, 192}},
      {5, {0, 202, 404, 101, 303}, {64, 64, 64, 192, 192}},
      {7, {0, 202, 404, 101, 303, 101, 303}, {0, 0, 0, 128, 128, 256, 256}},
      {8, {0, 202, 404, 101, 303, 0, 202, 404}, {0, 0, 0, 128, 128, 256, 256, 256}},
  };
  for (const Case& c : cases) {
    const int n = ob_KartenReihen(c.count, xs, ys);
    ASSERT_EQ(n, c.count);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + n), c.x) << c.count;
    EXPECT_EQ(std::vector<int32_t>(ys, ys + n), c.y) << c.count;
  }
  EXPECT_EQ(ob_KartenReihen(0, xs, ys), 0);
  EXPECT_EQ(ob_KartenReihen(9, xs, ys), 0);
  EXPECT_EQ(ob_KartenPyramide(2, xs, ys), 4);
  EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{202, 202, 101, 303}));
  EXPECT_EQ(ob_KartenPyramide(5, xs, ys), 6);
  EXPECT_EQ(std::vector<int32_t>(ys, ys + 6), (std::vector<int32_t>{0, 128, 128, 256, 256, 256}));
  EXPECT_EQ(ob_KartenPyramide(7, xs, ys), 0);
  // Seven dynasty persons in rows; a council of vacant seats gives cards nobody can pick.
  for (uint16_t s = 1; s < 7; ++s) P(s, 7);
  PortraitCard cards[OB_AMT_KARTEN];
  EXPECT_EQ(ob_CollectAmtKarten(0, cards, nullptr), 7);
  const int seats = ob_CollectAmtKarten(1, cards, nullptr);
  ASSERT_GT(seats, 0);
  for (int i = 0; i < seats; ++i) {
    EXPECT_EQ(cards[i].person, GM_SLOT_NONE);
    EXPECT_EQ(cards[i].pickable, 0);
    EXPECT_NE(cards[i].amt, 0);
  }
  EXPECT_EQ(ob_CollectAmtKarten(7, cards, nullptr), 0); // no Zunft office held
  EXPECT_FALSE(ob_ZunftBesetzt());
}

TEST_F(Pages, TheFixedFilterOfTheItemHandlers) {
  const ob_TargetFilter f = ob_SeitenFilter();
  EXPECT_EQ(f.character_bits, 0x204u);
  EXPECT_EQ(f.class_mask, 134085558u);
  EXPECT_EQ(f.owner_mode, 6);
  EXPECT_EQ(f.options, 0);
  EXPECT_EQ(f.favour_test, 0);
}

} // namespace
