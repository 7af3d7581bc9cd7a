// The trade office's map table, the wine cellar and the collecting place: the town points made
// only where the scene has a town's dummy, the first trading post of a town, the cabinet spot
// opening the cabinet, and the pond as the collecting place's only spot that opens anything.
#include "locations/lc_handelsraum.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/locations/lc_screen_fixture.h"

using namespace lcs;

namespace {

// Holds the objects by value: pointers from object() are good until scene() fills the list again.
std::vector<d3_Object> g_scene;
std::vector<std::string> g_stock;
d3_Object* g_clicked = nullptr;
// The panels opened, in order, as the hooks below note them.
std::vector<std::string> g_opened;

// A null name gives null, which Clicks uses for a frame in which nothing is clicked.
d3_Object* object(const char* name) {
  if (!name) return nullptr;
  for (d3_Object& o : g_scene)
    if (std::strcmp(o.name, name) == 0) return &o;
  return nullptr;
}
// Answers with the scene's object of that name, or null if the scene lacks it; the two numbers
// play no part.
d3_Object* register_spot(const char* name, int32_t, int32_t) { return object(name); }
d3_Object* clicked_object() { return g_clicked; }

// Takes the place of the stock loader: it makes a plain dummy at the position, ignores parent and
// angles, and notes which stock name was asked for.
d3_Object* make_stock(d3_Object*, const d3_Vec3* pos, const d3_Vec3*, const char* name) {
  d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
  if (!o) return nullptr;
  d3_SetObjectPos(o, pos);
  d3_LinkRoot(o);
  g_stock.push_back(name);
  return o;
}

void scene(std::initializer_list<const char*> names) {
  g_scene.clear();
  g_scene.reserve(names.size());
  for (const char* n : names) {
    d3_Object o{};
    std::snprintf(o.name, sizeof o.name, "%s", n);
    g_scene.push_back(o);
  }
}

struct Handelsraum : Screens {
  void SetUp() override {
    Screens::SetUp();
    g_stock.clear();
    g_opened.clear();
    g_clicked = nullptr;
    scene({});
    // The spots and the click both come from g_scene, so the screen can match a click to its spot
    // by pointer.
    gm_Hook.RegisterStatusText = register_spot;
    gm_Hook.sv_ClickedObject = clicked_object;
    gm_Hook.lc_FangenPanel = [](gm_GebaeudeInst*, gm_ObjektInst*) {
      g_opened.push_back("catching");
      return int32_t(0);
    };
    gm_Hook.lc_Weinkeller = [](gm_GebaeudeInst*, gm_ObjektInst* cabinet) {
      // Notes whether an object was handed over, so a call without the cabinet fails the
      // comparison.
      g_opened.push_back(cabinet ? "cabinet" : "no cabinet");
      return int32_t(0);
    };
    lc_StadtpunktStock = make_stock;
  }
  void TearDown() override {
    // The stock function is a global pointer; left as it is, later tests would go on getting
    // dummies.
    lc_StadtpunktStock = d3_CreateObjectFromStock;
    Screens::TearDown();
  }
  // Runs the screen one frame per click, then closes it.
  template <typename Screen>
  void Clicks(Screen screen, gm_GebaeudeInst* geb, gm_ObjektInst* room, std::vector<const char*> clicks) {
    // Each frame takes the next click: with two entries, frames 0 and 1 click and frame 2 closes
    // the screen. An empty list would close it at once.
    size_t frame = 0;
    fm->script = [&](sv_ScreenId) {
      if (frame < clicks.size()) {
        g_clicked = object(clicks[frame++]);
      } else {
        g_clicked = nullptr;
        fm->close = 1;
      }
    };
    screen(geb, room);
  }
};

} // namespace

TEST_F(Handelsraum, TheMapTableOffersOnlyTheTownsWhoseDummiesExist) {
  d3_Hook.d3_SetUniverse(0, false);
  const char* towns[4] = {"Augsburg", "Ulm", "Koeln", "Lyon"};
  for (int i = 0; i < 4; ++i) std::snprintf(gm_Staedte[i].name, sizeof gm_Staedte[i].name, "%s", towns[i]);
  // Koeln alone gets a dummy, with its name in capitals, while the town table writes it in mixed
  // case; the two must still match.
  d3_Object* dummy = SpawnObject(D3_TYPE_DUMMY, "dummy_KOELN");
  ASSERT_NE(dummy, nullptr);
  d3_SetObjectPos3f(dummy, 120.0f, 10.0f, -40.0f);
  d3_LinkRoot(dummy);
  d3_Object* points[LC_STADTPUNKTE + 1];
  // Returns the number of points made, but the entries keep the town's index: Koeln is town 2, so
  // its point is in entry 2 and the others stay null.
  ASSERT_EQ(lc_CreateStadtpunkte(points), 1);
  EXPECT_EQ(points[1], nullptr);
  EXPECT_EQ(points[3], nullptr);
  ASSERT_NE(points[2], nullptr);
  EXPECT_STREQ(points[2]->name, "stadt_Koeln");
  EXPECT_EQ(g_stock, std::vector<std::string>{LC_STOCK_STADTPUNKT});
  EXPECT_FLOAT_EQ(points[2]->pos.x, 120.0f);
  EXPECT_FLOAT_EQ(points[2]->pos.z, -40.0f);
  EXPECT_EQ(lc_CreateStadtpunkt(""), nullptr);
  d3_KillObject(points[2]);
  d3_KillObject(dummy);
}

TEST_F(Handelsraum, ATownsTradingPostIsTheFirstOfPrototype71WithItsTownByte) {
  gm_GebaeudeInst* a = Building(kKontor, me->slot);
  gm_GebaeudeInst* b = Building(kKontor, me->slot);
  gm_GebaeudeInst* c = Building(kKontor, me->slot);
  ASSERT_TRUE(a && b && c);
  // The first four bytes of klassen_daten hold the town's number. Posts b and c both carry 2, and
  // the one made earlier must win.
  gm_SetInt32(a->klassen_daten, 0, 1);
  gm_SetInt32(b->klassen_daten, 0, 2);
  gm_SetInt32(c->klassen_daten, 0, 2);
  EXPECT_EQ(lc_FindKontor(1), a);
  EXPECT_EQ(lc_FindKontor(2), b);
  EXPECT_EQ(lc_FindKontor(3), nullptr);
}

TEST_F(Handelsraum, TheCabinetSpotOpensTheCabinet) {
  gm_GebaeudeInst* home = Building(kHaus, me->slot);
  gm_ObjektInst* cellar = Room(home, 19);
  scene({"contact_WEINSCHRANK"});
  // The first frame clicks nothing and must open nothing; the second clicks the cabinet's spot.
  Clicks(lc_ScreenWeinkeller, home, cellar, {nullptr, "contact_WEINSCHRANK"});
  EXPECT_EQ(g_opened, std::vector<std::string>{"cabinet"});
}

TEST_F(Handelsraum, InTheCollectingPlaceOnlyThePondOpensAPanel) {
  // A building of the fixture's whose rights give its owner the production bit.
  gm_GebaeudeInst* place = nullptr;
  // A building of every kind is created, even after a match, because the call stands in the if's
  // initializer; the first one with the right is kept.
  for (int k : {kWerk, kHaus, kTaverne, kKontor, kMarkt, kAmt, kRathaus, kDiebe, kKerker})
    if (gm_GebaeudeInst* b = Building(k, me->slot); !place && (gm_GetGebRechte(me->slot, b, nullptr, me) & 0x200))
      place = b;
  ASSERT_NE(place, nullptr);
  gm_ObjektInst* room = Room(place, kTischlerei);
  // All three spots exist and are clicked in turn, so a missing object cannot explain why two of
  // them open nothing.
  scene({"ob_FLIEGENGLAS", "ob_TERRARIUM", "ob_TEICH"});
  Clicks(lc_ScreenSammelstelle, place, room, {"ob_FLIEGENGLAS", "ob_TERRARIUM", "ob_TEICH"});
  EXPECT_EQ(g_opened, std::vector<std::string>{"catching"});
  // A stranger's place offers nothing.
  g_opened.clear();
  // The same prototype under another owner, so the rights are what differs from the visit before.
  gm_GebaeudeInst* theirs = Building(place->prototype, stranger);
  Clicks(lc_ScreenSammelstelle, theirs, Room(theirs, kTischlerei), {"ob_TEICH"});
  EXPECT_TRUE(g_opened.empty());
}
