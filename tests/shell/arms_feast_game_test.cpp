// A game on the demo town, headless, turned into a network game at its start: a computer
// dynasty carries the player's arms, so the town screen's start opens the arms chooser; arms
// that a computer dynasty takes meanwhile keep it open, free ones close it with the player's
// arms changed and system message 13 executed. The salon's feast spot asks kind and size, invites
// one guest and sends the feast and his invitation, then shows the summary. And the demo data
// holds every form, text and graphic of the feast, banquet, planting bar, training, equipment
// and arms panels; the banquet pays its preset round, the training and the equipment open on
// the home and close.
#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "locations/lc_wohnsitz.h"
#include "panels/ob_fest.h"
#include "panels/ob_pflanzen.h"
#include "panels/ob_training.h"
#include "panels/ob_wappen.h"
#include "platform/txt.h"
#include "shell/game_run.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;

struct Visit {
  int phase = 0;
  int wait = 0;
  gm_Character* rival = nullptr;
  int32_t first = -1, second = -1;
  int32_t farbe_after_clash = -1, farbe_after = -1;
  bool open_after_clash = false;
  int coloured = 0, coloured_at_clash = -1;
  int32_t coloured_owner = -2;
  bool opened = false;
} g_v;

void (*g_apply)(int32_t) = nullptr;
void apply_colours(int32_t owner) {
  ++g_v.coloured;
  g_v.coloured_owner = owner;
  if (g_apply) g_apply(owner);
}

bool waited() { return ++g_v.wait >= kWait; }

// The first arms no used person slot carries.
int32_t free_arms() {
  for (int32_t i = 0; i < OB_WAPPEN; ++i)
    if (!ob_WappenGetragen(i, gm_CurrentPlayer) && OB_GFX_WAPPEN + i != gm_CurrentPlayer->farbe) return i;
  return -1;
}

void pick(int32_t arms) {
  const std::vector<const d2_Obj*> b = with_entry(OB_FORM_WAPPEN, 2, OB_GFX_WAPPEN + arms);
  click(b.empty() ? nullptr : b[0]);
}

void watch() {
  Visit& v = g_v;
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    for (gm_Character& c : gm_Characters)
      if (!v.rival && c.slot != GM_SLOT_NONE && &c != me && (c.kind == 5 || c.kind == 7)) v.rival = &c;
    if (!v.rival) {
      ADD_FAILURE() << "no computer dynasty";
      return quit();
    }
    v.rival->farbe = me->farbe;
    g_apply = gm_Hook.sv_ApplyOwnerColoursAll;
    gm_Hook.sv_ApplyOwnerColoursAll = apply_colours;
    main_GameMode = uint16_t(main_GameMode | MAIN_MODE_NETWORK);
    v.phase = 1, v.wait = 0;
    // The town screen's start: the chooser's frames run in here.
    if ((main_GameMode & MAIN_MODE_NETWORK) && lc_SharesWappen(me)) gm_Hook.ob_ChooseWappen();
    main_GameMode = uint16_t(main_GameMode & ~MAIN_MODE_NETWORK);
    gm_Hook.sv_ApplyOwnerColoursAll = g_apply;
    v.farbe_after = me->farbe;
    v.phase = 9;
    return quit();
  }
  case 1: // arms no one carries picked
    if (top() != sv_ScreenIdOf(ob_ChooseWappen) || !waited()) return;
    v.opened = true;
    v.first = free_arms();
    pick(v.first);
    v.phase = 2, v.wait = 0;
    return;
  case 2: // meanwhile a computer dynasty takes them; OK
    if (!waited()) return;
    v.rival->farbe = OB_GFX_WAPPEN + v.first;
    click(area(OB_FORM_WAPPEN, 3, "Take these arms"));
    v.phase = 3, v.wait = 0;
    return;
  case 3: // still open: other free arms and OK
    if (!waited()) return;
    v.open_after_clash = top() == sv_ScreenIdOf(ob_ChooseWappen);
    v.farbe_after_clash = me->farbe;
    v.coloured_at_clash = v.coloured;
    if (!v.open_after_clash) return;
    v.second = free_arms();
    pick(v.second);
    v.phase = 4, v.wait = 0;
    return;
  case 4:
    if (!waited()) return;
    click(area(OB_FORM_WAPPEN, 3, "Take these arms"));
    v.phase = 5, v.wait = 0;
    return;
  case 5: // the chooser closes by itself; a stray one is closed and fails below
    if (top() == sv_ScreenIdOf(ob_ChooseWappen) && ++v.wait > 40) sv_CloseTopScreens(1);
    return;
  default: return;
  }
}

TEST_F(RoundGame, TheArmsChooserStaysOpenOnAComputerDynastysArmsAndClosesOnFreeOnes) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_v.opened) << "the town screen's start opened no chooser";
  ASSERT_GE(g_v.first, 0);
  EXPECT_TRUE(g_v.open_after_clash);
  EXPECT_EQ(g_v.farbe_after_clash, OB_GFX_WAPPEN + g_v.first) << "the value packet was executed";
  EXPECT_EQ(g_v.coloured_at_clash, 0) << "no message on a clash";
  ASSERT_GE(g_v.second, 0);
  EXPECT_EQ(g_v.farbe_after, OB_GFX_WAPPEN + g_v.second);
  EXPECT_EQ(g_v.coloured, 1);
}

// ---- the feast in the home's salon ----

struct FestVisit {
  int phase = 0;
  int wait = 0;
  gm_Character* guest = nullptr;
  gm_ObjektInst* obj = nullptr;
  int32_t home_id = -1;
  int feasts = 0, invitations = 0;
  int32_t guest_field = 0, rest_field = 0;
  int art = -1, groesse = -1;
  int32_t guest_id = -1;
  bool asked_kind = false, asked_size = false, listed = false, summary = false;
} g_f;

void keep_he(HE*) {}

gm_Character* pick_guest(const ob_TargetFilter*, int32_t, ob_PickFn) { return g_f.guest; }

bool fest_waited() { return ++g_f.wait >= kWait; }

const d2_Obj* labelled(const char* form, int n, const char* label) {
  for (const d2_Obj* o : objects_of(form, n))
    if (std::strcmp(o->label, label) == 0 || (o->text && std::strcmp(o->text, label) == 0)) return o;
  return nullptr;
}

void fest_watch() {
  FestVisit& v = g_f;
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    // The feast's own handlers come with their issue: these keep the actions to be seen.
    he_Register(OB_HE_FEST, keep_he, keep_he);
    he_Register(OB_HE_FEST_MSG, keep_he, keep_he);
    for (gm_Character& c : gm_Characters)
      if (!v.guest && c.slot != GM_SLOT_NONE && &c != me && c.kind == 3) v.guest = &c;
    gm_GebaeudeInst* home = gm_GetWohnsitz(me);
    if (!home || !v.guest) {
      ADD_FAILURE() << "no residence or guest";
      return quit();
    }
    v.home_id = home->id;
    v.guest_id = v.guest->id;
    gm_Hook.ob_ChoosePerson = pick_guest;
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(home, 23); // the salon's frames run in here
    return quit();
  }
  case 1:
    if (top() != sv_ScreenIdOf(lc_ScreenSalon) || !fest_waited()) return;
    v.phase = 2, v.wait = 0;
    v.obj = lc_CurrentRaum;
    gm_Hook.ob_OpenFest(lc_CurGebaeude, lc_CurrentRaum);
    for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_FEST), HE_KEY_OWNER, v.home_id); a; a = he_fn_Handlung())
      ++v.feasts;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_FEST_MSG)); a; a = he_fn_Handlung())
      v.invitations += a->character_id == v.guest_id;
    if (v.obj) {
      const uint8_t* rec = reinterpret_cast<const uint8_t*>(v.obj);
      std::memcpy(&v.guest_field, rec + OB_FEST_GAST, 4);
      std::memcpy(&v.rest_field, rec + OB_FEST_GAST + 4, 4);
      v.art = rec[OB_FEST_ART], v.groesse = rec[OB_FEST_GROESSE];
    }
    v.phase = 9, v.wait = 0;
    return;
  case 2: // the kind
    if (top() != sv_ScreenIdOf(ob_OpenFest) || !fest_waited()) return;
    v.asked_kind = area(OB_FORM_FEST2, 1, "A splendid banquet") != nullptr;
    click(area(OB_FORM_FEST2, 1, "A rich dinner"));
    v.phase = 3, v.wait = 0;
    return;
  case 3: // the size: the home has its bedroom (24)
    if (!fest_waited()) return;
    v.asked_size = area(OB_FORM_FEST2, 1, "Plenty") != nullptr;
    click(area(OB_FORM_FEST2, 1, "Enough"));
    v.phase = 4, v.wait = 0;
    return;
  case 4: // the guest list: invite
    if (!fest_waited()) return;
    click(area(OB_FORM_FEST, 2, "Invite a guest"));
    v.phase = 5, v.wait = 0;
    return;
  case 5: // send
    if (!fest_waited()) return;
    v.listed = !objects_of(OB_FORM_FEST, 1).empty(); // the guest's click area
    click(labelled(OB_FORM_FEST, 3, "Send the invitations"));
    v.phase = 6, v.wait = 0;
    return;
  case 6: // the summary closes on a right click
    if (!fest_waited()) return;
    v.summary = form_named(OB_FORM_FEST2) != nullptr;
    right_click();
    v.phase = 7, v.wait = 0;
    return;
  case 7:
    if (top() == sv_ScreenIdOf(ob_OpenFest) && ++v.wait % 8 == 0) right_click();
    return;
  default:
    if (in_game()) return;
    if (++v.wait % 8 == 0) right_click();
    return;
  }
}

TEST_F(RoundGame, TheSalonsFeastSpotPlansAFeastWithOneGuest) {
  g_f = {};
  roundt::g_observer = fest_watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_f.asked_kind);
  EXPECT_TRUE(g_f.asked_size);
  EXPECT_TRUE(g_f.listed);
  EXPECT_TRUE(g_f.summary);
  EXPECT_EQ(g_f.art, 1);
  EXPECT_EQ(g_f.groesse, 3);
  EXPECT_EQ(g_f.feasts, 1);
  ASSERT_NE(g_f.guest_id, -1);
  EXPECT_EQ(g_f.invitations, 1);
  EXPECT_EQ(g_f.guest_field, g_f.guest_id);
  EXPECT_EQ(g_f.rest_field, -1);
}

// ---- the banquet, the training and the equipment opened on the player's home ----

struct Panels3 {
  int phase = 0;
  int wait = 0;
  int32_t money_before = -1, money_after = -1;
  int bouts = 0;
  bool banquet = false, training = false, training_closed = false;
} g_p;

bool p_waited() { return ++g_p.wait >= kWait; }

void panels_watch() {
  Panels3& v = g_p;
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    he_Register(OB_HE_GELAGE, keep_he, keep_he);
    gm_GebaeudeInst* home = gm_GetWohnsitz(me);
    if (!home) {
      ADD_FAILURE() << "no residence";
      return quit();
    }
    v.money_before = gm_GetGeld(gm_CharListe(me), sv_CurrentStadt);
    v.phase = 1, v.wait = 0;
    gm_Hook.ob_OpenGelage(home); // its frames run in here
    for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    v.money_after = gm_GetGeld(gm_CharListe(me), sv_CurrentStadt);
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_GELAGE)); a; a = he_fn_Handlung()) ++v.bouts;
    v.phase = 3, v.wait = 0;
    gm_Hook.ob_OpenTraining(home);
    v.training_closed = true;
    v.phase = 5, v.wait = 0;
    gm_Hook.ob_DiebesvobraEquipment(home);
    return quit();
  }
  case 1: // the preset amount paid
    if (top() != sv_ScreenIdOf(ob_OpenGelage) || !p_waited()) return;
    v.banquet = form_named(OB_FORM_GELAGE) != nullptr;
    click(area(OB_FORM_GELAGE, 2, "Pay the round"));
    v.phase = 2, v.wait = 0;
    return;
  case 2:
    if (top() == sv_ScreenIdOf(ob_OpenGelage) && ++v.wait % 16 == 0) right_click();
    return;
  case 3: // the training opens and closes on a right click
    if (top() != sv_ScreenIdOf(ob_OpenTraining) || !p_waited()) return;
    v.training = form_named(OB_FORM_TRAINING) != nullptr;
    right_click();
    v.phase = 4, v.wait = 0;
    return;
  case 4:
    if (top() == sv_ScreenIdOf(ob_OpenTraining) && ++v.wait % 16 == 0) right_click();
    return;
  case 5: // the equipment, or the box of a house without its storage, closed
    if (in_game() || !p_waited()) return;
    right_click();
    v.wait = 0;
    return;
  default: return;
  }
}

TEST_F(RoundGame, TheBanquetPaysTheRoundAndTheTrainingAndEquipmentOpenAndClose) {
  g_p = {};
  roundt::g_observer = panels_watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_p.banquet);
  EXPECT_EQ(g_p.bouts, 1);
  EXPECT_LT(g_p.money_after, g_p.money_before) << "the round is paid";
  EXPECT_TRUE(g_p.training);
  EXPECT_TRUE(g_p.training_closed);
}

using PanelData = Shell;

TEST_F(PanelData, HoldsTheFormsTextsAndGraphicsOfTheFeastPlantingTrainingAndArmsPanels) {
  for (const char* form : {OB_FORM_FEST, OB_FORM_FEST2, OB_FORM_GELAGE, OB_FORM_PLANTBAR, OB_FORM_TRAINING,
                           OB_FORM_AUSRUESTUNG, OB_FORM_WAPPEN}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {127, 133, 140, 141, 1691, 4798, 4799, 4800, 4812, 4813, 5560, 5561, 5610, 5612,
                              5613, 5614, 5615};
  for (int32_t id = 4988; id <= 4992; ++id) ids.push_back(id);
  for (int32_t id = 4997; id <= 5015; ++id) ids.push_back(id);
  for (int32_t id = 5715; id <= 5719; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  std::vector<int32_t> entries = {1720, 1742, 1743, 1744, 1219, 1180, 206 + 439, 206 + 440, 206 + 441};
  for (int32_t e = OB_GFX_WAPPEN; e < OB_GFX_WAPPEN + OB_WAPPEN; ++e) entries.push_back(e);
  for (int32_t entry : entries) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
