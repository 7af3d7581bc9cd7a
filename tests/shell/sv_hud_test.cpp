// The game screen's display and frame: the clock's hands and the compass, the frame graphic
// by setting and profession, the loading bar of interior loads, the event bar's placement,
// the money display, the ground plan with its room icons and their clicks, and the window
// buttons; the buildings' pennants and chimney smoke.
#include <filesystem>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_types.h"
#include "gamestate/savegame/ls_savegame.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "display/shp_draw.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/inp.h"
#include "shell/ingame/sv_appearance.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_view.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;

// ---- pure parts ----

TEST(HudClock, HandsAndCompassFrames) {
  // The dial has 48 positions for both hands, and fractions are cut, not rounded. The hour hand
  // moves one position per 15 minutes: 13:45 is 105 minutes past one o'clock's turn of the dial,
  // 105 / 15 = 7. The minute hand takes minute * 48 / 60, so 45 gives 36 and 59 gives 47. Noon and
  // midnight both come out as 0.
  struct Case {
    int32_t hour, minute;
    int32_t hour_shape, minute_shape;
  } cases[] = {
      {13, 45, 7, 36}, // 1:45 on the dial
      {0, 0, 0, 0},
      {12, 0, 0, 0},
      {6, 59, 27, 47},
      {23, 59, 47, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    int32_t h = -1, m = -1;
    sv_ClockShapes(c.hour, c.minute, &h, &m);
    EXPECT_EQ(h, c.hour_shape);
    EXPECT_EQ(m, c.minute_shape);
  }
  const float two_pi = 6.28318530718f;
  // The compass also has 48 frames, but here the heading is rounded to the nearest one. The result
  // must then wrap into 0 to 47: two and a half turns are 120 steps, which leaves 24, and a
  // negative quarter is -12, which becomes 36.
  struct Heading {
    const char* what;
    float heading;
    int32_t frame;
  } headings[] = {
      {"north", 0.0f, 0},
      {"a full turn", two_pi, 0},
      {"just below a full turn rounds to 48 and wraps", two_pi - 0.001f, 0},
      {"a quarter turn", two_pi / 4, 12},
      {"a negative quarter", -two_pi / 4, 36},
      {"two turns and a half", 2.5f * two_pi, 24},
  };
  for (const Heading& c : headings) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sv_CompassFrame(c.heading), c.frame);
  }
}

// Settings 1 to 4 name a graphic directly, which is why group 11 gives 1241 under setting 1 and
// 1245 under setting 2. Setting 0 lets the profession group choose, with 1241 for the groups 1, 10
// and -1. The out-of-range setting 5 gives group 11 the same 1249 as setting 0 does.
TEST(HudFrame, TheGraphicBySettingAndProfessionGroup) {
  struct Case {
    int32_t mode, group, graphic;
  } cases[] = {
      {1, 11, 1241}, {2, 11, 1245}, {3, 0, 1249}, {4, 0, 1253},  {0, 3, 1245},  {0, 4, 1245},
      {0, 5, 1253},  {0, 7, 1253},  {0, 8, 1253}, {0, 9, 1253},  {0, 6, 1249},  {0, 11, 1249},
      {0, 12, 1249}, {0, 1, 1241},  {0, 10, 1241}, {0, -1, 1241}, {5, 11, 1249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " group " + std::to_string(c.group));
    EXPECT_EQ(sv_FrameGraphicFor(c.mode, c.group), c.graphic);
  }
}

// One phase is worth 200 points and phase 1 starts where phase 0 ends, so the value is phase * 200
// plus the done share of 200. The share is held to at most 200, and a total of zero or less adds
// nothing. Two billion times 200 does not fit 32 bits, so the last case fails if the product is
// formed in an int32_t.
TEST(HudLoadBar, ValuesAtThePhaseEndsAndWithoutATotal) {
  struct Case {
    const char* what;
    int32_t phase, done, total, value;
  } cases[] = {
      {"phase 0 starts at 0", 0, 0, 50, 0},
      {"phase 0 ends at 200", 0, 50, 50, 200},
      {"phase 0 halfway", 0, 25, 50, 100},
      {"phase 1 starts at 200", 1, 0, 10, 200},
      {"phase 1 ends at 400", 1, 10, 10, 400},
      {"a total of 0 in phase 0", 0, 3, 0, 0},
      {"a total of 0 in phase 1", 1, 3, 0, 200},
      {"a negative total", 1, 3, -4, 200},
      {"done beyond the total stays in the phase", 0, 900, 10, 200},
      {"a huge count does not overflow", 1, 2000000000, 2000000000, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sv_LoadBarValue(c.phase, c.done, c.total), c.value);
  }
}

// Positions are measured from the right and bottom screen edges: at 800 by 600 the collapsed bar
// sits at 675 and its toggle at 627, 567. Expanding moves bar and toggle 64 pixels left, to 611
// and 563. With three entries the expanded flag has no effect, because there is no toggle to
// collapse the bar again.
TEST(HudEventBar, PlacementWithThreeAndFiveEntries) {
  struct Case {
    const char* what;
    int32_t count;
    bool expanded;
    sv_BarPlace place;
  } cases[] = {
      {"three entries: no toggle, collapsed", 3, true, {800 - 125, 800 - 173, 600 - 33, false}},
      {"five collapsed", 5, false, {800 - 125, 800 - 173, 600 - 33, true}},
      {"five expanded", 5, true, {800 - 125 - 64, 800 - 173 - 64, 600 - 33, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sv_BarPlace p = sv_EventBarPlace(c.count, c.expanded, 800, 600);
    EXPECT_EQ(p.bar_x, c.place.bar_x);
    EXPECT_EQ(p.toggle_x, c.place.toggle_x);
    EXPECT_EQ(p.toggle_y, c.place.toggle_y);
    EXPECT_EQ(p.toggle_shown, c.place.toggle_shown);
  }
}

TEST(HudMapButtons, EitherMapButtonOpensTheTownMapAsTheKeyDoes) {
  // Static because the hook is a plain function pointer: the lambda assigned to it cannot capture,
  // so it can count only in storage that outlives the call.
  static int opened = 0;
  auto* const before = gm_Hook.ob_ChooseGebaeudeOnMap;
  gm_Hook.ob_ChooseGebaeudeOnMap = [](int32_t, const ob_TargetFilter*, const io_TextRef&, ob_KartenFn) {
    ++opened;
    return ob_KartenWahl{};
  };
  // A click of -1 stands for no click. The last case clicks an id that is neither map button, so
  // it shows that the click's id is compared and not merely its presence.
  struct Case {
    int32_t click;
    bool key;
    int expected;
  } cases[] = {{-1, false, 0}, {SV_GFX_MAP_A, false, 1}, {SV_GFX_MAP_B, false, 1}, {-1, true, 1}, {1600, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    // Counted afresh for each case, so 1 means that this call opened the map exactly once.
    opened = 0;
    d2_ClickId = c.click;
    inp_KeyDown[0x32] = c.key ? 1 : 0;
    lc_OpenStadtkarte();
    EXPECT_EQ(opened, c.expected);
  }
  // Click, key state and hook are globals shared with the tests that follow, so they go back to
  // their idle values here.
  d2_ClickId = -1;
  inp_KeyDown[0x32] = 0;
  gm_Hook.ob_ChooseGebaeudeOnMap = before;
}

// ---- on the demo data, a game's tables without its people ----

constexpr int kWorkshop = 41;
constexpr int kCouncilHall = 38; // the town hall's council hall, with the strongbox
constexpr int kWorkRoom = 133, kBackRoom = 19; // rooms with icons 1459 and 1428

// Fixture for the tests that need loaded tables. It empties the world of people, buildings and
// objects, so a test sees only what it creates, and gives it a temporary folder for ground plans.
// Tests create a head first, since the display belongs to the local player.
class Hud : public RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before anything builds on it.
    if (HasFatalFailure()) return;
    sv_ResetPick(); // a game before may have left contacts into its freed scenes
    main_InitGame();
    // The demo town and its currency, without its people and houses, where money counts.
    if (with_town) {
      ASSERT_EQ(ls_LoadGame("cities\\Vobra.CTY", 2), 1);
    }
    // Also run without the town, so both variants start with empty character, building and object
    // tables.
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    sv_ResetHud();
    plans = ftree_MakeTemp("hud_plans");
    root = plans + "/";
    std::filesystem::create_directories(plans + "/bmp/groundplans");
    lc_ResetLocation();
    inp_Frame = {};
  }
  void TearDown() override {
    // The root points into this fixture's own string, so it must be cleared before the fixture is
    // destroyed.
    sv_GroundPlanRoot = nullptr;
    // The prototype lies in a table shared by the tests, so the two-room change is undone here. A
    // null prot means that no workshop was made and there is nothing to restore.
    if (prot) *prot = saved;
    lc_ResetLocation();
    sv_CloseGameScreen();
    sv_ResetHud();
    ftree_Remove(plans);
    main_ExitGame();
    RoundGame::TearDown();
  }
  // Creates a character and makes it the local player, whose display the HUD shows. Returns null
  // if no character could be created, so callers check it before use.
  gm_Character* head(uint8_t beruf = 0) {
    const uint16_t s = gm_CreateCharacter(6, -1, -1, 30, nullptr, beruf, 0, 0);
    gm_Character* p = gm_CharacterAt(s);
    if (p) main_SetLocalPlayer(p->slot);
    return p;
  }
  // The workshop prototype with a work room and a back room.
  gm_GebaeudeInst* two_room_workshop(uint16_t owner) {
    // Call this once per test: a second call would save the already changed prototype, and
    // TearDown would then restore the wrong one. The slots must be changed before
    // gm_CreateGebaeude, which makes the rooms from them.
    prot = gm_GebProt(kWorkshop);
    saved = *prot;
    for (int16_t& s : prot->slots) s = 0;
    // The high bit marks the entry and the low bits hold the room's prototype number: 0x8000 | 133
    // is 0x8085, negative as an int16_t. The click test below reads the plain 133 back from the
    // room made of it.
    prot->slots[0] = int16_t(0x8000 | kWorkRoom);
    prot->slots[1] = int16_t(0x8000 | kBackRoom);
    prot->slot_count = 2;
    return gm_CreateGebaeude(kWorkshop, owner);
  }
  // A plan and its colour map: room k's colour over a band of columns, each with a white mark.
  void write_plan(const char* name, int32_t w, int32_t h, int32_t map_w, int32_t map_h, int32_t rooms) {
    std::vector<uint8_t> plan(size_t(w) * size_t(h) * 3, 150), map(size_t(map_w) * size_t(map_h) * 3, 0);
    const uint8_t colours[2][3] = {{255, 254, 5}, {5, 37, 255}};
    for (int32_t k = 0; k < rooms; ++k)
      for (int32_t y = 10; y < 40 && y < map_h; ++y)
        for (int32_t x = 10 + 40 * k; x < 40 + 40 * k && x < map_w; ++x) {
          uint8_t* px = &map[(size_t(y) * size_t(map_w) + size_t(x)) * 3];
          const bool mark = y == 20 && x == 14 + 40 * k;
          for (int c = 0; c < 3; ++c) px[c] = mark ? 255 : colours[k][c];
        }
    const std::string dir = plans + "/bmp/groundplans/";
    ASSERT_TRUE(ftree_WriteFile(dir + name + ".bmp", bmpw_Encode24(w, h, plan.data(), false)));
    ASSERT_TRUE(ftree_WriteFile(dir + name + "_C.bmp", bmpw_Encode24(map_w, map_h, map.data(), false)));
  }
  // A handle of -1 is an empty place, so this counts the icons that exist at the moment.
  int32_t icons() const {
    int32_t n = 0;
    for (int32_t h : sv_Hud.room_icons) n += h >= 0;
    return n;
  }
  std::string plans, root;
  // Read by SetUp, so a derived fixture has to set it before calling Hud::SetUp.
  bool with_town = false;
  gm_GebaeudeProt* prot = nullptr;
  gm_GebaeudeProt saved{};
};

TEST_F(Hud, TheFrameFollowsTheLocalHeadsProfessionGroup) {
  // The profession is looked up by its group, so the test does not depend on how the loaded tables
  // number the professions.
  int beruf = -1;
  for (int b = 1; b < 256 && beruf < 0; ++b)
    if (gm_GetBerufGruppe(uint8_t(b)) == 11) beruf = b;
  ASSERT_GE(beruf, 0);
  ASSERT_NE(head(uint8_t(beruf)), nullptr);
  // Setting 0 follows group 11 to 1249, while setting 2 overrides the group and gives 1245.
  ls_Settings.panel_mode = 0;
  EXPECT_EQ(sv_FrameGraphic(), 1249);
  ls_Settings.panel_mode = 2;
  EXPECT_EQ(sv_FrameGraphic(), 1245);
  ls_Settings.panel_mode = 0;
}

class HudMoney : public Hud {
 protected:
  void SetUp() override {
    // Has to come before the base call, which decides there whether to load the town.
    with_town = true;
    Hud::SetUp();
  }
};

TEST_F(HudMoney, ShowsTheTextForNothingThePreviewAndATreasury) {
  gm_Character* p = head();
  ASSERT_NE(p, nullptr);
  const int16_t waehrung = gm_Staedte[sv_CurrentStadt].waehrung;
  char text[96];
  // The preview amount is added to whatever sum is shown, so it must be 0 while the head's own
  // money is measured.
  sv_GeldVorschau = 0;
  EXPECT_EQ(int32_t(0), [&] { int32_t t; return sv_HudMoney(&t); }());
  sv_HudMoneyText(text, int32_t(sizeof text));
  // With no money the display shows a text of its own instead of the digit 0.
  char nothing[96];
  io_TextBuffer(nothing, int32_t(sizeof nothing), SV_TXT_NO_MONEY);
  EXPECT_STREQ(text, nothing);
  EXPECT_STRNE(text, "0");

  ASSERT_NE(gm_CreateObjekt(p->id, waehrung, 300), nullptr);
  int32_t town = -1;
  // Taken while the preview is still 0, so it serves as the base for the sums below. The call also
  // reports the town whose currency counts.
  const int32_t own = sv_HudMoney(&town);
  EXPECT_GT(own, 0);
  EXPECT_EQ(town, sv_CurrentStadt);
  sv_GeldVorschau = 50;
  EXPECT_EQ(sv_HudMoney(&town), own + 50);
  sv_HudMoneyText(text, int32_t(sizeof text));
  EXPECT_STRNE(text, nothing);

  // A dialog of the council hall shows its strongbox instead.
  gm_GebaeudeInst* hall = gm_CreateGebaeude(kCouncilHall, p->slot);
  ASSERT_NE(hall, nullptr);
  // The switch to the strongbox depends on the building's kind: the council hall must be kind 3,
  // whereas the workshop tried further down is kind 1.
  ASSERT_EQ(gm_GetGebaeudeArt(kCouncilHall), 3);
  gm_ObjektInst* box = gm_FindSonderGebObjekt(1);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(gm_CreateObjekt(box->id, waehrung, 1000), nullptr);
  sv_SetTechTreePage(hall);
  EXPECT_EQ(sv_Hud.money_source, 1);
  const int32_t treasury = sv_HudMoney(&town);
  // The preview of 50 is still set and is added to the strongbox's money as well. The next check
  // makes sure that this sum differs from the head's own, as otherwise the test could not tell the
  // two sources apart.
  EXPECT_EQ(treasury, eval_GetAllGeld(gm_Children(box)) + 50);
  EXPECT_NE(treasury, own + 50);
  // A workshop changes nothing.
  sv_SetTechTreePage(gm_CreateGebaeude(kWorkshop, p->slot));
  EXPECT_EQ(sv_Hud.money_source, 1);
  // The source and the preview are global and stay set until someone changes them, so both are put
  // back.
  sv_Hud.money_source = 0;
  sv_GeldVorschau = 0;
}

TEST_F(Hud, TheGroundPlanTakesTheClassFallbackAndItsRoomIcons) {
  gm_Character* p = head();
  ASSERT_NE(p, nullptr);
  sv_GroundPlanRoot = root.c_str();
  sv_SetupGameScreen(sv_FrameGraphic());
  // Only the plan named after the class is written, not one for the building itself, so finding it
  // proves the fallback.
  write_plan("riss_handwerksbetrieb", SV_PLAN_WIDTH, SV_PLAN_HEIGHT, SV_PLAN_WIDTH, SV_PLAN_HEIGHT, 2);
  gm_GebaeudeInst* geb = two_room_workshop(p->slot);
  ASSERT_NE(geb, nullptr);
  ASSERT_EQ(gm_GetGebaeudeArt(kWorkshop), 1);
  EXPECT_NE(std::string(sv_GroundPlanFile(geb, false)).find("riss_handwerksbetrieb.bmp"), std::string::npos);
  ASSERT_TRUE(sv_BuildGroundPlan(geb));
  EXPECT_EQ(icons(), 2);
  const d2_Obj* first = d2_GetObj(sv_Hud.room_icons[0]);
  ASSERT_NE(first, nullptr);
  // The icon's position is the mark's place in the colour map plus the plan's offset on the
  // screen: column 14 from d2_ScreenWidth - 126 and row 20 from 76.
  EXPECT_EQ(first->x, d2_ScreenWidth - 126 + 14); // the white mark's column
  EXPECT_EQ(first->y, 76 + 20);
  // The lookup takes colour map coordinates: column 20 lies in room 0's band and column 60 in room
  // 1's, while 5, 5 is black. Columns outside the map, -1 and the one just past the last, must
  // give -1 and not read a neighbouring row.
  EXPECT_EQ(sv_RoomColourAt(20, 20), 0);
  EXPECT_EQ(sv_RoomColourAt(60, 20), 1);
  EXPECT_EQ(sv_RoomColourAt(5, 5), -1);
  EXPECT_EQ(sv_RoomColourAt(-1, 20), -1);
  EXPECT_EQ(sv_RoomColourAt(SV_PLAN_WIDTH, 20), -1);

  // A kind-3 building of a class without a fallback (a well, class 3, which the demo town does
  // not hold: a named prototype stands in for one) and without its own plan shows none.
  int other = -1;
  for (int i = 1; i < 256 && other < 0; ++i) {
    const gm_GebaeudeProt* g = gm_GebProt(i);
    if (g && g->name[0] && i != kWorkshop) other = i;
  }
  ASSERT_GE(other, 0);
  gm_GebaeudeProt* well = gm_GebProt(other);
  const uint8_t klasse = well->klasse;
  // The class is changed in the shared prototype table, so the old value is kept and written back
  // at the end of the test.
  well->klasse = 3;
  ASSERT_EQ(gm_GetGebaeudeArt(other), 3);
  gm_GebaeudeInst* store = gm_CreateGebaeude(other, p->slot);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(sv_GroundPlanFile(store, false), nullptr);
  // The workshop's two icons are still there at this point. A building without a plan has to
  // remove them, or the old rooms would stay clickable.
  EXPECT_FALSE(sv_BuildGroundPlan(store));
  EXPECT_EQ(icons(), 0);
  well->klasse = klasse;
}

TEST_F(Hud, ABrokenPlanLoadsNothing) {
  gm_Character* p = head();
  ASSERT_NE(p, nullptr);
  sv_GroundPlanRoot = root.c_str();
  sv_SetupGameScreen(sv_FrameGraphic());
  gm_GebaeudeInst* geb = two_room_workshop(p->slot);
  ASSERT_NE(geb, nullptr);
  const std::string dir = plans + "/bmp/groundplans/";
  // The cases rebuild the plan of the same building, so a failed one also has to clear what the
  // sound pair before it left. The map of 50 rows still holds both colour bands, which end at row
  // 39, so it is refused for its size and not for missing rooms. The map one pixel wide is
  // accepted but holds no mark and so yields no icons.
  struct Case {
    const char* what;
    int32_t w, h, map_w, map_h;
    size_t cut; // bytes cut off the colour map, 0 none
    bool built;
  } cases[] = {
      {"a sound pair", SV_PLAN_WIDTH, SV_PLAN_HEIGHT, SV_PLAN_WIDTH, SV_PLAN_HEIGHT, 0, true},
      {"a narrower colour map", SV_PLAN_WIDTH, SV_PLAN_HEIGHT, SV_PLAN_WIDTH - 1, SV_PLAN_HEIGHT, 0, false},
      {"a shorter colour map", SV_PLAN_WIDTH, SV_PLAN_HEIGHT, SV_PLAN_WIDTH, 50, 0, false},
      {"a cut colour map", SV_PLAN_WIDTH, SV_PLAN_HEIGHT, SV_PLAN_WIDTH, SV_PLAN_HEIGHT, 700, false},
      {"a map one pixel wide (no right neighbour)", 1, SV_PLAN_HEIGHT, 1, SV_PLAN_HEIGHT, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_plan("riss_handwerksbetrieb", c.w, c.h, c.map_w, c.map_h, 2);
    if (c.cut) {
      const std::string path = dir + "riss_handwerksbetrieb_C.bmp";
      // The header still describes the full picture while 700 bytes of the pixels are gone, so a
      // loader that relies on the header alone would read past the end of the data.
      std::string bytes = bmpw_Encode24(c.map_w, c.map_h, std::vector<uint8_t>(size_t(c.map_w) * c.map_h * 3).data(), false);
      bytes.resize(bytes.size() - c.cut);
      ASSERT_TRUE(ftree_WriteFile(path, bytes));
    }
    EXPECT_EQ(sv_BuildGroundPlan(geb), c.built);
    EXPECT_EQ(icons(), c.built && c.w == SV_PLAN_WIDTH ? 2 : 0);
    // The colour map is kept exactly when the build succeeds, so a click cannot be looked up in
    // the map of an earlier plan.
    EXPECT_EQ(sv_Hud.colour_map != nullptr, c.built);
  }
  // A plan that is not a BMP at all.
  ASSERT_TRUE(ftree_WriteFile(dir + "riss_handwerksbetrieb.bmp", std::string("BM\x10\x00", 4)));
  EXPECT_FALSE(sv_BuildGroundPlan(geb));
  EXPECT_EQ(icons(), 0);
}

TEST_F(Hud, AClickOnARoomIconChangesTheRoomWhenTheTutorialAllowsIt) {
  gm_Character* p = head();
  ASSERT_NE(p, nullptr);
  sv_GroundPlanRoot = root.c_str();
  sv_SetupGameScreen(sv_FrameGraphic());
  write_plan("riss_handwerksbetrieb", SV_PLAN_WIDTH, SV_PLAN_HEIGHT, SV_PLAN_WIDTH, SV_PLAN_HEIGHT, 2);
  gm_GebaeudeInst* geb = two_room_workshop(p->slot);
  ASSERT_NE(geb, nullptr);
  gm_ObjektInst* work = sv_NthGroundPlanRoom(geb, 0);
  gm_ObjektInst* back = sv_NthGroundPlanRoom(geb, 1);
  ASSERT_NE(work, nullptr);
  ASSERT_NE(back, nullptr);
  const int16_t work_prot = work->prototype, back_prot = back->prototype;
  EXPECT_EQ(work_prot, kWorkRoom);
  EXPECT_EQ(back_prot, kBackRoom);
  EXPECT_EQ(sv_NthGroundPlanRoom(geb, 2), nullptr);
  // The click handler works on the building and room the player is in, so both are set by hand
  // here, along with the entrance room that the cases compare.
  lc_CurGebaeude = geb;
  lc_CurrentRaum = work;
  geb->eingang = kWorkRoom;
  sv_UpdateHud(1, 0);
  // Static so that the hook, a lambda without captures, can read the gate of the current case.
  // Only action 25 is gated; other actions stay allowed.
  static int32_t allowed = 1;
  gm_Hook.FTIsActionAllowed = [](int32_t action, const void*, int32_t, int32_t) {
    return action == 25 ? allowed : 1;
  };
  // The order matters: the first three cases must leave the work room in place, and only the last
  // one moves on to the back room. Columns 20 and 60 fall into the bands of room 0 and room 1.
  struct Case {
    const char* what;
    int32_t column; // in the colour map, row 25
    bool left;
    int32_t gate;
    int16_t room;
  } cases[] = {
      {"hovering the back room changes nothing", 60, false, 1, kWorkRoom},
      {"a click on the own room changes nothing", 20, true, 1, kWorkRoom},
      {"the tutorial's gate holds the click", 60, true, 0, kWorkRoom},
      {"a click on the back room enters it", 60, true, 1, kBackRoom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    allowed = c.gate;
    inp_Frame = {};
    // Turns a colour map position into a screen position: the plan's sensitive area starts at
    // d2_ScreenWidth - 114, 89. Row 25 avoids the white marks in row 20.
    inp_Frame.x = d2_ScreenWidth - 112 - 2 + c.column;
    inp_Frame.y = 89 + 25;
    // The room change is triggered by the release of the button. Clearing the frame's input
    // beforehand keeps a release from carrying over into the next case.
    inp_Frame.left_released = c.left ? 1 : 0;
    sv_UpdateHud(2, SV_MF_KEYS);
    const int16_t room = geb->eingang;
    EXPECT_EQ(room, c.room);
  }
  inp_Frame = {};
  // Replaced by a hook that allows everything, so the gate of this test no longer has a say.
  gm_Hook.FTIsActionAllowed = [](int32_t, const void*, int32_t, int32_t) { return int32_t(1); };
}

TEST_F(Hud, TheDisplayAndItsWindowButtons) {
  gm_Character* p = head();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(sv_GamePanelOpen());
  sv_SetupGameScreen(sv_FrameGraphic());
  EXPECT_EQ(sv_Hud.frame_gfx, 1241);
  EXPECT_NE(sv_Hud.strip, nullptr);
  EXPECT_GT(sv_Hud.clock_rect, 0);
  ASSERT_GE(sv_Hud.toggle, 0);
  EXPECT_EQ(d2_GetObj(sv_Hud.toggle)->hidden, 1);
  // Mode 1 builds the display and mode 2 runs one frame of it. Setting up the screen alone does
  // not open the panel.
  sv_UpdateHud(1, 0);
  EXPECT_TRUE(sv_GamePanelOpen());
  // The coat of arms is left out because it is created by the first frame and not by the build.
  for (int32_t s = 0; s < SV_HUD_OBJECTS; ++s)
    if (s != SV_HUD_WAPPEN) {
      EXPECT_GE(sv_Hud.objects[s], 0) << s;
    }
  const d2_Win* w = d2_GetWin(sv_Hud.window);
  ASSERT_NE(w, nullptr);
  for (int32_t k = 0; k < SV_WINDOW_BUTTONS; ++k) {
    const d2_Obj* b = d2_GetObj(sv_Hud.buttons[k]);
    ASSERT_NE(b, nullptr);
    // The buttons stand in a row inside the display's window, 32 pixels apart, so button 2 lies at
    // 264 from the window's left edge.
    EXPECT_EQ(b->x, w->x + 200 + 32 * k);
    EXPECT_EQ(b->y, w->y + 8);
  }
  // Tooltips only while the help setting is on.
  const uint8_t help = ls_Settings.panel_help;
  ls_Settings.panel_help = 0;
  sv_UpdateHud(2, 0);
  EXPECT_STREQ(d2_GetObj(sv_Hud.objects[SV_HUD_PORTRAIT])->hover_text, "");
  ls_Settings.panel_help = 1;
  // One frame outdoors: the coat of arms is made, the compass shows.
  sv_UpdateHud(2, 0);
  EXPECT_STRNE(d2_GetObj(sv_Hud.objects[SV_HUD_PORTRAIT])->hover_text, "");
  // The money display has no tooltip even with the help setting on.
  EXPECT_STREQ(d2_GetObj(sv_Hud.objects[SV_HUD_MONEY])->hover_text, "");
  ls_Settings.panel_help = help;
  EXPECT_GE(sv_Hud.objects[SV_HUD_WAPPEN], 0);
  EXPECT_EQ(d2_GetObj(sv_Hud.objects[SV_HUD_PLATE])->hidden, 1);
  EXPECT_EQ(d2_GetObj(sv_Hud.objects[SV_HUD_COMPASS])->hidden, 0);
  // The click of this frame names its button; none otherwise.
  for (int32_t k = 0; k < SV_WINDOW_BUTTONS; ++k) {
    // Object and id are set together, as a real click would leave them. The map button below is a
    // display object too, but not a window button, so it must give -1.
    d2_ClickObj = d2_GetObj(sv_Hud.buttons[k]);
    d2_ClickId = d2_ClickObj->id;
    EXPECT_EQ(sv_WindowButtonClicked(), k);
  }
  d2_ClickObj = d2_GetObj(sv_Hud.objects[SV_HUD_MAP_A]);
  d2_ClickId = d2_ClickObj->id;
  EXPECT_EQ(d2_ClickId, 1320);
  EXPECT_EQ(sv_WindowButtonClicked(), -1);
  d2_ClickObj = nullptr;
  d2_ClickId = -1;
  EXPECT_EQ(sv_WindowButtonClicked(), -1);
  // Hiding and showing switch the existing panel, whereas deleting also sets the handles to -1, so
  // that no stale handle is used later.
  sv_ShowGamePanels(0);
  EXPECT_FALSE(sv_GamePanelOpen());
  sv_ShowGamePanels(1);
  EXPECT_TRUE(sv_GamePanelOpen());
  sv_DeleteHudObjects();
  EXPECT_FALSE(sv_GamePanelOpen());
  for (int32_t h : sv_Hud.objects) EXPECT_EQ(h, -1);
  for (int32_t h : sv_Hud.buttons) EXPECT_EQ(h, -1);
  // Another machine's head gets no display.
  p->kind = 7;
  sv_UpdateHud(1, 0);
  EXPECT_FALSE(sv_GamePanelOpen());
}

// A clip window that the screen before left behind (a load menu's list) does not cut the
// display's top-level graphics: they clip to the whole screen.
TEST_F(Hud, TheDisplaysGraphicsClipToTheWholeScreenWhateverClipWasLeft) {
  ASSERT_NE(head(), nullptr);
  sv_SetupGameScreen(sv_FrameGraphic());
  shp_SetClipWindow(100, 120, 300, 320);
  sv_UpdateHud(1, 0);
  sv_UpdateHud(2, 0);
  int32_t checked = 0;
  for (int32_t s = 0; s < SV_HUD_OBJECTS; ++s) {
    const d2_Obj* o = d2_GetObj(sv_Hud.objects[s]);
    // Objects owned by a window are skipped, as only top-level ones are expected to clip to the
    // whole screen. The count checked after the loop keeps the test from passing when nothing was
    // looked at.
    if (!o || o->owner) continue;
    ++checked;
    EXPECT_EQ(o->clip_x0, 0) << s;
    EXPECT_EQ(o->clip_y0, 0) << s;
    EXPECT_EQ(o->clip_x1, d2_ScreenWidth) << s;
    EXPECT_EQ(o->clip_y1, d2_ScreenHeight) << s;
  }
  EXPECT_EQ(checked, 6); // the map buttons, the plate, the compass, the money, the arms
  EXPECT_EQ(shp_ClipWindow.x0, 100); // the caller's clip stays
  shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  sv_DeleteHudObjects();
}

TEST_F(Hud, TheLoadingBarAndTheRedrawAtItsEnd) {
  ASSERT_NE(head(), nullptr);
  sv_SetupGameScreen(sv_FrameGraphic());
  // The steps run in order on one bar. In phase 1 the done count starts at 0, so item 9 of 10 is
  // the last and removes the bar, while 5 of 10 shows 200 + 100 = 300. Completing phase 0 leaves
  // the bar up for phase 1. The -1 is not compared, since there is no slider to read then.
  struct Step {
    int32_t phase, done, total;
    bool shown;
    int32_t value;
  } steps[] = {
      {0, 0, 20, true, 0},  {0, 20, 20, true, 200}, {1, 5, 10, true, 300}, {1, 9, 10, false, -1},
      // A total of 0 divides nothing: phase 0 stays at its start, phase 1 ends the bar.
      {0, 3, 0, true, 0},   {1, 0, 0, false, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.phase) + " " + std::to_string(s.done) + "/" + std::to_string(s.total));
    sv_SceneLoadProgress(s.phase, s.done, s.total);
    EXPECT_EQ(sv_Hud.load_bar >= 0, s.shown);
    EXPECT_EQ(sv_Hud.loading, s.shown);
    if (s.shown) {
      EXPECT_EQ(d2_Sliders[sv_Hud.load_bar].value, s.value);
    }
  }
  // The redraw at the end built the display.
  EXPECT_TRUE(sv_GamePanelOpen());
  // A load whose last phase never completes leaves the bar until the next one does.
  sv_SceneLoadProgress(1, 2, 10);
  EXPECT_GE(sv_Hud.load_bar, 0);
  sv_SceneLoadProgress(0, 1, 1);
  sv_SceneLoadProgress(1, 1, 2);
  EXPECT_EQ(sv_Hud.load_bar, -1);
}

// ---- the buildings' appearance ----

class Appearance : public Hud {
 protected:
  // A building's 3D object with a flag point and a smoke point in the town scene.
  d3_Object* model(gm_GebaeudeInst* geb) {
    d3_Hook.d3_SetUniverse(0, true);
    d3_Object* root_obj = SpawnObject(D3_TYPE_DUMMY, "gb_TEST");
    d3_LinkRoot(root_obj);
    d3_Object* flag = SpawnObject(D3_TYPE_DUMMY, SV_FAHNE_DUMMY);
    d3_LinkObject(root_obj, flag);
    d3_SetObjectPos3f(flag, 10.0f, 100.0f, 0.0f);
    d3_Object* smoke = SpawnObject(D3_TYPE_DUMMY, SV_RAUCH_DUMMY);
    d3_LinkObject(root_obj, smoke);
    gm_SetGeb3DObjekt(geb, root_obj);
    return root_obj;
  }
  // Counts the pennants now on the building's model, at most SV_MAX_WIMPEL, which is the size of
  // the array.
  int32_t pennants(gm_GebaeudeInst* geb) {
    d3_Object* found[SV_MAX_WIMPEL];
    return sv_FindWimpel(geb, found, SV_MAX_WIMPEL);
  }
};

TEST_F(Appearance, PennantsFlyForDynastiesOnlyAndNeverTwice) {
  gm_Character* player = head();
  ASSERT_NE(player, nullptr);
  // The colour is stored as a graphic number starting at 1342, so 1342 + 3 must come back as
  // colour 3.
  player->farbe = 1342 + 3;
  const uint16_t towns = gm_CreateCharacter(3, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(towns, GM_SLOT_NONE);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kWorkshop, player->slot);
  ASSERT_NE(geb, nullptr);
  d3_Object* obj = model(geb);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(sv_WimpelColour(player), 3);

  geb->betreiber = towns;
  sv_ApplyOwnerColours(geb);
  EXPECT_EQ(pennants(geb), 0) << "a townsperson's building";

  // Every change of holder: the old ones go before the new ones come.
  for (uint16_t holder : {player->slot, player->slot, towns, player->slot}) {
    geb->betreiber = holder;
    gm_Hook.sv_UpdateGebaeudeQuadtree(geb);
    gm_Hook.sv_ApplyOwnerColours(geb);
    EXPECT_EQ(pennants(geb), holder == player->slot ? 1 : 0);
  }
  // After a load, but not for a building kept out of the refresh.
  gm_Hook.sv_RefreshDynastyBuildings();
  EXPECT_EQ(pennants(geb), 1);
  // Takes the pennant down first. The refresh must then skip the building because of status bit
  // 0x0001, and so the count stays 0.
  sv_UpdateGebaeudeQuadtree(geb);
  geb->status = uint16_t(geb->status | 0x0001);
  sv_RefreshDynastyBuildings();
  EXPECT_EQ(pennants(geb), 0);
  geb->status = uint16_t(geb->status & ~0x0001);
  // Detached before the object is killed, so the building keeps no pointer to a freed model.
  gm_SetGeb3DObjekt(geb, nullptr);
  d3_KillObject(obj);
}

TEST_F(Appearance, SmokeStopsWithThePauseAndStartsOnlyInWorkingHours) {
  gm_Character* player = head();
  ASSERT_NE(player, nullptr);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kWorkshop, player->slot);
  ASSERT_NE(geb, nullptr);
  d3_Object* obj = model(geb);
  const uint16_t ws = gm_CreateCharacter(3, -1, -1, 30, nullptr, 0, 0, 0);
  gm_Character* worker = gm_CharacterAt(ws);
  ASSERT_NE(worker, nullptr);
  gm_SetArbeitsplatz(worker, geb);
  he_Init();
  // A building produces when a worker's current action has the type noted in the worker's job
  // block, here 4 in both places. A 1 in the action's data at 28 means paused and ends the
  // production.
  HE* a = &he_Table[0];
  a->type = 4;
  worker->handlung = he_ToRef(a);
  worker->arbeit_block1[GM_WORK_HE_TYP] = 4;
  EXPECT_TRUE(sv_BuildingProduces(geb));
  he_SetData16(a, 28, 1);
  EXPECT_FALSE(sv_BuildingProduces(geb));

  // Paused: a running smoke stops at once.
  geb->script_id = 7;
  sv_UpdateChimneySmoke(geb);
  EXPECT_EQ(int32_t(geb->script_id), -1);
  // Resumed outside the working hours: none starts.
  he_SetData16(a, 28, 0);
  // Hour 22 is later than the closing hours checked below, so production alone does not start the
  // smoke.
  gm_CurrentDate.hour = 22;
  sv_UpdateChimneySmoke(geb);
  EXPECT_EQ(int32_t(geb->script_id), -1);

  // The opening hour counts as working time and the closing hour does not: season 0 works from 8
  // up to but not including 20, season 1 from 7 to 21.
  struct Hour {
    int32_t season, hour;
    bool working;
  } hours[] = {{0, 7, false}, {0, 8, true}, {0, 19, true}, {0, 20, false}, {1, 7, true},
               {1, 20, true}, {1, 21, false}, {3, 9, true}, {3, 19, false}, {2, 8, true}};
  for (const Hour& h : hours) EXPECT_EQ(sv_WorkingHour(h.season, h.hour), h.working) << h.season << " " << h.hour;

  // The smoke is this machine's own: its script id stays out of the state checksum.
  const uint32_t crc = gm_StateCrc();
  geb->script_id = 42;
  EXPECT_EQ(gm_StateCrc(), crc);
  // Picks a value that surely differs from the present one. The checksum has to notice it, which
  // shows that the equality above comes from leaving out the script id and not from ignoring the
  // building.
  geb->zustand = uint8_t(geb->zustand == 50 ? 51 : 50);
  EXPECT_NE(gm_StateCrc(), crc);

  // Nobody producing stops the smoke.
  worker->arbeit_block1[GM_WORK_HE_TYP] = 0;
  geb->script_id = 3;
  sv_UpdateChimneySmoke(geb);
  EXPECT_EQ(int32_t(geb->script_id), -1);
  // The worker's reference is cleared before the action table is reset, so it does not point to an
  // emptied entry.
  worker->handlung = 0;
  he_ResetTable();
  gm_SetGeb3DObjekt(geb, nullptr);
  d3_KillObject(obj);
}

} // namespace
