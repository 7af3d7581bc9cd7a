// The dark corner's informant. Only the deciding copy acts: its draws are this machine's own
// stream, and the informant, the evidence, the dark corner's fields and the phases reach the
// other machines by command. Every id of the type data is looked up, never used as an index.
#include "actions/handlers/he_dunkleecke.h"

#include <cstddef>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "actions/he_zustand.h"
#include "ai/amt_helpers.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "town/gs.h"

namespace {

constexpr int32_t kIcon = 1412;
constexpr char kLabel[] = "Dunkle Ecke";
constexpr uint8_t kKindTemporary = 14; // asked for
// Tells a resolved informant from a bare number: spitzel_of accepts the stored word as a person
// only if the character found has this kind.
constexpr uint8_t kKindNamed = 13;     // what every named person made by command becomes
// The building classes the informant walks to: 1, 2, 5, 7, 8, 9, 14, 15, 18 to 26.
constexpr uint32_t kWalkClasses = 0x07FCC3A6u;
constexpr int kScanStrides = 8; // the first entries of the person stride table
constexpr int kMaxFunde = 3;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool ended(const HE* a) { return a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE; }
// Moves next_run on from its own value, not from the current date, so steps add up unless a caller
// resets next_run first.
void add(HE* a, int32_t hours, int32_t minutes) { gm_AddTime(&a->next_run, hours, minutes, 0); }

gm_GebaeudeInst* geb_at(const HE* a, int32_t offset) { return gm_FindGebaeude(he_GetData32(a, offset)); }
gm_Character* operator_of(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->betreiber) : nullptr; }

// The informant once made: a named person of that id (before, the word holds a request slot).
gm_Character* spitzel_of(const HE* a) {
  gm_Character* p = gm_FindCharacter(he_GetData32(a, HE_ECKE_SPITZEL));
  return p && p->slot != GM_SLOT_NONE && p->kind == kKindNamed ? p : nullptr;
}

// The result holds the character's slot plus one, so 8 means slot 7 and 0 means nobody was made.
// No request, or one that is not done, gives null as well.
gm_Character* person_of_result(int32_t slot) {
  if (slot == -1 || cm_GetRequestState(slot) != CM_STATE_DONE) return nullptr;
  const uint32_t r = cm_GetRequestResult(slot);
  return r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
}


// Bit k of the mask stands for class k: class 5 passes, class 3 does not. The range test comes
// first because shifting a 32-bit value by 32 or more is undefined.
bool walk_class(const gm_GebaeudeInst* g) {
  const uint8_t k = gm_GebKlasse(g);
  return k < 32 && ((kWalkClasses >> k) & 1u);
}

gm_ObjektInst* corner_of(gm_GebaeudeInst* tavern) {
  return tavern ? gm_FindInTree(gm_FirstObjekt(tavern), HE_PROT_DUNKLE_ECKE) : nullptr;
}

// Looks for another running action of this type at the same tavern. Ended ones don't count, so a
// new hire is possible once the earlier one is over.
bool other_hire(const HE* a) {
  for (HE* b = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_DUNKLE_ECKE)); b; b = he_fn_Handlung())
    if (b != a && b->serial != a->serial && !ended(b) && he_GetData32(b, HE_ECKE_TAVERNE) == he_GetData32(a, HE_ECKE_TAVERNE))
      return true;
  return false;
}

// Callers must pass an existing tavern and operator. The planned number is replaced by what the
// scan really took, and that number picks the message. With nothing planned the scan is skipped,
// which leaves the dark corner's fields as they were.
void report(HE* a, gm_GebaeudeInst* tavern, const gm_Character* op, int32_t funde) {
  if (funde > kMaxFunde) funde = kMaxFunde;
  const int32_t found = funde > 0 ? he_EckeScan(&a->start_date, op->id, corner_of(tavern), funde) : 0;
  he_SetData32(a, HE_ECKE_FUNDE, found);
  he_MessageBoxQuickjump(op->id, -1, io_TextRef(found > 0 ? HE_TXT_ECKE_FUND : HE_TXT_ECKE_NICHTS), 0, kIcon, tavern->id,
                         he_GetData32(a, HE_ECKE_RAUM), nullptr, "", {io_Geb(tavern)});
}

// Steps through the building slots from the stored cursor, wrapping at 256: cursor 250 with stride
// 7 goes to 1. The cursor is already past the chosen building when stored, so the next search
// begins further on. With no target or no informant the action ends without a report.
void next_target(HE* a) {
  gm_Character* spy = spitzel_of(a);
  const int32_t stride = he_GetData32(a, HE_ECKE_SCHRITT) & 0xff;
  int32_t at = he_GetData32(a, HE_ECKE_CURSOR) & 0xff;
  const int32_t tavern = he_GetData32(a, HE_ECKE_TAVERNE);
  gm_GebaeudeInst* next = nullptr;
  for (int k = 0; k < GM_MAX_GEBAEUDE && lpGebaeudeINST && !next; ++k) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[at];
    if (g->prototype && walk_class(g) && g->id != tavern) next = g;
    at = (at + stride) & 0xff;
  }
  he_SetData32(a, HE_ECKE_CURSOR, at);
  if (!next || !spy) {
    add(a, 0, 1);
    return he_SendPhase(a, 255);
  }
  cm_RequestChrStop(spy->id);
  cm_RequestChrGotoBuilding(spy->id, next->id, -1, nullptr, 1, kLabel);
  add(a, 0, 5);
  he_SetData32(a, HE_ECKE_ZIEL, next->id);
  he_SendPhase(a, HE_ECKE_BESUCH);
}

// Sends its own phase again every five minutes until the informant is at the door; only then is a
// visit used up.
void visit(HE* a) {
  add(a, 0, 5);
  gm_GebaeudeInst* going = geb_at(a, HE_ECKE_ZIEL);
  if (!going) return he_SendPhase(a, 255);
  gm_Character* spy = spitzel_of(a);
  if (!spy) {
    add(a, 0, 1);
    return he_SendPhase(a, 255);
  }
  if (!he_AtDoor(spy, going)) return he_SendPhase(a, HE_ECKE_BESUCH);
  int32_t left = he_GetData32(a, HE_ECKE_BESUCHE) - 1;
  int32_t funde = he_GetData32(a, HE_ECKE_FUNDE);
  const float t = gm_GetTalent(operator_of(going), 2);
  // The first completed visit yields a finding without a draw. Later ones depend on the talent of
  // the visited building's operator: a draw of 0.6 is halved to 0.3 and succeeds against a talent
  // of 0.4.
  if (funde <= 0) funde = 1;
  else if (rnd_LocalGetFloat() * 0.5f < t) ++funde;
  // The third finding ends the walk early, whatever visits remain, since a report uses no more
  // than three.
  if (funde > 2) left = 0;
  he_SetData32(a, HE_ECKE_BESUCHE, left);
  he_SetData32(a, HE_ECKE_FUNDE, funde);
  gm_GebaeudeInst* tavern = geb_at(a, HE_ECKE_TAVERNE);
  if (!tavern || !operator_of(tavern)) return he_SendPhase(a, 255);
  if (left > 0) return he_SendPhase(a, HE_ECKE_WEITER);
  cm_RequestChrStop(spy->id);
  cm_RequestChrGotoBuilding(spy->id, tavern->id, he_GetData32(a, HE_ECKE_RAUM), nullptr, 0, kLabel);
  he_SendPhase(a, HE_ECKE_BERICHT);
}

// An operator implies a tavern, so one test covers both. An informant who no longer exists doesn't
// hold up the report; one still on his way does.
void come_back(HE* a) {
  add(a, 0, 5);
  gm_GebaeudeInst* tavern = geb_at(a, HE_ECKE_TAVERNE);
  const gm_Character* op = operator_of(tavern);
  if (!op) return he_SendPhase(a, 255);
  if (gm_Character* spy = spitzel_of(a); spy && !he_AtDoor(spy, tavern)) return he_SendPhase(a, HE_ECKE_BERICHT);
  report(a, tavern, op, he_GetData32(a, HE_ECKE_FUNDE));
  he_SendPhase(a, 255);
}

void without(HE* a) {
  gm_GebaeudeInst* tavern = geb_at(a, HE_ECKE_TAVERNE);
  const gm_Character* op = operator_of(tavern);
  if (!op) return he_SendPhase(a, 255);
  const float t = gm_GetTalent(op, 2);
  int32_t funde = 0;
  // Three independent draws give 0 to 3 findings: a draw of 0.5 becomes 0.33 and succeeds against
  // a talent of 0.4.
  for (int i = 0; i < kMaxFunde; ++i)
    if (rnd_LocalGetFloat() * 0.66f < t) ++funde;
  report(a, tavern, op, funde);
  // Drops the accumulated schedule so that the closing step is due now.
  a->next_run = gm_CurrentDate;
  he_SendPhase(a, 255);
}

} // namespace

int32_t he_EckeScan(const gm_Date* since, int32_t operator_id, gm_ObjektInst* corner, int32_t n) {
  int32_t taken[kMaxFunde];
  int32_t count = 0;
  if (n > kMaxFunde) n = kMaxFunde;
  // Random start and stride vary which crimes are taken when more than n qualify. The walk meets
  // each slot once only if the stride shares no factor with the table size; otherwise a crime
  // could be taken twice.
  int32_t at = rnd_LocalGet(GS_STRAFTATEN);
  const int32_t stride = amt_Strides768[rnd_LocalGet(kScanStrides)];
  for (int k = 0; k < GS_STRAFTATEN && count < n; ++k) {
    const gs_Straftat& s = Straftat[at];
    const gm_Date when = s.date;
    // A crime dated exactly at the given date still counts.
    if (s.st_id != -1 && s.status == 1 && s.taeter != operator_id && gm_CompareDate(since, &when) <= 0)
      taken[count++] = s.st_id;
    at = (at + stride) % GS_STRAFTATEN;
  }
  for (int i = 0; i < count; ++i) cm_RequestAddBeweis(operator_id, taken[i]);
  if (corner && cm_BeginDeltaPacket(corner, corner->id)) {
    const int base = int(offsetof(gm_ObjektInst, class_data)) + GM_ECKE_ID;
    // Fields beyond the number taken get -1, which clears ids from an earlier scan: one crime
    // gives its id, then -1 in the rest.
    for (int i = 0; i < GM_ECKE_IDS; ++i) cm_AddValue(4, 1, base + 4 * i, i < count ? taken[i] : -1);
    cm_SendValuePacket();
  }
  return count;
}

void he_AllocDunkleEcke(HE* a) {
  if (!deciding(a)) return;
  // Set before any early exit, so the cleanup in he_RunDunkleEcke finds no person to remove when
  // the hire is refused.
  he_SetData32(a, HE_ECKE_SPITZEL, -1);
  he_SetData32(a, HE_ECKE_CURSOR, rnd_LocalGet(256));
  he_SetData32(a, HE_ECKE_SCHRITT, amt_Strides256[rnd_LocalGet(16)]);
  he_SetData32(a, HE_ECKE_FUNDE, 0);
  he_SetData32(a, HE_ECKE_ZIEL, -1);
  he_SetData32(a, HE_ECKE_BESUCHE, 5 + rnd_LocalGet(4));
  // The start date is later the scan's lower bound: older crimes are not reported.
  a->start_date = a->next_run = gm_CurrentDate;
  add(a, 0, 1);
  if (other_hire(a)) return he_SendPhase(a, 255);
  gm_GebaeudeInst* tavern = geb_at(a, HE_ECKE_TAVERNE);
  gm_ObjektInst* corner = corner_of(tavern);
  if (!corner) return he_SendPhase(a, 255);
  if (cm_BeginDeltaPacket(corner, corner->id)) {
    cm_AddValue(4, 1, int(offsetof(gm_ObjektInst, class_data)) + GM_ECKE_RUNDE, gm_CurrentDate.round);
    cm_SendValuePacket();
  }
  cm_RequestGroupBegin(kLabel);
  // The word holds the request slot until he_RunDunkleEcke swaps it for the person's id.
  he_SetData32(a, HE_ECKE_SPITZEL, cm_RequestCreateNamedChr(kKindTemporary, tavern->id, -1, 0, 0, 0, "DunkleEcke"));
  he_SendPhase(a, HE_ECKE_ANGEFRAGT);
  cm_RequestGroupEnd(kLabel);
}

// Ending comes before the deciding test because every copy must end its action, while only the
// deciding one removes the informant.
void he_RunDunkleEcke(HE* a) {
  if (ended(a)) {
    if (deciding(a))
      if (gm_Character* spy = spitzel_of(a)) {
        cm_RequestChrStop(spy->id);
        cm_RequestRemoveChr(spy->id, 1);
      }
    return he_End(a);
  }
  if (!deciding(a)) return;
  if (a->pending_change != -1) {
    // No phase is handled while the noted request is pending, so a step is not carried out twice.
    if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
    a->pending_change = -1;
  }
  switch (a->phase) {
    case HE_ECKE_ANGEFRAGT:
      if (gm_Character* spy = person_of_result(he_GetData32(a, HE_ECKE_SPITZEL))) {
        he_SetData32(a, HE_ECKE_SPITZEL, spy->id);
        add(a, 0, 1);
        return he_SendPhase(a, HE_ECKE_WEITER);
      }
      // Clears the request slot so it can't be taken for a person's id; a day later the operator's
      // own talent decides.
      he_SetData32(a, HE_ECKE_SPITZEL, -1);
      add(a, 24, 0);
      return he_SendPhase(a, HE_ECKE_OHNE);
    case HE_ECKE_WEITER: return next_target(a);
    case HE_ECKE_BESUCH: return visit(a);
    case HE_ECKE_BERICHT: return come_back(a);
    case HE_ECKE_OHNE: return without(a);
    default: return;
  }
}
