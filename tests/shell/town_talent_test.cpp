// A new game on the demo town, headless: the player walks into his residence's study, opens
// the window of his first talent, confirms the lesson it offers and finds his action points
// spent and the training of that talent requested. And the demo data holds every form, text
// and graphic of the talent window, the pamphlet board, the bard, the collecting panels, the
// town information and the wine cabinet.
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "display/d2_archive.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "panels/lc_sammeln.h"
#include "panels/lc_weinkeller.h"
#include "panels/ob_talent.h"
#include "platform/txt.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr int32_t kValue = 100; // a lesson costs 4 points

void keep(HE*) {}

struct Visit {
  int phase = 0;
  int wait = 0;
  int32_t points_before = -1, points_after = -1;
  int trainings = 0;
  int talent = -1;
  int32_t owner = -2, owner_wanted = -1;
  bool offer = false, spot = false;
} g_v;

bool waited() { return ++g_v.wait >= kWait; }

void leave() {
  if (in_game()) return;
  if (++g_v.wait % 8 == 0) right_click();
}

void watch() {
  Visit& v = g_v;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    // The training's own handlers come with their issue: these keep the action to be seen.
    he_Register(OB_HE_TALENT_SPIELER, keep, keep);
    p->talente[0] = kValue;
    p->aktion[GM_AKTION_PUNKTE] = 10;
    v.points_before = p->aktion[GM_AKTION_PUNKTE];
    v.owner_wanted = p->id;
    gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    if (!home) {
      ADD_FAILURE() << "no residence";
      return quit();
    }
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(home, 19); // the visit's frames run in here
    return quit();
  }
  case 1: // the study: its talent spot opens the window
    if (top() != sv_ScreenIdOf(lc_ScreenArbeitszimmer) || !waited()) return;
    v.spot = gm_Hook.RegisterStatusText("contact_VERHANDELN", 0, 0) != nullptr;
    v.phase = 2, v.wait = 0;
    gm_Hook.ob_ShowTalent(lc_CurGebaeude, lc_CurrentRaum, 0);
    for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    v.points_after = p->aktion[GM_AKTION_PUNKTE];
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_TALENT_SPIELER), HE_KEY_PERSON, int32_t(p->slot)); a;
         a = he_fn_Handlung()) {
      ++v.trainings;
      v.talent = a->data[0];
      v.owner = a->owner;
    }
    v.phase = 3, v.wait = 0;
    return;
  case 2: {
    if (top() != sv_ScreenIdOf(ob_ShowTalent) || !waited()) return;
    const d2_Obj* train = area(OB_FORM_TALENTE, 3, "Train");
    v.offer = train != nullptr;
    click(train);
    v.phase = 4;
    return;
  }
  case 3: return leave();
  default: return;
  }
}

TEST_F(RoundGame, ThePlayerTrainsHisFirstTalentInTheStudy) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_v.spot) << "the study has no spot of the first talent";
  EXPECT_TRUE(g_v.offer) << "the window offers no lesson";
  EXPECT_EQ(g_v.points_after, g_v.points_before - ob_TalentKosten(kValue, false));
  EXPECT_EQ(g_v.trainings, 1);
  EXPECT_EQ(g_v.talent, 0);
  EXPECT_EQ(g_v.owner, g_v.owner_wanted);
}

using PanelData = Shell;

TEST_F(PanelData, HoldsTheFormsTextsAndGraphicsOfThePanelsOfTheSquareTheTradeOfficeAndTheCellar) {
  for (const char* form : {OB_FORM_TALENTE, OB_FORM_PAMPHLET_BRETT, OB_FORM_BARDE, OB_FORM_BARDE2, LC_FORM_SUCHEN,
                           LC_FORM_STADTINFO, LC_FORM_WEINKELLER}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {5409, 5410, 5411, 5413, 6657, 6658, 6659, 6660, 6661, 6711, 6712, 6713, 6714, 2455, 137};
  for (int32_t id = 4802; id <= 4807; ++id) ids.push_back(id);
  for (int32_t id : {5133, 5134, 5135, 5136, 5141, 5142, 5143, 5663, 5664, 5665, 5666, 5667, 5720, 5721, 5722, 2595,
                     2597, 2605, 3055, 3057, 3059})
    ids.push_back(id);
  for (int32_t t = 0; t < OB_TALENTE; ++t) {
    ids.push_back(OB_TXT_TALENT_NAME + t);
    ids.push_back(OB_TXT_TALENT_TEXT + t);
  }
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  std::vector<int32_t> entries = {OB_GFX_TALENT_BAR, OB_GFX_SCROLL, 1090, 658, 659, 660, LC_GFX_PREIS_MARKE};
  for (int32_t e = OB_GFX_TALENT; e < OB_GFX_TALENT + 30; ++e) entries.push_back(e);
  for (int32_t entry : entries) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
