// The fighting houses' masters and the bank: who is present and idle, the districts' danger,
// the guards', thieves' and robbers' requests by case (owner, people, hour, round, the draw),
// the attack's target, and the bank's rate and reserves, read back from the recorded commands.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "actions/handlers/he_wache.h"
#include "ai/ai.h"
#include "ai/ai_meister.h"
#include "ai/ai_persons.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_diebe.h"
#include "tests/ai/ai_fixture.h"
#include "town/gs.h"
#include "town/stadt.h"
#include "town/town_services.h"

namespace {

// These are the command numbers the fixture records. A payload under kAction is read back as an
// HE_request, and one under kTransfer is read by byte offsets in Bank::Pays.
constexpr uint8_t kAction = 28, kTransfer = 15, kDelta = 22;
// Prototype numbers used for the four houses. SetUp gives each its building class, so a test picks
// a kind of house by passing one of these to House or Rival.
constexpr int kWache = 60, kDiebe = 61, kRaeuber = 62, kBank = 63;
// Action types whose table entries SetUp replaces. The order matters: saved[i] belongs to
// kFight[i], and TearDown puts the entries back by that index.
constexpr uint8_t kFight[] = {60, 63, 64, 67, 72, 73, 97, 98, 100, 101};

// The struct is zeroed first and the copy is limited to the smaller size, so a shorter payload
// leaves the missing tail as zero and a longer one cannot write past the struct.
HE_request request(const ait::Seen& s) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(&r, s.payload.data(), std::min(s.payload.size(), sizeof r));
  return r;
}

// Fields in the request's data sit at byte offsets that need not be aligned, so the word is copied
// out instead of read through a cast pointer.
int32_t word(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// A seed whose first draws the predicate accepts.
uint32_t seed_where(const std::function<bool()>& ok) {
  // Seeds start at 1 because 0 is the answer for "none found". Each trial reseeds the generator
  // and the predicate then uses up draws, so a caller has to call ai_SeedRnd with the returned
  // seed before the code under test runs.
  for (uint32_t s = 1; s < 100000; ++s) {
    ai_SeedRnd(s);
    if (ok()) return s;
  }
  return 0;
}

// Shared fixture for the masters' tests. House comes first, because People and Record202 work on
// geb; then rivals, a seed and one call of a master's function follow, and Types or Requests read
// what was asked for. Slot ranges are kept apart: master 10, owner 20, people from 30, single
// extras from 40, rivals from 50.
class Kampf : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    gm_GebProt(kWache)->klasse = 19;
    gm_GebProt(kDiebe)->klasse = 4;
    gm_GebProt(kRaeuber)->klasse = 16;
    gm_GebProt(kBank)->klasse = 5;
    std::memset(Bezirk, 0, sizeof Bezirk);
    // The masters look at a type's entry before asking for it: with the free-at-once pair a type
    // counts as not built and is skipped. These entries make the types requestable, without the
    // tests depending on what the real actions do.
    for (uint8_t t : kFight) {
      saved.push_back(he_Types[t]);
      he_Types[t] = {he_AllocNone, he_RunNone};
    }
    Record(kAction, false);
    ai_ResetRoundMarks();
    ai_ResetKampf();
    // Round 10, hour 9. Nine is divisible by 3, so it is one of the master's hours, and the round
    // is late enough for an attack; a test needing another time sets its own.
    gm_CurrentDate = {10, 9, 0, 0};
  }
  void TearDown() override {
    // The loop runs over saved and not over kFight, so just the entries that were really stored
    // are put back.
    for (size_t i = 0; i < saved.size(); ++i) he_Types[kFight[i]] = saved[i];
    // The characters are global, while the figures they point to live in this fixture or on a
    // test's stack. The pointers must be cut before those figures are destroyed. The same goes for
    // the buildings' 3D objects and the walk grid below.
    for (gm_Character& c : gm_Characters) {
      c.handlung = 0;
      if (c.slot != GM_SLOT_NONE) gm_SetCharFigur(&c, nullptr);
    }
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr);
    d3_Universes[0].walk_grid = nullptr;
    std::memset(Bezirk, 0, sizeof Bezirk);
    gm_CurrentDate = {};
    Ai::TearDown();
  }
  // The house of a class with its master (id 5010: his hours are those divisible by 3) and an
  // owner of the kind.
  void House(int prototype, uint8_t owner_kind) {
    owner = Person(20, 5020, owner_kind);
    master = Person(10, 5010, 2);
    master->beruf = 52;
    geb = Building(prototype, owner);
    gm_SetArbeitsplatz(master, geb);
    ai_ResetWorkSchedule(master);
  }
  // n people of the house, the first busy ones with an action, all standing in it.
  void People(int present, int idle) {
    // The busy ones come first: People(3, 2) gives an action to index 0, since 0 < 3 - 2, and
    // leaves 1 and 2 idle. Tests that check ids rely on this order.
    for (int i = 0; i < present; ++i) {
      gm_Character* w = Person(uint16_t(30 + i), 5030 + i, 1);
      // Without a worker type a person at this workplace is not counted among the house's people.
      w->job = 19;
      gm_SetArbeitsplatz(w, geb);
      // A deque keeps its elements in place when it grows at the end, so the figure pointers
      // handed out for earlier people stay valid. A vector could move them.
      figs.emplace_back();
      ch_Character& f = figs.back();
      gm_SetCharFigur(w, &f);
      ch_SetLocation(&f, geb->id, -1);
      if (i < present - idle) w->handlung = 1;
      people.push_back(w);
    }
  }
  // A rival's house of a class, owned by a computer townsperson.
  gm_GebaeudeInst* Rival(int prototype, uint16_t slot) {
    // The owner's id follows from the slot, so the owner in slot 50 has id 6050; the kidnapping
    // test names that id directly.
    gm_Character* r = Person(slot, 6000 + slot, 3);
    return Building(prototype, r);
  }
  // Puts an information object into the house's own list: which building it is about, how well
  // that one is known in percent, and the guard value found there. The masters weigh these two
  // numbers when choosing between spying and striking.
  gm_ObjektInst* Record202(const gm_GebaeudeInst* target, uint8_t wissen, uint8_t wache) {
    gm_ObjektInst* o = gm_CreateObjekt(geb->id, LC_OBJ_INFORMATION, 1);
    gm_SetInt32(o->class_data, LC_SCROLL_GEB, target->id);
    o->class_data[LC_SCROLL_PROZENT] = wissen;
    o->class_data[LC_SCROLL_KAPAZITAET] = wache;
    return o;
  }
  // Pump must run first, because a request is a command that arrives later. The list holds
  // everything seen since the last clearing of ait::g_seen, in the order of sending, so a test
  // with several runs clears it in between.
  std::vector<uint8_t> Types() {
    Pump();
    std::vector<uint8_t> t;
    for (const ait::Seen& s : Of(kAction)) t.push_back(request(s).type);
    return t;
  }
  std::vector<HE_request> Requests() {
    Pump();
    std::vector<HE_request> out;
    for (const ait::Seen& s : Of(kAction)) out.push_back(request(s));
    return out;
  }
  // A flat walk grid, one square a district, and buildings standing in squares.
  void Grid() {
    // 8 by 8 heights make 64 entries, all zero, and a cell is 100 units wide. The grid points into
    // this fixture's own vector, so heights must not be resized while the universe uses the map.
    heights.assign(64, 0);
    map = {};
    map.n = 8;
    map.cell_x = map.cell_z = 100.0f;
    map.height_scale = 1.0f;
    map.heights = heights.data();
    d3_Universes[0].walk_grid = &map;
  }
  // Stands the building in the middle of its cell: cell (6, 2) becomes position (650, 250), well
  // away from the borders. The cell's building count is raised by hand, because a cell with a
  // count of 0 is passed over in the search for the worst one.
  void Place(gm_GebaeudeInst* g, int32_t x, int32_t y) {
    objects.emplace_back();
    d3_Object& o = objects.back();
    std::memset(&o, 0, sizeof o);
    o.pos = {float(x) * 100.0f + 50.0f, 0.0f, float(y) * 100.0f + 50.0f};
    gm_SetGeb3DObjekt(g, &o);
    placed.push_back(g);
    if (Bezirk[x][y].gebaeude < 255) ++Bezirk[x][y].gebaeude;
  }
  gm_Character* owner = nullptr;
  gm_Character* master = nullptr;
  gm_GebaeudeInst* geb = nullptr;
  std::vector<gm_Character*> people;
  std::deque<ch_Character> figs;
  std::vector<he_TypeEntry> saved;
  d3sm_SuperMap map{};
  std::vector<uint8_t> heights;
  std::deque<d3_Object> objects;
  std::vector<gm_GebaeudeInst*> placed;
};

// ---- present and idle ----

TEST_F(Kampf, PresentPeopleStandInTheHouseAndIdleOnesHaveNoAction) {
  House(kWache, 3);
  People(3, 2); // one busy, two idle, all inside
  gm_Character* in_town = Person(40, 5040, 1);
  in_town->job = 19;
  gm_SetArbeitsplatz(in_town, geb);
  ch_Character street{};
  gm_SetCharFigur(in_town, &street);
  ch_SetLocation(&street, -1, -1);
  gm_Character* no_figure = Person(41, 5041, 1);
  no_figure->job = 20;
  gm_SetArbeitsplatz(no_figure, geb);
  gm_Character* no_type = Person(42, 5042, 1); // without a worker type he is none of its people
  gm_SetArbeitsplatz(no_type, geb);
  struct Case {
    uint16_t hour;
    int32_t present, idle;
  } cases[] = {{9, 4, 3}, {22, 3, 2}}; // the one without a figure counts in the working day only
  // At hour 9 the three in the house and the one without a figure make 4 present, and one busy
  // leaves 3 idle. At 22 the figureless one drops out, giving 3 and 2. The one in the street has a
  // figure that stands elsewhere, so he counts at neither hour.
  for (const Case& c : cases) {
    gm_CurrentDate = {0, c.hour, 0, 0};
    const ai_Leute l = ai_CountLeute(geb);
    EXPECT_EQ(l.present, c.present) << c.hour;
    EXPECT_EQ(l.idle, c.idle) << c.hour;
    EXPECT_EQ(l.ids[0], int32_t(people[1]->id)) << "the idle in slot order";
  }
  master->job = 19;
  ch_Character his{};
  gm_SetCharFigur(master, &his);
  ch_SetLocation(&his, geb->id, -1);
  EXPECT_EQ(ai_CountLeute(geb).present, 3) << "the master is none of his people";
  // Both figures are locals of this test and end with it, before TearDown runs, so the characters
  // must let go of them here.
  gm_SetCharFigur(master, nullptr);
  gm_SetCharFigur(in_town, nullptr);
}

// A person a running action of the house names is not free before it takes him up: he would
// be sent twice, and the second action would take him from the first on this machine alone.
TEST_F(Kampf, PeopleNamedByARunningActionOfTheHouseAreNotIdle) {
  House(kWache, 3);
  People(4, 4);
  struct Case {
    uint8_t type;
    int person; // named in the participant words (-1) or at this index of the type data
    // An offset of -1 means the person goes into the participant words. GUARDS + 4 is the second
    // guard's word, so the search has to look beyond the first entry of that list.
    int32_t at;
  } cases[] = {{HE_UMLAND_PATROL, 0, -1},
               {HE_STREIFE, 1, he_streife::GUARDS + 4},
               {HE_BETRIEBS_PRUEFUNG, 2, he_pruef::INSPECTOR},
               {HE_SCHUTZGELD, 3, ai_kampf::PROT_WORKER}};
  std::vector<HE*> made;
  int32_t idle = 4;
  for (const Case& c : cases) {
    HE_request r = he_NewRequest(c.type, owner->id, HE_FLAG_RESTRICTED);
    r.owner = geb->id;
    // -1 is an empty place. Clearing all of them leaves exactly one word of the request that names
    // a person of the house.
    for (int32_t& p : r.participant) p = -1;
    if (c.at < 0) r.participant[0] = people[size_t(c.person)]->id;
    else gm_SetInt32(r.data, c.at, people[size_t(c.person)]->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    made.push_back(a);
    // The actions stay alive from case to case and each names another person, so the idle count
    // falls 3, 2, 1, 0. The people are still present, and freeing the actions makes all four idle
    // again.
    EXPECT_EQ(ai_CountLeute(geb).idle, --idle) << int(c.type);
  }
  EXPECT_EQ(ai_CountLeute(geb).present, 4);
  for (HE* a : made) he_Free(a);
  EXPECT_EQ(ai_CountLeute(geb).idle, 4);
}

// A request comes back later in a network game: its people stay busy until it has run.
TEST_F(Kampf, PeopleOfARequestOnItsWayAreNotIdle) {
  House(kWache, 3);
  People(3, 3);
  ai_CalcMeisterWache(master);
  EXPECT_EQ(ai_CountLeute(geb).idle, 0);
  // Twelve is the master's next hour, so the hour itself would let him decide again. What holds
  // him back is that his three people are still bound to the request that has not been pumped yet.
  gm_CurrentDate.hour = 12;
  ai_CalcMeisterWache(master);
  EXPECT_EQ(Types(), std::vector<uint8_t>{HE_UMLAND_PATROL}) << "nobody is sent twice";
  // Pumping inside Types has delivered the request and so ended the hold on its people. No action
  // of the house names them in this test, hence all three are idle again.
  EXPECT_EQ(ai_CountLeute(geb).idle, 3) << "run: the action names them from now on";
}

// ---- the districts ----

TEST_F(Kampf, TheWorstCellHoldsBuildingsAndTheFirstOfEqualOnesWins) {
  struct Cell {
    int32_t x, y;
    int16_t krim, umfeld;
    uint8_t gebaeude;
  };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    bool found;
    int32_t x, y;
  } cases[] = {
      {"all empty", {{0, 0, 50, 0, 0}}, false, 0, 0},
      {"an empty cell's crime is ignored", {{0, 0, 50, 0, 0}, {2, 3, 1, 0, 1}}, true, 2, 3},
      {"surroundings count an eighth", {{1, 1, 2, 0, 1}, {5, 5, 1, 16, 1}}, true, 5, 5},
      {"the first of equal cells", {{4, 4, 3, 0, 2}, {2, 3, 1, 16, 1}}, true, 2, 3},
      {"a quiet town: the first cell with buildings", {{6, 1, 0, 0, 1}, {7, 7, 0, 0, 3}}, true, 6, 1},
  };
  // Danger is crime plus an eighth of the surroundings: 1 + 16 / 8 = 3 beats 2. Cells are searched
  // with x outermost, so of two cells at 3, (2, 3) comes before (4, 4). The number of buildings
  // just has to be above 0; having more of them adds no danger.
  for (const Case& c : cases) {
    std::memset(Bezirk, 0, sizeof Bezirk);
    for (const Cell& k : c.cells) {
      Bezirk[k.x][k.y].kriminalitaet = k.krim;
      Bezirk[k.x][k.y].wert = k.umfeld;
      Bezirk[k.x][k.y].gebaeude = k.gebaeude;
    }
    int32_t x = -1, y = -1;
    EXPECT_EQ(ai_WorstBezirk(&x, &y), c.found) << c.name;
    if (c.found) EXPECT_EQ(x * 8 + y, c.x * 8 + c.y) << c.name;
  }
  EXPECT_FLOAT_EQ(ai_BezirkGefahr(5, 5), 0.0f);
  Bezirk[5][5].kriminalitaet = 3;
  Bezirk[5][5].wert = 4;
  EXPECT_FLOAT_EQ(ai_BezirkGefahr(5, 5), 3.5f);
}

TEST_F(Kampf, TheDistrictFactorFallsWithTheCellsDanger) {
  House(kWache, 3);
  gm_GebaeudeInst* calm = Rival(kDiebe, 50);
  gm_GebaeudeInst* wild = Rival(kDiebe, 51);
  gm_GebaeudeInst* nowhere = Rival(kDiebe, 52);
  EXPECT_FLOAT_EQ(ai_BezirkFaktor(calm), 0.0f) << "no grid";
  Grid();
  Place(calm, 1, 1);
  Place(wild, 6, 2);
  EXPECT_FLOAT_EQ(ai_BezirkFaktor(calm), 1.0f) << "a quiet town: danger 0 of 1";
  // The worst cell has danger 8 and the calm one 2, so the calm building gets 1 - 2 / 8 = 0.75 and
  // the wild one 1 - 8 / 8 = 0. With no danger anywhere the divisor is 1, which avoids dividing by
  // zero.
  Bezirk[6][2].kriminalitaet = 8;
  Bezirk[1][1].kriminalitaet = 2;
  EXPECT_FLOAT_EQ(ai_BezirkFaktor(calm), 0.75f);
  EXPECT_FLOAT_EQ(ai_BezirkFaktor(wild), 0.0f);
  EXPECT_FLOAT_EQ(ai_BezirkFaktor(nowhere), 0.0f) << "no 3D object";
}

// ---- the guards ----

struct GuardCase {
  const char* name;
  uint8_t owner_kind;
  int present, idle;
  uint16_t hour;
  int32_t round;
  bool high_float; // the first draw of the seed is above 0.85
  bool record;     // the house knows the rival house well
  std::vector<uint8_t> expect;
};

class Guards : public Kampf, public testing::WithParamInterface<GuardCase> {};

// Bezirk stays empty here, so the ordinary duty that shows up in these rows is the countryside
// patrol. Everything that could draw or create something is done before the seed is set.
TEST_P(Guards, Request) {
  const GuardCase& c = GetParam();
  House(kWache, c.owner_kind);
  People(c.present, c.idle);
  gm_GebaeudeInst* rival = Rival(kDiebe, 50);
  if (c.record) Record202(rival, 100, 0);
  gm_CurrentDate = {c.round, c.hour, 0, 0};
  const uint32_t seed = seed_where([&] { return (ai_RndFloat() > 0.85f) == c.high_float; });
  ASSERT_NE(seed, 0u);
  // The search has moved the generator on. Seeding again makes the master's first draw, the attack
  // trial, the very one the predicate accepted.
  ai_SeedRnd(seed);
  ai_CalcMeisterWache(master);
  EXPECT_EQ(Types(), c.expect);
  const bool asked = !c.expect.empty();
  for (const HE_request& r : Requests()) {
    const int32_t person = r.person_id, house = r.owner;
    EXPECT_EQ(person, int32_t(owner->id));
    EXPECT_EQ(house, int32_t(geb->id));
    EXPECT_EQ(int32_t(r.start_date.round), c.round);
    // Among the types expected in this table the countryside patrol is sent as deciding, while
    // spying and attacking go out as restricted.
    EXPECT_EQ(r.flags, r.type == HE_UMLAND_PATROL ? HE_FLAG_DECIDING : HE_FLAG_RESTRICTED);
    if (r.type == HE_GEB_SPIONAGE || r.type == HE_ANGRIFF)
      EXPECT_EQ(word(r.data + ai_kampf::TARGET), int32_t(rival->id));
  }
  // An attack uses up the target. Spying keeps it, so that a later hour can strike the same house
  // with the knowledge gained.
  if (asked && c.expect[0] == HE_ANGRIFF) EXPECT_EQ(ai_GetZiel(master), -1) << "requested: the target goes";
  if (asked && c.expect[0] == HE_GEB_SPIONAGE) EXPECT_EQ(ai_GetZiel(master), int32_t(rival->id));
}

// Columns after the name are owner kind, present, idle, hour, round, high draw, record and the
// expected types in order of sending. Rounds 5 and 6 stand on either side of the limit for
// attacks. Hour 6 is divisible by 3, so it is the start at seven that stops it; hour 10 lies in
// the working day but is not one of his.
const GuardCase kGuardCases[] = {
    {"two idle never attack", 3, 2, 2, 9, 10, true, false, {HE_UMLAND_PATROL}},
    {"three idle in round seven less difficulty spy first", 3, 3, 3, 9, 6, true, false, {HE_GEB_SPIONAGE, HE_UMLAND_PATROL}},
    {"and attack what they know", 3, 3, 3, 9, 6, true, true, {HE_ANGRIFF, HE_UMLAND_PATROL}},
    {"an earlier round never attacks", 3, 3, 3, 9, 5, true, false, {HE_UMLAND_PATROL}},
    {"a lower draw does not attack", 3, 3, 3, 9, 10, false, false, {HE_UMLAND_PATROL}},
    {"a human head's guards never attack", 6, 3, 3, 9, 10, true, false, {HE_UMLAND_PATROL}},
    {"five present and one idle do nothing", 3, 5, 1, 9, 10, true, false, {}},
    {"five present and two idle go out", 3, 5, 2, 9, 10, true, false, {HE_UMLAND_PATROL}},
    {"one idle is too few for the countryside", 3, 1, 1, 9, 10, true, false, {}},
    {"not their hour", 3, 3, 3, 10, 10, true, false, {}},
    {"not before seven", 3, 3, 3, 6, 10, true, false, {}},
};
// The tests are named by index because gtest allows no spaces in a parameter name and the cases'
// own names have them.
INSTANTIATE_TEST_SUITE_P(Kampf, Guards, testing::ValuesIn(kGuardCases),
                         [](const testing::TestParamInfo<GuardCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(Kampf, TheCountrysidePatrolOncePerHourWithUpToSixGuardsAndItsSpot) {
  House(kWache, 3);
  People(8, 8);
  // Round 1 is too early for an attack, so three or more idle guards do not bring in a second
  // request here.
  gm_CurrentDate = {1, 9, 0, 0};
  ai_CalcMeisterWache(master);
  ASSERT_EQ(Types(), std::vector<uint8_t>{HE_UMLAND_PATROL});
  const HE_request r = Requests()[0];
  const char* spot = reinterpret_cast<const char*>(r.data + he_umland::SPOT);
  bool known = false;
  for (const char* s : ai_LauerSpots) known = known || std::string(spot) == s;
  EXPECT_TRUE(known) << spot;
  EXPECT_EQ(word(r.data + he_umland::HOME), int32_t(geb->id));
  EXPECT_EQ(word(r.data + he_umland::HOME_ROOM), -1) << "the house has no rooms";
  for (int i = 0; i < HE_PARTICIPANTS; ++i) EXPECT_EQ(int32_t(r.participant[i]), i < 6 ? int32_t(people[size_t(i)]->id) : -1) << i;
  EXPECT_TRUE(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_HOUR_DONE);
  gm_CurrentDate.minute = 30;
  // Two guards were never sent and the other six are free again after the pump, so it is the
  // hour's mark alone that prevents a second patrol.
  ai_CalcMeisterWache(master);
  EXPECT_EQ(Types().size(), 1u) << "once in the hour";
  // Ten is not one of his hours, yet the call still clears the mark. Without that he could not
  // decide anew at his next hour.
  gm_CurrentDate.hour = 10;
  ai_CalcMeisterWache(master);
  EXPECT_FALSE(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_HOUR_DONE) << "cleared in another hour";
}

TEST_F(Kampf, ATypeNotBuiltIsNeverRequestedButTheHourIsDecided) {
  House(kWache, 3);
  People(3, 3);
  // This pair marks the type as not built. The hour is still marked as decided, so the master does
  // not try again at each call within it.
  he_Types[HE_UMLAND_PATROL] = {he_AllocFreeAtOnce, he_FreeAtOnce};
  ai_CalcMeisterWache(master);
  EXPECT_TRUE(Types().empty());
  EXPECT_TRUE(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_HOUR_DONE);
}

TEST_F(Kampf, TheTownPatrolGoesToTheMostFavouredOwnersBuildingOfTheWorstCell) {
  House(kWache, 6); // a human head's guards choose without the attack trial
  People(2, 2);
  Grid();
  gm_GebaeudeInst* liked = Rival(kDiebe, 50);
  gm_GebaeudeInst* disliked = Rival(kDiebe, 51);
  // Its owner is the most favoured of all, but it stands in cell (0, 0), where there is no crime.
  // It shows that the cell is chosen first and favour compared only within it.
  gm_GebaeudeInst* elsewhere = Rival(kDiebe, 52);
  gm_GebaeudeInst* ownerless = Building(kDiebe, nullptr);
  Place(ownerless, 3, 3);
  Place(disliked, 3, 3);
  Place(liked, 3, 3);
  Place(elsewhere, 0, 0);
  Bezirk[3][3].kriminalitaet = 5;
  gm_GunstMatrix[master->slot][50] = 40;
  gm_GunstMatrix[master->slot][51] = -40;
  gm_GunstMatrix[master->slot][52] = 120;
  // With a human head as owner there is no attack trial, so this draw is the master's first: 0
  // chooses the town patrol and 1 the inspection.
  const uint32_t patrol = seed_where([] { return ai_Rnd(3) == 0; });
  ai_SeedRnd(patrol);
  ai_CalcMeisterWache(master);
  ASSERT_EQ(Types(), std::vector<uint8_t>{HE_STREIFE});
  HE_request r = Requests()[0];
  EXPECT_EQ(r.flags, HE_FLAG_DECIDING);
  EXPECT_EQ(word(r.data + he_streife::TARGET), int32_t(liked->id));
  EXPECT_EQ(word(r.data + he_streife::START), int32_t(geb->id));
  EXPECT_GE(r.data[he_streife::DURATION], 2);
  EXPECT_LE(r.data[he_streife::DURATION], 5);
  for (int i = 0; i < he_streife::COUNT; ++i)
    EXPECT_EQ(word(r.data + he_streife::GUARDS + 4 * i), i < 2 ? int32_t(people[size_t(i)]->id) : -1) << i;

  // The inspection: the least favoured owner's building, an unowned one never.
  ait::g_seen.clear();
  // The same hour is used twice. Unless the mark is cleared the second call would decide nothing.
  master->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_HOUR_DONE);
  const uint32_t inspect = seed_where([] { return ai_Rnd(3) == 1; });
  ai_SeedRnd(inspect);
  ai_CalcMeisterWache(master);
  ASSERT_EQ(Types(), std::vector<uint8_t>{HE_BETRIEBS_PRUEFUNG});
  r = Requests()[0];
  EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
  EXPECT_EQ(word(r.data + he_pruef::INSPECTOR), int32_t(people[0]->id));
  EXPECT_EQ(word(r.data + he_pruef::TARGET), int32_t(disliked->id));
  EXPECT_EQ(word(r.data + he_pruef::BACK), int32_t(geb->id));
}

// ---- the attack's target ----

TEST_F(Kampf, ATargetGoneOrNowTheOwnersIsDroppedAndANewOneChosen) {
  House(kWache, 3);
  People(3, 3);
  gm_GebaeudeInst* first = Rival(kDiebe, 50);
  gm_GebaeudeInst* second = Rival(kRaeuber, 51);
  Building(kBank, Person(52, 6052, 3)); // no fighting house
  struct Case {
    const char* name;
    std::function<void()> change;
    int32_t kept;
  } cases[] = {
      {"a valid target is kept", [] {}, first->id},
      {"a target now the owner's is dropped", [&] { first->besitzer = owner->slot; }, second->id},
      {"an id that finds no building: the first of equal scores", [&] { ai_SetZiel(master, 99999); }, first->id},
  };
  // Each case starts with first owned by slot 50 and set as the target; change then spoils that or
  // leaves it alone. Both rivals score the same, so with no valid target the earlier building
  // wins.
  for (const Case& c : cases) {
    first->besitzer = 50;
    ai_SetZiel(master, first->id);
    c.change();
    gm_GebaeudeInst* t = ai_CalcAngriff(master, 3);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(int32_t(t->id), c.kept) << c.name;
    EXPECT_EQ(ai_GetZiel(master), c.kept) << c.name;
  }
  // None left: no target.
  first->besitzer = second->besitzer = owner->slot;
  ai_SetZiel(master, -1);
  EXPECT_EQ(ai_CalcAngriff(master, 3), nullptr);
  EXPECT_EQ(ai_GetZiel(master), -1);
}

TEST_F(Kampf, AWellKnownTargetIsAttackedOnlyWithThreeIdle) {
  House(kWache, 3);
  People(2, 2);
  gm_GebaeudeInst* rival = Rival(kDiebe, 50);
  Record202(rival, 100, 0);
  // Two idle are too few to act, so nothing is returned or requested, but the choice is stored for
  // a later hour.
  EXPECT_EQ(ai_CalcAngriff(master, 2), nullptr);
  EXPECT_TRUE(Types().empty());
  EXPECT_EQ(ai_GetZiel(master), int32_t(rival->id)) << "chosen and kept";
}

// ---- the thieves ----

TEST_F(Kampf, KnowledgeAbove94AlwaysBreaksIn) {
  House(kDiebe, 3);
  People(2, 2);
  gm_GebaeudeInst* rival = Rival(kWache, 50);
  gm_ObjektInst* record = Record202(rival, 95, 100);
  int tried = 0;
  // With two idle there is no attack trial, so the first draw picks the crime and 0 means a
  // break-in. Eight different seeds vary the draws after it, to show that none of them turns
  // knowledge above 94 back into spying.
  for (uint32_t s = 1; s < 400 && tried < 8; ++s) {
    ai_SeedRnd(s);
    if (ai_Rnd(2) != 0) continue; // a break-in's hour
    ++tried;
    ait::g_seen.clear();
    master->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_HOUR_DONE);
    // A break-in drops the target, so it has to be set again before each run.
    ai_SetZiel(master, rival->id);
    ai_SeedRnd(s);
    ai_CalcMeisterDiebe(master);
    ASSERT_EQ(Types(), std::vector<uint8_t>{HE_EINBRUCH}) << s;
    const HE_request r = Requests()[0];
    EXPECT_EQ(word(r.data + ai_kampf::TARGET), int32_t(rival->id));
    EXPECT_EQ(word(r.data + ai_kampf::WORKSHOP), int32_t(geb->id));
    EXPECT_EQ(int32_t(r.participant[1]), int32_t(people[1]->id));
    EXPECT_EQ(int32_t(r.participant[2]), -1);
    EXPECT_EQ(ai_GetZiel(master), -1);
  }
  EXPECT_EQ(tried, 8);
  // Less knowledge than the guards allow: the house spies again and keeps its target.
  record->class_data[LC_SCROLL_PROZENT] = 94;
  record->class_data[LC_SCROLL_KAPAZITAET] = 50;
  ait::g_seen.clear();
  master->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_HOUR_DONE);
  ai_SetZiel(master, rival->id);
  ai_SeedRnd(seed_where([] { return ai_Rnd(2) == 0; }));
  ai_CalcMeisterDiebe(master);
  EXPECT_EQ(Types(), std::vector<uint8_t>{HE_GEB_SPIONAGE});
  EXPECT_EQ(ai_GetZiel(master), int32_t(rival->id));
}

TEST_F(Kampf, AKidnappingNeedsTheCellarAndAFreeCellElsePickpockets) {
  House(kDiebe, 3);
  People(3, 3);
  gm_GebaeudeInst* home = Rival(cms::kVilla, 50);
  // Three idle could try an attack: a draw below it, then the kidnapping's.
  const uint32_t kidnap = seed_where([] { return ai_RndFloat() <= 0.85f && ai_Rnd(2) == 1; });
  struct Case {
    const char* name;
    bool cellar;
    int32_t captive; // -1 none, else a person's id
    uint8_t type;
  } cases[] = {
      {"no cellar", false, -1, HE_TASCHENDIEB},
      {"a free cell", true, -1, HE_ENTFUEHREN},
      {"a held captive", true, 6050, HE_TASCHENDIEB},
  };
  gm_ObjektInst* cellar = nullptr;
  // The order of the cases matters: the cellar is made in the second one and stays for the third.
  // The captive word is written each time, where -1 means a free cell.
  for (const Case& c : cases) {
    ait::g_seen.clear();
    master->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_HOUR_DONE);
    if (c.cellar && !cellar) cellar = gm_CreateObjekt(geb->id, 101, 1);
    gm_SetInt32(geb->klassen_daten, GM_KD_GEFANGENER, c.captive);
    ai_SeedRnd(kidnap);
    ai_CalcMeisterDiebe(master);
    ASSERT_EQ(Types(), std::vector<uint8_t>{c.type}) << c.name;
    const HE_request r = Requests()[0];
    EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
    if (c.type == HE_ENTFUEHREN) {
      EXPECT_EQ(word(r.data + ai_kampf::VICTIM), 6050);
      EXPECT_EQ(word(r.data + ai_kampf::VICTIM_GEB), int32_t(home->id));
      EXPECT_EQ(word(r.data + ai_kampf::VICTIM_HOME), int32_t(geb->id));
      EXPECT_NE(int32_t(r.participant[0]), -1);
      EXPECT_EQ(int32_t(r.participant[3]), -1);
    } else {
      EXPECT_EQ(word(r.data + ai_kampf::THIEF_OWNER), int32_t(owner->id));
      EXPECT_EQ(int32_t(r.participant[2]), int32_t(people[2]->id));
    }
  }
}

// ---- the robbers ----

TEST_F(Kampf, RobbersSellProtectionOrLieInAmbush) {
  House(kRaeuber, 3);
  People(2, 2);
  gm_GebaeudeInst* rich = Rival(cms::kWerk1, 50);
  master->flags |= GM_FLAG_TRAINED; // the camp's training choice is made: it draws nothing here
  // With two idle there is no attack trial, so this is the first draw: 0 of 4 sells protection and
  // the other three values lead to an ambush.
  const uint32_t protection = seed_where([] { return ai_Rnd(4) == 0; });
  ai_SeedRnd(protection);
  ai_CalcMeisterRaeuber(master);
  ASSERT_EQ(Types(), std::vector<uint8_t>{HE_SCHUTZGELD});
  HE_request r = Requests()[0];
  EXPECT_EQ(r.flags, HE_FLAG_DECIDING);
  EXPECT_EQ(word(r.data + ai_kampf::PROT_WORKER), int32_t(people[0]->id));
  EXPECT_EQ(word(r.data + ai_kampf::PROT_TARGET), int32_t(rich->id));
  EXPECT_EQ(word(r.data + ai_kampf::PROT_HOME), int32_t(geb->id));
  EXPECT_EQ(ai_GetZiel(master), -1);

  ait::g_seen.clear();
  master->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_HOUR_DONE);
  ai_SeedRnd(seed_where([] { return ai_Rnd(4) != 0; }));
  ai_CalcMeisterRaeuber(master);
  ASSERT_EQ(Types(), std::vector<uint8_t>{HE_UEBERFALL});
  r = Requests()[0];
  EXPECT_EQ(r.flags, HE_FLAG_DECIDING);
  const char* spot = reinterpret_cast<const char*>(r.data + ai_kampf::SPOT);
  EXPECT_EQ(std::string(spot).rfind("sp_AUFLAUERLEGEN_", 0), 0u) << spot;
  EXPECT_EQ(int32_t(r.participant[1]), int32_t(people[1]->id));
}

TEST_F(Kampf, AfterAnAttackTheRobbersAlsoLieInAmbush) {
  House(kRaeuber, 3);
  People(3, 3);
  Rival(kWache, 50);
  master->flags |= GM_FLAG_TRAINED; // the camp's training choice is made: it draws nothing here
  // Three idle and a draw above 0.85 pass the attack trial. The house has no record of the rival,
  // so the attack begins with spying.
  ai_SeedRnd(seed_where([] { return ai_RndFloat() > 0.85f; }));
  ai_CalcMeisterRaeuber(master);
  EXPECT_EQ(Types(), (std::vector<uint8_t>{HE_GEB_SPIONAGE, HE_UEBERFALL}));
}

// ---- the bank ----

class Bank : public Kampf {
 protected:
  void SetUp() override {
    Kampf::SetUp();
    gs_ResetGesetze();
    House(kBank, 3);
    Record(kTransfer, false);
    Record(kDelta, true);
    // Type 35 is the bank's credit. Credits makes such actions with the bank's id in the first
    // data word, which is how they are counted as belonging to this house.
    he_Types[35] = {he_AllocNone, he_RunNone};
    std::memcpy(staedte, gm_Staedte, sizeof staedte);
    // Every town's money, and the owner's, who pays for the bank's purchases.
    for (uint8_t t = 0; t < GM_MAX_STAEDTE; ++t) {
      if (t == sv_CurrentStadt && cm_GetStadtWaehrung(t)) continue;
      const int16_t coin = int16_t(400 + t);
      gm_ObjProt(coin)->klasse = GM_OBJ_MONEY_KLASSE;
      gm_Staedte[t].waehrung = coin;
      if (!gm_Staedte[t].name[0]) std::strcpy(gm_Staedte[t].name, "Fremd");
    }
    gm_CreateObjekt(owner->id, int16_t(cm_GetStadtWaehrung(sv_CurrentStadt)), 1000000);
  }
  void TearDown() override {
    std::memcpy(gm_Staedte, staedte, sizeof staedte);
    // The credits are freed while their type's entry is still in place and before the base class
    // tears down the rest.
    for (HE* a : credits) he_Free(a);
    he_Types[35] = {};
    gs_ResetGesetze();
    Kampf::TearDown();
  }
  int32_t Rate() const { return gm_GetInt32(geb->klassen_daten, GM_KD_BANK_ZINS); }
  void Credits(int n) {
    for (int i = 0; i < n; ++i) {
      HE_request r = he_NewRequest(35, owner->id, HE_FLAG_DECIDING);
      gm_SetInt32(r.data, 0, geb->id);
      HE* a = he_Create(&r);
      ASSERT_NE(a, nullptr);
      credits.push_back(a);
    }
  }
  void Money(uint8_t town, int32_t amount) {
    // An amount of 0 creates no object at all, as in the case without a budget.
    if (amount > 0) gm_CreateObjekt(geb->id, int16_t(cm_GetStadtWaehrung(town)), amount);
  }
  struct Pay {
    int32_t payee, payer, town, amount;
    bool operator==(const Pay& o) const {
      return payee == o.payee && payer == o.payer && town == o.town && amount == o.amount;
    }
  };
  // Reads payee, payer, town and amount from their offsets in the command; the town is a single
  // byte, so the amount begins at 29. Unlike Types this does not pump, so the caller must do it
  // first.
  std::vector<Pay> Pays() const {
    std::vector<Pay> out;
    for (const ait::Seen& s : Of(kTransfer))
      out.push_back({cm_Get32(&s.cmd, 16), cm_Get32(&s.cmd, 20), cm_Get8(&s.cmd, 28), cm_Get32(&s.cmd, 29)});
    return out;
  }
  std::vector<HE*> credits;
  gm_Stadt staedte[GM_MAX_STAEDTE];
};

TEST_F(Bank, TheRateStepsTowardTheLaw) {
  int32_t law[TOWN_GESETZ_WORTE] = {};
  ASSERT_EQ(gs_GetGesetz(13, law), 1);
  const int32_t R = law[TOWN_GESETZ_WERT];
  // R is the rate set by law, and lo and hi bound the result. A distance of four or more moves one
  // step toward R whatever the credits. Nearer than that the number of credits decides: from R -
  // 1, none leads to R - 2, three leave it, and four raise it to somewhere from R to R + 2.
  struct Case {
    const char* name;
    int32_t r;
    int credits;
    int32_t lo, hi;
  } cases[] = {
      {"four below: one up", R - 4, 0, R - 3, R - 3},
      {"four above: one down", R + 4, 5, R + 3, R + 3},
      {"three below without credits stays", R - 3, 0, R - 3, R - 3},
      {"three above without credits falls to R - 2 at most", R + 3, 0, R, R + 2},
      {"one below without credits falls to R - 2", R - 1, 0, R - 2, R - 2},
      {"four credits raise it to R + 3 at most", R - 1, 4, R, R + 2},
      {"four credits at R stay", R, 4, R, R},
      {"three credits at R - 1 stay", R - 1, 3, R - 1, R - 1},
  };
  for (const Case& c : cases) {
    for (HE* a : credits) he_Free(a);
    credits.clear();
    Credits(c.credits);
    gm_SetInt32(geb->klassen_daten, GM_KD_BANK_ZINS, c.r);
    // The round's work is remembered in these marks and in the master's flag. Both are cleared, or
    // the bank would act in the first case alone.
    ai_ResetRoundMarks();
    master->flags &= ~GM_FLAG_INVESTED;
    ai_CalcBankmeister(master);
    Pump();
    EXPECT_GE(Rate(), c.lo) << c.name;
    EXPECT_LE(Rate(), c.hi) << c.name;
  }
}

TEST_F(Bank, OnceARound) {
  gm_SetInt32(geb->klassen_daten, GM_KD_BANK_ZINS, 0);
  ai_CalcBankmeister(master);
  Pump();
  const int32_t once = Rate();
  EXPECT_EQ(once, 1);
  ai_CalcBankmeister(master);
  Pump();
  EXPECT_EQ(Rate(), once);
  EXPECT_TRUE(ai_RoundMarked(master, GM_FLAG_INVESTED));
}

TEST_F(Bank, TheReservesOfTheForeignCurrenciesAndTheLocalOne) {
  const uint8_t here = uint8_t(sv_CurrentStadt);
  std::vector<uint8_t> foreign;
  for (uint8_t t = 1; t <= 3; ++t)
    if (cm_GetStadtWaehrung(t) && t != here) foreign.push_back(t);
  ASSERT_FALSE(foreign.empty());
  const int32_t B = 20000; // 3B/20 = 3000, 4B/20 = 4000, 5B/20 = 5000, 6B/20 = 6000
  const uint8_t t = foreign[0];
  const int32_t bank = geb->id, own = owner->id;
  // A currency below 3000 is bought up to 5000: 5000 - 2999 = 2001. One above 6000 is sold down to
  // 4000: 6001 - 4000 = 2001. The other side of the trade is 2061, which is 2001 with three per
  // cent on top, cut to a whole number. A payer or payee of -1 is neither the bank nor its owner.
  struct Case {
    const char* name;
    uint8_t owner_kind;
    int32_t budget, foreign_money, local_money;
    std::vector<Pay> pays;
  } cases[] = {
      {"short of a currency", 3, B, 2999, 29999,
       {{bank, -1, t, 2001}, {-1, own, here, 2061}, {bank, own, here, 14399}}},
      {"long in a currency", 3, B, 6001, 29999,
       {{own, -1, here, 2001}, {-1, bank, t, 2061}, {bank, own, here, 17600}}},
      {"between three and six twentieths", 3, B, 4500, 35000, {}},
      {"much local money goes to the owner", 3, B, 4500, 50000, {{own, bank, here, 5000}}},
      {"but not to a human head", 6, B, 4500, 50000, {}},
      {"without a budget no reserves", 3, 0, 0, 50000, {}},
  };
  for (const Case& c : cases) {
    ait::g_seen.clear();
    // The bank's list is emptied so that money from the case before does not add to this one. The
    // other foreign currencies get 4500, between 3000 and 6000, so that t alone can cause a trade.
    gm_DeleteObjektListe(gm_GebListe(geb));
    for (uint8_t f : foreign) Money(f, f == t ? c.foreign_money : 4500);
    Money(here, c.local_money);
    owner->kind = c.owner_kind;
    ai_SetBudget(master, c.budget);
    ai_ResetRoundMarks();
    master->flags &= ~GM_FLAG_INVESTED;
    ai_CalcBankmeister(master);
    Pump();
    EXPECT_EQ(Pays(), c.pays) << c.name;
  }
}

// ---- the budget value ----

TEST_F(Kampf, AHiredMasterTakesTheBuildingsBudgetValue) {
  House(kWache, 3);
  geb->budget_wert = 12345;
  // 52 is the master's trade, the same that House gives its own. The new person exists only after
  // Pump, and the search below must therefore leave out the first master.
  ASSERT_GE(cm_RequestHireArbeiter(geb->id, 2, 0, 52), 0);
  Pump();
  const gm_Character* hired = nullptr;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && &c != master && c.beruf == 52 && gm_GetArbeitsplatz(&c) == geb) hired = &c;
  ASSERT_NE(hired, nullptr);
  EXPECT_EQ(ai_GetBudget(hired), 12345);
}

} // namespace
