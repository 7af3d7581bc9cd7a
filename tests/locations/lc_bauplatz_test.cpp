// Building sites on a small scene in memory: the site table, which sites a building occupies
// (the box of 100 units), the free-site list, the nearest site, the facing of objects, the
// decorations by the details option, and the universe a search gives back.
#include "locations/lc_bauplatz.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the game's building table while a test runs; SetUp zeroes it, so the code under
// test meets no buildings but those a test places through Building.
gm_GebaeudeInst g_gebaeude[GM_MAX_GEBAEUDE];

class Sites : public ::testing::Test {
 protected:
  // Builds an empty world in order: the engine core and memory first, then the zeroed building
  // table with the game's pointer turned to it.
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    d3_ResetHooks();
    std::memset(g_gebaeude, 0, sizeof g_gebaeude);
    saved_ = lpGebaeudeINST;
    lpGebaeudeINST = g_gebaeude;
    // A middle setting as the starting point; tests that depend on the details option set their
    // own value.
    lc_GfxDetails = 1;
    next_ = 0;
  }
  void TearDown() override {
    // The table outlives the engine core, so each building lets go of its 3D object before
    // d3_StartCore clears the scene.
    for (gm_GebaeudeInst& g : g_gebaeude) gm_SetGeb3DObjekt(&g, nullptr);
    lpGebaeudeINST = saved_;
    d3_StartCore();
  }
  // The position is relative to the parent: a child at 0, 0, 1000 below a site at 1000, 0, 0
  // stands at world 1000, 0, 1000. Without a parent it is the world position.
  static d3_Object* Dummy(d3_Object* parent, const char* name, float x, float y, float z) {
    d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
    if (parent)
      d3_LinkObject(parent, o);
    else
      d3_LinkRoot(o);
    d3_SetObjectPos3f(o, x, y, z);
    return o;
  }
  // A standing building of the prototype whose 3D object is a root at the position.
  gm_GebaeudeInst* Building(int prototype, float x, float y, float z) {
    // Slots are handed out in order and not reused within a test. The increment comes before the
    // id is made, so the first building sits in slot 0 with id 1001.
    gm_GebaeudeInst* geb = &g_gebaeude[next_++];
    geb->prototype = uint8_t(prototype);
    geb->id = 1000 + next_;
    gm_SetGeb3DObjekt(geb, Dummy(nullptr, "gb_HAUS", x, y, z));
    return geb;
  }
  // Counts the free sites of a list, since an occupied site keeps its place there as a null entry.
  static int Count(d3_Object* const* list, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += list[i] != nullptr;
    return k;
  }
  gm_GebaeudeInst* saved_ = nullptr;
  int next_ = 0;
};

TEST(SiteTable, APrototypeTakesTheFirstRowThatListsIt) {
  struct Case {
    int prototype;
    const char* name;
  };
  // Prototypes 20 and 21 are neighbours in different rows, while 21 and 22 share one. An empty
  // name marks a prototype without a row; -1 and 300 lie outside the numbers 0 to 71 counted
  // below.
  const Case cases[] = {{8, "bk_BRUNNEN"},      {19, "bk_GEFAENGNIS"},  {11, "bk_HANDWERK"},    {28, "bk_HANDWERK"},
                        {41, "bk_HANDWERK"},    {35, "bk_HANDWERK"},    {20, "bk_KIRCHE_KL"},   {21, "bk_KIRCHE_GR"},
                        {22, "bk_KIRCHE_GR"},   {37, "bk_RATHAUS"},     {46, "bk_STADTWACHE"},  {53, "bk_WIRTSHAUS_GR"},
                        {4, "bk_WOHNSITZ_KL"},  {1, "bk_WOHNSITZ_KL"},  {7, "bk_WOHNSITZ_GR"},  {56, "bk_ZUNFTHAUS"},
                        {67, "bk_ZUNFTHAUS"},   {0, ""},                {29, ""},               {68, ""},
                        {71, ""},               {-1, ""},               {300, ""}};
  for (const Case& c : cases) {
    // Filled beforehand so that a miss must empty the buffer; a lookup that left it alone would
    // still read "old".
    char name[LC_BAUPLATZ_NAME] = "old";
    EXPECT_EQ(lc_GetBauplatzName(c.prototype, name), c.name[0] ? 1 : 0) << c.prototype;
    EXPECT_STREQ(name, c.name) << c.prototype;
  }
  // Every prototype 0 to 71 of the rows, counted once: 3 + 3 + 24 + 1 + 2 + 3 + 3 + 3 + 5 + 2 + 12.
  int listed = 0;
  for (int p = 0; p < 72; ++p) listed += lc_BauplatzPrefix(p) != nullptr;
  EXPECT_EQ(listed, 61);
}

TEST_F(Sites, ABuildingInsideTheBoxOfAHundredOccupiesTheSite) {
  struct Case {
    float dx, dz;
  };
  // The edge belongs to the box: 100 occupies, 101 leaves the site free. The pair 99, 99 is about
  // 140 units away in a straight line and still occupies, so each axis is measured by itself.
  const Case cases[] = {{99, 99}, {-99, 99}, {100, -100}, {101, 0}, {0, -101}, {0, 0}};
  for (const Case& c : cases) {
    SetUp();
    Dummy(nullptr, "bk_HANDWERK_1", 500, 0, 500);
    Building(41, 500 + c.dx, 0, 500 + c.dz);
    d3_Object* list[LC_BAUPLATZ_LISTE];
    // The count is 1 even when the site is taken, because occupied sites are counted too and show
    // up as null.
    ASSERT_EQ(lc_FindFreeBauplaetze("bk_HANDWERK", list, LC_BAUPLATZ_LISTE), 1);
    const bool occupied = std::fabs(c.dx) <= 100 && std::fabs(c.dz) <= 100;
    EXPECT_EQ(list[0] == nullptr, occupied) << c.dx << " " << c.dz;
    TearDown();
  }
}

// The sites come back parent before child, then the next root, and the expectations below rely on
// that order.
TEST_F(Sites, ABuildingNearTheParentOrAChildSiteOccupiesToo) {
  d3_Object* group = Dummy(nullptr, "gruppe", 0, 0, 0);
  d3_Object* site = Dummy(group, "bk_WOHNSITZ_KL_1", 1000, 0, 0);   // world 1000, 0, 0
  d3_Object* child = Dummy(site, "bk_WOHNSITZ_KL_1b", 0, 0, 1000);  // world 1000, 0, 1000
  d3_Object* other = Dummy(nullptr, "!bk_WOHNSITZ_KL_2", -3000, 0, 0); // a hidden-named site
  d3_Object* list[LC_BAUPLATZ_LISTE];
  // The child is a site of its own: three entries, all free.
  ASSERT_EQ(lc_FindFreeBauplaetze("bk_WOHNSITZ_KL", list, LC_BAUPLATZ_LISTE), 3);
  EXPECT_EQ(list[0], site);
  EXPECT_EQ(list[1], child);
  EXPECT_EQ(list[2], other);

  // 50 units from the group's origin on both axes but 950 from the first site in x, so that site
  // is taken through its parent alone.
  Building(4, 50, 0, 50); // near the parent only
  ASSERT_EQ(lc_FindFreeBauplaetze("bk_WOHNSITZ_KL", list, LC_BAUPLATZ_LISTE), 3);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(list[1], child); // its parent is the site, far from the building
  // Clears slot 0 by hand so that the next building, which goes to slot 1, is the one that
  // decides.
  g_gebaeude[0].prototype = 0;
  gm_SetGeb3DObjekt(&g_gebaeude[0], nullptr);

  // 40 units from the child site on both axes, but 960 from the first site in z: the child is
  // taken directly, its parent site through the child.
  Building(4, 1040, 0, 960); // near the child site
  // A null prefix accepts sites of every kind; here it finds the same three as the residence
  // prefix.
  ASSERT_EQ(lc_FindFreeBauplaetze(nullptr, list, LC_BAUPLATZ_LISTE), 3);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(list[2], other);
  // Another prefix finds nothing.
  EXPECT_EQ(lc_FindFreeBauplaetze("bk_RATHAUS", list, LC_BAUPLATZ_LISTE), 0);
}

TEST_F(Sites, AtMostTheListIsFilled) {
  for (int i = 0; i < 300; ++i) Dummy(nullptr, ("bk_HANDWERK_" + std::to_string(i)).c_str(), float(i) * 500, 0, 0);
  static d3_Object* list[LC_BAUPLATZ_LISTE + 8];
  // A non-null marker, so that an entry that was never written differs from one set to null for an
  // occupied site.
  for (d3_Object*& o : list) o = reinterpret_cast<d3_Object*>(1);
  // The caller offers room for 8 more than the limit and the scene has 300 sites, yet the fixed
  // limit holds. With room for 4, further down, the smaller number wins.
  EXPECT_EQ(lc_FindFreeBauplaetze(nullptr, list, LC_BAUPLATZ_LISTE + 8), LC_BAUPLATZ_LISTE);
  EXPECT_EQ(Count(list, LC_BAUPLATZ_LISTE), LC_BAUPLATZ_LISTE);
  EXPECT_EQ(list[LC_BAUPLATZ_LISTE], reinterpret_cast<d3_Object*>(1)); // nothing past the list
  d3_Object* four[4];
  EXPECT_EQ(lc_FindFreeBauplaetze(nullptr, four, 4), 4);
}

TEST_F(Sites, TheNearestSiteByDistanceBelowAHundred) {
  d3_Object* a = Dummy(nullptr, "bk_A", 0, 0, 0);
  d3_Object* b = Dummy(nullptr, "bk_B", 150, 0, 0);
  // The null entries are occupied sites, as the free-site list leaves them; the search must step
  // over them.
  d3_Object* list[4] = {nullptr, a, nullptr, b};
  struct Case {
    d3_Vec3 at;
    d3_Object* want;
  };
  // At x 80 both sites are in reach, and b wins with 70 against 80. Exactly 100 is too far, as 0,
  // 0, 100 and 250, 0, 0 show. At 72, 0, 72 each axis is below 100 from a, but the distance is
  // about 102: a radius here, not the box used for occupation.
  const Case cases[] = {{{10, 0, 0}, a},  {{80, 0, 0}, b},   {{-99.9f, 0, 0}, a}, {{0, 0, 100}, nullptr},
                        {{72, 0, 72}, nullptr}, {{250, 0, 0}, nullptr}, {{150, 50, 60}, b}};
  for (const Case& c : cases) EXPECT_EQ(lc_FindNearestBauplatz(&c.at, list, 4), c.want) << c.at.x << " " << c.at.z;
  EXPECT_EQ(lc_FindNearestBauplatz(&cases[0].at, list, 0), nullptr);
}

TEST_F(Sites, TheFacingOfTurnedObjects) {
  d3_Object* parent = Dummy(nullptr, "gruppe", 0, 0, 0);
  d3_Object* o = Dummy(parent, "bk_A", 0, 0, 0);
  // All angles lie within half a turn to either side, so the result can be compared directly
  // without wrapping.
  const float cases[] = {0.0f, 0.5f, -0.5f, 1.5707964f, 3.0f, -3.0f};
  for (float a : cases) {
    d3_SetObjectAngles3f(o, 0, a, 0);
    EXPECT_NEAR(lc_GetObjektYaw(o), a, 1e-4f) << a;
  }
  // The parent's turn adds up; a turn about x alone leaves the facing at 0.
  d3_SetObjectAngles3f(parent, 0, 1.0f, 0);
  d3_SetObjectAngles3f(o, 0, 0.5f, 0);
  EXPECT_NEAR(lc_GetObjektYaw(o), 1.5f, 1e-4f);
  // The parent's turn is taken back first, so that the tilt about x is the single rotation left.
  d3_SetObjectAngles3f(parent, 0, 0, 0);
  d3_SetObjectAngles3f(o, 0.7f, 0, 0);
  EXPECT_NEAR(lc_GetObjektYaw(o), 0.0f, 1e-4f);
}

TEST_F(Sites, TheOccupiedSiteWithEverythingBelowIt) {
  d3_Object* site = Dummy(nullptr, "!bk_HANDWERK_3", 300, 0, 300);
  d3_Object* deko = Dummy(site, "vg_BUSCH", 5, 0, 5);
  d3_Object* leaf = Dummy(deko, "vg_BLATT", 0, 1, 0);
  d3_Object* stone = Dummy(site, "stein", -5, 0, 0);
  Dummy(nullptr, "bk_HANDWERK_4", 2000, 0, 0);
  gm_GebaeudeInst* geb = Building(41, 330, 0, 270);
  // The scene was linked before this switch. The search has to find it all the same and leave
  // universe 7 current afterwards.
  d3_Hook.d3_SetUniverse(7, true);
  lc_BauplatzSuche s{};
  ASSERT_EQ(lc_GetGebaeudeBauplatz(&s, geb), 1);
  EXPECT_EQ(d3_CurrentUniverse, 7);
  // The leading "!" of the object's name is dropped in the result.
  EXPECT_STREQ(s.name, "bk_HANDWERK_3");
  // The position reported is the building's 330, not the site's 300.
  EXPECT_FLOAT_EQ(s.pos.x, 330.0f);
  ASSERT_EQ(s.count, 4);
  // Depth first with the site at the head: the leaf follows its bush before the stone. The stone
  // shows that objects without "vg_" count too.
  d3_Object* const want[] = {site, deko, leaf, stone};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.objekte[i], want[i]) << i;

  // Without a 3D object, or for a prototype of no site kind, nothing is found.
  d3_Hook.d3_SetUniverse(0, true);
  geb->prototype = 29;
  EXPECT_EQ(lc_GetGebaeudeBauplatz(&s, geb), 0);
  // Back to a prototype with a site kind, so that the missing 3D object is the sole reason for the
  // next 0.
  geb->prototype = 41;
  gm_SetGeb3DObjekt(geb, nullptr);
  EXPECT_EQ(lc_GetGebaeudeBauplatz(&s, geb), 0);
}

TEST_F(Sites, AtMostSixtyFourObjectsOfTheSiteAreListed) {
  d3_Object* site = Dummy(nullptr, "bk_HANDWERK_3", 0, 0, 0);
  // With the site itself that makes 81 candidates, more than the result can hold; the site still
  // takes entry 0.
  for (int i = 0; i < 80; ++i) Dummy(site, "vg_GRAS", float(i), 0, 0);
  gm_GebaeudeInst* geb = Building(41, 10, 0, 10);
  lc_BauplatzSuche s{};
  ASSERT_EQ(lc_GetGebaeudeBauplatz(&s, geb), 1);
  EXPECT_EQ(s.count, LC_BAUPLATZ_OBJEKTE);
  EXPECT_EQ(s.objekte[0], site);
}

TEST_F(Sites, DecorationsFollowTheDetailsOption) {
  d3_Object* site = Dummy(nullptr, "bk_WOHNSITZ_KL_1", 0, 0, 0);
  d3_Object* deko[40];
  for (int i = 0; i < 40; ++i) deko[i] = Dummy(site, "vg_BAUM", float(i), 0, 0);
  Dummy(site, "laterne", 0, 0, 0); // no decoration
  struct Case {
    uint8_t details;
    int shown; // of the first 32, which are the ones collected
  };
  // Details 0 hides all, 1 leaves a single decoration, 2 shows the 32 collected. Going back from 2
  // to 1 proves that the other 31 are hidden again.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 32}, {1, 1}};
  for (const Case& c : cases) {
    lc_GfxDetails = c.details;
    lc_ShowFreeBauplaetze();
    int shown = 0;
    for (int i = 0; i < 32; ++i) shown += deko[i]->type != D3_TYPE_HIDDEN;
    EXPECT_EQ(shown, c.shown) << int(c.details);
    // Hidden and "details above 0" must be opposites, so the one shown at setting 1 is the first
    // decoration.
    EXPECT_NE(deko[0]->type == D3_TYPE_HIDDEN, c.details > 0) << int(c.details);
    EXPECT_EQ(deko[35]->type, D3_TYPE_DUMMY) << "beyond 32: untouched";
  }
}

TEST_F(Sites, ADecorationBelowAHiddenParentIsLeftOut) {
  d3_Object* site = Dummy(nullptr, "bk_WOHNSITZ_KL_1", 0, 0, 0);
  d3_Object* tree = Dummy(site, "vg_BAUM", 0, 0, 0);
  d3_Object* twig = Dummy(tree, "vg_ZWEIG", 0, 1, 0);
  d3_Object* bush = Dummy(site, "xx_vg_BUSCH", 0, 0, 0); // "vg_" anywhere in the name
  d3_Object* list[LC_BAUPLATZ_DEKO];
  ASSERT_EQ(lc_GetBauplatzDeko(site, list), 3);
  EXPECT_EQ(list[1], twig);
  // The hidden tree stays in the list itself; its twig drops out, and the bush moves up from entry
  // 2 to entry 1.
  d3_ShowObject(tree, false);
  ASSERT_EQ(lc_GetBauplatzDeko(site, list), 2);
  EXPECT_EQ(list[0], tree);
  EXPECT_EQ(list[1], bush);
}

TEST_F(Sites, DecorationsHideWhenABuildingStandsNearAChildSite) {
  d3_Object* site = Dummy(nullptr, "bk_WOHNSITZ_KL_1", 0, 0, 0);
  d3_Object* deko = Dummy(site, "vg_BAUM", 1, 0, 0);
  Dummy(site, "!bk_WOHNSITZ_KL_1b", 0, 0, 800);
  lc_GfxDetails = 2;
  lc_ShowFreeBauplaetze();
  EXPECT_EQ(deko->type, D3_TYPE_DUMMY);
  // The hidden-named child is no reason to drop the site from the list, but its decorations go.
  Building(4, 20, 0, 790);
  lc_ShowFreeBauplaetze();
  EXPECT_EQ(deko->type, D3_TYPE_HIDDEN);
  // A building on the site itself: lc_ShowFreeBauplatz on its own hides them as well.
  d3_ShowObjectTree(deko, true);
  d3_Object* group = Dummy(nullptr, "gruppe", 5000, 0, 0);
  d3_Object* inner = Dummy(group, "bk_HANDWERK_9", 10, 0, 0);
  d3_Object* inner_deko = Dummy(inner, "vg_BUSCH", 0, 0, 0);
  // The inner site stands at world 5010, so this building is within the box of the site as well as
  // of its parent.
  Building(41, 5000, 0, 0); // near the parent
  lc_ShowFreeBauplatz(inner);
  EXPECT_EQ(inner_deko->type, D3_TYPE_HIDDEN);
}

TEST_F(Sites, PlacingOnTheGroundKeepsThePositionWithoutAFloor) {
  d3_Object* o = Dummy(nullptr, "gb_HAUS", 0, 0, 0);
  const d3_Vec3 at = {10, 20, 30};
  // The scene has no floor to stand on, so the height of 20 must survive.
  lc_PlaceOnGround(o, &at);
  EXPECT_FLOAT_EQ(o->pos.x, 10.0f);
  EXPECT_FLOAT_EQ(o->pos.y, 20.0f);
  EXPECT_FLOAT_EQ(o->pos.z, 30.0f);
  // Neither call has an expectation: the test asks that a null object or position is tolerated.
  lc_PlaceOnGround(nullptr, &at);
  lc_PlaceOnGround(o, nullptr);
}

} // namespace
