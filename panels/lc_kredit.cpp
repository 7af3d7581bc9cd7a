/*
 * Lends money, changes currencies, sends money to other towns and shows a person's wealth, for a
 * money house run by a lender. The first half holds rules that work out amounts, fees and ranges
 * and turn them into command groups. The second half holds dialogs that read the game state, call
 * those rules and redraw. Money, credits and fees change by requests, so a dialog that needs the
 * outcome calls ob_WaitMarked after sending. The exception is the record of repayments, which
 * lc_BucheTilgung writes directly. Dialogs opened from another dialog run their own frame loop
 * while the parent form is hidden.
 */
#include "panels/lc_kredit.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_kredit.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_geldleihe.h"
#include "locations/lc_waehrung.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_status.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Delta and value packets count their offsets from the start of the building, while area_word
// reads from klassen_daten itself. Writes therefore add this offset to an LC_BANK_ constant and
// reads do not.
constexpr int kAreaOffset = int(offsetof(gm_GebaeudeInst, klassen_daten));
constexpr int32_t kRowGap = 8;
constexpr int32_t kSpinX = 518, kSpinY = 359;
constexpr int32_t kSpinSchuldner = 120, kSpinVermoegen = 256;
constexpr int32_t kListScroll = LC_WAEHRUNG_ZEILE_HOEHE;
constexpr int kListArrows = 4; // more rows than this show the list's arrows

// Gives -1 when the form did not open. Callers test for that before they add anything, so a dialog
// without a form still runs its loop.
int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }
void clear(const ob_Panel& p, int n) {
  if (window_of(p, n) >= 0) d2_ClearWin(window_of(p, n), 1);
}

int32_t name_of(int32_t prototype) { return IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * prototype; }
// An invalid town yields 0, the same value lc_WechselVerwalten takes to mean that a town has no
// currency to list.
int16_t waehrung(int town) { return town >= 0 && town < GM_MAX_STAEDTE ? gm_Staedte[town].waehrung : 0; }
int16_t stadt_waehrung() { return waehrung(sv_CurrentStadt); }
// The base money one unit of a currency is worth. It serves as the smallest possible fee for the
// exchange and the messenger.
int32_t einheit(int16_t prototype) { return gm_ObjektWaehrung2Geld(1, prototype); }

// Both the prototype and the money class must match, so a prototype that is not money finds
// nothing. Only the first matching object counts.
const gm_ObjektInst* money_in(gm_ListHead list, int16_t prototype) {
  for (const gm_ObjektInst* o = gm_ListFirst(list); o; o = gm_Next(o))
    if (o->prototype == prototype && gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) return o;
  return nullptr;
}
// Holdings are kept in base money. Compare this result with other base amounts, and use held_units
// where a count of coins is needed.
int32_t held_base(gm_ListHead list, int16_t prototype) {
  const gm_ObjektInst* o = money_in(list, prototype);
  return o ? o->amount : 0;
}
int32_t held_units(gm_ListHead list, int16_t prototype) {
  return gm_Geld2WaehrungIndex(held_base(list, prototype), prototype);
}

int32_t area_word(const gm_GebaeudeInst* g, int at) { return g ? gm_GetInt32(g->klassen_daten, at) : 0; }
gm_ListHead bank_list(const gm_GebaeudeInst* g) { return gm_GebListe(const_cast<gm_GebaeudeInst*>(g)); }
gm_ListHead char_list(const gm_Character* p) { return gm_CharListe(const_cast<gm_Character*>(p)); }
int32_t kapital(const gm_GebaeudeInst* g) { return g ? gm_GetGeld(bank_list(g), sv_CurrentStadt) : 0; }

gm_Character* betreiber(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->betreiber) : nullptr; }

bool free_action_slot() { return he_HasRoom(LC_KREDIT_FLAGS); }

// Builds an action request that starts at the current date. The participants must be set to -1 by
// hand, because the zero initialisation would leave them holding id 0.
HE_request request(uint8_t type, int32_t person, int32_t owner, uint8_t flags) {
  HE_request r{};
  r.type = type;
  r.person_id = person;
  r.owner = owner;
  r.start_date = gm_CurrentDate;
  r.flags = flags;
  for (int32_t& id : r.participant) id = -1;
  return r;
}
// The offset is in bytes and the value is copied, so a field in the data area needs no alignment.
void put32(HE_request& r, int at, int32_t v) { std::memcpy(r.data + at, &v, 4); }

// A group whose requests make the marked range, so that the caller can wait for all of it.
template <typename Requests>
int32_t marked_group(const char* name, Requests requests) {
  // The marks must enclose the whole group, since ob_WaitMarked in the dialogs waits for the
  // marked range. Callers treat a negative slot as not sent.
  cm_MarkRequestsBegin();
  const int32_t slot = ob_SendGroup(name, requests);
  cm_MarkRequestsEnd();
  return slot;
}

// A row of text buttons labelled with text ids.
void button_row(int32_t window, int32_t* out, int32_t a, int32_t b = -1) {
  char la[128] = {}, lb[128] = {};
  io_TextBuffer(la, sizeof la, a, {});
  // A negative second text means one button, and only one handle is asked for. lc_KreditAufnehmen
  // relies on this when it passes the address of its second array element.
  if (b < 0) return sv_AddButtonRow(window, 0, out, 1, la);
  io_TextBuffer(lb, sizeof lb, b, {});
  sv_AddButtonRow(window, 0, out, 2, la, lb);
}

void highlight(int32_t handle, bool on) {
  if (d2_Obj* o = d2_GetObj(handle)) o->highlighted = on ? 1 : 0;
}

// A handle of -1, left over from a button that was not made, never counts as clicked.
bool clicked(int32_t handle) { return handle >= 0 && d2_ClickId != OB_CLICK_NONE && d2_MouseObj == handle; }

int32_t kredit_wert(const HE* a, int at) { return a ? he_GetData32(a, at) : 0; }

} // namespace

// ---- rules -------------------------------------------------------------------------------

lc_KreditRegel lc_KreditZaehlung(int n) {
  // The tests go from the strongest limit down: when n reaches both limits, the text for
  // EVAL_MAX_KREDITE wins. The second member tells whether another credit may be taken, which
  // decides if the dialog shows that button.
  if (n >= EVAL_MAX_KREDITE) return {LC_TXT_KREDIT_ZU_VIELE, false};
  if (n >= LC_KREDITE_HIER) return {LC_TXT_KREDIT_DREI, false};
  if (n == 0) return {LC_TXT_KREDIT_KEINER, true};
  return {LC_TXT_KREDIT_ANZAHL, true};
}

// Collects a person's credits that are still owed and packs them without gaps, so the entries from
// 0 to the result minus 1 are usable. A null bank asks across houses, and a null out only counts.
// Otherwise out needs room for as many entries as can be found, up to EVAL_MAX_KREDITE.
int lc_LaufendeKredite(const gm_Character* person, const gm_GebaeudeInst* bank, HE** out) {
  if (!person) return 0;
  HE* all[EVAL_MAX_KREDITE] = {};
  const int n = eval_GetKredite(person->slot, bank, all);
  int k = 0;
  // A repaid credit keeps its slot until its next run frees it: it is no longer owed.
  for (int i = 0; i < n; ++i)
    if (all[i] && all[i]->phase >= 0) {
      if (out) out[k] = all[i];
      ++k;
    }
  return k;
}

// Pays out one offer and starts the credit action. The index must be the offer's place in the
// house's own table, not its row on screen, because that entry is overwritten. A result of -1
// means that nothing was requested.
int32_t lc_SendeKredit(gm_GebaeudeInst* bank, gm_Character* borrower, const eval_KreditAngebot& offer, int index) {
  // This runs before the null check below, which works because betreiber accepts a null house and
  // returns null.
  const gm_Character* lender = betreiber(bank);
  if (!bank || !borrower || !lender || index < 0 || index >= EVAL_KREDIT_ANGEBOTE || offer.betrag <= 0) return -1;
  // The table is this machine's: a credit it could not hold here is not offered at all.
  if (!free_action_slot()) return -1;
  HE_request r = request(HE_KREDIT, lender->id, bank->id, LC_KREDIT_FLAGS);
  put32(r, he_kredit::GEB, bank->id);
  put32(r, he_kredit::BORROWER, borrower->id);
  put32(r, he_kredit::PRINCIPAL, offer.betrag);
  put32(r, he_kredit::TERM, offer.dauer);
  put32(r, he_kredit::RATE, offer.zins);
  const int32_t taken = -1;
  return marked_group(LC_GRUPPE_KREDIT, [&] {
    // The receiver comes first and the giver second: the borrower gets the principal from the
    // house. Payment, credit and table entry travel in one group, so the caller can wait for them
    // together.
    cm_RequestTransferGeldUnchecked(borrower->id, bank->id, sv_CurrentStadt, offer.betrag);
    cm_RequestAllocHE(&r);
    if (cm_BeginDeltaPacket(bank, bank->id)) {
      // An entry in the offer table takes 12 bytes and its first word becomes -1. For index 2 the
      // write lands 24 bytes after EVAL_KREDIT_OFFSET within the house's area.
      cm_AddValueArray(4, 1, kAreaOffset + EVAL_KREDIT_OFFSET + 12 * index, &taken);
      cm_SendValuePacket();
    }
  });
}

// Returns the principal to the house and ends the credit. A credit that has no slot in the action
// table is refused, and so is one whose borrower can no longer be found.
int32_t lc_SendeTilgung(gm_GebaeudeInst* bank, HE* credit) {
  if (!bank || !credit || he_SlotOf(credit) < 0) return -1;
  gm_Character* borrower = gm_FindCharacter(kredit_wert(credit, he_kredit::BORROWER));
  if (!borrower) return -1;
  // Read before the group is sent, as the transfer and the lender's message must name the same
  // sum.
  const int32_t amount = kredit_wert(credit, he_kredit::PRINCIPAL);
  const gm_Character* lender = betreiber(bank);
  return marked_group(LC_GRUPPE_TILGEN, [&] {
    cm_RequestTransferGeld(bank->id, borrower->id, sv_CurrentStadt, amount);
    if (lender && lender->kind != 5)
      he_MessageBoxQuickjump(lender->id, -1, HE_TXT_KREDIT_BEGLICHEN, 0, HE_ICON_KREDIT, bank->id, -1, nullptr, nullptr,
                             {io_Int(borrower->slot), io_Geb(bank), io_Int(amount)});
    // Every machine ends the credit when this comes back, in the group's order.
    cm_RequestSetHE(uint8_t(255), credit);
  });
}

// Adds the repayment to the dynasty's record for this round. A borrower without a dynasty is
// skipped.
void lc_BucheTilgung(const gm_Character* borrower, int32_t amount) {
  gm_Dynastie* d = borrower ? gm_GetDynastie(borrower) : nullptr;
  if (!d) return;
  int32_t& v = d->runde.posten[GM_POSTEN_TILGUNG];
  // The sum is formed in 64 bits and then limited, so it stops at the end of the range instead of
  // overflowing: 2147483000 + 1000 becomes 2147483647.
  v = int32_t(std::clamp<int64_t>(int64_t(v) + amount, INT32_MIN, INT32_MAX));
}

// The members are minimum, maximum and start. The maximum is the larger of the two sums, not their
// total: money 3000 and capital 1000 give 0 to 3000 starting at 1000, while money 500 and capital
// 2000 give 0 to 2000 starting at 2000. Negative sums count as 0.
lc_Feld lc_KapitalFeld(int32_t money, int32_t capital) {
  return {0, std::max({money, capital, 0}), std::max(capital, 0)};
}

// std::clamp requires that its upper bound is not below its lower one. The inner max guarantees
// this even for a field whose maximum is smaller than its minimum.
int32_t lc_FeldWert(int32_t value, const lc_Feld& f) { return std::clamp(value, f.min, std::max(f.min, f.max)); }

// Moves only the difference between the present capital and the chosen one, then stores the rate.
// With 1000 now and 1500 chosen the lender pays in 500; with 400 chosen he gets 600 back. Both
// sums are base money. The result speaks for the rate packet alone, as the transfer has been
// requested before it.
int32_t lc_SendeFreigabe(gm_GebaeudeInst* bank, gm_Character* lender, int32_t chosen, int32_t now, int32_t zins) {
  if (!bank || !lender) return -1;
  if (chosen > now)
    cm_RequestTransferGeld(bank->id, lender->id, sv_CurrentStadt, chosen - now);
  else
    cm_RequestTransferGeld(lender->id, bank->id, sv_CurrentStadt, now - chosen);
  const int32_t v = std::clamp(zins, LC_ZINS_MIN, LC_ZINS_MAX);
  if (!cm_BeginDeltaPacket(bank, bank->id) || cm_AddDelta(4, 1, kAreaOffset + LC_BANK_ZINS, &v) != 0) return -1;
  return cm_SendDeltaPacket();
}

// Both fees go out in a single packet. They are limited to the allowed range here again, so a
// caller need not have done it.
int32_t lc_SendeGebuehren(gm_GebaeudeInst* bank, int32_t gebuehr, int32_t gebuehr2) {
  if (!bank || !cm_BeginDeltaPacket(bank, bank->id)) return -1;
  const int32_t second = std::clamp(gebuehr2, LC_GEBUEHR_MIN, LC_GEBUEHR_MAX);
  const int32_t first = std::clamp(gebuehr, LC_GEBUEHR_MIN, LC_GEBUEHR_MAX);
  if (cm_AddDelta(4, 1, kAreaOffset + LC_BANK_GEBUEHR2, &second) != 0 ||
      cm_AddDelta(4, 1, kAreaOffset + LC_BANK_GEBUEHR, &first) != 0)
    return -1;
  return cm_SendDeltaPacket();
}

// The percentage is cut to whole base money and then raised to at least one unit of the currency.
// With 5 percent, 1050 costs 52 (from 52.5), but if the unit is worth 80 it costs 80. A rate of 0
// percent still costs one unit; only the lender himself pays nothing.
int32_t lc_WechselGebuehr(int32_t amount, int32_t percent, int32_t unit, bool lender) {
  if (lender) return 0;
  const int32_t fee = int32_t(double(amount) * double(percent) * 0.01);
  return std::max(fee, unit);
}

// The player buys units of x and pays with h. A text of 0 in the result means that the exchange
// can be sent; any other value is the reason for refusal, and no moves are filled in. Only the
// player's h is checked here, so units must already be within the house's stock of x, as they are
// when taken from its list row.
lc_Wechsel lc_WechselKauf(const gm_GebaeudeInst* bank, const gm_Character* player, int16_t x, int32_t units, int16_t h) {
  lc_Wechsel w{};
  if (!bank || !player || units <= 0) return w.text = LC_TXT_WECHSEL_ZU_WENIG, w;
  if (x == h) return w.text = LC_TXT_WECHSEL_GLEICH, w;
  const int32_t a = gm_ObjektWaehrung2Geld(units, x);
  w.gebuehr = lc_WechselGebuehr(a, area_word(bank, LC_BANK_GEBUEHR), einheit(x), lc_IstGeldverleiher(player, bank));
  if (held_base(char_list(player), h) < a) return w.text = LC_TXT_WECHSEL_ZU_WENIG, w;
  const int32_t me = player->id, house = bank->id;
  // A party of -1 stands for neither player nor house. With a worth of 1000 and a fee of 50, the
  // player gives 1000 of h and receives 950 of x, while the house gives 1000 of x and receives
  // 1050 of h. Over both currencies the player is down 50 and the house up 50.
  w.zug[0] = {-1, me, h, a};
  w.zug[1] = {me, -1, x, a - w.gebuehr};
  w.zug[2] = {-1, house, x, a};
  w.zug[3] = {house, -1, h, a + w.gebuehr};
  return w;
}

// The player gives currency p and receives x. The result is read as for lc_WechselKauf: a text of
// 0 means the moves are filled in.
lc_Wechsel lc_WechselVerkauf(const gm_GebaeudeInst* bank, const gm_Character* player, int16_t p, int32_t units,
                             int16_t x) {
  lc_Wechsel w{};
  if (!bank || !player) return w.text = LC_TXT_WECHSEL_ZU_WENIG, w;
  if (p == x) return w.text = LC_TXT_WECHSEL_GLEICH, w;
  const int32_t j = std::min(units, held_units(bank_list(bank), x));
  if (j <= 0) return w.text = LC_TXT_WECHSEL_ZU_WENIG, w;
  const int32_t a = gm_ObjektWaehrung2Geld(j, p);
  w.gebuehr = lc_WechselGebuehr(a, area_word(bank, LC_BANK_GEBUEHR), einheit(p), lc_IstGeldverleiher(player, bank));
  if (held_base(char_list(player), p) < a) return w.text = LC_TXT_WECHSEL_ZU_WENIG, w;
  const int32_t me = player->id, house = bank->id;
  // Here the fee stays with the house in x. With a worth of 1000 and a fee of 50, the player gives
  // 1000 of p and gets 950 of x; the house pays out those 950 and takes in the full 1000.
  w.zug[0] = {-1, me, p, a};
  w.zug[1] = {me, -1, x, a - w.gebuehr};
  w.zug[2] = {-1, house, x, a - w.gebuehr};
  w.zug[3] = {house, -1, p, a};
  return w;
}

// Sends the four moves as one group in the order they were filled in. An exchange with a refusal
// text is never sent, because its moves are empty.
int32_t lc_SendeWechsel(const lc_Wechsel& w) {
  if (w.text != 0) return -1;
  return marked_group(LC_GRUPPE_KREDIT, [&] {
    for (const lc_Geldzug& z : w.zug) cm_RequestSellObjekt(z.empfaenger, z.geber, z.prototype, z.betrag, sv_CurrentStadt, 0);
  });
}

// A fixed share of the amount, cut to whole base money, but never less than one unit of the
// currency sent.
int32_t lc_GeldboteGebuehr(int32_t amount, int16_t prototype) {
  return std::max(int32_t(double(amount) * LC_BOTE_ANTEIL), einheit(prototype));
}

// Finds the messenger of this house that is still under way. As with credits, a negative phase
// means that the action has ended, so it does not block a new one.
HE* lc_LaufenderGeldbote(const gm_GebaeudeInst* bank) {
  if (!bank) return nullptr;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GELDBOTE)); a; a = he_fn_Handlung())
    if (he_GetData32(a, he_geldbote::GEB) == bank->id && a->phase >= 0) return a;
  return nullptr;
}

// Sends money to another town. A house can have one messenger at a time, and the town must have a
// name, since an unnamed slot is not a usable target.
int32_t lc_SendeGeldbote(gm_GebaeudeInst* bank, gm_Character* lender, int16_t prototype, int32_t amount, int32_t town) {
  if (!bank || !lender || amount <= 0 || town < 0 || town >= GM_MAX_STAEDTE || !gm_Staedte[town].name[0]) return -1;
  if (!free_action_slot() || lc_LaufenderGeldbote(bank)) return -1;
  const int32_t fee = lc_GeldboteGebuehr(amount, prototype);
  HE_request r = request(HE_GELDBOTE, lender->id, -1, LC_BOTE_FLAGS);
  put32(r, he_geldbote::GEB, bank->id);
  put32(r, he_geldbote::TOWN, town);
  // The fee comes out of the money sent: for an amount of 1000 and a fee of 50 the house loses
  // 1000 and the action carries 950. Where the minimum fee exceeds a small amount, the action
  // carries 0 rather than a negative sum.
  put32(r, he_geldbote::AMOUNT, std::max(amount - fee, 0));
  return marked_group(LC_GRUPPE_GELDBOTE, [&] {
    cm_RequestSellObjekt(-1, bank->id, prototype, amount, sv_CurrentStadt, 0);
    cm_RequestAllocHE(&r);
  });
}

// ---- dialogs -----------------------------------------------------------------------------

namespace {

// A dialog's form with the room's camera given back on closing.
void open(ob_Panel* p, sv_ScreenId self, const char* form) {
  p->self = self;
  ob_OpenForm(p, form);
  if (p->form >= 0) sv_RestoreWindowPos(window_of(*p, 0), 0);
}

// Runs the form hidden while a sub-dialog is open.
template <typename F>
void hidden(const ob_Panel& p, F f) {
  // The function passed in runs a whole sub-dialog with its own frame loop, so this returns only
  // after that dialog has closed. Callers then set their rebuild flag, because the state they show
  // may have changed.
  if (p.form >= 0) d2_ShowForm(p.form, 0);
  f();
  if (p.form >= 0) d2_ShowForm(p.form, 1);
}

void header(const ob_Panel& p) {
  if (window_of(p, 0) >= 0) sv_AddPanelHeader(window_of(p, 0), LC_GFX_KOPF, LC_GFX_KOPF_TITEL);
}

} // namespace

// Lists the player's credits at this house and leads to a new credit or to repayment. The credit
// pointers, row handles and selection belong together and are renewed only in the rebuild step.
void lc_KreditAufnehmen(gm_GebaeudeInst* bank) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_KreditAufnehmen), LC_FORM_KREDIT_AUFNEHMEN);
  ob_Text(&p, 1, LC_TXT_KREDIT_WAEHRUNG, {io_Id(name_of(stadt_waehrung()))});
  HE* kredite[EVAL_MAX_KREDITE] = {};
  int32_t rows[EVAL_MAX_KREDITE] = {};
  int32_t buttons[2] = {-1, -1}; // new credit, repay
  int n = 0, sel = -1;
  bool rebuild = true;
  while (ob_Frame(&p)) {
    // Runs on the first frame and after a sub-dialog. Clearing the windows drops the old rows, so
    // the selection and the handles have to be set anew.
    if (rebuild) {
      rebuild = false;
      sel = -1;
      for (int i : {2, 3, 4}) clear(p, i);
      n = lc_LaufendeKredite(me, bank, kredite);
      // With a null house and no output array this only counts, giving the total that is shown
      // next to the number held here.
      const int total = lc_LaufendeKredite(me, nullptr, nullptr);
      const lc_KreditRegel regel = lc_KreditZaehlung(n);
      const int32_t lender = bank->betreiber;
      if (regel.text == LC_TXT_KREDIT_ANZAHL)
        ob_Text(&p, 4, regel.text, {io_Int(lender), io_Geb(bank), io_Int(n), io_Int(total)});
      else if (regel.text == LC_TXT_KREDIT_KEINER)
        ob_Text(&p, 4, regel.text, {io_Int(lender), io_Geb(bank)});
      else
        ob_Text(&p, 4, regel.text);
      buttons[0] = buttons[1] = -1;
      if (const int32_t w = window_of(p, 3); w >= 0) {
        if (regel.neu) {
          int32_t out[2] = {-1, -1};
          button_row(w, out, LC_TXT_NEUER_KREDIT, LC_TXT_TILGEN);
          buttons[0] = out[0], buttons[1] = out[1];
        } else {
          // When no further credit is allowed, the single button goes into the second place. Index
          // 1 then still means repayment in the code below.
          button_row(w, &buttons[1], LC_TXT_TILGEN);
        }
      }
      for (int i = 0; i < n; ++i) {
        const gm_Date due = he_GetDataDate(kredite[i], he_kredit::DUE);
        // The value ob_Text returns identifies the text just added, and ob_Button uses it to find
        // the button embedded in that text.
        const int32_t base = ob_Text(&p, 2, LC_TXT_KREDIT_ZEILE,
                                     {io_Int(kredit_wert(kredite[i], he_kredit::PRINCIPAL)),
                                      io_Int(kredit_wert(kredite[i], he_kredit::RATE)), io_Dat(&due)});
        rows[i] = ob_Button(&p, 2, base, 0);
      }
    }
    for (int i = 0; i < n; ++i)
      if (clicked(rows[i])) sel = i;
    for (int i = 0; i < n; ++i) highlight(rows[i], i == sel);
    // Without a selected row the repay button is disabled, and the branch below tests the
    // selection again before it uses it as an index.
    d2_EnableObj(buttons[1], sel >= 0 ? 1 : 0);
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      hidden(p, [&] { lc_NeuerKredit(bank); });
      rebuild = true;
    } else if (a == OB_BUTTON && which == 1 && sel >= 0) {
      HE* k = kredite[sel];
      hidden(p, [&] { lc_KreditTilgen(bank, k); });
      rebuild = true;
    } else if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// The offers are calculated once on opening and stay fixed while the dialog is shown. The dialog
// closes after any answer, whether or not the credit came about.
void lc_NeuerKredit(gm_GebaeudeInst* bank) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank) return;
  eval_KreditAngebot offers[EVAL_KREDIT_ANGEBOTE] = {};
  const int n = eval_CalcKreditAngebote(bank, me, EVAL_KREDIT_ANGEBOTE, offers);
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_NeuerKredit), LC_FORM_NEUER_KREDIT);
  ob_Text(&p, 1, LC_TXT_ANGEBOT_KOPF);
  ob_Text(&p, 2, LC_TXT_ANGEBOT_GEBER, {io_Int(bank->besitzer), io_Geb(bank)});
  // Written out for three offers. If EVAL_KREDIT_ANGEBOTE grew, the remaining elements would start
  // as 0, which counts as a real handle, so this list has to grow with it.
  int32_t buttons[EVAL_KREDIT_ANGEBOTE] = {-1, -1, -1};
  for (int i = 0; i < n && i < EVAL_KREDIT_ANGEBOTE; ++i) {
    // An offer without a sum gets no row but keeps its place. A button's index thus stays the
    // index in the house's table that lc_SendeKredit needs.
    if (offers[i].betrag <= 0) continue;
    const int32_t base = ob_Text(&p, 2, LC_TXT_ANGEBOT,
                                 {io_Int(offers[i].betrag), io_Int(offers[i].zins), io_Int(offers[i].dauer),
                                  io_Int(HE_KREDIT_ICON_GELD)});
    buttons[i] = ob_Button(&p, 2, base, 0);
  }
  ob_Text(&p, 2, LC_TXT_ANGEBOT_FUSS);
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, EVAL_KREDIT_ANGEBOTE, -1, &which);
    if (a == OB_BUTTON) {
      // Thanks are given only when the group went out and the wait reported success. The form is
      // disabled meanwhile so that it takes no input behind the message box.
      if (lc_SendeKredit(bank, me, offers[which], which) >= 0 && ob_WaitMarked() == 1) {
        if (p.form >= 0) d2_EnableForm(p.form, 0);
        sv_MessageBox(LC_TXT_KREDIT_DANK, 4);
        if (p.form >= 0) d2_EnableForm(p.form, 1);
      }
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// Repays a credit in full. The borrower is taken from the credit and not from the current player,
// and his money is checked before the question is asked.
void lc_KreditTilgen(gm_GebaeudeInst* bank, HE* credit) {
  gm_Character* borrower = credit ? gm_FindCharacter(kredit_wert(credit, he_kredit::BORROWER)) : nullptr;
  if (!bank || !borrower) return;
  const int32_t amount = kredit_wert(credit, he_kredit::PRINCIPAL);
  if (!ob_CheckGeld(borrower, amount, sv_CurrentStadt)) return;
  char question[512] = {};
  io_TextBuffer(question, sizeof question, LC_TXT_TILGEN_FRAGE, {io_Int(amount)});
  if (sv_MessageBox(io_TextRef(question), 1) != 1) return;
  if (lc_SendeTilgung(bank, credit) < 0) return;
  // This changes the dynasty's record on this machine directly and not by a command, so it must
  // come only after the sending has succeeded.
  lc_BucheTilgung(borrower, amount);
  ob_WaitMarked();
}

// Shows the lender who owes money to the house, with one row per debtor. A row opens that debtor's
// credits, and the button opens the capital and interest settings.
void lc_KreditGeber(gm_GebaeudeInst* bank) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_KreditGeber), LC_FORM_KREDIT_GEBER);
  header(p);
  if (window_of(p, 0) >= 0 && window_of(p, 2) >= 0)
    sv_AddSpinControl(kSpinX, kSpinY, window_of(p, 0), window_of(p, 2), kSpinSchuldner, nullptr, nullptr, nullptr);
  ob_Text(&p, 1, LC_TXT_SCHULDNER_KOPF);
  int32_t freigabe = -1;
  if (window_of(p, 3) >= 0) button_row(window_of(p, 3), &freigabe, LC_TXT_FREIGABE_KNOPF);
  uint16_t debtors[EVAL_MAX_KREDITE] = {};
  int32_t rows[EVAL_MAX_KREDITE] = {};
  int nd = 0;
  bool rebuild = true;
  while (ob_Frame(&p)) {
    if (rebuild) {
      rebuild = false;
      clear(p, 2);
      HE* all[EVAL_MAX_KREDITE] = {};
      // GM_SLOT_NONE asks for the credits of every debtor; further down the same function is given
      // one debtor's slot.
      const int n = eval_GetBankKredite(bank->betreiber, bank, GM_SLOT_NONE, all);
      nd = 0;
      for (int i = 0; i < n; ++i) {
        if (!all[i] || all[i]->phase < 0) continue;
        const gm_Character* d = gm_FindCharacter(kredit_wert(all[i], he_kredit::BORROWER));
        // Searches the debtors collected so far, so a person with three credits appears once. A
        // borrower who can no longer be found is left out.
        if (!d || std::find(debtors, debtors + nd, d->slot) != debtors + nd) continue;
        debtors[nd++] = d->slot;
      }
      // The sorting has to precede the rows, because rows[i] and debtors[i] are matched by their
      // index when a row is clicked.
      eval_SortNachName(nd, debtors, 0);
      ob_Text(&p, 2, LC_TXT_SCHULDNER_WAEHRUNG, {io_Id(name_of(stadt_waehrung()))});
      if (nd == 0) ob_Text(&p, 2, LC_TXT_KEINE_SCHULDNER);
      for (int i = 0; i < nd; ++i) {
        HE* seine[EVAL_MAX_KREDITE] = {};
        const int k = eval_GetBankKredite(bank->betreiber, bank, debtors[i], seine);
        // Added up in 64 bits, as several large principals could exceed 32 bits. The text shows at
        // most INT32_MAX.
        int64_t sum = 0;
        int count = 0;
        for (int j = 0; j < k; ++j)
          if (seine[j] && seine[j]->phase >= 0) sum += kredit_wert(seine[j], he_kredit::PRINCIPAL), ++count;
        const int32_t base = ob_Text(&p, 2, LC_TXT_SCHULDNER,
                                     {io_Int(debtors[i]), io_Int(count), io_Int(int32_t(std::min<int64_t>(sum, INT32_MAX)))});
        rows[i] = ob_Button(&p, 2, base, 0);
      }
    }
    for (int i = 0; i < nd; ++i)
      if (clicked(rows[i])) {
        const uint16_t d = debtors[i];
        hidden(p, [&] { lc_KreditSchuldner(bank, d); });
        rebuild = true;
      }
    int which = -1;
    const ob_Answer a = ob_Step(&p, &freigabe, 1, -1, &which);
    if (a == OB_BUTTON) {
      hidden(p, [&] { lc_KreditFreigabe(bank); });
      rebuild = true;
    } else if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// A read-only list of one debtor's running credits, filled once before the loop. Any answer closes
// it.
void lc_KreditSchuldner(gm_GebaeudeInst* bank, uint16_t debtor) {
  if (!bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_KreditSchuldner), LC_FORM_KREDIT_AUFNEHMEN);
  ob_Text(&p, 1, LC_TXT_SCHULDNER_KOPF);
  HE* seine[EVAL_MAX_KREDITE] = {};
  const int k = eval_GetBankKredite(bank->betreiber, bank, debtor, seine);
  for (int j = 0; j < k; ++j) {
    if (!seine[j] || seine[j]->phase < 0) continue;
    const gm_Date due = he_GetDataDate(seine[j], he_kredit::DUE);
    ob_Text(&p, 2, LC_TXT_SCHULD_BETRAG, {io_Int(kredit_wert(seine[j], he_kredit::PRINCIPAL))});
    ob_Text(&p, 2, LC_TXT_SCHULD_FAELLIG, {io_Dat(&due)});
    ob_Text(&p, 2, LC_TXT_SCHULD_ZINS, {io_Int(kredit_wert(seine[j], he_kredit::RATE))});
  }
  while (ob_Frame(&p))
    if (ob_Step(&p, nullptr, 0, -1, nullptr) != OB_NOTHING) ob_Close();
  ob_CloseForm(&p, true);
}

// Lets the lender set the interest rate and the share of his money that the house may lend. The
// present capital is read once on opening, and the transfer is worked out against that value.
void lc_KreditFreigabe(gm_GebaeudeInst* bank) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_KreditFreigabe), LC_FORM_KREDIT_FREIGABE);
  ob_Text(&p, 1, LC_TXT_FREIGABE_KOPF);
  const int32_t base = ob_Text(&p, 2, LC_TXT_FREIGABE, {io_Id(name_of(stadt_waehrung()))});
  const int32_t zins_feld = ob_Button(&p, 2, base, 0), kapital_feld = ob_Button(&p, 2, base, 1);
  const int32_t ok = ob_Button(&p, 2, base, 2);
  const lc_Feld zins{LC_ZINS_MIN, LC_ZINS_MAX, std::clamp(area_word(bank, LC_BANK_ZINS), LC_ZINS_MIN, LC_ZINS_MAX)};
  const int32_t jetzt = kapital(bank);
  // The field works in the amounts shown to the player. ob_ShowGeld converts the stored money for
  // it, and ob_ReadGeld converts the entry back below.
  const lc_Feld kap = lc_KapitalFeld(ob_ShowGeld(eval_GetCharGeld(me)), ob_ShowGeld(jetzt));
  d2_SetObjValue(zins_feld, zins.min, zins.max, zins.start);
  d2_SetObjValue(kapital_feld, kap.min, kap.max, kap.start);
  while (ob_Frame(&p)) {
    // The limit is applied before the conversion, because the range in kap is in shown amounts as
    // well.
    const int32_t gewaehlt = ob_ReadGeld(lc_FeldWert(int32_t(d2_GetObjValue(kapital_feld)), kap));
    // The preview is what the player would gain: with 1000 in the house and 400 chosen it is 600,
    // and with 1500 chosen it is -500. It is global, so it has to be reset when the loop ends.
    sv_GeldVorschau = jetzt - gewaehlt;
    int which = -1;
    const ob_Answer a = ob_Step(&p, &ok, 1, -1, &which);
    if (a == OB_BUTTON) {
      lc_SendeFreigabe(bank, me, gewaehlt, jetzt, lc_FeldWert(int32_t(d2_GetObjValue(zins_feld)), zins));
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  sv_GeldVorschau = 0;
  ob_CloseForm(&p, true);
}

namespace {

// The two arrows of a list and its row count below them; the arrows scroll the list's window
// by one row.
struct Liste {
  lc_WaehrungZeile rows[LC_WAEHRUNG_ZEILEN];
  int32_t window = -1;
  int32_t auf = -1, ab = -1, count = -1;
};

// A prototype of 0 marks an unused row.
int used_rows(const lc_WaehrungZeile* rows) {
  int n = 0;
  for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i) n += rows[i].prototype != 0;
  return n;
}

// Called each frame, so the arrows follow the list. Four rows hide the arrows and the count; a
// fifth shows both, with the count reading 5.
void arrows(Liste& l) {
  const int n = used_rows(l.rows);
  d2_ShowObj(l.auf, n > kListArrows);
  d2_ShowObj(l.ab, n > kListArrows);
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  d2_SetObjText(l.count, n > kListArrows ? text : "");
  if (clicked(l.auf)) d2_ScrollWin(0, -kListScroll, l.window);
  if (clicked(l.ab)) d2_ScrollWin(0, kListScroll, l.window);
}

// Gives back whatever is held by setting each row's entry to 0, with its stock as the upper limit,
// and then empties the mouse.
void drop_all(Liste& a, Liste& b) {
  for (Liste* l : {&a, &b})
    for (lc_WaehrungZeile& r : l->rows)
      if (r.icon >= 0) d2_SetObjValue(r.icon, 0, r.bestand, 0);
  d2_ClearMouseItems();
}

// The objects must be deleted before lc_ClearWaehrungList resets the rows, since the rows hold
// their handles.
void clear_lists(Liste& a, Liste& b) {
  for (Liste* l : {&a, &b}) {
    for (lc_WaehrungZeile& r : l->rows)
      for (int32_t h : {r.icon, r.text, r.text2})
        if (h >= 0) d2_DeleteObj(h);
    lc_ClearWaehrungList(l->rows);
  }
}

void set_status(io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  char line[SV_STATUS_LINE_SIZE] = {};
  io_TextBuffer(line, sizeof line, text, args);
  sv_SetStatusLine(line);
}

} // namespace

// Exchanges money in two steps: the player picks up an amount in one list, then clicks a currency
// in the other. Money held from the house's list makes it a purchase, money held from his own a
// sale. The house's list is tested first, so it decides if both hold something.
void lc_GeldWechsel(gm_GebaeudeInst* bank) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_GeldWechsel), LC_FORM_WECHSEL);
  Liste mine, house;
  lc_ClearWaehrungList(mine.rows);
  lc_ClearWaehrungList(house.rows);
  mine.window = window_of(p, 4), house.window = window_of(p, 5);
  int32_t indicator = -1;
  if (const int32_t w0 = window_of(p, 0); w0 >= 0) {
    house.auf = d2_AddObj(560, 120, LC_GFX_PFEIL_AUF, w0);
    house.ab = d2_AddObj(560, 330, LC_GFX_PFEIL_AB, w0);
    mine.auf = d2_AddObj(40, 120, LC_GFX_PFEIL_AUF, w0);
    mine.ab = d2_AddObj(40, 330, LC_GFX_PFEIL_AB, w0);
    indicator = d2_AddObj(300, 200, LC_GFX_WECHSEL_NICHTS, w0);
    for (int32_t h : {house.auf, house.ab, mine.auf, mine.ab})
      if (d2_Obj* o = d2_GetObj(h)) o->button = 1;
    house.count = d2_AddText(560, 372, "", w0);
    mine.count = d2_AddText(40, 372, "", w0);
    for (Liste* l : {&mine, &house})
      if (d2_Win* w = d2_GetWin(l->window)) w->scroll_amount = kListScroll;
    header(p);
  }
  ob_Text(&p, 1, LC_TXT_WECHSEL_KOPF);
  ob_Text(&p, 2, LC_TXT_WECHSEL_GEBUEHR,
          {io_Int(area_word(bank, LC_BANK_GEBUEHR2)), io_Id(name_of(stadt_waehrung())), io_Int(area_word(bank, LC_BANK_GEBUEHR))});
  d2_ClearMouseItems();
  while (ob_Frame(&p)) {
    // Both lists are built every frame, and the result is the row from which something is held, or
    // a negative value.
    const int32_t mine_held = lc_BuildWaehrungList(char_list(me), mine.rows, p.form, 4, 1);
    const int32_t house_held = lc_BuildWaehrungList(bank_list(bank), house.rows, p.form, 5, 1);
    arrows(mine);
    arrows(house);
    const int clicked_mine = lc_GetClickedWaehrung(mine.rows);
    const int clicked_house = lc_GetClickedWaehrung(house.rows);
    if (house_held >= 0) {
      const lc_WaehrungZeile& x = house.rows[house_held];
      char tip[256] = {};
      io_TextBuffer(tip, sizeof tip, LC_TXT_WECHSEL_KAUF, {io_Int(x.eingabe), io_Id(name_of(x.prototype))});
      d2_SetToolTip(tip);
      d2_SetObjGfx(indicator, LC_GFX_WECHSEL_KAUF);
      if (clicked_mine >= 0) {
        const lc_WaehrungZeile& h = mine.rows[clicked_mine];
        // The amount is what was picked up from the house's row, so it comes from the house's own
        // stock. The clicked row only names the currency to pay with.
        const lc_Wechsel w = lc_WechselKauf(bank, me, int16_t(x.prototype), x.eingabe, int16_t(h.prototype));
        if (w.text != 0) {
          io_TextBuffer(tip, sizeof tip, w.text, {io_Id(name_of(h.prototype))});
          d2_SetToolTip(tip);
          if (h.icon >= 0) d2_SetObjValue(h.icon, 0, h.bestand, 0); // the click named it, it took nothing
        } else {
          lc_SendeWechsel(w);
          ob_WaitMarked();
          // Only after the wait do the holdings reflect the exchange, and the next frame builds
          // the lists afresh from them. The references x and h point into these rows and must not
          // be used past this point.
          clear_lists(mine, house);
          set_status(LC_TXT_WECHSEL_FERTIG);
          d2_ClearMouseItems();
        }
      }
    } else if (mine_held >= 0) {
      const lc_WaehrungZeile& pr = mine.rows[mine_held];
      char tip[256] = {};
      io_TextBuffer(tip, sizeof tip, LC_TXT_WECHSEL_VERKAUF, {io_Int(pr.eingabe), io_Id(name_of(pr.prototype))});
      d2_SetToolTip(tip);
      d2_SetObjGfx(indicator, LC_GFX_WECHSEL_VERKAUF);
      if (clicked_house >= 0) {
        const lc_WaehrungZeile& x = house.rows[clicked_house];
        // The roles are swapped here: the amount comes from the player's row, and the house's row
        // names the currency he wants.
        const lc_Wechsel w = lc_WechselVerkauf(bank, me, int16_t(pr.prototype), pr.eingabe, int16_t(x.prototype));
        if (w.text != 0) {
          set_status(w.text, {io_Id(name_of(pr.prototype))});
          if (x.icon >= 0) d2_SetObjValue(x.icon, 0, x.bestand, 0);
        } else {
          lc_SendeWechsel(w);
          ob_WaitMarked();
          clear_lists(mine, house);
          set_status(LC_TXT_WECHSEL_FERTIG);
          d2_ClearMouseItems();
        }
      }
    } else {
      char tip[256] = {};
      io_TextBuffer(tip, sizeof tip, LC_TXT_WECHSEL_NICHTS, {});
      d2_SetToolTip(tip);
      d2_SetObjGfx(indicator, LC_GFX_WECHSEL_NICHTS);
    }
    // A right click while something is held gives it back instead of closing.
    if (inp_RightUp && (mine_held >= 0 || house_held >= 0)) {
      drop_all(mine, house);
      // Leaving the frame here keeps ob_Step from taking the same click as an answer.
      continue;
    }
    const ob_Answer a = ob_Step(&p, nullptr, 0, -1, nullptr);
    if (a == OB_CANCEL || a == OB_CLOSE) ob_Close();
  }
  // What the mouse holds does not belong to the form, so it is cleared separately before the form
  // closes.
  d2_ClearMouseItems();
  ob_CloseForm(&p, true);
}

void lc_WechselGebuehren(gm_GebaeudeInst* bank) {
  if (!bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_WechselGebuehren), LC_FORM_WECHSEL_GEBUEHREN);
  ob_Text(&p, 2, LC_TXT_GEBUEHREN_KOPF);
  const int32_t base = ob_Text(&p, 1, LC_TXT_GEBUEHREN);
  const int32_t gebuehr = ob_Button(&p, 1, base, 0), gebuehr2 = ob_Button(&p, 1, base, 1);
  const int32_t buttons[2] = {ob_Button(&p, 1, base, 2), ob_Button(&p, 1, base, 3)}; // OK, cancel
  // One range serves both fees. Its start value of 0 is not used, because lc_FeldWert reads only
  // the limits.
  const lc_Feld feld{LC_GEBUEHR_MIN, LC_GEBUEHR_MAX, 0};
  d2_SetObjValue(gebuehr, feld.min, feld.max, lc_FeldWert(area_word(bank, LC_BANK_GEBUEHR), feld));
  d2_SetObjValue(gebuehr2, feld.min, feld.max, lc_FeldWert(area_word(bank, LC_BANK_GEBUEHR2), feld));
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    // Only the first button sends the fees. Every answer, this one included, closes the dialog,
    // and the packet is not waited for.
    if (a == OB_BUTTON && which == 0)
      lc_SendeGebuehren(bank, lc_FeldWert(int32_t(d2_GetObjValue(gebuehr)), feld),
                        lc_FeldWert(int32_t(d2_GetObjValue(gebuehr2)), feld));
    if (a != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, true);
}

// Asks for confirmation before money is sent to a town. The result is true only when the request
// went out and the wait reported success.
bool lc_WechselGeldbote(gm_GebaeudeInst* bank, int16_t prototype, int32_t units, int32_t town) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank || town < 0 || town >= GM_MAX_STAEDTE) return false;
  const gm_Stadt& s = gm_Staedte[town];
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_WechselGeldbote), LC_FORM_WECHSEL_GELDBOTE);
  const int32_t base = ob_Text(&p, 1, LC_TXT_GELDBOTE,
                               {io_Int(units), io_Id(name_of(prototype)), io_Str(s.anzeige_name[0] ? s.anzeige_name : s.name),
                                io_Int(town)});
  const int32_t buttons[2] = {ob_Button(&p, 1, base, 0), ob_Button(&p, 1, base, 1)};
  bool sent = false;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      // The stock is read again at the moment of confirmation, so no more is sent than the house
      // still has: 10 units asked for with 7 left become 7.
      const int32_t held = held_units(bank_list(bank), prototype);
      const int32_t amount = gm_ObjektWaehrung2Geld(std::min(units, held), prototype);
      sent = lc_SendeGeldbote(bank, me, prototype, amount, town) >= 0 && ob_WaitMarked() == 1;
    }
    if (a != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, true);
  return sent;
}

// The lender's view of the exchange. He picks up money from the house's list and clicks a town to
// send it there, or uses the buttons to reach the fees and the exchange itself.
void lc_WechselVerwalten(gm_GebaeudeInst* bank) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !bank) return;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_WechselVerwalten), LC_FORM_WECHSEL);
  header(p);
  ob_Text(&p, 1, LC_TXT_VERWALTEN_KOPF);
  int32_t buttons[2] = {-1, -1}; // fees, exchange
  if (window_of(p, 3) >= 0) button_row(window_of(p, 3), buttons, LC_TXT_GEBUEHREN_KNOPF, LC_TXT_WECHSEL_KNOPF);
  lc_WaehrungZeile towns[LC_WAEHRUNG_ZEILEN], house[LC_WAEHRUNG_ZEILEN];
  lc_ClearWaehrungList(house);
  bool rebuild = true;
  while (ob_Frame(&p)) {
    if (rebuild) {
      rebuild = false;
      for (int i : {2, 4, 5}) clear(p, i);
      lc_ClearWaehrungList(towns);
      lc_ClearWaehrungList(house);
      int k = 0;
      // Lists the towns a messenger could go to, starting at index 1. The present town, unnamed
      // slots and towns without a currency are skipped, and k counts only the rows filled, so rows
      // and town numbers differ.
      for (int t = 1; t < GM_MAX_STAEDTE && k < LC_WAEHRUNG_ZEILEN; ++t)
        if (t != sv_CurrentStadt && gm_Staedte[t].name[0] && waehrung(t)) {
          towns[k].prototype = waehrung(t);
          towns[k].stadt = t;
          ++k;
        }
      lc_BuildStadtWaehrungList(towns, p.form, 4, 0);
      ob_Text(&p, 2, LC_TXT_VERWALTEN_GEBUEHR, {io_Int(area_word(bank, LC_BANK_GEBUEHR2))});
      const HE* bote = lc_LaufenderGeldbote(bank);
      if (bote) {
        const int32_t t = he_GetData32(bote, he_geldbote::TOWN);
        const gm_Stadt* s = t >= 0 && t < GM_MAX_STAEDTE ? &gm_Staedte[t] : nullptr;
        ob_Text(&p, 2, LC_TXT_BOTE_UNTERWEGS, {io_Str(!s ? "" : s->anzeige_name[0] ? s->anzeige_name : s->name)});
      } else {
        ob_Text(&p, 2, LC_TXT_KEIN_BOTE);
      }
      if (gm_GetGeldSumme(bank_list(bank)) <= 0) ob_Text(&p, 5, LC_TXT_KASSE_LEER, {io_Geb(bank)});
    }
    // While a messenger is under way nothing can be picked up, which matches the refusal in
    // lc_SendeGeldbote.
    const int32_t held = lc_LaufenderGeldbote(bank) ? -1 : lc_BuildWaehrungList(bank_list(bank), house, p.form, 5, 1);
    const int town_row = lc_GetClickedWaehrung(towns);
    if (held >= 0 && town_row >= 0) {
      // The row and the town are copied first, so the sub-dialog works with the values as they
      // were when the town was clicked.
      const lc_WaehrungZeile h = house[held];
      const int32_t t = towns[town_row].stadt;
      hidden(p, [&] { lc_WechselGeldbote(bank, int16_t(h.prototype), h.eingabe, t); });
      for (lc_WaehrungZeile& r : house)
        if (r.icon >= 0) d2_SetObjValue(r.icon, 0, r.bestand, 0);
      d2_ClearMouseItems();
      rebuild = true;
      continue;
    }
    if (inp_RightUp && held >= 0) {
      for (lc_WaehrungZeile& r : house)
        if (r.icon >= 0) d2_SetObjValue(r.icon, 0, r.bestand, 0);
      d2_ClearMouseItems();
      continue;
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON) {
      hidden(p, [&] {
        if (which == 0)
          lc_WechselGebuehren(bank);
        else
          lc_GeldWechsel(bank);
      });
      rebuild = true;
    } else if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
    }
  }
  d2_ClearMouseItems();
  ob_CloseForm(&p, true);
}

namespace {

gm_GebaeudeInst* g_bank = nullptr; // the house whose overview the chooser runs for

// The chooser's own building argument is ignored and the house from g_bank is passed on instead.
int32_t vermoegen_pick(gm_Character* person, gm_GebaeudeInst*) { return lc_VermoegensInfo(person, g_bank); }

} // namespace

void lc_VermoegensUebersicht(gm_GebaeudeInst* bank) {
  ob_TargetFilter f{};
  f.character_bits = 0x400;
  f.class_mask = 0x7FDFBB6;
  f.owner_mode = 6;
  // The zero initialisation would put slot 0 on the list of excluded persons, so each entry is
  // overwritten with 0xffff.
  for (uint16_t& e : f.excluded) e = 0xffff;
  g_bank = bank;
  gm_Hook.ob_ChoosePerson(&f, LC_TXT_VERMOEGEN_WAHL, vermoegen_pick);
  // The house is valid only during the call above, so vermoegen_pick has to run before
  // ob_ChoosePerson returns.
  g_bank = nullptr;
  gm_Hook.sv_RestoreCamera();
}

// Shows a person's fortune with two pages, the buildings and the running credits. It returns 0
// without a person and 1 once the dialog has closed.
int32_t lc_VermoegensInfo(gm_Character* person, gm_GebaeudeInst*) {
  if (!person) return 0;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_VermoegensInfo), LC_FORM_VERMOEGEN);
  ob_Text(&p, 1, LC_TXT_VERMOEGEN_KOPF);
  ob_Text(&p, 4, LC_TXT_VERMOEGEN_PERSON, {io_Int(person->slot)});
  ob_Text(&p, 4, LC_TXT_VERMOEGEN, {io_Int(eval_GetVermoegen(person)), io_Int(eval_GetCharGeld(person))});
  int32_t buttons[2] = {-1, -1};
  if (window_of(p, 3) >= 0) button_row(window_of(p, 3), &buttons[0], LC_TXT_SEITE_GEBAEUDE);
  if (window_of(p, 5) >= 0) button_row(window_of(p, 5), &buttons[1], LC_TXT_SEITE_KREDITE);
  if (window_of(p, 0) >= 0 && window_of(p, 2) >= 0)
    sv_AddSpinControl(kSpinX, kSpinY, window_of(p, 0), window_of(p, 2), kSpinVermoegen, nullptr, nullptr, nullptr);
  // The page shown starts at 0, which matches neither page, so the first frame fills the window.
  // Pressing the button of the current page changes nothing.
  int page = 1, shown = 0;
  while (ob_Frame(&p)) {
    if (page != shown) {
      shown = page;
      clear(p, 2);
      if (page == 1) {
        // The buildings are gathered before any text is written. gm_FindNextGebaeude takes no
        // argument and continues the last search, so nothing else should run between its calls.
        gm_GebaeudeInst* eigen[GM_MAX_GEBAEUDE];
        int n = 0;
        for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OWNER, int(person->slot)); g && n < GM_MAX_GEBAEUDE;
             g = gm_FindNextGebaeude())
          eigen[n++] = g;
        if (n == 0) ob_Text(&p, 2, LC_TXT_KEINE_GEBAEUDE, {io_Int(person->slot)});
        for (int i = 0; i < n; ++i) ob_Text(&p, 2, "%1G$A", {io_Geb(eigen[i])});
      } else {
        HE* k[LC_VERMOEGEN_KREDITE] = {};
        // The null house includes credits from other lenders, so each line looks up and names the
        // house it belongs to.
        const int n = lc_LaufendeKredite(person, nullptr, k);
        if (n == 0) ob_Text(&p, 2, LC_TXT_KEINE_KREDITE, {io_Int(person->slot)});
        for (int i = 0; i < n; ++i) {
          const gm_GebaeudeInst* g = gm_FindGebaeude(kredit_wert(k[i], he_kredit::GEB));
          const gm_Date due = he_GetDataDate(k[i], he_kredit::DUE);
          ob_Text(&p, 2, LC_TXT_BUCH_KREDIT,
                  {io_Geb(g), io_Int(kredit_wert(k[i], he_kredit::PRINCIPAL)), io_Int(kredit_wert(k[i], he_kredit::RATE)),
                   io_Dat(&due)});
        }
      }
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    // The first button leads to page 1 and the second to page 2, so the order of the buttons array
    // fixes the page numbers.
    if (a == OB_BUTTON) page = which + 1;
    else if (a != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, true);
  return 1;
}

// Makes the five entry dialogs reachable through gm_Hook. The remaining dialogs here need no hook,
// because they are opened from these five. It has to run before one of the hooks is called.
void lc_InstallKreditHooks() {
  gm_Hook.lc_KreditAufnehmen = lc_KreditAufnehmen;
  gm_Hook.lc_KreditGeber = lc_KreditGeber;
  gm_Hook.lc_GeldWechsel = lc_GeldWechsel;
  gm_Hook.lc_WechselVerwalten = lc_WechselVerwalten;
  gm_Hook.lc_VermoegensUebersicht = lc_VermoegensUebersicht;
}
