/*
 * Runs two modal panels for the dungeon and sends the command group of the bribe. lc_Kerkerplan
 * only reads: it collects slots through lc_ListGefangene and prints them before its frame loop
 * starts. lc_KerkerBestechen looks up the office holder, turns the player away while a bribe of
 * his is still running, lets a slider set the amount and hands that to lc_SendBestechung. The
 * running bribe is recognised by the player's id at data offset 0, where lc_SendBestechung writes
 * it and is_bribe_of reads it.
 */
#include "panels/lc_kerker.h"

#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_objekt.h"
#include "panels/lc_diebe.h"
#include "panels/ob_frame.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/d2_widget.h"

namespace {

enum : int32_t {
  kTxtPlan = 5564,
  kTxtZeile = 5565,
  kTxtNiemand = 5566,
  kTxtBestechen = 5568,
  kTxtKeinMeister = 5572,
  kTxtLaeuft = 5573,
};
constexpr int32_t kGfxFeld = 1090;

void put32(HE_request* r, int offset, int32_t v) { std::memcpy(r->data + offset, &v, 4); }

bool is_bribe_of(const HE* a, const void* ctx) { return he_GetData32(a, 0) == *static_cast<const int32_t*>(ctx); }

} // namespace

// k goes on counting past n so that the scan needs no early exit, and the return value is cut back
// to n. With n = 2 and three matches, two slots are stored and 2 is returned. A null slots array
// gives the count alone.
int lc_ListGefangene(uint16_t* slots, int n) {
  int k = 0;
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    const gm_Character* p = gm_CharacterAt(uint16_t(s));
    if (!p || !eval_HasKerkerGebaeude(p)) continue;
    if (k < n && slots) slots[k] = uint16_t(s);
    ++k;
  }
  return k < n ? k : n;
}

int32_t lc_SendBestechung(gm_Character* player, gm_Character* jailer, int32_t shown_amount) {
  if (!player || !jailer) return -1;
  // The slider works in the town's shown currency, so the amount is converted once here. The
  // transfer and the action's data must carry the same converted value.
  const int32_t amount = ob_ReadGeld(shown_amount);
  return ob_SendGroup(LC_GRUPPE_BESTECHEN, [&] {
    cm_RequestTransferGeld(jailer->id, player->id, sv_CurrentStadt, amount);
    HE_request r;
    lc_NewRequest(&r, LC_HE_KERKER_MEISTER_BESTECHEN, jailer->id, 9);
    r.owner = -1;
    put32(&r, 0, player->id);
    put32(&r, 4, jailer->id);
    put32(&r, 8, amount);
    cm_RequestAllocHE(&r);
  });
}

int32_t lc_Kerkerplan(gm_GebaeudeInst* geb) {
  // A building without a cell object has no plan to show; 0 tells the caller that no panel was
  // opened.
  if (!geb || !gm_FindInTree(gm_FirstObjekt(geb), LC_OBJ_ZELLE)) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Kerkerplan);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, LC_FORM_KERKERPLAN);
  ob_Text(&p, 1, kTxtPlan);
  uint16_t slots[GM_MAX_CHARACTERS];
  const int n = lc_ListGefangene(slots, GM_MAX_CHARACTERS);
  for (int i = 0; i < n; ++i) ob_Text(&p, 1, kTxtZeile, {io_Int(i + 1), io_Int(slots[i])});
  if (n == 0) ob_Text(&p, 1, kTxtNiemand);
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, nullptr, 0, -1, &which);
    if (a == OB_CANCEL || a == OB_CLOSE) ob_Close();
  }
  ob_CloseForm(&p, true);
  return 1;
}

int32_t lc_KerkerBestechen(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  amt_Slot office{};
  if (!me || !amt_FindSlotByTyp(LC_AMT_KERKERMEISTER, &office)) return 0;
  gm_Character* jailer = office.inhaber == -1 ? nullptr : gm_FindCharacter(office.inhaber);
  if (!jailer) {
    lc_Box(kTxtKeinMeister);
    return 0;
  }
  // This test comes before the form opens, so a second bribe by the same player is refused while
  // the first action is live.
  if (lc_FindHE(LC_HE_KERKER_MEISTER_BESTECHEN, is_bribe_of, &me->id)) {
    lc_Box(kTxtLaeuft, {io_Int(jailer->slot)});
    return 0;
  }
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_KerkerBestechen);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, LC_FORM_BESTECHEN);
  const int32_t town = sv_CurrentStadt;
  const int32_t base = ob_Text(&p, 1, kTxtBestechen, {io_Int(town), io_Int(town), io_Int(jailer->slot)});
  const int32_t field = ob_Button(&p, 1, base, 0);
  const int32_t button = ob_Button(&p, 1, base, 1);
  // The field starts at 250 even when the player has less: the money check of the group
  // refuses the bribe then.
  int32_t amount = LC_BESTECHEN_START;
  // The upper limit comes from the player's money but is never let below LC_BESTECHEN_MIN: with 90
  // in shown currency the limit passed to the slider is 150, not 90.
  const int32_t most = ob_ShowGeld(eval_GetSlotGeld(me->slot));
  int32_t slider = -1;
  if (p.form >= 0) {
    int32_t x = 20, y = 140;
    if (const d2_Obj* o = field >= 0 ? d2_GetObj(field) : nullptr) x = o->x, y = o->y;
    slider = d2_AddSlider(x, y, 200, amount, most > LC_BESTECHEN_MIN ? most : LC_BESTECHEN_MIN, kGfxFeld,
                          D2_SF_HORIZONTAL, d2_GetFormWin(p.form, 1));
    if (slider >= 0 && slider < 512) d2_Sliders[slider].minimum = LC_BESTECHEN_MIN;
  }
  while (ob_Frame(&p)) {
    // The slider's value is copied only when it was moved; until then amount keeps its start
    // value. The flag is cleared so that one move is taken over once.
    if (slider >= 0 && slider < 512 && d2_Sliders[slider].changed) {
      amount = d2_Sliders[slider].value;
      d2_Sliders[slider].changed = 0;
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, &button, 1, -1, &which);
    if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
    } else if (a == OB_BUTTON) {
      lc_SendBestechung(me, jailer, amount);
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  return 1;
}

void lc_InstallKerkerHooks() {
  gm_Hook.lc_Kerkerplan = lc_Kerkerplan;
  gm_Hook.lc_KerkerBestechen = lc_KerkerBestechen;
}
