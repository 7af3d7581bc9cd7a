// Seeds of the person-creating commands (types 11, 12, 61 and 73): a stream seeded once per
// game from the machine's clock, written into this machine's own commands, and taken as
// carried by every other run of a command (another machine's, a replayed log).
#include <cstring>

#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_character.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

using namespace cms;

struct SeedType {
  uint8_t type;
  int offset; // of the seed field
  cm_ExecProc exec;
};
constexpr SeedType kSeedTypes[] = {
    {11, 38, cm_ExCreateChr},
    {12, 69, cm_ExCreatePlayer},
    {61, 35, cm_ExHireArbeiter},
    {73, 35, cm_ExCreateNamedChr},
};

// The seed field of the last command of a seeding type, as its executor left it.
int32_t g_seen = 0;

template <int I>
int32_t seen_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t r = kSeedTypes[I].exec(cmd, slot);
  g_seen = cm_Get32(cmd, kSeedTypes[I].offset);
  return r;
}
constexpr cm_ExecProc kSeen[] = {seen_exec<0>, seen_exec<1>, seen_exec<2>, seen_exec<3>};

uint32_t g_clock = 0;
uint32_t test_clock() { return g_clock; }

// The first seed a stream seeded with `state` gives: its first draw high, its second low.
int32_t first_seed(uint32_t state) {
  uint32_t before = rnd_GetState();
  rnd_Seed(state);
  int32_t high = rnd_Rand();
  int32_t low = rnd_Rand();
  rnd_Seed(before);
  return high << 15 | low;
}

class Seeds : public Executors {
 protected:
  void SetUp() override {
    Executors::SetUp();
    for (int i = 0; i < 4; ++i) cm_RegisterExecutor(kSeedTypes[i].type, kSeen[i]);
    cm_SetSeedClock(test_clock);
  }
  void TearDown() override {
    cm_SetSeedClock(nullptr);
    Executors::TearDown();
  }
  // This machine's own request of the type; the seed its executor wrote.
  int32_t Own(const SeedType& t) {
    cm_Command c;
    cm_ClearCommand(&c, t.type);
    cm_Put32(&c, 16, -1);
    g_seen = 0;
    Run(c);
    return g_seen;
  }
};

TEST_F(Seeds, EachGameSeedsTheStreamFromTheClockOfItsMachine) {
  for (const SeedType& t : kSeedTypes) {
    SCOPED_TRACE(+t.type);
    g_clock = 111;
    ASSERT_EQ(cm_Init(), 1);
    int32_t a = Own(t);
    EXPECT_EQ(a, first_seed(111));
    g_clock = 222;
    ASSERT_EQ(cm_Init(), 1);
    int32_t b = Own(t);
    EXPECT_EQ(b, first_seed(222));
    EXPECT_NE(a, b);
  }
}

TEST_F(Seeds, AResetOfTheLayerDoesNotStartTheStreamAgain) {
  g_clock = 4711;
  ASSERT_EQ(cm_Init(), 1);
  int32_t first = Own(kSeedTypes[0]);
  cm_Reset(); // the game ends; the next one starts from the stream where it stands
  int32_t second = Own(kSeedTypes[0]);
  EXPECT_NE(first, second);
  cm_SeedLocalStream(4711);
  EXPECT_EQ(Own(kSeedTypes[0]), first);
}

// A command that runs without this machine's request slot keeps the seed it carries, and
// the same record makes the same person wherever it runs.
TEST_F(Seeds, ACommandWithoutOurSlotTakesItsCarriedSeed) {
  for (int i = 0; i < 4; ++i) {
    const SeedType& t = kSeedTypes[i];
    SCOPED_TRACE(+t.type);
    cm_Command c;
    cm_ClearCommand(&c, t.type);
    cm_Put32(&c, 16, -1);
    cm_Put32(&c, t.offset, 0x12345678);
    g_seen = 0;
    Arrive(c);
    EXPECT_EQ(g_seen, 0x12345678);
  }
  cm_Command c;
  cm_ClearCommand(&c, 11);
  cm_Put8(&c, 20, 3);
  cm_Put32(&c, 21, -1);
  cm_Put32(&c, 25, -1);
  cm_Put32(&c, 31, -1);
  cm_Put8(&c, 37, GM_SEX_RANDOM);
  cm_Put32(&c, 38, 99);
  gm_Character made[2];
  for (gm_Character& m : made) { // each in a table without the other, so both draw alike
    Arrive(c);
    gm_Character* p = gm_FindCharacter(cm_LastCharacterId);
    ASSERT_NE(p, nullptr);
    m = *p;
    gm_RemoveCharacter(p->slot, 1);
  }
  EXPECT_EQ(memcmp(made[0].talente, made[1].talente, sizeof made[0].talente), 0);
  EXPECT_EQ(memcmp(made[0].wuensche, made[1].wuensche, sizeof made[0].wuensche), 0);
  EXPECT_EQ(memcmp(made[0].vitalitaet, made[1].vitalitaet, sizeof made[0].vitalitaet), 0);
  EXPECT_EQ(+made[0].sex, +made[1].sex);
}

} // namespace
