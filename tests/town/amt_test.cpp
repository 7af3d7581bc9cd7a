// The offices: the type table and slot map, eligibility and the sorted list, the bodies of
// commands 68, 69 and 92 with hostile records, the clean-up of a leaving person, the votes
// and the round's council business, the salaries and the save section.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "actions/he_news.h"
#include "ai/aip_council.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "gamestate/commands/cm_queue.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/amt.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes four bytes in host order at any offset; memcpy keeps the odd offsets used below legal.
// There is no bounds check, so at + 4 must not exceed the record's size.
void put32(Bytes& r, size_t at, int32_t v) { std::memcpy(r.data() + at, &v, 4); }

// Body of an application, 7 bytes: person id at 0, the two slots at 4 and 5, the office type at 6.
// A value of 255 in b means that no second slot is named.
Bytes bewerbung(int32_t id, uint8_t a, uint8_t b, uint8_t type) {
  Bytes r(7);
  put32(r, 0, id);
  r[4] = a;
  r[5] = b;
  r[6] = type;
  return r;
}

// Body of an office change, 15 bytes: slot, holder id at 1, state at 5, flag at 6, accuser id at
// 7. An id of -1 stands for nobody. The last four bytes keep 0xee, so an executor that read them
// would get rubbish instead of a harmless zero.
Bytes wechsel(int slot, int32_t holder, uint8_t state, uint8_t flag, int32_t accuser = -1) {
  Bytes r(15, 0xee); // the reserved bytes carry anything
  r[0] = uint8_t(slot);
  put32(r, 1, holder);
  r[5] = state;
  r[6] = flag;
  put32(r, 7, accuser);
  return r;
}

// Body of a seat swap, 10 bytes: initiator id at 0, the two slots at 4 and 5, the cost in action
// points at 6. The cost is signed, which lets a test send a negative one.
Bytes tausch(int32_t id, uint8_t a, uint8_t b, int32_t cost) {
  Bytes r(10);
  put32(r, 0, id);
  r[4] = a;
  r[5] = b;
  put32(r, 6, cost);
  return r;
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value; after a failed
// read the caller goes on with whatever is in x, which starts zeroed.
amt_Slot at(int s) {
  amt_Slot x{};
  EXPECT_EQ(amt_GetSlot(s, &x), 1) << s;
  return x;
}

// Copies the whole table by value, so a snapshot taken before a command does not change with it.
std::vector<amt_Slot> table() {
  std::vector<amt_Slot> t;
  for (int s = 0; s < AMT_SLOTS; ++s) t.push_back(at(s));
  return t;
}

// Compares the five fields that commands can alter; the slot's own index is left out. Both
// arguments are meant to be snapshots from table(), which have equal length.
bool same(const std::vector<amt_Slot>& a, const std::vector<amt_Slot>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].inhaber != b[i].inhaber || a[i].typ != b[i].typ || a[i].bewerber != b[i].bewerber ||
        a[i].status != b[i].status || a[i].klaeger != b[i].klaeger)
      return false;
  return a.size() == b.size();
}

// Pairs of (person the news is about, recipient). It lives at namespace scope because the news
// hook is a lambda without captures, and SetUp empties it for each test.
std::vector<std::pair<int32_t, int32_t>> g_amt_news;

class Offices : public cmx::Model {
 protected:
  void SetUp() override {
    cmx::Model::SetUp();
    amt_InitAemter();
    gs_ResetGesetze();
    // Nine in the morning: the hour matters, since a seat given up before noon opens and a later
    // one closes.
    gm_CurrentDate = {0, 9, 0, 0};
    g_amt_news.clear();
    he_NewsRequests.request = [](int32_t to, int32_t text, std::span<const io_Arg> args, const char*, int32_t,
                                 int32_t, const char*) {
      // The first news argument carries a character slot, not an id. With no arguments the lookup
      // gets GM_SLOT_NONE, and a null result keeps the entry out of the log.
      const gm_Character* a = gm_CharacterAt(uint16_t(args.empty() ? GM_SLOT_NONE : args[0].i));
      if (text == HE_NEWS_TXT_AMT_WECHSEL && a) g_amt_news.push_back({int32_t(a->id), to});
      return int32_t(0);
    };
    rnd_LocalSeed(17);
  }
  // Hooks, news operations, the current player and both tables are global, so they are put back
  // before the base fixture takes down its own part.
  void TearDown() override {
    gm_ResetHooks();
    he_ResetNewsOps();
    gm_CurrentPlayer = nullptr;
    amt_InitAemter();
    gs_ResetGesetze();
    cmx::Model::TearDown();
  }
  // Sets active to 100 because a person with active 0 counts as dead when the round ends.
  gm_Character* Alive(uint16_t slot, uint8_t kind = 3) {
    gm_Character* p = Person(slot, kind);
    p->active = 100;
    return p;
  }
  void Pump() {
    for (int i = 0; i < 8; ++i) cmt::pump();
  }
  // Goes through the executor instead of writing the table, so the slot and the holder's own
  // office fields stay in step. A failing ASSERT here leaves just this helper; the test itself
  // runs on.
  void Seat(int slot, gm_Character* p) { ASSERT_EQ(amt_ExAmtChange(wechsel(slot, int32_t(p->id), 1, 255).data()), 1); }
  void Open(int slot) { ASSERT_EQ(amt_ExAmtChange(wechsel(slot, -1, 3, 255).data()), 1); }
  void OpenAll() {
    for (int s = 0; s < AMT_TOWN_SLOTS; ++s) Open(s);
  }
  // Finds the type's slots by scanning the town: the first match goes to a, the next to b. Type 4
  // gives 4 and 5, type 2 gives 2 and 255. A type without a town slot leaves both at 255, which
  // the executor refuses.
  void Apply(gm_Character* p, int type) {
    uint8_t a = 255, b = 255;
    for (int s = 0; s < AMT_TOWN_SLOTS; ++s)
      if (at(s).typ == type) (a == 255 ? a : b) = uint8_t(s);
    ASSERT_EQ(amt_ExBewerbung(bewerbung(int32_t(p->id), a, b, uint8_t(type)).data()), 1) << type;
  }
};

TEST_F(Offices, TypeTableAndSlotMap) {
  struct Row {
    int type, group, level, salary, two;
    float weight;
  };
  const Row rows[] = {{0, 0, 0, 0, 0, 5.0f},   {1, 1, 1, 5, 1, 5.0f},   {7, 3, 1, 5, 1, 5.0f},
                      {15, 4, 6, 30, 0, 5.0f}, {20, 5, 5, 25, 0, 8.0f}, {26, 6, 8, 70, 0, 12.0f},
                      {27, 6, 9, 100, 0, 7.0f}, {33, 7, 4, 30, 0, 5.0f}, {34, 7, 4, 30, 0, 8.0f}};
  for (const Row& r : rows) {
    amt_AmtTyp t{};
    ASSERT_EQ(amt_GetAmtTyp(uint8_t(r.type), &t), 1);
    EXPECT_EQ(t.id, r.type);
    EXPECT_EQ(t.gruppe, r.group) << r.type;
    EXPECT_EQ(t.level, r.level) << r.type;
    EXPECT_EQ(t.gehalt, r.salary) << r.type;
    EXPECT_EQ(t.zwei_slots, r.two) << r.type;
    EXPECT_EQ(t.gewicht, r.weight) << r.type;
  }
  // 35 is the first id past the last type. The id is preset to 9 so that the expected 0 proves a
  // failed lookup clears the result.
  for (int bad : {35, 36, 200, 255}) {
    amt_AmtTyp t{};
    t.id = 9;
    EXPECT_EQ(amt_GetAmtTyp(uint8_t(bad), &t), 0);
    EXPECT_EQ(t.id, 0);
    EXPECT_EQ(amt_GetGruppe(bad), 0);
    EXPECT_EQ(amt_GetLevel(bad), 0);
  }
  // Pairs of slot and type. Types 1, 4 and 7 take two slots each, so the difference shrinks by one
  // after each pair: slot 0 is type 1, slot 5 is type 4, and from slot 9 on the type is the slot
  // minus 2, up to slot 36 with type 34.
  const int map[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 5},  {7, 6},
                        {8, 7}, {9, 7}, {10, 8}, {12, 10}, {29, 27}, {30, 28}, {36, 34}};
  for (const auto& m : map) {
    amt_Slot s = at(m[0]);
    EXPECT_EQ(s.typ, m[1]) << m[0];
    EXPECT_EQ(s.index, m[0]);
    EXPECT_EQ(s.inhaber, -1);
    EXPECT_EQ(s.klaeger, -1);
    EXPECT_EQ(s.status, AMT_NEU);
  }
  amt_Slot s{};
  EXPECT_EQ(amt_GetSlot(37, &s), 0);
  EXPECT_EQ(amt_GetSlot(-1, &s), 0);
  // Groups list from slot 29 down; group 7 has no town slot.
  amt_Slot list[6];
  // Group 4 fills slots 12 to 17, exactly the six asked for, and comes back in descending order.
  ASSERT_EQ(amt_ListGruppe(4, 6, list), 6);
  EXPECT_EQ(list[0].index, 17);
  EXPECT_EQ(list[5].index, 12);
  EXPECT_EQ(amt_ListGruppe(1, 2, list), 2);
  EXPECT_EQ(amt_ListGruppe(7, 6, list), 0);
  EXPECT_EQ(amt_ListGruppe(1, 0, list), 0);
  EXPECT_EQ(amt_ListZunftAemter(1, 6, list), 6); // at most n, from slot 30 up
  EXPECT_EQ(list[0].index, 30);
  EXPECT_EQ(amt_ListZunftAemter(0, 6, list), 0);
}

TEST_F(Offices, EligibilityAndSortedList) {
  OpenAll();
  struct Case {
    uint8_t amt, highest;
    std::vector<int> types;
    std::vector<float> factors;
  };
  // Each row gives the present office, the highest office ever held, and the expected list in
  // order. Without any office the three level 1 types come back; after type 1 it is 2, 5 and 8
  // with falling factors; the holder of type 27 finds nothing left to apply for.
  const Case cases[] = {
      {0, 0, {7, 4, 1}, {-2.5f, -2.5f, -2.5f}},
      {1, 1, {2, 5, 8}, {0.0f, -2.5f, -5.0f}},
      {0, 10, {20, 19, 14, 13, 18, 17}, {-5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f}}, // cut at six
      {27, 27, {}, {}},
  };
  gm_Character* p = Alive(5);
  for (const Case& c : cases) {
    p->amt = c.amt;
    p->amt_extra[0] = c.highest;
    amt_BewerbEintrag list[6];
    const int n = amt_ListBewerbbar(p, 6, list);
    ASSERT_EQ(n, int(c.types.size())) << int(c.amt);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(list[i].typ, c.types[i]) << int(c.amt) << " " << i;
      EXPECT_EQ(list[i].faktor, c.factors[i]) << int(c.amt) << " " << i;
      EXPECT_EQ(list[i].level, amt_GetLevel(c.types[i]));
    }
    // Entries past the returned count are still written, with type 0 and factor -100, so a caller
    // never reads stale ones.
    for (int i = n; i < 6; ++i) {
      EXPECT_EQ(list[i].typ, 0);
      EXPECT_EQ(list[i].faktor, -100.0f);
    }
  }
  // A full slot is not listed and sets the full flag; one open slot of two is enough.
  p->amt = 0;
  p->amt_extra[0] = 0;
  // Four applicants fill both slots of type 4, which drops out of the list. Type 1 stays, because
  // slot 0 is now held but slot 1 is still open. That leaves 7 and 1 out of 7, 4 and 1.
  for (int k = 0; k < 4; ++k) Apply(Alive(uint16_t(20 + k)), 4);
  Seat(0, Alive(30));
  amt_BewerbEintrag list[6];
  int full = 0;
  ASSERT_EQ(amt_ListBewerbbarEx(p, 6, list, &full), 2);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(list[0].typ, 7);
  EXPECT_EQ(list[1].typ, 1);
  EXPECT_EQ(amt_MayApply(nullptr, 1, nullptr), 0);
  // Type 28 belongs to slot 30, outside the town slots, and type 0 is no office at all; a null
  // reason pointer is accepted.
  EXPECT_EQ(amt_MayApply(p, 28, nullptr), 0);
  EXPECT_EQ(amt_MayApply(p, 0, nullptr), 0);
}

// The rows build on each other, so their order matters: each accepted application stays in the
// table for the rows after it.
TEST_F(Offices, ApplicationsCountOnBothSlotsAndStopAtFour) {
  Open(0);
  Open(1);
  Open(2);
  Seat(3, Alive(40));
  std::vector<gm_Character*> p;
  for (uint16_t i = 0; i < 6; ++i) p.push_back(Alive(uint16_t(10 + i)));
  struct Case {
    int32_t id;
    uint8_t a, b, type;
    int ok;
  };
  // Counts on slots 0 and 1 run 1/1, then 1/2 for the applicant who names slot 1 alone, then 2/3
  // and 3/4. From there slot 1 is full, and a record naming both slots is refused as a whole
  // although slot 0 could take one more.
  const Case cases[] = {
      {p[0]->id, 0, 1, 1, 1},  {p[0]->id, 0, 1, 1, 0}, // already applied
      {p[1]->id, 1, 255, 1, 1}, {p[2]->id, 0, 1, 1, 1}, {p[3]->id, 0, 1, 1, 1},
      {p[4]->id, 1, 255, 1, 0}, // a fifth application
      {p[4]->id, 0, 1, 1, 0},   // the second slot is full
      {p[4]->id, 2, 3, 2, 0},   // a second slot for a one-slot type
      {p[4]->id, 3, 255, 3, 0}, // a held slot
      {p[4]->id, 2, 255, 1, 0}, // the slot carries another type
      {p[4]->id, 37, 255, 1, 0}, {p[4]->id, 255, 255, 1, 0}, {p[4]->id, 2, 255, 0, 0},
      {p[4]->id, 2, 255, 35, 0}, {p[4]->id, 2, 2, 2, 0}, {4242, 2, 255, 2, 0}, {-1, 2, 255, 2, 0},
      {p[5]->id, 2, 255, 2, 1},
  };
  for (const Case& c : cases) {
    const Bytes r = bewerbung(c.id, c.a, c.b, c.type);
    const auto before = table();
    // The validator runs first, on the same table state, because an accepted execution would turn
    // its answer into a refusal.
    EXPECT_EQ(amt_ValidateBewerbung(r.data()), c.ok) << c.id << " " << int(c.a) << " " << int(c.type);
    EXPECT_EQ(amt_ExBewerbung(r.data()), c.ok) << c.id << " " << int(c.a) << " " << int(c.type);
    // A refused record must change nothing, not even the count of a first slot that was valid by
    // itself.
    if (!c.ok) {
      EXPECT_TRUE(same(before, table()));
    }
  }
  EXPECT_EQ(at(0).bewerber, 3);
  EXPECT_EQ(at(1).bewerber, 4);
  EXPECT_EQ(at(2).bewerber, 1);
  // amt_extra[1] holds the type a person has applied for, 0 for none; the refused applicant must
  // not be left with one.
  EXPECT_EQ(p[0]->amt_extra[1], 1);
  EXPECT_EQ(p[4]->amt_extra[1], 0);
  EXPECT_EQ(amt_ExBewerbung(nullptr), 0);
}

TEST_F(Offices, ChangeMovesTheHolderAndRefusesHostileRecords) {
  gm_Character* p = Alive(1);
  gm_Character* q = Alive(2, 6);
  gm_Character* r = Alive(3);
  // amt_extra[0] remembers the highest office held and is what later eligibility is judged by.
  Seat(10, p); // type 8, level 2
  EXPECT_EQ(p->amt, 8);
  EXPECT_EQ(p->amt_extra[0], 8);
  Open(12); // type 10
  Apply(p, 10);
  // Elected to type 10: the old seat closes, the highest office rises, the application goes.
  Seat(12, p);
  EXPECT_EQ(p->amt, 10);
  EXPECT_EQ(p->amt_extra[0], 10);
  EXPECT_EQ(p->amt_extra[1], 0);
  EXPECT_EQ(at(10).inhaber, -1);
  EXPECT_EQ(at(10).status, AMT_GESCHLOSSEN);
  EXPECT_EQ(at(12).inhaber, int32_t(p->id));
  // A motion against him: checked; a pending motion refuses the next, flag 255 never.
  gm_CurrentPlayer = p;
  p->kind = 6; // the local player's head gets the news
  const Bytes motion = wechsel(12, p->id, AMT_ANKLAGE, 1, q->id);
  ASSERT_EQ(amt_ValidateAmtChange(motion.data()), 1);
  ASSERT_EQ(amt_ExAmtChange(motion.data()), 1);
  EXPECT_EQ(at(12).status, AMT_ANKLAGE);
  EXPECT_EQ(at(12).klaeger, int32_t(q->id));
  EXPECT_EQ(p->amt, 10); // refilled in place
  // One entry, the accuser's name sent to the accused head. The seatings and openings before it
  // ran without a current player and must not have logged any.
  EXPECT_EQ(g_amt_news, (std::vector<std::pair<int32_t, int32_t>>{{int32_t(q->id), int32_t(p->id)}}));
  EXPECT_EQ(amt_ValidateAmtChange(wechsel(12, int32_t(p->id), AMT_ANKLAGE, 1, int32_t(r->id)).data()), 0);
  EXPECT_EQ(amt_ValidateAmtChange(wechsel(12, int32_t(p->id), AMT_ANKLAGE, 255, int32_t(r->id)).data()), 1);
  struct Bad {
    int slot;
    int32_t holder, accuser;
    uint8_t state, flag;
  };
  // In turn: a slot past the table, slot 255, an unknown holder, an unknown accuser, states 5 and
  // 255, and holder -2, since -1 is the one negative id that means vacant.
  const Bad bad[] = {{37, p->id, -1, 1, 1}, {255, p->id, -1, 1, 255}, {11, 4242, -1, 1, 255},
                     {11, -1, 4242, 3, 255}, {11, r->id, -1, 5, 255}, {11, r->id, -1, 255, 255},
                     {11, -2, -1, 1, 255}};
  for (const Bad& b : bad) {
    const auto before = table();
    const Bytes x = wechsel(b.slot, b.holder, b.state, b.flag, b.accuser);
    EXPECT_EQ(amt_ExAmtChange(x.data()), 0) << b.slot << " " << b.holder << " " << int(b.state);
    EXPECT_TRUE(same(before, table())) << b.slot;
    // Flag 255 passes the validator's check for a pending motion, so the validator's refusal is
    // asked of rows with another flag; here that is the first row.
    if (b.flag != 255) {
      EXPECT_EQ(amt_ValidateAmtChange(x.data()), 0);
    }
  }
  EXPECT_EQ(amt_ValidateAmtChange(wechsel(11, -1, 3, 1, 4242).data()), 0);
  EXPECT_EQ(amt_ExAmtChange(nullptr), 0);
  EXPECT_EQ(amt_ValidateAmtChange(nullptr), 0);
  // A one-applicant election to a two-slot type closes the other slot when it empties.
  Open(8);
  Open(9);
  Apply(r, 7);
  EXPECT_EQ(at(8).bewerber, 1);
  EXPECT_EQ(at(9).bewerber, 1);
  // The application counted on slots 8 and 9. Taking seat 8 withdraws it from both, and slot 9,
  // left with no applicant, closes.
  Seat(8, r);
  EXPECT_EQ(at(9).bewerber, 0);
  EXPECT_EQ(at(9).status, AMT_GESCHLOSSEN);
  // A corporation chair goes beside the town office.
  Seat(31, r);
  EXPECT_EQ(r->amt, 7);
  EXPECT_EQ(r->amt_extra[2], 29);
  Seat(33, r);
  EXPECT_EQ(at(31).inhaber, -1);
  EXPECT_EQ(r->amt_extra[2], 31);
}

TEST_F(Offices, SwapCostsSixPointsAndChecksItsRecord) {
  gm_Character* init = Alive(1, 6);
  gm_Character* a = Alive(2);
  gm_Character* b = Alive(3);
  Seat(12, a);
  Seat(13, b);
  init->aktion[GM_AKTION_PUNKTE] = 5;
  struct Case {
    int32_t id;
    uint8_t x, y;
    int32_t cost;
  };
  // With 5 points, a cost of 6 cannot be paid, and a cost of -6 must not add points. The other
  // rows cost 0, so the refusal has to come from the slot or the initiator: slot 30, slot 255, the
  // vacant slot 14, an unknown id.
  const Case bad[] = {{init->id, 12, 13, 6}, {init->id, 12, 13, -6}, {init->id, 12, 30, 0},
                      {init->id, 12, 255, 0}, {init->id, 12, 14, 0}, {4242, 12, 13, 0}};
  for (const Case& c : bad) {
    const auto before = table();
    EXPECT_EQ(amt_ExSesselTausch(tausch(c.id, c.x, c.y, c.cost).data()), 0) << int(c.y) << " " << c.cost;
    EXPECT_TRUE(same(before, table()));
    EXPECT_EQ(init->aktion[GM_AKTION_PUNKTE], 5);
  }
  // Exactly enough: 6 points pay the 6 and leave 0. The offices follow the seats, so a now has
  // slot 13's type 11 and b slot 12's type 10.
  init->aktion[GM_AKTION_PUNKTE] = 6;
  ASSERT_EQ(amt_ExSesselTausch(tausch(int32_t(init->id), 12, 13, AMT_TAUSCH_KOSTEN).data()), 1);
  EXPECT_EQ(at(12).inhaber, int32_t(b->id));
  EXPECT_EQ(at(13).inhaber, int32_t(a->id));
  EXPECT_EQ(a->amt, 11);
  EXPECT_EQ(b->amt, 10);
  EXPECT_EQ(init->aktion[GM_AKTION_PUNKTE], 0);
  // The request needs equal offices.
  Seat(15, Alive(4));
  EXPECT_EQ(amt_RequestSesselTausch(init, a, gm_FindCharacter(1004)), -1);
  EXPECT_EQ(amt_RequestSesselTausch(nullptr, a, b), -1);
}

TEST_F(Offices, LeavingOpensBeforeNoonAndWithdrawsApplications) {
  struct Case {
    uint16_t hour;
    int32_t minute;
    uint8_t state;
  };
  // Noon is the border: 11:59 still opens the seat and 12:00 closes it. Hours 0 and 23 check both
  // ends of the day.
  const Case cases[] = {{11, 59, AMT_OFFEN}, {12, 0, AMT_GESCHLOSSEN}, {0, 0, AMT_OFFEN}, {23, 0, AMT_GESCHLOSSEN}};
  for (const Case& c : cases) {
    amt_InitAemter();
    gm_Character* h = Alive(1);
    gm_Character* acc = Alive(2);
    gm_Character* app = Alive(3);
    Seat(12, h);
    Seat(13, acc);
    Open(0);
    Open(1);
    Apply(app, 1);
    // The person about to leave is the accuser here, which makes the motion against slot 13 depend
    // on him.
    ASSERT_EQ(amt_ExAmtChange(wechsel(13, int32_t(acc->id), AMT_ANKLAGE, 1, int32_t(h->id)).data()), 1);
    gm_CurrentDate = {2, c.hour, c.minute, 0};
    EXPECT_EQ(amt_RemoveCharacter(h), 1);
    EXPECT_EQ(at(12).inhaber, -1);
    EXPECT_EQ(at(12).status, c.state) << c.hour;
    EXPECT_EQ(at(13).status, AMT_BESETZT); // his motion lapses
    EXPECT_EQ(at(13).klaeger, -1);
    EXPECT_EQ(h->amt, 0);
    // A sentence without loss of office only withdraws the application, on both slots.
    amt_ExAmtVerlust(app, 0);
    EXPECT_EQ(at(0).bewerber, 0);
    EXPECT_EQ(at(1).bewerber, 0);
    EXPECT_EQ(app->amt_extra[1], 0);
    // The second argument decides about the office: with 0 the seat is kept, with 1 it is vacated
    // and amt returns to 0.
    amt_ExAmtVerlust(acc, 0);
    EXPECT_EQ(at(13).inhaber, int32_t(acc->id));
    amt_ExAmtVerlust(acc, 1);
    EXPECT_EQ(at(13).inhaber, -1);
    EXPECT_EQ(acc->amt, 0);
  }
  EXPECT_EQ(amt_RemoveCharacter(nullptr), 0);
}

TEST_F(Offices, CouncilVoteTable) {
  gm_Character* h = Alive(1);
  gm_Character* a = Alive(2);
  gm_Character* v = Alive(3);
  struct Case {
    int8_t to_holder, to_accuser;
    uint8_t t_holder, t_accuser;
    int vote, weight;
  };
  // Columns: favour for holder and accuser, their talent 4, then the expected vote and weight. A
  // talent of 250 against 0 does not move an even voter. A favour of 5 is too little for a side,
  // but lowers the weight from 2 to 1.
  const Case cases[] = {
      {100, -100, 50, 50, AIP_BEHALTEN, 1},   {-100, 100, 50, 50, AIP_ABSETZEN, 1},
      {0, 0, 50, 50, AIP_ENTHALTUNG, 2},      {0, 0, 250, 0, AIP_ENTHALTUNG, 2},
      {5, 0, 50, 50, AIP_ENTHALTUNG, 1},
  };
  for (const Case& c : cases) {
    gm_GunstMatrix[h->slot][v->slot] = c.to_holder;
    gm_GunstMatrix[a->slot][v->slot] = c.to_accuser;
    h->talente[4] = c.t_holder;
    a->talente[4] = c.t_accuser;
    // Preset to a value no row expects, so a vote that fails to write its weight shows up.
    int32_t w = -1;
    EXPECT_EQ(aip_CouncilVote(v, h, a, &w), c.vote) << int(c.to_holder) << " " << int(c.t_holder);
    EXPECT_EQ(w, c.weight) << int(c.to_holder) << " " << int(c.t_holder);
  }
  int32_t w = -1;
  // The parties ignore favour: the accuser votes to dismiss, with weight 0, and the holder votes
  // to keep himself.
  EXPECT_EQ(aip_CouncilVote(a, h, a, &w), AIP_ABSETZEN);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(aip_CouncilVote(h, h, a, &w), AIP_BEHALTEN);
}

TEST_F(Offices, MotionsKeepTheHolderOnATie) {
  // Group 4: accuser in 12, holder in 14, three more voters for him, against him or neither.
  struct Case {
    int against, abstain;
    bool dismissed;
  };
  // The accuser and the holder vote too: {1, 1} is two against two.
  const Case cases[] = {{1, 1, false}, {2, 1, true}, {0, 3, false}, {1, 2, true}};
  for (const Case& c : cases) {
    amt_InitAemter();
    gm_Character* acc = Alive(1);
    gm_Character* h = Alive(2);
    Seat(12, acc);
    Seat(14, h);
    const int others[] = {13, 15, 16};
    for (int i = 0; i < 3; ++i) {
      gm_Character* v = Alive(uint16_t(3 + i));
      Seat(others[i], v);
      // The first voters are against, the last abstain, and whoever is between them is for the
      // holder. With {1, 1} that is 13 against, 15 for, 16 neutral.
      const bool against = i < c.against, neutral = i >= 3 - c.abstain;
      gm_GunstMatrix[h->slot][v->slot] = int8_t(against ? -100 : neutral ? 0 : 100);
      gm_GunstMatrix[acc->slot][v->slot] = int8_t(against ? 100 : neutral ? 0 : -100);
    }
    ASSERT_EQ(amt_ExAmtChange(wechsel(14, int32_t(h->id), AMT_ANKLAGE, 1, int32_t(acc->id)).data()), 1);
    amt_Slot list[6];
    const int n = amt_ListGruppe(4, 6, list);
    amt_RunRatssitzung(4, n, list);
    EXPECT_EQ(at(14).inhaber, c.dismissed ? -1 : int32_t(h->id)) << c.against;
    EXPECT_EQ(at(14).status, c.dismissed ? AMT_OFFEN : AMT_BESETZT) << c.against;
    EXPECT_EQ(at(14).klaeger, -1);
  }
}

TEST_F(Offices, ElectionWithoutVotersDraws) {
  std::set<int32_t> winners;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    amt_InitAemter();
    // Resetting the table does not touch the persons; an application left over from the previous
    // seed would make the next one count as a second and be refused.
    for (gm_Character& c : gm_Characters) c.amt_extra[1] = 0;
    gm_Character* a = Alive(1);
    gm_Character* b = Alive(2);
    a->amt_extra[0] = b->amt_extra[0] = 1;
    Open(2); // type 2: elected by the top seat, which is vacant
    Apply(a, 2);
    Apply(b, 2);
    // Seeded right before the session, so the draw depends on this seed and not on numbers used
    // during the setup.
    rnd_LocalSeed(seed);
    amt_Slot list[6];
    amt_RunRatssitzung(1, amt_ListGruppe(1, 6, list), list);
    const int32_t w = at(2).inhaber;
    ASSERT_TRUE(w == a->id || w == b->id) << seed;
    winners.insert(w);
  }
  // Both must win at least once in twelve seeds; a rule that picked the first applicant each time
  // would leave one winner.
  EXPECT_EQ(winners.size(), 2u);
}

// If the player's head applies for type 24, group 6 needs a session, and the election for type 16
// in group 5 has to wait with its applicant still counted. Without him no session is needed and
// the citizen is seated at once.
TEST_F(Offices, HigherSessionHoldsLowerBusiness) {
  for (bool head_applies : {true, false}) {
    amt_InitAemter();
    for (gm_Character& c : gm_Characters) c.amt_extra[1] = 0;
    gm_Character* head = Alive(1, 6);
    gm_Character* citizen = Alive(2);
    Open(26); // type 24, group 6
    Open(18); // type 16, group 5
    if (head_applies) Apply(head, 24);
    Apply(citizen, 16);
    EXPECT_EQ(amt_GroupNeedsSitzung(6), head_applies ? 1 : 0);
    EXPECT_EQ(amt_ProcessSitzungen(), head_applies ? 1 : 0);
    EXPECT_EQ(at(18).inhaber, head_applies ? -1 : int32_t(citizen->id));
    if (head_applies) {
      EXPECT_EQ(at(18).bewerber, 1);
      EXPECT_EQ(citizen->amt_extra[1], 16);
    }
  }
}

TEST_F(Offices, RoundEndLeavesNoBusiness) {
  gm_Character* h = Alive(1);
  gm_Character* acc = Alive(2);
  gm_Character* dead = Alive(3);
  gm_Character* app = Alive(4);
  Seat(12, h);
  Seat(13, acc);
  Seat(14, dead);
  Open(0);
  Open(1);
  Apply(app, 1);
  ASSERT_EQ(amt_ExAmtChange(wechsel(12, int32_t(h->id), AMT_ANKLAGE, 1, int32_t(acc->id)).data()), 1);
  ASSERT_EQ(amt_ExAmtChange(wechsel(15, -1, AMT_GESCHLOSSEN, 255).data()), 1);
  // He dies while still recorded as holder of slot 14, so the update itself has to find the seat
  // and clear it.
  dead->active = 0;
  amt_UpdateAemterStatus();
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
    const amt_Slot x = at(s);
    EXPECT_TRUE(x.status == AMT_BESETZT || x.status == AMT_OFFEN) << s << " " << int(x.status);
    // Held and open must match the holder field in both directions: no vacant slot marked as held,
    // no open slot with a holder.
    EXPECT_EQ(x.status == AMT_BESETZT, x.inhaber != -1) << s;
  }
  EXPECT_EQ(at(12).inhaber, int32_t(h->id));
  EXPECT_EQ(at(14).inhaber, -1);
  EXPECT_EQ(dead->amt, 0);
  EXPECT_EQ(at(0).bewerber, 1); // an open slot keeps its count
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) {
      // The persons' applications are wiped although slot 0 still counts one, so after this point
      // the count cannot be rebuilt from the persons.
      EXPECT_EQ(c.amt_extra[1], 0) << c.id;
    }
}

TEST_F(Offices, SalariesFollowLawFourteen) {
  Seat(0, Alive(1));   // 5 units
  Seat(29, Alive(2));  // 100 units
  Seat(36, Alive(3));  // 30 units
  struct Case {
    int32_t value, sum;
  };
  // The three seats make 5 + 100 + 30 = 135 units. Law value 2 pays 3200 a unit, 432000 in all;
  // value 0 pays a tenth more, 3520, and value 4 a tenth less, 2880.
  const Case cases[] = {{0, 17600 + 352000 + 105600}, {2, 16000 + 320000 + 96000}, {4, 14400 + 288000 + 86400}};
  for (const Case& c : cases) {
    // Body of a law change, 9 bytes: person id at 0, here -1 for nobody, the law's number at 4,
    // the new value at 5.
    Bytes r(9);
    put32(r, 0, -1);
    r[4] = 14;
    put32(r, 5, c.value);
    ASSERT_EQ(gs_ExGesetzAenderung(r.data()), 1);
    EXPECT_EQ(amt_CalcGehaelter(), c.sum) << c.value;
  }
}

// The section written into memory and read back.
Bytes save() {
  Bytes buf(4096);
  tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wn");
  EXPECT_EQ(amt_fio_SaveAemter(f), 1);
  // Closing the memory file returns the number of bytes written, which cuts the buffer down to the
  // section itself.
  buf.resize(size_t(vfs_fclose(f)));
  return buf;
}

int load(Bytes bytes) {
  // The data pointer of an empty vector may be null, so an empty section is tried as a single zero
  // byte.
  if (bytes.empty()) bytes.push_back(0);
  const uint32_t n = uint32_t(bytes.size());
  tp_vfs_file* f = vfs_MemOpen(bytes.data(), n, "rn");
  int ok = amt_fio_LoadAemter(f);
  vfs_fclose(f);
  return ok;
}

TEST_F(Offices, SectionRoundTripAndHostileSections) {
  gm_Character* h = Alive(1);
  gm_Character* acc = Alive(2);
  Seat(12, h);
  Seat(13, acc);
  Open(0);
  Open(1);
  Apply(Alive(3), 1);
  ASSERT_EQ(amt_ExAmtChange(wechsel(12, int32_t(h->id), AMT_ANKLAGE, 1, int32_t(acc->id)).data()), 1);
  ASSERT_EQ(amt_ExAmtChange(wechsel(20, -1, AMT_GESCHLOSSEN, 255).data()), 1);
  const auto before = table();
  const Bytes bytes = save();
  // A 4-byte count and 37 slots of 15 bytes: 4 + 37 * 15 = 559.
  ASSERT_EQ(bytes.size(), 559u);
  amt_InitAemter();
  ASSERT_EQ(load(bytes), 1);
  EXPECT_TRUE(same(before, table()));

  // Field offsets of slot s: index at 4 + 15 s, type + 5, applicants + 6, state + 10.
  auto with = [&](size_t at_, std::initializer_list<uint8_t> v) {
    Bytes b = bytes;
    size_t i = at_;
    for (uint8_t x : v) b[i++] = x;
    return b;
  };
  // Wrong counts first (36, 38, -1), then a wrong index and type on slot 3, type 35 on the last
  // slot, state 5, and applicant counts of 5 and -1. The last three are cut one byte short, cut
  // after the count, and empty.
  const Bytes hostile[] = {
      with(0, {36}),  with(0, {38}),  with(0, {0xff, 0xff, 0xff, 0xff}),
      with(4 + 15 * 3, {4}),          with(4 + 15 * 3 + 5, {0}),      with(4 + 15 * 36 + 5, {35}),
      with(4 + 15 * 7 + 10, {5}),     with(4 + 15 * 7 + 6, {5, 0, 0, 0}), with(4 + 15 * 7 + 6, {0xff, 0xff, 0xff, 0xff}),
      Bytes(bytes.begin(), bytes.begin() + 558), Bytes(bytes.begin(), bytes.begin() + 4), Bytes(),
  };
  for (const Bytes& b : hostile) {
    amt_InitAemter();
    // Makes the table differ from a fresh one, so a load that fails after resetting or partly
    // filling it is caught.
    Seat(5, h);
    const auto kept = table();
    EXPECT_EQ(load(b), 0) << b.size();
    EXPECT_TRUE(same(kept, table())) << b.size();
  }
  EXPECT_EQ(amt_fio_SaveAemter(nullptr), 0);
  EXPECT_EQ(amt_fio_LoadAemter(nullptr), 0);
}

TEST_F(Offices, RequestsSendRecordsTheExecutorsTake) {
  gm_Character* p = Alive(1);
  gm_Character* acc = Alive(2);
  EXPECT_EQ(amt_RequestBewerbung(p, 1), -1); // nothing open
  ASSERT_EQ(Run(amt_OpenAmt(1)), CM_STATE_DONE);
  EXPECT_EQ(at(0).status, AMT_OFFEN);
  ASSERT_EQ(Run(amt_OpenAmt(1)), CM_STATE_DONE);
  // Opens slot 1 by number, so the application that follows lands on both slots of type 1.
  ASSERT_EQ(Run(amt_RequestAmtChange(1, nullptr, nullptr, AMT_OFFEN, 255)), CM_STATE_DONE);
  ASSERT_EQ(Run(amt_RequestBewerbung(p, 1)), CM_STATE_DONE);
  EXPECT_EQ(at(0).bewerber, 1);
  EXPECT_EQ(at(1).bewerber, 1);
  EXPECT_EQ(amt_RequestBewerbung(p, 4), -1); // already applied
  ASSERT_EQ(Run(amt_RequestSetInhaber(12, acc, 255)), CM_STATE_DONE);
  ASSERT_EQ(Run(amt_RequestSetInhaber(13, p, 255)), CM_STATE_DONE);
  ASSERT_EQ(Run(amt_RequestAbsetzung(p, acc)), CM_STATE_DONE);
  EXPECT_EQ(at(13).status, AMT_ANKLAGE);
  EXPECT_EQ(at(13).klaeger, int32_t(acc->id));
  // The request is still sent, unlike those that return -1 at once; it fails on arrival because
  // the first motion is pending.
  EXPECT_EQ(Run(amt_RequestAbsetzung(p, acc)), CM_STATE_FAILED); // the validator refuses
  EXPECT_EQ(amt_RequestAbsetzung(Alive(9), acc), -1);
  EXPECT_EQ(amt_RequestAmtChange(37, p, nullptr, 1, 255), -1);
  EXPECT_EQ(amt_RequestSetInhaber(3, nullptr, 255), -1);
}

} // namespace

namespace {

TEST_F(Offices, DaysNoticeNeedsTitleTwoAndAnOfficeOpenToHim) {
  gm_Character* me = Alive(1, 6);
  gm_CurrentPlayer = me;
  struct Case {
    uint8_t titel;
    bool open;
    bool box;
  };
  const Case cases[] = {{1, true, false}, {2, false, false}, {2, true, true}, {5, true, true}};
  for (const Case& c : cases) {
    amt_InitAemter();
    // With every town seat held there is nothing to apply for, so opening slot 8 is the one thing
    // that can cause a notice.
    for (int s = 0; s < AMT_TOWN_SLOTS; ++s) Seat(s, Alive(uint16_t(100 + s)));
    if (c.open) Open(8); // type 7, level 1
    me->titel = c.titel;
    // Works off the commands still queued before the count is taken, so that growth after it comes
    // from the notice. The pump at the end of the loop does the same for the next row.
    Pump();
    const int32_t before = cm_SendListCount();
    amt_NotifyBewerbbar(me);
    EXPECT_EQ(cm_SendListCount() > before, c.box) << int(c.titel) << " " << c.open; // the box's request
    Pump();
  }
}

} // namespace
