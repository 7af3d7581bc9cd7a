// The contact table of the location screens: rows by name in the current scene, the first
// registration's text and value kept, 32 rows, and the pick bits that make a contact
// clickable until it is released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "locations/init_bind.h"
#include "locations/lc_location.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "units/d2.v1/d2_cursor.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace {

constexpr int kObjects = 34; // more than the table holds

class Contacts : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    sv_ResetPick();
    for (int i = 0; i < kObjects; ++i) names.push_back("ob_SPOT_" + std::to_string(i));
    std::vector<scf_Object> objects;
    for (const std::string& n : names) objects.push_back({n.c_str(), D3_TYPE_DUMMY, nullptr, {0, 0, 0}, 10.0f});
    ASSERT_EQ(scf_Build(objects.data(), int32_t(objects.size())), kObjects);
  }
  void TearDown() override {
    sv_ResetPick();
    d3_StartCore();
    err_Stop();
  }
  std::vector<std::string> names;
};

TEST_F(Contacts, TheFirstRegistrationOfANameHoldsItsRowAndMakesItClickable) {
  d3_Object* spot = scf_Find("ob_SPOT_0");
  ASSERT_NE(spot, nullptr);
  spot->pick_bits = 0;
  EXPECT_EQ(RegisterStatusText("ob_SPOT_0", 0, 14), spot);
  EXPECT_EQ(spot->pick_bits, SV_PICK_BITS);
  EXPECT_EQ(RegisterStatusText("ob_SPOT_0", 0, 19), spot); // found by name, value kept
  EXPECT_EQ(sv_StatusText[0].value, 14);
  EXPECT_EQ(sv_StatusText[1].object, nullptr);
  // A name not in the scene takes no row.
  EXPECT_EQ(RegisterStatusText("ob_NOT_THERE", 0, 11), nullptr);
  EXPECT_EQ(sv_StatusText[1].object, nullptr);
}

TEST_F(Contacts, TheThirtyThirdNameIsRefusedAndChangesNothing) {
  for (int i = 0; i < SV_CONTACTS; ++i) ASSERT_NE(RegisterStatusText(names[i].c_str(), 0, i), nullptr) << i;
  d3_Object* last = scf_Find(names[SV_CONTACTS].c_str());
  last->pick_bits = 0;
  EXPECT_EQ(RegisterStatusText(names[SV_CONTACTS].c_str(), 0, 99), nullptr);
  EXPECT_EQ(last->pick_bits, 0u);
  for (int i = 0; i < SV_CONTACTS; ++i) EXPECT_EQ(sv_StatusText[i].value, i);
}

TEST_F(Contacts, ClearingKeepsAContactClickableUntilItIsReleased) {
  d3_Object* a = RegisterStatusText("ob_SPOT_1", 0, 12);
  ASSERT_NE(a, nullptr);
  sv_ClearStatusTexts();
  EXPECT_EQ(a->pick_bits, SV_PICK_BITS);
  EXPECT_EQ(sv_StatusText[0].object, nullptr);
  EXPECT_EQ(RegisterStatusText("ob_SPOT_2", 0, 21), scf_Find("ob_SPOT_2")); // a new row
  EXPECT_EQ(RegisterStatusText("ob_SPOT_1", 0, 22), a);                     // and another
  EXPECT_EQ(sv_StatusText[1].value, 22);
  sv_ResetStatusTexts();
  EXPECT_EQ(a->pick_bits, 0u);
  EXPECT_EQ(scf_Find("ob_SPOT_2")->pick_bits, 0u);
  EXPECT_EQ(sv_StatusText[0].object, nullptr);
}

// The hooks the location screens reach the table through.
TEST_F(Contacts, TheWorldReachesTheTableThroughItsHooks) {
  gm_ResetHooks();
  EXPECT_EQ(gm_Hook.RegisterStatusText("ob_SPOT_3", 0, 1), nullptr); // the default: none
  sv_InstallPickHooks();
  EXPECT_EQ(gm_Hook.RegisterStatusText("ob_SPOT_3", 0, 1), scf_Find("ob_SPOT_3"));
  gm_Hook.sv_ResetStatusTexts();
  EXPECT_EQ(sv_StatusText[0].object, nullptr);
  gm_ResetHooks();
}

// Persons with figures: the persons of a building listed (from the ninth on hidden) or those
// outdoors, at most 31; a click on a figure selects its person when the player may command him.
class Persons : public Contacts {
 protected:
  void SetUp() override {
    Contacts::SetUp();
    gm_ClearCharacters();
    hidden.clear();
    d3_Hook.ch_SetVisible = [](ch_Character* f, int32_t on) {
      if (!on) hidden.push_back(f->slot);
    };
  }
  void TearDown() override {
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    gm_ClearCharacters();
    gm_CurrentPlayer = nullptr;
    lpGebaeudeINST = nullptr;
    d3_ResetHooks();
    Contacts::TearDown();
  }
  // Person n with a figure standing in the building of that id (-1 outdoors).
  gm_Character* Person(int n, int32_t where) {
    gm_Character& p = gm_Characters[n];
    p.slot = uint16_t(n);
    p.id = 1000 + n;
    p.active = 1;
    ch_Character& f = figures[n];
    f = ch_Character{};
    f.slot = n;
    f.location_id = where;
    gm_SetCharFigur(&p, &f);
    return &p;
  }
  static std::vector<int32_t> hidden;
  ch_Character figures[GM_MAX_CHARACTERS];
};
std::vector<int32_t> Persons::hidden;

TEST_F(Persons, TheBuildingsPersonsAreListedAndFromTheNinthOnHidden) {
  gm_GebaeudeInst geb{};
  geb.id = 77;
  for (int i = 0; i < 12; ++i) Person(10 + i, 77);
  Person(5, 78);  // in another building
  Person(6, -1);  // outdoors
  sv_CollectRoomCharacters(&geb);
  ASSERT_EQ(sv_RoomCharacterCount, 12);
  EXPECT_EQ(sv_RoomCharacters[0], &gm_Characters[10]);
  EXPECT_EQ(hidden, (std::vector<int32_t>{18, 19, 20, 21}));

  hidden.clear();
  for (int i = 0; i < 40; ++i) Person(100 + i, -1);
  sv_CollectRoomCharacters(nullptr);
  EXPECT_EQ(sv_RoomCharacterCount, SV_ROOM_CHARACTERS_USED);
  EXPECT_EQ(sv_RoomCharacters[0], &gm_Characters[6]);
  EXPECT_EQ(sv_RoomCharacters[SV_ROOM_CHARACTERS_USED], nullptr);
  EXPECT_TRUE(hidden.empty());
}

TEST_F(Persons, AClickOnAFigureSelectsAPersonThePlayerMayCommand) {
  static gm_GebaeudeInst table[GM_MAX_GEBAEUDE];
  table[0] = gm_GebaeudeInst{};
  table[0].prototype = 41;
  lpGebaeudeINST = table;
  gm_Character* me = Person(3, -1);
  gm_CurrentPlayer = me;
  gm_Character* worker = Person(40, -1);
  gm_Character* stranger = Person(41, -1);
  table[0].betreiber = me->slot;
  gm_SetArbeitsplatz(worker, &table[0]);
  d3_Object* body = scf_Find("ob_SPOT_5");
  d3_Object* other = scf_Find("ob_SPOT_6");
  init_BindPersonObject(body, worker);
  init_BindPersonObject(other, stranger);

  sv_Highlight[7] = 1; // an earlier selection goes
  sv_SetTestClick(other);
  sv_HandleObjects();
  EXPECT_EQ(sv_PickState.click.person, stranger);
  EXPECT_EQ(sv_PickState.selected_count, 0);
  EXPECT_EQ(sv_Highlight[41], 0);
  EXPECT_EQ(sv_Highlight[7], 0);
  EXPECT_EQ(sv_LastClickedFigure, &figures[41]);

  sv_SetTestClick(body);
  sv_HandleObjects();
  EXPECT_EQ(sv_PickState.selected_person, worker);
  EXPECT_EQ(sv_PickState.selected_count, 1);
  EXPECT_EQ(sv_Highlight[40], 1);
  EXPECT_EQ(sv_LastClickedFigure, &figures[40]);
  sv_ResetCharacterFlags();
  EXPECT_EQ(sv_Highlight[40], 0);
  EXPECT_EQ(sv_PickState.selected_count, 0);
}

// The walk's target: the clicked cell when it is ground, else the first of its neighbours 50
// units away in the ring's order that is ground and no border, else the clicked cell again.
TEST(WalkTarget, TheRingAtFiftyUnitsAroundTheClickedCell) {
  constexpr int32_t n = 16;
  d3sm_Cell cells[n * n] = {};
  d3sm_SuperMap grid{};
  grid.n = n;
  grid.cells = cells;
  grid.cell_x = 25.0f, grid.cell_z = -25.0f; // 50 units: two cells
  auto at = [&](int32_t x, int32_t z) -> uint8_t& { return cells[z * n + x].terrain; };
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> ground;
    int32_t cx, cz, tx, tz;
  } cases[] = {
      {"ground itself", {{8, 8}, {6, 8}}, 8, 8, 8, 8},
      {"the first neighbour, to the left", {{6, 8}, {10, 8}}, 8, 8, 6, 8},
      {"up and right before right", {{10, 6}, {10, 8}}, 8, 8, 10, 6},
      {"none: the clicked cell", {}, 8, 8, 8, 8},
      {"outside the grid skipped", {{2, 0}}, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    for (d3sm_Cell& cell : cells) cell.terrain = D3SM_NO_GROUND;
    at(c.cx == 0 ? 0 : 7, 7) = D3SM_BORDER; // a border is no target
    for (auto [x, z] : c.ground) at(x, z) = D3SM_DEFAULT;
    int32_t tx = -1, tz = -1;
    sv_WalkTarget(&grid, c.cx, c.cz, &tx, &tz);
    EXPECT_EQ(tx, c.tx) << c.what;
    EXPECT_EQ(tz, c.tz) << c.what;
  }
  at(6, 8) = D3SM_BORDER;
  int32_t tx = -1, tz = -1;
  sv_WalkTarget(&grid, 8, 8, &tx, &tz);
  EXPECT_EQ(tx, 8); // a border and no ground around: the clicked cell
}

// A contact gate names a room of the open building by its prototype's name (case ignored):
// a direct child room of a private building; in a public building its room, else its hall.
TEST_F(Contacts, AContactGateNamesARoomOfTheOpenBuilding) {
  fx_ProtoSet set;
  fx_ClearProtos(&set);
  fx_SetObjekt(&set, 133, 2, "ob_TISCHLEREI");
  fx_SetObjekt(&set, 19, 2, "ob_WOHNSTUBE");
  fx_SetObjekt(&set, 253, 6, "ob_EINGANGSHALLE");
  fx_SetObjekt(&set, 260, 6, "ob_KAMMER");
  gm_GebaeudeProt* w = fx_SetGebaeude(&set, 41, 21, "Schreinerei");
  fx_AddSlot(w, 133, true);
  gm_GebaeudeProt* r = fx_SetGebaeude(&set, 12, 11, "Rathaus");
  fx_AddSlot(r, 253, true);
  fx_AddSlot(r, 260, true);
  const std::string dir = ftree_MakeTemp("sv_gate");
  ASSERT_TRUE(fx_WriteProtos(&set, (dir + "/").c_str()));
  ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
  gm_GebaeudeInst* werk = gm_CreateGebaeude(41, 3);
  gm_GebaeudeInst* rathaus = gm_CreateGebaeude(12, GM_SLOT_NONE);
  ASSERT_TRUE(werk && rathaus);
  gm_ObjektInst* raum = gm_FindInTree(gm_FirstObjekt(werk), 133);
  gm_ObjektInst* halle = gm_FindInTree(gm_FirstObjekt(rathaus), 253);
  gm_ObjektInst* kammer = gm_FindInTree(gm_FirstObjekt(rathaus), 260);
  ASSERT_TRUE(raum && halle && kammer);
  struct Case {
    const char* name;
    gm_GebaeudeInst* open;
    gm_ObjektInst* room;
  } cases[] = {
      {"contact_gate_ob_ob_TISCHLEREI", werk, raum},
      {"contact_gate_ob_OB_tischlerei", werk, raum}, // the name's case is ignored
      {"contact_gate_ob_ob_WOHNSTUBE", werk, nullptr}, // not a room of this building
      {"contact_gate_ob_", werk, nullptr},             // no name after the prefix
      {"contact_gat_ob_ob_TISCHLEREI", werk, nullptr},
      {"contact_gate_ob_ob_KAMMER", rathaus, kammer},
      {"contact_gate_ob_ob_KELLER", rathaus, halle}, // a public building's hall
      {"contact_gate_ob_ob_TISCHLEREI", nullptr, nullptr}, // outdoors
  };
  d3_Object* gate = scf_Find("ob_SPOT_9");
  for (const Case& c : cases) {
    std::snprintf(gate->name, sizeof gate->name, "%s", c.name);
    lc_CurGebaeude = c.open == werk ? werk : nullptr;
    lc_CurOeffentlich = c.open == rathaus ? rathaus : nullptr;
    sv_SetTestClick(gate);
    sv_HandleObjects();
    EXPECT_EQ(sv_PickState.click.gate_room, c.room) << c.name;
  }
  lc_ResetLocation();
  gm_Reset();
  ftree_Remove(dir);
}

// A clicked object with a view of its own takes the camera there, hears of it (event 2) and
// is remembered with the screen depth; a door or an object without a view does not.
int32_t g_zoom_events = 0;
int32_t count_zoom(void*, int32_t code, const char*) {
  if (code == D3E_ZOOM_IN_OBJECT) ++g_zoom_events;
  return 1;
}

TEST_F(Contacts, AClickOnAnObjectWithAViewFliesThereButNotOnADoor) {
  struct Case {
    const char* name;
    bool view, flies;
  } const cases[] = {
      {"ob_SPOT_11", true, true},
      {"ob_SPOT_12", false, false},
      {"tp_TUER", true, false},
  };
  for (const Case& c : cases) {
    d3_Object* obj = scf_Find(c.name[0] == 't' ? "ob_SPOT_13" : c.name);
    ASSERT_NE(obj, nullptr);
    std::snprintf(obj->name, sizeof obj->name, "%s", c.name);
    obj->flags_b = uint8_t(c.view ? (obj->flags_b | D3_B_POSE) : (obj->flags_b & ~D3_B_POSE));
    RegisterEvent(obj, D3E_ZOOM_IN_OBJECT, count_zoom, "zoom");
    g_zoom_events = 0;
    sv_FlownTo = nullptr;
    sv_MasterTop = 4;
    sv_SetTestClick(obj);
    sv_HandleObjects();
    EXPECT_EQ(sv_FlownTo == obj, c.flies) << c.name;
    EXPECT_EQ(g_zoom_events, c.flies ? 1 : 0) << c.name;
    if (c.flies) EXPECT_EQ(sv_FlightDepth, 4) << c.name;
    RegisterEvent(obj, D3E_ZOOM_IN_OBJECT, nullptr, nullptr);
  }
  sv_MasterTop = 0;
  sv_FlownTo = nullptr;
}

} // namespace
