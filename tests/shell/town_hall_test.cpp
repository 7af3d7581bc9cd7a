// A new game on the demo town, headless, with the council hall and the residence's rooms
// visited as the game screen enters them: the player (title 1, without citizenship, 16000
// given) enters the council hall, switches to the office room and buys citizenship; in his
// bedroom he starts a lover from the lovers' list; in his study the master examination shows
// his training. And the demo data holds every form, text and graphic these dialogs name.
#include <cstring>
#include <string>
#include <vector>

#include "actions/he_persons.h"
#include "display/d2_archive.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "locations/lc_rathaus.h"
#include "locations/lc_screen.h"
#include "locations/lc_wohnsitz.h"
#include "panels/lc_rathaus.h"
#include "panels/lc_wohnsitz.h"
#include "panels/lc_zunft.h"
#include "platform/txt.h"
#include "shell/ingame/sv_boxes.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

// Screens must stay on top for this many frames before the script touches them.
constexpr int kWait = 6;
constexpr int kCouncilHall = 38;

// The cast picks out one exact signature, because the screen's identity is taken from the address
// of that sv_MessageBox function.
sv_ScreenId box() {
  return sv_ScreenIdOf(static_cast<int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>)>(&sv_MessageBox));
}

// The click area with that label in any window of any open form.
const d2_Obj* any_area(const char* label) {
  // Message boxes are searched through every open form, so the caller need not know which form the
  // box uses. The first match wins, and null means no open window shows the label.
  for (const d2_Form& f : d2_Forms) {
    if (!f.in_use) continue;
    for (int n = 0; n < f.window_count; ++n)
      if (const d2_Obj* o = area(f.name, n, label)) return o;
  }
  return nullptr;
}

// The script's position and its findings, shared by watch() and the checks after the game. The
// defaults are failing values where it matters: bit_after starts true and the amounts at -1, so a
// step that was never reached cannot pass as a success.
struct Visit {
  // Phases 1 to 6, 30 and 31 belong to the hall, 10 to 15 to the bedroom, 20 to 25 to the study.
  // Numbers without a case of their own (5, 14, 22, 31) idle until the blocking call that opened
  // the dialog returns and sets the next phase.
  int phase = 0;
  int wait = 0;
  bool hall_spot = false, office_spot = false, bedroom_spot = false, study_spot = false;
  bool bit_before = false, bit_after = true, outside_kept = false;
  int32_t money_before = -1, money_after = -1;
  int notices = 0;
  uint32_t lover_bits = 0;
  int32_t lover_id = -1, woman_id = -1;
  int lovers = 0;
  bool exam_text = false, exam_slider = false;
} g_v;

gm_Character* g_woman = nullptr;

// Stands in for the person chooser: it keeps the filter bits the lovers' list asked for, checked
// after the game, and answers at once with the woman chosen in phase 0.
gm_Character* pick_woman(const ob_TargetFilter* f, int32_t, ob_PickFn) {
  g_v.lover_bits = f ? f->character_bits : 0;
  return g_woman;
}

int32_t money(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), sv_CurrentStadt); }

// Counts only when the caller has already found its screen on top, since the calls stand behind a
// short-circuit test. With wait at 0 the sixth call is the first to return true, so each phase
// must reset wait first.
bool waited() { return ++g_v.wait >= kWait; }

// A right click every few frames until the game screen is on top again.
void leave() {
  // Doing nothing on the game screen keeps a late click from landing there. Elsewhere the clicks
  // come at wait 8, 16, 24 and so on, which leaves each screen time to close.
  if (in_game()) return;
  if (++g_v.wait % 8 == 0) right_click();
}

// A non-null result is taken as proof that the entered room has a contact of this name.
bool spot(const char* name) { return gm_Hook.RegisterStatusText(name, 0, 0) != nullptr; }

// Runs once per frame and is re-entered: calls that open a room or dialog return only when it is
// closed, and meanwhile the frames inside call watch() again. The phase for those inner frames
// must therefore be set before such a call, and the phase for afterwards right behind it.
void watch() {
  Visit& v = g_v;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    p->titel = 1;
    p->flags |= LC_FLAG_KEIN_BUERGER;
    // The gift comes before money_before is read, so the later comparison sees the purchase alone.
    gm_AddObjekt(p->id, gm_Staedte[sv_CurrentStadt].waehrung, LC_BUERGERRECHT_PREIS);
    v.bit_before = (p->flags & LC_FLAG_KEIN_BUERGER) != 0;
    v.money_before = money(p);
    gm_GebaeudeInst* hall = nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !hall; ++i)
      if (lpGebaeudeINST[i].prototype == kCouncilHall) hall = &lpGebaeudeINST[i];
    if (!hall) {
      ADD_FAILURE() << "no council hall";
      return quit();
    }
    // The test on g_woman keeps the first match; later characters in the table are passed over.
    for (gm_Character& c : gm_Characters)
      if (!g_woman && c.slot != GM_SLOT_NONE && c.kind <= 4 && c.sex == 1 && c.active && c.age >= 16 &&
          !(c.flags & 0x800000))
        g_woman = &c, v.woman_id = c.id;
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(hall, 270); // the visit's frames run in here
    gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    if (!home) {
      ADD_FAILURE() << "no residence";
      return quit();
    }
    // The hall's visit has ended in phase 6, so the bedroom's script must be set before its frames
    // begin.
    v.phase = 10, v.wait = 0;
    lc_EnterGebaeude(home, 24);
    v.phase = 20, v.wait = 0;
    lc_EnterGebaeude(home, 19);
    return quit();
  }
  case 1: // the hall: its spots, then the office room as the ground plan's icon switches
    if (top() != sv_ScreenIdOf(lc_ScreenRathaus) || !waited()) return;
    v.hall_spot = spot("contact_GEB_KAUFEN") && spot("contact_TAGESORDNUNG") && spot("contact_AMT_INFO");
    v.phase = 2, v.wait = 0;
    lc_ChangeRoom(-1, 272);
    return;
  case 2:
    if (top() != sv_ScreenIdOf(lc_ScreenAmtsstube) || !waited()) return;
    v.office_spot = spot("contact_BUERGERRECHT") && spot("contact_BEWERBEN");
    // A click beside the accept button closes the dialog and buys nothing.
    v.phase = 30, v.wait = 0;
    // Returns once the inner phase 30 has clicked beside the form and the dialog has closed.
    gm_Hook.lc_Buergerrecht(lc_CurGebaeude);
    for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    // Three signs of a purchase are ruled out: a cleared bit, missing money and an action of type
    // 105. Polling first lets requested commands run, so a purchase by mistake would show here.
    v.outside_kept = (p->flags & LC_FLAG_KEIN_BUERGER) && money(p) == v.money_before &&
                     !he_FindFirst(1, HE_KEY_TYPE, 105);
    v.phase = 3, v.wait = 0;
    gm_Hook.lc_Buergerrecht(lc_CurGebaeude);
    for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    v.bit_after = (p->flags & LC_FLAG_KEIN_BUERGER) != 0;
    v.money_after = money(p);
    v.notices = 0;
    // Since none existed before the second dialog, those counted here come from the purchase.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, 105); a; a = he_fn_Handlung()) ++v.notices;
    v.phase = 6, v.wait = 0;
    return;
  case 30:
    if (top() != sv_ScreenIdOf(lc_Buergerrecht) || !waited()) return;
    roundt::Click(4, 596); // the screen's corner, off the form
    v.phase = 31;
    return;
  case 3:
    if (top() != sv_ScreenIdOf(lc_Buergerrecht) || !waited()) return;
    click(area(LC_FORM_BUERGERRECHT, 1, "Buy the citizenship"));
    v.phase = 4, v.wait = 0;
    return;
  case 4: // the thanks
    if (top() != box() || !waited()) return;
    click(any_area("OK"));
    v.phase = 5;
    return;
  case 6:
  case 15:
  case 25: return leave();
  case 10: // the bedroom: the lovers' list
    if (top() != sv_ScreenIdOf(lc_ScreenSchlafzimmer) || !waited()) return;
    v.bedroom_spot = spot("contact_GELIEBTE");
    v.phase = 11, v.wait = 0;
    {
      gm_Character* (*chooser)(const ob_TargetFilter*, int32_t, ob_PickFn) = gm_Hook.ob_ChoosePerson;
      // The replacement must be in place during the whole blocking call, because the choice is
      // made inside it in phase 12; the saved chooser is put back afterwards.
      gm_Hook.ob_ChoosePerson = pick_woman; // the pick a click on a card makes
      gm_Hook.lc_GeliebteListe(lc_CurGebaeude);
      gm_Hook.ob_ChoosePerson = chooser;
    }
    v.phase = 15, v.wait = 0;
    return;
  case 11:
    if (top() != sv_ScreenIdOf(lc_GeliebteListe) || !waited()) return;
    click(area(LC_FORM_GELIEBTE, 2, p->sex == 1 ? "Seek a lover" : "Seek a mistress"));
    v.phase = 12, v.wait = 0;
    return;
  case 12: // the question
    if (top() != box() || !waited()) return;
    click(any_area("Yes"));
    v.phase = 13, v.wait = 0;
    return;
  case 13: { // the lover's action runs
    HE* lovers[LC_GELIEBTE_MAX] = {};
    v.lovers = lc_ListGeliebte(p, lovers, LC_GELIEBTE_MAX);
    if (v.lovers > 0) v.lover_id = he_GetData32(lovers[0], LC_GELIEBTE_PERSON);
    // Only frames without a lover count towards the limit of 200. After that the list is closed
    // anyway, so a lover who never appears fails the checks instead of hanging the game.
    if ((v.lovers == 0 && ++v.wait < 200) || top() != sv_ScreenIdOf(lc_GeliebteListe)) return;
    right_click();
    v.phase = 14;
    return;
  }
  case 20: // the study: the master examination
    if (top() != sv_ScreenIdOf(lc_ScreenArbeitszimmer) || !waited()) return;
    v.study_spot = spot("contact_MEISTERPRUEFUNG");
    v.phase = 21, v.wait = 0;
    gm_Hook.lc_Meisterpruefung(lc_CurGebaeude);
    v.phase = 25, v.wait = 0;
    return;
  case 21: {
    if (top() != sv_ScreenIdOf(lc_Meisterpruefung) || !waited()) return;
    // The window's own text and its objects' texts are joined, as the phrase may stand in either.
    std::string all;
    if (const d2_Form* f = form_named(LC_FORM_MEISTERPRUEFUNG); f && f->window_count > 2)
      if (const d2_Win* w = d2_GetWin(f->windows[2]); w && w->text) all = w->text;
    for (const std::string& t : texts_of(LC_FORM_MEISTERPRUEFUNG, 2)) all += " " + t;
    v.exam_text = all.find("training is not finished") != std::string::npos;
    if (!v.exam_text) ADD_FAILURE() << "the examination shows: " << all;
    for (const d2_Obj* o : objects_of(LC_FORM_MEISTERPRUEFUNG, 2))
      if (o->kind == D2_OBJ_SLIDER) v.exam_slider = true;
    right_click();
    v.phase = 22;
    return;
  }
  default: return;
  }
}

TEST_F(RoundGame, ThePlayerBuysCitizenshipInTheCouncilHallStartsALoverAndSeesHisTraining) {
  // The state is global, so a repeated run would otherwise start in the last run's phase.
  g_v = {};
  g_woman = nullptr;
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(5, 1); // an apprentice, whose training runs
  main_RunGame(0);
  EXPECT_TRUE(g_v.hall_spot) << "the hall's scene lacks its spots";
  EXPECT_TRUE(g_v.office_spot) << "the office room offers no citizenship";
  EXPECT_TRUE(g_v.bit_before);
  EXPECT_TRUE(g_v.outside_kept) << "a click beside the button bought the citizenship";
  EXPECT_FALSE(g_v.bit_after) << "the citizenship bit is still set";
  EXPECT_EQ(g_v.money_after, g_v.money_before - LC_BUERGERRECHT_PREIS);
  EXPECT_GE(g_v.notices, 1) << "no title notice";
  EXPECT_TRUE(g_v.bedroom_spot);
  // Stops here if nobody was found, as the comparison of ids below would otherwise match -1 with
  // -1.
  ASSERT_NE(g_woman, nullptr);
  EXPECT_EQ(g_v.lover_bits, gm_CurrentPlayer && gm_CurrentPlayer->sex == 1 ? LC_FILTER_GELIEBTER : LC_FILTER_GELIEBTE);
  EXPECT_EQ(g_v.lovers, 1);
  EXPECT_EQ(g_v.lover_id, g_v.woman_id);
  EXPECT_TRUE(g_v.study_spot);
  EXPECT_TRUE(g_v.exam_text) << "the examination does not show the training";
  EXPECT_TRUE(g_v.exam_slider);
}

using HallData = Shell;

TEST_F(HallData, HoldsTheFormsTextsAndGraphicsOfTheHallsAndTheResidence) {
  for (const char* form : {LC_FORM_GEB_INFO, LC_FORM_BUERGERRECHT, LC_FORM_AMTSBEWERBUNG, LC_FORM_AMTSBEWERBUNG2,
                           LC_FORM_KASSE, LC_FORM_ZUNFT_LEVEL1, LC_FORM_ZUNFT_LEVEL2, LC_FORM_ZUNFT_LEVEL3,
                           LC_FORM_GELIEBTE, LC_FORM_GELIEBTE2, LC_FORM_MEISTERPRUEFUNG}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    // Only a valid handle is closed; a missing form is reported and the loop goes on to the next.
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {138,  4135, 4136, 4137, 4801, 4876, 4881, 4882, 4889, 4890, 4958, 4970, 4977,
                              4985, 5102, 5128, 5129, 5403, 5661, 5662, 5672, 5673, 5674, 7075, 7077, 7079,
                              7083, 7107, 1610, 1862, 1876, 1890};
  for (int32_t id = 4558; id <= 4564; ++id) ids.push_back(id);
  for (int32_t id : {4692, 4694, 4695, 4696, 4697, 4698, 4720, 4722, 4723, 4733, 4735, 4736, 4743, 4745, 4746,
                     4751, 4753, 4754, 4761})
    ids.push_back(id);
  for (int32_t id = 5645; id <= 5660; ++id)
    if (id != 5652) ids.push_back(id);
  for (int32_t id = 5723; id <= 5738; ++id)
    if (id != 5734) ids.push_back(id);
  for (int32_t id : ids) {
    // A null entry ends the test before the next line reads its first character, while an empty
    // text is only reported.
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (int32_t entry : {1048, 1066, 1067, 1068, 1350, 1356, 1747, 1011, 1015}) {
    // The index is checked against the archive's size before it is used for the lookup.
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
