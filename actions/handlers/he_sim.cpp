// Scheduled actions, the simulation module: its rows of the type registry, one sequence.
// A type whose handlers are not built yet is created and freed at once on every machine,
// so its requesters keep working and nothing piles up in the table.
#include "actions/he_types.h"
#include "actions/handlers/he_diebe.h"
#include "actions/handlers/he_disaster.h"
#include "actions/handlers/he_dunkleecke.h"
#include "actions/handlers/he_fest.h"
#include "actions/handlers/he_familie.h"
#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_items.h"
#include "actions/handlers/he_leben.h"
#include "actions/handlers/he_sim_town.h"
#include "actions/handlers/he_visits.h"
#include "actions/handlers/he_town.h"
#include "actions/handlers/he_tutorial.h"
#include "actions/handlers/he_wache.h"

#include "actions/handlers/he_politik.h"
#include "actions/he_persons.h"
#include "actions/he_stammtisch.h"

namespace {

constexpr he_TypeRow kRows[] = {
    {34, he_AllocRunSitzung, he_AllocRunSitzung}, // HE_SITZUNG
    {41, he_AllocStammtischMsg, he_FreeAtOnce}, // HE_STAMMTISCH_MSG
    {42, he_AllocStammtisch, he_RunStammtisch}, // HE_STAMMTISCH
    {43, he_AllocGottesdienst, he_RunGottesdienst}, // HE_GOTTESDIENST
    {44, he_AllocProzess, he_RunProzess}, // HE_PROZESS
    {45, he_FreeAtOnce, he_FreeAtOnce}, // HE_DROHEN_MSG
    {46, he_AllocDrohen, he_RunDrohen}, // HE_DROHEN
    {47, he_AllocAnschwaerzenMsg, he_RunAnschwaerzenMsg}, // HE_ANSCHWAERZEN_MSG
    {48, he_FreeAtOnce, he_FreeAtOnce}, // HE_BUCH_SCHREIBEN
    {53, he_AllocPamphlet, he_RunPamphlet}, // HE_PAMPHLET
    {54, he_AllocFestMsg, he_RunFestMsg}, // HE_FEST_MSG
    {55, he_AllocFest, he_RunFest}, // HE_FEST
    {65, he_AllocWerbung, he_RunWerbung}, // HE_WERBUNG
    {66, he_AllocRandomEvent, he_RunRandomEvent}, // HE_RANDOM_EVENT
    {67, he_AllocStreife, he_RunStreife}, // HE_STREIFE
    {68, he_AllocRazzia, he_RunRazzia}, // HE_RAZZIA
    {69, he_AllocErpressung, he_RunErpressung}, // HE_ERPRESSUNG
    {70, he_AllocBeleidigungMsg, he_RunBeleidigungMsg}, // HE_BELEIDIGUNG_MSG
    {71, he_AllocBeleidigung, he_RunBeleidigung}, // HE_BELEIDIGUNG
    {74, he_AllocRandomGeselle, he_RunRandomGeselle}, // HE_RANDOM_GESELLE
    {75, he_AllocFurchtEinfloessen, he_RunFurchtEinfloessen}, // HE_FURCHT_EINFLOESSEN
    {81, he_AllocEvtRaubritter, he_RunEvtRaubritter}, // HE_EVT_RAUBRITTER
    {82, he_AllocEvtKommentare, he_RunEvtKommentare}, // HE_EVT_KOMMENTARE
    {83, he_AllocEvtStadtfest, he_RunEvtStadtfest}, // HE_EVT_STADTFEST
    {84, he_AllocEvtSpende, he_RunEvtSpende}, // HE_EVT_SPENDE
    {85, he_AllocEvtBeteiligungMsg, he_RunEvtBeteiligungMsg}, // HE_EVT_BETEILIGUNG_MSG
    {86, he_AllocEvtBeteiligung, he_RunEvtBeteiligung}, // HE_EVT_BETEILIGUNG
    {87, he_AllocEvtSoeldnerPluendern, he_RunEvtSoeldnerPluendern}, // HE_EVT_SOELDNER_PLUENDERN
    {88, he_AllocEvtSoeldnerMarodieren, he_RunEvtSoeldnerMarodieren}, // HE_EVT_SOELDNER_MARODIEREN
    {89, he_AllocEvtPest, EvtPest}, // HE_EVT_PEST
    {90, he_AllocEskorteVerhindern, he_RunEskorteVerhindern}, // HE_ESKORTE_VERHINDERN
    {91, he_AllocGeldstrafe, he_RunGeldstrafe}, // HE_GELDSTRAFE
    {92, he_AllocPranger, he_RunPranger}, // HE_PRANGER
    {93, he_AllocNachwuchs, he_RunNachwuchs}, // HE_NACHWUCHS
    {94, he_AllocBerufsausbildung, he_RunBerufsausbildung}, // HE_BERUFSAUSBILDUNG
    {95, he_AllocUni, he_RunUni}, // HE_UNI
    {96, he_AllocTalentSpieler, he_RunTalentSpieler}, // HE_TALENT_SPIELER
    {97, he_AllocTaschendieb, he_RunTaschendieb}, // HE_TASCHENDIEB
    {98, he_AllocSchutzgeld, he_RunSchutzgeld}, // HE_SCHUTZGELD
    {99, he_AllocSchutzgeldMsg, he_RunSchutzgeldMsg}, // HE_SCHUTZGELD_MSG
    {100, he_AllocBetriebsPruefung, he_RunBetriebsPruefung}, // HE_BETRIEBS_PRUEFUNG
    {101, he_AllocUmlandPatrol, he_RunUmlandPatrol}, // HE_UMLAND_PATROL
    {102, he_AllocSimUnfall, RunSimUnfall}, // HE_SIM_UNFALL
    {103, he_AllocPacht, he_RunPacht}, // HE_PACHT
    {104, he_AllocSimWirtshaus, he_RunSimWirtshaus}, // HE_SIM_WIRTSHAUS
    {105, he_AllocTitelVergabe, he_RunTitelVergabe}, // HE_TITEL_VERGABE
    {106, he_AllocAmtVergabe, he_RunAmtVergabe}, // HE_AMT_VERGABE
    {107, he_AllocBarde, he_RunBarde}, // HE_BARDE
    {109, he_AllocSimEinwanderung, he_RunSimEinwanderung}, // HE_SIM_EINWANDERUNG
    {111, he_AllocGeliebte, he_RunGeliebte}, // HE_GELIEBTE
    {112, he_AllocSimKrankheiten, RunSimKrankheiten}, // HE_SIM_KRANKHEITEN
    {116, he_AllocDunkleEcke, he_RunDunkleEcke},
    {118, he_AllocType118, he_RunType118},
    {119, he_AllocType119, he_RunType119},
    {120, he_AllocSensenmann, EvtSensenmann},
    {121, he_AllocGewinnpunkte, he_RunGewinnpunkte},
    {122, he_AllocSimPoliticians, he_RunSimPoliticians},
    {123, he_FreeAtOnce, he_FreeAtOnce},
    {125, he_AllocType125, he_RunType125},
    {126, he_AllocType126, he_RunType126},
    {127, he_AllocType127, he_RunType127},
    {128, he_AllocType128, he_RunType128},
    {129, he_AllocType129, he_RunType129},
    {130, he_AllocType130, he_RunType130},
    {134, he_AllocType134, he_RunType134},
    {135, he_AllocType135, he_RunType135},
};

} // namespace

int he_SimRegister() {
  he_ResetSensenmann();
  return he_RegisterRows(kRows);
}

int he_SimExit() {
  he_ForgetEffects();
  return 0;
}
