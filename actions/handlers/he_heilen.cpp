// Healing in a physician's bed (108) and the start of a business in a sold building (110).
// Healing lives on the operator's machine only and changes the patient's vitality by
// command; the business start is decided by its requester, who draws the newcomer's age and
// profession from this machine's own stream.
#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"

namespace {

// Healing's type data.
constexpr int kPatient = 0, kPoints = 4, kUntil = 8, kBed = 24;
// The treatment's whole budget in percentage points of health. At 0.5 points a minute, 200 points
// last 400 minutes, the same span that he_AllocHeilen adds to the current date.
constexpr int32_t kTreatment = 200;
constexpr float kPerMinute = 0.5f;
constexpr int32_t kTxtHealed = 5671;
constexpr int32_t kIconHealed = 1419;
// The business start's type data.
constexpr int kRequest = 0, kBuilding = 8, kPrice = 16;
constexpr int32_t kStartCapital = 3000;
constexpr int32_t kTxtSold = 5113;
constexpr int32_t kIconSold = 1412;
constexpr uint8_t kResidence = 2;

// Kind 15 counts as no person, so callers need to test for null alone.
gm_Character* living(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->kind != 15 ? p : nullptr;
}

// A null person is ignored. The building may be null too, as in the default phase of he_RunHeilen.
void leave(const gm_Character* p, gm_GebaeudeInst* geb) {
  if (p) he_RequestChangePlayerHE(geb, nullptr, p->slot, nullptr);
}

bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

} // namespace

void he_AllocHeilen(HE* a) {
  gm_Character* patient = living(he_GetData32(a, kPatient));
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  if (!patient || !geb) {
    he_Free(a);
    return;
  }
  gm_ObjektInst* bed = he_GetData32(a, kBed) == -1 ? nullptr : gm_FindObjekt(he_GetData32(a, kBed));
  he_RequestChangePlayerHE(geb, bed, patient->slot, a);
  he_SetData32(a, kPoints, kTreatment);
  gm_Date until = gm_CurrentDate;
  gm_AddTime(&until, 0, 400, 0);
  he_SetDataDate(a, kUntil, &until);
  a->start_date = a->next_run = a->work_date = gm_CurrentDate;
}

// Phase 0 treats and stays alive through its own return; phase 1 releases the patient and reports
// to the operator; other phases release without a message. Whatever breaks out of the switch
// reaches he_End.
void he_RunHeilen(HE* a) {
  gm_Character* patient = living(he_GetData32(a, kPatient));
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  switch (a->phase) {
    case 0: {
      if (!patient) break;
      // The gain follows the minutes really passed since work_date, not a fixed step: 10 minutes
      // give 5 points.
      const float gain = float(gm_DiffMinutes(&a->work_date, &gm_CurrentDate)) * kPerMinute;
      const float health = ew_GetGesundheit(patient) * 100.0f;
      const int32_t points = he_GetData32(a, kPoints);
      // Tested before the gain is given. With health 96 and a gain of 5 the sum is 101, so the
      // phase changes and this last gain is not sent.
      if (points <= 0 || health + gain >= 100.0f) {
        a->phase = 1;
      } else {
        ew_ChangeVitalitaet(patient->slot, float(int32_t(gain)));
        he_SetData32(a, kPoints, int32_t(float(points) - gain));
        a->next_run = gm_CurrentDate;
        gm_AddTime(&a->next_run, 0, 10, 0);
      }
      // Moved on in both branches, or the next run would count the same minutes again.
      a->work_date = gm_CurrentDate;
      return;
    }
    case 1:
      if (patient && geb) {
        leave(patient, geb);
        const gm_Character* op = gm_CharacterAt(a->character_slot);
        if (op)
          he_MessageBoxQuickjump(op->id, -1, kTxtHealed, 0, kIconHealed, geb->id, -1, nullptr, "_NACHRICHTEN_HS_80",
                                 {io_Geb(geb), io_Int(patient->slot)});
      }
      break;
    default: leave(patient, nullptr); break;
  }
  he_End(a);
}

void he_AllocInitBetrieb(HE* a) {
  if (a->flags & HE_FLAG_FOLLOWER) return;
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, kBuilding));
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) {
    he_Free(a);
    return;
  }
  int32_t request;
  if (gm_GebKlasse(geb) == kResidence) {
    // The age is drawn from 22 to 26, the profession number from 1 to 12.
    const uint16_t age = uint16_t(22 + rnd_LocalGet(5));
    const uint8_t beruf = gm_GetBerufId(uint8_t(1 + rnd_LocalGet(12)), 1);
    request = cm_RequestCreateChr(2, -1, -1, age, -1, beruf, 0, GM_SEX_RANDOM);
  } else {
    uint8_t master = 0;
    // The last entry that is not zero wins: 3, 5, 0 gives 5. With none, master stays 0.
    for (int8_t b : prot->berufe)
      if (b) master = uint8_t(b);
    request = cm_RequestHireArbeiter(geb->id, 1, prot->arbeiter[1], master);
  }
  // The request number is the link to he_RunInitBetrieb, which polls it until the newcomer exists
  // or the request has failed.
  he_SetData32(a, kRequest, request);
  a->next_run = gm_CurrentDate;
}

void he_RunInitBetrieb(HE* a) {
  if (a->phase < 0 || (a->flags & HE_FLAG_FOLLOWER)) {
    if (a->phase < 0) he_End(a);
    return;
  }
  if (a->phase != 0) return;
  const int32_t request = he_GetData32(a, kRequest);
  const int32_t state = cm_GetRequestState(request);
  if (state == CM_STATE_PENDING) return;
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, kBuilding));
  const uint32_t result = cm_GetRequestResult(request);
  // The result is the slot plus one, so that 0 can mean nobody: result 6 is slot 5.
  gm_Character* neu = state == CM_STATE_DONE && result ? gm_CharacterAt(uint16_t(result - 1)) : nullptr;
  if (neu && geb) {
    gm_Character* owner = gm_CharacterAt(geb->besitzer);
    // The present owner stays named here if there is one. A price above 0 leads to the second
    // request below, which names the newcomer in both places.
    cm_RequestChangeGebOwner(geb->id, owner ? owner->id : neu->id, neu->id);
    // The first person receives and the second pays; -1 means no person pays. The sale price below
    // comes from nobody's purse either, so the newcomer keeps the whole start capital.
    cm_RequestTransferGeld(neu->id, -1, sv_CurrentStadt, gm_Waehrung2Geld(kStartCapital, sv_CurrentStadt));
    const int32_t price = he_GetData32(a, kPrice);
    if (price > 0) {
      if (owner) {
        // The message goes to owners of kind 6 or 7, but the price is paid to an owner of whatever
        // kind.
        if (head(owner))
          he_MessageBoxQuickjump(owner->id, -1, kTxtSold, 0, kIconSold, geb->id, -1, nullptr, "_NACHRICHTEN_HS_30",
                                 {io_Geb(geb), io_Int(neu->slot), io_Int(price)});
        cm_RequestTransferGeld(owner->id, -1, sv_CurrentStadt, price);
      }
      cm_RequestChangeGebOwner(geb->id, neu->id, neu->id);
      int32_t at = -1, room = -1;
      if (he_GetWorkPlace(neu, &at, &room)) cm_RequestChrGotoBuilding(neu->id, at, room, nullptr, 0, "InitBetrieb");
    }
  }
  // Reached after success and failure alike, so a refused request does not leave the action
  // waiting. The deciding copy ends through a command, another one ends itself.
  if (a->flags & HE_FLAG_DECIDING)
    a->pending_change = cm_RequestSetHE(255, a);
  else
    he_End(a);
}
