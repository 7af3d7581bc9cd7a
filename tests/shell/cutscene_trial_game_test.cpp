// A trial reached from the player's own input in a new game of the demo town. A townsman has
// committed crimes of the three laws with the most penalty points, and the Gasthof's dark corner
// offers them (what its informant found). The player enters the guest room, clicks the dark
// corner and buys each offer by a click on its card; back on the game screen he opens his
// privileges by the window button, takes the accusation, clicks the townsman's card and brings
// the charge. The next morning the trial plays in the court with its five figures; on this
// seed the townsman pleads guilty, the court's lines name him, the judges find him guilty and
// the sentence is carried out.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_justiz.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai_persons.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "locations/lc_wirtshaus.h"
#include "panels/lc_wirtshaus.h"
#include "panels/ob_beweise.h"
#include "panels/ob_portrait.h"
#include "panels/ob_privilegien.h"
#include "scripts/cut.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/drawn_game.h"
#include "tests/shell/form_probe.h"
#include "gamestate/gm_markt.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using namespace fprobe;

// The fixture's ticks a frame, which the script slows for its clicks.
int32_t* g_ticks = nullptr;

constexpr int kGasthof = 55, kGastraum = 288;
constexpr int32_t kButtonPrivilegien = 0;
constexpr int kAnklage = 3;
constexpr int kCrimes = 3;
constexpr int kCutProzess = 2;

struct Trial {
  int phase = 0, wait = 0, frames = 0;
  int32_t player = -1, offender = -1;
  int32_t tavern = -1;
  std::vector<int32_t> crimes; // st ids
  int bought = 0;
  int held = 0;                // crimes the player holds evidence of, after the corner
  std::vector<int32_t> parties; // the trial action's accuser, accused, judge, jurors
  bool played = false, in_court = false, ended = false;
  int figures = 0;             // figures in the court at most
  std::string printed, shown; // the lines the trial's form showed, and what it shows
  std::string name;           // the townsman's first name
  int8_t kerker_before = 0;
  uint8_t kerker_after = 0;
  int titel_before = -1, titel_after = -1;
  bool punished_action = false, execution = false;
  bool done = false;
};
Trial* g_t = nullptr;

void fail(const char* what) {
  ADD_FAILURE() << what << " (phase " << g_t->phase << ")";
  g_t->phase = 99;
  g_t->done = true;
  quit();
}

// Waits some frames for a condition; fails after many.
bool waited(bool ready, const char* what) {
  if (!ready || ++g_t->wait < 6) {
    if (++g_t->frames > 1200) fail(what);
    return false;
  }
  g_t->wait = 0, g_t->frames = 0;
  return true;
}

gm_GebaeudeInst* gasthof() {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == kGasthof) return &lpGebaeudeINST[i];
  return nullptr;
}

d3_Object* contact(const char* name) {
  for (const sv_Contact& c : sv_StatusText)
    if (c.object && std::strcmp(c.object->name, name) == 0) return c.object;
  return nullptr;
}

// The laws with the most penalty points, most first.
std::vector<int> heaviest_laws(int n) {
  std::vector<std::pair<int32_t, int>> laws;
  for (int k = 0; k < 26; ++k) {
    int32_t w[TOWN_GESETZ_WORTE] = {};
    if (gs_GetGesetz(k, w) && w[3] > 0) laws.push_back({w[3], k});
  }
  std::sort(laws.rbegin(), laws.rend());
  std::vector<int> out;
  for (int i = 0; i < n && i < int(laws.size()); ++i) out.push_back(laws[size_t(i)].second);
  return out;
}

// The townsman's crimes by the crime command; the dark corner offers them.
bool stage(Trial& t) {
  gm_Character* me = gm_CurrentPlayer;
  gm_Character* offender = nullptr;
  for (gm_Character& c : gm_Characters)
    if (!offender && c.slot != GM_SLOT_NONE && c.active && (c.kind == 3 || c.kind == 4) && &c != me && c.amt == 0 &&
        ai_Kerker(&c) == 0)
      offender = &c;
  gm_GebaeudeInst* tavern = gasthof();
  gm_ObjektInst* corner = tavern ? gm_FindInTree(gm_FirstObjekt(tavern), GM_DUNKLE_ECKE) : nullptr;
  if (!offender || !corner) return false;
  t.player = me->id;
  t.offender = offender->id;
  t.tavern = tavern->id;
  t.kerker_before = int8_t(ai_Kerker(offender));
  t.titel_before = offender->titel;
  t.name.assign(offender->vorname, strnlen(offender->vorname, sizeof offender->vorname));
  for (int law : heaviest_laws(kCrimes)) {
    gs_Straftat s{};
    s.st_id = -1;
    s.date = gm_CurrentDate;
    s.opfer = -1;
    s.taeter = offender->id;
    s.lifetime = 50;
    s.law = uint8_t(law);
    s.place = -1;
    s.status = 1;
    cm_RequestAddStraftat(&s);
  }
  for (int i = 0; i < 6; ++i) gm_Hook.sv_PollCommands();
  for (const gs_Straftat& s : Straftat)
    if (const int32_t id = s.st_id; id != -1 && s.taeter == offender->id && t.crimes.size() < GM_ECKE_IDS)
      t.crimes.push_back(id);
  for (int i = 0; i < GM_ECKE_IDS; ++i)
    gm_SetInt32(corner->class_data, GM_ECKE_ID + 4 * i, i < int(t.crimes.size()) ? t.crimes[size_t(i)] : -1);
  gm_AddObjekt(me->id, gm_Staedte[sv_CurrentStadt].waehrung, 500000);
  return t.crimes.size() == size_t(kCrimes);
}

// The trial's form text this frame, added to what it showed.
void watch_trial(Trial& t) {
  t.played = true;
  if (d3_FindObject(nullptr, D3_WALK_MESH, "raum_GERICHT", nullptr)) {
    t.in_court = true;
    int n = 0;
    for (ch_Character* c : ch_Characters)
      if (c && c->object && c->universe == d3_CurrentUniversePtr) ++n;
    t.figures = std::max(t.figures, n);
  }
  if (d2_GetForm(cut_Form))
    if (const d2_Win* w = d2_GetWin(d2_GetFormWin(cut_Form, 0)); w && w->text && w->text[0]) {
      // The form's text grows line by line until it is cleared: its longest states.
      const std::string text = w->text;
      if (t.shown.compare(0, t.shown.size(), text, 0, t.shown.size()) != 0) t.printed += t.shown + "\n";
      t.shown = text;
    }
}

// What the sentence did to the townsman.
void read_sentence(Trial& t) {
  const gm_Character* o = gm_FindCharacter(t.offender);
  if (!o) return;
  t.kerker_after = ai_Kerker(o);
  t.titel_after = o->titel;
  for (uint8_t type : {uint8_t(91), uint8_t(92)})
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung())
      if (a->character_id == t.offender) t.punished_action = true;
  for (int i = 0; i < CUT_INSTANZEN; ++i)
    if (cut_Cutscenes[i].id >= 0 && cut_Cutscenes[i].type == 5 && cut_Cutscenes[i].teilnehmer[0] == t.offender)
      t.execution = true;
}

void watch() {
  Trial& t = *g_t;
  if (t.done) return;
  if (cut_Current && cut_Current->type == kCutProzess) return watch_trial(t);
  const sv_ScreenId window = sv_ScreenIdOf(ob_OpenPrivilegien);
  const sv_ScreenId list = sv_ScreenIdOf(ob_BeweisListe), details = sv_ScreenIdOf(ob_PrvBeweisDetails);
  switch (t.phase) {
  case 0: {
    *g_ticks = 1;
    if (!in_game() || !gm_CurrentPlayer || !roundt::CameraSettled() || ++t.wait < 20) return;
    gm_CurrentDate.hour = 14;
    if (!stage(t)) return fail("no townsman, no dark corner or no crimes");
    t.phase = 1, t.wait = 0;
    lc_EnterGebaeude(gm_FindGebaeude(t.tavern), kGastraum); // the visit's frames run in here
    if (t.phase != 3) return fail("the visit ended early");
    t.held = gs_CountBeweise(t.offender, gm_CurrentPlayer);
    t.phase = 5, t.wait = 0;
    return;
  }
  case 1: // the guest room: the dark corner's spot, clicked
    if (!waited(top() == sv_ScreenIdOf(lc_ScreenWirtshaus) && contact("ob_DUNKLE_ECKE"), "no guest room")) return;
    sv_SetTestClick(contact("ob_DUNKLE_ECKE"));
    t.phase = 2;
    return;
  case 2: { // the corner's offers: the first card, until none is left
    if (!waited(top() == sv_ScreenIdOf(lc_DunkleEckeWirt), "the dark corner did not open")) return;
    const std::vector<const d2_Obj*> cards = with_entry(LC_FORM_DUNKLE_ECKE, 1, OB_GFX_KARTE);
    if (int(cards.size()) + t.bought > kCrimes) return; // the last one bought still shows
    if (cards.empty()) {
      right_click();
      t.phase = 3;
      return;
    }
    click(cards[0]);
    ++t.bought;
    return;
  }
  case 3: // out of the corner and the guest room: the visit's call returns
    if (++t.wait % 8 == 0) right_click();
    if (t.wait > 400) fail("the guest room did not close");
    return;
  case 5: // the game screen: the privileges
    if (!waited(in_game() && sv_GamePanelOpen(), "no game screen")) return;
    click(d2_GetObj(sv_Hud.buttons[kButtonPrivilegien]));
    t.phase = 6;
    return;
  case 6:
    if (!waited(top() == window, "the privileges did not open")) return;
    if (ob_Privilegien.buttons[kAnklage] < 0) return fail("the accusation is not listed");
    click(d2_GetObj(ob_Privilegien.buttons[kAnklage]));
    t.phase = 7;
    return;
  case 7: { // the offenders' cards: the townsman's
    if (!waited(top() == list, "the offenders did not show")) return;
    const std::vector<const d2_Obj*> cards = with_entry(OB_FORM_BEWEISE, 2, OB_GFX_KARTE);
    if (cards.empty()) return fail("no offender listed");
    click(cards[0]);
    t.phase = 8;
    return;
  }
  case 8: // his crimes: the charge
    if (!waited(top() == details, "his crimes did not show")) return;
    click(area(OB_FORM_BEWEIS_DETAILS, 3, "Bring a charge"));
    t.phase = 9;
    return;
  case 9: // the trial's action; the day goes on faster
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_PROZESS)); a; a = he_fn_Handlung())
      if (he_GetData32(a, he_proz::ACCUSER) == t.player && t.parties.empty())
        for (int32_t at : {he_proz::ACCUSER, he_proz::ACCUSED, he_proz::JUDGE, he_proz::JUROR1, he_proz::JUROR2})
          t.parties.push_back(he_GetData32(a, at));
    if (!waited(!t.parties.empty() && in_game(), "no trial was requested")) return;
    *g_ticks = roundt::kTicksPerFrame;
    t.phase = 10;
    return;
  case 10: // the trial played and is gone; its sentence is sent
    if (!t.played || cut_Current) {
      if (++t.frames > 12000) fail("no trial played");
      return;
    }
    if (++t.wait < 60) return;
    t.ended = true;
    read_sentence(t);
    t.done = true;
    quit();
    return;
  default:
    return;
  }
}

class TrialGame : public roundt::DrawnGame {
 protected:
  void TearDown() override {
    DrawnGame::TearDown();
    gs_ResetStraftaten();
  }
};

TEST_F(TrialGame, TheEvidenceThePlayerBoughtBringsATrialWhoseSentenceIsCarriedOut) {
  Trial t;
  g_t = &t;
  roundt::g_drawn_until = &t.done;
  g_ticks = &ticks_per_frame;
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  roundt::g_observer = nullptr;
  g_t = nullptr;
  ASSERT_EQ(t.phase, 10) << "the script stopped at phase " << t.phase;
  EXPECT_EQ(t.bought, kCrimes);
  EXPECT_EQ(t.held, kCrimes) << "the corner's offers gave no evidence";
  ASSERT_EQ(t.parties.size(), 5u);
  EXPECT_EQ(t.parties[0], t.player);
  EXPECT_EQ(t.parties[1], t.offender);
  ASSERT_TRUE(t.played);
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(t.in_court);
  EXPECT_GE(t.figures, 5) << "the court's figures";
  // The court finds him guilty; the lines name him.
  const std::string all = t.printed + t.shown;
  EXPECT_NE(all.find(" is found guilty"), std::string::npos) << all;
  EXPECT_NE(all.find(t.name), std::string::npos) << all;
  EXPECT_NE(all.find("The court rises"), std::string::npos) << all;
  // The sentence of so heavy a charge: the dungeon, the loss of a title or death.
  EXPECT_TRUE(t.kerker_after != 0 || t.titel_after < t.titel_before || t.execution || t.punished_action)
      << all;
  EXPECT_EQ(t.kerker_before, 0);
}

} // namespace
