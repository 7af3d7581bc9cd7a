// The courting dialogs: the candidates' cards and the offer (no courting yet), the running
// courting's page with its gift choice, and the computer persons' request. The steps and the
// may-go-on rule are pure reads of the shared state, asked by the courting action's deciding
// copy through the world's hook table.
#include "panels/ob_werbung.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "town/prv.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_win.h"

namespace {

enum : int32_t {
  kTxtKandidaten = 6371, // the candidates' heading; the wedding page's first line
  kTxtAufwand = 6372,    // the steps under a card
  kTxtAngebot = 6373,    // the offer (candidate, steps) with OK and cancel
  kTxtLaeuft = 6375,     // user, courted, steps left, 93
  kTxtTag = 6387,
  kTxtRest = 6388,       // courted, 93, steps left, 93
  kTxtGabe = 6389,       // 6389 to 6391: gift name, price; one click area each
  kTxtKeineGabe = 6392,
  kTxtReaktion = 6393,   // courted, the reaction (6402 + r)
  kTxtAbgelehnt = 6394,  // no gift: courted
  kTxtReaktionen = 6402,
  kTxtGeschenk = 6417,   // + gift number
  kTxtHochzeit = 6449,
};
constexpr int32_t kWert93 = 93;
constexpr int kPrivHalbiert = 16;
constexpr int32_t kMin = 2, kMax = 25;
constexpr int kGaben = 3;

// An id whose character slot is unused counts as nobody, so callers need only a null test.
gm_Character* person(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

// Debts count as 0, which keeps the quotient in ob_CalcWerbungDauer from turning negative.
int32_t wealth(const gm_Character* p) {
  if (!p) return 0;
  const int32_t v = eval_GetVermoegen(p);
  return v > 0 ? v : 0;
}

// Asks through the privilege's own describe event and looks only at the held bit of the answer.
bool holds(int privileg, gm_Character* p) {
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return (prv_Dispatch(privileg, p, &e) & PRV_GEHALTEN) != 0;
}

// A gift can push the steps done past those needed; 7 done of 5 then gives 0, not -2.
int32_t left_of(const HE* a) {
  const int32_t left = int32_t(a->data[HE_WERBUNG_NEEDED]) - int32_t(a->data[HE_WERBUNG_DONE]);
  return left > 0 ? left : 0;
}

// The gift numbers are offers from the suitor's office level minus one, so a suitor without
// office can be offered number -1: its name is the first gift's.
int32_t gift_name(int32_t gift) { return kTxtGeschenk + (gift < 0 ? 0 : gift); }

void message(io_TextRef text, std::initializer_list<io_Arg> args) { sv_MessageBox(text, 0, args); }

// After an offer's form: no click of it reaches the dialog below.
void clear_clicks() {
  d2_ClickId = -1;
  inp_ClearButtonsMask(17);
}

// The running courting's page: its steps, the wedding, or the gift choice.
uint8_t courting_page(gm_Character* user, HE* a, int state) {
  // The courted person may be gone by now; the page then ends with the same result as a normal
  // close.
  gm_Character* target = person(he_GetData32(a, HE_WERBUNG_COURTED));
  if (!target) return 2;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvWerbung);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_WERBUNG2);
  ob_Text(&p, 1, kTxtTag);
  int32_t buttons[kGaben + 1] = {-1, -1, -1, -1};
  int32_t d = 0;
  if (state == 2) {
    ob_Text(&p, 1, kTxtLaeuft, {io_Int(user->slot), io_Int(target->slot), io_Int(left_of(a)), io_Int(kWert93)});
  } else if (state == 3) {
    ob_Text(&p, 1, kTxtKandidaten);
    ob_Text(&p, 1, kTxtHochzeit, {io_Int(target->slot)});
  } else {
    // The target's office level minus one is the yardstick by which ob_WerbungGeschenk later rates
    // the chosen gift.
    d = gm_GetAmtLevel(target->slot, 0) - 1;
    ob_Text(&p, 1, kTxtRest, {io_Int(target->slot), io_Int(kWert93), io_Int(left_of(a)), io_Int(kWert93)});
    for (int i = 0; i < kGaben; ++i) {
      // Gift numbers are stored as bytes; the signed cast turns 255 back into -1.
      const int32_t gift = int8_t(a->data[HE_WERBUNG_GIFTS + i]);
      const int32_t base = ob_Text(&p, 1, kTxtGabe + i,
                                   {io_Id(gift_name(gift)), io_Int(ob_ShowGeld(he_GetData32(a, HE_WERBUNG_PRICES + 4 * i)))});
      buttons[i] = ob_Button(&p, 1, base, 0);
    }
    buttons[kGaben] = ob_Button(&p, 1, ob_Text(&p, 1, kTxtKeineGabe), 0);
  }
  // An action's record can be reused for another one at the same address, so the pointer alone
  // does not prove that it is still the same courting.
  const int32_t serial = a->serial;
  while (ob_Frame(&p)) {
    int which = -1;
    // Only state 4 has buttons to answer; the other pages can just be closed.
    const ob_Answer answer = ob_Step(&p, buttons, state == 4 ? kGaben + 1 : 0, -1, &which);
    if (answer == OB_CLOSE || answer == OB_CANCEL) {
      ob_Close();
      continue;
    }
    if (answer != OB_BUTTON) continue;
    // The courting may have moved on while the page was open.
    HE* now = nullptr;
    if (ob_WerbungZustand(user, &now) != 4 || now != a || a->serial != serial) {
      ob_Close();
      continue;
    }
    if (which == kGaben) {
      // Declining uses up the offer as well, so the state is no longer 4 and the same gifts cannot
      // be chosen again.
      a->data[HE_WERBUNG_OFFER] = 0;
      cm_RequestSetHE(uint8_t(a->phase), a);
      message(kTxtAbgelehnt, {io_Int(target->slot)});
      ob_Close();
      continue;
    }
    const int32_t price = he_GetData32(a, HE_WERBUNG_PRICES + 4 * which);
    // Checked before anything is drawn or changed: without the money the page stays open and
    // another gift can be tried.
    if (!ob_CheckGeld(user, price, sv_CurrentStadt)) continue;
    const ob_Geschenk g = ob_WerbungGeschenk(int8_t(a->data[HE_WERBUNG_GIFTS + which]), d, rnd_LocalGet);
    const int32_t done = a->data[HE_WERBUNG_DONE] + g.gain;
    // The field is one byte, so the sum stops at 255; 250 + 10 would otherwise wrap round to 4 and
    // lose the progress.
    a->data[HE_WERBUNG_DONE] = uint8_t(done > 255 ? 255 : done);
    // Once enough steps are done, the next run is reckoned from the current date instead of
    // waiting for the one already set.
    if (a->data[HE_WERBUNG_DONE] >= a->data[HE_WERBUNG_NEEDED]) {
      a->next_run = gm_CurrentDate;
      gm_AddTime(&a->next_run, 0, 1, 0);
    }
    a->data[HE_WERBUNG_OFFER] = 0;
    // Sent after all the fields are changed, so progress, run date and the closed offer go out
    // together in one request.
    cm_RequestSetHE(uint8_t(a->phase), a);
    cm_RequestTransferGeld(-1, user->id, uint8_t(sv_CurrentStadt), price);
    message(kTxtReaktion, {io_Int(target->slot), io_Id(kTxtReaktionen + g.reaction)});
    ob_Close();
  }
  ob_CloseForm(&p, false);
  return 2;
}

} // namespace

// Steps are (wealth part + favour part) * age factor, then adjusted and limited to 2 to 25. With
// wealth 2000 against the suitor's 1000, favour 60 and age 24, that is (11 + 4) * 1 = 15 steps;
// the halving privilege makes it 7.
int32_t ob_CalcWerbungDauer(int32_t suitor_id, int32_t target_id) {
  gm_Character* suitor = person(suitor_id);
  const gm_Character* target = person(target_id);
  if (!suitor || !target) return 0;
  int32_t w = wealth(target);
  // The richest of the target and two relatives counts, not their sum.
  for (int r : {1, 2})
    if (const int32_t v = wealth(person(target->verwandte[r])); v > w) w = v;
  // If both sides have nothing, 0 / 0 gives NaN, which the finite test below catches along with
  // infinity.
  const double a = double(w) / double(wealth(suitor)) * 5.0 + 1.0;
  const double b = (100.0 - double(eval_CalcGunst(suitor, target, 1))) * 0.1;
  const double c = 24.0 / double(gm_GetAlter(target->slot));
  // The limits are tested before the cast, as converting a double outside the int32_t range is
  // undefined.
  const double steps = (a + b) * c;
  // A suitor without wealth or a target of age 0 makes the quotient infinite: the least.
  if (!std::isfinite(steps) || steps >= 2147483647.0 || steps <= -2147483648.0) return kMin;
  int32_t n = int32_t(steps);
  // Each talent above 210 adds two steps and each from 169 to 210 adds one. This comes before the
  // halving, so the privilege halves these too.
  for (uint8_t t : target->talente) n += t > 210 ? 2 : t > 168 ? 1 : 0;
  if (holds(kPrivHalbiert, suitor)) n /= 2;
  return n >= kMax ? kMax : n <= kMin ? kMin : n;
}

// The first failed test decides the code returned. A 0 means only that the office levels are too
// far apart.
int32_t ob_MayWerbung(int32_t suitor_id, int32_t target_id) {
  const gm_Character* suitor = person(suitor_id);
  const gm_Character* target = person(target_id);
  if (!suitor || !target) return OB_WERBUNG_FEHLT;
  if (!suitor->active) return OB_WERBUNG_WERBER_INAKTIV;
  if (!target->active) return OB_WERBUNG_ZIEL_INAKTIV;
  // A tie to each other is no obstacle; only one to a third person refuses the courting.
  if (target->verwandte[0] != -1 && target->verwandte[0] != suitor->id) return OB_WERBUNG_ZIEL_GEBUNDEN;
  if (suitor->verwandte[0] != -1 && suitor->verwandte[0] != target->id) return OB_WERBUNG_WERBER_GEBUNDEN;
  const int gap = gm_GetAmtLevel(suitor->slot, 0) - gm_GetAmtLevel(target->slot, 0);
  // Up to four levels either way pass: 6 against 2 is allowed, 7 against 2 is not.
  return gap >= -4 && gap <= 4 ? 1 : 0;
}

// Fills the array from the front and returns the number of ids; slots without a character are
// skipped, and entries beyond the count are not written.
int ob_ListWerbungKandidaten(gm_Character* suitor, int32_t ids[OB_WERBUNG_KANDIDATEN]) {
  if (!suitor || !ids) return 0;
  const uint32_t bits = suitor->sex == 1 ? OB_WERBUNG_FILTER_MANN : OB_WERBUNG_FILTER_FRAU;
  uint16_t slots[OB_WERBUNG_KANDIDATEN] = {};
  const int n = amt_ListTargetCharacters(suitor, OB_WERBUNG_KANDIDATEN, int32_t(bits), 30.0f, 100.0f, slots);
  int found = 0;
  for (int i = 0; i < n && i < OB_WERBUNG_KANDIDATEN; ++i)
    if (const gm_Character* c = gm_CharacterAt(slots[i])) ids[found++] = c->id;
  return found;
}

ob_Geschenk ob_WerbungGeschenk(int32_t gift, int32_t d, int32_t (*draw)(uint32_t n)) {
  // Drawn first in every case, though only the lowest branch uses it, so each call takes exactly
  // two numbers from the generator.
  const int32_t h = draw(3);
  // Because of the truncation, a gift 4 to 6 above d gives 0, 7 or 8 above gives 1, 9 or more the
  // best branch, and 3 or less a negative value.
  const int32_t f = (gift - d - 5) / 2; // truncated toward 0
  if (f < 0) return {h + 1, draw(5)};
  if (f == 0) return {1, 5 + draw(5)};
  if (f == 1) return {2, 9 + draw(4)};
  return {3, 12 + draw(3)};
}

// Returns 1 for no courting, 2 for one under way, 3 for the wedding and 4 for an open gift offer.
// The offer is tested first and wins over the wedding; action is null exactly when the result is
// 1.
int ob_WerbungZustand(const gm_Character* user, HE** action) {
  if (action) *action = nullptr;
  if (!user) return 1;
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    HE* a = he_OrderAt(r);
    if (!a || a->type != 65 || a->phase < 0 || he_GetData32(a, HE_WERBUNG_SUITOR) != user->id) continue;
    if (action) *action = a;
    if (a->data[HE_WERBUNG_OFFER] == 1) return 4;
    return a->data[HE_WERBUNG_WEDDING] == 1 ? 3 : 2;
  }
  return 1;
}

// Returns the request slot without waiting; a negative value means nothing was sent.
int32_t ob_RequestWerbung(const gm_Character* suitor, const gm_Character* target) {
  if (!suitor || !target) return -1;
  HE_request r = he_NewRequest(65, suitor->id, HE_FLAG_DECIDING);
  r.owner = suitor->id;
  std::memcpy(r.data + HE_WERBUNG_SUITOR, &suitor->id, 4);
  std::memcpy(r.data + HE_WERBUNG_COURTED, &target->id, 4);
  return cm_RequestAllocHE(&r);
}

uint8_t ob_PrvWerbung(gm_Character* user, PrvEvent* event) {
  if (!user || !event) return PRV_KEIN_DIALOG;
  HE* a = nullptr;
  const int state = ob_WerbungZustand(user, &a);
  // Persons of other kinds than 6 get no panel: the target comes from the event, and the answer is
  // 0x10 if the request went out, else 0x20.
  if (user->kind != 6) {
    const gm_Character* target = person(event->first_target);
    if (state != 1 || !target || !target->active) return 0x20;
    return ob_RequestWerbung(user, target) >= 0 ? 0x10 : 0x20;
  }
  if (state == 1) return ob_PrvWerbung1(user, event);
  return courting_page(user, a, state);
}

uint8_t ob_PrvWerbung1(gm_Character* user, PrvEvent*) {
  if (!user) return PRV_KEIN_DIALOG;
  int32_t ids[OB_WERBUNG_KANDIDATEN] = {};
  const int n = ob_ListWerbungKandidaten(user, ids);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvWerbung1);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_WERBUNG1);
  ob_Text(&p, 1, kTxtKandidaten);
  PortraitCard cards[OB_WERBUNG_KANDIDATEN] = {};
  int shown = 0;
  if (p.form >= 0) {
    const int32_t list = d2_GetFormWin(p.form, 2);
    const d2_Win* w = d2_GetWin(list);
    int32_t cw = 0, ch = 0;
    ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
    const int32_t room = (w ? w->width : 3 * cw) - 3 * cw;
    // The space left beside three cards is split into four gaps. With width 640 and cards of 150,
    // 190 remains, so the gap is 47 and the remainder 2 shifts the cards by 1.
    const int32_t gap = room / 4, extra = (room % 4) / 2;
    for (int i = 0; i < n; ++i) {
      const gm_Character* c = person(ids[i]);
      if (!c) continue;
      PortraitCard& k = cards[shown++];
      k.person = c->slot;
      k.pickable = 1;
      ob_CalcPortraitIcons(&k);
      const int32_t col = i % 3;
      // The place follows i while the cards array is packed by shown, so a candidate who is gone
      // leaves a hole on screen but none in the array.
      const int32_t x = gap * (col + 1) + col * (cw + 10) + extra - 10, y = 130 * (i / 3) + 5;
      ob_DrawPortraitText(x, y, 'E', &k, 1, list);
      char line[128] = {};
      ob_TextOf(line, sizeof line, kTxtAufwand, {io_Int(ob_CalcWerbungDauer(user->id, c->id))});
      ob_AddTextMitte(line, x + cw / 2, y + ch + 43, 202, 'E', list);
    }
  }
  uint8_t result = 2;
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    const int k = ob_ClickedCard(cards, shown);
    if (k < 0) continue;
    // The list is disabled while the offer is open on top of it, and enabled again only if no
    // courting came of it.
    d2_EnableForm(p.form, 0);
    const int offered = ob_PrvWerbung2(ob_CardPerson(cards[k]));
    if (offered) {
      // Tells the caller that a courting was started; closing without one returns 2.
      result = 0x92;
      ob_Close();
      continue;
    }
    d2_EnableForm(p.form, 1);
  }
  ob_CloseForm(&p, false);
  return result;
}

int ob_PrvWerbung2(gm_Character* candidate) {
  gm_Character* user = gm_CurrentPlayer;
  if (!candidate || !user) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvWerbung2);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_WERBUNG2);
  const int32_t base =
      ob_Text(&p, 1, kTxtAngebot, {io_Int(candidate->slot), io_Int(ob_CalcWerbungDauer(user->id, candidate->id))});
  // Both buttons belong to the same text, its first click area accepting and its second
  // cancelling.
  const int32_t buttons[2] = {ob_Button(&p, 1, base, 0), ob_Button(&p, 1, base, 1)};
  int result = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer answer = ob_Step(&p, buttons, 1, buttons[1], &which);
    if (answer == OB_BUTTON) {
      const int32_t slot = ob_RequestWerbung(user, candidate);
      // Success needs the request both sent and carried out; in any other case the candidates'
      // list stays open.
      if (slot >= 0 && ob_WaitRequest(slot) == 1) result = 1;
      ob_Close();
    } else if (answer != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  clear_clicks();
  return result;
}

void ob_InstallWerbungHooks() {
  gm_Hook.ob_MayWerbung = ob_MayWerbung;
  gm_Hook.ob_CalcWerbungDauer = ob_CalcWerbungDauer;
  gm_Hook.ob_PrvWerbung = ob_PrvWerbung;
}
