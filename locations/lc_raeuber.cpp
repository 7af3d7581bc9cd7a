/*
 * Runs the robbers' camp as a screen loop: a frame registers the spots of one table against the
 * visitor's rights, lets the public rooms react, then opens the dialog of the clicked spot. The
 * table binds a spot to a small adapter function, and the adapters hand the building on to
 * gm_Hook. The key check comes last in the frame and reaches the raid map without a spot.
 */
#include "locations/lc_raeuber.h"

#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc_screen.h"
#include "locations/lc_werkstatt.h"
#include "platform/inp.h"

namespace {

constexpr uint16_t P = LC_RECHT_PRODUKTION, V = LC_RECHT_VERWALTUNG;

// The adapters share the signature of the table's open member, so they accept a room object that
// none of them uses.
void ausruesten(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_DiebesvobraEquipment(g); }
void ueberfall(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_OpenUeberfall(g); }
void angriff(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_OpenAngriff(g); }
void training(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenTraining(g); }
void schutzgeld(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_OpenSchutzgeld(g); }
void spionage(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_OpenGebSpionage(g); }
void raubzug(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_OpenRaubzug(g); }
// A null building gives a null object here, so gm_FirstObjekt is not called with null.
void lager(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_Lageroptionen(g, g ? gm_FirstObjekt(g) : nullptr); }
void gelage(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenGelage(g); }
void transport(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenTransportLager(g); }

} // namespace

// Registered in this order; clicks go storage, feast, transport, equipment, training,
// ambush, attack, protection money, spying, raid.
const lc_JobSpot lc_RaeuberSpots[LC_RAEUBER_SPOTS] = {
    {{"contact_AUSRUESTEN", 7001, LC_HOVER_AUSRUESTEN}, P, 0, 0, 0, 3, ausruesten},
    {{"contact_AUF_LAUER_LEGEN", 6999, LC_HOVER_TRANSPORT}, P, 0, 0, 0, 7, ueberfall},
    {{"contact_ANGRIFF", 6997, LC_HOVER_SPY}, P, 0, 0, 0, 8, angriff},
    {{"ob_STROHPUPPE", 5713, LC_HOVER_SPY}, P, LC_OBJ_STROHPUPPE, 0, 0, 4, training},
    {{"ob_ZIELSCHEIBE", 5712, LC_HOVER_SPY}, P, LC_OBJ_ZIELSCHEIBE, 0, 0, 5, training},
    {{"contact_SCHUTZGELD_ERPRESSEN", 7023, LC_HOVER_SPY}, P, 0, 0, 0, 9, schutzgeld},
    {{"contact_GEBAEUDE_AUSSPIONIEREN", 7011, LC_HOVER_SPY}, P, 0, 0, 0, 10, spionage},
    {{"contact_RAUBUEBERFALL", 5775, LC_HOVER_SPY}, P, 0, 0, 0, 11, raubzug},
    {{"contact_REGENERATION", 7021, LC_HOVER_SPY}, P, 0, 0, 0, 6, training},
    {{"contact_LAGER", 6991, LC_HOVER_STORAGE}, V, 0, 0, 0, 0, lager},
    {{"contact_GELAGE", 6989, LC_HOVER_STORAGE}, V, 0, 0, 0, 1, gelage},
    {{"TRANSPORT", 6995, LC_HOVER_TRANSPORT}, V, 0, 0, 0, 2, transport},
};

void lc_RaeuberKeys(gm_GebaeudeInst* geb) {
  if (inp_LastKey == LC_RAEUBER_KEY_RAUBZUG) gm_Hook.lc_OpenRaubzug(geb);
}

int32_t lc_ScreenRaeuberlager(gm_GebaeudeInst* geb) {
  gm_Hook.FTReportEvent(LC_EVT_PUBLIC_OPEN, geb, 0, 0);
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(sv_ScreenIdOf(lc_ScreenRaeuberlager), LC_WORD_SCREEN)) {
    // The rights are read anew each frame, so a change takes effect at the next one.
    const int k = lc_RegisterJobSpots(lc_RaeuberSpots, LC_RAEUBER_SPOTS, lc_JobRechte(geb), geb);
    lc_HandleOeffentlichRaeume();
    // k is the row in the table's order, not the click order: a click on contact_LAGER gives 9,
    // the tenth row. A negative k means no spot was clicked.
    if (k >= 0) lc_RaeuberSpots[k].open(geb, nullptr);
    lc_RaeuberKeys(geb);
  }
  gm_Hook.FTReportEvent(LC_EVT_PUBLIC_CLOSE, geb, 0, 0);
  return 0;
}
