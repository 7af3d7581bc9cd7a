// What an owner decides for a building: its upgrade to the next building model (30), a room
// added (31), its demolition (32) and the answer to another player's offer to buy it (33).
// Works that take time carry a bit of the building's flag word while they run. The offer
// is an event-bar action on the owner's machine: a head answers in the bar, a computer
// owner decides after a while by the building's value, his favour and a factor.
#include <cstddef>
#include <cstring>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

namespace {

// Carries out an owner's decisions about a building in two steps: an Alloc function checks the
// building, requests its flag bit and sets a date, and the matching Run function requests the
// change and has the bit cleared. Commands do the work on buildings, persons and money, so the
// order in which they are sent matters. Room and demolition need two working phases, one to send
// requests and one to go on after a wait. The purchase offer depends on the owner: a head is asked
// in the event bar, while for others he_KaufangebotAnnehmen compares price and value.
constexpr int kGebFlag = int(offsetof(gm_GebaeudeInst, status));
constexpr uint8_t kKlasseWohnsitz = 2;

bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// mask names the bits to touch and set their new values: set 0 clears the masked bits, and a mask
// wider than set clears the rest in the same command. A null building is ignored, which the
// callers rely on when the building has vanished.
void bits(const gm_GebaeudeInst* geb, uint16_t set, uint16_t mask) {
  if (geb) cm_RequestSetBits(geb->id, kGebFlag, 2, set, mask);
}

gm_GebaeudeInst* building(const HE* a) { return gm_FindGebaeude(he_GetData32(a, he_gakt::BUILDING)); }

void end(HE* a) {
  he_LogWorkEnd(a);
  he_Free(a);
}

// Every head other than the one left out.
template <typename Tell>
void each_head_but(const gm_Character* but, Tell tell) {
  // Left out by address, so a null but leaves out nobody.
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && head(&c) && &c != but) tell(c);
}

} // namespace

// ---- type 30: the upgrade to the next building model ----

void he_AllocGebUpgraden(HE* a) {
  a->start_date = a->next_run = gm_CurrentDate;
  gm_GebaeudeInst* geb = building(a);
  if (!geb) {
    he_Free(a);
    return;
  }
  // The work lasts the difference between the two models' building times, but at least a day: 5
  // days against 3 gives 48 hours, equal times give 24.
  const int32_t days = gm_GebBauzeit(geb->prototype + 1) - gm_GebBauzeit(geb->prototype);
  gm_AddTime(&a->next_run, days > 0 ? 24 * days : 24, 0, 0);
  a->owner = geb->id;
  // The mark reaches every machine by its command only: the action lives on the orderer's
  // machine alone, and a direct write there would differ from the others until it arrives.
  if (!(geb->status & HE_GEB_UPGRADE)) bits(geb, HE_GEB_UPGRADE, HE_GEB_UPGRADE);
}

void he_RunGebUpgraden(HE* a) {
  gm_GebaeudeInst* geb = building(a);
  if (a->phase < 0 || !geb) {
    bits(geb, 0, HE_GEB_UPGRADE);
    return end(a);
  }
  if (a->phase != 0) return;
  const gm_Character* p = gm_CharacterAt(a->character_slot);
  if (p && p->kind == 6)
    he_MessageBoxQuickjump(p->id, -1, HE_TXT_UPGRADE_FERTIG, 0, HE_ICON_GEBAEUDE, geb->id, -1, nullptr,
                           "_NACHRICHTEN_HS_51", {io_Geb(geb)});
  if (p && (p->kind == 5 || p->kind == 6)) {
    // The building still has its old prototype here, so the new model's name is taken from
    // prototype + 1. The upgrade is requested only after the messages are out.
    const int32_t name = IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * (geb->prototype + 1);
    each_head_but(p, [&](const gm_Character& c) {
      he_MessageBoxQuickjump(c.id, -1, HE_TXT_UPGRADE_ANDERE, 0, HE_ICON_VERKAUF, geb->id, -1, nullptr,
                             "_NACHRICHTEN_HS_52", {io_Int(p->slot), io_Int(p->slot), io_Id(name)});
    });
  }
  cm_RequestGebUpgrade(geb->id);
  bits(geb, 0, HE_GEB_UPGRADE);
  end(a);
}

// ---- type 31: a room added ----

void he_AllocGebRaumUpgraden(HE* a) {
  a->start_date = a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 5, 0, 0);
  // Both dates are set to the end of the five hours, not to the moment of the order.
  a->start_date = a->next_run;
  gm_GebaeudeInst* geb = building(a);
  const int32_t prot = he_GetData16(a, he_gakt::ROOM_PROT);
  if (!geb || gm_ObjKlasse(prot) != GM_OBJ_ROOM_KLASSE) {
    he_Free(a);
    return;
  }
  a->owner = geb->id;
  // No request is open yet; the first run stores its slot here.
  he_SetData32(a, he_gakt::REQUEST, -1);
  if (!(geb->status & HE_GEB_RAUM)) bits(geb, HE_GEB_RAUM, HE_GEB_RAUM);
}

void he_RunGebRaumUpgraden(HE* a) {
  gm_GebaeudeInst* geb = building(a);
  if (a->phase < 0 || !geb) {
    bits(geb, 0, HE_GEB_RAUM);
    return end(a);
  }
  const int32_t prot = he_GetData16(a, he_gakt::ROOM_PROT);
  if (a->phase == 0) {
    // The first run only asks for the room and keeps the request's slot. The second phase waits on
    // that slot, because the room cannot be looked for until the request is settled.
    he_SetData32(a, he_gakt::REQUEST, cm_RequestSellObjekt(geb->id, -1, int16_t(prot), 1, sv_CurrentStadt, 0));
    bits(geb, 0, HE_GEB_RAUM);
    a->phase = 1;
    a->next_run = gm_CurrentDate;
    return;
  }
  if (cm_GetRequestState(he_GetData32(a, he_gakt::REQUEST)) == CM_STATE_PENDING) return;
  // The building itself shows whether the request worked: with no such room in it, the action ends
  // without a message.
  if (gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(geb), prot)) {
    const gm_Character* p = gm_CharacterAt(a->character_slot);
    if (p)
      he_MessageBoxQuickjump(p->id, -1, HE_TXT_RAUM, 0, HE_ICON_GEBAEUDE, geb->id, room->id, nullptr,
                             "_NACHRICHTEN_HS_53", {io_Geb(geb), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * prot)});
  }
  end(a);
}

// ---- type 32: the demolition ----

void he_AllocGebAbreissen(HE* a) {
  gm_GebaeudeInst* geb = building(a);
  // Without its building the first run would free it: it goes now.
  if (!geb) {
    he_Free(a);
    return;
  }
  a->owner = geb->id;
  bits(geb, HE_GEB_ABRISS, HE_GEB_ABRISS);
  // Due at once: the first run sends the workers away, and the delay comes after that.
  a->next_run = gm_CurrentDate;
}

void he_RunGebAbreissen(HE* a) {
  gm_GebaeudeInst* geb = building(a);
  if (!geb || (a->phase != 0 && a->phase != 1)) return end(a);
  if (a->phase == 0) {
    for (const gm_Character& c : gm_Characters) {
      // Takes everyone whose workplace is this building. A running figure's script is stopped
      // before the new destination is sent, so the old script does not compete with it.
      if (c.slot == GM_SLOT_NONE || gm_GetArbeitsplatz(&c) != geb) continue;
      if (c.figur) cm_RequestStopChrScript(c.id);
      int32_t to = -1, room = -1;
      if (ew_GetArbeitsplatz(&c, &to, &room))
        cm_RequestChrGotoBuilding(c.id, to, room, nullptr, room == -1 ? 1 : 0, "GebAbreissen");
    }
    a->next_run = gm_CurrentDate;
    // Five minutes for the workers to leave before the second phase asks for the building to be
    // deleted.
    gm_AddTime(&a->next_run, 0, 5, 0);
    a->phase = 1;
    return;
  }
  if (gm_GebKlasse(geb) == HE_GEB_KLASSE_RATHAUS) {
    // It stays: only its workers have left.
    bits(geb, 0, HE_GEB_ABRISS);
    return end(a);
  }
  const gm_Character* owner = gm_CharacterAt(geb->besitzer);
  // The others are told before the deletion is requested, as the message names the building and
  // links to it. Without an owner every head is told.
  each_head_but(owner, [&](const gm_Character& c) {
    he_MessageBoxQuickjump(c.id, -1, HE_TXT_ABGERISSEN, 0, HE_ICON_ABRISS, geb->id, -1, nullptr, "_NACHRICHTEN_HS_67",
                           {io_Int(owner ? owner->slot : -1), io_Geb(geb)});
  });
  cm_RequestDeleteGeb(geb->id);
  end(a);
}

// ---- type 33: a purchase offer ----

float he_KaufangebotFaktor(const gm_GebaeudeInst* geb, const gm_Character* owner) {
  // The factor multiplies the building's value in he_KaufangebotAnnehmen, so a high one makes a
  // sale unlikely. 15 stands for hardly ever, and also for a missing building or owner.
  if (!geb || !owner) return 15.0f;
  if (gm_GebKlasse(geb) == kKlasseWohnsitz) {
    const gm_GebaeudeInst* home = gm_GetWohnsitz(owner);
    // An owner's own residence costs 5 times as much. Another residence with a higher prototype
    // than his own goes cheaply at 1.2, and any other at 15.
    if (home == geb) return 5.0f;
    if (home && home->prototype < geb->prototype) return 1.2f;
    return 15.0f;
  }
  int run = 0;
  // Counts the buildings of the same class that the owner runs, not those he owns. Entries with
  // prototype 0 are skipped, and without the table the count stays 0.
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype && g.betreiber == owner->slot && gm_GebKlasse(&g) == gm_GebKlasse(geb)) ++run;
  }
  if (run > 1) return 1.6f;
  // With one such building or none, kinds 5, 6 and 7 hold on to it, while others sell as readily
  // as someone who runs several.
  return owner->kind == 5 || owner->kind == 6 || owner->kind == 7 ? 15.0f : 1.6f;
}

bool he_KaufangebotAnnehmen(float favour, float faktor, int32_t value, int32_t price) {
  // More favour lowers the price asked. With favour 50 and factor 1.6, f is (1.5 - 0.5) * 1.6 =
  // 1.6, so a value of 1000 needs a price above 1600; exactly 1600 is refused.
  const double f = (1.5 - double(favour) * 0.01) * double(faktor);
  return double(value) * f < double(price);
}

namespace {

// Sends the outcome to the buyer and requests what follows from it. The action stays alive, so the
// caller still has to end it.
void answer(HE* a, gm_GebaeudeInst* geb, const gm_Character* buyer, bool accepted) {
  const gm_Character* owner = gm_CharacterAt(geb->besitzer);
  if (!accepted) {
    const gm_Character* op = gm_CharacterAt(geb->betreiber);
    he_MessageBoxQuickjump(buyer->id, -1, HE_TXT_ANGEBOT_ABGELEHNT, 0, HE_ICON_VERKAUF, geb->id, -1, nullptr, nullptr,
                           {io_Int(op ? op->slot : -1), io_Geb(geb)});
    bits(geb, 0, HE_GEB_ANGEBOT);
    return;
  }
  he_MessageBoxQuickjump(buyer->id, -1, HE_TXT_ANGEBOT_ANGENOMMEN, 0, HE_ICON_VERKAUF, geb->id, -1, nullptr, nullptr,
                         {io_Int(owner ? owner->slot : -1), io_Geb(geb)});
  // One command marks the change of hands and removes the offer mark. The new mark is cleared
  // after payment and transfer have been requested, so it spans both.
  bits(geb, HE_GEB_WECHSEL, HE_GEB_WECHSEL | HE_GEB_ANGEBOT);
  cm_RequestTransferGeldUnchecked(owner ? owner->id : -1, buyer->id, sv_CurrentStadt, he_GetData32(a, he_gakt::PRICE));
  // If the owner runs the building himself, the buyer takes that over as well; otherwise -1 is
  // passed for the operator. Read before the owner change is requested.
  const bool runs_it = geb->betreiber == geb->besitzer;
  cm_RequestChangeGebOwner(geb->id, buyer->id, runs_it ? buyer->id : -1);
  bits(geb, 0, HE_GEB_WECHSEL);
}

// Also called when the building is gone, which bits allows for, and in phase 0, when nothing is in
// the bar yet.
void drop_offer(HE* a, gm_GebaeudeInst* geb) {
  bits(geb, 0, HE_GEB_ANGEBOT);
  he_RemoveFromEventBar(a);
  end(a);
}

} // namespace

void he_AllocGebKaufangebot(HE* a) {
  a->next_run = gm_CurrentDate;
  // One machine holds the offer: its wait is this machine's own draw.
  gm_AddTime(&a->next_run, 0, 10 + rnd_LocalGet(10), 0);
  gm_GebaeudeInst* geb = building(a);
  // Buyer, building and price come from another machine.
  if (!geb || !gm_FindCharacter(he_GetData32(a, he_gakt::BUYER)) || he_GetData32(a, he_gakt::PRICE) <= 0) {
    bits(geb, 0, HE_GEB_ANGEBOT);
    he_Free(a);
    return;
  }
  a->owner = geb->id;
  bits(geb, HE_GEB_ANGEBOT, HE_GEB_ANGEBOT);
}

void he_RunGebKaufangebot(HE* a) {
  gm_GebaeudeInst* geb = building(a);
  const gm_Character* buyer = gm_FindCharacter(he_GetData32(a, he_gakt::BUYER));
  if (a->phase < 0 || !geb || !buyer) return drop_offer(a, geb);
  const gm_Character* owner = gm_CharacterAt(geb->besitzer);
  if (a->phase == 0) {
    // A head sees the offer at once; the wait drawn in he_AllocGebKaufangebot holds for other
    // owners alone.
    if (head(owner)) {
      he_AddToEventBar(a, 0, 0, HE_ANGEBOT_FORM, HE_ICON_VERKAUF);
      he_EventBarSlot* slot = he_EventBarSlotOf(a);
      d2_Form* f = slot ? d2_GetForm(slot->form) : nullptr;
      if (f && f->window_count > 0) {
        // The second window is used where the form has one, otherwise the first.
        d2_SetForm(slot->form, f->window_count > 1 ? 1 : 0);
        io_Text(HE_TXT_ANGEBOT, {io_Int(buyer->slot), io_Geb(geb), io_Int(he_GetData32(a, he_gakt::PRICE))});
      }
      a->phase = 1;
      return;
    }
    if (gm_CompareDate(&gm_CurrentDate, &a->next_run) <= 0) return;
    // The building's value is taken in its present condition, and the favour at this moment, not
    // when the offer was made.
    answer(a, geb, buyer,
           he_KaufangebotAnnehmen(eval_CalcGunst(buyer, owner, 1), he_KaufangebotFaktor(geb, owner),
                                  eval_CalcGebWert(geb, geb->zustand), he_GetData32(a, he_gakt::PRICE)));
    return end(a);
  }
  if (a->phase != 1) return;
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  // Clicks count only when they fall on this offer's own form, since the click variables are
  // shared by all forms. Other buttons are ignored too, so the offer stays open, with no deadline,
  // until it is confirmed, closed or dropped.
  if (!slot || d2_ClickId == -1 || !d2_GetForm(slot->form) || d2_ClickForm != slot->form) return;
  if (d2_ClickId != HE_CLICK_CONFIRM && d2_ClickId != HE_CLICK_CLOSE) return;
  answer(a, geb, buyer, d2_ClickId == HE_CLICK_CONFIRM);
  he_RemoveFromEventBar(a);
  end(a);
}
