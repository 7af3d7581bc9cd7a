// The citizens in a running game of the demo town: a wife whose child is due gives birth at
// the next round begin, and the child is one of the town's persons in the round after.
#include <cstring>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

struct BirthLog {
  int32_t mother = -1, father = -1;
  int32_t child = -1;       // the first person found with her as mother
  int32_t child_round = -1; // the round it was seen in
  int32_t start = -1;       // the first day's round
};
BirthLog* g_birth = nullptr;

// A married pair of the town's own: the first woman and man of kind 3, married here when they
// are not yet.
void marry_and_make_due(BirthLog& l) {
  gm_Character* wife = nullptr;
  gm_Character* man = nullptr;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != 3 || !c.active || c.age < 18 || c.age > 38) continue;
    if (c.sex == 1 && !wife && (c.flags & 0x40000) == 0) wife = &c;
    if (c.sex == 0 && !man) man = &c;
  }
  if (!wife || !man) return;
  if (gm_Character* partner = gm_FindCharacter(wife->verwandte[0])) man = partner;
  wife->verwandte[0] = man->id;
  man->verwandte[0] = wife->id;
  wife->wert_f = 1.5f; // the child is due
  l.mother = wife->id;
  l.father = man->id;
}

TEST_F(RoundGame, ADueChildIsBornAtTheRoundBegin) {
  BirthLog log;
  g_birth = &log;
  roundt::g_observer = [] {
    BirthLog& l = *g_birth;
    if (!InGameScreen()) return;
    const int32_t round = gm_CurrentDate.round;
    if (l.start < 0) {
      marry_and_make_due(l);
      l.start = round;
    }
    if (l.child < 0 && l.mother >= 0)
      for (const gm_Character& c : gm_Characters)
        if (c.slot != GM_SLOT_NONE && c.verwandte[2] == l.mother && c.age <= 1) {
          l.child = c.id;
          l.child_round = round;
        }
    if (round > l.start) main_Runde = MAIN_MAX_ROUNDS - 1; // the second day is the last
  };
  main_RunGame(0);
  g_birth = nullptr;
  ASSERT_GE(log.mother, 0) << "the town has a woman and a man to marry";
  EXPECT_GE(log.child, 0) << "born at the round begin";
  EXPECT_GT(log.child_round, log.start);
}

} // namespace
