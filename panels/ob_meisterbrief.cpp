// The master's certificate panel: its mode, the hire buttons, the work-option toggles and
// the budget slider, written back through field deltas.
#include "panels/ob_meisterbrief.h"

#include <algorithm>
#include <cstddef>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/handlers/he_personal.h"
#include "ai/ai_meister.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "panels/ob_frame.h"
#include "panels/ob_personal.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Deltas address a field by its byte offset from the start of the record, so the block's offset
// and the index inside it are added.
constexpr int kFlagsAt = int(offsetof(gm_Character, arbeit_block1)) + AI_WORK_FLAGS;
constexpr int32_t kOptionBits = 0xF;
constexpr int kBudgetAt = int(offsetof(gm_Character, arbeit_block1)) + AI_WORK_BUDGET;

int32_t win(const ob_Panel& p, int32_t n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

// The second text of a pair is the one for a set bit: option 0 gives 5472 when off and 5473 when
// on. Option 2 names both of its texts, 5479 off and 5480 on.
int32_t toggle_text(int32_t option, uint8_t flags) {
  const bool on = (flags >> option) & 1;
  switch (option) {
  case 0: return OB_TXT_MB_OPTION1_AN + (on ? 1 : 0);
  case 1: return OB_TXT_MB_OPTION2_AN + (on ? 1 : 0);
  case 2: return on ? OB_TXT_MB_OPTION3_AN : OB_TXT_MB_OPTION3_AUS;
  default: return OB_TXT_MB_OPTION4_AN + (on ? 1 : 0);
  }
}

} // namespace

ob_MeisterModus ob_MeisterbriefModus(const gm_GebaeudeInst* geb, const gm_Character* player) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot || !player || geb->besitzer != player->slot) return OB_MB_NICHTS;
  // Tested before the class, so a building of class 5 or 9 that does have a master still opens the
  // option page.
  if (eval_GetGebMeister(geb)) return OB_MB_OPTIONEN;
  if (prot->klasse == 5 || prot->klasse == 9) return OB_MB_KEIN_MEISTER;
  // The player's trade is looked up in the group of the building's first trade, then compared with
  // the building's whole list. 0 stands for no trade on either side and never matches.
  const uint8_t own = gm_GetCharBeruf(player->slot, gm_GetBerufGruppe(uint8_t(prot->berufe[0])));
  for (int8_t b : prot->berufe)
    if (own != 0 && b != 0 && own == uint8_t(b)) return OB_MB_EINSTELLEN_EIGEN;
  return OB_MB_EINSTELLEN;
}

bool ob_MeisterSucheLaeuft(const gm_GebaeudeInst* geb) {
  if (!geb) return false;
  // A record that fails the phase or data test does not end the search; a later one for the same
  // building may still be waiting.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_MEISTER_EINSTELLEN), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung())
    if (a->owner == geb->id && a->phase >= 0 && a->data[0] == 0) return true;
  return false;
}

uint8_t ob_MeisterFlags(const gm_Character* master) { return master ? master->arbeit_block1[AI_WORK_FLAGS] : 0; }

// Without a building the full number is returned.
int32_t ob_MeisterOptionen(const gm_GebaeudeInst* geb) {
  return geb && gm_GebKlasse(geb) == 5 ? 1 : OB_MEISTER_OPTIONEN;
}

void ob_SetMeisterOption(gm_GebaeudeInst* geb, gm_Character* master, int32_t bit, bool on) {
  if (!geb || !master || bit < 0 || bit >= OB_MEISTER_OPTIONEN) return;
  const uint8_t mask = uint8_t(1u << bit);
  // Deltas from the records as they stand: every machine moves the same bit.
  const uint8_t now = master->arbeit_block1[AI_WORK_FLAGS];
  // Only the one bit changes: from 0101, setting bit 1 gives 0111 and clearing bit 0 gives 0100.
  const uint8_t flags = on ? uint8_t(now | mask) : uint8_t(now & ~mask);
  if (cm_BeginDeltaPacket(master, master->id)) {
    cm_AddDelta(1, 1, kFlagsAt, &flags);
    cm_SendDeltaPacket();
  }
  // The copy takes the master's four options as they are now.
  if (cm_BeginDeltaPacket(geb, geb->id)) {
    // The bits of wert7 above the lowest four are kept: 0x35 with options 0xA becomes 0x3A. The
    // options come from the flags computed above, so the copy does not depend on the first delta
    // having been applied.
    const int32_t copy = (geb->wert7 & ~kOptionBits) | (flags & kOptionBits);
    cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, wert7)), &copy);
    cm_SendDeltaPacket();
  }
}

void ob_SendMeisterBudget(gm_GebaeudeInst* geb, gm_Character* master, int32_t start_shown, int32_t shown) {
  if (!geb) return;
  const int32_t old = geb->budget_wert;
  // An unmoved slider keeps the exact old value. Converting it back could change the budget, since
  // the shown start was clamped: a budget shown as 500 opens at 1000 and must not be raised just
  // by closing the panel.
  const int32_t next = shown == start_shown ? old : ob_ReadGeld(shown);
  if (cm_BeginDeltaPacket(geb, geb->id)) {
    cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, budget_wert)), &next);
    cm_SendDeltaPacket();
  }
  if (master && cm_BeginDeltaPacket(master, master->id)) {
    // The building gets the new value itself, the master gets the change: from 3000 to 5000 adds
    // 2000 to his budget. The subtraction is done in 64 bits so that it cannot overflow.
    cm_AddValue(4, 1, kBudgetAt, int32_t(int64_t(next) - old));
    cm_SendDeltaPacket();
  }
}

void ob_ShowMeisterOptionen(const ob_Panel* panel, int32_t* slider, int32_t slider_value, int32_t* toggles,
                            const gm_GebaeudeInst* geb, uint16_t master_slot, uint8_t flags) {
  // Cleared before the early return, so the caller never keeps handles from an earlier page.
  // Options the building does not offer stay at -1 as well.
  for (int32_t i = 0; i < OB_MEISTER_OPTIONEN; ++i) toggles[i] = -1;
  if (!panel || panel->form < 0) return;
  if (win(*panel, 1) >= 0) d2_ClearWin(win(*panel, 1), 0);
  ob_Text(panel, 1, OB_TXT_MB_TITEL);
  if (win(*panel, 2) >= 0) d2_ClearWin(win(*panel, 2), 0);
  const int32_t texts[OB_MEISTER_OPTIONEN] = {OB_TXT_MB_OPTION1, OB_TXT_MB_OPTION2, OB_TXT_MB_OPTION3,
                                              OB_TXT_MB_OPTION4};
  const int32_t n = ob_MeisterOptionen(geb);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t base = ob_Text(panel, 2, texts[i],
                                 {io_Int(OB_GFX_MB_TOGGLE), io_Int(master_slot), io_Id(toggle_text(i, flags))});
    toggles[i] = ob_Button(panel, 2, base, 0);
    if (toggles[i] >= 0) d2_SetObjValue(toggles[i], ((flags >> i) & 1) ? 1 : 0);
  }
  // The currency index moves the text id in steps of two: 0 gives 2151, 1 gives 2153.
  ob_Text(panel, 2, OB_TXT_MB_BUDGET, {io_Int(master_slot), io_Id(2151 + 2 * gm_Staedte[sv_CurrentStadt].waehrung)});
  // The budget slider keeps its window and its value across rewrites.
  if (*slider < 0) {
    // The slider sits in window 3, which is not cleared above, and is created only while its
    // handle is negative. A margin of 16 on both sides makes it 32 narrower than the window.
    const int32_t w = win(*panel, 3);
    if (const d2_Win* wr = d2_GetWin(w)) {
      *slider = d2_AddSlider(16, wr->height / 2 - 8, wr->width - 32, slider_value, OB_MEISTER_BUDGET_MAX,
                             OB_GFX_BUCH_SLIDER, D2_SF_HORIZONTAL, w);
      // The creating call is given just the upper limit; the lower one of 1000 is set here.
      if (d2_Obj* o = d2_GetObj(*slider))
        d2_SliderSet(o, OB_MEISTER_BUDGET_MIN, OB_MEISTER_BUDGET_MAX, slider_value, 0);
    }
  }
}

void ob_OpenMeisterbrief(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  const ob_MeisterModus mode = ob_MeisterbriefModus(geb, me);
  if (mode == OB_MB_NICHTS) return;
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  // Stays null outside the option mode, and the toggle branch of the loop relies on that.
  gm_Character* master = mode == OB_MB_OPTIONEN ? eval_GetGebMeister(geb) : nullptr;
  const int32_t start = std::clamp(ob_ShowGeld(geb->budget_wert), OB_MEISTER_BUDGET_MIN, OB_MEISTER_BUDGET_MAX);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenMeisterbrief);
  ob_OpenForm(&p, mode == OB_MB_OPTIONEN ? OB_FORM_MEISTERBRIEF_2 : OB_FORM_MEISTERBRIEF_1);
  int32_t hire = -1, close = -1, slider = -1;
  int32_t toggles[OB_MEISTER_OPTIONEN] = {-1, -1, -1, -1};
  uint8_t flags = ob_MeisterFlags(master);
  switch (mode) {
  case OB_MB_KEIN_MEISTER: ob_Text(&p, 1, OB_TXT_MB_KEIN_MEISTER); break;
  case OB_MB_OPTIONEN: ob_ShowMeisterOptionen(&p, &slider, start, toggles, geb, master->slot, flags); break;
  case OB_MB_EINSTELLEN_EIGEN: {
    ob_Text(&p, 1, OB_TXT_MB_TITEL);
    ob_Text(&p, 1, OB_TXT_MB_BERECHTIGT);
    hire = ob_Button(&p, 1, ob_Text(&p, 1, OB_TXT_MB_EINSTELLEN), 0);
    break;
  }
  default: {
    const int32_t base = ob_Text(&p, 1, OB_TXT_MB_NICHT_BERECHTIGT);
    hire = ob_Button(&p, 1, base, 0);
    close = ob_Button(&p, 1, base, 1);
    break;
  }
  }
  // A running search replaces the page. The handles are dropped along with the cleared windows, so
  // that the loop does not react to buttons that are gone.
  if (ob_MeisterSucheLaeuft(geb)) {
    if (win(p, 1) >= 0) d2_ClearWin(win(p, 1), 0);
    if (win(p, 2) >= 0 && mode == OB_MB_OPTIONEN) d2_ClearWin(win(p, 2), 0);
    ob_Text(&p, 1, OB_TXT_MB_TITEL);
    ob_Text(&p, 1, OB_TXT_MB_SUCHE);
    hire = close = -1;
    for (int32_t& t : toggles) t = -1;
  }
  d2_ClickId = OB_CLICK_NONE;
  while (ob_Frame(&p)) {
    // Built again on each pass because a redraw replaces the toggle handles. The order fixes the
    // meaning of the index: 0 hire, 1 close, 2 to 5 the options.
    const int32_t buttons[2 + OB_MEISTER_OPTIONEN] = {hire, close, toggles[0], toggles[1], toggles[2], toggles[3]};
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2 + OB_MEISTER_OPTIONEN, -1, &which);
    if (a == OB_CLOSE || a == OB_CANCEL) {
      ob_Close();
    } else if (a == OB_BUTTON && which == 0) {
      // The search is tested again, as one may have begun while the panel was open. The message
      // appears only if the request was accepted; the panel closes either way.
      if (!ob_MeisterSucheLaeuft(geb) && ob_RequestHireMaster(me, geb, lc_CurrentRaum ? lc_CurrentRaum->id : -1) >= 0)
        ob_Box(OB_TXT_MB_SUCHE_MELDUNG, 0, {io_Id(OB_TXT_MEISTERBERUF + prot->berufe[0])});
      ob_Close();
    } else if (a == OB_BUTTON && which == 1) {
      ob_Close();
    } else if (a == OB_BUTTON && master) {
      const int32_t bit = which - 2;
      const bool on = !((flags >> bit) & 1);
      ob_SetMeisterOption(geb, master, bit, on);
      // The page is redrawn from this local copy, so it shows the new state even if the delta has
      // not reached the master's record yet.
      flags = on ? uint8_t(flags | (1u << bit)) : uint8_t(flags & ~(1u << bit));
      const d2_Obj* o = d2_GetObj(slider);
      ob_ShowMeisterOptionen(&p, &slider, o ? d2_SliderValue(o) : start, toggles, geb, master->slot, flags);
    }
  }
  // The budget is sent once, on leaving, and before the form closes, while the slider can still be
  // read. Without a slider the start value is passed, which leaves the budget as it was.
  if (mode == OB_MB_OPTIONEN) {
    const d2_Obj* o = d2_GetObj(slider);
    ob_SendMeisterBudget(geb, gm_FindCharacter(master->id), start, o ? d2_SliderValue(o) : start);
  }
  ob_CloseForm(&p, false);
  gm_Hook.sv_RestoreCamera();
}
