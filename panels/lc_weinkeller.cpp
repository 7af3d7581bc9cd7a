/*
 * Lets the player set how much money the cabinet should hold and books the difference.
 * lc_Weinkeller reads both purses, lc_WeinkellerFeld turns them into the limits of the number
 * field, and OK hands the chosen amount to lc_WeinkellerBuchen, which has lc_WeinkellerTransfer
 * pick direction and size. Amounts are kept in game money and converted just for the field.
 */
#include "panels/lc_weinkeller.h"

#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_frame.h"
#include "shell/ingame/sv_aids.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kFieldX = 24, kFieldW = 120, kFieldH = 22;

int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

int32_t geld(gm_ListHead list) { return list ? gm_GetGeld(list, sv_CurrentStadt) : 0; }

} // namespace

// Negative money counts as 0: with -50 and 200 the field runs from 0 to 200 and starts at 200.
lc_WeinFeld lc_WeinkellerFeld(int32_t p, int32_t c) {
  if (p < 0) p = 0;
  if (c < 0) c = 0;
  return {0, p + c < c ? c : p + c, c};
}

// With 200 in the cabinet, 350 chosen moves 150 in, 120 chosen moves 80 out, and 200 gives a
// transfer of 0.
lc_WeinTransfer lc_WeinkellerTransfer(int32_t player_id, int32_t cabinet_id, int32_t c, int32_t a) {
  if (a > c) return {cabinet_id, player_id, a - c};
  return {player_id, cabinet_id, c - a};
}

// Reads the cabinet's money again when booking, so the difference is taken from its present
// content and not from the amount seen when the dialog opened.
int32_t lc_WeinkellerBuchen(int32_t player_id, gm_ObjektInst* cabinet, int32_t chosen) {
  if (!cabinet) return -1;
  const lc_WeinTransfer t = lc_WeinkellerTransfer(player_id, cabinet->id, geld(gm_ObjListe(cabinet)), chosen);
  return cm_RequestTransferGeld(t.payee, t.payer, sv_CurrentStadt, t.amount);
}

int32_t lc_Weinkeller(gm_GebaeudeInst*, gm_ObjektInst* cabinet) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !cabinet) return 0;
  const lc_WeinFeld f = lc_WeinkellerFeld(geld(gm_CharListe(me)), geld(gm_ObjListe(cabinet)));
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Weinkeller);
  ob_OpenForm(&p, LC_FORM_WEINKELLER);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  ob_Text(&p, 1, LC_TXT_WEINKELLER_KOPF);
  const int32_t waehrung = gm_Staedte[sv_CurrentStadt].waehrung;
  const int32_t base = ob_Text(&p, 2, LC_TXT_WEINKELLER_FELD, {io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * waehrung)});
  int32_t ok[1] = {ob_Button(&p, 2, base, 0)};
  const int32_t cancel = ob_Button(&p, 2, base, 1);
  int32_t field = -1;
  // The field sits 8 above the window's lower edge: at height 200 its y is 200 - 22 - 8 = 170.
  if (const d2_Win* w = d2_GetWin(window_of(p, 2)))
    field = d2_AddInputIcon(kFieldX, w->height - kFieldH - 8, kFieldW, kFieldH, D2_IF_NUMBER, window_of(p, 2));
  if (field >= 0) d2_SetObjValue(field, ob_ShowGeld(f.min), ob_ShowGeld(f.max), ob_ShowGeld(f.start));
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, ok, 1, cancel, &which);
    if (a == OB_BUTTON) {
      // Without a field the start amount stands in for the input, so OK is treated as an unchanged
      // field.
      const int32_t shown = field >= 0 ? int32_t(d2_GetObjValue(field)) : ob_ShowGeld(f.start);
      // The field shows the current town's money; an unchanged field books nothing beyond 0.
      const int32_t chosen = shown == ob_ShowGeld(f.start) ? f.start : ob_ReadGeld(shown);
      lc_WeinkellerBuchen(me->id, cabinet, chosen);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  return 0;
}

void lc_InstallWeinkellerHooks() { gm_Hook.lc_Weinkeller = lc_Weinkeller; }
