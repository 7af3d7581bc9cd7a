// The slice of the clock step: how many slots it serves, the locality tests, the turn's
// master hiring, feuds, the vitality fade and the slice block from a file.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "actions/he_news.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "tests/ai/ai_fixture.h"

namespace {

constexpr uint8_t kDelta = 22;
constexpr uint8_t kHire = 61;

gm_Date at(int32_t round, int hour, int minute = 0) { return gm_Date{round, uint16_t(hour), minute, 0}; }

// The modifier is written as raw bytes at its offset within the record. memcpy works whatever the
// alignment of that offset, where a cast to int32_t and a plain store might not.
void set_modifier(gm_Character* p, int32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(p) + GM_CHR_VITALITY_MOD, &v, 4); }

class Slice : public ait::Ai {
 protected:
  // Every slot a person of kind 0 whose vitality modifier fades: each served slot sends one
  // field-change packet.
  void Fill() {
    // A start value of 100 still has something to lose after several fades (100, then 89, and so
    // on down). That keeps one packet per served slot true in the tests that tick repeatedly over
    // the same persons.
    for (int s = 0; s < GM_MAX_CHARACTERS; ++s) set_modifier(Person(uint16_t(s), 1000 + s, 0), 100);
    Record(kDelta, false);
  }
  // Counts the slots served by one clock step without looking into the slice itself: the packets
  // it leaves are counted after the pump. The list is cleared first, so the result covers this
  // tick alone. The count equals the slots only after Fill, which gives every slot a modifier to
  // fade.
  size_t Tick(gm_Date now) {
    ait::g_seen.clear();
    gm_CurrentDate = now;
    ai_RunNpcSlice();
    Pump();
    return Of(kDelta).size();
  }
};

// One step of the clock: the slice's time and carry before it, the current time, and then the
// slots served with the carry and slice time expected afterwards.
struct SliceCase {
  const char* what;
  gm_Date last, now;
  float carry;
  size_t served;
  float carry_after;
  gm_Date last_after;
};

class SliceTable : public Slice, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(SliceTable, Serves) {
  const SliceCase& c = GetParam();
  Fill();
  // Starting at 700 of 768 makes the cursor's wrap visible: a full round of 768 slots must come
  // back to 700, while 12 slots end at 712.
  ai_Slice.next_slot = 700;
  ai_Slice.last = c.last;
  ai_Slice.carry = c.carry;
  EXPECT_EQ(Tick(c.now), c.served) << c.what;
  // The carry is a float sum of fractions such as 0.8, so it is compared with a tolerance; the
  // date and the cursor must match exactly.
  EXPECT_NEAR(ai_Slice.carry, c.carry_after, 1e-5) << c.what;
  EXPECT_EQ(gm_CompareDate(&ai_Slice.last, &c.last_after), 0) << c.what;
  EXPECT_EQ(ai_Slice.next_slot, int32_t((700 + c.served) % 768)) << c.what;
}

// The rate is 768 slots an hour, or 12.8 a minute. One minute gives 12 slots and carries 0.8; four
// minutes give 51.2, which with a carry of 0.9 makes 52.1, so 52 slots and 0.1 left. In the two
// rows outside the working hours the slice time stays where it was, while the first tick of a new
// round moves it to now without serving anyone.
const SliceCase kSlices[] = {
    {"60 minutes serve 768 slots", at(0, 7), at(0, 8), 0.0f, 768, 0.0f, at(0, 8)},
    {"one minute serves 12 and carries 0.8", at(0, 7), at(0, 7, 1), 0.0f, 12, 0.8f, at(0, 7, 1)},
    {"a carry of 0.9 plus 0.2 serves one extra and leaves 0.1", at(0, 7), at(0, 7, 4), 0.9f, 52, 0.1f, at(0, 7, 4)},
    {"nothing at 23:00", at(0, 22), at(0, 23), 0.0f, 0, 0.0f, at(0, 22)},
    {"nothing at 05:59", at(0, 5), at(0, 5, 59), 0.0f, 0, 0.0f, at(0, 5)},
    {"the first tick of a round only sets the slice time", at(0, 21), at(1, 7), 0.0f, 0, 0.0f, at(1, 7)},
    {"no time passed", at(0, 9), at(0, 9), 0.5f, 0, 0.5f, at(0, 9)},
    {"a jump serves every slot and moves the slice time one hour", at(0, 7), at(0, 10), 0.25f, 768, 0.25f,
     at(0, 8)},
};

INSTANTIATE_TEST_SUITE_P(Table, SliceTable, ::testing::ValuesIn(kSlices));

// A step serves at most one full round of slots and then advances the slice time by one hour, so
// the backlog is worked off over several ticks: 7 to 8, 8 to 9, 9 to 10. The fourth tick finds no
// time passed. Setting the slice time straight to now would lose two of these rounds.
TEST_F(Slice, AThreeHourJumpServesEverySlotOnEachOfTheNextThreeTicks) {
  Fill();
  ai_Slice.last = at(0, 7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick(at(0, 10)), 768u) << "tick " << i;
  EXPECT_EQ(Tick(at(0, 10)), 0u);
}

// The fade multiplies by 0.89 and drops the fraction toward zero, so -100 becomes -89 and 1
// becomes 0 instead of staying at 1 for good.
TEST_F(Slice, VitalityFadesTo89PercentOnTheDecidingMachineOnly) {
  struct Case {
    int32_t modifier, want;
    uint8_t kind;
  };
  // The last two rows differ in kind alone from the first: kind 7 is a head on another machine and
  // keeps his 100, kind 6 is this machine's own head and fades.
  const Case cases[] = {{100, 89, 0}, {-100, -89, 0}, {1, 0, 0}, {0, 0, 0}, {100, 100, 7}, {100, 89, 6}};
  main_GameMode = MAIN_MODE_NETWORK;
  sv_HumanPlayers = 2;
  ai_LocalPlayerIndex = 0;
  // Ids 2, 4, 6 and so on are even, so with two players each of them falls to machine 0 by id. The
  // kind-7 person, with id 10, is therefore left out because of his kind and not his id.
  for (int i = 0; i < 6; ++i) set_modifier(Person(uint16_t(i), 2 * (i + 1), cases[i].kind), cases[i].modifier);
  ai_Slice.last = at(0, 7);
  // One minute serves 12 slots, which covers the six persons when the cursor stands at slot 0.
  gm_CurrentDate = at(0, 7, 1);
  ai_RunNpcSlice();
  Pump();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ai_VitalityModifier(&gm_Characters[i]), cases[i].want) << "case " << i;
}

// Cursor and carry are checked apart: a bad one becomes 0 and the other keeps its value. The
// cursor must lie in 0 to 767, since it indexes the character slots, and the carry in 0 up to but
// not including 1.
TEST_F(Slice, TheSliceBlockFromAFileIsCheckedAsItEnters) {
  struct Case {
    int32_t cursor;
    float carry;
    int32_t want_cursor;
    float want_carry;
  };
  // NaN compares false with everything, so a check that merely looks for values below 0 or from 1
  // upward would let it through, and the carry would then stay NaN in every later sum.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{-1, 0.5f, 0, 0.5f},  {768, 0.0f, 0, 0.0f}, {767, 0.99f, 767, 0.99f},
                        {5, nan, 5, 0.0f},    {5, 1.0f, 5, 0.0f},   {5, -0.1f, 5, 0.0f}};
  for (const Case& c : cases) {
    ai_NpcSlice s{c.cursor, at(0, 6), {0, 0}, c.carry};
    ai_CheckSlice(&s);
    EXPECT_EQ(s.next_slot, c.want_cursor);
    EXPECT_EQ(s.carry, c.want_carry);
  }
}

// ---- locality ----

struct Local {
  const char* what;
  uint8_t players;
  bool connected;
  int32_t index, day;
  uint8_t kind, beruf;
  int32_t id;
  int owner_kind; // -1: no workplace
  int32_t owner_id;
  int npc, character, worker, master;
};

class Locality : public ait::Ai, public ::testing::WithParamInterface<Local> {};

// Sets up one person, with or without an employer, and asks all four locality tests about him.
// They are checked together because they can differ for the same person: a worker may be decided
// on his owner's machine while his own id points to another.
TEST_P(Locality, DecidesOnOneMachine) {
  const Local& c = GetParam();
  sv_HumanPlayers = c.players;
  main_GameMode = c.connected ? MAIN_MODE_NETWORK : 0;
  ai_LocalPlayerIndex = c.index;
  ai_DayPlayerIndex = c.day;
  gm_Character* p = Person(1, c.id, c.kind);
  p->beruf = c.beruf;
  // An owner kind of -1 leaves the person without a workplace; otherwise the building's owner sits
  // in slot 2 with the id and kind of the row.
  if (c.owner_kind >= 0) gm_SetArbeitsplatz(p, Building(cms::kWerk1, Person(2, c.owner_id, uint8_t(c.owner_kind))));
  EXPECT_EQ(ai_IsLocalNpc(p), c.npc) << c.what;
  EXPECT_EQ(ai_IsLocalCharacter(p), c.character) << c.what;
  EXPECT_EQ(ai_IsLocalWorker(p), c.worker) << c.what;
  EXPECT_EQ(ai_IsLocalMaster(p), c.master) << c.what;
}

// The connected rows follow the id modulo the number of players: 10 % 3 is 1, so machine 1
// decides. For employed persons the owner counts: with 4 players the owner's id 21 gives machine
// 1, although the master's own id 20 gives 0. An owner of kind 6 or 7 settles it by kind, even
// where his id says otherwise: owner 9 gives 1, yet machine 3 decides for its own head. Without a
// connection, the day's player takes the local index's place for NPCs.
const Local kLocal[] = {
    {"one machine decides every NPC", 1, false, 0, 0, 3, 0, 10, -1, 0, 1, 1, 0, 0},
    {"no players: every NPC", 0, false, 0, 0, 2, 0, 10, -1, 0, 1, 1, 0, 0},
    {"3 players: id 10 is machine 1's", 3, true, 1, 0, 3, 0, 10, -1, 0, 1, 1, 0, 0},
    {"3 players: not machine 2's", 3, true, 2, 0, 3, 0, 10, -1, 0, 0, 0, 0, 0},
    {"own head whatever his id", 2, true, 0, 0, 6, 0, 11, -1, 0, 0, 1, 0, 0},
    {"another machine's head never, even when the id matches", 2, true, 0, 0, 7, 0, 10, -1, 0, 0, 0, 0, 0},
    {"single machine: the day's player decides NPCs", 2, false, 0, 1, 4, 0, 11, -1, 0, 1, 1, 0, 0},
    {"single machine: not the day's player", 2, false, 0, 0, 4, 0, 11, -1, 0, 0, 1, 0, 0},
    {"4 players: kind 5 by id", 4, true, 1, 0, 5, 0, 21, -1, 0, 1, 1, 0, 0},
    {"a worker for his owner, own head", 2, true, 0, 0, 0, 0, 13, 6, 15, 0, 0, 1, 0},
    {"a worker of another head", 2, true, 0, 0, 1, 0, 12, 7, 16, 0, 1, 0, 0},
    {"a master for a kind-5 owner by the owner's id", 4, true, 1, 0, 1, 5, 20, 5, 21, 0, 0, 1, 1},
    {"a master of another machine's head", 4, true, 1, 0, 2, 5, 21, 7, 25, 1, 1, 0, 0},
    {"a master of this machine's head", 4, true, 3, 0, 2, 5, 21, 6, 9, 0, 0, 0, 1},
    {"a master without workplace", 4, true, 1, 0, 2, 5, 21, -1, 0, 1, 1, 0, 0},
    {"a worker without workplace by his own id", 4, true, 1, 0, 0, 0, 9, -1, 0, 0, 1, 1, 0},
    {"a worker without workplace, other machine", 4, true, 3, 0, 0, 0, 9, -1, 0, 0, 0, 0, 0},
    {"no connection: every worker and master", 3, false, 2, 0, 1, 5, 7, 5, 8, 0, 1, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Locality, ::testing::ValuesIn(kLocal));

// ---- the turn ----

class Turn : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    Record(kHire, false);
  }
  // Runs one turn of the person and counts the hire requests that arrive from it; earlier requests
  // are cleared first.
  size_t Hires(gm_Character* p) {
    ait::g_seen.clear();
    ai_RunNpc(p);
    Pump();
    return Of(kHire).size();
  }
};

// The request is repeated as long as no master works there, so one that leads to nothing is made
// up for on the next turn. The two buildings of the owner yield one request, and the id in its
// packet shows which of them asked.
TEST_F(Turn, AComputerOwnerRequestsAMasterOnEachTurnUntilOneWorksThere) {
  gm_GebaeudeProt* prot = gm_GebProt(cms::kAnders);
  prot->klasse = 9;
  prot->berufe[0] = 12;
  prot->arbeiter[0] = 3;
  gm_Character* owner = Person(3, 30, 3);
  gm_GebaeudeInst* geb = Building(cms::kAnders, owner);
  Building(cms::kHaus, owner); // a dwelling needs none
  ASSERT_EQ(Hires(owner), 1u);
  const cm_Command c = Of(kHire)[0].cmd;
  EXPECT_EQ(cm_Get32(&c, 16), int32_t(geb->id));
  EXPECT_EQ(Hires(owner), 1u);
  gm_SetArbeitsplatz(Person(4, 40, 0), geb); // a worker is no master
  EXPECT_EQ(Hires(owner), 1u);
  gm_SetArbeitsplatz(Person(5, 50, 1), geb);
  EXPECT_EQ(Hires(owner), 0u);
}

// Each refusal is followed by lifting its cause. Owner 31 falls to machine 1 of two (31 % 2 is 1),
// so the same call sends nothing at index 0 and one request at index 1.
TEST_F(Turn, NoHiringForAFlaggedBuildingOrOnAnotherMachine) {
  gm_Character* owner = Person(3, 31, 3);
  gm_GebaeudeInst* geb = Building(cms::kWerk1, owner); // class 4
  geb->status = 1;
  EXPECT_EQ(Hires(owner), 0u);
  geb->status = 0;
  main_GameMode = MAIN_MODE_NETWORK;
  sv_HumanPlayers = 2;
  ai_LocalPlayerIndex = 0;
  EXPECT_EQ(Hires(owner), 0u);
  ai_LocalPlayerIndex = 1;
  EXPECT_EQ(Hires(owner), 1u);
}

// ---- feuds ----

std::vector<std::pair<int, int32_t>> g_news; // (which, rival id)

// The opponent's favour toward the person lives at [c->slot][p->slot], in that order; swapping the
// indices would read what the person feels for the opponent. The start values, -120 favour and
// -100 memory, are low enough to begin a feud.
class Feud : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    g_news.clear();
    he_NewsRequests.request = [](int32_t to, int32_t text, std::span<const io_Arg>, const char*, int32_t, int32_t,
                                 const char*) {
      // The news texts lie ten apart, so the division turns an offset of 0 into 1, 10 into 2 and
      // 20 into 3, whatever the last digit is. The tests meet 2 at the start, 3 when the feud
      // turns hot and 1 at its end.
      g_news.push_back({(text - HE_NEWS_TXT_RIVALE1) / 10 + 1, to});
      return int32_t(0);
    };
    p = Person(1, 100, 5);
    c = Person(2, 200, 6);
    p->fehde[GM_FEHDE_KLASSE] = 88;
    gm_GunstMatrix[c->slot][p->slot] = -120;
    gm_GunstGedaechtnis[c->slot][p->slot] = -100;
  }
  void TearDown() override {
    gm_ResetHooks();
    he_ResetNewsOps();
    Ai::TearDown();
  }
  // The rival is returned before the packets are pumped, while the tests read the person's fields
  // after it. That is why the first turn gives null although the rival is set by then.
  gm_Character* Turn() {
    gm_Character* r = ai_ChooseRival(p);
    Pump();
    return r;
  }
  gm_Character* p;
  gm_Character* c;
};

TEST_F(Feud, GoesThroughStartHotCoolAndEnd) {
  EXPECT_EQ(Turn(), nullptr);
  ASSERT_EQ(int32_t(p->rivale), int32_t(c->id));
  EXPECT_EQ(ai_FeudLevel(p), 0);
  EXPECT_EQ(ai_FeudLimit(p), 34); // |-100| / 3 + 1 within 17 to 37
  EXPECT_EQ(ai_RivalBasis(p), -100);
  // The start takes the memory over as the feud's basis and clears it, so what gathers there later
  // counts from zero against the basis.
  EXPECT_EQ(gm_GunstGedaechtnis[c->slot][p->slot], 0);
  EXPECT_EQ(gm_GunstMatrix[c->slot][p->slot], -120);
  ASSERT_EQ(g_news.size(), 1u);
  EXPECT_EQ(g_news[0], std::make_pair(2, int32_t(c->id)));

  // Warming up by 1 or 2 a turn until the level passes 3: then hot, with the feud class.
  int turns = 0;
  // Four turns are enough even at one level a turn: 1, 2, 3, 4. The highest possible level is 5,
  // reached from 3 with a step of 2.
  gm_Character* r = nullptr;
  while (!r && turns++ < 4) r = Turn();
  ASSERT_EQ(r, c);
  EXPECT_GT(ai_FeudLevel(p), 3);
  EXPECT_LE(ai_FeudLevel(p), 5);
  EXPECT_EQ(ai_AiClass(p), 88);
  EXPECT_EQ(g_news.back(), std::make_pair(3, int32_t(c->id)));
  EXPECT_EQ(Turn(), c); // stays hot without a packet

  // At the limit it cools one level a turn with class 1, and ends past limit + 5.
  p->fehde[GM_FEHDE_LEVEL] = 34;
  // With a limit of 34 these six turns raise the level from 35 to 40. 40 lies past 34 + 5, so the
  // turn after the loop ends the feud.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Turn(), nullptr);
    EXPECT_EQ(ai_FeudLevel(p), 35 + i);
    EXPECT_EQ(ai_AiClass(p), 1);
  }
  EXPECT_EQ(Turn(), nullptr);
  EXPECT_EQ(int32_t(p->rivale), -1);
  EXPECT_EQ(ai_FeudLevel(p), 0);
  EXPECT_EQ(ai_FeudLimit(p), 0);
  // The end halves the opponent's bad favour, from -120 to -60.
  EXPECT_EQ(gm_GunstMatrix[c->slot][p->slot], -60);
  EXPECT_EQ(g_news.back(), std::make_pair(1, int32_t(c->id)));
}

// Memory and basis are added: 101 - 100 is 1, above zero. The level then jumps from 0 to one past
// the limit of 34, so the feud skips its hot phase and goes on cooling from 35.
TEST_F(Feud, AnOpponentWonOverCoolsItAtOnce) {
  Turn();
  gm_GunstGedaechtnis[c->slot][p->slot] = 101; // plus the basis -100 is positive
  EXPECT_EQ(Turn(), nullptr);
  EXPECT_EQ(ai_FeudLevel(p), 35);
  EXPECT_EQ(ai_AiClass(p), 1);
}

// A townsman of kind 3 qualifies as an opponent through his office alone, so clearing it removes
// the reason for the feud. This end halves the favour too.
TEST_F(Feud, AnOpponentWhoLosesHisOfficesEndsItOnTheNextTurn) {
  c->kind = 3;
  c->amt = 4;
  Turn();
  ASSERT_EQ(int32_t(p->rivale), int32_t(c->id));
  EXPECT_TRUE(g_news.empty()); // no news for a townsman
  c->amt = 0;
  EXPECT_EQ(Turn(), nullptr);
  EXPECT_EQ(int32_t(p->rivale), -1);
  EXPECT_EQ(gm_GunstMatrix[c->slot][p->slot], -60);
}

TEST_F(Feud, NoFeudWithoutOfficeOrAgainstAFriend) {
  p->kind = 3;
  EXPECT_EQ(Turn(), nullptr);
  EXPECT_EQ(int32_t(p->rivale), -1);
  // Back to the kind that started a feud in the other tests, so the second refusal can come from
  // the favour alone.
  p->kind = 5;
  gm_GunstMatrix[c->slot][p->slot] = 100; // likes him: favour far above 34
  EXPECT_EQ(Turn(), nullptr);
  EXPECT_EQ(int32_t(p->rivale), -1);
}

} // namespace
