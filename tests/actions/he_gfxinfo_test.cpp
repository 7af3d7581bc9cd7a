// The 3D state icons, against a recording stand-in of the 3D operations.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actions/he_gfxinfo.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_types.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/actions/he_world.h"

namespace {

using namespace hew;

// The parent stands at height 7 with its top at 50 and an icon is 10 high, so Circle expects an
// icon's centre at 50 + 10 / 2 = 55; the 7 must not enter the result.
constexpr float kX = 1000.0f, kZ = 2000.0f, kTop = 50.0f, kHeight = 10.0f;

// The operations below are plain functions without a context argument, so what they record and
// report lives in this one global. used only grows: a destroyed icon's record is not handed out
// again, which limits a test to 16 creations and keeps the object addresses distinct.
struct Fake {
  d3_Object parents[4];
  d3_Object icons[16];
  int used = 0;
  std::map<const d3_Object*, d3_Vec3> at;
  std::set<const d3_Object*> alive;
  std::vector<std::string> models;
  int destroyed = 0;
  bool enabled = true;
  bool geometry = true;
  std::map<int32_t, d3_Object*> buildings; // id -> parent
} fake;

d3_Object* create(const char* model, const d3_Vec3*) {
  if (!fake.geometry || fake.used == 16) return nullptr;
  fake.models.push_back(model);
  return &fake.icons[fake.used++];
}
void destroy(d3_Object* o) {
  ++fake.destroyed;
  // Forgetting the position makes at() in Circle throw if a slot still holds a destroyed object.
  fake.at.erase(o);
}
void place(d3_Object* o, const d3_Vec3* p) { fake.at[o] = *p; }
void where(d3_Object*, d3_Vec3* pos, float* top) {
  *pos = {kX, 7.0f, kZ};
  *top = kTop;
}
float height(d3_Object*) { return kHeight; }
bool alive(d3_Object* o) { return fake.alive.count(o) > 0; }
d3_Object* named(const char*) { return nullptr; }
d3_Object* building(const gm_GebaeudeInst* g) {
  const int32_t id = g->id;
  auto it = fake.buildings.find(id);
  return it == fake.buildings.end() ? nullptr : it->second;
}
int32_t enter() { return 0; }
void leave(int32_t) {}
bool enabled() { return fake.enabled; }
bool no() { return false; }

class Icons : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    // Rebuilding in place drops the counters, switches and positions of the preceding test while
    // the address of fake stays the same.
    fake.~Fake();
    new (&fake) Fake();
    he_Gfx = {create, destroy, place, where, height, alive, named, building, enter, leave, enabled, no};
    he_Register(HE_GEB_VERKAUFEN, keep, keep);
    house = gm_CreateGebaeude(evt::kBank, player->slot);
    ASSERT_NE(house, nullptr);
    const int32_t id = house->id;
    fake.buildings[id] = &fake.parents[0];
    // The parent needs both entries: buildings finds it, alive says that it is still in the scene.
    // A test can clear alive alone to make it vanish.
    fake.alive.insert(&fake.parents[0]);
  }
  void TearDown() override {
    // The icons are given back while the fake destroy is still installed, so this has to come
    // before the operations are reset.
    for (int32_t i = 0; i < HE_GFX_SLOTS; ++i) he_FreeGfxInfo(i);
    he_ResetGfxOps();
    World::TearDown();
  }
  // An action of type 27 (a building for sale) on the house, asked for its icon.
  HE* ForSale() {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = HE_GEB_VERKAUFEN;
    r.flags = HE_FLAG_RESTRICTED;
    r.person_id = -1;
    // The building id fills the first four data bytes; a request that leaves them zero gets no
    // icon.
    memcpy(r.data, &house->id, 4);
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    he_UpdateGfxInfo(a);
    return a;
  }
  // Angles in degrees of the house's icons, in slot order, and their distance.
  static std::vector<std::pair<int, float>> Circle() {
    std::vector<std::pair<int, float>> out;
    for (const he_GfxInfo& s : he_GfxInfos) {
      if (!s.object) continue;
      const d3_Vec3& p = fake.at.at(s.object);
      EXPECT_FLOAT_EQ(p.y, kTop + kHeight / 2);
      float dx = p.x - kX, dz = p.z - kZ;
      float r = std::sqrt(dx * dx + dz * dz);
      // With dx as the first argument, 0 degrees points along +z and 90 along +x. atan2 gives -180
      // to 180, so the third of three icons comes out as -120 and is folded to 240. At the centre
      // the angle means nothing and is set to 0.
      int deg = r < 0.01f ? 0 : (int(std::lround(std::atan2(dx, dz) * 180.0 / M_PI)) + 360) % 360;
      out.push_back({deg, r});
    }
    return out;
  }
  gm_GebaeudeInst* house = nullptr;
};

using Ring = std::vector<std::pair<int, float>>;

TEST_F(Icons, IconsOfOneBuildingStandInACircle) {
  HE* a = ForSale();
  EXPECT_EQ(Circle(), (Ring{{0, 0.0f}})); // one: on the axis
  HE* b = ForSale();
  HE* c = ForSale();
  EXPECT_EQ(fake.models, (std::vector<std::string>{"he_muenze", "he_muenze", "he_muenze"}));
  // Three icons share the circle at steps of 360 / 3 = 120 degrees, so the first one has left the
  // axis for the radius.
  Ring three = Circle();
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].first, 0);
  EXPECT_EQ(three[1].first, 120);
  EXPECT_EQ(three[2].first, 240);
  for (const auto& [deg, r] : three) EXPECT_NEAR(r, HE_GFX_RADIUS, 0.01);
  he_Free(b);
  // This step drops the icon of the freed action and spreads the two that remain anew, now 360 / 2
  // = 180 degrees apart.
  he_CheckGfxInfos();
  Ring two = Circle();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, 0);
  EXPECT_EQ(two[1].first, 180);
  EXPECT_EQ(fake.destroyed, 1);
  he_UpdateGfxInfo(a); // has one: nothing new
  EXPECT_EQ(fake.models.size(), 3u);
  (void)c;
}

TEST_F(Icons, TheOptionOffRemovesEveryIconAtTheNextStep) {
  HE* a = ForSale();
  ForSale();
  fake.enabled = false;
  he_CheckGfxInfos();
  EXPECT_EQ(fake.destroyed, 2);
  EXPECT_TRUE(Circle().empty());
  EXPECT_EQ(a->icon, -1);
  // While the option is off a direct request must fail too, or icons would return between two
  // steps.
  he_UpdateGfxInfo(a);
  EXPECT_EQ(a->icon, -1);
  fake.enabled = true;
  he_UpdateGfxInfo(a);
  EXPECT_GE(a->icon, 0);
}

TEST_F(Icons, AReusedRecordWithAnotherSerialLosesTheOldIcon) {
  HE* a = ForSale();
  int32_t slot = he_SlotOf(a);
  ASSERT_GE(a->icon, 0);
  he_Free(a);
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = HE_GEB_VERKAUFEN;
  r.flags = HE_FLAG_RESTRICTED;
  r.person_id = -1;
  HE* b = he_Create(&r); // no building: it shows nothing
  // The case arises only if the new action lands in the freed record, so the test stops here
  // otherwise.
  ASSERT_EQ(he_SlotOf(b), slot);
  he_CheckGfxInfos();
  EXPECT_EQ(fake.destroyed, 1);
  EXPECT_EQ(b->icon, -1);
  EXPECT_TRUE(Circle().empty());
}

TEST_F(Icons, NoGeometryOrNoParentMakesNoIcon) {
  fake.geometry = false;
  HE* a = ForSale();
  EXPECT_EQ(a->icon, -1);
  fake.geometry = true;
  fake.alive.clear(); // the parent has left the scene
  he_UpdateGfxInfo(a);
  EXPECT_EQ(a->icon, -1);
  // The first attempt fails in create before the name is noted; in the second, create would have
  // noted it, so the missing parent must be noticed earlier.
  EXPECT_TRUE(fake.models.empty());
}

TEST_F(Icons, OnlyTheTypesThatShowOneGetAnIcon) {
  struct Case {
    uint8_t type;
    int32_t offset; // where the building id goes, -1 the owner
    const char* model;
  } cases[] = {{2, -1, "he_plus_hammer"}, {26, 36, "he_schlaege"}, {28, 0, "he_hammer_gold"},
               {30, 0, "he_saege_hammer_gold"}, {31, 0, "he_plus_hammer"}, {3, 0, nullptr}, {33, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    HE a{};
    a.type = c.type;
    // The id is put in one place only, with the owner at -1 when it goes into the data, so a
    // lookup in the wrong place finds no parent. Types 3 and 33 carry a valid id and must still be
    // refused.
    a.owner = c.offset < 0 ? house->id : -1;
    if (c.offset >= 0) he_SetData32(&a, c.offset, house->id);
    const char* model = nullptr;
    d3_Object* parent = nullptr;
    EXPECT_EQ(he_GfxInfoFor(&a, &model, &parent), c.model != nullptr);
    if (c.model) {
      EXPECT_STREQ(model, c.model);
      EXPECT_EQ(parent, &fake.parents[0]);
    }
  }
}

// In the fixture: the animation takes memory of the started memory module.
TEST_F(Icons, AnIconTakesItsColourFrozenAndTurnsForGood) {
  // Two triangles share points 1 and 2; all four points must end with the same colour, however
  // many polygons use them.
  d3_DrawPoint points[4] = {};
  for (d3_DrawPoint& p : points) p.colour = p.lit = 0x80FFFFFFu; // lit white, half see-through
  d3_DrawPoly polys[2] = {};
  polys[0].p[0] = &points[0], polys[0].p[1] = &points[1], polys[0].p[2] = &points[2];
  polys[1].p[0] = &points[1], polys[1].p[1] = &points[2], polys[1].p[2] = &points[3];
  d3_LOD lod{};
  lod.points = points;
  lod.polys = polys;
  lod.point_count = lod.poly_count = 2;
  d3_Object o{};
  o.type = D3_TYPE_MESH;
  o.lod = &lod;
  o.angles = {0.0f, 0.5f, 0.0f};
  he_SetUpGfxObject(&o);
  for (const d3_DrawPoint& p : points) {
    // White becomes C0A080 while the upper byte 0x80 stays, the same 128 expected as the LOD's
    // transparency.
    EXPECT_EQ(p.colour, 0x80C0A080u);
    EXPECT_EQ(p.lit, 0x80C0A080u);
  }
  EXPECT_EQ(o.flags_c & 0x0e, 0x0e); // carried, and the lighting frozen
  EXPECT_EQ(lod.transparency, 128u);
  ASSERT_NE(o.anim, nullptr);
  ASSERT_EQ(o.anim->count, 2);
  EXPECT_TRUE(o.anim->flags.has2(D3_AF_PLAYING));
  EXPECT_FALSE(o.anim->flags.has1(D3_AF_HOLD)); // it never stops
  EXPECT_EQ(o.anim->flags.loops(), 0);
  EXPECT_EQ(o.anim->keys[0].duration, int32_t(HE_GFX_TURN_TIME) * 3); // in clock ticks
  // 64 pi is 32 whole turns, so the last key shows the icon as the first does and the repeat has
  // no visible jump.
  EXPECT_FLOAT_EQ(o.anim->keys[1].angles[1], float(64 * M_PI));
  EXPECT_FLOAT_EQ(o.anim->keys[1].angles[0], 0.0f);
  EXPECT_FLOAT_EQ(o.anim->base_angles.y, 0.5f); // about its own heading
  // The object lives on the stack, so its animation is released by hand while the memory module is
  // still running.
  d3_FreeObjAnim(&o);
}

} // namespace
