// The tavern dice game: the stake, the opener by the dynasty's value (kept out of the
// checksum), the opening roll against the draws it makes, the opponent's moves, the phases,
// the 16-dice limit, and whole games over many seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ai/ai.h"
#include "ai/ai_wirtshaus.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_persondata.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace {

// A human player with a dynasty entry of his own, which holds the value that decides who opens a
// game. It starts at 0 before each test.
class Tavern : public cmx::Model {
 protected:
  void SetUp() override {
    cmx::Model::SetUp();
    ai_SeedRnd(1);
    human = Person(5, 6);
    human->active = 1;
    human->dynastie = 0x8000;
    gm_Dynastien[0].in_use = 5;
    gm_Dynastien[0].wirtshaus = 0.0f;
  }
  void TearDown() override {
    gm_Dynastien[0] = {};
    // This must follow the clearing, which would wipe the mark and leave in_use at 0.
    gm_Dynastien[0].in_use = 0xffff;
    cmx::Model::TearDown();
  }
  // Puts a hand of dice and a state straight into a player, bypassing the game's moves. The count
  // is not checked, so a list must not exceed the 16 dice a player can hold. In these tests state
  // 0 is before the stake, 1 after the opening roll, 2 after a further roll, 3 standing and 4
  // given up.
  static void Dice(ai_WirtshausSpieler& s, std::initializer_list<int> dice, uint8_t state) {
    s.anzahl = 0;
    for (int d : dice) s.wuerfel[s.anzahl++] = uint8_t(d);
    s.zustand = state;
  }
  gm_Character* human = nullptr;
};

// With 5000 the human is below the floor, so the stake comes from 10000: 50, 100 and 200 units are
// half, one and two percent of it. His own money would give half as much. The raise is a tenth of
// the stake with the fraction dropped.
TEST_F(Tavern, TheStakeOfAPoorHumanIsTakenFromTenThousand) {
  Money(human, 5000);
  struct Case {
    int type;
    int32_t units;
  };
  for (Case c : {Case{1, 50}, Case{2, 100}, Case{4, 200}}) {
    ai_WirtshausSpiel g;
    ASSERT_EQ(ai_WirtshausSpielInit(human, &g, c.type), 1);
    EXPECT_EQ(g.einsatz, gm_Waehrung2Geld(c.units, 0)) << c.type;
    EXPECT_EQ(g.erhoehung, int32_t(float(g.einsatz) * 0.1f));
    EXPECT_EQ(g.phase, AI_PHASE_START);
    EXPECT_EQ(g.topf, 0);
  }
  ai_WirtshausSpiel g{};
  // A refused start must leave the game as it was, so a marked pot of 77 has to survive the
  // unknown type 3.
  g.topf = 77;
  EXPECT_EQ(ai_WirtshausSpielInit(human, &g, 3), 0);
  EXPECT_EQ(g.topf, 77);
  EXPECT_EQ(ai_WirtshausSpielInit(human, nullptr, 1), 0);
  human->kind = 7;
  EXPECT_EQ(ai_WirtshausSpielInit(human, &g, 1), 0);
}

// The opener's value moves away from the last opener on this machine only; the checksum
// leaves it out.
TEST_F(Tavern, TheOpenerFollowsTheDynastysValueOutsideTheChecksum) {
  // Taken before the two games change the dynasty's value, so an equal checksum afterwards shows
  // that this value does not enter it.
  const uint32_t crc = gm_StateCrc();
  ai_WirtshausSpiel g;
  ASSERT_EQ(ai_WirtshausSpielInit(human, &g, 1), 1);
  EXPECT_EQ(g.spieler[0].person, human);
  EXPECT_EQ(g.spieler[0].klasse, -1);
  EXPECT_EQ(g.spieler[1].person, &ai_WirtshausGegner);
  // When the human opens, the value rises by 0.2 to 0.31, which makes it less likely that the next
  // draw lies above it. After an opening by the opponent it falls by the same span, from 1.5 to
  // between 1.19 and 1.3.
  EXPECT_GE(gm_Dynastien[0].wirtshaus, 0.2f);
  EXPECT_LE(gm_Dynastien[0].wirtshaus, 0.31f);
  EXPECT_EQ(gm_StateCrc(), crc);
  gm_Dynastien[0].wirtshaus = 1.5f; // no draw lies above it: the opponent opens
  ASSERT_EQ(ai_WirtshausSpielInit(human, &g, 4), 1);
  EXPECT_EQ(g.spieler[0].person, &ai_WirtshausGegner);
  EXPECT_EQ(g.spieler[1].person, human);
  EXPECT_EQ(g.spieler[1].klasse, -1);
  EXPECT_GE(gm_Dynastien[0].wirtshaus, 1.5f - 0.31f);
  EXPECT_LE(gm_Dynastien[0].wirtshaus, 1.3f);
}

// The name tables are cut down to one entry each, so the name depends on the sex alone and can be
// compared exactly.
TEST_F(Tavern, TheOpponentIsAClassedPersonOfKindTen) {
  const int32_t m = gm_VornamenMCount, w = gm_VornamenWCount;
  char keep_m[GM_PERSON_NAME_LEN], keep_w[GM_PERSON_NAME_LEN];
  std::memcpy(keep_m, gm_VornamenM[0], sizeof keep_m);
  std::memcpy(keep_w, gm_VornamenW[0], sizeof keep_w);
  // A name that fills its entry has no zero at the end. The creation must end its own copy, as a
  // plain string copy would run on into the next entry.
  std::memset(gm_VornamenM[0], 'B', GM_PERSON_NAME_LEN); // a full entry without its end
  std::strcpy(gm_VornamenW[0], "Agnes");
  gm_VornamenMCount = gm_VornamenWCount = 1;
  // Talents lie above the base and at most the span higher: class 1 gives 22 to 63, class 5 gives
  // 169 to 252. The upper end of class 5 just fits the byte.
  constexpr int kBasis[5] = {21, 21, 63, 105, 168}, kSpanne[5] = {42, 63, 63, 63, 84};
  for (uint32_t seed = 1; seed < 200; ++seed) {
    ai_SeedRnd(seed);
    // The seeds take turns through the valid types 1, 2 and 4; type 3 does not exist.
    const int type = seed % 3 == 0 ? 1 : seed % 3 == 1 ? 2 : 4;
    const int32_t word = ai_WirtshausGegnerErzeugen(type);
    // The result packs two numbers: the class in the low byte, used below for the talent range,
    // and a second value from 1 to 5 above it.
    const int c = word & 0xff, v = word >> 8;
    ASSERT_GE(c, 1);
    ASSERT_LE(c, 5);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 5);
    const gm_Character& g = ai_WirtshausGegner;
    EXPECT_EQ(g.kind, 10);
    EXPECT_EQ(g.slot, GM_SLOT_NONE);
    EXPECT_STREQ(g.vorname, g.sex ? "Agnes" : "BBBBBBBBBBBBBBB");
    for (uint8_t t : g.talente) {
      EXPECT_GT(t, kBasis[c - 1]);
      EXPECT_LE(t, kBasis[c - 1] + kSpanne[c - 1]);
    }
  }
  // The tables and their counts are global, so they are put back for the tests that follow.
  std::memcpy(gm_VornamenM[0], keep_m, sizeof keep_m);
  std::memcpy(gm_VornamenW[0], keep_w, sizeof keep_w);
  gm_VornamenMCount = m;
  gm_VornamenWCount = w;
}

// The opening roll against the draws it makes, in their order: the bonus's kind, its size,
// three dice; triples are kept; the bonus never lifts a die above 6.
TEST_F(Tavern, TheOpeningRollKeepsTriplesAndCapsTheBonus) {
  // Turns one draw into a face as the game does: the first entry in the row that reaches the draw
  // wins, so the row must rise from left to right. A draw above the last entry counts as 6.
  auto face = [](int b) {
    const float r = rnd_LocalGetFloat();
    for (int i = 0; i < 6; ++i)
      if (ai_WuerfelTabelle[b][i] >= r) return i + 1;
    return 6;
  };
  int triples = 0, raised = 0;
  // One talent for each band of the bonus. Divided by 252 they give 0, about 0.40, 0.60 and 0.91,
  // so each of the four branches below is taken.
  for (uint8_t talent : {0, 100, 150, 230}) {
    human->talente[2] = talent;
    const float t = float(talent) * 0.003968254f;
    for (uint32_t seed = 1; seed < 400; ++seed) {
      ai_WirtshausSpiel g{};
      g.spieler[0].person = human;
      // The draws are made here first and the generator is then set back to the same seed, so the
      // game sees the same numbers. This works only while both sides draw equally often and in the
      // same order; an extra draw in the game would shift every later die.
      rnd_LocalSeed(seed);
      const int c = rnd_LocalGet(3);
      int n;
      if (t > 0.8888f) n = rnd_LocalGet(16) == 0 ? 3 : 2;
      else if (t > 0.5555f) n = rnd_LocalGet(16) == 0 ? 2 : 1;
      else if (t > 0.3333f) n = rnd_LocalGet(4) == 0 ? 1 : 0;
      else n = rnd_LocalGet(8) == 0 ? 1 : 0;
      const int b = ai_WuerfelStufe(human);
      // Inside braces the calls run from left to right, so the first draw belongs to the first
      // die.
      int d[3] = {face(b), face(b), face(b)};
      rnd_LocalSeed(seed);
      ASSERT_EQ(ai_WirtshausSpielAnswer(&g, human, 1), 1);
      ASSERT_EQ(g.spieler[0].anzahl, 3);
      int sum_before = d[0] + d[1] + d[2], sum_after = 0;
      for (int i = 0; i < 3; ++i) {
        ASSERT_GE(g.spieler[0].wuerfel[i], 1);
        ASSERT_LE(g.spieler[0].wuerfel[i], 6);
        ASSERT_GE(g.spieler[0].wuerfel[i], d[i]);
        sum_after += g.spieler[0].wuerfel[i];
      }
      // For triples the unchanged sum is enough: no die may fall, as checked above, so an equal
      // sum means equal dice.
      if (d[0] == d[1] && d[1] == d[2]) {
        ++triples;
        EXPECT_EQ(sum_after, sum_before) << "seed " << seed;
      } else if (n == 0) {
        EXPECT_EQ(sum_after, sum_before);
      } else {
        EXPECT_LE(sum_after - sum_before, n);
        // With kind 0 the first n dice gain one each: 6, 2, 3 with a bonus of 2 becomes 6, 3, 3,
        // and the point on the 6 is lost. For the other kinds the test checks just the bounds,
        // that no die falls and the sum rises by n at most.
        if (c == 0) {
          for (int i = 0; i < 3; ++i) EXPECT_EQ(g.spieler[0].wuerfel[i], std::min(d[i] + (i < n ? 1 : 0), 6));
        }
        raised += sum_after > sum_before;
      }
    }
  }
  // Without these two checks the test could pass although no seed had produced a triple or a
  // raised die.
  EXPECT_GT(triples, 0);
  EXPECT_GT(raised, 0);
}

// The hands are 17, 19 and 11. Over 99 seeds the answer must stay the same, so at these sums it
// may not depend on a draw.
TEST_F(Tavern, TheOpponentStandsAtSeventeenAndRollsAtEleven) {
  ai_WirtshausSpiel g{};
  g.spieler[0].person = human;
  g.spieler[1].person = &ai_WirtshausGegner;
  // This gives the opponent his kind 10, without which the choice below would return 0.
  ai_WirtshausGegnerErzeugen(4);
  g.spieler[1].klasse = 3;
  for (uint32_t seed = 1; seed < 100; ++seed) {
    ai_SeedRnd(seed);
    Dice(g.spieler[1], {6, 6, 5}, 1);
    EXPECT_EQ(ai_WirtshausSpielChoose(&g, &ai_WirtshausGegner), AI_ZUG_STEHEN);
    Dice(g.spieler[1], {6, 6, 4, 3}, 2);
    EXPECT_EQ(ai_WirtshausSpielChoose(&g, &ai_WirtshausGegner), AI_ZUG_STEHEN); // above 17
    Dice(g.spieler[1], {5, 3, 3}, 1);
    EXPECT_EQ(ai_WirtshausSpielChoose(&g, &ai_WirtshausGegner), AI_ZUG_NOCHMAL);
    // The same 11 that called for another roll in state 1: once he stands, the sum no longer
    // matters.
    Dice(g.spieler[1], {5, 3, 3}, 3);
    EXPECT_EQ(ai_WirtshausSpielChoose(&g, &ai_WirtshausGegner), AI_ZUG_STEHEN);
  }
  Dice(g.spieler[1], {}, 0);
  EXPECT_EQ(ai_WirtshausSpielChoose(&g, &ai_WirtshausGegner), AI_ZUG_SETZEN);
  Dice(g.spieler[1], {1, 2, 3}, 4);
  EXPECT_EQ(ai_WirtshausSpielChoose(&g, &ai_WirtshausGegner), 0);
  EXPECT_EQ(ai_WirtshausSpielChoose(&g, human), 0); // not of kind 10
  // The copy is of kind 10 as well and equal in every field, so it is refused by its address: a
  // player is known by his pointer.
  gm_Character stranger = ai_WirtshausGegner;
  EXPECT_EQ(ai_WirtshausSpielChoose(&g, &stranger), 0); // not in the game
}

TEST_F(Tavern, ThePhases) {
  // The phases are 1 started, 2 the look at the opening dice, 3 the first player's turn, 4 the
  // second's, 5 the first has won, 6 the second has won.
  struct Case {
    const char* name;
    uint8_t phase;
    std::initializer_list<int> first;
    uint8_t first_state;
    std::initializer_list<int> second;
    uint8_t second_state;
    uint8_t after;
  };
  // Ties go to the second player, for triples as well as for 15 against 15 when both stand.
  // Triples count in phase 2 alone. The turn passes after a single move: a first player in state 2
  // with 11 hands over to the second, who hands back even when he stands himself. 6, 6, 6, 1 makes
  // 19 and loses at once.
  const Case cases[] = {
      {"started", 1, {}, 0, {}, 0, 2},
      {"equal triples: the second wins", 2, {4, 4, 4}, 1, {4, 4, 4}, 1, 6},
      {"the higher triple", 2, {5, 5, 5}, 1, {4, 4, 4}, 1, 5},
      {"the second's triple", 2, {1, 2, 3}, 1, {2, 2, 2}, 1, 6},
      {"no triples", 2, {1, 2, 3}, 1, {2, 2, 3}, 1, 3},
      {"no triples, the first gave up", 2, {1, 2, 3}, 4, {2, 2, 3}, 1, 6},
      {"no triples, the second gave up", 2, {1, 2, 3}, 1, {2, 2, 3}, 4, 5},
      {"the first above 17", 3, {6, 6, 6, 1}, 2, {1, 2, 3}, 1, 6},
      {"both stand, equal", 3, {6, 5, 4}, 3, {6, 5, 4}, 3, 6},
      {"both stand, the first higher", 3, {6, 5, 5}, 3, {6, 5, 4}, 3, 5},
      {"the second's turn", 3, {6, 5}, 2, {6, 5}, 1, 4},
      {"the second above 17", 4, {1, 2, 3}, 3, {6, 6, 6, 1}, 2, 5},
      {"the second gives up", 4, {1, 2, 3}, 3, {1, 2, 3}, 4, 5},
      {"back to the first", 4, {1, 2, 3}, 2, {1, 2, 3}, 3, 3},
      {"won stays", 5, {}, 0, {}, 0, 5},
  };
  for (const Case& c : cases) {
    ai_WirtshausSpiel g{};
    g.phase = c.phase;
    Dice(g.spieler[0], c.first, c.first_state);
    Dice(g.spieler[1], c.second, c.second_state);
    ai_WirtshausSpielEval(&g);
    EXPECT_EQ(g.phase, c.after) << c.name;
  }
}

TEST_F(Tavern, SixteenDiceAreTheLimit) {
  ai_WirtshausSpiel g{};
  g.spieler[0].person = human;
  Dice(g.spieler[0], {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2);
  EXPECT_EQ(ai_WirtshausSpielCanDo(&g, human, AI_ZUG_NOCHMAL), 1);
  ASSERT_EQ(ai_WirtshausSpielDo(&g, human, AI_ZUG_NOCHMAL), 1);
  EXPECT_EQ(g.spieler[0].anzahl, AI_WUERFEL_MAX);
  EXPECT_EQ(ai_WirtshausSpielCanDo(&g, human, AI_ZUG_NOCHMAL), 0);
  EXPECT_EQ(ai_WirtshausSpielDo(&g, human, AI_ZUG_NOCHMAL), 0);
  // The roll refuses a further die even when called directly, past the check of the allowed moves;
  // otherwise a 17th die would be written behind the array.
  EXPECT_EQ(ai_WirtshausSpielAnswer(&g, human, 0), 0);
  EXPECT_EQ(ai_WirtshausSpielCanDo(&g, human, AI_ZUG_STEHEN), 1);
  // The allowed pairs.
  const bool allowed[5][5] = {
      {false, true, false, false, false}, {false, false, true, true, true}, {false, false, true, true, true},
      {false, false, false, true, true},  {false, false, false, false, false},
  };
  // Rows are states and columns are moves: 1 stakes, 2 rolls, 3 stands, 4 gives up. A player who
  // stands may stand again, which he needs while the other is still rolling, and after giving up
  // nothing is left.
  for (uint8_t state = 0; state < 5; ++state)
    for (int move = 0; move < 5; ++move) {
      Dice(g.spieler[0], {1, 2, 3}, state);
      EXPECT_EQ(ai_WirtshausSpielCanDo(&g, human, move), allowed[state][move] ? 1 : 0) << int(state) << move;
    }
  EXPECT_EQ(ai_WirtshausSpielCanDo(&g, &ai_WirtshausGegner, 1), 0); // not in the game
  EXPECT_EQ(ai_WirtshausSpielCanDo(nullptr, human, 1), 0);
}

// Whole games: the human rolls below 14 and then stands, the opponent chooses; every game
// ends within its moves, the pot is what was paid, the human's payments left his money.
TEST_F(Tavern, WholeGamesEndAndThePotIsWhatWasPaid) {
  Money(human, 1000000);
  for (uint32_t seed = 1; seed < 60; ++seed) {
    ai_SeedRnd(seed);
    const int32_t before = AmountIn(human->id, cmx::kGulden);
    ai_WirtshausSpiel g;
    ASSERT_EQ(ai_WirtshausSpielInit(human, &g, 2), 1);
    int32_t paid_by_human = 0, paid = 0;
    // Makes one move and lets the game judge it, keeping its own account of the payments. A failed
    // ASSERT leaves this lambda alone, not the test, and needs it to return nothing.
    auto move = [&](int who) {
      ai_WirtshausSpieler& s = g.spieler[who];
      int m;
      // The human rolls from 13 at most, so he can hold no more than 14 dice and his rolls are not
      // refused by the limit.
      if (s.person == human) m = s.zustand == 0 ? 1 : ai_WuerfelSumme(&s) < 14 && s.zustand != 3 ? 2 : 3;
      else m = ai_WirtshausSpielChoose(&g, s.person);
      ASSERT_EQ(ai_WirtshausSpielDo(&g, s.person, m), 1) << m;
      // Standing costs the raise just as rolling does, on each turn it is repeated. The stake is
      // paid once with the opening, and giving up is free.
      const int32_t cost = m == 1 ? g.einsatz : m == 4 ? 0 : g.erhoehung;
      paid += cost;
      if (s.person == human) paid_by_human += cost;
      ai_WirtshausSpielEval(&g);
    };
    // Both opening moves come before the loop. The judgement after the first takes the phase from
    // 1 to 2, the one after the second looks for triples and either ends the game or starts the
    // first player's turn.
    move(0);
    move(1);
    int moves = 0;
    while (g.phase == AI_PHASE_ERSTER || g.phase == AI_PHASE_ZWEITER) {
      move(g.phase == AI_PHASE_ERSTER ? 0 : 1);
      // A bound for a game that would otherwise go back and forth without end and hang the test.
      ASSERT_LT(++moves, 80) << "seed " << seed;
    }
    EXPECT_TRUE(g.phase == AI_PHASE_ERSTER_GEWINNT || g.phase == AI_PHASE_ZWEITER_GEWINNT);
    EXPECT_EQ(g.topf, paid);
    for (const ai_WirtshausSpieler& s : g.spieler) EXPECT_LE(s.anzahl, AI_WUERFEL_MAX);
    // The payments travel as commands, so the queue has to run before the human's money shows
    // them.
    for (int i = 0; i < 64; ++i) cmt::pump();
    EXPECT_EQ(AmountIn(human->id, cmx::kGulden), before - paid_by_human) << "seed " << seed;
  }
}

} // namespace
