// The info panel, the panel aids and the rich tooltips: the button row's spacing, the icon and
// talent bars, the lock of every shown form; the panel chosen from the selection, rebuilt only
// when it changes, the work in progress growing with game time, the player bar hiding the
// panel; the tooltips' decoding, their opening and closing, and the producers' table against
// the demo's building table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_bauen.h"
#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_markt.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "panels/ob_portrait.h"
#include "platform/txt.h"
#include "shell/game_run.h"
#include "shell/menus/menu_aids.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "shell/ingame/sv_tooltip.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

// ---- pure parts ----

TEST(PanelAids, TheButtonRowSpreadsOrPacksItsButtons) {
  // Spread centres lie at multiples of window / (count + 1): 640 / 4 puts them at 160, 320 and
  // 480, and a single button in 400 lands at 200. In a window of 300 that step would be 75, less
  // than the width of 100, so the row packs its buttons 108 apart instead, the width plus 8.
  struct Case {
    int32_t window, width, count;
    std::vector<int32_t> centres;
  } cases[] = {
      {640, 100, 3, {160, 320, 480}},
      {300, 100, 3, {66, 174, 282}}, // they would overlap: 108 apart
      {400, 100, 1, {200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    int32_t left[8] = {};
    sv_ButtonRowEdges(c.window, c.width, c.count, left);
    // The function hands back left edges, so half the width is added to compare them with the
    // centres of the table.
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(left[i] + c.width / 2, c.centres[size_t(i)]) << i;
  }
}

// Only the levels 1 to 6 have a numeral. Every other level tried, negative ones included, must
// give an empty string and not a null pointer, which EXPECT_STREQ tells apart.
TEST(Tooltips, RomanNumeralsOfTheLevels) {
  const char* want[] = {"", "I", "II", "III", "IV", "V", "VI", "", ""};
  for (int32_t level = 0; level < 9; ++level) EXPECT_STREQ(sv_RomanNumeral(level), want[level]) << level;
  EXPECT_STREQ(sv_RomanNumeral(-1), "");
}

// ---- on the demo data set ----

using roundt::RoundGame;

constexpr int kWorkshop = 41;
constexpr int kCart = 308;
constexpr uint8_t kWorkerKind = 3;

// Collects the ids of a window's objects in the window's own order, which the bar tests read as
// drawing order. The list is emptied first, handles that no longer resolve are skipped, and a
// missing window gives an empty list and 0.
int32_t ids_in(int32_t window, std::vector<int32_t>* ids) {
  ids->clear();
  const d2_Win* w = d2_GetWin(window);
  if (!w) return 0;
  for (int32_t i = 0; i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i])) ids->push_back(o->id);
  return int32_t(ids->size());
}

// Each test starts from emptied tables with one local player, one workshop of his and two workers
// in it. The tests put the selection, the hovered object and the action table straight into the
// globals and then call the update functions themselves, so no frame loop or mouse is needed.
class InfoPanel : public RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so its result has to be
    // asked for here before the game is set up on top of it.
    if (HasFatalFailure()) return;
    sv_ResetPick();
    main_InitGame();
    // The tables are emptied after main_InitGame, so the characters, buildings and objects a test
    // finds are those made below or by the test itself.
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    he_ResetTable();
    lc_ResetLocation();
    sv_ResetInfoPanel();
    sv_ResetTooltip();
    sv_SelectedGebaeude = nullptr;
    inp_Frame = {};
    // The panel opens only while this is set; ThePanelFollowsTheSelection clears it at its end to
    // show that.
    main_InGame = 1;
    const uint16_t s = gm_CreateCharacter(6, -1, -1, 30, nullptr, 64, 0, 0);
    me = gm_CharacterAt(s);
    ASSERT_NE(me, nullptr);
    // Has to come before the panels are tried: the transport control and the options are expected
    // because the workshop belongs to the local player.
    main_SetLocalPlayer(me->slot);
    workshop = gm_CreateGebaeude(kWorkshop, me->slot);
    ASSERT_NE(workshop, nullptr);
    for (gm_Character*& w : workers) {
      // The workshop is given as the place of work. The goods tooltip test relies on both workers
      // counting there when it works out the time for a piece.
      w = gm_CharacterAt(gm_CreateCharacter(kWorkerKind, -1, -1, 25, workshop, 64, 1, 0));
      ASSERT_NE(w, nullptr);
    }
  }
  // The forms are closed and the selection dropped while the game's data still stands;
  // main_ExitGame and the base class follow last.
  void TearDown() override {
    sv_CloseTooltip();
    sv_CloseInfoPanel();
    sv_ClosePlayerBar();
    sv_ResetInfoPanel();
    sv_ResetPick();
    he_ResetTable();
    main_InGame = 0;
    sv_SelectedGebaeude = nullptr;
    main_ExitGame();
    RoundGame::TearDown();
  }
  // The title is the text of the form's window 1. A missing window or text reads as an empty
  // string, so a title check then fails with a message instead of following a null pointer.
  static std::string title() {
    const d2_Win* w = d2_GetWin(d2_GetFormWin(sv_InfoPanel.form, 1));
    return w && w->text ? std::string(w->text) : std::string();
  }
  gm_Character* me = nullptr;
  gm_GebaeudeInst* workshop = nullptr;
  gm_Character* workers[2] = {};
};

TEST_F(InfoPanel, TheIconAndTalentBarsCountTheirUnits) {
  const int32_t win = d2_OpenWin(0, 0, 300, 100, 0);
  ASSERT_GE(win, 0);
  const int32_t g = SV_GFX_TALENT_BASE;
  // One unit is 21 points and a whole icon is two units. So 20 draws nothing, 21 the half icon g +
  // 1, 42 one whole icon and 210 five of them; zero and negative values draw nothing.
  struct Case {
    int32_t value;
    std::vector<int32_t> ids;
  } cases[] = {{20, {}}, {21, {g + 1}}, {42, {g}}, {210, {g, g, g, g, g}}, {0, {}}, {-5, {}}};
  std::vector<int32_t> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    d2_ClearWin(win, 0);
    sv_DrawIconBar(0, 0, c.value, g, win);
    ids_in(win, &ids);
    EXPECT_EQ(ids, c.ids);
  }
  // The longer bar is drawn first and the shorter one over it. For 63 raised to 105, the 5 units
  // give g + 4 twice and the half g + 5, then the 3 units give g and the half g + 1. A lowered
  // value uses g + 2 and g + 3 for the longer bar. 100 / 21 is cut to 4 units, hence two whole
  // icons.
  struct Talent {
    int32_t base, cur;
    std::vector<int32_t> ids; // in drawing order
  } talents[] = {
      {63, 105, {g + 4, g + 4, g + 5, g, g + 1}}, // raised: 5 units under 3
      {105, 63, {g + 2, g + 2, g + 3, g, g + 1}}, // lowered: 5 units under 3
      {100, 100, {g, g}},                         // alike: 4 units
      {0, 0, {}},
  };
  for (const Talent& t : talents) {
    SCOPED_TRACE(std::to_string(t.base) + " " + std::to_string(t.cur));
    // The window is shared by all cases, so without clearing it the icons of the case before would
    // be counted again.
    d2_ClearWin(win, 0);
    sv_DrawTalentValues(0, 0, t.base, t.cur, g, win);
    ids_in(win, &ids);
    EXPECT_EQ(ids, t.ids);
  }
  // The icons stand side by side, a width and 2 apart.
  d2_ClearWin(win, 0);
  // 84 points are four units, exactly two whole icons, so the distance between neighbours can be
  // measured.
  sv_DrawIconBar(10, 0, 84, g, win);
  const d2_Win* w = d2_GetWin(win);
  ASSERT_EQ(w->object_count, 2);
  const d2_Obj* a = d2_GetObj(w->objects[0]);
  const d2_Obj* b = d2_GetObj(w->objects[1]);
  EXPECT_EQ(b->x - a->x, a->width + 2);
  d2_CloseWin(win);
}

TEST_F(InfoPanel, TheLockDisablesOnlyWhatWasEnabledAndGivesBackOnlyThat) {
  // The lock works on shown forms, so a real form is loaded and two objects are added to its first
  // window: one left enabled, one disabled beforehand.
  const int32_t form = d2_LoadForm(0, 0, SV_FORM_INFO_STANDARD);
  ASSERT_GT(form, 0);
  const int32_t win = d2_GetFormWin(form, 0);
  const int32_t on = d2_AddObj(0, 0, SV_GFX_INFO_NOBODY, win);
  const int32_t off = d2_AddObj(0, 50, SV_GFX_INFO_NOBODY, win);
  ASSERT_GE(on, 0);
  ASSERT_GE(off, 0);
  d2_EnableObj(off, 0);
  sv_LockAllForms(0); // no lock before: nothing changes
  EXPECT_EQ(d2_GetObj(on)->disabled, 0);
  EXPECT_EQ(d2_GetObj(off)->disabled, 1);
  sv_LockAllForms(1);
  EXPECT_EQ(d2_GetObj(on)->disabled, 1);
  // At least one, not exactly one: the loaded form may bring enabled objects of its own, which the
  // lock counts too.
  EXPECT_GE(sv_LockedCount(), 1);
  sv_LockAllForms(0);
  EXPECT_EQ(d2_GetObj(on)->disabled, 0);
  EXPECT_EQ(d2_GetObj(off)->disabled, 1) << "disabled before the lock, it stays so";
  // A hidden form is left alone.
  d2_ShowForm(form, 0);
  sv_LockAllForms(1);
  EXPECT_EQ(d2_GetObj(on)->disabled, 0);
  // Ends the lock taken while the form was hidden, so no lock is left standing for whatever runs
  // next.
  sv_LockAllForms(0);
  d2_CloseForm(form);
}

// A building's name line: the holder, the kind and the building's own name, which a building
// named as its kind (the council hall) does not repeat.
TEST_F(InfoPanel, TheNameLineNamesTheKindOnceAndAnOwnNameBesideIt) {
  char kind[128] = {};
  // The kind's name is looked up by the building's prototype, with a fixed step between the text
  // entries of one prototype and the next. It serves both as the text to count and as the own name
  // in the second case.
  io_TextBuffer(kind, sizeof kind, io_TextRef(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * int32_t(workshop->prototype)));
  ASSERT_NE(kind[0], 0);
  struct Case {
    const char* own;
    int kinds;        // how often the kind stands in the line
    bool own_shown;   // the own name in its marks
  } cases[] = {{"", 1, false}, {kind, 1, false}, {"Zum Hammer", 1, true}};
  char name[sizeof workshop->name];
  std::memcpy(name, workshop->name, sizeof name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    // The whole field is zeroed before the new name goes in, so no tail of a longer earlier name
    // stays behind the terminator.
    std::memset(workshop->name, 0, sizeof workshop->name);
    std::snprintf(workshop->name, sizeof workshop->name, "%s", c.own);
    // The selected building is the same in every round and only its name changes, so each round
    // starts from a closed panel and asks for a new one.
    sv_CloseInfoPanel();
    sv_SelectedGebaeude = workshop;
    sv_RequestInfoPanel();
    sv_UpdateInfoPanel();
    const std::string line = title();
    int kinds = 0;
    for (size_t at = line.find(kind); at != std::string::npos; at = line.find(kind, at + 1)) ++kinds;
    EXPECT_EQ(kinds, c.kinds) << line;
    // An own name stands between > and <. With an empty name the search is for the bare pair "><",
    // so the first case also proves that no empty marks are printed.
    EXPECT_EQ(line.find(std::string(">") + c.own + "<") != std::string::npos, c.own_shown) << line;
  }
  std::memcpy(workshop->name, name, sizeof name);
  sv_SelectedGebaeude = nullptr;
}

TEST_F(InfoPanel, ThePanelFollowsTheSelection) {
  gm_ObjektInst* cart = gm_CreateObjekt(workshop->id, kCart, 1);
  ASSERT_NE(cart, nullptr);
  cart->holder_id = me->id;
  // The last two cases fix the precedence: a selected person wins over a cart and over a building.
  // With a count above one the title gives the number of workers in place of the name.
  struct Case {
    const char* what;
    gm_GebaeudeInst* geb;
    gm_ObjektInst* objekt;
    gm_Character* person;
    int32_t count;
    sv_InfoKind kind;
    const char* title; // a part of the title, or null
  } cases[] = {
      {"nothing", nullptr, nullptr, nullptr, 0, SV_INFO_STANDARD, nullptr},
      {"the workshop", workshop, nullptr, nullptr, 0, SV_INFO_GEBAEUDE, nullptr},
      {"a worker", nullptr, nullptr, workers[0], 1, SV_INFO_PERSONEN, workers[0]->vorname},
      {"two workers", nullptr, nullptr, workers[0], 2, SV_INFO_PERSONEN, "2 Arbeiter"},
      {"a cart", nullptr, cart, nullptr, 0, SV_INFO_TRANSPORTER, nullptr},
      {"a worker beside the cart", nullptr, cart, workers[1], 1, SV_INFO_PERSONEN, workers[1]->vorname},
      {"the workshop beside a worker", workshop, nullptr, workers[1], 1, SV_INFO_PERSONEN, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets all four selection values and asks for no rebuild, so the update has to
    // notice the change by comparing the selection itself.
    sv_SelectedGebaeude = c.geb;
    sv_PickState.selected_objekt = c.objekt;
    sv_PickState.selected_person = c.person;
    sv_PickState.selected_count = c.count;
    sv_UpdateInfoPanel();
    ASSERT_GT(sv_InfoPanel.form, 0);
    EXPECT_EQ(sv_InfoPanel.kind, c.kind);
    if (c.title) {
      EXPECT_NE(title().find(c.title), std::string::npos) << title();
    }
    // A second update with nothing changed must keep the same form and picture handles; a new
    // handle would mean that the panel was torn down and built again.
    const int32_t form = sv_InfoPanel.form, picture = sv_InfoPanel.picture;
    sv_UpdateInfoPanel(); // the same selection: only the contents
    EXPECT_EQ(sv_InfoPanel.form, form);
    EXPECT_EQ(sv_InfoPanel.picture, picture);
  }
  // The building panel of the player's own workshop: condition and options, the transport.
  sv_PickState = {};
  // The pick state was cleared just before, since the worker left from the last case would win
  // over the building and bring up the person panel.
  sv_SelectedGebaeude = workshop;
  sv_UpdateInfoPanel();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_GEBAEUDE);
  EXPECT_GE(sv_InfoPanel.slider, 0);
  ASSERT_GE(sv_InfoPanel.options, 0);
  const d2_Obj* options = d2_GetObj(sv_InfoPanel.options);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(sv_InfoPanel.transport >= 0, true) << "a workshop of the player";
  // A building with the no-options flag gets none.
  sv_CloseInfoPanel();
  // The flag is looked at when the panel is built, so the panel was closed first and is requested
  // again with the bit set.
  workshop->status |= 0x01;
  sv_RequestInfoPanel();
  sv_UpdateInfoPanel();
  EXPECT_EQ(sv_InfoPanel.options, -1);
  workshop->status &= uint16_t(~0x01);
  // Outside a game nothing opens.
  sv_CloseInfoPanel();
  main_InGame = 0;
  sv_UpdateInfoPanel();
  EXPECT_EQ(sv_InfoPanel.form, -1);
}

TEST_F(InfoPanel, TheWorkInProgressGrowsWithGameTimeAndAFinishedBuildingShowsNone) {
  gm_ResetDate();
  gm_CurrentDate.hour = 8;
  // The action is written straight into the table's first entry and he_RebuildTable is called once
  // its fields are filled. TearDown empties the table again.
  HE& a = he_Table[0];
  a = HE{};
  a.type = 30;
  a.serial = 1;
  a.character_slot = GM_SLOT_NONE;
  a.character_id = -1;
  a.start_date = gm_CurrentDate;
  a.next_run = gm_CurrentDate;
  // The action runs for ten game hours from its start, so each hour that passes adds a tenth to
  // the progress.
  gm_AddTime(&a.next_run, 10, 0, 0);
  he_SetData32(&a, 0, workshop->id);
  he_RebuildTable();
  // This bit says that work is going on in the building. The panel needs both the bit and an
  // action naming this building: the end of the test takes away first the one, then the other, and
  // each time the progress is 0.
  workshop->status |= 0x40;
  sv_SelectedGebaeude = workshop;
  sv_UpdateInfoPanel();
  ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_GEBAEUDE);
  // The hours add up from step to step: 0, 2, 5, 10 and 14 hours after the start. The last one
  // lies past the planned end and must stay at 1.0.
  struct Step {
    int32_t hours;
    float fraction;
  } steps[] = {{0, 0.0f}, {2, 0.2f}, {3, 0.5f}, {5, 1.0f}, {4, 1.0f}};
  for (const Step& s : steps) {
    gm_AddTime(&gm_CurrentDate, s.hours, 0, 0);
    sv_UpdateInfoPanel();
    EXPECT_NEAR(sv_InfoPanel.progress, s.fraction, 0.01f) << s.hours;
    EXPECT_NEAR(d2_GetObj(sv_InfoPanel.picture)->fill, s.fraction, 0.01f);
  }
  // The action itself stays in the table; clearing the bit alone must empty the bar and the fill
  // of the picture.
  workshop->status &= uint16_t(~0x40); // the work is done
  sv_UpdateInfoPanel();
  EXPECT_EQ(sv_InfoPanel.progress, 0.0f);
  EXPECT_EQ(d2_GetObj(sv_InfoPanel.picture)->fill, 0.0f);
  // Another building's action counts for nothing here.
  he_SetData32(&a, 0, workshop->id + 1);
  // The bit is set again, so the different building id in the action is the only reason left for a
  // progress of 0.
  workshop->status |= 0x40;
  sv_UpdateInfoPanel();
  EXPECT_EQ(sv_InfoPanel.progress, 0.0f);
}

TEST_F(InfoPanel, AConstructionShowsItsStagesAsTheyRise) {
  HE& a = he_Table[0];
  a = HE{};
  a.type = HE_GEBAEUDE_BAUEN;
  a.serial = 1;
  a.character_slot = GM_SLOT_NONE;
  a.character_id = -1;
  he_SetData32(&a, he_bau::PAYER, me->id);
  he_SetData32(&a, he_bau::BUILDING, workshop->id);
  he_SetData32(&a, he_bau::STAGES, 4);
  he_SetData32(&a, he_bau::STAGE, -1);
  he_RebuildTable();
  workshop->status |= 0x01;
  sv_SelectedGebaeude = workshop;
  // In the phases before 4 the bar stands at a fixed 0.05. From phase 4 on it is the stage divided
  // by the number of stages, so stage 1 of 4 gives 0.25 and stage 3 gives 0.75; with no stage yet,
  // at -1, a sliver of 0.01 is shown.
  struct Step {
    int32_t phase, stage;
    float fraction;
  } steps[] = {{0, -1, 0.05f}, {3, -1, 0.05f}, {4, -1, 0.01f}, {4, 1, 0.25f}, {6, 3, 0.75f}, {6, 4, 1.0f}};
  for (const Step& s : steps) {
    a.phase = s.phase;
    he_SetData32(&a, he_bau::STAGE, s.stage);
    sv_UpdateInfoPanel();
    ASSERT_EQ(sv_InfoPanel.kind, SV_INFO_GEBAEUDE);
    EXPECT_NEAR(sv_InfoPanel.progress, s.fraction, 0.001f) << s.phase << " " << s.stage;
  }
  // The action still reports stage 4 of 4, so it is the cleared status bit that ends the display.
  workshop->status &= uint16_t(~0x01); // finished
  sv_UpdateInfoPanel();
  EXPECT_EQ(sv_InfoPanel.progress, 0.0f);
}

TEST_F(InfoPanel, ThePlayerBarHidesThePanelAndItsCloseShowsItRefreshed) {
  sv_SelectedGebaeude = workshop;
  sv_UpdateInfoPanel();
  const int32_t form = sv_InfoPanel.form;
  ASSERT_GT(form, 0);
  sv_OpenPlayerBar(workshop, 0);
  ASSERT_GE(sv_BarForm, 0);
  // The bar only hides the form. It stays loaded under the same handle, which the checks after the
  // next update depend on.
  EXPECT_EQ(d2_GetForm(form)->shown, 0);
  sv_SelectedGebaeude = nullptr; // changes while the bar is open wait for it
  sv_UpdateInfoPanel();
  EXPECT_EQ(sv_InfoPanel.form, form);
  EXPECT_EQ(sv_InfoPanel.kind, SV_INFO_GEBAEUDE);
  sv_ClosePlayerBar();
  // No update is called after the bar closes, so the close itself must refresh the panel. The
  // handle is read anew because a change of kind may have replaced the form.
  ASSERT_GT(sv_InfoPanel.form, 0);
  EXPECT_EQ(sv_InfoPanel.kind, SV_INFO_STANDARD) << "refreshed at the close";
  EXPECT_EQ(d2_GetForm(sv_InfoPanel.form)->shown, 1);
}

TEST_F(InfoPanel, TooltipsDecodeLinksAndIdsWithinTheirTables) {
  const int32_t win = d2_OpenWin(0, 0, 200, 200, 0);
  ASSERT_GE(win, 0);
  const int32_t h = d2_AddObj(10, 10, SV_GFX_INFO_NOBODY, win);
  d2_Obj* o = d2_GetObj(h);
  ASSERT_NE(o, nullptr);
  gm_ObjektInst* cart = gm_CreateObjekt(workshop->id, kCart, 1);
  ASSERT_NE(cart, nullptr);
  // A link leads to a target only within its table, and a building or object link ends at the
  // prototype, not at the single instance. Without a link the graphic's number decides: goods
  // icons count from 206, so 547 is object 341, and building icons run from 1010 to 1081 for the
  // prototypes 0 to 71.
  struct Case {
    const char* what;
    uint8_t kind;
    int32_t index, id;
    sv_TipTarget want;
  } cases[] = {
      {"a person", SV_LINK_PERSON, workers[0]->slot, 0, {SV_TIP_PERSON, workers[0]->slot}},
      {"a free person slot", SV_LINK_PERSON, 700, 0, {}},
      {"past the person table", SV_LINK_PERSON, 768, 0, {}},
      {"a building", SV_LINK_GEBAEUDE, gm_GebaeudeSlot(workshop), 0, {SV_TIP_GEB_PROT, kWorkshop}},
      {"past the building table", SV_LINK_GEBAEUDE, GM_MAX_GEBAEUDE, 0, {}},
      {"a building prototype", SV_LINK_GEB_PROT, 71, 0, {SV_TIP_GEB_PROT, 71}},
      {"building prototype 72", SV_LINK_GEB_PROT, 72, 0, {}},
      {"an object", SV_LINK_OBJEKT, gm_ObjektSlot(cart), 0, {SV_TIP_OBJ_PROT, kCart}},
      {"past the object table", SV_LINK_OBJEKT, GM_MAX_OBJEKTE, 0, {}},
      {"object prototype 730", SV_LINK_OBJ_PROT, 730, 0, {SV_TIP_OBJ_PROT, 730}},
      {"object prototype 731", SV_LINK_OBJ_PROT, 731, 0, {}},
      {"an unknown kind", 9, 5, 206, {}},
      {"a goods icon", SV_LINK_NONE, 0, 206 + 341, {SV_TIP_OBJ_PROT, 341}},
      {"the last goods icon past the table", SV_LINK_NONE, 0, 1009, {}},
      {"the first building icon", SV_LINK_NONE, 0, 1010, {SV_TIP_GEB_PROT, 0}},
      {"the last building icon", SV_LINK_NONE, 0, 1081, {SV_TIP_GEB_PROT, 71}},
      {"past the building icons", SV_LINK_NONE, 0, 1082, {}},
      {"below the goods icons", SV_LINK_NONE, 0, 205, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The link packs the kind into the top byte and the index into the lower 24 bits. An unknown
    // kind gives no target even where the id, here 206, would be a goods icon.
    o->link = (uint32_t(c.kind) << 24) | uint32_t(c.index);
    o->id = c.id;
    EXPECT_EQ(sv_DecodeTipObj(o), c.want);
  }
  sv_SetObjLink(h, SV_LINK_PERSON, -1);
  EXPECT_EQ(o->link, 0u);
  // 0x1000000 is the first index that no longer fits into 24 bits and would spill into the kind.
  // Such an index, like a negative one, leaves the object with no link at all.
  sv_SetObjLink(h, SV_LINK_PERSON, 0x1000000);
  EXPECT_EQ(o->link, 0u);
  d2_CloseWin(win);
}

TEST_F(InfoPanel, ATooltipStaysOverItsObjectAndClosesOverEmptySpace) {
  const int32_t win = d2_OpenWin(100, 100, 300, 200, 0);
  ASSERT_GE(win, 0);
  // This icon gets no link, so its tooltip must be found through the graphic's number alone.
  const int32_t icon = d2_AddObj(10, 10, SV_GFX_INFO_GEB + kWorkshop, win);
  const int32_t far = d2_AddObj(10, 100, SV_GFX_INFO_NOBODY, win);
  ASSERT_GE(icon, 0);
  ASSERT_GE(far, 0);
  sv_SetObjLink(far, SV_LINK_GEB_PROT, 72); // out of the table: no tooltip
  // The hovered object is set by hand in place of a pointer movement; each sv_UpdateTooltip then
  // acts on whatever it finds here.
  d2_HoverObj = icon;
  sv_UpdateTooltip();
  ASSERT_GT(sv_Tooltip.form, 0);
  EXPECT_EQ(sv_Tooltip.shown, sv_TipTarget(SV_TIP_GEB_PROT, kWorkshop));
  const int32_t form = sv_Tooltip.form;
  const d2_Win* head = d2_GetWin(d2_GetFormWin(form, 1));
  ASSERT_NE(head, nullptr);
  EXPECT_NE(std::string(head->text ? head->text : "").find(sv_RomanNumeral(gm_GebProt(kWorkshop)->level)),
            std::string::npos);
  sv_UpdateTooltip(); // the same object keeps it
  EXPECT_EQ(sv_Tooltip.form, form);
  d2_HoverObj = -1; // empty space closes it at once
  sv_UpdateTooltip();
  EXPECT_EQ(sv_Tooltip.form, -1);
  // The tooltip is closed at this point, so the check shows that an object with an invalid link
  // does not open one.
  d2_HoverObj = far;
  sv_UpdateTooltip();
  EXPECT_EQ(sv_Tooltip.form, -1);
  // A person's portrait opens the sheet; a level-0 numeral is empty.
  const int32_t face = d2_AddObj(100, 10, GM_PORTRAIT_BASIS, win);
  sv_SetObjLink(face, SV_LINK_PERSON, workers[0]->slot);
  d2_HoverObj = face;
  sv_UpdateTooltip();
  EXPECT_GT(sv_Tooltip.form, 0);
  EXPECT_EQ(sv_Tooltip.shown, sv_TipTarget(SV_TIP_PERSON, workers[0]->slot));
  d2_HoverObj = -1;
  sv_UpdateTooltip();
  EXPECT_EQ(sv_Tooltip.form, -1);
  d2_CloseWin(win);
}

// The text of a window of the open tooltip.
std::string tip_text(int32_t n) {
  const d2_Win* w = d2_GetWin(d2_GetFormWin(sv_Tooltip.form, n));
  return w && w->text ? std::string(w->text) : std::string();
}

TEST_F(InfoPanel, TheGoodsTooltipGivesTheTimeAPieceTakesInTheOpenBuilding) {
  constexpr int32_t kBoards = 468, kChair = 341;
  gm_ObjektProt* chair = gm_ObjProt(kChair);
  ASSERT_NE(chair, nullptr);
  ASSERT_GT(uint32_t(chair->zeit), 0u);
  const std::string work = "Work: " + std::to_string(uint32_t(chair->zeit)) + " minutes";
  // Outdoors: the work amount.
  ASSERT_GT(sv_TooltipObjekt(kChair), 0);
  EXPECT_NE(tip_text(4).find(work), std::string::npos) << tip_text(4);
  EXPECT_EQ(tip_text(4).find("Time a piece here"), std::string::npos);
  // In the workshop: the work shared by its two workers at their productivity.
  lc_CurGebaeude = workshop;
  const int32_t ids[2] = {workers[0]->id, workers[1]->id};
  // The performance is that of one worker, so it is doubled for the two. The ids are passed along
  // because it depends on who is working.
  const float rate = 2.0f * eval_CalcLeistung(workshop, 2, ids);
  ASSERT_GT(rate, 0.0f);
  const float batch = chair->ausstoss > 1 ? float(chair->ausstoss) : 1.0f;
  // The work covers a whole batch, so it is divided by the pieces in it and then by the rate,
  // rounded to the nearest minute and never below 1. As an example, 120 minutes with one piece a
  // batch and a rate of 2 give 60.
  const int32_t want = std::max(1, int32_t(float(chair->zeit) / batch / rate + 0.5f));
  ASSERT_GT(sv_TooltipObjekt(kChair), 0);
  EXPECT_NE(tip_text(4).find("Time a piece here: " + std::to_string(want) + " minutes"), std::string::npos)
      << tip_text(4);
  // Nobody working there: the work amount again.
  for (gm_Character* w : workers) gm_SetArbeitsplatz(w, nullptr);
  // The workshop is still the open building here, so the missing line comes from its having no
  // workers.
  ASSERT_GT(sv_TooltipObjekt(kBoards), 0);
  EXPECT_EQ(tip_text(4).find("Time a piece here"), std::string::npos) << tip_text(4);
  sv_CloseTooltip();
  lc_CurGebaeude = nullptr;
}

// The objects of a window of the open tooltip that show an archive entry.
std::vector<const d2_Obj*> tip_objects(int32_t n, int32_t entry) {
  std::vector<const d2_Obj*> out;
  const d2_Win* w = d2_GetWin(d2_GetFormWin(sv_Tooltip.form, n));
  // Window objects are left out and the rest compared by archive entry, so the size of the result
  // tells how often a graphic is shown.
  for (int32_t i = 0; w && i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind != D2_OBJ_WINDOW && o->ref_entry == entry)
      out.push_back(o);
  return out;
}

// The goods tooltip's market price is the current town's, in its currency; its inputs stand
// with their amounts and, beside the heading, their icons at half size 22 pixels apart.
TEST_F(InfoPanel, TheGoodsTooltipShowsTheTownsPriceAndTheInputsIcons) {
  constexpr int32_t kChair = 341;
  const gm_ObjektProt* chair = gm_ObjProt(kChair);
  ASSERT_NE(chair, nullptr);
  int32_t inputs[4], amounts[4];
  for (int i = 0; i < 4; ++i) inputs[i] = chair->inputs[i], amounts[i] = chair->mengen[i];
  // With no input at all the loop below would end at once and check no icon, so the chair must
  // have at least one.
  ASSERT_GT(inputs[0], 0);
  ASSERT_GT(sv_TooltipObjekt(kChair), 0);
  // The market price comes in the game's base money and is converted to the current town's
  // currency, as the tooltip has to print it.
  const int32_t price = gm_Geld2Waehrung(int32_t(eval_GetMarktPreis(kChair, sv_CurrentStadt)), sv_CurrentStadt);
  EXPECT_NE(tip_text(3).find("Price at the market: " + std::to_string(price) + " "), std::string::npos) << tip_text(3);
  int32_t x = -1, y = -1;
  for (int i = 0; i < 4 && inputs[i] > 0; ++i) {
    SCOPED_TRACE(inputs[i]);
    const std::vector<const d2_Obj*> icons = tip_objects(4, SV_GFX_TIP_WARE + inputs[i]);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->scale, -2);
    if (i > 0) {
      EXPECT_EQ(icons[0]->x - x, 22);
      EXPECT_EQ(icons[0]->y, y);
    }
    x = icons[0]->x, y = icons[0]->y;
    char name[64] = {};
    io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * inputs[i], {});
    EXPECT_NE(tip_text(4).find(std::to_string(amounts[i]) + " " + name), std::string::npos) << tip_text(4);
  }
  sv_CloseTooltip();
}

// The person sheet carries the portrait card's status icons: the religion's and the health's
// at least, each once; and the tutorial hears of each sheet opened (its event 7 with the person).
struct TipReport {
  int32_t event;
  const void* object;
};
// The hook's lambda captures nothing, so it has to leave its reports in a global. The list is
// emptied at the start of the test that uses it.
std::vector<TipReport> g_reports;

TEST_F(InfoPanel, ThePersonSheetShowsTheCardsStatusIcons) {
  const auto report = gm_Hook.FTReportEvent;
  g_reports.clear();
  gm_Hook.FTReportEvent = [](int32_t event, const void* object, int32_t, int32_t) { g_reports.push_back({event, object}); };
  for (const gm_Character* p : {workers[0], me}) {
    SCOPED_TRACE(int32_t(p->id));
    // The expected icons are worked out by the portrait card's own function for the same person,
    // so the sheet is held to the card and not to a fixed list. An icon of 0 or less means there
    // is none to show.
    PortraitCard card;
    card.person = p->slot;
    ASSERT_EQ(ob_CalcPortraitIcons(&card), 1);
    ASSERT_GT(card.icon_base, 0);
    ASSERT_GT(card.icon3, 0);
    ASSERT_GT(sv_TooltipPersonSheet(p), 0);
    for (int32_t icon : {card.icon_base, card.icon1, card.icon2, card.icon3})
      if (icon > 0) EXPECT_EQ(tip_objects(1, icon).size(), 1u) << icon;
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports.back().event, 7);
    EXPECT_EQ(g_reports.back().object, p);
  }
  sv_CloseTooltip();
  gm_Hook.FTReportEvent = report;
}

TEST_F(InfoPanel, TheUpgradeTooltipGivesItsSlotValuesInTheOpenBuilding) {
  constexpr int32_t kBench = 390; // an upgrade object (class 6 counts as a room) and a fitting
  constexpr int32_t kFitting = 391;
  gm_GebaeudeProt* prot = gm_GebProt(kWorkshop);
  ASSERT_NE(prot, nullptr);
  // The prototype is shared by all buildings of its kind, so it is copied here and written back
  // after the cases.
  const gm_GebaeudeProt saved = *prot;
  ASSERT_LT(prot->slot_count + 2, GM_PROT_SLOTS);
  const int i = prot->slot_count;
  prot->slots[i] = kBench, prot->slots[i + 1] = kFitting;
  prot->slot_werte[i][0] = 11, prot->slot_werte[i][1] = 12;
  prot->slot_werte[i + 1][0] = 21, prot->slot_werte[i + 1][1] = 22;
  prot->slot_count = uint8_t(i + 2);
  // The bench has slot values too, 11 and 12, but as a room it gets no line even inside the
  // building. The fitting shows its pair only while the workshop is the open building.
  struct Case {
    int32_t prototype;
    bool inside;
    const char* want; // null: no slot line
  } cases[] = {
      {kFitting, true, "In this building: 21 / 22"},
      {kFitting, false, nullptr},
      {kBench, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prototype);
    lc_CurGebaeude = c.inside ? workshop : nullptr;
    ASSERT_GT(sv_TooltipUpgrade(c.prototype), 0);
    const std::string text = tip_text(3);
    if (c.want)
      EXPECT_NE(text.find(c.want), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("In this building"), std::string::npos) << text;
  }
  *prot = saved;
  sv_CloseTooltip();
  lc_CurGebaeude = nullptr;
}

TEST_F(InfoPanel, ThePersonSheetNamesTheOtherSideOfACourtship) {
  gm_Character* courted = workers[1];
  HE& a = he_Table[0];
  a = HE{};
  a.type = 65;
  a.serial = 1;
  a.character_slot = GM_SLOT_NONE;
  a.character_id = -1;
  // The action holds both people by id. The sheet has to find it from either side and name the
  // other one, while the player, who is in neither field, stays unmarried.
  he_SetData32(&a, HE_WERBUNG_SUITOR, workers[0]->id);
  he_SetData32(&a, HE_WERBUNG_COURTED, courted->id);
  he_RebuildTable();
  struct Case {
    const gm_Character* person;
    const gm_Character* other; // null: unmarried
  } cases[] = {{workers[0], courted}, {courted, workers[0]}, {me, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int32_t(c.person->id));
    ASSERT_GT(sv_TooltipPersonSheet(c.person), 0);
    const std::string text = tip_text(1);
    if (c.other) {
      // The first name is a field of 16 characters that may be filled to the end without a
      // terminator, so its length is limited while copying.
      const std::string want = "Courting: " + std::string(c.other->vorname, strnlen(c.other->vorname, 16));
      EXPECT_NE(text.find(want), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("Unmarried"), std::string::npos) << text;
      EXPECT_EQ(text.find("Courting"), std::string::npos) << text;
    }
  }
  // The entry keeps both ids; the phase of -1 alone must make the sheet stop naming the courtship.
  a.phase = -1; // ended
  ASSERT_GT(sv_TooltipPersonSheet(workers[0]), 0);
  EXPECT_EQ(tip_text(1).find("Courting"), std::string::npos);
  sv_CloseTooltip();
}

TEST_F(InfoPanel, TheProducersTableMatchesTheBuildingTable) {
  // Every good a building prototype lists (not made with it) is in its class's row.
  for (int p = 1; p < GM_MAX_GEB_PROT; ++p) {
    const gm_GebaeudeProt* prot = gm_GebProt(p);
    if (!prot || !prot->name[0] || prot->klasse >= SV_GEB_KLASSEN) continue;
    const sv_KlassenProdukte& row = sv_GebProdukte[prot->klasse];
    ASSERT_EQ(row.klasse, prot->klasse);
    for (int i = 0; i < prot->slot_count && i < GM_PROT_SLOTS; ++i) {
      const int16_t s = prot->slots[i];
      // The top bit of a slot entry is a mark and not part of the number, so it is masked off to
      // get the goods and tested on its own below. Only objects of the classes 1, 23 and 37 count
      // as goods here.
      const int goods = s & 0x7fff;
      const uint8_t k = gm_ObjKlasse(goods);
      if ((s & 0x8000) || !(k == 1 || k == 23 || k == 37)) continue;
      bool found = false;
      for (int16_t g : row.produkte) found = found || g == goods;
      EXPECT_TRUE(found) << "prototype " << p << " makes " << goods;
    }
  }
  // A row without a first product belongs to a class that makes nothing and is passed over. In the
  // others the prototype must really be a building of the row's class.
  for (const sv_KlassenProdukte& row : sv_GebProdukte)
    if (row.produkte[0]) {
      const gm_GebaeudeProt* first = gm_GebProt(row.prototype);
      ASSERT_NE(first, nullptr) << int(row.klasse);
      EXPECT_EQ(first->klasse, row.klasse);
    }
  int32_t makers[4];
  // The producers are returned as building prototypes, at most as many as the array holds; the
  // return value says how many there are.
  ASSERT_EQ(sv_ProducersOf(468, makers, 4), 1);
  EXPECT_EQ(makers[0], kWorkshop);
  EXPECT_EQ(sv_ProducersOf(458, makers, 4), 0) << "wood comes from the market";
}

TEST_F(InfoPanel, TheDemoDataHoldsThePanelsAndTooltips) {
  struct Form {
    const char* name;
    int32_t windows;
  } forms[] = {{SV_FORM_INFO_GEBAEUDE, 2}, {SV_FORM_INFO_PERSONEN, 2}, {SV_FORM_INFO_TRANSPORTER, 3},
               {SV_FORM_INFO_STANDARD, 2},  {SV_FORM_TIP_GEBAEUDE, 4},  {SV_FORM_TIP_WAFFEN, 5},
               {SV_FORM_TIP_HANDELSGUT, 5}, {SV_FORM_TIP_UPGRADES, 4},  {SV_FORM_TIP_CONTACT, 2},
               {SV_FORM_TIP_PERSONEN, 3}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const int32_t form = d2_LoadForm(0, 0, f.name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, f.windows);
    d2_CloseForm(form);
  }
  for (int32_t id = 31; id <= 55; ++id) ASSERT_NE(txt_Texts[id], nullptr) << id;
  for (int32_t id : {1484, 6981, 6982, 6983, 6984, 6985, 6986}) ASSERT_NE(txt_Texts[id], nullptr) << id;
  EXPECT_GE(menu_FindLabel("_HILFE_CONTACT_LAGER+0"), 0);
  // The talent graphics are used as a run of six, from the base to base + 5, so the last one is
  // asked for.
  for (int32_t entry : {int32_t(SV_GFX_INFO_SLIDER), int32_t(SV_GFX_INFO_NOBODY), int32_t(SV_GFX_TALENT_A),
                        int32_t(SV_GFX_TALENT_B), int32_t(SV_GFX_TALENT_BASE) + 5, int32_t(SV_GFX_TIP_TALENT) + 5,
                        int32_t(SV_GFX_ROW_BUTTON)}) {
    // An ASSERT, so that an entry beyond the archive ends the test before d2_GetGfx is asked for
    // it.
    ASSERT_LT(entry, d2_FileObjCount) << entry;
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
