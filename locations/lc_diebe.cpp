/*
 * Runs the screens of four rooms, each as a frame loop over a constant table of clickable spots. A
 * screen hands its table to run, which repeats lc_RunJobSpots for as long as gm_Hook.MASTER
 * returns nonzero. That call registers the spots whose conditions hold, finds the clicked one and
 * calls its open function, a thin wrapper around one gm_Hook entry. Rights, level and objects are
 * tested anew in each frame, since the tables hold no state.
 */
#include "locations/lc_diebe.h"

#include "engine3d/d3.h"
#include "engine3d/d3_walk.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_werkstatt.h"

namespace {

constexpr uint16_t B = LC_RECHT_JOBS, L = LC_RECHT_LEITEN;

void einbruch(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Einbruch(g); }
void spionage(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Ausspionieren(g); }
void angriff(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Angriff(g); }
void taschendieb(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Taschendiebstahl(g); }
void informationen(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Informationen(g); }
void personalbuch(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenPersonalbuch(g, "ob_PERSONALBUCH"); }
void meisterbrief(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenMeisterbrief(g); }
void ausruesten(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_DiebesvobraEquipment(g); }
void training(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenTraining(g); }
void lager(gm_GebaeudeInst* g, gm_ObjektInst* room) { gm_Hook.ob_Lageroptionen(g, room); }
void transport(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenTransportLager(g); }
void entfuehren(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Entfuehren(g); }
void loesegeld(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_Loesegeld(g); }

// N comes from the table's own type, so the count passed on cannot differ from the table. The
// status texts are reset once, before the first frame.
template <size_t N>
int32_t run(sv_ScreenId self, const lc_JobSpot (&spots)[N], gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(self, LC_WORD_SCREEN)) lc_RunJobSpots(spots, int(N), geb, room);
  return 0;
}

} // namespace

// The numbers after the rights are objekt, ohne, level and klick. Only the angriff row asks for a
// level: at level 1 it is left out, while the other B rows stay.
const lc_JobSpot lc_DiebeSpots[LC_DIEBE_SPOTS] = {
    {{"contact_EINBRUCH", 5616, LC_HOVER_SPY}, B, 0, 0, 0, 0, einbruch},
    {{"contact_GEBAEUDE_AUSSPIONIEREN", 5636, LC_HOVER_SPY}, B, 0, 0, 0, 1, spionage},
    {{"contact_ANGRIFF", 6997, LC_HOVER_SPY}, B, 0, 0, 2, 2, angriff},
    {{"contact_TASCHENDIEBSTAHL", 7025, LC_HOVER_SPY}, B, 0, 0, 0, 3, taschendieb},
    {{"ob_INFORMATIONSPERGAMENT", 2333, LC_HOVER_FEAST}, B, 0, 0, 0, 4, informationen},
    {{"ob_PERSONALBUCH", 2251, LC_HOVER_TALK}, L, 0, 0, 0, 5, personalbuch},
    {{"ob_MEISTERBRIEF", 2369, LC_HOVER_FEAST}, L, 0, 0, 0, 6, meisterbrief},
};
const lc_JobSpot lc_DiebeLagerSpots[LC_DIEBE_LAGER_SPOTS] = {
    {{"contact_AUSRUESTEN", 7001, LC_HOVER_AUSRUESTEN}, B, 0, 0, 0, 0, ausruesten},
    {{"contact_REGENERATION", 7021, LC_HOVER_SPY}, B, 0, 0, 0, 1, training},
    {{"contact_LAGER", 6991, LC_HOVER_STORAGE}, L, 0, 0, 0, 2, lager},
    {{"contact_TRANSPORT", 6995, LC_HOVER_TRANSPORT}, L, 0, 0, 0, 3, transport},
};
const lc_JobSpot lc_DiebeTrainingSpots[LC_DIEBE_TRAINING_SPOTS] = {
    {{"ob_ZIELSCHEIBE", 5712, LC_HOVER_TALK}, B, 0, 0, 0, 0, training},
    {{"contact_NACHT", 5713, LC_HOVER_TALK}, B, 0, 0, 0, 1, training},
};
const lc_JobSpot lc_DiebeKellerSpots[LC_DIEBE_KELLER_SPOTS] = {
    {{"contact_ENTFUEHREN", 5574, LC_HOVER_FEAST}, B, 0, 0, 0, 0, entfuehren},
    {{"contact_LOESEGELD", 5586, LC_HOVER_FEAST}, B, 0, 0, 0, 1, loesegeld},
};

uint16_t lc_JobRechte(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  return me && geb ? gm_GetGebRechte(me->slot, geb, nullptr, me) : 0;
}

// Registers in table order but compares clicks in click order, so the contacts are sorted into
// in_order first. A spot that fails a condition leaves null at its place, and index_of leads from
// the place back to the table row.
int lc_RegisterJobSpots(const lc_JobSpot* spots, int n, uint16_t rechte, gm_GebaeudeInst* geb) {
  d3_Object* in_order[LC_JOB_MAX_SPOTS] = {};
  int index_of[LC_JOB_MAX_SPOTS] = {};
  if (!spots) return -1;
  n = n < LC_JOB_MAX_SPOTS ? n : LC_JOB_MAX_SPOTS;
  const int32_t level = eval_GetGebLevel(geb);
  gm_ObjektInst* tree = geb ? gm_FirstObjekt(geb) : nullptr;
  for (int i = 0; i < n; ++i) {
    const lc_JobSpot& s = spots[i];
    // A klick outside 0 to n-1 falls back to the row's own index: with n 7, a klick of 9 in row 3
    // gives place 3. Two rows sharing a place would overwrite each other.
    const int k = s.klick >= 0 && s.klick < n ? s.klick : i;
    index_of[k] = i;
    if ((rechte & s.rechte) != s.rechte) continue;
    if (s.level && level < s.level) continue;
    if (s.objekt && !gm_FindInTree(tree, s.objekt)) continue;
    if (s.ohne && gm_FindInTree(tree, s.ohne)) continue;
    in_order[k] = lc_Contact(s.spot);
  }
  const int k = lc_ClickedContact(in_order, n);
  return k < 0 ? -1 : index_of[k];
}

void lc_RunJobSpots(const lc_JobSpot* spots, int n, gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  const int k = lc_RegisterJobSpots(spots, n, lc_JobRechte(geb), geb);
  // Here k is a table index again, no longer a click place. A row with a null open registers but
  // does nothing when clicked.
  if (k >= 0 && spots[k].open) spots[k].open(geb, room);
}

int32_t lc_GetGefangener(const gm_GebaeudeInst* den) { return den ? gm_GetInt32(den->klassen_daten, 0) : -1; }

int32_t lc_ScreenDiebesvobra(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  // Set once on entering, not per frame. The sword shows from level 2, the level the angriff spot
  // asks for too; a scene without the object is left as it is.
  if (d3_Object* sword = d3_FindObject(nullptr, D3_WALK_ALL, LC_DIEBE_SCHWERT, nullptr))
    d3_ShowObject(sword, eval_GetGebLevel(geb) > 1);
  return run(sv_ScreenIdOf(lc_ScreenDiebesvobra), lc_DiebeSpots, geb, room);
}

int32_t lc_ScreenDiebesvobraLager(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenDiebesvobraLager), lc_DiebeLagerSpots, geb, room);
}

int32_t lc_ScreenDiebesvobraTraining(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenDiebesvobraTraining), lc_DiebeTrainingSpots, geb, room);
}

// The move is requested only when the placing request got a slot, so a refused first request sends
// no move. A prisoner who already has a figure is skipped, which keeps a later visit from placing
// a second one. The slot returned is that of the move.
int32_t lc_ShowGefangener(gm_GebaeudeInst* den, gm_ObjektInst* room) {
  gm_Character* prisoner = gm_FindCharacter(lc_GetGefangener(den));
  if (!den || !room || !prisoner || gm_GetCharFigur(prisoner)) return -1;
  // Making a figure writes the person's model and draws its looks: a command, not a local call.
  const int32_t placed = cm_RequestPlaceFigur(prisoner->id, den->id, room->id);
  if (placed < 0) return -1;
  return cm_RequestChrMoveToUniverse(prisoner->id, den->id, room->id, LC_DIEBE_ZELLE_DUMMY);
}

int32_t lc_ScreenDiebesvobraKeller(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  lc_ShowGefangener(geb, room);
  return run(sv_ScreenIdOf(lc_ScreenDiebesvobraKeller), lc_DiebeKellerSpots, geb, room);
}
