// The collecting panels, the trading post's town information and the wine cabinet in the
// actions' small world with the single-player command layer: the goods a building offers, the
// workers already out, the gathering request of the highlighted persons, the goods a post's
// town trades, and the cabinet's one transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/lc_sammeln.h"
#include "panels/lc_weinkeller.h"
#include "shell/ingame/sv_pick.h"
#include "tests/actions/he_world.h"

namespace {

// Drives the collecting panels, the trading post and the wine cabinet through a world with one
// player and eight workers in slots 10 to 17. A test sets up buildings and goods, calls a panel
// function and checks its return value; where a request was sent, Pump carries it out before the
// resulting action is read. The message boxes gathered in g and the highlights in sv_Highlight are
// global, so SetUp clears both before each test.
constexpr int kParfum = 60, kMisch = 61, kKlein = 62, kKontor = LC_PROT_KONTOR;

struct Seen {
  std::vector<int32_t> boxes;
} g;

// Installed as gm_Hook.sv_MessageBox. It keeps only the text id, which is enough to tell which
// message a click produced.
int32_t box(const io_TextRef& text, int32_t, const io_Arg*, int32_t) {
  g.boxes.push_back(text.id);
  return 0;
}

class Sammeln : public hew::World {
 protected:
  // The three collecting buildings separate class from level: kParfum has class 21 and level 2,
  // kMisch the same class at level 1, and kKlein class 8 at level 3, so a high level alone must
  // not bring the third herb.
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kParfum, 21, "Parfum")->level = 2;
    fx_SetGebaeude(s, kMisch, 21, "Misch")->level = 1;
    fx_SetGebaeude(s, kKlein, 8, "Klein")->level = 3;
    fx_SetGebaeude(s, kKontor, 16, "Kontor");
    for (int p : {452, 453, 454, 455}) fx_SetObjekt(s, p, 23, "Ware");
    for (int p : {LC_PROT_KONTOR_LAGER1, LC_PROT_KONTOR_LAGER2, 42}) fx_SetObjekt(s, p, 5, "Lager");
    fx_SetObjekt(s, 19, 2, "Raum");
  }
  void SetUp() override {
    World::SetUp();
    // A fatal failure in World::SetUp only leaves that function, so it has to be asked for here
    // before player is used.
    if (HasFatalFailure()) return;
    g = {};
    std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
    gm_Hook.sv_MessageBox = box;
    he_Register(LC_HE_KRAEUTER_SAMMELN, hew::keep, hew::keep);
    player->active = 1;
    // Workers are pushed in rising slot order, so workers[i] sits in slot 10 + i. The click test
    // relies on this when it compares participants.
    for (uint16_t s = 10; s < 18; ++s) {
      gm_Character* w = Mensch(s, 1);
      w->active = 1;
      workers.push_back(w);
    }
  }
  void TearDown() override {
    std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
    World::TearDown();
  }
  gm_GebaeudeInst* Building(int prototype) {
    gm_GebaeudeInst* b = gm_CreateGebaeude(prototype, player->slot);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Creates the action directly, without a request, in the layout the panel reads: byte 0 is the
  // number of persons, bytes 2 and 3 the good, and owner the building. The click test finds the
  // same layout in an action made by lc_SammelnSenden.
  HE* Running(gm_GebaeudeInst* geb, uint8_t persons, int16_t ware) {
    HE_request r = he_NewRequest(LC_HE_KRAEUTER_SAMMELN, player->id, 1);
    r.owner = geb->id;
    r.data[0] = persons;
    std::memcpy(r.data + 2, &ware, 2);
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    return a;
  }
  std::vector<gm_Character*> workers;
};

TEST_F(Sammeln, TheHerbPanelOffersTwoHerbsInASmallOrFirstLevelBuilding) {
  struct Case {
    int prototype, shown;
  } cases[] = {{kParfum, 3}, {kMisch, 2}, {kKlein, 2}};
  for (const Case& c : cases) EXPECT_EQ(lc_SammelWaren(lc_Kraeuter, Building(c.prototype)), c.shown) << c.prototype;
  EXPECT_EQ(lc_SammelWaren(lc_Getier, Building(kKlein)), 3) << "the catching panel offers its three always";
  EXPECT_EQ(lc_Kraeuter.waren[0], 452);
  EXPECT_EQ(lc_Kraeuter.waren[1], 453);
}

TEST_F(Sammeln, TheWorkersOutAreCountedByGoodAndLabelTheGood) {
  gm_GebaeudeInst* geb = Building(kParfum);
  gm_GebaeudeInst* other = Building(kParfum);
  Running(geb, 2, 453);
  Running(geb, 3, 453);
  Running(geb, 1, 452);
  Running(other, 4, 454); // another building's
  int32_t counts[LC_SAMMELN_WAREN] = {};
  lc_SammelZaehlen(lc_Kraeuter, geb, 3, counts);
  // The counts follow the order of lc_Kraeuter.waren and add up persons, not actions: the two
  // parties for 453 give 2 + 3 = 5 at index 1.
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 5);
  EXPECT_EQ(counts[2], 0);
  // The first text serves one person out, the second carries the number for several. The good's
  // name follows in both, so only the beginning of the label is compared.
  Texts(5134, {"one out for %s", "%i out for %s"});
  char label[64];
  lc_SammelLabel(lc_Kraeuter, 453, 5, label, sizeof label);
  EXPECT_EQ(std::string(label).rfind("5 out for ", 0), 0u) << label;
  lc_SammelLabel(lc_Kraeuter, 452, 1, label, sizeof label);
  EXPECT_EQ(std::string(label).rfind("one out for ", 0), 0u) << label;
}

TEST_F(Sammeln, AClickSendsAtMostSixHighlightedPersonsOrTellsThatNobodyIs) {
  gm_GebaeudeInst* geb = Building(kParfum);
  gm_ObjektInst* room = Obj(geb->id, 19, 1);
  // With nobody highlighted the result is -1, one box appears and no request is queued.
  EXPECT_EQ(lc_SammelnSenden(lc_Kraeuter, geb, room, 452), -1);
  EXPECT_EQ(g.boxes, std::vector<int32_t>{LC_TXT_SAMMELN_NIEMAND});
  EXPECT_TRUE(Requests().empty());
  for (gm_Character* w : workers) sv_Highlight[w->slot] = 1; // eight
  EXPECT_GE(lc_SammelnSenden(lc_Kraeuter, geb, room, 453), 0);
  Pump();
  // All eight highlights go out, including those of the two persons who were not sent.
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) EXPECT_EQ(sv_Highlight[s], 0) << s;
  const std::vector<HE*> made = Of(LC_HE_KRAEUTER_SAMMELN);
  ASSERT_EQ(made.size(), 1u);
  const HE* a = made[0];
  EXPECT_EQ(int32_t(a->owner), +geb->id);
  EXPECT_EQ(int32_t(a->character_id), +player->id) << "the operator";
  // The first six in slot order go, slots 10 to 15. The unary plus makes a temporary value, so
  // EXPECT_EQ does not bind a reference to the field itself.
  for (int i = 0; i < LC_SAMMELN_PERSONEN; ++i) EXPECT_EQ(int32_t(a->participant[i]), +workers[size_t(i)]->id) << i;
  EXPECT_EQ(a->data[0], LC_SAMMELN_PERSONEN);
  EXPECT_EQ(he_GetData16(a, 2), 453);
  // Bytes 4 to 7 hold the id of the room the click came from.
  EXPECT_EQ(he_GetData32(a, 4), +room->id);
}

TEST_F(Sammeln, ATradingPostListsTheGoodsItsTownTradesAndNothingWithoutBothStorages) {
  constexpr int kTown = 1;
  gm_GebaeudeInst* post = Building(kKontor);
  // The post's class data begins with the number of its town, which selects the entry of
  // gm_Maerkte.
  gm_SetInt32(post->klassen_daten, 0, kTown);
  gm_ObjektInst* first = Obj(post->id, LC_PROT_KONTOR_LAGER1, 1);
  // A good must lie in the storage and also be traded by the town. 453 lies here but has vorraetig
  // 0, so two of the three remain.
  for (int p : {452, 453, 455}) Obj(first->id, p, 5);
  gm_Maerkte[kTown].waren[0].ware = 452, gm_Maerkte[kTown].waren[0].vorraetig = 1;
  gm_Maerkte[kTown].waren[1].ware = 453, gm_Maerkte[kTown].waren[1].vorraetig = 0; // not traded there
  gm_Maerkte[kTown].waren[2].ware = 455, gm_Maerkte[kTown].waren[2].vorraetig = 1;
  int16_t goods[8] = {};
  EXPECT_EQ(lc_StadtinfoWaren(post, LC_PROT_KONTOR_LAGER1, goods, 8), -1) << "the second storage is missing";
  Obj(post->id, LC_PROT_KONTOR_LAGER2, 1);
  ASSERT_EQ(lc_StadtinfoWaren(post, LC_PROT_KONTOR_LAGER1, goods, 8), 2);
  EXPECT_EQ(goods[0], 452);
  EXPECT_EQ(goods[1], 455);
  // An empty storage gives 0, while a missing one gives -1 even when the other storage is asked
  // about.
  EXPECT_EQ(lc_StadtinfoWaren(post, LC_PROT_KONTOR_LAGER2, goods, 8), 0);
  EXPECT_EQ(lc_Stadtinfo(Building(kParfum), 0), 0) << "not a trading post";
}

TEST_F(Sammeln, TheCabinetMovesTheDifferenceInOneTransfer) {
  struct Case {
    int32_t cabinet, chosen;
    int32_t payee_is_cabinet, amount;
  } cases[] = {{500, 500, 0, 0}, {500, 800, 1, 300}, {500, 200, 0, 300}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    // With 7 as the player and 9 as the cabinet, choosing 800 over 500 pays 300 to 9, and choosing
    // 200 pays 300 to 7. An equal choice keeps the cabinet as payer with amount 0.
    const lc_WeinTransfer t = lc_WeinkellerTransfer(7, 9, c.cabinet, c.chosen);
    EXPECT_EQ(t.payee, c.payee_is_cabinet ? 9 : 7) << c.chosen;
    EXPECT_EQ(t.payer, c.payee_is_cabinet ? 7 : 9) << c.chosen;
    EXPECT_EQ(t.amount, c.amount) << c.chosen;
  }
  const lc_WeinFeld f = lc_WeinkellerFeld(1000, 250);
  EXPECT_EQ(f.min, 0);
  // The upper end is all the money there is, 1000 + 250. Negative cash counts as 0, so -5 leaves
  // 250 as the upper end.
  EXPECT_EQ(f.max, 1250);
  EXPECT_EQ(f.start, 250);
  EXPECT_EQ(lc_WeinkellerFeld(-5, 250).max, 250) << "never below the cabinet's";
  // The cabinet's own amount chosen: a transfer of 0 from the cabinet to the player.
  gm_GebaeudeInst* home = Building(kParfum);
  gm_ObjektInst* cabinet = Obj(home->id, 19, 1);
  EXPECT_GE(lc_WeinkellerBuchen(player->id, cabinet, 0), 0);
  const std::vector<cm_Command> sent = Requests();
  EXPECT_EQ(sent.size(), 1u);
}

} // namespace
