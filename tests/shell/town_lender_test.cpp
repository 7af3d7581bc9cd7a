// A new game on the demo town, headless: the money lender's house stands in the start view
// with a lender from the business set-up; the player enters it, clicks the credits' spot,
// takes the first offer and has its money with a credit running; then at the exchange he holds
// Taler of the house and clicks his own Gulden, and the exchange comes back done with the fee
// kept by the house. And the demo data holds every form, text and graphic the lender names.
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_kredit.h"
#include "actions/he_persons.h"
#include "display/d2_archive.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_scene.h"
#include "locations/lc_geldleihe.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "locations/lc_waehrung.h"
#include "panels/lc_kredit.h"
#include "platform/txt.h"
#include "shell/ingame/sv_boxes.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr int kGeldleihe = 14;
constexpr int16_t kTaler = 2;
constexpr int32_t kTalerImHaus = 100; // units the test puts into the house

sv_ScreenId box() {
  return sv_ScreenIdOf(static_cast<int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>)>(&sv_MessageBox));
}

struct Visit {
  int phase = 0;
  int wait = 0;
  gm_GebaeudeInst* house = nullptr;
  bool in_view = false, operated = false, spots = false, offers_window = false;
  int32_t offer = 0, money_before = -1, money_after = -1, credits = 0;
  int32_t held = 0, fee = 0;
  int32_t taler_before = -1, taler_after = -1, house_gulden_before = -1, house_gulden_after = -1;
  int32_t player_gulden_before = -1, player_gulden_after = -1;
  bool exchanged = false;
} g_v;

bool waited() { return ++g_v.wait >= kWait; }

int32_t held(gm_ListHead list, int prototype) {
  for (gm_ObjektInst* o = gm_ListFirst(list); o; o = gm_Next(o))
    if (o->prototype == prototype) return o->amount;
  return 0;
}

// A click on the room's contact object where it is drawn.
bool click_contact(const char* name) {
  d3_Object* o = gm_Hook.RegisterStatusText(name, 0, 0);
  int32_t r[4];
  if (!o || !d3_GetObjectScreenRect(o, r)) return false;
  roundt::Click((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  return true;
}

// The first text button of window n of the form.
const d2_Obj* first_button(const char* form, int n) {
  for (const d2_Obj* o : objects_of(form, n))
    if (o->button && o->kind == D2_OBJ_TEXTBUTTON) return o;
  return nullptr;
}

void leave() {
  if (in_game()) return;
  if (++g_v.wait % 8 == 0) right_click();
}

void watch() {
  Visit& v = g_v;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (v.phase) {
  case 0: { // the start view, drawn: the house is on the screen
    if (!in_game() || !roundt::CameraSettled()) return;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !v.house; ++i)
      if (lpGebaeudeINST[i].prototype == kGeldleihe) v.house = &lpGebaeudeINST[i];
    if (!v.house) {
      ADD_FAILURE() << "no money lender's house";
      return quit();
    }
    // The town scene's own view, where the main camera starts; what the screen shows is what
    // was drawn last.
    if (d3_Vec3 pos{}, angles{}; d3_MainCamera && init_GetSceneView(0, &pos, &angles)) {
      d3_SetObjectPos(d3_MainCamera, &pos);
      d3_SetObjectAngles(d3_MainCamera, &angles);
    }
    roundt::g_draw_frames = 3;
    v.phase = 10, v.wait = 0;
    return;
  }
  case 10: {
    if (++v.wait < 4) return;
    int32_t r[4];
    d3_Object* obj = gm_GetGeb3DObjekt(v.house);
    v.in_view = obj && d3_GetObjectScreenRect(obj, r) && r[2] > 0 && r[0] < 800 && r[3] > 0 && r[1] < 600;
    v.operated = v.house->betreiber != GM_SLOT_NONE && v.house->betreiber != p->slot;
    v.phase = 11;
    return;
  }
  case 11: // the house opens at nine
    if (!in_game() || gm_CurrentDate.hour < 9) return;
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(v.house, LC_RAUM_GELDLEIHE); // the visit's frames run in here
    return quit();
  case 1:
    if (top() != sv_ScreenIdOf(lc_ScreenGeldleihe) || !waited()) return;
    v.spots = gm_Hook.RegisterStatusText("contact_KREDITE", 0, 0) && gm_Hook.RegisterStatusText("contact_GELDWECHSEL", 0, 0);
    if (!click_contact("contact_KREDITE")) {
      ADD_FAILURE() << "the credits' spot is not on the screen";
      return quit();
    }
    v.phase = 2, v.wait = 0;
    return;
  case 2: // the visitor's credit window: a new credit
    if (top() != sv_ScreenIdOf(lc_KreditAufnehmen) || !waited()) return;
    click(area(LC_FORM_KREDIT_AUFNEHMEN, 3, "New credit"));
    v.phase = 3, v.wait = 0;
    return;
  case 3: { // the offers: the first one
    if (top() != sv_ScreenIdOf(lc_NeuerKredit) || !waited()) return;
    v.offers_window = true;
    v.offer = gm_GetInt32(v.house->klassen_daten, EVAL_KREDIT_OFFSET);
    v.money_before = gm_GetGeld(gm_CharListe(p), sv_CurrentStadt);
    click(first_button(LC_FORM_NEUER_KREDIT, 2));
    v.phase = 4, v.wait = 0;
    return;
  }
  case 4: // the thanks close by themselves; back in the credit window
    if (top() == box() && waited()) {
      right_click();
      return;
    }
    if (top() != sv_ScreenIdOf(lc_KreditAufnehmen)) return;
    v.money_after = gm_GetGeld(gm_CharListe(p), sv_CurrentStadt);
    v.credits = lc_LaufendeKredite(p, v.house, nullptr);
    right_click();
    v.phase = 5, v.wait = 0;
    return;
  case 5: // the room again: the exchange
    if (top() != sv_ScreenIdOf(lc_ScreenGeldleihe) || !waited()) return;
    gm_AddObjekt(v.house->id, kTaler, gm_ObjektWaehrung2Geld(kTalerImHaus, kTaler));
    if (!click_contact("contact_GELDWECHSEL")) {
      ADD_FAILURE() << "the exchange's spot is not on the screen";
      return quit();
    }
    v.phase = 6, v.wait = 0;
    return;
  case 6: { // hold ten Taler of the house
    if (top() != sv_ScreenIdOf(lc_GeldWechsel) || !waited()) return;
    const std::vector<const d2_Obj*> house_rows = with_entry(LC_FORM_WECHSEL, 5, LC_GFX_WAEHRUNG + kTaler);
    if (house_rows.empty()) {
      ADD_FAILURE() << "the house's Taler are not listed";
      return quit();
    }
    v.held = 10;
    d2_SetObjValue(house_rows[0]->index, 0, kTalerImHaus, v.held);
    v.taler_before = held(gm_CharListe(p), kTaler);
    v.player_gulden_before = gm_GetGeld(gm_CharListe(p), sv_CurrentStadt);
    v.house_gulden_before = gm_GetGeld(gm_GebListe(v.house), sv_CurrentStadt);
    v.phase = 7, v.wait = 0;
    return;
  }
  case 7: { // and click his own Gulden
    if (++v.wait < 3) return;
    const std::vector<const d2_Obj*> mine = with_entry(LC_FORM_WECHSEL, 4, LC_GFX_WAEHRUNG + gm_Staedte[sv_CurrentStadt].waehrung);
    if (mine.empty()) {
      ADD_FAILURE() << "the player's Gulden are not listed";
      return quit();
    }
    click(mine[0]);
    v.phase = 8, v.wait = 0;
    return;
  }
  case 8:
    if (!waited()) return;
    v.taler_after = held(gm_CharListe(p), kTaler);
    v.player_gulden_after = gm_GetGeld(gm_CharListe(p), sv_CurrentStadt);
    v.house_gulden_after = gm_GetGeld(gm_GebListe(v.house), sv_CurrentStadt);
    v.fee = lc_WechselGebuehr(gm_ObjektWaehrung2Geld(v.held, kTaler), gm_GetInt32(v.house->klassen_daten, LC_BANK_GEBUEHR),
                              gm_ObjektWaehrung2Geld(1, kTaler), false);
    v.phase = 9, v.wait = 0;
    return;
  case 9: return leave();
  default: return;
  }
}

TEST_F(RoundGame, ThePlayerTakesACreditAtTheMoneyLenderAndChangesGuldenForTaler) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  ASSERT_NE(g_v.house, nullptr);
  EXPECT_TRUE(g_v.in_view) << "the house is not in the start view";
  EXPECT_TRUE(g_v.operated) << "the business set-up gave the house no lender";
  EXPECT_TRUE(g_v.spots) << "the room's scene lacks its spots";
  EXPECT_TRUE(g_v.offers_window) << "no offers window";
  EXPECT_GT(g_v.offer, 0) << "the house made no offer";
  EXPECT_EQ(g_v.money_after, g_v.money_before + g_v.offer);
  EXPECT_EQ(g_v.credits, 1) << "no credit runs";
  const int32_t a = gm_ObjektWaehrung2Geld(g_v.held, kTaler);
  EXPECT_EQ(g_v.taler_after, g_v.taler_before + a - g_v.fee);
  EXPECT_EQ(g_v.player_gulden_after, g_v.player_gulden_before - a);
  EXPECT_EQ(g_v.house_gulden_after, g_v.house_gulden_before + a + g_v.fee) << "the house did not keep the fee";
}

using LenderData = Shell;

TEST_F(LenderData, HoldsTheFormsTextsAndGraphicsOfTheMoneyLender) {
  for (const char* form : {LC_FORM_KREDIT_AUFNEHMEN, LC_FORM_NEUER_KREDIT, LC_FORM_KREDIT_GEBER, LC_FORM_KREDIT_FREIGABE,
                           LC_FORM_WECHSEL, LC_FORM_WECHSEL_GEBUEHREN, LC_FORM_WECHSEL_GELDBOTE, LC_FORM_VERMOEGEN}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {117, 1077, 1274, 2155, 2369, 6940, 7039, 7339};
  for (int32_t id = 5335; id <= 5349; ++id) ids.push_back(id);
  for (int32_t id : {5351, 5352, 5356, 5357, 5358, 5359, 5360, 5361, 5364, 5365, 5371, 5372, 5373, 5374, 5375, 5376,
                     5377, 5378, 5379, 5380, 5381, 5382, 5383, 5385, 5387, 5388, 5389, 5391, 5392, 5393, 5394, 5397,
                     5398, 5399, 5400, 5401})
    ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (int32_t entry : {1186, 1187, 1188, 1211, 1212, 1703, 1704, 1705, 1706, 1707, 207, 208}) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
