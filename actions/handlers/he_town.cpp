// The town's events. Every type here is restricted or deciding: it lives or decides on the
// machine that requested it, so each of its draws comes from this machine's own stream and
// its effects travel as commands. The donation, the share offer and the siege's question sit
// in the event bar of the person they ask.
#include "actions/handlers/he_town.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "ai/amt_helpers.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/zufall.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

using namespace he_town;

// Optional listener for the lines log_line writes. It starts null, so log_line tests it before the
// call, and it gets the text after err_Log has had it.
void (*he_TownEventNote)(const char* line) = nullptr;

namespace {

constexpr int32_t kIcon = 1412;
constexpr char kForm[] = "Berufe\\Messagebox_Meisterpruefung";
constexpr int32_t kTxtSpende = 3348, kTxtAnteil = 3351, kTxtDoppelt = 3352, kTxtHalb = 3353;
constexpr int32_t kTxtGepluendert = 3354, kTxtMarodiert = 3355, kTxtFrage = 3356, kTxtVerteidigt = 3357,
                  kTxtNichtVerteidigt = 3358, kTxtAufruhr = 3359, kTxtAufruhrHalter = 3360, kTxtAufstand = 3361,
                  kTxtAufstandHalter = 3362, kTxtAbgesetzt = 3363, kTxtFest = 3365, kTxtFestGewinn = 3366,
                  kTxtFestArt = 3367;
// A value of its own beside the click ids and 0, so that a caller can tell the closed message from
// the form's buttons and from no answer.
constexpr int32_t kCloseAsked = -2;
constexpr int kKlasseWaffen = 9;
constexpr int kGroups = 6, kGroupSlots = 6;

// A draw from 0 to k - 1. For k of zero or less the result is 0 and no number is drawn, so callers
// may pass a span that has run out.
int32_t rnd(int32_t k) { return k > 0 ? rnd_LocalGet(uint32_t(k)) : 0; }
// Strictly earlier: at the very moment d the result is already false, so an action waiting for its
// start date goes ahead then.
bool before(const gm_Date& d) { return gm_CompareDate(&gm_CurrentDate, &d) < 0; }
bool human(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && (p->kind == 6 || p->kind == 7); }
bool local_player(const gm_Character* p) { return p && gm_CurrentPlayer && p->id == gm_CurrentPlayer->id; }
bool follower(const HE* a) { return (a->flags & HE_FLAG_FOLLOWER) != 0; }
gm_Character* person_of(const HE* a) { return gm_CharacterAt(a->character_slot); }
int32_t town_person() { return gm_StadtCharacter ? gm_StadtCharacter->id : -1; }

void log_line(const char* text) {
  err_Log("he_town", __LINE__, text, ERR_CH_SIM);
  if (he_TownEventNote) he_TownEventNote(text);
}

// The text sits in one static buffer that the next call overwrites, so use it at once. The
// precision in the format stops at the field's width, which allows a name that fills it without a
// terminating zero; the extra byte holds the terminator.
const char* town_name() {
  static char name[sizeof gm_Staedte[0].name + 1];
  std::snprintf(name, sizeof name, "%.*s", int(sizeof gm_Staedte[0].name), gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE].name);
  return name;
}

// The way out for actions that may sit in the event bar: the entry goes first, while the action
// still exists, and then the action is freed. After this call the pointer must not be used.
void leave(HE* a) {
  he_RemoveFromEventBar(a);
  he_Free(a);
}

// The button clicked on the entry's form this frame: 0 none, -2 the open message closed.
int32_t answer(const he_EventBarSlot* slot) {
  if (!slot) return 0;
  // The close request is used up here by setting it back to 0, so it counts for one entry and is
  // not read again by the next run.
  if (he_CloseSelectedRequest && he_EventBarSelected == slot) {
    he_CloseSelectedRequest = 0;
    return kCloseAsked;
  }
  // A click counts when its form still exists and is this entry's own; clicks on other forms leave
  // the question open.
  if (d2_ClickId != -1 && d2_GetForm(slot->form) && d2_ClickForm == slot->form) return d2_ClickId;
  return 0;
}

// Enters the bar and prints the question into window 0; the slot, null when none was had.
he_EventBarSlot* ask(HE* a, io_TextRef text, std::initializer_list<io_Arg> args, bool centre = false) {
  he_AddToEventBar(a, 0, 0, kForm, kIcon);
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  if (!slot) return nullptr;
  // The slot is returned even if its form is missing or has no window; then just the printing is
  // left out.
  if (d2_Form* f = d2_GetForm(slot->form); f && f->window_count > 0) {
    if (centre) d2_CenterForm(slot->form);
    d2_SetForm(slot->form, 0);
    io_Text(io_TextRef("$C"));
    io_Text(text, args);
  }
  return slot;
}

void tell(int32_t person_id, io_TextRef text, int32_t flags, std::initializer_list<io_Arg> args) {
  he_MessageBox(person_id, -1, text, flags, kIcon, "", std::span<const io_Arg>(args.begin(), args.size()));
}

void at_hour(HE* a, const gm_Date& day, int32_t hour, int32_t minute) {
  a->next_run = day;
  gm_SetTimeOfDay(&a->next_run, hour, minute, 0);
}
// Counts from the current date and drops the old next_run. Where a fixed rhythm matters, the code
// calls gm_AddTime on next_run itself, as the uprising does for its hourly steps.
void later(HE* a, int32_t hours, int32_t minutes = 0) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, hours, minutes, 0);
}

// Of the person's buildings that pass the test (at most 16), one at random; null none.
template <typename Test>
gm_GebaeudeInst* one_of(const gm_Character* p, Test test) {
  // The list takes the first 16 matches in table order, and each of them is equally likely. With
  // no match the draw is skipped, as there would be nothing to index.
  gm_GebaeudeInst* list[16];
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && n < 16; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->prototype != 0 && g->besitzer == p->slot && test(g)) list[n++] = g;
  }
  return n ? list[rnd(n)] : nullptr;
}

} // namespace

// ---- 66: the random event ----

void he_AllocRandomEvent(HE* a) {
  a->next_run = gm_CurrentDate;
  const int32_t hour = gm_CurrentDate.hour;
  // Picks a time in the rest of the day: at 8 o'clock rnd(13) adds 0 to 12, giving an hour from 8
  // to 20. From 21 on the span is zero or less, rnd gives 0 and the hour stays. Minutes run from 0
  // to 58.
  gm_SetTimeOfDay(&a->next_run, hour + rnd(21 - hour), rnd(59), 0);
}

void he_RunRandomEvent(HE* a) {
  // An action marked as gone is freed without its event taking place.
  if (a->phase != HE_PHASE_GONE) {
    const int result = zufall_RunEvent(he_GetTypeData(a));
    char line[96];
    std::snprintf(line, sizeof line, "random event %d run: %d", int(zufall_ReadRecord(a->data).slot), result);
    log_line(line);
  }
  he_Free(a);
}

// ---- 81: robber knights; 82: the town's gossip ----

void he_AllocEvtRaubritter(HE* a) { later(a, 24); }

void he_RunEvtRaubritter(HE* a) {
  char line[64];
  // The first data byte holds the rounds left and each run takes one off. With 2 stored, the runs
  // leave 1, then 0, and the third run falls through to the end below. A gone action skips the
  // countdown, whatever is left of it.
  if (a->phase == 0 && a->data[0] > 0) {
    --a->data[0];
    std::snprintf(line, sizeof line, "robber knights (%c): %d rounds left", char(a->data[1]), int(a->data[0]));
    log_line(line);
    return;
  }
  if (a->phase == 0 || a->phase == HE_PHASE_GONE) {
    log_line("the robber knights are gone");
    he_End(a);
  }
}

void he_AllocEvtKommentare(HE* a) {
  later(a, 24);
  he_SetData32(a, 4, he_GetData32(a, 0) + 1);
}

void he_RunEvtKommentare(HE* a) {
  if (a->phase == 0 || a->phase == HE_PHASE_GONE) {
    log_line("the day's gossip ends");
    he_End(a);
  }
}

// ---- 83: the town fest ----

void he_AllocEvtStadtfest(HE* a) {
  he_SetData32(a, FEST_MARK, -1);
  a->next_run = a->start_date;
  // The fest takes place 2 to 5 hours after the start date, not after the time of this call.
  gm_AddTime(&a->next_run, 2 + rnd(4), 0, 0);
  a->phase = 0;
}

void he_RunEvtStadtfest(HE* a) {
  if (a->phase == HE_PHASE_GONE) return he_End(a);
  // Drawn once before the loop, so everyone is told of the same sort of fest.
  const int32_t kind = kTxtFestArt + rnd(3);
  int32_t guests = 0, paid = 0;
  for (gm_Character& c : gm_Characters) {
    // Kinds 0, 5 and 6 attend, if active is at least 2. Kind 7 is left out, although human() would
    // accept it.
    if (c.slot == GM_SLOT_NONE || c.active < 2 || (c.kind != 0 && c.kind != 5 && c.kind != 6)) continue;
    int32_t id = -1;
    amt_FindTargetGebaeude(&c, 4, 0x400080, 0.0f, 0.0f, &id);
    // Without a building found the person still counts as a guest and hears of the fest, but earns
    // nothing.
    gm_GebaeudeInst* g = id >= 0 ? gm_FindGebaeude(id) : nullptr;
    if (human(&c)) tell(c.id, io_TextRef(kTxtFest), HE_BOX_HISTORY, {io_Str(town_name()), io_Id(kind)});
    ++guests;
    if (!g) continue;
    // Between 2 and 5 per cent of the person's fortune, drawn for each one: 5000 gives 50 times 2
    // to 5, so 100 to 250.
    const int32_t m = (eval_GetVermoegen(&c) / 100) * (2 + rnd(4));
    // The transfer calls name the receiver first and the payer second; -1 stands where no person
    // pays.
    cm_RequestTransferGeldUnchecked(c.id, -1, sv_CurrentStadt, m);
    paid += m;
    if (human(&c)) tell(c.id, io_TextRef(kTxtFestGewinn), 0, {io_Geb(g), io_Int(m)});
  }
  char line[96];
  std::snprintf(line, sizeof line, "town fest: %d persons, earnings %d", int(guests), int(paid));
  log_line(line);
  he_End(a);
}

// ---- 84: the call for donations ----

void he_AllocEvtSpende(HE* a) { a->next_run = a->start_date; }

void he_RunEvtSpende(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return leave(a);
  if (before(a->start_date)) return;
  gm_Character* p = person_of(a);
  if (!p) return leave(a);
  // Three per cent, with the fraction dropped: a fortune of 10000 gives 300.
  const int32_t amount = int32_t(double(eval_GetVermoegen(p)) * 0.03);
  if (a->phase == 0) {
    // The phase moves on once the question is in the bar. If no slot was to be had it stays 0 and
    // the next run tries again.
    if (!he_EventBarSlotOf(a) && ask(a, io_TextRef(kTxtSpende), {io_Int(p->slot), io_Int(amount)})) a->phase = 1;
    return;
  }
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  // The entry has left the bar without an answer, so phase 0 puts the question again.
  if (!slot) {
    a->phase = 0;
    return;
  }
  const int32_t id = answer(slot);
  char line[96];
  // Giving pays the town's person and raises the favour by 8, refusing costs 6. Any other value, 0
  // among them, leaves the question standing for the next run.
  if (id == HE_CLICK_CONFIRM) {
    cm_RequestTransferGeld(town_person(), p->id, sv_CurrentStadt, amount);
    eval_ChangeGunstAlle(p, 8);
    std::snprintf(line, sizeof line, "donation: %d gives %d, favour +8", int(p->id), int(amount));
  } else if (id == HE_CLICK_CLOSE) {
    eval_ChangeGunstAlle(p, -6);
    std::snprintf(line, sizeof line, "donation: %d refuses, favour -6", int(p->id));
  } else {
    return;
  }
  log_line(line);
  leave(a);
}

// ---- 85: the share offer; 86: the share ----

void he_AllocEvtBeteiligungMsg(HE* a) {
  a->next_run = a->start_date;
  // For the offer next_run is the deadline, not the time of the first question: an offer starting
  // at 9 o'clock lapses at 12.
  gm_AddTime(&a->next_run, 3, 0, 0);
}

void he_RunEvtBeteiligungMsg(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return leave(a);
  if (before(a->start_date)) return;
  gm_Character* p = person_of(a);
  if (!p) return leave(a);
  if (a->phase == 0) {
    const int32_t price = int32_t(double(eval_GetVermoegen(p)) * 0.05);
    // The price is kept in the action, so the click in a later run charges the sum the question
    // showed.
    he_SetData32(a, PRICE, price);
    // Unlike the donation, an offer that finds no place in the bar is given up. It has no entry to
    // remove, so he_Free is enough.
    if (!he_EventBarSlotOf(a) && !ask(a, io_TextRef(kTxtAnteil), {io_Int(p->slot), io_Int(price)})) {
      he_Free(a);
      return;
    }
    a->phase = 1;
    return;
  }
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  // Tested before the answer is read, so a click at or after the deadline no longer buys the
  // share.
  if (!before(a->next_run)) return leave(a);
  if (!slot) {
    a->phase = 0;
    return;
  }
  const int32_t id = answer(slot);
  if (id == HE_CLICK_CONFIRM) {
    const int32_t price = he_GetData32(a, PRICE);
    cm_RequestTransferGeldUnchecked(town_person(), p->id, sv_CurrentStadt, price);
    // The stake is requested here, while the payout belongs to a second action that carries the
    // price and the countdown in its data. Both types must therefore agree on the offsets WAIT and
    // PRICE.
    HE_request r = he_NewRequest(HE_EVT_BETEILIGUNG, p->id, HE_FLAG_RESTRICTED | HE_FLAG_ROUND);
    r.owner = -1;
    r.data[WAIT] = 4;
    std::memcpy(r.data + PRICE, &price, 4);
    cm_RequestAllocHE(&r);
    char line[96];
    std::snprintf(line, sizeof line, "share: %d invests %d", int(p->id), int(price));
    log_line(line);
  } else if (id != HE_CLICK_CLOSE) {
    return;
  }
  leave(a);
}

void he_AllocEvtBeteiligung(HE* a) { later(a, 24); }

void he_RunEvtBeteiligung(HE* a) {
  if (a->phase == HE_PHASE_GONE) return he_End(a);
  if (a->phase != 0) return;
  // The offer stores 4, so four runs count down to 0 and the fifth settles the share.
  if (a->data[WAIT] > 0) {
    --a->data[WAIT];
    return;
  }
  gm_Character* p = person_of(a);
  if (!p) return he_End(a);
  const int32_t amount = he_GetData32(a, PRICE);
  // The chance of doubling is one in four with a first talent of 0 (64 of 256 draws) and grows by
  // half a draw per point: a value of 100 gives 114 of 256, about 45 per cent.
  const bool doubled = double(rnd(256)) < 64.0 + 0.5 * p->talente[0];
  // The payout includes the stake: 1000 comes back as 2000 or as 500. Doubling is done in 64 bits
  // and capped, since twice a large stake would not fit into 32.
  const int32_t back = doubled ? int32_t(std::min<int64_t>(int64_t(amount) * 2, INT32_MAX)) : int32_t(amount * 0.5);
  cm_RequestTransferGeld(p->id, -1, sv_CurrentStadt, back);
  tell(p->id, io_TextRef(doubled ? kTxtDoppelt : kTxtHalb), 0, {io_Int(back)});
  char line[96];
  std::snprintf(line, sizeof line, "share of %d pays %d", int(p->id), int(back));
  log_line(line);
  he_End(a);
}

// ---- 87, 88: the mercenaries ----

void he_AllocEvtSoeldnerPluendern(HE* a) {
  a->next_run = a->start_date;
  // One draw in two lets the event stand; otherwise the action is freed here and must not be
  // touched again. Type 88 allocates through this function too and so has the same chance.
  if (rnd(2) == 0) return;
  char line[96];
  std::snprintf(line, sizeof line, "the mercenaries pass by %d", int(a->character_id));
  log_line(line);
  he_Free(a);
}

void he_RunEvtSoeldnerPluendern(HE* a) {
  if (a->phase == HE_PHASE_GONE) return he_End(a);
  if (a->phase != 0) return;
  gm_Character* p = person_of(a);
  gm_GebaeudeInst* g = p ? one_of(p, [](const gm_GebaeudeInst* b) {
    return gm_GetGebaeudeArt(b->prototype) == 1 || gm_GebKlasse(b) == kKlasseWaffen;
  }) : nullptr;
  if (!g) return he_End(a);
  // The goods store is preferred and the general store is the fallback. With neither, the loop
  // below has nothing to walk, the loss stays 0 and the player gets no message.
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(g), GM_GOODS_STORE);
  if (!store) store = gm_FindInTree(gm_FirstObjekt(g), GM_GENERAL_STORE);
  double loss = 0;
  for (gm_ObjektInst* o = store ? gm_Children(store) : nullptr; o; o = gm_Next(o)) {
    const int32_t stock = eval_GetLagerBestand(store, o);
    if (stock <= 0) continue;
    // A quarter of each good, rounded down, but at least one piece: 10 in stock lose 2, and 3 lose
    // 1.
    const int32_t taken = std::max(1, int32_t(stock * 0.25));
    cm_RequestSellObjekt(-1, store->id, o->prototype, taken, sv_CurrentStadt, 0);
    loss += double(eval_GetMarktPreis(o->prototype, sv_CurrentStadt)) * taken;
    char line[96];
    std::snprintf(line, sizeof line, "mercenaries take %d of good %d from %d", int(taken), int(o->prototype),
                  int(g->id));
    log_line(line);
  }
  // The sum is kept as a double because many goods may exceed 32 bits. The cap is the largest
  // float below 2^31, so the conversion stays in range.
  const int32_t total = int32_t(std::min(loss, 2147483520.0));
  char line[96];
  std::snprintf(line, sizeof line, "mercenaries plunder %d of %d: loss %d", int(g->id), int(p->id), int(total));
  log_line(line);
  // The message box goes up just on the machine of the person hit, and just when something of
  // value was taken.
  if (local_player(p) && total > 0)
    he_MessageBoxQuickjump(p->id, -1, io_TextRef(kTxtGepluendert), 0, kIcon, g->id, -1, nullptr, nullptr,
                           {io_Geb(g), io_Int(total)});
  he_End(a);
}

void he_AllocEvtSoeldnerMarodieren(HE* a) { he_AllocEvtSoeldnerPluendern(a); }

void he_RunEvtSoeldnerMarodieren(HE* a) {
  if (a->phase == HE_PHASE_GONE) return he_End(a);
  if (a->phase != 0) return;
  gm_Character* p = person_of(a);
  gm_GebaeudeInst* g =
      p ? one_of(p, [](const gm_GebaeudeInst* b) { return gm_GetGebaeudeArt(b->prototype) == 6; }) : nullptr;
  if (g) {
    eval_ChangeGebZustand(g, -50);
    char line[96];
    std::snprintf(line, sizeof line, "mercenaries maraud at %d: condition -50", int(g->id));
    log_line(line);
    if (local_player(p))
      he_MessageBoxQuickjump(p->id, -1, io_TextRef(kTxtMarodiert), 0, kIcon, g->id, -1, nullptr, nullptr,
                             {io_Geb(g)});
  }
  he_End(a);
}

// ---- 125: the uprising and the riot ----

void he_AllocType125(HE* a) {
  // A shuffle of the numbers 1 to 6: each place from the last down swaps with one at or before it.
  // Phases 0 to 5 then read one entry each, so every group comes up exactly once, in random order.
  int32_t groups[kGroups];
  for (int i = 0; i < kGroups; ++i) groups[i] = i + 1;
  for (int i = kGroups - 1; i > 0; --i) std::swap(groups[i], groups[rnd(i + 1)]);
  for (int i = 0; i < kGroups; ++i) he_SetData32(a, GROUPS + 4 * i, groups[i]);
  at_hour(a, gm_CurrentDate, 9, 0);
  // Phase 12 is the announcement and lies outside the group phases, so the run must test for it
  // before its range check, which would end the action.
  a->phase = 12;
}

void he_RunType125(HE* a) {
  const bool uprising = he_GetData32(a, UPRISING) != 0;
  if (a->phase == 12) {
    for (const gm_Character& c : gm_Characters)
      if (human(&c)) tell(c.id, io_TextRef(uprising ? kTxtAufstand : kTxtAufruhr), HE_BOX_HISTORY, {io_Str(town_name())});
    a->phase = 0;
    // An hour's grace after the news. With the announcement at 9 o'clock the groups follow hourly
    // from 10 to 15, and the run at 16 finds phase 6 and ends.
    gm_AddTime(&a->next_run, 1, 0, 0);
    return;
  }
  if (a->phase < 0 || a->phase >= kGroups) return he_End(a);
  amt_Slot slots[kGroupSlots];
  const int n = amt_ListGruppe(he_GetData32(a, GROUPS + 4 * a->phase), kGroupSlots, slots);
  for (int i = 0; i < n; ++i) {
    gm_Character* holder = gm_FindCharacter(slots[i].inhaber);
    amt_AmtTyp type;
    // Skips seats without a living holder or with an unknown type. The range test comes before
    // amt_GetAmtTyp, and type is read below only after that call succeeded.
    if (!holder || holder->slot == GM_SLOT_NONE || slots[i].typ < 1 || slots[i].typ >= AMT_TYPES ||
        !amt_GetAmtTyp(slots[i].typ, &type))
      continue;
    const int32_t level = type.level;
    bool removed = false;
    // Offices of level 6 or 9 are lost in two cases out of three, and in an uprising alone; a riot
    // leaves every office filled.
    if (uprising && (level == 9 || level == 6) && rnd(3) != 0) {
      amt_RequestAmtChange(slots[i].index, nullptr, nullptr, AMT_GESCHLOSSEN, 255);
      removed = true;
      char line[96];
      std::snprintf(line, sizeof line, "uprising: %d loses office %d", int(holder->id), int(slots[i].typ));
      log_line(line);
    }
    // Stands after the removal on purpose of order: a holder of kind 3 can lose his office but has
    // no favour changed.
    if (holder->kind == 3) continue;
    int32_t affected = 0;
    for (const gm_Character& w : gm_Characters) {
      if (w.slot == GM_SLOT_NONE || &w == holder) continue;
      const gm_GebaeudeInst* work = gm_GetArbeitsplatz(&w);
      // The workers concerned are those whose workplace the holder runs, whether or not he owns
      // it.
      if (!work || work->betreiber != holder->slot) continue;
      // The loss is 3 times the level plus a draw below that same number: level 6 costs 18 to 35,
      // drawn anew for each worker.
      cm_RequestChangeGunst(holder->id, w.id, -(3 * level + rnd(3 * level)), 1);
      ++affected;
    }
    if (affected) {
      char line[96];
      std::snprintf(line, sizeof line, "%s: %d workers turn against %d", uprising ? "uprising" : "riot", int(affected),
                    int(holder->id));
      log_line(line);
    }
    if (affected == 0 || !human(holder)) continue;
    if (!uprising) {
      tell(holder->id, io_TextRef(kTxtAufruhrHalter), HE_BOX_BIG, {io_Int(holder->slot)});
    } else if (removed) {
      // The text id is a base chosen by the holder's sex plus the office type, so both name tables
      // must follow the order of the types.
      const int32_t name = (holder->sex != 0 ? AMT_TXT_NAME_FRAU : AMT_TXT_NAME) + slots[i].typ;
      tell(holder->id, io_TextRef(kTxtAbgesetzt), HE_BOX_BIG, {io_Int(holder->slot), io_Id(name)});
    } else {
      tell(holder->id, io_TextRef(kTxtAufstandHalter), HE_BOX_BIG, {io_Int(holder->slot)});
    }
  }
  ++a->phase;
  gm_AddTime(&a->next_run, 1, 0, 0);
}

// ---- 127: the call to defend the town; 126: its question ----

void he_AllocType127(HE* a) {
  a->phase = 0;
  // Between 9:00 and 11:45, on a quarter of an hour.
  at_hour(a, gm_CurrentDate, 9 + rnd(3), 15 * rnd(4));
  // Starts as a refusal: if the question is never answered, the verdict finds 0 and the head
  // counts as having stayed away.
  he_SetData32(a, ACCEPTED, 0);
}

void he_RunType127(HE* a) {
  gm_Character* head = gm_FindCharacter(he_GetData32(a, ASKED));
  if (a->phase == 0 && head) {
    HE_request r = he_NewRequest(HE_EVT_BELAGERUNG_FRAGE, head->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
    r.owner = -1;
    const int32_t serial = a->serial;
    std::memcpy(r.data + ASKED, &head->id, 4);
    // The question gets this action's serial, not its address, and looks the call up by it when
    // the answer comes.
    std::memcpy(r.data + CALLER, &serial, 4);
    gm_Date until = gm_CurrentDate;
    gm_AddTime(&until, 2, 0, 0);
    std::memcpy(r.data + 8, &until, sizeof until);
    cm_RequestAllocHE(&r);
    a->phase = 1;
    // The question lapses after 2 hours and the verdict comes after 8, so the answer is settled by
    // then: asked at 9:30, closed at 11:30, judged at 17:30.
    later(a, 8);
    return;
  }
  if (a->phase == 1 && head) {
    char line[96];
    if (he_GetData32(a, ACCEPTED) != 0) {
      float t = gm_GetTalent(head, 3);
      // Written as a negated comparison so that a talent that is not a number also ends up at 0.1.
      if (!(t > 0.1f)) t = 0.1f;
      const float vitality = std::trunc(ew_GetVitalitaet(head));
      // A higher talent means less harm and more money. With talent 0.5, vitality 40 and a fortune
      // of 10000, the loss is 0.5 * 0.5 * 40 = 10 and the reward 10000 * 0.5 * 0.06 = 300.
      const int32_t loss = int32_t((1.0f - t) * 0.5f * vitality);
      ew_ChangeVitalitaet(head->slot, -float(loss));
      const int32_t m = int32_t(double(eval_GetVermoegen(head)) * t * 0.06);
      cm_RequestTransferGeldUnchecked(head->id, -1, sv_CurrentStadt, m);
      tell(head->id, io_TextRef(kTxtVerteidigt), HE_BOX_HISTORY, {io_Int(m)});
      std::snprintf(line, sizeof line, "siege: %d defends, vitality -%d, money +%d", int(head->id), int(loss), int(m));
    } else {
      tell(head->id, io_TextRef(kTxtNichtVerteidigt), HE_BOX_HISTORY, {});
      std::snprintf(line, sizeof line, "siege: %d stays away", int(head->id));
    }
    log_line(line);
  }
  he_End(a);
}

void he_AllocType126(HE* a) {
  later(a, 2);
  a->phase = 0;
}

void he_RunType126(HE* a) {
  if (a->phase < 0) return leave(a);
  gm_Character* head = gm_FindCharacter(he_GetData32(a, ASKED));
  // Past the deadline set at allocation the question goes without writing anything, which leaves
  // the call at its refusal.
  if (!head || gm_CompareDate(&gm_CurrentDate, &a->next_run) > 0) return leave(a);
  if (a->phase == 0) {
    if (he_EventBarSlotOf(a) || ask(a, io_TextRef(kTxtFrage), {io_Str(town_name()), io_Int(head->slot)}, true))
      a->phase = 1;
    return;
  }
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  if (!slot) {
    a->phase = 0;
    return;
  }
  const int32_t id = answer(slot);
  if (id == HE_CLICK_CONFIRM) {
    HE* call = he_FindSerial(he_GetData32(a, CALLER));
    // The call may have ended meanwhile, so type and person are checked before the acceptance is
    // written straight into its data.
    if (call && call->type == HE_EVT_BELAGERUNG && call->character_slot == head->slot) he_SetData32(call, ACCEPTED, 1);
  } else if (id != HE_CLICK_CLOSE && id != kCloseAsked) {
    return;
  }
  leave(a);
}

// ---- 128: the corporation seats left vacant ----

void he_AllocType128(HE* a) {
  if (follower(a)) return;
  a->next_run = a->start_date;
  he_SendPhase(a, 0);
}

void he_RunType128(HE* a) {
  // Stands before the follower test so that every copy ends itself. With 3 days stored, the
  // deciding copy's runs leave 2, 1 and 0, and the fourth run ends the vacancy.
  if (a->phase < 0 || he_GetData32(a, DAYS) <= 0) {
    log_line("the corporation seats may be filled again");
    return he_End(a);
  }
  if (follower(a)) return;
  he_SetData32(a, DAYS, he_GetData32(a, DAYS) - 1);
  char line[64];
  std::snprintf(line, sizeof line, "the corporation seats lie vacant: %d days left", int(he_GetData32(a, DAYS)));
  log_line(line);
  later(a, 24);
  he_SendPhase(a, 0);
}

// True as long as an action of type 128 with a phase of 0 or more is in the table; a negative
// phase no longer blocks the seats.
bool he_ZunftSitzeBrach() {
  for (int i = 0; i < HE_MAX; ++i)
    if (he_Table[i].type == HE_EVT_SITZE_BRACH && he_Table[i].phase >= 0) return true;
  return false;
}

// ---- 129: the change of faith ----

int32_t he_GlaubenswechselAnzahl(int32_t persons, int32_t days) {
  if (persons <= 0) return 0;
  // The day's share is the root of persons plus days, cut to a whole number and capped at the
  // persons left: 30 persons and 6 days give 6, while 1 person and 8 days give 1, not 3. For one
  // person or more it is at least 1, so each day makes progress.
  const double root = std::sqrt(double(persons) + double(std::max(days, 0)));
  return int32_t(std::min(double(persons), root));
}

void he_AllocType129(HE* a) {
  if (follower(a)) return;
  a->next_run = a->start_date;
  he_SendPhase(a, 0);
}

void he_RunType129(HE* a) {
  const int32_t persons = he_GetData32(a, PERSONS), days = he_GetData32(a, FAITH_DAYS);
  if (a->phase < 0 || days <= 0 || persons <= 0) return he_End(a);
  if (follower(a)) return;
  const uint8_t from = a->data[FAITH] ? 1 : 0;
  const int32_t n = he_GlaubenswechselAnzahl(persons, days);
  int32_t done = 0;
  // A random start with wrap-around visits each slot at most once and keeps the low slots from
  // being converted first every day.
  const int32_t start = rnd(GM_MAX_CHARACTERS);
  for (int32_t i = 0; i < GM_MAX_CHARACTERS && done < n; ++i) {
    gm_Character& c = gm_Characters[(start + i) % GM_MAX_CHARACTERS];
    uint8_t faith;
    // Read by the same byte offset that the delta packet below writes, so both must change
    // together.
    std::memcpy(&faith, reinterpret_cast<const uint8_t*>(&c) + GM_CHR_FAITH, 1);
    if (c.slot == GM_SLOT_NONE || c.kind > 4 || faith != from) continue;
    // A person whose packet cannot be opened is passed over and not counted, and the search goes
    // on for another.
    if (!cm_BeginDeltaPacket(&c, c.id)) continue;
    cm_AddValue(1, 1, int(GM_CHR_FAITH), 1 - from);
    cm_SendValuePacket();
    ++done;
  }
  char line[96];
  std::snprintf(line, sizeof line, "change of faith: %d of %d converted, %d days left", int(done), int(persons),
                int(days - 1));
  log_line(line);
  // With the day's share reached, both counts go down: 30 persons and 6 days become 24 and 5, for
  // which the next share is 5. If the whole table held too few fitting persons, the counts stay
  // and phase 255 goes out after five minutes instead of another day.
  if (done >= n) {
    he_SetData32(a, FAITH_DAYS, days - 1);
    he_SetData32(a, PERSONS, persons - n);
    later(a, 24);
    he_SendPhase(a, 0);
  } else {
    later(a, 0, 5);
    he_SendPhase(a, 255);
  }
}
