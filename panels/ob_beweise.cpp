// Evidence lists and details, the trial request and the blackmail attempt. The crime and
// evidence records are read through the crime module's lists; a trial or a blackmail is a
// scheduled action's request, the favour and the points of a failed attempt are commands.
#include "panels/ob_beweise.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_justiz.h"
#include "actions/he.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "town/gs.h"
#include "town/prv.h"
#include "town/town_services.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

enum : int32_t {
  kTxtTitel = 4946,
  kTxtKeiner = 4948,     // the player
  kTxtDetails = 4949,    // the offender
  kTxtAnklagen = 4952,   // its click area is the accuse button
  kTxtTat = 4955,        // one open crime
  kTxtTaten = 4956,
  kTxtGeschuetzt = 4957, // privilege 22
  // The base of a run with a stride of five: the name of law 3 is text 4145 + 5 x 3 = 4160.
  kTxtGesetzName = 4145, // + 5 x law
  kTxtKeinOpfer = 6480,
  kTxtSchonErpresst = 6482,
  kTxtErpressTitel = 6485,
  kTxtZuWenig = 6486,
  kTxtVersuch = 6487,    // offender four times, 2
  kTxtVersuchFrage = 6488,
  kTxtMisslungen = 6489,
  kTxtErpresst = 6490,   // offender, the date the blackmail ends
};
constexpr int kPrivGeschuetzt = 22;
constexpr int32_t kGfxPfeile = 1747;
constexpr int32_t kKartenX = 50, kKartenAbstand = 105, kZeileAbstand = 40;
// Bound of the draw in attempt: the amount of evidence must reach the drawn number, so more
// evidence wins more of the draws.
constexpr int32_t kWurf = 8;
constexpr int32_t kGunstVerlust = -26, kPunkte = 2, kErpressStunden = 96;
constexpr int kAnklageSchliesst = 3;
constexpr int kGesetzPunkte = 3; // the law's word of penalty points

// A record whose slot is GM_SLOT_NONE counts as absent, so callers have one null test for an
// unknown id and for an emptied record.
gm_Character* person(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

// Asks the privilege itself: a describe event is dispatched to it and the held bit is picked out
// of the answer.
bool holds(int privileg, gm_Character* p) {
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return (prv_Dispatch(privileg, p, &e) & PRV_GEHALTEN) != 0;
}

// Scans in table order, so the first match wins if several hold the office. Empty slots and kind
// 15 are passed over; null means the office is vacant.
gm_Character* first_holder(int amt) {
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind != 15 && c.amt == amt) return &c;
  return nullptr;
}

void message(io_TextRef text, std::initializer_list<io_Arg> args) { sv_MessageBox(text, 0, args); }

// An accusation closes the details, the list and the privileges window below them, never the
// game screen.
void close_after_accusation() {
  // Searches from the top down and stays 0 if the game screen is not found above index 0. The
  // minimum below then limits the closing: with the top at 5 and the game at 3 two screens go,
  // with the game at 1 three go.
  int32_t game = 0;
  for (int32_t i = sv_MasterTop; i > 0; --i)
    if (sv_MasterStack[i].identity == sv_GameScreen) {
      game = i;
      break;
    }
  sv_CloseTopScreens(std::min(kAnklageSchliesst, sv_MasterTop - game));
}

// The evidenced crimes of the offender, sorted by law: their number.
int crimes_of(const gm_Character* offender, gm_Character* holder, gs_Straftat out[GS_LISTE]) {
  int32_t rows[GS_LISTE] = {};
  // The count is held to the array size before it bounds the loop. Row numbers outside the crime
  // table are dropped there, so the returned number can be smaller than n, and only that many
  // entries of out are filled.
  const int n = std::min(gs_ListBeweisStraftaten(offender->id, rows, holder), GS_LISTE);
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (rows[i] >= 0 && rows[i] < GS_STRAFTATEN) out[k++] = Straftat[rows[i]];
  // Sorts the copies in out; the order of the Straftat table stays as it is.
  gs_SortStraftaten(k, out);
  return k;
}

// The details page of one offender; accuser null: read only.
uint8_t details(gm_Character* holder, gm_Character* offender, bool with_accusation) {
  if (!holder || !offender) return 0;
  gs_Straftat rows[GS_LISTE];
  const int n = crimes_of(offender, holder, rows);
  // Leaves before a form is opened, so an offender without evidenced crimes shows no empty page.
  if (n <= 0) return PRV_KEIN_DIALOG;
  bool open = false;
  // One crime with status 1 is enough to allow an accusation, whatever the state of the others;
  // nobody can accuse himself.
  for (int i = 0; i < n; ++i) open = open || rows[i].status == 1;
  const bool accusable = open && offender != holder;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvBeweisDetails);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_BEWEIS_DETAILS);
  int32_t accuse = -1;
  // Without a form nothing is drawn and accuse keeps its -1.
  if (p.form >= 0) {
    const int32_t list = d2_GetFormWin(p.form, 2);
    d2_AddScrollArrows(-1, -1, d2_GetFormWin(p.form, 4), list, kGfxPfeile);
    ob_Text(&p, 1, kTxtDetails, {io_Int(offender->slot)});
    for (int i = 0; i < n; ++i) {
      const int32_t y = 10 + kZeileAbstand * i;
      char name[160] = {};
      ob_TextOf(name, sizeof name, kTxtGesetzName + 5 * rows[i].law, {});
      ob_AddListRow(name, 10, y, 315, 'D', list);
      int32_t law[TOWN_GESETZ_WORTE] = {};
      // One symbol for each penalty point, 16 apart and at most 16 of them: a law with 3 points
      // draws at x 340, 356 and 372. A law that cannot be read gets its name only.
      if (gs_GetGesetz(rows[i].law, law))
        for (int32_t k = 0; k < law[kGesetzPunkte] && k < 16; ++k) d2_AddObj(340 + 16 * k, y, OB_GFX_STRAFPUNKT, list);
    }
    // For a protected offender the notice takes the place of the accuse text, so no button is made
    // even when an accusation was asked for.
    if (holds(kPrivGeschuetzt, offender)) {
      ob_Text(&p, 3, kTxtGeschuetzt);
    } else if (with_accusation) {
      accuse = ob_Button(&p, 3, ob_Text(&p, 3, kTxtAnklagen), 0);
      // The button stays on the page when there is nothing to accuse, but disabled.
      if (accuse >= 0) d2_EnableObj(accuse, accusable ? 1 : 0);
    }
  }
  d2_ClickId = OB_CLICK_NONE;
  uint8_t result = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    // The step gets the button only while an accusation is allowed, and -1 otherwise, matching the
    // disabled state drawn above.
    const int32_t buttons[1] = {accusable ? accuse : -1};
    const ob_Answer answer = ob_Step(&p, buttons, 1, -1, &which);
    if (answer == OB_CLOSE) {
      ob_Close();
    } else if (answer == OB_BUTTON) {
      // n counts every evidenced crime, not just the open ones. The 0 picks the judge by office
      // instead of by faith.
      ob_RequestProzess(holder, offender, n, 0);
      close_after_accusation();
    }
  }
  ob_CloseForm(&p, false);
  return result;
}

// ids, open and total run in step with the offenders found, cards and totals with the cards drawn.
// They drift apart when an offender is gone: if entry 1 is skipped, card 1 shows entry 2 and
// totals[1] holds total[2].
struct Liste {
  int32_t ids[GS_LISTE] = {};
  int32_t open[GS_LISTE] = {};
  int32_t total[GS_LISTE] = {};
  PortraitCard cards[GS_LISTE] = {};
  int32_t totals[GS_LISTE] = {}; // by card
  int shown = 0;
};

void fill_list(const ob_Panel& p, gm_Character* user, ob_BeweisModus mode, Liste* l) {
  const int n = std::min(gs_ListTaeterEx(l->ids, l->open, l->total, user), GS_LISTE);
  // With no form the list stays at shown = 0, so the caller's loop has no card to match.
  if (p.form < 0) return;
  const int32_t list = d2_GetFormWin(p.form, 2);
  d2_AddScrollArrows(-1, -1, d2_GetFormWin(p.form, 3), list, kGfxPfeile);
  ob_Text(&p, 1, mode == OB_BEWEIS_ERPRESSUNG ? kTxtErpressTitel : kTxtTitel);
  const d2_Win* w = d2_GetWin(list);
  const int32_t width = w ? w->width : 400;
  for (int i = 0; i < n; ++i) {
    const gm_Character* c = person(l->ids[i]);
    if (!c) continue; // gone since the evidence was gathered
    const int j = l->shown++;
    PortraitCard& k = l->cards[j];
    k.person = c->slot;
    k.pickable = 1;
    k.wert = 1;
    ob_CalcPortraitIcons(&k);
    l->totals[j] = l->total[i];
    ob_DrawPortraitText(kKartenX, kKartenAbstand * j + 10, 'E', &k, 1, list);
    char count[128] = {}, line[192] = {};
    // The wording follows the open crimes, not the total: one open of four uses the text for a
    // single crime.
    ob_TextOf(count, sizeof count, l->open[i] == 1 ? kTxtTat : kTxtTaten, {});
    io_TextBuffer(line, sizeof line, "%i (%i) %s", {io_Int(l->open[i]), io_Int(l->total[i]), io_Str(count)});
    ob_AddListRow(line, width - 215, kKartenAbstand * j + 55, 200, 'D', list);
  }
  // Tests the cards drawn, not n, so the notice also appears when all the listed offenders are
  // gone.
  if (l->shown == 0) {
    if (mode == OB_BEWEIS_ERPRESSUNG) ob_Text(&p, 2, kTxtKeinOpfer);
    else ob_Text(&p, 2, kTxtKeiner, {io_Int(user->slot)});
  }
}

// A blackmail asked for from the list: the checks before any cost, then the attempt.
bool try_blackmail(gm_Character* user, gm_Character* offender, int32_t total, uint8_t* result) {
  // Each refusal returns false and leaves the list open for another choice.
  if (!ob_CheckAP(user, kPunkte)) return false;
  if (offender->flags & PRV_BIT_ERPRESST) {
    message(kTxtSchonErpresst, {io_Int(offender->slot)});
    return false;
  }
  // At least three crimes in total are needed; the number comes from the list as it was filled,
  // not from a new count.
  if (total <= 2) {
    message(kTxtZuWenig, {io_Int(offender->slot)});
    return false;
  }
  *result = 0x92;
  // The result is already set at this point, so the list returns 0x92 even if the dialog is
  // cancelled or the draw lost. Only a requested blackmail gives true and closes the list.
  return ob_PrvErpressung2(user, offender) == 1;
}

// Looks for an order that is still running (phase not negative) and joins exactly these two
// people. Null is what ends the wait in ob_PrvErpressung2 when the action has gone.
HE* blackmail_of(const gm_Character* user, const gm_Character* offender) {
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    HE* a = he_OrderAt(r);
    if (a && a->type == HE_ERPRESSUNG && a->phase >= 0 && he_GetData32(a, he_druck::BLACKMAILER69) == user->id &&
        he_GetData32(a, he_druck::VICTIM69) == offender->id)
      return a;
  }
  return nullptr;
}

// The computer's blackmail, or a head's after his OK: the draw decides between the action
// and the favour lost. The action's request slot, -1 after a failure.
int32_t attempt(gm_Character* user, gm_Character* offender, int evidenced) {
  // Five pieces of evidence against a draw of 4 or 5 send the action; against a draw of 6 they
  // cost 26 favour and give -1.
  if (evidenced >= rnd_LocalGet(kWurf)) return he_RequestErpressung(user->id, offender->id);
  cm_RequestChangeGunst(user->id, offender->id, kGunstVerlust, 1);
  return -1;
}

uint8_t computer_evidence(gm_Character* user, PrvEvent* e, int by_faith) {
  gm_Character* target = person(e->first_target);
  if (!target) return PRV_KEIN_DIALOG;
  // The holder of the judge's office neither accuses nor is accused on this path.
  if (user->amt == OB_AMT_RICHTER || target->amt == OB_AMT_RICHTER) return PRV_KEIN_DIALOG;
  const int n = gs_CountBeweise(target->id, user);
  if (n < 1) return PRV_KEIN_DIALOG;
  return ob_RequestProzess(user, target, n, by_faith);
}

uint8_t evidence(gm_Character* user, PrvEvent* e, int by_faith) {
  if (!user || !e) return PRV_KEIN_DIALOG;
  // Kind 6 picks the offender from the list; other kinds must bring the target in the event.
  if (user->kind == 6) return ob_BeweisListe(user, OB_BEWEIS_ANKLAGE);
  return computer_evidence(user, e, by_faith);
}

} // namespace

void ob_ShowBeweise(gm_GebaeudeInst*) {
  if (gm_CurrentPlayer) ob_BeweisListe(gm_CurrentPlayer, OB_BEWEIS_SICHTEN);
}

void ob_ShowBeweisDetails(gm_Character* player, gm_Character* offender) { details(player, offender, false); }

uint8_t ob_BeweisListe(gm_Character* user, ob_BeweisModus mode) {
  if (!user) return PRV_KEIN_DIALOG;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_BeweisListe);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, mode == OB_BEWEIS_ERPRESSUNG ? OB_FORM_ERPRESSUNG : OB_FORM_BEWEISE);
  Liste l;
  fill_list(p, user, mode, &l);
  d2_ClickId = OB_CLICK_NONE;
  // Returned when the list is closed without an accusation page or a blackmail attempt having
  // replaced it.
  uint8_t result = 0x20;
  while (ob_Frame(&p)) {
    // Closing does not leave the loop directly; the next ob_Frame call ends it, so the form is
    // still closed below.
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    const int k = ob_ClickedCard(l.cards, l.shown);
    if (k < 0) continue;
    gm_Character* offender = ob_CardPerson(l.cards[k]);
    if (mode == OB_BEWEIS_SICHTEN) {
      details(user, offender, false);
    } else if (mode == OB_BEWEIS_ANKLAGE) {
      result = ob_PrvBeweisDetails(user, offender);
    } else if (try_blackmail(user, offender, l.totals[k], &result)) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  return result;
}

uint8_t ob_PrvBeweisDetails(gm_Character* accuser, gm_Character* offender) {
  if (!offender) return 0;
  return details(accuser, offender, true);
}

uint8_t ob_RequestProzess(gm_Character* accuser, gm_Character* offender, int32_t crimes, int by_faith) {
  if (!accuser || !offender) return PRV_KEIN_DIALOG;
  // Without a court building no trial is requested, though the answer is the same 0x10 as after a
  // request.
  if (!gm_FindFirstGebaeude(1, GM_GQ_KLASSE, int(OB_KLASSE_GERICHT))) return 0x10;
  gm_Character* judge = nullptr;
  if (by_faith) {
    // By faith the accuser's klasse decides between the two church judges; the holder of the
    // judge's office is not considered.
    judge = accuser->klasse == 1 ? gm_RichterEvangelisch : gm_RichterKatholisch;
  } else {
    judge = first_holder(OB_AMT_RICHTER);
    // A vacant office is filled by drawing one of the two church judges.
    if (!judge) judge = rnd_LocalGet(2) == 1 ? gm_RichterKatholisch : gm_RichterEvangelisch;
  }
  if (!judge) return 0x40;
  const gm_Character* sixth = nullptr;
  // Stays null when either party holds this office himself, so he cannot also sit in the trial.
  if (offender->amt != OB_AMT_SECHSTER && accuser->amt != OB_AMT_SECHSTER) sixth = first_holder(OB_AMT_SECHSTER);
  // Nobody may have two parts in the trial. The last place is free at first and takes the first
  // juror, which keeps the second search from finding him again.
  uint16_t excluded[4] = {offender->slot, judge->slot, sixth ? sixth->slot : GM_SLOT_NONE, GM_SLOT_NONE};
  uint16_t juror[2] = {GM_SLOT_NONE, GM_SLOT_NONE};
  constexpr int32_t kGrownOfficeHolders = OB_CF_ALT | OB_CF_AMTSINHABER;
  for (int i = 0; i < 2; ++i) {
    uint8_t bytes[sizeof excluded];
    // Copied afresh in each round, because the list gains the first juror between the two
    // searches.
    std::memcpy(bytes, excluded, sizeof bytes);
    // Both jurors are required: if either search fails, nothing is requested.
    if (!amt_FindTargetCharacter(accuser, kGrownOfficeHolders, bytes, 0.0f, 100.0f, &juror[i]) ||
        !gm_CharacterAt(juror[i]))
      return 0x40;
    excluded[3] = juror[i];
  }
  // The sixth takes part only from three crimes on; with two, -1 is sent, although he was still
  // kept out of the jurors.
  he_RequestProzess(accuser->id, offender->id, judge->id, gm_CharacterAt(juror[0])->id, gm_CharacterAt(juror[1])->id,
                    crimes > 2 && sixth ? sixth->id : -1);
  return 0x10;
}

uint8_t ob_PrvBeweise(gm_Character* user, PrvEvent* event) { return evidence(user, event, 0); }
uint8_t ob_PrvBeweise2(gm_Character* user, PrvEvent* event) { return evidence(user, event, 1); }

uint8_t ob_PrvErpressung(gm_Character* user, PrvEvent* event) {
  if (!user || !event) return PRV_KEIN_DIALOG;
  if (user->kind == 6) return ob_BeweisListe(user, OB_BEWEIS_ERPRESSUNG);
  gm_Character* target = person(event->first_target);
  if (!target) return PRV_KEIN_DIALOG;
  int32_t ids[GS_LISTE] = {};
  // The outcome of the draw is not passed on: a sent action and lost favour both answer 0x10.
  attempt(user, target, gs_ListBeweisStIds(target->id, ids, user));
  return 0x10;
}

int ob_PrvErpressung2(gm_Character* user, gm_Character* offender) {
  if (!user || !offender || (user->kind != 6 && user->kind != 7)) return 0;
  int32_t ids[GS_LISTE] = {};
  // Counted once as the dialog opens; the draw after the OK uses this number.
  const int n = gs_ListBeweisStIds(offender->id, ids, user);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvErpressung2);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_ERPRESSUNG2);
  const int32_t s = offender->slot;
  ob_Text(&p, 1, kTxtVersuch, {io_Int(s), io_Int(s), io_Int(s), io_Int(s), io_Int(kPunkte)});
  const int32_t base = ob_Text(&p, 1, kTxtVersuchFrage);
  const int32_t buttons[2] = {ob_Button(&p, 1, base, 0), ob_Button(&p, 1, base, 1)};
  int result = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    // Only the first button counts as the OK. The second is passed separately as the way out, and
    // leaving that way costs neither points nor favour.
    const ob_Answer answer = ob_Step(&p, buttons, 1, buttons[1], &which);
    if (answer == OB_NOTHING) continue;
    if (answer != OB_BUTTON) {
      ob_Close();
      continue;
    }
    const int32_t slot = attempt(user, offender, n);
    if (slot < 0) {
      // The action points are taken here for a failed attempt; the successful branch sends no such
      // command.
      cm_RequestChangeAP(user->id, -kPunkte);
      message(kTxtMisslungen, {io_Int(s)});
      ob_Close();
      continue;
    }
    // Set before the wait, so the caller closes its list once the request is out, whether or not
    // the mark is seen later.
    result = 1;
    if (ob_WaitRequest(slot) == 1) {
      // The action marks the blackmailer, or ends at once when it may not be; the wait stops
      // too when the game or this dialog ends.
      bool framed = true;
      while (!(user->flags & PRV_BIT_ERPRESSER) && blackmail_of(user, offender) && !main_QuitGame &&
             (framed = ob_Frame(&p))) {
      }
      if (user->flags & PRV_BIT_ERPRESSER) {
        // Works on a copy, leaving the game's date alone; 96 hours put the end four days ahead.
        gm_Date until = gm_CurrentDate;
        gm_AddTime(&until, kErpressStunden, 0, 0);
        message(kTxtErpresst, {io_Int(s), io_Dat(&until)});
      }
      // A false ob_Frame means this dialog has already ended, so ob_Close is skipped; it could
      // otherwise hit another screen.
      if (!framed) break;
    }
    ob_Close();
  }
  ob_CloseForm(&p, false);
  return result;
}

// Must run before the panels are reached through gm_Hook, as these entries are what connects them.
void ob_InstallBeweisHooks() {
  gm_Hook.ob_ShowBeweise = ob_ShowBeweise;
  gm_Hook.ob_PrvBeweise = ob_PrvBeweise;
  gm_Hook.ob_PrvBeweise2 = ob_PrvBeweise2;
  gm_Hook.ob_PrvErpressung = ob_PrvErpressung;
}
