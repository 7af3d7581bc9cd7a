// Scheduled actions: the type registry and the type-name table, the shared handlers, and the
// start and end of the subsystem for a game.
#include "actions/he_types.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_event.h"
#include "gamestate/commands/cm_command.h"

// Indexed by type number. he_Init zeroes it before the modules fill it, so a type that no module
// registers keeps null handlers and he_TypeUsable turns it down.
he_TypeEntry he_Types[HE_TYPES];

namespace {

// Types 0 to 114 have names; 115 to 135 have none.
const char kNames[115][HE_TYPE_NAME_SIZE] = {
    "HE_NULL", "HE_HISTORIE", "HE_UPGRADE_DUMMY",
    "HE_ABBAU", "HE_PRODUKTION", "HE_PRODUKTION_FERTIG_MSG",
    "HE_ARBEITER_EINSTELLEN", "HE_MEISTER_EINSTELLEN", "HE_VORKOMMEN_SUCHEN",
    "HE_NEUE_VORKOMMEN_SUCHEN", "HE_NEUE_VORKOMMEN_SUCHEN_MSG", "HE_AI_WATCH_TRANSPORT",
    "HE_OBJEKT_BAUEN", "HE_GEBAEUDE_BAUEN", "HE_MAUER_BAUEN",
    "HE_TRANSPORT", "HE_REPARATUR", "HE_MESSAGEBOX",
    "HE_LAGERSLOTS_BAUEN", "HE_LAGER_ERWEITERN", "HE_KRAEUTER_SAMMELN",
    "HE_GETIER_FANGEN", "HE_SPIELER_TRAINIEREN", "HE_GEHEIM_TREFFEN",
    "HE_SPIONAGE", "HE_SABOTAGE", "HE_PRUEGEL",
    "HE_GEB_VERKAUFEN", "HE_GEB_RENOVIEREN", "HE_GEB_VERMIETEN_DUMMY",
    "HE_GEB_UPGRADEN", "HE_GEB_RAUM_UPGRADEN", "HE_GEB_ABREISSEN",
    "HE_GEB_KAUFANGEBOT", "HE_SITZUNG", "HE_KREDIT",
    "HE_MEISTER_PRUEFUNG", "HE_MEISTER_PRUEFUNG_MSG", "HE_MEISTER_BESTANDEN",
    "HE_GELDBOTE", "HE_ERNTEN", "HE_STAMMTISCH_MSG",
    "HE_STAMMTISCH", "HE_GOTTESDIENST", "HE_PROZESS",
    "HE_DROHEN_MSG", "HE_DROHEN", "HE_ANSCHWAERZEN_MSG",
    "HE_BUCH_SCHREIBEN", "HE_ENTLASSEN", "HE_BEFOERDERN",
    "HE_PERSONAL_KUENDIGEN", "HE_PERSONAL_STEHLEN", "HE_PAMPHLET",
    "HE_FEST_MSG", "HE_FEST", "HE_GELAGE",
    "HE_KERKER_MEISTER_BESTECHEN", "HE_SIM_PERSONAL", "HE_MARKT_SUPERVISOR",
    "HE_ENTFUEHREN", "HE_SPIELER_ENTFUEHRT", "HE_LOESEGELD",
    "HE_EINBRUCH", "HE_GEB_SPIONAGE", "HE_WERBUNG",
    "HE_RANDOM_EVENT", "HE_STREIFE", "HE_RAZZIA",
    "HE_ERPRESSUNG", "HE_BELEIDIGUNG_MSG", "HE_BELEIDIGUNG",
    "HE_UEBERFALL", "HE_ANGRIFF", "HE_RANDOM_GESELLE",
    "HE_FURCHT_EINFLOESSEN", "HE_MISSION_SUPERVISOR", "HE_MISSION_DONE_MSG",
    "HE_EVT_GROSS_BRAND", "HE_EVT_BRAND", "HE_EVT_WIRBELSTURM",
    "HE_EVT_RAUBRITTER", "HE_EVT_KOMMENTARE", "HE_EVT_STADTFEST",
    "HE_EVT_SPENDE", "HE_EVT_BETEILIGUNG_MSG", "HE_EVT_BETEILIGUNG",
    "HE_EVT_SOELDNER_PLUENDERN", "HE_EVT_SOELDNER_MARODIEREN", "HE_EVT_PEST",
    "HE_ESKORTE_VERHINDERN", "HE_GELDSTRAFE", "HE_PRANGER",
    "HE_NACHWUCHS", "HE_BERUFSAUSBILDUNG", "HE_UNI",
    "HE_TALENT_SPIELER", "HE_TASCHENDIEB", "HE_SCHUTZGELD",
    "HE_SCHUTZGELD_MSG", "HE_BETRIEBS_PRUEFUNG", "HE_UMLAND_PATROL",
    "HE_SIM_UNFALL", "HE_PACHT", "HE_SIM_WIRTSHAUS",
    "HE_TITEL_VERGABE", "HE_AMT_VERGABE", "HE_BARDE",
    "HE_HEILEN", "HE_SIM_EINWANDERUNG", "HE_INIT_BETRIEB",
    "HE_GELIEBTE", "HE_SIM_KRANKHEITEN", "HE_DIE_PLAYER",
    "HE_KILL_PLAYER",
};

} // namespace

const char* he_GetTypeName(uint8_t type) {
  // Three answers: a name for 0 to 114, an empty string for a valid type without one such as 120,
  // and null from HE_TYPES on, so a caller must expect null.
  if (type < 115) return kNames[type];
  return type < HE_TYPES ? "" : nullptr;
}

// A second registration of the same type replaces the first without an error, and null handlers
// are stored as given. The number is signed, so the lower bound is tested too before it becomes an
// index.
int he_Register(int32_t type, he_Handler alloc, he_Handler run) {
  if (type < 0 || type >= HE_TYPES) return 1;
  he_Types[type] = {alloc, run};
  return 0;
}

// The range test must stay first: it keeps the two table reads after it inside the registry.
bool he_TypeUsable(int32_t type) {
  return type >= 0 && type < HE_TYPES && he_Types[type].alloc && he_Types[type].run;
}

// Only the address of the run handler is compared. A stub type must therefore register
// he_FreeAtOnce itself; another function doing the same would count as built.
bool he_TypeBuilt(int32_t type) { return he_TypeUsable(type) && he_Types[type].run != he_FreeAtOnce; }

// The empty handlers stand in the registry where a type has nothing to do: their addresses are not
// null, so he_TypeUsable still accepts the type.
void he_AllocNone(HE*) {}
void he_RunNone(HE*) {}
void he_Nothing(HE*) {}
void he_AllocRunSitzung(HE*) {}
void he_FreeAtOnce(HE* action) { he_Free(action); }
void he_AllocFreeAtOnce(HE* action) { he_Free(action); }

// The registry is wiped before the first he_Register call, since a later wipe would take the
// registrations with it.
int he_Init() {
  memset(he_Types, 0, sizeof he_Types);
  he_ResetTable();
  // In a network game the layer sets the serial counter from command 28's network id field.
  cm_RegisterNetCounter(CM_NET_HE, &he_NextSerial);
  he_Register(0, he_AllocNone, he_RunNone);
  he_Register(1, he_Nothing, he_Nothing);
  // The chain stops at the first module that fails: the modules after it register nothing and the
  // event tables are not cleared, so a 1 leaves the subsystem half set up.
  if (he_SimRegister() || he_ActRegister() || he_ProdRegister()) return 1;
  he_ClearEventTables();
  return 0;
}

// Handlungen_LAST is itself a used index, hence the inclusive bound, and HE_MAX keeps the walk
// inside the table. Entries of type 0 hold no action and are passed over.
void he_FreeAll() {
  for (int32_t i = 0; i <= Handlungen_LAST && i < HE_MAX; ++i)
    if (he_Table[i].type) he_Free(&he_Table[i]);
}

// The actions go first, before the exit hooks of the modules whose handlers they use. Unlike the
// chain in he_Init, |= runs all three hooks even after one has failed, and the result is folded to
// 1.
int he_Exit() {
  he_FreeAll();
  int failed = 0;
  failed |= he_SimExit();
  failed |= he_ActExit();
  failed |= he_ProdExit();
  return failed ? 1 : 0;
}
