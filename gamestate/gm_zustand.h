// Condition changes and field resets: wear, repairs, fires and fights change the condition
// of objects and buildings through field-change commands that every machine applies; a
// building that falls to 0 is pulled down with news for every dynasty head. Also the action
// point request and the reset of the farms' fields. Called by the scheduled actions, the
// combat end, the round handling, the save-game fix-ups and the local set-up.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_Character;

constexpr int GM_ZUSTAND_MAX = 100;
constexpr int GM_FELD_OBJEKT = 255; // a farm's field
constexpr uint8_t GM_FELD_ZUSTAND = 2;
constexpr int32_t GM_ICON_EINSTURZ = 1413;
constexpr int32_t GM_TXT_EINSTURZ = 6239;      // about the operator and the building
constexpr int32_t GM_TXT_EINSTURZ_EIGEN = 6240; // to the head who runs it

// Queues the condition change of the object with that id (any slot), kept within 0 to 100;
// the request slot, or -1 when no object has the id or nothing was queued.
int32_t gm_ChangeObjektZustand(int32_t id, int8_t change);
// Queues the condition change of the building, kept within 0 to 100; a building that gets
// to 0 and whose class may collapse is pulled down (type 59) with news for every head.
// The request slot of the change, or -1.
int32_t eval_ChangeGebZustand(gm_GebaeudeInst* geb, int8_t change);
// 1 when buildings of the prototype's class collapse at condition 0.
int eval_GebKannEinstuerzen(int prototype);
// The action point request of type 90.
int32_t eval_ChangeAP(const gm_Character* person, int32_t change);
// Every field below a farm's field object (prototype 255 in a building of prototype 30)
// gets the amount 2, directly: every machine that calls it does the same.
void gm_ResetFelder();
