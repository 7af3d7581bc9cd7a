// The tavern's dialogs: the dice game against the house with its rules, the regulars' table for
// the landlord and his guests, and the dark corner, where the landlord sells evidence of crimes.
// The dice game is this machine's own: its draws come from the local stream and only the
// payments leave it, as requested transfers. The table and the corner change only by commands.
#pragma once
#include <cstdint>

#include "ai/ai_wirtshaus.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr const char* LC_FORM_WS_REGELN = "locations\\Wirtshaus\\WS_regeln";
constexpr const char* LC_FORM_WS_INTRO = "locations\\wirtshaus\\WSIntro";
constexpr const char* LC_FORM_WS = "locations\\wirtshaus\\WS";
constexpr const char* LC_FORM_STAMMTISCH = "locations\\Wirtshaus\\Stammtisch";
constexpr const char* LC_FORM_DUNKLE_ECKE = "locations\\Wirtshaus\\DUNKLEECKE";

enum : int32_t {
  LC_TXT_WS_TITEL = 5251,
  LC_TXT_WS_KEIN_SPIEL = 5252,
  LC_TXT_WS_SPIEL = 5253,
  LC_TXT_WS_REGELN = 5254, // the three choices: rules, play, leave
  LC_TXT_WS_SPIELEN = 5255,
  LC_TXT_WS_GEHEN = 5256,
  LC_TXT_WS_EINSATZ = 5257, // the three stakes: 5257, 5258, 5259
  LC_TXT_WS_HAUS_BEGINNT = 5260,
  LC_TXT_WS_DU_BEGINNST = 5261,
  LC_TXT_WS_WEITER = 5262,
  LC_TXT_WS_ZUG = 5263, // moves 2, 3, 4: 5263, 5264, 5265
  LC_TXT_WS_WURF = 5266, // a side's move: 5266 (name) for move 1, 5267 to 5269 (name, stake)
  LC_TXT_WS_GEWONNEN = 5270,
  LC_TXT_WS_VERLOREN = 5271,
  LC_TXT_REGELN_KOPF = 5272,
  LC_TXT_REGELN = 5273,
  LC_TXT_STAMMTISCH_KOPF = 5275,
  LC_TXT_STAMMTISCH_LEER = 5277,
  LC_TXT_STAMMTISCH_BEITRETEN = 5278,
  LC_TXT_STAMMTISCH_AUSTRETEN = 5279,
  LC_TXT_STAMMTISCH_ANDERSWO = 5280,
  LC_TXT_STAMMTISCH_VOLL = 5281,
  LC_TXT_STAMMTISCH_DRIN = 5293,
  LC_TXT_STAMMTISCH_ABGELEHNT = 5294,
  LC_TXT_STAMMTISCH_DRAUSSEN = 5295,
  LC_TXT_ECKE_KOPF = 5298,
  LC_TXT_ECKE_ANGEBOT = 5300, // crime kind, price
  LC_TXT_ECKE_LEER = 5301,
  LC_TXT_ECKE_AUFTRAG = 5302,
  LC_TXT_ECKE_LAEUFT = 5303,
  LC_TXT_STRAFTAT_ART = 4145, // + 5 x law
};
constexpr const char* LC_TXT_ECKE_VERKAUFT = "$Z$NDiese Information steht nicht mehr zum verkauf!";

// Dice graphics: a face is 1734 + face (1 to 6), a covered die 1741; a rolling die shows a
// random face. The arrows of the rules.
constexpr int32_t LC_GFX_WUERFEL = 1734, LC_GFX_WUERFEL_ZU = 1741, LC_GFX_PFEIL = 1747;
constexpr int16_t LC_PROT_GASTHOF = 55;
constexpr uint8_t LC_HE_STAMMTISCH = 42, LC_HE_ECKE_AUFTRAG = 116;
constexpr int32_t LC_WS_MIN_VERMOEGEN = 10000; // in the town's currency
constexpr int32_t LC_WS_ZUG_TICKS = 150, LC_WS_STAND_TICKS = 20;

// The entry rule of a visit: the game is offered when the draw is below the chance, the hour
// is above 11 and the wealth shown reaches 10000; the chance after the visit (unchanged up to
// 11 o'clock).
struct lc_WuerfelEintritt {
  bool offen;
  float chance;
};
lc_WuerfelEintritt lc_WuerfelZugang(float draw, float chance, int hour, int32_t wealth_shown);
// The dynasty's entry chance on this machine (1 before the first visit), and its change.
float lc_WuerfelChance(const gm_Character* player);
void lc_SetWuerfelChance(const gm_Character* player, float chance);
// Where die i (0 to 15) stands in its window.
void lc_WuerfelPos(int i, int32_t* x, int32_t* y);
// The intervals of a rolling display: the next wait from the last (2 ticks, then 1.5 times).
int32_t lc_WuerfelIntervall(int32_t last);

// The game's steps without their display, for the dialog and its tests. The opening: both
// sides roll and are evaluated, the house's first move when it opens; the player's move with
// the house's answer; whether the player's side won; the pot's payment to him (the request
// slot, -1 when he lost).
bool lc_WuerfelIstErster(const ai_WirtshausSpiel* game, const gm_Character* player);
void lc_WuerfelEroeffnung(ai_WirtshausSpiel* game, gm_Character* player);
bool lc_WuerfelSpielerZug(ai_WirtshausSpiel* game, gm_Character* player, int move);
bool lc_WuerfelVorbei(const ai_WirtshausSpiel* game);
bool lc_WuerfelGewonnen(const ai_WirtshausSpiel* game, const gm_Character* player);
int32_t lc_WuerfelAuszahlen(const ai_WirtshausSpiel* game, gm_Character* player);

// The regulars' table: its members in seat order; the guest's view by the player's place.
enum lc_GastZustand : uint8_t { LC_GAST_MITGLIED, LC_GAST_VOLL, LC_GAST_ANDERSWO, LC_GAST_FREI };
int lc_StammtischMitglieder(const gm_ObjektInst* table, uint16_t slots[4]);
lc_GastZustand lc_StammtischGastZustand(const gm_Character* player, const gm_GebaeudeInst* tavern,
                                        const gm_ObjektInst* table);
// Card j's place in a window of width w for cards of width c.
void lc_StammtischKarte(int j, int32_t w, int32_t c, int32_t* x, int32_t* y);
// The join and the leave as their named groups, awaited: 1 done, 2 refused.
int32_t lc_StammtischBeitreten(gm_Character* player, gm_GebaeudeInst* tavern);
int32_t lc_StammtischAustreten(int32_t person_id, gm_GebaeudeInst* tavern);

// The dark corner's offers: the crime, its price, the offender and the law; valid when the
// price rule knows the crime.
struct lc_EckeAngebot {
  int32_t st_id = -1, preis = 0, law = 0;
  uint16_t taeter = 0xffff;
  bool gueltig = false;
};
void lc_EckeAngebote(const gm_ObjektInst* corner, const gm_Character* landlord, lc_EckeAngebot out[3]);
bool lc_EckeAngeboten(const gm_ObjektInst* corner, int32_t st_id);
// A purchase: 1 the group was sent; 0 the crime is no longer offered (the message shown,
// nothing charged); -1 the money check refused.
int32_t lc_EckeKaufen(gm_Character* player, gm_GebaeudeInst* tavern, const gm_ObjektInst* corner,
                      const lc_EckeAngebot& offer);
// The landlord's commission: running (an action of type 116 of the tavern), or possible (the
// last commission round before the current one).
bool lc_EckeAuftragLaeuft(const gm_GebaeudeInst* tavern);
bool lc_EckeAuftragMoeglich(const gm_ObjektInst* corner);
int32_t lc_EckeAuftrag(gm_Character* player, gm_GebaeudeInst* tavern, const gm_ObjektInst* corner);

void lc_WirtshausRegeln();
void lc_Wuerfelspiel(gm_GebaeudeInst* geb);
// The game the open dice table plays, null while none is played.
const ai_WirtshausSpiel* lc_WuerfelSpielOffen();
void lc_OpenStammtisch(gm_GebaeudeInst* geb, gm_ObjektInst* room);
void lc_StammtischWirt(gm_GebaeudeInst* geb, gm_ObjektInst* table);
void lc_StammtischGast(gm_GebaeudeInst* geb, gm_ObjektInst* table);
void lc_OpenDunkleEcke(gm_GebaeudeInst* geb, gm_ObjektInst* room);
void lc_DunkleEckeWirt(gm_GebaeudeInst* geb, gm_ObjektInst* room, gm_ObjektInst* corner);
void lc_DunkleEckeGast(gm_GebaeudeInst* geb, gm_ObjektInst* corner);

void lc_InstallWirtshausHooks();
