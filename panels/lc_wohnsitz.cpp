/*
 * Shows three dialogs of the residence and turns the player's answers into requests. The list
 * collects the player's lover actions afresh in every frame and hands the dialog for one lover a
 * person id and an action serial instead of a pointer, because the action can end while a window
 * is open. The dialog looks both up again before it acts. The examination reads its state once,
 * before its form opens, and offers the confirmation in just one of four states. Action points are
 * changed through eval_ChangeAP, while actions and favour are changed by requests.
 */
#include "panels/lc_wohnsitz.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_zustand.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kCardY = 25;
constexpr int32_t kSliderGfx = 1090;
constexpr int kGradMax = 6;
constexpr uint8_t kFlagsGeliebte = 2, kFlagsMeister = 9;

// Gives -1 when the form did not open, so callers test the result before they draw into the
// window.
int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }
// A null person counts as a man. Many callers add the result as 0 or 1 to a text id, where the
// woman's wording directly follows the man's.
bool frau(const gm_Character* p) { return p && p->sex == 1; }
int32_t round_now() { return gm_CurrentDate.round; }

// A character without a slot is treated like one that is not found, because the texts and the
// portrait here take the slot and not the id.
gm_Character* person(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

ob_TargetFilter filter(uint32_t bits) {
  ob_TargetFilter f{};
  f.character_bits = bits;
  f.class_mask = OB_KM_PERSONEN;
  f.owner_mode = 6;
  for (uint16_t& e : f.excluded) e = 0xffff;
  return f;
}

// The lover action's change as a copy of it, so that the action itself changes only by the
// command on every machine.
int32_t request_change(const HE* a, uint8_t phase, bool now) {
  HE copy = *a;
  // The meeting passes true and becomes due at once; the defamation passes false and keeps the run
  // time copied from the action.
  if (now) copy.next_run = gm_CurrentDate;
  // Both uses stamp the current round, and lc_RufmordMoeglich demands an earlier one. A meeting in
  // round 7 therefore rules out a defamation until round 8, and so does a defamation.
  he_SetData32(&copy, LC_GELIEBTE_RUNDE, round_now());
  return cm_RequestSetHE(phase, &copy);
}

// Does not wait for its request. The list is rebuilt every frame, so the new lover appears there
// once the action exists.
void new_lover(gm_Character* me, gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = filter(frau(me) ? LC_FILTER_GELIEBTER : LC_FILTER_GELIEBTE);
  gm_Character* picked = gm_Hook.ob_ChoosePerson(&f, LC_TXT_GELIEBTE_WAHL, nullptr);
  if (!picked || picked == me) return;
  if (sv_MessageBox(LC_TXT_GELIEBTE_FRAGE + (frau(me) ? 1 : 0), 0, {io_Int(picked->slot)}) != 1) return;
  HE_request r = he_NewRequest(LC_HE_GELIEBTE, me->id, kFlagsGeliebte);
  r.owner = geb ? geb->id : -1;
  // These two offsets must match the reading side: lc_ListGeliebte compares the partner field with
  // the player's id, and the list and the dialog take the lover from the person field.
  std::memcpy(r.data + LC_GELIEBTE_PARTNER, &me->id, 4);
  std::memcpy(r.data + LC_GELIEBTE_PERSON, &picked->id, 4);
  cm_RequestAllocHE(&r);
}

} // namespace

// Actions with a negative phase are passed over. The continuing call takes no argument and relies
// on the search he_FindFirst began, so the loop body must not start another one. The array needs
// room for max entries; a null player gives 0.
int lc_ListGeliebte(const gm_Character* me, HE** out, int max) {
  int n = 0;
  if (!me) return 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(LC_HE_GELIEBTE)); a && n < max; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData32(a, LC_GELIEBTE_PARTNER) == me->id) out[n++] = a;
  return n;
}

bool lc_RufmordMoeglich(const HE* a) { return a && he_GetData32(a, LC_GELIEBTE_RUNDE) < round_now(); }

// The order of the tests decides what is shown: a running examination comes before the grade
// limit, and that before unfinished training. The next grade is the present one plus 1, so grade 5
// gives 6 and may go on, while grade 6 gives 7 and ends in LC_MP_GRAD.
lc_Meister lc_MeisterStatus(const gm_Character* me, gm_Date* ende) {
  lc_Meister m{LC_MP_BEREIT, 0, 0.0f};
  if (!me) return m;
  m.grad = gm_GetBerufGrad(me->beruf) + 1;
  m.p = gm_CalcAusbildung(me->slot, ende);
  if (he_FindFirst(2, HE_KEY_TYPE, int32_t(LC_HE_MEISTER_BESTANDEN), HE_KEY_PERSON, int32_t(me->slot)))
    m.stand = LC_MP_LAEUFT;
  else if (m.grad > kGradMax)
    m.stand = LC_MP_GRAD;
  else if (m.p < 1.0f)
    m.stand = LC_MP_LERNT;
  return m;
}

// Both ways of returning 0 lie before the deduction, so a refused confirmation costs nothing.
int32_t lc_MeisterBestaetigen(gm_Character* me) {
  if (!me) return 0;
  if (me->aktion[GM_AKTION_PUNKTE] < LC_MEISTER_PUNKTE) {
    sv_MessageBox(SV_TXT_NO_AP, SV_MB_AUTOCLOSE, {io_Int(LC_MEISTER_PUNKTE)});
    return 0;
  }
  eval_ChangeAP(me, -LC_MEISTER_PUNKTE);
  HE_request r = he_NewRequest(LC_HE_MEISTER_BESTANDEN, me->id, kFlagsMeister);
  gm_AddTime(&r.start_date, 2, 0, 0);
  std::memcpy(r.data, &me->id, 4);
  cm_RequestAllocHE(&r);
  return 1;
}

void lc_GeliebteListe(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_GeliebteListe);
  ob_OpenForm(&p, LC_FORM_GELIEBTE);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  // This button is made once, outside the loop, because only window 1 is cleared and refilled per
  // frame.
  const int32_t neu = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_NEU_MANN + (frau(me) ? 1 : 0)), 0);
  while (ob_Frame(&p)) {
    HE* lovers[LC_GELIEBTE_MAX] = {};
    const int n = lc_ListGeliebte(me, lovers, LC_GELIEBTE_MAX);
    int32_t rows[LC_GELIEBTE_MAX] = {-1, -1, -1, -1};
    int32_t ids[LC_GELIEBTE_MAX] = {}, serials[LC_GELIEBTE_MAX] = {};
    if (window_of(p, 1) >= 0) d2_ClearWin(window_of(p, 1), 0);
    ob_Text(&p, 1, "$C");
    ob_Text(&p, 1, "$Z$[%s$]$N", {io_Id(LC_TXT_GELIEBTE_KOPF)});
    ob_Text(&p, 1, LC_TXT_GELIEBTE_TEXT);
    for (int i = 0; i < n; ++i) {
      ids[i] = he_GetData32(lovers[i], LC_GELIEBTE_PERSON);
      serials[i] = lovers[i]->serial;
      const gm_Character* l = person(ids[i]);
      rows[i] = ob_Button(&p, 1, ob_Text(&p, 1, LC_TXT_GELIEBTE_ZEILE, {io_Int(l ? l->slot : GM_SLOT_NONE)}), 0);
      // A lover whose action has left phase 0, as after a requested meeting (1) or defamation (3),
      // stays listed but cannot be opened.
      if (rows[i] >= 0) d2_EnableObj(rows[i], lovers[i]->phase == 0 ? 1 : 0);
    }
    if (neu >= 0) d2_EnableObj(neu, n < LC_GELIEBTE_MAX ? 1 : 0);
    // The position in this array is the answer's meaning: 0 is the new lover, and i + 1 is lover
    // i, so which = 2 opens lovers[1]. Unused rows hold -1 to keep the places fixed.
    int32_t buttons[LC_GELIEBTE_MAX + 1] = {neu, rows[0], rows[1], rows[2], rows[3]};
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, LC_GELIEBTE_MAX + 1, -1, &which);
    if (a == OB_BUTTON && which == 0 && n < LC_GELIEBTE_MAX) {
      new_lover(me, geb);
    } else if (a == OB_BUTTON && which >= 1 && which - 1 < n && lovers[which - 1]->phase == 0) {
      // The list is hidden while the inner dialog runs its own frame loop. The next pass collects
      // the lovers again, so the pointers of this frame are not used after it.
      d2_ShowForm(p.form, 0);
      lc_GeliebteDialog(me, ids[which - 1], serials[which - 1]);
      d2_ShowForm(p.form, 1);
    } else if (a == OB_CLOSE || a == OB_CANCEL) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

void lc_GeliebteDialog(gm_Character* me, int32_t lover_id, int32_t serial) {
  if (!me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_GeliebteDialog);
  ob_OpenForm(&p, LC_FORM_GELIEBTE2);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  const gm_Character* first = person(lover_id);
  ob_Text(&p, 1, "$C$Z$[%1N3$]", {io_Int(first ? first->slot : GM_SLOT_NONE)});
  int32_t buttons[2] = {ob_Button(&p, 3, ob_Text(&p, 3, LC_TXT_TREFFEN), 0),
                        ob_Button(&p, 3, ob_Text(&p, 3, LC_TXT_RUFMORD), 0)};
  if (first && window_of(p, 2) >= 0) {
    PortraitCard card;
    card.person = first->slot;
    ob_CalcPortraitIcons(&card);
    int32_t cw = 0, ch = 0;
    ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
    const d2_Win* w = d2_GetWin(window_of(p, 2));
    // Centres the card across the window: a width of 300 and a card of 100 give x = 100.
    ob_DrawPortraitText(((w ? w->width : 0) - cw) / 2, kCardY, 'E', &card, 0, window_of(p, 2));
  }
  while (ob_Frame(&p)) {
    // The action and the lover looked up again every frame: either may be gone.
    HE* a = he_FindSerial(serial);
    gm_Character* lover = a ? person(he_GetData32(a, LC_GELIEBTE_PERSON)) : nullptr;
    // The id is compared as well, so the dialog ends if the action now names a different lover.
    // Going on after ob_Close leaves the ending to the next ob_Frame.
    if (!a || !lover || lover->id != lover_id) {
      ob_Close();
      continue;
    }
    // Set in every frame, so the button comes alive if the round changes while the dialog stands
    // open.
    if (buttons[1] >= 0) d2_EnableObj(buttons[1], lc_RufmordMoeglich(a) ? 1 : 0);
    int which = -1;
    const ob_Answer answer = ob_Step(&p, buttons, 2, -1, &which);
    if (answer == OB_CLOSE || answer == OB_CANCEL) {
      ob_Close();
      continue;
    }
    if (answer != OB_BUTTON) continue;
    if (which == 0) {
      if (sv_MessageBox(LC_TXT_TREFFEN_FRAGE + (frau(me) ? 1 : 0), 0, {io_Int(lover->slot)}) != 1) continue;
      // The action may have ended behind the message box, so it is looked up anew; the dialog
      // closes in either case.
      if (HE* still = he_FindSerial(serial)) ob_WaitRequest(request_change(still, 1, true));
      ob_Close();
    } else if (which == 1 && lc_RufmordMoeglich(a)) {
      const ob_TargetFilter f = filter(LC_FILTER_RUFMORD);
      gm_Character* picked = gm_Hook.ob_ChoosePerson(&f, LC_TXT_RUFMORD_WAHL, nullptr);
      if (!picked) continue;
      if (sv_MessageBox(LC_TXT_RUFMORD_FRAGE, 0, {io_Int(LC_RUFMORD_PUNKTE), io_Int(lover->slot), io_Int(picked->slot)}) !=
              1 ||
          !sv_CheckAP(me, LC_RUFMORD_PUNKTE))
        continue;
      // This lookup comes before anything is sent or paid, so an action that ended during the
      // choice costs no points.
      HE* still = he_FindSerial(serial);
      if (!still) continue;
      request_change(still, 3, false);
      eval_ChangeAP(me, -LC_RUFMORD_PUNKTE);
      cm_RequestChangeGunst(picked->id, lover->id, LC_RUFMORD_GUNST, 1);
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}

void lc_Meisterpruefung(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  gm_Date ende = gm_CurrentDate;
  const lc_Meister m = lc_MeisterStatus(me, &ende);
  // The profession is an offset into the names of the player's sex: profession 3 gives text 296
  // for a man and 372 for a woman.
  const int32_t beruf = (frau(me) ? LC_TXT_BERUF_FRAU : LC_TXT_BERUF_MANN) + me->beruf;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Meisterpruefung);
  ob_OpenForm(&p, LC_FORM_MEISTERPRUEFUNG, true);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  ob_Text(&p, 1, LC_TXT_MP_KOPF);
  int32_t ok = -1, cancel = -1;
  switch (m.stand) {
  case LC_MP_LAEUFT: ob_Text(&p, 2, LC_TXT_MP_LAEUFT, {io_Int(me->slot), io_Id(beruf)}); break;
  case LC_MP_GRAD: ob_Text(&p, 2, LC_TXT_MP_GRAD, {io_Int(me->slot)}); break;
  case LC_MP_LERNT: {
    ob_Text(&p, 2, LC_TXT_MP_LERNT, {io_Int(me->slot), io_Dat(&ende)});
    const int32_t win = window_of(p, 2);
    if (const d2_Win* w = d2_GetWin(win); w && win >= 0)
      d2_AddSlider(28, w->height - 60, w->width - 64, int32_t(m.p * 100.0f), 100, kSliderGfx, D2_SF_HORIZONTAL, win);
    break;
  }
  case LC_MP_BEREIT: {
    ob_Text(&p, 2, LC_TXT_MP_BEREIT, {io_Int(me->slot), io_Int(LC_MEISTER_PUNKTE), io_Id(beruf)});
    if (m.grad % 2 == 1) ob_Text(&p, 2, LC_TXT_MP_UNGERADE);
    const int32_t base = ob_Text(&p, 3, LC_TXT_MP_KNOEPFE);
    ok = ob_Button(&p, 3, base, 0);
    cancel = ob_Button(&p, 3, base, 1);
    break;
  }
  }
  while (ob_Frame(&p)) {
    int which = -1;
    // Without a confirm button the count is 0, and the dialog can then be left only by closing or
    // cancelling.
    const ob_Answer a = ob_Step(&p, &ok, ok >= 0 ? 1 : 0, cancel, &which);
    if (a == OB_BUTTON && m.p >= 1.0f && m.stand == LC_MP_BEREIT) {
      // The dialog closes even when the points were too few, since the message box has already
      // told the player.
      lc_MeisterBestaetigen(me);
      ob_Close();
    } else if (a == OB_CLOSE || a == OB_CANCEL) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

void lc_InstallWohnsitzHooks() {
  gm_Hook.lc_GeliebteListe = lc_GeliebteListe;
  gm_Hook.lc_Meisterpruefung = lc_Meisterpruefung;
}
