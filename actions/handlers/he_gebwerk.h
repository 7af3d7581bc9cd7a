// Scheduled actions of works on buildings and objects over game time: the upgrade object of
// a room (2), the repair of an object (16, its handlers in he_gebwerk.cpp and its header
// he_prod.h), storage slots (18) and store extensions (19), the sale (27) and the renovation
// (28) of a building (he_gebwerk.cpp); the building upgrade (30), the room extension (31),
// the demolition (32) and the purchase offer (33) (he_gebaktion.cpp); the object and wall
// works of the production module (12, 14; he_objbau.cpp). Type-data layouts by offset.
#pragma once
#include <cstdint>

struct HE;
struct gm_GebaeudeInst;
struct gm_Character;

enum : uint8_t {
  HE_UPGRADE_DUMMY = 2,
  HE_OBJEKT_BAUEN = 12,
  HE_MAUER_BAUEN = 14,
  HE_LAGERSLOTS_BAUEN = 18,
  HE_LAGER_ERWEITERN = 19,
  HE_GEB_RENOVIEREN = 28,
  HE_GEB_UPGRADEN = 30,
  HE_GEB_RAUM_UPGRADEN = 31,
  HE_GEB_ABREISSEN = 32,
  HE_GEB_KAUFANGEBOT = 33,
};

namespace he_upd { // type 2
constexpr int32_t PROT = 0;    // 16-bit object prototype
constexpr int32_t ROOM = 4;    // room object id
constexpr int32_t REQUEST = 8; // request slot of the purchase
} // namespace he_upd

namespace he_rep { // type 16
constexpr int32_t OBJECT = 0, POINTS = 4, TARGET = 8, PER_POINT = 12, END = 20, NOTICE = 44;
}

namespace he_lag { // types 18 and 19
constexpr int32_t STORE = 0;
constexpr int32_t ORDINARY = 4; // type 19: the extensions still to build
constexpr int32_t SECOND = 8;
} // namespace he_lag

namespace he_verk { // type 27
constexpr int32_t BUILDING = 0, PRICE = 4, RUNS = 12;
}

namespace he_reno { // type 28: COST goes to the dynasty's renovation total at the start
constexpr int32_t BUILDING = 0, POINTS = 4, COST = 8, END = 12;
}

namespace he_gakt { // types 30 to 33
constexpr int32_t BUILDING = 0;
constexpr int32_t ROOM_PROT = 4; // type 31: 16-bit room prototype
constexpr int32_t REQUEST = 8;   // type 31: request slot of the room purchase
constexpr int32_t PRICE = 4;     // type 33: offered price
constexpr int32_t BUYER = 8;     // type 33: the buyer's id
} // namespace he_gakt

namespace he_objb { // type 12
constexpr int32_t BUILDING = 0, PERSON = 4, PROT = 8, OBJECT = 12, KEPT = 16, LIMIT = 20, STEPS = 24, REQUEST = 28;
}

namespace he_mauer { // type 14
constexpr int32_t LIMIT = 0, STEPS = 4, WALL = 8;
}

// Bits of a building's 16-bit flag word (status).
enum : uint16_t {
  HE_GEB_WECHSEL = 0x02,   // for sale; owner change in progress
  HE_GEB_RENOVIERT = 0x04, // being renovated
  HE_GEB_UPGRADE = 0x40,
  HE_GEB_RAUM = 0x80,
  HE_GEB_ANGEBOT = 0x200,  // purchase offer pending
  HE_GEB_ABRISS = 0x400,
};
// Bits of an object's flag byte: under repair, newly bought (the upgrade effect's marks).
enum : uint8_t { HE_OBJ_REPARATUR = 0x20, HE_OBJ_NEU = 0x80 };

constexpr int32_t HE_STEP_LIMIT = 32; // minute steps of types 12 and 14
constexpr int32_t HE_PROT_STAMMTISCH = 301;
constexpr int32_t HE_GEB_KLASSE_UNVERKAEUFLICH_MIN = 11, HE_GEB_KLASSE_UNVERKAEUFLICH_MAX = 13;
constexpr int32_t HE_GEB_OHNE_KAEUFER = 39; // stays for sale without buyer and notices
constexpr int32_t HE_GEB_KLASSE_RATHAUS = 15; // never pulled down
constexpr char HE_ANGEBOT_FORM[] = "misc\\EventMessagebox_NULL";

// Texts and pictures.
enum : int32_t {
  HE_TXT_RENOVIERT = 5086,
  HE_TXT_UPGRADE_FERTIG = 5114,
  HE_TXT_ANGEBOT = 5115,
  HE_TXT_ANGEBOT_ANGENOMMEN = 5116,
  HE_TXT_ANGEBOT_ABGELEHNT = 5117,
  HE_TXT_ZU_VERKAUFEN = 5127,
  HE_TXT_LAGERSLOTS = 6087,
  HE_TXT_LAGER_ERWEITERT = 6088,
  HE_TXT_RAUM = 6200,
  HE_TXT_UPGRADE_OBJEKT = 6202,
  HE_TXT_UPGRADE_ANDERE = 6207,
  HE_TXT_REPARIERT = 6230,
  HE_TXT_ABGERISSEN = 6239,
  HE_ICON_VERKAUF = 1412,
  HE_ICON_ABRISS = 1413,
  HE_ICON_REPARATUR = 1415,
  HE_ICON_GEBAEUDE = 1423,
};

void he_AllocUpgradeDummy(HE* action);
void he_RunUpgradeDummy(HE* action);
void he_AllocLagerslotsBauen(HE* action);
void he_RunLagerslotsBauen(HE* action);
void he_AllocLagerErweitern(HE* action);
void he_RunLagerErweitern(HE* action);
void he_AllocGebVerkaufen(HE* action);
void he_RunGebVerkaufen(HE* action);
// A sale's buyer test: the asking price against the building's value and a roll of 0..99.
bool he_VerkaufKaeufer(int32_t price, int32_t value, int32_t roll);
void he_AllocGebRenovieren(HE* action);
void he_RunGebRenovieren(HE* action);

void he_AllocGebUpgraden(HE* action);
void he_RunGebUpgraden(HE* action);
void he_AllocGebRaumUpgraden(HE* action);
void he_RunGebRaumUpgraden(HE* action);
void he_AllocGebAbreissen(HE* action);
void he_RunGebAbreissen(HE* action);
void he_AllocGebKaufangebot(HE* action);
void he_RunGebKaufangebot(HE* action);
// A computer owner's answer to an offer: the factor F by the building and the owner, and the
// answer by the buyer's favour (0 to 100), F, the building's value and the price.
float he_KaufangebotFaktor(const gm_GebaeudeInst* geb, const gm_Character* owner);
bool he_KaufangebotAnnehmen(float favour, float faktor, int32_t value, int32_t price);

void he_AllocObjektBauen(HE* action);
void he_RunObjektBauen(HE* action);
void he_AllocMauerBauen(HE* action);
void he_RunMauerBauen(HE* action);

// One line to the error handler's log at the end of a work (type, serial, phase).
void he_LogWorkEnd(const HE* action);
