// The feast and its invitations. The feast decides on its deciding copy alone: the outcome
// (favour and cost) is the computer's feast calculation, sent by command; the verdicts'
// wordings are this machine's draws. An invitation lives on the guest's machine: a human
// guest answers in his event bar, a computer guest or one who stays silent for a day is
// answered by the computer's choice. A decline clears the guest's entry on the feast object
// by one field-change packet.
#include "actions/handlers/he_fest.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_zustand.h"
#include "ai/ai_antworten.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "units/d2.v1/d2_form.h"

namespace {

// Plays out a feast through two kinds of action that meet in the feast object's guest list. An
// invitation ends in accept, which leaves the list as it is, or in decline, which puts -1 in the
// guest's place. The feast waits for its evening, takes whatever guests the list still holds, has
// the result calculated and writes to a human host. Both look the feast object up again when they
// run, because the home or the feast may be gone by then.
constexpr int32_t kIcon = 1412;
constexpr char kForm[] = "Berufe\\Messagebox_Meisterpruefung";
constexpr char kSpeech[] = "_NACHRICHTEN_HS_28";
constexpr int kWertungen = 3; // wordings of one verdict

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool follower(const HE* a) { return (a->flags & HE_FLAG_FOLLOWER) != 0; }
bool ended(const HE* a) { return a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE; }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
// False at the exact moment of d, so what is due now is no longer held back.
bool before(const gm_Date& d) { return gm_CompareDate(&gm_CurrentDate, &d) < 0; }

void leave(HE* a) {
  he_RemoveFromEventBar(a);
  he_Free(a);
}

void end_now(HE* a) {
  a->next_run = gm_CurrentDate;
  he_SendPhase(a, 255);
}

int32_t gast_at(const gm_ObjektInst* fest, int i) {
  return gm_GetInt32(fest->class_data, HE_FEST_GAST + 4 * i);
}

// The guest's place on the list, -1 when he is not on it.
int place_of(const gm_ObjektInst* fest, const gm_Character* guest) {
  // A null guest ends the loop before its first step and gives -1, the same answer as for a guest
  // not listed.
  for (int i = 0; guest && i < HE_FEST_GAESTE; ++i)
    if (gast_at(fest, i) == guest->id) return i;
  return -1;
}

void tell_host(const gm_Character* host, int32_t text, const gm_Character* guest) {
  if (human(host)) he_MessageBox(host->id, -1, io_TextRef(text), 0, kIcon, nullptr, {io_Int(guest->slot)});
}

void accept(gm_Character* host, gm_ObjektInst* fest, const gm_Character* guest) {
  // The list needs no change, since a guest counts as coming until he declines. One who is no
  // longer on it causes no message.
  if (place_of(fest, guest) >= 0) tell_host(host, HE_TXT_FEST_ZUSAGE, guest);
}

void decline(gm_Character* host, gm_ObjektInst* fest, const gm_Character* guest) {
  const int i = place_of(fest, guest);
  if (i < 0) return;
  // The change is made in a copy and sent from there; the object itself is not written here, so
  // this machine gets the new value by the command like the others. For place 2 the packet covers
  // bytes 8 to 11 of the class data.
  gm_ObjektInst changed = *fest;
  gm_SetInt32(changed.class_data, HE_FEST_GAST + 4 * i, -1);
  if (cm_BeginDeltaPacket(fest, fest->id)) {
    const int at = int(offsetof(gm_ObjektInst, class_data)) + HE_FEST_GAST + 4 * i;
    cm_AddDelta(4, 1, at, reinterpret_cast<const uint8_t*>(&changed) + at);
    cm_SendDeltaPacket();
  }
  tell_host(host, HE_TXT_FEST_ABSAGE, guest);
}

// The feast evening: the calculation with the guests still there, and the host's message.
void hold(HE* a, gm_ObjektInst* fest) {
  gm_Character* host = gm_CharacterAt(a->character_slot);
  ai_Fest f{};
  f.gastgeber = host ? host->id : -1;
  f.essen = fest->class_data[HE_FEST_ESSEN];
  f.trinken = fest->class_data[HE_FEST_TRINKEN];
  gm_Character* guests[HE_FEST_GAESTE];
  // Closes the gaps in the list: with places 0 and 2 taken, anzahl becomes 2 and the guests stand
  // at 0 and 1. guests and gaeste are filled in step, so the index of a rating also finds its
  // person.
  for (int i = 0; i < HE_FEST_GAESTE; ++i)
    if (gm_Character* p = gm_FindCharacter(gast_at(fest, i))) {
      guests[f.anzahl] = p;
      f.gaeste[f.anzahl++] = p->id;
    }
  // The calculation comes first because it must run for a computer host too; just the message is
  // left out for him.
  if (ai_CalcFest(&f, 1) != 0 || !human(host)) return;
  char text[CM_HE_TEXT_MAX];
  io_TextBuffer(text, int32_t(sizeof text), HE_TXT_FEST_KOSTEN, {io_Int(f.kosten)});
  for (int i = 0; i < f.anzahl; ++i) {
    // Shifts the rating so that -2 becomes 0. A rating of -1 gives 1, and its wordings are 5026 +
    // 3 * 1 + 0 to 2, that is 5029 to 5031.
    const int32_t result = f.wertung[i] + 2;
    const int32_t verdict = HE_TXT_FEST_URTEIL + kWertungen * result + int32_t(rnd_LocalGet(kWertungen));
    // Each guest's line is written over the end of the text so far, with the room still left as
    // its limit.
    const size_t used = strnlen(text, sizeof text);
    io_TextBuffer(text + used, int32_t(sizeof text - used), HE_TXT_FEST_GAST, {io_Int(guests[i]->slot), io_Id(verdict)});
  }
  he_MessageBox(host->id, -1, io_TextRef(text), HE_BOX_HISTORY, kIcon, "");
}

void show(HE* a, he_EventBarSlot* slot, gm_GebaeudeInst* home, const gm_Character* host, const gm_Character* guest) {
  d2_Form* f = d2_GetForm(slot->form);
  if (!f || f->window_count <= 0) return;
  const gm_Date date = he_GetDataDate(a, HE_FEST_DATUM);
  d2_SetForm(slot->form, 0);
  io_Text(io_TextRef(HE_TXT_FEST_EINLADUNG), {io_Int(host->slot), io_Int(guest->slot), io_Dat(&date), io_Geb(home),
                                              io_Int(host->slot), io_Int(guest->slot)});
}

} // namespace

gm_ObjektInst* he_FestObjekt(gm_GebaeudeInst* home) {
  return home ? gm_FindInListe(gm_FirstObjekt(home), HE_PROT_FEST) : nullptr;
}

// ---- 55: the feast ----

void he_AllocFest(HE* a) {
  a->phase = 0;
  if (follower(a)) return;
  // A day on and then set to 20:00: ordered at 9:00 or at 23:00, the feast is held at 20:00 of the
  // following day. Follower copies have returned before this and set no date of their own.
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 24, 0, 0);
  gm_SetTimeOfDay(&a->next_run, 20, 0, 0);
  he_SendPhase(a, 0);
}

void he_RunFest(HE* a) {
  if (ended(a)) return he_End(a);
  if (!deciding(a)) return;
  // A change sent earlier must be settled first, or the feast would be calculated and ended while
  // it is still under way.
  if (a->pending_change != -1) {
    if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
    a->pending_change = -1;
  }
  gm_ObjektInst* fest = he_FestObjekt(gm_FindGebaeude(a->owner));
  if (fest && a->phase == 0) hold(a, fest);
  // Reached with or without a feast object, so one evening is the end of the action in both cases.
  end_now(a);
}

// ---- 54: the invitation ----

void he_AllocFestMsg(HE* a) {
  a->phase = HE_FEST_NEU;
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 2, 0, 0);
}

void he_RunFestMsg(HE* a) {
  if (ended(a)) return leave(a);
  gm_GebaeudeInst* home = gm_FindGebaeude(a->owner);
  gm_ObjektInst* fest = he_FestObjekt(home);
  // The host is whoever owns the home at this run, not a person stored with the invitation.
  gm_Character* host = home ? gm_CharacterAt(home->besitzer) : nullptr;
  gm_Character* guest = gm_CharacterAt(a->character_slot);
  if (!fest || !host || !guest) return leave(a);
  // A computer guest skips the event bar on any run and goes straight to the choice at the end.
  if (!human(guest)) a->phase = HE_FEST_ENTSCHEIDEN;
  if (a->phase == HE_FEST_NEU) {
    if (before(a->next_run)) return;
    he_AddToEventBar(a, 0, 0, kForm, kIcon);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) return he_Free(a);
    show(a, slot, home, host, guest);
    // next_run changes its meaning here: until now the moment to show the invitation, from now on
    // the deadline for the answer, 24 hours away.
    a->start_date = a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 24, 0, 0);
    gm_Hook.snd_QueueSpeech(0, nullptr, kSpeech, 0, 0);
    a->phase = HE_FEST_GEZEIGT;
    return;
  }
  if (a->phase == HE_FEST_GEZEIGT) {
    // The deadline is tested before the click, so an answer after 24 hours no longer counts. The
    // computer's choice is then made on the next run.
    if (!before(a->next_run)) {
      he_RemoveFromEventBar(a);
      a->phase = HE_FEST_ENTSCHEIDEN;
      return;
    }
    const int32_t id = he_EventBarAnswer(he_EventBarSlotOf(a));
    if (id == HE_CLICK_CONFIRM) accept(host, fest, guest);
    else if (id == HE_CLICK_CLOSE) decline(host, fest, guest);
    else return;
    return leave(a);
  }
  if (ai_FestEinladungAnnehmen(guest, host) == 1) accept(host, fest, guest);
  else decline(host, fest, guest);
  leave(a);
}
