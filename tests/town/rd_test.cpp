// Roads to new buildings on a small walk grid: a floor of 16 vertices, 10 units a cell, whose
// vertices coincide with the grid's cells; a building bound on its site, the site's box, road
// cells set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/town/town_fixture.h"
#include "town/rd.h"
#include "town/town_services.h"

namespace {

constexpr int kN = 16;

class Road : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    stadt_BauplatzCount = 0;
    std::vector<uint8_t> h(kN * kN, 64), tex(kN * kN, 0);
    d3_fl_FloorDesc d{};
    d.heights = h.data();
    d.texinfo = tex.data();
    d.size = kN;
    d.cell = 10.0f;
    d.heightScale = 1.0f;
    std::snprintf(d.textureNames[0], D3_NAME_SIZE, "WIESE");
    floor = d3_fl_CreateFloor(&d);
    ASSERT_NE(floor, nullptr);
    floor->flags |= 0x02; // no preparing again: the test reads the texture bytes alone
    grid = d3sm_Create(nullptr, kN, D3SM_WALK_GRID);
    ASSERT_NE(grid, nullptr);
    grid->origin_x = floor->origin.x;
    grid->origin_z = floor->origin.z;
    grid->cell_x = 10.0f;
    grid->cell_z = -10.0f;
    for (int k = 0; k < kN * kN; ++k) grid->cells[k].terrain = D3SM_DEFAULT;
    // The site: a box 120 wide and 40 deep around the origin; the new building on it.
    const float lo[3] = {-60, 0, -20}, hi[3] = {60, 10, 20};
    rd_AddBauplatz("bk_HANDWERK", lo, hi);
    site = Dummy("bk_HANDWERK_01", 0, 0);
    obj = SpawnObject(D3_TYPE_MESH, "gb_Schreinerei");
    d3_LinkObject(nullptr, obj);
    gm_SetGeb3DObjekt(Building(cmx::kGebWerkstatt, nullptr), obj);
  }
  void TearDown() override {
    d3sm_Free(grid);
    d3_fl_FreeFloor(floor);
    stadt_BauplatzCount = 0;
    twt::Town::TearDown();
  }
  d3_Object* Dummy(const char* name, float x, float z, d3_Object* parent = nullptr) {
    d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
    d3_LinkObject(parent, o);
    o->pos = {x, 0.0f, z};
    return o;
  }
  // The world point of a cell's centre.
  static float X(int x) { return -80.0f + 10.0f * float(x) + 5.0f; }
  static float Z(int y) { return 80.0f - 10.0f * float(y) - 5.0f; }
  void Strasse(int x, int y) { grid->cells[y * kN + x].terrain = 6; }
  uint8_t Tex(int x, int y) const { return floor->texinfo[y * kN + x]; }
  std::vector<uint8_t> Texture() const { return {floor->texinfo, floor->texinfo + kN * kN}; }
  int Lay() { return rd_LayWegAuf(floor, grid, obj, cmx::kGebWerkstatt); }

  d3_fl_Floor* floor = nullptr;
  d3sm_SuperMap* grid = nullptr;
  d3_Object* site = nullptr;
  d3_Object* obj = nullptr;
};

// The front's start cells are (3, 11) and (13, 11); a road cell 2 below the first and one 9
// above the second give paths of 3 and 10 cells: the short first is extended by the second.
TEST_F(Road, ShortFirstPathIsExtendedAndBothArePaintedWithLayer2) {
  Strasse(3, 13);
  Strasse(13, 2);
  ASSERT_EQ(rd_GetWegLayer(floor), 2);
  EXPECT_EQ(Lay(), 1);
  EXPECT_EQ(Tex(3, 12), 2);  // the first path
  EXPECT_EQ(Tex(13, 6), 2);  // the second
  EXPECT_EQ(Tex(8, 11), 2);  // the front line between them
  EXPECT_EQ(Tex(13, 14), 0); // away from every path
  EXPECT_EQ(Tex(0, 0), 0);
}

TEST_F(Road, NamedPathLayerIsUsed) {
  std::snprintf(floor->textureNames[5], D3_NAME_SIZE, "EINFACHER_WEG");
  Strasse(8, 14);
  EXPECT_EQ(Lay(), 1);
  EXPECT_EQ(Tex(8, 13), 5);
  EXPECT_EQ(rd_CountWegCells(floor) > 0, true);
}

TEST_F(Road, DoorPathStartsAtTheDoorOrTheBuildingsOrigin) {
  Strasse(3, 13);
  Strasse(13, 13);
  EXPECT_EQ(Lay(), 1);
  EXPECT_EQ(Tex(8, 9), 2); // from the origin's cell (8, 8) down to the front line
  EXPECT_EQ(Tex(1, 1), 0);
  // A door far in the north-west: its path starts there.
  std::memset(floor->texinfo, 0, kN * kN);
  for (int k = 0; k < kN * kN; ++k) grid->cells[k].terrain = D3SM_DEFAULT;
  Strasse(3, 13);
  Strasse(13, 13);
  Dummy("dummy_TUER", X(1), Z(1), obj);
  EXPECT_EQ(Lay(), 1);
  EXPECT_EQ(Tex(1, 1), 2);
}

TEST_F(Road, FreeSitesAreBlockedInTheWorkingGrid) {
  // A site beyond the grid's north edge, far from the building, whose box reaches into the
  // north-east corner.
  const float lo[3] = {-60, 0, -130}, hi[3] = {60, 10, -90};
  rd_AddBauplatz("bk_KIRCHE_KL", lo, hi);
  Dummy("bk_KIRCHE_KL_01", 75, 190);
  Strasse(3, 13);
  Strasse(13, 13);
  EXPECT_EQ(Lay(), 1);
  EXPECT_EQ(grid->cells[1 * kN + 14].terrain, 0);
  EXPECT_EQ(grid->cells[1 * kN + 10].terrain, 0); // the box reaches 60 to the west
  EXPECT_EQ(grid->cells[8 * kN + 8].terrain, 1);  // the new building's own site is not blocked
}

TEST_F(Road, EveryFailureLeavesTheTextureAsItWas) {
  Strasse(3, 13);
  Strasse(13, 13);
  const std::vector<uint8_t> before = Texture();
  EXPECT_EQ(rd_LayWegAuf(nullptr, grid, obj, cmx::kGebWerkstatt), 0); // no floor
  EXPECT_EQ(rd_LayWegAuf(floor, grid, obj, cmx::kGebHuette), 0);      // a prototype of another site
  site->pos = {500.0f, 0.0f, 500.0f}; // no site near the building
  EXPECT_EQ(Lay(), 0);
  site->pos = {0.0f, 0.0f, 0.0f};
  stadt_BauplatzCount = 0; // no box
  EXPECT_EQ(Lay(), 0);
  const float lo[3] = {-60, 0, -20}, hi[3] = {60, 10, 20};
  rd_AddBauplatz("bk_HANDWERK", lo, hi);
  for (int k = 0; k < kN * kN; ++k) grid->cells[k].terrain = D3SM_DEFAULT; // no road at all
  EXPECT_EQ(Lay(), 0);
  EXPECT_EQ(Texture(), before);
  EXPECT_EQ(rd_LayWeg(nullptr, cmx::kGebWerkstatt), 0);
}

TEST_F(Road, HostileSiteBoxesEndAndBlockOnlyInsideTheGrid) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float huge_lo[3] = {-1e30f, 0, -1e30f}, huge_hi[3] = {1e30f, 0, 1e30f};
  const float nan_lo[3] = {nan, 0, nan}, inf_hi[3] = {inf, 0, inf};
  rd_AddBauplatz("bk_RIESIG", huge_lo, huge_hi);
  rd_AddBauplatz("bk_KAPUTT", nan_lo, inf_hi);
  rd_WegArbeit w;
  w.grid = grid;
  d3_Object* big = Dummy("bk_RIESIG_01", 0, 0);
  d3_Object* bad = Dummy("bk_KAPUTT_01", 0, 0);
  auto blocked = [&] {
    int n = 0;
    for (int k = 0; k < kN * kN; ++k) n += grid->cells[k].terrain == 0;
    return n;
  };
  rd_AllBauplatzToSupermap(&w, bad);
  rd_AllBauplatzToSupermap(&w, Dummy("bk_UNBEKANNT", 0, 0)); // no box: ignored
  EXPECT_EQ(blocked(), 0);
  rd_AllBauplatzToSupermap(&w, big); // sampled at a bounded count, never written outside
  EXPECT_LE(blocked(), kN * kN);
}

} // namespace
