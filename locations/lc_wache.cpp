/*
 * Runs three rooms of the town guard's house from tables of clickable spots. A screen function
 * hands its own id and its table to run, which clears the status texts once and then works through
 * the table for as long as MASTER returns nonzero. A table row ties a contact to a small handler,
 * and the handler passes the building on to a gm_Hook function that does the real work. The tables
 * are constant and the module keeps no state of its own between calls.
 */
#include "locations/lc_wache.h"

#include "gamestate/gm_hooks.h"

namespace {

constexpr uint16_t B = LC_RECHT_JOBS;

// The handlers share one signature so that they can stand in the spot tables; lager is the one
// that makes use of the room.
void streife(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Streife(g); }
void wachplan(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Wachplan(g); }
void personalbuch(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenPersonalbuch(g, "ob_PERSONALBUCH"); }
void meisterbrief(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenMeisterbrief(g); }
void pruefung(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Betriebspruefung(g); }
void lager(gm_GebaeudeInst* g, gm_ObjektInst* room) { gm_Hook.ob_Lageroptionen(g, room); }
void ausruesten(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_DiebesvobraEquipment(g); }
void razzia(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Razzia(g); }
void spionage(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Ausspionieren(g); }
void informationen(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Informationen(g); }
void transport(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenTransportLager(g); }
void training(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenTraining(g); }

// N is taken from the table itself, so the count given to lc_RunJobSpots can't differ from the
// array's size.
template <size_t N>
int32_t run(sv_ScreenId self, const lc_JobSpot (&spots)[N], gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(self, LC_WORD_SCREEN)) lc_RunJobSpots(spots, int(N), geb, room);
  return 0;
}

} // namespace

// The customs box with a secret compartment counts only where the plain one is missing.
const lc_JobSpot lc_WacheSpots[LC_WACHE_SPOTS] = {
    {{"contact_PATROL", 5748, LC_HOVER_FEAST}, B, 0, 0, 0, 0, streife},
    {{"ob_WACHPLAN", 5755, LC_HOVER_FEAST}, B, 0, 0, 0, 1, wachplan},
    {{"ob_PERSONALBUCH", 2251, LC_HOVER_TALK}, B, 0, 0, 0, 2, personalbuch},
    {{"ob_MEISTERBRIEF", 2369, LC_HOVER_FEAST}, B, 0, 0, 0, 3, meisterbrief},
    {{"ob_ZOLLKASSE", 5758, LC_HOVER_FEAST}, B, LC_OBJ_ZOLLKASSE, 0, 0, 4, pruefung},
    {{"ob_ZOLLKASSE_MIT_GEHEIMFACH", 5758, LC_HOVER_FEAST}, B, LC_OBJ_ZOLLKASSE_GEHEIMFACH, LC_OBJ_ZOLLKASSE, 0, 5,
     pruefung},
};
// A new row needs the array size in the header raised with it. A size larger than the list would
// leave zeroed rows, which run would still hand on.
const lc_JobSpot lc_WacheLagerSpots[LC_WACHE_LAGER_SPOTS] = {
    {{"contact_LAGER", 6991, LC_HOVER_STORAGE}, B, 0, 0, 0, 0, lager},
    {{"contact_AUSRUESTEN", 7001, LC_HOVER_AUSRUESTEN}, B, 0, 0, 0, 1, ausruesten},
    {{"contact_RAZZIA", 7019, LC_HOVER_FEAST}, B, 0, 0, 0, 2, razzia},
    {{"contact_GEBAEUDE_AUSSPIONIEREN", 7011, LC_HOVER_SPY}, B, 0, 0, 0, 3, spionage},
    {{"ub_INFORMATIONSPERGAMENT", 139, LC_HOVER_TALK}, B, 0, 0, 0, 4, informationen},
    {{"contact_TRANSPORT", 6995, LC_HOVER_TRANSPORT}, B, 0, 0, 0, 5, transport},
};
// The three contacts open the same training window. The hook receives just the building, so it is
// not told which of them was clicked.
const lc_JobSpot lc_WacheTrainingSpots[LC_WACHE_TRAINING_SPOTS] = {
    {{"ob_ZIELSCHEIBE", 5712, LC_HOVER_TALK}, B, 0, 0, 0, 0, training},
    {{"contact_NACHT", 5713, LC_HOVER_TALK}, B, 0, 0, 0, 1, training},
    {{"contact_REGENERATION", 7021, LC_HOVER_SPY}, B, 0, 0, 0, 2, training},
};

int32_t lc_ScreenStadtwache(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenStadtwache), lc_WacheSpots, geb, room);
}
int32_t lc_ScreenStadtwacheLager(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenStadtwacheLager), lc_WacheLagerSpots, geb, room);
}
int32_t lc_ScreenStadtwacheTraining(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenStadtwacheTraining), lc_WacheTrainingSpots, geb, room);
}
