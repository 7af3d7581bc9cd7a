// The town's disasters in a small town: a well, a chapel, two workshops and houses whose 3D
// objects stand where the test puts them. The requests are read back from the stream before
// they run; every draw of a deciding copy must leave the shared generator where it was.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

#include "actions/handlers/he_disaster.h"
#include "actions/handlers/he_leben.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"

namespace {

constexpr int kBrunnen = 8, kWerk = 41, kHaus = 2;
constexpr uint8_t kGross = 78, kBrand = 79, kSturm = 80, kPest = 89;

class Disaster : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kBrunnen, 3, "Brunnen");
    fx_SetGebaeude(s, kWerk, 21, "Werk");
    fx_SetGebaeude(s, kHaus, 1, "Haus");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    sv_DayWeather = {};
    allocs().clear();
    real() = cm_ExecTable[28];
    cm_ExecTable[28] = record;
  }
  void TearDown() override {
    cm_ExecTable[28] = real();
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr);
    sv_DayWeather = {};
    World::TearDown();
  }
  // A building of the owner whose object stands at (x, 0, z).
  gm_GebaeudeInst* Geb(int prototype, gm_Character* owner, float x, float z = 0.0f) {
    gm_GebaeudeInst* g = fx_Building(prototype, owner);
    objects.emplace_back();
    d3_Object& o = objects.back();
    std::memset(&o, 0, sizeof o);
    o.pos = {x, 0.0f, z};
    gm_SetGeb3DObjekt(g, &o);
    placed.push_back(g);
    return g;
  }
  // An action of the town person made as a request of it would make it.
  HE* Make(uint8_t type, uint8_t flags, std::initializer_list<std::pair<int, int32_t>> data) {
    HE_request r = he_NewRequest(type, stadt->id, flags);
    for (auto [at, v] : data) std::memcpy(r.data + at, &v, 4);
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    return a;
  }
  // The action requests executed since the last call (type, first data word).
  std::vector<std::pair<uint8_t, int32_t>> Allocs() {
    Pump();
    std::vector<std::pair<uint8_t, int32_t>> out;
    out.swap(allocs());
    return out;
  }
  static std::vector<std::pair<uint8_t, int32_t>>& allocs() {
    static std::vector<std::pair<uint8_t, int32_t>> list;
    return list;
  }
  static cm_ExecProc& real() {
    static cm_ExecProc p = nullptr;
    return p;
  }
  static int32_t record(cm_Command* cmd, cm_RequestSlot* slot) {
    if (cm_LongPayloadLength >= HE_REQUEST_SIZE) {
      int32_t v;
      std::memcpy(&v, cm_LongPayload + offsetof(HE_request, data), 4);
      allocs().emplace_back(cm_LongPayload[offsetof(HE_request, type)], v);
    }
    return real()(cmd, slot);
  }
  std::deque<d3_Object> objects;
  std::vector<gm_GebaeudeInst*> placed;
};

TEST_F(Disaster, AGreatFireStartsByDayOnlyAndItsFirstHouseFireIsTheFirstBuildingsNearest) {
  struct Case {
    gm_Date at;
    int32_t round;   // of the start
    bool later;      // between 08:00 and 17:59
  } const kCases[] = {{{3, 23, 10, 0}, 4, true}, {{3, 5, 0, 0}, 3, true}, {{3, 12, 0, 0}, 3, false}};
  gm_GebaeudeInst* first = Geb(kHaus, stadt, 0.0f);
  gm_GebaeudeInst* far = Geb(kHaus, stadt, 700.0f);
  gm_GebaeudeInst* near = Geb(kHaus, stadt, 300.0f);
  Geb(kBrunnen, stadt, 100.0f); // wells never burn
  Geb(kHaus, stadt, 5000.0f);   // outside the quarter
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.at.hour);
    gm_CurrentDate = c.at;
    const uint32_t shared = rnd_GetState();
    HE* a = Make(kGross, HE_FLAG_RESTRICTED, {{0, int32_t(first->id)}, {68, 1000}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(+a->next_run.round, c.round);
    if (c.later) {
      EXPECT_GE(+a->next_run.hour, 8);
      EXPECT_LE(+a->next_run.hour, 17);
    } else {
      EXPECT_EQ(gm_CompareDate(&a->next_run, &c.at), 0);
    }
    EXPECT_EQ(he_GetData32(a, 4), +far->id); // the quarter in table order, the well left out
    EXPECT_EQ(he_GetData32(a, 8), +near->id);
    EXPECT_EQ(he_GetData32(a, 12), -1);
    gm_CurrentDate = a->next_run;
    he_RunHandler(a); // the speech
    he_RunHandler(a); // the nearest
    he_RunHandler(a); // its house fire
    EXPECT_EQ(rnd_GetState(), shared);
    const auto allocs = Allocs();
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0], std::make_pair(kBrand, int32_t(near->id)));
    he_Free(a);
    for (HE* f : Of(kBrand)) he_Free(f);
  }
}

TEST_F(Disaster, AHouseFireBurnsByItsWellsDistanceAndFasterInTheRain) {
  struct Case {
    float well;      // distance of the well, 0 none
    int32_t drops;   // of the rain emitter
    int32_t intensity, after; // at the start, after 30 working minutes
    int condition;
  } const kCases[] = {{3000.0f, 0, 37, 27, 90}, {500.0f, 0, 12, 2, 90}, {0.0f, 0, 25, 15, 90},
                      {0.0f, 1000, 25, 1, 90}};
  static int32_t drops = 0;
  gm_Hook.d3t_RainParticles = [] { return drops; };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.well);
    drops = c.drops;
    gm_GebaeudeInst* haus = Geb(kHaus, player, 10000.0f);
    gm_GebaeudeInst* well = c.well > 0.0f ? Geb(kBrunnen, stadt, 10000.0f + c.well) : nullptr;
    gm_CurrentDate = {2, 12, 0, 0};
    HE* a = Make(kBrand, HE_FLAG_DECIDING, {{0, int32_t(haus->id)}, {4, 25}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(he_GetData32(a, 4), c.intensity);
    he_SetDataByte(a, 8, 2); // both flames burn
    a->phase = 1;
    gm_CurrentDate = {2, 12, 30, 0};
    he_RunHandler(a);
    EXPECT_EQ(he_GetData32(a, 4), c.after);
    Pump();
    EXPECT_EQ(int(haus->zustand), c.condition);
    he_Free(a);
    for (gm_GebaeudeInst* g : {haus, well})
      if (g) gm_SetGeb3DObjekt(g, nullptr), gm_DeleteGebaeude(g);
  }
}

// A building burns once at a time: a second fire of a burning building (sabotage on sabotage)
// is dropped, a fire of another building or after the first has ended burns.
TEST_F(Disaster, ABurningBuildingTakesNoSecondHouseFire) {
  gm_GebaeudeInst* haus = Geb(kHaus, player, 0.0f);
  gm_GebaeudeInst* werk = Geb(kWerk, player, 3000.0f);
  gm_CurrentDate = {2, 12, 0, 0};
  auto fires_of = [&](const gm_GebaeudeInst* g) {
    int n = 0;
    for (HE* f : Of(kBrand)) n += he_GetData32(f, 0) == g->id;
    return n;
  };
  HE* first = Make(kBrand, HE_FLAG_DECIDING, {{0, int32_t(haus->id)}, {4, 25}});
  ASSERT_NE(first, nullptr);
  for (int k = 0; k < 4; ++k) {
    HE_request r = he_NewRequest(kBrand, stadt->id, HE_FLAG_DECIDING);
    const int32_t words[2] = {int32_t(haus->id), 30};
    std::memcpy(r.data, words, sizeof words);
    he_CreateResult result = HE_CREATED;
    EXPECT_EQ(he_Create(&r, &result), nullptr) << k;
    EXPECT_EQ(result, HE_FREED_AT_ONCE) << k;
  }
  EXPECT_EQ(fires_of(haus), 1);
  Make(kBrand, HE_FLAG_DECIDING, {{0, int32_t(werk->id)}, {4, 25}});
  EXPECT_EQ(fires_of(werk), 1);
  he_Free(first);
  Make(kBrand, HE_FLAG_DECIDING, {{0, int32_t(haus->id)}, {4, 25}});
  EXPECT_EQ(fires_of(haus), 1);
  for (HE* f : Of(kBrand)) he_Free(f);
}

// Type data as a peer's request could carry it: the runs stay within their tables and a
// fire never mends a building.
TEST_F(Disaster, CraftedTypeDataOfAFireAndAPlagueStayInBounds) {
  gm_GebaeudeInst* haus = Geb(kHaus, player, 0.0f);
  Geb(kBrunnen, stadt, 2000.0f);
  Geb(evt::kBank, stadt, 500.0f);
  Geb(kWerk, player, 900.0f);
  haus->zustand = 50;
  gm_CurrentDate = {2, 12, 0, 0};
  HE* fire = Make(kBrand, HE_FLAG_DECIDING, {{0, int32_t(haus->id)}, {4, INT32_MAX}});
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(he_GetData32(fire, 4), INT32_MAX); // 1.5 times the most there is: still the most
  he_SetDataByte(fire, 8, 200);
  fire->phase = 1;
  fire->work_date = {2, 18, 0, 0}; // after the clock
  he_RunHandler(fire);
  Pump();
  EXPECT_EQ(int(haus->zustand), 50);
  he_Free(fire);
  struct Case {
    int32_t cursor, stride, severity;
  } const kCases[] = {{-5, INT32_MIN, 1}, {1000000, INT32_MAX, -7}, {255, 0, 3}};
  for (const Case& c : kCases) {
    HE* a = Make(kPest, HE_FLAG_DECIDING, {{0, c.severity}});
    ASSERT_NE(a, nullptr);
    Pump();
    he_SetData32(a, 4, c.cursor);
    he_SetData32(a, 8, c.stride);
    for (int32_t k = 16; k < 32; k += 4) he_SetData32(a, k, -1);
    a->phase = 1;
    for (int step = 0; step < 8 && he_FindSerial(a->serial) == a; ++step) {
      gm_CurrentDate = a->next_run;
      he_RunHandler(a);
      Pump();
      if (he_FindSerial(a->serial) == a) {
        const int32_t cursor = he_GetData32(a, 4);
        EXPECT_TRUE(cursor >= 0 && cursor < 256) << cursor;
      }
    }
    if (he_FindSerial(a->serial) == a) he_Free(a);
  }
}

TEST_F(Disaster, AStormWritesItsThreeWetHoursIntoTheDayPlanWithoutADraw) {
  struct Case {
    gm_Date at;
    int first, last;
  } const kCases[] = {{{1, 22, 30, 0}, 23, 23}, {{1, 12, 0, 0}, 13, 15}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.at.hour);
    sv_DayWeather = {};
    gm_CurrentDate = c.at;
    const uint32_t shared = rnd_GetState(), local = rnd_LocalState();
    HE* a = Make(kSturm, HE_FLAG_DECIDING, {{0, -1}, {68, 1000}});
    ASSERT_NE(a, nullptr);
    he_RunHandler(a);
    for (int h = 0; h < SV_WEATHER_HOURS; ++h) {
      const bool wet = h >= c.first && h <= c.last;
      EXPECT_EQ(sv_DayWeather.hours[0][h], wet ? 1000 : 0) << h;
      EXPECT_EQ(sv_DayWeather.hours[1][h], wet ? 3 : 0) << h;
    }
    EXPECT_EQ(rnd_GetState(), shared);
    EXPECT_EQ(rnd_LocalState(), local);
    he_Free(a);
  }
}

TEST_F(Disaster, ThePlagueInfectsAtLeastOneWorkerAndAllAboveASquareOf08) {
  struct Case {
    int32_t workers;
    float square;
    int32_t infected;
  } const kCases[] = {{5, 0.1f, 1}, {16, 0.81f, 16}, {16, 0.5f, 8}, {10, 0.8f, 8}, {0, 0.5f, 0}, {3, NAN, 3}};
  for (const Case& c : kCases) EXPECT_EQ(he_PestInfected(c.workers, c.square), c.infected) << c.workers;
}

TEST_F(Disaster, APlagueOfSeverityOneVisitsOneWorkshopThenReturnsAndASecondEndsAtOnce) {
  gm_GebaeudeInst* chapel = Geb(evt::kBank, stadt, 0.0f); // class 7, where the carriers start
  gm_GebaeudeInst* werk = Geb(kWerk, player, 400.0f);
  gm_Character* worker = Mensch(20, 0);
  worker->active = 1;
  gm_SetArbeitsplatz(worker, werk);
  gm_CurrentDate = {1, 11, 0, 0};
  HE* a = Make(kPest, HE_FLAG_DECIDING, {{0, 1}});
  ASSERT_NE(a, nullptr);
  Pump();
  EXPECT_EQ(a->phase, 5);
  HE* second = Make(kPest, HE_FLAG_DECIDING, {{0, 2}});
  ASSERT_NE(second, nullptr);
  const int32_t second_serial = second->serial;
  Pump();
  HE* s = he_FindSerial(second_serial);
  EXPECT_TRUE(!s || s->phase < 0);
  std::vector<int32_t> phases;
  const int32_t serial = a->serial;
  for (int step = 0; step < 12 && he_FindSerial(serial); ++step) {
    gm_CurrentDate = a->next_run;
    const uint32_t shared = rnd_GetState();
    he_RunHandler(a);
    EXPECT_EQ(rnd_GetState(), shared); // every draw of the run is this machine's own
    Pump();
    if (!he_FindSerial(serial)) break;
    if (phases.empty() || phases.back() != a->phase) phases.push_back(a->phase);
    if (a->phase == 2) EXPECT_EQ(he_GetData32(a, 32), +werk->id);
    if (a->phase == 3) {
      EXPECT_EQ(he_GetData32(a, 36), +chapel->id);
      EXPECT_EQ(he_GetData32(a, 0), 0); // the severity used up
    }
  }
  EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 3, -1}));
}

// Until the carriers are known their words hold no person's id: a plague that ends then
// removes its own carriers and no one else.
TEST_F(Disaster, APlagueEndedBeforeItsCarriersAreKnownRemovesNoOneElse) {
  Geb(evt::kBank, stadt, 0.0f);
  constexpr uint16_t kFirst = 200; // bystanders with ids 0 to 63, the numbers of the first request slots
  for (int32_t id = 0; id < 64; ++id) Person(uint16_t(kFirst + id), id);
  const uint16_t town = stadt->slot, own = player->slot;
  const auto all_there = [&] {
    for (int32_t id = 0; id < 64; ++id)
      EXPECT_EQ(gm_Characters[kFirst + id].slot, kFirst + id) << "person " << id << " removed";
    EXPECT_EQ(gm_Characters[town].slot, town);
    EXPECT_EQ(gm_Characters[own].slot, own);
  };
  const auto persons = [] {
    int n = 0;
    for (const gm_Character& c : gm_Characters) n += c.slot != GM_SLOT_NONE;
    return n;
  };
  gm_CurrentDate = {1, 11, 0, 0};
  HE* a = Make(kPest, HE_FLAG_DECIDING, {{0, 3}});
  ASSERT_NE(a, nullptr);
  Pump();
  HE* second = Make(kPest, HE_FLAG_DECIDING, {{0, 2}}); // ends at once, its carriers never made
  ASSERT_NE(second, nullptr);
  const int32_t second_serial = second->serial;
  Pump();
  if (HE* s = he_FindSerial(second_serial)) {
    ASSERT_LT(s->phase, 0);
    he_RunHandler(s);
    Pump();
  }
  EXPECT_EQ(he_FindSerial(second_serial), nullptr);
  all_there();
  const int before = persons();
  gm_CurrentDate = a->next_run;
  he_RunHandler(a); // the outbreak: four carriers requested
  Pump();
  ASSERT_EQ(a->phase, 0);
  EXPECT_EQ(persons(), before + 4);
  a->phase = -1; // ended before the carriers' ids were read back
  he_RunHandler(a);
  Pump();
  all_there();
  EXPECT_EQ(persons(), before); // the carriers went, no one else
}

TEST_F(Disaster, AnInfectionThatKillsRequestsTheDeathAndAMildOneOnlyTellsTheOwner) {
  gm_GebaeudeInst* werk = Geb(kWerk, player, 0.0f);
  gm_Character* worker = Mensch(20, 0);
  worker->active = 1;
  gm_SetArbeitsplatz(worker, werk);
  HE* a = Make(kSturm, HE_FLAG_DECIDING, {{0, -1}});
  ASSERT_NE(a, nullptr);
  Allocs();
  he_IllnessHurt(a, worker, player, werk, 2, 0.0f);
  const auto dead = Allocs();
  ASSERT_EQ(dead.size(), 2u); // the owner's box, the death
  EXPECT_EQ(dead[0].first, HE_MESSAGEBOX);
  EXPECT_EQ(dead[1], std::make_pair(uint8_t(113), int32_t(worker->id)));
  he_IllnessHurt(a, worker, player, werk, 2, 900.0f);
  const auto mild = Allocs();
  ASSERT_EQ(mild.size(), 1u);
  EXPECT_EQ(mild[0].first, HE_MESSAGEBOX);
  he_Free(a);
}

} // namespace
