// The credit (35) and the money messenger (39). A credit's every copy counts its rounds; only
// the deciding copy moves money, tells the persons and books the lender's income, which is
// this machine's own accounting and no part of the shared state. Its data come from another
// machine's request, so a credit naming nobody or figures no 32-bit sum holds is refused
// when it is created, on every copy alike.
#include "actions/handlers/he_kredit.h"

#include <climits>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "town/gs.h"

namespace {

constexpr int32_t kDueHour = 8;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

gm_GebaeudeInst* lender(const HE* a) { return gm_FindGebaeude(he_GetData32(a, he_kredit::GEB)); }
gm_Character* owner_of(const gm_GebaeudeInst* geb) { return geb ? gm_CharacterAt(geb->besitzer) : nullptr; }
gm_Character* borrower(const HE* a) { return gm_FindCharacter(he_GetData32(a, he_kredit::BORROWER)); }

// Figures whose interest and due date stay within 32-bit sums.
bool sound_terms(int32_t principal, int32_t term, int32_t rate) {
  if (principal < 0 || term < 0 || rate < 0) return false;
  if (int64_t(term) * 24 > INT32_MAX) return false;
  return int64_t(rate) * principal / 100 <= INT32_MAX;
}

void book(gm_GebaeudeInst* geb, int32_t amount) {
  const int64_t sum = int64_t(gm_GetInt32(geb->konten, HE_KREDIT_EINNAHMEN)) + amount;
  gm_SetInt32(geb->konten, HE_KREDIT_EINNAHMEN, int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum));
}

int32_t collect(gm_GebaeudeInst* geb, gm_Character* debtor, int32_t amount, char* buffer) {
  return gm_Hook.ob_Pfaenden(debtor, geb->id, amount, sv_CurrentStadt, buffer, HE_KREDIT_TEXT);
}

void tell_lender(const gm_GebaeudeInst* geb, const gm_Character* debtor, const HE* a) {
  const gm_Character* owner = owner_of(geb);
  if (!head(owner)) return;
  const int32_t cash = gm_GetGeld(gm_GebListe(const_cast<gm_GebaeudeInst*>(geb)), sv_CurrentStadt);
  he_MessageBoxQuickjump(owner->id, -1, HE_TXT_KREDIT_NEU, 0, HE_ICON_KREDIT, geb->id, -1, nullptr, nullptr,
                         {io_Int(debtor->slot), io_Geb(geb), io_Int(he_GetData32(a, he_kredit::PRINCIPAL)),
                          io_Int(he_GetData32(a, he_kredit::RATE)), io_Int(he_GetData32(a, he_kredit::TERM)),
                          io_Int(HE_KREDIT_ICON_GELD), io_Int(cash)});
  gs_CheckStraftat(HE_LAW_WUCHER, he_GetData32(a, he_kredit::RATE), owner, debtor->id, geb->id);
}

// The round's interest: paid in money when the borrower has it, else collected from him.
void charge(HE* a, gm_GebaeudeInst* geb, gm_Character* debtor) {
  // Worked out in double, as the percent's factor is: 10 percent of 1000 is 100, not 99.
  const float interest = float(he_GetData32(a, he_kredit::RATE) * 0.01 * he_GetData32(a, he_kredit::PRINCIPAL));
  const int32_t due = int32_t(interest);
  if (float(eval_GetCharGeld(debtor)) >= interest) {
    cm_RequestTransferGeldUnchecked(geb->id, debtor->id, sv_CurrentStadt, due);
    book(geb, due);
    return;
  }
  char text[HE_KREDIT_TEXT] = {};
  io_TextBuffer(text, sizeof text, HE_TXT_KREDIT_ZINS, {io_Int(due)});
  book(geb, collect(geb, debtor, due, text));
  if (head(owner_of(geb))) he_MessageBox(debtor->id, -1, io_TextRef(text), 0, HE_ICON_KREDIT);
}

// The term is over: the principal is collected and both sides are told.
void settle(HE* a, gm_GebaeudeInst* geb, gm_Character* debtor) {
  const int32_t principal = he_GetData32(a, he_kredit::PRINCIPAL);
  const bool short_of_money = eval_GetCharGeld(debtor) < principal;
  char text[HE_KREDIT_TEXT] = {};
  io_TextBuffer(text, sizeof text, short_of_money ? HE_TXT_KREDIT_ENDE_KNAPP : HE_TXT_KREDIT_ENDE, {io_Int(principal)});
  collect(geb, debtor, principal, text);
  he_MessageBox(debtor->id, -1, io_TextRef(text), 0, HE_ICON_KREDIT, short_of_money ? HE_SPEECH_PFAENDUNG : nullptr);
  if (const gm_Character* owner = owner_of(geb); head(owner))
    he_MessageBox(owner->id, -1, HE_TXT_KREDIT_BEGLICHEN, 0, HE_ICON_KREDIT, nullptr,
                  {io_Int(debtor->slot), io_Geb(geb), io_Int(principal)});
}

} // namespace

void he_AllocKredit(HE* a) {
  gm_GebaeudeInst* geb = lender(a);
  gm_Character* debtor = borrower(a);
  const int32_t term = he_GetData32(a, he_kredit::TERM);
  if (!geb || !debtor ||
      !sound_terms(he_GetData32(a, he_kredit::PRINCIPAL), term, he_GetData32(a, he_kredit::RATE)))
    return he_Free(a);
  a->next_run = gm_CurrentDate;
  gm_Date due = gm_CurrentDate;
  gm_AddTime(&due, 24 * term, 0, 0);
  gm_SetTimeOfDay(&due, kDueHour, 0, 0);
  he_SetDataDate(a, he_kredit::DUE, &due);
  he_SetData32(a, he_kredit::LEFT, term);
  if (deciding(a)) tell_lender(geb, debtor, a);
}

void he_RunKredit(HE* a) {
  // An ended copy ends at once, as every other copy does, whatever change it still awaits.
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    a->pending_change = -1;
    return he_End(a);
  }
  if (a->pending_change >= 0) {
    if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
    a->pending_change = -1;
  }
  if (a->phase > 0) return;
  gm_GebaeudeInst* geb = lender(a);
  gm_Character* debtor = borrower(a);
  // The house is shared state: every copy sees it gone at the same round start and ends,
  // so that no follower lives on after its deciding copy.
  if (!geb) return he_End(a);
  if (deciding(a)) {
    if (!debtor) {
      if (const gm_Character* owner = owner_of(geb))
        he_MessageBox(owner->id, -1, HE_TXT_KREDIT_OHNE_SCHULDNER, 0, HE_ICON_KREDIT, nullptr,
                      {io_Int(he_GetData32(a, he_kredit::PRINCIPAL))});
      a->pending_change = cm_RequestSetHE(255, a);
      return;
    }
    charge(a, geb, debtor);
  }
  const int32_t left = he_GetData32(a, he_kredit::LEFT) - 1;
  he_SetData32(a, he_kredit::LEFT, left);
  if (left >= 0) return;
  if (deciding(a) && geb && debtor) settle(a, geb, debtor);
  he_End(a);
}

void he_AllocGeldbote(HE* a) {
  if (!gm_FindGebaeude(he_GetData32(a, he_geldbote::GEB))) return he_Free(a);
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 24, 0, 0);
  a->next_run.minute = 0;
}

void he_RunGeldbote(HE* a) {
  const gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, he_geldbote::GEB));
  const int32_t town = he_CheckedIndex(he_GetData32(a, he_geldbote::TOWN), GM_MAX_STAEDTE);
  if (a->phase == 0 && geb && town >= 0 && gm_Staedte[town].name[0]) {
    const int32_t amount = he_GetData32(a, he_geldbote::AMOUNT);
    he_MessageBox(a->character_id, -1, HE_TXT_GELDBOTE, 0, HE_ICON_KREDIT, nullptr,
                  {io_Str(gm_Staedte[town].anzeige_name[0] ? gm_Staedte[town].anzeige_name : gm_Staedte[town].name),
                   io_Int(amount)});
    cm_RequestSellObjekt(geb->id, -1, gm_Staedte[town].waehrung, amount, sv_CurrentStadt, 0);
  }
  he_End(a);
}

void he_ActCharacterRemoved(uint16_t slot) {
  if (slot >= GM_MAX_CHARACTERS) return;
  const int32_t id = gm_Characters[slot].id;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_KREDIT)); a; a = he_fn_Handlung())
    if ((a->flags & (HE_FLAG_DECIDING | HE_FLAG_RESTRICTED)) && he_GetData32(a, he_kredit::BORROWER) == id) he_EndNow(a);
}
