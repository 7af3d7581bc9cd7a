// Condition changes and field resets.
#include "gamestate/gm_zustand.h"

#include <cstddef>

#include "actions/he_zustand.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"

namespace {

// Turns condition changes into one-byte delta packets and passes action point changes on as
// requests, without writing to the records. The condition functions work out the new value from
// the current one and send it through send_condition. gm_ResetFelder is the exception and writes
// the amounts directly.
int32_t send_condition(const void* record, int32_t id, int offset, uint8_t value) {
  if (!cm_BeginDeltaPacket(record, id)) return -1;
  // Begin, add and send must run in this order; a refused begin or add returns -1 before anything
  // is sent.
  if (cm_AddDelta(1, 1, offset, &value) != 0) return -1;
  return cm_SendDeltaPacket();
}

} // namespace

int32_t gm_ChangeObjektZustand(int32_t id, int8_t change) {
  gm_ObjektInst* o = gm_FindObjekt(id);
  if (!o) return -1;
  int c = o->condition;
  int d = change;
  if (c + d < 0) d = 0;
  // An object at 95 with a change of 10 gets d = 5 and ends at 100.
  if (c + d > GM_ZUSTAND_MAX) d = c > GM_ZUSTAND_MAX ? 0 : GM_ZUSTAND_MAX - c;
  return send_condition(o, o->id, int(offsetof(gm_ObjektInst, condition)), uint8_t(c + d));
}

int eval_GebKannEinstuerzen(int prototype) {
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  if (!p) return 0;
  switch (p->klasse) {
  case 6: case 10: case 15: case 16: case 27: case 28: return 0;
  // Class 22 may collapse, class 23 and above may not. An unknown prototype has already given 0.
  default: return p->klasse < 23 ? 1 : 0;
  }
}

int32_t eval_ChangeGebZustand(gm_GebaeudeInst* geb, int8_t change) {
  if (!geb) return -1;
  int c = geb->zustand;
  int d = change;
  // Condition 10 with a change of -30 gives d = -10, so the new value is 0.
  if (c + d < 0) d = -c;
  if (c + d > GM_ZUSTAND_MAX) d = GM_ZUSTAND_MAX - c;
  int32_t request = send_condition(geb, geb->id, int(offsetof(gm_GebaeudeInst, zustand)), uint8_t(c + d));
  // Tests the computed value, because geb->zustand still holds the old one here.
  if (geb->prototype != 0 && c + d <= 0 && eval_GebKannEinstuerzen(geb->prototype)) {
    // Text 6240 to the head who runs it, 6239 about its operator to every other head.
    for (const gm_Character& p : gm_Characters) {
      if (p.slot == GM_SLOT_NONE || (p.kind != 6 && p.kind != 7)) continue;
      if (geb->betreiber == p.slot)
        he_MessageBox(p.id, -1, GM_TXT_EINSTURZ_EIGEN, 0, GM_ICON_EINSTURZ, "_NACHRICHTEN_HS_66", {io_Geb(geb)});
      else
        he_MessageBox(p.id, -1, GM_TXT_EINSTURZ, 0, GM_ICON_EINSTURZ, "_NACHRICHTEN_HS_67",
                      {io_Int(geb->betreiber), io_Geb(geb)});
    }
    cm_RequestDeleteGeb(geb->id);
  }
  // Reports the condition change only; the result of the deletion request is not passed on.
  return request;
}

int32_t eval_ChangeAP(const gm_Character* person, int32_t change) {
  if (!person) return -1;
  return cm_RequestChangeAP(person->id, change);
}

void gm_ResetFelder() {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype != GM_GARDEN) continue;
    gm_ObjektInst* feld = gm_FindInListe(gm_FirstObjekt(&g), GM_FELD_OBJEKT);
    if (!feld) continue;
    int steps = 0;
    // The step limit ends the walk even if the sibling links form a loop.
    for (gm_ObjektInst* o = gm_Children(feld); o && steps < GM_MAX_OBJEKTE; o = gm_Next(o), ++steps)
      if (o->amount != GM_FELD_ZUSTAND) o->amount = GM_FELD_ZUSTAND;
  }
}
