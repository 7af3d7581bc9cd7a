// The player statistics, the town statistics and the dynasty comparison in a new game of the
// demo town, opened by clicks on the game screen's window buttons: the statistics' three page
// forms open, a master's wage moved from 3000 to 4000 reaches the building and the master's pay
// on every machine's path (the field packets), the window reopens on the page it was closed
// on; the town statistics open with the inhabitants curve when the chart mask is empty; the
// comparison opens its form. With VOBRA_HUD_SHOT_DIR set, the screens are written there.
#include <set>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "panels/ob_stadtstat.h"
#include "panels/ob_stats.h"
#include "platform/txt.h"
#include "shell/ingame/sv_hud.h"
#include "tests/shell/drawn_game.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"

namespace {

using roundt::RoundGame;

constexpr int32_t kButtonVergleich = 1, kButtonStats = 3, kButtonStadt = 4;

struct Script {
  int phase = 0;
  int wait = 0;
  std::set<std::string> forms_seen;
  gm_GebaeudeInst* geb = nullptr;
  gm_Character* master = nullptr;
  int32_t lohn_vorher = 0, pay_vorher = 0;
  int32_t lohn_nachher = 0, pay_nachher = 0;
  int32_t seite_nach_schliessen = -1;
  bool meister_sichtbar = false;
  uint16_t maske = 0;
  int32_t haken = -1;
  bool done = false;
};
Script* g_s = nullptr;

sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

void note_forms() {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use) g_s->forms_seen.insert(f.name);
}

const d2_Form* form_named(const char* name) {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::string(f.name) == name) return &f;
  return nullptr;
}

void click_window_button(int32_t k) {
  const d2_Obj* o = d2_GetObj(sv_Hud.buttons[k]);
  if (!o) {
    ADD_FAILURE() << "no window button " << k;
    g_s->done = true;
    return;
  }
  roundt::Click(o->x + o->width / 2, o->y + o->height / 2);
}

void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

// The statistics' page buttons are the one radio group of three.
void select_page(int32_t page) {
  for (int g = 0; g < D2_MAX_RADIO; ++g)
    if (d2_RadioGroups[g].count == 3) d2_SetRadioSelection(g, page);
}

// Every few frames once the screen is on top.
bool due(sv_ScreenId screen) {
  if (top() != screen) return false;
  note_forms();
  return ++g_s->wait % 6 == 0;
}

// Gives the player a standing building whose master is somebody else, its wage 3000 in the
// town's currency.
bool give_master_building(Script& s) {
  const gm_Character* me = gm_CurrentPlayer;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0 || g.prototype >= OB_STATS_PROT_MAX || (g.status & 1) || g.betreiber == me->slot) continue;
    gm_Character* m = eval_GetGebMeister(&g);
    if (!m || m == me) continue;
    g.betreiber = me->slot;
    g.budget_wert = gm_Waehrung2Geld(3000, sv_CurrentStadt);
    s.geb = &g, s.master = m;
    s.lohn_vorher = ob_GetMeisterLohn(&g);
    s.pay_vorher = ob_GetMeisterPay(m);
    return true;
  }
  return false;
}

using StatsData = Shell;

TEST_F(StatsData, HoldsTheFormsTextsAndGraphicsOfTheStatistics) {
  struct Form {
    const char* name;
    int32_t windows;
  } const kForms[] = {{"Panel\\player_stats", 4},     {"Panel\\geld_info_2", 6},
                      {"panel\\geb_liste_2", 3},      {"panel\\meister_liste_2", 5},
                      {"panel\\player_stats_geb_detail", 3}, {"panel\\statistik_stadt", 5},
                      {"panel\\pcompare4plus6", 3},   {"panel\\pcompare8", 3}};
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    const int32_t form = d2_LoadForm(0, 0, f.name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, f.windows);
    d2_CloseForm(form);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {294, 5338, 5443, 5444, 5445, 6889, 6928, 6937, 6938, 6939, 6940, 9829, 9830, 9831};
  for (int32_t id = 160; id <= 176; ++id) ids.push_back(id);
  for (int32_t id = 6895; id <= 6909; ++id) ids.push_back(id);
  for (int32_t id = 6912; id <= 6916; ++id) ids.push_back(id);
  for (int32_t id = 4810; id <= 4814; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  // The comparison's eight bars are slider banks; the credit row, the law icon, the check box
  // and the talent icons are there.
  for (int32_t bar = 126; bar <= 168; bar += 6) {
    SCOPED_TRACE(bar);
    const shp_Bank* bank = static_cast<const shp_Bank*>(d2_GetGfx(bar));
    ASSERT_NE(bank, nullptr);
    for (uint8_t n : {0, 1, 2, 4, 5}) EXPECT_GT(shp_BankShapeWidth(bank, n), 0) << int(n);
  }
  for (int32_t entry : {int32_t(OB_GFX_KREDIT), int32_t(OB_GFX_GESETZ), int32_t(OB_GFX_TALENT), 1210})
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
}

class StatsGame : public roundt::DrawnGame {};

TEST_F(StatsGame, TheWindowButtonsOpenTheStatisticsTheTownStatisticsAndTheComparison) {
  Script s;
  g_s = &s;
  const sv_ScreenId stats = sv_ScreenIdOf(ob_ShowPlayerStats), stadt = sv_ScreenIdOf(ob_ShowStadtStatistik),
                    vergleich = sv_ScreenIdOf(ob_ShowVergleich);
  ob_StatsSeite = OB_SEITE_GELD;
  ob_StatistikMaske = 0;
  roundt::g_drawn_until = &s.done;
  roundt::g_observer = [=] {
    Script& t = *g_s;
    if (t.done) return;
    ticks_per_frame = 1;
    switch (t.phase) {
    case 0:
      if (!InGameScreen() || !gm_CurrentPlayer || !sv_GamePanelOpen() || ++t.wait < 20) return;
      if (!give_master_building(t)) {
        ADD_FAILURE() << "no building with a master of its own in the demo town";
        t.done = true;
        return;
      }
      click_window_button(kButtonStats);
      t.phase = 1, t.wait = 0;
      return;
    case 1: // the masters page: its input moved from 3000 to 4000
      if (!due(stats)) return;
      roundt::Shot("stats.png");
      ASSERT_GT(ob_MeisterZeilenCount, 0);
      EXPECT_EQ(d2_GetObjValue(ob_MeisterZeilen[0].input), 3000);
      d2_SetObjValue(ob_MeisterZeilen[0].input, 1000, 9000, 4000);
      t.phase = 2;
      return;
    case 2: { // the packets executed; the masters page chosen, then closed
      if (!due(stats) || t.wait < 30) return;
      t.lohn_nachher = ob_GetMeisterLohn(t.geb);
      t.pay_nachher = ob_GetMeisterPay(t.master);
      select_page(OB_SEITE_GEBAEUDE);
      t.phase = 3;
      return;
    }
    case 3:
      if (!due(stats)) return;
      roundt::Shot("stats_gebaeude.png");
      select_page(OB_SEITE_MEISTER);
      t.phase = 31;
      return;
    case 31:
      if (!due(stats)) return;
      roundt::Shot("stats_meister.png");
      right_click();
      t.phase = 4;
      return;
    case 4:
      if (!InGameScreen()) return;
      t.seite_nach_schliessen = ob_StatsSeite;
      click_window_button(kButtonStats);
      t.phase = 5, t.wait = 0;
      return;
    case 5: // reopened on the masters page
      if (!due(stats)) return;
      if (const d2_Form* f = form_named("panel\\meister_liste_2")) t.meister_sichtbar = f->shown != 0;
      right_click();
      t.phase = 6;
      return;
    case 6:
      if (!InGameScreen()) return;
      click_window_button(kButtonStadt);
      t.phase = 7, t.wait = 0;
      return;
    case 7:
      if (!due(stadt)) return;
      roundt::Shot("stadtstatistik.png");
      t.maske = ob_StatistikMaske;
      right_click();
      t.phase = 8;
      return;
    case 8:
      if (!InGameScreen()) return;
      click_window_button(kButtonVergleich);
      t.phase = 9, t.wait = 0;
      return;
    case 9:
      if (!due(vergleich)) return;
      roundt::Shot("vergleich.png");
      right_click();
      t.phase = 10;
      return;
    default:
      if (!InGameScreen()) return;
      t.done = true;
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  roundt::g_observer = nullptr;
  g_s = nullptr;
  ASSERT_GE(s.phase, 10) << "the script stopped at phase " << s.phase;
  for (const char* f : {"Panel\\player_stats", "Panel\\geld_info_2", "panel\\geb_liste_2", "panel\\meister_liste_2",
                        "panel\\statistik_stadt"})
    EXPECT_TRUE(s.forms_seen.count(f)) << f;
  EXPECT_TRUE(s.forms_seen.count("panel\\pcompare4plus6") || s.forms_seen.count("panel\\pcompare8"));
  const int32_t w3000 = gm_Waehrung2Geld(3000, sv_CurrentStadt), w4000 = gm_Waehrung2Geld(4000, sv_CurrentStadt);
  EXPECT_EQ(s.lohn_vorher, w3000);
  EXPECT_EQ(s.lohn_nachher, w4000) << "the building's wage, in base money";
  EXPECT_EQ(s.pay_nachher, s.pay_vorher + (w4000 - w3000)) << "the master's pay raised by the difference";
  EXPECT_EQ(s.seite_nach_schliessen, OB_SEITE_MEISTER);
  EXPECT_TRUE(s.meister_sichtbar) << "the window reopens on the page it was closed on";
  EXPECT_EQ(s.maske, 1) << "an empty chart mask shows the inhabitants";
}

} // namespace
