/*
 * Runs the guild's three levels of action and its cash box. Each level asks lc_ZunftCode whether
 * the player may act and lets lc_ZunftZugang report a refusal before any window opens. Level 1
 * acts from its own form; levels 2 and 3 open a chooser whose callback asks for confirmation,
 * passes an amt_ZunftAktion on and closes the screens above the room. For that, g_room_top has to
 * be set before the chooser starts. The cash box shows its money to everyone but takes deposits
 * only from the matching guild master.
 */
#include "panels/lc_zunft.h"

#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_amt.h"
#include "panels/ob_frame.h"
#include "panels/ob_karte.h"
#include "panels/ob_portrait.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Four icons stand above three. The lower row is shifted by 64, half the step of 128, so its icons
// sit between the upper ones.
constexpr int32_t kIcons[LC_ZUNFT_GRUPPEN][2] = {{24, 10}, {152, 10}, {280, 10}, {408, 10},
                                                 {88, 114}, {216, 114}, {344, 114}};
constexpr int32_t kMapFrame = 1683;
constexpr int32_t kSliderGfx = 1090;

int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

// The office title of the person's corporation office.
int32_t titel(const gm_Character* p) { return (p && p->sex == 1 ? 560 : 525) + (p ? p->amt_extra[2] : 0); }

// Closes every screen above the given top (the dialog and the choosers over the room).
void close_to(int32_t top) {
  // sv_CloseTopScreens takes a count, not a target: with the room at 2 and the top at 5 it closes
  // three. The test keeps the count above zero.
  if (sv_MasterTop > top) sv_CloseTopScreens(sv_MasterTop - top);
}

int32_t g_room_top = 0; // the room's screen while a level's chooser runs

// A confirm dialog of level 2 or 3: the text with its two answers; true on the first.
bool confirm(sv_ScreenId self, const char* form, int32_t head, io_TextRef text, std::initializer_list<io_Arg> args) {
  ob_Panel p;
  p.self = self;
  ob_OpenForm(&p, form);
  ob_Text(&p, 1, head);
  const int32_t base = ob_Text(&p, 2, text, args);
  // Both buttons come from the one text, as its answers 0 and 1.
  const int32_t buttons[2] = {ob_Button(&p, 2, base, 0), ob_Button(&p, 2, base, 1)};
  bool yes = false;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_NOTHING) continue;
    // Closing or cancelling counts as a no; only the first button gives true.
    yes = a == OB_BUTTON && which == 0;
    ob_Close();
  }
  ob_CloseForm(&p, false);
  return yes;
}

int32_t aufwiegeln_pick(const ob_KartenWahl& pick, gm_GebaeudeInst*) {
  return pick.building ? lc_ZunftAufwiegeln(LC_TXT_ZUNFT2_KOPF, pick.building) : 0;
}

// Returns 0 when there was nobody to ask about, and 1 once the question was put, even if the
// player declined. The 8 in the text is the level 3 cost of lc_ZunftKosten.
int32_t absetzen_pick(gm_Character* person, gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !person) return 0;
  if (confirm(sv_ScreenIdOf(absetzen_pick), LC_FORM_ZUNFT_LEVEL3, LC_TXT_ABSETZEN_KOPF, LC_TXT_ABSETZEN_FRAGE,
              {io_Id(titel(me)), io_Int(8), io_Int(person->slot)})) {
    // The action carries the person's id, while the question above takes the slot.
    amt_ZunftAktion a{AMT_ZA_PERSON, person->id, 0, 0, 0};
    amt_ZunftAktionStufe3(me, &a);
    close_to(g_room_top);
  }
  return 1;
}

// The group number serves twice: as the offset of its name in the question and as the target in
// the action.
void zwietracht(int32_t group, int32_t head, int32_t question) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  if (confirm(sv_ScreenIdOf(zwietracht), LC_FORM_ZUNFT_LEVEL3, head, question,
              {io_Id(titel(me)), io_Int(8), io_Id(LC_TXT_RAT_GRUPPE + group)})) {
    amt_ZunftAktion a{AMT_ZA_GRUPPE, group, 0, 0, 0};
    amt_ZunftAktionStufe3(me, &a);
    close_to(g_room_top);
  }
}
// The group chooser's callback receives nothing but the group, so each wording gets a wrapper of
// its own.
void zwietracht1(int32_t group) { zwietracht(group, LC_TXT_ZWIETRACHT_KOPF, LC_TXT_ZWIETRACHT_FRAGE); }
void zwietracht2(int32_t group) { zwietracht(group, LC_TXT_ZWIETRACHT2_KOPF, LC_TXT_ZWIETRACHT2_FRAGE); }

} // namespace

// Any level other than 1 or 2 costs 8. The dialogs write the same 3, 5 and 8 into their texts as
// plain numbers, so a change here has to be made there too.
int32_t lc_ZunftKosten(int level) { return level == 1 ? 3 : level == 2 ? 5 : 8; }

// A null person gives 0, which lc_ZunftZugang turns into a refusal.
int lc_ZunftCode(int level, const gm_Character* p) {
  if (!p) return 0;
  return level == 1 ? amt_CanZunftAktion1(p) : level == 2 ? amt_CanZunftAktion2(p) : amt_CanZunftAktion3(p);
}

// Only code 1 opens the way. For -1 a message is shown; for every other code sv_CheckAP is called
// with the level's cost, and its result is ignored because access is refused in any case.
bool lc_ZunftZugang(int level, int code, const gm_Character* p) {
  if (code == -1) {
    sv_MessageBox(LC_TXT_ZUNFT_BENUTZT);
    return false;
  }
  if (code != 1) {
    sv_CheckAP(p, lc_ZunftKosten(level));
    return false;
  }
  return true;
}

// One percent of the wealth with the fraction dropped, so 123456 gives 1234, but never less than
// LC_AUFWIEGELN_MIN.
int32_t lc_AufwiegelnKosten(int32_t wealth) {
  const int32_t cost = int32_t(double(wealth) * 0.01);
  return cost > LC_AUFWIEGELN_MIN ? cost : LC_AUFWIEGELN_MIN;
}

lc_EinzahlFeld lc_ZunftkasseFeld(int32_t money) {
  int32_t max = money;
  if (max > LC_EINZAHLUNG_MIN + LC_EINZAHLUNG_SPANNE) max = LC_EINZAHLUNG_MIN + LC_EINZAHLUNG_SPANNE;
  // The lower limit is applied last, so the maximum never falls below the minimum. A player with
  // less than the minimum gets a field with that single value, and the money check on paying
  // decides.
  if (max < LC_EINZAHLUNG_MIN) max = LC_EINZAHLUNG_MIN;
  return {LC_EINZAHLUNG_MIN, max, LC_EINZAHLUNG_MIN};
}

// House classes 23 to 26 pair in order with offices 30 to 33: a house of class 25 needs office 32.
bool lc_IstZunftmeister(const gm_Character* p, const gm_GebaeudeInst* house) {
  if (!p || !house) return false;
  const int k = gm_GebKlasse(house);
  return k >= 23 && k <= 26 && p->amt_extra[2] == 30 + (k - 23);
}

void lc_ZunftLevel1(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !lc_ZunftZugang(1, lc_ZunftCode(1, me), me)) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_ZunftLevel1);
  ob_OpenForm(&p, LC_FORM_ZUNFT_LEVEL1);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  ob_Text(&p, 1, LC_TXT_ZUNFT1_KOPF);
  int32_t icons[LC_ZUNFT_GRUPPEN];
  for (int i = 0; i < LC_ZUNFT_GRUPPEN; ++i) {
    icons[i] = window_of(p, 2) >= 0 ? d2_AddObj(kIcons[i][0], kIcons[i][1], LC_GFX_ZUNFT_GRUPPE + i, window_of(p, 2)) : -1;
    if (icons[i] >= 0) ob_MakeButton(icons[i], true);
  }
  int32_t buttons[3];
  const int32_t texts[3] = {LC_TXT_ZUNFT1_HOCH, LC_TXT_ZUNFT1_RUNTER, LC_TXT_ZUNFT1_ZU};
  for (int i = 0; i < 3; ++i) buttons[i] = ob_Button(&p, 4, ob_Text(&p, 4, texts[i]), 0);
  // The differing start values force the first drawing; after that the text and the icon sizes are
  // redone only when the selection changes.
  int sel = 0, shown = -1;
  while (ob_Frame(&p)) {
    if (sel != shown) {
      if (window_of(p, 3) >= 0) d2_ClearWin(window_of(p, 3), 0);
      ob_Text(&p, 3, LC_TXT_ZUNFT1_GRUPPE, {io_Id(titel(me)), io_Int(3), io_Id(LC_TXT_GEWERK + sel + 1)});
      for (int i = 0; i < LC_ZUNFT_GRUPPEN; ++i)
        if (icons[i] >= 0) d2_SetObjScale(icons[i], i == sel ? 110 : 100);
      shown = sel;
    }
    // The icons are not among the buttons given to ob_Step, so a click on one is recognised here
    // by its object.
    if (d2_ClickId == OB_CLICK_TEXT_BUTTON && d2_MouseObj >= 0)
      for (int i = 0; i < LC_ZUNFT_GRUPPEN; ++i)
        if (icons[i] == d2_MouseObj) sel = i;
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 3, -1, &which);
    if (a == OB_BUTTON && which < 2) {
      // The selection counts from 0 but the action from 1, as does the text above. The first
      // button gives +1, the second -1, and the third only closes.
      amt_ZunftAktion z{AMT_ZA_PREISE, sel + 1, which == 0 ? 1 : -1, 0, 0};
      amt_ZunftPreise(me, &z);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

int32_t lc_ZunftAufwiegeln(int32_t title, gm_GebaeudeInst* target) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !target) return 0;
  const int32_t cost = lc_AufwiegelnKosten(eval_GetVermoegen(me));
  // Checked before the question and again after a yes, since the money may change while the dialog
  // is open. The cost itself is worked out once, so the sum shown is the sum passed on.
  if (!ob_CheckGeld(me, cost, sv_CurrentStadt)) return 0;
  if (confirm(sv_ScreenIdOf(lc_ZunftAufwiegeln), LC_FORM_ZUNFT_LEVEL2, title, LC_TXT_ZUNFT2_FRAGE,
              {io_Id(titel(me)), io_Int(5), io_Int(cost), io_Int(target->betreiber), io_Geb(target)}) &&
      ob_CheckGeld(me, cost, sv_CurrentStadt)) {
    amt_ZunftAktion a{AMT_ZA_AUFWIEGELN, target->id, cost, 0, 0};
    amt_ZunftAufwiegeln(me, &a);
    close_to(g_room_top); // the map chooser too
  }
  return 1;
}

void lc_ZunftLevel2(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !lc_ZunftZugang(2, lc_ZunftCode(2, me), me)) return;
  ob_TargetFilter f{};
  f.show_all = 1;
  f.character_bits = 0xFFFFFFFFu;
  f.class_mask = LC_AUFWIEGELN_KLASSEN;
  f.owner_mode = 6;
  for (uint16_t& e : f.excluded) e = 0xffff;
  f.map_frame = kMapFrame;
  // Remembered before the chooser opens, so that a confirmed action can close the chooser and
  // everything else above the room.
  g_room_top = sv_MasterTop;
  ob_ChooseGebaeudeOnMap(1, &f, io_TextRef(int32_t(LC_TXT_ZUNFT2_KOPF)), aufwiegeln_pick);
  gm_Hook.sv_RestoreCamera();
}

void lc_ZunftLevel3(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !lc_ZunftZugang(3, lc_ZunftCode(3, me), me)) return;
  g_room_top = sv_MasterTop;
  // The office decides the form of the action: 30 picks a person, 31 to 33 pick a council group,
  // with a separate wording for 32. Other offices open nothing.
  switch (me->amt_extra[2]) {
  case 30: {
    ob_TargetFilter f{};
    f.character_bits = 0xC00;
    f.class_mask = OB_KM_PERSONEN;
    f.owner_mode = 6;
    for (uint16_t& e : f.excluded) e = 0xffff;
    gm_Hook.ob_ChoosePerson(&f, LC_TXT_ABSETZEN_WAHL, absetzen_pick);
    break;
  }
  case 31:
  case 33: ob_ChooseAmtGruppe(zwietracht1, io_TextRef(int32_t(LC_TXT_ZWIETRACHT_WAHL))); break;
  case 32: ob_ChooseAmtGruppe(zwietracht2, io_TextRef(int32_t(LC_TXT_ZWIETRACHT2_WAHL))); break;
  default: break;
  }
  gm_Hook.sv_RestoreCamera();
}

void lc_Zunftkasse(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  gm_ObjektInst* kasse = geb ? gm_FindInTree(gm_FirstObjekt(geb), LC_PROT_ZUNFTKASSE) : nullptr;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Zunftkasse);
  ob_OpenForm(&p, LC_FORM_ZUNFTKASSE);
  // Without a cash box in the building's object tree the dialog still opens and shows 0.
  ob_Text(&p, 1, LC_TXT_ZUNFTKASSE, {io_Int(kasse ? gm_GetGeld(gm_ObjListe(kasse), sv_CurrentStadt) : 0)});
  int32_t buttons[2] = {-1, -1};
  int32_t field = -1;
  if (me && kasse && lc_IstZunftmeister(me, geb)) {
    // The currency names lie two ids apart: currency 3 gives text 2157.
    const int32_t base = ob_Text(&p, 1, LC_TXT_EINZAHLEN, {io_Id(2151 + 2 * gm_Staedte[sv_CurrentStadt].waehrung)});
    buttons[0] = ob_Button(&p, 1, base, 0);
    buttons[1] = ob_Button(&p, 1, base, 1);
    // The field works in the amounts shown to the player; ob_ShowGeld converts on the way in and
    // ob_ReadGeld back before paying.
    const lc_EinzahlFeld feld = lc_ZunftkasseFeld(ob_ShowGeld(gm_GetGeld(gm_CharListe(me), sv_CurrentStadt)));
    const int32_t win = window_of(p, 2) >= 0 ? window_of(p, 2) : window_of(p, 1);
    if (win >= 0) {
      field = d2_AddSlider(16, 8, 200, feld.start, feld.max, kSliderGfx, D2_SF_HORIZONTAL, win);
      // The slider is created with a start and a maximum only, so the lower limit has to be set
      // afterwards.
      if (d2_Obj* o = d2_GetObj(field)) d2_SliderSet(o, feld.min, feld.max, feld.start, 0);
    }
  }
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    // A field exists only if the player and the cash box were both found, which is what allows
    // their use below.
    if (a == OB_BUTTON && which == 0 && field >= 0) {
      const d2_Obj* o = d2_GetObj(field);
      const int32_t amount = ob_ReadGeld(o ? d2_SliderValue(o) : LC_EINZAHLUNG_MIN);
      // A refused check leaves the dialog open, so a smaller amount can be chosen.
      if (!ob_CheckGeld(me, amount, sv_CurrentStadt)) continue;
      cm_RequestTransferGeld(kasse->id, me->id, sv_CurrentStadt, amount);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

void lc_InstallZunftHooks() {
  gm_Hook.lc_ZunftLevel1 = lc_ZunftLevel1;
  gm_Hook.lc_ZunftLevel2 = lc_ZunftLevel2;
  gm_Hook.lc_ZunftLevel3 = lc_ZunftLevel3;
  gm_Hook.lc_Zunftkasse = lc_Zunftkasse;
}
