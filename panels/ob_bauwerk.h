// The building works the options panels offer: renovation at three price levels, further
// rooms the prototype allows, the upgrade to the next prototype, and the effects window of the
// tech tree. Each sends one named group of the payment and its scheduled action; public
// buildings and Zunft houses pay from their treasury.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct HE;

constexpr char OB_FORM_GEB_RENOVIEREN[] = "Panel\\Gebaeude_Renovieren";
constexpr char OB_FORM_GEB_RAEUME[] = "Panel\\Gebaeude_Raum_Erweitern";
constexpr char OB_FORM_AUSWIRKUNGEN[] = "techtree\\auswirkungen";

enum : int32_t {
  OB_TXT_RENO_VOLL = 5085,
  OB_TXT_RENO_WAHL = 5083,     // building, K4, K2, K1
  OB_TXT_RAUM_KOPF = 5089,
  OB_TXT_RAUM_PLAETZE = 5090,  // building, free places, text 5095
  OB_TXT_RAUM_VOLL = 5091,
  OB_TXT_RAUM_IM_BAU = 5092,   // the progress 0 to 100
  OB_TXT_RAUM_GEBAUT = 5093,
  OB_TXT_RAUM_ZEILE = 5094,    // room name, price
  OB_TXT_RAUM_EINHEIT = 5095,
  OB_TXT_UPGRADE_FRAGE = 5096, // cost, building, next prototype's name
  OB_TXT_UPGRADE_BERUF_A = 5097,
  OB_TXT_UPGRADE_SPITZE = 5098,
  OB_TXT_UPGRADE_BAUPLATZ = 5099, // the next prototype's name
  OB_TXT_UPGRADE_BERUF_B = 5100,
  OB_TXT_UPGRADE_BEGONNEN = 5101,
  OB_TXT_AUSW_KOPF = 5107,     // building
  OB_TXT_AUSW_SCHLIESSEN = 5108,
  OB_TXT_KAPAZITAET = 3203,    // + 2 x kind: its name; + 1 its description
  OB_GFX_RAUM = 206,           // + room prototype
  OB_GFX_INFO = 1210,
};

constexpr int32_t OB_RAUM_MAX = 32;
constexpr int32_t OB_RAUM_HALLE = 253; // the main area is no room one buys
constexpr int32_t OB_KAPAZITAETEN = 17;
constexpr int32_t OB_KAPAZITAET_ARTEN[OB_KAPAZITAETEN] = {1, 2, 11, 12, 9, 5, 6, 3, 4, 10, 13, 14, 15, 16, 17, 7, 8};

// Renovation of the missing points M at C a point (at least 128): the quarter, half and all.
struct ob_Renovierung {
  int32_t fehlend = 0;    // M
  int32_t je_punkt = 0;   // C
  int32_t punkte[3] = {}; // M x 0.25, M x 0.5, M
  int32_t kosten[3] = {}; // K4, K2, K1
};
// At a condition with the full value (the value at condition 100, base money).
ob_Renovierung ob_RenovierungFuer(int32_t zustand, int32_t voll);
ob_Renovierung ob_CalcRenovierung(const gm_GebaeudeInst* geb);
// Who pays a work: the player, or for a building the town runs the treasury of its kind
// (null: there is none and nothing is done). payer_id -1 when nobody can.
struct ob_Zahler {
  gm_Character* person = nullptr;
  gm_ObjektInst* kasse = nullptr;
  int32_t id = -1;
};
ob_Zahler ob_RenovierungZahler(const gm_GebaeudeInst* geb, gm_Character* player);
ob_Zahler ob_UpgradeZahler(const gm_GebaeudeInst* geb, gm_Character* player);
// The money checks of a payer (their boxes when short).
bool ob_ZahlerHat(const ob_Zahler& z, int32_t amount);
// The renovation's group "renovieren" for choice 0 to 2; the group's slot, -1 none.
int32_t ob_SendRenovierung(const gm_GebaeudeInst* geb, const ob_Zahler& z, int32_t points, int32_t cost);

// A room's price at the difficulty.
int32_t ob_RaumPreis(int32_t room);
// The rooms a building's prototype offers (class 2 but the main area, at most 32, in slot order).
int32_t ob_ListRaeume(const gm_GebaeudeInst* geb, int16_t* out);
bool ob_RaumGebaut(const gm_GebaeudeInst* geb, int32_t room);
HE* ob_RaumImBau(const gm_GebaeudeInst* geb, int32_t room);
// Rooms of the building other than the main area, and its running room actions.
int32_t ob_CountRaeume(const gm_GebaeudeInst* geb);
int32_t ob_CountRaumBau(const gm_GebaeudeInst* geb);
// The free places: the maximum less the pending and the offered rooms already built.
int32_t ob_FreiePlaetze(const gm_GebaeudeInst* geb);
// The progress 0 to 1 of a running room action at the current time (0 for no span).
float ob_RaumFortschritt(const HE* action);
// The group "room_upgrade": 0 sent, else the refusal's text (5091 full; 117 no money).
int32_t ob_SendRaum(gm_GebaeudeInst* geb, gm_Character* player, int32_t room);

// The upgrade: 0 when it may go ahead, else the text that refuses it.
int32_t ob_UpgradeVerboten(gm_GebaeudeInst* geb, const gm_Character* player);
int32_t ob_UpgradeKosten(const gm_GebaeudeInst* geb);
int32_t ob_SendUpgrade(const gm_GebaeudeInst* geb, const ob_Zahler& z, int32_t cost);

// The panels.
void ob_GebaeudeRenovieren(gm_GebaeudeInst* geb);
void ob_RaumErweitern(gm_GebaeudeInst* geb);
void ob_GebaeudeUpgrade(gm_GebaeudeInst* geb);
void ob_ShowAuswirkungen(gm_GebaeudeInst* geb);
