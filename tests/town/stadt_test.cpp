// The town model on a recording command stream: the census and its inhabitants, growth
// through the day, the districts' crime levels on a walk grid of our own, the statistics
// history and the disaster trigger, with hostile census and trigger records.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <cstring>
#include <limits>
#include <vector>

#include "actions/he_types.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/res_writer.h"
#include "tests/town/town_fixture.h"
#include "town/gs.h"
#include "town/stadt.h"

namespace {

constexpr uint8_t kZensus = 65, kTrigger = 86, kAlloc = 28;
constexpr uint8_t kLaw = 20; // a criminal law with penalty points

class Model : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    stadt_InitStadt();
    gm_CurrentDate = {1, 8, 0, 0};
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  }
  void TearDown() override {
    d3_Universes[0].walk_grid = nullptr;
    stadt_InitStadt();
    gm_CurrentDate = {};
    main_GameMode = 0;
    twt::Town::TearDown();
  }
  // A flat walk grid of side n, 100 units a square, from the origin.
  void Grid(int32_t n) {
    heights.assign(size_t(n) * size_t(n), 0);
    map = {};
    map.n = n;
    map.cell_x = map.cell_z = 100.0f;
    map.height_scale = 1.0f;
    map.heights = heights.data();
    d3_Universes[0].walk_grid = &map;
  }
  // A building standing in grid square (gx, gz).
  gm_GebaeudeInst* At(int prototype, gm_Character* op, int32_t gx, int32_t gz) {
    gm_GebaeudeInst* g = Building(prototype, op);
    objects.emplace_back();
    d3_Object& o = objects.back();
    std::memset(&o, 0, sizeof o);
    o.pos = {float(gx) * 100.0f + 50.0f, 0.0f, float(gz) * 100.0f + 50.0f};
    gm_SetGeb3DObjekt(g, &o);
    placed.push_back(g);
    return g;
  }
  void Unplace() {
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr);
    placed.clear();
  }
  static stadt_Zensus Census() {
    stadt_Zensus z;
    stadt_GetZensus(&z);
    return z;
  }
  static std::vector<uint8_t> Block(float possible, float actual, float growth, gm_Date date) {
    stadt_Zensus z{};
    z.moeglicheEinwohner = possible;
    z.einwohner = actual;
    std::vector<uint8_t> b(TOWN_ZENSUS_BLOCK);
    std::memcpy(b.data(), &z, sizeof z);
    std::memcpy(b.data() + TOWN_ZENSUS_ZUWACHS, &growth, 4);
    std::memcpy(b.data() + TOWN_ZENSUS_DATUM, &date, sizeof date);
    return b;
  }
  d3sm_SuperMap map{};
  std::vector<uint8_t> heights;
  std::deque<d3_Object> objects; // stable addresses for the buildings' objects
  std::vector<gm_GebaeudeInst*> placed;
};

TEST_F(Model, TheCensusCountsPeopleHomesJobsAndKeepsAnEmptyTownFinite) {
  stadt_Zensus z;
  ASSERT_EQ(stadt_CalcZensus(&z), 1);
  EXPECT_EQ(z.personen, 0);
  EXPECT_EQ(z.wohnplaetze, 16); // never below twice a hut's places
  EXPECT_EQ(z.moeglicheEinwohner, 0.0f);
  for (float v : {z.arbeitslosenQuote, z.obdachlosenQuote, z.kriminalitaet, z.stadtIndex, z.steuerWert})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(z.arbeitslosenQuote, 0.0f);

  gm_Character* master = Living(1, 2);
  gm_GebaeudeInst* hut = Building(cmx::kGebHuette, master);
  gm_GebaeudeInst* shop = Building(cmx::kGebWerkstatt, master);
  for (uint16_t s : {2, 3}) {
    gm_Character* p = Living(s, 0);
    gm_SetWohnsitz(p, hut);
    if (s == 2) gm_SetArbeitsplatz(p, shop);
  }
  ASSERT_EQ(stadt_CalcZensus(&z), 1);
  EXPECT_EQ(z.personen, 2); // kinds 0 and 1 only
  EXPECT_EQ(z.wohnplaetze, 16);
  EXPECT_EQ(z.zensussumme, 3);
  EXPECT_FLOAT_EQ(z.arbeitslosenQuote, 0.5f);
  EXPECT_FLOAT_EQ(z.obdachlosenQuote, 0.0f);
  // Without levels the level ratios count 0; with them, both weigh in.
  EXPECT_FLOAT_EQ(z.moeglicheEinwohner, 2.0f / 16.0f * 80.0f * 0.5f);
  gm_GebaeudeProt* h = gm_GebProt(cmx::kGebHuette);
  gm_GebaeudeProt* w = gm_GebProt(cmx::kGebWerkstatt);
  h->level = 1, h->max_level = 3;
  w->level = 2, w->max_level = 4;
  ASSERT_EQ(stadt_CalcZensus(&z), 1);
  EXPECT_FLOAT_EQ(z.moeglicheEinwohner, 2.0f / 16.0f * 80.0f * (3.0f / 7.0f * 0.5f + 0.5f));
}

TEST_F(Model, TheFirstCensusTakesNinetyFivePercentThenThePossibleFigureMovesHalfWay) {
  gm_Character* master = Living(1, 2);
  gm_GebaeudeInst* hut = Building(cmx::kGebHuette, master);
  for (uint16_t s = 2; s < 10; ++s) gm_SetWohnsitz(Living(s, 0), hut);
  ASSERT_GE(stadt_SendZensus(), 0);
  Drain();
  ASSERT_EQ(Of(kZensus).size(), 1u);
  const float first = stadt_MoeglicheEinwohner;
  ASSERT_GT(first, 0.0f);
  EXPECT_FLOAT_EQ(stadt_Einwohner, 0.95f * first);
  EXPECT_FLOAT_EQ(Census().einwohner, stadt_Einwohner);
  EXPECT_GT(stadt_EinwohnerZuwachs, 0.0f);
  // Twice the people: the possible figure goes half way, the actual one waits for the clock.
  for (uint16_t s = 10; s < 18; ++s) gm_SetWohnsitz(Living(s, 0), hut);
  stadt_Zensus now;
  stadt_CalcZensus(&now);
  const float actual = stadt_Einwohner;
  stadt_SendZensus();
  Drain();
  EXPECT_FLOAT_EQ(stadt_MoeglicheEinwohner, first + (now.moeglicheEinwohner - first) * 0.5f);
  EXPECT_FLOAT_EQ(stadt_Einwohner, actual);
}

TEST_F(Model, InhabitantsGrowByDayOnlyAndNeverBelowAQuarter) {
  struct Case {
    const char* what;
    float actual, growth;
    gm_Date from, to;
    float want;
  } cases[] = {
      {"by day: every minute counts", 500.0f, 1.0f, {1, 8, 0, 0}, {1, 9, 30, 0}, 590.0f},
      {"at night nothing moves", 500.0f, 1.0f, {1, 20, 30, 0}, {1, 22, 0, 0}, 500.0f},
      {"the first update after 7:00 adds the night", 500.0f, 1.0f, {1, 21, 0, 0}, {2, 7, 0, 0}, 1100.0f},
      {"a falling figure stops at a quarter", 300.0f, -1.0f, {1, 8, 0, 0}, {1, 10, 0, 0}, 250.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stadt_MoeglicheEinwohner = 1000.0f;
    stadt_Einwohner = c.actual;
    stadt_EinwohnerZuwachs = c.growth;
    stadt_EinwohnerDatum = c.from;
    gm_CurrentDate = c.to;
    stadt_UpdateEinwohner();
    EXPECT_FLOAT_EQ(stadt_Einwohner, c.want);
  }
}

TEST_F(Model, ACrimeRaisesItsDistrictAndTheNeighboursWithinTheGrid) {
  Grid(20); // 20 / 8 = 2 squares a district; the last four squares fall into district 7
  struct Case {
    int32_t gx, gz;
    int32_t x, y;
    int raised; // cells whose neighbourhood level rose
  } cases[] = {{0, 0, 0, 0, 4}, {5, 7, 2, 3, 9}, {19, 19, 7, 7, 4}, {19, 0, 7, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gx * 100 + c.gz);
    std::memset(Bezirk, 0, sizeof Bezirk);
    gm_GebaeudeInst* g = At(cmx::kGebWerkstatt, nullptr, c.gx, c.gz);
    int32_t x = -1, y = -1;
    stadt_AddKriminalitaet(g->id, kLaw, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    int32_t p[TOWN_GESETZ_WORTE];
    gs_GetGesetz(kLaw, p);
    ASSERT_NE(p[3], 0);
    int raised = 0;
    for (auto& row : Bezirk)
      for (stadt_Bezirk& b : row) raised += b.wert == p[3];
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(Bezirk[c.x][c.y].kriminalitaet, p[3]);
    stadt_SubKriminalitaet(g->id, kLaw);
    for (auto& row : Bezirk)
      for (stadt_Bezirk& b : row) EXPECT_EQ(b.wert, 0);
  }
  // Without a 3D object, or outside the grid, nothing changes.
  std::memset(Bezirk, 0, sizeof Bezirk);
  gm_GebaeudeInst* loose = Building(cmx::kGebWerkstatt, nullptr);
  gm_GebaeudeInst* far = At(cmx::kGebWerkstatt, nullptr, 40, 40);
  for (gm_GebaeudeInst* g : {loose, far}) stadt_AddKriminalitaet(g->id, kLaw, nullptr, nullptr);
  for (auto& row : Bezirk)
    for (stadt_Bezirk& b : row) EXPECT_EQ(b.wert, 0);
  // The district figures count the buildings standing in each.
  stadt_CalcBezirkWerte();
  int counted = 0;
  for (auto& row : Bezirk)
    for (stadt_Bezirk& b : row) counted += b.gebaeude;
  EXPECT_EQ(counted, 4);
  // The random picks draw from this machine's own stream.
  const uint32_t shared = rnd_GetState();
  gm_Character* visitor = Living(5, 0);
  gm_SetArbeitsplatz(visitor, placed[0]);
  EXPECT_NE(gm_FindGebaeude(stadt_GetRandomGebaeude(visitor)), nullptr); // his workplace at least
  d3_Vec3 pos{};
  EXPECT_EQ(stadt_RandomPosInBezirk(7, 7, &pos), 1);
  EXPECT_EQ(rnd_GetState(), shared);
  Unplace();
}

TEST_F(Model, TheHistoryKeepsSixteenRoundsOldestFirst) {
  for (int r = 0; r < 20; ++r) {
    stadt_Einwohner = float(100 + r);
    stadt_ShiftStatistik();
  }
  EXPECT_EQ(stadt_State.eintraege[15][0], 119);
  EXPECT_EQ(stadt_State.eintraege[0][0], 104);
}

TEST_F(Model, ACensusNoMachineCouldSendChangesNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool taken;
  } cases[] = {
      {"a sound one", Block(400.0f, 380.0f, 0.01f, {2, 8, 0, 0}), true},
      {"negative inhabitants", Block(400.0f, -1.0f, 0.01f, {2, 8, 0, 0}), false},
      {"possible not a number", Block(nan, 380.0f, 0.01f, {2, 8, 0, 0}), false},
      {"endless growth", Block(400.0f, 380.0f, inf, {2, 8, 0, 0}), false},
      {"no game date", Block(400.0f, 380.0f, 0.01f, {2, 30, 0, 0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stadt_Einwohner = stadt_MoeglicheEinwohner = 7.0f;
    cm_RequestStadtStatistik(c.block.data());
    Drain();
    EXPECT_EQ(stadt_Einwohner, c.taken ? 380.0f : 7.0f);
    EXPECT_EQ(stadt_MoeglicheEinwohner, c.taken ? 400.0f : 7.0f);
  }
}

TEST_F(Model, TheTriggerStartsAStormFirstAndWaitsWhileADisasterRuns) {
  const uint32_t shared = rnd_GetState();
  stadt_KatastrophenStep(0); // set up: difficulty 0 gives threshold 0
  Drain();
  stadt_Trigger t;
  stadt_GetKatastrophenTrigger(&t);
  ASSERT_EQ(t.status, 1); // the "init" record is taken
  EXPECT_EQ(t.schwelle, 0.0f);
  stadt_KatastrophenStep(0);
  Drain();
  stadt_GetKatastrophenTrigger(&t);
  EXPECT_EQ(t.ereignis, 3);
  EXPECT_EQ(t.anzahl, 1);
  EXPECT_EQ(t.stufe, 3);
  std::vector<twt::Sent> allocs = Of(kAlloc);
  ASSERT_EQ(allocs.size(), 1u);
  EXPECT_EQ(allocs[0].data[4], 80); // the request's type: the storm
  EXPECT_EQ(rnd_GetState(), shared); // the trigger draws from this machine's own stream
  // No storm's action is left in this model (where an earlier test of the process registered
  // the action types, the storm's action was made: it has run its course): the pressure
  // starts again.
  he_FreeAll();
  const size_t before = Of(kTrigger).size();
  stadt_KatastrophenStep(0);
  Drain();
  stadt_GetKatastrophenTrigger(&t);
  EXPECT_EQ(t.ereignis, 0);
  EXPECT_EQ(t.stand, 0.0f);
  EXPECT_EQ(Of(kTrigger).size(), before + 1);
}

TEST_F(Model, EachPreviousDisasterPicksTheNextFromItsTable) {
  struct Case {
    int32_t stufe, draw, next;
  } const kCases[] = {
      {0, 9, 3},  {1, 0, 1},  {1, 1, 1},  {1, 2, 2},  {1, 8, 2},  {1, 9, 3},  {1, 15, 3},
      {2, 6, 1},  {2, 7, 2},  {2, 8, 2},  {2, 9, 3},  {3, 6, 1},  {3, 7, 2},  {3, 13, 2},
      {3, 14, 3}, {3, 15, 3}, {2, 16, 3}, {1, -1, 3},
  };
  for (const Case& c : kCases) EXPECT_EQ(stadt_KatastrophenArt(c.stufe, c.draw), c.next) << c.stufe << " " << c.draw;
}

// The census's smoothed possible inhabitants once one exists; the market block's figure before.
TEST_F(Model, TheCensusInhabitantsComeFromTheMarketUntilTheFirstCensus) {
  gm_Maerkte[0].einwohner = 1234;
  EXPECT_EQ(stadt_GetZensusEinwohner(), 1234);
  cm_RequestStadtStatistik(Block(400.5f, 380.0f, 0.01f, {2, 8, 0, 0}).data());
  Drain();
  EXPECT_EQ(stadt_GetZensusEinwohner(), 400); // the possible figure, smoothed census by census
}

// The quarterly report: from round 8 every fourth round, each human head one box of the
// verdict and one of the worst figure; none at rounds 4 and 9.
TEST_F(Model, TheQuarterlyReportComesFromRoundEightEveryFourthRound) {
  // The report's texts, 6146 to 6181, each its own id.
  const std::string dir = ftree_MakeTemp("stadt_report");
  ASSERT_TRUE(ftree_MakeDirs(dir + "/textbin_german"));
  std::vector<std::string> lines;
  for (int32_t id = 6146; id <= 6181; ++id) lines.push_back("t" + std::to_string(id) + " ");
  std::vector<resw_Text> texts;
  for (const std::string& l : lines) texts.push_back({"", 255, l});
  ASSERT_TRUE(resw_WriteFile((dir + "/textbin_german/report.res").c_str(), resw_Build(6146, texts)));
  ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  txt_Reset();
  ASSERT_EQ(txt_LoadTextFile("report"), 1);
  txt_EngineOpen = true;
  struct Unload {
    std::string dir;
    ~Unload() {
      txt_Reset();
      vfs_exit(0);
      ftree_Remove(dir);
    }
  } unload{dir};
  gm_Character* head = Living(5, 6);
  ASSERT_NE(head, nullptr);
  struct Case {
    int32_t round;
    size_t boxes;
  } const kCases[] = {{4, 0}, {8, 2}, {9, 0}, {12, 2}};
  for (auto& row : stadt_State.eintraege) {
    const float f[4] = {0.1f, 0.6f, 0.1f, 0.7f}; // jobless, crime, homeless, town index
    std::memcpy(&row[1], f, sizeof f);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.round);
    gm_CurrentDate = {c.round, 8, 0, 0};
    const size_t before = Of(kAlloc).size();
    cm_RequestStadtStatistik(Block(400.0f, 380.0f, 0.01f, gm_CurrentDate).data());
    Drain();
    EXPECT_EQ(Of(kAlloc).size() - before, c.boxes);
  }
}

TEST_F(Model, TheTriggerCommandTakesItsFourCodesOnly) {
  struct Case {
    const char* what;
    uint32_t code;
    int32_t status_after;
    bool done;
  } cases[] = {
      {"off", cm_FourCC("dsbl"), 0, true},
      {"on", cm_FourCC("enbl"), 1, true},
      {"set", cm_FourCC("set "), 5, true},
      {"an unknown code", cm_FourCC("boom"), 5, false},
      {"the code at the record's start", 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t rec[STADT_TRIGGER_RECORD] = {};
    const int32_t five = 5;
    std::memcpy(rec, &five, 4);
    std::memcpy(rec + STADT_TRIGGER_CODE, &c.code, 4);
    if (c.code == 0) {
      const uint32_t set = cm_FourCC("set ");
      std::memcpy(rec, &set, 4);
    }
    const int32_t slot = cm_RequestSetTrigger(rec);
    Drain();
    EXPECT_EQ(cm_GetRequestState(slot), c.done ? CM_STATE_DONE : CM_STATE_FAILED);
    stadt_Trigger t;
    stadt_GetKatastrophenTrigger(&t);
    EXPECT_EQ(t.status, c.status_after);
  }
}

} // namespace
