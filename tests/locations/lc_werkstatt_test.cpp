// The workshop screens: the spot tables, what each rights word, tutorial gate and object
// tree registers, where a click goes, and the purchase spot for visitors.
#include "locations/lc_werkstatt.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_types.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/locations/lc_screen_fixture.h"

using namespace lcs;

namespace {

// The scene: the objects a test puts in it; a registration answers the object or null.
std::vector<d3_Object> g_scene;
// Names in the order they were asked for, including those the scene has no object for.
std::vector<std::string> g_registered;
// Stays set until a test changes it, so every later registration pass sees the same click.
d3_Object* g_clicked = nullptr;
int32_t g_gate_denied = 0; // a gate that the tutorial refuses, 0 none
// The targets opened, in order; the stubs below write here instead of opening a panel.
std::vector<std::string> g_opened;

// The pointer leads into g_scene and holds only until the next call of scene(), which rebuilds the
// vector.
d3_Object* object(const char* name) {
  for (d3_Object& o : g_scene)
    if (std::strcmp(o.name, name) == 0) return &o;
  return nullptr;
}
// The name is noted before the lookup, so a spot without an object is recorded too and answers
// null.
d3_Object* register_spot(const char* name, int32_t, int32_t) {
  g_registered.push_back(name);
  return object(name);
}
d3_Object* clicked_object() { return g_clicked; }
// With g_gate_denied at 0 this refuses gate 0. The carpentry's spots, which carry gate 0, are
// registered all the same, so a spot with gate 0 must not depend on this answer.
int32_t gate(int32_t g) { return g == g_gate_denied ? 0 : 1; }
int32_t opened_purchase(gm_GebaeudeInst*) {
  g_opened.push_back("purchase");
  return 0;
}
int32_t opened_storage(gm_GebaeudeInst*, gm_ObjektInst*) {
  g_opened.push_back("storage");
  return 0;
}
// The object's name is recorded as well, to show which one the screen passed on.
void opened_book(gm_GebaeudeInst*, const char* obj) { g_opened.push_back(std::string("book ") + obj); }
void opened_certificate(gm_GebaeudeInst*) { g_opened.push_back("certificate"); }

// Replaces the whole scene. Pointers from object() taken earlier, g_clicked among them, must be
// fetched again afterwards.
void scene(const std::vector<const char*>& names) {
  g_scene.clear();
  g_scene.reserve(names.size());
  for (const char* n : names) {
    // Everything but the name is zero; a longer name would be cut to the field.
    d3_Object o{};
    std::snprintf(o.name, sizeof o.name, "%s", n);
    g_scene.push_back(o);
  }
}

// The carpentry's five spots and a purchase object, which is not in the workshop's own table.
const char* const kTischlerSzene[] = {"contact_PRODUKTION_TISCHLER", "contact_LAGER", "contact_TRANSPORT",
                                      "ob_MEISTERBRIEF", "ob_PERSONALBUCH", "contact_EINKAUF_HOLZ"};

struct Werkstatt : Screens {
  void SetUp() override {
    // The base fixture comes first, so that the hooks set below are the ones in force when the
    // test starts.
    Screens::SetUp();
    // These are globals that outlive a test, so each one starts from empty lists, no click and no
    // refused gate.
    g_registered.clear();
    g_opened.clear();
    g_clicked = nullptr;
    g_gate_denied = 0;
    scene({});
    gm_Hook.RegisterStatusText = register_spot;
    gm_Hook.sv_ClickedObject = clicked_object;
    gm_Hook.FTIsContactAllowed = gate;
    gm_Hook.ob_OpenTransportLager = opened_purchase;
    gm_Hook.ob_Lageroptionen = opened_storage;
    gm_Hook.ob_OpenPersonalbuch = opened_book;
    gm_Hook.ob_OpenMeisterbrief = opened_certificate;
  }
};

} // namespace

// The order of the spots counts as well as their names: it is the order of registration, and a
// click is reported as an index into it.
TEST(WerkTables, SpotsOfTheWorkshops) {
  struct Row {
    int raum;
    const char* name;
    std::vector<std::string> spots;
  } want[] = {
      {116,
       "lc_ScreenSchmiede",
       {"contact_PRODUKTION_SCHMIEDEN", "ob_MEISTERBRIEF", "contact_LAGER", "contact_TRANSPORT", "ob_PERSONALBUCH"}},
      {133,
       "lc_ScreenTischlerei",
       {"contact_PRODUKTION_TISCHLER", "contact_LAGER", "contact_TRANSPORT", "ob_MEISTERBRIEF", "ob_PERSONALBUCH"}},
      {155,
       "lc_ScreenSteinmetz",
       {"contact_PRODUKTION_STEINMETZ", "ob_MEISTERBRIEF", "contact_LAGER", "contact_TRANSPORT", "ob_PERSONALBUCH"}},
      {207,
       "lc_ScreenMischwerkstatt",
       {"contact_SAMMELN", "contact_PRODUKTION_MISCHEN", "ob_MEISTERBRIEF", "ob_PERSONALBUCH", "contact_LAGER",
        "contact_TRANSPORT"}},
      {280,
       "lc_ScreenParfumerie",
       {"contact_SAMMELN", "contact_PRODUKTION_PARFUMERIE", "contact_LAGER", "contact_TRANSPORT", "ob_MEISTERBRIEF",
        "ob_PERSONALBUCH"}},
      {302,
       "lc_ScreenBrauerei",
       {"contact_PRODUKTION_BRAUEN", "ob_MEISTERBRIEF", "ob_PERSONALBUCH", "contact_TRANSPORT", "contact_LAGER"}},
  };
  for (const Row& w : want) {
    const lc_WerkScreen* s = lc_FindWerkScreen(w.raum);
    ASSERT_NE(s, nullptr) << w.raum;
    EXPECT_STREQ(s->name, w.name);
    std::vector<std::string> names;
    for (int i = 0; i < s->count; ++i) names.push_back(s->spots[i].spot.name);
    EXPECT_EQ(names, w.spots) << w.name;
    // The room table runs the screen of the same name.
    for (const lc_RaumScreenRow& r : lc_RaumScreens)
      if (r.prototype == w.raum) { EXPECT_STREQ(r.name, w.name); }
  }
  // The carpentry's texts, hover states and rights as its table says.
  const lc_WerkScreen* t = lc_FindWerkScreen(133);
  // These arrays run in the order of the carpentry's spots above: index 0 is the production, index
  // 4 the personnel book.
  const int32_t texts[] = {7089, 6991, 6995, 2369, 2251}, hovers[] = {19, 14, 21, 12, 12};
  // One bit opens the production, the other the remaining four spots.
  const uint16_t rechte[] = {0x200, 0x400, 0x400, 0x400, 0x400};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t->spots[i].spot.text, texts[i]);
    EXPECT_EQ(t->spots[i].spot.hover, hovers[i]);
    EXPECT_EQ(t->spots[i].rechte, rechte[i]);
    EXPECT_EQ(t->spots[i].gate, 0);
  }
  // Only the forge asks the tutorial, one gate per spot.
  const lc_WerkScreen* f = lc_FindWerkScreen(116);
  // In the forge's own order, so 32 guards the production, 128 the certificate, 16 the storage,
  // 256 the transport and 64 the personnel book.
  const int32_t gates[] = {32, 128, 16, 256, 64};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f->spots[i].gate, gates[i]);
  EXPECT_EQ(lc_GetRaumScreen(133), lc_ScreenTischlerei);
  // A room that is no workshop has no table and gives null.
  EXPECT_EQ(lc_FindWerkScreen(84), nullptr);
}

TEST_F(Werkstatt, RightsAndGatesChooseTheSpots) {
  gm_GebaeudeInst* werk = Building(kWerk, me->slot);
  // The rights needed belong to the spot in its table, not to its name: 0x200 shows the
  // certificate in the forge (116) but not in the carpentry (133). A refused gate takes out its
  // own spot alone: 0x600 with 256 denied loses just contact_TRANSPORT.
  struct Case {
    int raum;
    uint16_t rechte;
    int32_t denied;
    std::vector<std::string> spots;
  } cases[] = {
      {133, 0, 0, {}},
      {133, 0x200, 0, {"contact_PRODUKTION_TISCHLER"}},
      {133, 0x400, 0, {"contact_LAGER", "contact_TRANSPORT", "ob_MEISTERBRIEF", "ob_PERSONALBUCH"}},
      {133,
       0x600,
       0,
       {"contact_PRODUKTION_TISCHLER", "contact_LAGER", "contact_TRANSPORT", "ob_MEISTERBRIEF", "ob_PERSONALBUCH"}},
      {116, 0x200, 0, {"contact_PRODUKTION_SCHMIEDEN", "ob_MEISTERBRIEF"}},
      {116, 0x200, 32, {"ob_MEISTERBRIEF"}},
      {116, 0x600, 256, {"contact_PRODUKTION_SCHMIEDEN", "ob_MEISTERBRIEF", "contact_LAGER", "ob_PERSONALBUCH"}},
      {207, 0x200, 0, {"contact_SAMMELN", "contact_PRODUKTION_MISCHEN"}},
  };
  for (const Case& c : cases) {
    g_registered.clear();
    g_gate_denied = c.denied;
    // The scene is empty and nothing is clicked, so both the registered object and the clicked one
    // are null; that must not count as a click, hence -1.
    EXPECT_EQ(lc_RegisterWerkSpots(*lc_FindWerkScreen(c.raum), c.rechte, werk), -1);
    EXPECT_EQ(g_registered, c.spots) << c.raum << " " << c.rechte << " " << c.denied;
  }
}

TEST_F(Werkstatt, ClicksOpenTheirTargets) {
  gm_GebaeudeInst* werk = Building(kWerk, me->slot);
  gm_ObjektInst* room = Room(werk, kTischlerei);
  scene(std::vector<const char*>(std::begin(kTischlerSzene), std::end(kTischlerSzene)));
  const lc_WerkScreen& t = *lc_FindWerkScreen(133);
  // The index is the place in the full table, not among the registered spots: with 0x400 the
  // production is left out, yet contact_LAGER is still 1.
  struct Case {
    const char* clicked;
    uint16_t rechte;
    int index;
    std::vector<std::string> opened;
  } cases[] = {
      {"contact_LAGER", 0x400, 1, {"storage"}},
      {"contact_TRANSPORT", 0x400, 2, {"purchase"}},
      {"ob_MEISTERBRIEF", 0x400, 3, {"certificate"}},
      {"ob_PERSONALBUCH", 0x400, 4, {"book ob_PERSONALBUCH"}},
      {"contact_LAGER", 0x200, -1, {}}, // not registered without the management bit
      {"contact_EINKAUF_HOLZ", 0x600, -1, {}},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    // Set before the registration, because the same pass registers the spots and reports which one
    // was clicked.
    g_clicked = object(c.clicked);
    const int k = lc_RegisterWerkSpots(t, c.rechte, werk);
    EXPECT_EQ(k, c.index) << c.clicked;
    // At -1 there is no spot to index, and nothing may open.
    if (k >= 0) lc_OpenWerkZiel(t.spots[k].ziel, werk, room);
    EXPECT_EQ(g_opened, c.opened) << c.clicked;
  }
}

TEST_F(Werkstatt, PurchaseSpotForVisitorsOnly) {
  gm_GebaeudeInst* fremd = Building(kWerk, stranger);
  gm_GebaeudeInst* eigen = Building(kWerk, me->slot);
  // Two purchase objects are present, but the search ends at the first one found, so
  // contact_EINKAUF_STEIN is not asked for.
  scene({"contact_EINKAUF_HOLZ", "contact_EINKAUF_STEIN"});
  // The first purchase object the scene has is registered, after the ones it lacks.
  lc_CheckEinkaufContact(fremd);
  EXPECT_EQ(g_registered, (std::vector<std::string>{"contact_EINKAUF", "contact_EINKAUF_METALL",
                                                    "contact_EINKAUF_SKRIPTE", "contact_EINKAUF_HOLZ"}));
  // Registering alone opens nothing; it takes the click set next.
  EXPECT_TRUE(g_opened.empty());
  g_clicked = object("contact_EINKAUF_HOLZ");
  lc_CheckEinkaufContact(fremd);
  EXPECT_EQ(g_opened, std::vector<std::string>{"purchase"});
  g_registered.clear();
  g_opened.clear();
  // The click is still set, so the purchase would open here if the owner's building registered the
  // spot.
  lc_CheckEinkaufContact(eigen);
  EXPECT_TRUE(g_registered.empty());
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(Werkstatt, AVisitorInTheCarpentrySeesOnlyThePurchase) {
  gm_GebaeudeInst* fremd = Building(kWerk, stranger);
  gm_ObjektInst* room = Room(fremd, kTischlerei);
  scene(std::vector<const char*>(std::begin(kTischlerSzene), std::end(kTischlerSzene)));
  // The test rests on this: a stranger's building gives the player neither right, so none of the
  // workshop's own spots may appear, although the scene holds their objects.
  ASSERT_EQ(gm_GetGebRechte(me->slot, fremd, nullptr, me) & (LC_RECHT_PRODUKTION | LC_RECHT_VERWALTUNG), 0);
  int frames = 0;
  std::vector<std::string> one_frame;
  // What is registered between two calls of the script makes up one whole frame, wherever in the
  // frame the script runs. The first call therefore clears the list, and the second copies it and
  // closes the screen.
  fm->script = [&](sv_ScreenId) {
    if (++frames == 1) {
      g_registered.clear();
    } else {
      one_frame = g_registered;
      fm->close = 1;
    }
  };
  lc_ScreenTischlerei(fremd, room);
  // The own spots are missing from the frame, and the purchase search stops at
  // contact_EINKAUF_HOLZ, the one purchase object in this scene.
  EXPECT_EQ(one_frame, (std::vector<std::string>{"contact_EINKAUF", "contact_EINKAUF_METALL",
                                                 "contact_EINKAUF_SKRIPTE", "contact_EINKAUF_HOLZ"}));
}
