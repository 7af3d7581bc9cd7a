// A new game on the demo town, headless, at two in the afternoon: the player enters the
// Gasthof's guest room, plays a dice game through by clicking the table's buttons, and his
// money changes by what he paid and, on a win, by the pot; he joins the regulars' table.
// Then he enters the chapel at its nave, switches to the indulgence room and buys an
// indulgence for a crime the test has him commit, which closes it; the list of the most
// generous follows. The dark corner, the rules, the donation, the confession and the conversion
// open on the real forms and close on a right click. And the demo data holds every form, text
// and graphic these dialogs name.
#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_kirche.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "locations/lc_wirtshaus.h"
#include "panels/lc_kirche.h"
#include "panels/lc_wirtshaus.h"
#include "platform/txt.h"
#include "shell/ingame/sv_boxes.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr int kGasthof = 55, kKapelle = 20;

sv_ScreenId box() {
  return sv_ScreenIdOf(static_cast<int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>)>(&sv_MessageBox));
}

// The click, or a failure naming the phase.
void click_at(const d2_Obj* o);

bool any_text(const char* form, int n, const char* part) {
  for (const std::string& t : texts_of(form, n))
    if (t.find(part) != std::string::npos) return true;
  if (const d2_Form* f = form_named(form); f && n < f->window_count)
    if (const d2_Win* w = d2_GetWin(f->windows[n]); w && w->text && std::strstr(w->text, part)) return true;
  return false;
}

struct Visit {
  int phase = 0;
  int wait = 0;
  bool tavern_spots = false, nave_spot = false, ablass_spots = false;
  int32_t money_before = -1, money_after = -1, stake = 0, paid = 0, pot = 0, frames = 0;
  bool won = false, played = false, seated = false;
  int open_before = -1, open_after = -1;
  int32_t total = 0;
  bool niemand = false;
  sv_ScreenId expect = 0; // the dialog a peek waits for
  int peeks = 0;          // the dialogs that opened and closed on a right click
} g_v;

gm_GebaeudeInst* first(int prototype) {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == prototype) return &lpGebaeudeINST[i];
  return nullptr;
}

int32_t money(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), sv_CurrentStadt); }
bool waited() { return ++g_v.wait >= kWait; }
bool spot(const char* name) { return gm_Hook.RegisterStatusText(name, 0, 0) != nullptr; }
void leave() {
  if (in_game()) return;
  if (++g_v.wait % 8 == 0) right_click();
}

// A crime of the player through the crime command, of the first law with penalty points.
void commit_crime(const gm_Character* p) {
  int law = -1;
  for (int k = 0; k < 26 && law < 0; ++k) {
    int32_t w[TOWN_GESETZ_WORTE] = {};
    if (gs_GetGesetz(k, w) && w[3] > 0) law = k;
  }
  if (law < 0) return;
  gs_Straftat s{};
  s.st_id = -1;
  s.date = gm_CurrentDate;
  s.opfer = -1;
  s.taeter = p->id;
  s.lifetime = 10;
  s.law = uint8_t(law);
  s.place = -1;
  s.status = 1;
  cm_RequestAddStraftat(&s);
  for (int i = 0; i < 6; ++i) gm_Hook.sv_PollCommands();
}

void click_at(const d2_Obj* o) {
  if (!o) ADD_FAILURE() << "phase " << g_v.phase << ": nothing to click";
  click(o);
}

// Opens a dialog, which the watcher closes with a right click once it is on top.
template <typename Open>
void peek(sv_ScreenId id, Open open) {
  const int back = g_v.phase;
  g_v.expect = id;
  g_v.phase = 90, g_v.wait = 0;
  open();
  g_v.phase = back, g_v.wait = 0;
}

void watch() {
  Visit& v = g_v;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    gm_CurrentDate.hour = 14;
    gm_AddObjekt(p->id, gm_Staedte[sv_CurrentStadt].waehrung, 200000);
    gm_GebaeudeInst* tavern = first(kGasthof);
    gm_GebaeudeInst* church = first(kKapelle);
    if (!tavern || !church) {
      ADD_FAILURE() << "no Gasthof or no chapel";
      return quit();
    }
    commit_crime(p);
    v.open_before = gs_CountOffeneStraftaten(p->id);
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(tavern, 288); // the visit's frames run in here
    v.phase = 30, v.wait = 0;
    lc_EnterGebaeude(church, 229);
    return quit();
  }
  case 1: // the guest room: its spots, then the dice table
    if (top() != sv_ScreenIdOf(lc_ScreenWirtshaus) || !waited()) return;
    v.tavern_spots = spot("contact_WUERFELSPIEL") && spot("contact_STAMMTISCH") && spot("ob_DUNKLE_ECKE");
    v.money_before = money(p);
    v.phase = 2, v.wait = 0;
    gm_Hook.lc_Wuerfelspiel(lc_CurGebaeude);
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands(); // the pot's payment
    v.money_after = money(p);
    v.phase = 10, v.wait = 0;
    gm_Hook.lc_OpenStammtisch(lc_CurGebaeude, nullptr);
    v.phase = 20, v.wait = 0;
    peek(sv_ScreenIdOf(lc_DunkleEckeWirt), [] { gm_Hook.lc_OpenDunkleEcke(lc_CurGebaeude, nullptr); });
    peek(sv_ScreenIdOf(lc_WirtshausRegeln), [] { lc_WirtshausRegeln(); });
    return;
  case 2: // the welcome, the stake and who opens
    if (top() != sv_ScreenIdOf(lc_Wuerfelspiel) || !waited()) return;
    if (const d2_Obj* o = area(LC_FORM_WS_INTRO, 3, "Play")) {
      click(o);
      v.phase = 3, v.wait = 0;
    } else if (++v.frames > 200) {
      ADD_FAILURE() << "no game offered";
      right_click();
      v.phase = 9;
    }
    return;
  case 3:
    if (!waited()) return;
    click_at(area(LC_FORM_WS_INTRO, 3, "A small stake"));
    v.phase = 4, v.wait = 0;
    return;
  case 4:
    if (!waited()) return;
    click_at(area(LC_FORM_WS_INTRO, 3, "Go on"));
    v.phase = 5, v.wait = 0, v.frames = 0;
    return;
  case 5: { // the game: stand whenever the player may move, until the result shows
    const ai_WirtshausSpiel* g = lc_WuerfelSpielOffen();
    if (++v.frames > 20000) {
      ADD_FAILURE() << "the game does not end";
      right_click();
      v.phase = 9;
      return;
    }
    if (!g) return;
    v.stake = g->einsatz;
    if (lc_WuerfelVorbei(g) && (any_text(LC_FORM_WS, 4, "You win") || any_text(LC_FORM_WS, 4, "You lose"))) {
      v.played = true;
      v.won = lc_WuerfelGewonnen(g, p);
      v.pot = g->topf;
      right_click();
      v.phase = 9;
      return;
    }
    if (!waited()) return;
    for (const d2_Obj* b : objects_of(LC_FORM_WS, 4))
      if (b->button && std::strstr(b->label, "and stand")) {
        click(b);
        v.paid += g->erhoehung;
        v.wait = 0;
        break;
      }
    return;
  }
  case 10: // the regulars' table as a guest: join
    if (top() != sv_ScreenIdOf(lc_StammtischGast) || !waited()) return;
    click_at(area(LC_FORM_STAMMTISCH, 2, "Join the table"));
    v.phase = 11, v.wait = 0;
    return;
  case 11:
    if (top() != box() || !waited()) return;
    right_click(); // the box closes
    v.phase = 12, v.wait = 0;
    return;
  case 12:
    if (top() != sv_ScreenIdOf(lc_StammtischGast) || !waited()) return;
    if (gm_ObjektInst* t = gm_FindInTree(gm_FirstObjekt(lc_CurGebaeude), GM_STAMMTISCH))
      v.seated = lc_StammtischGastZustand(p, lc_CurGebaeude, t) == LC_GAST_MITGLIED;
    right_click();
    v.phase = 13;
    return;
  case 9:
  case 20:
  case 25: return leave();
  case 30: // the nave, then the indulgence room as the ground plan switches
    if (top() != sv_ScreenIdOf(lc_ScreenKirche) || !waited()) return;
    v.nave_spot = spot("ob_SPENDENKAESTCHEN") && spot("ob_WEIHWASSERBECKEN");
    peek(sv_ScreenIdOf(lc_Spenden), [] { gm_Hook.lc_Spenden(lc_CurGebaeude); });
    peek(sv_ScreenIdOf(lc_Beichte), [] { gm_Hook.lc_Beichte(lc_CurGebaeude); });
    if (const gm_Character* priest = gm_CharacterAt(lc_CurGebaeude->betreiber))
      p->klasse = uint8_t(1 - priest->klasse); // of the other confession: the conversion's form
    peek(sv_ScreenIdOf(lc_Taufe), [] { gm_Hook.lc_Taufe(lc_CurGebaeude); });
    v.phase = 31, v.wait = 0;
    lc_ChangeRoom(-1, 240);
    return;
  case 31:
    if (top() != sv_ScreenIdOf(lc_ScreenKircheAblass) || !waited()) return;
    v.ablass_spots = spot("contact_TOP5") && spot("contact_ABLASS");
    v.phase = 32, v.wait = 0;
    gm_Hook.lc_Ablass(lc_CurGebaeude);
    v.open_after = gs_CountOffeneStraftaten(p->id);
    v.total = p->aktion[7];
    v.phase = 25, v.wait = 0;
    return;
  case 32:
    if (top() != sv_ScreenIdOf(lc_Ablass) || !waited()) return;
    click_at(area(LC_FORM_ABLASS, 2, "Buy the indulgence"));
    v.phase = 33, v.wait = 0;
    return;
  case 33: // the rank
    if (top() != box() || !waited()) return;
    right_click(); // the box closes
    v.phase = 34, v.wait = 0;
    return;
  case 34: // the most generous follow
    if (top() != sv_ScreenIdOf(lc_Top5) || !waited()) return;
    v.niemand = any_text(LC_FORM_TOP5, 1, "Niemand");
    right_click();
    v.phase = 35;
    return;
  case 90:
    if (top() != v.expect || !waited()) return;
    ++v.peeks;
    right_click();
    v.phase = 91;
    return;
  default: return;
  }
}

TEST_F(RoundGame, ThePlayerPlaysDiceJoinsTheTableAndBuysAnIndulgence) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_v.tavern_spots) << "the guest room lacks its spots";
  ASSERT_TRUE(g_v.played) << "no dice game was played through";
  // The stake went with the opening and each stand cost a raise; a winner has the pot.
  EXPECT_GT(g_v.stake, 0);
  EXPECT_EQ(g_v.money_after, g_v.money_before - g_v.stake - g_v.paid + (g_v.won ? g_v.pot : 0)) << g_v.won;
  EXPECT_TRUE(g_v.seated) << "the player does not sit at the table";
  EXPECT_TRUE(g_v.nave_spot) << "the nave lacks the visitor's spots";
  EXPECT_TRUE(g_v.ablass_spots);
  EXPECT_EQ(g_v.open_before, 1);
  EXPECT_EQ(g_v.open_after, 0) << "the indulgence did not close the crime";
  EXPECT_GE(g_v.total, LC_ABLASS_MIN);
  EXPECT_TRUE(g_v.niemand) << "the list shows no vacant place";
  EXPECT_EQ(g_v.peeks, 5) << "the dark corner, the rules, the donation, the confession, the conversion";
}

using TavernChurchData = Shell;

TEST_F(TavernChurchData, HoldsTheFormsTextsAndGraphicsOfTheTavernAndTheChurch) {
  for (const char* form : {LC_FORM_WS_REGELN, LC_FORM_WS_INTRO, LC_FORM_WS, LC_FORM_STAMMTISCH, LC_FORM_DUNKLE_ECKE,
                           LC_FORM_SPENDEN, LC_FORM_ABLASS, LC_FORM_TOP5, LC_FORM_TAUFE, LC_FORM_BEICHTE,
                           LC_FORM_PREDIGT}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids;
  for (int32_t id = 5250; id <= 5275; ++id) ids.push_back(id);
  for (int32_t id : {5277, 5278, 5279, 5280, 5281, 5293, 5294, 5295, 5298, 5300, 5301, 5302, 5303, 5306})
    ids.push_back(id);
  for (int32_t id = 5486; id <= 5491; ++id) ids.push_back(id);
  for (int32_t id : {5497, 5498, 5500, 5501}) ids.push_back(id);
  for (int32_t id = 5503; id <= 5529; ++id) ids.push_back(id);
  for (int32_t id = 5532; id <= 5553; ++id) ids.push_back(id);
  for (int32_t id : {5556, 5557, 4145}) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (int32_t entry = 1735; entry <= 1741; ++entry) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
