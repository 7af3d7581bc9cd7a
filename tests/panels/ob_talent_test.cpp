// The talent window, the pamphlet board and the bard in the actions' small world with the
// single-player command layer: the training cost by value and privilege, the level pictures,
// what the offer says, the training's requests; the board's four rows and the tear-down's two
// points; the bard's texts, the waiting action's end by request and the result after the poem.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actions/he.h"
#include "panels/ob_hooks.h"
#include "panels/ob_talent.h"
#include "shell/ingame/sv_buch.h"
#include "tests/actions/he_world.h"

namespace {

// Filled by report and emptied in each set-up, so a test sees only its own events.
struct Seen {
  std::vector<int32_t> events; // tutorial events (event, value)
} g;

// Stores event and value one after the other, so a single report makes two entries in the list.
void report(int32_t event, const void*, int32_t, int32_t value) {
  g.events.push_back(event);
  g.events.push_back(value);
}

class Talent : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    g = {};
    ob_InstallHooks();
    // Set after ob_InstallHooks, so the recorder is the one in place whatever that call installs.
    gm_Hook.FTReportEvent = report;
    player->active = 1;
    for (uint8_t t : {OB_HE_TALENT_SPIELER, OB_HE_PAMPHLET, OB_HE_BARDE, OB_HE_MESSAGEBOX})
      he_Register(t, hew::keep, hew::keep);
  }
  // Creates an action directly, without a request through the command layer. Each pair puts a
  // four-byte value at an offset of the action's data: offset 0 holds the talent or the book,
  // offset 16 the target of a pamphlet.
  HE* Action(uint8_t type, int32_t person_id, int32_t owner, std::initializer_list<std::pair<int, int32_t>> data) {
    HE_request r = he_NewRequest(type, person_id, HE_FLAG_DECIDING);
    r.owner = owner;
    for (auto [at, v] : data) std::memcpy(r.data + at, &v, 4);
    HE* a = he_Create(&r);
    // An EXPECT, because the fatal ASSERT returns without a value and cannot stand in a function
    // that returns one. After a failure the caller goes on with a null pointer.
    EXPECT_NE(a, nullptr);
    return a;
  }
  // Returns a reference, so tests both set and read the points through it.
  int32_t& Punkte() { return player->aktion[GM_AKTION_PUNKTE]; }
};

// The price changes with every 42 points of value: 41 still costs 1, 42 costs 2, 167 / 42 = 3
// costs 6, and 210 starts the last price of 12. With the privilege the first level is free, since
// 1 - 1 = 0.
TEST_F(Talent, TheCostFollowsTheValueAndThePrivilegeTakesOnePoint) {
  struct Case {
    int32_t value, cost;
  } cases[] = {{0, 1}, {41, 1}, {42, 2}, {83, 2}, {84, 4}, {125, 4}, {167, 6}, {168, 9}, {200, 9}, {209, 9}, {210, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(ob_TalentKosten(c.value, false), c.cost) << c.value;
    EXPECT_EQ(ob_TalentKosten(c.value, true), c.cost - 1) << c.value;
  }
  // The first talent has no privilege, and -1 is also the answer for an index past the last
  // talent.
  const int32_t privileges[OB_TALENTE] = {-1, 26, 23, 24, 25};
  for (int t = 0; t < OB_TALENTE; ++t) EXPECT_EQ(ob_TalentPrivileg(t), privileges[t]) << t;
  EXPECT_EQ(ob_TalentPrivileg(5), -1);
}

// The division drops the remainder: 209 / 42 gives 4 and 210 / 42 gives 5. At 252 it would give 6,
// which is held at 5.
TEST_F(Talent, TheLevelPictureIsTheValueByFortyTwoUpToFive) {
  struct Case {
    int32_t value;
    int level;
  } cases[] = {{0, 0}, {41, 0}, {42, 1}, {83, 1}, {84, 2}, {209, 4}, {210, 5}, {252, 5}};
  for (const Case& c : cases) EXPECT_EQ(ob_TalentStufe(c.value), c.level) << c.value;
}

// The first case has exactly the points needed: 83 is still on the price of 2, and 2 points are
// enough. At 125 the price is 4 and 3 points fall short. Points do not help at the top value or
// while a training runs.
TEST_F(Talent, TheOfferSaysWhyThereIsNone) {
  struct Case {
    const char* what;
    int32_t value, points;
    bool training;
    int32_t text;
    bool trainable;
  } cases[] = {
      {"the offer", 83, 2, false, OB_TXT_TALENT_ANGEBOT, true},
      {"points short", 125, 3, false, OB_TXT_TALENT_PUNKTE, false},
      {"mastered at 252", 252, 40, false, OB_TXT_TALENT_MAX, false},
      {"a training runs", 10, 40, true, OB_TXT_TALENT_LAEUFT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the actions of the case before, since a training left running would decide the
    // answer.
    he_ResetTable();
    player->talente[0] = uint8_t(c.value);
    Punkte() = c.points;
    // The running training is for talent 3, yet talent 0 is asked about below: one training blocks
    // all the talents of the person.
    if (c.training) Action(OB_HE_TALENT_SPIELER, player->id, player->id, {{0, 3}});
    const ob_TalentAngebot a = ob_TalentStand(player, 0);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.trainierbar, c.trainable);
    EXPECT_EQ(a.training != nullptr, c.training);
  }
}

// The value 100 lies on the third price, 100 / 42 = 2, so the training costs 4 and leaves 6 of the
// 10 points. The points and the new action are checked after the pump, which carries out the
// requests.
TEST_F(Talent, TrainingSpendsThePointsAndRequestsTheActionOfTheTalent) {
  Punkte() = 10;
  player->talente[1] = 100;
  const ob_TalentAngebot a = ob_TalentStand(player, 1);
  ASSERT_TRUE(a.trainierbar);
  ASSERT_EQ(a.kosten, 4);
  EXPECT_GE(ob_TalentTrainieren(player, 1, a.kosten), 0);
  Pump();
  EXPECT_EQ(Punkte(), 6);
  const std::vector<HE*> made = Of(OB_HE_TALENT_SPIELER);
  ASSERT_EQ(made.size(), 1u);
  // The cast and the unary plus make plain values, so the macro does not bind a reference to the
  // record's own field.
  EXPECT_EQ(int32_t(made[0]->character_id), +player->id);
  EXPECT_EQ(int32_t(made[0]->owner), +player->id);
  EXPECT_EQ(made[0]->data[0], 1);
  EXPECT_EQ(g.events, (std::vector<int32_t>{OB_FT_TALENT, 1}));
  // The next look finds the training running.
  EXPECT_EQ(ob_TalentStand(player, 1).text, OB_TXT_TALENT_LAEUFT);
}

// Eight pamphlets are set up and six count: one has ended, which its negative phase tells, and one
// is aimed at an id that belongs to nobody. Both come first, so a list that kept them would show
// wrong serials in its first rows.
TEST_F(Talent, TheBoardShowsFourRunningPamphletsWhoseTargetsLive) {
  std::vector<gm_Character*> targets;
  for (uint16_t s = 2; s < 9; ++s) targets.push_back(Mensch(s, 3));
  std::vector<int32_t> serials;
  HE* ended = Action(OB_HE_PAMPHLET, player->id, -1, {{16, +targets[0]->id}});
  ended->phase = -1;
  Action(OB_HE_PAMPHLET, player->id, -1, {{16, 999999}}); // nobody
  for (int i = 1; i <= 6; ++i) serials.push_back(Action(OB_HE_PAMPHLET, player->id, -1, {{16, +targets[size_t(i)]->id}})->serial);
  int32_t shown[OB_PAMPHLET_ZEILEN + 2] = {};
  // The rows follow the order in which the actions were created, so the first four of the six are
  // shown.
  ASSERT_EQ(ob_ListPamphlete(shown, OB_PAMPHLET_ZEILEN), OB_PAMPHLET_ZEILEN);
  for (int i = 0; i < OB_PAMPHLET_ZEILEN; ++i) EXPECT_EQ(shown[i], serials[size_t(i)]) << i;
  // The limit is the number passed in, not the size of the board: with room for six, all six are
  // returned.
  EXPECT_EQ(ob_ListPamphlete(shown, OB_PAMPHLET_ZEILEN + 2), 6);
}

// With one point the call returns 0 and sends nothing. With 3 points it takes 2, leaves 1 and sets
// the next run to the current date, so the action itself is not deleted here.
TEST_F(Talent, TearingDownWantsTwoPointsThenMovesTheNextRunToNow) {
  gm_Character* target = Mensch(2, 3);
  HE* a = Action(OB_HE_PAMPHLET, player->id, -1, {{16, +target->id}});
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 5, 0, 0);
  // Copied, because the date in the record is changed by the second tear-down.
  const gm_Date later = a->next_run;
  const int32_t serial = a->serial;

  Punkte() = 1;
  EXPECT_EQ(ob_PamphletAbreissen(player, serial), 0);
  EXPECT_TRUE(Requests().empty()) << "a tear-down without points sent a command";
  Pump();
  // The action is looked up again by its serial after the pump, rather than trusting the old
  // pointer.
  EXPECT_EQ(gm_CompareDate(&he_FindSerial(serial)->next_run, &later), 0);
  EXPECT_EQ(Punkte(), 1);

  EXPECT_EQ(ob_PamphletAbreissen(player, -5), 0) << "a pamphlet gone meanwhile";
  Punkte() = 3;
  EXPECT_EQ(ob_PamphletAbreissen(player, serial), 1);
  Pump();
  EXPECT_EQ(gm_CompareDate(&he_FindSerial(serial)->next_run, &gm_CurrentDate), 0);
  EXPECT_EQ(Punkte(), 1);
}

// The texts are asked in order of precedence: no bard at all, then a book already bought, then the
// price. The 2 written at offset 0 comes back as the book of the offer.
TEST_F(Talent, TheBardsTextsByHisStateThePurchaseAndThePurse) {
  EXPECT_EQ(ob_FindBarde(), nullptr);
  EXPECT_EQ(ob_BardeStand(player, nullptr).text, OB_TXT_BARDE_WEG);
  HE* bard = Action(OB_HE_BARDE, -1, -1, {{0, 2}});
  EXPECT_EQ(ob_FindBarde(), nullptr) << "only a bard in state 2 performs";
  bard->phase = 2;
  EXPECT_EQ(ob_FindBarde(), bard);
  player->flags |= BUCH_FLAG_GEKAUFT;
  EXPECT_EQ(ob_BardeStand(player, bard).text, OB_TXT_BARDE_GELESEN);
  player->flags &= ~BUCH_FLAG_GEKAUFT;
  const ob_BardeAngebot o = ob_BardeStand(player, bard);
  EXPECT_EQ(o.book, 2);
  // A price above zero means there is something the player can pay, so the test accepts either
  // text as long as it agrees with the price.
  EXPECT_EQ(o.text, o.preis > 0 ? OB_TXT_BARDE_ANGEBOT : OB_TXT_BARDE_ARM);
}

// The waiting action is tied to the bard by its owner field, which holds the bard's serial, and to
// the player by its person.
TEST_F(Talent, ThePlayersWaitingActionEndsByRequestOnly) {
  HE* bard = Action(OB_HE_BARDE, -1, -1, {});
  bard->phase = 2;
  HE* wait = Action(OB_HE_MESSAGEBOX, player->id, bard->serial, {});
  const int32_t serial = wait->serial;
  EXPECT_GE(ob_BardeWartenBeenden(player, bard), 0);
  EXPECT_EQ(wait->phase, 0) << "changed before the command";
  Pump();
  const HE* after = he_FindSerial(serial);
  // Either outcome counts as ended: the record is gone, or it is still there with a negative
  // phase.
  EXPECT_TRUE(!after || after->phase < 0);
  Mensch(2, 3);
  EXPECT_EQ(ob_BardeWartenBeenden(gm_CharacterAt(2), bard), -1) << "another person has no waiting action";
}

// The third field of a book is the index of what it teaches, and the argument is the base text
// plus that index: 3 gives the talent name text + 3. A book of another kind has no argument and
// reports -1.
TEST_F(Talent, TheResultAfterThePoemByTheBooksKind) {
  struct Case {
    buch_Entry book;
    int32_t text, arg;
  } cases[] = {
      {{BUCH_TALENT, 0, 3, 0, 6721, "KAMPF_1"}, OB_TXT_BARDE_TALENT, OB_TXT_TALENT_NAME + 3},
      {{BUCH_BERUF, 0, 2, 0, 6742, "STEINMETZ"}, OB_TXT_BARDE_BERUF, OB_TXT_FERTIGKEIT + 2},
      {{BUCH_GESCHICHTE, 0, 0, 0, 6800, "X"}, OB_TXT_BARDE_SONST, -1},
  };
  for (const Case& c : cases) {
    int32_t arg = 0;
    EXPECT_EQ(ob_BardeErgebnis(&c.book, &arg), c.text) << c.book.name;
    EXPECT_EQ(arg, c.arg) << c.book.name;
  }
  int32_t arg = 0;
  // A missing book is allowed and gives the same text as a book that teaches nothing.
  EXPECT_EQ(ob_BardeErgebnis(nullptr, &arg), OB_TXT_BARDE_SONST);
}

} // namespace
