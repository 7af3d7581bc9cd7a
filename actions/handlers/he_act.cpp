// Scheduled actions, the action module: its rows of the type registry, one sequence.
// A type whose handlers are not built yet is created and freed at once on every machine,
// so its requesters keep working and nothing piles up in the table.
#include "actions/he_types.h"

#include "actions/handlers/he_bande.h"
#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_diebe.h"
#include "actions/handlers/he_ernten.h"
#include "actions/handlers/he_disaster.h"
#include "actions/handlers/he_familie.h"
#include "actions/handlers/he_hilfe.h"
#include "actions/handlers/he_kredit.h"
#include "actions/handlers/he_leben.h"
#include "actions/handlers/he_markt.h"
#include "actions/handlers/he_personal.h"
#include "actions/handlers/he_prod.h"
#include "actions/handlers/he_sammeln.h"
#include "actions/handlers/he_wache.h"
#include "actions/he_message.h"
#include "actions/he_persons.h"
#include "platform/rnd.h"

int32_t he_HintOrder[HE_HINT_ORDER];

namespace {

constexpr he_TypeRow kRows[] = {
    {2, he_AllocUpgradeDummy, he_RunUpgradeDummy}, // HE_UPGRADE_DUMMY
    {6, he_AllocArbeiterEinstellen, he_RunArbeiterEinstellen}, // HE_ARBEITER_EINSTELLEN
    {7, he_AllocMeisterEinstellen, he_RunMeisterEinstellen}, // HE_MEISTER_EINSTELLEN
    {15, he_AllocTransport, he_RunTransport}, // HE_TRANSPORT
    {16, he_AllocReparatur, he_RunReparatur}, // HE_REPARATUR
    {17, he_AllocMessagebox, he_RunMessagebox}, // HE_MESSAGEBOX
    {18, he_AllocLagerslotsBauen, he_RunLagerslotsBauen}, // HE_LAGERSLOTS_BAUEN
    {19, he_AllocLagerErweitern, he_RunLagerErweitern}, // HE_LAGER_ERWEITERN
    {20, he_AllocKraeuterSammeln, he_RunKraeuterSammeln}, // HE_KRAEUTER_SAMMELN
    {21, he_AllocGetierFangen, he_RunGetierFangen}, // HE_GETIER_FANGEN
    {22, he_AllocSpielerTrainieren, he_RunSpielerTrainieren}, // HE_SPIELER_TRAINIEREN
    {23, he_AllocGeheimTreffen, he_RunGeheimTreffen}, // HE_GEHEIM_TREFFEN
    {24, he_AllocSpionage, he_RunSpionage}, // HE_SPIONAGE
    {25, he_AllocSabotage, he_RunSabotage}, // HE_SABOTAGE
    {26, he_AllocPruegel, he_RunPruegel}, // HE_PRUEGEL
    {27, he_AllocGebVerkaufen, he_RunGebVerkaufen}, // HE_GEB_VERKAUFEN
    {28, he_AllocGebRenovieren, he_RunGebRenovieren}, // HE_GEB_RENOVIEREN
    {30, he_AllocGebUpgraden, he_RunGebUpgraden}, // HE_GEB_UPGRADEN
    {31, he_AllocGebRaumUpgraden, he_RunGebRaumUpgraden}, // HE_GEB_RAUM_UPGRADEN
    {32, he_AllocGebAbreissen, he_RunGebAbreissen}, // HE_GEB_ABREISSEN
    {33, he_AllocGebKaufangebot, he_RunGebKaufangebot}, // HE_GEB_KAUFANGEBOT
    {35, he_AllocKredit, he_RunKredit}, // HE_KREDIT
    {36, he_AllocMeisterPruefung, he_RunMeisterPruefung}, // HE_MEISTER_PRUEFUNG
    {37, he_AllocMeisterPruefungMsg, he_RunMeisterPruefungMsg}, // HE_MEISTER_PRUEFUNG_MSG
    {38, he_AllocMeisterBestanden, he_RunMeisterBestanden}, // HE_MEISTER_BESTANDEN
    {39, he_AllocGeldbote, he_RunGeldbote}, // HE_GELDBOTE
    {40, he_AllocErnten, he_RunErnten}, // HE_ERNTEN
    {49, he_AllocEntlassen, he_RunEntlassen}, // HE_ENTLASSEN
    {50, he_AllocBefoerdern, he_RunBefoerdern}, // HE_BEFOERDERN
    {51, he_AllocPersonalKuendigen, he_RunPersonalKuendigen}, // HE_PERSONAL_KUENDIGEN
    {52, he_AllocPersonalStehlen, he_RunPersonalStehlen}, // HE_PERSONAL_STEHLEN
    {56, he_AllocGelage, he_RunGelage}, // HE_GELAGE
    {57, he_AllocKerkerMeisterBestechen, he_RunKerkerMeisterBestechen}, // HE_KERKER_MEISTER_BESTECHEN
    {58, he_AllocSimPersonal, he_RunSimPersonal}, // HE_SIM_PERSONAL
    {59, he_AllocMarktSupervisor, he_RunMarktSupervisor}, // HE_MARKT_SUPERVISOR
    {60, he_AllocEntfuehren, he_RunEntfuehren}, // HE_ENTFUEHREN
    {61, he_AllocSpielerEntfuehrt, he_RunSpielerEntfuehrt}, // HE_SPIELER_ENTFUEHRT
    {62, he_AllocLoesegeld, he_RunLoesegeld}, // HE_LOESEGELD
    {63, he_AllocEinbruch, he_RunEinbruch}, // HE_EINBRUCH
    {64, he_AllocGebSpionage, he_RunGebSpionage}, // HE_GEB_SPIONAGE
    {72, he_AllocUeberfall, he_RunUeberfall}, // HE_UEBERFALL
    {73, he_AllocAngriff, he_RunAngriff}, // HE_ANGRIFF
    {78, he_AllocEvtGrossBrand, he_RunEvtGrossBrand}, // HE_EVT_GROSS_BRAND
    {79, he_AllocEvtBrand, he_RunEvtBrand}, // HE_EVT_BRAND
    {80, he_AllocEvtWirbelsturm, he_RunEvtWirbelsturm}, // HE_EVT_WIRBELSTURM
    {108, he_AllocHeilen, he_RunHeilen}, // HE_HEILEN
    {110, he_AllocInitBetrieb, he_RunInitBetrieb}, // HE_INIT_BETRIEB
    {113, he_AllocDiePlayer, he_RunDiePlayer}, // HE_DIE_PLAYER
    {114, he_AllocKillPlayer, he_RunKillPlayer}, // HE_KILL_PLAYER
    {115, he_AllocNachtwaechter, he_RunNachtwaechter},
    {117, he_AllocRaubzug, he_RunRaubzug}, // the raid
    {124, he_AllocType124, he_RunType124},
    {131, he_AllocHelpEvents, he_RunHelpEvents},
    {132, he_AllocType132, he_RunType132},
    {133, he_FreeAtOnce, he_FreeAtOnce},
};

} // namespace

int he_ActRegister() {
  if (he_RegisterRows(kRows)) return 1;
  he_ResetPruefungAngeboten();
  for (int32_t i = 0; i < HE_HINT_ORDER; ++i) he_HintOrder[i] = i;
  rnd_ShuffleInts(HE_HINT_ORDER, he_HintOrder);
  return 0;
}

int he_ActExit() {
  he_ResetTransportWindows();
  return 0;
}
