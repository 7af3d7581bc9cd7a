// A person's current action, crimes and evidence, offices, laws and the disaster trigger.
// Crime ids are shared state: every machine takes the larger of its counter and the carried
// id, plus one, so consecutive crimes and crimes of several machines in one pass all get ids
// of their own. A crime's district draws come from a generator seeded from the command.
#include "gamestate/commands/cm_ex_crime.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_news.h"
#include "gamestate/gm_auftrag.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/gs.h"
#include "town/town_services.h"

static_assert(CM_STRAFTAT_RECORD + CM_STRAFTAT_SIZE <= CM_WIRE_MAX);
static_assert(CM_STRAFTAT_RECORD + offsetof(gs_Straftat, opfer) == CM_STRAFTAT_OPFER);
static_assert(CM_STRAFTAT_RECORD + offsetof(gs_Straftat, taeter) == CM_STRAFTAT_TAETER);
static_assert(CM_STRAFTAT_RECORD + offsetof(gs_Straftat, law) == CM_STRAFTAT_ART);
static_assert(CM_STRAFTAT_RECORD + offsetof(gs_Straftat, place) == CM_STRAFTAT_ORT);
static_assert(CM_STRAFTAT_RECORD + offsetof(gs_Straftat, seed) == CM_STRAFTAT_SEED);

namespace {

gm_Character* find_person(int32_t id) { return id == CM_ID_NONE ? nullptr : gm_FindCharacter(id); }

const uint8_t* record_at(const cm_Command* cmd, int offset) {
  return reinterpret_cast<const uint8_t*>(cmd) + offset;
}

void done_when(bool ok, cm_RequestSlot* slot) {
  if (ok) cm_SlotDone(slot, CM_RESULT_NONE, 0);
}

// The building id of the crime's location: the carried one, else the offender's home, else
// his workplace; -1 when none.
int32_t crime_location(const cm_Command* cmd, const gm_Character* offender) {
  int32_t place = cm_Get32(cmd, CM_STRAFTAT_ORT);
  if (place != CM_ID_NONE) return place;
  if (!offender) return CM_ID_NONE;
  if (const gm_GebaeudeInst* home = gm_GetWohnsitz(offender)) return home->id;
  if (const gm_GebaeudeInst* work = gm_GetArbeitsplatz(offender)) return work->id;
  return CM_ID_NONE;
}

// The persons (ids) of the live spying actions that watch the offender, in serial order.
// Collected before anything runs, so nothing called disturbs the one action search.
int collect_watchers(int32_t offender_id, int32_t* out, int capacity) {
  int n = 0;
  if (offender_id == CM_ID_NONE) return 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(CM_HE_SPIONAGE)); a && n < capacity; a = he_fn_Handlung())
    if (he_GetData32(a, CM_SPIONAGE_ZIEL) == offender_id) out[n++] = a->character_id;
  return n;
}

} // namespace

// ---- type 71: a person's current action ----

int32_t cm_ExChangePlayerHe(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  gm_Character* p = find_person(cm_Get32(cmd, CM_HE_PERSON));
  if (!p) {
    err_Message("cm_ExChangePlayerHe(): invalid sp->id");
    return 0;
  }
  // The new action travels as its serial (0: none, the person is detached). One this machine
  // does not hold (it lives on the requester's machine alone, or ended meanwhile) detaches him
  // here, so that every machine's shared actions lose him alike.
  int32_t serial = cm_Get32(cmd, CM_HE_SERIAL);
  HE* action = serial == 0 ? nullptr : he_FindSerial(serial);
  // The walk target (0 none) and the building it lies in; without one, the workplace.
  int32_t target_id = cm_Get32(cmd, CM_HE_TARGET);
  gm_ObjektInst* target = target_id > 0 ? gm_FindObjekt(target_id) : nullptr;
  gm_GebaeudeInst* geb = target ? gm_FindObjektGebaeude(target) : nullptr;
  gm_Hook.sv_ChangePlayerHE(geb ? geb : gm_GetArbeitsplatz(p), target, p->slot, action);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- types 34 to 37 and 60: crimes and evidence ----

int32_t cm_ExAddStraftat(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  // The law indexes the penalty points and the lifetime; the offender must be known.
  if (cm_Get8(cmd, CM_STRAFTAT_ART) >= TOWN_GESETZE) return 0;
  int32_t offender_id = cm_Get32(cmd, CM_STRAFTAT_TAETER);
  gm_Character* offender = find_person(offender_id);
  if (!offender) return 0;
  int32_t carried = cm_Get32(cmd, CM_STRAFTAT_RECORD);
  st_id = int32_t(uint32_t(carried > st_id ? carried : st_id) + 1u);
  int32_t row = gs_FindFreeStraftat();
  if (row < 0 || row >= GS_STRAFTATEN) return 0;
  if (offender->kind == 6) main_AuftragCountEvent(offender, CM_EVENT_STRAFTAT);
  gs_Straftat& s = Straftat[row];
  memcpy(&s, record_at(cmd, CM_STRAFTAT_RECORD), sizeof s);
  s.st_id = st_id;
  // The row keeps the place the level was raised for, so its closing lowers the same one.
  int32_t location = crime_location(cmd, offender);
  s.place = location;
  rnd_Seed(uint32_t(cm_Get32(cmd, CM_STRAFTAT_SEED)));
  int32_t dx = 0, dy = 0;
  stadt_AddKriminalitaet(location, cm_Get8(cmd, CM_STRAFTAT_ART), &dx, &dy);
  int32_t watchers[HE_MAX];
  int n = collect_watchers(offender_id, watchers, HE_MAX);
  for (int i = 0; i < n; ++i) {
    if (!gs_AddBeweis(s.st_id, watchers[i])) break;
    gm_Character* watcher = slot ? find_person(watchers[i]) : nullptr;
    if (watcher) main_NachrichtStraftatNeu(offender, watcher);
  }
  cm_SlotDone(slot, CM_RESULT_STRAFTAT, uint32_t(row) + 1u);
  return 0;
}

int32_t cm_ExUpdateStraftat(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  done_when(gs_ExStraftatAltern(cm_Get32(cmd, 16), cm_Get32(cmd, 20)) == 0, slot);
  return 0;
}

int32_t cm_ExAddBeweis(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  int32_t holder = cm_Get32(cmd, CM_BEWEIS_HOLDER);
  int32_t crime = cm_Get32(cmd, CM_BEWEIS_STRAFTAT);
  int32_t i = gs_FindBeweisSlot(crime, holder);
  if (i >= 0 && i < GS_BEWEISE) Beweis[i] = {holder, crime};
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExRemoveBeweis(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  int32_t holder = cm_Get32(cmd, CM_BEWEIS_HOLDER);
  int32_t crime = cm_Get32(cmd, CM_BEWEIS_STRAFTAT);
  for (gs_Beweis& b : Beweis)
    if (b.owner == holder && b.st_id == crime && !(holder == -1 && crime == -1)) {
      b = {-1, -1};
      cm_SlotDone(slot, CM_RESULT_NONE, 0);
      return 0;
    }
  return 0;
}

int32_t cm_ExCheckBeweis(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  done_when(gs_ExProzessZuordnung(cm_Get32(cmd, 16), cm_Get32(cmd, 20), cm_Get32(cmd, 24), cm_Get32(cmd, 28)) > 0,
            slot);
  return 0;
}

// ---- types 68, 69, 70, 92: offices and laws; 86: the disaster trigger ----

int32_t cm_ValidateAmtsbewerbung(cm_Command* cmd) {
  return cmd && amt_ValidateBewerbung(record_at(cmd, CM_AMT_RECORD)) != 0 ? 0 : 1;
}

int32_t cm_ValidateAmtWechsel(cm_Command* cmd) {
  return cmd && amt_ValidateAmtChange(record_at(cmd, CM_AMT_RECORD)) != 0 ? 0 : 1;
}

int32_t cm_ExAmtsbewerbung(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cmd) done_when(amt_ExBewerbung(record_at(cmd, CM_AMT_RECORD)) != 0, slot);
  return 0;
}

int32_t cm_ExAmtWechsel(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cmd) done_when(amt_ExAmtChange(record_at(cmd, CM_AMT_RECORD)) != 0, slot);
  return 0;
}

int32_t cm_ExGesetzAenderung(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cmd) done_when(gs_ExGesetzAenderung(record_at(cmd, CM_AMT_RECORD)) != 0, slot);
  return 0;
}

int32_t cm_ExAmtAktion(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cmd) done_when(amt_ExSesselTausch(record_at(cmd, CM_AMT_RECORD)) != 0, slot);
  return 0;
}

int32_t cm_ExSetTrigger(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  // The nine fields come first, the code behind them.
  uint32_t code = uint32_t(cm_Get32(cmd, CM_AMT_RECORD + CM_TRIGGER_CODE));
  if (code != cm_FourCC("init") && code != cm_FourCC("enbl") && code != cm_FourCC("dsbl") &&
      code != cm_FourCC("set "))
    return 0;
  done_when(stadt_ExKatastrophenTrigger(record_at(cmd, CM_AMT_RECORD)) != 0, slot);
  return 0;
}
