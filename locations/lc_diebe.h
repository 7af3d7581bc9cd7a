// The rooms of the thieves' den: the main room with the building jobs, the store, the
// training room and the cellar with its cell; also the spot tables every job location (the
// den, the robbers' camp, the town guard's house, the dungeon) registers with one loop. A
// spot opens a dialog or panel through the world's hook table.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Rights bits of the job locations' spots besides the workshop's (lc_werkstatt.h).
enum : uint16_t {
  LC_RECHT_BEDIENEN = 0x02, // operate: no role holds it on a den or a guard house
  LC_RECHT_LEITEN = 0x04,   // the books of the den
  // The jobs of the den and the guard house: the production right, which their running master
  // of the trade holds (with the operate bit alone nobody could ever send a job).
  LC_RECHT_JOBS = 0x200,
};
constexpr int32_t LC_HOVER_AUSRUESTEN = 13;
constexpr int32_t LC_HOVER_BESTECHEN = 16;

// What a spot opens: the building and the room it stands in (null in a public building).
using lc_SpotFn = void (*)(gm_GebaeudeInst* geb, gm_ObjektInst* room);

// A spot: what it registers, the rights bits it asks for (all set), an object prototype that
// must lie in the building's tree (0 none) and one that must not (0 none), the least level of
// the building (0 any), its place in the click order and what it opens.
struct lc_JobSpot {
  lc_HotSpot spot;
  uint16_t rechte;
  int16_t objekt;
  int16_t ohne;
  uint8_t level;
  int8_t klick;
  lc_SpotFn open;
};

constexpr int LC_JOB_MAX_SPOTS = 12;
// Registers the n spots whose conditions hold for the rights word and the building; the
// index of the spot clicked this frame (clicks compared in the click order), -1 none.
int lc_RegisterJobSpots(const lc_JobSpot* spots, int n, uint16_t rechte, gm_GebaeudeInst* geb);
// The local player's rights word on the building, 0 without either.
uint16_t lc_JobRechte(const gm_GebaeudeInst* geb);
// One frame's spots of a table: registered, and the clicked one opened.
void lc_RunJobSpots(const lc_JobSpot* spots, int n, gm_GebaeudeInst* geb, gm_ObjektInst* room);

// The den's tables, in registration order.
constexpr int LC_DIEBE_SPOTS = 7, LC_DIEBE_LAGER_SPOTS = 4, LC_DIEBE_TRAINING_SPOTS = 2, LC_DIEBE_KELLER_SPOTS = 2;
extern const lc_JobSpot lc_DiebeSpots[LC_DIEBE_SPOTS];
extern const lc_JobSpot lc_DiebeLagerSpots[LC_DIEBE_LAGER_SPOTS];
extern const lc_JobSpot lc_DiebeTrainingSpots[LC_DIEBE_TRAINING_SPOTS];
extern const lc_JobSpot lc_DiebeKellerSpots[LC_DIEBE_KELLER_SPOTS];

constexpr char LC_DIEBE_SCHWERT[] = "ub_GROSSSCHWERT";
constexpr char LC_DIEBE_ZELLE_DUMMY[] = "dummy_EINGANG_ZELLE";

// The den's prisoner (a person id in the first word of its class area, -1 none).
int32_t lc_GetGefangener(const gm_GebaeudeInst* den);

// The den's screens (the empty room runs lc_ScreenLeer).
int32_t lc_ScreenDiebesvobra(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenDiebesvobraLager(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenDiebesvobraTraining(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenDiebesvobraKeller(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// What the cellar does on entering: the prisoner without a figure gets one at the cell's
// dummy, by command so that every machine makes it; the request slot, -1 when none was sent.
int32_t lc_ShowGefangener(gm_GebaeudeInst* den, gm_ObjektInst* room);

// An information scroll (object prototype 202 in the den's list, left by a finished spying):
// the spied building's id, the date of the spying, its percentage (2 to 100) and the
// building's capacity of slot kind 7 then, in the object's class data.
constexpr int16_t LC_OBJ_INFORMATION = 202;
enum : int {
  LC_SCROLL_GEB = 0,     // 32-bit
  LC_SCROLL_DATUM = 4,   // gm_Date, 14 bytes
  LC_SCROLL_PROZENT = 18,
  LC_SCROLL_KAPAZITAET = 19,
};
